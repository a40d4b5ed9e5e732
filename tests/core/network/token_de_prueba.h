/*
 * Builds a dotted three-part test token whose middle part is the claims as JSON in base64url
 * without padding; the last part is fixed text, not a computed signature.
 */
#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QString>

#include <string>

// A token whose claims give the offline user key "<tenant>_<sub>".
inline QString jwtDePrueba(const std::string& sub, const std::string& tenant = "t1") {
    const Json claims = {{"sub", sub}, {"tenantId", tenant}};
    const QByteArray carga =
        QByteArray::fromStdString(claims.dump())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}
