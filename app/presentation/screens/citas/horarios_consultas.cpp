// The consultation block of a professional's card.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/citas/dialogo_consulta.h"
#include "presentation/screens/citas/horarios_tab_partes.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the consultation rows of a professional's card and runs what their buttons start. With
// two or more types each gets its own row with a remove button; with one or none a single row
// stands for the consultation. A click starts a coroutine that works from the card's profesional_,
// waits for a dialog, sends the result to the agenda provider and reports failures in a snack. The
// card may be destroyed during any of these waits, so a QPointer to it is tested before the card
// is used again.
QString precioDeConsulta(qint64 centavos) {
    return QStringLiteral("$") + ConsultaDe{.precioCents = centavos}.enDolares();
}

// "45 minutos · $25,00 · videollamada".
QString lineaDelServicio(const ServicioDeConsulta& s) {
    // The order of the parts is the order on screen. A price under one cent counts as no price, so
    // 0 gives "sin precio" and 2500 goes through precioDeConsulta.
    QStringList partes{
        QString::number(s.duracionMin) + QStringLiteral(" minutos"),
        s.precioCents < 1 ? QStringLiteral("sin precio") : precioDeConsulta(s.precioCents)};
    // Just "virtual" is spelled out; with any other modality the line ends at the price.
    if (s.modalidad == QLatin1String("virtual")) {
        partes << QStringLiteral("videollamada");
    }
    return partes.join(QStringLiteral(" · "));
}

// Used for the single row, where the missing price also tells the user what the bot does: 30
// minutes at 0 cents reads "30 minutos · sin precio, el bot no lo menciona".
QString lineaDeLaConsulta(const ConsultaDe& c) {
    return QString::number(c.duracionMin) +
           (c.precioCents < 1 ? QStringLiteral(" minutos · sin precio, el bot no lo menciona")
                              : QStringLiteral(" minutos · ") + precioDeConsulta(c.precioCents));
}

// One dense row of the block, named `clave`: the glyph, then the title over its line; the
// caller adds what ends it to `linea`.
struct RenglonDeConsultaDeLaFicha {
    // The row is itself the button, so enabling it and connecting to it act on the whole line.
    // Both pointers only refer to objects that belong to the widget tree.
    QPushButton* fila = nullptr;
    QHBoxLayout* linea = nullptr;
};

// The names of the labels derive from `clave`, so it must be unique within the card: pintar finds
// the control to focus again by its object name.
RenglonDeConsultaDeLaFicha renglonDeConsultaDeLaFicha(const QString& clave, const QString& titulo,
                                                      const QString& detalle, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QPushButton* fila = renglonPulsable(clave, parent);
    // The visible title is in a child label, so the button needs it as its own accessible name.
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
    // The texts take all the spare width, which pushes whatever the caller adds to `linea` to the
    // right end.
    linea->addLayout(textos, 1);
    // Labels lying over the button would otherwise be the target of the mouse; with this attribute
    // a click on the glyph or a text reaches the row.
    for (QLabel* l : {glifo, nombre, linea2}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return {fila, linea};
}

}  // namespace

// Called by pintar on each build, so nothing here is updated in place: a change in the types or
// permissions shows once the card is painted again.
QWidget* FichaProfesional::consultas(const PermisosDeLaFicha& permisos, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const ProfesionalAgenda& p = profesional_;
    auto* bloque = new QWidget(parent);
    bloque->setObjectName(QStringLiteral("consultas-del-profesional"));
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    const QPointer<FichaProfesional> vivo(this);
    // One type alone is shown as the plain consultation, because the bot has nothing to ask the
    // patient until there are two.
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
            // Disabling a widget disables its children too, so this also switches off the remove
            // button inside the row.
            r.fila->setEnabled(permisos.consultasActivas);
            // The service is captured by value: `s` refers to an element of profesional_, which
            // mostrar may replace while this row is still on screen.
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
        // With one type the row takes its name, while its length and price come from p.consulta;
        // with none the title is "Consulta".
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
        // Fixes at build time what a click opens: the type's own editor when there is exactly one,
        // the default consultation's editor when there is none.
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

// When there are no types yet, the default consultation is saved before the dialog opens.
// Cancelling the dialog afterwards does not undo that save.
QCoro::Task<void> FichaProfesional::anadirTipoDeConsulta() {
    const QPointer<FichaProfesional> vivo(this);
    if (profesional_.servicios.empty()) {
        // The default consultation is saved as it is first, without its instructions.
        const QString id = profesional_.id;
        const qint64 duracion = profesional_.consulta.duracionMin;
        const qint64 precio = profesional_.consulta.precioCents;
        const std::optional<QString> sinIndicaciones;
        // False goes with the empty instructions above; cambiarConsulta, which has edited
        // instructions to send, passes true in the same place.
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
    // An empty service makes editarServicio open a blank form and create instead of change.
    const std::optional<ServicioDeConsulta> nuevo;
    co_await editarServicio(nuevo);
}

// The service is taken by value so that the coroutine holds its own copy: a repaint during a wait
// can destroy the row whose handler passed it.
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
    // An empty result means that the dialog gave nothing to save, so the method ends without a
    // call or a message.
    if (!vivo || !editada) {
        co_return;
    }
    // An existing type keeps its id; a new one goes out with an empty id. The remaining fields
    // come from the dialog.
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

// Returns the error text to show, or an empty optional on success. Creating also needs the
// professional's id, while changing relies on the id inside the service.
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
    // Kept from before the wait, since profesional_ may have been replaced by the time the lengths
    // are compared.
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
        // Going from 30 to 45 minutes announces hours "de 45 en 45 minutos", as arg fills both %1
        // marks; a change of price alone says just "Guardado."
        showAppSnack(this, *error, true);
    } else if (duracion == mostrada) {
        showAppSnack(this, QStringLiteral("Guardado."));
    } else {
        showAppSnack(this, QStringLiteral("Guardado. Las horas que ofrezca el bot a partir de "
                                          "ahora van de %1 en %1 minutos.")
                               .arg(duracion));
    }
}

// Asks before removing, and stays silent on success; only a failure brings a snack.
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
