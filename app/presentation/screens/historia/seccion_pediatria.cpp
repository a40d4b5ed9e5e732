#include "presentation/screens/historia/seccion_pediatria.h"

#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <utility>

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

int topePediatrico(const QString& clave) {
    if (clave == u"alimentacionNotas" || clave == u"desarrollo") {
        return 2000;
    }
    if (clave == u"suplementos") {
        return 500;
    }
    return 20;
}

qsizetype caracteresVistos(const QString& texto) {
    return texto.toUcs4().size();
}

QString primerosCaracteres(const QString& texto, qsizetype tope) {
    qsizetype unidades = 0;
    for (qsizetype vistos = 0; vistos < tope && unidades < texto.size(); ++vistos) {
        const bool par = texto.at(unidades).isHighSurrogate() && unidades + 1 < texto.size() &&
                         texto.at(unidades + 1).isLowSurrogate();
        unidades += par ? 2 : 1;
    }
    return texto.left(unidades);
}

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

QString sinCurvas(const std::optional<QString>& sexo,
                  const std::optional<QString>& fechaNacimiento) {
    if (sexo != u"hombre"_qs && sexo != u"mujer"_qs) {
        return u"Para las curvas de la OMS falta el sexo del paciente."_qs;
    }
    if (!fechaNacimiento || fechaNacimiento->trimmed().isEmpty()) {
        return u"Para las curvas de la OMS falta la fecha de nacimiento."_qs;
    }
    return u"Las curvas de la OMS llegan hasta los 19 años."_qs;
}

QString rolDeMedicion(const Medicion& medicion) {
    if (medicion.clase == u"Rango normal" && !medicion.fueraDeRango) {
        return {};
    }
    if (medicion.fueraDeRango || std::abs(medicion.z) > 2) {
        return u"clinico-texto-rojo"_qs;
    }
    return u"clinico-texto-ambar"_qs;
}

QString ayudaDePosicion(std::optional<int> dias) {
    return dias && *dias <= 730 ? u"Antes de los 2 años, acostado"_qs
                                : u"Desde los 2 años, de pie"_qs;
}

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
        return caracteresVistos(texto) <= tope_ ? Acceptable : Invalid;
    }

private:
    qsizetype tope_;
};

// A drop-down that cuts the chosen label with an ellipsis when its box is too narrow.
class ListaPediatrica final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* /*evento*/) override {
        QStylePainter pintor(this);
        QStyleOptionComboBox opcion;
        initStyleOption(&opcion);
        pintor.drawComplexControl(QStyle::CC_ComboBox, opcion);
        const QRect caja = style()->subControlRect(QStyle::CC_ComboBox, &opcion,
                                                   QStyle::SC_ComboBoxEditField, this);
        opcion.currentText =
            fontMetrics().elidedText(opcion.currentText, Qt::ElideRight, caja.width());
        pintor.drawControl(QStyle::CE_ComboBoxLabel, opcion);
    }
};

std::pair<QWidget*, QVBoxLayout*> bloquePediatrico(const QString& etiqueta, QWidget* parent,
                                                   QLabel** rotuloDelCampo) {
    auto* bloque = new QWidget(parent);
    auto* capa = new QVBoxLayout(bloque);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    *rotuloDelCampo = etiquetaDeCampo(etiqueta, bloque);
    (*rotuloDelCampo)->setWordWrap(false);
    capa->addWidget(*rotuloDelCampo);
    return {bloque, capa};
}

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

