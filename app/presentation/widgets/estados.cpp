/*
 * Builds the centred placeholders that a screen shows in place of its content: a failed load with
 * a retry button, an empty result with an optional action, and a thin bar while loading. The first
 * two share one narrow centred column and a wrapping centred label, and they take their colours
 * from the theme. A helper swaps the failure into a stacked layout in place of an earlier page and
 * makes it the current one.
 */
#include "presentation/widgets/estados.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/capa_centrada.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kAncho = 380;

// The centred column of both states: at most 380 wide, in the middle of whatever room the
// parent gives, as tall as its content at the width it gets.
QVBoxLayout* columnaCentrada(QWidget* estado) {
    auto* fuera = new CapaCentrada(estado, kAncho, CapaCentrada::Alto::suyo);
    fuera->setContentsMargins(16, 16, 16, 16);
    // The layout returned belongs to this inner widget. Labels and buttons created with the state
    // as their parent move under it when they are added to that layout.
    auto* columna = new QWidget(estado);
    fuera->addWidget(columna);
    auto* dentro = new QVBoxLayout(columna);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(0);
    return dentro;
}

QLabel* textoCentrado(const QString& texto, QWidget* parent) {
    auto* label = textoPlano(texto, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The empty state's icon: 36 in the primary colour on an 84 × 84 disc of it at 8 %.
class Medallon final : public QWidget {
public:
    Medallon(Icono icono, QWidget* parent) : QWidget(parent), icono_(icono) {
        setFixedSize(84, 84);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The theme is looked up at each paint, while the icons of the labels and buttons below
        // get their colour once, when they are made.
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.primary, 0.08));
        p.drawEllipse(rect());
        // 24 + 36 + 24 makes up the 84 of the disc, so the icon sits in its middle.
        pintarIcono(p, icono_, QRectF(24, 24, 36, 36), tema.primary);
    }

private:
    Icono icono_;
};

}  // namespace

ErrorState::ErrorState(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
    // Without a parent there is no other widget to ask for the theme, so the state passes itself.
    const AppTheme& tema = AppTheme::of(parent ? parent : this);
    auto* columna = columnaCentrada(this);

    auto* figura = new QLabel(this);
    figura->setObjectName(QStringLiteral("error-state-icono"));
    figura->setPixmap(icono(Icono::nubeApagada, tema.error).pixmap(44, 44));
    figura->setAlignment(Qt::AlignCenter);
    columna->addWidget(figura);
    columna->addSpacing(16);

    auto* texto = textoCentrado(message, this);
    texto->setObjectName(QStringLiteral("error-state-mensaje"));
    columna->addWidget(texto);
    columna->addSpacing(20);

    reintentar_ =
        new QPushButton(icono(Icono::refrescar, tema.primary), QStringLiteral("Reintentar"), this);
    reintentar_->setObjectName(QStringLiteral("error-state-reintentar"));
    reintentar_->setProperty("variante", QStringLiteral("outlined"));
    reintentar_->setIconSize(QSize(18, 18));
    // The callback is checked at each click: a state made with an empty one keeps its button,
    // which then does nothing.
    connect(reintentar_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) {
            onRetry();
        }
    });
    columna->addWidget(reintentar_, 0, Qt::AlignHCenter);
}

ErrorState* errorEnPila(QStackedLayout* pila, QWidget* anterior, const QString& mensaje,
                        std::function<void()> reintentar, const QString& clave) {
    if (anterior) {
        // Taken out now but deleted later, because the call may come from a button inside
        // `anterior` whose click handler is still running.
        pila->removeWidget(anterior);
        anterior->deleteLater();
    }
    auto* error = new ErrorState(mensaje, std::move(reintentar), pila->parentWidget());
    error->setObjectName(clave);
    pila->addWidget(error);
    // A stacked layout can only show a page it already holds, so this comes after addWidget().
    pila->setCurrentWidget(error);
    return error;
}

EmptyState::EmptyState(Icono icon, const QString& title, const QString& message,
                       std::optional<QString> actionLabel, std::function<void()> onAction,
                       QWidget* parent)
    : QWidget(parent) {
    const AppTheme& tema = AppTheme::of(parent ? parent : this);
    auto* columna = columnaCentrada(this);

    columna->addWidget(new Medallon(icon, this), 0, Qt::AlignHCenter);
    columna->addSpacing(20);

    auto* titulo = textoCentrado(title, this);
    titulo->setObjectName(QStringLiteral("empty-state-titulo"));
    titulo->setFont(tema.textStyle(TextStyle::titleMedium, font()));
    columna->addWidget(titulo);
    columna->addSpacing(8);

    auto* texto = textoCentrado(message, this);
    texto->setObjectName(QStringLiteral("empty-state-mensaje"));
    texto->setProperty("rol", QStringLiteral("apagado"));
    columna->addWidget(texto);

    // Without a label or a callback the state ends here and `accion_` keeps its null. The
    // connection further down can therefore take the callback as it is, since an empty one doesn't
    // get that far.
    if (!actionLabel || !onAction) {
        return;
    }
    columna->addSpacing(24);
    accion_ = new QPushButton(icono(Icono::mas, tema.onPrimary), *actionLabel, this);
    accion_->setObjectName(QStringLiteral("empty-state-accion"));
    accion_->setProperty("variante", QStringLiteral("filled"));
    accion_->setIconSize(QSize(18, 18));
    connect(accion_, &QPushButton::clicked, this, std::move(onAction));
    columna->addWidget(accion_, 0, Qt::AlignHCenter);
}

QWidget* cargandoCentrado(const QString& clave, QWidget* parent) {
    auto* lugar = new QWidget(parent);
    lugar->setObjectName(clave);
    auto* centro = new QVBoxLayout(lugar);
    auto* giro = new QProgressBar(lugar);
    // An equal minimum and maximum put the bar in its busy state, which moves without showing a
    // percentage.
    giro->setRange(0, 0);
    giro->setTextVisible(false);
    giro->setFixedSize(160, 4);
    centro->addStretch();
    centro->addWidget(giro, 0, Qt::AlignHCenter);
    centro->addStretch(2);
    return lugar;
}
