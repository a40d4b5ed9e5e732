#include "presentation/widgets/mapa_de_teselas.h"

#include "core/theme/app_theme.h"
#include "core/utils/carpeta_privada.h"
#include "core/utils/registro.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/mercator.h"

#include <QCache>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGestureEvent>
#include <QHash>
#include <QHelpEvent>
#include <QHostAddress>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSet>
#include <QTimer>
#include <QToolTip>
#include <QTransform>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

const char* const MapaDeTeselas::kAgenteDeUsuario = "Velarix/1.0 (ec.velarix.panel)";

namespace {

// Tile servers ask clients to keep to a couple of connections.
constexpr int kPedidosALaVez = 2;
// About 256 decoded tiles, a few screens' worth.
constexpr qsizetype kMemoriaDeTeselas = 64 << 20;
constexpr qint64 kDiscoDeTeselas = 50 << 20;
// A tile that hangs would hold one of the two places for good.
constexpr int kPlazoDePedidoMs = 20000;
// How many levels up a tile still missing is borrowed from, scaled up.
constexpr int kNivelesPrestados = 3;

constexpr double kZoomPorPasoDeRueda = 0.5;  // per notch of 120
constexpr double kPixelesPorNivel = 240;     // of a touchpad's pixel scrolling

// The fling: the release speed is measured over the last moves, and decays exponentially.
constexpr qint64 kVentanaDeVelocidadMs = 100;
constexpr qint64 kPausaSinInerciaMs = 50;
constexpr double kVelocidadMinima = 0.15;  // pixels per millisecond
constexpr double kVelocidadMaxima = 4;
constexpr double kFriccion = 0.006;  // per millisecond
constexpr qint64 kInerciaMaximaMs = 900;
constexpr int kPasoDeInerciaMs = 16;

// The pin's drop, its tip to its top; the glyph fills 20 of its 24-unit grid from y = 2 to 22.
constexpr qreal kAltoDelAlfiler = 44;
constexpr qreal kLadoDelGlifo = kAltoDelAlfiler * 24 / 20;
constexpr qreal kPuntaEnElGlifo = 22.0 / 24.0;
constexpr int kMargenDelAlfiler = 10;  // room for the shadow, in device pixels

const QColor kFondoClaro(0xE5, 0xE3, 0xDF);
const QColor kFondoOscuro(0x2B, 0x2D, 0x30);

quint64 clave(const Tesela& t) {
    return (quint64(t.z) << 48) | (quint64(t.x) << 24) | quint64(t.y);
}

bool esLocal(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

// A screen vector turned into the map's frame (and back with the opposite angle).
QPointF girar(QPointF vector, double grados) {
    return grados == 0 ? vector : QTransform().rotate(grados).map(vector);
}

// A point of a line closer than this to the last one kept adds nothing one can see; out of the
// view (past kMargenDelTrazo) the step is coarser, smaller than the margin, so a skipped point
// never lies inside the view.
constexpr double kPasoDelTrazo = 2.0;
constexpr double kPasoFueraDeLaVista = 24.0;
constexpr double kMargenDelTrazo = 48.0;

// The line's points in the view, without those that would not change what is drawn: a day's
// route has tens of thousands, and stroking each one made a paint take a third of a second.
template <class EnPantalla>
QPolygonF trazoEnPantalla(const std::vector<PuntoEnElMapa>& puntos, const EnPantalla& enPantalla,
                          const QRectF& fuera) {
    QPolygonF trazo;
    trazo.reserve(qsizetype(puntos.size()));
    QPointF ultimo = enPantalla(puntos.front());
    trazo << ultimo;
    for (size_t i = 1; i < puntos.size(); ++i) {
        const QPointF p = enPantalla(puntos[i]);
        const double paso =
            (fuera.contains(p) || fuera.contains(ultimo)) ? kPasoDelTrazo : kPasoFueraDeLaVista;
        if (std::abs(p.x() - ultimo.x()) + std::abs(p.y() - ultimo.y()) >= paso ||
            i + 1 == puntos.size()) {
            trazo << p;
            ultimo = p;
        }
    }
    return trazo;
}

// The place of `punto` in a view whose centre is the world pixel `medio` at `zoom`, taken on the
// side of the antimeridian nearest the centre.
QPointF puntoEnLaVista(const PuntoEnElMapa& punto, double zoom, QPointF medio,
                       QPointF centroDeLaVista, double rotacion) {
    const double mundo = kLadoDeTesela * std::exp2(zoom);
    QPointF d = pixelDelMundo(punto, zoom) - medio;
    if (d.x() > mundo / 2) {
        d.rx() -= mundo;
    } else if (d.x() < -mundo / 2) {
        d.rx() += mundo;
    }
    return centroDeLaVista + girar(d, rotacion);
}

double acotarZoom(double zoom) {
    return std::clamp(zoom, MapaDeTeselas::kZoomMinimo, MapaDeTeselas::kZoomMaximo);
}

// Angles kept within (-180, 180].
double normalizarGiro(double grados) {
    double g = std::fmod(grados, 360.0);
    if (g > 180) {
        g -= 360;
    } else if (g <= -180) {
        g += 360;
    }
    return g;
}

// The shadow of a shape: its silhouette in black at `opacidad`, softened by scaling it down and
// back up.
QImage sombraDe(const QImage& forma, qreal opacidad) {
    QImage negra(forma.size(), QImage::Format_ARGB32_Premultiplied);
    negra.setDevicePixelRatio(forma.devicePixelRatio());
    negra.fill(Qt::transparent);
    {
        QPainter p(&negra);
        p.drawImage(0, 0, forma);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(negra.rect(), QColor(0, 0, 0, int(255 * opacidad)));
    }
    const QImage chica =
        negra.scaled(std::max(1, forma.width() / 5), std::max(1, forma.height() / 5),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage suave = chica.scaled(forma.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    suave.setDevicePixelRatio(forma.devicePixelRatio());
    return suave;
}

}  // namespace

struct MapaDeTeselas::Estado {
    QUrl base;
    bool admitida = false;
    bool alfiler = true;
    int nivelNativo = kNivelMaximoDeTeselas;
    QString textoDeAtribucion;
    std::optional<QColor> fondo;

    CapasDelMapa capas;
    std::optional<QString> idDeVista;
    // A camera move asked for before the map had a size.
    std::optional<EncuadreDelMapa> encuadrePendiente;

    PuntoEnElMapa centro{};
    double zoom = kZoomMinimo;
    double rotacion = 0;

    QNetworkAccessManager* red = nullptr;
    QCache<quint64, QImage> memoria{kMemoriaDeTeselas};
    // Failed tiles are not asked again while the map lives.
    QSet<quint64> fallidas;
    // The tiles of the view, nearest to the centre first, worked out when the view changes.
    std::vector<TeselaColocada> vista;
    std::deque<Tesela> cola;
    QHash<quint64, QNetworkReply*> enVuelo;
    bool habiaPendientes = false;

    bool arrastrando = false;
    QPointF ultimo;
    struct Muestra {
        QPointF posicion;
        qint64 ms;
    };
    std::deque<Muestra> muestras;

    QTimer* inercia = nullptr;
    QPointF velocidad;  // pixels per millisecond
    QElapsedTimer reloj;
    qint64 inicioDeInercia = 0;
    qint64 pasoAnterior = 0;

    // The pin and its shadow, drawn once per colour, pixel ratio and sub-pixel place of the
    // centre, so that its tip lands on the centre exactly.
    QImage alfilerListo;
    QColor colorDelAlfiler;
    qreal razonDelAlfiler = 0;
    QPointF fraccionDelAlfiler;
    QPoint puntaDelAlfiler;  // in the image's device pixels, before the fraction

    QImage atribucion;
    qreal razonDeAtribucion = 0;
    QFont letraDeAtribucion;
};

MapaDeTeselas::MapaDeTeselas(OpcionesDelMapa opciones, QWidget* parent)
    : QWidget(parent), estado_(std::make_unique<Estado>()) {
    setObjectName(QStringLiteral("mapa"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    grabGesture(Qt::PinchGesture);

    Estado& e = *estado_;
    e.base = QUrl(opciones.base);
    e.admitida = baseAdmitida(e.base);
    e.alfiler = opciones.alfiler;
    e.nivelNativo = std::clamp(opciones.nivelNativo, 0, kNivelMaximoDeTeselas);
    e.textoDeAtribucion = opciones.atribucion;
    e.fondo = opciones.fondo;
    if (!e.admitida) {
        qCWarning(lcUi) << "La base de teselas no es https ni local; el mapa no pide nada.";
    }

    e.red = new QNetworkAccessManager(this);
    if (!opciones.carpetaDeCache.isEmpty()) {
        if (crearCarpetaPrivada(opciones.carpetaDeCache)) {
            auto* disco = new QNetworkDiskCache(e.red);
            disco->setCacheDirectory(opciones.carpetaDeCache);
            disco->setMaximumCacheSize(kDiscoDeTeselas);
            e.red->setCache(disco);
        } else {
            qCWarning(lcUi) << "No se pudo crear la carpeta de teselas; solo en memoria.";
        }
    }

    e.inercia = new QTimer(this);
    e.inercia->setInterval(kPasoDeInerciaMs);
    e.inercia->setTimerType(Qt::PreciseTimer);
    connect(e.inercia, &QTimer::timeout, this, &MapaDeTeselas::pasoDeInercia);
    e.reloj.start();
}

MapaDeTeselas::~MapaDeTeselas() {
    // The replies and the manager are children, deleted after the state is gone: nothing of
    // theirs may call back into it.
    for (QNetworkReply* respuesta : std::as_const(estado_->enVuelo)) {
        respuesta->disconnect(this);
    }
    estado_->enVuelo.clear();
    delete estado_->red;
    estado_->red = nullptr;
}

bool MapaDeTeselas::baseAdmitida(const QUrl& base) {
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment()) {
        return false;
    }
    const QString esquema = base.scheme().toLower();
    return esquema == QLatin1String("https") ||
           (esquema == QLatin1String("http") && esLocal(base.host()));
}

PuntoEnElMapa MapaDeTeselas::centro() const {
    return estado_->centro;
}

double MapaDeTeselas::zoom() const {
    return estado_->zoom;
}

double MapaDeTeselas::rotacion() const {
    return estado_->rotacion;
}

void MapaDeTeselas::mover(const PuntoEnElMapa& centro, double zoom) {
    detenerInercia();
    // The point as the map keeps it: the latitude within the square world, the longitude
    // within [-180, 180).
    PuntoEnElMapa punto = centro;
    punto.latitud = std::clamp(punto.latitud, -kLatitudMaxima, kLatitudMaxima);
    if (punto.longitud < -180 || punto.longitud >= 180) {
        punto.longitud = puntoDelPixel(pixelDelMundo(punto, 0), 0).longitud;
    }
    cambiarVista(punto, acotarZoom(zoom), estado_->rotacion, false);
}

int MapaDeTeselas::teselasPendientes() const {
    return int(estado_->cola.size()) + int(estado_->enVuelo.size());
}

void MapaDeTeselas::ponerCapas(CapasDelMapa capas) {
    estado_->capas = std::move(capas);
    update();
}

const CapasDelMapa& MapaDeTeselas::capas() const {
    return estado_->capas;
}

bool MapaDeTeselas::encuadrar(const QString& idDeVista, EncuadreDelMapa encuadre) {
    Estado& e = *estado_;
    if (e.idDeVista == idDeVista) {
        return false;
    }
    e.idDeVista = idDeVista;
    e.encuadrePendiente = std::move(encuadre);
    aplicarEncuadre();
    return true;
}

void MapaDeTeselas::aplicarEncuadre() {
    Estado& e = *estado_;
    // A hidden widget's size is not the one it will show at.
    if (!e.encuadrePendiente || !isVisible() || size().isEmpty()) {
        return;
    }
    const auto [centro, zoom] = camaraPara(*e.encuadrePendiente, QSizeF(size()));
    e.encuadrePendiente.reset();
    mover(centro, zoom);
}

std::pair<PuntoEnElMapa, double> MapaDeTeselas::camaraPara(const EncuadreDelMapa& encuadre,
                                                           QSizeF tamano) {
    const std::vector<PuntoEnElMapa>& puntos = encuadre.puntos;
    if (puntos.empty()) {
        return {encuadre.sinPuntos, encuadre.zoomSinPuntos};
    }
    if (puntos.size() == 1) {
        return {puntos.front(), encuadre.zoomDeUnPunto};
    }
    QPointF menor = pixelDelMundo(puntos.front(), 0);
    QPointF mayor = menor;
    for (const PuntoEnElMapa& punto : puntos) {
        const QPointF p = pixelDelMundo(punto, 0);
        menor = QPointF(std::min(menor.x(), p.x()), std::min(menor.y(), p.y()));
        mayor = QPointF(std::max(mayor.x(), p.x()), std::max(mayor.y(), p.y()));
    }
    const double ancho = std::max(1.0, tamano.width() - 2.0 * encuadre.margen);
    const double alto = std::max(1.0, tamano.height() - 2.0 * encuadre.margen);
    const QPointF extension = mayor - menor;
    double zoom = encuadre.zoomMaximo;
    if (extension.x() > 0 || extension.y() > 0) {
        const double cabe = std::min(extension.x() > 0 ? ancho / extension.x() : INFINITY,
                                     extension.y() > 0 ? alto / extension.y() : INFINITY);
        zoom = std::log2(cabe);
    }
    zoom = std::clamp(zoom, encuadre.zoomMinimo, encuadre.zoomMaximo);
    return {puntoDelPixel((menor + mayor) / 2, 0), zoom};
}

void MapaDeTeselas::cambiarVista(const PuntoEnElMapa& centro, double zoom, double rotacion,
                                 bool porGesto) {
    Estado& e = *estado_;
    if (centro == e.centro && zoom == e.zoom && rotacion == e.rotacion) {
        return;
    }
    e.centro = centro;
    e.zoom = zoom;
    e.rotacion = rotacion;
    recalcularTeselas();
    update();
    Q_EMIT movido(porGesto);
}

void MapaDeTeselas::arrastrar(QPointF desplazamiento) {
    const Estado& e = *estado_;
    const QPointF mundo = girar(desplazamiento, -e.rotacion);
    const PuntoEnElMapa nuevo = puntoDelPixel(pixelDelMundo(e.centro, e.zoom) - mundo, e.zoom);
    cambiarVista(nuevo, e.zoom, e.rotacion, true);
}

void MapaDeTeselas::acercarEn(double zoom, QPointF ancla) {
    const Estado& e = *estado_;
    const double nuevoZoom = acotarZoom(zoom);
    if (nuevoZoom == e.zoom) {
        return;
    }
    const QPointF desdeElCentro = girar(ancla - QRectF(rect()).center(), -e.rotacion);
    const PuntoEnElMapa bajo =
        puntoDelPixel(pixelDelMundo(e.centro, e.zoom) + desdeElCentro, e.zoom);
    const PuntoEnElMapa nuevo =
        puntoDelPixel(pixelDelMundo(bajo, nuevoZoom) - desdeElCentro, nuevoZoom);
    cambiarVista(nuevo, nuevoZoom, e.rotacion, true);
}

void MapaDeTeselas::recalcularTeselas() {
    Estado& e = *estado_;
    e.vista = teselasColocadas(e.centro, e.zoom, QSizeF(size()), e.rotacion, e.nivelNativo);
    if (isVisible()) {
        actualizarPedidos();
    }
}

void MapaDeTeselas::actualizarPedidos() {
    Estado& e = *estado_;
    if (!e.admitida) {
        return;
    }
    QSet<quint64> enVista;
    enVista.reserve(qsizetype(e.vista.size()));
    for (const TeselaColocada& t : e.vista) {
        enVista.insert(clave(t.tesela));
    }
    // What left the view is dropped: an answer for it would only take a place.
    for (auto it = e.enVuelo.begin(); it != e.enVuelo.end();) {
        if (enVista.contains(it.key())) {
            ++it;
            continue;
        }
        QNetworkReply* respuesta = it.value();
        it = e.enVuelo.erase(it);
        respuesta->disconnect(this);
        // One that already ended (its error set, its signal still to come) has nothing to stop.
        if (!respuesta->isFinished() && respuesta->error() == QNetworkReply::NoError) {
            respuesta->abort();
        }
        // At once, not later: what the network thread still sends it is dropped with it (none
        // of its signals is running now, since the one being answered left the list first).
        delete respuesta;
    }
    e.cola.clear();
    QSet<quint64> enCola;
    for (const TeselaColocada& t : e.vista) {
        const quint64 k = clave(t.tesela);
        if (e.memoria.contains(k) || e.fallidas.contains(k) || e.enVuelo.contains(k) ||
            enCola.contains(k)) {
            continue;
        }
        enCola.insert(k);
        e.cola.push_back(t.tesela);
    }
    pedirSiguientes();
}

void MapaDeTeselas::pedirSiguientes() {
    Estado& e = *estado_;
    while (e.enVuelo.size() < kPedidosALaVez && !e.cola.empty()) {
        const Tesela t = e.cola.front();
        e.cola.pop_front();
        QUrl url = e.base;
        QString ruta = url.path();
        while (ruta.endsWith(QLatin1Char('/'))) {
            ruta.chop(1);
        }
        url.setPath(ruta + QStringLiteral("/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y));
        QNetworkRequest pedido(url);
        pedido.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kAgenteDeUsuario));
        // A tile server gets nothing of the user's: no cookies, no credentials.
        pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        pedido.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::SameOriginRedirectPolicy);
        pedido.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                            QNetworkRequest::PreferCache);
        pedido.setTransferTimeout(kPlazoDePedidoMs);
        const quint64 k = clave(t);
        QNetworkReply* respuesta = e.red->get(pedido);
        e.enVuelo.insert(k, respuesta);
        connect(respuesta, &QNetworkReply::finished, this, [this, k] { teselaRecibida(k); });
    }
    const bool hay = teselasPendientes() > 0;
    if (e.habiaPendientes && !hay) {
        e.habiaPendientes = false;
        Q_EMIT teselasListas();
        return;
    }
    e.habiaPendientes = hay;
}

void MapaDeTeselas::teselaRecibida(quint64 k) {
    Estado& e = *estado_;
    QNetworkReply* respuesta = e.enVuelo.take(k);
    if (!respuesta) {
        return;
    }
    respuesta->deleteLater();
    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage imagen;
    if (respuesta->error() == QNetworkReply::NoError && estado == 200) {
        imagen.loadFromData(respuesta->readAll());
    }
    if (imagen.isNull()) {
        e.fallidas.insert(k);
    } else {
        auto* lista = new QImage(imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        e.memoria.insert(k, lista, qsizetype(lista->sizeInBytes()));
        update();
    }
    pedirSiguientes();
}

void MapaDeTeselas::detenerInercia() {
    estado_->inercia->stop();
}

void MapaDeTeselas::pasoDeInercia() {
    Estado& e = *estado_;
    const qint64 ahora = e.reloj.elapsed();
    const double dt = double(ahora - e.pasoAnterior);
    e.pasoAnterior = ahora;
    // The exact distance of an exponential decay over dt, so the frame rate changes nothing.
    const double recorrido = (1 - std::exp(-kFriccion * dt)) / kFriccion;
    const QPointF paso = e.velocidad * recorrido;
    e.velocidad *= std::exp(-kFriccion * dt);
    const double rapidez = std::hypot(e.velocidad.x(), e.velocidad.y());
    if (rapidez < kVelocidadMinima / 3 || ahora - e.inicioDeInercia >= kInerciaMaximaMs) {
        e.inercia->stop();
    }
    arrastrar(paso);
}

void MapaDeTeselas::mousePressEvent(QMouseEvent* event) {
    Estado& e = *estado_;
    detenerInercia();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    e.arrastrando = true;
    e.ultimo = event->position();
    e.muestras.clear();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MapaDeTeselas::mouseMoveEvent(QMouseEvent* event) {
    Estado& e = *estado_;
    if (!e.arrastrando || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPointF aqui = event->position();
    const qint64 ms = qint64(event->timestamp());
    e.muestras.push_back({aqui, ms});
    while (e.muestras.size() > 2 && ms - e.muestras.front().ms > kVentanaDeVelocidadMs) {
        e.muestras.pop_front();
    }
    const QPointF desplazamiento = aqui - e.ultimo;
    e.ultimo = aqui;
    if (!desplazamiento.isNull()) {
        arrastrar(desplazamiento);
    }
    event->accept();
}

void MapaDeTeselas::mouseReleaseEvent(QMouseEvent* event) {
    Estado& e = *estado_;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The release of a double click, which began no drag.
    if (!e.arrastrando) {
        return;
    }
    e.arrastrando = false;
    setCursor(Qt::OpenHandCursor);
    const QPointF desplazamiento = event->position() - e.ultimo;
    if (!desplazamiento.isNull()) {
        arrastrar(desplazamiento);
    }
    // A fling needs two moves at least within the window, the last one just before the
    // release: a pause before letting go stops the map where it is.
    const qint64 ms = qint64(event->timestamp());
    if (e.muestras.size() >= 2 && ms - e.muestras.back().ms <= kPausaSinInerciaMs) {
        const auto& primera = e.muestras.front();
        const auto& ultima = e.muestras.back();
        const double dt = double(ultima.ms - primera.ms);
        if (dt > 0) {
            QPointF v = (ultima.posicion - primera.posicion) / dt;
            const double rapidez = std::hypot(v.x(), v.y());
            if (rapidez >= kVelocidadMinima) {
                if (rapidez > kVelocidadMaxima) {
                    v *= kVelocidadMaxima / rapidez;
                }
                e.velocidad = v;
                e.inicioDeInercia = e.reloj.elapsed();
                e.pasoAnterior = e.inicioDeInercia;
                e.inercia->start();
            }
        }
    }
    e.muestras.clear();
}

void MapaDeTeselas::mouseDoubleClickEvent(QMouseEvent* event) {
    detenerInercia();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    acercarEn(estado_->zoom + 1, event->position());
    event->accept();
}

void MapaDeTeselas::wheelEvent(QWheelEvent* event) {
    detenerInercia();
    double paso = 0;
    if (!event->pixelDelta().isNull()) {
        paso = event->pixelDelta().y() / kPixelesPorNivel;
    } else {
        paso = event->angleDelta().y() / 120.0 * kZoomPorPasoDeRueda;
    }
    if (paso != 0) {
        acercarEn(estado_->zoom + paso, event->position());
    }
    event->accept();
}

bool MapaDeTeselas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* ayuda = static_cast<QHelpEvent*>(event);
        if (const CapasDelMapa::Marcador* marcador = marcadorEn(ayuda->pos())) {
            // Escaped: a car's name is outside text.
            QToolTip::showText(ayuda->globalPos(),
                               QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                   marcador->ayuda.toHtmlEscaped() + QStringLiteral("</p>"),
                               this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestos = static_cast<QGestureEvent*>(event);
        if (QGesture* gesto = gestos->gesture(Qt::PinchGesture)) {
            gestoDePellizco(static_cast<QPinchGesture*>(gesto));
            gestos->accept(gesto);
            return true;
        }
    }
    return QWidget::event(event);
}

void MapaDeTeselas::gestoDePellizco(QPinchGesture* pellizco) {
    const Estado& e = *estado_;
    if (pellizco->state() == Qt::GestureStarted) {
        detenerInercia();
    }
    const QPinchGesture::ChangeFlags cambios = pellizco->changeFlags();
    const QPointF medio = QRectF(rect()).center();
    PuntoEnElMapa centro = e.centro;
    double zoom = e.zoom;
    double rotacion = e.rotacion;
    // The fingers' midpoint carries the map along, as a drag does.
    if (cambios & QPinchGesture::CenterPointChanged) {
        const QPointF mundo =
            girar(pellizco->centerPoint() - pellizco->lastCenterPoint(), -rotacion);
        centro = puntoDelPixel(pixelDelMundo(centro, zoom) - mundo, zoom);
    }
    // The scale zooms about the midpoint, which stays under the fingers.
    if ((cambios & QPinchGesture::ScaleFactorChanged) && pellizco->scaleFactor() > 0) {
        const double nuevoZoom = acotarZoom(zoom + std::log2(pellizco->scaleFactor()));
        const QPointF desdeElCentro =
            girar(mapFromGlobal(pellizco->centerPoint()) - medio, -rotacion);
        const PuntoEnElMapa bajo = puntoDelPixel(pixelDelMundo(centro, zoom) + desdeElCentro, zoom);
        centro = puntoDelPixel(pixelDelMundo(bajo, nuevoZoom) - desdeElCentro, nuevoZoom);
        zoom = nuevoZoom;
    }
    // The turn is about the widget's centre, so the centre's point stays where it is.
    if (cambios & QPinchGesture::RotationAngleChanged) {
        rotacion =
            normalizarGiro(rotacion + pellizco->rotationAngle() - pellizco->lastRotationAngle());
    }
    cambiarVista(centro, zoom, rotacion, true);
}

void MapaDeTeselas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    recalcularTeselas();
    aplicarEncuadre();
}

void MapaDeTeselas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    recalcularTeselas();
    aplicarEncuadre();
}

void MapaDeTeselas::paintEvent(QPaintEvent* event) {
    Estado& e = *estado_;
    QPainter p(this);
    const QRect zona = event->rect();
    p.fillRect(zona, e.fondo ? *e.fondo
                             : (AppTheme::of(this).brightness == Brightness::dark ? kFondoOscuro
                                                                                  : kFondoClaro));
    if (!e.vista.empty()) {
        const int nivel = e.vista.front().tesela.z;
        const double escala = std::exp2(e.zoom - nivel);
        const QPointF medio = pixelDelMundo(e.centro, nivel);
        const QPointF centroDeLaVista = QRectF(rect()).center();
        const bool derecho = e.rotacion == 0;
        if (derecho) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, escala != 1);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(centroDeLaVista);
            p.rotate(e.rotacion);
            p.scale(escala, escala);
            p.translate(-medio);
        }
        // Upright, each tile's edges are rounded to whole pixels, so neighbours meet without
        // a seam and an unscaled tile is a plain copy.
        const auto borde = [&](double mundo, double centroEnPantalla, double centroEnMundo) {
            return int(std::lround(centroEnPantalla + (mundo - centroEnMundo) * escala));
        };
        for (const TeselaColocada& colocada : e.vista) {
            const Tesela& t = colocada.tesela;
            const double x0 = double(colocada.columna) * kLadoDeTesela;
            const double y0 = double(t.y) * kLadoDeTesela;
            QRectF destino;
            if (derecho) {
                const int izquierda = borde(x0, centroDeLaVista.x(), medio.x());
                const int arriba = borde(y0, centroDeLaVista.y(), medio.y());
                const int derecha = borde(x0 + kLadoDeTesela, centroDeLaVista.x(), medio.x());
                const int abajo = borde(y0 + kLadoDeTesela, centroDeLaVista.y(), medio.y());
                const QRect caja(izquierda, arriba, derecha - izquierda, abajo - arriba);
                if (!caja.intersects(zona)) {
                    continue;
                }
                destino = caja;
            } else {
                // A little overlap hides the seams that smoothing leaves between turned tiles.
                const double solape = 0.5 / escala;
                destino = QRectF(x0, y0, kLadoDeTesela, kLadoDeTesela)
                              .adjusted(-solape, -solape, solape, solape);
            }
            const quint64 k = clave(t);
            if (const QImage* imagen = e.memoria.object(k)) {
                p.drawImage(destino, *imagen);
                continue;
            }
            if (e.fallidas.contains(k)) {
                continue;
            }
            // Until it comes, a tile of a level above that covers it, scaled up.
            for (int arriba = 1; arriba <= kNivelesPrestados && t.z - arriba >= 0; ++arriba) {
                const Tesela padre{t.z - arriba, t.x >> arriba, t.y >> arriba};
                if (const QImage* imagen = e.memoria.object(clave(padre))) {
                    const double lado = double(kLadoDeTesela >> arriba);
                    const int mascara = (1 << arriba) - 1;
                    const QRectF origen((t.x & mascara) * lado, (t.y & mascara) * lado, lado, lado);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(destino, *imagen, origen);
                    p.setRenderHint(QPainter::SmoothPixmapTransform, !derecho || escala != 1);
                    break;
                }
            }
        }
        p.resetTransform();
    }
    pintarCapas(p);
    if (e.alfiler) {
        pintarAlfiler(p);
    }
    pintarAtribucion(p);
}

void MapaDeTeselas::pintarAlfiler(QPainter& painter) {
    Estado& e = *estado_;
    const qreal razon = devicePixelRatioF();
    const QColor color = AppTheme::of(this).error;
    // The centre in device pixels: a whole part where the image goes, and the fraction the
    // tip is drawn at inside it.
    const QPointF centro = QRectF(rect()).center() * razon;
    const QPointF entero(std::floor(centro.x()), std::floor(centro.y()));
    const QPointF fraccion = centro - entero;
    if (e.alfilerListo.isNull() || e.colorDelAlfiler != color || e.razonDelAlfiler != razon ||
        e.fraccionDelAlfiler != fraccion) {
        const int lado = int(std::ceil(kLadoDelGlifo * razon));
        const QSize tamano(lado + 2 * kMargenDelAlfiler, lado + 2 * kMargenDelAlfiler);
        const QPoint punta(
            kMargenDelAlfiler + lado / 2,
            kMargenDelAlfiler + int(std::ceil(kLadoDelGlifo * kPuntaEnElGlifo * razon)));
        // The glyph's box in the image's logical pixels, its tip on (punta + fraccion).
        const QPointF puntaLogica = (QPointF(punta) + fraccion) / razon;
        const QRectF caja(puntaLogica.x() - kLadoDelGlifo / 2,
                          puntaLogica.y() - kLadoDelGlifo * kPuntaEnElGlifo, kLadoDelGlifo,
                          kLadoDelGlifo);

        QImage glifo(tamano, QImage::Format_ARGB32_Premultiplied);
        glifo.setDevicePixelRatio(razon);
        glifo.fill(Qt::transparent);
        {
            QPainter p(&glifo);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            pintarIcono(p, Icono::ubicacion, caja, color);
        }
        QImage listo(tamano, QImage::Format_ARGB32_Premultiplied);
        listo.setDevicePixelRatio(razon);
        listo.fill(Qt::transparent);
        {
            QPainter p(&listo);
            p.setRenderHint(QPainter::Antialiasing);
            // Where the tip touches the ground, a soft oval.
            const QPointF suelo = puntaLogica;
            QRadialGradient charco(suelo, 7);
            charco.setColorAt(0, QColor(0, 0, 0, 90));
            charco.setColorAt(1, QColor(0, 0, 0, 0));
            p.save();
            p.translate(suelo);
            p.scale(1, 0.4);
            p.translate(-suelo);
            p.setPen(Qt::NoPen);
            p.setBrush(charco);
            p.drawEllipse(suelo, 7, 7);
            p.restore();
            p.drawImage(QPointF(1, 2), sombraDe(glifo, 0.35));
            p.drawImage(QPointF(0, 0), glifo);
        }
        e.alfilerListo = listo;
        e.colorDelAlfiler = color;
        e.razonDelAlfiler = razon;
        e.fraccionDelAlfiler = fraccion;
        e.puntaDelAlfiler = punta;
    }
    painter.drawImage(QPointF(entero - QPointF(e.puntaDelAlfiler)) / razon, e.alfilerListo);
}

QPointF MapaDeTeselas::enPantalla(const PuntoEnElMapa& punto) const {
    const Estado& e = *estado_;
    return puntoEnLaVista(punto, e.zoom, pixelDelMundo(e.centro, e.zoom), QRectF(rect()).center(),
                          e.rotacion);
}

const CapasDelMapa::Marcador* MapaDeTeselas::marcadorEn(QPointF posicion) const {
    const std::vector<CapasDelMapa::Marcador>& marcadores = estado_->capas.marcadores;
    // The last one drawn lies on top.
    for (auto m = marcadores.rbegin(); m != marcadores.rend(); ++m) {
        if (m->ayuda.isEmpty()) {
            continue;
        }
        const QPointF punto = enPantalla(m->punto);
        const bool dentro =
            m->forma == CapasDelMapa::Marcador::Forma::disco
                ? QLineF(punto, posicion).length() <= m->alto / 2 + 3
                : QRectF(punto.x() - m->alto / 2, punto.y() - m->alto, m->alto, m->alto)
                      .contains(posicion);
        if (dentro) {
            return &*m;
        }
    }
    return nullptr;
}

void MapaDeTeselas::pintarCapas(QPainter& painter) {
    const Estado& e = *estado_;
    const CapasDelMapa& capas = e.capas;
    if (capas.lineas.empty() && capas.puntos.empty() && capas.marcadores.empty()) {
        return;
    }
    // Worked out once: a day's line has thousands of points.
    const QPointF medio = pixelDelMundo(e.centro, e.zoom);
    const QPointF centroDeLaVista = QRectF(rect()).center();
    const auto enPantalla = [&](const PuntoEnElMapa& punto) {
        return puntoEnLaVista(punto, e.zoom, medio, centroDeLaVista, e.rotacion);
    };
    // Beyond this the line is drawn coarsely: what lies there never shows.
    const QRectF fuera = QRectF(rect()).adjusted(-kMargenDelTrazo, -kMargenDelTrazo,
                                                 kMargenDelTrazo, kMargenDelTrazo);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CapasDelMapa::Linea& linea : capas.lineas) {
        if (linea.puntos.size() < 2) {
            continue;
        }
        const QPolygonF trazo = trazoEnPantalla(linea.puntos, enPantalla, fuera);
        painter.setBrush(Qt::NoBrush);
        if (linea.borde > 0) {
            painter.setPen(QPen(Qt::white, linea.grosor + 2 * linea.borde, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(trazo);
        }
        painter.setPen(QPen(linea.color, linea.grosor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(trazo);
    }
    for (const CapasDelMapa::Punto& punto : capas.puntos) {
        // The ring lies outside the dot's radius.
        const qreal radio = punto.radio + punto.borde / 2;
        painter.setPen(punto.borde > 0 ? QPen(Qt::white, punto.borde) : QPen(Qt::NoPen));
        painter.setBrush(punto.color);
        painter.drawEllipse(enPantalla(punto.punto), radio, radio);
    }
    for (const CapasDelMapa::Marcador& marcador : capas.marcadores) {
        const QPointF punta = enPantalla(marcador.punto);
        if (marcador.forma == CapasDelMapa::Marcador::Forma::disco) {
            const qreal radio = marcador.alto / 2;
            QRadialGradient sombra(punta + QPointF(0, 2), radio + 6);
            sombra.setColorAt(radio / (radio + 6), QColor(0, 0, 0, 70));
            sombra.setColorAt(1, QColor(0, 0, 0, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(sombra);
            painter.drawEllipse(punta + QPointF(0, 2), radio + 6, radio + 6);
            painter.setPen(QPen(Qt::white, 3));
            painter.setBrush(marcador.color);
            painter.drawEllipse(punta, radio - 1.5, radio - 1.5);
            if (marcador.glifo) {
                const qreal lado = marcador.alto / 2;
                pintarIcono(painter, *marcador.glifo,
                            QRectF(punta.x() - lado / 2, punta.y() - lado / 2, lado, lado),
                            Qt::white);
            }
            continue;
        }
        const qreal lado = marcador.alto * 24 / 20;
        const QRectF caja(punta.x() - lado / 2, punta.y() - lado * kPuntaEnElGlifo, lado, lado);
        pintarIcono(painter, Icono::ubicacion, caja, marcador.color);
    }
    painter.restore();
}

void MapaDeTeselas::pintarAtribucion(QPainter& painter) {
    Estado& e = *estado_;
    const qreal razon = devicePixelRatioF();
    QFont letra = font();
    letra.setPixelSize(11);
    // Drawn once per font and pixel ratio: laying the text out on every paint costs more than
    // the copy.
    if (e.atribucion.isNull() || e.razonDeAtribucion != razon || e.letraDeAtribucion != letra) {
        const QString& texto = e.textoDeAtribucion;
        const QFontMetrics medidas(letra);
        const QSize tamano(medidas.horizontalAdvance(texto) + 12, medidas.height() + 4);
        QImage etiqueta(tamano * razon, QImage::Format_ARGB32_Premultiplied);
        etiqueta.setDevicePixelRatio(razon);
        etiqueta.fill(Qt::transparent);
        {
            QPainter p(&etiqueta);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 160));
            p.drawRoundedRect(QRectF(QPointF(), QSizeF(tamano)), 4, 4);
            p.setFont(letra);
            p.setPen(Qt::white);
            p.drawText(QRect(QPoint(), tamano), Qt::AlignCenter, texto);
        }
        e.atribucion = etiqueta;
        e.razonDeAtribucion = razon;
        e.letraDeAtribucion = letra;
    }
    const QSize tamano = e.atribucion.deviceIndependentSize().toSize();
    painter.drawImage(QPoint(width() - tamano.width() - 6, height() - tamano.height() - 6),
                      e.atribucion);
}
