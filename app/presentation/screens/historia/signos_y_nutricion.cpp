/*
 * Builds two blocks of a consultation, the vital signs and the nutritional assessment, each as a
 * form or as read-only text. The free functions at the top hold the rules on plain maps of texts,
 * without widgets, and the two classes call them. In a form, an edit to a text field follows one
 * path: the handler stores the raw text in the section's own map, actualizar() recomputes what
 * depends on it, and then the owner's callback gets the key and the text. Initial values are put
 * in before the signals are connected, so filling a form reports nothing.
 */
#include "presentation/screens/historia/signos_y_nutricion.h"

#include "core/theme/app_theme.h"
#include "data/datasources/historia_msp.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// The order here is the order on screen and in the read-only line. Each key serves as map key, as
// part of the object name ("signo-peso") and as the key reported to the owner, and imcDeLosSignos
// looks up "peso" and "talla" by name, so renaming one cuts it off from stored values. The last
// column marks the signs whose absence calls for a reason; saturation is the one that may be
// blank.
const QList<SignoVital>& signosVitales() {
    static const QList<SignoVital> tabla = {
        {u"presionArterial"_qs, u"Presión arterial"_qs, u"mmHg"_qs, true},
        {u"frecuenciaCardiaca"_qs, u"Frec. cardiaca"_qs, u"lpm"_qs, true},
        {u"frecuenciaRespiratoria"_qs, u"Frec. respiratoria"_qs, u"rpm"_qs, true},
        {u"temperatura"_qs, u"Temperatura"_qs, u"°C"_qs, true},
        {u"saturacion"_qs, u"Saturación"_qs, u"%"_qs, false},
        {u"peso"_qs, u"Peso"_qs, u"kg"_qs, true},
        {u"talla"_qs, u"Talla"_qs, u"cm"_qs, true},
    };
    return tabla;
}

// Trims both ends of each value and drops those left empty, so {peso: " 70 ", talla: "  "} becomes
// {peso: "70"}. Keys are not checked against any table; an unknown one passes through.
MapaDeTextos valoresEscritos(const MapaDeTextos& mapa) {
    MapaDeTextos escritos;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it) {
        const QString limpio = it.value().trimmed();
        if (!limpio.isEmpty()) {
            escritos.insert(it.key(), limpio);
        }
    }
    return escritos;
}

// A reason already written keeps the question open even when no required sign is missing, so that
// its text is not hidden from the user. With no reason, one required sign that is blank or absent
// from the map is enough; a lone missing saturation is not.
bool pideMotivoDeSignos(const MapaDeTextos& signos, const QString& motivo) {
    if (!motivo.trimmed().isEmpty()) {
        return true;
    }
    return std::any_of(signosVitales().cbegin(), signosVitales().cend(), [&](const SignoVital& s) {
        return s.requerido && signos.value(s.clave).trimmed().isEmpty();
    });
}

namespace {

// Both texts go in as typed, possibly blank or half written. An empty result means there is no
// index to show, and each caller handles that case: the form puts a dash, the read-only line
// leaves the part out.
std::optional<QString> imcDeLosSignos(const MapaDeTextos& signos) {
    return calcularImc(signos.value(u"peso"_qs), signos.value(u"talla"_qs));
}

}  // namespace

// Joins only the parts that have something to say, for instance "Presión arterial: 120/80 mmHg ·
// Temperatura: 36.5 °C · No tomados: llanto". Blank signs leave no gap or doubled separator, and
// with nothing at all the result is an empty string, which armarSoloLectura uses to hide the whole
// block.
QString lineaDeSignos(const MapaDeTextos& signos, const QString& motivo) {
    QStringList partes;
    for (const SignoVital& s : signosVitales()) {
        const QString valor = signos.value(s.clave).trimmed();
        if (!valor.isEmpty()) {
            partes.append(s.nombre + u": "_qs + valor + u' ' + s.unidad);
        }
    }
    if (const auto imc = imcDeLosSignos(signos)) {
        partes.append(u"IMC: "_qs + *imc + u" kg/m²"_qs);
    }
    if (const QString razon = motivo.trimmed(); !razon.isEmpty()) {
        partes.append(u"No tomados: "_qs + razon);
    }
    return partes.join(u" · "_qs);
}

