/*
 * Lets the user fill in or correct one medicine line of a prescription and gives back the cleaned
 * line. The sheet starts from the values of an existing line or from empty ones; each keystroke
 * writes the text into those values and repaints the errors and the quantity preview from them.
 * The free functions that judge a field on screen also decide whether the line can be saved, so
 * the sheet stays open until every field passes. The accepted line leaves through a shared slot,
 * which the waiting coroutine reads after the sheet has closed.
 */
#include "presentation/screens/historia/medicamento_receta.h"

#include "data/datasources/historia_msp.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/preguntar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// The helpers sit in a namespace of their own: the unity batches join this file with others
// whose unnamed namespaces hold the same kind of names.
namespace linea_de_receta {
namespace {

constexpr int kAnchoDelMedicamento = 540;
constexpr int kHuecoEntreCampos = 16;

const QString& obligatorio() {
    static const QString texto = u"Obligatorio."_qs;
    return texto;
}

// The fields that may not stay blank, by key word.
struct CampoRequerido {
    const char16_t* clave;
    // A pointer to member lets one loop read the field from whichever values it is given: for the
    // "dosis" row, `v.*valor` is `v.dosis`.
    QString ValoresDeMedicamentoReceta::*valor;
};
// The quantity is left out because it has a range rule of its own, and the instructions because
// they may stay blank. The unit belongs here although it is also checked for being a number: that
// check lets a blank unit through, and this table catches it.
constexpr CampoRequerido kRequeridos[] = {
    {u"dci", &ValoresDeMedicamentoReceta::dci},
    {u"concentracion", &ValoresDeMedicamentoReceta::concentracion},
    {u"forma", &ValoresDeMedicamentoReceta::forma},
    {u"unidad", &ValoresDeMedicamentoReceta::unidad},
    {u"dosis", &ValoresDeMedicamentoReceta::dosis},
    {u"frecuencia", &ValoresDeMedicamentoReceta::frecuencia},
    {u"via", &ValoresDeMedicamentoReceta::via},
    {u"duracion", &ValoresDeMedicamentoReceta::duracion},
};

// The key words medicamentoRecetaDe goes through before it builds a line. A new field with a rule
// must be added here too, or its error would show in the form and still not stop the saving.
const QStringList& todosLosCampos() {
    static const QStringList claves = {
        u"dci"_qs,   u"concentracion"_qs, u"forma"_qs, u"cantidad"_qs, u"unidad"_qs,
        u"dosis"_qs, u"frecuencia"_qs,    u"via"_qs,   u"duracion"_qs, u"indicaciones"_qs,
    };
    return claves;
}

// A fixed alphabet, narrower than QChar::isLetter: letters of other scripts do not count, so a
// unit written only in them is taken for a number.
bool esLetra(QChar c) {
    static const QString kConTilde = u"ÁÉÍÓÚÜÑáéíóúüñ"_qs;
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || kConTilde.contains(c);
}

// Names are set and looked up through this same prefix; lineaDe finds a field only if campo named
// it this way.
QString clave(const QString& palabra) {
    return u"med-"_qs + palabra;
}

// The content of the dialog: the fields bound to `valores`, which they keep up to date as the
// user types; every keystroke shows the error lines and the quantity in words again.
class FormularioDeLinea final : public QWidget {
public:
    // Each field gets its starting text before its signal is connected, so repintar cannot run
    // before enLetras_ exists. The call at the end paints the first state.
    explicit FormularioDeLinea(ValoresDeMedicamentoReceta inicial, QWidget* parent = nullptr)
        : QWidget(parent), valores(std::move(inicial)) {
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(kHuecoEntreCampos);
        // Refers to the member, not to `inicial`, which has been moved from: the connections made
        // in campo keep references to these strings for the life of the form.
        ValoresDeMedicamentoReceta& v = valores;

        QWidget* nombre = campo(v.dci, u"dci"_qs, u"Nombre genérico (DCI) *"_qs, u"Amoxicilina"_qs,
                                u"El genérico, sin abreviaturas ni marca comercial."_qs);
        // Must come after the field is built, since the lookup goes by the name campo gives it.
        dci = lineaDe(u"dci"_qs);
        columna->addWidget(nombre);
        // C++ leaves open which of the two arguments is built first, so campos_ may hold a pair in
        // either order. Nothing in repintar depends on that order.
        columna->addWidget(par(
            campo(v.concentracion, u"concentracion"_qs, u"Concentración *"_qs,
                  u"500 mg · 250 mg/5 ml"_qs),
            campo(v.forma, u"forma"_qs, u"Forma farmacéutica *"_qs, u"Tableta, suspensión…"_qs)));

        QWidget* cantidad = campo(v.cantidad, u"cantidad"_qs, u"Cantidad total *"_qs, u"21"_qs,
                                  u"Cuántas se entregan en total. Solo el número."_qs);
        // Only a hint for on-screen keyboards. Letters can still be typed or pasted, so
        // numeroDeCantidad has to check the text anyway.
        lineaDe(u"cantidad"_qs)->setInputMethodHints(Qt::ImhDigitsOnly);
        QWidget* unidad = campo(v.unidad, u"unidad"_qs, u"Unidad *"_qs, u"tabletas"_qs,
                                u"Qué se cuenta: tabletas, frascos, sobres…"_qs,
                                /*conUnidades=*/true);
        columna->addWidget(par(cantidad, unidad));
        enLetras_ = rotulo(QString(), this, "primario");
        enLetras_->setObjectName(clave(u"en-letras"_qs));
        enLetras_->hide();
        columna->addWidget(enLetras_);

        columna->addWidget(
            par(campo(v.dosis, u"dosis"_qs, u"Dosis *"_qs, u"1 tableta · 5 ml"_qs),
                campo(v.frecuencia, u"frecuencia"_qs, u"Frecuencia *"_qs, u"cada 8 horas"_qs)));
        columna->addWidget(par(campo(v.via, u"via"_qs, u"Vía *"_qs, u"oral"_qs),
                               campo(v.duracion, u"duracion"_qs, u"Duración *"_qs, u"7 días"_qs)));
        columna->addWidget(campo(v.indicaciones, u"indicaciones"_qs,
                                 u"Indicaciones para el paciente (opcional)"_qs,
                                 u"Tomar después de las comidas"_qs));

        auto* antimicrobiano = new SwitchRow(
            u"Es antimicrobiano"_qs,
            u"Con antimicrobianos la receta vale 3 días. Los comunes se marcan solos al guardar."_qs,
            this);
        antimicrobiano->setObjectName(clave(u"antimicrobiano"_qs));
        antimicrobiano->setChecked(v.antimicrobiano);
        // Nothing is repainted here because no error and no preview depends on the switch.
        QObject::connect(antimicrobiano, &SwitchRow::toggled, this,
                         [this](bool encendido) { valores.antimicrobiano = encendido; });
        columna->addWidget(antimicrobiano);

        // An existing line shows its quantity in words from the start, and a unit without letters
        // its error; blank fields stay quiet because `guardado` is still false.
        repintar();
    }

