/*
 * Handles what surrounds issuing a prescription or certificate: the professional's own printed
 * data, whether they may prescribe, and which consultation the document comes from. The data is
 * read from the server first and only then shown in a dialog, which checks it, saves it and closes
 * its sheet by itself. Code that waits for the server holds its widget through a QPointer and
 * looks at it again before using it. The chooser works on options copied from the file and has
 * three answers: an id, an empty id for a new consultation, or none when the user backs out.
 */
#include "presentation/screens/historia/mis_datos_de_receta.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/consulta_clinica.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

// The first text of each pair is the key that is stored and sent, the second what the list shows,
// in this order. A key missing here is dropped when the data is loaded, so the user has to choose
// again.
const QList<Opcion>& profesionesDeReceta() {
    static const QList<Opcion> tabla = {
        {u"medico"_qs, u"Medicina general"_qs},
        {u"medico_especialista"_qs, u"Medicina especializada"_qs},
        {u"odontologo"_qs, u"Odontología"_qs},
        {u"obstetriz"_qs, u"Obstetricia"_qs},
    };
    return tabla;
}

namespace {

// Compares the whole key, case included: "medico" is found, "Medico" is not.
bool esProfesionDeReceta(const QString& clave) {
    const QList<Opcion>& tabla = profesionesDeReceta();
    return std::any_of(tabla.begin(), tabla.end(),
                       [&clave](const Opcion& o) { return o.valor == clave; });
}

}  // namespace

ValoresDeMisDatos ValoresDeMisDatos::de(const MisDatosReceta& datos) {
    std::optional<QString> profesion = datos.profesion;
    // Only the four can be printed: anything else is asked again rather than sent back.
    if (profesion && !esProfesionDeReceta(*profesion)) {
        profesion.reset();
    }
    // Absent texts become empty ones for the line edits; misDatosAGuardar turns a blank contact
    // back into an absent one.
    return {.receta = datos.puedeRecetar,
            .profesion = std::move(profesion),
            .registro = datos.registroAcess.value_or(QString()),
            .contacto = datos.contactoReceta.value_or(QString())};
}

// Whoever cannot prescribe has no list of professions in the dialog, so an error here would block
// the saving with no field to mend it in.
std::optional<QString> errorDeProfesion(const ValoresDeMisDatos& v) {
    if (v.receta && !v.profesion) {
        return u"Elige tu profesión."_qs;
    }
    return std::nullopt;
}

// Required for prescriptions and certificates alike; a text of spaces only counts as missing.
std::optional<QString> errorDeRegistro(const ValoresDeMisDatos& v) {
    if (v.registro.trimmed().isEmpty()) {
        return u"Escribe tu número de registro."_qs;
    }
    return std::nullopt;
}

// Uses the same checks as the dialog's error lines, so whenever this gives none after "Guardar", a
// field shows why.
std::optional<MisDatosAGuardar> misDatosAGuardar(const ValoresDeMisDatos& v) {
    if (errorDeProfesion(v) || errorDeRegistro(v)) {
        return std::nullopt;
    }
    const QString contacto = v.contacto.trimmed();
    // A profession that was loaded for someone who cannot prescribe is not sent back. A contact of
    // "  " goes as absent, not as an empty text.
    return MisDatosAGuardar{
        .profesion = v.receta ? v.profesion : std::nullopt,
        .registroAcess = v.registro.trimmed(),
        .contactoReceta = contacto.isEmpty() ? std::nullopt : std::optional(contacto)};
}

