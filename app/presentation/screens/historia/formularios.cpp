/*
 * Builds the modal dialogs that collect or correct entries of a clinical record and hands each
 * result back through a coroutine. A form is a column of fields whose signal handlers write
 * straight into a values struct held by that same form. The shared frame checks the date fields on
 * save, asks a function to turn the values into the result, and stays open while that function
 * gives nothing. The last part does without the form class: it offers the two answers to a missing
 * allergy statement, sends the chosen one to the server, and asks for the reason of a change.
 */
#include "presentation/screens/historia/formularios.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/preguntar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kAnchoDeFormulario = 460;
constexpr int kHuecoDeFormulario = 12;
// What one text box takes at most: a report pasted whole fits.
constexpr int kMaximoDeUnTexto = 8000;

// Object names are built here so that a field can be found again: pedirAlergia and pedirAdenda
// look up their editor with the same prefix, so "motivo" becomes "campo-motivo" on both sides.
QString claveDeCampo(const QString& clave) {
    return u"campo-"_qs + clave;
}

// The content of an entry dialog: a column of fields, each bound to a value of the dialog's
// state (a member of the FormularioDe that derives from it), which it keeps up to date as the
// user types or chooses. Fields are made once; those that depend on a choice or a box are
// shown and hidden, so what they hold stays.
class FormularioClinico : public QWidget {
public:
    // `hoy` is read only when a calendar opens, so dialogs without a campoFecha pass a null QDate.
    explicit FormularioClinico(QDate hoy) : hoy_(hoy) {
        columna_ = new QVBoxLayout(this);
        columna_->setContentsMargins(0, 0, 0, 0);
        columna_->setSpacing(kHuecoDeFormulario + 4);
    }

    // With no alignment the piece takes the full width of the column; the check boxes pass
    // Qt::AlignLeft to stay at their own width. The order of these calls is the order on screen,
    // whatever the order in which the fields were made.
    QWidget* poner(QWidget* pieza, Qt::Alignment alineacion = {}) {
        columna_->addWidget(pieza, 0, alineacion);
        return pieza;
    }

    // A text field with its label above and the note `ayuda` below: one line, or a box of
    // `lineas` lines that grows two more.
    QWidget* campo(QString& valor, const QString& clave, const QString& etiqueta,
                   const QString& ayuda = {}, int lineas = 1) {
        auto [bloque, capa] = bloqueCon(etiqueta);
        QWidget* editor = nullptr;
        if (lineas <= 1) {
            auto* linea = new QLineEdit(valor, bloque);
            // The handler keeps a reference to `valor`, which therefore has to live as long as the
            // editor. The dialogs pass members of FormularioDe::valores, which sits in the very
            // widget that owns the editors.
            QObject::connect(linea, &QLineEdit::textChanged, linea,
                             [&valor](const QString& texto) { valor = texto; });
            editor = linea;
        } else {
            // A stored text longer than the limit is not cut by showing it.
            const int maximo = std::max(kMaximoDeUnTexto, int(valor.size()));
            // With `lineas` = 3 the box is asked for 3 to 5 lines. A stored text of 9000
            // characters raises `maximo` to 9000; one of 200 leaves it at 8000.
            QPlainTextEdit* caja = campoDeVariasLineas(lineas, lineas + 2, maximo, bloque);
            caja->setPlainText(valor);
            // Connected after setPlainText, so opening the dialog does not write the text back
            // into `valor`; an entry nobody edits keeps exactly the string it came with. The
            // signal carries no text, hence the read from the box.
            QObject::connect(caja, &QPlainTextEdit::textChanged, caja,
                             [caja, &valor] { valor = caja->toPlainText(); });
            editor = caja;
        }
        editor->setObjectName(claveDeCampo(clave));
        editor->setAccessibleName(etiqueta);
        // The buddy ties the label to the editor, so a mnemonic in the label would move the focus
        // there.
        rotuloDe(bloque)->setBuddy(editor);
        capa->addWidget(editor);
        if (!ayuda.isEmpty()) {
            QLabel* nota = notaPequena(ayuda, bloque);
            nota->setObjectName(claveDeCampo(clave) + u"-ayuda"_qs);
            capa->addWidget(nota);
        }
        return bloque;
    }

    // A drop-down over the full width, one item per row of `tabla` in its order. A value the
    // table does not hold (an older one) shows no item and stays until the user picks one.
    QWidget* elegir(QString& valor, const QString& clave, const QString& etiqueta,
                    const QList<Opcion>& tabla, std::function<void()> alCambiar = {}) {
        auto [bloque, capa] = bloqueCon(etiqueta);
        auto* lista = desplegable(bloque, clave, etiqueta);
        for (const Opcion& opcion : tabla) {
            lista->addItem(opcion.etiqueta, opcion.valor);
        }
        // findData gives -1 for a value outside the table, and index -1 leaves the drop-down
        // blank.
        lista->setCurrentIndex(lista->findData(valor));
        // `activated` fires for a choice by the user and not for setCurrentIndex, so filling the
        // list above cannot overwrite `valor`.
        QObject::connect(lista, &QComboBox::activated, lista,
                         [lista, &valor, alCambiar = std::move(alCambiar)](int indice) {
                             const QVariant elegido = lista->itemData(indice);
                             // An item without data would give an invalid variant; the earlier
                             // value is kept then.
                             if (!elegido.isValid()) {
                                 return;
                             }
                             valor = elegido.toString();
                             // Runs after `valor` has changed, because the callbacks read the new
                             // choice from the form's values.
                             if (alCambiar) {
                                 alCambiar();
                             }
                         });
        capa->addWidget(lista);
        return bloque;
    }

