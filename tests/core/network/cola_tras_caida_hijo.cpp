// Queues changes into the offline store in the given folder while the server at the given
// address is down, for the crash tests, and waits to be killed. The modes:
// - none: three changes one by one through the client; prints each change's id, then
//   "queued".
// - "juntos": the same three handed to the store at once, as one burst.
// - "contador": prints "inicio <answer>" (the counted list as read at start, seeded when
//   missing), "cola <rows>" (the queue as [id, sending key] pairs) and "listo"; then queues,
//   until killed, one change after another through the client, each adding 1 to the counter
//   of the list: "va <id>" before each, "ok <id> <answer>" once it is acknowledged, with the
//   list read back through the client.
// - "subir": prints "subiendo", uploads the queue to the server, prints "subida" and waits.
#include "core/network/api_client.h"
#include "core/offline/cambio_sin_conexion.h"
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
#include <string>
#include <string_view>
#include <vector>

namespace {

const QString kListaContada = QStringLiteral("/api/admin/contadores");

void decir(const std::string& linea) {
    std::fputs((linea + '\n').c_str(), stdout);
    std::fflush(stdout);
}

std::string comoTexto(const std::optional<Json>& json) {
    return json ? json->dump() : std::string("null");
}

int contar(ApiClient& api) {
    std::optional<Json> lista = esperar(api.leerGuardado(kListaContada));
    if (!lista) {
        Json nueva = {{"data", Json::array({{{"id", "contador"}, {"n", 0}}})}};
        for (int i = 1; i < 50; ++i) {
            nueva["data"].push_back({{"id", "p" + std::to_string(i)}, {"nombre", "Cosa"}});
        }
        esperar(api.guardarComo(kListaContada, {}, nueva));
        lista = esperar(api.leerGuardado(kListaContada));
    }
    decir("inicio " + comoTexto(lista));
    Json filas = Json::array();
    for (const OperacionGuardada& op : esperar(api.colaPropia())) {
        filas.push_back({op.id.toStdString(), op.claveDeEnvio.toStdString()});
    }
    decir("cola " + filas.dump());
    decir("listo");
    for (;;) {
        CambioSinConexion cambio(
            QStringLiteral("Suma"),
            {.parches = {Coleccion::sumar(kListaContada, QStringLiteral("data"), Json("contador"),
                                          QStringLiteral("n"), 1)}});
        const std::string id = cambio.id().toStdString();
        decir("va " + id);
        const ApiClient::Resultado r =
            esperar(api.escribirOEncolar(std::move(cambio), QStringLiteral("POST"),
                                         QStringLiteral("/api/admin/contadores/sumar"),
                                         Json{{"id", id}}));
        if (!r.enCola) {
            return 1;
        }
        decir("ok " + id + ' ' + comoTexto(esperar(api.leerGuardado(kListaContada))));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fputs("uso: cola_tras_caida_hijo <carpeta> <servidor> [juntos|contador|subir]\n",
                   stderr);
        return 2;
    }
    const std::string_view modo = argc == 4 ? std::string_view(argv[3]) : std::string_view();
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    LlaveroEnArchivo llaves(QDir(carpeta).filePath(QStringLiteral("llavero.json")));
    MemorySecureStorage llavero;
    SecureTokenStorage tokens(llavero);
    ClavesSeguras seguras(llaves);
    SystemClock reloj;
    SinConexion sinConexion([carpeta] { return std::optional<QString>(carpeta); }, seguras, reloj);
    ApiClient api(sinConexion, tokens, reloj, QUrl(QString::fromLocal8Bit(argv[2])));
    esperar(tokens.saveSession(jwtDePrueba("u1")));

    if (modo == "contador") {
        return contar(api);
    }
    if (modo == "subir") {
        // The copy is open before the upload starts.
        esperar(api.colaPropia());
        decir("subiendo");
        esperar(api.subirLaCola(), 120000);
        decir("subida");
        return app.exec();
    }
    if (modo == "juntos") {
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
