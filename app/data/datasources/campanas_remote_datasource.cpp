#include "data/datasources/campanas_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"

namespace {

constexpr const char* kListas = "/api/admin/listas";
constexpr const char* kCampanas = "/api/admin/campanas";

// Any JSON number truncated toward zero; anything else, a numeric text included, is 0.
qint64 enteroDeCampana(const Json& json, std::string_view clave) {
    return numeroTruncado(miembro(json, clave));
}

// The objects of the answer's "data" list, in order.
template <class T>
std::vector<T> entidadesDe(const Json& respuesta) {
    std::vector<T> leidas;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            leidas.push_back(T::fromJson(item));
        }
    }
    return leidas;
}

}  // namespace

AreaDeClientes AreaDeClientes::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .cuantos = enteroDeCampana(json, "cuantos"),
            .alcanzables = enteroDeCampana(json, "alcanzables")};
}

Sugerido Sugerido::fromJson(const Json& json) {
    return {.conversationId = comoTexto(json, "conversationId"),
            .nombre = comoTexto(json, "nombre"),
            .canal = comoTexto(json, "canal"),
            .diasDistintos = enteroDeCampana(json, "diasDistintos")};
}

Campana Campana::fromJson(const Json& json) {
    Campana campana;
    campana.id = comoTexto(json, "id");
    campana.nombre = comoTexto(json, "nombre");
    campana.mensaje = comoTexto(json, "mensaje");
    campana.estado = comoTexto(json, "estado", campana.estado);
    campana.enviados = enteroDeCampana(json, "enviados");
    campana.pendientes = enteroDeCampana(json, "pendientes");
    campana.fallados = enteroDeCampana(json, "fallados");
    campana.saltados = enteroDeCampana(json, "saltados");
    return campana;
}

QCoro::Task<std::vector<AreaDeClientes>> CampanasRemoteDataSource::areas() {
    const QString ruta = QString::fromLatin1(kListas);
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<AreaDeClientes>(respuesta);
}

QCoro::Task<std::vector<Campana>> CampanasRemoteDataSource::campanas() {
    const QString ruta = QString::fromLatin1(kCampanas);
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<Campana>(respuesta);
}

QCoro::Task<std::vector<Sugerido>> CampanasRemoteDataSource::sugerencias() {
    const QString ruta = QString::fromLatin1(kListas) + QStringLiteral("/sugerencias");
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<Sugerido>(respuesta);
}

QCoro::Task<qint64> CampanasRemoteDataSource::agregar(QString areaId, QStringList conversationIds) {
    OpcionesDePost opciones;
    opciones.data = Json{{"conversationIds", listaDeTextos(conversationIds)}};
    const QString ruta =
        Ruta(QString::fromLatin1(kListas)).segmento(areaId).segmento(u"contactos").texto();
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return enteroDeCampana(objeto(respuesta, "data"), "agregados");
}
