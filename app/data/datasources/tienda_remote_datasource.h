#pragma once

#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/reglas_tienda.h"
#include "domain/entities/caja.h"
#include "domain/entities/cliente_tienda.h"
#include "domain/entities/cuentas_tienda.h"
#include "domain/entities/ofertas_tienda.h"
#include "domain/entities/venta_nueva.h"

#include <QByteArray>
#include <QDate>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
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

// The shop's sales data under "/api/admin/tienda": the register (reading it, selling, queued on
// the device when the server is out of reach, cancelling, sending receipts and reserving units
// for this device), the offers and the customer book. Holds nothing but the client: each screen
// makes its own. The reads answer from the offline copy without connection; `vender`, the offer
// writes and `guardarCliente` are queued; the rest fail with ApiException (network) and queue
// nothing.
class TiendaRemoteDataSource {
public:
    static constexpr const char* kTienda = "/api/admin/tienda";
    static constexpr const char* kCaja = "/api/admin/tienda/caja";
    static constexpr const char* kVentas = "/api/admin/tienda/caja/ventas";
    static constexpr const char* kApartar = "/api/admin/tienda/caja/apartar";
    static constexpr const char* kDevolver = "/api/admin/tienda/caja/devolver";
    static constexpr const char* kDescuentos = "/api/admin/tienda/descuentos";
    static constexpr const char* kClientes = "/api/admin/tienda/clientes";
    static constexpr const char* kCuentas = "/api/admin/tienda/cuentas";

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

    // Offers. The bodies are the editor's; `id` none creates. Without connection the device
    // checks the change as the server would (an ApiException 422, nothing queued), and the
    // stored offers show it at once.
    QCoro::Task<DescuentosYCupones> descuentos();
    QCoro::Task<DescuentoTienda> guardarDescuento(Json cuerpo, std::optional<QString> id);
    QCoro::Task<CuponTienda> guardarCupon(Json cuerpo, std::optional<QString> id);
    QCoro::Task<ComboTienda> guardarCombo(Json cuerpo, std::optional<QString> id);
    QCoro::Task<void> quitarDescuento(QString id);
    // Without connection a coupon already used is refused (409): switched off, its orders keep it.
    QCoro::Task<void> quitarCupon(QString id);
    QCoro::Task<void> quitarCombo(QString id);

    // Customers. `buscar` trimmed; blank asks for the whole list.
    QCoro::Task<std::vector<ClienteTienda>> clientes(QString buscar);
    QCoro::Task<FichaCliente> cliente(QString numero);
    // Makes the customer a partner or not, or (`nuevoCodigo`) gives a new link; online only.
    // Answers the card as the server has it then.
    QCoro::Task<FichaCliente> socia(QString numero, bool activa, bool nuevoCodigo = false);
    // `numero` none creates, from the phone typed in `datos`; an edit never sends "telefono".
    QCoro::Task<ClienteTienda> guardarCliente(Json datos, std::optional<QString> numero);

    // The figures from the first to the last day of a period, both sent as "yyyy-MM-dd"; read
    // from the offline copy of the same period without connection.
    QCoro::Task<CuentasTienda> cuentas(QDate desde, QDate hasta);

    // The stored card's cache key, the same path its read takes.
    static QString rutaDeCliente(const QString& numero);

private:
    // The offer record the device answers while the change waits: id, body, copy, the stored
    // record (none for a new one) and today as yyyy-mm-dd.
    using OfertaLocal = std::function<Json(const QString&, const Json&, const CopiaDeLaTienda&,
                                           const std::optional<Json>&, const QString&)>;
    // The device's check of the body against the copy; the id is none for a new offer.
    using RevisionDeOferta = std::function<std::optional<ApiException>(
        const Json&, const CopiaDeLaTienda&, const std::optional<QString>&)>;
    // The check of a removal against the stored record (none when it is not stored).
    using RevisionDeQuitar = std::function<std::optional<ApiException>(const std::optional<Json>&)>;

    // The shop as stored on the device, for the offline checks.
    QCoro::Task<CopiaDeLaTienda> copia_();
    // `clase` is "descuentos", "cupones" or "combos"; answers the record's JSON.
    QCoro::Task<Json> guardarOferta_(Json cuerpo, std::optional<QString> id, QString clase,
                                     QString nombre, OfertaLocal local, RevisionDeOferta revisar);
    // `campoNombre` names the stored record in the description.
    QCoro::Task<void> quitarOferta_(QString clase, QString id, QString campoNombre,
                                    RevisionDeQuitar revisar);

    ApiClient& api_;
};