// The list of text keys that valoresDeValoracion lets through. A field added to the form but not
// here would be shown and reported on each edit, yet would be absent from valores() and so from
// the summary. "actividad" and "objetivo" stay out because they are choices kept apart from the
// texts.
const QStringList& camposNutricionales() {
    static const QStringList lista = {
        u"cintura"_qs,   u"cadera"_qs,        u"brazo"_qs,    u"grasa"_qs,
        u"musculo"_qs,   u"comidasAlDia"_qs,  u"agua"_qs,     u"recordatorio24h"_qs,
        u"habitos"_qs,   u"preferencias"_qs,  u"pesoMeta"_qs, u"kcal"_qs,
        u"proteinas"_qs, u"carbohidratos"_qs, u"grasas"_qs,   u"recomendaciones"_qs,
    };
    return lista;
}

// Keys not named here, unknown ones included, get the short limit of 20. The form may raise a
// limit for one field when its stored text is already longer.
int topeNutricional(const QString& clave) {
    if (clave == u"recordatorio24h") {
        return 4000;
    }
    if (clave == u"habitos" || clave == u"preferencias") {
        return 2000;
    }
    if (clave == u"recomendaciones") {
        return 3000;
    }
    return 20;
}

// Key first, label second. The drop-down stores the key as item data and shows the label;
// etiquetaDeObjetivo makes the same translation for the read-only text.
const QList<QPair<QString, QString>>& objetivosNutricionales() {
    static const QList<QPair<QString, QString>> tabla = {
        {u"bajar"_qs, u"Bajar de peso"_qs},
        {u"mantener"_qs, u"Mantener el peso"_qs},
        {u"subir"_qs, u"Subir de peso"_qs},
    };
    return tabla;
}

// Makes the map that the summary and the calorie suggestion work from. Walking the known keys
// instead of `campos` drops any foreign key, and blank texts are left out, so a caller can take
// contains() to mean "has something written". The two choices are copied untrimmed whenever they
// are set.
MapaDeTextos valoresDeValoracion(const MapaDeTextos& campos,
                                 const std::optional<QString>& actividad,
                                 const std::optional<QString>& objetivo) {
    MapaDeTextos valores;
    for (const QString& clave : camposNutricionales()) {
        const QString limpio = campos.value(clave).trimmed();
        if (!limpio.isEmpty()) {
            valores.insert(clave, limpio);
        }
    }
    if (actividad) {
        valores.insert(u"actividad"_qs, *actividad);
    }
    if (objetivo) {
        valores.insert(u"objetivo"_qs, *objetivo);
    }
    return valores;
}

// No sum, no warning. Otherwise a sum of 110 gives "Los porcentajes suman 110 %: deberían sumar
// 100 %.", while 99.5 and 100.5, the two ends of the margin, pass in silence.
std::optional<QString> avisoDeMacros(const MapaDeTextos& valores) {
    const auto suma = sumaDeMacros(valores);
    if (!suma) {
        return std::nullopt;
    }
    // Within half a point of 100 either way: 100 - 0,5 <= suma <= 100 + 0,5.
    const Decimal medio(5, 1);
    // Shifting the sum by -100 turns the range into -0.5 to 0.5, and each end is then tested by
    // the sign of a sum. For 99.4 the difference is -0.6, and -0.6 + 0.5 is negative, so it warns;
    // for 100.5 the second test gives exactly 0, which is not negative, so it does not.
    const Decimal diferencia = *suma + Decimal(-100);
    if (!(diferencia + medio).negativo() && !(medio + diferencia * Decimal(-1)).negativo()) {
        return std::nullopt;
    }
    try {
        return u"Los porcentajes suman "_qs + QString::number(suma->redondeado(0)) +
               u" %: deberían sumar 100 %."_qs;
    } catch (const NumeroFueraDeRango&) {
        return std::nullopt;  // no percentage is that large
    }
}

