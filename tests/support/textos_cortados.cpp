#include "textos_cortados.h"

#include "presentation/widgets/texto_en_partes.h"
#include "presentation/widgets/texto_recortado.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

QString nombreDelWidget(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The named widgets that hold `w`, the nearest first, so that a fault says where it is.
QString dondeEsta(const QWidget* w) {
    QStringList nombres;
    for (const QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(u"qt_")) {
            nombres << p->objectName();
        }
    }
    if (nombres.isEmpty() && w->parentWidget()) {
        nombres << nombreDelWidget(w->parentWidget());
    }
    return nombres.join(QStringLiteral(" < "));
}

bool esTextoRico(const QLabel* l) {
    return l->textFormat() == Qt::RichText || l->textFormat() == Qt::MarkdownText ||
           (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

QString medida(int tiene, int necesita) {
    return QStringLiteral("%1 px de %2").arg(tiene).arg(necesita);
}

// Why the label shows less than its text, if it does.
std::optional<QString> faltaEnEtiqueta(const QLabel* l) {
    if (l->wordWrap()) {
        const int alto = l->heightForWidth(l->width());
        if (l->height() < alto) {
            return QStringLiteral("más bajo que sus líneas (%1)").arg(medida(l->height(), alto));
        }
        // A word longer than the width runs past the edge: the label does not break words.
        const int palabra = l->minimumSizeHint().width();
        if (l->width() < palabra) {
            return QStringLiteral("más estrecho que su palabra más larga (%1)")
                .arg(medida(l->width(), palabra));
        }
        return std::nullopt;
    }
    int tiene = l->width();
    int necesita = l->sizeHint().width();
    if (!esTextoRico(l)) {
        // What the label draws the text in, against the text itself: a subclass's size hint
        // need not measure it.
        tiene = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0);
        necesita = 0;
        for (const QString& linea : l->text().split(u'\n')) {
            necesita = std::max(necesita, l->fontMetrics().horizontalAdvance(linea));
        }
    }
    if (tiene < necesita) {
        return QStringLiteral("más estrecho que su texto (%1)").arg(medida(tiene, necesita));
    }
    const int alto = l->minimumSizeHint().height();
    if (l->height() < alto) {
        return QStringLiteral("más bajo que su texto (%1)").arg(medida(l->height(), alto));
    }
    return std::nullopt;
}

// Why the button shows less than its text, if it does. Only the buttons the style draws
// measure their text in their size hint; one that paints itself fits its text on its own, as
// the kit's button that cuts its text with an ellipsis does.
std::optional<QString> faltaEnBoton(const QAbstractButton* b) {
    if (qobject_cast<const BotonRecortado*>(b)) {
        return std::nullopt;
    }
    const bool delEstilo =
        qobject_cast<const QPushButton*>(b) || qobject_cast<const QToolButton*>(b) ||
        qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b);
    if (!delEstilo) {
        return std::nullopt;
    }
    const int necesita = b->sizeHint().width();
    if (b->width() < necesita) {
        return QStringLiteral("más estrecho que su texto (%1)").arg(medida(b->width(), necesita));
    }
    return std::nullopt;
}

std::optional<QString> faltaEnTextoEnPartes(const TextoEnPartes* t) {
    const int alto = t->heightForWidth(t->width());
    if (t->height() < alto) {
        return QStringLiteral("más bajo que sus líneas (%1)").arg(medida(t->height(), alto));
    }
    return std::nullopt;
}

// Where `w` shows its text: a label inside its frame and padding, a push button inside its
// padding, which may reach past its parent.
QRect cajaDelTexto(const QWidget* w) {
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton opcion;
        opcion.initFrom(b);
        opcion.text = b->text();
        opcion.icon = b->icon();
        opcion.iconSize = b->iconSize();
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opcion, b);
    }
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        return l->contentsRect();
    }
    return w->rect();
}

// Whether a widget that holds `w` cuts off its text: each one up to the window shows only its
// own rectangle. A scroll area's viewport shows the part of it that is scrolled into view, so
// a widget scrolled away is no fault, and the part in view is held to the widgets further out.
std::optional<QString> fueraDeSuSitio(const QWidget* w) {
    QRect caja = cajaDelTexto(w);
    const QWidget* hijo = w;
    for (const QWidget* padre = w->parentWidget(); padre && !hijo->isWindow();
         hijo = padre, padre = padre->parentWidget()) {
        caja.translate(hijo->pos());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(padre->parentWidget());
        if (area && area->viewport() == padre) {
            caja = caja.intersected(padre->rect());
            if (caja.isEmpty()) {
                return std::nullopt;
            }
            continue;
        }
        if (!padre->rect().contains(caja)) {
            return QStringLiteral("se sale de %1 (en %2,%3 %4×%5 de %6×%7)")
                .arg(nombreDelWidget(padre))
                .arg(caja.x())
                .arg(caja.y())
                .arg(caja.width())
                .arg(caja.height())
                .arg(padre->width())
                .arg(padre->height());
        }
    }
    return std::nullopt;
}

}  // namespace

QStringList textosCortados(const QWidget* raiz) {
    QList<const QWidget*> todos{raiz};
    for (const QWidget* w : raiz->findChildren<QWidget*>()) {
        todos << w;
    }
    QStringList faltas;
    for (const QWidget* w : todos) {
        if (!w->isVisible()) {
            continue;
        }
        QString texto;
        std::optional<QString> falta;
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            texto = l->text();
            falta = texto.isEmpty() ? std::nullopt : faltaEnEtiqueta(l);
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            texto = b->text();
            falta = texto.isEmpty() ? std::nullopt : faltaEnBoton(b);
        } else if (const auto* t = qobject_cast<const TextoEnPartes*>(w)) {
            texto = t->texto();
            falta = texto.isEmpty() ? std::nullopt : faltaEnTextoEnPartes(t);
        } else {
            continue;
        }
        if (texto.isEmpty()) {
            continue;
        }
        if (!falta) {
            falta = fueraDeSuSitio(w);
        }
        if (falta) {
            faltas << QStringLiteral("%1 «%2» %3, en %4")
                          .arg(nombreDelWidget(w), texto.simplified(), *falta, dondeEsta(w));
        }
    }
    return faltas;
}
