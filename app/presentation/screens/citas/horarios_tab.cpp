#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/citas/dialogo_consulta.h"
#include "presentation/screens/citas/especialidades_tab.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/elegir_hora.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"
#include "presentation/widgets/tirar_para_refrescar.h"
#include "presentation/widgets/vistas_ajenas.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The inner spacing of the tab's cards.
const QMargins kDentroDeLasFichas(20, 20, 20, 20);
// The reminder's choices, in hours.
const qint64 kHorasDelRecordatorio[] = {2, 4, 12, 24, 48, 72};
constexpr int kAnchoDeLaEtiquetaDelDia = 84;
constexpr int kAltoDelTramo = 32;

QPushButton* botonDeAnadir(const char* variante, QWidget* parent) {
    auto* boton = new QPushButton(QStringLiteral("Añadir a quien atiende"), parent);
    boton->setObjectName(QStringLiteral("horarios-anadir"));
    boton->setProperty("variante", QString::fromLatin1(variante));
    const AppTheme& tema = AppTheme::of(parent);
    boton->setIcon(
        icono(Icono::personaMas, QByteArray(variante) == "filled" ? tema.onPrimary : tema.primary));
    return boton;
}

// A compact text button with a glyph in the primary colour.
QPushButton* botonCompactoDeHorarios(Icono glifo, const QString& texto, const QString& clave,
                                     QWidget* parent) {
    auto* boton = new QPushButton(icono(glifo, AppTheme::of(parent).primary), texto, parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setProperty("compacto", true);
    return boton;
}

// "Lunes" for 1, "Domingo" for 0.
QString nombreDelDiaDeHorarios(int diaSemana) {
    QString nombre = nombreDeDia(diaSemana == 0 ? 7 : diaSemana);
    if (!nombre.isEmpty()) {
        nombre[0] = nombre[0].toUpper();
    }
    return nombre;
}

QString textoDeHoraDeHorarios(const QTime& hora) {
    return hora.toString(QStringLiteral("HH:mm"));
}

QString rolDeLaSesion(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    return usuario ? usuario->role : QStringLiteral("agent");
}

}  // namespace

