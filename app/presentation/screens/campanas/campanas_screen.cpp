/*
 * Puts a tab bar over one content area and hands both tabs the same holder, so that a single load,
 * started once the event loop runs, serves the two.
 */
#include "presentation/screens/campanas/campanas_screen.h"

#include "presentation/providers/campanas_provider.h"
#include "presentation/screens/campanas/areas_tab.h"
#include "presentation/screens/campanas/envios_tab.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"

#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

CampanasScreen::CampanasScreen(CampanasProvider& campanas, FileSelector* selector, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("campanas"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    barra_ = barraDePestanasAlInicio(QStringLiteral("campanas-pestanas"), columna);

    // The factory and the timer below can run after the holder is gone. This pointer then reads
    // null, where the plain reference would dangle.
    const QPointer<CampanasProvider> fuente(&campanas);
    contenidos_ = new ContenidoDePestanas(
        barra_, columna,
        [fuente, selector](int indice) -> QWidget* {
            if (!fuente) {
                return new QWidget;
            }
            // The index follows the order of the options given to `poner` below, so moving an
            // option there means changing this test too.
            if (indice == 0) {
                return new AreasTab(*fuente);
            }
            return new EnviosTab(*fuente, selector);
        },
        this);
    contenidos_->poner({Opcion{.valor = QString(),
                               .etiqueta = QStringLiteral("Áreas de clientes"),
                               .clave = QStringLiteral("campanas-areas")},
                        Opcion{.valor = QString(),
                               .etiqueta = QStringLiteral("Campañas"),
                               .clave = QStringLiteral("campanas-envios")}},
                       0);

    // With `this` as its context the timer is dropped if the page is destroyed before it fires.
    QTimer::singleShot(0, this, [fuente] {
        if (fuente && fuente->estado() == LoadState::idle) {
            fuente->load(true);
        }
    });
}

QWidget* CampanasScreen::contenido() const {
    return contenidos_->contenido();
}
