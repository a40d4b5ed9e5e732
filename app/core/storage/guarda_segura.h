#pragma once

#include "core/storage/en_hilo.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class SecureStorage;

// One offline login entry: the token to hand back and a slow verifier of the password.
struct LlaveDeEntrada {
    // The offline user key of the account.
    QString usuario;
    // The account id at the last online login; may be empty.
    QString cuenta;
    QString token;
    // 16 bytes, lower-case hexadecimal.
    QString sal;
    // 32 bytes of PBKDF2 output, lower-case hexadecimal.
    QString verificador;
    int vueltas = 0;
    // Wrong offline passwords in a row.
    int fallos = 0;
    // The last online login on this device, local time.
    QDateTime conConexion;

    LlaveDeEntrada conFallos(int nuevos) const;

    // Exactly the eight keys, in field order; conConexion in milliseconds since the epoch.
    Json toJson() const;
    // None for anything that is not a complete, well-typed entry.
    static std::optional<LlaveDeEntrada> fromJson(const Json& json);

    bool operator==(const LlaveDeEntrada&) const = default;
};

// The offline login entries in the system's secure store, one key per e-mail
// ("entrada_sin_conexion." + e-mail, the e-mail used as given). The store is called on a
// worker thread.
class GuardaSegura {
public:
    static constexpr const char* kPrefijo = "entrada_sin_conexion.";

    explicit GuardaSegura(SecureStorage& store) : store_(store) {}

    static QString nombre(const QString& email);

    // None when absent, unreadable, invalid, or when the store fails.
    QCoro::Task<std::optional<LlaveDeEntrada>> leer(QString email);
    // Throw ErrorDeAlmacenSeguro.
    QCoro::Task<void> guardar(QString email, LlaveDeEntrada llave);
    QCoro::Task<void> borrar(QString email);
    // The e-mail of every stored entry. Throws ErrorDeAlmacenSeguro.
    QCoro::Task<QStringList> correos();

private:
    SecureStorage& store_;
    TrabajosEnHilo trabajos_;
};
