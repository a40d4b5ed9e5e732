#pragma once

class QWidget;

// Takes a built piece out of view at once and deletes it once control returns to the event
// loop: it may be the sender of the click that led to a new build.
void retirar(QWidget* pieza);

// The same, but the piece stays its parent's child until it goes, so it never outlives the
// parent and what the parent owns (a piece that writes into its screen's storage as it goes).
void retirarDentro(QWidget* pieza);
