#include "presentation/widgets/retirar.h"

#include "presentation/widgets/lugar_del_foco.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

// Hiding the focus widget would hand the focus to the next one in the window's chain (and a
// scrolling view around that one would jump to it). The focus is let go first instead, and
// given to the piece's successor once one shows: at once when the caller has it, else on the
// next turn of the event loop.
std::optional<LugarDelFoco> soltarElFoco(QWidget* pieza) {
    QWidget* foco = pieza->window()->focusWidget();
    if (!foco || (foco != pieza && !pieza->isAncestorOf(foco))) {
        return std::nullopt;
    }
    LugarDelFoco lugar(foco);
    foco->clearFocus();
    if (QWidget* padre = pieza->parentWidget()) {
        QTimer::singleShot(0, padre, [padre, lugar] {
            if (!padre->window()->focusWidget()) {
                lugar.devolver();
            }
        });
    }
    return lugar;
}

std::optional<LugarDelFoco> quitar(QWidget* pieza, bool dentro) {
    if (!pieza) {
        return std::nullopt;
    }
    std::optional<LugarDelFoco> lugar = soltarElFoco(pieza);
    pieza->hide();
    if (!dentro) {
        pieza->setParent(nullptr);
    }
    pieza->deleteLater();
    return lugar;
}

}  // namespace

void retirar(QWidget* pieza) {
    quitar(pieza, false);
}

void retirarDentro(QWidget* pieza) {
    quitar(pieza, true);
}

QWidget* reemplazarPieza(QBoxLayout* lugar, QWidget* anterior, QWidget* nueva,
                         QAbstractScrollArea* desplazable) {
    QScrollBar* barra = desplazable ? desplazable->verticalScrollBar() : nullptr;
    const int desplazado = barra ? barra->value() : 0;
    std::optional<LugarDelFoco> foco;
    if (anterior) {
        lugar->removeWidget(anterior);
        foco = quitar(anterior, false);
    }
    if (!nueva) {
        return nullptr;
    }
    lugar->addWidget(nueva);
    // At once rather than on the layout's next turn, so that what shows matches its holder.
    nueva->show();
    if (foco && !nueva->window()->focusWidget()) {
        foco->devolver();
    }
    if (desplazado > 0) {
        QTimer::singleShot(0, barra, [barra, desplazado] { barra->setValue(desplazado); });
    }
    return nueva;
}
