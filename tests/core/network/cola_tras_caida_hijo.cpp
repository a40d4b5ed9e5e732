// Queues three changes into the offline store in the given folder while the server at the
// given address is down, prints each change's id, then "queued", and waits to be killed.
#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "esperar.h"
#include "llavero_en_archivo.h"
#include "memory_secure_storage.h"
#include "token_de_prueba.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("uso: cola_tras_caida_hijo <carpeta> <servidor>\n", stderr);
        return 2;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    LlaveroEnArchivo llaves(QDir(carpeta).filePath(QStringLiteral("llavero.json")));
    MemorySecureStorage llavero;
    SecureTokenStorage tokens(llavero);
    ClavesSeguras seguras(llaves);
    SystemClock reloj;
    SinConexion sinConexion([carpeta] { return std::optional<QString>(carpeta); }, seguras, reloj);
    ApiClient api(sinConexion, tokens, reloj, QUrl(QString::fromLocal8Bit(argv[2])));
    esperar(tokens.saveSession(jwtDePrueba("u1")));

    for (int n = 1; n <= 3; ++n) {
        CambioSinConexion cambio(QStringLiteral("Nota %1").arg(n));
        const QString id = cambio.id();
        const ApiClient::Resultado r =
            esperar(api.escribirOEncolar(std::move(cambio), QStringLiteral("POST"),
                                         QStringLiteral("/api/admin/notas"), Json{{"n", n}}));
        if (!r.enCola) {
            return 1;
        }
        std::printf("%s\n", qPrintable(id));
    }
    std::printf("queued\n");
    std::fflush(stdout);
    return app.exec();
}
