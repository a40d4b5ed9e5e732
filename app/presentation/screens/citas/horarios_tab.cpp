#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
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
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QPushButton* botonDeAnadir(const char* variante, QWidget* parent) {
    auto* boton = new QPushButton(QStringLiteral("Añadir a quien atiende"), parent);
    boton->setObjectName(QStringLiteral("horarios-anadir"));
    boton->setProperty("variante", QString::fromLatin1(variante));
    const AppTheme& tema = AppTheme::of(parent);
    boton->setIcon(
        icono(Icono::personaMas, QByteArray(variante) == "filled" ? tema.onPrimary : tema.primary));
    return boton;
}

}  // namespace

AppCard* explicacionDeHorarios(bool hayHorario, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Cuándo se atiende"), Icono::reloj);
    c.columna->addWidget(rotulo(
        QStringLiteral("De aquí salen las horas. Escribe los tramos en los que cada persona pasa "
                       "consulta —mañana y tarde por separado, para que el almuerzo no se "
                       "ofrezca— y el bot solo propone huecos que existen."),
        c.dentro));
    if (!hayHorario) {
        auto* caja = new QFrame(c.dentro);
        caja->setObjectName(QStringLiteral("explicacion-sin-horario"));
        caja->setProperty("rol", QStringLiteral("caja-error"));
        auto* fila = new QHBoxLayout(caja);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(10);
        auto* glifo = new QLabel(caja);
        glifo->setPixmap(icono(Icono::errorContorno, tema.error).pixmap(18, 18));
        fila->addWidget(glifo, 0, Qt::AlignTop);
        fila->addWidget(
            notaPequena(QStringLiteral("Todavía no hay ningún horario escrito. Mientras "
                                       "siga así, el bot puede recoger peticiones de "
                                       "cita pero no puede dar ninguna hora."),
                        caja),
            1);
        c.columna->addWidget(caja);
    }
    return c.tarjeta(QStringLiteral("explicacion-de-horarios"), parent);
}

AppCard* fichaProfesional(const ProfesionalAgenda& p, bool gestiona, std::function<void()> editar,
                          QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(p.nombre, Icono::persona);
    c.titulo->setObjectName(QStringLiteral("profesional-nombre"));
    if (gestiona) {
        auto* mas = new QToolButton(c.dentro);
        mas->setObjectName(QStringLiteral("profesional-mas"));
        mas->setProperty("variante", QStringLiteral("text"));
        mas->setIcon(icono(Icono::masHorizontal, tema.onSurfaceVariant));
        mas->setAccessibleName(QStringLiteral("Más"));
        ponerAyuda(mas, QStringLiteral("Más"));
        mas->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(mas);
        QAction* nombre = menu->addAction(QStringLiteral("Nombre y especialidades"));
        nombre->setObjectName(QStringLiteral("profesional-nombre-y-especialidades"));
        QObject::connect(nombre, &QAction::triggered, mas, [editar] {
            if (editar) {
                editar();
            }
        });
        mas->setMenu(menu);
        c.cabeza->addWidget(mas);
    }
    QLabel* especialidades = rotulo(
        p.especialidades.isEmpty() ? QStringLiteral("Sin especialidad") : p.especialidadesEnLinea(),
        c.dentro, "apagado");
    especialidades->setObjectName(QStringLiteral("profesional-especialidades"));
    c.columna->addWidget(especialidades);
    // Monday first; the ranges' weekdays run 0 (Sunday) to 6.
    int dias = 0;
    for (int d = 1; d <= 7; ++d) {
        const std::vector<TramoHorario> tramos = p.delDia(d % 7);
        if (tramos.empty()) {
            continue;
        }
        QStringList horas;
        for (const TramoHorario& t : tramos) {
            horas << t.desde + QStringLiteral("–") + t.hasta;
        }
        QString dia = nombreDeDia(d);
        dia[0] = dia[0].toUpper();
        auto* fila = new QHBoxLayout;
        QLabel* nombreDelDia = textoPlano(dia, c.dentro);
        nombreDelDia->setFixedWidth(96);
        fila->addWidget(nombreDelDia);
        QLabel* rangos = textoPlano(horas.join(QStringLiteral(" · ")), c.dentro);
        rangos->setObjectName(QStringLiteral("profesional-tramos-%1").arg(d % 7));
        fila->addWidget(rangos, 1);
        c.columna->addLayout(fila);
        ++dias;
    }
    if (dias == 0) {
        QLabel* sin = notaPequena(QStringLiteral("Sin horario"), c.dentro);
        sin->setObjectName(QStringLiteral("profesional-sin-horario"));
        c.columna->addWidget(sin);
    }
    // The rows of its consultation types, alerts, calendar feed and account come here.
    c.columna->addWidget(lugarVacio(QStringLiteral("FilasDelProfesional"), c.dentro));
    return c.tarjeta(QStringLiteral("profesional-") + p.id, parent);
}

