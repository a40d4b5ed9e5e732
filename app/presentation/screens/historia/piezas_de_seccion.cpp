/*
 * Supplies the small builders that consultation sections are put together from: counting and
 * cutting text by whole characters, framing a section, and laying labels, fields and read-only
 * lines into it. A block is made first, then a field is put in it, then its error line, since each
 * is appended to the same column and the order of calls is the order on screen. Widgets get the
 * parent they are given, and the returned structs are only handles to them. The one state kept is
 * the limit, held by the validator or by the text box's handler.
 */
#include "presentation/screens/historia/piezas_de_seccion.h"

#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

// toUcs4() gives one element per code point, so "a", an emoji and "b" make 3 here though
// texto.size() is 4. A combining mark is a code point too and counts on its own.
qsizetype caracteresVistos(const QString& texto) {
    return texto.toUcs4().size();
}

// For "a", an emoji and "b" with `tope` 2, `unidades` goes 0, 1, 3 and left(3) keeps the pair
// whole. A shorter text ends the loop early and comes back entire; a `tope` of 0 gives an empty
// string.
QString primerosCaracteres(const QString& texto, qsizetype tope) {
    qsizetype unidades = 0;
    for (qsizetype vistos = 0; vistos < tope && unidades < texto.size(); ++vistos) {
        // A lone surrogate steps by one unit, just as toUcs4() makes one element of it. The bound
        // is tested before at() looks one unit further.
        const bool par = texto.at(unidades).isHighSurrogate() && unidades + 1 < texto.size() &&
                         texto.at(unidades + 1).isLowSurrogate();
        unidades += par ? 2 : 1;
    }
    return texto.left(unidades);
}

namespace {

class TopeEnCaracteres final : public QValidator {
public:
    TopeEnCaracteres(qsizetype tope, QObject* parent) : QValidator(parent), tope_(tope) {}

    // The cut is made in place through the reference and then accepted; answering Invalid would
    // make the line refuse a long paste outright instead of keeping its beginning.
    State validate(QString& texto, int& cursor) const override {
        if (caracteresVistos(texto) > tope_) {
            texto = primerosCaracteres(texto, tope_);
            // After a cut the cursor could stand past the new end.
            cursor = std::min(cursor, int(texto.size()));
        }
        return Acceptable;
    }

private:
    qsizetype tope_;
};

}  // namespace

void cortarEnCaracteres(QLineEdit* linea, qsizetype tope) {
    // setValidator() takes no ownership, so the line is also made the validator's parent and
    // destroys it with itself.
    linea->setValidator(new TopeEnCaracteres(tope, linea));
}

QPlainTextEdit* cajaConTope(int minLineas, int maxLineas, qsizetype tope, QWidget* parent) {
    // The kit's own cut counts UTF-16 units: at twice the limit it never bites before this one.
    QPlainTextEdit* caja = campoDeVariasLineas(minLineas, maxLineas, int(2 * tope), parent);
    // Slots run in the order they were connected, so this one, connected before the box is handed
    // out, runs ahead of the caller's.
    QObject::connect(caja, &QPlainTextEdit::textChanged, caja, [caja, tope] {
        const QString texto = caja->toPlainText();
        if (caracteresVistos(texto) > tope) {
            // Unblocked, setPlainText() would emit textChanged again from inside this handler.
            const QSignalBlocker callado(caja);
            caja->setPlainText(primerosCaracteres(texto, tope));
            // setPlainText() puts the cursor back at the start.
            caja->moveCursor(QTextCursor::End);
        }
    });
    return caja;
}

CuerpoDeSeccion cuerpoDeSeccion(QWidget* seccion, const QString& titulo, Icono glifo,
                                const QString& clave, bool editable) {
    CuerpoDeSeccion cuerpo;
    // The layout is installed on `seccion` itself, so `seccion` must not have one yet.
    cuerpo.raiz = new QVBoxLayout(seccion);
    cuerpo.raiz->setContentsMargins(0, 0, 0, 0);
    if (editable) {
        const CuerpoDeTarjeta tarjeta = cuerpoDeTarjeta(titulo, glifo);
        tarjeta.columna->setSpacing(12);
        cuerpo.dentro = tarjeta.dentro;
        cuerpo.columna = tarjeta.columna;
        cuerpo.raiz->addWidget(tarjeta.tarjeta(clave, seccion));
    } else {
        cuerpo.dentro = new QWidget(seccion);
        cuerpo.columna = new QVBoxLayout(cuerpo.dentro);
        cuerpo.columna->setContentsMargins(0, 0, 0, 0);
        cuerpo.columna->setSpacing(8);
        cuerpo.columna->addWidget(tituloDeSeccion(titulo, cuerpo.dentro));
        cuerpo.raiz->addWidget(cuerpo.dentro);
    }
    return cuerpo;
}

QFrame* cajaDeSeccion(const QString& clave, const QString& rol, QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(clave);
    caja->setProperty("rol", rol);
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(14, 12, 14, 12);
    return caja;
}

