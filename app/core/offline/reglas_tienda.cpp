/*
 * Checks the forms for customers, discounts, coupons and combos, and builds the local record of
 * each. The revisar functions return the first problem found as a rejection tied to one form
 * field, or nothing when the form passes. The Local functions do not repeat those checks: they
 * fill gaps with null or a default, so a form should go through its check first. Both sides look
 * up categories, products and coupons in a CopiaDeLaTienda taken from stored answers. Offer dates
 * are compared as text, which works while they share the year-month-day form of `hoy`. An offer's
 * state is computed last, from keys already written to its record.
 */
#include "core/offline/reglas_tienda.h"

#include "core/utils/cedula.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Revision = std::optional<ApiException>;

// The pattern is anchored at both ends, so it must describe the whole text; callers write it
// without ^ or $.
bool coincide(const QString& patron, const QString& texto) {
    return QRegularExpression(QRegularExpression::anchoredPattern(patron)).match(texto).hasMatch();
}

// Builds the one shape used for a failed check: status 422, a general message, and a single entry
// whose key is the form field to mark.
ApiException rechazo(const QString& campo, const QString& mensaje) {
    return ApiException(u"Revisa los campos enviados."_s, 422, ApiErrorType::unknown,
                        FieldErrors{{campo, mensaje}});
}

// A form field as trimmed text; anything that is not text counts as empty.
QString cadena(const Json& formulario, std::string_view clave) {
    return textoDe(formulario, clave).trimmed();
}