namespace {

// Also the width of the notice in avisoNoReceta.
constexpr int kAnchoDeMisDatos = 460;

// A field's label above it, the note under it and the line that, once "Guardar" was pressed,
// says what is missing in the note's place.
struct CampoDeMisDatos {
    QWidget* bloque = nullptr;
    QVBoxLayout* capa = nullptr;
    // Null when the field was made without a note, as with the profession; check it before use.
    QLabel* ayuda = nullptr;
    QLabel* error = nullptr;
};

// All the object names of a field come from `clave`: "misdatos-registro" also gives
// "misdatos-registro-ayuda" and "misdatos-registro-error".
CampoDeMisDatos bloqueDeMisDatos(const QString& etiqueta, const QString& clave, QWidget* editor,
                                 const QString& ayuda, QWidget* parent) {
    CampoDeMisDatos c;
    c.bloque = new QWidget(parent);
    c.capa = new QVBoxLayout(c.bloque);
    c.capa->setContentsMargins(0, 0, 0, 0);
    c.capa->setSpacing(6);
    QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, c.bloque);
    c.capa->addWidget(rotuloDelCampo);
    // The editors arrive without a parent; from here on the block owns them.
    editor->setParent(c.bloque);
    editor->setObjectName(clave);
    editor->setAccessibleName(etiqueta);
    rotuloDelCampo->setBuddy(editor);
    c.capa->addWidget(editor);
    if (!ayuda.isEmpty()) {
        c.ayuda = notaPequena(ayuda, c.bloque);
        c.ayuda->setObjectName(clave + u"-ayuda"_qs);
        c.capa->addWidget(c.ayuda);
    }
    c.error = lineaDeError(c.bloque);
    c.error->setObjectName(clave + u"-error"_qs);
    c.capa->addWidget(c.error);
    return c;
}

// The note and the error take turns in the same place, so the note comes back once the error is
// gone.
void marcarMisDatos(const CampoDeMisDatos& campo, QWidget* editor,
                    const std::optional<QString>& error) {
    mostrarError(campo.error, editor, error);
    if (campo.ayuda) {
        campo.ayuda->setHidden(error.has_value());
    }
}

// The content of the prescriber dialog. It saves by itself and ends its sheet with true once
// the server took the data; a refusal keeps what was typed, with the server's message.
class DialogoDeMisDatos final : public QWidget {
public:
    // `leidos` is needed only during construction, as its values are copied into `valores_`.
    // `datos` is kept by reference and must outlive the dialog, a pending save included.
    DialogoDeMisDatos(HistoriaRemoteDataSource& datos, const MisDatosReceta& leidos)
        : datos_(datos), valores_(ValoresDeMisDatos::de(leidos)) {
        // Settled once: it chooses the texts and whether the list of professions exists at all.
        // Nothing changes `valores_.receta` afterwards.
        const bool receta = valores_.receta;
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(16);

        const QString explicacion =
            receta ? u"Salen en cada receta que emitas, con tu nombre ("_qs + leidos.nombre +
                         u"). En las ya emitidas no cambian."_qs
                   : u"Salen en tus constancias de atención, con tu nombre ("_qs + leidos.nombre +
                         u") y tu especialidad. En las ya emitidas no cambian."_qs;
        QLabel* texto = notaPequena(explicacion, this);
        texto->setObjectName(u"misdatos-texto"_qs);
        columna->addWidget(texto);
        if (receta && leidos.profesionSugerida) {
            QLabel* sugerida = notaPequena(
                u"La profesión sale de tus especialidades. Cámbiala si no es la tuya."_qs, this);
            sugerida->setObjectName(u"misdatos-sugerida"_qs);
            columna->addWidget(sugerida);
        }

        if (receta) {
            profesion_ = new Desplegable;
            // A label never holds the dialog wider than a phone.
            profesion_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            profesion_->setMinimumContentsLength(8);
            for (const Opcion& opcion : profesionesDeReceta()) {
                profesion_->addItem(opcion.etiqueta, opcion.valor);
            }
            // Without a known profession nothing is selected. Showing the first entry would look
            // like an answer while `valores_` still held none. A profession that is present is
            // always in the list, because ValoresDeMisDatos::de removed any other.
            profesion_->setCurrentIndex(
                valores_.profesion ? profesion_->findData(*valores_.profesion) : -1);
            campoProfesion_ =
                bloqueDeMisDatos(u"Profesión *"_qs, u"misdatos-profesion"_qs, profesion_, {}, this);
            columna->addWidget(campoProfesion_.bloque);
            // `activated` comes only from the user's choice, not from setCurrentIndex, so the
            // starting selection does not pass through here.
            connect(profesion_, &QComboBox::activated, this, [this](int indice) {
                const QVariant elegido = profesion_->itemData(indice);
                if (elegido.isValid()) {
                    valores_.profesion = elegido.toString();
                    pintar();
                }
            });
        }

        // The text is set before the signal is connected. pintar uses fallo_ without checking it,
        // so it must not run until the constructor has made that label.
        registro_ = new QLineEdit(valores_.registro);
        campoRegistro_ = bloqueDeMisDatos(
            u"Registro ACESS *"_qs, u"misdatos-registro"_qs, registro_,
            u"El número con que registraste tu título (ACESS o SENESCYT)."_qs, this);
        columna->addWidget(campoRegistro_.bloque);
        connect(registro_, &QLineEdit::textChanged, this, [this](const QString& texto) {
            valores_.registro = texto;
            pintar();
        });

        contacto_ = new QLineEdit(valores_.contacto);
        campoContacto_ =
            bloqueDeMisDatos(u"Teléfono o correo (opcional)"_qs, u"misdatos-contacto"_qs, contacto_,
                             receta ? u"Para que la farmacia pueda consultarte."_qs
                                    : u"Para que puedan comprobar la constancia."_qs,
                             this);
        columna->addWidget(campoContacto_.bloque);
        // The contact has no rule, so a change is stored without repainting.
        connect(contacto_, &QLineEdit::textChanged, this,
                [this](const QString& texto) { valores_.contacto = texto; });

        // Holds the server's message about the whole form, apart from the error lines of the
        // single fields.
        fallo_ = lineaDeError(this);
        fallo_->setObjectName(u"misdatos-error"_qs);
        columna->addWidget(fallo_);
        columna->addStretch();
    }

