/*
 * Presents the knowledge area as a row of tabs whose set depends on the signed-in user. pestanas_
 * holds that set in bar order, and a tab's index is used to look up its entry there, both when
 * contenidos_ asks construir for a page and when ajustarBarra sets the icons. A session change
 * passes through seguirSesion, which calls ponerPestanas only if the set differs. ajustarBarra
 * then fits the bar to the window, as it does on each resize.
 */
#include "presentation/screens/faqs/knowledge_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/faqs/faq_list_screen.h"
#include "presentation/screens/faqs/mejorar_screen.h"
#include "presentation/screens/settings/menu_screen.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"

#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The label is UTF-8 and points at a string literal, so nobody frees it; ponerPestanas decodes it.
struct DatosDePestana {
    const char* etiqueta;
    Icono glifo;
};

// mejorar leaves the switch and takes the final return, so the function has a result on every
// path. With no default case, the compiler can warn about an enumerator that is not handled.
DatosDePestana datosDe(PestanaDeConocimiento pestana) {
    switch (pestana) {
        case PestanaDeConocimiento::respuestas:
            return {"Respuestas", Icono::libro};
        case PestanaDeConocimiento::productos:
            return {"Productos", Icono::inventario};
        case PestanaDeConocimiento::botones:
            return {"Botones", Icono::boton};
        case PestanaDeConocimiento::estados:
            return {"Estados", Icono::diapositivas};
        case PestanaDeConocimiento::mejorar:
            break;
    }
    return {"Mejorar", Icono::chispas};
}

// Another part's screen in a place of its own; the place stays empty while it has none.
QWidget* lugarDe(const VistasAjenas& vistas, const QString& nombre) {
    auto* lugar = new QWidget;
    lugar->setObjectName(QStringLiteral("lugar:") + nombre);
    llenarLugar(vistas, nombre, lugar);
    // An empty place still fills the tab, so that the page is not left without a body.
    lugar->show();
    return lugar;
}

}  // namespace

// Without a user there is no products tab. A user for whom both usaProductos and esTienda hold
// does not get it either.
bool KnowledgeScreen::ofreceProductos(const std::optional<AdminUser>& usuario) {
    return usuario && usuario->usaProductos() && !usuario->esTienda();
}

// Gives five tabs with products in second place, or four without it. ajustarBarra recognises the
// wider set by its size of 5, so adding a tab here means changing that test too.
std::vector<PestanaDeConocimiento> KnowledgeScreen::pestanasPara(
    const std::optional<AdminUser>& usuario) {
    std::vector<PestanaDeConocimiento> pestanas{PestanaDeConocimiento::respuestas};
    if (ofreceProductos(usuario)) {
        pestanas.push_back(PestanaDeConocimiento::productos);
    }
    pestanas.insert(pestanas.end(), {PestanaDeConocimiento::botones, PestanaDeConocimiento::estados,
                                     PestanaDeConocimiento::mejorar});
    return pestanas;
}

