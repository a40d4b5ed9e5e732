/*
 * Shows the practice's specialities as a column of cards and lets the user create, rename, staff
 * and switch them on or off. The tab repaints at each change of the specialities provider: it
 * picks a loading view, an error view or the list, and while the list stands it updates the cards
 * in place. A card's menu starts a coroutine that asks in a sheet where needed, calls the provider
 * and reports the outcome in a snack. Cards do not edit their own data; it reaches them through
 * the tab. The widgets' coroutines check a QPointer after each wait, since the widget may have
 * gone meanwhile.
 */
#include "presentation/screens/citas/especialidades_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

QLabel* nombreDeLaTarjetaDeEspecialidad(const Especialidad& especialidad, QWidget* parent) {
    QLabel* nombre = tituloDeTarjeta(especialidad.nombre, parent);
    nombre->setObjectName(QStringLiteral("especialidad-nombre"));
    // A speciality that is switched off keeps its card, greyed and struck out, so that its menu
    // can switch it on again.
    if (!especialidad.activa) {
        nombre->setProperty("rol", QStringLiteral("apagado"));
        QFont tachada = nombre->font();
        tachada.setStrikeOut(true);
        nombre->setFont(tachada);
    }
    return nombre;
}

// Builds the entries without connecting them: pintar does that and tells them apart by object
// name, so a key changed here has to change there as well.
QToolButton* menuDeLaTarjetaDeEspecialidad(const Especialidad& especialidad, QWidget* parent) {
    auto* mas = new QToolButton(parent);
    mas->setObjectName(QStringLiteral("especialidad-menu"));
    mas->setProperty("variante", QStringLiteral("text"));
    mas->setIcon(icono(Icono::masHorizontal, AppTheme::of(parent).onSurfaceVariant));
    mas->setAccessibleName(QStringLiteral("Más"));
    ponerAyuda(mas, QStringLiteral("Más"));
    // The button has no action of its own, so a press opens the menu at once.
    mas->setPopupMode(QToolButton::InstantPopup);
    // A child of the button, because setMenu does not take ownership.
    auto* menu = new QMenu(mas);
    menu->addAction(QStringLiteral("Quién la atiende"))
        ->setObjectName(QStringLiteral("especialidad-gente"));
    menu->addAction(QStringLiteral("Renombrar"))
        ->setObjectName(QStringLiteral("especialidad-renombrar"));
    // One entry serves both directions: the label follows the current state while the key stays
    // the same.
    menu->addAction(especialidad.activa ? QStringLiteral("Dejar de ofrecerla")
                                        : QStringLiteral("Volver a ofrecerla"))
        ->setObjectName(QStringLiteral("especialidad-apagar"));
    mas->setMenu(menu);
    return mas;
}

// Nobody attends it: the amber line, naming the first who left when somebody did.
QWidget* sinNadieEnLaEspecialidad(const Especialidad& especialidad, QWidget* parent) {
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("especialidad-sin-nadie"));
    auto* dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(8);
    auto* glifo = new QLabel(fila);
    glifo->setPixmap(icono(Icono::personaTachada, AppTheme::of(parent).espera).pixmap(18, 18));
    // Keeps the glyph beside the first line when the text wraps.
    dentro->addWidget(glifo, 0, Qt::AlignTop);
    // The first former attendant is read only once the list is known not to be empty.
    const QString texto =
        especialidad.antiguos.empty()
            ? QStringLiteral("No la atiende nadie. El bot no la ofrece.")
            : QStringLiteral("No la atiende nadie desde que se fue ") +
                  especialidad.antiguos.front().nombre +
                  QStringLiteral(". Asígnasela a alguien y el bot vuelve a ofrecerla.");
    QLabel* aviso = rotulo(texto, fila, "aviso-ambar");
    aviso->setObjectName(QStringLiteral("especialidad-sin-nadie-texto"));
    QFont pequena = AppTheme::of(parent).textStyle(TextStyle::bodySmall, aviso->font());
    pequena.setWeight(QFont::DemiBold);
    aviso->setFont(pequena);
    dentro->addWidget(aviso, 1);
    return fila;
}

