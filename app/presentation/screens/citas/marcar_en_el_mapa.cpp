/*
 * Lets the user choose a point by moving a map under a pin, and gives it back as an optional that
 * is empty when they leave without choosing. marcarEnElMapa opens the page in a dialog and waits;
 * the page answers with elegido, which accepts, or cerrado, which rejects. The page's centro_ is
 * what counts: gestures and the device's position write it, and the coordinates text and the
 * confirm button read it. Without a starting point the page looks for the device by itself,
 * through helpers that turn the callbacks of Geolocation into something a coroutine can await.
 */
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/respuesta_esperada.h"
#include "interfaces/geolocation.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"

#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// With pedir the user may be asked; without it only the present state is read. Both answer through
// a callback, which respuesta turns into a future, and respuesta stays in the coroutine's frame
// until the answer is in.
QCoro::Task<PermisoDeUbicacion> permisoDe(Geolocation& ubicacion, bool pedir) {
    RespuestaEsperada<PermisoDeUbicacion> respuesta(PermisoDeUbicacion::denegado);
    if (pedir) {
        ubicacion.pedirPermiso(respuesta.respuesta());
    } else {
        ubicacion.permiso(respuesta.respuesta());
    }
    const QFuture<PermisoDeUbicacion> futuro = respuesta.futuro();
    const PermisoDeUbicacion permiso = co_await futuro;
    co_return permiso;
}

// The device's position, or its failure; a source that keeps quiet past `limite` counts as
// the time limit, whatever it says later.
QCoro::Task<ResultadoDeUbicacion> posicionDe(Geolocation& ubicacion, Clock& reloj,
                                             std::chrono::milliseconds limite, QObject* contexto) {
    RespuestaEsperada<ResultadoDeUbicacion> respuesta(
        ResultadoDeUbicacion{.fallo = FalloDeUbicacion::error});
    const std::function<void(ResultadoDeUbicacion)> dar = respuesta.respuesta();
    // The timer is set before the source is asked, so the limit covers the whole request. It and
    // the source both answer through respuesta, so either one can end the wait below.
    const TimerHandle vence = reloj.singleShot(limite, contexto, [dar] {
        dar(ResultadoDeUbicacion{.fallo = FalloDeUbicacion::tiempoAgotado});
    });
    ubicacion.posicion(limite, respuesta.respuesta());
    const QFuture<ResultadoDeUbicacion> futuro = respuesta.futuro();
    const ResultadoDeUbicacion resultado = co_await futuro;
    co_return resultado;
}

}  // namespace

OpcionesDelMapa opcionesDelMapa() {
    OpcionesDelMapa opciones;
    opciones.base = AppConfig::teselasDelMapa();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty result means Qt found no cache location. Adding the suffix anyway would give
    // "/teselas" at the root of the disk, so the folder is left at its default.
    if (!cache.isEmpty()) {
        opciones.carpetaDeCache = cache + QStringLiteral("/teselas");
    }
    return opciones;
}

