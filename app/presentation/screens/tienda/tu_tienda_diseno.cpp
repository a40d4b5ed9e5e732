// The "Tu tienda" tab's page design, its cover photo and the logo.
#include "presentation/screens/tienda/tu_tienda.h"

#include "core/navegador/abrir_navegador.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_archivo.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tarjeta_de_eleccion.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace {

// The server keeps logos of up to 2 MB and covers a little larger; room over both.
constexpr qint64 kLimiteDeFotoDeTienda = 10 * 1024 * 1024;
constexpr int kMsDelDespliegue = 250;

// Must equal the "moderno" key in disenosDeTienda(): refrescarDiseno shows the cover panel only
// while the chosen design has this key.
const QString kModerno = QStringLiteral("moderno");

// The designs' cards, under a height that slides from the old one to the new one when they
// change, the top staying in place.
class CajaDeDisenosDeTienda final : public QWidget {
public:
    explicit CajaDeDisenosDeTienda(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
    }

    // Swaps the content and, if asked, slides the box to its new height. The new content gets its
    // full geometry at once; only the height the box reports to its layout is animated, so what
    // does not fit yet is clipped at the bottom.
    void poner(QWidget* contenido, bool deslizar) {
        // Read before the swap, because it is the height on screen. If another slide is halfway,
        // the new one starts from that point and not from either end.
        const int antes = height();
        if (contenido_) {
            retirar(contenido_);
        }
        contenido_ = contenido;
        contenido->setParent(this);
        contenido->show();
        acomodar();
        if (animacion_) {
            animacion_->stop();
        }
        // Stopping an animation midway does not emit finished, so the height it had imposed is
        // cleared here. Otherwise a change without sliding would stay stuck at that height.
        alto_.reset();
        // A hidden box takes its new height directly, since nobody would see the slide.
        if (deslizar && isVisible()) {
            // Created on the first slide and reused afterwards, so the two connections below are
            // made a single time.
            if (!animacion_) {
                animacion_ = new QVariantAnimation(this);
                animacion_->setDuration(kMsDelDespliegue);
                animacion_->setEasingCurve(QEasingCurve::OutCubic);
                connect(animacion_, &QVariantAnimation::valueChanged, this,
                        [this](const QVariant& v) {
                            alto_ = v.toInt();
                            updateGeometry();
                        });
                connect(animacion_, &QVariantAnimation::finished, this, [this] {
                    // Once the slide ends the content's own height rules again, so a later change
                    // of width is followed.
                    alto_.reset();
                    updateGeometry();
                });
            }
            // With one card of 120 pixels giving way to a list of 960, heightForWidth answers 120
            // from here and climbs to 960 over the animation. Without this the layout could take
            // the full height before the first step.
            alto_ = antes;
            animacion_->setStartValue(antes);
            animacion_->setEndValue(altoPara(width()));
            animacion_->start();
        }
        updateGeometry();
    }

    bool deslizando() const { return alto_.has_value(); }

    // The layout has to ask heightForWidth, because that is where a running slide imposes its
    // height.
    bool hasHeightForWidth() const override { return true; }
    // During a slide the width is ignored and the animated height is answered; at rest it is the
    // height the content needs at that width.
    int heightForWidth(int ancho) const override { return alto_ ? *alto_ : altoPara(ancho); }
    QSize sizeHint() const override {
        const int ancho = contenido_ ? contenido_->sizeHint().width() : 0;
        // Before the first layout the box may have no width, so the height is worked out for the
        // width the content would like.
        return QSize(ancho, heightForWidth(width() > 0 ? width() : ancho));
    }
    // No minimum is asked for, so the content's size does not stop the box from being shorter than
    // it while sliding.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A new width can change the height the content needs, so its geometry is worked out again
        // here and not only in poner.
        acomodar();
    }

