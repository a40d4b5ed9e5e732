#pragma once

#include "core/nutricion/nutricion.h"  // LineaDeResumen, MapaDeTextos

#include <QList>
#include <QString>
#include <QtGlobal>

enum class Icono;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the specialty and nutrition sections of a consultation build the same way: their frame,
// their labelled fields, their limits in characters, their read-only lines and their busy state.

// Characters as the user sees them: a character outside the basic plane (an emoji) is one.
qsizetype caracteresVistos(const QString& texto);
// The first `tope` characters of `texto`, counted as caracteresVistos counts them; a surrogate
// pair is never split.
QString primerosCaracteres(const QString& texto, qsizetype tope);

// Lets `linea` hold at most `tope` characters as the user sees them: what is typed or pasted
// past them is cut. setText() is not validated, so a stored text is shown whole.
void cortarEnCaracteres(QLineEdit* linea, qsizetype tope);
// A text box that grows from `minLineas` to `maxLineas` lines and holds at most `tope`
// characters as the user sees them: what is typed or pasted past them is cut, the cursor left
// at the end, before any other handler of its change reads it.
QPlainTextEdit* cajaConTope(int minLineas, int maxLineas, qsizetype tope, QWidget* parent);

// The body of a section: editable, inside a card named `clave` whose title `titulo` follows
// `glifo`; read-only, under a plain heading `titulo`. `raiz` is the section's own layout.
struct CuerpoDeSeccion {
    QVBoxLayout* raiz = nullptr;
    QWidget* dentro = nullptr;
    QVBoxLayout* columna = nullptr;
};
CuerpoDeSeccion cuerpoDeSeccion(QWidget* seccion, const QString& titulo, Icono glifo,
                                const QString& clave, bool editable);

// A box named `clave` with the style sheet's `rol`, over a column with the boxes' padding.
QFrame* cajaDeSeccion(const QString& clave, const QString& rol, QWidget* parent);

// A field's label ("etiqueta") over it, in a column without margins. `enUnaLinea` keeps the
// label to one line, as the short fields' labels are.
struct BloqueDeCampo {
    QWidget* bloque = nullptr;
    QVBoxLayout* capa = nullptr;
    QLabel* etiqueta = nullptr;
};
BloqueDeCampo bloqueDeCampo(const QString& etiqueta, QWidget* parent, bool enUnaLinea = true);
// Puts `campo` under the block's label, its buddy: named `clave`, `nombre` as its accessible
// name, and `ancho` pixels wide when given.
void ponerEnBloque(const BloqueDeCampo& bloque, QWidget* campo, const QString& clave,
                   const QString& nombre, int ancho = 0);
// A line field put in `bloque` as ponerEnBloque puts it, `unidad` at its end when given.
QLineEdit* lineaCorta(const BloqueDeCampo& bloque, const QString& clave, const QString& nombre,
                      int ancho, const QString& unidad = {});

// A line field in a block of its own (lineaCorta) with its message line under it, named `clave`
// + "-error" and as wide as the field (`ancho` 0: the block's width).
struct CampoConError {
    QWidget* bloque = nullptr;
    QLineEdit* linea = nullptr;
    QLabel* error = nullptr;
};
CampoConError campoConError(const QString& etiqueta, const QString& clave, int ancho,
                            const QString& unidad, QWidget* parent);
// The message line `clave` + "-error" at the end of `bloque`, hidden until it has a message.
QLabel* errorDeBloque(const BloqueDeCampo& bloque, const QString& clave, int ancho = 0);

// A read-only text that can be selected and copied.
QLabel* textoSeleccionable(const QString& texto, QWidget* parent);
// When `valores` holds `clave`: `nombre` as a field's label, then that text selectable under it
// and named `prefijo` + `clave`, both added to `columna`.
void textoBajoSuRotulo(QVBoxLayout* columna, const MapaDeTextos& valores, const QString& clave,
                       const QString& nombre, const QString& prefijo);

// "Etiqueta: " as a field's label on one line, for ponerRenglon.
QLabel* etiquetaDeRenglon(const QString& etiqueta, QWidget* parent);
// `etiqueta`, then `valor` taking the rest of the row, both at its top, as a row of `capa`.
void ponerRenglon(QVBoxLayout* capa, QLabel* etiqueta, QLabel* valor);
// The lines of a summary in a column without margins: each etiquetaDeRenglon with its value,
// selectable with `seleccionables`.
QWidget* lineasDeResumen(const QList<LineaDeResumen>& lineas, bool seleccionables, QWidget* parent);

// A section takes no input while the editor is busy: its text fields go read-only rather than
// disabled, so the one being typed in keeps the focus; its drop-downs and buttons are disabled.
// Null entries are passed over.
void ocuparCampos(bool ocupado, const QList<QLineEdit*>& lineas,
                  const QList<QPlainTextEdit*>& cajas, const QList<QComboBox*>& listas = {},
                  const QList<QPushButton*>& botones = {});
