/*
 * Builds the growth and development section of a child's record, either as fields to fill in or as
 * a read-only summary. Each field writes into one of two maps, typed texts or chosen codes, and
 * then calls avisar, which merges them, stops if nothing changed, and otherwise refreshes the
 * calculated boxes and tells the owner. Curves, reminders and summary are worked out from that
 * merged map and the patient data the section holds. Their lines are rebuilt whole each time, in
 * two steps: filled while hidden, then shown.
 */
#include "presentation/screens/historia/seccion_pediatria.h"

#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <utility>

// This list and the next decide what the section keeps. The constructor and valoresPediatricos
// walk only these keys, so a new field that is in neither list is neither loaded nor handed back.
const QStringList& clavesEscritasPediatricas() {
    static const QStringList claves = {
        u"perimetroCefalico"_qs, u"semanasAlNacer"_qs, u"pesoAlNacer"_qs, u"tallaAlNacer"_qs,
        u"alimentacionNotas"_qs, u"desarrollo"_qs,     u"suplementos"_qs,
    };
    return claves;
}

const QStringList& clavesElegidasPediatricas() {
    static const QStringList claves = {
        u"posicion"_qs, u"alimentacion"_qs,       u"denver"_qs,
        u"vacunas"_qs,  u"vitaminaA"_qs,          u"micronutrientes"_qs,
        u"hierro"_qs,   u"tamizajeMetabolico"_qs, u"tamizajeAuditivo"_qs,
    };
    return claves;
}

// Limits count characters as caracteresVistos sees them. Any key not named here, including an
// unknown one, gets the short limit of 20.
int topePediatrico(const QString& clave) {
    if (clave == u"alimentacionNotas" || clave == u"desarrollo") {
        return 2000;
    }
    if (clave == u"suplementos") {
        return 500;
    }
    return 20;
}

// The result holds only keys with something in them, so a field that was emptied and one never
// filled look the same. avisar relies on that when it compares two maps. Text is not trimmed: a
// lone space still counts as a value.
MapaDeTextos valoresPediatricos(const MapaDeTextos& textos, const MapaDeTextos& elegidos) {
    MapaDeTextos valores;
    for (const QString& clave : clavesEscritasPediatricas()) {
        if (const QString texto = textos.value(clave); !texto.isEmpty()) {
            valores.insert(clave, texto);
        }
    }
    for (const QString& clave : clavesElegidasPediatricas()) {
        if (const QString codigo = elegidos.value(clave); !codigo.isEmpty()) {
            valores.insert(clave, codigo);
        }
    }
    return valores;
}

// Explains why there are no curves, checking the causes in order. The age message is what remains
// when sex and birth date are both present; the age itself is not computed here, so call this only
// after the growth calculation has given nothing.
QString sinCurvas(const std::optional<QString>& sexo,
                  const std::optional<QString>& fechaNacimiento) {
    // A missing sex differs from both words, so it lands here along with any other value.
    if (sexo != u"hombre"_qs && sexo != u"mujer"_qs) {
        return u"Para las curvas de la OMS falta el sexo del paciente."_qs;
    }
    if (!fechaNacimiento || fechaNacimiento->trimmed().isEmpty()) {
        return u"Para las curvas de la OMS falta la fecha de nacimiento."_qs;
    }
    return u"Las curvas de la OMS llegan hasta los 19 años."_qs;
}

// Gives the colour role for a measurement, or an empty string to leave the label as it is. Outside
// the normal class, z = -2.3 is red, while z = 1.5 and exactly 2 are amber; fueraDeRango makes it
// red whatever the z. The comparison depends on the exact wording of the class.
QString rolDeMedicion(const Medicion& medicion) {
    if (medicion.clase == u"Rango normal" && !medicion.fueraDeRango) {
        return {};
    }
    if (medicion.fueraDeRango || std::abs(medicion.z) > 2) {
        return u"clinico-texto-rojo"_qs;
    }
    return u"clinico-texto-ambar"_qs;
}

