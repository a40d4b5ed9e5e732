// Products, their photos and categories, and the rules every write of the shop's data source
// shares.
#include "data/datasources/productos_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <algorithm>
#include <utility>

namespace {

// Where the list sits inside a stored answer. Patches and `elementoEn` both take it, so a change
// is applied to the same list the product or category was looked up in.
const QString kDataDelCatalogo = QStringLiteral("data");

// The path serves both as the address of the list and as the key of its stored answer, so what
// `listar` fetches is what the patches below change.
QString claveDelCatalogo() {
    return QString::fromLatin1(ProductosRemoteDataSource::kProductos);
}

QString categoriasClave() {
    return QString::fromLatin1(ProductosRemoteDataSource::kCategorias);
}

QString rutaDeCategoria(const QString& id) {
    return Ruta(categoriasClave()).segmento(id).texto();
}

// The promotion runs today: a price set, and an end day of today or later.
bool promocionEnCurso(const Json& campos, const QString& hoy) {
    const Json& precioPromo = miembro(campos, "precioPromo");
    const Json& hasta = miembro(campos, "promoHasta");
    // The days are compared as text, which is right only while both are written year first with
    // the same width: "2025-03-10" >= "2025-03-09" holds, so a promotion still runs on its last
    // day. An end day that is null or not a text means no running promotion.
    return !precioPromo.is_null() && hasta.is_string() && textoDeValor(hasta) >= hoy;
}

template <typename T>
std::vector<T> registrosDeLaLista(const Json& respuesta) {
    std::vector<T> leidos;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            leidos.push_back(T::fromJson(item));
        }
    }
    return leidos;
}

Json fotosDe(const std::optional<Json>& guardado) {
    // With `Json()` as the other branch the expression yields a temporary, which the const
    // reference keeps alive until the function ends. The result is a separate list, so callers can
    // add to it without touching the stored product.
    const Json& fotos = guardado ? miembro(*guardado, "fotos") : Json();
    return fotos.is_array() ? fotos : Json::array();
}

}  // namespace

// Shared rules.

QCoro::Task<Json> ProductosRemoteDataSource::escribir(CambioSinConexion cambio, QString metodo,
                                                      QString ruta, std::optional<Json> cuerpo) {
    // Only `datos` goes back, so callers read the result in one way whether the write was sent or
    // queued. That is why each `respuestaLocal` is built as {"data": ...}, like the server's
    // answer.
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, cuerpo);
    co_return Json(resultado.datos);
}

QCoro::Task<Json> ProductosRemoteDataSource::guardada(QString clave) {
    const std::optional<Json> respuesta = co_await api_.leerGuardado(clave);
    co_return respuesta.value_or(Json());
}

QCoro::Task<std::optional<Json>> ProductosRemoteDataSource::productoGuardado(QString id) {
    const QString clave = claveDelCatalogo();
    const Json lista_ = co_await guardada(clave);
    co_return elementoEn(lista_, kDataDelCatalogo, Json(utf8(id)));
}

QString ProductosRemoteDataSource::rutaDeProducto(const QString& id) {
    return Ruta(claveDelCatalogo()).segmento(id).texto();
}

// The day is the user's local one, not the UTC one: at 23:30 on the 9th in UTC-5 it is already the
// 10th in UTC, and a promotion ending on the 9th must still count.
QString ProductosRemoteDataSource::hoy(const ApiClient& api) {
    return claveDeDia(api.reloj().ahora().toLocalTime().date());
}

// The reference can point into `respuesta`, so the answer has to stay alive while the result is
// used.
const Json& ProductosRemoteDataSource::datosDe(const Json& respuesta) {
    return comoObjeto(miembro(respuesta, "data"));
}

