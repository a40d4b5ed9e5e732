#pragma once

#include <QWidget>

class SinConexion;

// The offline strip above `contenido`; for now only the content.
class AvisoSinConexion : public QWidget {
    Q_OBJECT
public:
    AvisoSinConexion(SinConexion* sinConexion, QWidget* contenido, QWidget* parent = nullptr);
};
