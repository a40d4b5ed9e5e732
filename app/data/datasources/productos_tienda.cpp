// The shop's settings and images, the subdomain check, the map point of a link and the
// web-shop orders.
#include "data/datasources/productos_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/caminos.h"
#include "core/offline/reglas_imagenes.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

// The settings answer and the order list both hold their content under this member, so the
// settings patches and the order lookup start from the same path.
const QString kDataDeLaTienda = QStringLiteral("data");

// One string serves as request path, key of the stored copy and refresh target. If one of these
// used another spelling, the patch would be applied to a copy that the reads don't look at.
QString claveDeAjustes() {
    return QString::fromLatin1(ProductosRemoteDataSource::kAjustes);
}

QString rutaDeLaTienda(const char* campo) {
    return QStringLiteral("/api/admin/tienda/") + QString::fromLatin1(campo);
}

// A change merged into the stored settings object itself.
ParcheGuardado enLosAjustes(const Json& campos) {
    // The null id says there is no list element to find, as the settings are a single object.
    // cambiarPedido passes the order's id in that place.
    return Coleccion::cambio(claveDeAjustes(), kDataDeLaTienda, Json(), campos);
}

// Carries no status code because no server answered: quitarImagen raises it from the stored copy
// alone.
ApiException todaviaNoSeSubio() {
    return ApiException(
        QStringLiteral("Todavía no se subió: podrás quitarlo cuando vuelva la conexión."),
        std::nullopt, ApiErrorType::server);
}

// Gives the reason to refuse the image, or nullopt to accept it. Both arguments are taken by value
// so that they live in the coroutine's own frame. A `campo` other than "logo" is checked as a
// cover.
QCoro::Task<std::optional<ApiException>> revisarImagen(QString campo, QByteArray bytes) {
    co_return campo == u"logo" ? revisarLogo(bytes) : revisarPortada(bytes);
}

}  // namespace

// Settings.

QCoro::Task<AjustesTienda> ProductosRemoteDataSource::ajustesTienda() {
    const QString ruta = claveDeAjustes();
    const Json respuesta = co_await api_.get(ruta);
    co_return AjustesTienda::fromJson(datosDe(respuesta));
}

// There are two ways through. A change that touches the subdomain or the publication goes straight
// to the server and is not queued. Any other change is laid over the stored settings first, so
// there is an answer to show while the write waits.
QCoro::Task<AjustesTienda> ProductosRemoteDataSource::guardarAjustes(Json cambios) {
    const QString ruta = claveDeAjustes();
    // Only the presence of the key counts: a null value, or a subdomain sent along with ordinary
    // fields, takes the whole change down the online path.
    if (cambios.contains("subdominio") || cambios.contains("publicada")) {
        const Json respuesta = co_await api_.put(ruta, cambios);
        co_return AjustesTienda::fromJson(datosDe(respuesta));
    }
    const Json guardados = co_await guardada(ruta);
    // Until the server formats them again, the numbers shown are the ones just sent: the stored
    // formatted ones would go back with the next save.
    Json capa = cambios;
    // With {"whatsapp": "1234567"} the layer also gets whatsappBonito = "1234567", while
    // telefonoBonito keeps its stored value because telefono was not sent.
    for (const auto& [numero, bonito] :
         {std::pair{"whatsapp", "whatsappBonito"}, std::pair{"telefono", "telefonoBonito"}}) {
        if (cambios.contains(numero)) {
            capa[bonito] = cambios[numero];
        }
    }
    // The merge is shallow: a key in `capa` replaces the stored one whole and the rest stay. A
    // null base turns into an object here, leaving just the changed fields.
    Json local = datosDe(guardados);
    local.update(capa);
    CambioSinConexion cambio(QStringLiteral("Cambio en «Tu tienda»"),
                             {.respuestaLocal = Json{{"data", std::move(local)}},
                              .parches = {enLosAjustes(capa)},
                              .refrescar = {ruta},
                              .base = DondeEsta{.clave = ruta, .camino = kDataDeLaTienda}});
    const QString metodo = QStringLiteral("PUT");
    // The body is `cambios`, not `capa`: the copied display numbers belong to the local answer and
    // the patch and are not sent.
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, cambios);
    co_return AjustesTienda::fromJson(datosDe(escrito));
}

// Images.

