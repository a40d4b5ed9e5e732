#pragma once

#include "core/network/api_exception.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class SecureTokenStorage;
class SinConexion;

// Lets a caller abort a request it no longer needs; the request fails as cancelled.
class Cancelacion : public QObject {
    Q_OBJECT
public:
    void cancelar() {
        cancelada_ = true;
        Q_EMIT pedida();
    }
    bool cancelada() const { return cancelada_; }
Q_SIGNALS:
    void pedida();

private:
    bool cancelada_ = false;
};

struct TiemposDeRed {
    std::chrono::milliseconds conexion{15000};
    std::chrono::milliseconds recepcion{30000};
};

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

// The one HTTP client of the application. It fixes the base address and time-outs,
// attaches the bearer token of the signed-in user (or of a support visit), guards every
// authenticated request with a session generation, reacts to a refused session, tells
// the offline store whether the server answers, and turns every failure into an
// ApiException. The token only ever goes to the base address's own origin.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using Tiempos = TiemposDeRed;
    using OpcionesGet = OpcionesDeGet;
    using OpcionesPost = OpcionesDePost;

    ApiClient(SinConexion& sinConexion, SecureTokenStorage& tokens, QUrl baseUrl, Tiempos tiempos,
              QObject* parent = nullptr);
    ApiClient(SinConexion& sinConexion, SecureTokenStorage& tokens, QUrl baseUrl,
              QObject* parent = nullptr)
        : ApiClient(sinConexion, tokens, std::move(baseUrl), Tiempos{}, parent) {}
    ~ApiClient() override;

    const QUrl& baseUrl() const { return baseUrl_; }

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
    // GET "/api/admin/auth/me"; the outcome only feeds reachability.
    QCoro::Task<void> probarServidor();

    void invalidarPeticionesDeSesion() { ++generacionDeSesion_; }
    int generacionDeSesion() const { return generacionDeSesion_; }

    const std::optional<QString>& tokenDeSoporte() const { return tokenDeSoporte_; }
    void setTokenDeSoporte(std::optional<QString> token);

    // The own user's id (the "sub" claim of the stored token); none during a support visit.
    QCoro::Task<std::optional<QString>> idPropio();

    // The key under which an answer is kept: the path, plus its non-null query members as
    // "k=v" sorted and joined with "&".
    static QString claveDe(const QString& path, const std::optional<Json>& query = {});

    // Whether `base` may be used: https, or http to this machine only.
    static bool baseAdmitida(const QUrl& base);

    std::function<void()> onSessionExpired;
    std::function<void()> onSoporteExpirado;

private:
    struct Peticion;
    struct Marcas;
    struct Respuesta;
    class FalloDeTransporte;

    QCoro::Task<Respuesta> enviar(Peticion peticion);
    QCoro::Task<Marcas> autenticar(const Peticion& peticion, QNetworkRequest& request);
    QCoro::Task<void> alFallar(const Peticion& peticion, const Marcas& marcas,
                               const TransportFailure& fallo, bool inalcanzable);
    QCoro::Task<Json> escribir(Peticion peticion);
    QCoro::Task<Json> pedirJson(Peticion peticion, bool escritura);
    QCoro::Task<Json> escribirJson(QByteArray verbo, QString path, const Json& body);
    std::optional<QUrl> urlDe(const QString& path, const std::optional<Json>& query) const;

    SinConexion& sinConexion_;
    SecureTokenStorage& tokens_;
    QUrl baseUrl_;
    Tiempos tiempos_;
    QNetworkAccessManager red_;
    std::optional<QString> tokenDeSoporte_;
    int generacionDeSesion_ = 0;
};
