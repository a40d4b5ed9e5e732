// The working-hours tab, its help card, and the configuration tab around it.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/citas/especialidades_tab.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/screens/citas/horarios_tab_partes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

QPushButton* botonDeAnadir(const char* variante, QWidget* parent) {
    auto* boton = new QPushButton(QStringLiteral("Añadir a quien atiende"), parent);
    boton->setObjectName(QStringLiteral("horarios-anadir"));
    boton->setProperty("variante", QString::fromLatin1(variante));
    const AppTheme& tema = AppTheme::of(parent);
    // The glyph must contrast with the button's own variant, so the filled one takes onPrimary and
    // any other takes primary. Wrapping the name in QByteArray compares the characters; comparing
    // the bare pointers would not.
    boton->setIcon(
        icono(Icono::personaMas, QByteArray(variante) == "filled" ? tema.onPrimary : tema.primary));
    return boton;
}

}  // namespace

AppCard* explicacionDeHorarios(bool hayHorario, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Cuándo se atiende"), Icono::reloj);
    // The title's font is copied and only its weight changed, so the family and size it came with
    // stay.
    QFont semibold = c.titulo->font();
    semibold.setWeight(QFont::DemiBold);
    c.titulo->setFont(semibold);
    c.columna->addWidget(rotulo(
        QStringLiteral("De aquí salen las horas. Escribe los tramos en los que cada persona pasa "
                       "consulta —mañana y tarde por separado, para que el almuerzo no se "
                       "ofrezca— y el bot solo propone huecos que existen."),
        c.dentro));
    // The warning is decided once, when the card is built. A card already on screen does not
    // follow a later change of hayHorario, which is why ponerFichas builds another one when the
    // answer flips.
    if (!hayHorario) {
        auto* caja = new QFrame(c.dentro);
        caja->setObjectName(QStringLiteral("explicacion-sin-horario"));
        caja->setProperty("rol", QStringLiteral("caja-error"));
        auto* fila = new QHBoxLayout(caja);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(10);
        auto* aviso = new QLabel(caja);
        aviso->setPixmap(icono(Icono::errorContorno, tema.error).pixmap(18, 18));
        fila->addWidget(aviso, 0, Qt::AlignTop);
        // The box's own text colour, in the small size.
        fila->addWidget(
            notaPequena(QStringLiteral("Todavía no hay ningún horario escrito. Mientras "
                                       "siga así, el bot puede recoger peticiones de "
                                       "cita pero no puede dar ninguna hora."),
                        caja),
            1);
        c.columna->addWidget(caja);
    }
    auto* tarjeta = new AppCard(c.dentro, kDentroDeLasFichas, {}, parent);
    tarjeta->setObjectName(QStringLiteral("explicacion-de-horarios"));
    return tarjeta;
}

// The tab.

