/*
 * Reads the shop's register, sells, cancels sales, sends receipts and reserves units for a device,
 * all through the one ApiClient. A sale is the involved case: vender works out the totals itself,
 * builds one body for the server and another for the queue, and patches the stored register so
 * that it shows the sale at once. Those patches reach what caja() reads only because claveDeCaja
 * builds its key from the same path and query. Cancelling, receipts and reservations go straight
 * to the server and have no local answer.
 */
#include "data/datasources/tienda_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "domain/entities/lectura_tienda.h"

namespace {

// The answer's "data", an empty object when that is no object.
const Json& datosDeCaja(const Json& respuesta) {
    return objeto(respuesta, "data");
}

// Used both for the read in caja() and for the key in claveDeCaja(). If the two queries ever
// differed, the patches of a sale would go to a stored answer that no read uses.
std::optional<Json> consultaDeAparato(const std::optional<QString>& aparato) {
    if (!aparato) {
        return std::nullopt;
    }
    return Json{{"aparato", utf8(*aparato)}};
}

// One line as sales and reservations send it: ids and units, no price. "varianteId" is written
// even when the product has no variant.
Json lineaParaElServidor(const QString& productoId, const std::optional<QString>& varianteId,
                         qint64 cantidad) {
    Json l = Json::object();
    l["productoId"] = utf8(productoId);
    l["varianteId"] = aJson(varianteId);
    l["cantidad"] = cantidad;
    return l;
}

// None becomes null, which keeps the key in the body; 0 stays 0 and so remains distinct from no
// amount.
Json opcional(const std::optional<double>& valor) {
    return valor ? Json(*valor) : Json();
}

// Builds the body for a sale made online. It holds no totals and no line prices; vender adds the
// prices only to the queued copy.
Json cuerpoDeVenta(const VentaNueva& v, const std::optional<QString>& aparato) {
    Json cuerpo = Json::object();
    cuerpo["id"] = utf8(v.id);
    cuerpo["aparato"] = aJson(aparato);
    Json lineas = Json::array();
    for (const LineaVentaCaja& l : v.lineas) {
        lineas.push_back(lineaParaElServidor(l.productoId, l.varianteId, l.cantidad));
    }
    cuerpo["lineas"] = std::move(lineas);
    cuerpo["formaPago"] = utf8(v.formaPago);
    cuerpo["recibido"] = opcional(v.recibido);
    cuerpo["cupon"] = aJson(v.cupon);
    cuerpo["descuentoManual"] = v.descuentoManual ? Json{{"tipo", utf8(v.descuentoManual->tipo)},
                                                         {"valor", v.descuentoManual->valor}}
                                                  : Json();
    cuerpo["cliente"] = Json{{"nombre", aJson(v.cliente)},
                             {"telefono", aJson(v.telefono)},
                             {"identificacion", aJson(v.identificacion)}};
    // Unlike the other optional values, "socia" is left out altogether when there is none.
    if (v.socia) {
        cuerpo["socia"] = utf8(*v.socia);
    }
    return cuerpo;
}

std::vector<ApartadoCaja> apartadosDe(const Json& respuesta) {
    return tienda::registrosDe<ApartadoCaja>(datosDeCaja(respuesta), "apartados");
}

// For id "v1" and tail "anular" this gives "/api/admin/tienda/caja/ventas/v1/anular".
QString rutaDeVenta(const QString& id, QStringView cola) {
    return Ruta(QString::fromLatin1(TiendaRemoteDataSource::kVentas))
        .segmento(id)
        .segmento(cola)
        .texto();
}

}  // namespace

QCoro::Task<std::optional<QString>> TiendaRemoteDataSource::aparato() {
    std::optional<QString> id = co_await api_.dispositivo();
    co_return id;
}

QCoro::Task<bool> TiendaRemoteDataSource::hayServidor() {
    const bool hay = co_await api_.hayServidor();
    co_return hay;
}

QString TiendaRemoteDataSource::claveDeCaja(const std::optional<QString>& aparato) {
    return ApiClient::claveDe(QString::fromLatin1(kCaja), consultaDeAparato(aparato));
}

