/*
 * Keeps live widgets on just the rows near the viewport, building and dropping them as it moves.
 * Scrolling, resizing, geometry updates and resets all go through programarVistas, which merges
 * requests into one zero-delay timer call. The pass it starts, sincronizarVistas, works out the
 * range in view, drops widgets outside it and asks vistaDeFila for the missing ones. vistas_
 * records which rows hold a widget, so the two have to be cleared together.
 */
#include "presentation/widgets/lista_con_vistas.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

ListaConVistas::ListaConVistas(QWidget* parent) : QListView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { programarVistas(); });
}

void ListaConVistas::reset() {
    // The view has let go of every row's widget.
    QListView::reset();
    vistas_.clear();
    programarVistas();
}

void ListaConVistas::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    programarVistas();
}

void ListaConVistas::updateGeometries() {
    QListView::updateGeometries();
    programarVistas();
}

void ListaConVistas::programarVistas() {
    if (programadas_) {
        return;
    }
    // One pending call serves any number of requests. The flag falls before the pass runs, so a
    // request raised during the pass schedules another one instead of being lost.
    programadas_ = true;
    QPointer<ListaConVistas> yo(this);
    QTimer::singleShot(0, this, [yo] {
        if (yo) {
            yo->programadas_ = false;
            yo->sincronizarVistas();
        }
    });
}

void ListaConVistas::soltarVista(int fila) {
    const QModelIndex i = model()->index(fila, 0);
    if (QWidget* vieja = indexWidget(i)) {
        vieja->hide();
        vistas_.remove(claveDeFila(fila));
        // The view deletes the widget it held.
        setIndexWidget(i, nullptr);
    }
    programarVistas();
}

void ListaConVistas::rehacerVistas() {
    for (const QPersistentModelIndex& i : std::as_const(vistas_)) {
        if (i.isValid()) {
            if (QWidget* vieja = indexWidget(i)) {
                vieja->hide();
            }
            setIndexWidget(i, nullptr);
        }
    }
    vistas_.clear();
    programarVistas();
}

void ListaConVistas::sincronizarVistas() {
    QAbstractItemModel* modelo = model();
    const int n = modelo ? modelo->rowCount() : 0;
    int primera = 0;
    int ultima = -1;
    if (n > 0 && isVisible()) {
        executeDelayedItemsLayout();
        // The first row whose bottom is on screen, then every row that starts above the foot.
        int bajo = 0;
        // The binary search relies on rows lying top to bottom. With 8 rows and rows 0 to 2 above
        // the viewport, medio goes 4, 2, 3 and bajo ends at 3; primera then becomes 2, a spare row
        // above.
        int alto = n;
        while (bajo < alto) {
            const int medio = (bajo + alto) / 2;
            if (visualRect(modelo->index(medio, 0)).bottom() < 0) {
                bajo = medio + 1;
            } else {
                alto = medio;
            }
        }
        primera = std::max(0, bajo - 1);
        ultima = primera;
        const int pie = viewport()->height();
        while (ultima + 1 < n && visualRect(modelo->index(ultima + 1, 0)).top() <= pie) {
            ++ultima;
        }
        ultima = std::min(n - 1, ultima + 1);
    }
    // With no rows or a hidden list the range is still 0 to -1, so every entry is dropped here.
    for (auto it = vistas_.begin(); it != vistas_.end();) {
        const QPersistentModelIndex& i = it.value();
        if (!i.isValid() || i.row() < primera || i.row() > ultima) {
            if (i.isValid()) {
                if (QWidget* vieja = indexWidget(i)) {
                    vieja->hide();
                }
                setIndexWidget(i, nullptr);
            }
            it = vistas_.erase(it);
        } else {
            ++it;
        }
    }
    for (int fila = primera; fila <= ultima; ++fila) {
        const QModelIndex i = modelo->index(fila, 0);
        if (!indexWidget(i)) {
            setIndexWidget(i, vistaDeFila(fila));
        }
        // Keys have to differ between rows, since the hash holds one entry per key.
        vistas_.insert(claveDeFila(fila), QPersistentModelIndex(i));
    }
}