    // The document an exam's result is in: "Ninguno", then each offered one by its title. A
    // link to a document that is not offered shows "Ninguno" and stays unless one is picked.
    QWidget* elegirDocumento(std::optional<QString>& valor,
                             const std::vector<HcDocumento>& ofrecidos) {
        const QString etiqueta = u"Documento del resultado"_qs;
        auto [bloque, capa] = bloqueCon(etiqueta);
        auto* lista = desplegable(bloque, u"documentoId"_qs, etiqueta);
        // Added without data on purpose: its missing data is what the handler below turns into "no
        // document". It also takes index 0, so the first offered document is at index 1.
        lista->addItem(u"Ninguno"_qs);
        for (const HcDocumento& documento : ofrecidos) {
            lista->addItem(documento.titulo.isEmpty() ? documento.nombre : documento.titulo,
                           documento.id);
        }
        // For a link that is not offered findData gives -1, which max lifts to 0, the "Ninguno"
        // row. `valor` itself is not touched here.
        lista->setCurrentIndex(valor ? std::max(0, lista->findData(*valor)) : 0);
        // `activated` also fires when the row already shown is picked again. That is how a user
        // can clear a link to a document that is not offered: the list already reads "Ninguno",
        // and choosing it still sets `valor` to none.
        QObject::connect(lista, &QComboBox::activated, lista, [lista, &valor](int indice) {
            const QVariant elegido = lista->itemData(indice);
            valor = elegido.isValid() ? std::optional(elegido.toString()) : std::nullopt;
        });
        capa->addWidget(lista);
        return bloque;
    }

    QWidget* casilla(bool& valor, const QString& clave, const QString& etiqueta,
                     std::function<void()> alCambiar = {}) {
        auto* caja = new QCheckBox(textoDeBoton(etiqueta), this);
        caja->setObjectName(claveDeCampo(clave));
        // Set before the connection, so the initial state does not run `alCambiar`. A dialog whose
        // layout depends on the box has to call its own function once after building, as
        // pedirExamen does.
        caja->setChecked(valor);
        QObject::connect(caja, &QCheckBox::toggled, caja,
                         [&valor, alCambiar = std::move(alCambiar)](bool marcada) {
                             valor = marcada;
                             if (alCambiar) {
                                 alCambiar();
                             }
                         });
        return caja;
    }

    // The "Vigente" switch of a correction: off, the entry stays in the record switched off.
    QWidget* vigente(std::optional<bool>& valor, const QString& clave, const QString& subtitulo) {
        auto* fila = new SwitchRow(u"Vigente"_qs, subtitulo, this);
        fila->setObjectName(claveDeCampo(clave));
        // Shows as on when there is no value, but `valor` is written only by a toggle, so an
        // untouched switch leaves the optional as it was.
        fila->setChecked(valor.value_or(true));
        QObject::connect(fila, &SwitchRow::toggled, fila,
                         [&valor](bool encendido) { valor = encendido; });
        return fila;
    }

    // A one-line date field with a calendar button at its end and, under it, the line that
    // says how to write a date when the save finds it wrong. The calendar offers days up to
    // today, or with `futura` up to 1 January ten years on.
    QWidget* campoFecha(QString& valor, const QString& clave, const QString& etiqueta,
                        bool futura = false) {
        auto [bloque, capa] = bloqueCon(etiqueta);
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(4);
        auto* linea = new QLineEdit(valor, bloque);
        linea->setObjectName(claveDeCampo(clave));
        linea->setAccessibleName(etiqueta);
        linea->setPlaceholderText(u"2026-09-23"_qs);
        linea->setInputMethodHints(Qt::ImhDate);
        rotuloDe(bloque)->setBuddy(linea);
        QToolButton* calendario = botonDeIcono(Icono::calendario, u"Elegir en el calendario"_qs,
                                               claveDeCampo(clave) + u"-calendario"_qs, bloque);
        fila->addWidget(linea, 1);
        fila->addWidget(calendario);
        capa->addLayout(fila);
        QLabel* error = lineaDeError(bloque);
        error->setObjectName(claveDeCampo(clave) + u"-error"_qs);
        capa->addWidget(error);

        // Two plain pointers, copied into the list and into the handler below. Both widgets are
        // children of the form and live as long as it does.
        const FechaDelFormulario fecha{.linea = linea, .error = error};
        // Being in this list is what makes the save check the field: a date field left out of it
        // would let a wrong date through to the result.
        fechas_.push_back(fecha);
        QObject::connect(linea, &QLineEdit::textChanged, linea,
                         [this, &valor, fecha](const QString& texto) {
                             valor = texto;
                             // After a save found a wrong one, the line follows the typing.
                             if (revisadas_) {
                                 marcar(fecha);
                             }
                         });
        // The task that abrirCalendario returns is dropped; a QCoro task starts at once and runs
        // on without it, so the click handler returns while the calendar is still open.
        QObject::connect(calendario, &QToolButton::clicked, this,
                         [this, linea, etiqueta, clave, futura] {
                             abrirCalendario(linea, etiqueta, u"fecha-"_qs + clave, futura);
                         });
        return bloque;
    }

