#pragma once

#include "presentation/screens/settings/servicios_del_menu.h"

#include <QWidget>

// The page that holds the button menu's card, scrolling.
class MenuScreen : public QWidget {
    Q_OBJECT
public:
    explicit MenuScreen(ServiciosDelMenu servicios, QWidget* parent = nullptr);
};
