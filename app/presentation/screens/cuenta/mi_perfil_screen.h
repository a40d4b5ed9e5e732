#pragma once

#include "domain/entities/receta_certificado.h"
#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"
#include "presentation/screens/perfil/firma_electronica.h"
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

// "Mis datos profesionales": what the clinical documents print of the signed-in professional,
// read once from the clinical data source and again after "Editar" saved, with the signature
// card under it given the loaded name.
class MisDatosProfesionales : public QWidget {
    Q_OBJECT
public:
    explicit MisDatosProfesionales(ServiciosDeFirmaElectronica servicios,
                                   QWidget* parent = nullptr);

    bool cargando() const { return cargando_; }
    FirmaElectronicaCard* firma() const { return firma_; }

private:
    void mostrar();
    QCoro::Task<void> cargar();
    QCoro::Task<void> editar();

    HistoriaRemoteDataSource& historia_;
    bool cargando_ = true;
    std::optional<QString> error_;
    std::optional<MisDatosReceta> datos_;
    QVBoxLayout* marco_ = nullptr;
    QPointer<QWidget> contenido_;
    FirmaElectronicaCard* firma_ = nullptr;
};

// What the clinical part of the own account reaches (the professional data, the signature
// card); without it that part never shows.
struct ServiciosDelPerfilClinico {
    HistoriaRemoteDataSource& historia;
    QSettings& preferencias;
    const Clock& reloj;
    FileSelector* selector = nullptr;
};

// What belongs to the signed-in person: who it is, how it signs in on this device (the
// device lock, the offline entry, the password, the second factor), its professional data and
// electronic signature, the closing of its other sessions and signing out. Everything comes from
// the session holder, the device lock and the server; the screen is built anew on each of their
// notifications.
class MiPerfilScreen : public QWidget {
    Q_OBJECT
public:
    // `segundoFactor` makes the second-factor screen (not mandatory) opened over this one.
    MiPerfilScreen(AuthProvider& auth, CandadoProvider& candado,
                   std::function<UserProvider&()> usuarios, std::function<QWidget*()> segundoFactor,
                   VistasAjenas vistas = {},
                   std::optional<ServiciosDelPerfilClinico> clinico = std::nullopt,
                   QWidget* parent = nullptr);

    PilaDePaginas* pila() const { return pila_; }

private:
    void construir();
    QWidget* cabecera(QWidget* parent);
    QWidget* seguridad(QWidget* parent);
    QWidget* sesionesAbiertas(QWidget* parent);
    // The professional data with the signature card, or the card alone, or none; the same
    // widget across rebuilds while the user's part stays the same, so their flows go on.
    QWidget* parteClinica();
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
    std::optional<ServiciosDelPerfilClinico> clinico_;
    QPointer<QWidget> parteClinica_;
    QString claveClinica_;
    PilaDePaginas* pila_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    QPointer<QWidget> contenido_;
    bool pintando_ = false;
    bool cerrandoSesiones_ = false;
    bool cambiandoEntrada_ = false;
};
