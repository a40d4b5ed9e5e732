#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <Qt>

#include <optional>

class QWidget;

// What the one-field prompt may add to its title, label and buttons.
struct OpcionesDePedirTexto {
    // The field's objectName; the sheet is this + "-hoja", its buttons + "-cancelar" and
    // + "-confirmar" ("pedir-texto" when empty).
    QString campo{};
    // A plain text above the field.
    QString explicacion{};
    // The keyboard the field asks for (Qt::ImhEmailCharactersOnly for an e-mail).
    Qt::InputMethodHints teclado = Qt::ImhNone;
    // The field's placeholder ("Ej. Camión 2").
    QString sugerencia{};
    // Above 0: the field takes at most this many characters and shows its "n/max" under it
    // (named after the field + "-contador").
    int maxCaracteres = 0;
    // The back-out button's text ("Cancelar" when empty).
    QString no{};
    // The confirm button's objectName, when not the field's + "-confirmar".
    QString claveDelSi{};
};

// Asks over `sobre` for one line of text in a sheet titled `titulo`: the field under `etiqueta`
// has the focus at once. The confirm button (`confirmar`, filled) gives the text trimmed, the
// empty text included; "Cancelar", Escape and the sheet's going give none. Nothing is checked:
// the caller decides what an empty answer means.
QCoro::Task<std::optional<QString>> pedirTexto(QWidget* sobre, QString confirmar, QString etiqueta,
                                               QString titulo, OpcionesDePedirTexto opciones = {});