// Two years are taken as 730 days: day 730 still says lying down, day 731 says standing. An
// unknown age falls in the second case.
QString ayudaDePosicion(std::optional<int> dias) {
    return dias && *dias <= 730 ? u"Antes de los 2 años, acostado"_qs
                                : u"Desde los 2 años, de pie"_qs;
}

// Needs both the age in days and in completed months; if either cannot be worked out from the
// birth date, there are no reminders.
QStringList recordatoriosPediatricos(const MapaDeTextos& valores,
                                     const std::optional<QString>& fechaNacimiento,
                                     const QDateTime& fecha) {
    if (!fechaNacimiento) {
        return {};
    }
    const auto dias = diasDeVida(*fechaNacimiento, fecha);
    const auto meses = mesesCumplidos(*fechaNacimiento, fecha);
    if (!dias || !meses) {
        return {};
    }
    return loQueTocaPorEdad(valores, *dias, *meses);
}

namespace {

constexpr int kHuecoPediatrico = 8;

// Refuses an edit that leaves more than `tope` characters as the user sees them.
class TopeDePediatria final : public QValidator {
public:
    TopeDePediatria(qsizetype tope, QObject* parent) : QValidator(parent), tope_(tope) {}
    State validate(QString& texto, int& /*posicion*/) const override {
        // Invalid rather than Intermediate makes the line edit refuse the change outright, so the
        // text never passes through an overlong state while typing.
        return caracteresVistos(texto) <= tope_ ? Acceptable : Invalid;
    }

private:
    qsizetype tope_;
};

QLabel* negritaPediatrica(const QString& texto, QWidget* parent) {
    QLabel* label = textoPlano(texto, parent);
    QFont fuente = label->font();
    fuente.setBold(true);
    label->setFont(fuente);
    return label;
}

// A caption over a group of fields.
QLabel* leyendaPediatrica(const QString& texto, QWidget* parent) {
    QLabel* label = rotulo(texto, parent, "seccion");
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::labelLarge, label->font()));
    return label;
}

// "Etiqueta: " in bold, then the value wrapping beside it; gives the value's label.
QLabel* renglonPediatrico(QVBoxLayout* capa, const QString& etiqueta, const QString& valor) {
    // The labels are created in the widget that owns the layout, so the layout must already be
    // installed on one, as lineasNuevasPediatricas does.
    QWidget* parent = capa->parentWidget();
    QLabel* negrita = negritaPediatrica(etiqueta + u": "_qs, parent);
    QLabel* texto = rotulo(valor, parent);
    ponerRenglon(capa, negrita, texto);
    return texto;
}

// The lines of a box, made again whole on each change (they hold no input): the old ones go
// at once, the new ones are filled before they join the box, so that they show with it.
QVBoxLayout* lineasNuevasPediatricas(QWidget* caja, QWidget*& lineas) {
    // On the first fill the pointer is null, and deleting null does nothing. It is taken by
    // reference so that the section's member follows to the new widget.
    delete lineas;
    lineas = new QWidget(caja);
    lineas->hide();
    auto* capa = new QVBoxLayout(lineas);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    return capa;
}

// The second half of the rebuild. It must run after each fill, because the lines were hidden
// explicitly and would otherwise stay out of sight even when their box is shown.
void mostrarLineasPediatricas(QWidget* caja, QWidget* lineas) {
    caja->layout()->addWidget(lineas);
    lineas->show();
}

}  // namespace

