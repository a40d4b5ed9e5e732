// A product's variants and its stock movements. While a write is queued its patch rebuilds the
// product's variant block from its active variants, so the stock total follows them.
#include "data/datasources/productos_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A refusal made on the device with status 422 and the message tied to one field, so a form can
// show it beside that input.
ApiException revisaLosCampos(const QString& campo, const QString& mensaje) {
    return ApiException(QStringLiteral("Revisa los campos enviados."), 422, ApiErrorType::unknown,
                        FieldErrors{{campo, mensaje}});
}

// Only an explicit false marks a variant as removed; one with no `activo` member counts as active.
bool varianteActiva(const Json& variante) {
    return variante.is_object() && miembro(variante, "activo") != Json(false);
}

// The objects of the stored product's variants that were not removed, in order.
Json activasDe(const std::optional<Json>& producto) {
    // An unstored product gives an empty array, the same as a product without active variants.
    // Callers that must tell the two apart test the product first.
    Json activas = Json::array();
    if (producto) {
        for (const Json& variante : lista(*producto, "variantes")) {
            if (varianteActiva(variante)) {
                activas.push_back(variante);
            }
        }
    }
    return activas;
}

// The first entry of `valores` wins over `nombre`: with valores ["M"] and nombre "Talle M" the
// result is "M". Code that renames a variant therefore has to change `valores` too.
QString nombreDeVariante(const Json& variante) {
    const Json& valores = miembro(variante, "valores");
    if (valores.is_array() && !valores.empty()) {
        return textoDeValor(valores.front());
    }
    return comoTexto(variante, "nombre");
}

// Fractions are cut off, and a stock that can't be read as a number counts as 0.
qint64 stockGuardadoDe(const Json& objeto) {
    return numeroTruncado(miembro(objeto, "stock"), 0);
}

// The product's variant block for `variantes`: at most one axis, the variants named, the
// availability left to the server and the stock their sum (kept as stored when there is none).
Json camposDeVariantes(const Json& producto, const Json& variantes,
                       const std::optional<QString>& eje) {
    // The axis name is taken from `eje` if given, then from the first stored axis, then from this
    // default. Further stored axes are dropped, since the block has one at most.
    QString nombreDelEje = QStringLiteral("Opción");
    if (eje) {
        nombreDelEje = *eje;
    } else {
        const Json& ejes = miembro(producto, "ejes");
        if (ejes.is_array() && !ejes.empty() && ejes.front().is_object()) {
            nombreDelEje = comoTexto(ejes.front(), "nombre", nombreDelEje);
        }
    }
    Json nombradas = Json::array();
    Json nombres = Json::array();
    qint64 stock = 0;
    for (const Json& variante : variantes) {
        if (!variante.is_object()) {
            continue;
        }
        // Works on a copy so the other members survive, and rewrites `nombre` so that it matches
        // the value listed in the axis.
        Json copia = variante;
        const QString nombre = nombreDeVariante(variante);
        copia["nombre"] = utf8(nombre);
        nombres.push_back(utf8(nombre));
        // `activo` is not looked at here, so callers pass a list already built from the active
        // variants. Otherwise the stock of removed ones would enter the total.
        stock += stockGuardadoDe(variante);
        nombradas.push_back(std::move(copia));
    }
    Json campos = {{"variantes", nombradas}};
    // Variants M with 3 and L with 2 give one axis with valores ["M", "L"] and a stock of 5. With
    // no variants the axis goes as well, because it would have no values.
    campos["ejes"] = nombradas.empty()
                         ? Json::array()
                         : Json::array({{{"nombre", utf8(nombreDelEje)}, {"valores", nombres}}});
    campos["disponible"] = nullptr;
    if (!nombradas.empty()) {
        campos["stock"] = stock;
    }
    return campos;
}

// The variant block of the stored product's active variants, the one with that id changed by
// `cambiar`; none when the product is not stored.
std::optional<Json> conLaVariante(const std::optional<Json>& producto, const QString& varianteId,
                                  const std::function<void(Json&)>& cambiar) {
    // Without a stored product there is nothing to build on, and the caller passes the empty
    // result on as having no fields to patch.
    if (!producto) {
        return std::nullopt;
    }
    Json activas = activasDe(producto);
    for (Json& variante : activas) {
        // The comparison is between JSON strings, so a numeric id would not match. If no variant
        // matches, the block is still rebuilt from the active ones, unchanged.
        if (miembro(variante, "id") == Json(utf8(varianteId))) {
            cambiar(variante);
        }
    }
    return camposDeVariantes(*producto, activas, std::nullopt);
}