private:
    int altoPara(int ancho) const {
        if (!contenido_) {
            return 0;
        }
        return contenido_->hasHeightForWidth() ? contenido_->heightForWidth(ancho)
                                               : contenido_->sizeHint().height();
    }
    void acomodar() {
        if (contenido_) {
            // Uses the content's full height and not the box's own, which is what keeps the cards
            // still while the box opens or closes around them.
            contenido_->setGeometry(0, 0, width(), altoPara(width()));
        }
    }

    // A QPointer, so content destroyed elsewhere reads as null and altoPara answers 0.
    QPointer<QWidget> contenido_;
    QVariantAnimation* animacion_ = nullptr;
    // The height imposed by a running slide; empty at rest. deslizando() is just whether it holds
    // a value.
    std::optional<int> alto_;
};

// A picture's box with rounded corners on the input fill: the picture fitted inside it
// (`cubrir` false) or covering it, cropped; the glyph, if any, while there is none; the broken
// picture when it could not be read.
QLabel* cuadroDeFoto(QSize medida, const std::optional<QImage>& foto, bool cubrir,
                     std::optional<Icono> siNoHay, QWidget* parent) {
    auto* cuadro = new QLabel(parent);
    cuadro->setFixedSize(medida);
    const AppTheme& tema = AppTheme::of(parent);
    // Drawn at double density: a 96 × 56 box gets a canvas of 192 × 112 pixels, and with the ratio
    // of 2 the painting below still works in 96 × 56 coordinates.
    QPixmap lienzo(medida * 2);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the canvas before
        // setPixmap takes it.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF caja(0, 0, medida.width(), medida.height());
        QPainterPath borde;
        borde.addRoundedRect(caja, 10, 10);
        p.fillPath(borde, tema.inputFill);
        // The glyph takes 40 % of the shorter side: 22.4 in a 96 × 56 box, 28.8 in a 72 × 72 one.
        const double lado = std::min(medida.width(), medida.height()) * 0.4;
        const QRectF centro(caja.center() - QPointF(lado / 2, lado / 2), QSizeF(lado, lado));
        // The outer optional and the null image mean different things: no value is no picture, or
        // one still on its way, and a null QImage is one that could not be read.
        if (!foto) {
            if (siNoHay) {
                pintarIcono(p, *siNoHay, centro, tema.onSurfaceVariant);
            }
        } else if (foto->isNull()) {
            pintarIcono(p, Icono::imagenRota, centro, tema.onSurfaceVariant);
        } else if (cubrir) {
            // The covering picture is larger than the box in one direction, so the rounded border
            // also does the cropping. A 1600 × 1200 photo in a 96 × 56 box scales to 96 × 72 and
            // loses 8 at the top and 8 at the bottom.
            p.setClipPath(borde);
            const QSizeF tamano =
                QSizeF(foto->size()).scaled(caja.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(
                QRectF(caja.center() - QPointF(tamano.width() / 2, tamano.height() / 2), tamano),
                *foto);
        } else {
            // Taking 8 off each dimension leaves at least 4 free on every side. In a 72 × 72 box a
            // 256 × 128 logo is fitted in 64 × 64 as 64 × 32, drawn from x 4 and y 20.
            const QSizeF tamano =
                QSizeF(foto->size()).scaled(caja.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
            p.drawImage(
                QRectF(caja.center() - QPointF(tamano.width() / 2, tamano.height() / 2), tamano),
                *foto);
        }
    }
    cuadro->setPixmap(lienzo);
    return cuadro;
}

// What a picture's box shows, to build it again only when that changes.
QString hechoDeFoto(const std::optional<QString>& camino, const std::optional<QImage>& foto) {
    if (!camino) {
        return QStringLiteral("-");
    }
    // An empty path, unlike an absent one, is a picture kept on this computer that has not gone up
    // yet.
    if (camino->isEmpty()) {
        return QStringLiteral("pendiente");
    }
    // The path is part of the text so that replacing one picture with another counts as a change.
    // The ending moves from "|…" to "|ok" or "|x" when the download answers, which is what makes
    // refrescarDiseno build the box again.
    return *camino + (!foto            ? QStringLiteral("|…")
                      : foto->isNull() ? QStringLiteral("|x")
                                       : QStringLiteral("|ok"));
}

// The upload button of a picture: "Cambiar" once there is one, a spinner while it goes up.
QPushButton* botonDeSubida(const QString& texto, const QString& clave, bool subiendo,
                           QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* subir =
        new QPushButton(subiendo ? QIcon() : icono(Icono::nubeSubida, tema.primary), texto, parent);
    subir->setObjectName(clave);
    subir->setProperty("variante", QStringLiteral("tonal"));
    // Disabled while the picture goes up, so the button cannot start a second upload.
    subir->setEnabled(!subiendo);
    giroEnBoton(subir, QSize(16, 4))->setVisible(subiendo);
    return subir;
}

QPushButton* botonQuitar(const QString& clave, QWidget* parent) {
    auto* quitar = new QPushButton(QStringLiteral("Quitar"), parent);
    quitar->setObjectName(clave);
    quitar->setProperty("variante", QStringLiteral("text"));
    return quitar;
}

}  // namespace

