#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The dialog "Guardar como tema" that asks for the name of a colour theme: the field
// "tema-nombre" (at most 30 characters, focused), "Cancelar" and "Guardar"
// ("tema-nombre-listo", enabled while the trimmed text is not empty; Enter does the same).
class NombreDelTema {
public:
    // The trimmed name, or none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> pedir(QWidget* sobre);
};
