/*
 * Converts a staff account between its JSON form and AdminUserDetail. Reading looks up each field
 * by key with a fallback, while both outgoing bodies start from cuerpoBase, so name and e-mail are
 * cleaned the same way on create and on update. Each body then adds its own keys: the password is
 * in the create body only, and the active flag and the appointment confirmation are in the update
 * body only.
 */
#include "data/models/admin_user_detail_model.h"

#include "core/utils/lectores.h"

namespace {

std::optional<QDateTime> fechaDe(const Json& json, std::string_view clave) {
    return fechaLeida(miembro(json, clave));
}

// The fields both bodies start with.
Json cuerpoBase(const AdminUserDetail& cuenta) {
    Json json = Json::object();
    json["name"] = cuenta.name.trimmed().toStdString();
    json["email"] = cuenta.email.trimmed().toLower().toStdString();
    return json;
}

}  // namespace

AdminUserDetail AdminUserDetailModel::fromJson(const Json& json) {
    AdminUserDetail cuenta;
    cuenta.id = primerTexto(json, {"id", "_id"});
    cuenta.name = comoTexto(json, "name");
    cuenta.email = comoTexto(json, "email");
    // A missing role is read as "agent" before the text is turned into a UserRole.
    cuenta.role = UserRole::fromString(comoTexto(json, "role", QStringLiteral("agent")));
    cuenta.isActive = booleano(json, "isActive", true);
    for (const Json& e : lista(json, "especialidades")) {
        cuenta.especialidades.append(textoDeValor(e));
    }
    cuenta.createdAt = fechaDe(json, "createdAt");
    cuenta.updatedAt = fechaDe(json, "updatedAt");
    return cuenta;
}

// The account's id and isActive are not part of this body, so setting them on `cuenta` has no
// effect on what is sent.
Json AdminUserDetailModel::createBody(const QString& passwordInicial,
                                      const AdminUserDetail& cuenta) {
    Json json = cuerpoBase(cuenta);
    json["password"] = passwordInicial.toStdString();
    json["role"] = cuenta.role.serverText().toStdString();
    json["especialidades"] = listaDeTextos(cuenta.especialidades);
    return json;
}

Json AdminUserDetailModel::updateBody(const AdminUserDetail& cuenta,
                                      std::optional<int> confirmoCitas) {
    Json json = cuerpoBase(cuenta);
    json["role"] = cuenta.role.serverText().toStdString();
    json["isActive"] = cuenta.isActive;
    json["especialidades"] = listaDeTextos(cuenta.especialidades);
    // The test is on the optional, not on the number: a given 0 is still sent, and without a value
    // the key is left out rather than sent as null.
    if (confirmoCitas) {
        json["confirmoCitas"] = *confirmoCitas;
    }
    return json;
}
