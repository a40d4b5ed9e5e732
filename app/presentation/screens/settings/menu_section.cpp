/*
 * Shows and edits the bot's button menu: its switch, its greeting and a two-level tree of options.
 * The widgets are built once, and a refresh then copies the provider's state into them after each
 * change signal, rebuilding the whole tree of rows. User actions go the other way, through
 * coroutines that wait for a dialog or for the provider and then report in a snack. Since the
 * section may be destroyed during such a wait, they check a QPointer before touching it again.
 * Users who can't manage the business get the greeting read-only and the rows disabled.
 */
#include "presentation/screens/settings/menu_section.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/screens/settings/menu_option_sheet.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <utility>

namespace {

// The icon takes its colour from the parent's theme here, at construction, so the parent must be
// given.
QPushButton* botonDeTexto(const QString& texto, Icono glifo, const QString& clave,
                          QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setIcon(icono(glifo, AppTheme::of(parent).primary));
    return boton;
}

// What a row's buttons do; none is called while the row is disabled.
struct AccionesDeFila {
    std::function<void()> subir;
    std::function<void()> bajar;
    std::function<void()> editar;
    std::function<void()> eliminar;
};

// One option: its label (" (oculta)" and half opacity when hidden), its four buttons and,
// under them, its reply in two lines at most.
class FilaOpcion : public QWidget {
public:
    FilaOpcion(const MenuOption& opcion, bool primera, bool ultima, bool desactivada,
               AccionesDeFila acciones, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("opcion:") + opcion.id);
        const AppTheme& tema = AppTheme::of(parent);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 4, 0, 4);
        columna->setSpacing(2);
        auto* arriba = new QHBoxLayout;
        arriba->setSpacing(0);
        auto* etiqueta = new TextoRecortado(
            opcion.isActive ? opcion.label : opcion.label + QStringLiteral(" (oculta)"), 1, this);
        etiqueta->setObjectName(QStringLiteral("fila-etiqueta"));
        QFont negrita = etiqueta->font();
        negrita.setWeight(QFont::DemiBold);
        etiqueta->setFont(negrita);
        arriba->addWidget(etiqueta, 1);
        // Adds one icon button to the top line. The button works only if its own condition holds
        // and the row isn't disabled. The lambda captures by reference, which is fine only because
        // it is used up within this constructor.
        const auto boton = [&](Icono glifo, const QColor& color, const char* ayuda,
                               const char* clave, bool activo, std::function<void()> accion) {
            auto* b = new QToolButton(this);
            b->setObjectName(QString::fromLatin1(clave));
            b->setProperty("variante", QStringLiteral("text"));
            b->setIcon(icono(glifo, color));
            b->setIconSize(QSize(20, 20));
            b->setToolTip(QString::fromUtf8(ayuda));
            b->setAccessibleName(QString::fromUtf8(ayuda));
            b->setEnabled(activo && !desactivada);
            QObject::connect(b, &QToolButton::clicked, this, std::move(accion));
            arriba->addWidget(b);
        };
        boton(Icono::flechaArriba, tema.onSurfaceVariant, "Subir", "fila-subir", !primera,
              std::move(acciones.subir));
        boton(Icono::flechaAbajo, tema.onSurfaceVariant, "Bajar", "fila-bajar", !ultima,
              std::move(acciones.bajar));
        boton(Icono::lapiz, tema.onSurfaceVariant, "Editar", "fila-editar", true,
              std::move(acciones.editar));
        boton(Icono::papelera, tema.error, "Eliminar", "fila-eliminar", true,
              std::move(acciones.eliminar));
        columna->addLayout(arriba);
        auto* respuesta = new TextoRecortado(opcion.reply, 2, this);
        respuesta->setObjectName(QStringLiteral("fila-respuesta"));
        respuesta->setProperty("rol", QStringLiteral("apagado"));
        respuesta->setFont(tema.textStyle(TextStyle::bodySmall, respuesta->font()));
        columna->addWidget(respuesta);
        // The effect is set on the row itself, so label, reply and buttons all fade together, yet
        // the buttons keep working: a hidden option can still be moved, edited or deleted. The row
        // takes ownership of the effect.
        if (!opcion.isActive) {
            auto* medio = new QGraphicsOpacityEffect(this);
            medio->setOpacity(0.5);
            setGraphicsEffect(medio);
        }
    }
};

}  // namespace