// One pill for each person who attends it. pintar calls this only when there is somebody; an empty
// list gets the amber line instead.
QWidget* genteDeLaEspecialidad(const Especialidad& especialidad, QWidget* parent) {
    auto* fila = new FilaQueSeParte(parent);
    fila->setObjectName(QStringLiteral("especialidad-personas"));
    const QColor tinta = AppTheme::of(parent).onSurfaceVariant;
    for (const PersonaQueAtiende& persona : especialidad.profesionales) {
        auto* chip = new PildoraTenida(persona.nombre, tinta, Icono::persona, fila);
        // A person can attend several specialities and so have a pill in several cards: look this
        // name up within one card.
        chip->setObjectName(QStringLiteral("persona-") + persona.id);
        fila->agregar(chip);
    }
    return fila;
}

}  // namespace

// Asks for one name in a small sheet and gives it trimmed, or none when the sheet is dismissed or
// the field is left blank. The texts are taken by value so that they live in the coroutine while
// it waits. `sobre` is not used after the wait, so callers check their own widget.
QCoro::Task<std::optional<QString>> pedirNombreDeEspecialidad(QWidget* sobre, QString titulo,
                                                              QString inicial) {
    HojaDeDialogo h = hojaDeDialogo(titulo);
    h.columna->addWidget(rotulo(QStringLiteral("Nombre"), h.raiz, "apagado"));
    auto* campo = new QLineEdit(inicial, h.raiz);
    campo->setObjectName(QStringLiteral("pedir-nombre-campo"));
    campo->setPlaceholderText(QStringLiteral("Nutriología"));
    campo->setAccessibleName(QStringLiteral("Nombre"));
    h.columna->addWidget(campo);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("pedir-nombre-cancelar"), "text");
    QPushButton* guardar =
        h.boton(QStringLiteral("Guardar"), QStringLiteral("pedir-nombre-guardar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("pedir-nombre"), 420);
    // Filled before the sheet accepts, so nothing has to be read from the field once it has
    // closed.
    auto texto = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Enter in the field presses "Guardar", the sheet's filled button.
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, campo, texto] {
        *texto = campo->text().trimmed();
        hoja->accept();
    });
    // Runs on the next turn of the event loop, after the sheet has been opened below. With the
    // field as context, the call is dropped if the field goes first.
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await hoja->abrir();
    // "Guardar" accepts even a blank field, so an empty text is turned into the same answer as a
    // cancel here.
    if (fin != QDialog::Accepted || texto->isEmpty()) {
        co_return std::nullopt;
    }
    co_return QString(*texto);
}

