#pragma once

#include "domain/entities/punto_en_el_mapa.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPinchGesture;
enum class Icono;
class QUrl;

struct OpcionesDelMapa {
    // Tile base: tiles are "<base>/{z}/{x}/{y}.png". Must be https; plain http only when the
    // host is a loopback address (127.0.0.0/8, ::1, "localhost"). Any other base is refused:
    // the map then requests nothing and stays grey.
    QString base = QStringLiteral("https://tile.openstreetmap.org");
    // The folder of the disk cache, made for this account alone; empty: memory only.
    QString carpetaDeCache{};
    // Draw the fixed pin over the centre.
    bool alfiler = true;
    // The deepest level the server has; a deeper zoom draws its tiles larger.
    int nivelNativo = 19;
    // The credit drawn in the bottom right corner.
    QString atribucion = QStringLiteral("© OpenStreetMap");
    // What shows under a tile not there yet; none: the theme's grey.
    std::optional<QColor> fondo{};
};

// What the map draws over its tiles, in this order: a line through the points, dots and
// markers (a pin whose tip is on its point, or a disc centred on it).
struct CapasDelMapa {
    struct Linea {
        std::vector<PuntoEnElMapa> puntos;
        QColor color;
        qreal grosor = 4;
        // A white edge this wide on either side of the line; none at 0.
        qreal borde = 0;
    };
    struct Punto {
        PuntoEnElMapa punto;
        QColor color;
        qreal radio = 6;
        // The white ring's width.
        qreal borde = 2;
    };
    struct Marcador {
        enum class Forma { alfiler, disco };
        PuntoEnElMapa punto;
        QColor color;
        // A pin's height, or a disc's diameter.
        qreal alto = 36;
        Forma forma = Forma::alfiler;
        // A disc's white glyph, half its diameter, inside a 3 px white ring over a soft shadow.
        std::optional<Icono> glifo{};
        // Shown, as plain text, while the pointer rests on the marker.
        QString ayuda{};
    };
    std::vector<Linea> lineas;
    std::vector<Punto> puntos;
    std::vector<Marcador> marcadores;
};

// Where the camera goes for a view: no point, `sinPuntos` at `zoomSinPuntos`; one, that point
// at `zoomDeUnPunto`; several, all of them inside the map less `margen` pixels on each side,
// at a zoom held within `zoomMinimo`..`zoomMaximo`.
struct EncuadreDelMapa {
    std::vector<PuntoEnElMapa> puntos;
    PuntoEnElMapa sinPuntos{};
    double zoomSinPuntos = 6;
    double zoomDeUnPunto = 15;
    int margen = 32;
    double zoomMinimo = 3;
    double zoomMaximo = 19;
};

// A slippy map over raster tiles, centred on a point at a zoom. The user moves it by dragging
// (with a fling on release), the wheel and a double click about the pointer, and on a touch
// screen by pinching, which also turns it. Tiles come through a network manager of its own,
// without credentials or cookies, two at a time, nearest to the centre first, and stay decoded
// in memory (over a disk cache when there is a folder for it). Where no tile is drawn yet, or
// one failed, the map is a plain grey.
class MapaDeTeselas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomMinimo = 3;
    static constexpr double kZoomMaximo = 19;
    // The user agent of every tile request; names the application's package, as tile servers
    // ask.
    static const char* const kAgenteDeUsuario;

    explicit MapaDeTeselas(OpcionesDelMapa opciones, QWidget* parent = nullptr);
    ~MapaDeTeselas() override;

    static bool baseAdmitida(const QUrl& base);

    PuntoEnElMapa centro() const;
    double zoom() const;
    // Degrees clockwise, 0 at the start; only a pinch turns the map.
    double rotacion() const;
    // Moves by code: centre and zoom (held within kZoomMinimo..kZoomMaximo); emits
    // movido(false) when either changed.
    void mover(const PuntoEnElMapa& centro, double zoom);
    // Tiles asked for or queued and not answered yet.
    int teselasPendientes() const;

    void ponerCapas(CapasDelMapa capas);
    const CapasDelMapa& capas() const;
    // Moves the camera for the view `idDeVista` only when that id differs from the last one's:
    // the same view shown again keeps the user's pan and zoom. Until the map shows with a size
    // the move waits. True when the camera moved.
    bool encuadrar(const QString& idDeVista, EncuadreDelMapa encuadre);
    // The centre and zoom that show every point of `encuadre` in a view of `tamano` pixels.
    static std::pair<PuntoEnElMapa, double> camaraPara(const EncuadreDelMapa& encuadre,
                                                       QSizeF tamano);

Q_SIGNALS:
    // The centre, zoom or rotation changed; `porGesto` when the user moved it (drag, fling,
    // wheel, double click, pinch), false for mover().
    void movido(bool porGesto);
    // No tile of the current view is pending any more (every one loaded or failed).
    void teselasListas();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Estado;

    // Moves the centre's world pixel by `desplazamiento` screen pixels the other way, as a drag
    // of that much does.
    void arrastrar(QPointF desplazamiento);
    // Sets the zoom, keeping the map's point under `ancla` (widget pixels) where it is.
    void acercarEn(double zoom, QPointF ancla);
    // Takes a new centre, zoom or rotation: the tiles of the view are worked out again, the
    // requests follow, and `movido` goes out when anything changed.
    void cambiarVista(const PuntoEnElMapa& centro, double zoom, double rotacion, bool porGesto);
    void recalcularTeselas();
    void actualizarPedidos();
    void pedirSiguientes();
    void teselaRecibida(quint64 clave);
    void pasoDeInercia();
    void detenerInercia();
    void gestoDePellizco(QPinchGesture* pellizco);
    void pintarAlfiler(QPainter& painter);
    void pintarCapas(QPainter& painter);
    void aplicarEncuadre();
    void pintarAtribucion(QPainter& painter);
    // Where `punto` falls in the widget, on the side of the antimeridian nearest the centre.
    QPointF enPantalla(const PuntoEnElMapa& punto) const;
    // The last drawn marker with a text under `posicion`; null when none.
    const CapasDelMapa::Marcador* marcadorEn(QPointF posicion) const;

    std::unique_ptr<Estado> estado_;
};
