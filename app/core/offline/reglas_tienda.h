#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Both halves of a shop save made without a connection: the record the server would answer
// and the check that refuses, before queueing, what the server would refuse. A refusal is an
// ApiException 422 "Revisa los campos enviados." with exactly one field error; checks stop at
// the first failure. `hoy` is the device's local date as yyyy-mm-dd (hoyIso).

// Customers.

// Digits of an international number (Ecuador, 593, when typed locally), or nothing.
std::optional<QString> numeroDeWhatsApp(const QString& texto);
// As numeroDeWhatsApp, also accepting a landline with its area code (02 to 07).
std::optional<QString> numeroDeTelefono(const QString& texto);
// "+593 99 123 4567", "+593 2 234 5678", else "+" and the digits.
QString numeroBonito(const QString& numero);
// The local date of `ahora` as yyyy-mm-dd.
QString hoyIso(const QDateTime& ahora);

// The stored customer with that number, if any, brought up to date with the form.
Json clienteLocal(const QString& numero, const Json& formulario,
                  const std::optional<Json>& guardado, const QString& hoy);
// `guardados` is the stored customer list; `numeroEditado` is none for a new customer.
std::optional<ApiException> revisarCliente(const Json& formulario, const Json& guardados,
                                           const std::optional<QString>& numeroEditado);

// Offers.

// What the offer rules read of the stored shop answers.
struct CopiaDeLaTienda {
    Json categorias = Json::array();
    Json productos = Json::array();
    Json cupones = Json::array();

    // From the stored answers of categories, products and offers ({"data": ...} each).
    static CopiaDeLaTienda deLasRespuestas(const Json& categorias, const Json& productos,
                                           const Json& descuentos);

    // The first map whose `id` equals `id` as a JSON value.
    std::optional<Json> producto(const Json& id) const;
    std::optional<Json> categoria(const Json& id) const;
};

// "apagado", "vencido", "programado", or "vigente" (`extra` in its place when given).
QString estadoDeOferta(bool activo, const std::optional<QString>& desde,
                       const std::optional<QString>& hasta, const std::optional<QString>& extra,
                       const QString& hoy);

Json descuentoLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                    const QString& hoy);
Json cuponLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                const std::optional<Json>& guardado, const QString& hoy);
Json comboLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                const QString& hoy);

std::optional<ApiException> revisarDescuento(const Json& formulario, const CopiaDeLaTienda& copia);
// `idEditado` is none for a new coupon.
std::optional<ApiException> revisarCupon(const Json& formulario, const CopiaDeLaTienda& copia,
                                         const std::optional<QString>& idEditado);
std::optional<ApiException> revisarCombo(const Json& formulario, const CopiaDeLaTienda& copia);

// Upper case, without any blank (no-break spaces included): " mama 20 " → "MAMA20".
QString codigoDeCupon(const QString& codigo);
