/*
 * Sends HTTP requests and turns their outcomes into JSON, raw bytes or an ApiException. The verb
 * methods fill a Peticion and hand it to enviar, which checks the address, attaches credentials,
 * waits for the reply and tells SinConexion whether the server answered. The Marcas made on the
 * way record whose credentials were used, and their session number is compared with
 * generacionDeSesion_ after suspensions, so a late result does not touch a newer session. Reads
 * may be answered from the local copy; writes are not. A QPointer checked after an await tells
 * whether the client still exists.
 */
#include "api_client.h"

#include "core/network/api_client_partes.h"
#include "core/network/encoding.h"
#include "core/network/fallo_de_respuesta.h"
#include "core/network/recepcion.h"
#include "core/offline/respuestas_relacionadas.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "core/utils/token_claims.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QNetworkReply>

#include <algorithm>

namespace {

using Kind = TransportFailure::Kind;

const QString kSesionCambio = QStringLiteral("La sesión cambió.");

bool esLocal(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

// A question about the server that ends without an answer is its own outcome.
void noHayRespuesta(const std::exception& error) {
    qCDebug(lcNetwork).noquote() << "sin respuesta del servidor:" << error.what();
}

}  // namespace

ApiException respuestaIlegible(std::optional<int> status) {
    return ApiException(QStringLiteral("El servidor respondió con datos que no se pueden leer."),
                        status, ApiErrorType::server);
}

ApiException respuestaDemasiadoGrande(std::optional<int> status) {
    return ApiException(QStringLiteral("La respuesta del servidor es demasiado grande."), status,
                        ApiErrorType::server);
}

ApiClient::ApiClient(SinConexion& sinConexion, SecureTokenStorage& tokens, Clock& reloj,
                     QUrl baseUrl, Tiempos tiempos, QObject* parent)
    : QObject(parent),
      sinConexion_(sinConexion),
      tokens_(tokens),
      reloj_(reloj),
      baseUrl_(std::move(baseUrl)),
      tiempos_(tiempos) {
    // A redirect to another scheme, host or port is not followed, so the request's Authorization
    // header stays with the origin it was meant for.
    red_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    red_.setTransferTimeout(0);  // our own timers tell connect and receive time-outs apart
    // The store keeps these callbacks after the constructor returns, so they capture a guarded
    // pointer instead of a bare this.
    QPointer<ApiClient> self(this);
    // Both run on their own; their outcomes only feed the store.
    sinConexion_.setProbar([self] {
        if (self) {
            self->probarServidor();
        }
    });
    sinConexion_.setSubir([self] {
        if (self) {
            self->subirEnSegundoPlano();
        }
    });
}

ApiClient::~ApiClient() {
    // The store is used here, so it must outlive the client.
    sinConexion_.setProbar({});
    sinConexion_.setSubir({});
}

// Accepts https to any host, but http only to this machine, because requests carry tokens. User
// info is refused in both cases. urlDe repeats this check for each request, so an unfit base fails
// there rather than at construction.
bool ApiClient::baseAdmitida(const QUrl& base) {
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty()) {
        return false;
    }
    const QString esquema = base.scheme().toLower();
    return esquema == QLatin1String("https") ||
           (esquema == QLatin1String("http") && esLocal(base.host()));
}

void ApiClient::setTokenDeSoporte(std::optional<QString> token) {
    // Setting the same token again leaves running requests alone. A real change, including to or
    // from none, stores the new token first and then invalidates the session's requests.
    if (token != tokenDeSoporte_) {
        tokenDeSoporte_ = std::move(token);
        invalidarPeticionesDeSesion();
    }
}

QString ApiClient::claveDe(const QString& path, const std::optional<Json>& query) {
    return claveDeCopia(path, query);
}

