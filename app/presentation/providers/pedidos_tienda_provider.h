#pragma once

#include "domain/entities/ajustes_tienda.h"
#include "domain/entities/pedido_tienda.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ProductosRemoteDataSource;

// The number WhatsApp reaches the customer at: `whatsapp` when it holds a digit, else
// `telefono`, else empty (a blank "whatsapp" is no number).
QString contactoDelPedido(const PedidoTienda& pedido);
// "Nuevo", "Confirmado", "Entregado", and "Cancelado" for any other state.
QString etiquetaDelEstadoDePedido(const QString& estado);
// The lines of an order's card, as shown: its items, combos and coupon.
QStringList lineasDelPedido(const PedidoTienda& pedido);
// "5 mar, 14:05 · Retiro en el local · 099…".
QString detalleDelPedido(const PedidoTienda& pedido);
// The receipt dialog's text; a confirmation still queued says nothing of the stock.
QString textoDelRecibo(const PedidoTienda& pedido, bool recienConfirmado, bool enCola);

// The state of the shop's orders tab, without widgets: the loaded orders, the filter, the
// orders with a change under way and the shop's settings once read for a receipt. Lives as
// long as the tab; a failed load keeps the list shown.
class PedidosTiendaProvider : public SessionNotifier {
    Q_OBJECT
public:
    // The states in the order of their chips.
    static const QStringList& estados();

    explicit PedidosTiendaProvider(ProductosRemoteDataSource& datos, QObject* parent = nullptr);

    // None before the first successful load.
    const std::optional<std::vector<PedidoTienda>>& pedidos() const { return pedidos_; }
    // The orders that pass the filter, in the list's order.
    std::vector<PedidoTienda> filtrados() const;
    // None: all orders.
    const std::optional<QString>& filtro() const { return filtro_; }
    void setFiltro(std::optional<QString> filtro);
    // The loaded orders in that state.
    int cuantos(const QString& estado) const;
    bool ocupado(const QString& id) const { return ocupados_.contains(id); }

    // Gives the error text, or none. Neither the list nor the error is cleared meanwhile.
    QCoro::Task<std::optional<QString>> cargar();

    struct Cambio {
        // The answered order; none on failure, with `error` then.
        std::optional<PedidoTienda> pedido{};
        bool enCola = false;
        QString estadoAntes{};
        std::optional<QString> error{};
    };
    // Marks the order busy, asks for the change and puts the answer in place of the order.
    // The order stays busy until `liberar`.
    QCoro::Task<Cambio> cambiar(PedidoTienda pedido, QString accion, std::optional<QString> motivo);
    void liberar(const QString& id);
    // The change's closing message ("Pedido n.º 7 entregado."); empty for a confirmation.
    static QString mensajeDelCambio(const Cambio& cambio, const QString& accion);

    // The shop's settings, read once and kept; none when they cannot be read (nothing kept).
    QCoro::Task<std::optional<AjustesTienda>> tienda();
    // The name on receipts: the trimmed `nombre`, else `nombreEmpresa`, else empty.
    static QString nombreTienda(const std::optional<AjustesTienda>& ajustes);

private:
    QCoro::Task<std::vector<PedidoTienda>> pedir();
    void guardar(std::vector<PedidoTienda> pedidos);

    ProductosRemoteDataSource& datos_;
    std::optional<std::vector<PedidoTienda>> pedidos_;
    std::optional<QString> filtro_ = QStringLiteral("nuevo");
    QSet<QString> ocupados_;
    std::optional<AjustesTienda> ajustes_;
};
