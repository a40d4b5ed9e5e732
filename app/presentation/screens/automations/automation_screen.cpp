/*
 * Shows the automation page: a heading, a notice, two tabs and the buttons that create a rule, all
 * fed by one AutomationProvider held by reference. The holder's `changed` signal drives the
 * display: the page renews the count in the queue's tab label, while ReglasTab compares a snapshot
 * of the state with the last one it drew and rebuilds its cards when they differ. The cards and
 * the empty state call back into the page's coroutines, which open the form or ask before
 * deleting, then go to the holder. Once an await returns, a QPointer tells whether the page still
 * exists.
 */
#include "presentation/screens/automations/automation_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/screens/automations/automation_form_sheet.h"
#include "presentation/screens/automations/queue_tab.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/boton_flotante.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Every field a rule's card shows: the entity's equality leaves the trigger and the channels
// out.
bool mismaTarjetaDeRegla(const Automation& a, const Automation& b) {
    // ReglasTab skips the rebuild when this holds, so a field newly shown on the card must be
    // compared here too, or its change would stay undrawn.
    return a == b && a.trigger == b.trigger && a.channels == b.channels;
}

// One rule (`_AutomationTile`): the state dot, the name and the delete button; below, the
// message on two lines and its chips. A tap anywhere else opens it.
class TarjetaDeRegla final : public QWidget {
public:
    // Built once from a copy of the rule's values and not updated afterwards: a changed rule gets
    // a new card from ReglasTab::lista. The id prefixes the object names of the parts; a rule
    // without an id yields the bare "regla-".
    TarjetaDeRegla(const Automation& regla, std::function<void()> abrir,
                   std::function<void()> borrar, QWidget* parent)
        : QWidget(parent) {
        const QString clave = QStringLiteral("regla-") + regla.id.value_or(QString());
        setObjectName(clave);
        const AppTheme& tema = AppTheme::of(parent);
        auto* dentro = new QWidget;
        auto* columna = new QVBoxLayout(dentro);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);

        auto* cabeza = new QHBoxLayout;
        cabeza->setSpacing(10);
        auto* punto = new QLabel(dentro);
        punto->setObjectName(clave + QStringLiteral("-punto"));
        const QColor color = regla.isActive ? QColor::fromRgba(AppColors::kVerde)
                                            : conOpacidad(tema.onSurfaceVariant, 0.5);
        punto->setPixmap(icono(Icono::circulo, color).pixmap(QSize(kPunto, kPunto)));
        punto->setFixedSize(kPunto, kPunto);
        cabeza->addWidget(punto, 0, Qt::AlignVCenter);
        auto* nombre = new TituloRecortado(regla.name, dentro);
        nombre->setObjectName(clave + QStringLiteral("-nombre"));
        QFont fuente = tema.textStyle(TextStyle::titleMedium, nombre->font());
        fuente.setWeight(QFont::DemiBold);
        nombre->setFont(fuente);
        // The stretch gives the name the width left between the dot and the delete button, which
        // keeps that button at the right edge however short the name is.
        cabeza->addWidget(nombre, 1);
        QToolButton* eliminar =
            botonDeIcono(Icono::papelera, QStringLiteral("Eliminar"),
                         clave + QStringLiteral("-eliminar"), dentro, tema.error);
        // With `dentro` as the context, the connection ends with the card's content. The button
        // has its own callback, apart from `abrir`, which goes to the AppCard below.
        QObject::connect(eliminar, &QToolButton::clicked, dentro, std::move(borrar));
        cabeza->addWidget(eliminar, 0, Qt::AlignVCenter);
        columna->addLayout(cabeza);

