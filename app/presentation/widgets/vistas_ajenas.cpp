#include "presentation/widgets/vistas_ajenas.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// Shows or hides a place with the card in it, so that a card that hides itself leaves no gap.
class LugarQueSigue final : public QObject {
public:
    explicit LugarQueSigue(QWidget* lugar) : QObject(lugar), lugar_(lugar) {}

protected:
    bool eventFilter(QObject* vigilado, QEvent* event) override {
        if (event->type() == QEvent::HideToParent) {
            lugar_->hide();
        } else if (event->type() == QEvent::ShowToParent) {
            lugar_->show();
        }
        return QObject::eventFilter(vigilado, event);
    }

private:
    QWidget* lugar_;
};

}  // namespace

void llenarLugar(const VistasAjenas& vistas, const QString& nombre, QWidget* lugar) {
    QWidget* vista = vistas ? vistas(nombre, lugar) : nullptr;
    if (!vista) {
        // An empty place takes no room, not even the spacing around it.
        lugar->hide();
        return;
    }
    auto* columna = new QVBoxLayout(lugar);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(vista);
    vista->installEventFilter(new LugarQueSigue(lugar));
    if (vista->isHidden()) {
        lugar->hide();
    }
}

QWidget* lugarVacio(const QString& nombre, QWidget* parent) {
    auto* lugar = new QWidget(parent);
    lugar->setObjectName(QStringLiteral("lugar:") + nombre);
    return lugar;
}
