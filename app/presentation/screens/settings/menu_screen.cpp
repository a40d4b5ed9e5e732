/*
 * Places the menu card in a scrolling column of limited width; it keeps no menu state and hands
 * the services straight on.
 */
#include "presentation/screens/settings/menu_screen.h"

#include "presentation/screens/settings/menu_section.h"
#include "presentation/widgets/content_container.h"

#include <QScrollArea>
#include <QVBoxLayout>

MenuScreen::MenuScreen(ServiciosDelMenu servicios, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menu-pantalla"));
    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->addWidget(new MenuSection(std::move(servicios), columna));
    // Takes the spare height, so a short card stays at the top of the page.
    vertical->addStretch();
    QScrollArea* desplazable =
        desplazableSinMarco(new ContentContainer(columna, ContentContainer::kDefaultMaxWidth), this);
    desplazable->setObjectName(QStringLiteral("menu-desplazable"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable);
}