// What a movement does to the stored product. Empty `campos` means there is nothing to patch.
// `aRevisar` is the resulting amount, which mover tests for being negative.
struct StockMovido {
    Json campos = Json::object();
    std::optional<qint64> aRevisar{};
};

// From 10, an "entrada" of 4 gives 14, a "salida" of 4 gives 6 and an "ajuste" counted at 7 gives
// 7. A missing quantity counts as 0, and an adjustment without a count keeps the current stock.
// The result may be negative: refusing that is left to mover.
qint64 nuevaCantidad(const ProductosRemoteDataSource::Movimiento& m, qint64 actual) {
    const qint64 cantidad = m.cantidad.value_or(0);
    if (m.tipo == u"ajuste") {
        return m.contado.value_or(actual);
    }
    return m.tipo == u"entrada" ? actual + cantidad : actual - cantidad;
}

// Without a variant id the product's own stock moves. With one, that variant changes and the
// product's total is added up again. Both `campos` and `aRevisar` stay empty when the product or
// the variant can't be found.
StockMovido stockTrasMover(const std::optional<Json>& producto,
                           const ProductosRemoteDataSource::Movimiento& m) {
    StockMovido movido;
    if (!producto) {
        return movido;
    }
    if (!m.varianteId) {
        const qint64 nuevo = nuevaCantidad(m, stockGuardadoDe(*producto));
        movido.campos = {{"stock", nuevo}};
        movido.aRevisar = nuevo;
        return movido;
    }
    const Json& variantes = miembro(*producto, "variantes");
    if (!variantes.is_array()) {
        return movido;
    }
    // Unlike camposDeVariantes, this keeps the removed variants in the list, since the patch
    // replaces `variantes` whole and only a stock figure is meant to change.
    Json cambiadas = variantes;
    // The product's total counts its active variants only: a removed one that still holds
    // stock is no stock of the product.
    qint64 total = 0;
    // Take M with 5 and L with 3, both active, and a removed S with 2. A "salida" of 4 from M
    // leaves M at 1 and the total at 1 + 3 = 4, without S.
    for (Json& variante : cambiadas) {
        if (variante.is_object() && miembro(variante, "id") == Json(utf8(*m.varianteId))) {
            const qint64 nuevo = nuevaCantidad(m, stockGuardadoDe(variante));
            variante["stock"] = nuevo;
            // Should an id be repeated, each match is moved, but the first one decides what mover
            // checks.
            if (!movido.aRevisar) {
                movido.aRevisar = nuevo;
            }
        }
        // Has to come after the change above, so that the total counts the moved variant with its
        // new stock.
        if (varianteActiva(variante)) {
            total += stockGuardadoDe(variante);
        }
    }
    // No matching variant means no patch, rather than a recomputed total for a movement that found
    // nothing to move.
    if (movido.aRevisar) {
        movido.campos = {{"variantes", std::move(cambiadas)}, {"stock", total}};
    }
    return movido;
}

// Has no status code because the refusal is made on the device. The text is read as UTF-8 since
// the messages contain accented letters.
ApiException sinStock(const char* mensaje) {
    return ApiException(QString::fromUtf8(mensaje), std::nullopt, ApiErrorType::server);
}

QString rutaDeVariante(const QString& productoId, const QString& varianteId) {
    return Ruta(QString::fromLatin1(ProductosRemoteDataSource::kProductos))
        .segmento(productoId)
        .segmento(u"variantes")
        .segmento(varianteId)
        .texto();
}

}  // namespace

QCoro::Task<std::vector<MovimientoStock>> ProductosRemoteDataSource::movimientos(
    QString productoId) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/movimientos");
    const Json respuesta = co_await api_.get(ruta);
    std::vector<MovimientoStock> leidos;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            leidos.push_back(MovimientoStock::fromJson(item));
        }
    }
    co_return leidos;
}

