/*
 * Turns a product into what its cards show: the text of today's price, the address of a photo, a
 * small label box and a square thumbnail. Measuring and painting a label are static and share one
 * font, so a list can draw labels without creating widgets, and the label widget paints through
 * the same code. The thumbnail starts with a glyph and takes the photo when a coroutine brings it,
 * which may end after the widget is gone.
 */
#include "presentation/screens/productos/piezas_de_producto.h"

#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/miniatura.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kAltoDeEtiqueta = 22;
constexpr int kGlifoDeEtiqueta = 14;
constexpr int kMargenDeEtiqueta = 8;
constexpr int kHuecoDeEtiqueta = 4;

// The caller drops the task, so it runs on by itself while the download lasts. The parameters are
// copies held by the coroutine, and the thumbnail is a QPointer because its card can be deleted
// before the picture arrives.
QCoro::Task<void> traerMiniaturaDeProducto(QPointer<Miniatura> miniatura,
                                           QPointer<QNetworkAccessManager> red, QUrl url) {
    if (!red) {
        co_return;
    }
    const QImage imagen = co_await traerImagen(*red, url, MiniaturaDeProducto::kLimite);
    if (miniatura && !imagen.isNull()) {
        miniatura->ponerImagen(imagen);
    }
}

}  // namespace

QString diaYMes(const QDate& dia) {
    return formatearFecha(dia, u"d 'de' MMMM");
}

QString diaYMes(const QDateTime& dia) {
    return diaYMes(dia.date());
}

QString precioDeHoy(const Producto& producto) {
    if (producto.agotadoAhora()) {
        return QStringLiteral("Agotado");
    }
    // Being sold out was settled first and wins over a promotion. The flag alone is not enough
    // here, since the promotional price and its last day are both dereferenced; with one of them
    // missing the plain price is given.
    if (producto.promoVigente && producto.precioPromo && producto.promoHasta) {
        return dolares(*producto.precioPromo) + QStringLiteral(" hasta el ") +
               diaYMes(*producto.promoHasta) + QStringLiteral(" (antes ") +
               dolares(producto.precio) + u')';
    }
    return dolares(producto.precio);
}

std::optional<QUrl> direccionDeFoto(const QUrl& base, const FotoProducto& foto) {
    if (foto.url.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return enElOrigenDe(base, foto.url);
}

// ---- EtiquetaDeProducto ----

EtiquetaDeProducto::EtiquetaDeProducto(QString texto, Icono glifo, QWidget* parent, bool ambar)
    : QWidget(parent), texto_(std::move(texto)), glifo_(glifo), ambar_(ambar) {
    setAccessibleName(texto_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont EtiquetaDeProducto::fuente(const QFont& base) {
    QFont f = AppTheme::light().textStyle(TextStyle::bodySmall, base);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize EtiquetaDeProducto::medida(const QString& texto, const QFont& base) {
    // With 50 pixels of text the box is 8 * 2 + 14 + 4 + 50 + 2 = 86 wide. The painting takes 26
    // off the left and 8 off the right, which leaves the text 52.
    const QFontMetrics m(fuente(base));
    // Two pixels over the advance: elision measures the text unrounded.
    return {kMargenDeEtiqueta * 2 + kGlifoDeEtiqueta + kHuecoDeEtiqueta +
                m.horizontalAdvance(texto) + 2,
            kAltoDeEtiqueta};
}

QSize EtiquetaDeProducto::sizeHint() const {
    return medida(texto_, font());
}

void EtiquetaDeProducto::pintar(QPainter& p, const QRect& caja, const QString& texto, Icono glifo,
                                bool ambar, const AppTheme& tema, const QFont& base) {
    // The list's delegate goes on drawing with this same painter, so the font, pen and hint set
    // here are undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = tema.onSurface;
    fondo.setAlphaF(0.08);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(caja).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(forma, fondo);
    // The centre of a QRect is a whole pixel: in a box 22 high from 0 it is 10, so the glyph runs
    // from 10 - 7 + 0.5 = 3.5 to 17.5.
    const QRectF lugarDelGlifo(caja.left() + kMargenDeEtiqueta,
                               caja.center().y() - kGlifoDeEtiqueta / 2.0 + 0.5, kGlifoDeEtiqueta,
                               kGlifoDeEtiqueta);
    pintarIcono(p, glifo, lugarDelGlifo, ambar ? QColor(AppColors::kAmbar) : tema.onSurfaceVariant);
    p.setFont(fuente(base));
    p.setPen(tema.onSurfaceVariant);
    const QRect lugarDelTexto = caja.adjusted(
        kMargenDeEtiqueta + kGlifoDeEtiqueta + kHuecoDeEtiqueta, 0, -kMargenDeEtiqueta, 0);
    const QString visible =
        p.fontMetrics().elidedText(texto, Qt::ElideRight, lugarDelTexto.width());
    p.drawText(lugarDelTexto, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, visible);
    p.restore();
}

void EtiquetaDeProducto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, rect(), texto_, glifo_, ambar_, AppTheme::of(this), font());
}

// ---- MiniaturaDeProducto ----

MiniaturaDeProducto::MiniaturaDeProducto(int lado, const std::optional<FotoProducto>& foto,
                                         QNetworkAccessManager* red, const QUrl& base,
                                         QWidget* parent)
    : QWidget(parent) {
    setFixedSize(lado, lado);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    miniatura_ = new Miniatura(lado, Icono::inventario, this);
    capa->addWidget(miniatura_);
    if (foto) {
        direccion_ = direccionDeFoto(base, *foto);
    }
    // Without a network manager the address is still kept, but nothing is fetched and the glyph
    // stays.
    if (direccion_ && red) {
        traerMiniaturaDeProducto(miniatura_, red, *direccion_);
    }
}

bool MiniaturaDeProducto::conImagen() const {
    return miniatura_->conImagen();
}