    // The sheet's buttons, made by the frame around this content.
    void ponerBotones(QPushButton* cancelar, QPushButton* guardar) {
        // Until this is called the buttons are null and pintar leaves them alone. Only "Guardar"
        // is connected here; the caller connects "Cancelar" to the sheet.
        cancelar_ = cancelar;
        guardar_ = guardar;
        connect(guardar_, &QPushButton::clicked, this, [this] { enviar(); });
    }

    // The field that takes the focus once the dialog shows: the first one to fill in.
    QWidget* primerCampo() const {
        // `profesion_` is null for someone who cannot prescribe, so the focus then goes to the
        // registration number, whether it is filled in or not.
        if (profesion_ && !valores_.profesion) {
            return profesion_;
        }
        return registro_;
    }

private:
    // The one place that turns the state into what is seen: field errors after the first attempt
    // to save, the server's message, and the buttons, which are off while a request runs.
    void pintar() {
        if (probado_) {
            if (profesion_) {
                marcarMisDatos(campoProfesion_, profesion_, errorDeProfesion(valores_));
            }
            marcarMisDatos(campoRegistro_, registro_, errorDeRegistro(valores_));
        }
        // Typing does not clear the server's message; it stays until the next attempt resets
        // `error_`.
        fallo_->setText(error_.value_or(QString()));
        fallo_->setVisible(error_.has_value());
        if (cancelar_ && guardar_) {
            cancelar_->setEnabled(!ocupado_);
            guardar_->setEnabled(!ocupado_);
        }
    }

