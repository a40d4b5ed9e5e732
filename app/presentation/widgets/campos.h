#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

enum class Icono;

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QPixmap;
class QRectF;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

// The pieces of a form that every screen writes the same way.

// A label that shows `texto` as it is, never as markup: a QLabel left to guess would render a
// name such as "<img src=file:…>" from the server or the user. Every label with text is one of
// these (or rotulo()); rich text only where the program writes the markup itself.
QLabel* textoPlano(const QString& texto = QString(), QWidget* parent = nullptr);

// Sets `texto` as the tooltip of `w`, shown as it is: a tooltip also guesses rich text.
void ponerAyuda(QWidget* w, const QString& texto);

// `texto` for a button's label as it is: a "&" stays a character, not a shortcut mark.
QString textoDeBoton(const QString& texto);

// A wrapping textoPlano(), with the style sheet's `rol` when given ("apagado", "error").
QLabel* rotulo(const QString& texto, QWidget* parent, const char* rol = nullptr);

// A card's title, in the title style.
QLabel* tituloDeTarjeta(const QString& texto, QWidget* parent);

// A form's section title ("Dónde"): the title style, semibold.
QLabel* tituloDeSeccion(const QString& texto, QWidget* parent);

// The label above a field: the body text, semibold.
QLabel* etiquetaDeCampo(const QString& texto, QWidget* parent);

// A page's heading in the headline style, hidden while `pagina` stands in a phone-wide window,
// where the frame's bar already names the page.
QLabel* tituloDePagina(const QString& texto, QWidget* pagina, QWidget* parent);

// A small muted note.
QLabel* notaPequena(const QString& texto, QWidget* parent);

// A thin line between the parts of a card or a sheet (the style sheet's "divisor").
QFrame* lineaDivisoria(QWidget* parent);

// A circle of `lado` pixels on a light tint of the primary colour (or filled with `relleno`),
// at the device pixel ratio of `w`, with what `dentro` paints over it (initials, a glyph) in
// the circle's box.
QPixmap circuloTenido(const QWidget* w, int lado,
                      const std::function<void(QPainter&, const QRectF&)>& dentro,
                      const std::optional<QColor>& relleno = std::nullopt);

// A small spinner at the start of `boton`, hidden: the button shows it while its work runs.
QProgressBar* giroEnBoton(QPushButton* boton, QSize tamano = QSize(24, 4));

// The message line under a field, hidden until it has a message.
QLabel* lineaDeError(QWidget* parent);

// Shows `error` in `linea` (hides it without one) and marks `campo` (a line or a text box)
// with it.
void mostrarError(QLabel* linea, QWidget* campo, const std::optional<QString>& error);

// A flat button that shows `glifo` (22 px, in the primary colour unless `tinta` is given),
// named `clave`, with `ayuda` as its tooltip and accessible name.
QToolButton* botonDeIcono(Icono glifo, const QString& ayuda, const QString& clave,
                          QWidget* parent, const QColor& tinta = QColor());

// A row that answers a tap as a whole: a flat button named `clave`, as tall as the layout the
// caller puts inside it. Labels inside should let the mouse through.
QPushButton* renglonPulsable(const QString& clave, QWidget* parent);

// Hides what is typed in `campo` and puts an eye button named `clave` at its end that shows it
// and hides it again (a crossed-out eye while it shows).
QAction* ojoDeSecreto(QLineEdit* campo, const QString& clave);

// A plain-text box that grows with its text from `minLineas` to `maxLineas` lines and takes
// at most `maxCaracteres` characters (what is typed or pasted past them is cut).
QPlainTextEdit* campoDeVariasLineas(int minLineas, int maxLineas, int maxCaracteres,
                                    QWidget* parent);

// A small muted "n/max" aligned to the end that follows what `campo` holds, every character
// counted (spaces too).
QLabel* contadorDeCaracteres(QPlainTextEdit* campo, int maxCaracteres, QWidget* parent);

// A muted `sufijo` ("días") at the end of `campo`, inside its frame; typing never runs under it.
void ponerSufijo(QLineEdit* campo, const QString& sufijo);
// The same at the start ("$ ").
void ponerPrefijo(QLineEdit* campo, const QString& prefijo);

// Lets `campo` hold at most `maxCaracteres` characters that `admitido` accepts: typed or pasted
// characters outside them are dropped, the rest kept.
void soloCaracteres(QLineEdit* campo, std::function<bool(QChar)> admitido, int maxCaracteres);

// A notice on the amber tint (the style sheet's "caja-ambar") named `clave`: the amber info
// glyph, then `texto` wrapping beside it, in the amber too with `enAmbar`.
QFrame* avisoAmbar(const QString& texto, const QString& clave, QWidget* parent,
                   bool enAmbar = false);
// The same led by `glifo` in the amber, its text in the amber.
QFrame* avisoAmbar(const QString& texto, const QString& clave, QWidget* parent, Icono glifo);

// A title in plain text that keeps its full text for the tooltip and elides it to the width
// it gets.
class TituloRecortado : public QLabel {
    Q_OBJECT
public:
    TituloRecortado(const QString& texto, QWidget* parent);
    const QString& completo() const { return texto_; }
    void setTexto(const QString& texto);

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    QString texto_;
};

// A failure reported in a box on the error container colour, with the error icon; hidden
// without a text.
class CajaDeError : public QFrame {
    Q_OBJECT
public:
    explicit CajaDeError(QWidget* parent = nullptr);

    void setTexto(const std::optional<QString>& texto);
    QString texto() const;

private:
    QLabel* texto_;
};