    QWidget* par(QWidget* primero, QWidget* segundo) {
        return new ParDeCampos(primero, segundo, this);
    }

    // Unlike in the fields, `clave` becomes the object name as it stands, without the "campo-"
    // prefix.
    QWidget* nota(const QString& texto, const QString& clave) {
        QLabel* nota = notaPequena(texto, this);
        nota->setObjectName(clave);
        return nota;
    }

    // Shows under every wrong date field how to write one; true when none is wrong.
    bool revisarFechas() {
        bool todas = true;
        for (const FechaDelFormulario& fecha : fechas_) {
            // marcar has to stay on the left of &&. With `todas` first, the evaluation would stop
            // after the first wrong date and the later fields would show no message. A form
            // without date fields gives true.
            todas = marcar(fecha) && todas;
        }
        // Once set it stays set until the dialog closes, even after a later check finds every date
        // right, so the messages keep following the typing from the first failed save on.
        revisadas_ = revisadas_ || !todas;
        return todas;
    }

    // What takes the focus once the dialog shows; none leaves the sheet's choice.
    QWidget* foco = nullptr;

private:
    struct FechaDelFormulario {
        QLineEdit* linea = nullptr;
        QLabel* error = nullptr;
    };

    // Judges the text in the editor and passes either the help text or none to the error line, so
    // one call serves both to show the message and to update it after a correction.
    static bool marcar(const FechaDelFormulario& fecha) {
        const bool valida = leerFechaEscrita(fecha.linea->text()).valida;
        mostrarError(fecha.error, fecha.linea,
                     valida ? std::nullopt : std::optional(QString::fromUtf16(kAyudaDeFecha)));
        return valida;
    }

    // Every labelled field starts from this: a widget with the label on top and the layout to
    // which the caller adds the editor and any note. The caller places the returned block, not the
    // editor.
    std::pair<QWidget*, QVBoxLayout*> bloqueCon(const QString& etiqueta) {
        auto* bloque = new QWidget(this);
        auto* capa = new QVBoxLayout(bloque);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->setSpacing(6);
        QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, bloque);
        // rotuloDe finds the label by this name; the two strings have to change together.
        rotuloDelCampo->setObjectName(u"etiqueta"_qs);
        capa->addWidget(rotuloDelCampo);
        return {bloque, capa};
    }

    // Works only on a block made by bloqueCon: the callers use the result without a null check.
    // The name is needed because notes and error lines in the same block may be labels too, and
    // the direct-children option keeps the search inside this field.
    static QLabel* rotuloDe(QWidget* bloque) {
        return bloque->findChild<QLabel*>(u"etiqueta"_qs, Qt::FindDirectChildrenOnly);
    }

    QComboBox* desplegable(QWidget* bloque, const QString& clave, const QString& etiqueta) {
        auto* lista = new DesplegableRecortado(bloque);
        lista->setObjectName(claveDeCampo(clave));
        lista->setAccessibleName(etiqueta);
        // A long label or title would hold the dialog wider than a phone.
        lista->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Together with the policy above, the width is reckoned from eight characters instead of
        // the longest item.
        lista->setMinimumContentsLength(8);
        rotuloDe(bloque)->setBuddy(lista);
        return lista;
    }

    // The strings are taken by value because the coroutine goes on after the click handler that
    // started it has returned; references to that handler's arguments would be dangling by then.
    QCoro::Task<void> abrirCalendario(QLineEdit* campo, QString etiqueta, QString clave,
                                      bool futura) {
        // The entry dialog, and the field with it, can go away while the calendar is open. After
        // the wait neither `this` nor the field may be used before this pointer has been tested.
        const QPointer<QLineEdit> linea(campo);
        // Worked out from the text as it stands at the click, so a date typed by hand is taken
        // into account for the range.
        const RangoDeFechas rango = rangoDelCalendario(campo->text(), hoy_, futura);
        const std::optional<QDate> dia = co_await elegirFecha(this, etiqueta, rango, clave);
        if (!dia || !linea) {
            co_return;
        }
        // setText emits textChanged, so the handler from campoFecha stores the value and refreshes
        // the error line; nothing else has to be done here. 23 September 2026 is written as
        // 2026-09-23, the form the placeholder shows.
        linea->setText(dia->toString(QStringLiteral("yyyy-MM-dd")));
    }

    QVBoxLayout* columna_ = nullptr;
    QDate hoy_;
    // Filled by campoFecha and gone through by revisarFechas.
    std::vector<FechaDelFormulario> fechas_;
    bool revisadas_ = false;
};

// An entry dialog's content with the values it edits.
template <class V>
class FormularioDe final : public FormularioClinico {
public:
    // The base is built before `valores`, so fields cannot be bound in a constructor; the dialogs
    // add them afterwards, through a reference to the member.
    FormularioDe(V inicial, QDate hoy) : FormularioClinico(hoy), valores(std::move(inicial)) {}
    // The fields hold references into this object. Writing to it from elsewhere changes what gets
    // saved without changing what the editors show.
    V valores;
};

