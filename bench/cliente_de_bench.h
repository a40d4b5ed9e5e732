#pragma once

// The client as the application wires it, for the benches: in-memory secure stores, the
// offline copy in a folder of its own, the user "u1" (offline key "t1_u1") signed in.

#include "../tests/support/esperar.h"
#include "../tests/support/memory_secure_storage.h"
#include "core/network/api_client.h"
#include "core/offline/claves_seguras.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"

#include <QTemporaryDir>

inline QString tokenDeBench() {
    const QByteArray carga =
        QByteArray(R"({"sub":"u1","tenantId":"t1"})")
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}

struct ClienteDeBench {
    explicit ClienteDeBench(const QUrl& base) : cliente(sinConexion, tokens, reloj, base) {
        esperar(tokens.saveSession(tokenDeBench()));
    }

    QTemporaryDir dir;
    MemorySecureStorage llaves;
    MemorySecureStorage llavero;
    SecureTokenStorage tokens{llavero};
    ClavesSeguras seguras{llaves};
    SystemClock reloj;
    SinConexion sinConexion{[this] { return std::optional<QString>(dir.path()); }, seguras, reloj};
    ApiClient cliente;
};