// A non-empty text, as given.
std::optional<QString> textoNoVacio(const Json& formulario, std::string_view clave) {
    // Not trimmed, unlike cadena, so a text of blanks counts as given.
    const QString texto = textoDe(formulario, clave);
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

// Integers become doubles, so 5 and 5.0 are kept alike; anything that is not a number becomes null
// rather than throwing.
Json comoDoble(const Json& valor) {
    return valor.is_number() ? Json(valor.get<double>()) : Json(nullptr);
}

Json mapas(const Json& valor) {
    Json lista = Json::array();
    if (valor.is_array()) {
        for (const Json& elemento : valor) {
            if (elemento.is_object()) {
                lista.push_back(elemento);
            }
        }
    }
    return lista;
}

// Compares JSON values with their type, so the text "7" does not find a stored number 7. A null id
// would match an element without one, so callers rule null out first.
std::optional<Json> primeroConId(const Json& lista, const Json& id) {
    for (const Json& elemento : lista) {
        if (miembro(elemento, "id") == id) {
            return elemento;
        }
    }
    return std::nullopt;
}

// Nothing for no address, the empty text for one that cannot be read.
std::optional<QString> correoDe(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    const QString correo = textoDeValor(valor).trimmed();
    if (correo.isEmpty()) {
        return std::nullopt;
    }
    // Needs one @ with something before it, no blanks, and a dot inside the domain. Searching for
    // the dot from index 1 refuses a domain that starts with it, and the last test refuses one
    // where nothing follows: in "mail.com" the dot is at 4, below 7.
    const bool conEspacios =
        std::any_of(correo.begin(), correo.end(), [](QChar c) { return c.isSpace(); });
    const qsizetype arroba = correo.indexOf(u'@');
    const QString dominio = correo.mid(arroba + 1);
    const qsizetype punto = dominio.indexOf(u'.', 1);
    const bool bienFormado = !conEspacios && correo.count(u'@') == 1 && arroba >= 1 && punto > 0 &&
                             punto < dominio.size() - 1;
    // An address over 120 characters gives the same empty text as a malformed one, which
    // revisarCliente turns into a rejection.
    return correo.size() <= 120 && bienFormado ? correo.toLower() : QString();
}

// A JSON float does not count even when it is whole: 3 passes, 3.0 does not.
bool esEntero(const Json& valor) {
    return valor.is_number_integer() || valor.is_number_unsigned();
}

std::optional<QString> fechaHasta(const Json& formulario) {
    return textoNoVacio(formulario, "hasta");
}

// Equal dates are in order, so an offer may last a single day. With either date missing there is
// nothing to compare and the result is false.
bool fechasAlReves(const Json& formulario) {
    const auto desde = textoNoVacio(formulario, "desde");
    const auto hasta = textoNoVacio(formulario, "hasta");
    return desde && hasta && *desde > *hasta;
}

Revision revisarNombre(const Json& formulario, const QString& ejemplo) {
    const QString nombre = cadena(formulario, "nombre");
    if (nombre.isEmpty()) {
        return rechazo(u"nombre"_s, u"Ponle un nombre (por ejemplo, «"_s + ejemplo + u"»)."_s);
    }
    // Measured on the trimmed name in UTF-16 units, so exactly 60 still passes.
    if (nombre.size() > 60) {
        return rechazo(u"nombre"_s, u"Como mucho 60 letras."_s);
    }
    return std::nullopt;
}

// Once this passes, `valor` is known to be a number above 0, which the callers rely on when they
// read it as a double; on another type that read would throw.
Revision revisarValor(const Json& valor) {
    if (!valor.is_number() || valor.get<double>() <= 0) {
        return rechazo(u"valor"_s, u"Más de 0."_s);
    }
    // The value must survive the trip through Dinero unchanged; one with more decimals than the
    // cents comes back different. Percentages go through the same test.
    if (Dinero(valor.get<double>()).enDolares() != valor.get<double>()) {
        return rechazo(u"valor"_s, u"Hasta los centavos."_s);
    }
    return std::nullopt;
}

// Checks the dates first, then the scope. A scope other than "categoria" or "productos", including
// none, needs no further data and passes.
Revision revisarAlcance(const Json& formulario, const CopiaDeLaTienda& copia) {
    if (fechasAlReves(formulario)) {
        return rechazo(u"desde"_s, u"Empieza después de terminar: revisa las fechas."_s);
    }
    const Json& alcance = miembro(formulario, "alcance");
    if (alcance == Json("categoria")) {
        const auto categoriaId = textoNoVacio(formulario, "categoriaId");
        if (!categoriaId) {
            return rechazo(u"categoriaId"_s, u"Elige la categoría."_s);
        }
        if (!copia.categoria(aJson(*categoriaId))) {
            return rechazo(u"categoriaId"_s, u"Esa categoría ya no existe."_s);
        }
    }
    if (alcance == Json("productos")) {
        const Json& ids = miembro(formulario, "productoIds");
        if (!ids.is_array() || ids.empty()) {
            return rechazo(u"productoIds"_s, u"Elige al menos un producto."_s);
        }
        for (const Json& id : ids) {
            // The type is tested before the lookup, and one bad id rejects the whole list instead
            // of being dropped.
            if (!id.is_string() || !copia.producto(id)) {
                return rechazo(u"productoIds"_s,
                               u"Uno de los productos ya no existe. Vuelve a elegirlos."_s);
            }
        }
    }
    return std::nullopt;
}

// The scope keys shared by discounts and coupons, appended to `oferta`.
void agregarAlcance(Json& oferta, const Json& formulario, const CopiaDeLaTienda& copia) {
    const Json& alcance = miembro(formulario, "alcance");
    oferta["alcance"] = alcance.is_null() ? Json("todo") : alcance;

    // Starts as null and is written in every case, so a record has a `categoria` key whatever its
    // scope; `categoriaId` appears only for the category scope.
    Json categoria;
    if (alcance == Json("categoria")) {
        const Json categoriaId = aJson(textoNoVacio(formulario, "categoriaId"));
        oferta["categoriaId"] = categoriaId;
        // A null id is not looked up, since it would match a stored category that has no id.
        const auto encontrada = categoriaId.is_null() ? std::nullopt : copia.categoria(categoriaId);
        if (encontrada) {
            categoria = miembro(*encontrada, "nombre");
        }
    }
    oferta["categoria"] = std::move(categoria);

    std::vector<Json> elegidos;
    const Json& ids = miembro(formulario, "productoIds");
    if (alcance == Json("productos") && ids.is_array()) {
        std::vector<Json> vistos;
        for (const Json& id : ids) {
            // Repeated ids and ids that are not text are skipped, so a product appears once
            // however often the form lists it.
            if (!id.is_string() || std::find(vistos.begin(), vistos.end(), id) != vistos.end()) {
                continue;
            }
            vistos.push_back(id);
            const auto producto = copia.producto(id);
            Json elegido = Json::object();
            elegido["id"] = id;
            // A product gone from the copy stays in the list without a name, and therefore sorts
            // ahead of the named ones.
            elegido["nombre"] = aJson(producto ? textoDe(*producto, "nombre") : QString());
            elegidos.push_back(std::move(elegido));
        }
        std::stable_sort(elegidos.begin(), elegidos.end(), [](const Json& a, const Json& b) {
            return textoDe(a, "nombre") < textoDe(b, "nombre");
        });
    }
    oferta["productos"] = Json(elegidos);
    oferta["desde"] = aJson(textoNoVacio(formulario, "desde"));
    oferta["hasta"] = aJson(textoNoVacio(formulario, "hasta"));
    // Only an explicit false turns the offer off; a form that leaves the key out creates an active
    // one.
    oferta["activo"] = miembro(formulario, "activo") != Json(false);
}

// Reads `activo`, `desde` and `hasta` from the record itself, so they must be set before the call.
// Without `activo` the offer would come out as "apagado".
QString estadoDeLaOferta(const Json& oferta, const std::optional<QString>& extra,
                         const QString& hoy) {
    const auto fecha = [&oferta](std::string_view clave) {
        return comoTextoOpcional(oferta, clave);
    };
    return estadoDeOferta(booleano(oferta, "activo", false), fecha("desde"), fecha("hasta"), extra,
                          hoy);
}

}  // namespace

