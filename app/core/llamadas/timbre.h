#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <functional>

struct ca_context;

// The desktop's incoming-call sound, "phone-incoming-call" of the sound theme, through
// libcanberra, over the process's one context, made on the first play. A machine without a
// sound device is normal: the first failure is logged, none is raised.
class SonidoDeLlamada {
public:
    SonidoDeLlamada() = default;
    SonidoDeLlamada(const SonidoDeLlamada&) = delete;
    SonidoDeLlamada& operator=(const SonidoDeLlamada&) = delete;

    // Whether the sound started.
    bool reproducir();

private:
    ca_context* contexto_ = nullptr;
    bool avisado_ = false;
};

// The ringtone of incoming calls, one for the whole program. While it rings the alert sound
// plays at once and again every two seconds.
class Timbre {
public:
    static constexpr std::chrono::seconds kRepeticion{2};

    // Plays one alert sound; the desktop's SonidoDeLlamada unless a test hands its own.
    using Reproductor = std::function<void()>;

    explicit Timbre(Clock& reloj, Reproductor reproductor = {});
    Timbre(const Timbre&) = delete;
    Timbre& operator=(const Timbre&) = delete;

    // Starts ringing; nothing while it already rings.
    void sonar();
    // Stops the repeats; nothing while it is silent.
    void callar();
    bool sonando() const { return bool(repeticion_); }

private:
    Clock& reloj_;
    Reproductor reproductor_;
    TimerHandle repeticion_;
};