std::optional<QUrl> ApiClient::urlDe(const QString& path, const std::optional<Json>& query) const {
    if (!baseAdmitida(baseUrl_) || !path.startsWith(QLatin1Char('/')) ||
        path.startsWith(QLatin1String("//")) || tieneSegmentoDePunto(path)) {
        return std::nullopt;
    }
    // The path is appended as text because QUrl::resolved would drop the base's own path: a base
    // ending in "/v1/" with "/ventas" must give "/v1/ventas". Stripping the trailing slash avoids
    // a double one.
    QString texto =
        baseUrl_.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash) +
        path;
    if (query && query->is_object()) {
        Consulta consulta;
        for (const auto& [clave, valor] : query->items()) {
            // A null value leaves its parameter out: {"a": 1, "b": null} sends only "a".
            if (!valor.is_null()) {
                consulta.agregar(QString::fromStdString(clave), textoDeValor(valor));
            }
        }
        if (!consulta.vacia()) {
            // The path may bring its own query: "/x?a=1" continues with "&", "/x" with "?".
            texto += (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                     consulta.texto();
        }
    }
    const QUrl url(texto, QUrl::StrictMode);
    // The token goes to the base's own origin only.
    if (!url.isValid() || url.scheme() != baseUrl_.scheme() || url.host() != baseUrl_.host() ||
        url.port() != baseUrl_.port()) {
        return std::nullopt;
    }
    return url;
}

// Throws before anything is sent, naming the segment that would be altered. An address urlDe
// refuses passes through silently, since enviar has already rejected it by then.
void ApiClient::rechazarSiLaRedCambiaLaRuta(const Peticion& peticion) const {
    const std::optional<QUrl> url = urlDe(peticion.ruta, peticion.query);
    const std::optional<QString> segmento = url ? segmentoQueLaRedCambia(*url) : std::nullopt;
    if (segmento) {
        throw ApiException(QStringLiteral("El identificador «") + *segmento +
                               QStringLiteral("» no se puede enviar: la red lo quitaría de la "
                                              "dirección."),
                           std::nullopt, ApiErrorType::unknown);
    }
}

// Sets the Authorization header and returns the marks that later tie the answer to a session and a
// user. A given accessToken is the starting value; with auth set, a non-empty visit or session
// token replaces it. If neither exists, the request goes out without the header.
QCoro::Task<ApiClient::Marcas> ApiClient::autenticar(const Peticion& peticion,
                                                     QNetworkRequest& request) {
    Marcas marcas;
    if (peticion.accessToken) {
        marcas.authorization = QStringLiteral("Bearer ") + *peticion.accessToken;
    }
    if (peticion.auth) {
        QPointer<ApiClient> self(this);
        // Taken before the await and compared after it: the session may change while the token is
        // being read, and that token must not then be sent.
        const int generacion = generacionDeSesion_;
        // A request made for an owner in another session is cancelled before any token is read.
        if (peticion.dueno && peticion.dueno->generacion != generacion) {
            throw FalloDeTransporte(TransportFailure(Kind::cancelled), false, marcas);
        }
        const bool soporte = tokenDeSoporte_.has_value();
        if (soporte && peticion.verbo != QByteArrayLiteral("GET") &&
            peticion.verbo != QByteArrayLiteral("HEAD")) {
            // A visit is read-only: nothing goes out under its token that could change the
            // visited business (the server refuses it too).
            throw ApiException(QString::fromUtf8(kSoloLecturaEnVisita), 403, ApiErrorType::unknown);
        }
        std::optional<QString> token = tokenDeSoporte_;
        if (!soporte) {
            // A local initialised from the await (docs/hacking.md, compiler traps).
            std::optional<QString> guardado = co_await tokens_.readAccessToken();
            token = std::move(guardado);
        }
        if (!self || generacion != generacionDeSesion_) {
            throw FalloDeTransporte(TransportFailure(Kind::cancelled), false, marcas);
        }
        marcas.generacion = generacion;
        marcas.soporte = soporte;
        if (token && !token->isEmpty()) {
            marcas.authorization = QStringLiteral("Bearer ") + *token;
            // Under a visit's token the user stays empty, so get neither stores the answer in a
            // user's copy nor falls back to one.
            if (!soporte) {
                marcas.usuario = SinConexion::usuarioDelToken(*token);
            }
        }
        // The session number alone is not enough: the token just read must also name the owner's
        // user, or a request made for one user could go out as another.
        if (peticion.dueno && marcas.usuario != peticion.dueno->usuario) {
            throw FalloDeTransporte(TransportFailure(Kind::cancelled), false, marcas);
        }
    }
    if (!marcas.authorization.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), marcas.authorization.toUtf8());
    }
    co_return marcas;
}

