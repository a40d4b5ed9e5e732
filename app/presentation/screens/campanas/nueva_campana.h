#pragma once

#include "data/datasources/campanas_remote_datasource.h"
#include "presentation/providers/campanas_provider.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class FileSelector;
class FilaDeMarca;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextoRecortado;

// The estimate of a campaign in a tinted box: whom it reaches, by channel, what it costs, and
// whom it does not reach and why. Keys: "calculo", "calculo-alcance", "calculo-canales",
// "calculo-coste", "calculo-coste-nota", "calculo-sin-alcance", "calculo-fuera",
// "calculo-bajas".
class Calculo : public QFrame {
    Q_OBJECT
public:
    explicit Calculo(const CalculoDeCampana& calculo, QWidget* parent = nullptr);
};

// The dialog "Nueva campaña": name, message, an optional photo or video, the areas it goes to,
// the server's estimate for the areas ticked, and the launch after a confirmation. Only the
// estimate for the areas ticked now is shown and launched with; a launch pressed while one is
// computed goes on once it arrives. A launch that fails after the campaign was created keeps
// that campaign: a retry goes on with it from the step that failed, and its name, message and
// areas stay as they were sent. Keys: "nueva-campana-nombre", "nueva-campana-mensaje",
// "nueva-campana-contador", "nueva-campana-archivo" (the file button),
// "nueva-campana-archivo-nombre", "nueva-campana-archivo-quitar", "nueva-campana-area-" + id,
// "nueva-campana-calculando", "nueva-campana-cancelar", "nueva-campana-lanzar"; the
// confirmation is the sheet "lanzar-campana" with "lanzar-campana-no" and "lanzar-campana-si".
class NuevaCampana : public QWidget {
    Q_OBJECT
public:
    // Without a selector no file can be added.
    NuevaCampana(CampanasProvider& campanas, FileSelector* selector, QWidget* parent = nullptr);
    ~NuevaCampana() override;

    // Opens the dialog over `sobre` (the sheet "nueva-campana") and gives true once its campaign
    // went out, which the message bar has said.
    static QCoro::Task<bool> abrir(QWidget* sobre, CampanasProvider& campanas,
                                   FileSelector* selector);

    // The areas ticked, in the order they were ticked.
    const QStringList& seleccion() const { return seleccion_; }
    const std::optional<CalculoDeCampana>& calculo() const { return calculo_; }
    bool calculando() const { return calculando_; }
    const std::optional<ArchivoDeCampana>& archivo() const { return archivo_; }

Q_SIGNALS:
    // Its campaign went out.
    void lanzada();
    // Cancelled.
    void cancelada();

private:
    void ponerAreas();
    void marcar(const QString& id, bool marcada);
    void refrescar();
    bool sePuedeLanzar() const;
    QCoro::Task<void> recalcular();
    QCoro::Task<void> elegirArchivo();
    QCoro::Task<void> lanzar();
    QCoro::Task<bool> confirmar(CalculoDeCampana calculo);

    QPointer<CampanasProvider> campanas_;
    FileSelector* selector_;
    QLineEdit* nombre_ = nullptr;
    QPlainTextEdit* mensaje_ = nullptr;
    QPushButton* botonDeArchivo_ = nullptr;
    TextoRecortado* nombreDeArchivo_ = nullptr;
    QToolButton* quitarArchivo_ = nullptr;
    QVBoxLayout* lugarDeAreas_ = nullptr;
    QWidget* areasPuestas_ = nullptr;
    QProgressBar* calculandoBarra_ = nullptr;
    QVBoxLayout* lugarDelCalculo_ = nullptr;
    QWidget* cajaDelCalculo_ = nullptr;
    QPushButton* lanzar_ = nullptr;

    // The areas as the rows show them.
    std::vector<AreaDeClientes> areas_;
    QStringList seleccion_;
    std::optional<ArchivoDeCampana> archivo_;
    std::optional<CalculoDeCampana> calculo_;
    // What the estimate box shows.
    std::optional<CalculoDeCampana> enCaja_;
    bool calculando_ = false;
    // "Revisar y lanzar" was pressed while the estimate for the ticks was on its way.
    bool lanzarAlLlegar_ = false;
    // How far the attempts so far got.
    Lanzamiento hecho_;
};
