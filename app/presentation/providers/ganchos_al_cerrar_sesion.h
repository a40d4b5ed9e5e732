#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

class Clock;

// Runs the work other parts of the panel must finish before a sign-out (hooks registered by
// id). The rule: hooks run one after another in the order added, each for at most kLimite on
// the injected clock, and none of them can stop the sign-out: a hook that fails or runs over is
// logged and the next one starts, while an overrunning hook goes on alone. A hook that hangs
// must never keep a person signed in. UI thread only.
class GanchosAlCerrarSesion : public QObject {
    Q_OBJECT
public:
    using Gancho = std::function<QCoro::Task<void>()>;
    using Id = quint64;

    static constexpr std::chrono::milliseconds kLimite{3000};

    explicit GanchosAlCerrarSesion(Clock& reloj, QObject* parent = nullptr);

    Id agregar(Gancho gancho);
    void quitar(Id id);

    // Runs the hooks registered when it is called; ends once each has ended or run over.
    QCoro::Task<void> correr();

private:
    struct Registrado {
        Id id;
        Gancho correr;
    };

    Clock& reloj_;
    std::vector<Registrado> ganchos_;
    Id siguiente_ = 1;
};
