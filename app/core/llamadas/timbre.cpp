#include "core/llamadas/timbre.h"

#include "core/utils/registro.h"

#include <canberra.h>

#include <memory>
#include <utility>

namespace {

constexpr const char* kSonidoDeLlamada = "phone-incoming-call";

// One context for the whole process, never destroyed: destroying one unloads its sound driver
// while the driver's thread may still be playing the last sound, which then runs in unloaded
// code. The process's end takes it.
ca_context* contextoDelProceso(int* resultado) {
    static ca_context* contexto = nullptr;
    if (!contexto) {
        *resultado = ca_context_create(&contexto);
        if (*resultado != CA_SUCCESS) {
            contexto = nullptr;
        }
    }
    return contexto;
}

}  // namespace

bool SonidoDeLlamada::reproducir() {
    int resultado = CA_SUCCESS;
    if (!contexto_) {
        contexto_ = contextoDelProceso(&resultado);
    }
    if (contexto_) {
        resultado = ca_context_play(contexto_, 0, CA_PROP_EVENT_ID, kSonidoDeLlamada, nullptr);
    }
    if (resultado == CA_SUCCESS) {
        return true;
    }
    // A ringing call retries every two seconds: one line says it, not one per ring.
    if (!avisado_) {
        avisado_ = true;
        qCWarning(lcUi) << "El timbre no suena:" << ca_strerror(resultado);
    }
    return false;
}

Timbre::Timbre(Clock& reloj, Reproductor reproductor)
    : reloj_(reloj), reproductor_(std::move(reproductor)) {
    if (!reproductor_) {
        reproductor_ = [sonido = std::make_shared<SonidoDeLlamada>()] {
            sonido->reproducir();
        };
    }
}

void Timbre::sonar() {
    if (sonando()) {
        return;
    }
    repeticion_ = reloj_.periodic(kRepeticion, nullptr, [this] { reproductor_(); });
    reproductor_();
}

void Timbre::callar() {
    repeticion_.cancel();
}
