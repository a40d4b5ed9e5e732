/*
 * Keeps a button in its parent's bottom right corner without a layout, by filtering the parent's
 * events and working out its own geometry again after each one that may move the corner or cover
 * the button.
 */
#include "presentation/widgets/boton_flotante.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/iconos.h"

#include <QEvent>

BotonFlotante::BotonFlotante(Icono glifo, const QString& texto, const QString& clave,
                             QWidget* parent)
    : QPushButton(texto, parent) {
    setObjectName(clave);
    setProperty("variante", QStringLiteral("filled"));
    setIcon(icono(glifo, AppTheme::of(parent).onPrimary));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    parent->installEventFilter(this);
    colocar();
}

bool BotonFlotante::eventFilter(QObject* vigilado, QEvent* evento) {
    if (vigilado == parentWidget() &&
        (evento->type() == QEvent::Resize || evento->type() == QEvent::Show ||
         evento->type() == QEvent::ChildAdded || evento->type() == QEvent::LayoutRequest)) {
        colocar();
    }
    return QPushButton::eventFilter(vigilado, evento);
}

void BotonFlotante::changeEvent(QEvent* evento) {
    QPushButton::changeEvent(evento);
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange) {
        colocar();
    }
}

void BotonFlotante::colocar() {
    QWidget* padre = parentWidget();
    if (!padre) {
        return;
    }
    // Never smaller than 112 by 48: in a parent of 400 by 600, a hint of 100 by 40 lands at x 272,
    // y 536.
    const QSize t = sizeHint().expandedTo(QSize(112, 48));
    setGeometry(padre->width() - t.width() - 16, padre->height() - t.height() - 16, t.width(),
                t.height());
    // A sibling added later would otherwise be stacked over the button.
    raise();
}
