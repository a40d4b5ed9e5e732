#pragma once

#include "domain/entities/producto.h"

#include <QCoro/QCoroTask>

#include <optional>

class ProductosRemoteDataSource;
class QWidget;

// The axes editor of `producto` over `contexto`: up to two characteristics with their options,
// and the price, code and alert minimum of every combination, sent together. Gives the
// product the server answered after a save (or after "Quitar variantes"), none when closed.
QCoro::Task<std::optional<Producto>> abrirVariantes(QWidget* contexto,
                                                    ProductosRemoteDataSource& datos,
                                                    Producto producto);
