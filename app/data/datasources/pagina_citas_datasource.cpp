/*
 * Turns the booking page's JSON answers into settings structs and sends its changes back. Each
 * reading method awaits the client, passes the answer through datos() and hands the result to a
 * fromJson or reads its keys directly. Because datos() replaces an unexpected shape with an empty
 * object, such an answer ends as default values rather than as an error. Inside the data, wrongly
 * typed objects and lists are skipped, but a number field of another JSON type throws.
 */
#include "data/datasources/pagina_citas_datasource.h"

#include "core/errors/lectura_estricta.h"
#include "core/network/api_client.h"
#include "core/utils/lectores.h"

#include <string>

namespace {

const QString kPagina = QStringLiteral("/api/admin/pagina-citas");

// A whole number, a decimal cut toward zero, `def` for null or missing.
qint64 entera(const Json& json, std::string_view clave, qint64 def) {
    // realEstricto is called for its type check and to detect null or missing; the value itself is
    // then read again from the JSON, not taken from the double. So 45.9 gives 45, while a number
    // written as text throws instead of falling back to `def`.
    if (!realEstricto(json, clave)) {
        return def;
    }
    return numeroTruncado(miembro(json, clave), def);
}

}  // namespace

ColoresPagina ColoresPagina::fromJson(const Json& json) {
    // The fallbacks come from the member initialisers, so the default colours are kept in one
    // place. An object with only some keys mixes the sent colours with the default ones.
    const ColoresPagina def;
    return {.principal = comoTexto(json, "principal", def.principal),
            .acento = comoTexto(json, "acento", def.acento),
            .fondo = comoTexto(json, "fondo", def.fondo)};
}

Json ColoresPagina::toJson() const {
    // Each inner pair starts with a string, which makes the JSON library build an object instead
    // of an array of arrays.
    return {{"principal", principal.toStdString()},
            {"acento", acento.toStdString()},
            {"fondo", fondo.toStdString()}};
}

ServicioDeLaPagina ServicioDeLaPagina::fromJson(const Json& json) {
    // A missing duration becomes 0, but a missing price stays empty, so "no price" can be told
    // from a price of 0.
    return {.id = textoDeValor(miembro(json, "id")),
            .nombre = comoTexto(json, "nombre"),
            .profesional = comoTexto(json, "profesional"),
            .duracionMin = entera(json, "duracionMin", 0),
            .precio = realEstricto(json, "precio"),
            .enPagina = booleano(json, "enPagina", false)};
}

AjustesPaginaCitas AjustesPaginaCitas::fromJson(const Json& json) {
    AjustesPaginaCitas a;
    a.encendida = booleano(json, "encendida", false);
    a.subdominio = comoTextoOpcional(json, "subdominio");
    a.direccion = comoTextoOpcional(json, "direccion");
    a.sugerencia = comoTextoOpcional(json, "sugerencia");
    a.nombre = comoTexto(json, "nombre");
    a.nombrePropio = comoTextoOpcional(json, "nombrePropio");
    a.lema = comoTextoOpcional(json, "lema");
    a.whatsapp = comoTextoOpcional(json, "whatsapp");
    // Only the exact text "cercana" changes the design; null, another type or an unknown name
    // keeps "clara".
    if (const Json& diseno = miembro(json, "diseno"); diseno.is_string() && diseno == "cercana") {
        a.diseno = QStringLiteral("cercana");
    }
    // Without an object the field stays empty, which means the design's own colours. An empty
    // object is different: it sets the field, filled with the default colours.
    if (const Json& colores = miembro(json, "colores"); colores.is_object()) {
        a.colores = ColoresPagina::fromJson(colores);
    }
    if (const Json& porDiseno = miembro(json, "coloresDelDiseno"); porDiseno.is_object()) {
        for (const auto& [clave, valor] : porDiseno.items()) {
            if (valor.is_object()) {
                a.coloresDelDiseno.insert(QString::fromStdString(clave),
                                          ColoresPagina::fromJson(valor));
            }
        }
    }
    if (const Json& temas = miembro(json, "temas"); temas.is_array()) {
        for (const Json& tema : temas) {
            // The colours decide whether a theme is kept: one without a colours object is dropped
            // together with its name.
            if (const Json& colores = miembro(tema, "colores"); colores.is_object()) {
                a.temas.push_back({ColoresPagina::fromJson(colores), comoTexto(tema, "nombre")});
            }
        }
    }
    a.logo = comoTextoOpcional(json, "logo");
    // These fallbacks repeat the member initialisers of the struct and overwrite them, so a
    // default has to be changed in both places.
    a.anticipacionMin = entera(json, "anticipacionMin", 120);
    a.diasAdelante = entera(json, "diasAdelante", 30);
    a.cancelarHoras = entera(json, "cancelarHoras", 24);
    a.motivo = comoTexto(json, "motivo", QStringLiteral("opcional"));
    a.primeroDisponible = booleano(json, "primeroDisponible", true);
    a.mostrarPrecios = booleano(json, "mostrarPrecios", true);
    if (const Json& servicios = miembro(json, "servicios"); servicios.is_array()) {
        for (const Json& servicio : servicios) {
            if (servicio.is_object()) {
                a.servicios.push_back(ServicioDeLaPagina::fromJson(servicio));
            }
        }
    }
    return a;
}

// Returns a copy, so the result does not depend on the lifetime of `respuesta`.
Json PaginaCitasDataSource::datos(const Json& respuesta) {
    const Json& datos = miembro(respuesta, "data");
    return datos.is_object() ? datos : Json::object();
}

QCoro::Task<AjustesPaginaCitas> PaginaCitasDataSource::ajustes() {
    const QString path = kPagina;
    const Json respuesta = co_await api_.get(path);
    co_return AjustesPaginaCitas::fromJson(datos(respuesta));
}

QCoro::Task<AjustesPaginaCitas> PaginaCitasDataSource::guardar(Json cambios) {
    const QString path = kPagina;
    const Json respuesta = co_await api_.put(path, std::move(cambios));
    co_return AjustesPaginaCitas::fromJson(datos(respuesta));
}

QCoro::Task<NombreRevisado> PaginaCitasDataSource::revisarNombre(QString nombre) {
    const QString path = kPagina + QStringLiteral("/subdominio");
    const ApiClient::OpcionesGet opciones{.queryParameters =
                                              Json{{"nombre", nombre.toStdString()}}};
    const Json respuesta = co_await api_.get(path, opciones);
    const Json d = datos(respuesta);
    // An answer without usable data reads as not available and without a reason, so a name counts
    // as free only when the server says so.
    co_return NombreRevisado{.disponible = booleano(d, "disponible", false),
                             .motivo = comoTextoOpcional(d, "motivo")};
}

// Finishing without an exception is the only sign of success. The answer is dropped, so a caller
// that needs the new logo path has to call ajustes() again.
QCoro::Task<void> PaginaCitasDataSource::subirLogo(QByteArray imagen) {
    const QString path = kPagina + QStringLiteral("/logo");
    const QString tipo = QStringLiteral("image/png");
    const Json respuesta = co_await api_.postBytes(path, std::move(imagen), tipo);
    Q_UNUSED(respuesta);
}

// Settings read earlier still hold the old logo path after this; only a new read shows the change.
QCoro::Task<void> PaginaCitasDataSource::quitarLogo() {
    const QString path = kPagina + QStringLiteral("/logo");
    const Json respuesta = co_await api_.del(path);
    Q_UNUSED(respuesta);
}
