// Queues three changes into the offline store in the given folder while the server at the
// given address is down, prints each change's id, then "queued", and waits to be killed. With
// "juntos" the three are handed to the store at once and go in as one burst.
#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "core/utils/ids.h"
#include "esperar.h"
#include "llavero_en_archivo.h"
#include "memory_secure_storage.h"
#include "token_de_prueba.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fputs("uso: cola_tras_caida_hijo <carpeta> <servidor> [juntos]\n", stderr);
        return 2;
    }
    const bool juntos = argc == 4 && std::string_view(argv[3]) == "juntos";
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    LlaveroEnArchivo llaves(QDir(carpeta).filePath(QStringLiteral("llavero.json")));
    MemorySecureStorage llavero;
    SecureTokenStorage tokens(llavero);
    ClavesSeguras seguras(llaves);
    SystemClock reloj;
    SinConexion sinConexion([carpeta] { return std::optional<QString>(carpeta); }, seguras, reloj);
    ApiClient api(sinConexion, tokens, reloj, QUrl(QString::fromLocal8Bit(argv[2])));
    esperar(tokens.saveSession(jwtDePrueba("u1")));

    if (juntos) {
        const std::optional<QString> usuario = SinConexion::usuarioDelToken(jwtDePrueba("u1"));
        std::vector<QCoro::Task<QString>> tareas;
        for (int n = 1; n <= 3; ++n) {
            OperacionGuardada op;
            op.id = nuevoId();
            op.metodo = QStringLiteral("POST");
            op.ruta = QStringLiteral("/api/admin/notas");
            op.cuerpo = QString::fromStdString(Json{{"n", n}}.dump());
            op.descripcion = QStringLiteral("Nota %1").arg(n);
            op.creada = reloj.ahora();
            tareas.push_back(sinConexion.encolar(*usuario, op));
        }
        for (QCoro::Task<QString>& tarea : tareas) {
            std::printf("%s\n", qPrintable(esperar(std::move(tarea))));
        }
        std::printf("queued\n");
        std::fflush(stdout);
        return app.exec();
    }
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