// The stored product is read first: the patch, the refusals and the description all depend on it.
// The refusals are not thrown here but handed over as the check made before queueing, so a stale
// copy does not stop a write the server can answer.
QCoro::Task<Producto> ProductosRemoteDataSource::mover(QString productoId, Movimiento m) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/movimientos");
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    Json cuerpo = {{"tipo", utf8(m.tipo)}};
    if (m.varianteId) {
        cuerpo["varianteId"] = utf8(*m.varianteId);
    }
    // Optional amounts are sent only when set, so a missing quantity is left out instead of being
    // sent as 0.
    if (m.cantidad) {
        cuerpo["cantidad"] = *m.cantidad;
    }
    if (m.contado) {
        cuerpo["contado"] = *m.contado;
    }
    if (m.costoUnitario) {
        cuerpo["costoUnitario"] = *m.costoUnitario;
    }
    const QString nota = m.nota.trimmed();
    if (!nota.isEmpty()) {
        cuerpo["nota"] = utf8(nota);
    }
    // The queued body is the same movement plus an id made here; the direct request below sends
    // `cuerpo` without it.
    Json enCola = cuerpo;
    enCola["_id"] = utf8(nuevoId());

    const StockMovido movido = stockTrasMover(guardado, m);
    std::optional<ApiException> rechazo;
    // `controlaStock` must be exactly true, so a missing value refuses as well. This test goes
    // first: the amount means nothing for a product that does not keep stock.
    if (guardado && miembro(*guardado, "controlaStock") != Json(true)) {
        rechazo = sinStock("Este producto no lleva stock: enciéndelo en su ficha.");
    } else if (movido.aRevisar && *movido.aRevisar < 0) {
        // With 3 in stock, taking out 5 gives -2 and is refused, while taking out 3 gives 0 and
        // passes.
        rechazo = sinStock("No hay tantas en stock para sacar.");
    }
    const QString tipo = m.tipo == u"entrada"  ? QStringLiteral("Entrada")
                         : m.tipo == u"salida" ? QStringLiteral("Salida")
                                               : QStringLiteral("Ajuste");
    // An empty object is turned into no value, so a movement that could not be worked out locally
    // brings no fields for the product.
    const std::optional<Json> campos =
        movido.campos.empty() ? std::nullopt : std::optional<Json>(movido.campos);
    CambioSinConexion cambio =
        cambioDeProducto(tipo + QStringLiteral(" de stock: «"), productoId, guardado, campos,
                         {.refrescar = {ruta},
                          .cuerpoSinConexion = std::move(enCola),
                          .antesDeEncolar = rechazar(rechazo)});
    const QString metodo = QStringLiteral("POST");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, cuerpo);
    co_return Producto::fromJson(datosDe(escrito));
}

// Sends the axes and variants together in a direct PUT. No offline change is built, so this write
// is not queued and the result comes from the server's answer.
QCoro::Task<Producto> ProductosRemoteDataSource::guardarVariantes(QString productoId,
                                                                  std::vector<EjeVariante> ejes,
                                                                  Json variantes) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/variantes");
    Json deEjes = Json::array();
    for (const EjeVariante& eje : ejes) {
        deEjes.push_back(eje.toJson());
    }
    const Json cuerpo = {{"ejes", std::move(deEjes)}, {"variantes", std::move(variantes)}};
    const Json respuesta = co_await api_.put(ruta, cuerpo);
    co_return Producto::fromJson(datosDe(respuesta));
}