// Offers a figure only while the calories are blank, so a number the user typed is not competed
// with. It is also empty when gastoTotalSugerido cannot give a total. Rounding goes to the nearest
// whole number with halves away from zero: 2134.5 becomes 2135.
std::optional<int> kcalSugeridas(const MapaDeTextos& valores, const MapaDeTextos& signos,
                                 std::optional<int> edad, const std::optional<QString>& sexo) {
    if (!valores.value(u"kcal"_qs).trimmed().isEmpty()) {
        return std::nullopt;
    }
    const auto total = gastoTotalSugerido(valores, signos, edad, sexo);
    if (!total) {
        return std::nullopt;
    }
    return int(std::lround(*total));
}

// Lowercases the name and turns each run of other characters into a single hyphen, so "Ana  Ruiz
// 2" gives "plan-de-alimentacion-ana-ruiz-2.pdf". Accented letters are outside a-z and count as
// other characters.
QString nombreDelPdfDelPlan(const QString& paciente) {
    static const QRegularExpression kOtros(u"[^a-z0-9]+"_qs);
    return u"plan-de-alimentacion-"_qs + paciente.toLower().replace(kOtros, u"-"_qs) + u".pdf"_qs;
}

namespace {

// The computed index uses the same width as the typed signs, so it lines up with them in the row.
constexpr int kAnchoDeSigno = 150;
constexpr int kAnchoDeDesplegableNutricional = 200;
constexpr int kAnchoDelMotivoDeSignos = 480;

QLabel* avisoAmbarPequeno(QWidget* parent) {
    QLabel* label = rotulo(QString(), parent, "aviso-ambar");
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, label->font()));
    return label;
}

}  // namespace

// --- SignosVitales ---

SignosVitales::SignosVitales(MapaDeTextos signos, QString motivo, bool editable,
                             AlCambiar alCambiar, QWidget* parent)
    : QWidget(parent),
      signos_(std::move(signos)),
      motivo_(std::move(motivo)),
      alCambiar_(std::move(alCambiar)) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    columna->addWidget(tituloDeSeccion(u"Signos vitales"_qs, this));
    if (editable) {
        armarEditable(columna);
    } else {
        armarSoloLectura(columna);
    }
}

// Creates the widgets that actualizar() dereferences, imc_ and the reason's block, which is why
// the first call to it comes at the very end. The text handlers call it too, so they must not fire
// before that point; setting each text ahead of its connect() sees to it.
void SignosVitales::armarEditable(QVBoxLayout* columna) {
    auto* fila = new FilaQueSeParte(this, 12);
    for (const SignoVital& s : signosVitales()) {
        const BloqueDeCampo bloque =
            bloqueDeCampo(s.requerido ? s.nombre + u" *"_qs : s.nombre, fila);
        QLineEdit* linea =
            lineaCorta(bloque, u"signo-"_qs + s.clave, s.nombre, kAnchoDeSigno, s.unidad);
        linea->setText(signos_.value(s.clave));
        fila->agregar(bloque.bloque);
        campos_.append(linea);
        // The text is kept as typed, spaces included, and trimmed only where it is judged. The map
        // is updated before actualizar(), which reads it, and the owner is told last, when the
        // section already agrees with what it reports. The key is captured by value for a handler
        // that outlives the loop.
        connect(linea, &QLineEdit::textChanged, this, [this, clave = s.clave](const QString& t) {
            signos_.insert(clave, t);
            actualizar();
            if (alCambiar_) {
                alCambiar_(clave, t);
            }
        });
    }
    {
        // Not a field to type in: its label names no buddy.
        const BloqueDeCampo bloque = bloqueDeCampo(u"IMC"_qs, fila);
        imc_ = new QLineEdit(bloque.bloque);
        imc_->setObjectName(u"signo-imc"_qs);
        imc_->setAccessibleName(u"IMC"_qs);
        imc_->setReadOnly(true);
        // Read-only alone would still let Tab stop here; without focus the keyboard goes from the
        // last sign straight to what follows.
        imc_->setFocusPolicy(Qt::NoFocus);
        imc_->setFixedWidth(kAnchoDeSigno);
        ponerSufijo(imc_, u"kg/m²"_qs);
        bloque.capa->addWidget(imc_);
        fila->agregar(bloque.bloque);
    }
    columna->addWidget(fila);

    const QString pregunta = u"¿Por qué faltan signos vitales?"_qs;
    const BloqueDeCampo bloque = bloqueDeCampo(pregunta, this);
    bloque.bloque->setObjectName(u"signos-incompletos-bloque"_qs);
    bloque.bloque->setMaximumWidth(kAnchoDelMotivoDeSignos);
    campoDelMotivo_ = lineaCorta(bloque, u"signos-incompletos"_qs, pregunta, 0);
    campoDelMotivo_->setText(motivo_);
    campoDelMotivo_->setPlaceholderText(u"Teleconsulta; paciente pediátrico…"_qs);
    bloque.capa->addWidget(notaPequena(
        u"El formulario 002 los pide todos: si no se tomaron, se dice por qué."_qs, bloque.bloque));
    columna->addWidget(bloque.bloque);
    bloqueDelMotivo_ = bloque.bloque;
    // The reason lives in motivo_, not among the signs, but reaches the owner through the same
    // callback under the key "signosIncompletos". The owner has to tell that key apart from those
    // of the signs.
    connect(campoDelMotivo_, &QLineEdit::textChanged, this, [this](const QString& t) {
        motivo_ = t;
        actualizar();
        if (alCambiar_) {
            alCambiar_(u"signosIncompletos"_qs, t);
        }
    });
    actualizar();
}

