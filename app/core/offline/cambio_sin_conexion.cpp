/*
 * Builds the description of a write that may have to wait for the server, and the patches that
 * change cached answers meanwhile. The Coleccion functions touch no cache: each packs its
 * arguments into a JSON object under a kind name. CambioSinConexion takes such patches over with
 * its other options, and revisionYaHecha turns a verdict known beforehand into the check awaited
 * before queueing.
 */
#include "core/offline/cambio_sin_conexion.h"

#include "core/utils/ids.h"

#include <utility>

namespace {

// Takes the verdict by value, so the coroutine frame owns its copy and does not depend on the
// closure that started it.
QCoro::Task<std::optional<ApiException>> yaRevisado(std::optional<ApiException> rechazo) {
    co_return rechazo;
}

}  // namespace

AntesDeEncolarCambio revisionYaHecha(std::optional<ApiException> rechazo) {
    // An empty function stands for no check; calling it would throw, so test it first.
    if (!rechazo) {
        return {};
    }
    return [rechazo] {
        return yaRevisado(rechazo);
    };
}

// `relleno` stays shared with the check, so what that fills in later shows through the getters.
CambioSinConexion::CambioSinConexion(QString descripcion, Opciones opciones)
    : id_(opciones.id ? std::move(*opciones.id) : nuevoId()),
      descripcion_(std::move(descripcion)),
      respuestaLocal_(std::move(opciones.respuestaLocal)),
      parches_(std::move(opciones.parches)),
      refrescar_(std::move(opciones.refrescar)),
      fundir_(opciones.fundir),
      cuerpoSinConexion_(std::move(opciones.cuerpoSinConexion)),
      antesDeEncolar_(std::move(opciones.antesDeEncolar)),
      base_(std::move(opciones.base)),
      relleno_(std::move(opciones.relleno)) {}

namespace {

// Queued rows store these patches, so a renamed kind or field also affects rows already on disk.
ParcheGuardado parche(const QString& clave, const char* tipo, Json datos) {
    return ParcheGuardado{clave, QString::fromLatin1(tipo), std::move(datos)};
}

}  // namespace

ParcheGuardado Coleccion::alta(const QString& clave, const QString& camino, const Json& item,
                               const OpcionesAlta& opciones) {
    Json datos = Json::object();
    datos["camino"] = camino.toStdString();
    datos["item"] = item;
    datos["alFinal"] = opciones.alFinal;
    // Written only when it differs from the default: "numero" is stored, "id" is left out.
    if (opciones.llave != u"id") {
        datos["llave"] = opciones.llave.toStdString();
    }
    return parche(clave, "coleccion.alta", std::move(datos));
}

ParcheGuardado Coleccion::cambio(const QString& clave, const QString& camino, const Json& id,
                                 const Json& campos, const QString& llave) {
    Json datos = Json::object();
    datos["camino"] = camino.toStdString();
    datos["id"] = id;
    datos["campos"] = campos;
    if (llave != u"id") {
        datos["llave"] = llave.toStdString();
    }
    return parche(clave, "coleccion.cambio", std::move(datos));
}

ParcheGuardado Coleccion::quitar(const QString& clave, const QString& camino, const Json& id,
                                 const std::optional<QString>& ademasDonde) {
    Json datos = Json::object();
    datos["camino"] = camino.toStdString();
    datos["id"] = id;
    // Without a second field the key is still written, as null.
    datos["ademasDonde"] = ademasDonde ? Json(ademasDonde->toStdString()) : Json();
    return parche(clave, "coleccion.quitar", std::move(datos));
}

ParcheGuardado Coleccion::orden(const QString& clave, const QString& camino, const Json& ids) {
    Json datos = Json::object();
    datos["camino"] = camino.toStdString();
    datos["ids"] = ids;
    return parche(clave, "coleccion.orden", std::move(datos));
}

// `cuanto` may be negative; it is stored as given, with no floor applied here.
ParcheGuardado Coleccion::sumar(const QString& clave, const QString& camino, const Json& id,
                                const QString& campo, qint64 cuanto, const QStringList& llaves) {
    Json datos = Json::object();
    datos["camino"] = camino.toStdString();
    datos["id"] = id;
    datos["campo"] = campo.toStdString();
    datos["cuanto"] = cuanto;
    if (!llaves.isEmpty()) {
        datos["llaves"] = listaDeTextos(llaves);
    }
    return parche(clave, "coleccion.sumar", std::move(datos));
}