SeccionPediatrica::SeccionPediatrica(MapaDeTextos valores, bool editable, MapaDeTextos signos,
                                     std::optional<QString> fechaNacimiento,
                                     std::optional<QString> sexo, QDateTime fecha,
                                     AlCambiar alCambiar, QWidget* parent)
    : QWidget(parent),
      editable_(editable),
      signos_(std::move(signos)),
      fechaNacimiento_(std::move(fechaNacimiento)),
      sexo_(std::move(sexo)),
      fecha_(std::move(fecha)),
      alCambiar_(std::move(alCambiar)) {
    // Every typed key gets an entry, if only an empty one, while a chosen key is stored only when
    // it has a code. Keys in valores that belong to neither list are dropped.
    for (const QString& clave : clavesEscritasPediatricas()) {
        textos_.insert(clave, valores.value(clave));
    }
    for (const QString& clave : clavesElegidasPediatricas()) {
        if (const QString codigo = valores.value(clave); !codigo.isEmpty()) {
            elegidos_.insert(clave, codigo);
        }
    }
    // The starting point for later comparisons, and the map the calculated boxes read, so it has
    // to be set before the first actualizar.
    avisado_ = valoresActuales();

    // No glyph of the kit is a child; the person stands for the patient.
    const CuerpoDeSeccion cuerpo = cuerpoDeSeccion(this, u"Crecimiento y desarrollo"_qs,
                                                   Icono::persona, u"pediatria"_qs, editable_);
    dentro_ = cuerpo.dentro;
    if (editable_) {
        armarEditable(cuerpo.columna);
    } else {
        armarSoloLectura(cuerpo.columna);
    }
    // Fills the boxes that the build step has just created. It goes straight to actualizar and not
    // through avisar, so opening the section does not report a change.
    actualizar();
}

QWidget* SeccionPediatrica::corto(const QString& clave, const QString& nombre,
                                  const QString& unidad, int ancho) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, dentro_);
    const QString valor = textos_.value(clave);
    QLineEdit* linea = lineaCorta(bloque, u"pediatria-"_qs + clave, nombre, ancho, unidad);
    // Set before textChanged is connected, so loading the stored value does not count as an edit.
    linea->setText(valor);
    // A stored text longer than the limit is not cut by showing it.
    linea->setValidator(new TopeDePediatria(
        std::max<qsizetype>(topePediatrico(clave), caracteresVistos(valor)), linea));
    linea->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    lineas_.append(linea);
    connect(linea, &QLineEdit::textChanged, this, [this, clave](const QString& t) {
        textos_.insert(clave, t);
        avisar();
    });
    return bloque.bloque;
}

QWidget* SeccionPediatrica::largo(const QString& clave, int lineas, const QString& nombre) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, dentro_, false);
    const QString valor = textos_.value(clave);
    // A stored text over the limit raises the limit for this box: a desarrollo of 2100 characters
    // is shown whole and can be edited up to 2100, not 2000.
    const qsizetype tope = std::max<qsizetype>(topePediatrico(clave), caracteresVistos(valor));
    QPlainTextEdit* caja = cajaConTope(lineas, lineas + 6, tope, bloque.bloque);
    caja->setPlainText(valor);
    ponerEnBloque(bloque, caja, u"pediatria-"_qs + clave, nombre);
    cajas_.append(caja);
    // The box has cut the text to its limit before this reads it.
    connect(caja, &QPlainTextEdit::textChanged, this, [this, caja, clave] {
        textos_.insert(clave, caja->toPlainText());
        avisar();
    });
    return bloque.bloque;
}