// The frame of every entry dialog: `titulo`, the form scrolling when the window is too short,
// "Cancelar" and the filled `guardar`. The save runs `resultado` once the date fields were
// checked; while it gives nothing the dialog stays. "Cancelar", a click outside and Escape
// give nothing.
template <class R>
QCoro::Task<std::optional<R>> dialogoDeEntrada(QWidget* contexto, QString clave, QString titulo,
                                               FormularioClinico* formulario,
                                               std::function<std::optional<R>()> resultado,
                                               QString guardar) {
    // `formulario` must come from new: the sheet's widget tree takes it over and destroys it. Its
    // pointer is good until the sheet finishes, which is why the result is carried out in `dado`
    // and not read from the form afterwards.
    HojaDeDialogo h = hojaDeDialogo(titulo);
    h.columna->addWidget(new DesplazableAMedida(formulario, h.raiz), 1);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"dialogo-cancelar"_qs, "text");
    QPushButton* boton = h.boton(textoDeBoton(guardar), u"dialogo-guardar"_qs, "filled");
    AppSheet* hoja = h.hoja(contexto, clave, kAnchoDeFormulario);
    // Read once accepted: the sheet and its form go when it finishes.
    auto dado = std::make_shared<std::optional<R>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // `hoja` is the context object, so the connection, with the raw `formulario` and `f` pointers
    // it uses, ends with the sheet.
    QObject::connect(boton, &QPushButton::clicked, hoja,
                     [hoja, formulario, resultado = std::move(resultado), dado] {
                         // Every wrong date says so, not only the first.
                         const bool fechasBien = formulario->revisarFechas();
                         // `resultado` is not asked while a date is wrong. Both a wrong date and a
                         // refused result leave `r` empty, and the dialog then stays open with
                         // what was typed.
                         std::optional<R> r = fechasBien ? resultado() : std::nullopt;
                         if (!r) {
                             return;
                         }
                         *dado = std::move(r);
                         hoja->accept();
                     });
    // Opened first and awaited later: with a direct co_await the coroutine would be suspended
    // here, and the focus below would be set only after the dialog had closed.
    QCoro::Task<int> fin = hoja->abrir();
    if (formulario->foco) {
        formulario->foco->setFocus(Qt::PopupFocusReason);
    }
    const int cierre = co_await fin;
    // Closing by any other way than the save gives none, whatever the form holds.
    co_return cierre == QDialog::Accepted ? *dado : std::nullopt;
}

// The conversion comes before taking the date because the day can differ: 02:00 UTC on the 24th is
// still the 23rd at UTC-5, and the calendar's limit has to follow the user's day.
QDate hoySegun(const Clock& reloj) {
    return reloj.ahora().toLocalTime().date();
}

// Shared by the "Vigente" switches of the history, exam, vaccine and document dialogs; the allergy
// dialog has a longer text of its own.
const QString& noSeBorra() {
    static const QString texto = u"No se borra: queda en su historia."_qs;
    return texto;
}

}  // namespace

// Without `actual` the form starts from default values and titles itself as new; with it, from a
// copy of the entry. The caller's entry is not changed: the edits come back only in the returned
// map, or as none when cancelled.
QCoro::Task<std::optional<Json>> pedirAlergia(QWidget* contexto, std::optional<HcAlergia> actual) {
    const bool nueva = !actual;
    auto* f = new FormularioDe<ValoresDeAlergia>(
        actual ? ValoresDeAlergia::de(*actual) : ValoresDeAlergia{}, QDate());
    // This has to be a reference to the form's own member. Fields bound to a local copy would
    // write where mapaDeAlergia does not look, and into a destroyed object once this coroutine
    // ended.
    ValoresDeAlergia& v = f->valores;
    f->poner(
        f->campo(v.sustancia, u"sustancia"_qs, u"Sustancia o producto"_qs, u"Obligatorio."_qs));
    // campo returns the block around the editor, so the editor is fetched by name. The type fits
    // because a field of one line is a QLineEdit; with more lines this search would find nothing.
    auto* sustancia = f->findChild<QLineEdit*>(claveDeCampo(u"sustancia"_qs));
    sustancia->setPlaceholderText(u"Penicilina, maní, látex…"_qs);
    // Only a new entry starts in this field; a correction keeps the focus the sheet chooses.
    if (nueva) {
        f->foco = sustancia;
    }
    f->poner(f->elegir(v.gravedad, u"gravedad"_qs, u"Gravedad"_qs, gravedadesDeAlergia()));
    f->poner(f->campo(v.reaccion, u"reaccion"_qs, u"Reacción"_qs,
                      u"Lo que le pasó: urticaria, dificultad para respirar…"_qs));
    f->poner(f->elegir(v.tipo, u"tipo"_qs, u"Tipo"_qs, tiposDeAlergia()));
    f->poner(f->elegir(v.categoria, u"categoria"_qs, u"Categoría"_qs, categoriasDeAlergia()));
    f->poner(f->elegir(v.fuente, u"fuente"_qs, u"Fuente"_qs, fuentesClinicas()));
    f->poner(f->campo(v.fechaAprox, u"fechaAprox"_qs, u"Cuándo (aproximado)"_qs,
                      u"Por ejemplo: «2019» o «de niño»."_qs));
    f->poner(f->casilla(v.confirmada, u"confirmada"_qs, u"Confirmada por el médico"_qs),
             Qt::AlignLeft);
    // Tests whether there is a value, not whether it is true: an entry already switched off (value
    // false) still shows the switch and can be turned on again. Without a value the switch is left
    // out.
    if (v.activa) {
        f->poner(f->vigente(
            v.activa, u"activa"_qs,
            u"Apágalo si resultó no ser alergia. No se borra: queda en su historia."_qs));
    }
    f->poner(f->campo(v.observaciones, u"observaciones"_qs, u"Observaciones"_qs, {}, 2));

    // Runs at each press of the save button, so it reads the values of that moment. When
    // mapaDeAlergia gives none, the dialog stays open.
    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeAlergia(f->valores);
    };
    const QString clave = u"dialogo-alergia"_qs;
    const QString titulo = nueva ? u"Nueva alergia"_qs : u"Alergia"_qs;
    const QString guardar = u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

