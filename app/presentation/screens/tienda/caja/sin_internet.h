#pragma once

#include "data/datasources/tienda_remote_datasource.h"
#include "domain/entities/caja.h"
#include "presentation/screens/tienda/caja/hoja_de_caja.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPushButton;

// Reserves units on this device for the lines given; throws ApiException when it cannot.
using ApartarEnCaja = std::function<QCoro::Task<void>(std::vector<LineaParaApartar>)>;
// Gives back to the stock everything this device holds; throws ApiException when it cannot.
using DevolverDeCaja = std::function<QCoro::Task<void>()>;

// One row of the reservation sheet: a product that controls its stock, or one of its variants.
struct EntradaConStock {
    ProductoCaja p{};
    std::optional<VarianteCaja> v{};
};
// The rows of a snapshot: its stock-controlled products in order, each variant of one that has
// them (not the product itself), else the product alone.
std::vector<EntradaConStock> conStock(const tienda::Caja& caja);

// "Vender sin internet": how many units of each stock-controlled product or variant to reserve
// on this device, and the return of all it holds. A success closes the sheet with its message;
// a refusal keeps it and its counts.
class SinInternet final : public HojaDeCaja {
public:
    SinInternet(tienda::Caja caja, ApartarEnCaja apartar, DevolverDeCaja devolver, QWidget* parent);

    // A sheet over `sobre` with a handle, 85 % of the window's height. The sheet is
    // "sin-internet".
    static QCoro::Task<void> abrir(QWidget* sobre, tienda::Caja caja, ApartarEnCaja apartar,
                                   DevolverDeCaja devolver);

private:
    QWidget* fila(const EntradaConStock& e);
    void pintarConteos();
    qint64 cuantos(const QString& clave) const;
    QCoro::Task<void> hacer(bool apartando);

    tienda::Caja caja_;
    ApartarEnCaja apartar_;
    DevolverDeCaja devolver_;
    std::vector<EntradaConStock> entradas_;
    std::map<QString, qint64> cuantos_;
    bool trabajando_ = false;

    QPushButton* devolverTodo_ = nullptr;
    QPushButton* listo_ = nullptr;
};
