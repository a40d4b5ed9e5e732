#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>

// Pages a shown list from its first row to its last, painting each screenful before the next
// step; gives how many it painted.
inline int recorrerDeArribaAAbajo(QAbstractItemView& lista) {
    QScrollBar* barra = lista.verticalScrollBar();
    barra->setValue(0);
    int pantallas = 0;
    while (true) {
        lista.viewport()->repaint();
        ++pantallas;
        if (barra->value() >= barra->maximum()) {
            break;
        }
        barra->setValue(barra->value() + barra->pageStep());
    }
    QCoreApplication::processEvents();
    return pantallas;
}
