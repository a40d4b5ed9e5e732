#include "presentation/screens/citas/agenda_tab.h"

#include "core/errors/api_exception.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/citas/apuntar_cita.h"
#include "presentation/screens/citas/avisar_al_paciente.h"
#include "presentation/screens/citas/calendario_del_mes.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"
#include "presentation/screens/citas/historial_tab.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char* const kApuntadaSinConexion =
    "Cita apuntada en este aparato. Se subirá sola cuando vuelva la conexión.";
const char* const kCanceladaSinConexion =
    "Cancelada en este aparato. Se subirá sola cuando vuelva la conexión.";

QPushButton* botonPequeno(const QString& texto, const QString& clave, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(clave);
    b->setProperty("variante", QStringLiteral("text"));
    b->setProperty("compacto", true);
    return b;
}

// The time column of a row, the same width in every row so that the texts line up.
QLabel* columnaDeHora(const QString& texto, QWidget* parent) {
    QLabel* hora = textoPlano(texto, parent);
    QFont negrita = hora->font();
    negrita.setBold(true);
    hora->setFont(negrita);
    hora->setFixedWidth(104);
    hora->setAttribute(Qt::WA_TransparentForMouseEvents);
    return hora;
}

QWidget* filaLibre(const QString& hora, bool deshabilitada,
                   const std::function<void(const QString&)>& apuntar, QWidget* parent) {
    auto* fila = new QPushButton(parent);
    fila->setObjectName(QStringLiteral("libre-") + hora);
    fila->setProperty("variante", QStringLiteral("text"));
    fila->setProperty("indice", true);
    fila->setProperty("compacto", true);
    fila->setAccessibleName(hora + QStringLiteral(" libre"));
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(4, 0, 4, 0);
    linea->setSpacing(8);
    linea->addWidget(columnaDeHora(hora, fila));
    QLabel* texto = textoPlano(QStringLiteral("libre · toca para apuntar una cita"), fila);
    texto->setProperty("rol", QStringLiteral("apagado"));
    texto->setAttribute(Qt::WA_TransparentForMouseEvents);
    linea->addWidget(texto, 1);
    fila->setMinimumHeight(36);
    QObject::connect(fila, &QPushButton::clicked, fila, [hora, deshabilitada, apuntar] {
        if (!deshabilitada && apuntar) {
            apuntar(hora);
        }
    });
    return fila;
}

QWidget* filaDeCita(const CitaDelDia& cita, bool deshabilitada, const AccionesDelDia& acciones,
                    QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("cita-") + cita.id);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(4, 4, 0, 4);
    linea->setSpacing(8);
    linea->addWidget(columnaDeHora(cita.desde + QStringLiteral("–") + cita.hasta, fila), 0,
                     Qt::AlignTop);
    QString quien = cita.paciente;
    if (cita.sede) {
        quien += QStringLiteral(" · ") + *cita.sede;
    }
    if (cita.pendiente) {
        quien += QStringLiteral(" · pendiente de subir");
    }
    QLabel* paciente = rotulo(quien, fila);
    paciente->setObjectName(QStringLiteral("cita-paciente"));
    linea->addWidget(paciente, 1, Qt::AlignTop);
    if (cita.videollamada && acciones.videollamada) {
        auto* video = new QToolButton(fila);
        video->setObjectName(QStringLiteral("cita-videollamada"));
        video->setProperty("variante", QStringLiteral("text"));
        video->setIcon(icono(Icono::camara, tema.primary));
        video->setAccessibleName(QStringLiteral("Videollamada"));
        ponerAyuda(video, QStringLiteral("Videollamada"));
        QObject::connect(
            video, &QToolButton::clicked, video,
            [enlace = *cita.videollamada, abrir = acciones.videollamada] { abrir(enlace); });
        linea->addWidget(video, 0, Qt::AlignTop);
    }
    if (acciones.atender && !cita.pendiente) {
        QPushButton* atender =
            botonPequeno(QStringLiteral("Atender"), QStringLiteral("cita-atender"), fila);
        atender->setEnabled(!deshabilitada);
        QObject::connect(atender, &QPushButton::clicked, atender,
                         [cita, abrir = acciones.atender] { abrir(cita); });
        linea->addWidget(atender, 0, Qt::AlignTop);
    }
    if (acciones.avisar && !cita.pendiente) {
        auto* avisar = new QToolButton(fila);
        avisar->setObjectName(QStringLiteral("cita-avisar"));
        avisar->setProperty("variante", QStringLiteral("text"));
        avisar->setIcon(icono(Icono::campanaSonando, tema.primary));
        avisar->setAccessibleName(QStringLiteral("Avisar al paciente"));
        ponerAyuda(avisar, QStringLiteral("Avisar al paciente"));
        avisar->setEnabled(!deshabilitada);
        QObject::connect(avisar, &QToolButton::clicked, avisar,
                         [cita, aviso = acciones.avisar] { aviso(cita); });
        linea->addWidget(avisar, 0, Qt::AlignTop);
    }
    auto* cancelar = new QToolButton(fila);
    cancelar->setObjectName(QStringLiteral("cita-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    cancelar->setIcon(icono(Icono::cerrar, tema.error));
    cancelar->setAccessibleName(QStringLiteral("Cancelar esta cita"));
    ponerAyuda(cancelar, QStringLiteral("Cancelar esta cita"));
    cancelar->setEnabled(!deshabilitada);
    QObject::connect(cancelar, &QToolButton::clicked, cancelar, [cita, quitar = acciones.cancelar] {
        if (quitar) {
            quitar(cita);
        }
    });
    linea->addWidget(cancelar, 0, Qt::AlignTop);
    return fila;
}

}  // namespace

