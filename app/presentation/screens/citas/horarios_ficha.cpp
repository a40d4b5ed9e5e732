// One professional's card on the working-hours tab: its header, its week and its ranges.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/screens/citas/horarios_tab_partes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_hora.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Builds a professional's card and runs the edits of its weekly ranges. The constructor and
// mostrar both end in pintar, which works out the permissions, builds a whole new card from
// profesional_ and swaps it for the old one. Each day's row receives its actions as callbacks,
// which lead back to the card's coroutines; these ask for hours and, where needed, a venue, then
// call the agenda provider. None of them alters profesional_: new data enters through mostrar.
// After each wait the coroutines test a QPointer before using the card.
constexpr int kAnchoDeLaEtiquetaDelDia = 84;
// Shared by the day's name, the chips and the add button, so that they line up on the first line
// of the row.
constexpr int kAltoDelTramo = 32;

// "Lunes" for 1, "Domingo" for 0.
QString nombreDelDiaDeHorarios(int diaSemana) {
    // The week here counts Sunday as 0, while nombreDeDia is asked for it as 7; days 1 to 6 pass
    // unchanged.
    QString nombre = nombreDeDia(diaSemana == 0 ? 7 : diaSemana);
    // Indexing the first character of an empty string is not allowed, so an empty name is returned
    // as it is.
    if (!nombre.isEmpty()) {
        nombre[0] = nombre[0].toUpper();
    }
    return nombre;
}

// Two digits and a 24-hour clock, so five past nine is "09:05". preguntarHoras returns its hours
// in this form, and they go to the agenda as such.
QString textoDeHoraDeHorarios(const QTime& hora) {
    return hora.toString(QStringLiteral("HH:mm"));
}

// Without a user the role falls back to "agent", which PermisosDeLaFicha::de gives neither
// management nor writing of hours.
QString rolDeLaSesion(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    return usuario ? usuario->role : QStringLiteral("agent");
}

}  // namespace

// Outside the unnamed namespace because the consultation block in the other source file calls it
// too. The parent also supplies the theme for the icon's colour.
QPushButton* botonCompactoDeHorarios(Icono glifo, const QString& texto, const QString& clave,
                                     QWidget* parent) {
    auto* boton = new QPushButton(icono(glifo, AppTheme::of(parent).primary), texto, parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setProperty("compacto", true);
    return boton;
}

// Permissions.

PermisosDeLaFicha PermisosDeLaFicha::de(const QString& rol, bool esMiFicha, bool ocupado) {
    // The busy flag only affects the two "activos" flags, so during a save controls are disabled
    // rather than removed. For example, a "medico" on their own card, with nothing being saved,
    // may edit ranges and has the calendar, but cannot edit consultations; on someone else's card
    // they get none of these.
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
    // The row has two columns: the name at a fixed width, so that the seven days align, and the
    // pieces, which take the rest.
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);

    QLabel* nombre = textoPlano(nombreDelDiaDeHorarios(diaSemana), w);
    nombre->setObjectName(QStringLiteral("dia-%1-nombre").arg(diaSemana));
    nombre->setFixedSize(kAnchoDeLaEtiquetaDelDia, kAltoDelTramo);
    // A day without ranges gets a muted name and, further down, the words "no atiende"; a day with
    // ranges gets a heavier name.
    if (tramos.empty()) {
        nombre->setProperty("rol", QStringLiteral("apagado"));
    } else {
        QFont semibold = nombre->font();
        semibold.setWeight(QFont::DemiBold);
        nombre->setFont(semibold);
    }
    // Held at the top so that the name stays beside the first line when the pieces take up more
    // than one.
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
        // The venue is added only when the callback finds a name for it; otherwise the chip shows
        // the hours alone, such as "09:00 – 13:00".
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
        // Takes the text before the ampersands were doubled, since that doubling is only for the
        // button's label.
        horas->setAccessibleName(texto);
        ponerAyuda(horas, QStringLiteral("Tócalo para cambiar las horas"));
        horas->setEnabled(!inactiva);
        // The action and the range are copied into the handler, because `tramos` and `acciones`
        // may be gone by the time of the click. With `w` as context the connection ends with the
        // row.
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
    // The add button comes after the ranges as the last piece, and is also there on a day with
    // none.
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
    // Set once from the first data; mostrar does not rename the card.
    setObjectName(QStringLiteral("profesional-") + profesional_.id);
    // Holds the current card, which pintar replaces; the outer widget and its layout stay for the
    // whole life of the object.
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    pintar();
}

// The data must be stored before painting, as pintar reads everything from profesional_. An edit
// that is waiting on a dialog goes on, with the values it has already copied.
void FichaProfesional::mostrar(ProfesionalAgenda profesional) {
    profesional_ = std::move(profesional);
    pintar();
}