// Leaves imc_, the reason's field and its block unbuilt, so actualizar() must not be called in
// this mode. The line is made once, from the values given to the constructor.
void SignosVitales::armarSoloLectura(QVBoxLayout* columna) {
    const QString linea = lineaDeSignos(signos_, motivo_);
    QLabel* texto = textoSeleccionable(linea, this);
    texto->setObjectName(u"signos-linea"_qs);
    columna->addWidget(texto);
    // Nothing taken and nothing said: the consultation shows no block at all.
    setVisible(!linea.isEmpty());
}

void SignosVitales::actualizar() {
    imc_->setText(imcDeLosSignos(signos_).value_or(u"—"_qs));
    // Hidden, not removed: a reason typed and cleared again keeps its field under the cursor.
    bloqueDelMotivo_->setVisible(pideMotivoDeSignos(signos_, motivo_));
}

// The reason's field is kept outside campos_ and has to be added here. The index field is left
// out, since it takes no input at any time.
void SignosVitales::setOcupado(bool ocupado) {
    ocuparCampos(ocupado, campos_ + QList<QLineEdit*>{campoDelMotivo_}, {});
}

// --- ValoracionNutricional ---

namespace {

// One short body measure. The unit goes to the input field in the form and is printed after the
// value in the read-only text.
struct MedidaNutricional {
    QString clave;
    QString nombre;
    QString unidad;
};

const QList<MedidaNutricional>& medidasNutricionales() {
    static const QList<MedidaNutricional> tabla = {
        {u"cintura"_qs, u"Cintura"_qs, u"cm"_qs},
        {u"cadera"_qs, u"Cadera"_qs, u"cm"_qs},
        {u"brazo"_qs, u"Brazo"_qs, u"cm"_qs},
        {u"grasa"_qs, u"Grasa corporal"_qs, u"%"_qs},
        {u"musculo"_qs, u"Masa muscular"_qs, u"kg"_qs},
    };
    return tabla;
}

// `lineas` is the first line count that largo() hands to campoDeVariasLineas; the second is six
// more, so 3 gives 3 and 9.
struct TextoLargoNutricional {
    QString clave;
    int lineas;
    QString nombre;
};

const QList<TextoLargoNutricional>& textosLargosNutricionales() {
    static const QList<TextoLargoNutricional> tabla = {
        {u"recordatorio24h"_qs, 3, u"Recordatorio de 24 horas"_qs},
        {u"habitos"_qs, 2, u"Hábitos (sueño, alcohol, tabaco…)"_qs},
        {u"preferencias"_qs, 2, u"Preferencias e intolerancias"_qs},
    };
    return tabla;
}

// Picks what the basic form keeps from the two tables it shares with the full one: waist and hips
// among the measures, habits among the long texts. Activity, meals and water are built in both
// forms without asking here.
bool enLaValoracionBasica(const QString& clave) {
    static const QStringList claves = {u"cintura"_qs,        u"cadera"_qs, u"actividad"_qs,
                                       u"comidasAlDia"_qs,   u"agua"_qs,   u"habitos"_qs,
                                       u"recomendaciones"_qs};
    return claves.contains(clave);
}

// An unknown key comes back as it is, so a stored goal that is not in the table still shows as
// something.
QString etiquetaDeObjetivo(const QString& clave) {
    for (const auto& [valor, etiqueta] : objetivosNutricionales()) {
        if (valor == clave) {
            return etiqueta;
        }
    }
    return clave;
}

FilaQueSeParte* filaDeCamposNutricionales(QWidget* parent) {
    return new FilaQueSeParte(parent, 12);
}

}  // namespace

