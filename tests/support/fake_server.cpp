#include "fake_server.h"

#include <QTest>

#include <httplib.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

constexpr const char* kHost = "127.0.0.1";
// Enough for every connection a QNetworkAccessManager opens per host plus slow answers.
constexpr std::size_t kHilos = 16;
// The receive buffer of every accepted connection (the kernel doubles it).
constexpr int kBufferDeRecepcion = 64 * 1024;

bool igualesSinMayusculas(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::string enMayusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texto;
}

// The server adds these itself; they never came from the client.
bool esCabeceraInterna(std::string_view nombre) {
    return nombre == "REMOTE_ADDR" || nombre == "REMOTE_PORT" || nombre == "LOCAL_ADDR" ||
           nombre == "LOCAL_PORT";
}

Peticion leer(const httplib::Request& req, std::string cuerpo) {
    Peticion peticion;
    peticion.method = req.method;
    // `path` is already percent-decoded; the target keeps the request line as sent.
    const auto interrogacion = req.target.find('?');
    peticion.path = req.target.substr(0, interrogacion);
    if (interrogacion != std::string::npos) {
        peticion.query = req.target.substr(interrogacion + 1);
    }
    for (const auto& [nombre, valor] : req.headers) {
        if (!esCabeceraInterna(nombre)) {
            peticion.headers.emplace_back(nombre, valor);
        }
    }
    peticion.body = std::move(cuerpo);
    return peticion;
}

Respuesta sinRuta(const Peticion& peticion) {
    const nlohmann::json cuerpo = {
        {"message", "Sin respuesta preparada para " + peticion.method + " " + peticion.path}};
    return Respuesta{.status = 404, .body = cuerpo.dump()};
}

void escribir(const Respuesta& respuesta, httplib::Response& res) {
    res.status = respuesta.status;
    for (const auto& [nombre, valor] : respuesta.headers) {
        res.set_header(nombre, valor);
    }
    if (respuesta.body.empty()) {
        if (!respuesta.contentType.empty()) {
            res.set_header("Content-Type", respuesta.contentType);
        }
        return;
    }
    // A body given through a provider of known length goes out as is: the library would
    // otherwise compress it for a client that accepts it, building a compressor per answer.
    res.set_content_provider(
        respuesta.body.size(), respuesta.contentType,
        [cuerpo = respuesta.body](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
            return sink.write(cuerpo.data() + desde, largo);
        });
    if (respuesta.contentType.empty()) {
        res.headers.erase("Content-Type");
    }
}

// Sends the status line and headers, then fails the body, so the connection closes mid-answer.
void cortar(httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [](std::size_t, httplib::DataSink&) { return false; });
}

}  // namespace

std::optional<std::string> Peticion::header(std::string_view name) const {
    const auto encontrada = std::find_if(headers.begin(), headers.end(), [name](const auto& h) {
        return igualesSinMayusculas(h.first, name);
    });
    if (encontrada == headers.end()) {
        return std::nullopt;
    }
    return encontrada->second;
}

struct FakeServer::Estado {
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Manejador> rutas;
    std::vector<Peticion> peticiones;
    // Slow reading of request bodies: bytes per piece (0: full speed) and the pause between.
    std::size_t porVez = 0;
    std::chrono::milliseconds pausa{0};

    // Logs the request and gives the handler of its route, if any.
    Manejador llegada(const Peticion& peticion) {
        const std::lock_guard lock(mutex);
        peticiones.push_back(peticion);
        const auto ruta = rutas.find({peticion.method, peticion.path});
        return ruta == rutas.end() ? Manejador{} : ruta->second;
    }
};

// One period of listening: bound at construction, stopped and joined at destruction.
class FakeServer::Escucha {
public:
    Escucha(std::shared_ptr<Estado> estado, int puerto) : estado_(std::move(estado)) {
        // Rebinding the port through the TIME_WAIT of closed connections needs a reuse option.
        // SO_REUSEADDR rather than the library's SO_REUSEPORT, which would also let a second
        // listener share the port.
        servidor_.set_socket_options([](int sock) {
            const int si = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
            // Accepted connections inherit it: a slow reader then holds the client's upload
            // back instead of taking megabytes into the kernel at once.
            const int recepcion = kBufferDeRecepcion;
            ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &recepcion, sizeof recepcion);
        });
        // Headers and body go out as separate writes; Nagle would hold the body back for the
        // client's delayed acknowledgement.
        servidor_.set_tcp_nodelay(true);
        // One request per connection: an idle kept-alive connection would hold up bajar() and
        // the destructor until it timed out.
        servidor_.set_keep_alive_max_count(1);
        // Bounds how long an opened connection that never sends holds up the stop.
        servidor_.set_keep_alive_timeout(1);
        // The library takes ownership of the queue it is given.
        servidor_.new_task_queue = [] {
            return new httplib::ThreadPool(kHilos);
        };

