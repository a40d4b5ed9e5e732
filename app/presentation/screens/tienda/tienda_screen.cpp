/*
 * Shows the shop's back office as a tab bar over one content area. Two tables drive it and are
 * matched by position: pestanas() gives each tab its key and label, contenidosDeTienda() its icon
 * and the function that builds its content. When ContenidoDePestanas asks for a tab, construir
 * looks up that function and passes it the screen's two data sources and its services. The bar is
 * not in a layout, so ajustarBarra has to place it again at every resize.
 */
#include "presentation/screens/tienda/tienda_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "data/datasources/productos_remote_datasource.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"
#include "presentation/screens/tienda/categorias_tab.h"
#include "presentation/screens/tienda/descuentos/descuentos_tab.h"
#include "presentation/screens/tienda/pedidos_tienda.h"
#include "presentation/screens/tienda/tu_tienda.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"

#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int kAnchoDeLaBarraDeTienda = 640;

// A tab whose screen is built elsewhere and has not come yet: an empty place named after it.
QWidget* vistaPendienteDeTienda(const char* clave) {
    auto* lugar = new QWidget;
    lugar->setObjectName(QStringLiteral("tienda-vista:") + QLatin1String(clave));
    return lugar;
}

// Pairs a tab's icon with its builder. The builders capture nothing and get the data sources and
// services as arguments, so one static table can serve any number of screens.
struct ContenidoDeTienda {
    Icono glifo;
    // Builds the tab's content.
    std::function<QWidget*(ProductosRemoteDataSource&, TiendaRemoteDataSource&,
                           const ServiciosDeTienda&)>
        construir;
};

// One entry per tab, in the order of TiendaScreen::pestanas().
const std::vector<ContenidoDeTienda>& contenidosDeTienda() {
    static const std::vector<ContenidoDeTienda> contenidos{
        {Icono::inventario,
         [](ProductosRemoteDataSource& productos, TiendaRemoteDataSource&,
            const ServiciosDeTienda& s) -> QWidget* {
             return new ProductosScreen(ServiciosDeProductos{.api = s.api, .selector = s.selector},
                                        productos,
                                        /*ventaDirecta=*/false, /*tienda=*/true);
         }},
        {Icono::bolsa,
         [](ProductosRemoteDataSource& productos, TiendaRemoteDataSource&,
            const ServiciosDeTienda& s) -> QWidget* {
             return new PedidosTiendaTab(ServiciosDePedidosTienda{.productos = productos,
                                                                  .reloj = s.reloj,
                                                                  .selector = s.selector,
                                                                  .lanzador = s.lanzador});
         }},
        {Icono::etiqueta,
         [](ProductosRemoteDataSource& productos, TiendaRemoteDataSource& tienda,
            const ServiciosDeTienda& s) -> QWidget* {
             return new DescuentosTab(productos, tienda, s.reloj);
         }},
        {Icono::marcador,
         [](ProductosRemoteDataSource& productos, TiendaRemoteDataSource&,
            const ServiciosDeTienda&) -> QWidget* {
             return new CategoriasTab(productos);
         }},
        {Icono::tienda,
         [](ProductosRemoteDataSource& productos, TiendaRemoteDataSource&,
            const ServiciosDeTienda& s) -> QWidget* {
             return new AjustesTiendaTab(ServiciosDeTuTienda{.productos = productos,
                                                             .reloj = s.reloj,
                                                             .lanzador = s.lanzador,
                                                             .marcar = s.marcarEnElMapa,
                                                             .selector = s.selector,
                                                             .apiBaseUrl = s.apiBaseUrl});
         }},
        {Icono::libro,
         [](ProductosRemoteDataSource&, TiendaRemoteDataSource&,
            const ServiciosDeTienda& s) -> QWidget* {
             // CatalogosTab and its editor take the file selector by reference, so a null one
             // cannot be passed on. The tab then holds a named empty widget in place of the
             // catalogues.
             if (!s.selector) {
                 return vistaPendienteDeTienda("pestana-tienda-catalogos");
             }
             return new CatalogosTab(ServiciosDeCatalogos{
                 .api = s.api,
                 .auth = s.auth,
                 .selector = *s.selector,
                 .abrirEditor = editorDeCatalogos(s.api, s.auth, *s.selector),
                 .rasterizador = s.rasterizador});
         }},
    };
    return contenidos;
}

}  // namespace