QCoro::Task<tienda::Caja> TiendaRemoteDataSource::caja(std::optional<QString> aparato) {
    const QString path = QString::fromLatin1(kCaja);
    ApiClient::OpcionesGet opciones{.queryParameters = consultaDeAparato(aparato)};
    const Json respuesta = co_await api_.get(path, std::move(opciones));
    co_return tienda::Caja::fromJson(datosDeCaja(respuesta));
}

// Computes the sale as the device sees it, then offers escribirOEncolar the server body together
// with everything needed to queue. The result says which of the two happened and carries the sale
// to show.
QCoro::Task<VentaHecha> TiendaRemoteDataSource::vender(
    VentaNueva venta, std::optional<QString> aparato,
    CambioSinConexion::AntesDeEncolar antesDeEncolar) {
    const Json cuerpo = cuerpoDeVenta(venta, aparato);
    const ResultadoCombos combos = venta.conCombos();
    const double subtotal = venta.subtotal();
    // The order matters: combos come off first and the manual discount is worked out on what
    // remains. With a subtotal of 20, a combo saving of 2 and a discount that comes to 1.80, the
    // total is 16.20. No coupon is subtracted here.
    const double trasCombos = restaEnCentavos(subtotal, combos.ahorro);
    const double descuento = descuentoDe(venta.descuentoManual, trasCombos);
    const double total = restaEnCentavos(trasCombos, descuento);
    // Taken once, so the local record's "fecha" and the queued body's "cuando" are the same
    // instant.
    const QString ahora = isoUtc(api_.reloj().ahora());

    Json aplicados = Json::array();
    for (const ComboAplicado& c : combos.combos) {
        aplicados.push_back(c.toJson());
    }
    Json lineas = Json::array();
    for (const LineaVentaCaja& l : venta.lineas) {
        lineas.push_back(l.toJson());
    }
    Json local = Json::object();
    local["id"] = utf8(venta.id);
    local["numero"] = 0;
    local["estado"] = "entregado";
    local["total"] = total;
    local["subtotal"] = subtotal;
    local["descuento"] = descuento;
    local["combos"] = aplicados;
    local["descuentoCombos"] = combos.ahorro;
    local["formaPago"] = utf8(venta.formaPago);
    local["recibido"] = opcional(venta.recibido);
    // The change is the amount received less the total, so 20 received for 16.20 gives 3.80. With
    // no amount received it is null rather than 0.
    local["vuelto"] = venta.recibido ? Json(restaEnCentavos(*venta.recibido, total)) : Json();
    local["cliente"] = aJson(venta.cliente);
    local["telefono"] = aJson(venta.telefono);
    local["lineas"] = std::move(lineas);
    local["fecha"] = utf8(ahora);
    local["sinConexion"] = true;
    // Null without a manual discount; a percentage shows its value, as in "A mano: 10 %", and
    // other kinds just say "A mano".
    local["descuentoNota"] =
        !venta.descuentoManual ? Json()
        : venta.descuentoManual->tipo == u"porcentaje"
            ? Json(utf8(QStringLiteral("A mano: ") + sinCeros(venta.descuentoManual->valor) +
                        QStringLiteral(" %")))
            : Json("A mano");
    local["pendiente"] = true;
    local["socia"] = venta.socia.has_value();

    // The stored register: each stock-kept line lowers this device's reservation, and the sale
    // shows first among today's.
    const QString clave = claveDeCaja(aparato);
    std::vector<ParcheGuardado> parches;
    for (const LineaVentaCaja& l : venta.lineas) {
        const QString deLinea = claveDeLinea(l.productoId, l.varianteId);
        // Lines outside clavesConStock leave the reservations alone. For the rest the patch adds a
        // negative amount: selling 3 units adds -3 to the "cantidad" of the entry whose product
        // and variant match the line's key.
        if (venta.clavesConStock.contains(deLinea)) {
            parches.push_back(Coleccion::sumar(
                clave, QStringLiteral("data.apartados"), utf8(deLinea), QStringLiteral("cantidad"),
                -l.cantidad, {QStringLiteral("productoId"), QStringLiteral("varianteId")}));
        }
    }
    parches.push_back(
        Coleccion::alta(clave, QStringLiteral("data.hoy.ventas"), local, {.alFinal = false}));

    // The queued body starts as the server body but records what the device applied: its combos,
    // its prices and the time of the sale. The coupon is set to null, so a sale sent from the
    // queue never carries one.
    Json enCola = cuerpo;
    enCola["cupon"] = nullptr;
    // Matching by index holds because cuerpoDeVenta pushes exactly one entry for each line, in the
    // same order. Skipping or merging lines there would put prices on the wrong products.
    for (std::size_t i = 0; i < venta.lineas.size(); ++i) {
        enCola["lineas"][i]["precio"] = venta.lineas[i].precio;
    }
    enCola["sinConexion"] = true;
    enCola["cuando"] = utf8(ahora);
    enCola["combos"] = aplicados;

    // The change takes the sale's own id, the one already in both bodies. `local` is copied in,
    // not moved, because it is needed again after the write.
    CambioSinConexion cambio(
        QStringLiteral("Venta de $") + sinCeros(total) + QStringLiteral(" en la caja"),
        {.id = venta.id,
         .respuestaLocal = Json{{"data", local}},
         .parches = std::move(parches),
         .refrescar = {clave},
         .cuerpoSinConexion = std::move(enCola),
         .antesDeEncolar = std::move(antesDeEncolar)});
    const QString metodo = QStringLiteral("POST");
    const QString path = QString::fromLatin1(kVentas);
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado r =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    const Json& data = miembro(r.datos, "data");
    // If the answer brings no object in "data", the device's own record stands in, so the caller
    // still gets the sale with its lines and totals.
    co_return VentaHecha{r.enCola, VentaCaja::fromJson(data.is_object() ? data : local)};
}

