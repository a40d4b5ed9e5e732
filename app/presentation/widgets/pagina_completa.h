#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QDialog;
class QWidget;

// A page over the whole window of `sobre` (a viewer, the map picker): a frameless dialog,
// modal to that window, that keeps the window's geometry, named `clave` and titled `titulo`,
// with `contenido` filling it. It is deleted later once it finishes.
QDialog* nuevaPaginaCompleta(QWidget* sobre, QWidget* contenido, const QString& clave,
                             const QString& titulo);

// Opens the page and gives its result code once it finishes; QDialog::Rejected when it is
// closed (Escape) or goes with its window.
QCoro::Task<int> abrirPaginaCompleta(QDialog* pagina);