// The request without its credentials: the address, refused when it leaves the base, and the
// headers of the body.
std::optional<QNetworkRequest> ApiClient::solicitudDe(const Peticion& peticion) const {
    const std::optional<QUrl> url = urlDe(peticion.ruta, peticion.query);
    if (!url) {
        return std::nullopt;
    }
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, peticion.tipo);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader,
                      peticion.cuerpo ? peticion.cuerpo->size() : 0);
    if (peticion.idempotencia) {
        request.setRawHeader(QByteArrayLiteral("Idempotency-Key"), peticion.idempotencia->toUtf8());
    }
    return request;
}

QNetworkReply* ApiClient::mandar(const Peticion& peticion, const QNetworkRequest& request) {
    // A write always carries a body, if an empty one: without it Qt waits for one.
    const bool conCuerpo = peticion.cuerpo || peticion.verbo != QByteArrayLiteral("GET");
    return conCuerpo ? red_.sendCustomRequest(request, peticion.verbo,
                                              peticion.cuerpo.value_or(QByteArray()))
                     : red_.sendCustomRequest(request, peticion.verbo);
}

// Refusals decided before sending, such as a bad address or a write during a visit, throw
// ApiException. Transport failures and refused answers throw FalloDeTransporte with the marks, so
// callers can tell whose request failed and whether the server was unreachable.
QCoro::Task<ApiClient::Respuesta> ApiClient::enviar(Peticion peticion) {
    std::optional<QNetworkRequest> request = solicitudDe(peticion);
    if (!request) {
        throw ApiException(QStringLiteral("Dirección de la petición no válida."), std::nullopt,
                           ApiErrorType::unknown);
    }
    rechazarSiLaRedCambiaLaRuta(peticion);
    const Tiempos tiempos = peticion.tiempos.value_or(tiempos_);
    QPointer<ApiClient> self(this);
    const Marcas marcas = co_await autenticar(peticion, *request);
    // Reading the token may have suspended; a request cancelled meanwhile is not sent at all.
    if (!self || (peticion.cancelacion && peticion.cancelacion->cancelada())) {
        throw FalloDeTransporte(TransportFailure(Kind::cancelled), false, marcas);
    }

    QNetworkReply* reply = mandar(peticion, *request);
    const RespuestaRecibida recibida =
        co_await recibir(reply, tiempos, peticion.cancelacion, peticion.limite);
    // The client may have been destroyed during the reply, so this comes before any use of its
    // members.
    if (!self) {
        throw FalloDeTransporte(TransportFailure(Kind::cancelled), false, marcas);
    }
    if (recibida.demasiadoGrande) {
        // The server did answer: neither the copy nor the queue stands in for it.
        respondio(marcas);
        throw respuestaDemasiadoGrande(recibida.fin.status);
    }
    if (const std::optional<FalloDeRespuesta> fallo = falloDeRespuesta(recibida.fin)) {
        // Awaited before the throw, so the handling of a rejected token has finished when the
        // caller sees the error. After it only locals are used, since the client may be gone by
        // then.
        co_await alFallar(peticion, marcas, fallo->fallo, fallo->inalcanzable);
        FalloDeTransporte error(fallo->fallo, fallo->inalcanzable, marcas, recibida.pideEsperar);
        error.sinLlegar = fallo->sinLlegar;
        throw error;
    }
    respondio(marcas);
    co_return Respuesta{*recibida.fin.status, recibida.fin.cuerpo, recibida.tipo, marcas};
}