const std::array<DisenoDeTienda, 8>& disenosDeTienda() {
    // The first entry is the fallback for an unknown key in refrescarDiseno, so its place matters.
    // The number of designs is also written out in the text of the button that unfolds them, and
    // both have to change together. Keys are read as Latin-1 and should stay plain ASCII; names
    // and descriptions are read as UTF-8.
    static const std::array<DisenoDeTienda, 8> disenos{{
        {"clasico", "Clásico", Icono::tablero,
         "Cabecera de color, buscador y una cuadrícula de tarjetas. El de siempre."},
        {"boutique", "Boutique", Icono::corazon,
         "Elegante: logo centrado, categorías en círculos con foto, destacados y fotos grandes. "
         "Para joyería, ropa o regalos."},
        {"moderno", "Moderno", Icono::chispas,
         "Portada con tu foto (o tu color), «Escríbenos», destacados y un «+» para añadir al "
         "carrito sin abrir el producto."},
        {"lista", "Lista", Icono::lista,
         "Compacta, en filas con foto pequeña y «+». Para tiendas con muchos productos."},
        {"esencial", "Esencial", Icono::circulo,
         "Minimalista: tu nombre en grande, tu producto estrella arriba, mucho espacio y tu "
         "color solo en los botones. Para que luzcan las fotos."},
        {"pop", "Pop", Icono::rayo,
         "Atrevido y divertido: bordes marcados, una cinta que corre con tus ofertas y tus "
         "productos como pegatinas. Para accesorios, ropa juvenil, snacks o regalos."},
        {"dorado", "Dorado", Icono::estrella,
         "Lujo oscuro: fondo negro, letras elegantes y tu color de acento como dorado, con tres "
         "fotos destacadas arriba. Para suplementos, perfumes, joyería o café."},
        {"editorial", "Editorial", Icono::libro,
         "Como una revista: blanco, letras con serifa, una foto grande de portada y fotos altas. "
         "Si tu nombre lleva « - », lo de después va debajo, más pequeño."},
    }};
    return disenos;
}

// The state.

void EstadoDeTuTienda::elegirDiseno(const QString& clave) {
    // Only the choice in memory changes here; nothing is sent to the server.
    diseno_ = clave;
    Q_EMIT cambiado();
}

void EstadoDeTuTienda::desplegarDisenos(bool desplegados) {
    desplegados_ = desplegados;
    Q_EMIT cambiado();
}

QString EstadoDeTuTienda::tipoDeImagen(const QString& extension) {
    // Lower case first, so "PNG" and "png" give the same type. Any extension other than png or
    // webp is sent as JPEG, which covers both jpg and jpeg.
    const QString e = extension.toLower();
    if (e == u"png") {
        return QStringLiteral("image/png");
    }
    return e == u"webp" ? QStringLiteral("image/webp") : QStringLiteral("image/jpeg");
}

QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::subirImagen(QString campo,
                                                                                  QByteArray bytes,
                                                                                  QString tipo) {
    // Any field other than "logo" is taken as the cover.
    const bool esLogo = campo == u"logo";
    // Each picture has its own flag: a second upload of the same one is dropped without a message,
    // while the logo and the cover may go up at the same time.
    if (esLogo ? subiendoLogo_ : subiendoPortada_) {
        co_return std::nullopt;
    }
    // This object can be destroyed while a request is pending, so the pointer is checked after
    // each wait before any member is touched.
    const QPointer<EstadoDeTuTienda> vivo(this);
    (esLogo ? subiendoLogo_ : subiendoPortada_) = true;
    // Announced before the first wait, so listeners can show the upload in progress.
    Q_EMIT cambiado();
    std::optional<Aviso> aviso;
    try {
        std::optional<QString> camino;
        if (esLogo) {
            // The logo goes up without its type, since subirLogo takes only the bytes; the type
            // matters for the cover alone.
            camino = co_await fuente_.subirLogo(std::move(bytes));
        } else {
            camino = co_await fuente_.subirPortada(std::move(bytes), std::move(tipo));
        }
        if (!vivo) {
            co_return std::nullopt;
        }
        // The settings are read again after the upload instead of being patched with the returned
        // path, so cargados_ is replaced as a whole by what the source answers.
        const AjustesTienda ajustes = co_await fuente_.ajustesTienda();
        if (!vivo) {
            co_return std::nullopt;
        }
        cargados_ = ajustes;
        // An empty path means the picture was stored here to be sent later. That is worth a
        // message but is not an error, so the notice goes without the error mark.
        if (camino && camino->isEmpty()) {
            aviso =
                Aviso{QStringLiteral("Sin conexión: está guardado en este equipo y se sube "
                                     "solo al volver la conexión.")};
        }
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return std::nullopt;
        }
        aviso = Aviso{e.message(), true};
    }
    (esLogo ? subiendoLogo_ : subiendoPortada_) = false;
    // Sent after the flag is lowered, on success and on refusal alike, so a listener that redraws
    // finds the upload finished.
    Q_EMIT cambiado();
    co_return aviso;
}

// Removes the picture and reloads the settings. Success returns no notice, because the change
// itself is shown through cambiado; a refusal comes back as an error notice and leaves cargados_
// as it was.
QCoro::Task<std::optional<EstadoDeTuTienda::Aviso>> EstadoDeTuTienda::quitarImagen(QString campo) {
    const QPointer<EstadoDeTuTienda> vivo(this);
    try {
        if (campo == u"logo") {
            co_await fuente_.quitarLogo();
        } else {
            co_await fuente_.quitarPortada();
        }
        if (!vivo) {
            co_return std::nullopt;
        }
        const AjustesTienda ajustes = co_await fuente_.ajustesTienda();
        if (!vivo) {
            co_return std::nullopt;
        }
        cargados_ = ajustes;
        Q_EMIT cambiado();
    } catch (const ApiException& e) {
        if (vivo) {
            co_return Aviso{e.message(), true};
        }
    }
    co_return std::nullopt;
}

// The tab.

QWidget* AjustesTiendaTab::seccionDiseno() {
    // Only the fixed frame is built here: the help line, the cards' box, an empty place for the
    // cover and the unfolding button. Their contents are set by refrescarDiseno through the
    // pointers kept in members.
    QLabel* ayuda = notaPequena(QString(), nullptr);
    ayuda->setObjectName(QStringLiteral("tienda-diseno-ayuda"));
    ayudaDeDiseno_ = ayuda;
    auto* caja = new CajaDeDisenosDeTienda;
    caja->setObjectName(QStringLiteral("tienda-disenos"));
    // refrescarDiseno casts this pointer back with static_cast, so the box has to remain a
    // CajaDeDisenosDeTienda.
    cajaDeDisenos_ = caja;
    auto* lugarW = new QWidget;
    auto* lugar = new QVBoxLayout(lugarW);
    lugar->setContentsMargins(0, 0, 0, 0);
    lugarDePortada_ = lugar;
    auto* filaW = new QWidget;
    auto* fila = new QHBoxLayout(filaW);
    fila->setContentsMargins(0, 0, 0, 0);
    auto* desplegar = new QPushButton(filaW);
    desplegar->setObjectName(QStringLiteral("disenos-desplegar"));
    desplegar->setProperty("variante", QStringLiteral("text"));
    // The click only flips the state; the button's own text and icon are set in refrescarDiseno.
    connect(desplegar, &QPushButton::clicked, this,
            [this] { estado_->desplegarDisenos(!estado_->disenosDesplegados()); });
    desplegar_ = desplegar;
    fila->addWidget(desplegar);
    fila->addStretch(1);
    return seccion(QStringLiteral("Diseño de la página"), {ayuda, caja, lugarW, filaW}, {},
                   QStringLiteral("tienda-tarjeta-diseno"));
}

