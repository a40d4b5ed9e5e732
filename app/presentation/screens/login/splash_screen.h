#pragma once

#include <QWidget>

// What stands while the session holder checks the stored session: the brand mark, a thin
// moving bar and "Verificando sesión…". It never navigates; the router moves away from it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};