// Any answer says the server is there, whoever asked (the sign-in, the health check, a token
// that names no offline user). Only the current session's own copy notes the contact: a
// sign-out that erased the copy would otherwise open it again.
void ApiClient::respondio(const Marcas& marcas) {
    if (marcas.usuario && marcas.generacion == generacionDeSesion_) {
        sinConexion_.hayServidor(*marcas.usuario);
    } else {
        sinConexion_.hayServidor();
    }
}

QCoro::Task<void> ApiClient::alFallar(const Peticion& peticion, const Marcas& marcas,
                                      const TransportFailure& fallo, bool inalcanzable) {
    // An answer with an error status is still contact with the server. A failure that is neither
    // unreachable nor an answer, such as a cancellation, reports nothing either way.
    if (inalcanzable) {
        sinConexion_.noHayServidor();
    } else if (fallo.kind == Kind::badResponse) {
        respondio(marcas);
    }
    // Only a 401 to the current session's own token may end that session. A 401 to a request
    // without auth, such as a sign-in with a wrong password, stops here, as does a late one from
    // an earlier session.
    if (fallo.kind != Kind::badResponse || fallo.status != 401 || !peticion.auth ||
        marcas.generacion != generacionDeSesion_ ||
        !marcas.authorization.startsWith(QLatin1String("Bearer "))) {
        co_return;
    }
    // Skips the 7 characters of "Bearer ".
    const QString token = marcas.authorization.mid(7);
    QPointer<ApiClient> self(this);
    try {
        if (marcas.soporte) {
            // A rejected visit token ends just the visit and leaves the stored session alone. The
            // comparison keeps a late 401 for one visit from ending another. The token is cleared
            // before the callback, which therefore runs outside the visit.
            if (token == tokenDeSoporte_) {
                setTokenDeSoporte(std::nullopt);
                if (onSoporteExpirado) {
                    onSoporteExpirado();
                }
            }
            co_return;
        }
        if (tokenDeSoporte_) {
            co_return;
        }
        const bool borrados = co_await tokens_.clearIfAccessToken(token);
        // When the store did not clear this token, nothing more is undone: no copy is forgotten
        // and no callback runs.
        if (!self || !borrados) {
            co_return;
        }
        if (const auto usuario = SinConexion::usuarioDelToken(token)) {
            co_await sinConexion_.olvidar(*usuario);
        }
        // Checked again because forgetting the copy suspends too: a session begun meanwhile must
        // not be told that it expired.
        if (self && marcas.generacion == generacionDeSesion_) {
            invalidarPeticionesDeSesion();
            if (onSessionExpired) {
                onSessionExpired();
            }
        }
    } catch (const ErrorDeAlmacenSeguro& e) {
        // A refused session must still reach the caller as its own error.
        qCWarning(lcSession).noquote() << "no se pudo cerrar la sesión rechazada:" << e.what();
    }
}

// An empty body gives JSON null, while none means that a body declared as JSON could not be
// parsed; callers turn that into respuestaIlegible. Other bodies become a JSON string: 12 without
// a declared type is read as a number, but as text/plain it is the string "12".
std::optional<Json> decodificarRespuesta(const QByteArray& cuerpo, const QByteArray& tipo) {
    if (cuerpo.isEmpty()) {
        return Json();
    }
    // A declared type decides; only an answer without one is read as JSON when it is.
    const bool esJson = tipo.toLower().contains("json");
    if (esJson || tipo.isEmpty()) {
        std::optional<Json> json = parsear(cuerpo);
        if (json || esJson) {
            return json;
        }
    }
    return Json(cuerpo.toStdString());
}