AppCard* fichaDelDia(const DiaDeAgenda& dia, bool deshabilitada, AccionesDelDia acciones,
                     QWidget* parent) {
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto* cabeza = new QHBoxLayout;
    QLabel* nombre = tituloDeTarjeta(dia.nombre, cuerpo);
    nombre->setObjectName(QStringLiteral("dia-nombre"));
    cabeza->addWidget(nombre, 1);
    const std::size_t cuantas = dia.citas.size();
    QLabel* cuenta = notaPequena(
        cuantas == 1 ? QStringLiteral("1 cita") : QStringLiteral("%1 citas").arg(cuantas), cuerpo);
    cuenta->setObjectName(QStringLiteral("dia-cuenta"));
    cabeza->addWidget(cuenta);
    columna->addLayout(cabeza);

    QStringList tramos;
    for (const TramoDelDia& t : dia.tramos) {
        tramos << t.desde + QStringLiteral("–") + t.hasta;
    }
    QLabel* horario = rotulo(tramos.isEmpty() ? QStringLiteral("No atiende este día")
                                              : tramos.join(QStringLiteral(" · ")),
                             cuerpo, "apagado");
    horario->setObjectName(QStringLiteral("dia-horario"));
    columna->addWidget(horario);
    for (const BloqueoDelDia& b : dia.bloqueos) {
        QString texto = QStringLiteral("Bloqueado ") + b.desde + QStringLiteral("–") + b.hasta;
        if (b.motivo) {
            texto += QStringLiteral(" · ") + *b.motivo;
        }
        QLabel* bloqueo = rotulo(texto, cuerpo, "aviso-ambar");
        bloqueo->setObjectName(QStringLiteral("dia-bloqueo"));
        columna->addWidget(bloqueo);
    }

    // Appointments and free times together, by their start.
    struct Fila {
        QString hora;
        const CitaDelDia* cita;
    };
    std::vector<Fila> filas;
    for (const CitaDelDia& c : dia.citas) {
        filas.push_back({c.desde, &c});
    }
    for (const QString& libre : dia.libres) {
        filas.push_back({libre, nullptr});
    }
    std::stable_sort(filas.begin(), filas.end(),
                     [](const Fila& a, const Fila& b) { return a.hora < b.hora; });
    if (!filas.empty()) {
        columna->addSpacing(4);
    }
    for (const Fila& f : filas) {
        columna->addWidget(f.cita ? filaDeCita(*f.cita, deshabilitada, acciones, cuerpo)
                                  : filaLibre(f.hora, deshabilitada, acciones.apuntar, cuerpo));
    }
    auto* tarjeta = new AppCard(cuerpo, QMargins(16, 16, 16, 12), {}, parent);
    tarjeta->setObjectName(QStringLiteral("dia-") + dia.id);
    tarjeta->setProperty("deshabilitada", deshabilitada);
    return tarjeta;
}