// Posts directly, without a CambioSinConexion, so a cancellation is never left waiting in the
// queue.
QCoro::Task<VentaCaja> TiendaRemoteDataSource::anular(QString id, QString motivo) {
    const QString path = rutaDeVenta(id, u"anular");
    Json cuerpo = Json::object();
    cuerpo["motivo"] = utf8(motivo);
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, std::move(opciones));
    co_return VentaCaja::fromJson(datosDeCaja(respuesta));
}

// The PDF is the request body itself, sent as bytes with its content type and not wrapped in JSON.
QCoro::Task<QString> TiendaRemoteDataSource::mandarRecibo(QString id, QByteArray pdf) {
    const QString path = rutaDeVenta(id, u"recibo");
    const QString tipo = QStringLiteral("application/pdf");
    const Json respuesta = co_await api_.postBytes(path, std::move(pdf), tipo);
    co_return comoTexto(datosDeCaja(respuesta), "numero");
}

QCoro::Task<std::vector<ApartadoCaja>> TiendaRemoteDataSource::apartar(
    QString aparato, std::vector<LineaParaApartar> lineas) {
    // This variable hides the helper function lista() for the rest of the method.
    Json lista = Json::array();
    for (const LineaParaApartar& l : lineas) {
        lista.push_back(lineaParaElServidor(l.productoId, l.varianteId, l.cantidad));
    }
    Json cuerpo = Json::object();
    cuerpo["aparato"] = utf8(aparato);
    cuerpo["lineas"] = std::move(lista);
    const QString path = QString::fromLatin1(kApartar);
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, std::move(opciones));
    co_return apartadosDe(respuesta);
}

// Names only the device and no lines, in contrast to apartar. The answer is read the same way,
// through apartadosDe.
QCoro::Task<std::vector<ApartadoCaja>> TiendaRemoteDataSource::devolver(QString aparato) {
    Json cuerpo = Json::object();
    cuerpo["aparato"] = utf8(aparato);
    const QString path = QString::fromLatin1(kDevolver);
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, std::move(opciones));
    co_return apartadosDe(respuesta);
}