QLabel* seleccionablePediatrico(const QString& texto, QWidget* parent) {
    QLabel* label = rotulo(texto, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "Etiqueta: " in bold, then the value wrapping beside it; gives the value's label.
QLabel* renglonPediatrico(QVBoxLayout* capa, const QString& etiqueta, const QString& valor) {
    QWidget* parent = capa->parentWidget();
    auto* fila = new QHBoxLayout;
    fila->setSpacing(0);
    fila->addWidget(negritaPediatrica(etiqueta + u": "_qs, parent), 0, Qt::AlignTop);
    QLabel* texto = rotulo(valor, parent);
    fila->addWidget(texto, 1, Qt::AlignTop);
    capa->addLayout(fila);
    return texto;
}

// The lines of a box, made again whole on each change (they hold no input): the old ones go
// at once, the new ones are filled before they join the box, so that they show with it.
QVBoxLayout* lineasNuevasPediatricas(QWidget* caja, QWidget*& lineas) {
    delete lineas;
    lineas = new QWidget(caja);
    lineas->hide();
    auto* capa = new QVBoxLayout(lineas);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    return capa;
}

void mostrarLineasPediatricas(QWidget* caja, QWidget* lineas) {
    caja->layout()->addWidget(lineas);
    lineas->show();
}

QFrame* cajaPediatrica(const QString& clave, const char* rol, QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(clave);
    caja->setProperty("rol", QString::fromLatin1(rol));
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(14, 12, 14, 12);
    return caja;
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
    for (const QString& clave : clavesEscritasPediatricas()) {
        textos_.insert(clave, valores.value(clave));
    }
    for (const QString& clave : clavesElegidasPediatricas()) {
        if (const QString codigo = valores.value(clave); !codigo.isEmpty()) {
            elegidos_.insert(clave, codigo);
        }
    }
    avisado_ = valoresActuales();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    if (editable_) {
        // No glyph of the kit is a child; the person stands for the patient.
        const CuerpoDeTarjeta cuerpo =
            cuerpoDeTarjeta(u"Crecimiento y desarrollo"_qs, Icono::persona);
        cuerpo.columna->setSpacing(12);
        dentro_ = cuerpo.dentro;
        raiz->addWidget(cuerpo.tarjeta(u"pediatria"_qs, this));
        armarEditable(cuerpo.columna);
    } else {
        dentro_ = new QWidget(this);
        auto* columna = new QVBoxLayout(dentro_);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);
        columna->addWidget(tituloDeSeccion(u"Crecimiento y desarrollo"_qs, dentro_));
        raiz->addWidget(dentro_);
        armarSoloLectura(columna);
    }
    actualizar();
}

QWidget* SeccionPediatrica::corto(const QString& clave, const QString& nombre,
                                  const QString& unidad, int ancho) {
    QLabel* rotuloDelCampo = nullptr;
    auto [bloque, capa] = bloquePediatrico(nombre, dentro_, &rotuloDelCampo);
    const QString valor = textos_.value(clave);
    auto* linea = new QLineEdit(valor, bloque);
    // A stored text longer than the limit is not cut by showing it.
    linea->setValidator(new TopeDePediatria(
        std::max<qsizetype>(topePediatrico(clave), caracteresVistos(valor)), linea));
    linea->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    linea->setObjectName(u"pediatria-"_qs + clave);
    linea->setAccessibleName(nombre);
    linea->setFixedWidth(ancho);
    ponerSufijo(linea, unidad);
    rotuloDelCampo->setBuddy(linea);
    capa->addWidget(linea);
    lineas_.append(linea);
    connect(linea, &QLineEdit::textChanged, this, [this, clave](const QString& t) {
        textos_.insert(clave, t);
        avisar();
    });
    return bloque;
}

QWidget* SeccionPediatrica::largo(const QString& clave, int lineas, const QString& nombre) {
    auto* bloque = new QWidget(dentro_);
    auto* capa = new QVBoxLayout(bloque);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    QLabel* rotuloDelCampo = etiquetaDeCampo(nombre, bloque);
    capa->addWidget(rotuloDelCampo);
    const QString valor = textos_.value(clave);
    const qsizetype tope = std::max<qsizetype>(topePediatrico(clave), caracteresVistos(valor));
    // The box's own cut counts UTF-16 units: twice the limit never cuts a permitted text.
    QPlainTextEdit* caja = campoDeVariasLineas(
        lineas, lineas + 6, int(std::max<qsizetype>(2 * tope, valor.size())), bloque);
    caja->setPlainText(valor);
    caja->setObjectName(u"pediatria-"_qs + clave);
    caja->setAccessibleName(nombre);
    rotuloDelCampo->setBuddy(caja);
    capa->addWidget(caja);
    cajas_.append(caja);
    connect(caja, &QPlainTextEdit::textChanged, this, [this, caja, clave, tope] {
        QString t = caja->toPlainText();
        if (caracteresVistos(t) > tope) {
            t = primerosCaracteres(t, tope);
            const QSignalBlocker callado(caja);
            caja->setPlainText(t);
            caja->moveCursor(QTextCursor::End);
        }
        textos_.insert(clave, t);
        avisar();
    });
    return bloque;
}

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

    QLabel* rotuloDelCampo = nullptr;
    auto [bloque, capa] = bloquePediatrico(nombre, dentro_, &rotuloDelCampo);
    auto* desplegable = new ListaPediatrica(bloque);
    desplegable->setObjectName(u"pediatria-"_qs + clave);
    desplegable->setAccessibleName(nombre);
    desplegable->setFixedWidth(ancho);
    desplegable->view()->setTextElideMode(Qt::ElideRight);
    for (const OpcionPediatrica& o : *opciones) {
        desplegable->addItem(o.etiqueta, o.clave);
    }
    desplegable->setCurrentIndex(desplegable->findData(elegidos_.value(clave)));
    rotuloDelCampo->setBuddy(desplegable);
    capa->addWidget(desplegable);
    if (!ayuda.isEmpty()) {
        QLabel* nota = notaPequena(ayuda, bloque);
        nota->setObjectName(u"pediatria-"_qs + clave + u"-ayuda"_qs);
        nota->setFixedWidth(ancho);
        nota->setMaximumHeight(2 * nota->fontMetrics().lineSpacing());
        capa->addWidget(nota);
    }
    listas_.append(desplegable);
    connect(desplegable, &QComboBox::activated, this, [this, desplegable, clave](int indice) {
        const QString codigo = desplegable->itemData(indice).toString();
        if (codigo.isEmpty()) {
            elegidos_.remove(clave);
        } else {
            elegidos_.insert(clave, codigo);
        }
        avisar();
    });
    return bloque;
}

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
    const auto dias = fechaNacimiento_ ? diasDeVida(*fechaNacimiento_, fecha_) : std::nullopt;
    medidas->agregar(lista(u"posicion"_qs, u"Talla medida"_qs, 230, ayudaDePosicion(dias)));
    columna->addWidget(medidas);

    columna->addWidget(leyendaPediatrica(u"Al nacer"_qs, dentro_));
    FilaQueSeParte* alNacer = fila();
    alNacer->agregar(corto(u"semanasAlNacer"_qs, u"Edad gestacional"_qs, u"sem"_qs, 210));
    alNacer->agregar(corto(u"pesoAlNacer"_qs, u"Peso"_qs, u"g"_qs));
    alNacer->agregar(corto(u"tallaAlNacer"_qs, u"Talla"_qs, u"cm"_qs));
    columna->addWidget(alNacer);

    curvas_ = cajaPediatrica(u"pediatria-calculado"_qs, "clinico-curvas", dentro_);
    columna->addWidget(curvas_);
    recordatorios_ = cajaPediatrica(u"pediatria-avisos"_qs, "clinico-recordatorios", dentro_);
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

