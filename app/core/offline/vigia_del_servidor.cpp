/*
 * Derives one repeating timer from two facts: whether the server is missing and whether changes
 * wait. The calls that change the first end up in revisar, which starts or cancels the timer, and
 * each beat chooses between probing and uploading.
 */
#include "core/offline/vigia_del_servidor.h"

#include <QTimer>

VigiaDelServidor::VigiaDelServidor(Clock& reloj, std::function<bool()> hayCambios)
    : reloj_(reloj), hayCambios_(std::move(hayCambios)) {}

bool VigiaDelServidor::hayServidor() {
    const bool volvio = sinServidor_;
    sinServidor_ = false;
    revisar();
    if (volvio && hayCambios_() && subir_) {
        QTimer::singleShot(0, this, [this] {
            // Checked again because parar may run before this queued call.
            if (subir_ && !parado_) {
                subir_();
            }
        });
    }
    return volvio;
}

bool VigiaDelServidor::noHayServidor() {
    if (sinServidor_) {
        return false;
    }
    sinServidor_ = true;
    revisar();
    return true;
}

void VigiaDelServidor::olvidar() {
    sinServidor_ = false;
    revisar();
}

void VigiaDelServidor::revisar() {
    if (parado_ || (!sinServidor_ && !hayCambios_())) {
        latido_.cancel();
        return;
    }
    // An existing timer is kept, so repeated calls do not postpone its next beat.
    if (!latido_) {
        latido_ = reloj_.periodic(kPeriodo, this, [this] { latido(); });
    }
}

void VigiaDelServidor::latido() {
    if (sinServidor_) {
        if (probar_) {
            probar_();
        }
    } else if (!hayCambios_()) {
        latido_.cancel();
    } else if (subir_) {
        subir_();
    }
}

void VigiaDelServidor::parar() {
    parado_ = true;
    latido_.cancel();
}
