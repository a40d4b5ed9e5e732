#pragma once

#include "data/datasources/productos_remote_datasource.h"
#include "domain/entities/producto.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class FilaQueSeParte;
class QProgressBar;
class QPushButton;

// The products behind a button of the assistant's menu, in the option editor: a chip per
// chosen product and the button that opens the choice ("boton-elegir-productos"). It reads the
// product list itself and saves a new choice at once, apart from the option's form. The
// choice dialog "elegir-productos" (420 wide) ticks "elegir-" + id and ends with
// "elegir-cancelar" and "elegir-listo"; with no product loaded it has nothing to confirm.
// Chips: "boton-producto-" + id; the load's bar: "boton-productos-cargando".
class SeccionProductosDelBoton : public QWidget {
    Q_OBJECT
public:
    SeccionProductosDelBoton(QString opcionId, QStringList productos,
                             ProductosRemoteDataSource datos, QWidget* parent = nullptr);

    const QStringList& elegidos() const { return elegidos_; }
    bool cargando() const { return cargando_; }

    QCoro::Task<void> elegir();

private:
    QCoro::Task<void> cargar();
    // The ids ticked in the dialog, in the list's order; none when cancelled.
    QCoro::Task<std::optional<QStringList>> preguntar();
    void pintar();

    QString opcionId_;
    QStringList elegidos_;
    ProductosRemoteDataSource datos_;
    std::vector<Producto> cargados_;
    bool cargando_ = true;

    QProgressBar* barra_ = nullptr;
    FilaQueSeParte* chips_ = nullptr;
    QPushButton* boton_ = nullptr;
};
