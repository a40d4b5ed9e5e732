#include "presentation/widgets/pestanas.h"

#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

#include <utility>

QTabBar* barraDePestanas(const QString& clave) {
    auto* barra = new QTabBar;
    barra->setObjectName(clave);
    barra->setDrawBase(false);
    barra->setDocumentMode(true);
    return barra;
}

QTabBar* barraDePestanasAlInicio(const QString& clave, QVBoxLayout* columna) {
    QTabBar* barra = barraDePestanas(clave);
    barra->setExpanding(false);
    barra->setElideMode(Qt::ElideNone);
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(barra);
    fila->addStretch();
    columna->addLayout(fila);
    return barra;
}

ContenidoDePestanas::ContenidoDePestanas(QTabBar* barra, QVBoxLayout* columna,
                                         std::function<QWidget*(int)> construir, QWidget* pagina)
    : QObject(pagina), barra_(barra), construir_(std::move(construir)) {
    auto* linea = new QFrame(pagina);
    linea->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(linea);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_, 1);
    connect(barra_, &QTabBar::currentChanged, this, &ContenidoDePestanas::mostrar);
}

void ContenidoDePestanas::poner(const QList<Opcion>& pestanas, int actual) {
    {
        const QSignalBlocker callada(barra_);
        while (barra_->count() > 0) {
            barra_->removeTab(0);
        }
        for (const Opcion& pestana : pestanas) {
            const int i = barra_->addTab(pestana.etiqueta);
            if (!pestana.clave.isEmpty()) {
                barra_->setTabData(i, pestana.clave);
            }
        }
        barra_->setCurrentIndex(actual);
    }
    // A bar out of view (its page still loading) asks for no new layout when its tabs change,
    // and a look at its size before it shows clears what would ask for one then: its row kept
    // the height it had without tabs, none.
    barra_->updateGeometry();
    mostrar(actual);
}

void ContenidoDePestanas::mostrar(int indice) {
    if (contenido_) {
        // Out of view at once, deleted later: a click inside it may have led here.
        retirar(contenido_);
    }
    if (indice < 0 || indice >= barra_->count()) {
        return;
    }
    contenido_ = construir_(indice);
    lugar_->addWidget(contenido_, 1);
    contenido_->show();
}

bool DeslizarPestanas::girar(QWheelEvent* evento) {
    const QPoint giro = evento->angleDelta();
    if (!barra_ || std::abs(giro.x()) <= std::abs(giro.y())) {
        return false;
    }
    evento->accept();
    const bool nuevo = evento->phase() == Qt::ScrollBegin ||
                       evento->timestamp() - ultimoGiro_ > quint64(kFinDelGestoMs);
    ultimoGiro_ = evento->timestamp();
    if (nuevo) {
        deslizado_ = 0;
        gestoUsado_ = false;
    }
    if (gestoUsado_) {
        return true;
    }
    deslizado_ += giro.x();
    if (std::abs(deslizado_) < kDeslizamiento) {
        return true;
    }
    // Content pushed to the left brings the tab on the right.
    const int destino = barra_->currentIndex() + (deslizado_ < 0 ? 1 : -1);
    gestoUsado_ = true;
    if (destino >= 0 && destino < barra_->count()) {
        barra_->setCurrentIndex(destino);
    }
    return true;
}