QWidget* AjustesTiendaTab::tarjetaDiseno(const DisenoDeTienda& diseno) {
    // Requires loaded settings, which refrescarDiseno checks before it builds any card.
    const AjustesTienda& c = *estado_->cargados();
    const QString clave = QString::fromLatin1(diseno.clave);
    QPushButton* ver = nullptr;
    // "Ver" needs a published page with an address. The same condition feeds the cards' text in
    // refrescarDiseno, so the button appears or goes when it changes; keep both alike.
    if (c.publicada && c.direccion && !c.direccion->isEmpty()) {
        ver = new QPushButton(QStringLiteral("Ver"));
        ver->setObjectName(QStringLiteral("diseno-ver-") + clave);
        ver->setProperty("variante", QStringLiteral("text"));
        // The key is captured by value because the table's entry is turned into a local string
        // that ends with this method.
        connect(ver, &QPushButton::clicked, this, [this, clave] { abrirConDiseno(clave); });
    }
    auto* tarjeta = new TarjetaDeEleccion(diseno.glifo, QString::fromUtf8(diseno.nombre),
                                          QString::fromUtf8(diseno.descripcion),
                                          estado_->diseno() == clave, ver, this);
    tarjeta->setObjectName(QStringLiteral("diseno-") + clave);
    connect(tarjeta, &QAbstractButton::clicked, estado_,
            [this, clave] { estado_->elegirDiseno(clave); });
    return tarjeta;
}

void AjustesTiendaTab::abrirConDiseno(const QString& clave) {
    const auto& c = estado_->cargados();
    // Checked again at the click, since the card was built from settings that may have been
    // replaced since.
    if (!c || !c->direccion || !servicios_.lanzador) {
        return;
    }
    // The page opens with that design; what comes of the opening changes nothing here.
    AbrirNavegador(*servicios_.lanzador).abrir(*c->direccion + QStringLiteral("?diseno=") + clave);
}

QWidget* AjustesTiendaTab::seSubeAlVolver(const QString& clave) {
    auto* marca = new QLabel;
    marca->setObjectName(clave);
    marca->setAlignment(Qt::AlignCenter);
    marca->setPixmap(icono(Icono::nubeSubida, AppTheme::of(this).onSurfaceVariant).pixmap(28, 28));
    ponerAyuda(marca, QStringLiteral("Se sube al volver la conexión"));
    return marca;
}

// Has three answers: a null image when no usable address comes out of the path, the stored result
// when the download has ended, and no value while it is on its way.
std::optional<QImage> AjustesTiendaTab::imagenDe(const QString& camino) {
    const std::optional<QUrl> url = enElOrigenDe(QUrl(servicios_.apiBaseUrl), camino);
    if (!url) {
        return QImage();
    }
    const QString direccion = url->toString(QUrl::FullyEncoded);
    if (const auto leida = imagenes_.find(direccion); leida != imagenes_.end()) {
        return leida->second;
    }
    // insert reports true only for an address not asked for before, so the repeated calls from
    // refrescarDiseno and the builders start one download between them.
    if (pedidas_.insert(direccion).second) {
        traerFoto(direccion);
    }
    return std::nullopt;
}