QCoro::Task<Producto> ProductosRemoteDataSource::nombrarOpcion(QString productoId, QString nombre) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/opcion");
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    std::optional<Json> campos;
    if (guardado) {
        // The new name takes precedence over the stored axis name. With no active variants the
        // block has no axis, so the name does not show in the patched product.
        campos = camposDeVariantes(*guardado, activasDe(guardado), nombre);
    }
    CambioSinConexion cambio =
        cambioDeProducto(QStringLiteral("Nombre de la opción de «"), productoId, guardado, campos);
    const QString metodo = QStringLiteral("PUT");
    const Json cuerpo = {{"nombre", utf8(nombre)}};
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, cuerpo);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<Producto> ProductosRemoteDataSource::crearVariante(QString productoId, Json datos) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/variantes");
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    // The same id goes into the queued body and into the variant shown meanwhile, so both stand
    // for one variant.
    const QString nuevo = nuevoId();
    const QString nombre = comoTexto(datos, "nombre");
    Json enCola = datos;
    enCola["_id"] = utf8(nuevo);

    std::optional<Json> campos;
    std::optional<ApiException> rechazo;
    if (guardado) {
        // The three refusals below depend on this list as it was before the new variant.
        const Json activas = activasDe(guardado);
        const bool controla = miembro(*guardado, "controlaStock") == Json(true);
        const qint64 stockDelProducto = stockGuardadoDe(*guardado);
        const Json& inicial = miembro(datos, "stockInicial");
        const qint64 stockInicial = inicial.is_number() ? numeroTruncado(inicial) : 0;
        // The product's own stock passes to the variant only if it is the first active one, the
        // product keeps stock and the caller asked for "mover".
        const bool mover =
            activas.empty() && controla && miembro(datos, "stockDelProducto") == Json("mover");
        // A product with 8 and no active variants, "mover" and a stockInicial of 2 give the
        // variant 10, and the product's total becomes 10. Without "mover" the variant starts at 2.
        Json variante = {{"id", utf8(nuevo)},
                         {"valores", Json::array({utf8(nombre)})},
                         {"nombre", utf8(nombre)},
                         {"precio", miembro(datos, "precio")},
                         {"costo", miembro(datos, "costo")},
                         {"precioMayorista", miembro(datos, "precioMayorista")},
                         {"codigo", miembro(datos, "codigo")},
                         {"stock", (mover ? stockDelProducto : 0) + stockInicial},
                         {"stockMinimo", miembro(datos, "stockMinimo")},
                         {"activo", true},
                         {"fotos", Json::array()}};
        // A separate list, because `activas` must stay without the new variant: otherwise its name
        // would always look repeated and the list would never be empty in the tests below.
        Json lista_ = activas;
        lista_.push_back(std::move(variante));
        // A null `opcion` keeps the stored axis name; another value renames the axis along with
        // adding the variant.
        const Json& opcion = miembro(datos, "opcion");
        const std::optional<QString> eje =
            opcion.is_null() ? std::nullopt : std::optional<QString>(textoDeValor(opcion));
        campos = camposDeVariantes(*guardado, lista_, eje);

        // Names are compared without regard to case, so "m" clashes with "M". Only active variants
        // are compared, which leaves the name of a removed one free to be used again.
        const QString minusculas = nombre.toLower();
        const bool repetida = std::any_of(activas.begin(), activas.end(), [&](const Json& v) {
            return nombreDeVariante(v).toLower() == minusculas;
        });
        if (repetida) {
            rechazo = revisaLosCampos(QStringLiteral("nombre"),
                                      QStringLiteral("Ya hay una variante con ese nombre."));
        } else if (inicial.is_number() && inicial.get<double>() > 0 && !controla) {
            // Only a starting stock above 0 is refused; a 0 is accepted on a product that does not
            // keep stock.
            rechazo = revisaLosCampos(
                QStringLiteral("stockInicial"),
                QStringLiteral("Este producto no lleva el stock: enciéndelo primero."));
        } else if (activas.empty() && controla && stockDelProducto > 0 &&
                   miembro(datos, "stockDelProducto").is_null()) {
            // This refusal is a question. It arises when the first variant would leave the
            // product's existing stock undecided and `stockDelProducto` is null. With 8 in stock
            // the field error carries "8", and a repeated call that fills in the member gets past
            // this test.
            const QString cuantas = QString::number(stockDelProducto);
            rechazo = ApiException(QStringLiteral("Este producto tiene ") + cuantas +
                                       QStringLiteral(" en stock. ¿Las pasamos a «") + nombre +
                                       QStringLiteral("» o las sacamos?"),
                                   409, ApiErrorType::unknown,
                                   FieldErrors{{QStringLiteral("stockDelProducto"), cuantas}});
        }
    }
    CambioSinConexion cambio = cambioDeProducto(
        QStringLiteral("Nueva variante «") + nombre + QStringLiteral("» de «"), productoId,
        guardado, campos,
        {.cuerpoSinConexion = std::move(enCola), .antesDeEncolar = rechazar(rechazo)});
    const QString metodo = QStringLiteral("POST");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, datos);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<Producto> ProductosRemoteDataSource::cambiarVariante(QString productoId,
                                                                 QString varianteId, Json campos) {
    const QString ruta = rutaDeVariante(productoId, varianteId);
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    // The lambda holds `campos` by reference, which works because conLaVariante runs it before
    // returning and does not keep it.
    const std::optional<Json> deProducto =
        conLaVariante(guardado, varianteId, [&campos](Json& variante) {
            // A shallow merge: members sent as null overwrite the stored ones with null, and
            // members not sent stay.
            variante.update(campos);
            const Json& nombre = miembro(campos, "nombre");
            if (!nombre.is_null()) {
                // Without this a rename would be lost in the rebuilt block, since nombreDeVariante
                // reads `valores` first: renaming "M" to "L" would put "M" back.
                variante["valores"] = Json::array({utf8(textoDeValor(nombre))});
            }
        });
    CambioSinConexion cambio = cambioDeProducto(QStringLiteral("Cambio en una variante de «"),
                                                productoId, guardado, deProducto);
    const QString metodo = QStringLiteral("PUT");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, campos);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<Producto> ProductosRemoteDataSource::quitarVariante(QString productoId,
                                                                QString varianteId) {
    const QString ruta = rutaDeVariante(productoId, varianteId);
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    std::optional<Json> deProducto;
    std::optional<ApiException> rechazo;
    if (guardado) {
        Json quedan = Json::array();
        std::optional<Json> quitada;
        // Splits the active variants into those that stay and the one removed. Matches are all
        // left out, and the first is kept for the stock check and its message.
        for (const Json& variante : activasDe(guardado)) {
            if (miembro(variante, "id") == Json(utf8(varianteId))) {
                if (!quitada) {
                    quitada = variante;
                }
            } else {
                quedan.push_back(variante);
            }
        }
        // Leaving out the last variant gives empty lists and no `stock` member, so the product's
        // stored stock is not touched.
        deProducto = camposDeVariantes(*guardado, quedan, std::nullopt);
        // The conditional makes a temporary, whose life this reference extends to the end of the
        // block.
        const Json& stock = quitada ? miembro(*quitada, "stock") : Json();
        if (stock.is_number() && stock.get<double>() > 0) {
            // A variant with 3 in stock is refused with its name and amount in the message; one
            // with 0, or without a numeric stock, can go.
            rechazo = ApiException(QStringLiteral("«") + nombreDeVariante(*quitada) +
                                       QStringLiteral("» tiene ") + textoDeValor(stock) +
                                       QStringLiteral(" en stock: déjala en 0 (con una salida o "
                                                      "un ajuste) antes de quitarla."),
                                   409, ApiErrorType::unknown);
        }
    }
    CambioSinConexion cambio =
        cambioDeProducto(QStringLiteral("Quitar una variante de «"), productoId, guardado,
                         deProducto, {.antesDeEncolar = rechazar(rechazo)});
    const QString metodo = QStringLiteral("DELETE");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, std::nullopt);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<Producto> ProductosRemoteDataSource::subirFotoVariante(QString productoId,
                                                                   QString varianteId,
                                                                   QByteArray bytes, QString tipo) {
    const QString ruta = rutaDeVariante(productoId, varianteId) + QStringLiteral("/fotos");
    // Copies the bytes themselves, so the upload does not depend on a buffer owned by the caller
    // while it is suspended.
    const QByteArray copia(bytes.constData(), bytes.size());
    // A made-up id with its own prefix, so the waiting photo has an entry in the patched product
    // before the server gives it an id.
    const QString enCola = QStringLiteral("local-") + nuevoId();
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    const std::optional<Json> deProducto =
        conLaVariante(guardado, varianteId, [&enCola](Json& variante) {
            // The photos are copied, extended and put back whole. The new one goes last, so those
            // already there keep their places.
            Json fotos = lista(variante, "fotos");
            fotos.push_back({{"id", utf8(enCola)}, {"url", ""}});
            variante["fotos"] = std::move(fotos);
        });
    CambioSinConexion cambio = cambioDeProducto(QStringLiteral("Foto de una variante de «"),
                                                productoId, guardado, deProducto);
    const ApiClient::Resultado resultado =
        co_await api_.escribirArchivoOEncolar(copia, std::move(cambio), ruta, tipo);
    co_return Producto::fromJson(datosDe(resultado.datos));
}
