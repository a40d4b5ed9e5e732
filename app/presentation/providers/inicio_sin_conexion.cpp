/*
 * Signs in from the entry kept on this device. Both ways in ask entrada_ for a result and hand it
 * to abrir, which stores the token, restores the session from it and removes the token again when
 * no session comes. After each wait the flow asks vigente, and an empty Resultado tells the caller
 * that it went stale. Remembering and forgetting entries run as detached coroutines whose failures
 * only reach the log.
 */
#include "presentation/providers/inicio_sin_conexion.h"

#include "core/errors/api_exception.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/en_hilo.h"
#include "core/utils/registro.h"
#include "data/repositories/auth_repository_impl.h"

#include <exception>

namespace {

const QString kSinCopia = QStringLiteral(
    "No hay conexión, y en este aparato no queda copia de esta cuenta con la que entrar. "
    "Conéctate a internet.");

// The last server contact of a user key, as the offline store keeps it.
EntradaSinConexion::UltimaConexionDe contactoDe(SinConexion& sin) {
    // The returned function keeps a reference, so the offline store must outlive it.
    return [&sin](QString usuario) {
        return sin.ultimaConexionDe(std::move(usuario));
    };
}

// Free coroutines: they run on after the sign-in that started them, whatever becomes of it.
QCoro::Task<void> recordarEnSegundoPlano(EntradaSinConexion& entrada, QString email, QString cuenta,
                                         QString password, QString token) {
    // Nobody awaits this task, so a failure has to end here. It works on a reference to the entry,
    // which must outlive it.
    try {
        if (entrada.apagada(email)) {
            co_return;
        }
        co_await entrada.recordar(email, cuenta, password, token);
    } catch (const std::exception& e) {
        // The keyring's and the derivation's failures alike.
        qCWarning(lcSession) << "No se guardó la entrada sin conexión:" << e.what();
    }
}

QCoro::Task<void> olvidarEntradasDe(EntradaSinConexion& entrada, QString usuario) {
    try {
        co_await entrada.olvidarUsuario(usuario);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "No se borraron las entradas sin conexión:" << e.what();
    }
}

}  // namespace

// A 503 gives true, while a 401 whose type is neither network nor timeout gives false. With no
// status the comparisons are false and the type alone decides.
bool InicioSinConexion::faltaServidor(const ApiException& e) {
    const std::optional<int> status = e.statusCode();
    return e.type() == ApiErrorType::network || e.type() == ApiErrorType::timeout ||
           status == 502 || status == 503 || status == 504;
}

QCoro::Task<InicioSinConexion::Resultado> InicioSinConexion::conContrasena(QString email,
                                                                           QString password,
                                                                           QString mensajeDeRed,
                                                                           Vigente vigente) {
    const EntradaSinConexion::UltimaConexionDe ultima = contactoDe(sinConexion_);
    const ResultadoDeEntrada resultado = co_await entrada_.entrar(email, password, ultima);
    if (!vigente()) {
        co_return Resultado{};
    }
    // Only a missing entry keeps the network text in front of its own message. Other refusals go
    // through abrir, which gives the entry's text alone.
    if (resultado.tipo == TipoDeEntrada::noHay) {
        co_return Resultado{.error = mensajeDeRed + QStringLiteral("\n\n") + resultado.mensaje()};
    }
    Resultado abierto = co_await abrir(resultado, vigente);
    co_return abierto;
}

QCoro::Task<InicioSinConexion::Resultado> InicioSinConexion::verificado(QString email,
                                                                        Vigente vigente) {
    const EntradaSinConexion::UltimaConexionDe ultima = contactoDe(sinConexion_);
    const ResultadoDeEntrada resultado = co_await entrada_.entrarSinContrasena(email, ultima);
    if (!vigente()) {
        co_return Resultado{};
    }
    Resultado abierto = co_await abrir(resultado, vigente);
    co_return abierto;
}

QCoro::Task<InicioSinConexion::Resultado> InicioSinConexion::abrir(ResultadoDeEntrada entrada,
                                                                   Vigente vigente) {
    if (entrada.tipo != TipoDeEntrada::ok) {
        co_return Resultado{.error = entrada.mensaje()};
    }
    const QString token = entrada.token.value_or(QString());
    try {
        // restoreSession takes no token, so the token must be in the store before it is called.
        co_await repository_.guardarToken(token);
        if (!vigente()) {
            co_return Resultado{};
        }
        // The "me" read is answered from the offline copy.
        const std::optional<AuthSession> sesion = co_await repository_.restoreSession();
        if (!vigente()) {
            co_return Resultado{};
        }
        if (sesion) {
            co_return Resultado{.sesion = sesion};
        }
    } catch (const ApiException& e) {
        // Both failures are only logged and fall through to the cleanup below, the same path as a
        // restore that gives no session.
        qCWarning(lcSession) << "La copia sin conexión no abrió la sesión:" << e.what();
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "El llavero no abrió la sesión sin conexión:" << e.what();
    }
    // Asked again because a failed wait above skips the checks inside the try block.
    if (!vigente()) {
        co_return Resultado{};
    }
    try {
        // A token that cannot be deleted does not change the outcome: the caller still gets the
        // text of kSinCopia.
        co_await repository_.olvidarToken(token);
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "No se borró el token de la entrada sin conexión:" << e.what();
    }
    if (!vigente()) {
        co_return Resultado{};
    }
    co_return Resultado{.error = kSinCopia};
}

void InicioSinConexion::recordar(const AuthSession& session, const QString& email,
                                 const QString& password) {
    if (session.mustChangePassword || session.user.segundoFactorPendiente) {
        return;
    }
    // A QCoro task starts at once and goes on after its handle is dropped. The coroutine takes its
    // texts by value, so the caller's references may end when this returns.
    QCoro::Task<void> recuerdo =
        recordarEnSegundoPlano(entrada_, email, session.user.id, password, session.token);
}

void InicioSinConexion::olvidarUsuarioDe(const QString& token) {
    // A token that yields no user leaves the entries as they are.
    if (const std::optional<QString> usuario = SinConexion::usuarioDelToken(token)) {
        QCoro::Task<void> olvido = olvidarEntradasDe(entrada_, *usuario);
    }
}