        const auto atender = [this](const httplib::Request& req, httplib::Response& res) {
            responder(req, res, req.body);
        };
        // Bodies are read here, piece by piece, so that reading can be slowed down.
        const auto leerYAtender = [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& lector) {
            responder(req, res, leerCuerpo(req, lector));
        };
        servidor_.Get(".*", atender);
        servidor_.Post(".*", leerYAtender);
        servidor_.Put(".*", leerYAtender);
        servidor_.Patch(".*", leerYAtender);
        servidor_.Delete(".*", leerYAtender);
        servidor_.Options(".*", atender);

        if (puerto == 0) {
            puerto_ = servidor_.bind_to_any_port(kHost);
        } else if (servidor_.bind_to_port(kHost, puerto)) {
            puerto_ = puerto;
        }
        if (puerto_ <= 0) {
            throw std::runtime_error("FakeServer: no se pudo escuchar en el puerto " +
                                     std::to_string(puerto));
        }
        hilo_ = std::thread([this] {
            servidor_.listen_after_bind();
            terminado_ = true;
        });
    }

    ~Escucha() {
        {
            const std::lock_guard lock(mutex_);
            cortando_ = true;
        }
        corte_.notify_all();
        // stop() does nothing until the loop runs, and the loop would then never end.
        while (!servidor_.is_running() && !terminado_) {
            std::this_thread::yield();
        }
        servidor_.stop();
        hilo_.join();
    }

    Escucha(const Escucha&) = delete;
    Escucha& operator=(const Escucha&) = delete;

    int puerto() const { return puerto_; }

private:
    std::string leerCuerpo(const httplib::Request& req, const httplib::ContentReader& lector) {
        std::size_t porVez = 0;
        std::chrono::milliseconds pausa{0};
        {
            const std::lock_guard lock(estado_->mutex);
            porVez = estado_->porVez;
            pausa = estado_->pausa;
        }
        std::string cuerpo;
        std::size_t hastaLaPausa = porVez;
        const auto recibir = [&](const char* datos, std::size_t largo) {
            while (largo > 0) {
                if (porVez > 0 && hastaLaPausa == 0) {
                    if (!esperar(pausa)) {
                        return false;
                    }
                    hastaLaPausa = porVez;
                }
                const std::size_t parte = porVez > 0 ? std::min(largo, hastaLaPausa) : largo;
                cuerpo.append(datos, parte);
                datos += parte;
                largo -= parte;
                if (porVez > 0) {
                    hastaLaPausa -= parte;
                }
            }
            return true;
        };
        if (req.is_multipart_form_data()) {
            // The parts' bytes one after the other; no test looks inside a multipart body.
            lector([](const httplib::MultipartFormData&) { return true; }, recibir);
        } else {
            lector(recibir);
        }
        return cuerpo;
    }

    void responder(const httplib::Request& req, httplib::Response& res, std::string cuerpo) {
        const Peticion peticion = leer(req, std::move(cuerpo));
        const Manejador manejador = estado_->llegada(peticion);
        const Respuesta respuesta = manejador ? manejador(peticion) : sinRuta(peticion);
        if (respuesta.delay > std::chrono::milliseconds::zero() && !esperar(respuesta.delay)) {
            cortar(res);
            return;
        }
        if (respuesta.trozos) {
            enTrozos(respuesta, res);
            return;
        }
        escribir(respuesta, res);
    }

    void enTrozos(const Respuesta& respuesta, httplib::Response& res) {
        res.status = respuesta.status;
        for (const auto& [nombre, valor] : respuesta.headers) {
            res.set_header(nombre, valor);
        }
        res.set_chunked_content_provider(
            respuesta.contentType, [this, trozos = respuesta.trozos, pausa = respuesta.entreTrozos](
                                       std::size_t enviados, httplib::DataSink& sink) {
                // A stop cuts the body short, pause or not.
                if (!esperar(enviados > 0 ? pausa : std::chrono::milliseconds::zero())) {
                    return false;
                }
                const std::string trozo = trozos(enviados);
                if (trozo.empty()) {
                    sink.done();
                    return true;
                }
                return sink.write(trozo.data(), trozo.size());
            });
    }

    // False when the wait was cut short by the stop.
    bool esperar(std::chrono::milliseconds espera) {
        std::unique_lock lock(mutex_);
        return !corte_.wait_for(lock, espera, [this] { return cortando_; });
    }

    std::shared_ptr<Estado> estado_;
    std::mutex mutex_;
    std::condition_variable corte_;
    bool cortando_ = false;
    std::atomic<bool> terminado_ = false;
    int puerto_ = 0;
    httplib::Server servidor_;
    std::thread hilo_;
};