// A given point opens close up at kZoomDelPunto, while without one the map opens on kInicio at
// kZoomInicial. The difference is used again at the end, where only the second case goes looking
// for the device.
MarcarEnElMapa::MarcarEnElMapa(std::optional<PuntoEnElMapa> inicio, ServiciosDelMapa servicios,
                               QWidget* parent)
    : QWidget(parent),
      servicios_(std::move(servicios)),
      centro_(inicio.value_or(kInicio)),
      zoom_(inicio ? kZoomDelPunto : kZoomInicial) {
    setObjectName(QStringLiteral("mapa-marcar"));
    setProperty("rol", QStringLiteral("pagina"));
    // A plain QWidget subclass does not paint a background from the style sheet without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* barra = new QWidget(this);
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(8, 8, 12, 8);
    fila->setSpacing(8);
    QToolButton* cerrar =
        botonDeIcono(Icono::izquierda, QStringLiteral("Cerrar"), QStringLiteral("mapa-cerrar"),
                     barra, tema.onSurface);
    connect(cerrar, &QToolButton::clicked, this, &MarcarEnElMapa::cerrado);
    fila->addWidget(cerrar);
    auto* titulo = textoPlano(QStringLiteral("Marca el consultorio"), barra);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    fila->addWidget(titulo, 1);
    dondeEstoy_ = botonDeIcono(Icono::miUbicacion, QStringLiteral("Ir a donde estoy"),
                               QStringLiteral("mapa-donde-estoy"), barra);
    connect(dondeEstoy_, &QToolButton::clicked, this, [this] { irADondeEstoy(); });
    fila->addWidget(dondeEstoy_);
    girando_ = new QProgressBar(barra);
    girando_->setObjectName(QStringLiteral("mapa-ubicando"));
    // Equal limits of 0 make Qt show a busy bar without a percentage, as there is no progress to
    // measure while locating.
    girando_->setRange(0, 0);
    girando_->setTextVisible(false);
    girando_->setFixedSize(22, 4);
    girando_->hide();
    fila->addWidget(girando_, 0, Qt::AlignVCenter);
    columna->addWidget(barra);

    auto* guia = rotulo(QStringLiteral("Mueve el mapa hasta que el alfiler quede sobre la puerta "
                                       "del consultorio. Acércate con los dedos para afinar."),
                        this, "apagado");
    guia->setContentsMargins(16, 0, 16, 12);
    columna->addWidget(guia);

    mapa_ = new MapaDeTeselas(servicios_.mapa, this);
    // The map is placed before movido is connected, and coordenadas_ does not exist yet; the
    // pintar at the end of the constructor writes the first coordinates.
    mapa_->mover(centro_, zoom_);
    columna->addWidget(mapa_, 1);
    connect(mapa_, &MapaDeTeselas::movido, this, [this](bool porGesto) {
        // Only the user's moves are taken here; a move by code sets the centre itself.
        if (porGesto) {
            centro_ = mapa_->centro();
            zoom_ = mapa_->zoom();
            pintar();
        }
    });

    auto* pie = new QWidget(this);
    auto* abajo = new QVBoxLayout(pie);
    abajo->setContentsMargins(16, 12, 16, 16);
    abajo->setSpacing(10);
    coordenadas_ = textoPlano(QString(), pie);
    coordenadas_->setObjectName(QStringLiteral("mapa-coordenadas"));
    coordenadas_->setAlignment(Qt::AlignCenter);
    coordenadas_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its digits are all of one width, so the numbers keep still while the map moves.
    QFont cifras(QStringLiteral("DejaVu Sans"));
    // pixelSize gives -1 when a font was sized in points, and setPixelSize needs a positive
    // number, so 14 stands in for that case.
    cifras.setPixelSize(coordenadas_->font().pixelSize() > 0 ? coordenadas_->font().pixelSize()
                                                             : 14);
    coordenadas_->setFont(cifras);
    abajo->addWidget(coordenadas_);
    auto* usar = new QPushButton(icono(Icono::visto, tema.onPrimary),
                                 QStringLiteral("Usar este punto"), pie);
    usar->setObjectName(QStringLiteral("mapa-usar"));
    usar->setProperty("variante", QStringLiteral("filled"));
    usar->setMinimumHeight(44);
    // centro_ is read at the click, not when the button is made, so the signal carries the point
    // last shown. The button stays usable while the device is being located and then gives the
    // centre as it is at that moment.
    connect(usar, &QPushButton::clicked, this, [this] { Q_EMIT elegido(centro_); });
    abajo->addWidget(usar);
    columna->addWidget(pie);

    pintar();
    // A point that was given must not be moved away from, so the search starts by itself only
    // without one. It is put off to the event loop so that the page is fully built before
    // permission is asked.
    if (!inicio) {
        QTimer::singleShot(0, this, [this] { irADondeEstoy(); });
    }
}

QString MarcarEnElMapa::enTexto(const PuntoEnElMapa& punto) {
    return QString::number(punto.latitud, 'f', 6) + QStringLiteral(", ") +
           QString::number(punto.longitud, 'f', 6);
}

// The button and the busy bar take turns in the header according to ubicando_, so whoever changes
// that flag or centro_ must call this afterwards.
void MarcarEnElMapa::pintar() {
    coordenadas_->setText(enTexto(centro_));
    dondeEstoy_->setVisible(!ubicando_);
    dondeEstoy_->setEnabled(!ubicando_);
    girando_->setVisible(ubicando_);
}

