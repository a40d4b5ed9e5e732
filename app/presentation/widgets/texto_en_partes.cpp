/*
 * Lays out and paints a run of differently styled texts as one wrapping paragraph. A single
 * routine, `colocar`, cuts the parts into words and places them; the height asked by the layout
 * and the painting both come from it, so they agree for the same width. Nothing is cached: each
 * call measures again with the current font, and a font or style change just has to ask for a new
 * layout.
 */
#include "presentation/widgets/texto_en_partes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

TextoEnPartes::TextoEnPartes(std::vector<Parte> partes, QWidget* parent)
    : QWidget(parent), partes_(std::move(partes)) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
    setAccessibleName(texto());
}

QString TextoEnPartes::texto() const {
    QString todo;
    for (const Parte& p : partes_) {
        todo += p.texto;
    }
    return todo;
}

QFont TextoEnPartes::fuenteDe(const Parte& parte) const {
    QFont f = font();
    if (parte.seminegrita) {
        f.setWeight(QFont::DemiBold);
    }
    return f;
}

// Walks the parts in order with one running position, so a part goes on where the one before it
// ended. A chunk belongs to a single part: a word split between two parts makes two chunks, and
// the line may break between them.
std::vector<TextoEnPartes::Trozo> TextoEnPartes::colocar(int ancho, int* alto) const {
    // A word with the blanks after it, or blanks alone (the start of " · pendiente").
    static const QRegularExpression kTrozo(QStringLiteral("\\S+\\s*|\\s+"));
    // Every line gets the tallest height and the deepest ascent among all parts, so that normal
    // and semibold words share one baseline.
    int linea = 0;
    int base = 0;
    for (const Parte& p : partes_) {
        const QFontMetrics medidas(fuenteDe(p));
        linea = std::max(linea, medidas.height());
        base = std::max(base, medidas.ascent());
    }
    std::vector<Trozo> trozos;
    int x = 0;
    int y = 0;
    for (std::size_t i = 0; i < partes_.size(); ++i) {
        const QFontMetrics medidas(fuenteDe(partes_[i]));
        auto encontrados = kTrozo.globalMatch(partes_[i].texto);
        while (encontrados.hasNext()) {
            const QString trozo = encontrados.next().captured();
            const QString palabra = trozo.trimmed();
            if (palabra.isEmpty() && x == 0 && y > 0) {
                // No blank at the start of a wrapped line.
                continue;
            }
            // The fit is tested without the trailing blanks, but the position moves on with them.
            // At a width of 100 with x at 70, a word of 30 plus a blank of 4 still fits; x becomes
            // 104 and the next word wraps. A word wider than the line stays where it is when x is
            // 0, since wrapping would gain nothing.
            if (!palabra.isEmpty() && x > 0 && x + medidas.horizontalAdvance(palabra) > ancho) {
                x = 0;
                y += linea;
            }
            trozos.push_back({trozo, i, QPoint(x, y + base)});
            x += medidas.horizontalAdvance(trozo);
        }
    }
    // No parts take no height; parts with empty texts still take one line.
    if (alto) {
        *alto = partes_.empty() ? 0 : y + linea;
    }
    return trozos;
}

int TextoEnPartes::heightForWidth(int ancho) const {
    int alto = 0;
    colocar(std::max(ancho, 1), &alto);
    return alto;
}

QSize TextoEnPartes::sizeHint() const {
    int ancho = 0;
    int alto = 0;
    for (const Parte& p : partes_) {
        const QFontMetrics medidas(fuenteDe(p));
        ancho += medidas.horizontalAdvance(p.texto);
        alto = std::max(alto, medidas.height());
    }
    return {ancho, alto};
}

// Zero width lets a layout squeeze the text below its one-line hint, and then it wraps.
QSize TextoEnPartes::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void TextoEnPartes::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    int alto = 0;
    const std::vector<Trozo> trozos = colocar(std::max(width(), 1), &alto);
    // Centred in a taller box, as a label is.
    pintor.translate(0, std::max(0, (height() - alto) / 2));
    for (const Trozo& t : trozos) {
        const Parte& parte = partes_[t.parte];
        pintor.setFont(fuenteDe(parte));
        pintor.setPen(parte.color.isValid() ? parte.color : palette().color(QPalette::WindowText));
        pintor.drawText(t.donde, t.texto);
    }
}

void TextoEnPartes::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Other widths and heights follow from the new font, so the layout has to ask for them
        // again.
        updateGeometry();
    }
}
