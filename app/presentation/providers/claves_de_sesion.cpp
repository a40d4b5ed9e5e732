/*
 * Turns the state of the auth provider and the server address into texts that compare equal while
 * the session scope stays the same, and answers the yes-or-no questions about that state. One
 * builder makes both full keys, and the conversation watch key borrows its account part. The watch
 * keys ask those questions first and give none when the watcher must rest. Nothing is kept between
 * calls.
 */
#include "presentation/providers/claves_de_sesion.h"

#include "presentation/providers/auth_provider.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {

QString bandera(bool valor) {
    return valor ? QStringLiteral("true") : QStringLiteral("false");
}

QString oNulo(const std::optional<QString>& valor) {
    return valor ? *valor : QStringLiteral("null");
}

// Each visit has its own token, so the account part tells two visits apart; a digest does
// that as well and keeps the token itself out of a text that may end up printed.
QString cuenta(const AuthProvider& auth) {
    // Outside a visit the part is a constant, so a renewed token leaves the key as it was.
    if (!auth.clienteEnVisita() || !auth.session()) {
        return QStringLiteral("cuenta");
    }
    const QByteArray resumen =
        QCryptographicHash::hash(auth.session()->token.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(resumen.toHex());
}

QString clave(const AuthProvider& auth, const QString& servidor, bool conRol) {
    const std::optional<AdminUser> usuario = auth.user();
    // For server s, user 7 with role admin and nothing pending this gives
    // "s:true:7:admin:false:false:cuenta"; without the role, "s:true:7:false:false:cuenta".
    QStringList partes{servidor, bandera(auth.status() == AuthStatus::authenticated),
                       oNulo(usuario ? std::optional(usuario->id) : std::nullopt)};
    if (conRol) {
        partes << oNulo(usuario ? std::optional(usuario->role) : std::nullopt);
    }
    partes << bandera(auth.session() && auth.session()->mustChangePassword)
           << bandera(auth.debeActivarSegundoFactor()) << cuenta(auth);
    return partes.join(u':');
}

}  // namespace

QString claveDeNegocio(const AuthProvider& auth, const QString& servidor) {
    return clave(auth, servidor, true);
}

QString claveMedica(const AuthProvider& auth, const QString& servidor) {
    return clave(auth, servidor, false);
}

bool conSesion(const AuthProvider& auth) {
    return auth.status() == AuthStatus::authenticated;
}

bool enVisita(const AuthProvider& auth) {
    return auth.clienteEnVisita().has_value();
}

bool obligacionPendiente(const AuthProvider& auth) {
    return (auth.session() && auth.session()->mustChangePassword) ||
           auth.debeActivarSegundoFactor();
}

std::optional<QString> claveDeVigilanciaDeNegocio(const AuthProvider& auth,
                                                  const QString& servidor) {
    const std::optional<AdminUser> usuario = auth.user();
    // A user not known yet does not stop the watch; the id part then reads null.
    if (!conSesion(auth) || enVisita(auth) || obligacionPendiente(auth) ||
        (usuario && usuario->sinEmpresa())) {
        return std::nullopt;
    }
    return QStringList{servidor, oNulo(usuario ? std::optional(usuario->id) : std::nullopt)}.join(
        u':');
}

std::optional<QString> claveDeVigilanciaDeConversaciones(const AuthProvider& auth,
                                                         const QString& servidor) {
    if (!conSesion(auth) || obligacionPendiente(auth)) {
        return std::nullopt;
    }
    const std::optional<AdminUser> usuario = auth.user();
    // The account part changes the key on entering or leaving a visit, during which this watch
    // goes on.
    return QStringList{servidor, oNulo(usuario ? std::optional(usuario->id) : std::nullopt),
                       cuenta(auth)}
        .join(u':');
}