AppCard* explicacionDeHorarios(bool hayHorario, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const CuerpoDeTarjeta c = cuerpoDeTarjeta(QStringLiteral("Cuándo se atiende"), Icono::reloj);
    QFont semibold = c.titulo->font();
    semibold.setWeight(QFont::DemiBold);
    c.titulo->setFont(semibold);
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

// The reminder.

RecordatorioAlPaciente::RecordatorioAlPaciente(AgendaProvider& agenda, QWidget* parent)
    : QWidget(parent), agenda_(agenda) {
    setObjectName(QStringLiteral("recordatorio-al-paciente"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&agenda_, &SessionNotifier::changed, this, &RecordatorioAlPaciente::pintar);
    pintar();
}

QString RecordatorioAlPaciente::enPalabras(qint64 horas) {
    if (horas < 24) {
        return QString::number(horas) + QStringLiteral(" horas antes");
    }
    if (horas / 24 == 1) {
        return QStringLiteral("un día antes");
    }
    return QString::number(horas / 24) + QStringLiteral(" días antes");
}

void RecordatorioAlPaciente::pintar() {
    const std::optional<qint64> horas = agenda_.recordatorioHoras();
    const bool ocupado = agenda_.guardando();
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* interruptor = new SwitchRow(
        QStringLiteral("Recordarle la cita al paciente"),
        horas ? QStringLiteral("Le llega ") + enPalabras(*horas) +
                    QStringLiteral(", por donde pidió la cita.")
              : QStringLiteral("Apagado. Quien se olvida de su cita deja un hueco que ya no se "
                               "puede vender."),
        dentro);
    interruptor->setObjectName(QStringLiteral("recordatorio-interruptor"));
    interruptor->ponerGlifo(Icono::campanaSonando, AppTheme::of(this).primary);
    interruptor->setChecked(horas.has_value());
    interruptor->setEnabled(!ocupado);
    connect(interruptor, &SwitchRow::toggled, this, [this](bool encendido) {
        guardar(encendido ? std::optional<qint64>(24) : std::nullopt);
    });
    columna->addWidget(interruptor);
    if (horas) {
        QPushButton* cambiar = botonCompactoDeHorarios(
            Icono::reloj, QStringLiteral("Cambiar: ahora es ") + enPalabras(*horas),
            QStringLiteral("recordatorio-cambiar"), dentro);
        cambiar->setEnabled(!ocupado);
        connect(cambiar, &QPushButton::clicked, this, [this] { elegir(); });
        columna->addWidget(cambiar, 0, Qt::AlignLeft);
        QLabel* nota = notaPequena(
            QStringLiteral("Sale por el mismo canal por el que pidió la cita. Una cita que "
                           "apuntaste tú a mano no tiene conversación detrás, así que a esa "
                           "persona hay que llamarla."),
            dentro);
        nota->setObjectName(QStringLiteral("recordatorio-nota"));
        columna->addWidget(nota);
    }
    auto* tarjeta = new AppCard(dentro, kDentroDeLasFichas);
    tarjeta_ = reemplazarPieza(lugar_, tarjeta_, tarjeta);
}

QCoro::Task<void> RecordatorioAlPaciente::guardar(std::optional<qint64> horas) {
    const QPointer<RecordatorioAlPaciente> vivo(this);
    const std::optional<QString> error = co_await agenda_.cambiarRecordatorio(horas);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> RecordatorioAlPaciente::elegir() {
    const QPointer<RecordatorioAlPaciente> vivo(this);
    QList<Opcion> opciones;
    for (const qint64 horas : kHorasDelRecordatorio) {
        opciones.append({QString::number(horas), enPalabras(horas),
                         QStringLiteral("recordatorio-%1").arg(horas)});
    }
    const QString titulo = QStringLiteral("¿Cuánto antes se le recuerda?");
    const QString clave = QStringLiteral("recordatorio-elegir");
    const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
    if (!vivo || !elegida) {
        co_return;
    }
    co_await guardar(elegida->toLongLong());
}

// Permissions.

PermisosDeLaFicha PermisosDeLaFicha::de(const QString& rol, bool esMiFicha, bool ocupado) {
    PermisosDeLaFicha p;
    p.gestiona = rol == QLatin1String("owner") || rol == QLatin1String("admin");
    p.escribeHoras = p.gestiona || (rol == QLatin1String("medico") && esMiFicha);
    p.tramosActivos = p.escribeHoras && !ocupado;
    p.consultasActivas = p.gestiona && !ocupado;
    p.conCalendario = esMiFicha || p.gestiona;
    return p;
}

// The week.

QWidget* filaDia(
    int diaSemana,
    const std::function<std::optional<QString>(const std::optional<QString>&)>& nombreDeSede,
    const std::vector<TramoHorario>& tramos, bool inactiva, AccionesDeLaSemana acciones,
    QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const QString sufijo = QString::number(diaSemana);
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("dia-") + sufijo);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);

    QLabel* nombre = textoPlano(nombreDelDiaDeHorarios(diaSemana), w);
    nombre->setObjectName(QStringLiteral("dia-%1-nombre").arg(diaSemana));
    nombre->setFixedSize(kAnchoDeLaEtiquetaDelDia, kAltoDelTramo);
    if (tramos.empty()) {
        nombre->setProperty("rol", QStringLiteral("apagado"));
    } else {
        QFont semibold = nombre->font();
        semibold.setWeight(QFont::DemiBold);
        nombre->setFont(semibold);
    }
    fila->addWidget(nombre, 0, Qt::AlignTop);

    auto* piezas = new FilaQueSeParte(w);
    fila->addWidget(piezas, 1);
    if (tramos.empty()) {
        QLabel* nada = notaPequena(QStringLiteral("no atiende"), nullptr);
        nada->setObjectName(QStringLiteral("dia-%1-no-atiende").arg(diaSemana));
        nada->setWordWrap(false);
        nada->setFixedHeight(kAltoDelTramo);
        piezas->agregar(nada);
    }
    for (const TramoHorario& tramo : tramos) {
        QString texto = tramo.desde + QStringLiteral(" – ") + tramo.hasta;
        if (const std::optional<QString> sede = nombreDeSede(tramo.sedeId)) {
            texto += QStringLiteral(" · ") + *sede;
        }
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("tramo-") + tramo.id);
        chip->setProperty("rol", QStringLiteral("banda"));
        chip->setFixedHeight(kAltoDelTramo);
        auto* dentro = new QHBoxLayout(chip);
        dentro->setContentsMargins(4, 0, 4, 0);
        dentro->setSpacing(0);
        // A range's text may hold a venue's name: "&" stays a character.
        auto* horas = new BotonRecortado(QString(texto).replace(u'&', QStringLiteral("&&")), chip);
        horas->setObjectName(QStringLiteral("tramo-") + tramo.id + QStringLiteral("-horas"));
        horas->setProperty("variante", QStringLiteral("text"));
        horas->setProperty("compacto", true);
        // On a narrow card the venue's end is cut, never the hours.
        horas->setProperty("alInicio", true);
        horas->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        horas->setAccessibleName(texto);
        ponerAyuda(horas, QStringLiteral("Tócalo para cambiar las horas"));
        horas->setEnabled(!inactiva);
        QObject::connect(horas, &QPushButton::clicked, w,
                         [editar = acciones.editar, tramo] { editar(tramo); });
        dentro->addWidget(horas);
        auto* quitar = new QToolButton(chip);
        quitar->setObjectName(QStringLiteral("tramo-") + tramo.id + QStringLiteral("-quitar"));
        quitar->setProperty("variante", QStringLiteral("text"));
        quitar->setIcon(icono(Icono::cerrar, tema.onSurfaceVariant));
        quitar->setIconSize(QSize(14, 14));
        quitar->setFixedSize(24, 24);
        quitar->setAccessibleName(QStringLiteral("Quitar"));
        ponerAyuda(quitar, QStringLiteral("Quitar"));
        quitar->setEnabled(!inactiva);
        QObject::connect(quitar, &QToolButton::clicked, w,
                         [quitarTramo = acciones.quitar, id = tramo.id] { quitarTramo(id); });
        dentro->addWidget(quitar);
        piezas->agregar(chip);
    }
    auto* anadir = new QToolButton;
    anadir->setObjectName(QStringLiteral("dia-%1-anadir").arg(diaSemana));
    anadir->setProperty("variante", QStringLiteral("text"));
    anadir->setIcon(icono(Icono::masContorno, tema.primary));
    anadir->setIconSize(QSize(22, 22));
    anadir->setFixedSize(kAltoDelTramo, kAltoDelTramo);
    anadir->setAccessibleName(QStringLiteral("Añadir tramo"));
    ponerAyuda(anadir, QStringLiteral("Añadir tramo"));
    anadir->setEnabled(!inactiva);
    QObject::connect(anadir, &QToolButton::clicked, w,
                     [anadirTramo = acciones.anadir, diaSemana] { anadirTramo(diaSemana); });
    piezas->agregar(anadir);
    return w;
}

// The professional's card.

FichaProfesional::FichaProfesional(ServiciosDeHorarios servicios, ProfesionalAgenda profesional,
                                   QWidget* parent)
    : QWidget(parent), servicios_(servicios), profesional_(std::move(profesional)) {
    setObjectName(QStringLiteral("profesional-") + profesional_.id);
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    pintar();
}

void FichaProfesional::mostrar(ProfesionalAgenda profesional) {
    profesional_ = std::move(profesional);
    pintar();
}