HorariosTab::HorariosTab(ServiciosDeHorarios servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("horarios"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&servicios_.agenda, &SessionNotifier::changed, this, &HorariosTab::pintar);
    pintar();
    const QPointer<AgendaProvider> agenda(&servicios_.agenda);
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

void HorariosTab::pintar() {
    AgendaProvider& agenda = servicios_.agenda;
    QWidget* nuevo = nullptr;
    switch (agenda.estado()) {
        case LoadState::loading:
            nuevo = cargandoCentrado(QStringLiteral("horarios-cargando"));
            break;
        case LoadState::error: {
            auto* error = new ErrorState(
                agenda.error().value_or(QStringLiteral("No se pudo cargar la agenda.")),
                [this] { servicios_.agenda.load(true); });
            error->setObjectName(QStringLiteral("horarios-error"));
            nuevo = error;
            break;
        }
        case LoadState::idle:
        case LoadState::ready:
            break;
    }
    const std::vector<ProfesionalAgenda> profesionales = agenda.profesionales();
    if (!nuevo && profesionales.empty()) {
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
    if (!nuevo) {
        auto* lista = new QWidget;
        auto* columna = new QVBoxLayout(lista);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(12);
        columna->addWidget(explicacionDeHorarios(agenda.hayHorario(), lista));
        columna->addWidget(lugarVacio(QStringLiteral("RecordatorioAlPaciente"), lista));
        QPushButton* anadir = botonDeAnadir("outlined", lista);
        connect(anadir, &QPushButton::clicked, this, &HorariosTab::anadir);
        columna->addWidget(anadir, 0, Qt::AlignLeft);
        const std::optional<AdminUser> usuario = servicios_.auth.user();
        const bool gestiona = usuario && usuario->canManageKnowledge();
        for (const ProfesionalAgenda& p : profesionales) {
            columna->addWidget(fichaProfesional(
                p, gestiona,
                [this, p] {
                    QWidget* sobre = this;
                    mostrarFichaProfesional(sobre, servicios_.agenda, servicios_.especialidades, p);
                },
                lista));
        }
        columna->addStretch();
        nuevo = columnaDesplazable(
            lista, QStringLiteral("horarios-lista"),
            [this]() -> QCoro::Task<void> { return servicios_.agenda.load(false); });
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nuevo);
}

Configuracion::Configuracion(ServiciosDeHorarios servicios, bool todasLasVistas, bool paginaDeCitas,
                             QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("configuracion"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    if (todasLasVistas) {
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
    mostrar(0);
}

void Configuracion::mostrar(int vista) {
    vista_ = vista;
    QWidget* nueva = nullptr;
    switch (vista) {
        case 1:
            nueva = lugarVacio(QStringLiteral("EspecialidadesTab"), nullptr);
            break;
        case 2:
            nueva = lugarVacio(QStringLiteral("PaginaCitasTab"), nullptr);
            break;
        default:
            nueva = new HorariosTab(servicios_);
            break;
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nueva);
}