Json ProductosRemoteDataSource::respuestaDeProducto(const std::optional<Json>& guardado,
                                                    const Json& campos, const QString& id) {
    // `campos` replaces whole top-level keys: {"nombre": "Pan", "precio": 100} with {"precio":
    // 120} keeps the name and takes the new price, while a list such as "fotos" is swapped entire.
    // The id is set last so that nothing in `campos` can change it. With no stored product, the
    // result holds just `campos` and the id.
    Json producto = guardado && guardado->is_object() ? *guardado : Json::object();
    producto.update(campos);
    producto["id"] = utf8(id);
    return Json{{"data", std::move(producto)}};
}

QString ProductosRemoteDataSource::nombreDe(const std::optional<Json>& guardado,
                                            const QString& otro) {
    return guardado ? comoTexto(*guardado, "nombre", otro) : otro;
}

CambioSinConexion ProductosRemoteDataSource::cambioDeProducto(const QString& antes,
                                                              const QString& productoId,
                                                              const std::optional<Json>& guardado,
                                                              const std::optional<Json>& campos,
                                                              OpcionesDelCambio opciones) {
    const QString clave = claveDelCatalogo();
    // Overwrites any local answer the caller put in `opciones`; the caller's patches and refresh
    // keys are kept and added to.
    opciones.respuestaLocal =
        respuestaDeProducto(guardado, campos.value_or(Json::object()), productoId);
    // Patched only when the product is in the stored list, since otherwise there is no element to
    // change.
    if (campos && guardado) {
        opciones.parches.push_back(
            Coleccion::cambio(clave, kDataDelCatalogo, utf8(productoId), *campos));
    }
    opciones.refrescar.prepend(clave);
    // `antes` has to end with the opening "«", because only the closing mark is added here.
    return CambioSinConexion(
        antes + nombreDe(guardado, QStringLiteral("un producto")) + QStringLiteral("»"),
        std::move(opciones));
}

CambioSinConexion::AntesDeEncolar ProductosRemoteDataSource::rechazar(
    std::optional<ApiException> rechazo) {
    return revisionYaHecha(std::move(rechazo));
}

// Reads.

QCoro::Task<std::vector<Producto>> ProductosRemoteDataSource::listar() {
    const QString ruta = claveDelCatalogo();
    const Json respuesta = co_await api_.get(ruta);
    co_return registrosDeLaLista<Producto>(respuesta);
}

QCoro::Task<std::vector<CategoriaProducto>> ProductosRemoteDataSource::categorias() {
    const QString ruta = categoriasClave();
    const Json respuesta = co_await api_.get(ruta);
    co_return registrosDeLaLista<CategoriaProducto>(respuesta);
}

// Products.

