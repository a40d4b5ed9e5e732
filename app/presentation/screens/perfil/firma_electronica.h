#pragma once

// The card where a doctor loads the electronic signature into this device, sees whose it is and
// until when it holds, chooses what is asked before each signature and removes it again.

#include "core/firma/firma_guardada.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AuthProvider;
class CandadoProvider;
class Clock;
class FileSelector;
class HistoriaRemoteDataSource;
class QSettings;
class QVBoxLayout;

// What the card reaches: the own account id through the clinical data source (the signed-in
// user as fallback, none during a support visit), the device lock, the preferences that keep
// the profile, the file dialogs and the clock its certificate checks run on.
struct ServiciosDeFirmaElectronica {
    HistoriaRemoteDataSource& datos;
    AuthProvider& auth;
    CandadoProvider& candado;
    QSettings& preferencias;
    const Clock& reloj;
    // None: "Cargar mi firma" finds no file.
    FileSelector* selector = nullptr;
};

// A label and its value side by side, as the profile's cards show them: the label in a muted
// column 110 pixels wide, the value selectable beside it; a `falta` value in the error colour
// and semi-bold. The row is named `clave`, its value `clave` + "-valor".
QWidget* filaDelPerfil(const QString& titulo, const QString& valor, const QString& clave,
                       QWidget* parent, bool falta = false);

// The password of the signature file `archivo`, typed in the sheet "firma-clave-dialogo"
// (field "firma-clave", eye "firma-clave-ver", buttons "firma-clave-cancelar" and
// "firma-clave-listo"; Enter in the field closes it with the text). None when cancelled or
// left empty. The field is emptied as the sheet closes: the text lives only in what this
// returns.
QCoro::Task<std::optional<QString>> pedirClaveDeFirma(QWidget* sobre, QString archivo);

// "Firma electrónica": the signature of the account on this device (`FirmaDelAparato`) and
// its profile (`FirmaGuardada`) in the preferences; the card keeps nothing else. With a
// `nombre`, the certificate's holder is compared with it and automatic signing stays off when
// they differ. Shows nothing once read without an account.
class FirmaElectronicaCard : public QWidget {
    Q_OBJECT
public:
    FirmaElectronicaCard(ServiciosDeFirmaElectronica servicios, std::optional<QString> nombre,
                         QWidget* parent = nullptr);

    // The professional's name changed (loaded, reloaded, failed).
    void setNombre(std::optional<QString> nombre);

    bool cargando() const { return cargando_; }
    bool ocupado() const { return ocupado_; }
    const std::optional<FirmaGuardada>& perfil() const { return perfil_; }

private:
    void mostrar();
    QWidget* conFirma(const FirmaGuardada& perfil, QWidget* parent);
    bool titularCoincide(const CertificadoFirma& certificado) const;
    void ocupar(bool ocupado);
    QCoro::Task<void> leer();
    QCoro::Task<void> cargarArchivo();
    QCoro::Task<std::optional<ProteccionDeFirma>> elegirProteccion();
    QCoro::Task<void> cambiarProteccion(ProteccionDeFirma nueva, bool soloElPin = false);
    void cambiar(const FirmaGuardada& nuevo);
    QCoro::Task<void> quitar();
    QCoro::Task<void> explicar(QString titulo, QString texto);
    // A new device PIN set through the lock, and its mark; none when cancelled or no mark came.
    QCoro::Task<std::optional<QString>> pinNuevo();

    ServiciosDeFirmaElectronica s_;
    std::optional<QString> nombre_;
    std::optional<QString> cuenta_;
    std::optional<FirmaGuardada> perfil_;
    bool cargando_ = true;
    bool ocupado_ = false;
    bool huellaDisponible_ = false;
    std::optional<QString> aviso_;
    std::optional<QString> marcaActual_;
    QVBoxLayout* marco_ = nullptr;
    QPointer<QWidget> contenido_;
};