void FichaProfesional::pintar() {
    const AppTheme& tema = AppTheme::of(this);
    const ProfesionalAgenda& p = profesional_;
    AgendaProvider& agenda = servicios_.agenda;
    const PermisosDeLaFicha permisos =
        PermisosDeLaFicha::de(rolDeLaSesion(servicios_.auth), p.esMiFicha, agenda.guardando());
    // The control that had the keyboard focus gets it back in the new build.
    const QWidget* conFoco = focusWidget();
    const QString foco = conFoco && isAncestorOf(conFoco) ? conFoco->objectName() : QString();

    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* nombre = tituloDeSeccion(p.nombre, dentro);
    nombre->setObjectName(QStringLiteral("profesional-nombre"));
    textos->addWidget(nombre);
    if (!p.especialidades.isEmpty()) {
        QLabel* especialidades = notaPequena(p.especialidadesEnLinea(), dentro);
        especialidades->setObjectName(QStringLiteral("profesional-especialidades"));
        textos->addWidget(especialidades);
    }
    cabeza->addLayout(textos, 1);
    if (p.separacionMin >= 1) {
        auto* separacion =
            new PildoraTenida(QString::number(p.separacionMin) + QStringLiteral(" min entre citas"),
                              tema.primary, std::nullopt, dentro);
        separacion->setObjectName(QStringLiteral("profesional-separacion"));
        cabeza->addWidget(separacion, 0, Qt::AlignTop);
    }
    if (permisos.gestiona) {
        auto* mas = new QToolButton(dentro);
        mas->setObjectName(QStringLiteral("profesional-mas"));
        mas->setProperty("variante", QStringLiteral("text"));
        mas->setIcon(icono(Icono::masHorizontal, tema.onSurfaceVariant));
        mas->setAccessibleName(QStringLiteral("Más"));
        ponerAyuda(mas, QStringLiteral("Más"));
        mas->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(mas);
        QAction* ficha = menu->addAction(QStringLiteral("Nombre y especialidades"));
        ficha->setObjectName(QStringLiteral("profesional-nombre-y-especialidades"));
        const QPointer<FichaProfesional> vivo(this);
        connect(ficha, &QAction::triggered, mas, [this, vivo] {
            if (vivo) {
                QWidget* sobre = this;
                mostrarFichaProfesional(sobre, servicios_.agenda, servicios_.especialidades,
                                        profesional_);
            }
        });
        ponerEntradasDelMenu(menu);
        mas->setMenu(menu);
        cabeza->addWidget(mas, 0, Qt::AlignTop);
    }
    columna->addLayout(cabeza);
    columna->addWidget(lineaDivisoria(dentro));
    // The consultation block, its "Añadir tipo de consulta" and the divider under them.
    columna->addWidget(consultas(permisos, dentro));

    const auto nombreDeSede = [&agenda](const std::optional<QString>& id) {
        return agenda.nombreDeSede(id);
    };
    const QPointer<FichaProfesional> vivo(this);
    const AccionesDeLaSemana acciones{.anadir =
                                          [vivo](int dia) {
                                              if (vivo) {
                                                  vivo->anadir(dia);
                                              }
                                          },
                                      .editar =
                                          [vivo](const TramoHorario& tramo) {
                                              if (vivo) {
                                                  vivo->editar(tramo);
                                              }
                                          },
                                      .quitar =
                                          [vivo](const QString& id) {
                                              if (vivo) {
                                                  vivo->quitar(id);
                                              }
                                          }};
    auto* semana = new QVBoxLayout;
    semana->setSpacing(6);
    // Monday first, Sunday last.
    for (const int dia : {1, 2, 3, 4, 5, 6, 0}) {
        semana->addWidget(
            filaDia(dia, nombreDeSede, p.delDia(dia), !permisos.tramosActivos, acciones, dentro));
    }
    columna->addLayout(semana);
    // The divider, the phone notice and the calendar feed.
    columna->addWidget(avisos(permisos, dentro));

    auto* tarjeta = new AppCard(dentro, kDentroDeLasFichas);
    tarjeta_ = reemplazarPieza(lugar_, tarjeta_, tarjeta);
    if (!foco.isEmpty()) {
        if (QWidget* vuelve = tarjeta->findChild<QWidget*>(foco); vuelve && vuelve->isEnabled()) {
            vuelve->setFocus();
        }
    }
}

