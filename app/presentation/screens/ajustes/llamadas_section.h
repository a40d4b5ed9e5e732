#pragma once

#include "data/datasources/llamadas_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

class AppLifecycle;
class QVBoxLayout;
class SinConexion;

// The settings card "Llamadas de WhatsApp": whether customers can call the business by
// WhatsApp, the weekly ranges in which calls ring, WhatsApp's state of the setting and what
// this device does with a call. It reads the settings when it is made and changes nothing
// before they load; edits stay in the card until "Guardar", which sends the switch and the
// ranges together (ranges are kept while calls are off). Each save raises the process-wide
// count that the call watchers follow. Only users with the right to change them edit them.
class LlamadasSection : public QWidget {
    Q_OBJECT
public:
    // `ciclo`, when given, runs the device check again on every return to the foreground;
    // `sinConexion`, when given, reads the settings again when the server comes back after a
    // read failed.
    LlamadasSection(LlamadasRemoteDataSource& llamadas, QWidget* parent = nullptr,
                    AppLifecycle* ciclo = nullptr, SinConexion* sinConexion = nullptr);

    // The settings as last read or saved; none before they load.
    const std::optional<AjustesLlamadas>& ajustes() const { return ajustes_; }
    // The ranges as edited, not yet saved.
    const std::vector<TramoLlamadas>& tramos() const { return tramos_; }
    bool recibe() const { return activo_; }
    bool cambiado() const { return cambiado_; }
    bool guardando() const { return guardando_; }

Q_SIGNALS:
    // A read of the settings ended, well or not.
    void cargado();
    // A save ended, well or not (after its message).
    void guardado();

private:
    QCoro::Task<void> cargar();
    QCoro::Task<void> anadirTramo(qint64 dia);
    QCoro::Task<void> guardar();
    // What the device needs to ring; the desktop rings while the panel is open and needs nothing.
    void revisarElAparato();
    void cambiarRecibir(bool activo);
    void ponerDeLunesAViernes();
    void quitarTramo(std::size_t indice);
    // Builds the card's content again from the state, keeping the keyboard focus on the
    // control of the same name.
    void refrescar();
    QWidget* construirCarga() const;
    QWidget* construirAjustes();
    QWidget* construirDia(qint64 dia, QWidget* padre);
    QWidget* construirEstado(QWidget* padre) const;

    LlamadasRemoteDataSource& llamadas_;
    std::optional<AjustesLlamadas> ajustes_;
    std::optional<QString> errorDeCarga_;
    bool sinServidor_ = false;
    bool guardando_ = false;
    bool activo_ = false;
    std::vector<TramoLlamadas> tramos_;
    bool cambiado_ = false;
    QVBoxLayout* columna_ = nullptr;
    QWidget* contenido_ = nullptr;
};
