/*
 * Lists, creates, edits and removes user accounts, and handles their sessions and passwords, over
 * the client's HTTP calls. Paths for a single account come from rutaDeCuenta, and most answers are
 * unwrapped by desenvuelto before an entity is built from them. Removing an account has two parts:
 * consecuenciasDeLaBaja asks what it would entail, and del sends the confirmation and the
 * handovers. These methods make no queued change and patch no stored answer.
 */
#include "data/datasources/user_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"
#include "data/models/admin_user_detail_model.h"

#include <cmath>

namespace {

const QString kCuentas = QStringLiteral("/api/admin/users");

// Without a suffix this is the account itself, "/api/admin/users/u1"; with u"baja" it becomes
// "/api/admin/users/u1/baja". The empty suffix is skipped so that no empty segment is added.
QString rutaDeCuenta(const QString& id, QStringView sufijo = {}) {
    Ruta ruta(kCuentas);
    ruta.segmento(id);
    if (!sufijo.isEmpty()) {
        ruta.segmento(sufijo);
    }
    return ruta.texto();
}

}  // namespace

// Asks for the first page of 50 and no other, so with more accounts than that the caller has to
// narrow the search to reach the rest.
QCoro::Task<PagedResult<AdminUserDetail>> UserRemoteDataSource::list(
    std::optional<QString> search) {
    OpcionesDeGet opciones;
    Json consulta{{"page", 1}, {"limit", 50}};
    const QString busqueda = search.value_or(QString()).trimmed();
    // A missing or blank search leaves the key out instead of sending an empty text.
    if (!busqueda.isEmpty()) {
        consulta["search"] = utf8(busqueda);
    }
    opciones.queryParameters = std::move(consulta);
    const QString ruta = kCuentas;
    const Json respuesta = co_await api_.get(ruta, opciones);
    PagedResult<AdminUserDetail> pagina;
    for (const Json& cuenta : lista(respuesta, "data")) {
        if (cuenta.is_object()) {
            pagina.items.push_back(AdminUserDetailModel::fromJson(cuenta));
        }
    }
    // The server's total can exceed the items held: 120 accounts give a total of 120 with at most
    // 50 items. If "meta" or its number is missing, the total falls back to the items kept, which
    // excludes entries that were not objects.
    const Json& total = miembro(objeto(respuesta, "meta"), "total");
    pagina.total =
        total.is_number() ? int(std::trunc(total.get<double>())) : int(pagina.items.size());
    co_return pagina;
}

// The initial password travels apart from the account, as AdminUserDetail is also what comes back;
// the returned account is read from the server's answer, not from the one passed in.
QCoro::Task<AdminUserDetail> UserRemoteDataSource::create(AdminUserDetail cuenta,
                                                          QString passwordInicial) {
    OpcionesDePost opciones;
    opciones.data = AdminUserDetailModel::createBody(passwordInicial, cuenta);
    const QString ruta = kCuentas;
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return AdminUserDetailModel::fromJson(desenvuelto(respuesta));
}

QCoro::Task<AdminUserDetail> UserRemoteDataSource::update(AdminUserDetail cuenta,
                                                          std::optional<int> confirmoCitas) {
    const QString ruta = rutaDeCuenta(cuenta.id.value_or(QString()));
    Json cuerpo = AdminUserDetailModel::updateBody(cuenta, confirmoCitas);
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    co_return AdminUserDetailModel::fromJson(desenvuelto(respuesta));
}

// A plain GET on the account's "baja" path, which only asks; the removal itself is done by del on
// the account's own path.
QCoro::Task<BajaPrevista> UserRemoteDataSource::consecuenciasDeLaBaja(QString id) {
    const QString ruta = rutaDeCuenta(id, u"baja");
    const OpcionesDeGet opciones;
    const Json respuesta = co_await api_.get(ruta, opciones);
    co_return BajaPrevista::fromJson(desenvuelto(respuesta));
}

// "confirmoCitas" is present only when a number was confirmed, so 0 confirmed and nothing
// confirmed are different bodies. "transferirA" is there even with no handovers, as an empty
// array.
Json UserRemoteDataSource::cuerpoDeLaBaja(std::optional<int> confirmoCitas,
                                          const Traspasos& traspasos) {
    Json cuerpo = Json::object();
    if (confirmoCitas) {
        cuerpo["confirmoCitas"] = *confirmoCitas;
    }
    Json lista = Json::array();
    for (const Traspaso& t : traspasos) {
        lista.push_back(Json{{"especialidadId", utf8(t.especialidadId)},
                             {"profesionalId", utf8(t.profesionalId)}});
    }
    cuerpo["transferirA"] = std::move(lista);
    return cuerpo;
}

// This DELETE carries a body, unlike a usual one, because the confirmation and the handovers must
// arrive with the removal.
QCoro::Task<ResumenDeLaBaja> UserRemoteDataSource::del(QString id, std::optional<int> confirmoCitas,
                                                       Traspasos traspasos) {
    const QString ruta = rutaDeCuenta(id);
    std::optional<Json> cuerpo = cuerpoDeLaBaja(confirmoCitas, traspasos);
    const Json respuesta = co_await api_.del(ruta, std::move(cuerpo));
    co_return ResumenDeLaBaja::fromJson(desenvuelto(respuesta));
}

// Nothing is read from the answer, so the caller learns the outcome only by whether the await
// throws.
QCoro::Task<void> UserRemoteDataSource::cerrarSesiones(QString id) {
    const QString ruta = rutaDeCuenta(id, u"cerrar-sesiones");
    const OpcionesDePost opciones;
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

// Sets the password of the account named by id and, as in cerrarSesiones, ignores the answer. The
// user's own password goes through changeOwnPassword, which asks for the current one too.
QCoro::Task<void> UserRemoteDataSource::resetPassword(QString id, QString password) {
    const QString ruta = rutaDeCuenta(id, u"password");
    OpcionesDePost opciones;
    opciones.data = Json{{"password", utf8(password)}};
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

// The path names no account, so the server has to take it from the session.
QCoro::Task<std::optional<QString>> UserRemoteDataSource::changeOwnPassword(QString currentPassword,
                                                                            QString newPassword) {
    OpcionesDePost opciones;
    opciones.data = Json{{"currentPassword", currentPassword.toStdString()},
                         {"newPassword", newPassword.toStdString()}};
    const QString ruta = QStringLiteral("/api/admin/auth/change-password");
    const Json respuesta = co_await api_.post(ruta, opciones);
    // A missing or empty token comes back as none, so the caller never receives an empty string to
    // store as a token.
    const QString token = textoDe(respuesta, "token");
    co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}