QCoro::Task<void> atender(QWidget* contexto, HistoriaRemoteDataSource& historia, AppRouter& router,
                          CitaDelDia cita) {
    // Taken now: the page may go while the consultation opens.
    const QPointer<QWidget> barra(contexto);
    AppRouter* camino = &router;
    const QString id = cita.id;
    const QString paciente = cita.paciente;
    const std::optional<QString> pacienteId = cita.pacienteId;
    try {
        const HistoriaRemoteDataSource::ConsultaAtendida abierta =
            co_await historia.atender(id, paciente, pacienteId);
        camino->go(AppRoutes::fichaClinica(abierta.pacienteId, abierta.consultaId));
    } catch (const ApiException& e) {
        if (barra) {
            showAppSnack(barra, e.message());
        }
    } catch (const std::exception&) {
        // Anything else leaves the agenda as it was.
    }
}

DiaAbierto::DiaAbierto(ServiciosDeLaAgenda servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("dia-abierto"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&servicios_.agenda, &SessionNotifier::changed, this, &DiaAbierto::pintar);
    pintar();
}

void DiaAbierto::pintar() {
    AgendaProvider& agenda = servicios_.agenda;
    if (contenido_) {
        lugar_->removeWidget(contenido_);
        // Later: one of its buttons may be sending the click that led here.
        retirar(contenido_);
    }
    auto* cuerpo = new QWidget;
    contenido_ = cuerpo;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    lugar_->addWidget(cuerpo);
    if (agenda.cargandoDia()) {
        columna->addWidget(cargandoCentrado(QStringLiteral("dia-cargando"), cuerpo));
        return;
    }
    QLabel* titulo =
        tituloDeTarjeta(formatearFecha(agenda.diaElegido().date(), u"d 'de' MMMM"), cuerpo);
    titulo->setObjectName(QStringLiteral("dia-titulo"));
    columna->addWidget(titulo);
    const std::optional<QString>& error = agenda.errorDelDia();
    if (error) {
        auto* fila = new QHBoxLayout;
        QLabel* texto = rotulo(*error, cuerpo, "error");
        texto->setObjectName(QStringLiteral("dia-error"));
        fila->addWidget(texto, 1);
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), cuerpo);
        reintentar->setObjectName(QStringLiteral("dia-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("tonal"));
        connect(reintentar, &QPushButton::clicked, this,
                [this] { servicios_.agenda.abrirDia(servicios_.agenda.diaElegido()); });
        fila->addWidget(reintentar);
        columna->addLayout(fila);
    }
    const std::vector<DiaDeAgenda> dias = agenda.dia();
    if (dias.empty() && !error) {
        auto* vacio = new EmptyState(
            Icono::persona, QStringLiteral("Nadie atiende pacientes todavía"),
            QStringLiteral("Escribe la especialidad de quien pasa consulta en Equipo, y su horario "
                           "en la pestaña de al lado."),
            std::nullopt, {}, cuerpo);
        vacio->setObjectName(QStringLiteral("dia-vacio"));
        columna->addWidget(vacio);
        return;
    }
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    const bool conHistorias = usuario && usuario->historiaClinica;
    const bool deshabilitada = agenda.guardando() || error.has_value();
    for (const DiaDeAgenda& d : dias) {
        AccionesDelDia acciones{
            .apuntar = [this, d](const QString& hora) { apuntar(d, hora); },
            .cancelar = [this](const CitaDelDia& cita) { cancelar(cita); },
            .atender = {},
            .videollamada =
                [this](const QString& enlace) {
                    if (!servicios_.lanzador) {
                        return;
                    }
                    if (const std::optional<QString> fallo =
                            AbrirNavegador(*servicios_.lanzador).abrir(enlace)) {
                        showAppSnack(this, *fallo, true);
                    }
                }};
        acciones.avisar = [this](const CitaDelDia& cita) {
            QWidget* sobre = this;
            avisarAlPaciente(sobre, servicios_.fuente, cita.id, cita.paciente);
        };
        if (conHistorias) {
            acciones.atender = [this](const CitaDelDia& cita) {
                atender(this, servicios_.historia, servicios_.router, cita);
            };
        }
        columna->addWidget(fichaDelDia(d, deshabilitada, std::move(acciones), cuerpo));
    }
}

