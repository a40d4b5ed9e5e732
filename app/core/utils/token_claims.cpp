/*
 * Splits the token at its dots, decodes and parses the second part, and gives none as soon as a
 * step fails.
 */
#include "core/utils/token_claims.h"

#include <QByteArray>
#include <QStringList>

std::optional<Json> reclamosDelToken(const QString& token) {
    const QStringList partes = token.split(QLatin1Char('.'));
    if (partes.size() < 2) {
        return std::nullopt;
    }
    QByteArray carga = partes[1].toLatin1();
    // Base64 works in groups of four: a part of 6 characters gets two "=", one of 8 none.
    while (carga.size() % 4 != 0) {
        carga.append('=');
    }
    const auto bytes = QByteArray::fromBase64Encoding(
        carga, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Json> claims = parsear(*bytes);
    if (!claims || !claims->is_object()) {
        return std::nullopt;
    }
    return claims;
}