// The address is taken by value because the coroutine goes on after imagenDe has returned and its
// local string is gone.
QCoro::Task<void> AjustesTiendaTab::traerFoto(QString direccion) {
    const QPointer<AjustesTiendaTab> vivo(this);
    if (!red_) {
        red_ = new QNetworkAccessManager(this);
    }
    QNetworkAccessManager& red = *red_;
    const QUrl url(direccion);
    const QImage foto = co_await traerImagen(red, url, kLimiteDeFotoDeTienda);
    if (!vivo) {
        co_return;
    }
    // Stored even when the image is null, so a failed download shows the broken picture instead of
    // looking as if it were still coming.
    imagenes_[direccion] = foto;
    // The cached answer changes the text from hechoDeFoto, so this refresh rebuilds the box that
    // was waiting for it.
    refrescarDiseno();
}

QWidget* AjustesTiendaTab::fotoDePortada() {
    const AjustesTienda& c = *estado_->cargados();
    const bool subiendo = estado_->subiendoPortada();
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("tienda-portada"));
    panel->setProperty("rol", QStringLiteral("caja-tenida"));
    auto* fila = new QHBoxLayout(panel);
    fila->setContentsMargins(12, 12, 12, 12);
    fila->setSpacing(12);
    // The path has three states: absent for no cover, empty for one waiting to go up, and
    // otherwise the server's path. Only the last can be downloaded.
    const bool pendiente = c.portada && c.portada->isEmpty();
    const std::optional<QImage> foto =
        c.portada && !pendiente ? imagenDe(*c.portada) : std::optional<QImage>();
    // A pending cover gets no glyph, because the cloud mark is laid over the same box just below
    // and the two would overlap.
    QLabel* miniatura = cuadroDeFoto(
        QSize(96, 56), foto, true, pendiente ? std::nullopt : std::optional(Icono::imagen), panel);
    if (pendiente) {
        auto* dentro = new QHBoxLayout(miniatura);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->addWidget(seSubeAlVolver(QStringLiteral("tienda-portada-pendiente")));
    } else if (c.portada) {
        miniatura->setObjectName(QStringLiteral("tienda-portada-foto"));
    }
    fila->addWidget(miniatura, 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    columna->addWidget(etiquetaDeCampo(QStringLiteral("Foto de portada"), panel));
    columna->addWidget(rotulo(QStringLiteral("Va detrás del nombre de tu tienda, con un velo de "
                                             "tu color. Sin foto, la portada es de tu color. "
                                             "Mejor horizontal, de 1600 píxeles de ancho."),
                              panel, "apagado"));
    auto* botones = new FilaQueSeParte(panel);
    QPushButton* subir =
        botonDeSubida(c.portada ? QStringLiteral("Cambiar") : QStringLiteral("Subir foto"),
                      QStringLiteral("tienda-portada-subir"), subiendo, botones);
    connect(subir, &QPushButton::clicked, this, [this] { subirPortada(); });
    botones->agregar(subir);
    // "Quitar" is offered only for a cover that has a server path; a pending one can be replaced
    // but not removed from here.
    if (c.portada && !pendiente) {
        QPushButton* quitar = botonQuitar(QStringLiteral("tienda-portada-quitar"), botones);
        connect(quitar, &QPushButton::clicked, this, [this] { quitarPortada(); });
        botones->agregar(quitar);
    }
    columna->addWidget(botones);
    fila->addLayout(columna, 1);
    return panel;
}

QWidget* AjustesTiendaTab::logo() {
    auto* lugarW = new QWidget;
    auto* lugar = new QVBoxLayout(lugarW);
    lugar->setContentsMargins(0, 0, 0, 0);
    // Left empty here: refrescarDiseno puts the row from filaDelLogo in this place and swaps it on
    // each change.
    lugarDeLogo_ = lugar;
    return seccion(QStringLiteral("Logo"), {lugarW},
                   QStringLiteral("En PNG, mejor con fondo transparente y de 256 × 256 píxeles "
                                  "o más (hasta 2 MB)."),
                   QStringLiteral("tienda-tarjeta-logo"));
}