        auto* debajo = new QVBoxLayout;
        // Indented by the dot and the gap after it, 20 + 10 = 30 pixels, so that the message and
        // the chips start under the name.
        debajo->setContentsMargins(kPunto + cabeza->spacing(), 0, 0, 0);
        debajo->setSpacing(10);
        // An empty message adds no label at all, so that the layout's spacing leaves no gap above
        // the chips.
        if (!regla.message.isEmpty()) {
            auto* mensaje = new TextoRecortado(regla.message, 2, dentro);
            mensaje->setObjectName(clave + QStringLiteral("-mensaje"));
            debajo->addWidget(mensaje);
        }
        auto* chips = new FilaQueSeParte(dentro);
        // Captures by reference, which holds because it is called within this constructor and not
        // kept.
        auto chip = [&](const QString& sufijo, const QString& etiqueta, const QColor& tinta,
                        Icono glifo) {
            auto* p = new PildoraTenida(etiqueta, tinta, glifo, chips);
            p->setObjectName(clave + sufijo);
            chips->agregar(p);
        };
        chip(QStringLiteral("-horario"), regla.scheduleLabel(), tema.primary, Icono::reloj);
        chip(QStringLiteral("-disparo"), triggerLabel(regla.trigger), tema.onSurfaceVariant,
             Icono::rayo);
        // One chip per channel, named by the channel: tests and lookups by name rely on a rule not
        // listing the same channel twice.
        for (const QString& canal : regla.channels) {
            auto* c = new ChannelChip(canal, true, chips);
            c->setObjectName(clave + QStringLiteral("-canal-") + canal);
            chips->agregar(c);
        }
        if (!regla.isActive) {
            chip(QStringLiteral("-pausada"), QStringLiteral("Pausada"), tema.error, Icono::pausa);
        }
        debajo->addWidget(chips);
        columna->addLayout(debajo);

        auto* marco = new QVBoxLayout(this);
        marco->setContentsMargins(0, 0, 0, 0);
        marco->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20), std::move(abrir), this));
    }

private:
    // Side of the state dot in pixels; the indent of the message and the chips is derived from it.
    static constexpr int kPunto = 20;
};

}  // namespace

// The "Reglas" tab: the holder's rules by its state, the list in a scroll area that keeps its
// place when the cards are built again.
class AutomationScreen::ReglasTab final : public QWidget {
public:
    // Draws once by itself, since `changed` reports later changes and not the state the holder
    // already has. The members that pintar() uses must be set before that call.
    ReglasTab(AutomationScreen& pantalla, QWidget* parent = nullptr)
        : QWidget(parent),
          pantalla_(pantalla),
          automatizaciones_(pantalla.servicios_.automatizaciones) {
        setObjectName(QStringLiteral("reglas"));
        lugar_ = new QVBoxLayout(this);
        lugar_->setContentsMargins(0, 0, 0, 0);
        auto* lienzo = new QWidget;
        tarjetas_ = new QVBoxLayout(lienzo);
        tarjetas_->setContentsMargins(0, 16, 0, 0);
        desplazable_ = desplazableSinMarco(lienzo, this);
        desplazable_->setObjectName(QStringLiteral("reglas-lista"));
        // Hidden until there are rules to list; until then the layout holds a state widget in its
        // place.
        desplazable_->hide();
        lugar_->addWidget(desplazable_, 1);
        connect(&automatizaciones_, &SessionNotifier::changed, this, &ReglasTab::pintar);
        pintar();
    }

private:
    // What the tab last drew, or is about to draw. The error is filled in the error state alone
    // and the rules in the ready state alone, so a change in either that would not be visible does
    // not cause a rebuild.
    struct Vista {
        LoadState estado = LoadState::idle;
        std::optional<QString> error;
        std::vector<Automation> reglas;

        bool operator==(const Vista& otra) const {
            // The four-iterator form of std::equal also compares the lengths, so a rule added or
            // removed at the end counts as a difference.
            return estado == otra.estado && error == otra.error &&
                   std::equal(reglas.begin(), reglas.end(), otra.reglas.begin(), otra.reglas.end(),
                              mismaTarjetaDeRegla);
        }
    };

