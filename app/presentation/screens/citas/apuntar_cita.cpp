/*
 * Builds the form that books an appointment into one free time, and the sheet that shows it.
 * Typing a name leads, after a pause, to a search whose matches appear as rows under the field; a
 * tap on a row and a pick from the registered patients both end in elegir, which fills the fields
 * and keeps the patient in elegido_ until the name is typed over. The length or type of the visit
 * is kept in duracion_, which the chips and segments write directly. datos checks the fields and
 * gathers everything into one value, and the sheet closes as accepted only once it gets that
 * value. Nothing is saved here: the coroutine at the end hands the data to its caller.
 */
#include "presentation/screens/citas/apuntar_cita.h"

#include "core/theme/app_theme.h"
#include "core/utils/cedula.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/widgets/alta_paciente_dialog.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <utility>

namespace {

// Every edit of the name starts this wait again, so the search goes out only once typing pauses.
constexpr std::chrono::milliseconds kEsperaDeBusqueda{350};
// Caps the rows only: with seven matches, four are painted while sugerencias_ still holds all
// seven.
constexpr int kSugerenciasMostradas = 4;

// Puts a label and its field at the end of the column; the label's text is also the field's
// accessible name. The parent owns the field, so the returned pointer is only for use.
QLineEdit* campo(const QString& etiqueta, const QString& clave, QVBoxLayout* columna,
                 QWidget* parent) {
    columna->addWidget(rotulo(etiqueta, parent, "apagado"));
    auto* linea = new QLineEdit(parent);
    linea->setObjectName(clave);
    linea->setAccessibleName(etiqueta);
    columna->addWidget(linea);
    return linea;
}

}  // namespace

// Works out what the form offers and what starts out selected. An id that is not in the list keeps
// the struct's own default length and offers no types.
DuracionDeLaCita DuracionDeLaCita::para(const std::vector<ProfesionalAgenda>& profesionales,
                                        const QString& profesionalId) {
    DuracionDeLaCita d;
    const auto profesional =
        std::find_if(profesionales.begin(), profesionales.end(),
                     [&](const ProfesionalAgenda& p) { return p.id == profesionalId; });
    if (profesional != profesionales.end()) {
        d.duracion = profesional->consulta.duracionMin;
        d.tipos = profesional->servicios;
    }
    // The set sorts and drops repeats: a 40-minute consultation gives 20, 30, 40, 45, 60, and a
    // 30-minute one just the four usual lengths. This has to come before a type changes
    // d.duracion, so that the consultation's own length is among the choices.
    std::set<qint64> choices{20, 30, 45, 60, d.duracion};
    d.duraciones.assign(choices.begin(), choices.end());
    // A lone type is never offered: the plain lengths stand for it.
    if (d.tipos.size() >= 2) {
        // The first type starts selected and its length wins over the consultation's: with types
        // of 25 and 50 minutes the form begins at 25.
        d.tipo = 0;
        d.duracion = d.tipos.front().duracionMin;
    } else {
        // The length stays that of the consultation, not of the lone type: a 30-minute
        // consultation with a single 50-minute type begins at 30.
        d.tipos.clear();
    }
    return d;
}

// Joins just the parts that exist, so no separator is left dangling: contact 555 and cédula 123
// give "555 · CI 123". With none the result is empty, and the suggestion row then has no second
// line.
QString ApuntarCita::detalleDe(const Conocido& c) {
    QStringList partes;
    if (c.contacto) {
        partes << *c.contacto;
    }
    if (c.cedula) {
        partes << QStringLiteral("CI ") + *c.cedula;
    }
    if (c.canal) {
        partes << etiquetaDeCanal(c.canal);
    }
    return partes.join(QStringLiteral(" · "));
}

// The conversation decides the wording, since its id is what datos passes on with the appointment.
QString ApuntarCita::lineaDelElegido(const Conocido& c) {
    if (!c.conversacion) {
        return QStringLiteral(
            "Con su teléfono. Sin chat: el recordatorio habrá que mandarlo por WhatsApp a mano.");
    }
    return QStringLiteral("Con su teléfono y su chat de ") + etiquetaDeCanal(c.canal) +
           QStringLiteral(": el recordatorio le llega por ahí.");
}

