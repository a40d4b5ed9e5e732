/*
 * Builds the labels, buttons, boxes and notices that forms share, mostly as free functions that
 * return a widget already set up and owned by the parent passed in. Labels are made in layers:
 * textoPlano() fixes the plain format, rotulo() adds wrapping and the style sheet's `rol`, and
 * titles, notes and error lines set a font or a state on top. Behaviour that has to go on after
 * the function returns lives in connected lambdas or in small filter objects, each a child of the
 * widget it serves and deleted with it.
 */
#include "presentation/widgets/campos.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <utility>

QLabel* textoPlano(const QString& texto, QWidget* parent) {
    auto* label = new QLabel(texto, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString textoDeBoton(const QString& texto) {
    // Works on a copy, since replace() changes the string in place: "Pan & vino" becomes "Pan &&
    // vino", which the button draws with a single "&".
    return QString(texto).replace(u'&', QStringLiteral("&&"));
}

// An empty text clears the tooltip; wrapped in the paragraph it would no longer be empty.
void ponerAyuda(QWidget* w, const QString& texto) {
    // Escaped inside a paragraph that keeps spaces and line breaks: rich text that says exactly
    // `texto`, whatever it holds.
    w->setToolTip(texto.isEmpty() ? QString()
                                  : QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                        texto.toHtmlEscaped() + QStringLiteral("</p>"));
}

TituloRecortado::TituloRecortado(const QString& texto, QWidget* parent)
    : QLabel(parent), texto_(texto) {
    setTextFormat(Qt::PlainText);
    ponerAyuda(this, texto);
    setMinimumWidth(40);
    // The label takes whatever width the layout gives it, from 40 up. If its text counted, a long
    // title would push its neighbours aside, and each eliding would change the very width it was
    // made for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(texto);
}

void TituloRecortado::setTexto(const QString& texto) {
    // Compared with the full text, not with text(), which may hold the elided form.
    if (texto == texto_) {
        return;
    }
    texto_ = texto;
    ponerAyuda(this, texto);
    setText(fontMetrics().elidedText(texto_, Qt::ElideRight, width()));
}

void TituloRecortado::resizeEvent(QResizeEvent* evento) {
    // Elided anew from the full text each time, so a title cut in a narrow window gets its letters
    // back when the window widens.
    setText(fontMetrics().elidedText(texto_, Qt::ElideRight, width()));
    QLabel::resizeEvent(evento);
}

QLabel* rotulo(const QString& texto, QWidget* parent, const char* rol) {
    QLabel* label = textoPlano(texto, parent);
    label->setWordWrap(true);
    // Without a `rol` the property stays unset, and no rule of the style sheet that asks for one
    // applies.
    if (rol) {
        label->setProperty("rol", QString::fromLatin1(rol));
    }
    return label;
}

namespace {

// Keeps a page's heading out of a phone-wide window as the page follows the window.
class TituloFueraDelTelefono final : public QObject {
public:
    TituloFueraDelTelefono(QLabel* titulo, QWidget* pagina)
        : QObject(titulo), titulo_(titulo), pagina_(pagina) {
        pagina_->installEventFilter(this);
        // Sets the first state; afterwards the page's resizes and shows do. The heading's
        // visibility is therefore decided here, and a hide() from elsewhere lasts only until the
        // next of those events.
        seguir();
    }

protected:
    bool eventFilter(QObject* vigilado, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            seguir();
        }
        return QObject::eventFilter(vigilado, event);
    }

private:
    void seguir() { titulo_->setVisible(!ResponsiveContext::isMobile(pagina_)); }

    QLabel* titulo_;
    // The heading lies inside the page, so the page outlives it.
    QWidget* pagina_;
};

}  // namespace

QLabel* tituloDePagina(const QString& texto, QWidget* pagina, QWidget* parent) {
    auto* label = rotulo(texto, parent);
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::headlineSmall, label->font()));
    // Not kept in a variable because the label owns it. `pagina` is the widget watched and
    // `parent` the one that holds the label; they may differ, as long as the label lies inside the
    // page.
    new TituloFueraDelTelefono(label, pagina);
    return label;
}

QLabel* tituloDeTarjeta(const QString& texto, QWidget* parent) {
    auto* label = rotulo(texto, parent);
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::titleMedium, label->font()));
    return label;
}

namespace {

// Changes the weight alone, so it must come after any call that sets the text style:
// tituloDeSeccion() keeps the title's size this way.
QLabel* enSemiboldDelKit(QLabel* label) {
    QFont semibold = label->font();
    semibold.setWeight(QFont::DemiBold);
    label->setFont(semibold);
    return label;
}

}  // namespace

