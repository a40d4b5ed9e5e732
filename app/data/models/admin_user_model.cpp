/*
 * Reads the signed-in user from JSON and writes it back under keys that the reader also accepts.
 * segundoFactorPendiente is read but not written, so a user that goes through toJson and fromJson
 * comes back with it false.
 */
#include "data/models/admin_user_model.h"

AdminUser AdminUserModel::fromJson(const Json& json) {
    // A default-constructed user supplies the fallbacks, so the default texts are defined in the
    // entity alone.
    const AdminUser vacio;
    AdminUser user;
    user.id = primerTexto(json, {"id", "_id"}).value_or(vacio.id);
    user.name = primerTexto(json, {"name", "fullName"}).value_or(vacio.name);
    user.email = comoTexto(json, "email", vacio.email);
    user.role = comoTexto(json, "role", vacio.role);
    user.avatarUrl = comoTextoOpcional(json, "avatarUrl");
    user.perfil = comoTexto(json, "perfil", vacio.perfil);
    user.historiaClinica = booleano(json, "historiaClinica", false);
    user.segundoFactorPendiente = booleano(json, "segundoFactorPendiente", false);
    user.facturacion = booleano(json, "facturacion", false);
    return user;
}

Json AdminUserModel::toJson(const AdminUser& user) {
    Json json = Json::object();
    json["id"] = user.id.toStdString();
    json["name"] = user.name.toStdString();
    json["email"] = user.email.toStdString();
    json["role"] = user.role.toStdString();
    // The key is written even without an avatar, with JSON null as its value.
    json["avatarUrl"] = user.avatarUrl ? Json(user.avatarUrl->toStdString()) : Json();
    json["perfil"] = user.perfil.toStdString();
    json["historiaClinica"] = user.historiaClinica;
    json["facturacion"] = user.facturacion;
    return json;
}