    QCoro::Task<void> enviar() {
        // Taken before the first wait, while `this` is certain to exist.
        const QPointer<DialogoDeMisDatos> vivo(this);
        probado_ = true;
        pintar();
        const std::optional<MisDatosAGuardar> cuerpo = misDatosAGuardar(valores_);
        // The missing fields are already marked at this point. A second press during a request
        // ends here, so the data is not sent twice at once.
        if (!cuerpo || ocupado_) {
            co_return;
        }
        ocupado_ = true;
        // The message of the previous attempt goes before the new request starts, so it cannot be
        // read as the answer to this one.
        error_.reset();
        pintar();
        // A local and not the member, because after the wait the dialog may no longer exist;
        // members are touched only once `vivo` has been checked.
        std::optional<QString> fallo;
        try {
            // `cuerpo` is const, so copies are made that can be moved into the call. The three
            // arguments share one type: a swapped order would compile and send each text as
            // another field.
            std::optional<QString> contacto = cuerpo->contactoReceta;
            std::optional<QString> profesion = cuerpo->profesion;
            std::optional<QString> registro = cuerpo->registroAcess;
            co_await datos_.guardarMisDatosDeReceta(std::move(contacto), std::move(profesion),
                                                    std::move(registro));
        } catch (const ApiException& e) {
            fallo = e.message();
        }
        if (!vivo) {
            co_return;
        }
        if (!fallo) {
            // `ocupado_` stays true, so nothing can be sent again while the sheet closes.
            terminarHojaDeFormulario(this, true);
            co_return;
        }
        // The buttons come back for another try; `valores_` was not touched, so the fields keep
        // what was typed.
        ocupado_ = false;
        error_ = std::move(fallo);
        pintar();
    }

    HistoriaRemoteDataSource& datos_;
    ValoresDeMisDatos valores_;
    // Set by the first press of "Guardar" and not reset, so from then on the errors follow the
    // typing.
    bool probado_ = false;
    bool ocupado_ = false;
    std::optional<QString> error_;
    // Exists only when the user may prescribe; check it before use.
    QComboBox* profesion_ = nullptr;
    QLineEdit* registro_ = nullptr;
    QLineEdit* contacto_ = nullptr;
    CampoDeMisDatos campoProfesion_;
    CampoDeMisDatos campoRegistro_;
    CampoDeMisDatos campoContacto_;
    QLabel* fallo_ = nullptr;
    // The buttons belong to the sheet's frame and not to this widget, so these pointers turn null
    // by themselves if the buttons go first.
    QPointer<QPushButton> cancelar_;
    QPointer<QPushButton> guardar_;
};

}  // namespace

// True only when the data was saved; a failed read, a closed context and a cancelled dialog all
// give false. `datos` is used on both sides of the waits and must outlive the task.
QCoro::Task<bool> pedirMisDatosDeReceta(QWidget* contexto, HistoriaRemoteDataSource& datos) {
    const QPointer<QWidget> vivo(contexto);
    std::optional<MisDatosReceta> leidos;
    std::optional<QString> fallo;
    try {
        MisDatosReceta recibidos = co_await datos.misDatosDeReceta();
        leidos = std::move(recibidos);
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (fallo) {
        // If the screen closed during the read there is nowhere to show the message, and the
        // failure is only returned.
        if (vivo) {
            showAppSnack(vivo, *fallo, true);
        }
        co_return false;
    }
    // Past this point `leidos` holds a value, because a read that failed with an ApiException has
    // already returned.
    if (!vivo) {
        co_return false;
    }

    HojaDeDialogo h = hojaDeDialogo(leidos->puedeRecetar ? u"Mis datos para recetas"_qs
                                                         : u"Mis datos para certificados"_qs);
    auto* dialogo = new DialogoDeMisDatos(datos, *leidos);
    h.columna->addWidget(new DesplazableAMedida(dialogo, h.raiz), 1);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"misdatos-cancelar"_qs, "text");
    QPushButton* guardar = h.boton(u"Guardar"_qs, u"misdatos-guardar"_qs, "filled");
    dialogo->ponerBotones(cancelar, guardar);
    AppSheet* hoja = h.hoja(vivo, u"misdatos"_qs, kAnchoDeMisDatos);
    // "Guardar" is not tied to accept here: the dialog closes the sheet itself once the server has
    // answered.
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Started before it is awaited, so that the focus can be set while the sheet is open.
    QCoro::Task<int> fin = hoja->abrir();
    dialogo->primerCampo()->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted;
}