void SeccionPediatrica::armarSoloLectura(QVBoxLayout* columna) {
    resumen_ = new QWidget(dentro_);
    resumen_->setObjectName(u"pediatria-resumen"_qs);
    auto* capa = new QVBoxLayout(resumen_);
    capa->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(resumen_);

    const MapaDeTextos v = valoresActuales();
    for (const TextoPediatrico& t : textosPediatricos()) {
        if (const QString texto = v.value(t.clave); !texto.isEmpty()) {
            columna->addWidget(leyendaPediatrica(t.nombre, dentro_));
            QLabel* valor = seleccionablePediatrico(texto, dentro_);
            valor->setObjectName(u"pediatria-"_qs + t.clave);
            columna->addWidget(valor);
        }
    }
}

MapaDeTextos SeccionPediatrica::valoresActuales() const {
    return valoresPediatricos(textos_, elegidos_);
}

void SeccionPediatrica::avisar() {
    MapaDeTextos v = valoresActuales();
    if (v == avisado_) {
        return;
    }
    avisado_ = std::move(v);
    actualizar();
    if (alCambiar_) {
        alCambiar_(avisado_);
    }
}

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

void SeccionPediatrica::llenarCurvas() {
    QVBoxLayout* capa = lineasNuevasPediatricas(curvas_, lineasDeCurvas_);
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
        const QString nombre =
            etiquetaDe(nombresDeIndicador(), medicion.indicador).value_or(medicion.indicador);
        QLabel* valor = renglonPediatrico(capa, nombre, textoDeMedicion(medicion));
        valor->setObjectName(u"medicion-"_qs + medicion.indicador);
        if (const QString rol = rolDeMedicion(medicion); !rol.isEmpty()) {
            valor->setProperty("rol", rol);
        }
    }
}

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
    recordatorios_->setVisible(!avisos.isEmpty());
}

void SeccionPediatrica::llenarResumen() {
    QVBoxLayout* capa = lineasNuevasPediatricas(resumen_, lineasDeResumen_);
    const QList<LineaDeResumen> resumen =
        resumenPediatrico(avisado_, signos_, fechaNacimiento_.value_or(QString()), sexo_, fecha_);
    for (const LineaDeResumen& linea : resumen) {
        renglonPediatrico(capa, linea.etiqueta, linea.valor)
            ->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

void SeccionPediatrica::setSignos(MapaDeTextos signos) {
    signos_ = std::move(signos);
    actualizar();
}

void SeccionPediatrica::setOcupado(bool ocupado) {
    // Read-only rather than disabled, so the field being typed in keeps the focus.
    for (QLineEdit* linea : std::as_const(lineas_)) {
        linea->setReadOnly(ocupado);
    }
    for (QPlainTextEdit* caja : std::as_const(cajas_)) {
        caja->setReadOnly(ocupado);
    }
    for (QComboBox* desplegable : std::as_const(listas_)) {
        desplegable->setEnabled(!ocupado);
    }
}
