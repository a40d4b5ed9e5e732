/*
 * Builds the page that shows a practice's agenda under a row of tabs, and decides which tabs a
 * user gets. pestanas_ is the shared state: ponerPestanas fills it from the signed-in user, and
 * the callback given to contenidos_ turns a tab index back into an entry of it, which construir
 * makes into a widget. The bar and the vector therefore have to keep the same order. A session
 * change goes through seguirSesion, which remakes the tabs only when the user's set differs. The
 * services are held as references and pointers, so what they refer to has to outlive the page.
 */
#include "presentation/screens/citas/citas_screen.h"

#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/screens/citas/agenda_tab.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"
#include "presentation/screens/citas/horarios_tab.h"
#include "presentation/screens/citas/pacientes_tab.h"
#include "presentation/screens/citas/proximas_citas.h"
#include "presentation/screens/citas/solicitudes_tab.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pestanas.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The last tab leaves the switch by break and takes its label from the final return, so a value
// outside the enum still yields a string. ponerPestanas decodes the text as UTF-8, which matters
// for the ó.
const char* etiquetaDe(PestanaDeCitas pestana) {
    switch (pestana) {
        case PestanaDeCitas::agenda:
            return "Agenda";
        case PestanaDeCitas::solicitudes:
            return "Solicitudes";
        case PestanaDeCitas::pacientes:
            return "Pacientes";
        case PestanaDeCitas::configuracion:
            break;
    }
    return "Configuración";
}

}  // namespace

// Two positions are relied on elsewhere: Solicitudes at index 1, which ponerPestanas selects by
// number, and Configuración at the end, which irAConfiguracion finds by count. A new tab has to go
// between them. With no user the flag is false, so four tabs come back; a doctor with
// historiaClinica set gets three.
std::vector<PestanaDeCitas> CitasScreen::pestanasPara(const std::optional<AdminUser>& usuario) {
    const bool llevaHistorias = usuario && usuario->esMedico() && usuario->historiaClinica;
    std::vector<PestanaDeCitas> pestanas{PestanaDeCitas::agenda, PestanaDeCitas::solicitudes};
    if (!llevaHistorias) {
        pestanas.push_back(PestanaDeCitas::pacientes);
    }
    pestanas.push_back(PestanaDeCitas::configuracion);
    return pestanas;
}

CitasScreen::CitasScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("citas"));
    setProperty("rol", QStringLiteral("pagina"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    // The upcoming appointments go above the tabs.
    columna->addWidget(new ProximasCitas(servicios_.fuenteDeAgenda, servicios_.reloj, this));

    barra_ = barraDePestanasAlInicio(QStringLiteral("citas-pestanas"), columna);
    barra_->setUsesScrollButtons(true);
    // The callback reads pestanas_ when a tab is built, not now, so it follows later changes of
    // the set. contenidos_ has to exist before ponerPestanas runs below.
    contenidos_ = new ContenidoDePestanas(
        barra_, columna, [this](int indice) { return construir(pestanas_[std::size_t(indice)]); },
        this);

    connect(&servicios_.auth, &AuthProvider::changed, this, &CitasScreen::seguirSesion);
    ponerPestanas();
}

QWidget* CitasScreen::contenido() const {
    return contenidos_->contenido();
}

// Remaking the tabs also picks the starting tab again, so a notification that leaves the set
// unchanged is ignored and the user stays where they were.
void CitasScreen::seguirSesion() {
    if (pestanasPara(servicios_.auth.user()) != pestanas_) {
        ponerPestanas();
    }
}

void CitasScreen::ponerPestanas() {
    // Replaced before poner, since a tab built from there is looked up in this vector by its
    // index.
    pestanas_ = pestanasPara(servicios_.auth.user());
    QList<Opcion> pestanas;
    for (const PestanaDeCitas pestana : pestanas_) {
        pestanas.append(Opcion{.etiqueta = QString::fromUtf8(etiquetaDe(pestana)),
                               .clave = pestana == PestanaDeCitas::configuracion
                                            ? QStringLiteral("citas-configuracion")
                                            : QString()});
    }
    // Index 1 is Solicitudes in each set pestanasPara gives: with 2 pending requests the page
    // opens there, with 0 on the agenda at index 0.
    contenidos_->poner(pestanas, servicios_.citas.pendientes() > 0 ? 1 : 0);
}

void CitasScreen::irAConfiguracion() {
    barra_->setCurrentIndex(barra_->count() - 1);
}

QWidget* CitasScreen::construir(PestanaDeCitas pestana) {
    switch (pestana) {
        case PestanaDeCitas::agenda:
            return new AgendaConVistas(ServiciosDeLaAgenda{.agenda = servicios_.agenda,
                                                           .fuente = servicios_.fuenteDeAgenda,
                                                           .historia = servicios_.historia,
                                                           .auth = servicios_.auth,
                                                           .router = servicios_.router,
                                                           .reloj = servicios_.reloj,
                                                           .lanzador = servicios_.lanzador,
                                                           .historial = servicios_.historial,
                                                           .recordatorios = servicios_.recordatorios,
                                                           .marcarEnElMapa = servicios_.marcarEnElMapa},
                                       [this] { irAConfiguracion(); });
        case PestanaDeCitas::solicitudes:
            return new SolicitudesTab(SolicitudesTab::Servicios{.citas = servicios_.citas,
                                                                .reloj = servicios_.reloj,
                                                                .ciclo = servicios_.ciclo,
                                                                .auth = &servicios_.auth,
                                                                .router = &servicios_.router});
        case PestanaDeCitas::pacientes:
            return new PacientesTab(ServiciosDePacientes{.agenda = servicios_.fuenteDeAgenda,
                                                         .reloj = servicios_.reloj,
                                                         .auth = servicios_.auth,
                                                         .router = servicios_.router});
        case PestanaDeCitas::configuracion:
            break;
    }
    // Only the configuration tab gets this far. especialidades is dereferenced below, so the null
    // case has to leave first.
    if (!servicios_.especialidades) {
        return lugarVacio(QStringLiteral("Configuracion"));
    }
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    // With no user both flags are false, and the form gets true, then false. A user who is no
    // doctor and whose perfil is "medicina" gets true twice; a doctor gets false twice.
    const bool medico = usuario && usuario->esMedico();
    const bool medicina = usuario && usuario->perfil == u"medicina";
    return new Configuracion(ServiciosDeHorarios{.agenda = servicios_.agenda,
                                                 .especialidades = *servicios_.especialidades,
                                                 .auth = servicios_.auth,
                                                 .paginaDeCitas = servicios_.paginaDeCitas},
                             !medico, !medico && medicina);
}