    // Shows under each field its error, or its note while it has none, and the quantity in
    // words while the quantity reads.
    void repintar() {
        // All the fields are judged again on each change, not only the one being typed in, so
        // pressing "Guardar" can use the same path to bring out every missing field at once.
        for (const Campo& c : campos_) {
            const std::optional<QString> error =
                errorDeMedicamentoReceta(valores, c.palabra, guardado);
            mostrarError(c.error, c.linea, error);
            if (c.ayuda) {
                // The error takes the note's place, as under a single field.
                c.ayuda->setVisible(!error);
            }
        }
        // Uses the same reading of the quantity as its error line, so the two never show together:
        // "0" has no preview, and "21" has one even before a unit is typed.
        const std::optional<QString> vista = vistaDeCantidad(valores);
        enLetras_->setText(vista.value_or(QString()));
        enLetras_->setVisible(vista.has_value());
    }

    // The texts exactly as typed, with their outer spaces; trimming happens only when
    // medicamentoRecetaDe builds the line.
    ValoresDeMedicamentoReceta valores;
    // "Guardar" was pressed: blank fields say so from then on.
    bool guardado = false;
    // Kept so that the caller can put the focus on the first field of a new line.
    QLineEdit* dci = nullptr;

private:
    // What repintar needs for one field. The pointers do not own the widgets, which go with their
    // block; `ayuda` stays null for a field without a note.
    struct Campo {
        QString palabra;
        QLineEdit* linea = nullptr;
        QLabel* error = nullptr;
        QLabel* ayuda = nullptr;
    };

