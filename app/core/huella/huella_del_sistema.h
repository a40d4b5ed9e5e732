#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class LocalAuth;

// The operating system's user verification (its biometrics or its own PIN), through the
// local-authentication plug-in. Without the plug-in, or where the system offers none, it is
// simply not available, and the device PIN is the lock's method.
class HuellaDelSistema {
public:
    explicit HuellaDelSistema(std::shared_ptr<LocalAuth> plugin) : plugin_(std::move(plugin)) {}

    // Any failure gives false.
    bool disponible() const;
    // True only when the system verified the person; a refusal, a cancellation and every
    // error give false.
    QCoro::Task<bool> comprobar(QString motivo);

private:
    std::shared_ptr<LocalAuth> plugin_;
};