QByteArray cuerpoJson(const Json& json) {
    // Writes compact JSON. With the replace handler, invalid UTF-8 becomes the replacement
    // character; the default handler would throw.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Tries three sources in order: the local copy if leerPrimeroLaCopia yields one, then the server,
// then the copy again as a substitute when the server cannot be reached.
QCoro::Task<Json> ApiClient::get(QString path, OpcionesGet opciones) {
    QPointer<ApiClient> self(this);
    const std::optional<Json> local = co_await leerPrimeroLaCopia(path, opciones);
    if (local) {
        co_return *local;
    }
    if (!self) {
        throw ApiException::fromTransport(TransportFailure(Kind::cancelled));
    }
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("GET");
    peticion.ruta = path;
    peticion.query = std::move(opciones.queryParameters);
    peticion.cancelacion = opciones.cancelacion;
    // C++ allows no co_await inside a catch handler, so the failure is copied out and the fallback
    // runs after the try block.
    std::optional<FalloDeTransporte> fallo;
    try {
        // Passed as a copy, because the path and query are needed again for the key of the stored
        // answer and for the fallback.
        const Respuesta respuesta = co_await enviar(peticion);
        std::optional<Json> cuerpo = decodificarRespuesta(respuesta.cuerpo, respuesta.tipo);
        if (!cuerpo) {
            throw respuestaIlegible(respuesta.status);
        }
        // Not for an ended session either: its copy may be gone by now.
        if (self && respuesta.marcas.usuario &&
            respuesta.marcas.generacion == generacionDeSesion_ && opciones.guardar &&
            seGuardaLaRuta(path) && (cuerpo->is_object() || cuerpo->is_array())) {
            // Not awaited: the caller has its answer whether or not the copy takes it.
            sinConexion_.guardar(*respuesta.marcas.usuario, claveDe(path, peticion.query), *cuerpo);
        }
        co_return std::move(*cuerpo);
    } catch (const FalloDeTransporte& e) {
        fallo.emplace(e);
    } catch (const ApiException&) {
        throw;
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    } catch (const Json::exception& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    }
    // Only an unreachable server lets the copy answer, and only when the marks name a user whose
    // copy can be searched. Other failures go to the caller as they are.
    if (self && fallo->inalcanzable && fallo->marcas.usuario && seGuardaLaRuta(path)) {
        Json respaldo = co_await contestarSinServidor(*fallo->marcas.usuario, path, peticion.query);
        co_return respaldo;
    }
    throw ApiException::fromTransport(fallo->fallo);
}

QCoro::Task<Json> ApiClient::escribir(Peticion peticion) {
    return pedirJson(std::move(peticion), true);
}

// Sends and decodes; a write that finds no server says that nothing was saved.
QCoro::Task<Json> ApiClient::pedirJson(Peticion peticion, bool escritura) {
    try {
        const Respuesta respuesta = co_await enviar(peticion);
        auto cuerpo = decodificarRespuesta(respuesta.cuerpo, respuesta.tipo);
        if (!cuerpo) {
            throw respuestaIlegible(respuesta.status);
        }
        co_return std::move(*cuerpo);
    } catch (const FalloDeTransporte& e) {
        // Without a user in the marks, as when signing in, the plain transport error is reported
        // instead.
        if (escritura && e.inalcanzable && e.marcas.usuario) {
            throw ApiException::sinConexionNoGuardado();
        }
        throw ApiException::fromTransport(e.fallo);
    } catch (const ApiException&) {
        throw;
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    } catch (const Json::exception& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<Json> ApiClient::post(QString path, OpcionesPost opciones) {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("POST");
    peticion.ruta = std::move(path);
    if (opciones.data) {
        peticion.cuerpo = cuerpoJson(*opciones.data);
    }
    peticion.auth = opciones.requiresAuth;
    // Used as the bearer token when requiresAuth is off; with it on, autenticar prefers a
    // non-empty visit or session token.
    peticion.accessToken = std::move(opciones.accessToken);
    return escribir(std::move(peticion));
}

QCoro::Task<Json> ApiClient::put(QString path, Json body) {
    return escribirJson(QByteArrayLiteral("PUT"), std::move(path), body);
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body) {
    return escribirJson(QByteArrayLiteral("PATCH"), std::move(path), body);
}

// Not a coroutine: body is serialised before this returns, so the task keeps no reference to the
// caller's object.
QCoro::Task<Json> ApiClient::escribirJson(QByteArray verbo, QString path, const Json& body) {
    Peticion peticion;
    peticion.verbo = std::move(verbo);
    peticion.ruta = std::move(path);
    peticion.cuerpo = cuerpoJson(body);
    return escribir(std::move(peticion));
}

QCoro::Task<Json> ApiClient::del(QString path, std::optional<Json> data) {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("DELETE");
    peticion.ruta = std::move(path);
    // Without data the body stays unset, and mandar then sends an empty one.
    if (data) {
        peticion.cuerpo = cuerpoJson(*data);
    }
    return escribir(std::move(peticion));
}

QCoro::Task<Json> ApiClient::postBytes(QString path, QByteArray bytes, QString contentType) {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("POST");
    peticion.ruta = std::move(path);
    peticion.cuerpo = std::move(bytes);
    peticion.tipo = contentType.toUtf8();
    return escribir(std::move(peticion));
}

// Returns the body undecoded and uses no local copy in either direction. An answer over the size
// limit arrives as the ApiException that enviar throws, which passes through unchanged.
QCoro::Task<QByteArray> ApiClient::getBytes(QString path,
                                            std::optional<std::chrono::milliseconds> receiveTimeout,
                                            QPointer<Cancelacion> cancelacion) {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("GET");
    peticion.ruta = std::move(path);
    // Starts from the client's own times so that receiveTimeout replaces only the receive limit.
    peticion.tiempos = tiempos_;
    if (receiveTimeout) {
        peticion.tiempos->recepcion = *receiveTimeout;
    }
    peticion.cancelacion = cancelacion;
    peticion.limite = kLimiteDeDescarga;
    try {
        const Respuesta respuesta = co_await enviar(std::move(peticion));
        co_return respuesta.cuerpo;
    } catch (const FalloDeTransporte& e) {
        throw ApiException::fromTransport(e.fallo);
    }
}

bool ApiClient::sinServidor() const {
    return sinConexion_.sinServidor();
}

QCoro::Task<bool> ApiClient::hayServidor() {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("GET");
    peticion.ruta = QStringLiteral("/health");
    // Connecting keeps its usual time; sending and receiving get less.
    peticion.tiempos = Tiempos{tiempos_.conexion, std::chrono::seconds(6)};
    try {
        co_await enviar(std::move(peticion));
        co_return true;
    } catch (const FalloDeTransporte& e) {
        // A failure that still involved an answer, such as an ordinary error status, counts as a
        // server being there.
        co_return !e.inalcanzable;
    } catch (const ApiException& e) {
        noHayRespuesta(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        noHayRespuesta(e);
    }
    co_return false;
}

QCoro::Task<void> ApiClient::probarServidor() {
    const QString ruta = QStringLiteral("/api/admin/auth/me");
    // The answer serves only as a probe, so it is kept out of the stored copy.
    const OpcionesGet opciones{.guardar = false};
    try {
        const Json yo = co_await get(ruta, opciones);
        Q_UNUSED(yo);
    } catch (const ApiException& e) {
        // Only reachability counts, and the request has already reported it.
        noHayRespuesta(e);
    }
}

// Reads the id from the "sub" claim of the stored token. It gives none during a visit, without a
// token, when the claims cannot be read or when "sub" is empty.
QCoro::Task<std::optional<QString>> ApiClient::idPropio() {
    if (tokenDeSoporte_) {
        co_return std::nullopt;
    }
    QPointer<ApiClient> self(this);
    const std::optional<QString> token = co_await tokens_.readAccessToken();
    // The visit is checked a second time because one may have begun while the token was being
    // read.
    if (!self || !token || tokenDeSoporte_) {
        co_return std::nullopt;
    }
    const std::optional<Json> claims = reclamosDelToken(*token);
    if (!claims) {
        co_return std::nullopt;
    }
    const QString sub = textoDe(*claims, "sub");
    co_return sub.isEmpty() ? std::nullopt : std::optional<QString>(sub);
}