QWidget* AjustesTiendaTab::filaDelLogo() {
    const AjustesTienda& c = *estado_->cargados();
    const bool subiendo = estado_->subiendoLogo();
    auto* filaW = new QWidget;
    auto* fila = new QHBoxLayout(filaW);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    const bool pendiente = c.logo && c.logo->isEmpty();
    const std::optional<QImage> foto =
        c.logo && !pendiente ? imagenDe(*c.logo) : std::optional<QImage>();
    // Fitted and not cropped, unlike the cover, so the whole logo is seen.
    QLabel* cuadro = cuadroDeFoto(QSize(72, 72), foto, false,
                                  pendiente ? std::nullopt : std::optional(Icono::imagen), filaW);
    if (pendiente) {
        auto* dentro = new QHBoxLayout(cuadro);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->addWidget(seSubeAlVolver(QStringLiteral("tienda-logo-pendiente")));
    } else if (c.logo) {
        cuadro->setObjectName(QStringLiteral("tienda-logo"));
    }
    fila->addWidget(cuadro, 0, Qt::AlignVCenter);
    auto* botones = new FilaQueSeParte(filaW);
    QPushButton* subir =
        botonDeSubida(c.logo ? QStringLiteral("Cambiar") : QStringLiteral("Subir logo (PNG)"),
                      QStringLiteral("tienda-logo-subir"), subiendo, botones);
    connect(subir, &QPushButton::clicked, this, [this] { subirLogo(); });
    botones->agregar(subir);
    if (c.logo && !pendiente) {
        QPushButton* quitar = botonQuitar(QStringLiteral("tienda-logo-quitar"), botones);
        connect(quitar, &QPushButton::clicked, this, [this] { quitarLogo(); });
        botones->agregar(quitar);
    }
    fila->addWidget(botones, 1);
    return filaW;
}

// Brings the tab in line with the state. Each part is summed up in a short text and rebuilt only
// when that text differs from the last one, so calling this often is cheap and leaves unchanged
// widgets alone.
void AjustesTiendaTab::refrescarDiseno() {
    // Needs both the widgets and the settings; calls that come before either are ignored.
    if (!construida_ || !estado_->cargados()) {
        return;
    }
    const EstadoDeTuTienda& e = *estado_;
    const AjustesTienda& c = *e.cargados();
    ayudaDeDiseno_->setText(
        c.publicada
            ? QStringLiteral("Con «Ver» la abres con ese diseño sin cambiarlo. Se cambia al "
                             "guardar.")
            : QStringLiteral("Se cambia al guardar. Cuando la publiques, con «Ver» podrás mirar "
                             "cada uno."));

    // The cards: all of them, or the chosen one ("Clásico" for a key it does not know).
    const bool conVer = c.publicada && c.direccion && !c.direccion->isEmpty();
    // Holds everything the cards depend on. "pop-" is Pop folded with no page to see; unfolding
    // makes it "pop+", and publishing appends the address.
    const QString disenos =
        e.diseno() + (e.disenosDesplegados() ? u'+' : u'-') + (conVer ? *c.direccion : QString());
    if (disenos != hechoDeDisenos_) {
        // Only the change between all the cards and one slides.
        const bool deslizar = desplegadosHechos_ && *desplegadosHechos_ != e.disenosDesplegados();
        // Empty until the first build, so the cards' first appearance does not slide.
        desplegadosHechos_ = e.disenosDesplegados();
        auto* contenido = new QWidget;
        auto* columna = new QVBoxLayout(contenido);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(10);
        const auto& tabla = disenosDeTienda();
        const DisenoDeTienda* elegido = &tabla[0];
        for (const DisenoDeTienda& d : tabla) {
            if (e.diseno() == QLatin1String(d.clave)) {
                elegido = &d;
            }
        }
        for (const DisenoDeTienda& d : tabla) {
            // Compares addresses, which works because elegido points into this same table.
            if (e.disenosDesplegados() || &d == elegido) {
                columna->addWidget(tarjetaDiseno(d));
            }
        }
        static_cast<CajaDeDisenosDeTienda*>(cajaDeDisenos_.data())->poner(contenido, deslizar);
        hechoDeDisenos_ = disenos;
    }
    const AppTheme& tema = AppTheme::of(this);
    desplegar_->setText(e.disenosDesplegados() ? QStringLiteral("Mostrar solo el elegido")
                                               : QStringLiteral("Ver los 8 diseños"));
    desplegar_->setIcon(
        icono(e.disenosDesplegados() ? Icono::flechaArriba : Icono::flechaAbajo, tema.primary));

    // The cover, with "Moderno" only.
    QString portada;
    if (e.diseno() == kModerno) {
        // The picture is asked for only when there is a path, and only under this design, so with
        // another one the cover is not downloaded.
        const bool conFoto = c.portada && !c.portada->isEmpty();
        portada = QStringLiteral("moderno|") + (e.subiendoPortada() ? u'1' : u'0') +
                  hechoDeFoto(c.portada, conFoto ? imagenDe(*c.portada) : std::nullopt);
    }
    // An empty text stands for no panel, and leaving "Moderno" therefore removes it.
    if (portada != hechoDePortada_) {
        portada_ = reemplazarPieza(lugarDePortada_, portada_,
                                   portada.isEmpty() ? nullptr : fotoDePortada());
        hechoDePortada_ = portada;
    }

    // The logo.
    const bool conLogo = c.logo && !c.logo->isEmpty();
    // The leading 1 or 0 makes the start and the end of an upload count as a change, which redraws
    // the button and its spinner.
    const QString logo = (e.subiendoLogo() ? QStringLiteral("1") : QStringLiteral("0")) +
                         hechoDeFoto(c.logo, conLogo ? imagenDe(*c.logo) : std::nullopt);
    if (logo != hechoDeLogo_ || !logo_) {
        logo_ = reemplazarPieza(lugarDeLogo_, logo_, filaDelLogo());
        hechoDeLogo_ = logo;
    }
}