QCoro::Task<std::optional<Json>> pedirMedicamento(QWidget* contexto,
                                                  std::optional<HcMedicamento> actual) {
    // There is no "Vigente" switch and no checked date here; whether the medicine is in use is
    // told through `estado`.
    auto* f = new FormularioDe<ValoresDeMedicamento>(
        actual ? ValoresDeMedicamento::de(*actual) : ValoresDeMedicamento{}, QDate());
    ValoresDeMedicamento& v = f->valores;
    f->poner(f->campo(v.nombre, u"nombre"_qs, u"Medicamento o suplemento"_qs));
    f->poner(f->par(f->campo(v.dosis, u"dosis"_qs, u"Dosis"_qs),
                    f->campo(v.frecuencia, u"frecuencia"_qs, u"Frecuencia"_qs)));
    f->poner(f->par(f->campo(v.via, u"via"_qs, u"Vía"_qs),
                    f->campo(v.presentacion, u"presentacion"_qs, u"Presentación"_qs)));
    f->poner(f->elegir(v.estado, u"estado"_qs, u"Estado"_qs, estadosDeMedicamento()));
    f->poner(f->elegir(v.origen, u"origen"_qs, u"De dónde sale"_qs, origenesDeMedicamento()));
    f->poner(f->campo(v.motivo, u"motivo"_qs, u"Para qué lo toma"_qs));
    f->poner(f->campo(v.indicadoPor, u"indicadoPor"_qs, u"Quién se lo indicó"_qs));

    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeMedicamento(f->valores);
    };
    const QString clave = u"dialogo-medicamento"_qs;
    // The title comes from the stored entry and does not follow the typing. A name of only spaces
    // counts as absent and gives "Medicación", while a real one is shown untrimmed.
    const QString titulo =
        actual && !actual->nombre.trimmed().isEmpty() ? actual->nombre : u"Medicación"_qs;
    const QString guardar = u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

QCoro::Task<std::optional<Json>> pedirAntecedente(QWidget* contexto,
                                                  std::optional<HcAntecedente> actual) {
    const bool nuevo = !actual;
    auto* f = new FormularioDe<ValoresDeAntecedente>(
        actual ? ValoresDeAntecedente::de(*actual) : ValoresDeAntecedente{}, QDate());
    ValoresDeAntecedente& v = f->valores;
    // Made before the type drop-down because that drop-down's callback needs the pointer, but
    // placed further down, after the description.
    QWidget* parentesco =
        f->campo(v.parentesco, u"parentesco"_qs, u"Parentesco"_qs, u"Madre, padre, hermana…"_qs);
    // Hiding does not clear the text: changing from "familiar" to another type and back brings the
    // relationship back as typed. It also means that mapaDeAntecedente receives it while the field
    // is hidden.
    const auto ponerParentesco = [f, parentesco] {
        parentesco->setHidden(f->valores.tipo != u"familiar");
    };
    f->poner(f->elegir(v.tipo, u"tipo"_qs, u"Tipo"_qs, tiposDeAntecedente(), ponerParentesco));
    f->poner(f->campo(v.descripcion, u"descripcion"_qs, u"Descripción"_qs, {}, 2));
    f->poner(parentesco);
    // Needed once by hand, since the drop-down calls it only on a choice by the user; without it
    // the field would show for every type when the dialog opens.
    ponerParentesco();
    f->poner(f->par(f->campo(v.fechaAprox, u"fechaAprox"_qs, u"Cuándo (aprox.)"_qs),
                    f->campo(v.estado, u"estado"_qs, u"Estado"_qs, u"Controlada, resuelta…"_qs)));
    f->poner(f->elegir(v.fuente, u"fuente"_qs, u"Fuente"_qs, fuentesClinicas()));
    f->poner(f->casilla(v.revisado, u"revisado"_qs, u"Revisado por el médico"_qs), Qt::AlignLeft);
    if (v.activo) {
        f->poner(f->vigente(v.activo, u"activo"_qs, noSeBorra()));
    }

    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeAntecedente(f->valores);
    };
    const QString clave = u"dialogo-antecedente"_qs;
    const QString titulo = nuevo ? u"Nuevo antecedente"_qs : u"Antecedente"_qs;
    const QString guardar = u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

