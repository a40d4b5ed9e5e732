#pragma once

class QWidget;

// Takes a built piece out of view at once and deletes it once control returns to the event
// loop: it may be the sender of the click that led to a new build.
void retirar(QWidget* pieza);