    // A one-line field with its label above and, under it, its note and its error line; the
    // unit's field has the button of the units at its end.
    QWidget* campo(QString& valor, const QString& palabra, const QString& etiqueta,
                   const QString& pista, const QString& ayuda = {}, bool conUnidades = false) {
        auto* bloque = new QWidget(this);
        auto* capa = new QVBoxLayout(bloque);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->setSpacing(6);
        QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, bloque);
        capa->addWidget(rotuloDelCampo);

        auto* linea = new QLineEdit(valor, bloque);
        linea->setObjectName(clave(palabra));
        linea->setAccessibleName(etiqueta);
        linea->setPlaceholderText(pista);
        rotuloDelCampo->setBuddy(linea);
        if (conUnidades) {
            auto* fila = new QHBoxLayout;
            fila->setContentsMargins(0, 0, 0, 0);
            fila->setSpacing(4);
            // The stretch gives the line edit all the spare width, while the button keeps its own.
            fila->addWidget(linea, 1);
            fila->addWidget(botonDeUnidades(linea, bloque));
            capa->addLayout(fila);
        } else {
            capa->addWidget(linea);
        }

        Campo c{.palabra = palabra, .linea = linea};
        if (!ayuda.isEmpty()) {
            c.ayuda = notaPequena(ayuda, bloque);
            c.ayuda->setObjectName(clave(palabra) + u"-ayuda"_qs);
            capa->addWidget(c.ayuda);
        }
        c.error = lineaDeError(bloque);
        c.error->setObjectName(clave(palabra) + u"-error"_qs);
        capa->addWidget(c.error);
        // The list stores a copy, so this has to wait until both labels are set in `c`.
        campos_.push_back(c);

        // `valor` is captured by reference and has to outlive the connection: pass only members of
        // `valores`. The text is stored before repintar runs, because repintar reads `valores` and
        // not the line edit.
        QObject::connect(linea, &QLineEdit::textChanged, this, [this, &valor](const QString& t) {
            valor = t;
            repintar();
        });
        return bloque;
    }

    // The list of the usual units; a pick replaces what the unit's field holds.
    static QToolButton* botonDeUnidades(QLineEdit* unidad, QWidget* parent) {
        QToolButton* boton =
            botonDeIcono(Icono::lista, u"Elegir la unidad"_qs, clave(u"unidades"_qs), parent);
        // A click opens the menu directly; the button has no action of its own.
        boton->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(boton);
        for (const QString& nombre : unidadesDeMedicamento()) {
            QAction* accion = menu->addAction(nombre);
            // `nombre` is copied into the lambda, since the loop's reference is gone by the time
            // the user picks. The unit's field is the context, so the connection ends with it.
            QObject::connect(accion, &QAction::triggered, unidad, [unidad, nombre] {
                // setText emits textChanged, so a pick takes the same path as typing: it updates
                // `valores` and clears or shows the errors.
                unidad->setText(nombre);
                unidad->setFocus(Qt::OtherFocusReason);
            });
        }
        boton->setMenu(menu);
        return boton;
    }

    // Gives null for a key word that has no field yet. The constructor uses the result unchecked,
    // so it calls this only after campo.
    QLineEdit* lineaDe(const QString& palabra) const {
        return findChild<QLineEdit*>(clave(palabra));
    }

    QWidget* par(QWidget* primero, QWidget* segundo) {
        return new ParDeCampos(primero, segundo, this);
    }

    std::vector<Campo> campos_;
    QLabel* enLetras_ = nullptr;
};

}  // namespace
}  // namespace linea_de_receta