// gestiona_ is worked out from servicios_ and not from the parameter, which has been moved from by
// then; servicios_ must therefore be initialised first. It is read once, so the set of buttons
// stays fixed for the life of the section.
MenuSection::MenuSection(ServiciosDelMenu servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), gestiona_(gestionaElNegocio(servicios_.auth)) {
    // Must come before the first refrescar, which uses the widgets made here without checking most
    // of them.
    construir();
    connect(&servicios_.menu, &SessionNotifier::changed, this, &MenuSection::refrescar);
    refrescar();
    // The load waits for the event loop, so it starts after construction is over. The state is
    // checked when the timer fires, so a load begun in the meantime isn't repeated, and with
    // `this` as context nothing runs if the section is gone.
    QTimer::singleShot(0, this, [this] {
        if (servicios_.menu.state() == LoadState::idle) {
            servicios_.menu.load();
        }
    });
}

void MenuSection::construir() {
    setObjectName(QStringLiteral("menu-opciones"));
    const AppTheme& tema = AppTheme::of(this);
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(tituloDeTarjeta(QStringLiteral("Menú de opciones"), dentro), 1);
    interruptor_ = new AppSwitch(dentro);
    interruptor_->setObjectName(QStringLiteral("menu-activo"));
    interruptor_->setAccessibleName(QStringLiteral("Menú de opciones"));
    // Sends the new position together with whatever the greeting field holds at that moment, even
    // text not yet saved with its own button.
    connect(interruptor_, &AppSwitch::clicked, this, [this](bool encendido) {
        guardarAjustes(encendido);
    });
    cabeza->addWidget(interruptor_);
    columna->addLayout(cabeza);
    columna->addWidget(notaPequena(
        QStringLiteral("Lo que ve el cliente al escribir por primera vez. La mayoría de la gente "
                       "no sabe qué preguntarle a un bot: unas cuantas opciones concretas "
                       "resuelven sin gastar una sola consulta al modelo."),
        dentro));

    // The spinner, the error slot and the content share this column; refrescar decides by load
    // state which of them is visible.
    cargando_ = cargandoCentrado(QStringLiteral("menu-cargando"), dentro);
    columna->addWidget(cargando_);
    lugarDelError_ = new QWidget(dentro);
    auto* enElLugar = new QVBoxLayout(lugarDelError_);
    enElLugar->setContentsMargins(0, 16, 0, 16);
    columna->addWidget(lugarDelError_);

    contenido_ = new QWidget(dentro);
    auto* c = new QVBoxLayout(contenido_);
    c->setContentsMargins(0, 8, 0, 0);
    c->setSpacing(6);
    c->addWidget(rotulo(QStringLiteral("Saludo"), contenido_));
    saludo_ = campoDeVariasLineas(1, 3, std::numeric_limits<int>::max(), contenido_);
    saludo_->setObjectName(QStringLiteral("menu-saludo"));
    saludo_->setReadOnly(!gestiona_);
    c->addWidget(saludo_);
    c->addWidget(notaPequena(QStringLiteral("Acompaña a las opciones. Sale antes que ellas."),
                             contenido_));
    // Without management rights this button and the add button below are never created, which is
    // why refrescar tests both pointers before using them.
    if (gestiona_) {
        guardarSaludo_ = botonDeTexto(QStringLiteral("Guardar saludo"), Icono::guardar,
                                      QStringLiteral("menu-guardar-saludo"), contenido_);
        // menuEnabled is read at the click, not at construction, so saving the greeting keeps the
        // switch value the provider holds by then.
        connect(guardarSaludo_, &QPushButton::clicked, this,
                [this] { guardarAjustes(servicios_.menu.menu().menuEnabled); });
        c->addWidget(guardarSaludo_, 0, Qt::AlignRight);
    }

    auto* encabezado = new QHBoxLayout;
    cuenta_ = rotulo(QString(), contenido_);
    cuenta_->setObjectName(QStringLiteral("menu-cuenta"));
    cuenta_->setFont(tema.textStyle(TextStyle::labelLarge, cuenta_->font()));
    encabezado->addWidget(cuenta_, 1);
    if (gestiona_) {
        anadir_ = botonDeTexto(QStringLiteral("Añadir"), Icono::mas,
                               QStringLiteral("menu-anadir"), contenido_);
        // With no arguments, editar opens the sheet for a new top-level option.
        connect(anadir_, &QPushButton::clicked, this, [this] { editar(); });
        encabezado->addWidget(anadir_);
    }
    c->addLayout(encabezado);

    notaWhatsApp_ = new QWidget(contenido_);
    notaWhatsApp_->setObjectName(QStringLiteral("menu-nota-whatsapp"));
    auto* enNota = new QHBoxLayout(notaWhatsApp_);
    enNota->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(notaWhatsApp_);
    info->setPixmap(icono(Icono::informacion, tema.espera).pixmap(QSize(16, 16)));
    enNota->addWidget(info, 0, Qt::AlignTop);
    auto* aviso = rotulo(
        QStringLiteral("Con más de 3 opciones activas, en WhatsApp salen dentro de un desplegable "
                       "en vez de como botones. Se sigue pudiendo elegir, pero exige un toque más."),
        notaWhatsApp_, "aviso-ambar");
    aviso->setFont(tema.textStyle(TextStyle::bodySmall, aviso->font()));
    enNota->addWidget(aviso, 1);
    c->addWidget(notaWhatsApp_);

    vacio_ = rotulo(QStringLiteral("Sin opciones todavía. Al cliente solo le saldrá el saludo."),
                    contenido_, "apagado");
    vacio_->setObjectName(QStringLiteral("menu-vacio"));
    c->addWidget(vacio_);
    // A lasting slot for the tree: each refresh swaps the widget inside it, and the new one lands
    // in the same place under the notes.
    lugarDelArbol_ = new QVBoxLayout;
    lugarDelArbol_->setContentsMargins(0, 0, 0, 0);
    c->addLayout(lugarDelArbol_);
    columna->addWidget(contenido_);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20)));
}