std::optional<QString> numeroDeWhatsApp(const QString& texto) {
    const QString recortado = texto.trimmed();
    const bool internacional = recortado.startsWith(u'+');
    QString digitos = soloDigitos(recortado);
    if (digitos.isEmpty()) {
        return std::nullopt;
    }
    // The 00 prefix is handled before the national forms because a ten-digit number starting with
    // 00 would also match the pattern 0 plus nine digits and wrongly receive 593.
    if (!internacional && digitos.startsWith(u"00")) {
        digitos = digitos.mid(2);
    } else if (!internacional) {
        // Both national mobile forms end up the same: "0991234567" loses its 0 and "991234567" is
        // kept whole, and each becomes "593991234567".
        if (coincide(u"0[0-9]{9}"_s, digitos)) {
            digitos = u"593"_s + digitos.mid(1);
        } else if (coincide(u"9[0-9]{8}"_s, digitos)) {
            digitos = u"593"_s + digitos;
        }
    }
    // Accepts 8 to 15 digits with no leading zero. This also refuses "+0991234567", because a plus
    // sign skips the national rules and leaves the 0 in place.
    if (!coincide(u"[1-9][0-9]{7,14}"_s, digitos)) {
        return std::nullopt;
    }
    return digitos;
}

std::optional<QString> numeroDeTelefono(const QString& texto) {
    const QString digitos = soloDigitos(texto);
    // Nine digits starting with 0 and an area digit from 2 to 7 are a landline: "022345678"
    // becomes "59322345678". This has to run first, as numeroDeWhatsApp would refuse the leading
    // 0.
    if (!texto.trimmed().startsWith(u'+') && coincide(u"0[2-7][0-9]{7}"_s, digitos)) {
        return u"593"_s + digitos.mid(1);
    }
    return numeroDeWhatsApp(texto);
}

QString numeroBonito(const QString& numero) {
    // The patterns differ in length, 12 digits against 11, so at most one matches. "593991234567"
    // becomes "+593 99 123 4567" and "59322345678" becomes "+593 2 234 5678"; any other number
    // just gets a plus sign.
    for (const QString& patron :
         {u"593(\\d{2})(\\d{3})(\\d{4})"_s, u"593([2-7])(\\d{3})(\\d{4})"_s}) {
        const auto grupos =
            QRegularExpression(QRegularExpression::anchoredPattern(patron)).match(numero);
        if (grupos.hasMatch()) {
            return u"+593 "_s + grupos.captured(1) + u' ' + grupos.captured(2) + u' ' +
                   grupos.captured(3);
        }
    }
    return u'+' + numero;
}

QString hoyIso(const QDateTime& ahora) {
    // The day is taken in the device's time zone, so the same instant can give different days on
    // two devices.
    return claveDeDia(ahora.toLocalTime().date());
}

