#pragma once

#include "interfaces/local_auth.h"

#include <QStringList>

// The system's verification as a test scripts it: whether there is one, what it answers, and
// the reasons it was asked with.
class VerificacionDePrueba final : public LocalAuth {
public:
    bool hay = false;
    LocalAuthStatus respuesta = LocalAuthStatus::verificado;
    QStringList motivos;

    bool disponible() const override { return hay; }
    void autenticar(const QString& reason, Callback done) override {
        motivos << reason;
        done({respuesta, {}});
    }
};
