#include "sin_conexion.h"

#include "core/utils/json.h"

#include <QByteArray>
#include <QRegularExpression>

SinConexion::SinConexion(QObject* parent) : QObject(parent) {}

std::optional<QString> SinConexion::usuarioDelToken(const QString& token) {
    const QStringList partes = token.split(QLatin1Char('.'));
    if (partes.size() != 3) {
        return std::nullopt;
    }
    QByteArray carga = partes[1].toLatin1();
    while (carga.size() % 4 != 0) {
        carga.append('=');
    }
    const auto decodificado = QByteArray::fromBase64Encoding(
        carga, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) {
        return std::nullopt;
    }
    const std::optional<Json> claims = parsear(*decodificado);
    if (!claims || !claims->is_object()) {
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
