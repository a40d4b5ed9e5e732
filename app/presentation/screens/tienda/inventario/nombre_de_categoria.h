#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Asks over `contexto` for a category's name: "Nueva categoría" without `inicial`, else
// "Cambiar el nombre" with it in the field as it is. Gives the name trimmed; none when
// cancelled. A blank name cannot be saved.
QCoro::Task<std::optional<QString>> pedirNombreDeCategoria(QWidget* contexto,
                                                           std::optional<QString> inicial = {});