// Examples: " 21 " gives 21 and "007" gives 7, while "0", "10000", "2,5" and a blank text give
// none.
std::optional<qint64> numeroDeCantidad(const QString& texto) {
    const QString limpio = texto.trimmed();
    // Digits only: a looser reader would take "+21", "2,5" or "١٢" as numbers.
    const bool soloCifras =
        !limpio.isEmpty() &&
        std::all_of(limpio.begin(), limpio.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!soloCifras) {
        return std::nullopt;
    }
    bool leido = false;
    const qint64 numero = limpio.toLongLong(&leido);
    // Digits alone do not make a valid number: a run of thirty nines overflows qint64, and then
    // `leido` is false.
    if (!leido || numero < 1 || numero > 9999) {
        return std::nullopt;
    }
    return numero;
}

// The test is the lack of letters, not the presence of digits, so "30", "1/2" and "-" all count as
// numbers while "5 ml" does not. A blank unit gives false and is left to the check for required
// fields.
bool unidadEsUnNumero(const QString& unidad) {
    const QString limpia = unidad.trimmed();
    return !limpia.isEmpty() &&
           std::none_of(limpia.begin(), limpia.end(), linea_de_receta::esLetra);
}

// The range is not checked here; the form's preview passes only what numeroDeCantidad let through.
QString cantidadConLetras(qint64 cantidad, const QString& unidad) {
    QString texto = QString::number(cantidad);
    if (const QString letras = numeroEnLetras(cantidad); !letras.isEmpty()) {
        texto += u" ("_qs + letras.toUpper() + u')';
    }
    if (const QString limpia = unidad.trimmed(); !limpia.isEmpty()) {
        texto += u' ' + limpia;
    }
    return texto;
}

// Each name holds a letter, so a pick never raises the error of a numeric unit; a new entry has to
// hold one too.
const QStringList& unidadesDeMedicamento() {
    static const QStringList unidades = {
        u"tabletas"_qs,     u"cápsulas"_qs,    u"grageas"_qs, u"sobres"_qs,  u"frascos"_qs,
        u"ampollas"_qs,     u"viales"_qs,      u"tubos"_qs,   u"parches"_qs, u"óvulos"_qs,
        u"supositorios"_qs, u"inhaladores"_qs, u"ml"_qs,      u"g"_qs,
    };
    return unidades;
}

// A missing quantity becomes an empty text, so the field opens blank instead of showing 0. The
// quantity in words is not carried over.
ValoresDeMedicamentoReceta ValoresDeMedicamentoReceta::de(const HcMedicamentoReceta& a) {
    return {.dci = a.dci,
            .concentracion = a.concentracion,
            .forma = a.forma,
            .via = a.via,
            .cantidad = a.cantidad ? QString::number(*a.cantidad) : QString(),
            .unidad = a.unidad,
            .dosis = a.dosis,
            .frecuencia = a.frecuencia,
            .duracion = a.duracion,
            .indicaciones = a.indicaciones.value_or(QString()),
            .antimicrobiano = a.antimicrobiano};
}

std::optional<QString> errorDeMedicamentoReceta(const ValoresDeMedicamentoReceta& v,
                                                const QString& campo, bool guardado) {
    using namespace linea_de_receta;
    // A blank quantity gets this same message, because numeroDeCantidad gives none for it; "0"
    // stays without an error until "Guardar" is pressed.
    if (campo == u"cantidad") {
        return guardado && !numeroDeCantidad(v.cantidad)
                   ? std::optional(u"Un número de 1 a 9999."_qs)
                   : std::nullopt;
    }
    // Said while typing: "30" in the unit is the quantity in the wrong field.
    if (campo == u"unidad" && unidadEsUnNumero(v.unidad)) {
        return u"Lo que se cuenta, no un número: tabletas, frascos…"_qs;
    }
    // Has to come after the check of the unit: for "30" this loop finds a filled field and would
    // end with no error. A field of spaces only counts as blank.
    for (const CampoRequerido& requerido : kRequeridos) {
        if (campo == QStringView(requerido.clave)) {
            return guardado && (v.*requerido.valor).trimmed().isEmpty()
                       ? std::optional(obligatorio())
                       : std::nullopt;
        }
    }
    // Reached by "indicaciones" and by a key word that has no rule.
    return std::nullopt;
}

