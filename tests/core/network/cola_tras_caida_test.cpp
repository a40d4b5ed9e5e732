// Queued changes survive a process that is killed outright.
#include "core/network/api_client.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/retoques.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "esperar.h"
#include "fake_server.h"
#include "llavero_en_archivo.h"
#include "memory_secure_storage.h"
#include "token_de_prueba.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The store and client of the child, in this process, over the same folder and keys.
struct CaidaEnEsteProceso {
    CaidaEnEsteProceso(const QString& ruta, const QUrl& servidor)
        : llaves(QDir(ruta).filePath(QStringLiteral("llavero.json"))),
          seguras(llaves),
          sinConexion([ruta] { return std::optional<QString>(ruta); }, seguras, reloj),
          api(sinConexion, tokens, reloj, servidor) {
        esperar(tokens.saveSession(jwtDePrueba("u1")));
    }

    LlaveroEnArchivo llaves;
    MemorySecureStorage llavero;
    SecureTokenStorage tokens{llavero};
    ClavesSeguras seguras;
    SystemClock reloj;
    SinConexion sinConexion;
    ApiClient api;
};

// One by one through the client, or handed to the store at once (one burst).
class ColaTrasCaida : public ::testing::TestWithParam<const char*> {};

TEST_P(ColaTrasCaida, AKilledProcessLosesNothingQueuedAndEachChangeGoesUpOnce) {
    QTemporaryDir carpeta;
    FakeServer server;
    server.bajar();

    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList argumentos = {carpeta.path(), server.baseUrl().toString()};
    if (*GetParam() != '\0') {
        argumentos << QString::fromLatin1(GetParam());
    }
    hijo.start(QStringLiteral(COLA_TRAS_CAIDA_HIJO), argumentos);
    ASSERT_TRUE(hijo.waitForStarted());
    QStringList ids;
    bool encolados = false;
    while (!encolados && hijo.waitForReadyRead(20000)) {
        while (hijo.canReadLine()) {
            const QString linea = QString::fromUtf8(hijo.readLine()).trimmed();
            if (linea == u"queued") {
                encolados = true;
            } else {
                ids << linea;
            }
        }
    }
    ASSERT_TRUE(encolados);
    hijo.kill();
    ASSERT_TRUE(hijo.waitForFinished());
    EXPECT_EQ(hijo.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(ids.size(), 3);

    server.on("POST", "/api/admin/notas", Respuesta{.body = "{}"});
    server.subir();
    CaidaEnEsteProceso copia(carpeta.path(), server.baseUrl());
    ApiClient& api = copia.api;
    esperar(api.subirLaCola());

    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(peticiones[i].header("Idempotency-Key"), ids[i].toStdString());
        EXPECT_EQ(Json::parse(peticiones[i].body), Json({{"n", i + 1}}));
    }
    EXPECT_TRUE(esperar(api.colaPropia()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modos, ColaTrasCaida, ::testing::Values("", "juntos"));

const QString kCaidaListaContada = QStringLiteral("/api/admin/contadores");

// The complete lines of the child in `modo`, killed once `antesDeMatar` returns, which it is
// called once the child printed `senal`, with the child and its output so far.
std::vector<std::string> caidaCorrerYMatar(
    const QString& carpeta, const QUrl& servidor, const QString& modo, const std::string& senal,
    const std::function<void(QProcess& hijo, QByteArray& salida)>& antesDeMatar) {
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(QStringLiteral(COLA_TRAS_CAIDA_HIJO), {carpeta, servidor.toString(), modo});
    if (!hijo.waitForStarted()) {
        ADD_FAILURE() << "el proceso hijo no arrancó";
        return {};
    }
    QByteArray salida;
    const QByteArray marca = QByteArray::fromStdString(senal) + '\n';
    while (!salida.startsWith(marca) && !salida.contains('\n' + marca) &&
           hijo.waitForReadyRead(20000)) {
        salida += hijo.readAll();
    }
    antesDeMatar(hijo, salida);
    hijo.kill();
    hijo.waitForFinished();
    salida += hijo.readAll();
    EXPECT_EQ(hijo.exitStatus(), QProcess::CrashExit);
    std::vector<std::string> lineas;
    qsizetype desde = 0;
    for (qsizetype fin = salida.indexOf('\n'); fin >= 0; fin = salida.indexOf('\n', desde)) {
        lineas.push_back(salida.mid(desde, fin - desde).toStdString());
        desde = fin + 1;
    }
    return lineas;
}

// The same, killed `tras` after `senal`.
std::vector<std::string> caidaCorrerYMatar(const QString& carpeta, const QUrl& servidor,
                                           const QString& modo, const std::string& senal,
                                           std::chrono::milliseconds tras) {
    return caidaCorrerYMatar(
        carpeta, servidor, modo, senal, [tras](QProcess& hijo, QByteArray& salida) {
            // Read on while waiting, so that the child never blocks on a full pipe.
            const QDeadlineTimer plazo(tras);
            while (!plazo.hasExpired() && hijo.state() == QProcess::Running) {
                hijo.waitForReadyRead(int(std::max<qint64>(1, plazo.remainingTime())));
                salida += hijo.readAll();
            }
        });
}

// What the store must hold after a restart: the queue's row ids in order, the counted list
// as last read, and the change that was on its way when the process died, which may or may
// not have reached the disk.
struct CaidaEsperado {
    std::vector<std::string> cola;
    Json lista;
    std::optional<std::string> enCamino;
};

ParcheGuardado caidaSuma() {
    return Coleccion::sumar(kCaidaListaContada, QStringLiteral("data"), Json("contador"),
                            QStringLiteral("n"), 1);
}

qint64 caidaContador(const Json& lista) {
    for (const Json& item : lista.at("data")) {
        if (item.value("id", "") == "contador") {
            return item.at("n").get<qint64>();
        }
    }
    return -1;
}

// The queue and the list found at a restart against what was acknowledged before the kill.
void caidaComprobar(const CaidaEsperado& antes, const std::vector<std::string>& cola,
                    const Json& lista) {
    std::vector<std::string> conElUltimo = antes.cola;
    if (antes.enCamino) {
        conElUltimo.push_back(*antes.enCamino);
    }
    if (cola == conElUltimo && antes.enCamino) {
        // The change was on disk before it was acknowledged: its patch is in as well.
        EXPECT_EQ(lista, aplicarRetoque(antes.lista, caidaSuma()));
    } else {
        EXPECT_EQ(cola, antes.cola) << "a change acknowledged before the kill is missing";
        EXPECT_EQ(lista, antes.lista);
    }
    // Every queued change added 1 once: none applied twice, none lost.
    EXPECT_EQ(caidaContador(lista), qint64(cola.size()));
}

// One by one through the client, killed at random over and over: every acknowledged change
// is still queued after the restart, the list reads as it did just before the kill, each
// patch counts once, and the upload sends each change once under its own key.
TEST(ColaTrasCaidas, KilledAtRandomWhileQueueingOneByOneLosesNoneAndDoublesNone) {
    QTemporaryDir carpeta;
    FakeServer server;
    server.bajar();
    const quint32 semilla = QRandomGenerator::global()->generate();
    SCOPED_TRACE("semilla " + std::to_string(semilla));
    QRandomGenerator azar(semilla);
    constexpr int kCaidas = 50;
    std::optional<CaidaEsperado> esperado;
    int reconocidos = 0;
    for (int caida = 0; caida < kCaidas; ++caida) {
        SCOPED_TRACE("caída " + std::to_string(caida));
        const std::vector<std::string> lineas =
            caidaCorrerYMatar(carpeta.path(), server.baseUrl(), QStringLiteral("contador"),
                              "listo", std::chrono::milliseconds(azar.bounded(150)));
        CaidaEsperado ahora;
        bool listo = false;
        for (const std::string& linea : lineas) {
            const auto espacio = linea.find(' ');
            const std::string que = linea.substr(0, espacio);
            const std::string resto = espacio == std::string::npos ? "" : linea.substr(espacio + 1);
            if (que == "inicio") {
                ahora.lista = Json::parse(resto);
            } else if (que == "cola") {
                for (const Json& fila : Json::parse(resto)) {
                    ahora.cola.push_back(fila.at(0).get<std::string>());
                    // Nothing merges here: each row goes with its own id.
                    EXPECT_EQ(fila.at(1), fila.at(0));
                }
            } else if (que == "listo") {
                listo = true;
                if (esperado) {
                    caidaComprobar(*esperado, ahora.cola, ahora.lista);
                }
            } else if (que == "va") {
                ahora.enCamino = resto;
            } else if (que == "ok") {
                const auto otro = resto.find(' ');
                ASSERT_EQ(std::optional<std::string>(resto.substr(0, otro)), ahora.enCamino);
                ahora.cola.push_back(*ahora.enCamino);
                ahora.enCamino.reset();
                ahora.lista = Json::parse(resto.substr(otro + 1));
                // The read right after the acknowledgement sees the change.
                EXPECT_EQ(caidaContador(ahora.lista), qint64(ahora.cola.size()));
                ++reconocidos;
            }
        }
        ASSERT_TRUE(listo);
        esperado = std::move(ahora);
    }
    // Killed often enough in the middle of queueing to mean something.
    EXPECT_GT(reconocidos, 2 * kCaidas);
    std::printf("%d caídas, %d cambios reconocidos\n", kCaidas, reconocidos);

    server.on("POST", "/api/admin/contadores/sumar", Respuesta{.body = "{}"});
    server.subir();
    CaidaEnEsteProceso copia(carpeta.path(), server.baseUrl());
    ApiClient& api = copia.api;
    std::vector<std::string> cola;
    for (const OperacionGuardada& op : esperar(api.colaPropia())) {
        cola.push_back(op.id.toStdString());
    }
    const std::optional<Json> lista = esperar(api.leerGuardado(kCaidaListaContada));
    ASSERT_TRUE(lista);
    caidaComprobar(*esperado, cola, *lista);

    esperar(api.subirLaCola(), 60000);
    std::vector<std::string> enviadas;
    for (const Peticion& peticion : server.peticiones()) {
        if (peticion.path != "/api/admin/contadores/sumar") {
            continue;
        }
        const std::string clave = peticion.header("Idempotency-Key").value_or("");
        EXPECT_EQ(Json::parse(peticion.body), Json({{"id", clave}}));
        enviadas.push_back(clave);
    }
    EXPECT_EQ(enviadas, cola);
    EXPECT_TRUE(esperar(api.colaPropia()).empty());
}

}  // namespace

namespace {

// An upload killed at random, again and again, each time while a row is on its way: the rows
// the server answered and the store had not yet written down go again, under their own keys
// only, and none is lost.
TEST(ColaTrasCaidas, AnUploadKilledAtRandomSendsAgainUnderTheSameKeysOnlyAndLosesNothing) {
    QTemporaryDir carpeta;
    FakeServer server;
    // Each answer takes a while, so that the kill finds a row on its way: a batch of 100 rows
    // (one commit) takes at least 0.2 s.
    server.on("POST", "/api/admin/contadores/sumar",
              Respuesta{.body = "{}", .delay = std::chrono::milliseconds(2)});
    const QString ruta = carpeta.path();
    const QString usuario = *SinConexion::usuarioDelToken(jwtDePrueba("u1"));
    // More batches than the kills can get through: the upload is still going at each of them.
    constexpr int kFilas = 2000;
    std::set<std::string> ids;
    {
        CaidaEnEsteProceso copia(ruta, server.baseUrl());
        SinConexion& sinConexion = copia.sinConexion;
        std::vector<QCoro::Task<QString>> tareas;
        for (int n = 0; n < kFilas; ++n) {
            OperacionGuardada op;
            op.id = QStringLiteral("fila-%1").arg(n);
            op.metodo = QStringLiteral("POST");
            op.ruta = QStringLiteral("/api/admin/contadores/sumar");
            op.cuerpo = QString::fromStdString(Json{{"id", op.id.toStdString()}}.dump());
            op.descripcion = QStringLiteral("Suma");
            op.creada = QDateTime::currentDateTimeUtc();
            ids.insert(op.id.toStdString());
            tareas.push_back(sinConexion.encolar(usuario, op));
        }
        for (QCoro::Task<QString>& tarea : tareas) {
            esperar(std::move(tarea));
        }
        sinConexion.dispose();
    }

    const quint32 semilla = QRandomGenerator::global()->generate();
    SCOPED_TRACE("semilla " + std::to_string(semilla));
    QRandomGenerator azar(semilla);
    // Killed after a random number of rows reached the server in that run: before the end of
    // the first batch most times, past its commit now and then.
    constexpr int kCaidasEnLaSubida = 30;
    int caidas = 0;
    int enLaSubida = 0;
    for (; enLaSubida < kCaidasEnLaSubida && caidas < kCaidasEnLaSubida + 15; ++caidas) {
        const std::size_t antes = server.peticiones().size();
        const auto hasta = std::size_t(azar.bounded(1, 115));
        std::size_t llegadas = antes;
        const std::vector<std::string> lineas =
            caidaCorrerYMatar(ruta, server.baseUrl(), QStringLiteral("subir"), "subiendo",
                              [&](QProcess&, QByteArray&) {
                                  server.esperarPeticiones(antes + hasta, std::chrono::seconds(20));
                                  llegadas = server.peticiones().size();
                              });
        const bool subida = std::find(lineas.begin(), lineas.end(), "subida") != lineas.end();
        if (!subida && llegadas > antes) {
            ++enLaSubida;
        }
    }
    EXPECT_GE(enLaSubida, kCaidasEnLaSubida);

    CaidaEnEsteProceso copia(ruta, server.baseUrl());
    esperar(copia.api.subirLaCola(), 60000);
    EXPECT_TRUE(esperar(copia.api.colaPropia()).empty());

    std::map<std::string, int> veces;
    for (const Peticion& peticion : server.peticiones()) {
        if (peticion.path != "/api/admin/contadores/sumar") {
            continue;
        }
        const std::string clave = peticion.header("Idempotency-Key").value_or("");
        EXPECT_TRUE(ids.contains(clave)) << "sent under a key of its own: " << clave;
        EXPECT_EQ(Json::parse(peticion.body), Json({{"id", clave}}));
        ++veces[clave];
    }
    EXPECT_EQ(veces.size(), ids.size()) << "a row never reached the server";
    int repetidas = 0;
    for (const auto& [clave, cuantas] : veces) {
        repetidas += cuantas - 1;
    }
    std::printf("%d caídas, %d durante la subida, %d filas enviadas otra vez\n", caidas, enLaSubida,
                repetidas);
}

}  // namespace
