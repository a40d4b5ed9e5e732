#pragma once

#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One scripted answer.
// Every member has an initializer so designated initializers may leave any of them out.
struct Respuesta {
    int status = 200;
    std::string body{};
    // Empty: no Content-Type header of ours.
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    // Waits before answering; a wait still running when the server stops or goes down drops the
    // connection instead of answering.
    std::chrono::milliseconds delay{0};
    // When set, the body goes out chunked, piece by piece as this gives it, in place of `body`:
    // it gets the bytes sent so far and gives the next piece, or an empty one to end the body.
    // It runs on a server thread, and stops being called once the client stops reading or the
    // server stops. A compressible type ("text/...", exactly "application/json") would be
    // compressed on the way: use another one where the bytes on the wire count.
    std::function<std::string(std::size_t enviados)> trozos{};
    // Waits this long before each piece but the first.
    std::chrono::milliseconds entreTrozos{0};
};

// One request as it reached the server.
struct Peticion {
    std::string method;
    // As sent: still percent-encoded, without the query.
    std::string path;
    // As sent, without the "?"; empty when there was none.
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header with that name, whatever its case.
    std::optional<std::string> header(std::string_view name) const;
};

// A scriptable HTTP server on 127.0.0.1 at a free port, served from threads of its own, so a
// client on the test's thread talks to it while the test pumps the Qt event loop. Every request
// is answered from the route of its method and raw path (query left out), or with 404 and a
// JSON "message" when there is none. Bodies go out as given (never compressed), and every
// connection closes after one answer. All members may be called from any thread.
class FakeServer {
public:
    // Runs on a server thread: it must not touch widgets or other objects of the test's thread.
    using Manejador = std::function<Respuesta(const Peticion&)>;

    // Listens at once; throws std::runtime_error when no port can be bound.
    FakeServer();
    // Drops the requests still waiting and joins every server thread.
    ~FakeServer();

    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "http://127.0.0.1:<port>", the same for the server's whole life.
    QUrl baseUrl() const;
    int port() const;

    // A route replaces any earlier one of the same method and path.
    void on(std::string method, std::string path, Respuesta respuesta);
    void on(std::string method, std::string path, Manejador manejador);
    // Gives the answers in turn, then keeps repeating the last; throws std::invalid_argument when
    // there is none.
    void enCola(std::string method, std::string path, std::vector<Respuesta> respuestas);

    // From now on request bodies are read `porVez` bytes at a time with `pausa` before each
    // piece but the first, as a slow link would take them; 0 reads them at full speed. The
    // server's receive buffer is small, so the client's upload really waits.
    void leerCuerposDespacio(std::size_t porVez, std::chrono::milliseconds pausa);

    // Stops listening, so connections are refused; requests still waiting are dropped.
    void bajar();
    // Listens again on the same port; throws std::runtime_error when the port cannot be bound.
    void subir();

    // Every request since the start or the last limpiar(), in order of arrival; a request is
    // logged as soon as it arrives, before its answer's delay.
    std::vector<Peticion> peticiones() const;
    void limpiar();
    // Pumps the Qt event loop until at least `cuantas` requests are logged; false on time-out.
    bool esperarPeticiones(std::size_t cuantas,
                           std::chrono::milliseconds limite = std::chrono::seconds(5)) const;

private:
    struct Estado;
    class Escucha;

    std::shared_ptr<Estado> estado_;
    std::mutex control_;
    std::unique_ptr<Escucha> escucha_;
    int port_ = 0;
};
