/*
 * Sends the sign-in, own-user and sign-out requests through ApiClient and turns the answers into
 * entities. login and logout switch requiresAuth off, while me and cerrarTodasLasSesiones keep the
 * default options. Where an answer can come in more than one shape, it is settled here before a
 * value is read.
 */
#include "data/datasources/auth_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/utils/clock.h"
#include "data/models/admin_user_model.h"
#include "data/models/auth_session_model.h"

QCoro::Task<AuthSession> AuthRemoteDataSource::login(LoginRequest request) {
    OpcionesDePost opciones;
    opciones.data = request.toJson();
    opciones.requiresAuth = false;
    const QString ruta = QStringLiteral("/api/admin/auth/login");
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return AuthSessionModel::fromJson(comoObjeto(respuesta), reloj_.ahora());
}

QCoro::Task<AdminUser> AuthRemoteDataSource::me() {
    const QString ruta = QStringLiteral("/api/admin/auth/me");
    const OpcionesDeGet opciones;
    const Json respuesta = co_await api_.get(ruta, opciones);
    const Json& cuerpo = comoObjeto(respuesta);
    const Json& user = miembro(cuerpo, "user");
    const Json& data = miembro(cuerpo, "data");
    // The user may sit under "user", under "data" or be the whole answer, tried in that order; a
    // null or a text under "user" is passed over.
    const Json& usuario = user.is_object() ? user : data.is_object() ? data : cuerpo;
    co_return AdminUserModel::fromJson(usuario);
}

QCoro::Task<void> AuthRemoteDataSource::logout(QString token) {
    OpcionesDePost opciones;
    opciones.requiresAuth = false;
    // The token comes from the caller, so signing out does not hang on the session requiresAuth
    // would ask for.
    opciones.accessToken = token;
    const QString ruta = QStringLiteral("/api/admin/auth/logout");
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<std::optional<QString>> AuthRemoteDataSource::cerrarTodasLasSesiones() {
    const QString ruta = QStringLiteral("/api/admin/auth/cerrar-sesiones");
    const OpcionesDePost opciones;
    const Json respuesta = co_await api_.post(ruta, opciones);
    // A null or a list counts as no replacement token, not as a failure.
    if (!respuesta.is_object()) {
        co_return std::nullopt;
    }
    co_return comoTextoOpcional(respuesta, "token");
}
