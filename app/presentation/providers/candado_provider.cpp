/*
 * Decides when the signed-in user's session is locked and opens it again by fingerprint or PIN.
 * alCambiarSesion works out the state for a user, and a long enough stay in the background can
 * lock the session later through alVolver. The fingerprint choice and the already-asked mark live
 * in the settings, while the PIN is kept and checked through pin_. Methods that change state after
 * waiting hold a QPointer and test it first, because the provider may be gone by then.
 */
#include "presentation/providers/candado_provider.h"

#include "core/huella/huella_del_sistema.h"
#include "core/utils/clock.h"
#include "presentation/widgets/app_lifecycle.h"

#include <QSettings>

CandadoProvider::CandadoProvider(PinDelAparato& pin, HuellaDelSistema& huella,
                                 QSettings& preferencias, const Clock& reloj, QObject* parent)
    : SessionNotifier(parent),
      pin_(pin),
      huella_(huella),
      preferencias_(preferencias),
      reloj_(reloj) {}

// The user is part of the key, so accounts sharing a device keep separate choices.
QString CandadoProvider::claveActiva(const QString& usuario) {
    return QStringLiteral("huella.activa.") + usuario;
}

QString CandadoProvider::clavePreguntado(const QString& usuario) {
    return QStringLiteral("huella.preguntado.") + usuario;
}

// A settings store in error reads as false, which means fingerprint off and question not yet
// asked.
bool CandadoProvider::preferencia(const QString& clave) const {
    if (preferencias_.status() != QSettings::NoError) {
        return false;
    }
    return preferencias_.value(clave, false).toBool();
}

void CandadoProvider::fijar(const QString& clave, bool valor) {
    preferencias_.setValue(clave, valor);
}

bool CandadoProvider::activaPara(const QString& usuario) const {
    return preferencia(claveActiva(usuario));
}

void CandadoProvider::seguirCicloDeVida(AppLifecycle& ciclo) {
    // The walk back to the front passes "hidden" again; only the first one going down counts.
    connect(&ciclo, &AppLifecycle::hidden, this, [this] {
        if (!alFondo_) {
            alIrseAlFondo();
        }
    });
    connect(&ciclo, &AppLifecycle::resumed, this, [this] { alVolver(); });
}

QCoro::Task<void> CandadoProvider::alCambiarSesion(std::optional<QString> usuario,
                                                   bool restaurada) {
    const QPointer<CandadoProvider> vivo(this);
    // Numbers the session changes so that the newest wins: with A at 1 and a sign-out at 2, A's
    // late answer is dropped. Comparing users would miss one who leaves and returns during the
    // wait.
    const int cambio = ++cambios_;
    usuario_ = usuario;
    disponible_ = huella_.disponible();
    if (!usuario) {
        bloqueado_ = ofrecer_ = huellaActiva_ = tienePin_ = false;
        notifyListeners();
        co_return;
    }
    const QString id = *usuario;
    const bool tiene = co_await pin_.tiene(id);
    if (!vivo || cambio != cambios_) {
        co_return;
    }
    huellaActiva_ = disponible_ && activaPara(id);
    tienePin_ = tiene;
    // A restored session starts locked if it has a method to open it; a fresh sign-in starts open.
    bloqueado_ = restaurada && (huellaActiva_ || tienePin_);
    // The offer is for a fresh sign-in with neither method set and no earlier answer to the
    // question.
    ofrecer_ = restaurada || huellaActiva_ || tienePin_ ? false : !preferencia(clavePreguntado(id));
    notifyListeners();
}

void CandadoProvider::alIrseAlFondo() {
    alFondo_ = reloj_.ahora();
}

QCoro::Task<void> CandadoProvider::alVolver() {
    const QPointer<CandadoProvider> vivo(this);
    // Taken and cleared in one step, so whichever return follows, the next trip to the background
    // records its own time.
    const std::optional<QDateTime> momento = std::exchange(alFondo_, std::nullopt);
    if (!momento || !usuario_ || bloqueado_) {
        co_return;
    }
    // An absence of exactly kAusencia already locks, as shorter ones return here.
    if (momento->msecsTo(reloj_.ahora()) <
        std::chrono::duration_cast<std::chrono::milliseconds>(kAusencia).count()) {
        co_return;
    }
    const QString id = *usuario_;
    bool conMetodo = disponible_ && activaPara(id);
    // The PIN store is asked when the fingerprint does not settle it. With no method the session
    // stays open, because nothing could unlock it.
    if (!conMetodo) {
        const bool tiene = co_await pin_.tiene(id);
        if (!vivo || usuario_ != id) {
            co_return;
        }
        conMetodo = tiene;
    }
    // bloqueado_ is tested again because it may have changed while the PIN store answered.
    if (!conMetodo || bloqueado_) {
        co_return;
    }
    bloqueado_ = true;
    notifyListeners();
}

