#pragma once

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

// The button menu's card: the greeting, the switch and the tree of options with one level of
// sub-options, each row with its moves, edit and delete. It shows MenuProvider and changes the
// menu only through it; owners and administrators manage it, everyone may switch it.
class MenuSection : public QWidget {
    Q_OBJECT
public:
    explicit MenuSection(ServiciosDelMenu servicios, QWidget* parent = nullptr);

    // Opens the editor on `opcion`, or on a new option under `padreId` (a main one without).
    QCoro::Task<void> editar(std::optional<MenuOption> opcion = {},
                             std::optional<QString> padreId = {});
    QCoro::Task<void> borrar(MenuOption opcion);
    // Sends the switch's value with the greeting as typed.
    QCoro::Task<void> guardarAjustes(bool menuEnabled);

private:
    void refrescar();
    QWidget* construirContenido();
    QWidget* rama(const MenuOption& opcion, const std::vector<MenuOption>& principales, int i);
    QWidget* fila(const MenuOption& opcion, const std::vector<MenuOption>& hermanas, int i,
                  bool desactivada, QWidget* parent);

    ServiciosDelMenu servicios_;
    const bool gestiona_;
    bool saludoLleno_ = false;
    class QLabel* titulo_ = nullptr;
    class SwitchRow* interruptor_ = nullptr;
    class QWidget* cuerpo_ = nullptr;
    class QPlainTextEdit* saludo_ = nullptr;
};