// Reads the permission, asks for it if denied, then asks for the position and moves the map there.
// ubicando_ keeps a second run out while the first one waits, so each path on which the page still
// lives must reach the end, where it is cleared. After each wait the page may be gone, and vivo is
// tested before its members are touched.
QCoro::Task<void> MarcarEnElMapa::irADondeEstoy() {
    if (ubicando_) {
        co_return;
    }
    const QPointer<MarcarEnElMapa> vivo(this);
    ubicando_ = true;
    pintar();
    Geolocation* ubicacion = servicios_.ubicacion;
    bool sinPermiso = false;
    // Without a location source there is nothing to ask, so the flow goes straight to the end and
    // shows no message.
    if (ubicacion) {
        // The present state is read first, so that someone who already gave permission is not
        // asked again.
        PermisoDeUbicacion permiso = co_await permisoDe(*ubicacion, false);
        if (vivo && permiso == PermisoDeUbicacion::denegado) {
            permiso = co_await permisoDe(*ubicacion, true);
        }
        if (vivo && permiso == PermisoDeUbicacion::concedido) {
            const std::chrono::milliseconds limite = kLimite;
            QObject* contexto = this;
            const ResultadoDeUbicacion resultado =
                co_await posicionDe(*ubicacion, servicios_.reloj, limite, contexto);
            if (!vivo) {
                co_return;
            }
            // Without a position the map stays where it was. Of the failures, only the lack of
            // permission brings a message; running out of time just gives the button back.
            if (resultado.posicion) {
                centro_ = {resultado.posicion->latitud, resultado.posicion->longitud};
                zoom_ = kZoomDelPunto;
                mapa_->mover(centro_, zoom_);
            }
            // This desktop has no question to ask first: a refusal comes as the answer.
            sinPermiso = resultado.fallo == FalloDeUbicacion::sinPermiso && !resultado.posicion;
        } else {
            // This is also reached when the page was destroyed during the permission wait. That
            // does no harm, because the test of vivo below returns before the message.
            sinPermiso = true;
        }
    }
    if (!vivo) {
        co_return;
    }
    if (sinPermiso) {
        showAppSnack(this,
                     QStringLiteral("Sin permiso de ubicación. Mueve el mapa a mano hasta el "
                                    "consultorio."),
                     true);
    }
    ubicando_ = false;
    pintar();
}

QCoro::Task<std::optional<PuntoEnElMapa>> marcarEnElMapa(QWidget* sobre,
                                                         std::optional<PuntoEnElMapa> inicio,
                                                         ServiciosDelMapa servicios) {
    auto* pagina = new MarcarEnElMapa(inicio, std::move(servicios));
    QDialog* dialogo = nuevaPaginaCompleta(sobre, pagina, QStringLiteral("mapa-marcar-pagina"),
                                           QStringLiteral("Marca el consultorio"));
    // The result is shared between this coroutine and the slot that fills it, so it lasts as long
    // as either of them holds it.
    auto elegido = std::make_shared<std::optional<PuntoEnElMapa>>();
    QObject::connect(pagina, &MarcarEnElMapa::elegido, dialogo,
                     [dialogo, elegido](const PuntoEnElMapa& punto) {
                         *elegido = punto;
                         // The point is stored before accepting, because accepting is what ends
                         // the wait below; an accepted dialog therefore always has a value to
                         // return.
                         dialogo->accept();
                     });
    QObject::connect(pagina, &MarcarEnElMapa::cerrado, dialogo, &QDialog::reject);
    const int fin = co_await abrirPaginaCompleta(dialogo);
    // Any other ending, the page's close button included, counts as choosing nothing.
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *elegido;
}

MarcadorEnElMapa marcadorEnElMapa(ServiciosDelMapa servicios) {
    // The function keeps its own copy of servicios and passes a fresh copy to each page it opens.
    // The location source inside is a pointer, so it must outlive the returned function and any
    // page opened through it.
    return [servicios](QWidget* sobre, std::optional<PuntoEnElMapa> inicio) {
        return marcarEnElMapa(sobre, std::move(inicio), servicios);
    };
}