QTime FichaProfesional::horaDelTramo(const QString& texto) {
    const QStringList partes = texto.split(u':');
    bool esHora = false;
    int hora = partes.first().trimmed().toInt(&esHora);
    if (!esHora) {
        hora = 9;
    }
    // A lone hour ("9") has no minutes: its only part is not read twice.
    bool esMinuto = false;
    int minuto = partes.size() > 1 ? partes.last().trimmed().toInt(&esMinuto) : 0;
    if (!esMinuto) {
        minuto = 0;
    }
    const QTime leida(hora, minuto);
    return leida.isValid() ? leida : QTime(9, 0);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> FichaProfesional::preguntarHoras(
    int diaSemana, std::optional<QTime> desdeActual, std::optional<QTime> hastaActual) {
    const QPointer<FichaProfesional> vivo(this);
    const QString ayudaDesde = QStringLiteral("¿Desde qué hora, el ") +
                               nombreDelDiaDeHorarios(diaSemana).toLower() + QStringLiteral("?");
    const QTime inicio = desdeActual.value_or(QTime(9, 0));
    const QString claveDesde = QStringLiteral("horas-desde");
    const std::optional<QTime> desde = co_await elegirHora(this, ayudaDesde, inicio, claveDesde);
    if (!vivo || !desde) {
        co_return std::nullopt;
    }
    // Four hours later, past midnight too.
    const QTime fin = hastaActual.value_or(desde->addSecs(4 * 3600));
    const QString ayudaHasta = QStringLiteral("¿Hasta qué hora?");
    const QString claveHasta = QStringLiteral("horas-hasta");
    const std::optional<QTime> hasta = co_await elegirHora(this, ayudaHasta, fin, claveHasta);
    if (!vivo || !hasta) {
        co_return std::nullopt;
    }
    co_return std::make_pair(textoDeHoraDeHorarios(*desde), textoDeHoraDeHorarios(*hasta));
}

QCoro::Task<std::optional<QString>> FichaProfesional::elegirSede(std::optional<QString> actual) {
    const std::vector<Sede> sedes = servicios_.agenda.sedes();
    if (sedes.empty()) {
        co_return QString();
    }
    if (sedes.size() == 1) {
        co_return sedes.front().id;
    }
    QList<Opcion> opciones;
    for (const Sede& sede : sedes) {
        const QString direccion = sede.direccion.value_or(QString());
        opciones.append(
            {sede.id,
             direccion.isEmpty() ? sede.nombre : sede.nombre + QStringLiteral(" · ") + direccion,
             QStringLiteral("sede-") + sede.id});
    }
    const QString titulo = QStringLiteral("¿En qué sede?");
    const QString clave = QStringLiteral("elegir-sede");
    const std::optional<QString> elegida =
        co_await elegirUnoConMarca(this, titulo, opciones, actual, clave);
    co_return elegida;
}

QCoro::Task<void> FichaProfesional::anadir(int diaSemana) {
    const QPointer<FichaProfesional> vivo(this);
    const std::optional<std::pair<QString, QString>> horas = co_await preguntarHoras(diaSemana);
    if (!vivo || !horas) {
        co_return;
    }
    const std::optional<QString> sede = co_await elegirSede();
    if (!vivo || !sede) {
        co_return;
    }
    const QString profesionalId = profesional_.id;
    const std::optional<QString> sedeId = sede->isEmpty() ? std::nullopt : sede;
    const std::optional<QString> error = co_await servicios_.agenda.anadirTramo(
        horas->first, diaSemana, horas->second, profesionalId, sedeId);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> FichaProfesional::editar(TramoHorario tramo) {
    const QPointer<FichaProfesional> vivo(this);
    const std::optional<QTime> desde = horaDelTramo(tramo.desde);
    const std::optional<QTime> hasta = horaDelTramo(tramo.hasta);
    const std::optional<std::pair<QString, QString>> horas =
        co_await preguntarHoras(tramo.diaSemana, desde, hasta);
    if (!vivo || !horas) {
        co_return;
    }
    std::optional<QString> sedeId;
    if (servicios_.agenda.sedes().size() >= 2) {
        const std::optional<QString> sede = co_await elegirSede(tramo.sedeId);
        if (!vivo || !sede) {
            co_return;
        }
        if (!sede->isEmpty()) {
            sedeId = sede;
        }
    }
    const std::optional<QString> error =
        co_await servicios_.agenda.cambiarTramo(horas->first, horas->second, tramo.id, sedeId);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this,
                 error.value_or(QStringLiteral(
                     "Horario cambiado. Las citas que ya estaban dadas no se tocan.")),
                 error.has_value());
}

QCoro::Task<void> FichaProfesional::quitar(QString id) {
    const QPointer<FichaProfesional> vivo(this);
    const std::optional<QString> error = co_await servicios_.agenda.quitarTramo(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// The consultation block.

namespace {

// The notice's choices, in minutes.
constexpr qint64 kMinutosDelAviso[] = {5, 10, 15, 30, 60, 120};
constexpr qint64 kAvisoAlEncender = 15;

QString precioDeConsulta(qint64 centavos) {
    return QStringLiteral("$") + ConsultaDe{.precioCents = centavos}.enDolares();
}

// "45 minutos · $25,00 · videollamada".
QString lineaDelServicio(const ServicioDeConsulta& s) {
    QStringList partes{
        QString::number(s.duracionMin) + QStringLiteral(" minutos"),
        s.precioCents < 1 ? QStringLiteral("sin precio") : precioDeConsulta(s.precioCents)};
    if (s.modalidad == QLatin1String("virtual")) {
        partes << QStringLiteral("videollamada");
    }
    return partes.join(QStringLiteral(" · "));
}

QString lineaDeLaConsulta(const ConsultaDe& c) {
    return QString::number(c.duracionMin) +
           (c.precioCents < 1 ? QStringLiteral(" minutos · sin precio, el bot no lo menciona")
                              : QStringLiteral(" minutos · ") + precioDeConsulta(c.precioCents));
}

// One dense row of the block, named `clave`: the glyph, then the title over its line; the
// caller adds what ends it to `linea`.
struct RenglonDeConsultaDeLaFicha {
    QPushButton* fila = nullptr;
    QHBoxLayout* linea = nullptr;
};

RenglonDeConsultaDeLaFicha renglonDeConsultaDeLaFicha(const QString& clave, const QString& titulo,
                                                      const QString& detalle, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QPushButton* fila = renglonPulsable(clave, parent);
    fila->setAccessibleName(titulo);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(6, 6, 6, 6);
    linea->setSpacing(12);
    auto* glifo = new QLabel(fila);
    glifo->setPixmap(icono(Icono::maletinMedico, tema.primary).pixmap(20, 20));
    linea->addWidget(glifo, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    QLabel* nombre = textoPlano(titulo, fila);
    nombre->setObjectName(clave + QStringLiteral("-titulo"));
    textos->addWidget(nombre);
    QLabel* linea2 = notaPequena(detalle, fila);
    linea2->setObjectName(clave + QStringLiteral("-linea"));
    textos->addWidget(linea2);
    linea->addLayout(textos, 1);
    for (QLabel* l : {glifo, nombre, linea2}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return {fila, linea};
}

// "5 minutos antes", "1 hora antes", "2 horas antes".
QString opcionDelAviso(qint64 minutos) {
    if (minutos < 60) {
        return QString::number(minutos) + QStringLiteral(" minutos antes");
    }
    return QString::number(minutos / 60) + QStringLiteral(" hora") +
           (minutos == 60 ? QString() : QStringLiteral("s")) + QStringLiteral(" antes");
}

// The form of the doctor account: one press of "Crear la cuenta" sends one request, and the
// button rests until it is answered. What was typed is cleared when the sheet closes.
class AltaDeCuentaDeMedico final : public QObject {
public:
    AltaDeCuentaDeMedico(AgendaProvider& agenda, QString profesionalId, AppSheet* hoja,
                         QLineEdit* correo, QLineEdit* contrasena, QLabel* error,
                         QPushButton* crear)
        : QObject(hoja),
          agenda_(agenda),
          profesionalId_(std::move(profesionalId)),
          hoja_(hoja),
          correo_(correo),
          contrasena_(contrasena),
          error_(error),
          crear_(crear) {
        connect(crear_, &QPushButton::clicked, this, [this] { enviar(); });
        connect(hoja_, &QDialog::finished, this, [this] {
            cerrada_ = true;
            correo_->clear();
            contrasena_->clear();
        });
    }

private:
    QCoro::Task<void> enviar() {
        if (!crear_->isEnabled()) {
            co_return;
        }
        const QPointer<AltaDeCuentaDeMedico> vivo(this);
        crear_->setEnabled(false);
        const QString id = profesionalId_;
        const QString email = correo_->text().trimmed();
        const QString password = contrasena_->text();
        const std::optional<QString> error =
            co_await agenda_.darCuentaDeMedico(id, email, password);
        if (!vivo || cerrada_) {
            co_return;
        }
        crear_->setEnabled(true);
        if (!error) {
            hoja_->accept();
            co_return;
        }
        error_->setText(*error);
        error_->show();
    }

    AgendaProvider& agenda_;
    const QString profesionalId_;
    AppSheet* hoja_;
    QLineEdit* correo_;
    QLineEdit* contrasena_;
    QLabel* error_;
    QPushButton* crear_;
    bool cerrada_ = false;
};

}  // namespace

QWidget* FichaProfesional::consultas(const PermisosDeLaFicha& permisos, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const ProfesionalAgenda& p = profesional_;
    auto* bloque = new QWidget(parent);
    bloque->setObjectName(QStringLiteral("consultas-del-profesional"));
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    const QPointer<FichaProfesional> vivo(this);
    if (p.servicios.size() > 1) {
        QLabel* titulo = etiquetaDeCampo(QStringLiteral("Tipos de consulta"), bloque);
        titulo->setObjectName(QStringLiteral("consultas-titulo"));
        columna->addWidget(titulo);
        QLabel* nota = notaPequena(
            QStringLiteral(
                "El bot le pregunta al paciente cuál necesita antes de ofrecerle horas."),
            bloque);
        nota->setObjectName(QStringLiteral("consultas-nota"));
        columna->addWidget(nota);
        for (const ServicioDeConsulta& s : p.servicios) {
            const QString clave = QStringLiteral("servicio-") + s.id;
            const RenglonDeConsultaDeLaFicha r =
                renglonDeConsultaDeLaFicha(clave, s.nombre, lineaDelServicio(s), bloque);
            QToolButton* quitar =
                botonDeIcono(Icono::papelera, QStringLiteral("Quitar"),
                             clave + QStringLiteral("-quitar"), r.fila, tema.onSurfaceVariant);
            r.linea->addWidget(quitar, 0, Qt::AlignVCenter);
            r.fila->setEnabled(permisos.consultasActivas);
            connect(r.fila, &QPushButton::clicked, this, [vivo, s] {
                if (vivo) {
                    vivo->editarServicio(s);
                }
            });
            connect(quitar, &QToolButton::clicked, this, [vivo, s] {
                if (vivo) {
                    vivo->quitarServicio(s);
                }
            });
            columna->addWidget(r.fila);
        }
    } else {
        const bool unTipo = p.servicios.size() == 1;
        const RenglonDeConsultaDeLaFicha r = renglonDeConsultaDeLaFicha(
            QStringLiteral("consulta-unica"),
            unTipo ? p.servicios.front().nombre : QStringLiteral("Consulta"),
            lineaDeLaConsulta(p.consulta), bloque);
        auto* lapiz = new QLabel(r.fila);
        lapiz->setPixmap(icono(Icono::lapiz, tema.onSurfaceVariant).pixmap(18, 18));
        lapiz->setAttribute(Qt::WA_TransparentForMouseEvents);
        r.linea->addWidget(lapiz, 0, Qt::AlignVCenter);
        r.fila->setEnabled(permisos.consultasActivas);
        const std::optional<ServicioDeConsulta> unico =
            unTipo ? std::optional(p.servicios.front()) : std::nullopt;
        connect(r.fila, &QPushButton::clicked, this, [vivo, unico] {
            if (!vivo) {
                return;
            }
            if (unico) {
                vivo->editarServicio(*unico);
            } else {
                vivo->cambiarConsulta();
            }
        });
        columna->addWidget(r.fila);
    }
    QPushButton* anadir =
        botonCompactoDeHorarios(Icono::mas, QStringLiteral("Añadir tipo de consulta"),
                                QStringLiteral("consultas-anadir"), bloque);
    anadir->setEnabled(permisos.consultasActivas);
    connect(anadir, &QPushButton::clicked, this, [vivo] {
        if (vivo) {
            vivo->anadirTipoDeConsulta();
        }
    });
    columna->addWidget(anadir, 0, Qt::AlignLeft);
    columna->addSpacing(6);
    columna->addWidget(lineaDivisoria(bloque));
    return bloque;
}

QCoro::Task<void> FichaProfesional::anadirTipoDeConsulta() {
    const QPointer<FichaProfesional> vivo(this);
    if (profesional_.servicios.empty()) {
        // The default consultation is saved as it is first, without its instructions.
        const QString id = profesional_.id;
        const qint64 duracion = profesional_.consulta.duracionMin;
        const qint64 precio = profesional_.consulta.precioCents;
        const std::optional<QString> sinIndicaciones;
        const bool tocarIndicaciones = false;
        const std::optional<QString> error = co_await servicios_.agenda.cambiarConsulta(
            id, duracion, precio, sinIndicaciones, tocarIndicaciones);
        if (!vivo) {
            co_return;
        }
        if (error) {
            showAppSnack(this, *error, true);
            co_return;
        }
    }
    const std::optional<ServicioDeConsulta> nuevo;
    co_await editarServicio(nuevo);
}

QCoro::Task<void> FichaProfesional::editarServicio(std::optional<ServicioDeConsulta> servicio) {
    const QPointer<FichaProfesional> vivo(this);
    ConsultaAEditar datos{.profesional = profesional_.nombre, .esTipo = true};
    if (servicio) {
        datos.consulta =
            ConsultaDe{.duracionMin = servicio->duracionMin, .precioCents = servicio->precioCents};
        datos.nombre = servicio->nombre;
        datos.indicaciones = servicio->indicaciones;
        datos.modalidad = servicio->modalidad;
        datos.enlace = servicio->enlaceVirtual;
    }
    const std::optional<ConsultaEditada> editada = co_await editarConsulta(this, datos);
    if (!vivo || !editada) {
        co_return;
    }
    ServicioDeConsulta nuevo{.id = servicio ? servicio->id : QString(),
                             .nombre = editada->nombre,
                             .duracionMin = editada->consulta.duracionMin,
                             .precioCents = editada->consulta.precioCents,
                             .indicaciones = editada->indicaciones,
                             .modalidad = editada->modalidad,
                             .enlaceVirtual = editada->enlaceVirtual};
    const std::optional<QString> error = co_await guardarServicio(servicio.has_value(), nuevo);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else if (servicio) {
        showAppSnack(this, QStringLiteral("Guardado. Las citas que ya estaban dadas no se tocan."));
    } else {
        showAppSnack(this, QStringLiteral("Añadido. Ahora el bot le pregunta al paciente qué tipo "
                                          "de consulta necesita antes de ofrecerle horas."));
    }
}

QCoro::Task<std::optional<QString>> FichaProfesional::guardarServicio(bool cambio,
                                                                      ServicioDeConsulta servicio) {
    if (cambio) {
        const std::optional<QString> error = co_await servicios_.agenda.cambiarServicio(servicio);
        co_return error;
    }
    const QString id = profesional_.id;
    const std::optional<QString> error = co_await servicios_.agenda.crearServicio(id, servicio);
    co_return error;
}

QCoro::Task<void> FichaProfesional::cambiarConsulta() {
    const QPointer<FichaProfesional> vivo(this);
    const qint64 mostrada = profesional_.consulta.duracionMin;
    // The instructions saved before open with it, so that a change of length or price keeps
    // them.
    const ConsultaAEditar datos{.profesional = profesional_.nombre,
                                .consulta = profesional_.consulta,
                                .indicaciones = profesional_.consulta.indicaciones};
    const std::optional<ConsultaEditada> editada = co_await editarConsulta(this, datos);
    if (!vivo || !editada) {
        co_return;
    }
    const QString id = profesional_.id;
    const qint64 duracion = editada->consulta.duracionMin;
    const qint64 precio = editada->consulta.precioCents;
    const std::optional<QString> indicaciones = editada->indicaciones;
    const std::optional<QString> error =
        co_await servicios_.agenda.cambiarConsulta(id, duracion, precio, indicaciones, true);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else if (duracion == mostrada) {
        showAppSnack(this, QStringLiteral("Guardado."));
    } else {
        showAppSnack(this, QStringLiteral("Guardado. Las horas que ofrezca el bot a partir de "
                                          "ahora van de %1 en %1 minutos.")
                               .arg(duracion));
    }
}

QCoro::Task<void> FichaProfesional::quitarServicio(ServicioDeConsulta servicio) {
    const QPointer<FichaProfesional> vivo(this);
    const Pregunta pregunta{
        .titulo = QStringLiteral("Quitar «") + servicio.nombre + QStringLiteral("»"),
        .texto = QStringLiteral(
            "El bot deja de ofrecerlo. Las citas que ya estaban dadas se quedan como están."),
        .no = QStringLiteral("Dejarlo"),
        .si = QStringLiteral("Quitar"),
        .clave = QStringLiteral("quitar-servicio")};
    const bool quitar = co_await preguntar(this, pregunta);
    if (!vivo || !quitar) {
        co_return;
    }
    const QString id = servicio.id;
    const std::optional<QString> error = co_await servicios_.agenda.quitarServicio(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// The phone notice and the calendar feed.

QString FichaProfesional::enPalabras(qint64 minutos) {
    if (minutos < 60) {
        return QString::number(minutos) + QStringLiteral(" minutos");
    }
    if (minutos / 60 == 1) {
        return QStringLiteral("una hora");
    }
    return QString::number(minutos / 60) + QStringLiteral(" horas");
}

QWidget* FichaProfesional::avisos(const PermisosDeLaFicha& permisos, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const ProfesionalAgenda& p = profesional_;
    const bool ocupado = servicios_.agenda.guardando();
    const QPointer<FichaProfesional> vivo(this);
    auto* bloque = new QWidget(parent);
    bloque->setObjectName(QStringLiteral("avisos-del-profesional"));
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(lineaDivisoria(bloque));
    columna->addSpacing(4);
    if (!p.tieneCuenta) {
        QLabel* sinCuenta = notaPequena(
            QStringLiteral("No usa el panel, así que no se le puede avisar al teléfono. Su agenda "
                           "funciona igual: la lleva recepción."),
            bloque);
        sinCuenta->setObjectName(QStringLiteral("aviso-sin-cuenta"));
        columna->addWidget(sinCuenta);
    } else {
        auto* aviso = new SwitchRow(
            p.esMiFicha ? QStringLiteral("Avisarme antes de cada cita")
                        : QStringLiteral("Avisarle antes de cada cita"),
            p.avisoMin ? QStringLiteral("Suena en el teléfono ") + enPalabras(*p.avisoMin) +
                             QStringLiteral(" antes de que llegue el paciente.")
                       : QStringLiteral("Sin aviso. Se puede encender cuando quieras."),
            bloque);
        aviso->setObjectName(QStringLiteral("aviso-interruptor"));
        aviso->setChecked(p.avisoMin.has_value());
        aviso->setEnabled(!ocupado);
        connect(aviso, &SwitchRow::toggled, this, [vivo](bool encendido) {
            if (vivo) {
                vivo->guardarAviso(encendido ? std::optional<qint64>(kAvisoAlEncender)
                                             : std::nullopt);
            }
        });
        columna->addWidget(aviso);
        if (p.avisoMin) {
            QPushButton* cambiar = botonCompactoDeHorarios(
                Icono::reloj, QStringLiteral("Cambiar: ahora son ") + enPalabras(*p.avisoMin),
                QStringLiteral("aviso-cambiar"), bloque);
            cambiar->setEnabled(!ocupado);
            connect(cambiar, &QPushButton::clicked, this, [vivo] {
                if (vivo) {
                    vivo->cambiarAviso();
                }
            });
            columna->addWidget(cambiar, 0, Qt::AlignLeft);
        }
    }
    if (permisos.conCalendario) {
        columna->addSpacing(4);
        columna->addWidget(lineaDivisoria(bloque));
        columna->addSpacing(4);
        auto* calendario = new SwitchRow(
            p.esMiFicha ? QStringLiteral("Ver mis citas en Google o en el iPhone")
                        : QStringLiteral("Ver sus citas en Google o en el iPhone"),
            p.tieneCalendario
                ? QStringLiteral("Encendido. El calendario del teléfono avisa aunque la "
                                 "aplicación falle.")
                : QStringLiteral("Apagado. Es la única forma de enterarse de una cita si la "
                                 "aplicación falla."),
            bloque);
        calendario->setObjectName(QStringLiteral("calendario-interruptor"));
        calendario->ponerGlifo(Icono::calendario, tema.primary);
        calendario->setChecked(p.tieneCalendario);
        calendario->setEnabled(!ocupado);
        connect(calendario, &SwitchRow::toggled, this, [vivo](bool encendido) {
            if (!vivo) {
                return;
            }
            if (encendido) {
                vivo->encenderCalendario();
            } else {
                vivo->apagarCalendario();
            }
        });
        columna->addWidget(calendario);
        if (p.tieneCalendario && p.calendario) {
            QPushButton* ver =
                botonCompactoDeHorarios(Icono::enlace, QStringLiteral("Ver el enlace"),
                                        QStringLiteral("calendario-ver-enlace"), bloque);
            ver->setEnabled(!ocupado);
            connect(ver, &QPushButton::clicked, this, [vivo, direccion = *p.calendario] {
                if (vivo) {
                    vivo->mostrarEnlace(direccion);
                }
            });
            columna->addWidget(ver, 0, Qt::AlignLeft);
        }
    }
    return bloque;
}

void FichaProfesional::ponerEntradasDelMenu(QMenu* menu) {
    if (profesional_.tieneCuenta) {
        return;
    }
    const QPointer<FichaProfesional> vivo(this);
    QAction* cuenta = menu->addAction(QStringLiteral("Darle cuenta de médico"));
    cuenta->setObjectName(QStringLiteral("profesional-cuenta"));
    connect(cuenta, &QAction::triggered, this, [vivo] {
        if (vivo) {
            vivo->darCuenta();
        }
    });
    QAction* baja = menu->addAction(QStringLiteral("Dar de baja"));
    baja->setObjectName(QStringLiteral("profesional-baja"));
    connect(baja, &QAction::triggered, this, [vivo] {
        if (vivo) {
            confirmarBajaDeFicha(vivo.data(), vivo->servicios_.agenda, vivo->profesional_);
        }
    });
}

QCoro::Task<void> FichaProfesional::guardarAviso(std::optional<qint64> minutos) {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const std::optional<QString> error = co_await servicios_.agenda.cambiarAviso(id, minutos);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> FichaProfesional::cambiarAviso() {
    const QPointer<FichaProfesional> vivo(this);
    QList<Opcion> opciones;
    for (const qint64 minutos : kMinutosDelAviso) {
        opciones.append({QString::number(minutos), opcionDelAviso(minutos),
                         QStringLiteral("aviso-%1").arg(minutos)});
    }
    const QString titulo = QStringLiteral("¿Cuánto antes te aviso?");
    const QString clave = QStringLiteral("aviso-elegir");
    const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
    if (!vivo || !elegida) {
        co_return;
    }
    const std::optional<qint64> minutos = elegida->toLongLong();
    co_await guardarAviso(minutos);
}

QCoro::Task<void> FichaProfesional::apagarCalendario() {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const std::optional<QString> error = co_await servicios_.agenda.apagarCalendario(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> FichaProfesional::encenderCalendario() {
    const QPointer<FichaProfesional> vivo(this);
    const QString id = profesional_.id;
    const AgendaProvider::CalendarioEncendido encendido =
        co_await servicios_.agenda.encenderCalendario(id);
    if (!vivo) {
        co_return;
    }
    if (encendido.error) {
        showAppSnack(this, *encendido.error, true);
    } else if (encendido.listo && encendido.url) {
        const QString direccion = *encendido.url;
        co_await mostrarEnlace(direccion);
    } else {
        showAppSnack(this, QStringLiteral("Queda encendido, pero todavía no hay una dirección "
                                          "pública desde la que Google pueda leerlo. En cuanto la "
                                          "haya, el enlace aparece aquí."));
    }
}

// The address is a key to the patients' names: it is shown and copied, never logged.
QCoro::Task<void> FichaProfesional::mostrarEnlace(QString direccion) {
    const AppTheme& tema = AppTheme::of(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("El enlace de tu calendario"));
    QLabel* texto = rotulo(
        QStringLiteral("Pégalo en Google Calendar («Otros calendarios» → «Suscribirse con URL») o "
                       "en el iPhone («Ajustes → Calendario → Cuentas → Añadir suscripción»). A "
                       "partir de ahí tus citas aparecen solas y te avisa el propio teléfono."),
        h.raiz);
    texto->setObjectName(QStringLiteral("enlace-texto"));
    h.columna->addWidget(texto);
    auto* caja = new QFrame(h.raiz);
    caja->setObjectName(QStringLiteral("enlace-caja"));
    caja->setProperty("rol", QStringLiteral("caja-sombreada"));
    auto* dentro = new QVBoxLayout(caja);
    dentro->setContentsMargins(12, 10, 12, 10);
    QPlainTextEdit* campo =
        campoDeVariasLineas(1, 4, int(std::max<qsizetype>(1, direccion.size())), caja);
    campo->setObjectName(QStringLiteral("enlace-direccion"));
    campo->setReadOnly(true);
    campo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    campo->setWordWrapMode(QTextOption::WrapAnywhere);
    campo->setPlainText(direccion);
    dentro->addWidget(campo);
    h.columna->addWidget(caja);
    auto* llave = new QHBoxLayout;
    llave->setSpacing(8);
    auto* glifo = new QLabel(h.raiz);
    glifo->setPixmap(icono(Icono::informacion, tema.onSurfaceVariant).pixmap(16, 16));
    llave->addWidget(glifo, 0, Qt::AlignTop);
    QLabel* aviso = notaPequena(
        QStringLiteral("Trátalo como una llave: quien tenga el enlace ve los nombres de tus "
                       "pacientes. Si se te escapa, genera otro desde aquí y el anterior deja de "
                       "servir al momento."),
        h.raiz);
    aviso->setObjectName(QStringLiteral("enlace-llave"));
    llave->addWidget(aviso, 1);
    h.columna->addLayout(llave);
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("enlace-cerrar"), "text");
    QPushButton* copiar =
        h.boton(QStringLiteral("Copiar"), QStringLiteral("enlace-copiar"), "filled");
    copiar->setIcon(icono(Icono::copiar, tema.onPrimary));
    AppSheet* hoja = h.hoja(this, QStringLiteral("enlace-calendario"), 520);
    connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    connect(copiar, &QPushButton::clicked, hoja, [hoja, direccion] {
        QGuiApplication::clipboard()->setText(direccion);
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

QCoro::Task<void> FichaProfesional::darCuenta() {
    const QPointer<FichaProfesional> vivo(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Cuenta de ") + profesional_.nombre);
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("cuenta-titulo"));
    auto* lienzo = new QWidget;
    auto* campos = new QVBoxLayout(lienzo);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(6);
    campos->addWidget(rotulo(QStringLiteral("Verá su agenda, sus horarios y sus pacientes. No verá "
                                            "los chats ni podrá tocar nada del negocio."),
                             lienzo));
    campos->addSpacing(8);
    QLabel* etiquetaDelCorreo = etiquetaDeCampo(QStringLiteral("Su correo"), lienzo);
    campos->addWidget(etiquetaDelCorreo);
    auto* correo = new QLineEdit(lienzo);
    correo->setObjectName(QStringLiteral("cuenta-correo"));
    correo->setAccessibleName(QStringLiteral("Su correo"));
    correo->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    etiquetaDelCorreo->setBuddy(correo);
    campos->addWidget(correo);
    campos->addSpacing(8);
    QLabel* etiquetaDeLaContrasena = etiquetaDeCampo(QStringLiteral("Contraseña temporal"), lienzo);
    campos->addWidget(etiquetaDeLaContrasena);
    auto* contrasena = new QLineEdit(lienzo);
    contrasena->setObjectName(QStringLiteral("cuenta-contrasena"));
    contrasena->setAccessibleName(QStringLiteral("Contraseña temporal"));
    contrasena->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    ojoDeSecreto(contrasena, QStringLiteral("cuenta-contrasena-ver"));
    etiquetaDeLaContrasena->setBuddy(contrasena);
    campos->addWidget(contrasena);
    QLabel* ayuda = notaPequena(QStringLiteral("Mínimo 8, con letras y números. La cambiará al "
                                               "entrar por primera vez."),
                                lienzo);
    ayuda->setObjectName(QStringLiteral("cuenta-ayuda"));
    campos->addWidget(ayuda);
    QLabel* error = rotulo(QString(), lienzo, "error");
    error->setObjectName(QStringLiteral("cuenta-error"));
    error->hide();
    campos->addWidget(error);
    campos->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, h.raiz);
    // Tall enough for its fields; it scrolls only in a low window.
    desplazable->setMinimumHeight(std::min(360, lienzo->sizeHint().height()));
    // On the sheet's own surface, not the page's colour.
    desplazable->viewport()->setAutoFillBackground(false);
    lienzo->setAutoFillBackground(false);
    h.columna->addWidget(desplazable, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("cuenta-cancelar"), "text");
    QPushButton* crear =
        h.boton(QStringLiteral("Crear la cuenta"), QStringLiteral("cuenta-crear"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("cuenta-de-medico"), 480);
    connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    new AltaDeCuentaDeMedico(servicios_.agenda, profesional_.id, hoja, correo, contrasena, error,
                             crear);
    QCoro::Task<int> abierta = hoja->abrir();
    correo->setFocus(Qt::PopupFocusReason);
    const int fin = co_await abierta;
    if (!vivo || fin != QDialog::Accepted) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("Cuenta creada. Dale su correo y la contraseña temporal: la "
                                      "cambiará al entrar."));
}

// The tab.

HorariosTab::HorariosTab(ServiciosDeHorarios servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios) {
    setObjectName(QStringLiteral("horarios"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    connect(&servicios_.agenda, &SessionNotifier::changed, this, &HorariosTab::pintar);
    connect(&servicios_.auth, &SessionNotifier::changed, this, &HorariosTab::pintar);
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
    if (!nuevo && lista_) {
        ponerFichas();
        return;
    }
    if (!nuevo) {
        nuevo = lista();
    } else {
        lista_ = nullptr;
        columna_ = nullptr;
        fichas_.clear();
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nuevo);
}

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
        QPointer<FichaProfesional> ficha = fichas_.take(p.id);
        if (ficha) {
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
    fichas_ = quedan;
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
            nueva = new EspecialidadesTab(servicios_.agenda, servicios_.especialidades);
            break;
        case 2:
            nueva = servicios_.paginaDeCitas ? servicios_.paginaDeCitas()
                                             : lugarVacio(QStringLiteral("PaginaCitasTab"), nullptr);
            break;
        default:
            nueva = new HorariosTab(servicios_);
            break;
    }
    contenido_ = reemplazarPieza(lugar_, contenido_, nueva);
}
