#pragma once

// The client's own request records, shared by its source files; nothing outside the client
// includes this.

#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/utils/cadena.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <exception>

class ErrorDelAlmacen;
class ErrorDeAlmacenSeguro;

// The largest answer a call reads; past it the answer is refused, so that a broken or hostile
// server cannot fill the memory. JSON answers stay within a few MiB; downloads (documents,
// photos) get more room.
constexpr qint64 kLimiteDeJson = 32 * 1024 * 1024;
constexpr qint64 kLimiteDeDescarga = 256 * 1024 * 1024;

// Whose a request is: it leaves only with this user's token and in this session generation.
struct ApiClient::Dueno {
    QString usuario;
    int generacion = 0;
};

struct ApiClient::Peticion {
    QByteArray verbo;
    QString ruta;
    std::optional<Json> query;
    std::optional<QByteArray> cuerpo;
    QByteArray tipo = QByteArrayLiteral("application/json");
    bool auth = true;
    std::optional<QString> accessToken;
    // None: the client's own.
    std::optional<Tiempos> tiempos;
    QPointer<Cancelacion> cancelacion;
    // "Idempotency-Key": the id of the change being written.
    std::optional<QString> idempotencia;
    // The largest answer read, in bytes.
    qint64 limite = kLimiteDeJson;
    // Set: cancelled before it is sent when the session or the token's user is another.
    std::optional<Dueno> dueno;
};

// What travels with a request inside the process and never reaches the server.
struct ApiClient::Marcas {
    std::optional<int> generacion;
    bool soporte = false;
    std::optional<QString> usuario;
    QString authorization;
};

struct ApiClient::Respuesta {
    int status = 0;
    QByteArray cuerpo;
    QByteArray tipo;
    Marcas marcas;
};

// A failed request as the transport saw it, with whether the server counts as unreachable.
class ApiClient::FalloDeTransporte : public std::exception {
public:
    FalloDeTransporte(TransportFailure fallo, bool inalcanzable, Marcas marcas,
                      bool pideEsperar = false)
        : fallo(std::move(fallo)),
          inalcanzable(inalcanzable),
          marcas(std::move(marcas)),
          pideEsperar(pideEsperar) {}
    const char* what() const noexcept override { return "fallo de transporte"; }

    TransportFailure fallo;
    bool inalcanzable;
    Marcas marcas;
    // The answer carried "Retry-After".
    bool pideEsperar;
    // No connection was made: the server surely never got the request.
    bool sinLlegar = false;
};

// The upload in progress, which later calls wait for.
struct ApiClient::SubidaEnCurso {
    // 1 for the first upload of this client, and so on.
    quint64 numero = 0;
    CadenaEslabon fin;
    std::exception_ptr error;
};

// What one upload keeps between its operations and passes.
struct ApiClient::EstadoDeSubida {
    // The user and session the upload started for; it stops once either changes.
    Dueno dueno;
    // Paths to read again afterwards, in first-seen order.
    QStringList recargar;
    // Per record path, the conflict stamps accepted changes moved: old -> new (none: gone).
    QHash<QString, QHash<QString, std::optional<QString>>> bases;
    // Of the pass under way: what its next commit writes down, the rows of the current batch
    // marked in doubt and not sent yet, and where that batch ends in the pass's queue.
    AsientoDeSubida asiento;
    QHash<QString, EnvioDeLaCola> marcadas;
    std::size_t finDelLote = 0;

    void recargarTambien(const QStringList& rutas) {
        for (const QString& ruta : rutas) {
            if (!recargar.contains(ruta)) {
                recargar.append(ruta);
            }
        }
    }
};

// What one request of the upload got back.
struct ApiClient::Envio {
    // The body as it went, with the stamps the changes before it moved.
    std::optional<Json> cuerpo;
    std::optional<FalloDeTransporte> fallo;
    // The decoded answer; none when it cannot be read.
    std::optional<Json> respuesta;
    int status = 0;
};

enum class ApiClient::Desenlace {
    // Done with this operation; on to the next.
    siguiente,
    // Accepted, but a newer change was merged into it meanwhile: it needs another pass.
    otraPasada,
    // The server is missing or busy: the pass ends here.
    detener,
};

// The decoded body of a successful answer: JSON when its type says JSON (none when it then is
// not), its text for any other type, and without a type JSON when it parses, else its text.
std::optional<Json> decodificarRespuesta(const QByteArray& cuerpo, const QByteArray& tipo);

// A body as JSON text. Texts from outside (a text answer, a pasted note) may hold bytes that
// are not UTF-8: they go out as U+FFFD instead of failing the write with a JSON error.
QByteArray cuerpoJson(const Json& json);

// Whether answers of `path` may be kept in the offline copy (and answered from it).
bool seGuardaLaRuta(const QString& path);

// The path of one patient's clinical file.
bool esFichaClinica(const QString& path);

// A store or keyring failure as the one error type callers catch.
ApiException errorDeLaCopia(const ErrorDelAlmacen& error);
ApiException errorDeLaCopia(const ErrorDeAlmacenSeguro& error);

// A 2xx answer that cannot be read.
ApiException respuestaIlegible(std::optional<int> status);

// An answer past the call's size limit.
ApiException respuestaDemasiadoGrande(std::optional<int> status);
