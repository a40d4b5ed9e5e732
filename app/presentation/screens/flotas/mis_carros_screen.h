#pragma once

#include "core/utils/clock.h"
#include "domain/entities/flotas.h"
#include "presentation/widgets/mapa_de_teselas.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class AppLifecycle;
struct AppTheme;
class FilaDeCarro;
class FilaQueSeParte;
class FlotasRemoteDataSource;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class UrlLauncher;

// What the fleet screen needs of the panel.
struct ServiciosDeFlotas {
    FlotasRemoteDataSource& flotas;
    Clock& reloj;
    // Without one the directions cannot open and the car's point is shown instead.
    UrlLauncher* lanzador = nullptr;
    // The reload waits while the application is not in use.
    AppLifecycle* ciclo = nullptr;
    // Where the tiles come from (opcionesDelMapa()); the screen sets the rest.
    OpcionesDelMapa mapa{};
    // The maps site of the driving directions (AppConfig::comoLlegar()).
    QString comoLlegar{};
};

// The map's camera for the fleet: the view id ("<car>-<yyyy-MM-dd>-<points>") and what it
// frames: the route's points, else the last points of the cars.
struct VistaDeLaFlota {
    QString id;
    EncuadreDelMapa encuadre;
};
VistaDeLaFlota vistaDeLaFlota(const std::vector<Carro>& carros,
                              const std::optional<QString>& elegido, const RutaDelDia* ruta,
                              const QDate& dia);

// What the fleet's map draws: the route's line and its start, a disc for each car with a last
// point, the selected one larger and on top.
CapasDelMapa capasDeLaFlota(const std::vector<Carro>& carros, const std::optional<QString>& elegido,
                            const RutaDelDia* ruta, const AppTheme& tema);

// "/carros": the fleet's linked cars with their status, the map with the selected car's route of
// the chosen day and its figures, linking a car with a one-time code, unlinking, and driving
// directions. Reloads every 30 s while the application is in use; only the answer of the load
// started last is shown, and once one load succeeded a failed one changes nothing. Keys:
// "carros", "carros-cargando", "carros-error", "carros-vacio", "carros-lista", "carros-mapa",
// "carros-resumen", "carro-" + id, "carro-vincular", "carro-como-llegar", "carro-desvincular",
// "carro-como-llegar-mapa", "carro-dia"; the dialogs "carro-nombre" (its sheet
// "carro-nombre-hoja"), "carro-codigo-hoja" (with "carro-codigo", "carro-codigo-listo"),
// "carro-desvincular-pregunta" and "carro-dia-hoja".
class MisCarrosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCadaRecarga{30};

    explicit MisCarrosScreen(ServiciosDeFlotas servicios, QWidget* parent = nullptr);
    ~MisCarrosScreen() override;

    QCoro::Task<void> cargar();
    // Selects the car `id`: its route goes at once and comes back with the load that follows.
    QCoro::Task<void> elegir(QString id);
    QCoro::Task<void> cambiarDia();
    QCoro::Task<void> vincular();
    QCoro::Task<void> desvincular();
    void comoLlegar();

    // Linked cars of the last good load; none before the first.
    const std::optional<std::vector<Carro>>& carros() const { return carros_; }
    const std::optional<QString>& elegido() const { return elegido_; }
    const std::optional<RutaDelDia>& ruta() const { return ruta_; }
    QDate dia() const { return dia_; }
    MapaDeTeselas* mapa() const { return mapa_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QDate hoy() const;
    const Carro* carroElegido() const;
    void alTocar();
    void pintar();
    void pintarLista();
    void pintarMapa();
    void pintarResumen();
    void acomodar();
    // What one load read: the linked cars, the one to select and its route.
    struct LecturaDeFlota {
        std::vector<Carro> carros;
        std::optional<QString> elegido;
        std::optional<RutaDelDia> ruta;
    };
    QCoro::Task<void> leer(QDate dia, LecturaDeFlota& destino);
    QCoro::Task<void> pedirCodigo(QString nombre, std::optional<CodigoParaVincular>& destino);
    // Shows `fallo` in an error bar; true when there was one.
    bool avisarDelFallo(const std::optional<QString>& fallo);
    QCoro::Task<void> mostrarCodigo(QString nombre, CodigoParaVincular codigo);

    ServiciosDeFlotas servicios_;
    TimerHandle recarga_;

    std::optional<std::vector<Carro>> carros_;
    std::optional<QString> error_;
    std::optional<QString> elegido_;
    QDate dia_;
    std::optional<RutaDelDia> ruta_;
    int numeroDeCarga_ = 0;
    int enCurso_ = 0;

    QVBoxLayout* raiz_ = nullptr;
    QWidget* cargando_ = nullptr;
    QWidget* errorVista_ = nullptr;
    std::optional<QString> errorMostrado_;
    QWidget* vacio_ = nullptr;
    QWidget* contenido_ = nullptr;
    QWidget* ancho_ = nullptr;
    QScrollArea* listaDesplazable_ = nullptr;
    QVBoxLayout* derecha_ = nullptr;
    QScrollArea* movil_ = nullptr;
    QVBoxLayout* columnaMovil_ = nullptr;
    std::optional<bool> enMovil_;

    QWidget* tarjeta_ = nullptr;
    QVBoxLayout* filas_ = nullptr;
    std::vector<FilaDeCarro*> filasDeCarro_;
    QPushButton* vincular_ = nullptr;
    QPushButton* irAlCarro_ = nullptr;
    QPushButton* desvincular_ = nullptr;

    MapaDeTeselas* mapa_ = nullptr;
    QWidget* resumen_ = nullptr;
    FilaQueSeParte* cifras_ = nullptr;
    std::vector<CifraDelDia> cifrasMostradas_;
    QToolButton* irEnElMapa_ = nullptr;
    QPushButton* botonDia_ = nullptr;
};