// The order matters: dentro_ is the parent of the widgets the build methods create, so it is set
// first, and actualizar() needs the summary box that both build methods make, so it runs last.
ValoracionNutricional::ValoracionNutricional(Datos datos, Avisos avisos, QWidget* parent)
    : QWidget(parent), datos_(std::move(datos)), avisos_(std::move(avisos)) {
    const QString titulo =
        datos_.basica ? u"Valoración nutricional básica"_qs : u"Valoración nutricional"_qs;
    // No glyph of the kit is a plate; the heart stands for the patient's health.
    const CuerpoDeSeccion cuerpo =
        cuerpoDeSeccion(this, titulo, Icono::corazon, u"nutricion"_qs, datos_.editable);
    dentro_ = cuerpo.dentro;
    if (datos_.editable) {
        armarEditable(cuerpo.columna);
    } else {
        armarSoloLectura(cuerpo.columna);
    }
    actualizar();
}

// Builds one short field together with its handler and returns the whole block, ready for a row.
// It takes the initial text from datos_.campos and writes each edit back there, so that map holds
// the current state and the widgets are not read again.
QWidget* ValoracionNutricional::corto(const QString& clave, const QString& nombre,
                                      const QString& unidad, int ancho) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, dentro_);
    const QString valor = datos_.campos.value(clave);
    QLineEdit* linea = lineaCorta(bloque, u"nutricion-"_qs + clave, nombre, ancho, unidad);
    // A stored text longer than the limit is not cut by showing it.
    linea->setMaxLength(std::max(topeNutricional(clave), int(valor.size())));
    // Must come after the limit, since QLineEdit cuts a text that exceeds it, and before the
    // connection: the measures are built ahead of the summary box, and a handler firing now would
    // run actualizar() without it.
    linea->setText(valor);
    lineas_.append(linea);
    connect(linea, &QLineEdit::textChanged, this, [this, clave](const QString& t) {
        datos_.campos.insert(clave, t);
        actualizar();
        if (avisos_.alCambiar) {
            avisos_.alCambiar(clave, t);
        }
    });
    // The suggestion button writes into this field later, so the full form has to build "kcal"
    // through here before that button can be clicked.
    if (clave == u"kcal") {
        kcal_ = linea;
    }
    return bloque.bloque;
}

// The multi-line counterpart of corto(), with the same order of limit, text and connection.
// QPlainTextEdit's signal carries no text, so the handler reads it back from the box.
QWidget* ValoracionNutricional::largo(const QString& clave, int lineas, const QString& nombre) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, dentro_, false);
    const QString valor = datos_.campos.value(clave);
    QPlainTextEdit* caja = campoDeVariasLineas(
        lineas, lineas + 6, std::max(topeNutricional(clave), int(valor.size())), bloque.bloque);
    caja->setPlainText(valor);
    ponerEnBloque(bloque, caja, u"nutricion-"_qs + clave, nombre);
    cajas_.append(caja);
    connect(caja, &QPlainTextEdit::textChanged, this, [this, caja, clave] {
        const QString t = caja->toPlainText();
        datos_.campos.insert(clave, t);
        actualizar();
        if (avisos_.alCambiar) {
            avisos_.alCambiar(clave, t);
        }
    });
    return bloque.bloque;
}

// Leaves the list empty and unconnected: the caller adds the items, selects the stored one and
// connects its own handler. It is put in listas_ so that setOcupado reaches it.
QComboBox* ValoracionNutricional::desplegable(const BloqueDeCampo& bloque, const QString& clave,
                                              const QString& etiqueta) {
    auto* lista = new Desplegable(bloque.bloque);
    lista->setPlaceholderText(u"Elegir"_qs);
    ponerEnBloque(bloque, lista, u"nutricion-"_qs + clave, etiqueta,
                  kAnchoDeDesplegableNutricional);
    listas_.append(lista);
    return lista;
}