// `reloj` is read before the first wait and not after it, while the offered documents are taken by
// value, so neither has to outlive the call on the caller's side.
QCoro::Task<std::optional<Json>> pedirExamen(QWidget* contexto, const Clock& reloj,
                                             std::vector<HcDocumento> ofrecidos,
                                             std::optional<HcExamen> actual) {
    const bool nuevo = !actual;
    auto* f = new FormularioDe<ValoresDeExamen>(
        actual ? ValoresDeExamen::de(*actual) : ValoresDeExamen{}, hoySegun(reloj));
    ValoresDeExamen& v = f->valores;
    f->poner(
        f->campo(v.nombre, u"nombre"_qs, u"Examen"_qs, u"Hemograma, glucosa, Rx de tórax…"_qs));
    f->poner(f->par(f->elegir(v.tipo, u"tipo"_qs, u"Tipo"_qs, tiposDeExamen()),
                    f->campoFecha(v.fecha, u"fecha"_qs, u"Fecha"_qs)));
    QWidget* resultadoEscrito =
        f->campo(v.resultado, u"resultado"_qs, u"Resultado"_qs, u"Los valores o el informe"_qs, 3);
    QWidget* interpretacion =
        f->campo(v.interpretacion, u"interpretacion"_qs, u"Interpretación"_qs, {}, 2);
    // Both fields follow the "pendiente" box. What they hold stays in the values while hidden, so
    // unticking the box shows the earlier text again.
    const auto ponerResultado = [f, resultadoEscrito, interpretacion] {
        resultadoEscrito->setHidden(f->valores.pendiente);
        interpretacion->setHidden(f->valores.pendiente);
    };
    // The object name is "campo-estado" although the value bound to it is `pendiente`.
    f->poner(f->casilla(v.pendiente, u"estado"_qs, u"Pedido, aún sin resultado"_qs, ponerResultado),
             Qt::AlignLeft);
    f->poner(resultadoEscrito);
    f->poner(interpretacion);
    // Sets the first state, because the box does not report the value it was created with.
    ponerResultado();
    f->poner(f->campo(v.lugar, u"lugar"_qs, u"Laboratorio o centro"_qs));
    // With nothing to offer the field is left out, and a link the exam already has goes on
    // unchanged in `documentoId`.
    if (!ofrecidos.empty()) {
        f->poner(f->elegirDocumento(v.documentoId, ofrecidos));
    }
    f->poner(f->casilla(v.revisado, u"revisado"_qs, u"Revisado por el médico"_qs), Qt::AlignLeft);
    if (v.activo) {
        f->poner(f->vigente(v.activo, u"activo"_qs, noSeBorra()));
    }

    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeExamen(f->valores);
    };
    const QString clave = u"dialogo-examen"_qs;
    const QString titulo = nuevo ? u"Nuevo examen"_qs : u"Examen"_qs;
    const QString guardar = u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

QCoro::Task<std::optional<Json>> pedirVacuna(QWidget* contexto, const Clock& reloj,
                                             std::optional<HcVacuna> actual) {
    const bool nueva = !actual;
    auto* f = new FormularioDe<ValoresDeVacuna>(
        actual ? ValoresDeVacuna::de(*actual) : ValoresDeVacuna{}, hoySegun(reloj));
    ValoresDeVacuna& v = f->valores;
    f->poner(f->campo(v.vacuna, u"vacuna"_qs, u"Vacuna"_qs, u"Influenza, tétanos, COVID-19…"_qs));
    // The last date allowed in the calendar is today, since this is the day the dose was given.
    f->poner(f->par(f->campo(v.dosis, u"dosis"_qs, u"Dosis"_qs, u"1.ª, refuerzo, anual…"_qs),
                    f->campoFecha(v.fecha, u"fecha"_qs, u"Fecha"_qs)));
    // Free text, bound with campo and not campoFecha, so «2019» does not hold up the save the way
    // a badly written date does.
    f->poner(f->campo(v.fechaAprox, u"fechaAprox"_qs, u"O cuándo, aproximado"_qs,
                      u"Si no se sabe el día: «2019», «de niño»"_qs));
    // The one date that may lie ahead: with `futura` true and today in 2026, the calendar goes up
    // to 1 January 2036.
    f->poner(f->par(f->campo(v.lote, u"lote"_qs, u"Lote"_qs),
                    f->campoFecha(v.proxima, u"proxima"_qs, u"Próxima dosis"_qs, true)));
    f->poner(f->campo(v.lugar, u"lugar"_qs, u"Dónde se puso"_qs));
    f->poner(f->elegir(v.fuente, u"fuente"_qs, u"Fuente"_qs, fuentesClinicas()));
    f->poner(f->campo(v.observaciones, u"observaciones"_qs, u"Observaciones"_qs, {}, 2));
    f->poner(f->casilla(v.revisado, u"revisado"_qs, u"Revisada por el médico"_qs), Qt::AlignLeft);
    if (v.activa) {
        f->poner(f->vigente(v.activa, u"activa"_qs, noSeBorra()));
    }

    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeVacuna(f->valores);
    };
    const QString clave = u"dialogo-vacuna"_qs;
    const QString titulo = nueva ? u"Nueva vacuna"_qs : u"Vacuna"_qs;
    const QString guardar = u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

