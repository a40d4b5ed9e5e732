#pragma once

#include "core/huella/pin_del_aparato.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

class AppLifecycle;
class Clock;
class HuellaDelSistema;
class QSettings;

enum class MetodoDelCandado { huella, pin };

// The device lock of the whole process: it closes the panel when a stored session is
// restored and when the application comes back after five minutes or more out of sight, and
// opens it again after the system's verification or the device PIN. The same checks confirm
// the person for the offline entry and for signatures; all of them share the PIN's failure
// count. One per run, above the session scopes. UI thread only.
class CandadoProvider : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kAusencia{300};

    CandadoProvider(PinDelAparato& pin, HuellaDelSistema& huella, QSettings& preferencias,
                    const Clock& reloj, QObject* parent = nullptr);

    static QString claveActiva(const QString& usuario);
    static QString clavePreguntado(const QString& usuario);

    const std::optional<QString>& usuario() const { return usuario_; }
    bool disponible() const { return disponible_; }
    bool huellaActiva() const { return huellaActiva_; }
    bool tienePin() const { return tienePin_; }
    bool bloqueado() const { return bloqueado_; }
    bool ofrecer() const { return ofrecer_; }
    bool comprobando() const { return comprobando_; }

    // The window leaving the screen stamps the moment, its coming back to the front asks
    // whether the lock is due; a lost focus alone does neither.
    void seguirCicloDeVida(AppLifecycle& ciclo);

    QCoro::Task<void> alCambiarSesion(std::optional<QString> usuario, bool restaurada);
    void alIrseAlFondo();
    QCoro::Task<void> alVolver();

    QCoro::Task<std::optional<MetodoDelCandado>> metodoPara(QString usuario);
    bool activaPara(const QString& usuario) const;

    QCoro::Task<bool> desbloquear();
    QCoro::Task<ResultadoPin> desbloquearConPin(QString pin);
    QCoro::Task<ResultadoPin> comprobarMiPin(QString pin);
    QCoro::Task<ResultadoPin> comprobarPinDe(QString usuario, QString pin);
    QCoro::Task<bool> comprobarHuellaPara(QString motivo);
    QCoro::Task<bool> comprobarHuella();
    QCoro::Task<std::optional<QString>> marcaDeMiPin();
    // Throws ErrorDeFormato for a PIN that is not six digits and the store's failures.
    QCoro::Task<void> ponerPin(QString pin);
    QCoro::Task<void> quitarPin();
    QCoro::Task<bool> activar();
    void desactivar();
    void noOfrecerMas();

private:
    bool preferencia(const QString& clave) const;
    void fijar(const QString& clave, bool valor);

    PinDelAparato& pin_;
    HuellaDelSistema& huella_;
    QSettings& preferencias_;
    const Clock& reloj_;

    std::optional<QString> usuario_;
    bool disponible_ = false;
    bool huellaActiva_ = false;
    bool tienePin_ = false;
    bool bloqueado_ = false;
    bool ofrecer_ = false;
    bool comprobando_ = false;
    std::optional<QDateTime> alFondo_;
    // Drops the answers of a session change that a newer one overtook.
    int cambios_ = 0;
};