// Asks the sensor afresh, since disponible_ dates from the last session change, and takes the user
// as an argument, so it also answers for someone not signed in. Fingerprint goes before PIN when
// both are set.
QCoro::Task<std::optional<MetodoDelCandado>> CandadoProvider::metodoPara(QString usuario) {
    if (huella_.disponible() && activaPara(usuario)) {
        co_return MetodoDelCandado::huella;
    }
    const bool tiene = co_await pin_.tiene(usuario);
    if (tiene) {
        co_return MetodoDelCandado::pin;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> CandadoProvider::desbloquear() {
    // comprobando_ is shared with desbloquearConPin, so a second check is turned away while one
    // runs; this false does not mean that a finger was refused.
    if (comprobando_) {
        co_return false;
    }
    const QPointer<CandadoProvider> vivo(this);
    comprobando_ = true;
    notifyListeners();
    const QString motivo = QStringLiteral("Desbloquea Velarix");
    const bool bien = co_await huella_.comprobar(motivo);
    if (!vivo) {
        co_return bien;
    }
    comprobando_ = false;
    if (bien) {
        bloqueado_ = false;
    }
    notifyListeners();
    co_return bien;
}

QCoro::Task<ResultadoPin> CandadoProvider::desbloquearConPin(QString pin) {
    if (!usuario_ || comprobando_) {
        co_return ResultadoPin{TipoDePin::sinPin, 0};
    }
    const QPointer<CandadoProvider> vivo(this);
    const QString id = *usuario_;
    comprobando_ = true;
    notifyListeners();
    ResultadoPin resultado;
    try {
        const ResultadoPin dado = co_await pin_.comprobar(id, pin);
        resultado = dado;
    } catch (...) {
        // The lock screen must never stay "checking" over a failed store.
        if (vivo) {
            comprobando_ = false;
            notifyListeners();
        }
        throw;
    }
    if (!vivo) {
        co_return resultado;
    }
    comprobando_ = false;
    if (resultado.tipo == TipoDePin::ok) {
        bloqueado_ = false;
    } else if (resultado.tipo == TipoDePin::borrado) {
        // No PIN is left after borrado, so the flag follows; bloqueado_ is not touched and the
        // lock stays on.
        tienePin_ = false;
    }
    notifyListeners();
    co_return resultado;
}

// Checks the PIN without opening the lock or raising comprobando_. The user is compared after the
// wait because tienePin_ describes whoever is signed in by then.
QCoro::Task<ResultadoPin> CandadoProvider::comprobarMiPin(QString pin) {
    if (!usuario_) {
        co_return ResultadoPin{TipoDePin::sinPin, 0};
    }
    const QPointer<CandadoProvider> vivo(this);
    const QString id = *usuario_;
    const ResultadoPin resultado = co_await pin_.comprobar(id, pin);
    if (vivo && resultado.tipo == TipoDePin::borrado && usuario_ == id) {
        tienePin_ = false;
        notifyListeners();
    }
    co_return resultado;
}

// Works without a session, and its result changes no state here.
QCoro::Task<ResultadoPin> CandadoProvider::comprobarPinDe(QString usuario, QString pin) {
    const ResultadoPin resultado = co_await pin_.comprobar(usuario, pin);
    co_return resultado;
}

QCoro::Task<bool> CandadoProvider::comprobarHuellaPara(QString motivo) {
    const bool bien = co_await huella_.comprobar(motivo);
    co_return bien;
}

QCoro::Task<bool> CandadoProvider::comprobarHuella() {
    const QString motivo = QStringLiteral("Entra en Velarix sin conexión");
    const bool bien = co_await huella_.comprobar(motivo);
    co_return bien;
}

QCoro::Task<std::optional<QString>> CandadoProvider::marcaDeMiPin() {
    if (!usuario_) {
        co_return std::nullopt;
    }
    const QString id = *usuario_;
    // A failed read is already logged and counts as no record.
    const std::optional<QString> marca = co_await pin_.marca(id);
    co_return marca;
}

QCoro::Task<void> CandadoProvider::ponerPin(QString pin) {
    if (!usuario_) {
        co_return;
    }
    const QPointer<CandadoProvider> vivo(this);
    const QString id = *usuario_;
    co_await pin_.poner(id, pin);
    if (!vivo) {
        co_return;
    }
    // Written for id even if the session changed meanwhile, because that user's PIN was stored;
    // the flags below describe the current user and are then left alone. If poner throws, nothing
    // is marked.
    fijar(clavePreguntado(id), true);
    if (usuario_ != id) {
        co_return;
    }
    tienePin_ = true;
    ofrecer_ = false;
    notifyListeners();
}

QCoro::Task<void> CandadoProvider::quitarPin() {
    if (!usuario_) {
        co_return;
    }
    const QPointer<CandadoProvider> vivo(this);
    const QString id = *usuario_;
    co_await pin_.quitar(id);
    if (!vivo || usuario_ != id) {
        co_return;
    }
    tienePin_ = false;
    notifyListeners();
}

QCoro::Task<bool> CandadoProvider::activar() {
    if (!usuario_ || !disponible_) {
        co_return false;
    }
    const QPointer<CandadoProvider> vivo(this);
    const QString id = *usuario_;
    const QString motivo = QStringLiteral("Confirma tu huella para entrar con ella");
    const bool bien = co_await huella_.comprobar(motivo);
    if (!vivo) {
        co_return bien;
    }
    if (bien) {
        // Saved for the user who confirmed, while huellaActiva_ follows just if that user is still
        // the current one.
        fijar(claveActiva(id), true);
        if (usuario_ == id) {
            huellaActiva_ = true;
        }
    }
    // Marked as asked even when the check fails, so a declined attempt does not bring the offer
    // back at the next sign-in.
    fijar(clavePreguntado(id), true);
    ofrecer_ = false;
    notifyListeners();
    co_return bien;
}

// Leaves the asked mark as activar set it, so switching the fingerprint off does not bring back
// the offer.
void CandadoProvider::desactivar() {
    if (!usuario_) {
        return;
    }
    fijar(claveActiva(*usuario_), false);
    huellaActiva_ = false;
    notifyListeners();
}

void CandadoProvider::noOfrecerMas() {
    ofrecer_ = false;
    notifyListeners();
    // Without a user the offer is hidden but no answer is saved.
    if (usuario_) {
        fijar(clavePreguntado(*usuario_), true);
    }
}
