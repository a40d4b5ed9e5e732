/*
 * Turns each billing operation into one HTTP call through the shared client and reads the JSON
 * answer into the domain records. Reads and the estimate return what the answer holds; the
 * requests drop it, so their only outcome is finishing or throwing. Requests with a note share one
 * POST helper. A receipt's address is first reduced to a path on the API's own origin, and only
 * then downloaded.
 */
#include "data/datasources/billing_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/network/imagen_de_red.h"

#include <QUrl>

#include <utility>

namespace {

QString rutaDeBilling(const char* resto = "") {
    return QString::fromLatin1(BillingRemoteDataSource::kBilling) + QString::fromLatin1(resto);
}

}  // namespace

QCoro::Task<EstadoDelSaldo> BillingRemoteDataSource::cargar() {
    const QString ruta = rutaDeBilling();
    const Json respuesta = co_await api_.get(ruta);
    co_return EstadoDelSaldo::fromJson(respuesta);
}

QCoro::Task<std::vector<Movimiento>> BillingRemoteDataSource::movimientos() {
    const QString ruta = rutaDeBilling("/movimientos");
    const Json respuesta = co_await api_.get(ruta);
    co_return movimientosDe(respuesta);
}

QCoro::Task<std::vector<Comprobante>> BillingRemoteDataSource::comprobantes() {
    const QString ruta = rutaDeBilling("/comprobantes");
    const Json respuesta = co_await api_.get(ruta);
    co_return comprobantesDe(respuesta);
}

QCoro::Task<EstimacionDeRecarga> BillingRemoteDataSource::estimar(qint64 amountCents) {
    const QString ruta = rutaDeBilling("/estimar");
    ApiClient::OpcionesPost opciones{.data = Json{{"amountCents", amountCents}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return EstimacionDeRecarga::fromJson(respuesta);
}

// Takes its arguments by value because the callers return this task without awaiting it: their
// locals are gone while the request is still running, and references to them would dangle.
QCoro::Task<void> BillingRemoteDataSource::pedir(QString ruta, Json cuerpo, QString note) {
    // A note of blanks only adds no key, while " hola " is sent as "hola".
    if (const QString nota = note.trimmed(); !nota.isEmpty()) {
        cuerpo["note"] = utf8(nota);
    }
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> BillingRemoteDataSource::pedirRecarga(qint64 amountCents, QString note) {
    return pedir(rutaDeBilling("/recargas"), Json{{"amountCents", amountCents}}, std::move(note));
}

QCoro::Task<void> BillingRemoteDataSource::cancelarRecarga(QString id) {
    const QString ruta = Ruta(rutaDeBilling("/recargas")).segmento(id).texto();
    const Json respuesta = co_await api_.del(ruta);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> BillingRemoteDataSource::pedirPlan(QString note) {
    return pedir(rutaDeBilling("/contratar"), Json::object(), std::move(note));
}

QCoro::Task<void> BillingRemoteDataSource::pedirAyuda(std::optional<qint64> amountCents,
                                                      QString note) {
    Json cuerpo = Json::object();
    // Tests whether an amount was given, not its value, so an amount of 0 is still sent.
    if (amountCents) {
        cuerpo["amountCents"] = *amountCents;
    }
    return pedir(rutaDeBilling("/ayuda"), std::move(cuerpo), std::move(note));
}

QCoro::Task<void> BillingRemoteDataSource::contratarPlazas(qint64 seats) {
    const QString ruta = rutaDeBilling("/plazas");
    const Json cuerpo = {{"seats", seats}};
    const Json respuesta = co_await api_.put(ruta, cuerpo);
    Q_UNUSED(respuesta);
}

std::optional<QString> BillingRemoteDataSource::rutaDelComprobante(const QUrl& base,
                                                                   const QString& url) {
    // Comparing origins comes first because the result keeps no host: once reduced to a path, a
    // foreign address would be requested from the API's server.
    const std::optional<QUrl> resuelta = enElOrigenDe(base, url);
    if (!resuelta) {
        return std::nullopt;
    }
    // Kept percent-encoded so that an encoded "?" or "#" inside the path is not taken for a
    // delimiter later. Path "/r/9.pdf" with query "v=2" gives "/r/9.pdf?v=2"; a fragment is
    // dropped.
    QString ruta = resuelta->path(QUrl::FullyEncoded);
    if (ruta.isEmpty()) {
        return std::nullopt;
    }
    if (resuelta->hasQuery()) {
        ruta += QLatin1Char('?') + resuelta->query(QUrl::FullyEncoded);
    }
    return ruta;
}

QCoro::Task<QByteArray> BillingRemoteDataSource::descargarComprobante(QString url) {
    const std::optional<QString> ruta = rutaDelComprobante(api_.baseUrl(), url);
    // No request is made here, and the caller sees an empty array rather than an exception.
    if (!ruta) {
        co_return QByteArray();
    }
    const QString camino = *ruta;
    const QByteArray bytes = co_await api_.getBytes(camino);
    co_return bytes;
}
