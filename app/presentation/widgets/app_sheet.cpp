#include "presentation/widgets/app_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/widgets/esperar_dialogo.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int kMargenDelDialogo = 24;
constexpr qreal kRadioInferior = 24;
constexpr qreal kRadioDelDialogo = 28;
// The drag handle: a short bar centred near the top edge, and the room it takes.
constexpr QSizeF kAsa(32, 4);
constexpr int kAlturaDelAsa = 22;

// The shade over the page; a click on it (outside the sheet) dismisses a dismissible sheet.
class Velo final : public QWidget {
public:
    explicit Velo(QWidget* ventana) : QWidget(ventana) {
        setObjectName(QStringLiteral("app-sheet-velo"));
        setGeometry(ventana->rect());
    }
    QPointer<QDialog> hoja;
    bool descartable = true;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 82)); }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (descartable && hoja) {
            hoja->reject();
        }
    }
};

// The sheet's column: once what it holds wants another size, `alCambiar` runs on the next turn
// of the event loop. Showing or hiding a child lays the layouts out at once, without the
// layout request a sheet could wait for.
class ColumnaDeLaHoja final : public QVBoxLayout {
public:
    ColumnaDeLaHoja(QWidget* hoja, std::function<void()> alCambiar)
        : QVBoxLayout(hoja), alCambiar_(std::move(alCambiar)) {}

    void invalidate() override {
        QVBoxLayout::invalidate();
        if (pendiente_ || !parentWidget()) {
            return;
        }
        pendiente_ = true;
        QTimer::singleShot(0, parentWidget(), [this] {
            pendiente_ = false;
            alCambiar_();
        });
    }

private:
    std::function<void()> alCambiar_;
    bool pendiente_ = false;
};

}  // namespace

AppSheet::AppSheet(QWidget* host, QWidget* content, SheetOptions options)
    : QDialog(nullptr), ventana_(host->window()), contenido_(content), opciones_(options) {
    auto* velo = new Velo(ventana_);
    velo->hoja = this;
    velo->descartable = opciones_.dismissible;
    velo_ = velo;
    setParent(velo_);
    // A child widget, not a window of its own: it draws inside the page like the sheets of a
    // phone do, and goes with the window.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("app-sheet"));
    // A click that nothing inside takes (a label, a row's blank) stops here: the shade
    // behind would take it as a click outside.
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* columna = new ColumnaDeLaHoja(this, [this] {
        if (velo_->isVisible()) {
            colocar();
        }
    });
    columna->setContentsMargins(0, 0, 0, 0);
    if (contenido_) {
        columna->addWidget(contenido_);
    }
    velo_->hide();
    ventana_->installEventFilter(this);

    connect(this, &QDialog::finished, velo_, [velo = velo_] {
        velo->hide();
        velo->deleteLater();
    });
}

QCoro::Task<int> AppSheet::abrir() {
    if (QWidget* foco = QApplication::focusWidget(); foco && !isAncestorOf(foco)) {
        focoAlAbrir_ = LugarDelFoco(foco);
    }
    marcarPrincipal();
    colocar();
    velo_->show();
    velo_->raise();
    show();
    if (QWidget* primero = contenido_ ? contenido_->nextInFocusChain() : nullptr;
        primero && isAncestorOf(primero)) {
        primero->setFocus(Qt::PopupFocusReason);
    } else {
        setFocus(Qt::PopupFocusReason);
    }
    const int resultado = co_await FinDelDialogo(this);
    co_return resultado;
}

void AppSheet::marcarPrincipal() {
    const QList<QPushButton*> botones = findChildren<QPushButton*>();
    if (std::any_of(botones.begin(), botones.end(),
                    [](QPushButton* b) { return b->isDefault(); })) {
        return;
    }
    const auto principal = std::find_if(botones.begin(), botones.end(), [](QPushButton* b) {
        const QString variante = b->property("variante").toString();
        return variante == u"filled" || variante == u"peligro";
    });
    if (principal != botones.end()) {
        (*principal)->setDefault(true);
    } else if (botones.size() == 1) {
        botones.front()->setDefault(true);
    }
}

void AppSheet::colocar() {
    const QRect todo = ventana_->rect();
    velo_->setGeometry(todo);
    inferior_ = ResponsiveContext::isMobile(ventana_);
    layout()->setContentsMargins(0, inferior_ && opciones_.dragHandle ? kAlturaDelAsa : 0, 0, 0);
    if (inferior_) {
        const int tope = int(todo.height() * opciones_.mobileHeightFactor);
        int alto = tope;
        if (opciones_.fitContent) {
            const int deseado =
                hasHeightForWidth() ? heightForWidth(todo.width()) : sizeHint().height();
            alto = std::min(tope, deseado);
        }
        setGeometry(0, todo.height() - alto, todo.width(), alto);
    } else {
        const int ancho = std::min(opciones_.maxWidth, todo.width() - 2 * kMargenDelDialogo);
        const int deseado = hasHeightForWidth() ? heightForWidth(ancho) : sizeHint().height();
        const int alto =
            std::min({deseado, opciones_.maxHeight, todo.height() - 2 * kMargenDelDialogo});
        setGeometry((todo.width() - ancho) / 2, (todo.height() - alto) / 2, ancho, alto);
    }
    update();
}

void AppSheet::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(ventana_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    if (inferior_) {
        // Round at the top only: the bottom edge lies on the window's.
        forma.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kRadioInferior), kRadioInferior,
                             kRadioInferior);
    } else {
        forma.addRoundedRect(QRectF(rect()), kRadioDelDialogo, kRadioDelDialogo);
    }
    p.fillPath(forma, tema.surface);
    if (inferior_ && opciones_.dragHandle) {
        const QRectF asa(QPointF((width() - kAsa.width()) / 2, (kAlturaDelAsa - kAsa.height()) / 2),
                         kAsa);
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.onSurfaceVariant, 0.4));
        p.drawRoundedRect(asa, kAsa.height() / 2, kAsa.height() / 2);
    }
}

void AppSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !opciones_.dismissible) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AppSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Before Qt hands the focus inside to the next control of the window's chain.
    QWidget* foco = QApplication::focusWidget();
    if (!event->spontaneous() && (!foco || isAncestorOf(foco))) {
        focoAlAbrir_.devolver();
    }
}

bool AppSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ventana_ && event->type() == QEvent::Resize && velo_->isVisible()) {
        colocar();
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The code of a form closed by its own cross or "Cancelar"; a dismissal is QDialog::Rejected.
constexpr int kFormularioCerrado = 2;

}  // namespace

void terminarHojaDeFormulario(QWidget* contenido, bool si) {
    for (QWidget* w = contenido; w; w = w->parentWidget()) {
        if (auto* hoja = qobject_cast<AppSheet*>(w)) {
            hoja->done(si ? QDialog::Accepted : kFormularioCerrado);
            return;
        }
    }
}

QCoro::Task<std::optional<bool>> abrirHojaDeFormulario(AppSheet* hoja) {
    const int fin = co_await hoja->abrir();
    if (fin == QDialog::Accepted) {
        co_return true;
    }
    if (fin == kFormularioCerrado) {
        co_return false;
    }
    co_return std::nullopt;
}