QCoro::Task<std::optional<QString>> ProductosRemoteDataSource::subirLogo(QByteArray bytes) {
    const QString campo = QStringLiteral("logo");
    const QString descripcion = QStringLiteral("Logo de la tienda");
    // The logo is declared as PNG whatever the bytes hold, so the caller must hand in PNG data.
    // subirPortada takes the type from its caller instead.
    const QString tipo = QStringLiteral("image/png");
    const std::optional<QString> logo = co_await imagenDeLaTienda(campo, descripcion, bytes, tipo);
    co_return logo;
}

QCoro::Task<std::optional<QString>> ProductosRemoteDataSource::subirPortada(QByteArray bytes,
                                                                            QString tipo) {
    const QString campo = QStringLiteral("portada");
    const QString descripcion = QStringLiteral("Foto de portada");
    const std::optional<QString> portada =
        co_await imagenDeLaTienda(campo, descripcion, bytes, tipo);
    co_return portada;
}

// Both uploads end here. `campo` is at once the last part of the path, the member of the settings
// and the choice of check, so it has to be valid for all three.
QCoro::Task<std::optional<QString>> ProductosRemoteDataSource::imagenDeLaTienda(QString campo,
                                                                                QString descripcion,
                                                                                QByteArray bytes,
                                                                                QString tipo) {
    // This constructor copies the bytes themselves. A plain QByteArray copy shares the buffer, and
    // one made with fromRawData would still depend on the caller's memory while the upload is
    // suspended.
    const QByteArray copia(bytes.constData(), bytes.size());
    const std::string clave = utf8(campo);
    // The same object is the local answer and the patch, so the caller and the stored settings
    // agree while the upload waits. quitarImagen compares against this value, so the two must
    // change together.
    const Json enCola = {{clave, ""}};
    CambioSinConexion cambio(std::move(descripcion), {.respuestaLocal = Json{{"data", enCola}},
                                                      .parches = {enLosAjustes(enCola)},
                                                      .refrescar = {claveDeAjustes()},
                                                      .antesDeEncolar = [campo, copia] {
                                                          // The captures are copies, and revisarImagen takes
                                                          // copies again, so the check needs neither this
                                                          // method's frame nor the lambda once it has started.
                                                          return revisarImagen(campo, copia);
                                                      }});
    const QString ruta = QStringLiteral("/api/admin/tienda/") + campo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirArchivoOEncolar(copia, std::move(cambio), ruta, tipo);
    const Json& valor = miembro(datosDe(resultado.datos), clave);
    // A null field means the shop has no such image and becomes nullopt; another value is passed
    // on as text.
    co_return valor.is_null() ? std::nullopt : std::optional<QString>(textoDeValor(valor));
}

QCoro::Task<void> ProductosRemoteDataSource::quitarLogo() {
    const QString campo = QStringLiteral("logo");
    const QString descripcion = QStringLiteral("Quitar el logo");
    co_await quitarImagen(campo, descripcion);
}

QCoro::Task<void> ProductosRemoteDataSource::quitarPortada() {
    const QString campo = QStringLiteral("portada");
    const QString descripcion = QStringLiteral("Quitar la foto de portada");
    co_await quitarImagen(campo, descripcion);
}

// Reads the stored settings before building the change, because an image whose upload is still
// waiting can't be removed yet.
QCoro::Task<void> ProductosRemoteDataSource::quitarImagen(QString campo, QString descripcion) {
    const QString claveGuardada = claveDeAjustes();
    const Json guardados = co_await guardada(claveGuardada);
    const std::string clave = utf8(campo);
    // The stored value is the one a queued upload leaves behind. The throw comes before the change
    // is built, so nothing is sent or queued.
    if (miembro(datosDe(guardados), clave) == Json("")) {
        throw todaviaNoSeSubio();
    }
    // The patch writes an explicit null, which imagenDeLaTienda also reads as no image. There is
    // no local answer because the caller gets no value back.
    CambioSinConexion cambio(std::move(descripcion), {.parches = {enLosAjustes({{clave, nullptr}})},
                                                      .refrescar = {claveGuardada}});
    const QString metodo = QStringLiteral("DELETE");
    const QString ruta = QStringLiteral("/api/admin/tienda/") + campo;
    const Json escrito = co_await escribir(std::move(cambio), metodo, ruta, std::nullopt);
    Q_UNUSED(escrito);
}

// Subdomain and map point, online only.