namespace {

// Ports below the system's ephemeral range: a port left free by bajar() is then never handed
// to another test's server that asks for any port, so subir() gets it back.
constexpr int kPrimerPuerto = 20000;
constexpr int kUltimoPuerto = 32000;
constexpr int kIntentos = 64;

}  // namespace

FakeServer::FakeServer() : estado_(std::make_shared<Estado>()) {
    std::random_device azar;
    std::uniform_int_distribution<int> puertos(kPrimerPuerto, kUltimoPuerto);
    for (int intento = 0; intento < kIntentos && !escucha_; ++intento) {
        try {
            escucha_ = std::make_unique<Escucha>(estado_, puertos(azar));
        } catch (const std::runtime_error&) {
            // Taken: another one.
        }
    }
    if (!escucha_) {
        escucha_ = std::make_unique<Escucha>(estado_, 0);
    }
    port_ = escucha_->puerto();
}

FakeServer::~FakeServer() = default;

QUrl FakeServer::baseUrl() const {
    return QUrl(QStringLiteral("http://%1:%2").arg(QLatin1String(kHost)).arg(port_));
}

int FakeServer::port() const {
    return port_;
}

void FakeServer::on(std::string method, std::string path, Respuesta respuesta) {
    on(std::move(method), std::move(path),
       [respuesta = std::move(respuesta)](const Peticion&) { return respuesta; });
}

void FakeServer::on(std::string method, std::string path, Manejador manejador) {
    const std::lock_guard lock(estado_->mutex);
    estado_->rutas[{enMayusculas(std::move(method)), std::move(path)}] = std::move(manejador);
}

void FakeServer::enCola(std::string method, std::string path, std::vector<Respuesta> respuestas) {
    if (respuestas.empty()) {
        throw std::invalid_argument("FakeServer::enCola necesita al menos una respuesta");
    }
    struct Cola {
        std::mutex mutex;
        std::vector<Respuesta> respuestas;
        std::size_t siguiente = 0;
    };
    auto cola = std::make_shared<Cola>();
    cola->respuestas = std::move(respuestas);
    on(std::move(method), std::move(path), [cola](const Peticion&) {
        const std::lock_guard lock(cola->mutex);
        const Respuesta& respuesta = cola->respuestas[cola->siguiente];
        cola->siguiente = std::min(cola->siguiente + 1, cola->respuestas.size() - 1);
        return respuesta;
    });
}

void FakeServer::leerCuerposDespacio(std::size_t porVez, std::chrono::milliseconds pausa) {
    const std::lock_guard lock(estado_->mutex);
    estado_->porVez = porVez;
    estado_->pausa = pausa;
}

void FakeServer::bajar() {
    const std::lock_guard lock(control_);
    escucha_.reset();
}

void FakeServer::subir() {
    const std::lock_guard lock(control_);
    if (!escucha_) {
        escucha_ = std::make_unique<Escucha>(estado_, port_);
    }
}

std::vector<Peticion> FakeServer::peticiones() const {
    const std::lock_guard lock(estado_->mutex);
    return estado_->peticiones;
}

void FakeServer::limpiar() {
    const std::lock_guard lock(estado_->mutex);
    estado_->peticiones.clear();
}

bool FakeServer::esperarPeticiones(std::size_t cuantas, std::chrono::milliseconds limite) const {
    const auto llegadas = [this] {
        const std::lock_guard lock(estado_->mutex);
        return estado_->peticiones.size();
    };
    return QTest::qWaitFor([&] { return llegadas() >= cuantas; }, static_cast<int>(limite.count()));
}