QCoro::Task<Producto> ProductosRemoteDataSource::guardar(Json datos, std::optional<QString> id) {
    // Without an id this creates with POST on the list, with one it changes with PUT on the
    // product. Both ways prepare the local answer and the patch before writing, so a queued change
    // can be shown at once.
    const QString clave = claveDelCatalogo();
    const QString diaDeHoy = hoy(api_);
    const QString nombre = comoTexto(datos, "nombre");
    if (!id) {
        const QString nuevo = nuevoId();
        // Defaults for keys the form may leave out; `datos` then goes over them. The id, the
        // promotion flag and the empty photo and button lists are set after that, so `datos`
        // cannot override them.
        Json registro = {{"descripcion", nullptr}, {"frases", Json::array()},
                         {"precioPromo", nullptr}, {"promoHasta", nullptr},
                         {"agotado", false},       {"activo", true}};
        registro.update(datos);
        registro["id"] = utf8(nuevo);
        registro["promoVigente"] = promocionEnCurso(datos, diaDeHoy);
        registro["fotos"] = Json::array();
        registro["botones"] = Json::array();
        // Only the body for the queue carries `_id`, the same id the patched list shows, so that
        // the queued creation and the local product match. A direct request sends `datos` without
        // it.
        Json enCola = datos;
        enCola["_id"] = utf8(nuevo);
        CambioSinConexion cambio(QStringLiteral("Nuevo producto: «") + nombre + QStringLiteral("»"),
                                 {.respuestaLocal = Json{{"data", registro}},
                                  .parches = {Coleccion::alta(clave, kDataDelCatalogo, registro)},
                                  .refrescar = {clave},
                                  .cuerpoSinConexion = std::move(enCola)});
        const QString metodo = QStringLiteral("POST");
        const Json escrito = co_await escribir(std::move(cambio), metodo, clave, datos);
        co_return Producto::fromJson(datosDe(escrito));
    }

    const std::optional<Json> guardado = co_await productoGuardado(*id);
    // Whether the promotion runs is judged on the product as it will be, not on the fields
    // sent alone: a rename keeps a running promotion.
    Json completo = guardado && guardado->is_object() ? *guardado : Json::object();
    // Example: stored promotion price 900 until "2025-12-31", today "2025-06-01", and `datos` with
    // just a new name. The merged product still has both promotion fields, so the flag is true;
    // `datos` alone would give false. A null `precioPromo` in `datos` overwrites the stored one
    // and ends the promotion.
    completo.update(datos);
    Json campos = datos;
    // The flag goes into the patch and the local answer only; the server is sent `datos` without
    // it.
    campos["promoVigente"] = promocionEnCurso(completo, diaDeHoy);
    const Json idJson = utf8(*id);
    CambioSinConexion cambio(
        QStringLiteral("Cambio en el producto «") + nombre + QStringLiteral("»"),
        {.respuestaLocal = respuestaDeProducto(guardado, campos, *id),
         .parches = {Coleccion::cambio(clave, kDataDelCatalogo, idJson, campos)},
         .refrescar = {clave},
         .base = DondeEsta{.clave = clave, .camino = kDataDelCatalogo, .id = idJson}});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = rutaDeProducto(*id);
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, datos);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<void> ProductosRemoteDataSource::borrar(QString id) {
    const QString ruta = rutaDeProducto(id);
    // The stored product is read just for its name in the description; when it is not stored the
    // name is left empty and the deletion goes on.
    const std::optional<Json> guardado = co_await productoGuardado(id);
    const QString clave = claveDelCatalogo();
    const Json idJson = utf8(id);
    CambioSinConexion cambio(
        QStringLiteral("Borrar el producto «") + nombreDe(guardado, {}) + QStringLiteral("»"),
        {.parches = {Coleccion::quitar(clave, kDataDelCatalogo, idJson)},
         .refrescar = {clave},
         .base = DondeEsta{.clave = clave, .camino = kDataDelCatalogo, .id = idJson}});
    const QString metodo = QStringLiteral("DELETE");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, std::nullopt);
    Q_UNUSED(escrito);
}

// Photos.

QCoro::Task<Producto> ProductosRemoteDataSource::subirFoto(QString productoId, QByteArray bytes,
                                                           QString tipo) {
    const QString ruta = rutaDeProducto(productoId) + QStringLiteral("/fotos");
    // Copies the bytes themselves, where copying the QByteArray would only share its buffer. It
    // happens before the first co_await, while memory the caller may only have lent is still
    // there.
    const QByteArray copia(bytes.constData(), bytes.size());
    // The "local-" prefix marks a photo that has no server id yet; `borrarFoto` recognises it by
    // this prefix, so the two must change together.
    const QString enCola = QStringLiteral("local-") + nuevoId();
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    Json fotos = fotosDe(guardado);
    // The waiting photo goes at the end, after the stored ones, and the whole list is put in
    // `campos` because the merge replaces "fotos" entire.
    fotos.push_back({{"id", utf8(enCola)}, {"url", ""}});
    const Json campos = {{"fotos", fotos}};
    CambioSinConexion cambio =
        cambioDeProducto(QStringLiteral("Foto de «"), productoId, guardado, campos);
    const ApiClient::Resultado resultado =
        co_await api_.escribirArchivoOEncolar(copia, std::move(cambio), ruta, tipo);
    co_return Producto::fromJson(datosDe(resultado.datos));
}