// Builds the record in layers where later ones win: zeros for a new customer, then the stored
// record, then the form. The purchase figures of a known customer survive because the form does
// not write them.
Json clienteLocal(const QString& numero, const Json& formulario,
                  const std::optional<Json>& guardado, const QString& hoy) {
    Json cliente = Json::object();
    cliente["compras"] = 0;
    cliente["gastado"] = 0;
    cliente["ticketPromedio"] = 0;
    cliente["desde"] = aJson(hoy);
    if (guardado && guardado->is_object()) {
        for (auto it = guardado->begin(); it != guardado->end(); ++it) {
            cliente[it.key()] = it.value();
        }
    }
    cliente["numero"] = aJson(numero);
    cliente["telefono"] = aJson(numeroBonito(numero));
    const QString nombre = cadena(formulario, "nombre");
    // An empty name in the form keeps the stored one, so an edit cannot blank it; with no stored
    // customer it becomes null.
    cliente["nombre"] = !nombre.isEmpty() ? aJson(nombre)
                        : guardado        ? miembro(*guardado, "nombre")
                                          : Json(nullptr);
    // The identification changes only when the form carries the key, and an empty value clears it.
    // The address and notes below are replaced on each call, so leaving them out removes the
    // stored ones.
    if (formulario.is_object() && formulario.contains("identificacion")) {
        const QString identificacion =
            textoDeValor(miembro(formulario, "identificacion")).trimmed();
        cliente["identificacion"] =
            identificacion.isEmpty() ? Json(nullptr) : aJson(identificacion);
    }
    cliente["correo"] = aJson(correoDe(miembro(formulario, "correo")));
    const QString notas = cadena(formulario, "notas");
    cliente["notas"] = notas.isEmpty() ? Json(nullptr) : aJson(notas);
    return cliente;
}

std::optional<ApiException> revisarCliente(const Json& formulario, const Json& guardados,
                                           const std::optional<QString>& numeroEditado) {
    if (cadena(formulario, "nombre").size() > 80) {
        return rechazo(u"nombre"_s, u"Como mucho 80 letras."_s);
    }
    if (cadena(formulario, "notas").size() > 1000) {
        return rechazo(u"notas"_s, u"Como mucho 1000 letras."_s);
    }
    // Compares with the empty text, the mark correoDe uses for an unreadable address. A missing
    // address is an empty optional, does not equal it, and passes.
    if (correoDe(miembro(formulario, "correo")) == QString()) {
        return rechazo(u"correo"_s,
                       u"Ese correo no se entiende: escríbelo como ana.torres@gmail.com."_s);
    }
    // When editing, the number is already settled, so the phone, the required name and the
    // duplicate test apply to new customers only.
    if (numeroEditado) {
        return std::nullopt;
    }
    const QString telefono = cadena(formulario, "telefono");
    if (telefono.isEmpty()) {
        return rechazo(u"telefono"_s, u"¿Su teléfono?"_s);
    }
    const std::optional<QString> numero = numeroDeTelefono(telefono);
    if (!numero) {
        return rechazo(u"telefono"_s,
                       u"Ese número no se entiende. Escríbelo como 0991234567 o "
                       u"con el código del país."_s);
    }
    if (cadena(formulario, "nombre").isEmpty()) {
        return rechazo(u"nombre"_s, u"¿Cómo se llama?"_s);
    }
    // The duplicate test uses the normalized number, so "0991234567" and "+593 99 123 4567" count
    // as the same customer.
    const Json guardado = aJson(*numero);
    const Json clientes = mapas(guardados);
    // A stored number may be a JSON integer: compared as text, 593991234567 is "593991234567".
    const bool repetido = std::any_of(clientes.begin(), clientes.end(), [&](const Json& c) {
        return idsIguales(miembro(c, "numero"), guardado);
    });
    if (repetido) {
        return rechazo(u"telefono"_s, u"Ese número ya está en tus clientes."_s);
    }
    return std::nullopt;
}

CopiaDeLaTienda CopiaDeLaTienda::deLasRespuestas(const Json& categorias, const Json& productos,
                                                 const Json& descuentos) {
    // The coupons sit one level deeper than the other two lists, under "data" and then "cupones".
    // An answer of another shape gives an empty list.
    return {mapas(miembro(categorias, "data")), mapas(miembro(productos, "data")),
            mapas(miembro(objeto(descuentos, "data"), "cupones"))};
}

std::optional<Json> CopiaDeLaTienda::producto(const Json& id) const {
    return primeroConId(productos, id);
}

std::optional<Json> CopiaDeLaTienda::categoria(const Json& id) const {
    return primeroConId(categorias, id);
}

