/*
 * Floats a single message bar at the foot of a window and takes it away when its time is up. A
 * call finds the window's host, or makes it, and the host drops the old bar, builds a new one,
 * places it and starts the timer that hides it. The host also watches the window's events, so the
 * bar keeps its place on a resize and stays above widgets added later.
 */
#include "presentation/widgets/app_snack.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargen = 16;
constexpr int kAnchoMaximo = 640;
// The constructor gives the host this name and `of` searches by it; the two must match, or each
// call would make another host.
const QString kHost = QStringLiteral("app-snack-host");

}  // namespace

AppSnackBar::AppSnackBar(const QString& message, bool isError, QWidget* window)
    : QWidget(window), error_(isError) {
    setObjectName(QStringLiteral("app-snack"));
    const AppTheme& tema = AppTheme::of(window);
    fondo_ = isError ? tema.error : QColor(0x1F2430);
    const QColor primerPlano = isError ? tema.onError : QColor(Qt::white);

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(16, 14, 16, 14);
    fila->setSpacing(12);
    auto* figura = new QLabel(this);
    figura->setObjectName(QStringLiteral("app-snack-icono"));
    figura->setPixmap(
        icono(isError ? Icono::errorContorno : Icono::checkCirculo, primerPlano).pixmap(20, 20));
    figura->setFixedSize(20, 20);
    fila->addWidget(figura, 0, Qt::AlignTop);

    texto_ = textoPlano(message, this);
    texto_->setObjectName(QStringLiteral("app-snack-mensaje"));
    texto_->setWordWrap(true);
    QPalette paleta = texto_->palette();
    paleta.setColor(QPalette::WindowText, primerPlano);
    texto_->setPalette(paleta);
    fila->addWidget(texto_, 1);
}

QString AppSnackBar::message() const {
    return texto_->text();
}

void AppSnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(forma, fondo_);
}

AppSnackHost* AppSnackHost::of(QWidget* context) {
    QWidget* ventana = context->window();
    if (auto* host = ventana->findChild<AppSnackHost*>(kHost, Qt::FindDirectChildrenOnly)) {
        return host;
    }
    return new AppSnackHost(ventana);
}

AppSnackHost::AppSnackHost(QWidget* window)
    : QObject(window),
      ventana_(window),
      sistema_(std::make_unique<SystemClock>()),
      clock_(sistema_.get()) {
    setObjectName(kHost);
    ventana_->installEventFilter(this);
}

void AppSnackHost::setClock(Clock* clock) {
    clock_ = clock ? clock : sistema_.get();
}

// Hiding first also cancels the earlier bar's timer, which would otherwise cut the new bar short.
void AppSnackHost::show(const QString& message, bool isError, std::chrono::milliseconds duracion) {
    hide();
    actual_ = new AppSnackBar(message, isError, ventana_);
    colocar();
    actual_->show();
    actual_->raise();
    vence_ = clock_->singleShot(duracion, this, [this] { hide(); });
}

// The pointer is cleared at once, so `current` gives nothing even while the old bar still waits
// for its deletion.
void AppSnackHost::hide() {
    vence_.cancel();
    if (actual_) {
        actual_->hide();
        actual_->deleteLater();
        actual_ = nullptr;
    }
}

void AppSnackHost::colocar() {
    if (!actual_) {
        return;
    }
    // A window 800 wide gives min(768, 640) = 640, placed at x = 80; one 400 wide gives 368,
    // placed at x = 16.
    const int ancho = std::min(ventana_->width() - 2 * kMargen, kAnchoMaximo);
    // The message wraps, so the height depends on the width; the size hint serves when the layout
    // reports no such height.
    const int alto = actual_->heightForWidth(ancho) > 0 ? actual_->heightForWidth(ancho)
                                                        : actual_->sizeHint().height();
    actual_->setGeometry((ventana_->width() - ancho) / 2, ventana_->height() - kMargen - alto,
                         ancho, alto);
}

bool AppSnackHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ventana_ && event->type() == QEvent::Resize) {
        colocar();
    } else if (watched == ventana_ && event->type() == QEvent::ChildAdded && actual_) {
        // A page added after the bar would cover it.
        actual_->raise();
    }
    return QObject::eventFilter(watched, event);
}

void showAppSnack(QWidget* context, const QString& message, bool isError,
                  std::chrono::milliseconds duracion) {
    AppSnackHost::of(context)->show(message, isError, duracion);
}

void hideAppSnack(QWidget* context) {
    AppSnackHost::of(context)->hide();
}
