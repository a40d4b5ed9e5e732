#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class ApiClient;

// The eight states of a direct-sales order with their labels, in the order the filter shows.
const std::vector<std::pair<QString, QString>>& estadosDePedido();
// The label of a state, or the state itself when it has none.
QString etiquetaDePedido(const QString& estado);

// What a person typed as an amount, in whole cents: one to seven digits, optionally a decimal
// sign ("," or ".") and one or two digits; anything else gives none.
std::optional<qint64> centavosPedido(const QString& texto);
// Cents as "$" and dollars with two decimals and a point ("$12.50", "$-0.05"); a value that is
// not a number counts as 0, a fraction is cut to its whole part first.
QString dineroPedido(const Json& centavos);
QString dineroPedido(qint64 centavos);

// The direct-sales orders, their catalogue and their proofs of payment under
// "/api/admin/venta-directa/pedidos". Holds nothing but the client: made per use. Reads are kept
// in the offline copy; writes go at once and are never queued. Ids go into paths as one encoded
// segment. Failures arrive as ApiException; an answer of `crear` or `detalle` without an object
// under "data" throws ErrorDeFormato.
class PedidosRemoteDataSource {
public:
    static constexpr const char* kPedidos = "/api/admin/venta-directa/pedidos";
    static constexpr const char* kCatalogo = "/api/admin/venta-directa/pedidos/catalogo";

    explicit PedidosRemoteDataSource(ApiClient& api) : api_(api) {}

    // The whole page answer ("data", "siguiente"); `estado` "todos" for every state.
    QCoro::Task<Json> listar(QString estado, qint64 pagina, QString busqueda);
    // The objects of "data"; an empty list when "data" is not a list.
    QCoro::Task<std::vector<Json>> catalogo();
    // The created order.
    QCoro::Task<Json> crear(Json cuerpo);
    QCoro::Task<Json> detalle(QString id);
    QCoro::Task<void> guardar(QString id, Json cuerpo);
    QCoro::Task<void> subir(QString id, QByteArray bytes, QString tipo);
    QCoro::Task<QByteArray> foto(QString id, QString archivo);

private:
    ApiClient& api_;
};
