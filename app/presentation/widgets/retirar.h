#pragma once

class QAbstractScrollArea;
class QBoxLayout;
class QWidget;

// Takes a built piece out of view at once and deletes it once control returns to the event
// loop: it may be the sender of the click that led to a new build. When it holds the keyboard
// focus, the focus goes to what takes its place (LugarDelFoco), never down the window's chain.
void retirar(QWidget* pieza);

// The same, but the piece stays its parent's child until it goes, so it never outlives the
// parent and what the parent owns (a piece that writes into its screen's storage as it goes).
void retirarDentro(QWidget* pieza);

// Puts `nueva` at the end of `lugar`, shown, in place of `anterior` (retired as above; none the
// first time) and gives it; with no `nueva` the old piece only goes. A piece added to a shown
// layout would show a turn later, and meanwhile the page shrinks and a scrolling view around it
// loses its place. With `desplazable`, its scroll position comes back once the new piece is laid
// out, so that a rebuild does not jump to the top.
QWidget* reemplazarPieza(QBoxLayout* lugar, QWidget* anterior, QWidget* nueva,
                         QAbstractScrollArea* desplazable = nullptr);
