#include "presentation/screens/settings/menu_screen.h"

MenuScreen::MenuScreen(ServiciosDelMenu servicios, QWidget* parent) : QWidget(parent) {
    (void)servicios;
}
