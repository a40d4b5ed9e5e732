#include "sin_conexion.h"

#include "core/network/token_claims.h"
#include "core/utils/json.h"

#include <QRegularExpression>

SinConexion::SinConexion(QObject* parent) : QObject(parent) {}

std::optional<QString> SinConexion::usuarioDelToken(const QString& token) {
    if (token.count(QLatin1Char('.')) != 2) {
        return std::nullopt;
    }
    const std::optional<Json> claims = reclamosDelToken(token);
    if (!claims) {
        return std::nullopt;
    }
    const QString sub = textoDe(*claims, "sub");
    if (sub.isEmpty()) {
        return std::nullopt;
    }
    const Json& tenant = miembro(*claims, "tenantId");
    const QString inquilino = tenant.is_string() ? QString::fromStdString(tenant.get<std::string>())
                                                 : QStringLiteral("plataforma");
    const QString clave = inquilino + QLatin1Char('_') + sub;
    static const QRegularExpression valida(QStringLiteral("^[A-Za-z0-9_-]{1,120}$"));
    if (!valida.match(clave).hasMatch()) {
        return std::nullopt;
    }
    return clave;
}

void SinConexion::hayServidor(const QString& usuario) {
    Q_UNUSED(usuario);
    if (sinServidor_) {
        sinServidor_ = false;
        Q_EMIT changed();
    }
}

void SinConexion::noHayServidor() {
    if (!sinServidor_) {
        sinServidor_ = true;
        Q_EMIT changed();
    }
}

QCoro::Task<void> SinConexion::olvidar(QString usuario) {
    Q_UNUSED(usuario);
    co_return;
}