// Both build methods must call this once before actualizar() runs, because the summary lines are
// placed inside this box.
QFrame* ValoracionNutricional::cajaDelResumen() {
    resumen_ = cajaDeSeccion(u"nutricion-resumen"_qs, u"caja-tenida"_qs, dentro_);
    return resumen_;
}

QPushButton* ValoracionNutricional::botonDelPdf() {
    auto* boton = new QPushButton(u"PDF del plan para el paciente"_qs, dentro_);
    boton->setObjectName(u"nutricion-pdf"_qs);
    boton->setProperty("variante", u"outlined"_qs);
    boton->setIcon(icono(Icono::pdf, AppTheme::of(this).primary));
    connect(boton, &QPushButton::clicked, this, [this] {
        if (avisos_.alPedirPdf) {
            avisos_.alPedirPdf();
        }
    });
    botones_.append(boton);
    return boton;
}

// Lays out the form from top to bottom. The basic one ends after its indications, so it has no
// goal, calorie, macronutrient or plan widgets. Stored values for fields it does not show stay in
// datos_.campos and still come out of valores().
void ValoracionNutricional::armarEditable(QVBoxLayout* columna) {
    const bool basica = datos_.basica;
    columna->addWidget(notaPequena(
        basica ? u"Básica: el riesgo por la cintura, los hábitos y sus indicaciones. El peso y "
                 u"la talla van en los signos vitales."_qs
               : u"El peso y la talla van en los signos vitales."_qs,
        dentro_));

    FilaQueSeParte* fila = filaDeCamposNutricionales(dentro_);
    for (const MedidaNutricional& m : medidasNutricionales()) {
        if (!basica || enLaValoracionBasica(m.clave)) {
            fila->agregar(corto(m.clave, m.nombre, m.unidad));
        }
    }
    columna->addWidget(fila);

    fila = filaDeCamposNutricionales(dentro_);
    {
        const BloqueDeCampo bloque = bloqueDeCampo(u"Actividad física"_qs, dentro_);
        QComboBox* lista = desplegable(bloque, u"actividad"_qs, u"Actividad física"_qs);
        for (const NivelDeActividad& nivel : nivelesDeActividad()) {
            lista->addItem(nivel.nombre, nivel.clave);
        }
        // With no choice, or with a stored key the list does not know, the index is -1 and the
        // placeholder shows. In the second case datos_.actividad keeps the stored key until the
        // user picks another.
        lista->setCurrentIndex(datos_.actividad ? lista->findData(*datos_.actividad) : -1);
        // QComboBox emits `activated` only when the user picks an item, not when the index is set
        // from code, so selecting the stored value above reports nothing.
        connect(lista, &QComboBox::activated, this, [this, lista](int indice) {
            const QString clave = lista->itemData(indice).toString();
            datos_.actividad = clave;
            actualizar();
            if (avisos_.alCambiarActividad) {
                avisos_.alCambiarActividad(clave);
            }
        });
        fila->agregar(bloque.bloque);
    }
    fila->agregar(corto(u"comidasAlDia"_qs, u"Comidas al día"_qs));
    fila->agregar(corto(u"agua"_qs, u"Agua"_qs, u"l/día"_qs));
    columna->addWidget(fila);

    for (const TextoLargoNutricional& t : textosLargosNutricionales()) {
        if (!basica || enLaValoracionBasica(t.clave)) {
            columna->addWidget(largo(t.clave, t.lineas, t.nombre));
        }
    }

    columna->addWidget(cajaDelResumen());

    if (basica) {
        columna->addWidget(largo(u"recomendaciones"_qs, 2, u"Indicaciones de alimentación"_qs));
        return;
    }

    fila = filaDeCamposNutricionales(dentro_);
    {
        const BloqueDeCampo bloque = bloqueDeCampo(u"Objetivo"_qs, dentro_);
        QComboBox* lista = desplegable(bloque, u"objetivo"_qs, u"Objetivo"_qs);
        for (const auto& [clave, etiqueta] : objetivosNutricionales()) {
            lista->addItem(etiqueta, clave);
        }
        lista->setCurrentIndex(datos_.objetivo ? lista->findData(*datos_.objetivo) : -1);
        connect(lista, &QComboBox::activated, this, [this, lista](int indice) {
            const QString clave = lista->itemData(indice).toString();
            datos_.objetivo = clave;
            if (avisos_.alCambiarObjetivo) {
                avisos_.alCambiarObjetivo(clave);
            }
        });
        fila->agregar(bloque.bloque);
    }
    fila->agregar(corto(u"pesoMeta"_qs, u"Peso meta"_qs, u"kg"_qs));
    columna->addWidget(fila);

    fila = filaDeCamposNutricionales(dentro_);
    fila->agregar(corto(u"kcal"_qs, u"Calorías"_qs, u"kcal/día"_qs, 170));
    fila->agregar(corto(u"proteinas"_qs, u"Proteínas"_qs, u"%"_qs, 120));
    fila->agregar(corto(u"carbohidratos"_qs, u"Carbohidratos"_qs, u"%"_qs, 160));
    fila->agregar(corto(u"grasas"_qs, u"Grasas"_qs, u"%"_qs, 110));
    columna->addWidget(fila);

    usarSugerido_ = new QPushButton(dentro_);
    usarSugerido_->setObjectName(u"nutricion-usar-sugerido"_qs);
    usarSugerido_->setProperty("variante", u"text"_qs);
    // Computes the figure anew at the click, from the values of that moment. Setting the text
    // fires the handler made in corto(), which stores it, refreshes and tells the owner; as the
    // calories are then no longer blank, the same refresh hides this button.
    connect(usarSugerido_, &QPushButton::clicked, this, [this] {
        if (const auto kcal = kcalSugeridas(valores(), datos_.signos, datos_.edad, datos_.sexo)) {
            kcal_->setText(QString::number(*kcal));
        }
    });
    botones_.append(usarSugerido_);
    columna->addWidget(usarSugerido_, 0, Qt::AlignLeft);

    avisoDeMacros_ = avisoAmbarPequeno(dentro_);
    avisoDeMacros_->setObjectName(u"nutricion-macros"_qs);
    columna->addWidget(avisoDeMacros_);

    // Both the callback and the widget it returns may be missing; either way the form goes on
    // without a plan.
    if (avisos_.vistaDelPlan) {
        if (QWidget* plan = avisos_.vistaDelPlan()) {
            columna->addWidget(plan);
        }
    }
    columna->addWidget(largo(u"recomendaciones"_qs, 2, u"Recomendaciones"_qs));
    columna->addWidget(botonDelPdf(), 0, Qt::AlignLeft);
}

