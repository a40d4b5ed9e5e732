#pragma once

#include "core/storage/guarda_segura.h"
#include "core/utils/cadena.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class Clock;
class QSettings;

enum class TipoDeEntrada { ok, noHay, bloqueada, vencida, equivocada };

// The answer of an offline login.
struct ResultadoDeEntrada {
    TipoDeEntrada tipo = TipoDeEntrada::noHay;
    // Only for ok.
    std::optional<QString> token{};
    // Only for equivocada.
    int intentosRestantes = 0;

    // What the login screen shows; empty for ok.
    QString mensaje() const;
};

// Signing in again without a server, from an entry that the last online login on this device
// left in the secure store: the token to reuse and a PBKDF2 verifier of the password. An entry
// is refused when missing, locked by five wrong passwords in a row, or stale (its owner's last
// server contact is over 7 days old, or more than an hour in the future).
//
// Every operation on one e-mail's entry runs after the ones called before it for that
// e-mail, so concurrent checks can never read the same failure count. UI thread only.
class EntradaSinConexion {
public:
    static constexpr int kVueltas = 120000;
    static constexpr int kIntentos = 5;
    static constexpr int kLargoDeSal = 16;

    // The time of a user key's last server contact, or none.
    using UltimaConexionDe = std::function<QCoro::Task<std::optional<QDateTime>>(QString usuario)>;

    // The on/off switch per e-mail lives in `preferencias`.
    EntradaSinConexion(GuardaSegura& guarda, QSettings& preferencias, const Clock& reloj,
                       int vueltas = kVueltas);

    // Trimmed and lower-cased.
    static QString normalizar(const QString& email);

    // Replaces the e-mail's entry with a fresh one (new salt, no failures); does nothing when
    // the token names no offline user. Throws the store's and the derivation's failures.
    QCoro::Task<void> recordar(QString email, QString cuenta, QString password, QString token);
    // Throws when a failure count cannot be written or the entry's hexadecimal is malformed.
    QCoro::Task<ResultadoDeEntrada> entrar(QString email, QString password,
                                           UltimaConexionDe ultimaConexionDe);
    // The same checks once the device lock has confirmed the person; counts no failures.
    QCoro::Task<ResultadoDeEntrada> entrarSinContrasena(QString email,
                                                        UltimaConexionDe ultimaConexionDe);
    QCoro::Task<std::optional<LlaveDeEntrada>> llaveDe(QString email);
    QCoro::Task<void> olvidar(QString email);
    // Deletes every entry of that offline user key; unreadable entries stay.
    QCoro::Task<void> olvidarUsuario(QString usuario);

    // False when unset or when the preferences cannot be read.
    bool apagada(const QString& email) const;
    void apagar(const QString& email, bool apagada);

private:
    QCoro::Task<void> pasoRecordar(QString email, QString cuenta, QString password, QString token);
    QCoro::Task<ResultadoDeEntrada> pasoEntrar(QString email, std::optional<QString> password,
                                               UltimaConexionDe ultimaConexionDe);
    QCoro::Task<void> pasoOlvidar(QString email);
    QCoro::Task<void> pasoOlvidarSiEs(QString email, QString usuario);
    QCoro::Task<bool> vencida(LlaveDeEntrada llave, UltimaConexionDe ultimaConexionDe);
    CadenaSerial& cadenaDe(const QString& email);

    GuardaSegura& guarda_;
    QSettings& preferencias_;
    const Clock& reloj_;
    int vueltas_;
    std::map<QString, CadenaSerial> cadenas_;
    // Last, so that it ends first.
    Presencia presencia_;
};
