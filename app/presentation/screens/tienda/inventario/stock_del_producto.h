#pragma once

#include "domain/entities/producto.h"

#include <QCoro/QCoroTask>
#include <QFrame>

#include <functional>

class ProductosRemoteDataSource;

// The "En stock" panel of a saved product that controls its stock: how many there are (per
// active variant with axes), the three movements ("Entrada", "Salida", "Ajustar al contar")
// each in its dialog, and the stock history. It keeps nothing: the product a movement returns
// goes to `alCambiar`, whose owner draws the panel again with it.
class StockDelProducto : public QFrame {
    Q_OBJECT
public:
    using AlCambiar = std::function<void(const Producto&)>;

    StockDelProducto(Producto producto, ProductosRemoteDataSource& datos, AlCambiar alCambiar,
                     QWidget* parent = nullptr);

    // Opens the movement dialog of `tipo` ("entrada", "salida", "ajuste").
    QCoro::Task<void> mover(QString tipo);
    // Opens the stock history.
    QCoro::Task<void> verHistorial();

private:
    Producto producto_;
    ProductosRemoteDataSource& datos_;
    AlCambiar alCambiar_;
};