    // Brings the tab in line with the holder: the list for a ready state with rules, otherwise one
    // state widget (loading, error or empty) in its place. Runs on each `changed`, so it first
    // finds out whether there is anything new to draw.
    void pintar() {
        Vista ahora;
        ahora.estado = automatizaciones_.state();
        if (ahora.estado == LoadState::error) {
            ahora.error = automatizaciones_.error();
        }
        if (ahora.estado == LoadState::ready) {
            ahora.reglas = automatizaciones_.automations();
        }
        // An empty optional equals no value, so the first call always goes on to draw. Later
        // signals that leave the view equal, such as one about the queue alone, stop here and keep
        // the cards and their focus.
        if (vista_ == ahora) {
            return;
        }
        vista_ = ahora;

        if (ahora.estado == LoadState::ready && !ahora.reglas.empty()) {
            retirarEstado();
            // The returned column is kept as the piece to replace next time. `desplazable_` is
            // passed along because the scroll position belongs to it and not to the column.
            columna_ = reemplazarPieza(tarjetas_, columna_, lista(ahora.reglas), desplazable_);
            desplazable_->show();
            return;
        }
        // The old cards stay in the hidden scroll area; the next ready state with rules replaces
        // them through `columna_`.
        desplazable_->hide();
        QWidget* nuevo = nullptr;
        switch (ahora.estado) {
            // Idle is drawn like loading, because the page asks for the first load one turn of the
            // event loop after it is built.
            case LoadState::idle:
            case LoadState::loading:
                nuevo = cargandoCentrado(QStringLiteral("reglas-cargando"));
                break;
            case LoadState::error: {
                // The retry callback is stored in a widget, so it holds the provider weakly and
                // does nothing once the provider is gone.
                const QPointer<AutomationProvider> fuente(&automatizaciones_);
                auto* error = new ErrorState(
                    ahora.error.value_or(QStringLiteral("Error al cargar")), [fuente] {
                        if (fuente) {
                            fuente->load(true);
                        }
                    });
                error->setObjectName(QStringLiteral("reglas-error"));
                nuevo = error;
                break;
            }
            // Reached with an empty list alone: a ready state with rules has returned above.
            case LoadState::ready: {
                const QPointer<AutomationScreen> pantalla(&pantalla_);
                auto* vacio = new EmptyState(
                    Icono::envioProgramado, QStringLiteral("Sin automatizaciones"),
                    QStringLiteral("Crea una regla para que el bot escriba solo a tus clientes: "
                                   "por ejemplo, preguntar a los 10 días de una compra si "
                                   "necesitan reponer."),
                    QStringLiteral("Crear la primera"), [pantalla] {
                        if (pantalla) {
                            pantalla->abrirFormulario(std::nullopt);
                        }
                    });
                vacio->setObjectName(QStringLiteral("reglas-vacio"));
                nuevo = vacio;
                break;
            }
        }
        retirarEstado();
        estado_ = nuevo;
        lugar_->addWidget(nuevo, 1);
        nuevo->show();
    }

    // Takes the state widget out of the layout and clears the pointer, so calling it with none
    // shown does nothing. Both branches of pintar() need it, or two contents would share the tab.
    void retirarEstado() {
        if (estado_) {
            lugar_->removeWidget(estado_);
            retirar(estado_);
            estado_ = nullptr;
        }
    }

    // Builds a new column without a parent; reemplazarPieza places it. Each card's callbacks carry
    // their own copy of the rule, as `reglas` does not outlive the call that draws, and reach the
    // page through a QPointer.
    QWidget* lista(const std::vector<Automation>& reglas) {
        auto* columna = new QWidget;
        columna->setObjectName(QStringLiteral("reglas-tarjetas"));
        auto* vertical = new QVBoxLayout(columna);
        vertical->setContentsMargins(0, 0, 0, 0);
        vertical->setSpacing(12);
        const QPointer<AutomationScreen> pantalla(&pantalla_);
        for (const Automation& regla : reglas) {
            vertical->addWidget(new TarjetaDeRegla(
                regla,
                [pantalla, regla] {
                    if (pantalla) {
                        pantalla->abrirFormulario(regla);
                    }
                },
                [pantalla, regla] {
                    if (pantalla) {
                        pantalla->eliminar(regla);
                    }
                },
                columna));
        }
        // Room for the floating button under the last card.
        vertical->addSpacing(BotonFlotante::kHueco);
        // Takes up the spare height when there are few cards, so that they stay at the top at
        // their own height.
        vertical->addStretch();
        return columna;
    }