// Works from valores(), where blank texts are already gone, so contains() is enough to decide
// whether a measure is shown. The summary box comes first and is filled later by actualizar().
void ValoracionNutricional::armarSoloLectura(QVBoxLayout* columna) {
    columna->addWidget(cajaDelResumen());
    const MapaDeTextos v = valores();

    for (const MedidaNutricional& m : medidasNutricionales()) {
        // The waist and its risk are in the summary already.
        if (m.clave != u"cintura" && v.contains(m.clave)) {
            QLabel* linea = textoSeleccionable(
                m.nombre + u": "_qs + v.value(m.clave) + u' ' + m.unidad, dentro_);
            linea->setObjectName(u"nutricion-"_qs + m.clave);
            columna->addWidget(linea);
        }
    }
    if (const auto actividad = nombreDeActividad(datos_.actividad)) {
        QLabel* linea = textoSeleccionable(u"Actividad física: "_qs + *actividad, dentro_);
        linea->setObjectName(u"nutricion-actividad"_qs);
        columna->addWidget(linea);
    }
    // The target weight has no line of its own: it is added to the goal, as in "Objetivo: Bajar de
    // peso · peso meta 65 kg", and is not shown when no goal is set.
    if (datos_.objetivo) {
        QString texto = u"Objetivo: "_qs + etiquetaDeObjetivo(*datos_.objetivo);
        if (v.contains(u"pesoMeta"_qs)) {
            texto += u" · peso meta "_qs + v.value(u"pesoMeta"_qs) + u" kg"_qs;
        }
        QLabel* linea = textoSeleccionable(texto, dentro_);
        linea->setObjectName(u"nutricion-objetivo"_qs);
        columna->addWidget(linea);
    }
    for (const TextoLargoNutricional& t : textosLargosNutricionales()) {
        textoBajoSuRotulo(columna, v, t.clave, t.nombre, u"nutricion-"_qs);
    }
    // Supplements alone count as a plan here, even when hayPlanDeAlimentacion says there is none.
    const bool hayPlan =
        hayPlanDeAlimentacion(datos_.plan) || !suplementosDe(datos_.plan).isEmpty();
    if (hayPlan && avisos_.vistaDelPlan) {
        if (QWidget* plan = avisos_.vistaDelPlan()) {
            columna->addWidget(plan);
        }
    }
    textoBajoSuRotulo(columna, v, u"recomendaciones"_qs,
                      datos_.basica ? u"Indicaciones de alimentación"_qs : u"Recomendaciones"_qs,
                      u"nutricion-"_qs);
    const bool hayResumen =
        !resumenNutricional(v, datos_.signos, datos_.edad, datos_.sexo).isEmpty();
    // The full form offers the PDF at all times; the read-only view offers it only when there is a
    // plan or a summary, and not for a basic assessment.
    if (!datos_.basica && (hayPlan || hayResumen)) {
        columna->addWidget(botonDelPdf(), 0, Qt::AlignLeft);
    }
}