// The key picks the options. The prefix covers both screening fields, and what is left over,
// vitaminaA, micronutrientes and hierro, gets the plain yes or no list.
QWidget* SeccionPediatrica::lista(const QString& clave, const QString& nombre, int ancho,
                                  const QString& ayuda) {
    const OpcionesPediatricas* opciones = nullptr;
    static const OpcionesPediatricas siNo = {{u"si"_qs, u"Sí"_qs}, {u"no"_qs, u"No"_qs}};
    if (clave == u"posicion") {
        opciones = &posiciones();
    } else if (clave == u"alimentacion") {
        opciones = &alimentaciones();
    } else if (clave == u"denver") {
        opciones = &resultadosDenver();
    } else if (clave == u"vacunas") {
        opciones = &estadosDeVacunas();
    } else if (clave.startsWith(u"tamizaje")) {
        opciones = &estadosDeTamizaje();
    } else {
        opciones = &siNo;
    }

    const BloqueDeCampo bloque = bloqueDeCampo(nombre, dentro_);
    auto* desplegable = new DesplegableRecortado(bloque.bloque);
    desplegable->view()->setTextElideMode(Qt::ElideRight);
    for (const OpcionPediatrica& o : *opciones) {
        desplegable->addItem(o.etiqueta, o.clave);
    }
    // A code the list does not have gives index -1, which leaves the box with nothing selected.
    // elegidos_ is not touched, so such a code is still kept until the user picks something.
    desplegable->setCurrentIndex(desplegable->findData(elegidos_.value(clave)));
    ponerEnBloque(bloque, desplegable, u"pediatria-"_qs + clave, nombre, ancho);
    if (!ayuda.isEmpty()) {
        QLabel* nota = notaPequena(ayuda, bloque.bloque);
        nota->setObjectName(u"pediatria-"_qs + clave + u"-ayuda"_qs);
        nota->setFixedWidth(ancho);
        nota->setMaximumHeight(2 * nota->fontMetrics().lineSpacing());
        bloque.capa->addWidget(nota);
    }
    listas_.append(desplegable);
    // activated fires only for a choice made by the user, not for the setCurrentIndex above. An
    // option with an empty code removes the key, in line with the rule that chosen codes are
    // stored only when not empty.
    connect(desplegable, &QComboBox::activated, this, [this, desplegable, clave](int indice) {
        const QString codigo = desplegable->itemData(indice).toString();
        if (codigo.isEmpty()) {
            elegidos_.remove(clave);
        } else {
            elegidos_.insert(clave, codigo);
        }
        avisar();
    });
    return bloque.bloque;
}

// Lays the fields out from top to bottom in the order they appear here. The curve and reminder
// boxes are created empty on the way; actualizar fills them afterwards and needs both to exist.
void SeccionPediatrica::armarEditable(QVBoxLayout* columna) {
    columna->addWidget(
        notaPequena(u"El peso y la talla van en los signos vitales. Las curvas son "
                    u"las de la OMS, como en el MSP."_qs,
                    dentro_));
    const auto fila = [this] {
        return new FilaQueSeParte(dentro_, kHuecoPediatrico);
    };

    FilaQueSeParte* medidas = fila();
    medidas->agregar(corto(u"perimetroCefalico"_qs, u"Perímetro cefálico"_qs, u"cm"_qs));
    // Worked out once for the hint under the position list: a baby of 200 days gets the lying-down
    // text. The birth date and fecha_ have no setter, so it does not need refreshing.
    const auto dias = fechaNacimiento_ ? diasDeVida(*fechaNacimiento_, fecha_) : std::nullopt;
    medidas->agregar(lista(u"posicion"_qs, u"Talla medida"_qs, 230, ayudaDePosicion(dias)));
    columna->addWidget(medidas);

    columna->addWidget(leyendaPediatrica(u"Al nacer"_qs, dentro_));
    FilaQueSeParte* alNacer = fila();
    alNacer->agregar(corto(u"semanasAlNacer"_qs, u"Edad gestacional"_qs, u"sem"_qs, 210));
    alNacer->agregar(corto(u"pesoAlNacer"_qs, u"Peso"_qs, u"g"_qs));
    alNacer->agregar(corto(u"tallaAlNacer"_qs, u"Talla"_qs, u"cm"_qs));
    columna->addWidget(alNacer);

    curvas_ = cajaDeSeccion(u"pediatria-calculado"_qs, u"clinico-curvas"_qs, dentro_);
    columna->addWidget(curvas_);
    recordatorios_ = cajaDeSeccion(u"pediatria-avisos"_qs, u"clinico-recordatorios"_qs, dentro_);
    columna->addWidget(recordatorios_);

    FilaQueSeParte* seguimiento = fila();
    seguimiento->agregar(lista(u"alimentacion"_qs, u"Alimentación"_qs, 320));
    seguimiento->agregar(lista(u"denver"_qs, u"Test de Denver II"_qs, 230,
                               u"Formulario 028: a los 8, 18 y 30 meses"_qs));
    seguimiento->agregar(lista(u"vacunas"_qs, u"Vacunas"_qs, 200));
    columna->addWidget(seguimiento);

    columna->addWidget(largo(u"alimentacionNotas"_qs, 1, u"Alimentación (detalle)"_qs));
    columna->addWidget(largo(u"desarrollo"_qs, 2, u"Desarrollo psicomotor"_qs));

    columna->addWidget(leyendaPediatrica(u"Suplementos y tamizajes"_qs, dentro_));
    FilaQueSeParte* suplementos = fila();
    suplementos->agregar(lista(u"vitaminaA"_qs, u"Vitamina A hoy"_qs, 190));
    suplementos->agregar(lista(u"micronutrientes"_qs, u"Micronutrientes"_qs, 200));
    suplementos->agregar(lista(u"hierro"_qs, u"Hierro"_qs, 140));
    suplementos->agregar(lista(u"tamizajeMetabolico"_qs, u"Tamizaje metabólico"_qs, 250));
    suplementos->agregar(lista(u"tamizajeAuditivo"_qs, u"Tamizaje auditivo"_qs, 230));
    columna->addWidget(suplementos);

    columna->addWidget(largo(u"suplementos"_qs, 1, u"Suplementos (detalle)"_qs));
}