// Each position here must match the one in contenidosDeTienda(): construir and ajustarBarra use
// the tab's index on that other table. A tab added, removed or moved in one has to change in the
// other too.
const std::vector<TiendaScreen::Pestana>& TiendaScreen::pestanas() {
    static const std::vector<Pestana> lista{
        {"pestana-tienda-productos", "Productos"},   {"pestana-tienda-pedidos", "Pedidos"},
        {"pestana-tienda-descuentos", "Descuentos"}, {"pestana-tienda-categorias", "Categorías"},
        {"pestana-tienda-ajustes", "Tu tienda"},     {"pestana-tienda-catalogos", "Catálogos"},
    };
    return lista;
}

TiendaScreen::TiendaScreen(ServiciosDeTienda servicios, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      productos_(std::make_unique<ProductosRemoteDataSource>(servicios.api)),
      tienda_(std::make_unique<TiendaRemoteDataSource>(servicios.api)) {
    setObjectName(QStringLiteral("tienda"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    barra_ = barraDePestanas(QStringLiteral("tienda-pestanas"));
    barra_->setIconSize(QSize(20, 20));
    // Placed by hand: a tab bar in a layout would hold the page as wide as all its tabs.
    filaDeBarra_ = new QWidget(this);
    barra_->setParent(filaDeBarra_);
    columna->addWidget(filaDeBarra_);
    contenidos_ = new ContenidoDePestanas(
        barra_, columna, [this](int indice) { return construir(indice); }, this);
    deslizar_ = std::make_unique<DeslizarPestanas>(barra_);

    QList<Opcion> lista;
    for (const Pestana& p : pestanas()) {
        // The labels are read as UTF-8 because some carry accents, as "Categorías" does; the keys
        // are plain ASCII.
        lista.append(Opcion{.etiqueta = QString::fromUtf8(p.etiqueta),
                            .clave = QString::fromLatin1(p.clave)});
    }
    // Index 0 opens the page on the first tab. The bar is adjusted only afterwards, because
    // ajustarBarra sets an icon on each tab the bar has by then.
    contenidos_->poner(lista, 0);
    ajustarBarra();
}

// Defaulted here and not in the header, where the types held by the unique_ptr members are only
// forward declared and could not be deleted.
TiendaScreen::~TiendaScreen() = default;

QWidget* TiendaScreen::contenido() const {
    return contenidos_->contenido();
}

// The index is used unchecked, so it has to be a position in the table. Each call makes a new
// widget; nothing is kept from an earlier showing.
QWidget* TiendaScreen::construir(int indice) {
    const auto& contenidos = contenidosDeTienda();
    return contenidos[std::size_t(indice)].construir(*productos_, *tienda_, servicios_);
}

// Works out the bar's place from the page's width. At 800 wide and not mobile, the margins of 32
// leave 736 and the bar takes its limit of 640; at 360 on mobile, the margins of 16 leave 328 and
// the bar takes it all.
void TiendaScreen::ajustarBarra() {
    const bool movil = ResponsiveContext::isMobile(this);
    const int margen = movil ? 16 : 32;
    // A page narrower than its two margins would give a negative width, so it stops at zero.
    const int libre = std::max(0, width() - 2 * margen);
    const QColor color = AppTheme::of(this).primary;
    const auto& contenidos = contenidosDeTienda();
    for (int i = 0; i < barra_->count(); ++i) {
        barra_->setTabIcon(i, icono(contenidos[std::size_t(i)].glifo, color));
    }
    // On a phone-wide window the tabs scroll sideways from the left edge; otherwise they share
    // the bar.
    barra_->setElideMode(movil ? Qt::ElideNone : Qt::ElideRight);
    barra_->setUsesScrollButtons(movil);
    barra_->setExpanding(!movil);
    // Read after the icons and modes are set, since they can change the height the bar asks for.
    // The row gets 16 more, the same 16 the bar is moved down by below.
    const int alto = barra_->sizeHint().height();
    filaDeBarra_->setFixedHeight(alto + 16);
    barra_->setGeometry(margen, 16, movil ? libre : std::min(kAnchoDeLaBarraDeTienda, libre), alto);
    barra_->show();
}

// DeslizarPestanas gets the wheel first; an event it does not take goes on to the usual handling.
void TiendaScreen::wheelEvent(QWheelEvent* event) {
    if (!deslizar_->girar(event)) {
        QWidget::wheelEvent(event);
    }
}

void TiendaScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ajustarBarra();
}