QCoro::Task<Producto> ProductosRemoteDataSource::borrarFoto(QString productoId, QString fotoId) {
    // Checked before any path is built or request made, because the server does not know an id
    // made in `subirFoto`. As this is a coroutine, the exception reaches the caller when the task
    // is awaited.
    if (fotoId.startsWith(QStringLiteral("local-"))) {
        throw ApiException(QStringLiteral("Esta foto todavía no se subió: podrás quitarla cuando "
                                          "vuelva la conexión."),
                           std::nullopt, ApiErrorType::server);
    }
    const QString ruta =
        Ruta(rutaDeProducto(productoId) + QStringLiteral("/fotos")).segmento(fotoId).texto();
    const std::optional<Json> guardado = co_await productoGuardado(productoId);
    // Rebuilds the list without the photo, keeping the order of the rest: a, b, c without b gives
    // a, c. This list feeds only the patch and the local answer; the DELETE has no body, as the
    // path names the photo.
    Json fotos = Json::array();
    for (const Json& foto : fotosDe(guardado)) {
        if (!(foto.is_object() && miembro(foto, "id") == Json(utf8(fotoId)))) {
            fotos.push_back(foto);
        }
    }
    const Json campos = {{"fotos", fotos}};
    CambioSinConexion cambio =
        cambioDeProducto(QStringLiteral("Quitar una foto de «"), productoId, guardado, campos);
    const QString metodo = QStringLiteral("DELETE");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, std::nullopt);
    co_return Producto::fromJson(datosDe(escrito));
}

QCoro::Task<void> ProductosRemoteDataSource::vincular(QString botonId, QStringList productoIds) {
    const QString ruta =
        Ruta(claveDelCatalogo() + QStringLiteral("/botones")).segmento(botonId).texto();
    const QString menu = QString::fromLatin1(kMenu);
    const Json ids = listaDeTextos(productoIds);
    // The same ids travel under two names: "productos" on the button in the stored menu, "ids" in
    // the request. The list is replaced, not added to, so `productoIds` must hold every product
    // the button should keep. The catalogue is refreshed too, since its products carry their
    // buttons.
    CambioSinConexion cambio(QStringLiteral("Los productos de un botón del menú"),
                             {.parches = {Coleccion::cambio(menu, QStringLiteral("data.options"),
                                                            utf8(botonId), {{"productos", ids}})},
                              .refrescar = {menu, claveDelCatalogo()}});
    const QString metodo = QStringLiteral("PUT");
    const Json cuerpo = {{"ids", ids}};
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, cuerpo);
    Q_UNUSED(escrito);
}

// Categories.

QCoro::Task<CategoriaProducto> ProductosRemoteDataSource::crearCategoria(QString nombre) {
    const QString clave = categoriasClave();
    const Json guardadas = co_await guardada(clave);
    // Starting at 0 gives the first category position 1. Entries without a numeric position are
    // passed over.
    double mayor = 0;
    for (const Json& categoria : lista(guardadas, "data")) {
        const Json& posicion = miembro(categoria, "position");
        if (posicion.is_number()) {
            mayor = std::max(mayor, posicion.get<double>());
        }
    }
    const QString nuevo = nuevoId();
    // Whole positions stay integers in the JSON: a highest of 3 gives 4, not 4.0, while 2.5 gives
    // 3.5. The position is used only in the local record; the server is sent just the name.
    const Json posicion = mayor == qint64(mayor) ? Json(qint64(mayor) + 1) : Json(mayor + 1);
    const Json registro = {
        {"id", utf8(nuevo)}, {"nombre", utf8(nombre)}, {"position", posicion}, {"productos", 0}};
    const Json cuerpo = {{"nombre", utf8(nombre)}};
    Json enCola = cuerpo;
    // As for a new product, the queued body repeats the id of the local record, so both stand for
    // the same category.
    enCola["_id"] = utf8(nuevo);
    CambioSinConexion cambio(QStringLiteral("Nueva categoría: «") + nombre + QStringLiteral("»"),
                             {.respuestaLocal = Json{{"data", registro}},
                              .parches = {Coleccion::alta(clave, kDataDelCatalogo, registro)},
                              .refrescar = {clave},
                              .cuerpoSinConexion = std::move(enCola)});
    const QString metodo = QStringLiteral("POST");
    const Json escrito = co_await escribir(std::move(cambio), metodo, clave, cuerpo);
    co_return CategoriaProducto::fromJson(datosDe(escrito));
}

