/*
 * Finds the widget that layers should cover and keeps a layer fitted over it. The root is marked
 * by a dynamic property on the widget itself, so the search only has to climb the parents and read
 * it. cubrirCon fits the layer once and leaves an event filter to repeat that as the host changes.
 */
#include "presentation/widgets/capa_completa.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

constexpr const char* kRaizDeNavegacion = "raizDeNavegacion";

// Keeps its layer over its host: the host's size, on top of the host's children.
class Cobertura : public QObject {
public:
    // Owned by the layer, so the filter goes when the layer does.
    Cobertura(QWidget* sobre, QWidget* capa) : QObject(capa), sobre_(sobre), capa_(capa) {
        sobre->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* visto, QEvent* evento) override {
        if (visto == sobre_ && capa_) {
            if (evento->type() == QEvent::Resize) {
                capa_->setGeometry(sobre_->rect());
            } else if (evento->type() == QEvent::ChildAdded) {
                capa_->raise();
            }
        }
        // The host still gets its events; the filter only watches.
        return false;
    }

private:
    QPointer<QWidget> sobre_;
    QPointer<QWidget> capa_;
};

}  // namespace

void marcarRaizDeNavegacion(QWidget* raiz) {
    raiz->setProperty(kRaizDeNavegacion, true);
}

QWidget* raizDeNavegacion(QWidget* desde) {
    QWidget* raiz = nullptr;
    for (QWidget* w = desde; w; w = w->parentWidget()) {
        // The climb goes on after a match, so a mark further out replaces an inner one. It ends at
        // the window, because a dialog's parent can lie in another window.
        if (w->property(kRaizDeNavegacion).toBool()) {
            raiz = w;
        }
        if (w->isWindow()) {
            return raiz ? raiz : w;
        }
    }
    return raiz;
}

void cubrirCon(QWidget* sobre, QWidget* capa) {
    capa->setParent(sobre);
    capa->setGeometry(sobre->rect());
    new Cobertura(sobre, capa);
    capa->raise();
    capa->show();
}
