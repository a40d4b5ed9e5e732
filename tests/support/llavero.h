#pragma once

#include "secure_storage/secret_service_storage.h"

#include <QUuid>

#include <gtest/gtest.h>

// The scripts that run the suite start a throwaway unlocked gnome-keyring and say so here.
inline bool hayLlavero() {
    return qEnvironmentVariableIsSet("MARVESSA_KEYRING");
}

#define SALTAR_SIN_LLAVERO()                                                                  \
    if (!hayLlavero()) {                                                                      \
        GTEST_SKIP() << "MARVESSA_KEYRING no está definido: hace falta un gnome-keyring de " \
                        "prueba en una sesión D-Bus propia (scripts/test lo prepara)";        \
    }

// Unique per run: test processes share the keyring, and an aborted run may leave keys behind.
inline QString unico(const QString& nombre) {
    return QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('.') + nombre;
}

// A token subject of the same kind; offline user keys allow only letters, digits, "_" and "-".
inline QString sujetoUnico() {
    return QStringLiteral("u-") + QUuid::createUuid().toString(QUuid::Id128);
}
