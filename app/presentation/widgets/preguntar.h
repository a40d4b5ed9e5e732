#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

struct Opcion;

class AppSheet;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame of a small dialog sheet: a padded column that starts with the title (none when
// empty), takes what the caller adds, and ends with a row of buttons on the right.
struct HojaDeDialogo {
    QWidget* raiz = nullptr;
    QVBoxLayout* columna = nullptr;
    QHBoxLayout* botones = nullptr;

    // A button at the end of the row, named `clave`, in that style ("text", "filled", "peligro").
    QPushButton* boton(const QString& texto, const QString& clave, const char* variante);
    // Closes the column with the buttons and puts it in a sheet named `clave`, as high as its
    // content and at most `anchoMaximo` wide; not `descartable`, neither the shade nor Escape
    // closes it (a text shown only once).
    AppSheet* hoja(QWidget* sobre, const QString& clave, int anchoMaximo = 480,
                   bool descartable = true);
};
HojaDeDialogo hojaDeDialogo(const QString& titulo = {});

// What a yes-or-no question says and how its buttons are named.
struct Pregunta {
    QString titulo{};
    // Plain text; blank lines stay.
    QString texto{};
    QString no = QStringLiteral("Cancelar");
    QString si{};
    // The yes button in the error colour (a delete, a discard).
    bool peligro = false;
    // The sheet's objectName; its buttons are this followed by "-no" and "-si".
    QString clave{};
};

// Asks over `sobre` in a sheet and gives true only for the yes button; "no", Escape, a click
// on the shade and the sheet's going give false.
QCoro::Task<bool> preguntar(QWidget* sobre, Pregunta pregunta);

// Shows a long plain text in a scrolling sheet with one button that closes it.
QCoro::Task<void> avisarConTexto(QWidget* sobre, QString titulo, QString texto, QString boton,
                                 QString clave);

// A simple choice over `sobre`: the title, then one button per option in its order (each named
// by its `clave`); gives the chosen option's `valor`, or none when the sheet is dismissed. The
// sheet is named `clave`.
QCoro::Task<std::optional<QString>> elegirUno(QWidget* sobre, QString titulo,
                                              QList<Opcion> opciones, QString clave);
// The same with a radio mark before each option, filled for the one whose `valor` is
// `marcada` (none filled without it).
QCoro::Task<std::optional<QString>> elegirUnoConMarca(QWidget* sobre, QString titulo,
                                                      QList<Opcion> opciones,
                                                      std::optional<QString> marcada,
                                                      QString clave);