BloqueDeCampo bloqueDeCampo(const QString& etiqueta, QWidget* parent, bool enUnaLinea) {
    BloqueDeCampo b;
    b.bloque = new QWidget(parent);
    b.capa = new QVBoxLayout(b.bloque);
    b.capa->setContentsMargins(0, 0, 0, 0);
    b.capa->setSpacing(6);
    b.etiqueta = etiquetaDeCampo(etiqueta, b.bloque);
    if (enUnaLinea) {
        b.etiqueta->setWordWrap(false);
    }
    // The name is the same in all blocks, so a label has to be looked up from its own `bloque`.
    b.etiqueta->setObjectName(QStringLiteral("etiqueta"));
    b.capa->addWidget(b.etiqueta);
    return b;
}

void ponerEnBloque(const BloqueDeCampo& bloque, QWidget* campo, const QString& clave,
                   const QString& nombre, int ancho) {
    campo->setObjectName(clave);
    campo->setAccessibleName(nombre);
    if (ancho > 0) {
        campo->setFixedWidth(ancho);
    }
    bloque.etiqueta->setBuddy(campo);
    bloque.capa->addWidget(campo);
}

QLineEdit* lineaCorta(const BloqueDeCampo& bloque, const QString& clave, const QString& nombre,
                      int ancho, const QString& unidad) {
    auto* linea = new QLineEdit(bloque.bloque);
    ponerEnBloque(bloque, linea, clave, nombre, ancho);
    if (!unidad.isEmpty()) {
        ponerSufijo(linea, unidad);
    }
    return linea;
}

QLabel* errorDeBloque(const BloqueDeCampo& bloque, const QString& clave, int ancho) {
    QLabel* error = lineaDeError(bloque.bloque);
    error->setObjectName(clave + QStringLiteral("-error"));
    error->setWordWrap(true);
    if (ancho > 0) {
        error->setFixedWidth(ancho);
    }
    bloque.capa->addWidget(error);
    return error;
}

CampoConError campoConError(const QString& etiqueta, const QString& clave, int ancho,
                            const QString& unidad, QWidget* parent) {
    const BloqueDeCampo b = bloqueDeCampo(etiqueta, parent);
    QLineEdit* linea = lineaCorta(b, clave, etiqueta, ancho, unidad);
    return {b.bloque, linea, errorDeBloque(b, clave, ancho)};
}

QLabel* textoSeleccionable(const QString& texto, QWidget* parent) {
    QLabel* label = rotulo(texto, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void textoBajoSuRotulo(QVBoxLayout* columna, const MapaDeTextos& valores, const QString& clave,
                       const QString& nombre, const QString& prefijo) {
    // The test is on the key, not on the text: a key held with an empty text still gets its label.
    if (!valores.contains(clave)) {
        return;
    }
    QWidget* parent = columna->parentWidget();
    columna->addWidget(etiquetaDeCampo(nombre, parent));
    QLabel* texto = textoSeleccionable(valores.value(clave), parent);
    texto->setObjectName(prefijo + clave);
    columna->addWidget(texto);
}

QLabel* etiquetaDeRenglon(const QString& etiqueta, QWidget* parent) {
    QLabel* label = etiquetaDeCampo(etiqueta + QStringLiteral(": "), parent);
    label->setWordWrap(false);
    return label;
}

void ponerRenglon(QVBoxLayout* capa, QLabel* etiqueta, QLabel* valor) {
    auto* renglon = new QHBoxLayout;
    // The gap between the two comes from the ": " that etiquetaDeRenglon appends.
    renglon->setSpacing(0);
    renglon->addWidget(etiqueta, 0, Qt::AlignTop);
    renglon->addWidget(valor, 1, Qt::AlignTop);
    capa->addLayout(renglon);
}

QWidget* lineasDeResumen(const QList<LineaDeResumen>& lineas, bool seleccionables,
                         QWidget* parent) {
    auto* caja = new QWidget(parent);
    auto* capa = new QVBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);
    for (const LineaDeResumen& linea : lineas) {
        QLabel* etiqueta = etiquetaDeRenglon(linea.etiqueta, caja);
        QLabel* valor =
            seleccionables ? textoSeleccionable(linea.valor, caja) : rotulo(linea.valor, caja);
        ponerRenglon(capa, etiqueta, valor);
    }
    return caja;
}

// A call with false makes all the listed fields editable and enabled whatever they were before, so
// one locked for another reason has to be locked again afterwards.
void ocuparCampos(bool ocupado, const QList<QLineEdit*>& lineas,
                  const QList<QPlainTextEdit*>& cajas, const QList<QComboBox*>& listas,
                  const QList<QPushButton*>& botones) {
    for (QLineEdit* linea : lineas) {
        if (linea) {
            linea->setReadOnly(ocupado);
        }
    }
    for (QPlainTextEdit* caja : cajas) {
        if (caja) {
            caja->setReadOnly(ocupado);
        }
    }
    for (QComboBox* lista : listas) {
        if (lista) {
            lista->setEnabled(!ocupado);
        }
    }
    for (QPushButton* boton : botones) {
        if (boton) {
            boton->setEnabled(!ocupado);
        }
    }
}
