#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Builds a card that another part of the panel owns, by its name, inside `parent`; nullptr when
// it has none of that name. A screen that hosts such cards takes one and leaves the places of
// the others empty.
using VistasAjenas = std::function<QWidget*(const QString& nombre, QWidget* parent)>;

// `lugar` holding the card named `nombre` when `vistas` builds one, else left empty. An empty
// place is hidden, and a place follows its card when the card hides or shows itself.
void llenarLugar(const VistasAjenas& vistas, const QString& nombre, QWidget* lugar);

// The place of a card or view that another part of the panel will build, while it has none:
// an empty widget named "lugar:" + `nombre`.
QWidget* lugarVacio(const QString& nombre, QWidget* parent = nullptr);
