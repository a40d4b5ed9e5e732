/*
 * Drives switching an account's second factor on and off. empezar fetches a set-up pair, activar
 * confirms with a code and receives the backup codes, and apagar takes the password. Both changes
 * bring a new token, which goes to AuthProvider together with the token in use before the request,
 * and both end by reading the state again. ocupado_ marks a step under way, and fallo is the
 * shared way out for server errors. After a wait, a guarded pointer tells whether the holder still
 * exists before its members are touched.
 */
#include "presentation/providers/segundo_factor_provider.h"

#include "presentation/providers/auth_provider.h"

SegundoFactorProvider::SegundoFactorProvider(SegundoFactorRemoteDataSource& fuente,
                                             AuthProvider& auth, QObject* parent)
    : SessionNotifier(parent), fuente_(fuente), auth_(auth) {}

bool SegundoFactorProvider::puedeConfirmar(const QString& codigo) const {
    // Surrounding spaces do not count: " 123456 " passes with six characters, "12345" does not.
    return !ocupado_ && codigo.trimmed().size() >= 6;
}

QString SegundoFactorProvider::tokenActual() const {
    const std::optional<AuthSession>& sesion = auth_.session();
    return sesion ? sesion->token : QString();
}

void SegundoFactorProvider::fallo(const ApiException& e) {
    ocupado_ = false;
    notifyListeners();
    // dispose() cuts only the listeners of changed(), so aviso needs its own check. The busy flag
    // is cleared before it, so a slot sees the holder free again.
    if (!disposed()) {
        Q_EMIT aviso(e.message(), true);
    }
}

QCoro::Task<void> SegundoFactorProvider::cargar() {
    const QPointer<SegundoFactorProvider> vivo(this);
    cargando_ = true;
    notifyListeners();
    try {
        const EstadoSegundoFactor leido = co_await fuente_.estado();
        if (!vivo) {
            co_return;
        }
        estado_ = leido;
        cargando_ = false;
        notifyListeners();
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // Cleared before fallo, which notifies, so listeners see both flags down at once. estado_
        // keeps its last value.
        cargando_ = false;
        fallo(e);
    }
}

QCoro::Task<void> SegundoFactorProvider::empezar() {
    if (ocupado_) {
        co_return;
    }
    const QPointer<SegundoFactorProvider> vivo(this);
    ocupado_ = true;
    notifyListeners();
    try {
        const InicioSegundoFactor par = co_await fuente_.empezar();
        if (!vivo) {
            co_return;
        }
        inicio_ = par;
        ocupado_ = false;
        notifyListeners();
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
    }
}

QCoro::Task<bool> SegundoFactorProvider::activar(QString codigo) {
    if (!puedeConfirmar(codigo)) {
        co_return false;
    }
    const QPointer<SegundoFactorProvider> vivo(this);
    // Read before the request, since the session's token could change during the wait.
    const QString anterior = tokenActual();
    ocupado_ = true;
    notifyListeners();
    try {
        const ActivacionSegundoFactor activacion = co_await fuente_.activar(codigo);
        if (!vivo) {
            co_return false;
        }
        co_await auth_.segundoFactorCambiado(activacion.token, anterior);
        if (!vivo) {
            co_return false;
        }
        codigos_ = activacion.codigos;
        inicio_.reset();
        ocupado_ = false;
        notifyListeners();
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
        co_return false;
    }
    // A server error in this read raises its own aviso but does not change the answer, because the
    // second factor is already on.
    co_await cargar();
    co_return true;
}

QCoro::Task<bool> SegundoFactorProvider::apagar(QString password) {
    if (ocupado_) {
        co_return false;
    }
    const QPointer<SegundoFactorProvider> vivo(this);
    ocupado_ = true;
    notifyListeners();
    const QString anterior = tokenActual();
    try {
        const QString nuevo = co_await fuente_.apagar(password);
        if (!vivo) {
            co_return false;
        }
        co_await auth_.segundoFactorCambiado(nuevo, anterior);
        if (!vivo) {
            co_return false;
        }
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
        co_return false;
    }
    ocupado_ = false;
    codigos_.reset();
    notifyListeners();
    co_await cargar();
    // The holder may have been destroyed or disposed while cargar was waiting.
    if (vivo && !disposed()) {
        Q_EMIT aviso(QStringLiteral("Quitado."), false);
    }
    co_return true;
}

QCoro::Task<void> SegundoFactorProvider::entrarAlPanel() {
    const QPointer<SegundoFactorProvider> vivo(this);
    ocupado_ = true;
    notifyListeners();
    try {
        co_await auth_.refrescarUsuario();
    } catch (const ApiException& e) {
        if (vivo) {
            fallo(e);
        }
        co_return;
    }
    if (vivo) {
        ocupado_ = false;
        notifyListeners();
    }
}