    AutomationScreen& pantalla_;
    AutomationProvider& automatizaciones_;
    QVBoxLayout* lugar_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* tarjetas_ = nullptr;
    QWidget* columna_ = nullptr;
    QWidget* estado_ = nullptr;
    // Empty until the first draw, which is how pintar() tells "nothing drawn yet" from an idle
    // state already drawn.
    std::optional<Vista> vista_;
};

QString AutomationScreen::etiquetaDeLaCola(qsizetype pendientes) {
    if (pendientes == 0) {
        return QStringLiteral("Cola");
    }
    return QStringLiteral("Cola  ·  ") + QString::number(pendientes);
}

// Builds the page from top to bottom and connects it at the end. `nueva_`, `flotante_` and
// `barra_` must exist before ponerBotones() runs, since it uses the three without checking them.
AutomationScreen::AutomationScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("automatizaciones"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme& tema = AppTheme::of(this);

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(0);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(16);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(4);
    QLabel* titulo = tituloDePagina(QStringLiteral("Automatización"), this, columna);
    titulo->setObjectName(QStringLiteral("automatizaciones-titulo"));
    textos->addWidget(titulo);
    QLabel* subtitulo = rotulo(
        QStringLiteral("Mensajes de seguimiento que el bot envía por su cuenta a tus clientes."),
        columna, "apagado");
    subtitulo->setObjectName(QStringLiteral("automatizaciones-subtitulo"));
    textos->addWidget(subtitulo);
    cabeza->addLayout(textos, 1);
    nueva_ = new QPushButton(QStringLiteral("Nueva regla"), columna);
    nueva_->setObjectName(QStringLiteral("automatizaciones-nueva"));
    nueva_->setProperty("variante", QStringLiteral("filled"));
    nueva_->setIcon(icono(Icono::mas, tema.onPrimary));
    nueva_->setIconSize(QSize(18, 18));
    connect(nueva_, &QPushButton::clicked, this, [this] { abrirFormulario(std::nullopt); });
    cabeza->addWidget(nueva_, 0, Qt::AlignVCenter);
    vertical->addLayout(cabeza);
    vertical->addSpacing(16);

    // `_ProactiveWarning`.
    auto* aviso = new QFrame(columna);
    aviso->setObjectName(QStringLiteral("automatizaciones-aviso"));
    aviso->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* enAviso = new QHBoxLayout(aviso);
    enAviso->setContentsMargins(14, 12, 14, 12);
    enAviso->setSpacing(10);
    auto* info = new QLabel(aviso);
    info->setPixmap(icono(Icono::informacion, QColor::fromRgba(AppColors::kAmbar)).pixmap(20, 20));
    enAviso->addWidget(info, 0, Qt::AlignTop);
    enAviso->addWidget(
        rotulo(QStringLiteral("Solo Telegram permite escribir primero a un cliente. El widget web "
                              "no puede: si el navegador está cerrado, no hay a dónde enviar. "
                              "WhatsApp lo permitirá cuando Meta apruebe las plantillas."),
               aviso),
        1);
    vertical->addWidget(aviso);
    vertical->addSpacing(12);

    barra_ = barraDePestanasAlInicio(QStringLiteral("automatizaciones-pestanas"), vertical);
    contenidos_ = new ContenidoDePestanas(
        barra_, vertical, [this](int indice) { return construir(indice); }, this);

    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new ContentContainer(columna, ContentContainer::kDefaultMaxWidth, this));

    // A child of the page that belongs to no layout, so it can stand over the tabs. Hidden until
    // ponerBotones() has looked at the width and the tab.
    flotante_ = new BotonFlotante(Icono::mas, QStringLiteral("Nueva"),
                                  QStringLiteral("automatizaciones-nueva-flotante"), this);
    flotante_->hide();
    connect(flotante_, &QPushButton::clicked, this, [this] { abrirFormulario(std::nullopt); });

    AutomationProvider& automatizaciones = servicios_.automatizaciones;
    // The order fixes the indices: 0 is the rules and 1 the queue in construir(), seguirAlHolder()
    // and ponerBotones(). The count is read here because `changed` brings only later ones.
    contenidos_->poner({Opcion{.valor = {},
                               .etiqueta = QStringLiteral("Reglas"),
                               .clave = QStringLiteral("automatizaciones-reglas")},
                        Opcion{.valor = {},
                               .etiqueta = etiquetaDeLaCola(automatizaciones.pendingCount()),
                               .clave = QStringLiteral("automatizaciones-cola")}},
                       0);
    connect(barra_, &QTabBar::currentChanged, this, &AutomationScreen::ponerBotones);
    connect(&automatizaciones, &SessionNotifier::changed, this, &AutomationScreen::seguirAlHolder);
    ponerBotones();

    const QPointer<AutomationProvider> fuente(&automatizaciones);
    // Runs on a later turn of the event loop, and not at all if the page has been destroyed by
    // then. The state is read at that moment, so a load begun elsewhere in the meantime is not
    // asked for again.
    QTimer::singleShot(0, this, [fuente] {
        if (fuente && fuente->state() == LoadState::idle) {
            fuente->load(true);
        }
    });
}