QCoro::Task<void> DiaAbierto::apuntar(DiaDeAgenda dia, QString hora) {
    const QPointer<DiaAbierto> vivo(this);
    AgendaProvider& agenda = servicios_.agenda;
    // The day of the booking is the one open now, whatever is opened meanwhile.
    const QDate fecha = agenda.diaElegido().date();
    const DuracionDeLaCita duracion = DuracionDeLaCita::para(agenda.profesionales(), dia.id);
    const ApuntarCita::Servicios formulario{servicios_.fuente, servicios_.reloj};
    QWidget* sobre = this;
    const std::optional<DatosDeLaCita> datos =
        co_await pedirDatosDeLaCita(sobre, formulario, dia, hora, duracion);
    if (!vivo || !datos) {
        co_return;
    }
    const AgendaProvider::NuevaCita cita{.fecha = fecha,
                                         .hora = hora,
                                         .profesionalId = dia.id,
                                         .paciente = datos->paciente,
                                         .contacto = datos->contacto,
                                         .cedula = datos->cedula,
                                         .duracionMin = datos->duracionMin,
                                         .servicioId = datos->servicioId,
                                         .conversationId = datos->conversationId};
    const std::optional<QString> error = co_await agenda.apuntarCita(cita);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else if (servicios_.agenda.enCola()) {
        showAppSnack(this, QString::fromUtf8(kApuntadaSinConexion));
    } else {
        showAppSnack(this, QStringLiteral("Cita apuntada a las ") + hora + QStringLiteral("."));
    }
}

QCoro::Task<void> DiaAbierto::cancelar(CitaDelDia cita) {
    const QPointer<DiaAbierto> vivo(this);
    Pregunta pregunta{
        .titulo = QStringLiteral("Cancelar la cita"),
        .texto = cita.paciente + QStringLiteral(", a las ") + cita.desde +
                 QStringLiteral(".\n\nEsa hora vuelve a quedar libre al momento. La cita no se "
                                "borra: queda registrada como cancelada."),
        .no = QStringLiteral("Dejarla"),
        .si = QStringLiteral("Cancelar la cita"),
        .peligro = true,
        .clave = QStringLiteral("cancelar-cita")};
    QWidget* sobre = this;
    const bool si = co_await preguntar(sobre, std::move(pregunta));
    if (!si || !vivo) {
        co_return;
    }
    const QString id = cita.id;
    const QString hora = cita.desde;
    const QString paciente = cita.paciente;
    const std::optional<QString> error =
        co_await servicios_.agenda.cancelarCita(id, hora, paciente);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        showAppSnack(this, servicios_.agenda.enCola()
                               ? QString::fromUtf8(kCanceladaSinConexion)
                               : QStringLiteral("Cita cancelada. Esa hora vuelve a estar libre."));
    }
}

std::optional<LoQueFalta> LoQueFalta::de(bool hayHorario, const std::vector<Sede>& sedes) {
    std::vector<const Sede*> sinDireccion;
    for (const Sede& s : sedes) {
        if (!s.direccion || s.direccion->trimmed().isEmpty()) {
            sinDireccion.push_back(&s);
        }
    }
    if (hayHorario && sinDireccion.empty()) {
        return std::nullopt;
    }
    LoQueFalta falta;
    if (!hayHorario) {
        falta.titulo = QStringLiteral("Aún no tienes horario de atención");
        falta.texto = QStringLiteral(
            "Pon los días y las horas en que atiendes. Con eso el bot ofrece citas a tus pacientes "
            "y tú puedes apuntarlas aquí con un toque.");
        falta.pasos.push_back({QStringLiteral("Horario de atención: sin poner"),
                               QStringLiteral("Poner mi horario"), false});
    } else {
        falta.titulo = QStringLiteral("Al bot le falta un dato para agendar");
        falta.texto = QStringLiteral(
            "Con esto, el paciente recibe la dirección cuando el bot le confirma la cita.");
    }
    for (const Sede* s : sinDireccion) {
        falta.pasos.push_back(
            {sedes.size() < 2
                 ? QStringLiteral("Tu consultorio: falta la dirección")
                 : QStringLiteral("Sede «") + s->nombre + QStringLiteral("»: falta la dirección"),
             QStringLiteral("Agregar dirección"), true});
    }
    return falta;
}