// The summary comes first, in a box of its own that actualizar refills when the vital signs
// change. The long texts under it are written once, as nothing in this mode edits them, and empty
// ones get no caption.
void SeccionPediatrica::armarSoloLectura(QVBoxLayout* columna) {
    resumen_ = new QWidget(dentro_);
    resumen_->setObjectName(u"pediatria-resumen"_qs);
    // mostrarLineasPediatricas adds the lines through this widget's layout, so the box must have
    // one before the first fill.
    auto* capa = new QVBoxLayout(resumen_);
    capa->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(resumen_);

    const MapaDeTextos v = valoresActuales();
    for (const TextoPediatrico& t : textosPediatricos()) {
        if (const QString texto = v.value(t.clave); !texto.isEmpty()) {
            columna->addWidget(leyendaPediatrica(t.nombre, dentro_));
            QLabel* valor = textoSeleccionable(texto, dentro_);
            valor->setObjectName(u"pediatria-"_qs + t.clave);
            columna->addWidget(valor);
        }
    }
}

MapaDeTextos SeccionPediatrica::valoresActuales() const {
    return valoresPediatricos(textos_, elegidos_);
}

// Called by every field after it has updated its map. Choosing the option already selected
// produces an equal map, so it ends here without rebuilding the boxes or calling the owner.
void SeccionPediatrica::avisar() {
    MapaDeTextos v = valoresActuales();
    if (v == avisado_) {
        return;
    }
    // Replaced before actualizar, because the fill methods read avisado_ and would otherwise show
    // the previous values.
    avisado_ = std::move(v);
    actualizar();
    if (alCambiar_) {
        alCambiar_(avisado_);
    }
}

// Each mode has only its own boxes; the other mode's pointers were never given a widget, so
// editable_ must decide here.
void SeccionPediatrica::actualizar() {
    if (editable_) {
        llenarCurvas();
        mostrarLineasPediatricas(curvas_, lineasDeCurvas_);
        llenarRecordatorios();
        mostrarLineasPediatricas(recordatorios_, lineasDeRecordatorios_);
    } else {
        llenarResumen();
        mostrarLineasPediatricas(resumen_, lineasDeResumen_);
    }
}

