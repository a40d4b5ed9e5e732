/*
 * Builds a page with a tab bar on top and the body of the selected tab below it. The constructor
 * gives ContenidoDePestanas a factory that turns a tab's index into a new screen, then the list of
 * tabs, then the icons. The index is the only link between the three, so their order has to agree.
 */
#include "presentation/screens/supervisores/supervisores_admin_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/screens/pagos/pagos_screen.h"
#include "presentation/screens/supervisores/comisiones_de_supervisores.h"
#include "presentation/screens/supervisores/red_de_supervisores.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"

#include <QTabBar>
#include <QVBoxLayout>

SupervisoresAdminScreen::SupervisoresAdminScreen(ServiciosDeLaRed servicios, FileSelector* selector,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("supervisores"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    barra_ = barraDePestanasAlInicio(QStringLiteral("supervisores-pestanas"), columna);
    barra_->setUsesScrollButtons(true);
    // The factory also runs after the constructor has returned, when the parameter `servicios` is
    // gone, so it captures plain pointers. The client and the clock have to outlive this screen.
    ApiClient* api = &servicios.api;
    Clock* reloj = &servicios.reloj;
    contenidos_ = new ContenidoDePestanas(
        barra_, columna,
        [api, reloj, selector](int indice) -> QWidget* {
            // The indices follow the list given to poner: 1 is "Pagos", 2 is "Comisiones", and
            // whatever is left, in practice 0, gives "Red".
            if (indice == 1) {
                return new PagosScreen(*api, true, selector);
            }
            SupervisoresAdminRemoteDataSource datos(*api);
            if (indice == 2) {
                return new ComisionesDeSupervisores(datos, *reloj);
            }
            return new RedDeSupervisores(datos, *reloj);
        },
        this);
    contenidos_->poner(
        {Opcion{.etiqueta = QStringLiteral("Red"), .clave = QStringLiteral("sup-pestana-red")},
         Opcion{.etiqueta = QStringLiteral("Pagos"), .clave = QStringLiteral("sup-pestana-pagos")},
         Opcion{.etiqueta = QStringLiteral("Comisiones"),
                .clave = QStringLiteral("sup-pestana-comisiones")}},
        0);
    // Icons go on after poner because QTabBar ignores setTabIcon for an index that has no tab yet.
    const QColor tinta = AppTheme::of(this).onSurfaceVariant;
    barra_->setTabIcon(0, icono(Icono::arbol, tinta, TrazoDeIcono::contorno));
    barra_->setTabIcon(1, icono(Icono::billetes, tinta, TrazoDeIcono::contorno));
    barra_->setTabIcon(2, icono(Icono::porcentaje, tinta));
}

SupervisoresAdminScreen::~SupervisoresAdminScreen() = default;

QWidget* SupervisoresAdminScreen::contenido() const {
    return contenidos_->contenido();
}