QLabel* tituloDeSeccion(const QString& texto, QWidget* parent) {
    return enSemiboldDelKit(tituloDeTarjeta(texto, parent));
}

QLabel* etiquetaDeCampo(const QString& texto, QWidget* parent) {
    return enSemiboldDelKit(rotulo(texto, parent));
}

QLabel* notaPequena(const QString& texto, QWidget* parent) {
    auto* label = rotulo(texto, parent, "apagado");
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, label->font()));
    return label;
}

QFrame* lineaDivisoria(QWidget* parent) {
    auto* linea = new QFrame(parent);
    linea->setProperty("rol", QStringLiteral("divisor"));
    return linea;
}

QProgressBar* giroEnBoton(QPushButton* boton, QSize tamano) {
    // The button must not have a layout yet, as a widget takes only one.
    auto* dentro = new QHBoxLayout(boton);
    dentro->setContentsMargins(18, 0, 0, 0);
    auto* girando = new QProgressBar(boton);
    // An equal minimum and maximum of 0 makes the bar a busy indicator with no progress to report.
    girando->setRange(0, 0);
    girando->setTextVisible(false);
    girando->setFixedSize(tamano);
    girando->hide();
    dentro->addWidget(girando, 0, Qt::AlignVCenter);
    dentro->addStretch();
    return girando;
}

QLabel* lineaDeError(QWidget* parent) {
    auto* label = rotulo(QString(), parent, "error");
    label->hide();
    return label;
}

void mostrarError(QLabel* linea, QWidget* campo, const std::optional<QString>& error) {
    linea->setText(error.value_or(QString()));
    // Visibility follows whether there is an error, not its text: an empty but present string
    // still shows the line and marks the field.
    linea->setVisible(error.has_value());
    campo->setProperty("error", error.has_value());
    // A changed property does not restyle a widget that is already polished; taking the style off
    // and putting it on again makes the style sheet's rules for `error` be matched anew.
    campo->style()->unpolish(campo);
    campo->style()->polish(campo);
}

QToolButton* botonDeIcono(Icono glifo, const QString& ayuda, const QString& clave, QWidget* parent,
                          const QColor& tinta) {
    auto* boton = new QToolButton(parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("text"));
    // The default QColor() is invalid, which is how a caller asks for the primary colour.
    boton->setIcon(icono(glifo, tinta.isValid() ? tinta : AppTheme::of(parent).primary));
    boton->setIconSize(QSize(22, 22));
    boton->setAccessibleName(ayuda);
    ponerAyuda(boton, ayuda);
    return boton;
}

