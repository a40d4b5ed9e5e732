/*
 * Lists the fleet's cars, reads one car's route for a day, and asks for link codes or unlinks a
 * car. Each method makes one request through the client and leaves the reading of the answer to
 * the entity's desdeJson. Both reads share the options that keep answers out of the offline copy.
 */
#include "data/datasources/flotas_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/fechas.h"

namespace {

// Returns the unfinished path so that callers can add their last segment: id "7" gives
// "/api/admin/flotas/radios/7", then "ruta" or "baja".
Ruta rutaDeRadioDeFlota(const QString& id) {
    return Ruta(QString::fromLatin1(FlotasRemoteDataSource::kFlotas))
        .segmento(u"radios")
        .segmento(id);
}

ApiClient::OpcionesGet lecturaSinCopiaDeFlota() {
    ApiClient::OpcionesGet opciones;
    opciones.guardar = false;
    return opciones;
}

}  // namespace

QCoro::Task<std::vector<Carro>> FlotasRemoteDataSource::carros() {
    const QString ruta = QString::fromLatin1(kFlotas) + QStringLiteral("/radios");
    const Json respuesta = co_await api_.get(ruta, lecturaSinCopiaDeFlota());
    std::vector<Carro> carros;
    for (const Json& carro : lista(respuesta, "radios")) {
        // Elements that are not objects are left out instead of failing the whole list.
        if (carro.is_object()) {
            carros.push_back(Carro::desdeJson(carro));
        }
    }
    co_return carros;
}

QCoro::Task<RutaDelDia> FlotasRemoteDataSource::ruta(QString id, QDate dia) {
    ApiClient::OpcionesGet opciones = lecturaSinCopiaDeFlota();
    // Added to the shared options, so the day's filter does not lose the no-copy setting.
    opciones.queryParameters = Json{{"dia", utf8(claveDeDia(dia))}};
    const QString ruta = rutaDeRadioDeFlota(id).segmento(u"ruta").texto();
    const Json respuesta = co_await api_.get(ruta, std::move(opciones));
    co_return RutaDelDia::desdeJson(respuesta);
}

QCoro::Task<CodigoParaVincular> FlotasRemoteDataSource::sacarCodigo(QString nombre) {
    ApiClient::OpcionesPost opciones;
    opciones.data = Json{{"nombre", utf8(nombre)}};
    const Json respuesta = co_await api_.post(
        QString::fromLatin1(kFlotas) + QStringLiteral("/codigos"), std::move(opciones));
    co_return CodigoParaVincular::desdeJson(respuesta);
}

QCoro::Task<void> FlotasRemoteDataSource::desvincular(QString id) {
    const QString ruta = rutaDeRadioDeFlota(id).segmento(u"baja").texto();
    const Json respuesta = co_await api_.post(ruta);
    // Success is simply the absence of an exception.
    Q_UNUSED(respuesta);
}
