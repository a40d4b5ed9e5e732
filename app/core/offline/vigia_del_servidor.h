#pragma once

#include "core/utils/clock.h"

#include <QObject>

#include <chrono>
#include <functional>

// Whether the server answers, and the watch that follows from it: every 20 s, a probe while
// the server is missing and an upload of the queue while it answers and changes wait; with
// neither the watch stops, so an idle panel keeps no timer. When the server comes back with
// changes waiting, one upload starts at once (on the next turn of the event loop, outside the
// caller's request) instead of up to 20 s later. UI thread only.
class VigiaDelServidor : public QObject {
    Q_OBJECT
public:
    using Accion = std::function<void()>;
    static constexpr std::chrono::seconds kPeriodo{20};

    // `hayCambios` says whether changes wait for upload.
    VigiaDelServidor(Clock& reloj, std::function<bool()> hayCambios);

    bool sinServidor() const { return sinServidor_; }

    // The server answered. True when it was missing until now.
    bool hayServidor();
    // A request found no server. True when it was answering until now.
    bool noHayServidor();
    // Forgets that the server was missing, with no upload (the user signed out).
    void olvidar();
    // Starts or stops the watch after the queue changed.
    void revisar();

    void setProbar(Accion probar) { probar_ = std::move(probar); }
    void setSubir(Accion subir) { subir_ = std::move(subir); }

    // Stops the watch for good.
    void parar();

private:
    void latido();

    Clock& reloj_;
    std::function<bool()> hayCambios_;
    Accion probar_;
    Accion subir_;
    bool sinServidor_ = false;
    bool parado_ = false;
    TimerHandle latido_;
};