// Brings every widget in line with the provider. It can run any number of times and in any load
// state: besides the change signal, the constructor and guardarAjustes call it directly.
void MenuSection::refrescar() {
    MenuProvider& provider = servicios_.menu;
    const LoadState estado = provider.state();
    const BotMenu& menu = provider.menu();
    const bool ocupado = provider.busy();

    interruptor_->setVisible(estado == LoadState::ready);
    interruptor_->setChecked(menu.menuEnabled);
    interruptor_->setEnabled(!ocupado);

    // The greeting is filled in only once, at the first ready state. Later refreshes, such as one
    // caused by moving an option, would otherwise wipe out what the user is typing.
    if (estado == LoadState::ready && !saludoLleno_) {
        saludo_->setPlainText(menu.welcomeMessage);
        saludoLleno_ = true;
    }

    const bool conError = estado == LoadState::error;
    if (conError) {
        const QString mensaje = provider.error().value_or(QStringLiteral("Error al cargar"));
        // The error card is replaced only when its message differs, so repeated signals with the
        // same error keep the same card. Once the error passes, the card is just hidden along with
        // its slot, and is shown again if the same message returns.
        if (!error_ || errorMostrado_ != mensaje) {
            if (error_) {
                retirar(error_);
            }
            error_ = new ErrorState(
                mensaje, [this] { servicios_.menu.load(); }, lugarDelError_);
            error_->setObjectName(QStringLiteral("menu-error"));
            lugarDelError_->layout()->addWidget(error_);
            errorMostrado_ = mensaje;
        }
    }
    lugarDelError_->setVisible(conError);
    cargando_->setVisible(estado == LoadState::loading);
    contenido_->setVisible(estado == LoadState::idle || estado == LoadState::ready);

    // Only top-level options count here: with 2 of them, 5 suboptions and a maximum of 10, the
    // text is "Opciones (2 de 10)".
    const std::vector<MenuOption> principales = menu.principales();
    cuenta_->setText(QStringLiteral("Opciones (%1 de %2)")
                         .arg(principales.size())
                         .arg(menu.maxOptions));
    if (guardarSaludo_) {
        guardarSaludo_->setEnabled(!ocupado);
    }
    if (anadir_) {
        anadir_->setEnabled(!ocupado && provider.puedeAnadir());
    }
    notaWhatsApp_->setVisible(menu.usaListaEnWhatsApp());
    vacio_->setVisible(menu.options.empty());
    construirArbol();
}

