/*
 * Shows one picture on a dark full page, with zoom, dragging and a button to save it. The canvas
 * keeps a zoom relative to the fitted size and an offset from the centre; the drawn rectangle is
 * derived from both, and changes of zoom, offset or widget size pass through `limitar`. The viewer
 * adds the bar and saves the received bytes, not the decoded picture. `verFoto` wraps the viewer
 * in a dialog and joins its closing signal to it.
 */
#include "presentation/widgets/visor_de_foto.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"

#include <QBuffer>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Read from memory: the bytes never pass through a file. The EXIF turn is applied, as a
// photo from a phone expects.
QImage imagenDeMemoria(const QByteArray& bytes) {
    QBuffer lectura;
    lectura.setData(bytes);
    lectura.open(QIODevice::ReadOnly);
    QImageReader lector(&lectura);
    lector.setAutoTransform(true);
    // Bytes that cannot be decoded give a null image, which the viewer turns into an error text.
    return lector.read();
}

const QColor kFondoDelVisor(AppColors::kFondoDeVisor);
const QColor kTintaDelVisor(AppColors::kTintaDeVisor);

}  // namespace

LienzoDeFoto::LienzoDeFoto(QImage imagen, QWidget* parent, double zoomMaximo)
    : QWidget(parent), imagen_(std::move(imagen)), zoomMaximo_(zoomMaximo) {
    setObjectName(QStringLiteral("visor-foto-lienzo"));
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// For a canvas among other content: without the focus, the wheel is left to whatever surrounds it.
void LienzoDeFoto::ruedaSoloConFoco() {
    ruedaSoloConFoco_ = true;
    setFocusPolicy(Qt::StrongFocus);
}

// The smaller ratio makes the whole picture fit: 4000 by 3000 in a page of 800 by 800 gives 0.2,
// so 800 by 600. A small picture is enlarged likewise. The 1.0 avoids dividing by zero for a null
// image.
double LienzoDeFoto::escalaAjustada() const {
    if (imagen_.isNull() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min(double(width()) / imagen_.width(), double(height()) / imagen_.height());
}

QRectF LienzoDeFoto::rectangulo() const {
    const double escala = escalaAjustada() * zoom_;
    const QSizeF tamano(imagen_.width() * escala, imagen_.height() * escala);
    const QPointF centro = QRectF(rect()).center() + desplazamiento_;
    return QRectF(centro.x() - tamano.width() / 2, centro.y() - tamano.height() / 2, tamano.width(),
                  tamano.height());
}

void LienzoDeFoto::limitar() {
    const QRectF r = rectangulo();
    // Along each side, a picture narrower than the page stays centred; a wider one may move
    // until its edge meets the page's.
    const double holguraX = std::max(0.0, (r.width() - width()) / 2);
    const double holguraY = std::max(0.0, (r.height() - height()) / 2);
    desplazamiento_.setX(std::clamp(desplazamiento_.x(), -holguraX, holguraX));
    desplazamiento_.setY(std::clamp(desplazamiento_.y(), -holguraY, holguraY));
}

void LienzoDeFoto::acercar(double factor, QPointF alrededor) {
    // A zoom of 1 is the fitted picture, so zooming out stops there.
    const double nuevo = std::clamp(zoom_ * factor, 1.0, zoomMaximo_);
    if (nuevo == zoom_) {
        return;
    }
    // The point under the pointer stays where it is.
    const QPointF centro = QRectF(rect()).center() + desplazamiento_;
    // With the centre at 400 and the pointer at 500, doubling the zoom puts the centre at 300:
    // what was 100 to its right is now 200 to its right, still at 500.
    const QPointF nuevoCentro = alrededor - (alrededor - centro) * (nuevo / zoom_);
    zoom_ = nuevo;
    desplazamiento_ = nuevoCentro - QRectF(rect()).center();
    // Near an edge this may shift the point under the pointer, as covering the page comes first.
    limitar();
    update();
}

void LienzoDeFoto::mover(QPointF delta) {
    desplazamiento_ += delta;
    limitar();
    update();
}

void LienzoDeFoto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kFondoDelVisor);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rectangulo(), imagen_);
    // The ring tells that the wheel will zoom here, so it is drawn just in the mode where that
    // depends on the focus.
    if (ruedaSoloConFoco_ && hasFocus()) {
        p.setPen(QPen(AppTheme::of(this).primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void LienzoDeFoto::wheelEvent(QWheelEvent* evento) {
    if (ruedaSoloConFoco_ && !hasFocus()) {
        // An ignored wheel event goes on to the parent, so a page around the canvas keeps
        // scrolling.
        evento->ignore();
        return;
    }
    const int giro = evento->angleDelta().y();
    if (giro != 0) {
        // One notch of the wheel (120) is about a fifth more.
        acercar(std::pow(1.0015, giro), evento->position());
    }
    evento->accept();
}

void LienzoDeFoto::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        arrastre_ = evento->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void LienzoDeFoto::mouseMoveEvent(QMouseEvent* evento) {
    if (arrastre_) {
        const QPointF ahora = evento->position();
        // Each move adds just the step since the last one. Past the limit the extra steps are
        // lost, so the picture answers at once when the hand turns back.
        mover(ahora - *arrastre_);
        arrastre_ = ahora;
    }
}

void LienzoDeFoto::mouseReleaseEvent(QMouseEvent*) {
    arrastre_.reset();
    setCursor(Qt::OpenHandCursor);
}

void LienzoDeFoto::resizeEvent(QResizeEvent*) {
    // The fitted scale changes with the size, so an offset that was allowed before may now leave a
    // gap.
    limitar();
}

void LienzoDeFoto::focusInEvent(QFocusEvent* evento) {
    QWidget::focusInEvent(evento);
    update();
}

void LienzoDeFoto::focusOutEvent(QFocusEvent* evento) {
    QWidget::focusOutEvent(evento);
    update();
}

VisorDeFoto::VisorDeFoto(FotoParaVer foto, GuardarArchivo& guardarArchivo, QWidget* parent)
    : QWidget(parent), foto_(std::move(foto)), guardarArchivo_(guardarArchivo) {
    setObjectName(QStringLiteral("visor-foto"));
    // Light text on the black page whatever the theme.
    setProperty("rol", QStringLiteral("visor-oscuro"));

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("visor-foto-barra"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(8, 4, 8, 4);
    fila->setSpacing(8);
    QToolButton* cerrar = botonDeIcono(Icono::izquierda, QStringLiteral("Cerrar"),
                                       QStringLiteral("visor-foto-cerrar"), barra, kTintaDelVisor);
    connect(cerrar, &QToolButton::clicked, this, &VisorDeFoto::cerrado);
    auto* titulo = new TituloRecortado(foto_.titulo, barra);
    titulo->setObjectName(QStringLiteral("visor-foto-titulo"));
    // A long title gets the room left between the buttons instead of widening the bar.
    titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    guardar_ = botonDeIcono(Icono::descargar, QStringLiteral("Guardar"),
                            QStringLiteral("visor-foto-guardar"), barra, kTintaDelVisor);
    connect(guardar_, &QToolButton::clicked, this, [this] { guardar(); });
    fila->addWidget(cerrar);
    fila->addWidget(titulo, 1);
    fila->addWidget(guardar_);
    columna->addWidget(barra);

    const QImage imagen = imagenDeMemoria(foto_.bytes);
    if (!imagen.isNull()) {
        lienzo_ = new LienzoDeFoto(imagen, this);
        // The picture takes the keyboard first, so the bar's buttons show no focus ring.
        lienzo_->setFocusPolicy(Qt::StrongFocus);
        // Focus given to the viewer as a whole lands on the picture.
        setFocusProxy(lienzo_);
        columna->addWidget(lienzo_, 1);
    } else {
        auto* error = textoPlano(QStringLiteral("No se pudo mostrar la imagen."), this);
        error->setObjectName(QStringLiteral("visor-foto-error"));
        error->setAlignment(Qt::AlignCenter);
        columna->addWidget(error, 1);
    }
}

void VisorDeFoto::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kFondoDelVisor);
}

QCoro::Task<void> VisorDeFoto::guardar() {
    // A second click during a save does nothing; the disabled button shows it too.
    if (ocupado_) {
        co_return;
    }
    const QPointer<VisorDeFoto> vivo(this);
    ocupado_ = true;
    guardar_->setEnabled(false);
    // These copies live in the coroutine, so the save can go on with them if the viewer is closed
    // meanwhile.
    const QByteArray bytes = foto_.bytes;
    const QString extension = foto_.extension;
    const QString nombre = foto_.nombre;
    const QString titulo = foto_.tituloDeGuardar;
    // Three outcomes: empty when the save threw, which shows the failure; true, which shows the
    // success; and false, which shows no message.
    std::optional<bool> guardado;
    try {
        guardado = co_await guardarArchivo_.guardar(bytes, extension, nombre, titulo);
    } catch (const std::exception& e) {
        qCWarning(lcStorage) << "La imagen no se guardó:" << e.what();
    }
    // The wait may outlast the viewer; from here on its members are used again.
    if (!vivo) {
        co_return;
    }
    if (!guardado) {
        showAppSnack(this, foto_.fallida, true);
    } else if (*guardado) {
        showAppSnack(this, foto_.guardada);
    }
    ocupado_ = false;
    guardar_->setEnabled(true);
}

QCoro::Task<void> verFoto(QWidget* sobre, FotoParaVer foto, GuardarArchivo& guardarArchivo) {
    // Copied first, because the next line moves the photo into the viewer.
    const QString titulo = foto.titulo;
    auto* visor = new VisorDeFoto(std::move(foto), guardarArchivo);
    QDialog* pagina =
        nuevaPaginaCompleta(sobre, visor, QStringLiteral("visor-foto-pagina"), titulo);
    QObject::connect(visor, &VisorDeFoto::cerrado, pagina, &QDialog::accept);
    // There is no canvas when the picture could not be decoded.
    if (visor->lienzo()) {
        visor->lienzo()->setFocus();
    }
    co_await abrirPaginaCompleta(pagina);
}