// Ends in one of three ways: a single line saying why there are no curves, the age with a request
// for measurements, or the age and a line for each measurement.
void SeccionPediatrica::llenarCurvas() {
    QVBoxLayout* capa = lineasNuevasPediatricas(curvas_, lineasDeCurvas_);
    // Read after the call above, which has just deleted the old widget and put the new one in the
    // member.
    QWidget* lineas = lineasDeCurvas_;
    const auto resultado =
        crecimiento(avisado_, signos_, fechaNacimiento_.value_or(QString()), sexo_, fecha_);
    if (!resultado) {
        capa->addWidget(rotulo(sinCurvas(sexo_, fechaNacimiento_), lineas));
        return;
    }
    QString edad = resultado->edad;
    if (resultado->corregida) {
        edad += u" · las curvas usan la edad corregida"_qs;
    }
    renglonPediatrico(capa, u"Edad"_qs, edad);
    if (resultado->mediciones.isEmpty()) {
        capa->addWidget(rotulo(
            u"Escribe el peso y la talla (signos vitales) o el perímetro cefálico."_qs, lineas));
        return;
    }
    for (const Medicion& medicion : resultado->mediciones) {
        // An indicator without a known label is shown by its own code instead of being left blank.
        const QString nombre =
            etiquetaDe(nombresDeIndicador(), medicion.indicador).value_or(medicion.indicador);
        QLabel* valor = renglonPediatrico(capa, nombre, textoDeMedicion(medicion));
        valor->setObjectName(u"medicion-"_qs + medicion.indicador);
        // A normal measurement gives an empty role and keeps the label's usual look.
        if (const QString rol = rolDeMedicion(medicion); !rol.isEmpty()) {
            valor->setProperty("rol", rol);
        }
    }
}

// The heading is written even when there is nothing to remind; what keeps it from showing alone is
// hiding the whole box at the end.
void SeccionPediatrica::llenarRecordatorios() {
    const QStringList avisos = recordatoriosPediatricos(avisado_, fechaNacimiento_, fecha_);
    QVBoxLayout* capa = lineasNuevasPediatricas(recordatorios_, lineasDeRecordatorios_);
    QWidget* lineas = lineasDeRecordatorios_;
    capa->addWidget(negritaPediatrica(u"A esta edad el MSP pide:"_qs, lineas));
    for (const QString& aviso : avisos) {
        QLabel* linea = rotulo(u"•  "_qs + aviso, lineas);
        linea->setObjectName(u"recordatorio"_qs);
        capa->addWidget(linea);
    }
    // Set on every refill, in both directions: an edit that settles the last reminder hides the
    // box, and a later one that brings a reminder back shows it again.
    recordatorios_->setVisible(!avisos.isEmpty());
}

// Uses the same inputs as the curves but leaves the wording and the choice of lines to
// resumenPediatrico, which decides both label and value.
void SeccionPediatrica::llenarResumen() {
    QVBoxLayout* capa = lineasNuevasPediatricas(resumen_, lineasDeResumen_);
    const QList<LineaDeResumen> resumen =
        resumenPediatrico(avisado_, signos_, fechaNacimiento_.value_or(QString()), sexo_, fecha_);
    for (const LineaDeResumen& linea : resumen) {
        renglonPediatrico(capa, linea.etiqueta, linea.valor)
            ->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

// Refreshes the calculated lines without calling alCambiar_: the vital signs are not among this
// section's own values, so avisado_ stays the same and there is no change to report.
void SeccionPediatrica::setSignos(MapaDeTextos signos) {
    signos_ = std::move(signos);
    actualizar();
}

void SeccionPediatrica::setOcupado(bool ocupado) {
    // The three lists were filled as corto, largo and lista made their fields; a field not added
    // to one of them would stay open while the section is busy. In read-only mode they are empty.
    ocuparCampos(ocupado, lineas_, cajas_, listas_);
}
