#pragma once

#include "data/datasources/campanas_remote_datasource.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class AppSheet;
class BotonFlotante;
class CampanasProvider;
class FilaDeMarca;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The suggested returning customers, the first 12 in the server's order, each a tick row
// ("sugerencia-" + conversation id). It keeps its own selection in the order of the ticks while
// it lives; new suggestions keep the ticks of the people still shown. With a selection, the
// button "Meter N en un área" ("sugerencias-meter") hands it to `alMeter`.
class Sugerencias : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximo = 12;

    Sugerencias(std::function<void(QStringList)> alMeter, QWidget* parent = nullptr);

    void setSugerencias(const std::vector<Sugerido>& sugerencias);
    const QStringList& seleccion() const { return seleccion_; }
    void vaciarSeleccion();

private:
    void marcar(const QString& id, bool marcada);
    void ponerBoton();

    std::function<void(QStringList)> alMeter_;
    std::vector<Sugerido> mostradas_;
    QStringList seleccion_;
    QVBoxLayout* filas_ = nullptr;
    std::vector<FilaDeMarca*> marcas_;
    QPushButton* meter_ = nullptr;
};

// The "Áreas de clientes" tab of the campaigns screen: why promotions go only to chosen people,
// the suggestions, one card per area ("area-" + id, with "-borrar", "-personas", "-alcance",
// "-nota" and "-ver"), pull to refresh and "Nueva área" ("areas-nueva"). It shows the holder as
// it is and loads it only for a retry or a pull. Keys: "areas", "areas-lista",
// "areas-cargando", "areas-error", "areas-explicacion", "areas-vacio", "sugerencias"; the
// sheets "elegir-area", "borrar-area", "nueva-area" (field "nueva-area-nombre") and
// "gente-del-area" (its list "gente-del-area-lista").
class AreasTab : public QWidget {
    Q_OBJECT
public:
    explicit AreasTab(CampanasProvider& campanas, QWidget* parent = nullptr);
    ~AreasTab() override;

private:
    enum class Vista { ninguna, cargando, error, lista };

    void pintar();
    void ponerVista(Vista vista);
    QWidget* columna();
    void ponerSugerencias();
    void ponerAreas();
    // The card of that area is on screen.
    bool seMuestra(const QString& areaId) const;

    QCoro::Task<void> recargar();
    QCoro::Task<void> meter(QStringList conversationIds);
    QCoro::Task<void> borrar(AreaDeClientes area);
    QCoro::Task<void> abrir(AreaDeClientes area);
    QCoro::Task<void> sacar(QPointer<AppSheet> hoja, QString areaId, QString conversationId);
    QCoro::Task<void> crear();

    CampanasProvider& campanas_;
    QPointer<CampanasProvider> campanasVivas_;
    Vista vista_ = Vista::ninguna;
    QPointer<QWidget> cuerpo_;
    QScrollArea* lista_ = nullptr;
    QVBoxLayout* lugarDeSugerencias_ = nullptr;
    QPointer<Sugerencias> sugerencias_;
    QVBoxLayout* lugarDeAreas_ = nullptr;
    QPointer<QWidget> areas_;
    std::vector<AreaDeClientes> areasPintadas_;
    std::vector<QPointer<QToolButton>> papeleras_;
    BotonFlotante* nueva_ = nullptr;
};
