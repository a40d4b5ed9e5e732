// Answers a server should never give: too large, endless, trickled, or text that is not UTF-8.
#include "cliente_con_copia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;
const char* const kDemasiadoGrande = "La respuesta del servidor es demasiado grande.";

// The process's resident memory, from /proc/self/status.
qint64 residente() {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("no se puede leer /proc/self/status");
    }
    for (QByteArray linea = estado.readLine(); !linea.isEmpty(); linea = estado.readLine()) {
        if (linea.startsWith("VmRSS:")) {
            return linea.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    throw std::runtime_error("sin VmRSS");
}

// How a call ended, watched while it ran.
struct Desenlace {
    std::optional<ApiException> error;
    // Bytes of a download that ended well.
    qint64 largo = -1;
    // The largest growth of resident memory seen, in MiB.
    qint64 crecimientoMiB = 0;
    qint64 ms = 0;
};

// Runs the call, sampling the resident memory every 10 ms. What ends it is the client, never the
// wait: on a loaded machine the 256 MiB that a download may take come in at a few MB/s.
template <class T>
Desenlace medir(QCoro::Task<T> tarea) {
    const qint64 antes = residente();
    qint64 pico = antes;
    QTimer muestreo;
    QObject::connect(&muestreo, &QTimer::timeout, [&] { pico = std::max(pico, residente()); });
    muestreo.start(10);
    QElapsedTimer reloj;
    reloj.start();
    Desenlace desenlace;
    try {
        const T valor = esperar(std::move(tarea), 90000);
        if constexpr (std::is_same_v<T, QByteArray>) {
            desenlace.largo = valor.size();
        }
    } catch (const ApiException& e) {
        desenlace.error = e;
    }
    desenlace.ms = reloj.elapsed();
    desenlace.crecimientoMiB = (std::max(pico, residente()) - antes) / qint64(kMiB);
    return desenlace;
}

// A JSON text of `largo` letters.
std::string textoJson(std::size_t largo) {
    std::string texto(largo + 2, 'x');
    texto.front() = '"';
    texto.back() = '"';
    return texto;
}

// Pieces of 64 KiB at full speed until `hasta` bytes (a bound for a client that takes it all).
Respuesta sinFin(std::size_t hasta) {
    return Respuesta{.contentType = "application/octet-stream",
                     .trozos = [hasta](std::size_t enviados) {
                         return enviados < hasta ? std::string(64 * 1024, 'x') : std::string();
                     }};
}

// One byte every `pausa`, with no end.
Respuesta goteo(std::chrono::milliseconds pausa) {
    return Respuesta{.contentType = "application/octet-stream",
                     .trozos = [](std::size_t) { return std::string("x"); },
                     .entreTrozos = pausa};
}

// A call against an answer too large for it, or not.
struct Grande {
    const char* nombre;
    bool descarga;
    const char* ruta;
    // None: refused as too large.
    std::optional<qint64> largo;
    // Only where the server's own copies of the body do not count.
    std::optional<qint64> maxMiB;
};

class RespuestasHostiles : public ClienteConCopia {
protected:
    RespuestasHostiles() {
        server.on("GET", "/api/admin/grande", Respuesta{.body = grande});
        server.on("GET", "/api/admin/sin-fin", sinFin(512 * kMiB));
    }

    void probar(const Grande& c) {
        SCOPED_TRACE(c.nombre);
        const QString ruta = QString::fromLatin1(c.ruta);
        copia().noHayServidor();
        const Desenlace d = c.descarga ? medir(api().getBytes(ruta)) : medir(api().get(ruta));
        // The server did answer, if too much.
        EXPECT_FALSE(copia().sinServidor());
        if (c.maxMiB) {
            EXPECT_LE(d.crecimientoMiB, *c.maxMiB);
        }
        if (c.largo) {
            EXPECT_FALSE(d.error) << d.error->message().toStdString();
            EXPECT_EQ(d.largo, *c.largo);
            return;
        }
        ASSERT_TRUE(d.error);
        EXPECT_EQ(d.error->message(), QString::fromUtf8(kDemasiadoGrande));
        EXPECT_EQ(d.error->type(), ApiErrorType::server);
        EXPECT_EQ(d.error->statusCode(), 200);
    }

    // A JSON text of 40 MiB with its length: past a JSON call's limit, within a download's.
    const std::string grande = textoJson(40 * kMiB);
};

TEST_F(RespuestasHostiles, AJsonAnswerPastItsLimitIsRefusedWithoutKeepingIt) {
    // The endless one first: memory freed by a case is still resident for the next.
    const Grande casos[] = {
        {"endless", false, "/api/admin/sin-fin", {}, 96},
        {"with its length", false, "/api/admin/grande", {}, {}},
        {"a download of the same", true, "/api/admin/grande", qint64(grande.size()), {}},
    };
    for (const Grande& c : casos) {
        probar(c);
    }
}

TEST_F(RespuestasHostiles, ADownloadPastItsLargerLimitIsRefusedToo) {
    probar({"endless download", true, "/api/admin/sin-fin", {}, 320});
}

TEST_F(RespuestasHostiles, ATrickledAnswerEndsAsATimeOutAtTheOverallDeadline) {
    // Never kept in the copy, so the time-out is what the caller sees.
    const std::string ruta = "/api/admin/llamadas/goteo";
    server.on("GET", ruta, goteo(300ms));
    ApiClient rapido(copia(), tokens, reloj, server.baseUrl(),
                     {.conexion = 2s, .recepcion = 800ms});
    const QString path = QString::fromStdString(ruta);
    const Desenlace casos[] = {medir(rapido.get(path)), medir(api().getBytes(path, 800ms))};
    for (const Desenlace& d : casos) {
        ASSERT_TRUE(d.error);
        EXPECT_EQ(d.error->type(), ApiErrorType::timeout);
        // A few receive time-outs, well before the wait of the test gives up.
        EXPECT_GE(d.ms, 2000);
        EXPECT_LE(d.ms, 6000);
    }
}

TEST_F(RespuestasHostiles, TextThatIsNotUtf8GoesBackWithReplacementCharacters) {
    server.on("GET", "/api/admin/llamadas/nota",
              Respuesta{.body = "a\xff\xfe b", .contentType = "text/plain"});
    const Json texto = esperar(api().get(QStringLiteral("/api/admin/llamadas/nota")));
    ASSERT_TRUE(texto.is_string());
    const Json cuerpo = {{"nota", texto}};
    server.on("PUT", "/api/admin/notas/1", Respuesta{.body = "{}"});
    server.on("POST", "/api/admin/notas", Respuesta{.body = "{}"});

    const auto nota = [](const std::string& enviado) {
        const std::optional<Json> json = parsear(QByteArray::fromStdString(enviado));
        EXPECT_TRUE(json) << "not valid UTF-8 JSON";
        return json ? textoDe(*json, "nota") : QString();
    };
    const QString esperada = QStringLiteral("a\uFFFD\uFFFD b");

    esperar(api().put(QStringLiteral("/api/admin/notas/1"), cuerpo));
    esperar(api().post(QStringLiteral("/api/admin/notas"), {.data = cuerpo}));
    esperar(api().escribirOEncolar(CambioSinConexion(QStringLiteral("Nota")),
                                   QStringLiteral("POST"), QStringLiteral("/api/admin/notas"),
                                   cuerpo));
    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 4u);
    for (std::size_t i = 1; i < peticiones.size(); ++i) {
        SCOPED_TRACE(peticiones[i].method);
        EXPECT_EQ(nota(peticiones[i].body), esperada);
    }

    // Queued while the server is missing.
    encolarSinServidor(CambioSinConexion(QStringLiteral("Nota")), "POST",
                       QStringLiteral("/api/admin/notas"), cuerpo);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    ASSERT_TRUE(enCola[0].cuerpo);
    EXPECT_EQ(nota(enCola[0].cuerpo->toStdString()), esperada);
}

}  // namespace