QCoro::Task<std::optional<Json>> pedirDocumento(QWidget* contexto, const Clock& reloj,
                                                std::optional<HcDocumento> actual,
                                                std::optional<QString> nombreArchivo) {
    const bool nuevo = !actual;
    // An existing document wins over the file name when both are given; the name is then used only
    // for the title below and for the note on top.
    ValoresDeDocumento inicial = actual          ? ValoresDeDocumento::de(*actual)
                                 : nombreArchivo ? ValoresDeDocumento::deArchivo(*nombreArchivo)
                                                 : ValoresDeDocumento{};
    // Fills an empty title from the file name, also for a stored document that has none. A title
    // already present is kept.
    if (inicial.titulo.isEmpty() && nombreArchivo) {
        inicial.titulo = tituloDeArchivo(*nombreArchivo);
    }
    // `inicial` is moved from here, so everything below has to go through the form's values.
    auto* f = new FormularioDe<ValoresDeDocumento>(std::move(inicial), hoySegun(reloj));
    ValoresDeDocumento& v = f->valores;
    if (nombreArchivo) {
        f->poner(f->nota(*nombreArchivo, u"documento-archivo"_qs));
    }
    f->poner(f->campo(v.titulo, u"titulo"_qs, u"Título"_qs,
                      u"Hemograma de septiembre, eco abdominal…"_qs));
    f->poner(f->elegir(v.categoria, u"categoria"_qs, u"Tipo"_qs, categoriasDeDocumento()));
    f->poner(f->campoFecha(v.fecha, u"fecha"_qs, u"Fecha del documento"_qs));
    f->poner(f->campo(v.descripcion, u"descripcion"_qs, u"Descripción"_qs, {}, 2));
    if (v.activo) {
        f->poner(f->vigente(v.activo, u"activo"_qs, noSeBorra()));
    }
    // Depends only on there being no stored document, so the note also shows when no file name was
    // given.
    if (nuevo) {
        f->poner(
            f->nota(u"Se guarda cifrado. Solo lo abren los médicos del consultorio, y queda "
                    u"apuntado quién."_qs,
                    u"documento-cifrado"_qs));
    }

    std::function<std::optional<Json>()> resultado = [f] {
        return mapaDeDocumento(f->valores);
    };
    const QString clave = u"dialogo-documento"_qs;
    const QString titulo = nuevo ? u"Nuevo documento"_qs : u"Documento"_qs;
    const QString guardar = nuevo ? u"Subir"_qs : u"Guardar"_qs;
    std::optional<Json> mapa =
        co_await dialogoDeEntrada<Json>(contexto, clave, titulo, f, std::move(resultado), guardar);
    co_return mapa;
}

QCoro::Task<std::optional<Adenda>> pedirAdenda(QWidget* contexto) {
    auto* f = new FormularioDe<Adenda>(Adenda{}, QDate());
    Adenda& v = f->valores;
    f->poner(
        f->nota(u"La consulta ya está finalizada y no se cambia. La adenda queda debajo, con "
                u"tu nombre, la fecha y el motivo."_qs,
                u"adenda-nota"_qs));
    f->poner(f->campo(v.motivo, u"motivo"_qs, u"Por qué se corrige"_qs));
    f->poner(f->campo(v.texto, u"texto"_qs, u"Qué dice ahora"_qs, {}, 4));
    // The reason is the one-line field, so it can be found as a QLineEdit; the text below it is a
    // box of several lines.
    f->foco = f->findChild<QLineEdit*>(claveDeCampo(u"motivo"_qs));

    // Both parts are required after trimming, so a reason of only spaces keeps the dialog open.
    // The trimmed copy is what goes back; the fields are left as typed.
    std::function<std::optional<Adenda>()> resultado = [f]() -> std::optional<Adenda> {
        Adenda escrita{.motivo = f->valores.motivo.trimmed(), .texto = f->valores.texto.trimmed()};
        if (escrita.motivo.isEmpty() || escrita.texto.isEmpty()) {
            return std::nullopt;
        }
        return escrita;
    };
    const QString clave = u"dialogo-adenda"_qs;
    const QString titulo = u"Añadir una adenda"_qs;
    const QString guardar = u"Añadir"_qs;
    std::optional<Adenda> adenda = co_await dialogoDeEntrada<Adenda>(contexto, clave, titulo, f,
                                                                     std::move(resultado), guardar);
    co_return adenda;
}

// The flag given to `alElegir` is the one resolverAlergias takes as `ninguna`, so a caller can
// pass it straight on. Without a parent the light theme colours the icons, and the buttons belong
// to the caller.
QList<QPushButton*> botonesDeAlergias(std::function<void(bool ninguna)> alElegir, QWidget* parent) {
    const AppTheme& tema = parent ? AppTheme::of(parent) : AppTheme::light();
    const auto boton = [&](Icono glifo, const QString& texto, const QString& clave, bool ninguna) {
        auto* b = new QPushButton(icono(glifo, tema.primary), texto, parent);
        b->setObjectName(clave);
        b->setProperty("variante", QStringLiteral("text"));
        // Not the caller's main button: Enter keeps pressing that one.
        b->setAutoDefault(false);
        // Each button keeps its own copy of `alElegir`, because the parameter is gone when the
        // click comes. The button is the context, so the connection ends with it.
        QObject::connect(b, &QPushButton::clicked, b, [alElegir, ninguna] { alElegir(ninguna); });
        return b;
    };
    // The true button leads to the statement that there are no allergies, the false one to the
    // entry dialog.
    return {boton(Icono::checkContorno, u"No presenta alergias"_qs, u"falta-sin-alergias"_qs, true),
            boton(Icono::advertencia, u"Añadir alergia"_qs, u"falta-anadir-alergia"_qs, false)};
}