QCoro::Task<SubdominioRevisado> ProductosRemoteDataSource::revisarSubdominio(QString nombre) {
    const QString ruta = Ruta(rutaDeLaTienda("subdominio"))
                             .conConsulta(Consulta{{QStringLiteral("nombre"), nombre}});
    // The answer holds only for the name asked about at this moment, so it is not kept as a stored
    // copy.
    const Json respuesta = co_await api_.get(ruta, {.guardar = false});
    co_return SubdominioRevisado::fromJson(datosDe(respuesta));
}

QCoro::Task<std::optional<PuntoEnElMapa>> ProductosRemoteDataSource::puntoDeUnEnlace(
    QString enlace) {
    const QString ruta = rutaDeLaTienda("punto-desde-enlace");
    ApiClient::OpcionesPost opciones{.data = Json{{"enlace", utf8(enlace.trimmed())}}};
    const Json respuesta = co_await api_.post(ruta, std::move(opciones));
    // These references point into `respuesta`, which must stay alive until the point has been
    // built.
    const Json& datos = miembro(respuesta, "data");
    const Json& latitud = miembro(datos, "latitud");
    const Json& longitud = miembro(datos, "longitud");
    // Both coordinates must be JSON numbers. A latitude alone, or one sent as text such as
    // "-34.9", gives nullopt instead of a point with a made-up half.
    if (!latitud.is_number() || !longitud.is_number()) {
        co_return std::nullopt;
    }
    co_return PuntoEnElMapa{latitud.get<double>(), longitud.get<double>()};
}

// Web-shop orders.

QCoro::Task<std::vector<PedidoTienda>> ProductosRemoteDataSource::pedidosTienda() {
    const QString ruta = QString::fromLatin1(kPedidos);
    const Json respuesta = co_await api_.get(ruta);
    std::vector<PedidoTienda> pedidos;
    for (const Json& item : lista(respuesta, "data")) {
        // Entries that are not objects are passed over, and the others keep the server's order.
        if (item.is_object()) {
            pedidos.push_back(PedidoTienda::fromJson(item));
        }
    }
    co_return pedidos;
}

QCoro::Task<PedidoCambiado> ProductosRemoteDataSource::cambiarPedido(
    QString id, QString accion, std::optional<QString> motivo) {
    const QString clave = QString::fromLatin1(kPedidos);
    const QString ruta = Ruta(clave).segmento(id).segmento(accion).texto();
    const Json guardados = co_await guardada(clave);
    // Empty when the order is not in the stored list. The change is still built then, with no
    // number in its description and a local answer holding just id and state.
    const std::optional<Json> guardado = elementoEn(guardados, kDataDeLaTienda, utf8(id));
    // "confirmar" gives "confirmado" and so on. An action outside these three leaves the stored
    // state, or "nuevo" when there is none.
    const QString estado = accion == u"confirmar"  ? QStringLiteral("confirmado")
                           : accion == u"entregar" ? QStringLiteral("entregado")
                           : accion == u"cancelar"
                               ? QStringLiteral("cancelado")
                               : (guardado ? comoTexto(*guardado, "estado", QStringLiteral("nuevo"))
                                           : QStringLiteral("nuevo"));
    const QString verbo = accion == u"confirmar"  ? QStringLiteral("Confirmar")
                          : accion == u"entregar" ? QStringLiteral("Entregar")
                                                  : QStringLiteral("Cancelar");
    const QString numero = guardado ? comoTexto(*guardado, "numero") : QString();
    Json local = guardado ? *guardado : Json::object();
    local["estado"] = utf8(estado);
    local["id"] = utf8(id);
    Json cuerpo = Json::object();
    // A reason made of spaces counts as none: the field is left out and the body stays an empty
    // object.
    const QString razon = motivo.value_or(QString()).trimmed();
    if (!razon.isEmpty()) {
        cuerpo["motivo"] = utf8(razon);
    }
    CambioSinConexion cambio(verbo + QStringLiteral(" el pedido n.º ") + numero,
                             {.respuestaLocal = Json{{"data", std::move(local)}},
                              .parches = {Coleccion::cambio(clave, kDataDeLaTienda, utf8(id),
                                                            {{"estado", utf8(estado)}})},
                              .refrescar = {clave, QString::fromLatin1(kProductos)}});
    const QString metodo = QStringLiteral("POST");
    // Uses the call that returns the whole result, because the caller needs `enCola` to tell a
    // queued change from one the server has answered.
    const ApiClient::Resultado escrito =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, cuerpo);
    co_return PedidoCambiado{.pedido = PedidoTienda::fromJson(datosDe(escrito.datos)),
                             .enCola = escrito.enCola};
}