QCoro::Task<CategoriaProducto> ProductosRemoteDataSource::renombrarCategoria(QString id,
                                                                             QString nombre) {
    const QString ruta = rutaDeCategoria(id);
    const QString clave = categoriasClave();
    const Json guardadas = co_await guardada(clave);
    const std::optional<Json> guardado = elementoEn(guardadas, kDataDelCatalogo, utf8(id));
    // Starts from the stored category so that the local answer keeps its position and product
    // count; when it is not stored, the answer has only the name and the id.
    Json local = guardado ? *guardado : Json::object();
    local["nombre"] = utf8(nombre);
    local["id"] = utf8(id);
    const Json campos = {{"nombre", utf8(nombre)}};
    CambioSinConexion cambio(
        QStringLiteral("Renombrar la categoría «") + nombreDe(guardado, {}) + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(clave, kDataDelCatalogo, utf8(id), campos)},
         .refrescar = {clave}});
    const QString metodo = QStringLiteral("PUT");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, campos);
    co_return CategoriaProducto::fromJson(datosDe(escrito));
}

QCoro::Task<void> ProductosRemoteDataSource::ordenarCategorias(QStringList ids) {
    const QString clave = categoriasClave();
    // One array serves both the patch and the request, so the stored list and the server get the
    // same order.
    const Json orden = listaDeTextos(ids);
    CambioSinConexion cambio(
        QStringLiteral("Ordenar las categorías"),
        {.parches = {Coleccion::orden(clave, kDataDelCatalogo, orden)}, .refrescar = {clave}});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = clave + QStringLiteral("/orden");
    const Json cuerpo = {{"ids", orden}};
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, cuerpo);
    Q_UNUSED(escrito);
}

QCoro::Task<void> ProductosRemoteDataSource::borrarCategoria(QString id) {
    const QString ruta = rutaDeCategoria(id);
    const QString clave = categoriasClave();
    const QString claveDeProductos = claveDelCatalogo();
    const Json guardadas = co_await guardada(clave);
    const Json productosGuardados = co_await guardada(claveDeProductos);
    const std::optional<Json> guardado = elementoEn(guardadas, kDataDelCatalogo, utf8(id));
    // The category's removal comes first, followed by one patch for each stored product that
    // pointed to it. Deleting "c1" when p1 and p3 are in "c1" and p2 in "c2" gives three patches:
    // the removal, then p1 and p3 with a null category.
    std::vector<ParcheGuardado> parches{Coleccion::quitar(clave, kDataDelCatalogo, utf8(id))};
    for (const Json& producto : lista(productosGuardados, "data")) {
        const Json& suyo = miembro(producto, "id");
        // A product whose own id is not a text is passed over, because the patch finds its product
        // by that id.
        if (suyo.is_string() && idsIguales(miembro(producto, "categoriaId"), Json(utf8(id)))) {
            parches.push_back(Coleccion::cambio(claveDeProductos, kDataDelCatalogo, suyo,
                                                {{"categoriaId", nullptr}}));
        }
    }
    CambioSinConexion cambio(
        QStringLiteral("Borrar la categoría «") + nombreDe(guardado, {}) + QStringLiteral("»"),
        {.parches = std::move(parches), .refrescar = {clave, claveDeProductos}});
    const QString metodo = QStringLiteral("DELETE");
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, std::nullopt);
    Q_UNUSED(escrito);
}
