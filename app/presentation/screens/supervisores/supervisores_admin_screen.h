#pragma once

#include "presentation/screens/red/red_partes.h"

#include <QWidget>

class ContenidoDePestanas;
class FileSelector;
class QTabBar;

// The operator's reseller network ("/supervisores"), in three tabs ("supervisores-pestanas":
// "sup-pestana-red", "sup-pestana-pagos", "sup-pestana-comisiones"): the supervisor accounts, the
// monthly payments as on "/pagos", and the commissions of a month. A tab's body is made when it
// is shown and goes when another is, so coming back loads it again.
class SupervisoresAdminScreen : public QWidget {
    Q_OBJECT
public:
    // Without a file selector the payments offer no photo upload.
    explicit SupervisoresAdminScreen(ServiciosDeLaRed servicios, FileSelector* selector = nullptr,
                                     QWidget* parent = nullptr);
    ~SupervisoresAdminScreen() override;

    QTabBar* pestanas() const { return barra_; }
    QWidget* contenido() const;

private:
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenidos_ = nullptr;
};
