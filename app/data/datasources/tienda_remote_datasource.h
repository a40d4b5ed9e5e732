#pragma once

#include "core/offline/cambio_sin_conexion.h"
#include "domain/entities/caja.h"
#include "domain/entities/venta_nueva.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// What `vender` gives back: the sale as the server or, while it waits in the queue, the device
// answered it.
struct VentaHecha {
    bool enCola = false;
    VentaCaja venta{};
};

struct LineaParaApartar {
    qint64 cantidad = 0;
    QString productoId{};
    std::optional<QString> varianteId{};
};

// The shop's register under "/api/admin/tienda/caja": reading it, selling (queued on the device
// when the server is out of reach), cancelling, sending receipts and reserving units for this
// device. Holds nothing but the client: each screen makes its own. Only `caja` and `vender` work
// without connection; the rest fail with ApiException (network) and queue nothing.
class TiendaRemoteDataSource {
public:
    static constexpr const char* kCaja = "/api/admin/tienda/caja";
    static constexpr const char* kVentas = "/api/admin/tienda/caja/ventas";
    static constexpr const char* kApartar = "/api/admin/tienda/caja/apartar";
    static constexpr const char* kDevolver = "/api/admin/tienda/caja/devolver";

    explicit TiendaRemoteDataSource(ApiClient& api) : api_(api) {}

    // This installation's device id for the signed-in user; none without an offline store.
    QCoro::Task<std::optional<QString>> aparato();
    QCoro::Task<bool> hayServidor();

    // The cache key of the register read for that device: the bare path without one.
    static QString claveDeCaja(const std::optional<QString>& aparato);

    QCoro::Task<tienda::Caja> caja(std::optional<QString> aparato);
    // `antesDeEncolar` runs whenever the sale is about to be queued (the checkout's checks of
    // coupon, device id and reservations); an error it gives reaches the caller and nothing is
    // queued.
    QCoro::Task<VentaHecha> vender(VentaNueva venta, std::optional<QString> aparato,
                                   CambioSinConexion::AntesDeEncolar antesDeEncolar = {});
    QCoro::Task<VentaCaja> anular(QString id, QString motivo);
    // The number the receipt went to over WhatsApp; "" when the answer names none.
    QCoro::Task<QString> mandarRecibo(QString id, QByteArray pdf);
    // This device's reservations after the change, also those of 0 units.
    QCoro::Task<std::vector<ApartadoCaja>> apartar(QString aparato,
                                                   std::vector<LineaParaApartar> lineas);
    QCoro::Task<std::vector<ApartadoCaja>> devolver(QString aparato);

private:
    ApiClient& api_;
};
