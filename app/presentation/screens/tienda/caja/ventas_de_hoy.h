#pragma once

#include "domain/entities/caja.h"
#include "presentation/screens/tienda/caja/hoja_de_caja.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

struct AdminUser;

// Cancels a sale on the server with its reason; throws ApiException when it cannot.
using AnularVenta = std::function<QCoro::Task<void>(VentaCaja, QString)>;
// Produces and offers a sale's receipt.
using ReciboDeVenta = std::function<QCoro::Task<void>(VentaCaja)>;

// The register's cancel action as handed to the day's sales: it asks `usuario` again at the
// moment of cancelling and refuses (ApiException 403, nothing sent) unless the signed-in user
// is an owner or an administrator.
AnularVenta anularConPermiso(std::function<const AdminUser*()> usuario, AnularVenta anular);

// "Ventas de hoy": the summary of the register's sales of today and one card per sale, with its
// receipt and, for a user who may, its cancellation. Works on its own copy of the sales, taken
// from the snapshot, and marks a cancelled one in place.
class VentasDeHoy final : public HojaDeCaja {
public:
    VentasDeHoy(const tienda::Caja& caja, bool puedeAnular, AnularVenta anular,
                ReciboDeVenta recibo, QWidget* parent);

    // A sheet over `sobre` with a handle, 80 % of the window's height; ends when it is closed.
    // The sheet is "hoy".
    static QCoro::Task<void> abrir(QWidget* sobre, const tienda::Caja& caja, bool puedeAnular,
                                   AnularVenta anular, ReciboDeVenta recibo);

    const std::vector<VentaCaja>& ventas() const { return ventas_; }
    // Asks for the reason and cancels the sale of that id; refused without the permission, for a
    // sale already cancelled and for one still waiting in the queue.
    QCoro::Task<void> anularVenta(QString id);

private:
    void pintar();
    QWidget* tarjeta(const VentaCaja& venta);

    bool puedeAnular_;
    AnularVenta anular_;
    ReciboDeVenta recibo_;
    std::vector<VentaCaja> ventas_;
};

// "¿Anular la venta n.º …?": the reason, trimmed; none with "Volver" or when dismissed. The
// sheet is "anular".
QCoro::Task<std::optional<QString>> pedirMotivoDeAnular(QWidget* sobre, qint64 numero);