// Recomputes everything derived from the fields: summary, calorie suggestion and macronutrient
// warning. It runs after each text edit, so it must not write to a field, or it would call itself
// again through that field's handler.
void ValoracionNutricional::actualizar() {
    const MapaDeTextos v = valores();
    const QList<LineaDeResumen> lineas =
        resumenNutricional(v, datos_.signos, datos_.edad, datos_.sexo);
    // The summary holds labels only, so it is made again whole.
    delete lineasDelResumen_;
    lineasDelResumen_ = lineasDeResumen(lineas, true, resumen_);
    // An unknown age adds no note. The box's visibility below depends on the summary lines alone,
    // so for a ten-year-old without any line the note is made but stays hidden with its box.
    if (datos_.edad && *datos_.edad < 18) {
        QLabel* nota = notaPequena(u"Menor de 18: el IMC se valora con las curvas de la OMS."_qs,
                                   lineasDelResumen_);
        nota->setObjectName(u"nutricion-resumen-nota"_qs);
        lineasDelResumen_->layout()->addWidget(nota);
    }
    resumen_->layout()->addWidget(lineasDelResumen_);
    resumen_->setVisible(!lineas.isEmpty());

    // The button and the warning exist only in the full form, hence the two checks. The button
    // keeps its old text while hidden, which does no harm because the text is set again before it
    // is shown.
    if (usarSugerido_) {
        const auto kcal = kcalSugeridas(v, datos_.signos, datos_.edad, datos_.sexo);
        if (kcal) {
            usarSugerido_->setText(u"Usar "_qs + QString::number(*kcal) +
                                   u" kcal (su gasto total)"_qs);
        }
        usarSugerido_->setVisible(kcal.has_value());
    }
    if (avisoDeMacros_) {
        const auto aviso = avisoDeMacros(v);
        avisoDeMacros_->setText(aviso.value_or(QString()));
        avisoDeMacros_->setVisible(aviso.has_value());
    }
}

// Weight and height are typed in the vital signs, and this section holds its own copy. The owner
// has to pass each change here, or the summary and the suggested calories stay on the old figures.
// No callback is fired.
void ValoracionNutricional::setSignos(MapaDeTextos signos) {
    datos_.signos = std::move(signos);
    actualizar();
}

// Covers the widgets registered by corto(), largo(), desplegable() and the code that makes the
// buttons; a new control has to join one of these lists to be included.
void ValoracionNutricional::setOcupado(bool ocupado) {
    ocuparCampos(ocupado, lineas_, cajas_, listas_, botones_);
}

// Built anew at each call from the current state, so the result is a snapshot that later edits do
// not change.
MapaDeTextos ValoracionNutricional::valores() const {
    return valoresDeValoracion(datos_.campos, datos_.actividad, datos_.objetivo);
}
