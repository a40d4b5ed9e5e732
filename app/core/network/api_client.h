#pragma once

#include "core/errors/api_exception.h"
#include "core/network/recepcion.h"
#include "core/offline/almacen_local.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/cadena.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class SecureTokenStorage;
class SinConexion;

struct OpcionesDeGet {
    bool guardar = true;
    // A JSON object; members that are null are left out.
    std::optional<Json> queryParameters{};
    QPointer<Cancelacion> cancelacion{};
};

struct OpcionesDePost {
    std::optional<Json> data{};
    bool requiresAuth = true;
    // Sent as "Bearer <token>" instead of the stored one.
    std::optional<QString> accessToken{};
};

// What a write that may be queued gives back: the server's answer, or the change's local
// answer when it was queued for later.
struct ResultadoDeEscritura {
    Json datos;
    bool enCola = false;
};

struct OpcionesDeArchivo {
    std::optional<QString> nombre{};
    // Path to upload to when the file is queued; the online path when none.
    std::optional<QString> rutaSinConexion{};
};

// The one HTTP client of the application. It fixes the base address and time-outs,
// attaches the bearer token of the signed-in user (or of a support visit), guards every
// authenticated request with a session generation, reacts to a refused session, tells
// the offline store whether the server answers, and turns every failure into an
// ApiException. The token only ever goes to the base address's own origin.
//
// Reads of the own user are kept in the offline copy and answered from it when the server
// cannot be reached; writes described as a CambioSinConexion are queued when it cannot, and
// the queue is uploaded in order when it answers again. Every copy operation acts for the own
// user (the stored token's offline key) and does nothing during a support visit.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using Tiempos = TiemposDeRed;
    using OpcionesGet = OpcionesDeGet;
    using OpcionesPost = OpcionesDePost;

    using Resultado = ResultadoDeEscritura;

    // Registers itself with the store as its probe and its queue upload.
    ApiClient(SinConexion& sinConexion, SecureTokenStorage& tokens, Clock& reloj, QUrl baseUrl,
              Tiempos tiempos, QObject* parent = nullptr);
    ApiClient(SinConexion& sinConexion, SecureTokenStorage& tokens, Clock& reloj, QUrl baseUrl,
              QObject* parent = nullptr)
        : ApiClient(sinConexion, tokens, reloj, std::move(baseUrl), Tiempos{}, parent) {}
    ~ApiClient() override;

    const QUrl& baseUrl() const { return baseUrl_; }

    // Answered from the offline copy while the server is known to be missing, and when the
    // server cannot be reached; a map or list answer is kept in the copy.
    QCoro::Task<Json> get(QString path, OpcionesGet opciones = {});
    QCoro::Task<Json> post(QString path, OpcionesPost opciones = {});
    QCoro::Task<Json> put(QString path, Json body);
    QCoro::Task<Json> patch(QString path, Json body);
    QCoro::Task<Json> del(QString path, std::optional<Json> data = {});
    QCoro::Task<Json> postBytes(QString path, QByteArray bytes, QString contentType);
    QCoro::Task<QByteArray> getBytes(QString path,
                                     std::optional<std::chrono::milliseconds> receiveTimeout = {},
                                     QPointer<Cancelacion> cancelacion = {});

    // True when GET "/health" answers at all (a 4xx or 500 counts as an answer).
    QCoro::Task<bool> hayServidor();
    // The store records the server as unreachable (until it answers again).
    bool sinServidor() const;
    // The clock the client was given; the data sources over it take "now" from it.
    Clock& reloj() const { return reloj_; }
    // GET "/api/admin/auth/me"; the outcome only feeds reachability.
    QCoro::Task<void> probarServidor();

    void invalidarPeticionesDeSesion() { ++generacionDeSesion_; }
    int generacionDeSesion() const { return generacionDeSesion_; }

    // Refused at once during a support visit: every request but GET and HEAD.
    static constexpr const char* kSoloLecturaEnVisita =
        "Estás de visita en el panel de un cliente: es solo lectura y no se puede cambiar nada.";

    const std::optional<QString>& tokenDeSoporte() const { return tokenDeSoporte_; }
    void setTokenDeSoporte(std::optional<QString> token);

    // The own user's id (the "sub" claim of the stored token); none during a support visit.
    QCoro::Task<std::optional<QString>> idPropio();
    // The own user's offline key (SinConexion::usuarioDelToken of the stored token); none
    // without a session and during a support visit.
    QCoro::Task<std::optional<QString>> usuarioPropio();

    // Sends the write with "Idempotency-Key" = the change's id; queues it instead (and answers
    // with the change's local answer) when the server cannot be reached, or behind changes of
    // the own user still waiting, which then start uploading. Writes take turns in call order:
    // one starts once the writes before it have been answered or queued, so that a write that
    // waits out its time-out is queued ahead of a later one refused at once. A write belongs to
    // the user and session of the call: one whose turn comes after a sign-out or under another
    // user goes nowhere and ends with ApiException::sesionTerminada(). Throws ApiException
    // only: the change's own check, a failed request, or a store (or keyring) that cannot
    // queue.
    QCoro::Task<Resultado> escribirOEncolar(CambioSinConexion cambio, QString method, QString path,
                                            std::optional<Json> cuerpo = {});
    // The same for a file POSTed as raw bytes.
    QCoro::Task<Resultado> escribirArchivoOEncolar(QByteArray bytes, CambioSinConexion cambio,
                                                   QString path, QString contentType,
                                                   OpcionesDeArchivo opciones = {});
    // Uploads the own queue in order. Uploads never overlap: a call made during one waits for
    // it and then for a complete upload that starts after the call (shared by the calls that
    // waited together). Throws only what is neither a refusal nor a missing server (a store
    // failure), and so does every call that waited on it.
    QCoro::Task<void> subirLaCola();
    // The revision the server gave in place of `revision` for `path` during an upload.
    qint64 revisionVigente(const QString& path, qint64 revision) const;

    // The own user's offline copy.
    QCoro::Task<std::optional<Json>> leerGuardado(QString path);
    QCoro::Task<void> guardarComo(QString path, std::optional<Json> query, Json body);
    // Throws ApiException when the store cannot keep the file.
    QCoro::Task<void> guardarArchivoEnCopia(QString clave, QByteArray bytes,
                                            std::optional<QString> nombre = {},
                                            std::optional<QString> tipo = {});
    QCoro::Task<std::optional<ArchivoGuardado>> leerArchivoGuardado(QString clave);
    QCoro::Task<void> borrarArchivoDeCopia(QString clave);
    // Each stored document's key with its size.
    QCoro::Task<QMap<QString, qint64>> archivosEnCopia();
    QCoro::Task<std::optional<QString>> metaDeCopia(QString clave);
    QCoro::Task<void> ponerMetaDeCopia(QString clave, QString valor);
    QCoro::Task<std::optional<QString>> dispositivo();
    // Queued changes in queue order, pending and rejected. Throws ApiException when the store
    // cannot be read.
    QCoro::Task<std::vector<OperacionGuardada>> colaPropia();
    // At sign-out: gives back the reserved prescription and certificate numbers that no
    // pending change uses, then forgets the own copy (queued changes stay).
    QCoro::Task<void> olvidarCopiaLocal();

    // The key under which an answer is kept: the path, plus its non-null query members as
    // "k=v" sorted and joined with "&".
    static QString claveDe(const QString& path, const std::optional<Json>& query = {});

    // Whether `base` may be used: https, or http to this machine only.
    static bool baseAdmitida(const QUrl& base);

    std::function<void()> onSessionExpired;
    std::function<void()> onSoporteExpirado;

