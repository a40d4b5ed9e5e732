/*
 * Cuts text to a number of lines with an ellipsis, for a label and for a push button. The label
 * keeps the whole text apart from the one it shows, and works out the shown one again on each
 * resize or new text; its height is computed from the same cut. The button keeps no second text:
 * it shortens a copy while painting.
 */
#include "presentation/widgets/texto_recortado.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

TextoRecortado::TextoRecortado(const QString& texto, int lineas, QWidget* parent)
    : QLabel(parent), completo_(texto), lineas_(std::max(1, lineas)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(lineas_ > 1);
    // The layout disregards the label's preferred width, so a long text cannot widen its row; the
    // width given decides the cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(completo_);
}

void TextoRecortado::setTexto(const QString& texto) {
    completo_ = texto;
    ajustar();
    // The new text may need another number of lines even when the width stays the same.
    updateGeometry();
}

LineasRecortadas recortarALineas(const QString& texto, const QFont& fuente, int ancho,
                                 int lineas) {
    const QFontMetrics medidas(fuente);
    ancho = std::max(ancho, 1);
    lineas = std::max(1, lineas);
    // Line breaks of the text count as lines; the single-line form shows them as blanks.
    QString plano = texto;
    if (lineas == 1) {
        plano.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString corto = medidas.elidedText(plano, Qt::ElideRight, ancho);
        return {{corto}, corto != plano};
    }
    // QTextLayout does not break at a newline character, but it does at a line separator. The swap
    // is one character for one, so positions in the text stay valid.
    plano.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout capa(plano, fuente);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    capa.setTextOption(opcion);
    capa.beginLayout();
    LineasRecortadas hecho;
    while (true) {
        QTextLine linea = capa.createLine();
        if (!linea.isValid()) {
            break;
        }
        linea.setLineWidth(ancho);
        // With a limit of 3, two rows are taken as the layout breaks them; once `filas` holds 2,
        // the third receives all that is left and is elided as a single line.
        if (hecho.filas.size() == lineas - 1) {
            // The last line takes the rest of the text, cut to the width.
            const QString resto = plano.mid(linea.textStart()).replace(QChar::LineSeparator,
                                                                       QLatin1Char(' '));
            const QString corto = medidas.elidedText(resto, Qt::ElideRight, ancho);
            hecho.cortado =
                corto != resto || linea.textStart() + linea.textLength() < plano.size();
            hecho.filas << (hecho.cortado ? corto : resto);
            break;
        }
        hecho.filas << plano.mid(linea.textStart(), linea.textLength()).trimmed();
    }
    capa.endLayout();
    return hecho;
}

QString TextoRecortado::ajustado(int ancho) const {
    const LineasRecortadas hecho = recortarALineas(completo_, font(), ancho, lineas_);
    if (lineas_ == 1) {
        return hecho.filas.value(0);
    }
    // An uncut text is given back whole and the label wraps it by itself, which keeps
    // `recortado()` false. A cut one carries its line breaks fixed, so that the ellipsis stays at
    // the end of the last row.
    return hecho.cortado ? hecho.filas.join(QLatin1Char('\n')) : completo_;
}

void TextoRecortado::ajustar() {
    const QString visible = ajustado(contentsRect().width());
    // A resize that cuts at the same place sets nothing, and so asks for no further layout.
    if (visible != text()) {
        setText(visible);
    }
}

QSize TextoRecortado::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

// Measures the text as it would be cut at `ancho`, not the one now shown. The box is very tall so
// that it does not limit the result; the cap does: 3 lines with a spacing of 18 give at most 54,
// plus the margins.
int TextoRecortado::heightForWidth(int ancho) const {
    const QFontMetrics medidas(font());
    const QRect caja = medidas.boundingRect(QRect(0, 0, std::max(ancho, 1), 100000),
                                            int(Qt::TextWordWrap), ajustado(ancho));
    const QMargins m = contentsMargins();
    return std::min(caja.height(), medidas.lineSpacing() * lineas_) + m.top() + m.bottom();
}

void TextoRecortado::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ajustar();
}

QSize BotonRecortado::minimumSizeHint() const {
    return {0, QPushButton::minimumSizeHint().height()};
}

void BotonRecortado::paintEvent(QPaintEvent*) {
    QStylePainter pintor(this);
    QStyleOptionButton opcion;
    initStyleOption(&opcion);
    int ancho = style()->subElementRect(QStyle::SE_PushButtonContents, &opcion, this).width();
    if (!opcion.icon.isNull()) {
        // The icon and a gap of 4 share the contents' width: from 100 pixels, an icon of 16 leaves
        // 80 for the text.
        ancho -= opcion.iconSize.width() + 4;
    }
    // Just the style option is changed, so `text()` stays whole. The mnemonic flag keeps the "&"
    // of a shortcut from being measured as a letter.
    opcion.text = opcion.fontMetrics.elidedText(text(), Qt::ElideRight, std::max(ancho, 0),
                                                Qt::TextShowMnemonic);
    pintor.drawControl(QStyle::CE_PushButton, opcion);
}