// Rebuilds all the branches instead of patching them. The row callbacks hold copies of the options
// and their positions from the time of building, so rows kept after a change would act on an
// outdated order.
void MenuSection::construirArbol() {
    if (arbol_) {
        retirarDentro(arbol_);
    }
    const std::vector<MenuOption> principales = servicios_.menu.menu().principales();
    arbol_ = new QWidget(contenido_);
    arbol_->setObjectName(QStringLiteral("menu-arbol"));
    auto* columna = new QVBoxLayout(arbol_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    for (std::size_t i = 0; i < principales.size(); ++i) {
        columna->addWidget(rama(principales, i, arbol_));
    }
    lugarDelArbol_->addWidget(arbol_);
}

// Builds the branch of principales[i]: its row, then an indented block with its suboptions and,
// for managers, a button to add another. The whole list is passed, not just the option, because
// moving a row needs its siblings.
QWidget* MenuSection::rama(const std::vector<MenuOption>& principales, std::size_t i,
                           QWidget* parent) {
    MenuProvider& provider = servicios_.menu;
    const MenuOption& opcion = principales[i];
    const std::vector<MenuOption> hijas = provider.menu().hijasDe(opcion.id);
    const bool desactivada = provider.busy() || !gestiona_;
    const QPointer<MenuSection> yo(this);
    // Moves within one list of siblings; a failure leaves the order as it was, unsaid.
    const auto mover = [yo](std::vector<MenuOption> hermanas, int desde, int hasta) {
        // Each callback owns its copy of the list, since the vectors it comes from are locals that
        // end with the build.
        return [yo, hermanas = std::move(hermanas), desde, hasta] {
            if (yo) {
                yo->servicios_.menu.mover(hermanas, desde, hasta);
            }
        };
    };
    const auto editarla = [yo](MenuOption o) {
        return [yo, o = std::move(o)] {
            if (yo) {
                yo->editar(o);
            }
        };
    };
    const auto borrarla = [yo](MenuOption o) {
        return [yo, o = std::move(o)] {
            if (yo) {
                yo->borrar(o);
            }
        };
    };

    auto* caja = new QWidget(parent);
    caja->setObjectName(QStringLiteral("rama:") + opcion.id);
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    const int n = int(principales.size());
    const int k = int(i);
    // The end rows get targets outside the list, but the matching button is disabled. With three
    // options, row 0 holds a move to -1 with "Subir" off, and row 2 a move to 3 with "Bajar" off;
    // a lone option has both off.
    columna->addWidget(new FilaOpcion(opcion, k == 0, k == n - 1, desactivada,
                                      {mover(principales, k, k - 1), mover(principales, k, k + 1),
                                       editarla(opcion), borrarla(opcion)},
                                      caja));

    auto* debajo = new QWidget(caja);
    auto* sub = new QVBoxLayout(debajo);
    sub->setContentsMargins(28, 0, 0, 0);
    sub->setSpacing(0);
    const int m = int(hijas.size());
    for (int j = 0; j < m; ++j) {
        // The list given to mover is hijas, so a suboption moves only among those of the same
        // parent.
        sub->addWidget(new FilaOpcion(hijas[j], j == 0, j == m - 1, desactivada,
                                      {mover(hijas, j, j - 1), mover(hijas, j, j + 1),
                                       editarla(hijas[j]), borrarla(hijas[j])},
                                      debajo));
    }
    if (gestiona_) {
        const QString texto =
            hijas.empty() ? QStringLiteral("Añadir subopción")
                          : QStringLiteral("Añadir otra subopción (%1 de %2)")
                                .arg(hijas.size())
                                .arg(provider.menu().maxOptions);
        auto* anadir =
            botonDeTexto(texto, Icono::subopcion, QStringLiteral("rama-anadir"), debajo);
        anadir->setProperty("compacto", true);
        anadir->setEnabled(!provider.busy() && provider.puedeAnadirEn(opcion.id));
        // The id is copied because opcion refers into a vector local to construirArbol, gone by
        // the time of a click.
        connect(anadir, &QPushButton::clicked, this,
                [this, id = opcion.id] { editar(std::nullopt, id); });
        sub->addWidget(anadir, 0, Qt::AlignLeft);
    }
    columna->addWidget(debajo);
    return caja;
}

// Opens the sheet for opcion, or for a new option under padreId, and confirms only if something
// was saved. The parameters are taken by value because the coroutine outlives the call that starts
// it.
QCoro::Task<void> MenuSection::editar(std::optional<MenuOption> opcion,
                                      std::optional<QString> padreId) {
    const QPointer<MenuSection> yo(this);
    const bool nueva = !opcion;
    // A copy is handed over, so servicios_ stays usable while the sheet is open and after.
    ServiciosDelMenu servicios = servicios_;
    const std::optional<bool> guardada =
        co_await showMenuOptionSheet(this, std::move(servicios), std::move(opcion),
                                     std::move(padreId));
    // Dismissing the sheet (none) and its close buttons (false) both end here without a message.
    // yo is tested first, as the section may have gone during the wait.
    if (!yo || !guardada.value_or(false)) {
        co_return;
    }
    showAppSnack(this, nueva ? QStringLiteral("Opción añadida") : QStringLiteral("Opción guardada"));
}

// Asks first, then deletes. The option is held by value, since the row that started this may be
// rebuilt while the question is open. Only a failure brings up a snack.
QCoro::Task<void> MenuSection::borrar(MenuOption opcion) {
    const QPointer<MenuSection> yo(this);
    const QString citada = QLatin1Char('"') + opcion.label + QLatin1Char('"');
    Pregunta pregunta{
        .titulo = QStringLiteral("Eliminar opción"),
        .texto = opcion.parentId
                     ? QStringLiteral("Se quitará ") + citada + QStringLiteral(" del submenú.")
                     : QStringLiteral("Se quitará ") + citada +
                           QStringLiteral(" del menú, y con ella todas sus subopciones."),
        .si = QStringLiteral("Eliminar"),
        .peligro = true,
        .clave = QStringLiteral("menu-eliminar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // Also guards the next step, which reaches the provider through servicios_, a member of the
    // section.
    if (!yo || !si) {
        co_return;
    }
    QString id = opcion.id;
    const std::optional<QString> error = co_await servicios_.menu.deleteOption(std::move(id));
    if (yo && error) {
        showAppSnack(this, *error, true);
    }
}

// Saves the switch and the greeting together, as both the switch and the greeting button come
// through here. The text is read before the wait, so anything typed during the save isn't part of
// it.
QCoro::Task<void> MenuSection::guardarAjustes(bool menuEnabled) {
    const QPointer<MenuSection> yo(this);
    QString saludo = saludo_->toPlainText();
    const std::optional<QString> error =
        co_await servicios_.menu.saveSettings(menuEnabled, std::move(saludo));
    if (!yo) {
        co_return;
    }
    // A refused switch goes back to what the menu holds.
    refrescar();
    // One call serves both outcomes: the error text, flagged as an error, or else "Menú guardado".
    showAppSnack(this, error.value_or(QStringLiteral("Menú guardado")), error.has_value());
}
