#pragma once

#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class AuthProvider;
class CandadoProvider;
class PilaDePaginas;
class QPushButton;
class QVBoxLayout;
class SwitchRow;
class UserProvider;

// The texts of the own password change, from the current password.
TextosDelCambio textosDelCambioPropio();

// Asks for the current password and a new one typed twice; the pair (current, new) once all
// three fields are valid, none when cancelled.
QCoro::Task<std::optional<std::pair<QString, QString>>> pedirCambioDeContrasena(QWidget* sobre);

// Asks whether to sign out; with `ofrecerBorrar` it also offers to erase this device's copy.
// None when cancelled, else whether the copy goes.
QCoro::Task<std::optional<bool>> pedirCierreDeSesion(QWidget* sobre, bool ofrecerBorrar);

// What belongs to the signed-in person: who it is, how it signs in on this device (the
// device lock, the offline entry, the password, the second factor), the closing of its other
// sessions and signing out. Everything comes from the session holder, the device lock and the
// server; the screen is built anew on each of their notifications.
class MiPerfilScreen : public QWidget {
    Q_OBJECT
public:
    // `segundoFactor` makes the second-factor screen (not mandatory) opened over this one.
    MiPerfilScreen(AuthProvider& auth, CandadoProvider& candado,
                   std::function<UserProvider&()> usuarios, std::function<QWidget*()> segundoFactor,
                   VistasAjenas vistas = {}, QWidget* parent = nullptr);

    PilaDePaginas* pila() const { return pila_; }

private:
    void construir();
    QWidget* cabecera(QWidget* parent);
    QWidget* seguridad(QWidget* parent);
    QWidget* sesionesAbiertas(QWidget* parent);
    void alCambiarCandado(bool encendido);
    QCoro::Task<void> activarHuella();
    QCoro::Task<void> ponerPin();
    QCoro::Task<void> cambiarEntradaSinConexion(bool activa);
    QCoro::Task<void> cambiarContrasena();
    QCoro::Task<void> cerrarTodas();
    QCoro::Task<void> cerrarSesion();

    AuthProvider& auth_;
    CandadoProvider& candado_;
    std::function<UserProvider&()> usuarios_;
    std::function<QWidget*()> segundoFactor_;
    // The notice switches.
    VistasAjenas vistas_;
    PilaDePaginas* pila_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QPointer<QWidget> contenido_;
    bool pintando_ = false;
    bool cerrandoSesiones_ = false;
    bool cambiandoEntrada_ = false;
};