std::optional<QString> vistaDeCantidad(const ValoresDeMedicamentoReceta& v) {
    const std::optional<qint64> cantidad = numeroDeCantidad(v.cantidad);
    if (!cantidad) {
        return std::nullopt;
    }
    return u"En la receta: "_qs + cantidadConLetras(*cantidad, v.unidad);
}

std::optional<HcMedicamentoReceta> medicamentoRecetaDe(const ValoresDeMedicamentoReceta& v) {
    // Passing true judges the fields as if "Guardar" had been pressed, so a blank required field
    // counts as wrong whatever the form shows at the moment.
    for (const QString& campo : linea_de_receta::todosLosCampos()) {
        if (errorDeMedicamentoReceta(v, campo, true)) {
            return std::nullopt;
        }
    }
    const QString indicaciones = v.indicaciones.trimmed();
    // The quantity is present at this point: the loop above rejected every text from which
    // numeroDeCantidad reads none.
    return HcMedicamentoReceta{
        .dci = v.dci.trimmed(),
        .concentracion = v.concentracion.trimmed(),
        .forma = v.forma.trimmed(),
        .via = v.via.trimmed(),
        .cantidad = numeroDeCantidad(v.cantidad),
        .unidad = v.unidad.trimmed(),
        .dosis = v.dosis.trimmed(),
        .frecuencia = v.frecuencia.trimmed(),
        .duracion = v.duracion.trimmed(),
        .indicaciones = indicaciones.isEmpty() ? std::nullopt : std::optional(indicaciones),
        .antimicrobiano = v.antimicrobiano,
        .cantidadLetras = std::nullopt,
    };
}

// `contexto` is used only before the first wait, so it may go away while the sheet is open.
// `actual` comes by value and lives in the coroutine.
QCoro::Task<std::optional<HcMedicamentoReceta>> pedirMedicamentoReceta(
    QWidget* contexto, std::optional<HcMedicamentoReceta> actual) {
    using namespace linea_de_receta;
    const bool nueva = !actual;
    auto* formulario = new FormularioDeLinea(actual ? ValoresDeMedicamentoReceta::de(*actual)
                                                    : ValoresDeMedicamentoReceta{});
    HojaDeDialogo h = hojaDeDialogo(nueva ? u"Añadir medicamento"_qs : u"Medicamento"_qs);
    h.columna->addWidget(new DesplazableAMedida(formulario, h.raiz), 1);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"med-cancelar"_qs, "text");
    QPushButton* guardar = h.boton(u"Guardar"_qs, u"med-guardar"_qs, "filled");
    AppSheet* hoja = h.hoja(contexto, u"medicamento-receta"_qs, kAnchoDelMedicamento);
    // Read once accepted: the sheet and its form go when it finishes.
    auto dada = std::make_shared<std::optional<HcMedicamentoReceta>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, formulario, dada] {
        // Stays true after a failed attempt, so each error disappears as its field is filled in
        // and comes back if the field is emptied.
        formulario->guardado = true;
        formulario->repintar();
        std::optional<HcMedicamentoReceta> linea = medicamentoRecetaDe(formulario->valores);
        // The sheet stays open with what was typed, and the repaint above has already marked the
        // wrong fields.
        if (!linea) {
            return;
        }
        *dada = std::move(linea);
        hoja->accept();
    });
    // Opened first and awaited later, which leaves room to set the focus on the open sheet; a
    // direct co_await would return only after it closed.
    QCoro::Task<int> fin = hoja->abrir();
    if (nueva) {
        formulario->dci->setFocus(Qt::PopupFocusReason);
    }
    const int cierre = co_await fin;
    // `dada` is filled only just before accept, so any other way of closing the sheet gives none.
    std::optional<HcMedicamentoReceta> linea =
        cierre == QDialog::Accepted ? *dada : std::optional<HcMedicamentoReceta>();
    co_return linea;
}