// Says no only when the server's data says so; if the read fails, `puede` keeps its starting value
// and the user can go on.
QCoro::Task<bool> puedoRecetar(HistoriaRemoteDataSource& datos) {
    bool puede = true;
    try {
        const MisDatosReceta leidos = co_await datos.misDatosDeReceta();
        puede = leidos.puedeRecetar;
    } catch (...) {
        // Whatever kept the data away, the server refuses a prescription it does not allow.
    }
    co_return puede;
}

QCoro::Task<void> avisoNoReceta(QWidget* contexto) {
    HojaDeDialogo h = hojaDeDialogo();
    // `contexto` is used only before the wait, so it need not live as long as the notice.
    const AppTheme& tema = AppTheme::of(contexto);
    auto* glifo = new QLabel(h.raiz);
    glifo->setObjectName(u"aviso-no-receta-icono"_qs);
    glifo->setPixmap(icono(Icono::informacion, tema.primary).pixmap(28, 28));
    h.columna->addWidget(glifo, 0, Qt::AlignHCenter);
    QLabel* titulo = rotulo(u"Tu especialidad no receta medicamentos"_qs, h.raiz);
    titulo->setObjectName(u"aviso-no-receta-titulo"_qs);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    titulo->setAlignment(Qt::AlignHCenter);
    h.columna->addWidget(titulo);
    QLabel* texto = rotulo(
        u"En Ecuador, las recetas de medicamentos las emiten médicos, odontólogos y "
        u"obstetrices.\n\nLos multivitamínicos y suplementos se indican en la consulta, en la "
        u"valoración nutricional («Suplementos e indicaciones»), y salen en el PDF del plan "
        u"para el paciente."_qs,
        h.raiz);
    texto->setObjectName(u"aviso-no-receta-texto"_qs);
    h.columna->addWidget(texto);
    QPushButton* entendido = h.boton(u"Entendido"_qs, u"aviso-no-receta-si"_qs, "filled");
    AppSheet* hoja = h.hoja(contexto, u"aviso-no-receta"_qs, kAnchoDeMisDatos);
    QObject::connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // Pressing "Entendido" and dismissing the notice mean the same, so the result is dropped.
    Q_UNUSED(fin);
}

OpcionDeConsulta opcionDeConsulta(const HcConsulta& consulta) {
    const bool finalizada = consulta.finalizada();
    // The time is converted to the local zone before it is written, so the user reads their own
    // clock.
    const QString cuando = consulta.creadaAt
                               ? formatearFecha(consulta.creadaAt->toLocalTime(), u"d MMM y, HH:mm")
                               : QString();
    // Only drafts carry a mark in the subtitle. `finalizada` is passed on as well, since the list
    // picks its glyph from it.
    return {.id = consulta.id,
            .titulo = consulta.textos.valor(u"motivo").value_or(u"Sin motivo todavía"_qs),
            .subtitulo = cuando + u" · "_qs + consulta.profesional +
                         (finalizada ? QString() : u" · borrador"_qs),
            .finalizada = finalizada};
}

QList<OpcionDeConsulta> opcionesDeConsultas(const HcFicha& ficha) {
    QList<OpcionDeConsulta> opciones;
    // The template argument is written out because std::min needs both values in one type. A
    // longer file is cut to its first consultations, in the file's order.
    const auto hasta = std::min<std::size_t>(ficha.consultas.size(), kConsultasParaElegir);
    for (std::size_t i = 0; i < hasta; ++i) {
        opciones.append(opcionDeConsulta(ficha.consultas[i]));
    }
    return opciones;
}