QCoro::Task<void> AjustesTiendaTab::subirLogo() {
    const QString campo = QStringLiteral("logo");
    // Only PNG is offered, in line with the logo section's note.
    const QStringList extensiones{QStringLiteral("png")};
    co_await subirImagen(campo, extensiones);
}

QCoro::Task<void> AjustesTiendaTab::subirPortada() {
    const QString campo = QStringLiteral("portada");
    const QStringList extensiones{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("png"), QStringLiteral("webp")};
    co_await subirImagen(campo, extensiones);
}

QCoro::Task<void> AjustesTiendaTab::quitarLogo() {
    const QString campo = QStringLiteral("logo");
    co_await quitarImagen(campo);
}

QCoro::Task<void> AjustesTiendaTab::quitarPortada() {
    const QString campo = QStringLiteral("portada");
    co_await quitarImagen(campo);
}

QCoro::Task<void> AjustesTiendaTab::subirImagen(QString campo, QStringList extensiones) {
    const QPointer<AjustesTiendaTab> vivo(this);
    if (!servicios_.selector) {
        co_return;
    }
    // A cancelled choice comes back with no value and ends quietly below.
    std::optional<ArchivoElegido> archivo =
        co_await pedirArchivo(this, *servicios_.selector, extensiones);
    if (!vivo || !archivo) {
        co_return;
    }
    QByteArray bytes = std::move(archivo->bytes);
    QString tipo = EstadoDeTuTienda::tipoDeImagen(archivo->extension);
    // The state does the upload and returns the notice; showing it is left to the tab, and only if
    // the tab is still there.
    const std::optional<EstadoDeTuTienda::Aviso> aviso =
        co_await estado_->subirImagen(std::move(campo), std::move(bytes), std::move(tipo));
    if (vivo && aviso) {
        showAppSnack(this, aviso->texto, aviso->esError);
    }
}

QCoro::Task<void> AjustesTiendaTab::quitarImagen(QString campo) {
    const QPointer<AjustesTiendaTab> vivo(this);
    const std::optional<EstadoDeTuTienda::Aviso> aviso =
        co_await estado_->quitarImagen(std::move(campo));
    if (vivo && aviso) {
        showAppSnack(this, aviso->texto, aviso->esError);
    }
}
