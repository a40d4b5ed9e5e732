#pragma once

#include "core/storage/en_hilo.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class SecureStorage;

// The database keys of the offline copies: one secure-store entry per offline user key,
// named "sin_conexion." + usuario. The secure store blocks on D-Bus, so every call runs on a
// worker thread. A locked or missing keyring throws ErrorDeAlmacenSeguro
// (core/storage/en_hilo.h) instead of answering "no key": the caller would make a new key and
// the copy encrypted under the old one, queued changes included, could never be read again.
class ClavesSeguras {
public:
    explicit ClavesSeguras(SecureStorage& store) : store_(store) {}

    static QString nombre(const QString& usuario);

    QCoro::Task<std::optional<QString>> leer(QString usuario);
    QCoro::Task<void> guardar(QString usuario, QString clave);
    QCoro::Task<void> borrar(QString usuario);

private:
    SecureStorage& store_;
    TrabajosEnHilo trabajos_;
};