HorariosTab::HorariosTab(ServiciosDeHorarios servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("horarios"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // Both notifiers lead to the same pintar: the agenda brings the professionals and the load
    // state, and the session brings the role that decides what a card allows.
    connect(&servicios_.agenda, &SessionNotifier::changed, this, &HorariosTab::pintar);
    connect(&servicios_.auth, &SessionNotifier::changed, this, &HorariosTab::pintar);
    pintar();
    const QPointer<AgendaProvider> agenda(&servicios_.agenda);
    // The load waits for the next turn of the event loop, so the constructor has finished before
    // the agenda announces anything. The state is tested then and not now, because someone else
    // may have started a load in between. With this as context the call is dropped if the tab is
    // gone, and the QPointer covers the agenda going first.
    QTimer::singleShot(0, this, [agenda] {
        if (agenda && agenda->estado() == LoadState::idle) {
            agenda->load(true);
        }
    });
}

void HorariosTab::anadir() {
    QWidget* sobre = this;
    mostrarFichaProfesional(sobre, servicios_.agenda, servicios_.especialidades, std::nullopt);
}

// Chooses one of four contents: loading, error, nobody yet, or the list. A null nuevo after the
// switch and the empty test means the list is due, and the code below relies on that to tell
// whether to update it in place or build it.
void HorariosTab::pintar() {
    AgendaProvider& agenda = servicios_.agenda;
    QWidget* nuevo = nullptr;
    switch (agenda.estado()) {
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("horarios-cargando"));
            break;
        case LoadState::error: {
            // The provider's own text is preferred and the fixed sentence fills in when it has
            // none. The retry asks for the load with its spinner, since no list is on screen to
            // keep.
            auto* error = new ErrorState(
                agenda.error().value_or(QStringLiteral("No se pudo cargar la agenda.")),
                [this] { servicios_.agenda.load(true); });
            error->setObjectName(QStringLiteral("horarios-error"));
            nuevo = error;
            break;
        }
        // Neither state settles the content by itself; the number of professionals does, so an
        // agenda not yet loaded and holding nobody shows the empty view until its load starts.
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    if (!nuevo && agenda.profesionales().empty()) {
        auto* vacio = new QWidget;
        vacio->setObjectName(QStringLiteral("horarios-vacio"));
        auto* columna = new QVBoxLayout(vacio);
        columna->addWidget(new EmptyState(
            Icono::persona, QStringLiteral("Nadie atiende pacientes todavía"),
            QStringLiteral("Da de alta a quien pasa consulta. No hace falta que tenga cuenta del "
                           "panel ni que gaste una plaza: con su nombre, su especialidad y su "
                           "horario, el bot ya puede dar hora con esa persona."),
            std::nullopt, {}, vacio));
        QPushButton* anadir = botonDeAnadir("filled", vacio);
        connect(anadir, &QPushButton::clicked, this, &HorariosTab::anadir);
        columna->addWidget(anadir, 0, Qt::AlignHCenter);
        columna->addStretch();
        nuevo = vacio;
    }
    // The list is already on screen, so its cards are updated and nothing is swapped. Rebuilding
    // here would destroy the cards and, with them, any question still open on one of them.
    if (!nuevo && lista_) {
        ponerFichas();
        return;
    }
    if (!nuevo) {
        nuevo = lista();
    } else {
        // The list is about to be replaced by another content. columna_ is a plain pointer that
        // would dangle once the list is deleted, and a lista_ left set would send the next paint
        // to ponerFichas for a list no longer shown.
        lista_ = nullptr;
        columna_ = nullptr;
        fichas_.clear();
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nuevo);
}

// Builds the fixed top of the list and leaves the cards to ponerFichas, which needs columna_,
// explicacion_, conHorario_ and lista_ set beforehand. The layout starts as explanation 0,
// reminder 1, button 2 and stretch 3; cards go in from 3 and push the stretch down, so with two
// professionals it ends at 5.
QWidget* HorariosTab::lista() {
    auto* lista = new QWidget;
    columna_ = new QVBoxLayout(lista);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(12);
    conHorario_ = servicios_.agenda.hayHorario();
    explicacion_ = explicacionDeHorarios(conHorario_, lista);
    columna_->addWidget(explicacion_);
    columna_->addWidget(new RecordatorioAlPaciente(servicios_.agenda, lista));
    QPushButton* anadir = botonDeAnadir("outlined", lista);
    connect(anadir, &QPushButton::clicked, this, &HorariosTab::anadir);
    columna_->addWidget(anadir, 0, Qt::AlignLeft);
    columna_->addStretch();
    lista_ = lista;
    // Cards of an earlier list must not be reused in this one, so the map starts empty and each
    // professional gets a new card.
    fichas_.clear();
    ponerFichas();
    return columnaDesplazable(
        lista, QStringLiteral("horarios-lista"),
        [this]() -> QCoro::Task<void> { return servicios_.agenda.load(false); });
}

// The explanation follows whether anybody has hours; each card stays while its professional
// does and shows the professional again, in the order of the answer.
void HorariosTab::ponerFichas() {
    const bool conHorario = servicios_.agenda.hayHorario();
    // The explanation is rebuilt only when the answer flips, not on each reload. replaceWidget
    // keeps it at position 0, so the cards still begin at kPrimera.
    if (explicacion_ && conHorario != conHorario_) {
        conHorario_ = conHorario;
        QWidget* nueva = explicacionDeHorarios(conHorario, lista_);
        columna_->replaceWidget(explicacion_, nueva);
        retirar(explicacion_);
        explicacion_ = nueva;
    }
    // After the explanation, the reminder and the add button.
    constexpr int kPrimera = 3;
    QMap<QString, QPointer<FichaProfesional>> quedan;
    int posicion = kPrimera;
    for (const ProfesionalAgenda& p : servicios_.agenda.profesionales()) {
        // take moves the card out of the map, so whatever remains in fichas_ after the loop
        // belongs to professionals no longer in the answer. A null result means there is no card
        // yet, or that it was destroyed meanwhile, and a new one is made.
        QPointer<FichaProfesional> ficha = fichas_.take(p.id);
        if (ficha) {
            // Taking the card out of the layout does not delete it; it is put back at its new
            // position. With A and B at 3 and 4 and an answer of B, A, first B goes to 3 and then
            // A to 4.
            columna_->removeWidget(ficha);
            ficha->mostrar(p);
        } else {
            ficha = new FichaProfesional(servicios_, p, lista_);
        }
        columna_->insertWidget(posicion++, ficha);
        quedan.insert(p.id, ficha);
    }
    for (const QPointer<FichaProfesional>& ida : std::as_const(fichas_)) {
        if (ida) {
            retirar(ida);
        }
    }
    // This comes after the leftovers are retired, since until here fichas_ is the list of cards to
    // drop.
    fichas_ = quedan;
}

Configuracion::Configuracion(ServiciosDeHorarios servicios, bool todasLasVistas, bool paginaDeCitas,
                             QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("configuracion"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    if (todasLasVistas) {
        // The order matters: the control reports an index, and mostrar reads 1 as the specialities
        // and 2 as the appointments page. The optional view is added last so that leaving it out
        // shifts no other index.
        QList<Opcion> vistas{
            {QStringLiteral("0"), QStringLiteral("Horarios"), QStringLiteral("vista-horarios")},
            {QStringLiteral("1"), QStringLiteral("Especialidades"),
             QStringLiteral("vista-especialidades")}};
        if (paginaDeCitas) {
            vistas.append({QStringLiteral("2"), QStringLiteral("Página de citas"),
                           QStringLiteral("vista-pagina-de-citas")});
        }
        auto* control = new SegmentedButton(vistas, false, this);
        control->setObjectName(QStringLiteral("configuracion-vistas"));
        control->setSeleccion(QStringLiteral("0"));
        connect(control, &SegmentedButton::cambiado, this,
                [this](int indice, const QString&) { mostrar(indice); });
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(16, 16, 16, 0);
        fila->addWidget(control);
        fila->addStretch();
        columna->addLayout(fila);
    }
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_, 1);
    // The first view is put up by hand because the selection above was made before the signal was
    // connected, and without the control nothing else would do it. lugar_ must already be in
    // place.
    mostrar(0);
}

// Each call builds its view from nothing and replaces the one before, so what a view held in its
// own widgets is lost on switching. The agenda lives outside, so coming back to the working hours
// starts a load only if it is still idle.
void Configuracion::mostrar(int vista) {
    vista_ = vista;
    QWidget* nueva = nullptr;
    switch (vista) {
        case 1:
            nueva = new EspecialidadesTab(servicios_.agenda, servicios_.especialidades);
            break;
        case 2:
            // An empty std::function would throw when called, so it is tested first and a
            // placeholder takes its place.
            nueva = servicios_.paginaDeCitas
                        ? servicios_.paginaDeCitas()
                        : lugarVacio(QStringLiteral("PaginaCitasTab"), nullptr);
            break;
        // Takes 0 and any number without a case of its own, so nueva is never null when it reaches
        // the swap.
        default:
            nueva = new HorariosTab(servicios_);
            break;
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nueva);
}