namespace {

// What tells the prescription's chooser from the certificate's.
struct TextosDelElector {
    // Starts the names of the chooser's widgets: "recetar" gives "recetar-consulta",
    // "recetar-consulta-nueva" and "recetar-desde-" + id.
    QString prefijo;
    QString tituloSinConsultas;
    QString textoSinConsultas;
    QString tituloDeLaLista;
};

// Static on purpose: the chooser's coroutines keep a reference to these texts while they wait, and
// a temporary would be gone by then.
const TextosDelElector& textosDeRecetar() {
    static const TextosDelElector textos{
        .prefijo = u"recetar"_qs,
        .tituloSinConsultas = u"La receta sale de una consulta"_qs,
        .textoSinConsultas =
            u"Es donde queda el diagnóstico de lo que se receta. ¿Empiezo una "
            u"consulta nueva para este paciente?"_qs,
        .tituloDeLaLista = u"¿De qué consulta sale la receta?"_qs};
    return textos;
}

const TextosDelElector& textosDeCertificar() {
    static const TextosDelElector textos{
        .prefijo = u"certificar"_qs,
        .tituloSinConsultas = u"El certificado sale de una consulta"_qs,
        .textoSinConsultas =
            u"Es la atención que se certifica. ¿Empiezo una consulta nueva para este "
            u"paciente?"_qs,
        .tituloDeLaLista = u"¿De qué consulta es el certificado?"_qs};
    return textos;
}

// One row of the list: a glyph, the title and, under it, the subtitle; the whole row answers.
QPushButton* filaDelElector(const QString& clave, Icono glifo, const QString& titulo,
                            const QString& subtitulo, bool primaria, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QPushButton* fila = renglonPulsable(clave, parent);
    // The title and subtitle are separate labels inside the button, so the button gets both as one
    // name for screen readers.
    fila->setAccessibleName(subtitulo.isEmpty() ? titulo : titulo + u", "_qs + subtitulo);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(8, 8, 8, 8);
    linea->setSpacing(14);
    // The style sheet's minimum height of a compact button would stand for the row's own, and
    // a long list would squeeze its rows to it instead of scrolling.
    linea->setSizeConstraint(QLayout::SetMinimumSize);
    auto* dibujo = new QLabel(fila);
    dibujo->setObjectName(clave + u"-icono"_qs);
    dibujo->setPixmap(icono(glifo, primaria ? tema.primary : tema.onSurfaceVariant).pixmap(22, 22));
    linea->addWidget(dibujo, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* cabeza = new TituloRecortado(titulo, fila);
    cabeza->setObjectName(clave + u"-titulo"_qs);
    if (primaria) {
        QFont fuerte = cabeza->font();
        fuerte.setWeight(QFont::DemiBold);
        cabeza->setFont(fuerte);
        cabeza->setProperty("rol", u"primario"_qs);
    }
    textos->addWidget(cabeza);
    QList<QLabel*> rotulos{dibujo, cabeza};
    if (!subtitulo.isEmpty()) {
        QLabel* debajo = notaPequena(subtitulo, fila);
        debajo->setObjectName(clave + u"-subtitulo"_qs);
        textos->addWidget(debajo);
        rotulos << debajo;
    }
    linea->addLayout(textos, 1);
    for (QLabel* l : rotulos) {
        // Without this the labels would take the mouse events themselves, and a click on the text
        // might not press the row.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return fila;
}

// `opciones` is taken by value because the list outlasts the call that made it; `textos` is a
// reference and must point to static texts.
QCoro::Task<std::optional<QString>> listaDeConsultasAElegir(QWidget* contexto,
                                                            QList<OpcionDeConsulta> opciones,
                                                            const TextosDelElector& textos) {
    HojaDeDialogo h = hojaDeDialogo(textos.tituloDeLaLista);
    auto* lienzo = new QWidget;
    auto* columna = new QVBoxLayout(lienzo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);
    h.columna->addWidget(new DesplazableAMedida(lienzo, h.raiz), 1);
    AppSheet* hoja = h.hoja(contexto, textos.prefijo + u"-consulta"_qs);
    // Read once accepted: the sheet and its rows go when it finishes.
    auto elegido = std::make_shared<QString>();
    // Both kinds of row answer through this: the id is copied into the connection and stored in
    // the shared slot before accept, as the waiting code reads the slot after the sheet closes.
    const auto alPulsar = [hoja, elegido](QPushButton* fila, const QString& id) {
        QObject::connect(fila, &QPushButton::clicked, hoja, [hoja, elegido, id] {
            *elegido = id;
            hoja->accept();
        });
    };

    QPushButton* nueva = filaDelElector(textos.prefijo + u"-consulta-nueva"_qs, Icono::mas,
                                        u"Empezar una consulta nueva"_qs, QString(), true, lienzo);
    // The empty id is the answer for a new consultation.
    alPulsar(nueva, QString());
    columna->addWidget(nueva);
    columna->addSpacing(4);
    columna->addWidget(lineaDivisoria(lienzo));
    columna->addSpacing(4);
    for (const OpcionDeConsulta& opcion : opciones) {
        // A tick marks a finalised consultation and a pencil a draft.
        QPushButton* fila = filaDelElector(textos.prefijo + u"-desde-"_qs + opcion.id,
                                           opcion.finalizada ? Icono::checkCirculo : Icono::lapiz,
                                           opcion.titulo, opcion.subtitulo, false, lienzo);
        alPulsar(fila, opcion.id);
        columna->addWidget(fila);
    }
    // Takes up the spare height, so a short list stays at the top.
    columna->addStretch();

    const int fin = co_await hoja->abrir();
    // The result of the sheet has to be checked first: after a dismissal the slot is still an
    // empty string, which would read as a new consultation.
    co_return fin == QDialog::Accepted ? std::optional<QString>(*elegido) : std::nullopt;
}

// `opciones`: the listed consultations of a file that holds `cuantas`.
QCoro::Task<std::optional<QString>> elegirConsulta(QWidget* contexto,
                                                   QList<OpcionDeConsulta> opciones,
                                                   std::size_t cuantas,
                                                   const TextosDelElector& textos) {
    // A single consultation is taken without asking. The count is that of the whole file, not of
    // the options, which may have been cut; front() needs at least one option here.
    if (cuantas == 1) {
        co_return opciones.front().id;
    }
    if (cuantas == 0) {
        Pregunta pregunta{.titulo = textos.tituloSinConsultas,
                          .texto = textos.textoSinConsultas,
                          .no = u"Cancelar"_qs,
                          .si = u"Empezar consulta"_qs,
                          .clave = textos.prefijo + u"-sin-consulta"_qs};
        const bool empezar = co_await preguntar(contexto, std::move(pregunta));
        // Agreeing gives an optional that holds an empty string, refusing gives an empty optional.
        // Callers must test for a value first and only then look at the text.
        co_return empezar ? std::optional<QString>(QString()) : std::nullopt;
    }
    std::optional<QString> elegido =
        co_await listaDeConsultasAElegir(contexto, std::move(opciones), textos);
    co_return elegido;
}

}  // namespace

// The file is read here, before anything waits: the caller's copy may change or go meanwhile.
QCoro::Task<std::optional<QString>> elegirConsultaParaRecetar(QWidget* contexto,
                                                              const HcFicha& ficha) {
    return elegirConsulta(contexto, opcionesDeConsultas(ficha), ficha.consultas.size(),
                          textosDeRecetar());
}

// Not a coroutine itself, so `ficha` is fully read before this returns; the task keeps only the
// copied options, the count and the static texts.
QCoro::Task<std::optional<QString>> elegirConsultaParaCertificar(QWidget* contexto,
                                                                 const HcFicha& ficha) {
    return elegirConsulta(contexto, opcionesDeConsultas(ficha), ficha.consultas.size(),
                          textosDeCertificar());
}

QString fechaCorta(const std::optional<QString>& texto) {
    if (!texto) {
        return QString();
    }
    // Anchored at both ends, so a date followed by a time or a line break does not match. Being
    // static, the expression is compiled once.
    static const QRegularExpression kDia(u"\\A([0-9]{4})-([0-9]{2})-([0-9]{2})\\z"_qs);
    const QRegularExpressionMatch m = kDia.match(*texto);
    // Text of any other shape is returned as it came rather than lost.
    if (!m.hasMatch()) {
        return *texto;
    }
    // "2024-03-09" becomes "09/03/2024". Only the shape is checked, not the calendar: "2024-13-40"
    // would come out as "40/13/2024".
    return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
}