// The order of the tests sets the precedence: switched off beats expired, and expired beats the
// rest. `extra` replaces "vigente" only while the dates hold, so an exhausted coupon that has not
// started yet still reads "programado". Both ends are inclusive: an offer ending today is still
// running.
QString estadoDeOferta(bool activo, const std::optional<QString>& desde,
                       const std::optional<QString>& hasta, const std::optional<QString>& extra,
                       const QString& hoy) {
    if (!activo) {
        return u"apagado"_s;
    }
    if (hasta && *hasta < hoy) {
        return u"vencido"_s;
    }
    if (!desde || *desde <= hoy) {
        return extra.value_or(u"vigente"_s);
    }
    return u"programado"_s;
}

Json descuentoLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                    const QString& hoy) {
    Json descuento = Json::object();
    descuento["id"] = aJson(id);
    descuento["nombre"] = aJson(cadena(formulario, "nombre"));
    descuento["tipo"] = miembro(formulario, "tipo");
    descuento["valor"] = comoDoble(miembro(formulario, "valor"));
    // Writes the dates and the active flag that the state on the next line is computed from, so
    // the two must keep this order.
    agregarAlcance(descuento, formulario, copia);
    descuento["estado"] = aJson(estadoDeLaOferta(descuento, std::nullopt, hoy));
    return descuento;
}

Json cuponLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                const std::optional<Json>& guardado, const QString& hoy) {
    // The use count comes from the stored coupon and not from the form, so editing a coupon does
    // not reset it; a new one starts at 0.
    const Json usosGuardados = guardado ? miembro(*guardado, "usos") : Json(nullptr);
    const qint64 usos = usosGuardados.is_number() ? truncar(usosGuardados.get<double>()) : 0;
    const Json& limite = miembro(formulario, "limiteUsos");

    Json cupon = Json::object();
    cupon["id"] = aJson(id);
    cupon["codigo"] = aJson(codigoDeCupon(textoDe(formulario, "codigo")));
    cupon["tipo"] = miembro(formulario, "tipo");
    // Free shipping has no amount, so any value left in the form is dropped.
    cupon["valor"] = miembro(formulario, "tipo") == Json("envio_gratis")
                         ? Json(nullptr)
                         : comoDoble(miembro(formulario, "valor"));
    cupon["minimo"] = comoDoble(miembro(formulario, "minimo"));
    cupon["limiteUsos"] = esEntero(limite) ? limite : Json(nullptr);
    // Needs an explicit true, the opposite default to `activo`: a missing key leaves the coupon
    // open to repeat use.
    cupon["unoPorCliente"] = miembro(formulario, "unoPorCliente") == Json(true);
    cupon["usos"] = usos;
    agregarAlcance(cupon, formulario, copia);
    // Reaching the limit is enough: with a limit of 10, 10 uses exhaust the coupon and 9 do not.
    // Without an integer limit it cannot run out.
    const bool agotado = esEntero(limite) && usos >= limite.get<qint64>();
    cupon["estado"] =
        aJson(estadoDeLaOferta(cupon, agotado ? std::optional(u"agotado"_s) : std::nullopt, hoy));
    return cupon;
}

Json comboLocal(const QString& id, const Json& formulario, const CopiaDeLaTienda& copia,
                const QString& hoy) {
    Json lineas = Json::array();
    SumaDeDinero normal;
    bool incompleto = false;
    for (const Json& linea : mapas(miembro(formulario, "productos"))) {
        const Json& productoId = miembro(linea, "id");
        const std::optional<Json> producto =
            productoId.is_string() ? copia.producto(productoId) : std::nullopt;
        const Json& cantidad = miembro(linea, "cantidad");
        // A quantity that is missing or not an integer counts as one unit, both in the saved line
        // and in the sum.
        const qint64 unidades = esEntero(cantidad) ? cantidad.get<qint64>() : 1;
        const Json precio = producto ? comoDoble(miembro(*producto, "precio")) : Json(nullptr);
        // A product removed from the copy and one switched off are both off sale; a product with
        // no `activo` key is on sale.
        const bool aLaVenta = producto && miembro(*producto, "activo") != Json(false);

        Json salida = Json::object();
        salida["id"] = productoId;
        salida["cantidad"] = unidades;
        salida["nombre"] = producto ? miembro(*producto, "nombre") : Json("Producto quitado");
        salida["precio"] = precio;
        salida["aLaVenta"] = aLaVenta;
        lineas.push_back(std::move(salida));

        // Adds price times units: 2 at 5.00 and 1 at 3.50 give 13.50. A line without a price adds
        // 0.
        normal.sumar(precio.is_null() ? 0.0 : precio.get<double>(), unidades);
        // Once one line is off sale the whole combo stays marked, whatever the later lines hold.
        incompleto = incompleto || !aLaVenta;
    }

    Json combo = Json::object();
    combo["id"] = aJson(id);
    combo["nombre"] = aJson(cadena(formulario, "nombre"));
    combo["tipo"] = miembro(formulario, "tipo");
    combo["valor"] = comoDoble(miembro(formulario, "valor"));
    combo["productos"] = std::move(lineas);
    combo["normal"] = normal.total().enDolares();
    // A combo has no scope, so agregarAlcance is not used and these three keys are set here, ahead
    // of the state that reads them.
    combo["desde"] = aJson(textoNoVacio(formulario, "desde"));
    combo["hasta"] = aJson(textoNoVacio(formulario, "hasta"));
    combo["activo"] = miembro(formulario, "activo") != Json(false);
    combo["estado"] = aJson(
        estadoDeLaOferta(combo, incompleto ? std::optional(u"incompleto"_s) : std::nullopt, hoy));
    return combo;
}

