#pragma once

#include "domain/entities/auth_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ApiException;
class AuthRepositoryImpl;
class EntradaSinConexion;
class SinConexion;
struct ResultadoDeEntrada;

// The session's side of the offline login entry: it signs in from the entry, keeps the entry
// fresh after an online sign-in and forgets it when the server ends the session. The rule: the
// entry stands in for the server only when the server cannot be reached (no connection, a
// time-out, 502, 503 or 504); any other answer, a refusal included, is final, so a changed
// password or a closed account is never bypassed offline. A token from the entry that the
// offline copy cannot serve is forgotten again, leaving no half session in the token store.
//
// It holds no session state: it gives the session or the text to show, and the session holder
// applies it. After each wait it goes on only while `vigente` holds (the holder's operation is
// still the newest and the holder alive); a stale flow gives nothing and stores nothing more.
// UI thread only.
class InicioSinConexion {
public:
    // The session opened from the entry, or the text to show; neither when it became stale.
    struct Resultado {
        std::optional<AuthSession> sesion{};
        std::optional<QString> error{};
    };
    using Vigente = std::function<bool()>;

    InicioSinConexion(AuthRepositoryImpl& repository, EntradaSinConexion& entrada,
                      SinConexion& sinConexion)
        : repository_(repository), entrada_(entrada), sinConexion_(sinConexion) {}

    // The failed sign-in found no server, so the entry may answer.
    static bool faltaServidor(const ApiException& e);

    // With the password, once the server could not be reached; `mensajeDeRed` is the client's
    // text, shown before the entry's own when this device holds no entry. Throws what the
    // entry throws (its store, a malformed entry, the derivation).
    QCoro::Task<Resultado> conContrasena(QString email, QString password, QString mensajeDeRed,
                                         Vigente vigente);
    // After the device lock confirmed the person; throws as conContrasena.
    QCoro::Task<Resultado> verificado(QString email, Vigente vigente);

    // In the background, after an online sign-in or a password change: a failure only means
    // there is no entry. Neither a password that must change nor an account owing its second
    // factor leaves one.
    void recordar(const AuthSession& session, const QString& email, const QString& password);
    // In the background, once the server refused the session: every entry of its user goes.
    void olvidarUsuarioDe(const QString& token);

private:
    // The session of an accepted entry, or the text of a refused one.
    QCoro::Task<Resultado> abrir(ResultadoDeEntrada entrada, Vigente vigente);

    AuthRepositoryImpl& repository_;
    EntradaSinConexion& entrada_;
    SinConexion& sinConexion_;
};