private:
    struct Peticion;
    struct Dueno;
    struct Marcas;
    struct Respuesta;
    class FalloDeTransporte;
    struct SubidaEnCurso;
    struct EstadoDeSubida;
    struct Envio;
    enum class Desenlace;
    struct Remapeo {
        qint64 desde;
        qint64 hasta;
    };

    QCoro::Task<Respuesta> enviar(Peticion peticion);
    std::optional<QNetworkRequest> solicitudDe(const Peticion& peticion) const;
    QNetworkReply* mandar(const Peticion& peticion, const QNetworkRequest& request);
    QCoro::Task<Marcas> autenticar(const Peticion& peticion, QNetworkRequest& request);
    void respondio(const Marcas& marcas);
    QCoro::Task<void> alFallar(const Peticion& peticion, const Marcas& marcas,
                               const TransportFailure& fallo, bool inalcanzable);
    QCoro::Task<Json> escribir(Peticion peticion);
    QCoro::Task<Json> pedirJson(Peticion peticion, bool escritura);
    QCoro::Task<Json> escribirJson(QByteArray verbo, QString path, const Json& body);
    std::optional<QUrl> urlDe(const QString& path, const std::optional<Json>& query) const;
    // Throws ApiException when the network stack would send the request to another path.
    void rechazarSiLaRedCambiaLaRuta(const Peticion& peticion) const;

    // Offline reads (api_client_copia.cpp).
    // The own user for a write to the copy; none as well when the session changed meanwhile,
    // so that a write started before a sign-out never opens the erased copy again.
    QCoro::Task<std::optional<QString>> usuarioParaEscribir();
    QCoro::Task<std::optional<Json>> leerPrimeroLaCopia(QString path, OpcionesGet opciones);
    QCoro::Task<Json> contestarSinServidor(QString usuario, QString path,
                                           std::optional<Json> query);
    QCoro::Task<std::optional<Json>> relacionadas(QString usuario, QString path,
                                                  std::optional<Json> query);
    void anotarVistaSinConexion(const QString& usuario, const QString& path);

    // Write-or-queue and upload (api_client_cola.cpp).
    QCoro::Task<Resultado> enviarOEncolar(CambioSinConexion cambio, Peticion peticion,
                                          std::optional<Json> cuerpo,
                                          std::optional<OpcionesDeArchivo> archivo);
    QCoro::Task<Resultado> enviarOEncolarEnSuTurno(int generacion,
                                                   QCoro::Task<std::optional<QString>> usuario,
                                                   CambioSinConexion cambio, Peticion peticion,
                                                   std::optional<Json> cuerpo,
                                                   std::optional<OpcionesDeArchivo> archivo);
    // `enviada`: the write went out and no answer came back.
    QCoro::Task<void> encolar(QString usuario, const CambioSinConexion& cambio,
                              const Peticion& peticion, std::optional<Json> cuerpo,
                              std::optional<OpcionesDeArchivo> archivo, bool enviada);
    // Started without waiting: a failure only reaches the debug log.
    QCoro::Task<void> subirEnSegundoPlano();
    // A background probe, at most one every 10 s.
    void probarDeVezEnCuando();
    QCoro::Task<void> subir();
    QCoro::Task<bool> unPase(QString usuario, EstadoDeSubida& estado);
    // Writes down what the pass has gathered; true when an answered row stays, merged into.
    QCoro::Task<bool> asentar(QString usuario, EstadoDeSubida& estado);
    QCoro::Task<Desenlace> subirJson(QString usuario, OperacionGuardada operacion,
                                     EstadoDeSubida& estado);
    QCoro::Task<Desenlace> reenviarEnDuda(QString usuario, OperacionGuardada operacion,
                                          EstadoDeSubida& estado);
    QCoro::Task<Envio> enviarDeLaCola(OperacionGuardada operacion, std::optional<QString> texto,
                                      QString clave, EstadoDeSubida& estado);
    QCoro::Task<bool> tomarAceptado(QString usuario, QString ruta, Envio envio,
                                    EstadoDeSubida& estado);
    QCoro::Task<Desenlace> subirArchivo(QString usuario, OperacionGuardada operacion,
                                        EstadoDeSubida& estado);
    QCoro::Task<Desenlace> alFallarLaSubida(QString usuario, const OperacionGuardada& operacion,
                                            const FalloDeTransporte& fallo, EstadoDeSubida& estado);
    // A missing or busy server, or an ended session: the change waits for a later upload.
    static bool detieneLaSubida(const FalloDeTransporte& fallo);
    QCoro::Task<void> recargar(Dueno dueno, QStringList rutas);
    Json revisionAlDia(const QString& path, Json cuerpo) const;

    SinConexion& sinConexion_;
    SecureTokenStorage& tokens_;
    Clock& reloj_;
    QUrl baseUrl_;
    Tiempos tiempos_;
    QNetworkAccessManager red_;
    std::optional<QString> tokenDeSoporte_;
    int generacionDeSesion_ = 0;
    // When the last background probe started while the server was missing (ms).
    std::optional<qint64> ultimaPrueba_;
    // Per clinical file, when its offline view was last reported (ms).
    QHash<QString, qint64> vistasSinConexion_;
    // Per path, the revision the server gave in place of the one sent.
    QHash<QString, Remapeo> revisiones_;
    // The own user's writes, one after another (escribirOEncolar).
    CadenaSerial escrituras_;
    std::shared_ptr<SubidaEnCurso> subida_;
    quint64 subidasEmpezadas_ = 0;
};