namespace {

// A place that another agenda card takes once it is built, out of the column's spacing until
// then.
QWidget* lugarOculto(const QString& nombre, QWidget* parent) {
    QWidget* lugar = lugarVacio(nombre, parent);
    lugar->hide();
    return lugar;
}

}  // namespace

AgendaTab::AgendaTab(ServiciosDeLaAgenda servicios, std::function<void()> abrirConfiguracion,
                     QWidget* parent)
    : QWidget(parent), servicios_(servicios), abrirConfiguracion_(std::move(abrirConfiguracion)) {
    setObjectName(QStringLiteral("agenda"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* columna = new QWidget;
    auto* dentro = new QVBoxLayout(columna);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(16);
    lugarDeLoQueFalta_ = new QVBoxLayout;
    lugarDeLoQueFalta_->setContentsMargins(0, 0, 0, 0);
    dentro->addLayout(lugarDeLoQueFalta_);
    dentro->addWidget(lugarOculto(QStringLiteral("PorLlamar"), columna));
    dentro->addWidget(new CalendarioDelMes(servicios_.agenda, servicios_.reloj, columna));
    dentro->addWidget(lugarOculto(QStringLiteral("BarraDeMarcados"), columna));
    dentro->addWidget(lugarOculto(QStringLiteral("DiasNoLaborables"), columna));
    sedes_ = lugarOculto(QStringLiteral("SedeCard"), columna);
    dentro->addWidget(sedes_);
    dentro->addWidget(new DiaAbierto(servicios_, columna));
    dentro->addStretch();
    desplazable_ = columnaDesplazable(
        columna, QStringLiteral("agenda-lista"), [this] { return refrescar(); }, this);
    raiz->addWidget(desplazable_);

    connect(&servicios_.agenda, &SessionNotifier::changed, this, &AgendaTab::pintarLoQueFalta);
    pintarLoQueFalta();
    // The holder may go first: a tab taken out of view waits a turn to be deleted.
    const QPointer<AgendaProvider> agenda(&servicios_.agenda);
    QTimer::singleShot(0, this, [agenda] {
        if (!agenda) {
            return;
        }
        agenda->abrirCalendario();
        if (agenda->estado() == LoadState::idle) {
            agenda->load(false);
        }
    });
}

QCoro::Task<void> AgendaTab::refrescar() {
    AgendaProvider& agenda = servicios_.agenda;
    // Both together; the spinner waits for both.
    QCoro::Task<void> calendario = agenda.abrirCalendario(true);
    QCoro::Task<void> profesionales = agenda.load(false);
    co_await calendario;
    co_await profesionales;
}

void AgendaTab::irASedes() {
    QScrollBar* barra = desplazable_->verticalScrollBar();
    const int destino =
        std::min(barra->maximum(), sedes_->mapTo(desplazable_->widget(), QPoint(0, 0)).y());
    auto* animacion = new QPropertyAnimation(barra, "value", barra);
    animacion->setDuration(300);
    animacion->setEasingCurve(QEasingCurve::OutCubic);
    animacion->setEndValue(destino);
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

void AgendaTab::pintarLoQueFalta() {
    AgendaProvider& agenda = servicios_.agenda;
    if (loQueFalta_) {
        lugarDeLoQueFalta_->removeWidget(loQueFalta_);
        retirar(loQueFalta_);
        loQueFalta_ = nullptr;
    }
    if (agenda.estado() != LoadState::ready) {
        return;
    }
    const std::optional<LoQueFalta> falta = LoQueFalta::de(agenda.hayHorario(), agenda.sedes());
    if (!falta) {
        return;
    }
    const AppTheme& tema = AppTheme::of(this);
    const CuerpoDeTarjeta tarjetaDeFalta = cuerpoDeTarjeta(falta->titulo, Icono::calendario);
    QWidget* cuerpo = tarjetaDeFalta.dentro;
    QVBoxLayout* columna = tarjetaDeFalta.columna;
    tarjetaDeFalta.titulo->setObjectName(QStringLiteral("lo-que-falta-titulo"));
    columna->addWidget(rotulo(falta->texto, cuerpo, "apagado"));
    int n = 0;
    for (const PasoQueFalta& paso : falta->pasos) {
        auto* fila = new FilaQueSeParte(cuerpo);
        fila->setObjectName(QStringLiteral("paso-%1").arg(n++));
        auto* marca = new QLabel;
        marca->setPixmap(icono(paso.aviso ? Icono::errorContorno : Icono::circulo,
                               paso.aviso ? QColor(AppColors::kAmbar) : tema.primary)
                             .pixmap(20, 20));
        fila->agregar(marca);
        QLabel* texto = textoPlano(paso.texto);
        texto->setObjectName(QStringLiteral("paso-texto"));
        QFont negrita = texto->font();
        negrita.setWeight(QFont::DemiBold);
        texto->setFont(negrita);
        fila->agregar(texto);
        auto* boton = new QPushButton(paso.boton);
        if (paso.aviso) {
            boton->setObjectName(QStringLiteral("agenda-agregar-direccion"));
            boton->setProperty("variante", QStringLiteral("outlined"));
            connect(boton, &QPushButton::clicked, this, &AgendaTab::irASedes);
        } else {
            boton->setObjectName(QStringLiteral("agenda-poner-horario"));
            boton->setProperty("variante", QStringLiteral("filled"));
            connect(boton, &QPushButton::clicked, this, [this] {
                if (abrirConfiguracion_) {
                    abrirConfiguracion_();
                }
            });
        }
        fila->agregar(boton);
        columna->addWidget(fila);
    }
    AppCard* tarjeta = tarjetaDeFalta.tarjeta(QStringLiteral("agenda-lo-que-falta"), nullptr);
    loQueFalta_ = tarjeta;
    lugarDeLoQueFalta_->addWidget(tarjeta);
}

AgendaConVistas::AgendaConVistas(ServiciosDeLaAgenda servicios,
                                 std::function<void()> abrirConfiguracion, QWidget* parent)
    : QWidget(parent), servicios_(servicios), abrirConfiguracion_(std::move(abrirConfiguracion)) {
    setObjectName(QStringLiteral("agenda-con-vistas"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* vistas = new SegmentedButton(
        {{QStringLiteral("proximas"), QStringLiteral("Próximas"), QStringLiteral("vista-proximas")},
         {QStringLiteral("pasadas"), QStringLiteral("Pasadas"), QStringLiteral("vista-pasadas")},
         {QStringLiteral("avisar"), QStringLiteral("Avisar mañana"),
          QStringLiteral("vista-avisar")}},
        false);
    vistas->setObjectName(QStringLiteral("agenda-vistas"));
    vistas->setSeleccion(QStringLiteral("proximas"));
    connect(vistas, &SegmentedButton::cambiado, this,
            [this](int indice, const QString&) { mostrar(static_cast<VistaDeLaAgenda>(indice)); });
    auto* fila = new QWidget;
    auto* dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->addWidget(vistas);
    dentro->addStretch();
    cabeza_ = new FilaDesplazable(fila, this);
    columna->addWidget(cabeza_);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugar_, 1);
    mostrar(VistaDeLaAgenda::proximas);
}

void AgendaConVistas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int lado = ResponsiveContext::isMobile(this) ? 16 : 24;
    cabeza_->setContentsMargins(lado, 16, lado, 0);
}

void AgendaConVistas::mostrar(VistaDeLaAgenda vista) {
    vista_ = vista;
    if (contenido_) {
        lugar_->removeWidget(contenido_);
        // Later: the segment that was clicked may be sending the signal that led here.
        retirar(contenido_);
    }
    switch (vista) {
        case VistaDeLaAgenda::proximas:
            contenido_ = new AgendaTab(servicios_, abrirConfiguracion_);
            break;
        case VistaDeLaAgenda::pasadas:
            if (servicios_.historial) {
                const ServiciosDePacientes pacientes{.agenda = servicios_.fuente,
                                                     .reloj = servicios_.reloj,
                                                     .auth = servicios_.auth,
                                                     .router = servicios_.router};
                contenido_ =
                    new HistorialTab(*servicios_.historial, [this, pacientes](const QString& id) {
                        QWidget* sobre = this;
                        verFichaDelPaciente(sobre, pacientes, id);
                    });
            } else {
                contenido_ = lugarVacio(QStringLiteral("HistorialTab"));
            }
            break;
        case VistaDeLaAgenda::avisar:
            contenido_ = lugarVacio(QStringLiteral("RecordatoriosTab"));
            break;
    }
    lugar_->addWidget(contenido_, 1);
    contenido_->show();
}