ApuntarCita::ApuntarCita(Servicios servicios, const DiaDeAgenda& dia, DuracionDeLaCita duracion,
                         QWidget* parent)
    : QWidget(parent), servicios_(servicios), duracion_(std::move(duracion)) {
    setObjectName(QStringLiteral("apuntar-cita"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);

    QLabel* con = notaPequena(QStringLiteral("Con ") + dia.nombre, this);
    con->setObjectName(QStringLiteral("apuntar-con"));
    columna->addWidget(con);

    auto* registrado = new QPushButton(QStringLiteral("Elegir paciente registrado"), this);
    registrado->setObjectName(QStringLiteral("apuntar-elegir-registrado"));
    registrado->setProperty("variante", QStringLiteral("outlined"));
    registrado->setIcon(icono(Icono::buscarPersona, tema.primary));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without anyone holding it.
    connect(registrado, &QPushButton::clicked, this, [this] { elegirRegistrado(); });
    columna->addWidget(registrado);
    columna->addSpacing(6);

    nombre_ = campo(QStringLiteral("Nombre del paciente"), QStringLiteral("apuntar-nombre"),
                    columna, this);
    errorDelNombre_ = lineaDeError(this);
    errorDelNombre_->setObjectName(QStringLiteral("apuntar-nombre-error"));
    columna->addWidget(errorDelNombre_);
    // textEdited fires for typing but not for setText. With textChanged, elegir would set the name
    // and alEscribirNombre would at once forget the patient just chosen.
    connect(nombre_, &QLineEdit::textEdited, this, &ApuntarCita::alEscribirNombre);

    sugerenciasCaja_ = new QWidget(this);
    sugerenciasCaja_->setObjectName(QStringLiteral("apuntar-sugerencias"));
    auto* filas = new QVBoxLayout(sugerenciasCaja_);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(0);
    sugerenciasCaja_->hide();
    columna->addWidget(sugerenciasCaja_);

    lineaDelElegido_ = rotulo(QString(), this, "listo");
    lineaDelElegido_->setObjectName(QStringLiteral("apuntar-elegido"));
    lineaDelElegido_->hide();
    columna->addWidget(lineaDelElegido_);

    telefono_ = campo(QStringLiteral("Teléfono (opcional)"), QStringLiteral("apuntar-telefono"),
                      columna, this);
    telefono_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    cedula_ =
        campo(QStringLiteral("Cédula (opcional)"), QStringLiteral("apuntar-cedula"), columna, this);
    cedula_->setMaxLength(10);
    // Input hints steer on-screen keyboards but filter nothing, which is why the text goes through
    // soloDigitos before it is checked or handed over.
    cedula_->setInputMethodHints(Qt::ImhDigitsOnly);
    errorDeCedula_ = lineaDeError(this);
    errorDeCedula_->setObjectName(QStringLiteral("apuntar-cedula-error"));
    columna->addWidget(errorDeCedula_);
    // textChanged also covers the setText in elegir, so filling in a patient's cédula renews the
    // message. Until datos has refused a cédula once, nothing is checked, and a half-typed number
    // shows no error.
    connect(cedula_, &QLineEdit::textChanged, this, [this] {
        if (cedulaRevisada_) {
            revisarCedula();
        }
    });

    columna->addSpacing(6);
    lugarDeDuracion_ = new QVBoxLayout;
    lugarDeDuracion_->setContentsMargins(0, 0, 0, 0);
    lugarDeDuracion_->setSpacing(6);
    columna->addLayout(lugarDeDuracion_);
    pintarDuracion();
    columna->addStretch();
}

void ApuntarCita::alEscribirNombre() {
    // Once the name is edited by hand it may be another person's, so the link to the chosen
    // patient goes, and with it the conversation datos would send.
    elegido_.reset();
    lineaDelElegido_->hide();
    busqueda_ = TimerHandle();
    mostrarError(errorDelNombre_, nombre_, std::nullopt);
    const QString texto = nombre_->text().trimmed();
    // Counted without outer spaces: "An " is still two letters and empties the suggestions, while
    // "Ana" sets off a search.
    if (texto.size() < 3) {
        sugerencias_.clear();
        pintarSugerencias();
        return;
    }
    busqueda_ =
        servicios_.reloj.singleShot(kEsperaDeBusqueda, this, [this, texto] { buscar(texto); });
}

QCoro::Task<void> ApuntarCita::buscar(QString texto) {
    // The form can be destroyed while the search is awaited; the guard then turns null and no
    // member is touched afterwards.
    const QPointer<ApuntarCita> vivo(this);
    std::vector<Conocido> encontrados;
    try {
        encontrados = co_await servicios_.fuente.conocidos(texto);
    } catch (const std::exception&) {
        // A failed search suggests nobody.
    }
    if (!vivo) {
        co_return;
    }
    // After a failed search this list is empty, so it also clears the suggestions of the previous
    // text.
    sugerencias_ = std::move(encontrados);
    pintarSugerencias();
}

void ApuntarCita::pintarSugerencias() {
    auto* filas = static_cast<QVBoxLayout*>(sugerenciasCaja_->layout());
    // takeAt releases the layout item but not its widget, so each needs its own step. This can run
    // inside a row's own click, by way of elegir, where a plain delete of the row would destroy
    // the button that is still emitting.
    while (QLayoutItem* item = filas->takeAt(0)) {
        retirar(item->widget());
        delete item;
    }
    // Checking elegido_ keeps the box closed when a search already under way answers after a
    // patient was chosen.
    const bool mostrar = !elegido_ && !sugerencias_.empty();
    sugerenciasCaja_->setVisible(mostrar);
    if (!mostrar) {
        return;
    }
    const AppTheme& tema = AppTheme::of(this);
    filas->addWidget(rotulo(QStringLiteral("Ya le conocemos:"), sugerenciasCaja_, "apagado"));
    const int cuantas = std::min<int>(kSugerenciasMostradas, int(sugerencias_.size()));
    for (int i = 0; i < cuantas; ++i) {
        const Conocido& c = sugerencias_[std::size_t(i)];
        auto* fila = new QPushButton(sugerenciasCaja_);
        fila->setObjectName(QStringLiteral("sugerencia-%1").arg(i));
        fila->setProperty("variante", QStringLiteral("text"));
        fila->setProperty("indice", true);
        // The button has no text of its own, only labels laid over it, so assistive tools need the
        // name given here.
        fila->setAccessibleName(c.nombre);
        auto* linea = new QHBoxLayout(fila);
        // The sheet's min-height of a button would stand for its lines' height.
        linea->setSizeConstraint(QLayout::SetMinimumSize);
        linea->setContentsMargins(8, 4, 8, 4);
        linea->setSpacing(10);
        auto* glifo = new QLabel(fila);
        glifo->setPixmap(
            icono(c.de == u"chat" ? Icono::chat : Icono::carpetaCompartida, tema.onSurfaceVariant)
                .pixmap(20, 20));
        linea->addWidget(glifo);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(textoPlano(c.nombre, fila));
        if (const QString detalle = detalleDe(c); !detalle.isEmpty()) {
            textos->addWidget(notaPequena(detalle, fila));
        }
        linea->addLayout(textos, 1);
        // Comes after the labels are created, because findChildren reaches only those already
        // under the row.
        for (QLabel* l : fila->findChildren<QLabel*>()) {
            // The row takes the click.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        fila->setMinimumHeight(44);
        // Captures a copy of c: elegir empties sugerencias_, and a reference into it would dangle
        // halfway through.
        connect(fila, &QPushButton::clicked, this, [this, c] { elegir(c, false); });
        filas->addWidget(fila);
    }
}

// Both ways of choosing a patient end here. With 555 typed as the phone, a suggestion without
// contact leaves it, while a registered patient without one (completo) blanks it. The argument
// must not refer into sugerencias_, because c is still read after that list is cleared.
void ApuntarCita::elegir(const Conocido& c, bool completo) {
    busqueda_ = TimerHandle();
    // Has to be set before pintarSugerencias, which reads it to decide whether the box shows.
    elegido_ = c;
    nombre_->setText(c.nombre);
    // A suggestion keeps what was typed where it has nothing; a pick replaces everything.
    if (c.contacto || completo) {
        telefono_->setText(c.contacto.value_or(QString()));
    }
    if (c.cedula || completo) {
        cedula_->setText(c.cedula.value_or(QString()));
    }
    sugerencias_.clear();
    pintarSugerencias();
    lineaDelElegido_->setText(lineaDelElegido(c));
    lineaDelElegido_->show();
    mostrarError(errorDelNombre_, nombre_, std::nullopt);
}

// Leaves the form as it was when the dialog returns nobody, and does nothing if the form was
// destroyed while the dialog was open.
QCoro::Task<void> ApuntarCita::elegirRegistrado() {
    const QPointer<ApuntarCita> vivo(this);
    QWidget* sobre = this;
    const std::optional<Conocido> elegido =
        co_await elegirPacienteRegistrado(sobre, servicios_.fuente, servicios_.reloj);
    if (vivo && elegido) {
        elegir(*elegido, true);
    }
}

void ApuntarCita::pintarDuracion() {
    while (QLayoutItem* item = lugarDeDuracion_->takeAt(0)) {
        retirar(item->widget());
        delete item;
    }
    auto* caja = new QWidget(this);
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    // Types and plain lengths exclude each other: para sets tipo just when there are at least two
    // types.
    if (duracion_.tipo) {
        columna->addWidget(rotulo(QStringLiteral("Tipo de consulta"), caja, "apagado"));
        QList<Opcion> opciones;
        for (std::size_t i = 0; i < duracion_.tipos.size(); ++i) {
            const ServicioDeConsulta& t = duracion_.tipos[i];
            // The option's value is the position in duracion_.tipos, not the type's id; the
            // handler below turns it back into an index, so that list must keep its order while
            // the chips exist.
            opciones.append({QString::number(i),
                             t.nombre + QStringLiteral(" · %1 min").arg(t.duracionMin),
                             QStringLiteral("tipo-") + t.id});
        }
        auto* chips = new ChoiceChips(opciones, false, caja);
        chips->setObjectName(QStringLiteral("apuntar-tipos"));
        chips->partirEnLineas();
        chips->setSeleccion(QString::number(*duracion_.tipo));
        connect(chips, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
            duracion_.tipo = valor.toULongLong();
            // Changes together with tipo, so that datos never pairs one type's id with another's
            // length.
            duracion_.duracion = duracion_.tipos[*duracion_.tipo].duracionMin;
        });
        columna->addWidget(chips);
    } else {
        columna->addWidget(rotulo(QStringLiteral("Cuánto dura (minutos)"), caja, "apagado"));
        QList<Opcion> segmentos;
        for (const qint64 minutos : duracion_.duraciones) {
            segmentos.append({QString::number(minutos), QString::number(minutos),
                              QStringLiteral("duracion-%1").arg(minutos)});
        }
        auto* segmentado = new SegmentedButton(segmentos, false, caja);
        segmentado->setObjectName(QStringLiteral("apuntar-duraciones"));
        segmentado->setSeleccion(QString::number(duracion_.duracion));
        connect(segmentado, &SegmentedButton::cambiado, this,
                [this](int, const QString& valor) { duracion_.duracion = valor.toLongLong(); });
        columna->addWidget(segmentado);
    }
    lugarDeDuracion_->addWidget(caja);
}

void ApuntarCita::enfocar() {
    nombre_->setFocus(Qt::OtherFocusReason);
}

void ApuntarCita::revisarCedula() {
    mostrarError(errorDeCedula_, cedula_, errorDeCedula(soloDigitos(cedula_->text())));
}

// Checks both fields before giving up, so both messages can show at once, and returns nothing if
// either fails. A name needs two characters without outer spaces: " A " is refused, "Al" passes.
std::optional<DatosDeLaCita> ApuntarCita::datos() {
    const QString nombre = nombre_->text().trimmed();
    const bool sinNombre = nombre.size() < 2;
    mostrarError(
        errorDelNombre_, nombre_,
        sinNombre ? std::optional(QStringLiteral("Falta el nombre del paciente.")) : std::nullopt);
    const QString cedula = soloDigitos(cedula_->text());
    const bool cedulaMal = errorDeCedula(cedula).has_value();
    if (cedulaMal) {
        // From here on each change to the cédula is checked again, so the message follows the
        // correction.
        cedulaRevisada_ = true;
        revisarCedula();
    }
    // With both fields wrong the focus goes to the name, the upper of the two.
    if (sinNombre) {
        nombre_->setFocus(Qt::OtherFocusReason);
    } else if (cedulaMal) {
        cedula_->setFocus(Qt::OtherFocusReason);
    }
    if (sinNombre || cedulaMal) {
        return std::nullopt;
    }
    DatosDeLaCita d{.paciente = nombre,
                    .contacto = telefono_->text().trimmed(),
                    .cedula = cedula,
                    .duracionMin = duracion_.duracion};
    if (duracion_.tipo) {
        d.servicioId = duracion_.tipos[*duracion_.tipo].id;
    }
    // A name typed by hand carries no conversation, even if it matches a suggestion that was not
    // tapped.
    if (elegido_) {
        d.conversationId = elegido_->conversacion;
    }
    return d;
}

// Asks for the data in a sheet and completes when it closes; the result is empty unless the sheet
// was accepted. The parameters are taken by value because the coroutine outlives the call that
// starts it.
QCoro::Task<std::optional<DatosDeLaCita>> pedirDatosDeLaCita(QWidget* sobre,
                                                             ApuntarCita::Servicios servicios,
                                                             DiaDeAgenda dia, QString hora,
                                                             DuracionDeLaCita duracion) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Cita a las ") + hora);
    auto* formulario = new ApuntarCita(servicios, dia, std::move(duracion));
    h.columna->addWidget(new DesplazableAMedida(formulario, h.raiz), 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("apuntar-cancelar"), "text");
    QPushButton* apuntar =
        h.boton(QStringLiteral("Apuntar"), QStringLiteral("apuntar-confirmar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("apuntar"), 520);
    // Shared between the click handler and this coroutine, so the data are taken while the form is
    // open and can be returned without touching it after the sheet closes.
    auto tomados = std::make_shared<std::optional<DatosDeLaCita>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(apuntar, &QPushButton::clicked, hoja, [hoja, formulario, tomados] {
        *tomados = formulario->datos();
        // When datos returns nothing the sheet stays open, with the messages on the fields.
        if (*tomados) {
            hoja->accept();
        }
    });
    // Not once the sheet closed: a field of a closed sheet would keep the window's focus.
    QTimer::singleShot(0, formulario, [formulario] {
        if (formulario->isVisible()) {
            formulario->enfocar();
        }
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *tomados : std::nullopt;
}