AutomationScreen::~AutomationScreen() = default;

QWidget* AutomationScreen::contenido() const {
    return contenidos_->contenido();
}

// Makes the content of a tab, without a parent, for ContenidoDePestanas. Any index other than 0
// gives the queue, so a third tab would need its own case.
QWidget* AutomationScreen::construir(int indice) {
    if (indice == 0) {
        return new ReglasTab(*this);
    }
    return new QueueTab(servicios_.automatizaciones);
}

// Renews the queue's label alone: the tabs' contents listen to the holder by themselves.
void AutomationScreen::seguirAlHolder() {
    barra_->setTabText(1, etiquetaDeLaCola(servicios_.automatizaciones.pendingCount()));
}

// A wide window shows the header's button over both tabs. A phone-wide one shows the floating
// button over the rules and neither over the queue. Called whenever the width or the tab may have
// changed.
void AutomationScreen::ponerBotones() {
    const bool movil = ResponsiveContext::isMobile(this);
    nueva_->setVisible(!movil);
    flotante_->setVisible(movil && barra_->currentIndex() == 0);
}

void AutomationScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ponerBotones();
}

// Asked again on showing, as the page may have been built before it had its place in a window.
void AutomationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ponerBotones();
}

// Takes the rule by value, because the coroutine goes on after the card that called it may have
// been rebuilt. The form does the saving; what remains here is to reload the holder.
QCoro::Task<void> AutomationScreen::abrirFormulario(std::optional<Automation> regla) {
    const QPointer<AutomationScreen> vivo(this);
    AutomationProvider& automatizaciones = servicios_.automatizaciones;
    const std::optional<bool> guardado =
        co_await showAutomationFormSheet(this, automatizaciones, servicios_.reloj, regla);
    // Comparing the optional with true puts both "dismissed" (none) and "cancelled" (false) on
    // this side; a saved form alone goes on to reload.
    if (!vivo || guardado != true) {
        co_return;
    }
    const bool showSpinner = false;
    co_await automatizaciones.load(showSpinner);
}

// The rule is a copy for the same reason as in abrirFormulario: the list may be drawn again while
// the question is open.
QCoro::Task<void> AutomationScreen::eliminar(Automation regla) {
    const QPointer<AutomationScreen> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Eliminar automatización"),
        .texto = QStringLiteral("¿Eliminar \"") + regla.name +
                 QStringLiteral("\"?\n\nLos mensajes que ya estén programados por esta regla y "
                                "todavía no se hayan enviado se cancelarán."),
        .si = QStringLiteral("Eliminar"),
        .peligro = true,
        .clave = QStringLiteral("regla-eliminar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // `vivo` is looked at first, since `servicios_` below belongs to the page and may be gone
    // after the wait.
    if (!vivo || !si) {
        co_return;
    }
    const QString id = regla.id.value_or(QString());
    const std::optional<QString> error = co_await servicios_.automatizaciones.borrar(id);
    if (vivo) {
        // The optional serves twice: its text, or the success message when there is none, and
        // whether the snack is shown as an error. The card itself goes when the holder signals the
        // change and ReglasTab redraws.
        showAppSnack(this, error.value_or(QStringLiteral("Automatización eliminada")), bool(error));
    }
}