KnowledgeScreen::KnowledgeScreen(ServiciosDelConocimiento servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("conocimiento"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    barra_ = barraDePestanas(QStringLiteral("conocimiento-pestanas"));
    barra_->setIconSize(QSize(18, 18));
    // The row is placed by hand: a tab bar in a layout would hold the page at least as wide
    // as all its tabs.
    filaDeBarra_ = new QWidget(this);
    barra_->setParent(filaDeBarra_);
    columna->addWidget(filaDeBarra_);
    // The callback looks the index up in pestanas_ when it is called, not now, so the list can be
    // replaced later without making a new object.
    contenidos_ = new ContenidoDePestanas(
        barra_, columna, [this](int indice) { return construir(pestanas_[std::size_t(indice)]); },
        this);
    deslizar_ = std::make_unique<DeslizarPestanas>(barra_);

    connect(&servicios_.auth, &AuthProvider::changed, this, &KnowledgeScreen::seguirSesion);
    ponerPestanas();
}

// Defined here, where DeslizarPestanas is a complete type, as deleting the object held by
// deslizar_ requires.
KnowledgeScreen::~KnowledgeScreen() = default;

// The signal may come for changes that do not affect the tabs. Comparing first keeps the open tab
// and its contents in those cases.
void KnowledgeScreen::seguirSesion() {
    if (pestanasPara(servicios_.auth.user()) != pestanas_) {
        ponerPestanas();
    }
}

// pestanas_ has to be replaced before poner is called, because construir is reached through
// indices into it. ajustarBarra comes last, since it needs the new tabs in the bar.
void KnowledgeScreen::ponerPestanas() {
    pestanas_ = pestanasPara(servicios_.auth.user());
    QList<Opcion> pestanas;
    for (const PestanaDeConocimiento pestana : pestanas_) {
        pestanas.append(Opcion{.etiqueta = QString::fromUtf8(datosDe(pestana).etiqueta),
                               .clave = pestana == PestanaDeConocimiento::productos
                                            ? QStringLiteral("pestana-productos")
                                            : QString()});
    }
    contenidos_->poner(pestanas, 0);
    ajustarBarra();
}

QWidget* KnowledgeScreen::contenido() const {
    return contenidos_->contenido();
}

// Makes the page for one tab. FaqListScreen is created without a parent, so the caller has to take
// it over.
QWidget* KnowledgeScreen::construir(PestanaDeConocimiento pestana) {
    switch (pestana) {
        case PestanaDeConocimiento::respuestas:
            return new FaqListScreen(servicios_.faqs(), servicios_.router);
        case PestanaDeConocimiento::productos:
            return lugarDe(servicios_.vistas, QStringLiteral("ProductosScreen"));
        case PestanaDeConocimiento::botones:
            return new MenuScreen(servicios_.menu());
        case PestanaDeConocimiento::estados:
            return lugarDe(servicios_.vistas, QStringLiteral("StatusScreen"));
        case PestanaDeConocimiento::mejorar:
            break;
    }
    return new MejorarScreen(servicios_.api, servicios_.faqs(), servicios_.router,
                             servicios_.reloj);
}

void KnowledgeScreen::ajustarBarra() {
    const bool cinco = pestanas_.size() == 5;
    // Five tabs scroll sideways on a phone-wide window, from the left edge; otherwise they
    // share the row.
    const bool desliza = cinco && ResponsiveContext::isMobile(this);
    // In a window 1000 wide, five tabs get 640 and four get 520. On a phone 400 wide, four tabs
    // get min(520, 400) = 400, while five get the full width and scroll.
    const int ancho = desliza ? width() : std::min(cinco ? 640 : 520, width());
    // Four tabs on a phone share its width without their icons.
    const bool conIconos = desliza || !ResponsiveContext::isMobile(this);
    const QColor color = AppTheme::of(this).primary;
    for (int i = 0; i < barra_->count(); ++i) {
        barra_->setTabIcon(
            i, conIconos ? icono(datosDe(pestanas_[std::size_t(i)]).glifo, color) : QIcon());
    }
    // Tabs that scroll can show their whole labels; tabs that share a fixed width have to shorten
    // them and stretch to fill it.
    barra_->setElideMode(desliza ? Qt::ElideNone : Qt::ElideRight);
    barra_->setUsesScrollButtons(desliza);
    barra_->setExpanding(!desliza);
    // The height is read after the icons are set, since they count towards the bar's size hint.
    filaDeBarra_->setFixedHeight(barra_->sizeHint().height());
    barra_->setGeometry(0, 0, ancho, filaDeBarra_->height());
    // Qt hides a widget when its parent changes, as the constructor does with the bar, and no
    // layout shows it again.
    barra_->show();
}

// A wheel turn that deslizar_ does not use goes to the base class, which ignores it so that a
// parent can have it.
void KnowledgeScreen::wheelEvent(QWheelEvent* event) {
    if (!deslizar_->girar(event)) {
        QWidget::wheelEvent(event);
    }
}

void KnowledgeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar is in no layout, so its width, icons and scrolling have to be worked out again here.
    ajustarBarra();
}
