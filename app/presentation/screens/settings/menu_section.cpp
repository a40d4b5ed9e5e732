#include "presentation/screens/settings/menu_section.h"

MenuSection::MenuSection(ServiciosDelMenu servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)), gestiona_(false) {}

QCoro::Task<void> MenuSection::editar(std::optional<MenuOption>, std::optional<QString>) {
    co_return;
}
QCoro::Task<void> MenuSection::borrar(MenuOption) { co_return; }
QCoro::Task<void> MenuSection::guardarAjustes(bool) { co_return; }
void MenuSection::refrescar() {}
