/*
 * Places child widgets from left to right and starts a new line when the next one doesn't fit;
 * some pieces stretch to fill what their line leaves. One routine both measures and places: size
 * queries run it without moving anything, while resizes, additions and layout requests let it set
 * the geometry, so both follow the same rules. A list keeps the order of the pieces and a hash the
 * least width of those that stretch, and a piece that goes has to leave both.
 */
#include "presentation/widgets/fila_que_se_parte.h"

#include <QChildEvent>
#include <QEvent>

#include <algorithm>

FilaQueSeParte::FilaQueSeParte(QWidget* parent, int hueco) : QWidget(parent), hueco_(hueco) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void FilaQueSeParte::agregar(QWidget* pieza) {
    pieza->setParent(this);
    piezas_ << pieza;
    // Changing the parent hides a widget, so the piece has to be shown again.
    pieza->show();
    colocar(width(), true);
    updateGeometry();
}

void FilaQueSeParte::agregarQueLlena(QWidget* pieza, int anchoMinimo) {
    // Recorded before agregar(), which lays the row out at once and has to know that this piece
    // stretches.
    llenan_.insert(pieza, std::max(anchoMinimo, 1));
    agregar(pieza);
}

void FilaQueSeParte::vaciar() {
    for (QWidget* pieza : std::as_const(piezas_)) {
        // Deletion waits for the event loop, so the piece is hidden to disappear at once.
        pieza->hide();
        pieza->deleteLater();
    }
    piezas_.clear();
    llenan_.clear();
    updateGeometry();
}

QSize FilaQueSeParte::sizeHint() const {
    int ancho = 0;
    for (const QWidget* pieza : piezas_) {
        ancho += pieza->sizeHint().width() + hueco_;
    }
    return {ancho, colocar(std::max(width(), 1), false)};
}

bool FilaQueSeParte::event(QEvent* event) {
    // A piece deleted or moved elsewhere by someone else leaves the row with it.
    if (event->type() == QEvent::ChildRemoved) {
        // The child may already be partly destroyed here, so its pointer is only compared and not
        // used.
        auto* pieza = static_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        piezas_.removeAll(pieza);
        llenan_.remove(pieza);
    }
    if (event->type() == QEvent::LayoutRequest) {
        colocar(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

void FilaQueSeParte::resizeEvent(QResizeEvent*) {
    colocar(width(), true);
}

int FilaQueSeParte::colocar(int ancho, bool mover) const {
    ancho = std::max(ancho, 1);
    struct Colocada {
        QWidget* pieza;
        QSize medida;
        // The least width of a piece that fills its line; below zero for the others.
        int minimo;
    };
    // Pieces go on a line while they fit at their preferred width, a filling one at its least.
    QList<QList<Colocada>> lineas;
    int x = 0;
    for (QWidget* pieza : piezas_) {
        const auto llena = llenan_.constFind(pieza);
        const Colocada c{pieza, pieza->sizeHint(),
                         llena == llenan_.constEnd() ? -1 : std::min(*llena, ancho)};
        const int base = c.minimo >= 0 ? c.minimo : c.medida.width();
        // With a width of 200 and a gap of 6, pieces of 90 and 90 end at 186; a third of 50 would
        // reach 242 and starts a new line. The test on `x` keeps a piece that is too wide by
        // itself from leaving an empty line before it.
        if (lineas.isEmpty() || (x > 0 && x + base > ancho)) {
            lineas.append(QList<Colocada>());
            x = 0;
        }
        lineas.last().append(c);
        x += base + hueco_;
    }

    int y = 0;
    for (const QList<Colocada>& linea : std::as_const(lineas)) {
        int usado = hueco_ * int(linea.size() - 1);
        int quedan = 0;
        for (const Colocada& c : linea) {
            usado += c.minimo >= 0 ? c.minimo : std::min(c.medida.width(), ancho);
            quedan += c.minimo >= 0 ? 1 : 0;
        }
        // What the line leaves free goes to its filling pieces, shared evenly.
        int libre = std::max(0, ancho - usado);
        QList<QSize> tamanos;
        int alto = 0;
        for (const Colocada& c : linea) {
            QSize t(std::min(c.medida.width(), ancho), c.medida.height());
            if (c.minimo >= 0) {
                // Dividing what is left by the pieces still to come loses no pixel: 10 over three
                // pieces gives 3, 3 and 4.
                const int extra = libre / quedan;
                libre -= extra;
                --quedan;
                t.setWidth(c.minimo + extra);
                const int porAncho =
                    c.pieza->hasHeightForWidth() ? c.pieza->heightForWidth(t.width()) : -1;
                if (porAncho >= 0) {
                    t.setHeight(porAncho);
                }
            }
            tamanos.append(t);
            alto = std::max(alto, t.height());
        }
        if (mover) {
            const bool centrar = std::any_of(linea.begin(), linea.end(),
                                             [](const Colocada& c) { return c.minimo >= 0; });
            x = 0;
            for (qsizetype i = 0; i < linea.size(); ++i) {
                const QSize& t = tamanos[i];
                const int arriba = centrar ? (alto - t.height()) / 2 : 0;
                linea[i].pieza->setGeometry(x, y + arriba, t.width(), t.height());
                x += t.width() + hueco_;
            }
        }
        y += alto + hueco_;
    }
    // Each line added a gap after it, so the last one is taken off: two lines of 20 with a gap of
    // 6 give 52 - 6 = 46.
    return lineas.isEmpty() ? 0 : y - hueco_;
}
