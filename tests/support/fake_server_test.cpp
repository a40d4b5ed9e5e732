/*
 * Runs FakeServer against a real QNetworkAccessManager over loopback and checks what reaches each
 * side. Each test scripts its routes, sends through Cliente, and compares the copied Recibida, the
 * server's request log or the elapsed time. The handlers run on server threads while the test's
 * thread pumps the Qt event loop, so tests that need a request to be in progress first wait until
 * it is logged or its bytes arrive. The later tests cover going down and up, delays, and chunked
 * bodies, with upper bounds on how long a stop may take.
 */
#include "fake_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A copy of all that the tests read from a finished reply, so the QNetworkReply can be destroyed
// right after. `status` stays 0 when no HTTP answer came, as with a refused connection.
struct Recibida {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // Ask with a lower-case name: the keys are stored in lower case and the lookup is exact. An
    // absent header gives nullopt, which is distinct from one sent with an empty value.
    std::optional<QByteArray> header(const QByteArray& nombre) const {
        return headers.contains(nombre) ? std::optional(headers.value(nombre)) : std::nullopt;
    }
    QHash<QByteArray, QByteArray> headers;
};

class Cliente {
public:
    // Keeps only a copy of the address, so the client may outlive the server and still works after
    // bajar() and subir(), which keep the port.
    explicit Cliente(const FakeServer& servidor) : base_(servidor.baseUrl().toString()) {}

    // Sends without waiting, for tests that act while the answer is pending. The reply must be
    // destroyed before this Cliente, whose manager is its parent; declaring it after the client
    // gives that order.
    std::unique_ptr<QNetworkReply> iniciar(
        const QByteArray& metodo, const QString& destino, const QByteArray& cuerpo = {},
        const QList<std::pair<QByteArray, QByteArray>>& cabeceras = {}) {
        // `destino` is joined as text, so it must already be percent-encoded where the test counts
        // on the raw form.
        QNetworkRequest peticion(QUrl(base_ + destino));
        for (const auto& [nombre, valor] : cabeceras) {
            peticion.setRawHeader(nombre, valor);
        }
        return std::unique_ptr<QNetworkReply>(nam_.sendCustomRequest(peticion, metodo, cuerpo));
    }

    Recibida enviar(const QByteArray& metodo, const QString& destino, const QByteArray& cuerpo = {},
                    const QList<std::pair<QByteArray, QByteArray>>& cabeceras = {}) {
        // The temporary reply lives until the end of this full expression, long enough for
        // esperar() to copy from it.
        return esperar(*iniciar(metodo, destino, cuerpo, cabeceras));
    }

    static Recibida esperar(QNetworkReply& respuesta) {
        // A real event loop: qWaitFor sleeps between passes, which adds up over a reply's steps.
        if (!respuesta.isFinished()) {
            // The spy only sees signals emitted after it exists. For a reply already finished it
            // would wait the full 10 seconds and fail, hence the check before it.
            QSignalSpy terminada(&respuesta, &QNetworkReply::finished);
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value;
            // after a time-out the copy below holds whatever had arrived.
            EXPECT_TRUE(terminada.wait(10000));
        }
        Recibida recibida;
        recibida.error = respuesta.error();
        recibida.status = respuesta.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // This drains the reply, so a second esperar() on it would give an empty body.
        recibida.body = respuesta.readAll();
        recibida.contentType = respuesta.rawHeader("Content-Type");
        for (const auto& [nombre, valor] : respuesta.rawHeaderPairs()) {
            recibida.headers.insert(nombre.toLower(), valor);
        }
        return recibida;
    }

private:
    QString base_;
    QNetworkAccessManager nam_;
};

struct Ruta {
    std::string method;
    std::string path;
    Respuesta respuesta;
};

// One request and what must come back. Without `ruta` the server has no routes; `header` and
// `body` are checked only when set, while status and content type are compared in every case.
struct CasoRuta {
    const char* nombre;
    std::optional<Ruta> ruta;
    QByteArray method;
    QString destino;
    int status;
    QByteArray contentType;
    std::optional<std::pair<QByteArray, QByteArray>> header;
    std::optional<QByteArray> body;
};