namespace {

// "¿No presenta alergias?": true only for "No presenta".
QCoro::Task<bool> confirmarSinAlergias(QWidget* contexto) {
    HojaDeDialogo h = hojaDeDialogo(u"¿No presenta alergias?"_qs);
    QLabel* texto = rotulo(
        u"Queda apuntado en su ficha que el paciente no presenta alergias "
        u"conocidas. Si tiene alguna, apúntala en su lugar."_qs,
        h.raiz);
    texto->setObjectName(u"sin-alergias-texto"_qs);
    h.columna->addWidget(texto);
    QPushButton* no = h.boton(u"Cancelar"_qs, u"sin-alergias-cancelar"_qs, "text");
    QPushButton* si = h.boton(u"No presenta"_qs, u"confirmar-sin-alergias"_qs, "filled");
    AppSheet* hoja = h.hoja(contexto, u"sin-alergias"_qs);
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted;
}

}  // namespace

// True means that the server call came back without an ApiException; declining a dialog and a
// failed call both give false, and only the failure is told to the user. `historia` is a reference
// used after the dialog closes, so it has to outlive the whole coroutine.
QCoro::Task<bool> resolverAlergias(QWidget* contexto, HistoriaRemoteDataSource& historia,
                                   bool ninguna, QString pacienteId) {
    // Taken before the first wait, while `contexto` is known to exist; after the dialogs and the
    // request only this pointer may be used.
    const QPointer<QWidget> vivo(contexto);
    std::optional<Json> alergia;
    if (ninguna) {
        const bool confirmado = co_await confirmarSinAlergias(contexto);
        if (!confirmado) {
            co_return false;
        }
    } else {
        alergia = co_await pedirAlergia(contexto);
        if (!alergia) {
            co_return false;
        }
    }
    // The message is carried out of the catch block and shown after it. Only ApiException is
    // turned into a message; any other exception goes on to whoever awaits this task.
    std::optional<QString> fallo;
    try {
        if (ninguna) {
            // Only the allergy state is filled in here, with no allergy entry created.
            HistoriaRemoteDataSource::DatosDeFicha datos{.alergiasEstado = u"sin_conocidas"_qs};
            co_await historia.guardarFicha(pacienteId, std::move(datos));
        } else {
            // Holds a value here: the branch above has already returned when the allergy dialog
            // gave none.
            Json campos = std::move(*alergia);
            co_await historia.crearAlergia(pacienteId, std::move(campos));
        }
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (fallo) {
        // If the screen has closed in the meantime the message is dropped, but the result is still
        // false.
        if (vivo) {
            showAppSnack(vivo, *fallo, true);
        }
        co_return false;
    }
    co_return true;
}

// Gives the trimmed reason, or none when the dialog is cancelled, so a caller never receives an
// empty reason.
QCoro::Task<std::optional<QString>> pedirMotivoCambio(QWidget* contexto) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Motivo del cambio"));
    const QString etiqueta = QStringLiteral("¿Por qué se actualiza este registro?");
    QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, h.raiz);
    h.columna->addWidget(rotuloDelCampo);
    // The same limit goes to the box and to the counter below; with different values the counter
    // would not match what the box accepts.
    QPlainTextEdit* campo = campoDeVariasLineas(2, 4, kMaximoDelMotivoCambio, h.raiz);
    campo->setObjectName(QStringLiteral("motivo-cambio-texto"));
    campo->setAccessibleName(etiqueta);
    rotuloDelCampo->setBuddy(campo);
    h.columna->addWidget(campo);
    auto* pie = new QHBoxLayout;
    pie->setSpacing(12);
    QLabel* error = lineaDeError(h.raiz);
    error->setObjectName(QStringLiteral("motivo-cambio-error"));
    // The stretch of 1 gives the error line the free width and keeps the counter at the right edge
    // of the same row.
    pie->addWidget(error, 1, Qt::AlignTop);
    QLabel* contador = contadorDeCaracteres(campo, kMaximoDelMotivoCambio, h.raiz);
    contador->setObjectName(QStringLiteral("motivo-cambio-contador"));
    pie->addWidget(contador, 0, Qt::AlignTop | Qt::AlignRight);
    h.columna->addLayout(pie);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("motivo-cambio-cancelar"), "text");
    QPushButton* guardar = h.boton(QStringLiteral("Guardar cambio"),
                                   QStringLiteral("motivo-cambio-guardar"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("motivo-cambio"), 480);
    // Read once accepted: the sheet and its field go when it finishes.
    auto motivo = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, campo, error, motivo] {
        // Trimmed before the test, so spaces and line breaks alone count as empty: the error shows
        // and the dialog stays open.
        const QString escrito = campo->toPlainText().trimmed();
        if (escrito.isEmpty()) {
            mostrarError(error, campo, QStringLiteral("Indica el motivo"));
            return;
        }
        *motivo = escrito;
        hoja->accept();
    });
    // Same order as in dialogoDeEntrada: open, set the focus, then wait.
    QCoro::Task<int> fin = hoja->abrir();
    campo->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    // The text comes from the shared string, since `campo` may no longer exist at this point.
    co_return cierre == QDialog::Accepted ? std::optional<QString>(*motivo) : std::nullopt;
}