std::optional<ApiException> revisarDescuento(const Json& formulario, const CopiaDeLaTienda& copia) {
    if (auto r = revisarNombre(formulario, u"Día de la madre"_s)) {
        return r;
    }
    const Json& valor = miembro(formulario, "valor");
    // Must come before the percentage test below, which reads `valor` as a double without checking
    // its type.
    if (auto r = revisarValor(valor)) {
        return r;
    }
    if (!fechaHasta(formulario)) {
        return rechazo(u"hasta"_s, u"¿Hasta cuándo? Un descuento sin fin se olvida puesto."_s);
    }
    // A discount has to stay under 100 percent, while revisarCupon accepts exactly 100.
    if (miembro(formulario, "tipo") == Json("porcentaje") && valor.get<double>() >= 100) {
        return rechazo(u"valor"_s, u"Hasta 99 %."_s);
    }
    return revisarAlcance(formulario, copia);
}

std::optional<ApiException> revisarCupon(const Json& formulario, const CopiaDeLaTienda& copia,
                                         const std::optional<QString>& idEditado) {
    // The code is normalized before it is tested, so "mama 20" is judged, and later stored by
    // cuponLocal, as "MAMA20".
    const QString codigo = codigoDeCupon(textoDe(formulario, "codigo"));
    if (!coincide(u"[A-Z0-9_-]{3,20}"_s, codigo)) {
        return rechazo(u"codigo"_s, u"De 3 a 20 letras o números, sin espacios (MAMA20)."_s);
    }
    const Json& tipo = miembro(formulario, "tipo");
    if (tipo != Json("envio_gratis")) {
        const Json& valor = miembro(formulario, "valor");
        // Null is caught ahead of revisarValor so that an empty field gets a question suited to
        // the type instead of the message about being above 0.
        if (valor.is_null()) {
            return rechazo(u"valor"_s,
                           tipo == Json("porcentaje") ? u"¿Cuánto por ciento?"_s : u"¿Cuánto?"_s);
        }
        if (auto r = revisarValor(valor)) {
            return r;
        }
        if (tipo == Json("porcentaje") && valor.get<double>() > 100) {
            return rechazo(u"valor"_s, u"Hasta 100 %."_s);
        }
    }
    const Json& minimo = miembro(formulario, "minimo");
    if (!minimo.is_null() && (!minimo.is_number() || minimo.get<double>() <= 0)) {
        return rechazo(u"minimo"_s, u"Más de 0."_s);
    }
    const Json& limite = miembro(formulario, "limiteUsos");
    // Null means no limit. The integer test comes before the read, and short-circuiting keeps the
    // read away from other types.
    if (!limite.is_null() && (!esEntero(limite) || limite.get<qint64>() <= 0)) {
        return rechazo(u"limiteUsos"_s, u"Al menos 1."_s);
    }
    for (const Json& otro : copia.cupones) {
        // The edited id comes from a request path, so "7" and 7 are the same coupon.
        const bool esElMismo = idEditado && idsIguales(miembro(otro, "id"), aJson(*idEditado));
        // The coupon being edited is left out of the comparison, so it can be saved again under
        // its own code.
        if (!esElMismo && miembro(otro, "codigo") == aJson(codigo)) {
            return rechazo(u"codigo"_s, u"Ya tienes un cupón "_s + codigo + u'.');
        }
    }
    return revisarAlcance(formulario, copia);
}

