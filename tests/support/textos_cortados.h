#pragma once

#include <QStringList>

class QWidget;

// The texts that show cut under `raiz` (itself included), one line each: every visible label,
// button or painted text of the kit that is narrower or lower than its text needs, or that
// reaches outside what the widgets around it show. A line names the fault, the widget, its
// text and the named widgets around it. Hidden widgets and empty texts are left out; so is a
// widget scrolled out of its view, and a text that cuts itself with an ellipsis, which then
// fits.
QStringList textosCortados(const QWidget* raiz);
