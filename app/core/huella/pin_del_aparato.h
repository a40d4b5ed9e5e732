#pragma once

#include "core/storage/en_hilo.h"
#include "core/utils/cadena.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <optional>

class SecureStorage;

enum class TipoDePin { ok, equivocado, borrado, sinPin };

// The answer of a PIN check.
struct ResultadoPin {
    TipoDePin tipo = TipoDePin::sinPin;
    // Only for equivocado; 0 otherwise.
    int intentosRestantes = 0;

    // What the person is told; empty for ok.
    QString mensaje() const;

    bool operator==(const ResultadoPin&) const = default;
};

// "PIN incorrecto. Te queda 1 intento." / "PIN incorrecto. Te quedan n intentos."
QString mensajeDePinEquivocado(int intentosRestantes);

// The PIN records in the system's secure store, one text per user under "pin." + the user id.
// The store is called on a worker thread.
class PinesSeguros {
public:
    static constexpr const char* kPrefijo = "pin.";

    explicit PinesSeguros(SecureStorage& store) : store_(store) {}

    static QString nombre(const QString& usuario);

    // None when absent or when the store fails (logged).
    QCoro::Task<std::optional<QString>> leer(QString usuario);
    // Throw ErrorDeAlmacenSeguro.
    QCoro::Task<void> guardar(QString usuario, QString texto);
    QCoro::Task<void> borrar(QString usuario);

private:
    SecureStorage& store_;
    TrabajosEnHilo trabajos_;
};

// The 6-digit PIN of this device, kept only as a PBKDF2 verifier with its salt, its iteration
// count and the wrong PINs in a row; the fifth wrong PIN in a row deletes it.
//
// Every operation on one user's record runs after the ones called before it for that user,
// so two checks started together (the lock screen and a signature confirmation) never read
// the same failure count. UI thread only.
class PinDelAparato {
public:
    static constexpr int kVueltas = 120000;
    static constexpr int kIntentos = 5;
    static constexpr int kLargoDeSal = 16;

    explicit PinDelAparato(PinesSeguros& pines, int vueltas = kVueltas)
        : pines_(pines), vueltas_(vueltas) {}

    // Exactly six ASCII digits.
    static bool valido(const QString& pin);

    // Replaces the user's record. Throws ErrorDeFormato "El PIN son 6 cifras" for a PIN that is
    // not valido, and the store's failures.
    QCoro::Task<void> poner(QString usuario, QString pin);
    // Throws ErrorDeFormato when the record's hexadecimal is malformed, and the store's
    // failures when a count cannot be written.
    QCoro::Task<ResultadoPin> comprobar(QString usuario, QString pin);
    QCoro::Task<bool> tiene(QString usuario);
    // The record's salt: it changes whenever the PIN is replaced.
    QCoro::Task<std::optional<QString>> marca(QString usuario);
    QCoro::Task<void> quitar(QString usuario);

private:
    struct Registro;
    QCoro::Task<std::optional<Registro>> registroDe(QString usuario);
    QCoro::Task<void> pasoPoner(QString usuario, QString pin);
    QCoro::Task<ResultadoPin> pasoComprobar(QString usuario, QString pin);
    QCoro::Task<void> pasoQuitar(QString usuario);
    CadenaSerial& cadenaDe(const QString& usuario) { return cadenas_[usuario]; }

    PinesSeguros& pines_;
    int vueltas_;
    std::map<QString, CadenaSerial> cadenas_;
    // Last, so that it ends first.
    Presencia presencia_;
};