// Offers one row to mark per candidate and gives the chosen ids. None means the sheet was
// cancelled, whereas an empty list is a real answer: nobody attends it.
QCoro::Task<std::optional<QStringList>> quienLaAtiende(QWidget* sobre, Especialidad especialidad,
                                                       std::vector<ProfesionalAgenda> candidatos) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Quién atiende ") + especialidad.nombre);
    h.columna->addWidget(
        notaPequena(QStringLiteral("Marca a quien la lleve. Puede ser más de una persona, y cada "
                                   "una puede llevar más de una especialidad."),
                    h.raiz));
    // The ids in the order they came in.
    auto elegidos = std::make_shared<QStringList>();
    // Starts from those who attend it now, without repeats. An id that has no row among the
    // candidates stays in the answer, because only a row's toggle removes one.
    for (const PersonaQueAtiende& persona : especialidad.profesionales) {
        if (!elegidos->contains(persona.id)) {
            elegidos->append(persona.id);
        }
    }
    auto* lienzo = new QWidget;
    auto* filas = new QVBoxLayout(lienzo);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(2);
    for (const ProfesionalAgenda& candidato : candidatos) {
        auto* fila = new FilaDeMarca(candidato.nombre, candidato.especialidadesEnLinea(), lienzo);
        fila->setObjectName(QStringLiteral("quien-") + candidato.id);
        // Set before the connection below, so the starting marks do not run the handler, which
        // would move each id to the end of the list.
        fila->setChecked(elegidos->contains(candidato.id));
        QObject::connect(fila, &FilaDeMarca::toggled, fila,
                         [elegidos, id = candidato.id](bool marcada) {
                             // Removing first keeps an id from appearing twice. A person unmarked
                             // and marked again goes last: A, B becomes B, A.
                             elegidos->removeAll(id);
                             if (marcada) {
                                 elegidos->append(id);
                             }
                         });
        filas->addWidget(fila);
    }
    // Takes up spare height so that a few rows stay together at the top.
    filas->addStretch();
    h.columna->addWidget(new DesplazableAMedida(lienzo, h.raiz, 120), 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("quien-la-atiende-cancelar"), "text");
    QPushButton* guardar =
        h.boton(QStringLiteral("Guardar"), QStringLiteral("quien-la-atiende-guardar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("quien-la-atiende"));
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return QStringList(*elegidos);
}

// A card.

TarjetaDeEspecialidad::TarjetaDeEspecialidad(AgendaProvider& agenda,
                                             EspecialidadesProvider& especialidades,
                                             Especialidad especialidad, QWidget* parent)
    : QWidget(parent),
      agenda_(agenda),
      especialidades_(especialidades),
      especialidad_(std::move(especialidad)) {
    // Holds a single piece, the drawn card, which pintar swaps for a new one each time.
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    pintar();
}

// Called by the tab for a card that stays. It redraws the whole card, even when the data is the
// same.
void TarjetaDeEspecialidad::mostrar(Especialidad especialidad) {
    especialidad_ = std::move(especialidad);
    pintar();
}

// Builds the card again from especialidad_ instead of adjusting the old one, so the name's style,
// the menu's labels and the optional lines need no separate updates.
void TarjetaDeEspecialidad::pintar() {
    setObjectName(QStringLiteral("especialidad-tarjeta-") + especialidad_.id);
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    cabeza->addWidget(nombreDeLaTarjetaDeEspecialidad(especialidad_, c.dentro), 1);
    QToolButton* mas = menuDeLaTarjetaDeEspecialidad(especialidad_, c.dentro);
    // The menu's handlers have the button as context, so they end with it when a later repaint
    // replaces the card. The pointer is tested before `this` is used.
    const QPointer<TarjetaDeEspecialidad> vivo(this);
    for (QAction* entrada : mas->menu()->actions()) {
        const QString clave = entrada->objectName();
        connect(entrada, &QAction::triggered, mas, [this, vivo, clave] {
            if (!vivo) {
                return;
            }
            // The returned task is dropped here and in the other branches. A QCoro task starts at
            // the call and runs on without its handle, which is why each of these methods guards
            // its own waits.
            if (clave == u"especialidad-gente") {
                asignar();
            } else if (clave == u"especialidad-renombrar") {
                renombrar();
            } else {
                // The one entry left is the switch. The state is read at the click and sent
                // reversed.
                encender(!especialidad_.activa);
            }
        });
    }
    cabeza->addWidget(mas, 0, Qt::AlignTop);
    c.columna->addLayout(cabeza);
    if (especialidad_.profesionales.empty()) {
        c.columna->addWidget(sinNadieEnLaEspecialidad(especialidad_, c.dentro));
    } else {
        c.columna->addWidget(genteDeLaEspecialidad(especialidad_, c.dentro));
    }
    // With one person there are no hours to mix, so the note starts at two.
    if (especialidad_.profesionales.size() >= 2) {
        QLabel* mezcladas =
            notaPequena(QStringLiteral("El paciente ve un solo botón y las horas de los %1 "
                                       "mezcladas.")
                            .arg(especialidad_.profesionales.size()),
                        c.dentro);
        mezcladas->setObjectName(QStringLiteral("especialidad-mezcladas"));
        c.columna->addWidget(mezcladas);
    }
    // The piece now in place is kept, as the next repaint has to name the one it replaces.
    tarjeta_ =
        reemplazarPieza(lugar_, tarjeta_, c.tarjeta(QStringLiteral("especialidad"), nullptr));
}

QCoro::Task<void> TarjetaDeEspecialidad::encender(bool activa) {
    const QPointer<TarjetaDeEspecialidad> vivo(this);
    // Copied before the wait, because a change in the provider can reach mostrar and replace
    // especialidad_ while the call is under way.
    const QString id = especialidad_.id;
    const QString nombre = especialidad_.nombre;
    const std::optional<QString> error = co_await especialidades_.encender(id, nombre, activa);
    if (!vivo) {
        co_return;
    }
    const QString hecho = activa ? QStringLiteral("El bot vuelve a ofrecerla")
                                 : QStringLiteral(
                                       "El bot deja de ofrecerla. Nadie pierde sus "
                                       "citas.");
    // The provider gives none on success and a text on failure; that text takes the place of the
    // good news, and the flag marks the snack as an error.
    showAppSnack(this, error.value_or(hecho), error.has_value());
}

// Waits twice, for the sheet and then for the provider, and the card can go during either, so each
// wait has its own check. A name left as it was is sent like any other.
QCoro::Task<void> TarjetaDeEspecialidad::renombrar() {
    const QPointer<TarjetaDeEspecialidad> vivo(this);
    QWidget* sobre = this;
    const QString titulo = QStringLiteral("Renombrar");
    const QString inicial = especialidad_.nombre;
    const std::optional<QString> nombre =
        co_await pedirNombreDeEspecialidad(sobre, titulo, inicial);
    if (!vivo || !nombre) {
        co_return;
    }
    // Still the same speciality after the sheet closes: ponerTarjetas matches cards by id, so
    // mostrar does not change a card's id.
    const QString id = especialidad_.id;
    const QString nuevo = *nombre;
    const std::optional<QString> error = co_await especialidades_.renombrar(id, nuevo);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Renombrada")), error.has_value());
}

QCoro::Task<void> TarjetaDeEspecialidad::asignar() {
    const QPointer<TarjetaDeEspecialidad> vivo(this);
    // A copy of the agenda's list, so dropping the inactive people here leaves the agenda as it
    // is.
    std::vector<ProfesionalAgenda> candidatos = agenda_.profesionales();
    std::erase_if(candidatos, [](const ProfesionalAgenda& p) { return !p.activo; });
    // Without candidates the sheet would have no rows, so the snack says what to do first.
    if (candidatos.empty()) {
        showAppSnack(this,
                     QStringLiteral("Todavía no hay nadie que atienda pacientes. Ponle una "
                                    "especialidad a alguien en Equipo."),
                     true);
        co_return;
    }
    QWidget* sobre = this;
    // The copy keeps the sheet and the later call on the same data even if the card is repainted
    // between them.
    const Especialidad especialidad = especialidad_;
    const std::optional<QStringList> ids = co_await quienLaAtiende(sobre, especialidad, candidatos);
    if (!vivo || !ids) {
        co_return;
    }
    // Pairs the chosen ids with their names. This list follows the candidates' order while the ids
    // follow the order of marking, and an id with no candidate is missing here, so the two must
    // not be matched by position.
    std::vector<PersonaQueAtiende> personas;
    for (const ProfesionalAgenda& candidato : candidatos) {
        if (ids->contains(candidato.id)) {
            personas.push_back(PersonaQueAtiende{.id = candidato.id, .nombre = candidato.nombre});
        }
    }
    const QString id = especialidad.id;
    const QStringList elegidos = *ids;
    const std::optional<QString> error = co_await especialidades_.asignar(id, elegidos, personas);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Guardado")), error.has_value());
}

// The tab.

EspecialidadesTab::EspecialidadesTab(AgendaProvider& agenda, EspecialidadesProvider& especialidades,
                                     QWidget* parent)
    : QWidget(parent), agenda_(agenda), especialidades_(especialidades) {
    setObjectName(QStringLiteral("especialidades"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // Every later repaint comes from this signal; the first one is made by hand just below.
    connect(&especialidades_, &SessionNotifier::changed, this, &EspecialidadesTab::pintar);
    pintar();
    // The loads wait for the event loop, so the constructor is over before they start. The tab is
    // the timer's context, and the pointers cover a provider that goes before it fires.
    const QPointer<EspecialidadesProvider> lista(&especialidades_);
    const QPointer<AgendaProvider> deLaAgenda(&agenda_);
    QTimer::singleShot(0, this, [lista, deLaAgenda] {
        // Only a provider still idle is loaded, so opening the tab again does not repeat a load
        // that is running or done.
        if (lista && lista->estado() == LoadState::idle) {
            lista->load(true);
        }
        // The agenda is needed too: asignar takes its candidates from it.
        if (deLaAgenda && deLaAgenda->estado() == LoadState::idle) {
            deLaAgenda->load(true);
        }
    });
}

void EspecialidadesTab::pintar() {
    QWidget* nuevo = nullptr;
    switch (especialidades_.estado()) {
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("especialidades-cargando"));
            break;
        case LoadState::error: {
            auto* error = new EmptyState(
                Icono::errorContorno, QStringLiteral("No se pudieron cargar"),
                especialidades_.error().value_or(QString()), QStringLiteral("Reintentar"),
                [this] { especialidades_.load(true); });
            error->setObjectName(QStringLiteral("especialidades-error"));
            nuevo = error;
            break;
        }
        // `nuevo` stays null for the list. idle is drawn like ready, with whatever the provider
        // holds.
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    // A list already on screen is kept and only its cards are updated, so the scrolling column is
    // not rebuilt at each change.
    if (!nuevo && lista_) {
        ponerTarjetas();
        return;
    }
    if (!nuevo) {
        nuevo = lista();
    } else {
        // These point into the list that is about to be replaced. A null lista_ makes the next
        // ready state build a new one, and forgetting the cards keeps ponerTarjetas from reusing
        // those of the old list.
        lista_ = nullptr;
        columna_ = nullptr;
        nueva_ = nullptr;
        vacio_ = nullptr;
        tarjetas_.clear();
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nuevo);
}

// Builds the heading row and the stretch, then lets ponerTarjetas fill the space between them. It
// is called from pintar when no list is standing.
QWidget* EspecialidadesTab::lista() {
    auto* lista = new QWidget;
    columna_ = new QVBoxLayout(lista);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(12);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    QLabel* explicacion =
        notaPequena(QStringLiteral("A qué atiende el consultorio. El paciente ve un botón por "
                                   "cada una, y las horas de todos los que la llevan."),
                    lista);
    explicacion->setObjectName(QStringLiteral("especialidades-explicacion"));
    cabeza->addWidget(explicacion, 1);
    auto* nueva = new QPushButton(icono(Icono::mas, AppTheme::of(this).onPrimary),
                                  QStringLiteral("Nueva"), lista);
    nueva->setObjectName(QStringLiteral("especialidades-nueva"));
    nueva->setProperty("variante", QStringLiteral("filled"));
    connect(nueva, &QPushButton::clicked, this, [this] { crear(); });
    cabeza->addWidget(nueva, 0, Qt::AlignVCenter);
    columna_->addLayout(cabeza);
    // Stays last in the column: cards go in before it, so it takes the spare height beneath them.
    columna_->addStretch();
    // ponerTarjetas works on these members, so they are set, and anything from an earlier list
    // forgotten, before it is called.
    nueva_ = nueva;
    lista_ = lista;
    vacio_ = nullptr;
    tarjetas_.clear();
    ponerTarjetas();
    // The refresh receives the load's own task, which ends when the load does.
    return columnaDesplazable(
        lista, QStringLiteral("especialidades-lista"),
        [this]() -> QCoro::Task<void> { return especialidades_.load(false); });
}

// Adds no card itself: a new speciality shows up when the provider reports the change and
// ponerTarjetas finds an id without a card.
QCoro::Task<void> EspecialidadesTab::crear() {
    const QPointer<EspecialidadesTab> vivo(this);
    QWidget* sobre = this;
    const QString titulo = QStringLiteral("Nueva especialidad");
    const QString inicial;
    const std::optional<QString> nombre =
        co_await pedirNombreDeEspecialidad(sobre, titulo, inicial);
    if (!vivo || !nombre) {
        co_return;
    }
    const QString nueva = *nombre;
    const std::optional<QString> error = co_await especialidades_.crear(nueva);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Especialidad creada")), error.has_value());
}

// Each card stays while its speciality does and shows it again, in the holder's order.
void EspecialidadesTab::ponerTarjetas() {
    // Off while the provider is busy, so a second creation cannot be started from here during a
    // call.
    nueva_->setEnabled(!especialidades_.ocupado());
    const std::vector<Especialidad> lista = especialidades_.especialidades();
    // After the row with "Nueva".
    constexpr int kPrimera = 1;
    // The empty message is made once and stays while the list is empty; the pointer tells whether
    // it is showing.
    if (lista.empty() && !vacio_) {
        vacio_ =
            new EmptyState(Icono::maletinMedico, QStringLiteral("Todavía no hay especialidades"),
                           QStringLiteral("Créalas aquí, o escríbelas al dar de alta a "
                                          "alguien del equipo: se añaden solas a esta lista."),
                           std::nullopt, {}, lista_);
        vacio_->setObjectName(QStringLiteral("especialidades-vacio"));
        columna_->insertWidget(kPrimera, vacio_);
    } else if (!lista.empty() && vacio_) {
        retirar(vacio_);
        vacio_ = nullptr;
    }
    std::vector<QPointer<TarjetaDeEspecialidad>> quedan;
    int posicion = kPrimera;
    for (const Especialidad& especialidad : lista) {
        // Looks for the card that already shows this id, passing over cards that have been
        // destroyed.
        const auto antes = std::find_if(tarjetas_.begin(), tarjetas_.end(),
                                        [&](const QPointer<TarjetaDeEspecialidad>& t) {
                                            return t && t->especialidad().id == especialidad.id;
                                        });
        TarjetaDeEspecialidad* tarjeta = nullptr;
        if (antes != tarjetas_.end()) {
            tarjeta = *antes;
            // Cards that are found leave tarjetas_, so what remains after the loop are the ones
            // whose speciality is gone.
            tarjetas_.erase(antes);
            // Taken out of the column before going back in at its place. With A, B on screen and
            // B, A wanted, B goes in at 1 and pushes A to 2, then A is taken out and put back at
            // 2.
            columna_->removeWidget(tarjeta);
            tarjeta->mostrar(especialidad);
        } else {
            tarjeta = new TarjetaDeEspecialidad(agenda_, especialidades_, especialidad, lista_);
        }
        columna_->insertWidget(posicion++, tarjeta);
        quedan.push_back(tarjeta);
    }
    // The leftover cards were pushed behind the placed ones and are withdrawn here.
    for (const QPointer<TarjetaDeEspecialidad>& ida : std::as_const(tarjetas_)) {
        if (ida) {
            retirar(ida);
        }
    }
    // Now holds the cards in the order shown, ready for the next comparison.
    tarjetas_ = std::move(quedan);
}