QAction* ojoDeSecreto(QLineEdit* campo, const QString& clave) {
    const QColor tinta = AppTheme::of(campo).onSurfaceVariant;
    campo->setEchoMode(QLineEdit::Password);
    QAction* ojo = campo->addAction(icono(Icono::ojo, tinta), QLineEdit::TrailingPosition);
    ojo->setObjectName(clave);
    ojo->setToolTip(QStringLiteral("Mostrar"));
    QObject::connect(ojo, &QAction::triggered, campo, [campo, ojo, tinta] {
        // The field's echo mode is the only state, read before it is switched. From Password the
        // text is shown, the eye becomes the crossed-out one and the tooltip offers to hide; from
        // Normal all three go back.
        const bool oculta = campo->echoMode() == QLineEdit::Password;
        campo->setEchoMode(oculta ? QLineEdit::Normal : QLineEdit::Password);
        ojo->setIcon(icono(oculta ? Icono::ojoTachado : Icono::ojo, tinta));
        ojo->setToolTip(oculta ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
    });
    return ojo;
}

namespace {

// Runs `alCambiar` whenever the watched widget changes width: a plain-text box wraps anew
// then without saying that its document grew.
class AlCambiarDeAncho final : public QObject {
public:
    AlCambiarDeAncho(QWidget* vigilado, std::function<void()> alCambiar)
        : QObject(vigilado), alCambiar_(std::move(alCambiar)) {
        vigilado->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* vigilado, QEvent* event) override {
        // Only the width counts. The callback ends up setting the box's height, and answering that
        // resize too would make it set off itself.
        if (event->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(event)->oldSize().width() !=
                static_cast<QResizeEvent*>(event)->size().width()) {
            alCambiar_();
        }
        return QObject::eventFilter(vigilado, event);
    }

private:
    std::function<void()> alCambiar_;
};

}  // namespace

QPushButton* renglonPulsable(const QString& clave, QWidget* parent) {
    auto* fila = new QPushButton(parent);
    fila->setObjectName(clave);
    fila->setProperty("variante", QStringLiteral("text"));
    fila->setProperty("indice", true);
    fila->setProperty("compacto", true);
    fila->setMinimumHeight(36);
    // A button keeps its own height otherwise.
    fila->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return fila;
}

QPlainTextEdit* campoDeVariasLineas(int minLineas, int maxLineas, int maxCaracteres,
                                    QWidget* parent) {
    auto* campo = new QPlainTextEdit(parent);
    campo->setTabChangesFocus(true);
    // Fits the height to the text; it runs after each edit, when the layout reports a new document
    // size and after a change of width. With limits of 2 and 5, one line gives a height of 2, and
    // seven give 5 with the scroll bar allowed.
    const auto medir = [campo, minLineas, maxLineas] {
        // The plain-text layout measures the document in lines.
        const int lineas =
            std::clamp(int(campo->document()->size().height()), minLineas, maxLineas);
        // The style sheet's border and padding make the frame.
        campo->ensurePolished();
        // Three lines with a spacing of 16, a document margin of 4 and a frame of 1 make 48 + 8 +
        // 2 = 58 pixels.
        const int alto = lineas * campo->fontMetrics().lineSpacing() +
                         int(2 * campo->document()->documentMargin()) + 2 * campo->frameWidth();
        campo->setFixedHeight(alto);
        campo->setVerticalScrollBarPolicy(int(campo->document()->size().height()) > maxLineas
                                              ? Qt::ScrollBarAsNeeded
                                              : Qt::ScrollBarAlwaysOff);
    };
    QObject::connect(campo, &QPlainTextEdit::textChanged, campo, [campo, maxCaracteres, medir] {
        const QString texto = campo->toPlainText();
        if (texto.size() > maxCaracteres) {
            // setPlainText() would emit textChanged again from inside its own handler. Slots
            // connected later, such as the counter's, still hear of the original edit and by then
            // read the text already cut.
            const QSignalBlocker callado(campo);
            campo->setPlainText(texto.left(maxCaracteres));
            // Replacing the text sends the cursor to the start, where further typing would go in
            // front.
            campo->moveCursor(QTextCursor::End);
        }
        medir();
    });
    QObject::connect(campo->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::documentSizeChanged, campo, medir);
    // The new wrapping is laid out once the resize is done.
    new AlCambiarDeAncho(campo, [campo, medir] { QTimer::singleShot(0, campo, medir); });
    medir();
    return campo;
}

QLabel* contadorDeCaracteres(QPlainTextEdit* campo, int maxCaracteres, QWidget* parent) {
    const auto texto = [campo, maxCaracteres] {
        // Counts UTF-16 units, as the cut in campoDeVariasLineas() does, so with the same maximum
        // the counter shows it exactly when the box is full.
        return QString::number(campo->toPlainText().size()) + u'/' + QString::number(maxCaracteres);
    };
    QLabel* contador = notaPequena(texto(), parent);
    contador->setWordWrap(false);
    contador->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // With the label as context the connection ends when the label is deleted; `campo` is the
    // sender, so it exists whenever the lambda runs.
    QObject::connect(campo, &QPlainTextEdit::textChanged, contador,
                     [contador, texto] { contador->setText(texto()); });
    return contador;
}

namespace {

// A muted unit inside the field, at its end or its start, with the text kept clear of it.
void ponerUnidad(QLineEdit* campo, const QString& unidad, bool alFinal) {
    QLabel* texto = textoPlano(unidad, campo);
    texto->setProperty("rol", QStringLiteral("apagado"));
    // This layout belongs to the field, so a field takes one unit, a prefix or a suffix, and must
    // not already have a layout of its own.
    auto* fila = new QHBoxLayout(campo);
    fila->setContentsMargins(alFinal ? 0 : 14, 0, alFinal ? 12 : 0, 0);
    if (alFinal) {
        fila->addStretch();
    }
    fila->addWidget(texto, 0, Qt::AlignVCenter);
    if (!alFinal) {
        fila->addStretch();
    }
    const QMargins margenes = campo->textMargins();
    const int ancho = texto->sizeHint().width();
    // Only the unit's side is replaced, the other margins stay. A suffix 30 wide reserves 38 on
    // the right, and a prefix 12 wide reserves 14 on the left.
    campo->setTextMargins(alFinal ? margenes.left() : ancho + 2, margenes.top(),
                          alFinal ? ancho + 8 : margenes.right(), margenes.bottom());
}

}  // namespace

void ponerSufijo(QLineEdit* campo, const QString& sufijo) {
    ponerUnidad(campo, sufijo, true);
}

void ponerPrefijo(QLineEdit* campo, const QString& prefijo) {
    ponerUnidad(campo, prefijo, false);
}

namespace {

// Drops what `admitido_` refuses and cuts at the limit; what is left is always acceptable.
class FiltroDeCaracteres final : public QValidator {
public:
    FiltroDeCaracteres(std::function<bool(QChar)> admitido, int maximo, QObject* parent)
        : QValidator(parent), admitido_(std::move(admitido)), maximo_(maximo) {}

    // Edits the text through the reference and accepts it, so a paste with some bad characters is
    // cleaned instead of refused. The cursor moves back by the characters dropped before it: with
    // digits admitted and a limit of 3, "1a2b34" with the cursor at 4 becomes "123" with the
    // cursor at 2.
    State validate(QString& texto, int& cursor) const override {
        QString limpio;
        int nuevoCursor = 0;
        for (int i = 0; i < texto.size(); ++i) {
            if (admitido_(texto.at(i)) && limpio.size() < maximo_) {
                limpio.append(texto.at(i));
                nuevoCursor += i < cursor;
            }
        }
        texto = limpio;
        cursor = nuevoCursor;
        return Acceptable;
    }

private:
    std::function<bool(QChar)> admitido_;
    int maximo_;
};

}  // namespace

void soloCaracteres(QLineEdit* campo, std::function<bool(QChar)> admitido, int maxCaracteres) {
    // The filter alone keeps the limit: the field's own maximum would cut before the dropping,
    // so a stored " #1D5FA8" would lose its last digit to the blank.
    campo->setValidator(new FiltroDeCaracteres(std::move(admitido), maxCaracteres, campo));
    // What the field held before goes through the filter too.
    const QString antes = campo->text();
    // Setting the text the field already holds is no change and would not reach the validator, so
    // it is emptied first. Listeners already connected to textChanged hear both steps.
    campo->clear();
    campo->setText(antes);
}

namespace {

QFrame* avisoAmbarConGlifo(const QString& texto, const QString& clave, QWidget* parent,
                           bool enAmbar, Icono glifo) {
    auto* aviso = new QFrame(parent);
    aviso->setObjectName(clave);
    aviso->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* fila = new QHBoxLayout(aviso);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(10);
    auto* glifoVisto = new QLabel(aviso);
    glifoVisto->setPixmap(icono(glifo, QColor::fromRgba(AppColors::kAmbar)).pixmap(20, 20));
    fila->addWidget(glifoVisto, 0, Qt::AlignTop);
    // The stretch gives the text all the width the glyph leaves, and it wraps within that.
    fila->addWidget(rotulo(texto, aviso, enAmbar ? "aviso-ambar" : nullptr), 1);
    return aviso;
}

}  // namespace

QFrame* avisoAmbar(const QString& texto, const QString& clave, QWidget* parent, bool enAmbar) {
    return avisoAmbarConGlifo(texto, clave, parent, enAmbar, Icono::informacion);
}

// Icono is a scoped enum and does not convert to bool, so a glyph as the last argument can only
// choose this overload.
QFrame* avisoAmbar(const QString& texto, const QString& clave, QWidget* parent, Icono glifo) {
    return avisoAmbarConGlifo(texto, clave, parent, true, glifo);
}

CajaDeError::CajaDeError(QWidget* parent) : QFrame(parent), texto_(rotulo(QString(), this)) {
    setProperty("rol", QStringLiteral("caja-error"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(10);
    auto* signo = new QLabel(this);
    signo->setPixmap(icono(Icono::errorContorno, AppTheme::of(parent).error).pixmap(20, 20));
    fila->addWidget(signo, 0, Qt::AlignTop);
    fila->addWidget(texto_, 1);
    hide();
}

void CajaDeError::setTexto(const std::optional<QString>& texto) {
    texto_->setText(texto.value_or(QString()));
    // As in mostrarError(), presence decides: no value hides the box, while an empty string shows
    // it with the icon alone.
    setVisible(texto.has_value());
}

QString CajaDeError::texto() const {
    return texto_->text();
}

QPixmap circuloTenido(const QWidget* w, int lado,
                      const std::function<void(QPainter&, const QRectF&)>& dentro,
                      const std::optional<QColor>& relleno) {
    const AppTheme& tema = AppTheme::of(w);
    const qreal escala = w->devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: a `lado` of 40 at a ratio of 1.5 gives a
    // pixmap of 60 by 60 on which the painter still draws from 0 to 40. The ratio has to be set
    // before the painter is opened.
    QPixmap lienzo(QSize(lado, lado) * escala);
    lienzo.setDevicePixelRatio(escala);
    // A new pixmap's content is undefined, and the corners outside the circle are never painted.
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(relleno.value_or(conOpacidad(tema.primary, 0.14)));
    const QRectF caja(0, 0, lado, lado);
    p.drawEllipse(caja);
    // The callback gets the painter as the circle left it, with no pen and the circle's brush, so
    // it must set a pen before it draws text.
    dentro(p, caja);
    return lienzo;
}
