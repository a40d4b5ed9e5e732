#pragma once

// What a look at a built screen checks, as plain values a test can assert on: rows drawn over
// each other, the contrast of a text with what is under it, Qt's own warnings.

#include "core/theme/colores.h"

#include <QColor>
#include <QImage>
#include <QLayout>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

// The pairs of visible widgets that one layout under `raiz` (or `raiz` itself) places and
// that overlap, as "a / b" by objectName or class. A layout given less room than its rows
// need draws a row with a minimum size of its own over the next one.
inline QStringList filasSolapadas(const QWidget* raiz) {
    const auto nombre = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    };
    QList<const QWidget*> padres{raiz};
    for (const QWidget* w : raiz->findChildren<QWidget*>()) {
        padres << w;
    }
    QStringList pares;
    for (const QWidget* padre : padres) {
        if (!padre->isVisible() || !padre->layout()) {
            continue;
        }
        QList<const QWidget*> filas;
        const std::function<void(const QLayout*)> recoger = [&](const QLayout* capa) {
            for (int i = 0; i < capa->count(); ++i) {
                QLayoutItem* item = capa->itemAt(i);
                if (const QWidget* w = item->widget()) {
                    if (w->isVisible() && !w->geometry().isEmpty()) {
                        filas << w;
                    }
                } else if (const QLayout* dentro = item->layout()) {
                    recoger(dentro);
                }
            }
        };
        recoger(padre->layout());
        for (qsizetype i = 0; i < filas.size(); ++i) {
            for (qsizetype j = i + 1; j < filas.size(); ++j) {
                if (filas[i]->geometry().intersects(filas[j]->geometry())) {
                    pares << nombre(filas[i]) + QStringLiteral(" / ") + nombre(filas[j]) +
                                 QStringLiteral(" in ") + nombre(padre);
                }
            }
        }
    }
    return pares;
}

// The visible widgets that a layout under `raiz` places with no height: an empty row, which
// still takes the spacing on both sides of it.
inline QStringList filasVacias(const QWidget* raiz) {
    QStringList vacias;
    for (const QWidget* w : raiz->findChildren<QWidget*>()) {
        const QWidget* padre = w->parentWidget();
        if (w->isVisible() && w->height() == 0 && padre && padre->layout() &&
            padre->layout()->indexOf(w) >= 0) {
            vacias << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                 : w->objectName());
        }
    }
    return vacias;
}

// The strongest contrast with `fondo` of any pixel of `imagen` inside `zona`: the core of a
// text or a line drawn there.
inline double mayorContraste(const QImage& imagen, const QRect& zona, const QColor& fondo) {
    double mayor = 1.0;
    const QRect dentro = zona.intersected(imagen.rect());
    for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            mayor = std::max(mayor, contraste(imagen.pixelColor(x, y), fondo));
        }
    }
    return mayor;
}

// Qt's warnings while it lives (a font with no size, a layout that cannot be met), or with
// `todos` every message logged, whatever its level.
class AvisosDeQt {
public:
    explicit AvisosDeQt(bool todos = false) {
        lineas().clear();
        todos_() = todos;
        anterior_ = qInstallMessageHandler(&AvisosDeQt::anotar);
    }
    ~AvisosDeQt() { qInstallMessageHandler(anterior_); }
    AvisosDeQt(const AvisosDeQt&) = delete;
    AvisosDeQt& operator=(const AvisosDeQt&) = delete;

    // The warnings that contain `texto`.
    QStringList con(const QString& texto) const { return lineas().filter(texto); }

private:
    static QStringList& lineas() {
        static QStringList todas;
        return todas;
    }
    static bool& todos_() {
        static bool todos = false;
        return todos;
    }
    static void anotar(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
        if (tipo == QtWarningMsg || todos_()) {
            lineas() << texto;
        }
    }

    QtMessageHandler anterior_;
};