void FichaProfesional::pintar() {
    const AppTheme& tema = AppTheme::of(this);
    const ProfesionalAgenda& p = profesional_;
    AgendaProvider& agenda = servicios_.agenda;
    // Read again at each build, so a change of role or the start and end of a save shows on the
    // card only after another pintar.
    const PermisosDeLaFicha permisos =
        PermisosDeLaFicha::de(rolDeLaSesion(servicios_.auth), p.esMiFicha, agenda.guardando());
    // The control that had the keyboard focus gets it back in the new build.
    const QWidget* conFoco = focusWidget();
    // Only the name is kept, because the widget itself goes away with the old card. Focus outside
    // this card gives an empty name, and then nothing is restored.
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
    // A gap of 0 shows no pill; 10 shows "10 min entre citas".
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
        // The button has no action of its own, so pressing it opens the menu at once.
        mas->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(mas);
        QAction* ficha = menu->addAction(QStringLiteral("Nombre y especialidades"));
        ficha->setObjectName(QStringLiteral("profesional-nombre-y-especialidades"));
        const QPointer<FichaProfesional> vivo(this);
        // `this` is captured next to `vivo` for access to the members, and is used only once
        // `vivo` has been found alive.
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

    // Captures the provider by reference, which is enough because filaDia calls it while building
    // the row and does not keep it.
    const auto nombreDeSede = [&agenda](const std::optional<QString>& id) {
        return agenda.nombreDeSede(id);
    };
    const QPointer<FichaProfesional> vivo(this);
    // One set of actions serves all seven rows. Each looks at the QPointer first, then starts the
    // coroutine, which runs on by itself after the handler returns.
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
        // The inactive flag is the reverse of the permission: whoever may not write hours still
        // sees the ranges, with their buttons disabled.
        semana->addWidget(
            filaDia(dia, nombreDeSede, p.delDia(dia), !permisos.tramosActivos, acciones, dentro));
    }
    columna->addLayout(semana);
    // The divider, the phone notice and the calendar feed.
    columna->addWidget(avisos(permisos, dentro));

    auto* tarjeta = new AppCard(dentro, kDentroDeLasFichas);
    // The result is kept as tarjeta_, the piece that the next build will replace.
    tarjeta_ = reemplazarPieza(lugar_, tarjeta_, tarjeta);
    if (!foco.isEmpty()) {
        // The control may be missing, as when its range was removed, or disabled, as during a
        // save. Focus is then left alone.
        if (QWidget* vuelve = tarjeta->findChild<QWidget*>(foco); vuelve && vuelve->isEnabled()) {
            vuelve->setFocus();
        }
    }
}

// Reads a stored hour leniently, so that the picker has somewhere to start: "8:30" gives 08:30,
// "9" gives 09:00, "x:30" gives 09:30 and "25:10" gives 09:00. Empty text still splits into one
// empty part, so taking the first is valid, and the result is 09:00.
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
    // Numbers that parse can still be out of range; QTime is then invalid and 09:00 stands in for
    // the whole value, minutes included.
    const QTime leida(hora, minuto);
    return leida.isValid() ? leida : QTime(9, 0);
}

// Asks for the start and then the end, and returns both as text. Leaving either question
// unanswered gives an empty result, so a caller never receives half a range.
QCoro::Task<std::optional<std::pair<QString, QString>>> FichaProfesional::preguntarHoras(
    int diaSemana, std::optional<QTime> desdeActual, std::optional<QTime> hastaActual) {
    const QPointer<FichaProfesional> vivo(this);
    const QString ayudaDesde = QStringLiteral("¿Desde qué hora, el ") +
                               nombreDelDiaDeHorarios(diaSemana).toLower() + QStringLiteral("?");
    // A new range brings no current hours, so it starts at 09:00; if that is accepted, the end is
    // proposed as 13:00.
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

// The result has three meanings: an empty optional when the user chose nothing, an empty string
// when there are no venues, and otherwise the id of a venue. Callers must tell the first two
// apart, since only the first cancels.
QCoro::Task<std::optional<QString>> FichaProfesional::elegirSede(std::optional<QString> actual) {
    const std::vector<Sede> sedes = servicios_.agenda.sedes();
    if (sedes.empty()) {
        co_return QString();
    }
    // With a single venue there is nothing to choose, so its id is returned without a dialog.
    if (sedes.size() == 1) {
        co_return sedes.front().id;
    }
    QList<Opcion> opciones;
    for (const Sede& sede : sedes) {
        const QString direccion = sede.direccion.value_or(QString());
        // The address follows the name to tell similar venues apart, and is left out with its
        // separator when empty.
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
    // Turns the empty string for "no venues" into an absent id, so that it is not sent as if it
    // were a real one.
    const std::optional<QString> sedeId = sede->isEmpty() ? std::nullopt : sede;
    // The day goes between the two hours, and both hours and the professional's id are strings:
    // swapping them would compile and send a wrong range.
    const std::optional<QString> error = co_await servicios_.agenda.anadirTramo(
        horas->first, diaSemana, horas->second, profesionalId, sedeId);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// The range is copied into the coroutine, since the chip that passed it may be destroyed by a
// repaint during the waits.
QCoro::Task<void> FichaProfesional::editar(TramoHorario tramo) {
    const QPointer<FichaProfesional> vivo(this);
    const std::optional<QTime> desde = horaDelTramo(tramo.desde);
    const std::optional<QTime> hasta = horaDelTramo(tramo.hasta);
    const std::optional<std::pair<QString, QString>> horas =
        co_await preguntarHoras(tramo.diaSemana, desde, hasta);
    if (!vivo || !horas) {
        co_return;
    }
    // Stays empty with fewer than two venues, so the change is then sent without a venue; adding a
    // range, by contrast, sends the id of the only one.
    std::optional<QString> sedeId;
    if (servicios_.agenda.sedes().size() >= 2) {
        // The range's present venue goes along as the current choice in the list.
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
    // One call covers both outcomes: the error text with the error flag set, or the confirmation
    // without it.
    showAppSnack(this,
                 error.value_or(QStringLiteral(
                     "Horario cambiado. Las citas que ya estaban dadas no se tocan.")),
                 error.has_value());
}

// Removes the range at once, without a question, unlike quitarServicio. The id is a copy because
// the caller's string lives in the handler of a button that a repaint may destroy.
QCoro::Task<void> FichaProfesional::quitar(QString id) {
    const QPointer<FichaProfesional> vivo(this);
    const std::optional<QString> error = co_await servicios_.agenda.quitarTramo(id);
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}