TEST(FakeServerTest, AnswersFromItsRoutes) {
    const CasoRuta casos[] = {
        {"status, headers and body",
         Ruta{"GET",
              "/api/items",
              {.status = 201, .body = R"({"ok":true})", .headers = {{"X-Total", "3"}}}},
         "GET", "/api/items", 201, "application/json", std::pair{"x-total", "3"}, R"({"ok":true})"},
        {"own content type on an error",
         Ruta{"POST",
              "/api/texto",
              {.status = 500, .body = "falló", .contentType = "text/plain; charset=utf-8"}},
         "POST", "/api/texto", 500, "text/plain; charset=utf-8", std::nullopt, "falló"},
        {"query left out of the match", Ruta{"GET", "/api/items", {.body = "[]"}}, "GET",
         "/api/items?page=2&q=a%20b", 200, "application/json", std::nullopt, "[]"},
        {"method in lower case",
         Ruta{"put", "/api/items/7", {.status = 204, .contentType = ""}},
         "PUT",
         "/api/items/7",
         204,
         {},
         std::nullopt,
         std::nullopt},
        {"raw path, still encoded", Ruta{"DELETE", "/api/a%20b", {.body = "{}"}}, "DELETE",
         "/api/a%20b", 200, "application/json", std::nullopt, "{}"},
        {"same path, other method", Ruta{"DELETE", "/api/items/7", {}}, "GET", "/api/items/7", 404,
         "application/json", std::nullopt, std::nullopt},
        {"decoded path does not match", Ruta{"GET", "/api/a b", {}}, "GET", "/api/a%20b", 404,
         "application/json", std::nullopt, std::nullopt},
        {"no route at all", std::nullopt, "GET", "/api/nada", 404, "application/json", std::nullopt,
         std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A new server for each case, so no route carries over to the next.
        FakeServer servidor;
        if (caso.ruta) {
            servidor.on(caso.ruta->method, caso.ruta->path, caso.ruta->respuesta);
        }
        Cliente cliente(servidor);
        const Recibida recibida = cliente.enviar(caso.method, caso.destino);
        EXPECT_EQ(recibida.status, caso.status);
        EXPECT_EQ(recibida.contentType, caso.contentType);
        if (caso.header) {
            EXPECT_EQ(recibida.header(caso.header->first), caso.header->second);
        }
        if (caso.body) {
            EXPECT_EQ(recibida.body, *caso.body);
        }
        // The manager accepts compressed answers by default, so a missing Content-Encoding shows
        // that the server sent the body as given.
        EXPECT_EQ(recibida.header("content-encoding"), std::nullopt);
        // No route in the table answers 404 itself, so this status means the server's own JSON
        // answer for an unmatched request.
        if (caso.status == 404) {
            const auto cuerpo = nlohmann::json::parse(recibida.body.toStdString());
            EXPECT_TRUE(cuerpo.at("message").is_string());
        }
    }
}

TEST(FakeServerTest, LaterRouteReplacesEarlierOne) {
    FakeServer servidor;
    servidor.on("GET", "/api/items", Respuesta{.body = "1"});
    servidor.on("GET", "/api/items", Respuesta{.body = "2"});
    Cliente cliente(servidor);
    EXPECT_EQ(cliente.enviar("GET", "/api/items").body, "2");
}

TEST(FakeServerTest, HandlerBuildsTheAnswerFromTheRequest) {
    FakeServer servidor;
    servidor.on("POST", "/api/eco", [](const Peticion& peticion) {
        const nlohmann::json eco = {{"method", peticion.method},
                                    {"query", peticion.query},
                                    {"body", peticion.body},
                                    {"token", peticion.header("authorization").value_or("")}};
        return Respuesta{.status = 202, .body = eco.dump()};
    });
    Cliente cliente(servidor);
    const Recibida recibida =
        cliente.enviar("POST", "/api/eco?x=1", R"({"a":1})", {{"Authorization", "Bearer abc"}});
    EXPECT_EQ(recibida.status, 202);
    EXPECT_EQ(nlohmann::json::parse(recibida.body.toStdString()),
              (nlohmann::json{{"method", "POST"},
                              {"query", "x=1"},
                              {"body", R"({"a":1})"},
                              {"token", "Bearer abc"}}));
}

TEST(FakeServerTest, QueuedAnswersComeInTurnAndTheLastRepeats) {
    FakeServer servidor;
    // The position goes 0, 1, 2 and then stays at the last index, so five requests get 503, 500,
    // 200, 200, 200.
    servidor.enCola("GET", "/api/estado",
                    {{.status = 503}, {.status = 500}, {.status = 200, .body = "listo"}});
    Cliente cliente(servidor);
    std::vector<int> estados;
    for (int i = 0; i < 5; ++i) {
        estados.push_back(cliente.enviar("GET", "/api/estado").status);
    }
    EXPECT_EQ(estados, (std::vector{503, 500, 200, 200, 200}));
    EXPECT_THROW(servidor.enCola("GET", "/api/vacia", {}), std::invalid_argument);
}

TEST(FakeServerTest, LogsEveryRequestAsSent) {
    FakeServer servidor;
    Cliente cliente(servidor);
    // Escapes in the path and query, and a literal "+", would change if the server logged decoded
    // text; the log is taken from the request line instead.
    cliente.enviar("POST", "/api/x%20y/%C3%B1?b=1&a=%2F+c", R"({"nombre":"Ana"})",
                   {{"X-Prueba", "uno"}, {"Content-Type", "application/json"}});
    cliente.enviar("GET", "/api/otra");

    const auto peticiones = servidor.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    const Peticion& primera = peticiones[0];
    EXPECT_EQ(primera.method, "POST");
    EXPECT_EQ(primera.path, "/api/x%20y/%C3%B1");
    EXPECT_EQ(primera.query, "b=1&a=%2F+c");
    EXPECT_EQ(primera.body, R"({"nombre":"Ana"})");
    EXPECT_EQ(primera.header("x-prueba"), "uno");
    EXPECT_EQ(primera.header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(primera.header("X-Ausente"), std::nullopt);
    // The HTTP library adds this one to the request's headers; the log must hold only what the
    // client sent.
    EXPECT_EQ(primera.header("REMOTE_ADDR"), std::nullopt);
    EXPECT_EQ(peticiones[1].method, "GET");
    EXPECT_EQ(peticiones[1].path, "/api/otra");
    EXPECT_EQ(peticiones[1].query, "");

    servidor.limpiar();
    EXPECT_TRUE(servidor.peticiones().empty());
    // The log is empty and nothing is sent, so the wait must run out its 50 ms and give false.
    EXPECT_FALSE(servidor.esperarPeticiones(1, 50ms));
}

TEST(FakeServerTest, RefusesConnectionsWhileDownAndServesAgainOnTheSamePort) {
    FakeServer servidor;
    servidor.on("GET", "/api/ping", Respuesta{.body = "pong"});
    const int puerto = servidor.port();
    Cliente cliente(servidor);
    ASSERT_EQ(cliente.enviar("GET", "/api/ping").status, 200);

    servidor.bajar();
    const Recibida caida = cliente.enviar("GET", "/api/ping");
    EXPECT_EQ(caida.error, QNetworkReply::ConnectionRefusedError);
    // A refused connection never reaches the log. Routes and log live outside the listener, so the
    // first request is still counted, and "/api/ping" answers after subir() without being set
    // again.
    EXPECT_EQ(servidor.peticiones().size(), 1u);

    servidor.subir();
    EXPECT_EQ(servidor.port(), puerto);
    const Recibida vuelta = cliente.enviar("GET", "/api/ping");
    EXPECT_EQ(vuelta.error, QNetworkReply::NoError);
    EXPECT_EQ(vuelta.body, "pong");
    EXPECT_EQ(servidor.peticiones().size(), 2u);
}

TEST(FakeServerTest, DelayedAnswerDoesNotHoldOthersBack) {
    FakeServer servidor;
    servidor.on("GET", "/api/lenta", Respuesta{.body = "lenta", .delay = 600ms});
    servidor.on("GET", "/api/rapida", Respuesta{.body = "rapida"});
    Cliente cliente(servidor);

    QElapsedTimer reloj;
    reloj.start();
    const auto lenta = cliente.iniciar("GET", "/api/lenta");
    // A request is logged before its delay starts, so from here the slow one is known to be at the
    // server when the fast one is sent.
    ASSERT_TRUE(servidor.esperarPeticiones(1));
    EXPECT_EQ(cliente.enviar("GET", "/api/rapida").body, "rapida");
    EXPECT_FALSE(lenta->isFinished());

    const Recibida recibida = Cliente::esperar(*lenta);
    EXPECT_EQ(recibida.body, "lenta");
    // The clock started before the slow request was sent, so the whole 600 ms delay falls inside
    // the measured time.
    EXPECT_GE(reloj.elapsed(), 600);
}

TEST(FakeServerTest, StoppingDropsRequestsStillWaiting) {
    const struct {
        const char* nombre;
        // Takes the owning pointer by reference so that a case can destroy the server as well as
        // stop it.
        void (*detener)(std::unique_ptr<FakeServer>&);
    } casos[] = {
        {"down",
         [](std::unique_ptr<FakeServer>& s) {
             s->bajar();
         }},
        {"destroyed",
         [](std::unique_ptr<FakeServer>& s) {
             s.reset();
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto servidor = std::make_unique<FakeServer>();
        servidor->on("GET", "/api/eterna", Respuesta{.body = "tarde", .delay = 60s});
        Cliente cliente(*servidor);
        const auto respuesta = cliente.iniciar("GET", "/api/eterna");
        // Without this the stop could come before the request arrived, and the test would see a
        // refused connection instead of a dropped wait.
        ASSERT_TRUE(servidor->esperarPeticiones(1));

        QElapsedTimer reloj;
        reloj.start();
        caso.detener(servidor);
        // Far below the 60 s delay: the stop has to wake the waiting server thread, not sit out
        // its wait.
        EXPECT_LT(reloj.elapsed(), 3000);
        const Recibida recibida = Cliente::esperar(*respuesta);
        EXPECT_NE(recibida.error, QNetworkReply::NoError);
        EXPECT_NE(recibida.body, "tarde");
    }
}

TEST(FakeServerTest, AChunkedBodyComesPieceByPieceWithItsPauses) {
    FakeServer servidor;
    std::vector<std::size_t> llamadas;  // only the server's one thread for this answer writes it
    servidor.on("GET", "/api/trozos",
                Respuesta{.contentType = "application/octet-stream",
                          .trozos =
                              [&llamadas](std::size_t enviados) {
                                  // Called with 0 and 3 it gives "abc"; called with 6 it gives an
                                  // empty piece, which ends the body at "abcabc".
                                  llamadas.push_back(enviados);
                                  return enviados < 6 ? std::string("abc") : std::string();
                              },
                          .entreTrozos = 150ms});
    Cliente cliente(servidor);
    QElapsedTimer reloj;
    reloj.start();
    const Recibida recibida = cliente.enviar("GET", "/api/trozos");
    EXPECT_EQ(recibida.error, QNetworkReply::NoError);
    EXPECT_EQ(recibida.body, "abcabc");
    EXPECT_EQ(recibida.header("transfer-encoding"), QByteArray("chunked"));
    EXPECT_EQ(recibida.header("content-encoding"), std::nullopt);
    EXPECT_EQ(llamadas, (std::vector<std::size_t>{0, 3, 6}));
    // The pause comes before every call but the first, the one that ends the body included: two
    // pauses of 150 ms make 300.
    EXPECT_GE(reloj.elapsed(), 300);
}

TEST(FakeServerTest, AnEndlessBodyStopsWhenTheClientLeavesOrTheServerStops) {
    auto servidor = std::make_unique<FakeServer>();
    // Atomic because a server thread writes it while the test's thread polls it.
    std::atomic<std::size_t> enviados = 0;
    const auto sinFin = [&enviados](std::size_t hasta) {
        enviados = hasta;
        return std::string(64 * 1024, 'x');
    };
    servidor->on("GET", "/api/rapida",
                 Respuesta{.contentType = "application/octet-stream", .trozos = sinFin});
    servidor->on("GET", "/api/goteo",
                 Respuesta{.contentType = "application/octet-stream",
                           .trozos = [](std::size_t) { return std::string("x"); },
                           .entreTrozos = 60s});
    Cliente cliente(*servidor);

    const auto rapida = cliente.iniciar("GET", "/api/rapida");
    // More than 1 MiB in pieces of 64 KiB means the body is streaming well past its first pieces
    // when the client aborts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return enviados > 1024 * 1024; }, 5000));
    rapida->abort();
    // Leaves the server time to notice the closed connection; the count taken after it must then
    // hold still for another 300 ms.
    QTest::qWait(300);
    const std::size_t alCortar = enviados;
    QTest::qWait(300);
    EXPECT_EQ(enviados, alCortar);

    const auto goteo = cliente.iniciar("GET", "/api/goteo");
    // Once the first "x" is here, the next piece is 60 s away, so the server is stopped during
    // that pause and the body must remain a single "x".
    ASSERT_TRUE(QTest::qWaitFor([&] { return goteo->bytesAvailable() > 0; }, 5000));
    QElapsedTimer reloj;
    reloj.start();
    servidor.reset();
    // Whether Qt calls a chunked body cut short an error varies; it ends at once either way.
    EXPECT_EQ(Cliente::esperar(*goteo).body, "x");
    EXPECT_LT(reloj.elapsed(), 3000);
}

}  // namespace
