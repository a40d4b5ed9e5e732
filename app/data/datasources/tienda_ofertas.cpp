// The shop's offers through its sales data source: discounts, coupons and combos, read, saved
// and removed, queued with the device's own record and check when the server is out of reach.
#include "data/datasources/tienda_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "core/utils/ids.h"

using namespace Qt::StringLiterals;

namespace {

const QString kOfertasGuardadas = QString::fromLatin1(TiendaRemoteDataSource::kDescuentos);

// The stored offers answer keeps one list per class under "data": "cupones" gives "data.cupones".
// Lookups, patches and base all use this path, so it must match the shape of the answer that
// descuentos() reads.
QString caminoDeOfertas(const QString& clase) {
    return u"data."_s + clase;
}

// Without an id this is the class's own path, as in "/api/admin/tienda/combos", used to create;
// with id "a1" it ends in "/combos/a1", used to change or remove.
QString rutaDeOferta(const QString& clase, const std::optional<QString>& id) {
    Ruta ruta(QString::fromLatin1(TiendaRemoteDataSource::kTienda));
    ruta.segmento(clase);
    if (id) {
        ruta.segmento(*id);
    }
    return ruta.texto();
}

// Fits descuentoLocal, which takes no stored record, to the OfertaLocal signature by dropping that
// argument. cuponLocal is handed to guardarOferta_ directly and does receive it.
Json descuentoDelAparato(const QString& id, const Json& cuerpo, const CopiaDeLaTienda& copia,
                         const std::optional<Json>&, const QString& hoy) {
    return descuentoLocal(id, cuerpo, copia, hoy);
}

// The same adapter for combos, whose local record is likewise built without the stored one.
Json comboDelAparato(const QString& id, const Json& cuerpo, const CopiaDeLaTienda& copia,
                     const std::optional<Json>&, const QString& hoy) {
    return comboLocal(id, cuerpo, copia, hoy);
}

// Drops the id to fit RevisionDeOferta. The coupon check, revisarCupon, is passed without such a
// wrapper and gets the id, so it can tell a new coupon from an edited one.
std::optional<ApiException> revisarDescuentoSinId(const Json& cuerpo, const CopiaDeLaTienda& copia,
                                                  const std::optional<QString>&) {
    return revisarDescuento(cuerpo, copia);
}

std::optional<ApiException> revisarComboSinId(const Json& cuerpo, const CopiaDeLaTienda& copia,
                                              const std::optional<QString>&) {
    return revisarCombo(cuerpo, copia);
}

// Refuses only on a stored count above zero: "usos" 3 gives the 409, while 0, a value that is no
// number or a coupon not stored on the device gives no error.
std::optional<ApiException> cuponSinUsar(const std::optional<Json>& guardado) {
    const Json usos = guardado ? miembro(*guardado, "usos") : Json();
    if (usos.is_number() && usos.get<double>() > 0) {
        return ApiException(
            u"Este cupón ya se usó: apágalo en vez de quitarlo, así sus pedidos "
            u"lo conservan."_s,
            409, ApiErrorType::unknown);
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<DescuentosYCupones> TiendaRemoteDataSource::descuentos() {
    const QString path = kOfertasGuardadas;
    const Json respuesta = co_await api_.get(path);
    co_return DescuentosYCupones::fromJson(objeto(respuesta, "data"));
}

// Reads three stored answers one after another and joins them into the copy that the local records
// and checks work on.
QCoro::Task<CopiaDeLaTienda> TiendaRemoteDataSource::copia_() {
    const QString rutaCategorias = u"/api/admin/productos/categorias"_s;
    const QString rutaProductos = u"/api/admin/productos"_s;
    const QString rutaOfertas = kOfertasGuardadas;
    const std::optional<Json> categorias = co_await api_.leerGuardado(rutaCategorias);
    const std::optional<Json> productos = co_await api_.leerGuardado(rutaProductos);
    const std::optional<Json> ofertas = co_await api_.leerGuardado(rutaOfertas);
    // An answer that is not stored goes in as null, so a copy is built even on a device that has
    // kept only some of them.
    co_return CopiaDeLaTienda::deLasRespuestas(
        categorias.value_or(Json()), productos.value_or(Json()), ofertas.value_or(Json()));
}

// The shared path for creating and editing the three classes of offer; `local` builds the record
// shown while the change waits and `revisar` checks the body. Both run before the write, against
// the same copy. With an id the change is a PUT that replaces the stored record, without one a
// POST that adds it.
QCoro::Task<Json> TiendaRemoteDataSource::guardarOferta_(Json cuerpo, std::optional<QString> id,
                                                         QString clase, QString nombre,
                                                         OfertaLocal local,
                                                         RevisionDeOferta revisar) {
    const CopiaDeLaTienda copia = co_await copia_();
    const QString rutaOfertas = kOfertasGuardadas;
    // Read again because copia_ returns only the joined copy, while elementoEn needs the raw
    // answer to find the record by its path.
    const std::optional<Json> ofertas = co_await api_.leerGuardado(rutaOfertas);
    const QString camino = caminoDeOfertas(clase);
    const std::optional<Json> guardado =
        id && ofertas ? elementoEn(*ofertas, camino, aJson(*id)) : std::nullopt;
    // A new offer gets an id made on the device. The local record and the queued body below both
    // use it, so they name the same offer.
    const QString idDelRegistro = id.value_or(nuevoId());
    const Json registro =
        local(idDelRegistro, cuerpo, copia, guardado, hoyIso(api_.reloj().ahora()));
    const QString path = rutaDeOferta(clase, id);

    // The check is made here and its result handed over. An error in it does not stop the online
    // attempt, as it belongs to the step before queueing.
    CambioSinConexion::Opciones opciones{
        .respuestaLocal = Json{{"data", registro}},
        .refrescar = {kOfertasGuardadas},
        .antesDeEncolar = revisionYaHecha(revisar(cuerpo, copia, id))};
    if (id) {
        opciones.parches.push_back(
            Coleccion::cambio(kOfertasGuardadas, camino, aJson(*id), registro));
        // Points at the stored record being edited, by answer, list and id; a new offer has none
        // and leaves base unset.
        opciones.base = DondeEsta{.clave = kOfertasGuardadas, .camino = camino, .id = aJson(*id)};
    } else {
        opciones.parches.push_back(
            Coleccion::alta(kOfertasGuardadas, camino, registro, {.alFinal = false}));
        // Only the body kept for the queue carries "_id". It is a copy, so `cuerpo`, which is sent
        // when the server can be reached, stays as the editor gave it.
        Json enCola = cuerpo;
        enCola["_id"] = utf8(idDelRegistro);
        opciones.cuerpoSinConexion = std::move(enCola);
    }
    CambioSinConexion cambio((id ? u"Cambio en «"_s : u"Nuevo: «"_s) + nombre + u"»"_s,
                             std::move(opciones));
    const QString metodo = id ? u"PUT"_s : u"POST"_s;
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado r =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    // The explicit Json makes a copy: objeto refers into r.datos, which is gone once this
    // coroutine ends.
    co_return Json(objeto(r.datos, "data"));
}

QCoro::Task<DescuentoTienda> TiendaRemoteDataSource::guardarDescuento(Json cuerpo,
                                                                      std::optional<QString> id) {
    const QString clase = u"descuentos"_s;
    // The name must be read before the call below moves `cuerpo` away.
    const QString nombre = textoDe(cuerpo, "nombre").trimmed();
    const Json data = co_await guardarOferta_(std::move(cuerpo), std::move(id), clase, nombre,
                                              descuentoDelAparato, revisarDescuentoSinId);
    co_return DescuentoTienda::fromJson(data);
}

QCoro::Task<CuponTienda> TiendaRemoteDataSource::guardarCupon(Json cuerpo,
                                                              std::optional<QString> id) {
    const QString clase = u"cupones"_s;
    // A coupon is described by its code, where discounts and combos use "nombre". As in
    // guardarDescuento, it is taken before the body is moved.
    const QString nombre = codigoDeCupon(textoDe(cuerpo, "codigo"));
    const Json data = co_await guardarOferta_(std::move(cuerpo), std::move(id), clase, nombre,
                                              cuponLocal, revisarCupon);
    co_return CuponTienda::fromJson(data);
}

QCoro::Task<ComboTienda> TiendaRemoteDataSource::guardarCombo(Json cuerpo,
                                                              std::optional<QString> id) {
    const QString clase = u"combos"_s;
    const QString nombre = textoDe(cuerpo, "nombre").trimmed();
    const Json data = co_await guardarOferta_(std::move(cuerpo), std::move(id), clase, nombre,
                                              comboDelAparato, revisarComboSinId);
    co_return ComboTienda::fromJson(data);
}

// Looks up the stored record for two purposes, the name in the description and the local check,
// and then sends the DELETE with a patch that takes the record out of the stored list.
QCoro::Task<void> TiendaRemoteDataSource::quitarOferta_(QString clase, QString id,
                                                        QString campoNombre,
                                                        RevisionDeQuitar revisar) {
    const QString rutaOfertas = kOfertasGuardadas;
    const std::optional<Json> ofertas = co_await api_.leerGuardado(rutaOfertas);
    const QString camino = caminoDeOfertas(clase);
    const std::optional<Json> guardado =
        ofertas ? elementoEn(*ofertas, camino, aJson(id)) : std::nullopt;
    // If the record is not stored the name is empty and the description reads "Quitar «»"; the
    // removal goes ahead all the same.
    const QString nombre = guardado ? comoTexto(*guardado, utf8(campoNombre)) : QString();
    const QString path = rutaDeOferta(clase, id);
    // `revisar` may be an empty function, as discounts and combos pass, and calling an empty
    // std::function throws. It is therefore tested first, and no function counts as no error.
    CambioSinConexion cambio(
        u"Quitar «"_s + nombre + u"»"_s,
        {.parches = {Coleccion::quitar(kOfertasGuardadas, camino, aJson(id))},
         .refrescar = {kOfertasGuardadas},
         .antesDeEncolar = revisionYaHecha(revisar ? revisar(guardado) : std::nullopt),
         .base = DondeEsta{.clave = kOfertasGuardadas, .camino = camino, .id = aJson(id)}});
    const QString metodo = u"DELETE"_s;
    // Left without a value on purpose: the DELETE has no body.
    const std::optional<Json> sinCuerpo;
    co_await api_.escribirOEncolar(std::move(cambio), metodo, path, sinCuerpo);
}

// The empty braces mean no local check: a discount can be queued for removal whatever its stored
// record says.
QCoro::Task<void> TiendaRemoteDataSource::quitarDescuento(QString id) {
    const QString clase = u"descuentos"_s;
    const QString campo = u"nombre"_s;
    co_await quitarOferta_(clase, std::move(id), campo, {});
}

// Passes cuponSinUsar, which sees the coupon as last stored on this device; uses the device has
// not read yet do not count in it.
QCoro::Task<void> TiendaRemoteDataSource::quitarCupon(QString id) {
    const QString clase = u"cupones"_s;
    const QString campo = u"codigo"_s;
    co_await quitarOferta_(clase, std::move(id), campo, cuponSinUsar);
}

QCoro::Task<void> TiendaRemoteDataSource::quitarCombo(QString id) {
    const QString clase = u"combos"_s;
    const QString campo = u"nombre"_s;
    co_await quitarOferta_(clase, std::move(id), campo, {});
}
