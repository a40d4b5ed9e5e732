/*
 * Builds a clickable card from one row (picture, text column, the caller's piece, radio mark) and
 * paints the frame behind it. The child widgets only show things, so a press on them lands on the
 * card itself. Both size methods ask the layout, because a plain button knows nothing of the row
 * inside it. Whether the card is chosen is settled in the constructor, which picks the picture's
 * colour and the mark from it; painting reads it again for the border.
 */
#include "presentation/widgets/tarjeta_de_eleccion.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

TarjetaDeEleccion::TarjetaDeEleccion(Icono glifo, const QString& nombre, const QString& explicacion,
                                     bool elegida, QWidget* alFinal, QWidget* parent)
    : QAbstractButton(parent), elegida_(elegida) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(nombre);
    // A button keeps at least its wide hint; this card wraps its text to the width it gets.
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(16, 14, 16, 14);
    fila->setSpacing(14);
    auto* imagen = new QLabel(this);
    imagen->setPixmap(icono(glifo, elegida ? tema.primary : tema.onSurfaceVariant).pixmap(28, 28));
    fila->addWidget(imagen, 0, Qt::AlignTop);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    columna->addWidget(etiquetaDeCampo(nombre, this));
    columna->addWidget(rotulo(explicacion, this, "apagado"));
    fila->addLayout(columna, 1);
    auto* marca = new QRadioButton(this);
    marca->setChecked(elegida);
    // The card itself takes the focus, so Tab does not stop a second time at the mark inside it.
    marca->setFocusPolicy(Qt::NoFocus);
    // This has to run before `alFinal` is adopted: the children found here let the mouse through
    // to the card, while a piece added afterwards keeps its own clicks.
    for (QWidget* hijo : findChildren<QWidget*>()) {
        hijo->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (alFinal) {
        alFinal->setParent(this);
        fila->addWidget(alFinal, 0, Qt::AlignVCenter);
    }
    fila->addWidget(marca, 0, Qt::AlignVCenter);
}

QSize TarjetaDeEleccion::sizeHint() const {
    return layout()->sizeHint();
}

int TarjetaDeEleccion::heightForWidth(int ancho) const {
    return layout()->totalHeightForWidth(ancho);
}

void TarjetaDeEleccion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& tema = AppTheme::of(this);
    const double grosor = elegida_ ? 2.0 : 1.0;
    p.setPen(QPen(elegida_ ? tema.primary : tema.line, grosor));
    p.setBrush(tema.surface);
    // A pen straddles its path, so the frame is inset by half its width: 1 pixel for the chosen
    // card's 2, half a pixel for the others. Without it the outer half would be clipped.
    const double medio = grosor / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(medio, medio, -medio, -medio), 12, 12);
    if (hasFocus() && conTeclado_) {
        p.setPen(QPen(tema.primary, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 9, 9);
    }
}

void TarjetaDeEleccion::focusInEvent(QFocusEvent* event) {
    // Focus gained by a click leaves this false, so the dashed ring shows just for someone moving
    // with Tab.
    conTeclado_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}