std::optional<ApiException> revisarCombo(const Json& formulario, const CopiaDeLaTienda& copia) {
    if (auto r = revisarNombre(formulario, u"Earcuff + Pulsera"_s)) {
        return r;
    }
    const Json& valor = miembro(formulario, "valor");
    if (auto r = revisarValor(valor)) {
        return r;
    }
    // Entries that are not maps are dropped before counting, so they neither satisfy the minimum
    // nor use up the six places.
    const Json lineas = mapas(miembro(formulario, "productos"));
    if (lineas.empty()) {
        return rechazo(u"productos"_s, u"Elige los productos del combo."_s);
    }
    if (lineas.size() > 6) {
        return rechazo(u"productos"_s, u"Como mucho 6 productos distintos."_s);
    }
    if (!fechaHasta(formulario)) {
        return rechazo(u"hasta"_s, u"¿Hasta cuándo? Un combo sin fin se olvida puesto."_s);
    }
    if (fechasAlReves(formulario)) {
        return rechazo(u"desde"_s, u"Empieza después de terminar: revisa las fechas."_s);
    }
    const Json& tipo = miembro(formulario, "tipo");
    if (tipo == Json("porcentaje") && valor.get<double>() >= 100) {
        return rechazo(u"valor"_s, u"Hasta 99 %."_s);
    }
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        // Compares each pair once; with the limit of six lines that is at most 15 comparisons.
        for (std::size_t j = i + 1; j < lineas.size(); ++j) {
            // Lines without an id are not the same product: the sale check below refuses them.
            if (idsIguales(miembro(lineas[i], "id"), miembro(lineas[j], "id"))) {
                return rechazo(u"productos"_s,
                               u"Un producto está dos veces: súbele la cantidad."_s);
            }
        }
    }
    qint64 unidades = 0;
    SumaDeDinero suma;
    for (const Json& linea : lineas) {
        const Json& cantidad = miembro(linea, "cantidad");
        // The type and range of the quantity are settled here, before it enters the unit count and
        // the sum.
        if (!esEntero(cantidad) || cantidad.get<qint64>() < 1) {
            return rechazo(u"productos"_s, u"Al menos 1."_s);
        }
        if (cantidad.get<qint64>() > 20) {
            return rechazo(u"productos"_s, u"Como mucho 20 de cada uno."_s);
        }
        const Json& id = miembro(linea, "id");
        const std::optional<Json> producto = id.is_string() ? copia.producto(id) : std::nullopt;
        if (!producto || miembro(*producto, "activo") == Json(false)) {
            return rechazo(u"productos"_s,
                           u"Uno de los productos ya no está a la venta. Vuelve a elegirlos."_s);
        }
        unidades += cantidad.get<qint64>();
        suma.sumar(numero(*producto, "precio"), cantidad.get<qint64>());
    }
    // Counts units rather than lines: one product with quantity 2 passes, a single unit of one
    // product does not.
    if (unidades < 2) {
        return rechazo(u"productos"_s,
                       u"Un combo lleva al menos dos unidades: dos productos, o 2 del mismo."_s);
    }
    // The comparison and its text both come from the one rounded total.
    const Dinero total = suma.total();
    const double normal = total.enDolares();
    // The combo price must be below the separate total: against 13.50, a price of 13.50 is refused
    // and 13.49 passes.
    if (tipo == Json("precio") && valor.get<double>() >= normal) {
        return rechazo(u"valor"_s,
                       u"El combo tiene que costar menos que los productos por "
                       u"separado ($"_s +
                           total.texto() + u")."_s);
    }
    // For a fixed amount off, the same bound keeps the final price above zero. The percentage type
    // was already limited earlier.
    if (tipo == Json("monto") && valor.get<double>() >= normal) {
        return rechazo(u"valor"_s,
                       u"El descuento tiene que ser menos que el precio de los "
                       u"productos ($"_s +
                           total.texto() + u")."_s);
    }
    return std::nullopt;
}

// Gives the one form in which codes are checked, compared and stored. revisarCupon and cuponLocal
// both use it, so the code that passed the check is the one saved.
QString codigoDeCupon(const QString& codigo) {
    // Every Unicode blank, as the diagnosis codes: a pasted code often carries a no-break space.
    QString limpio = codigo.toUpper();
    limpio.removeIf([](QChar c) { return c.isSpace(); });
    return limpio;
}
