/*
 * Calls the payment endpoints and checks the shape of the answers it reads before turning them
 * into entities. Paths grow segment by segment from rutaDePagos(), and lists and objects pass
 * through listaDePagos or objetoDePagos, which throw when "data" has another shape. One bad
 * element therefore fails the whole read instead of silently shortening the list. Of the writes
 * only crear gives a result: the id that foto, enviar and the other calls on a single payment
 * take.
 */
#include "data/datasources/pagos_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

#include <cmath>
#include <utility>

namespace {

// The payment state as the server has it now: never kept in, nor answered from, the offline
// copy, so a failed refresh shows as one.
OpcionesDeGet enVivo() {
    return OpcionesDeGet{.guardar = false};
}

Ruta rutaDePagos() {
    return Ruta(QStringLiteral("/api/pagos"));
}

Ruta rutaDelPago(const QString& id) {
    return rutaDePagos().segmento(id);
}

// Gives a reference into `respuesta`, so the answer has to stay alive while the list is used;
// callers keep it in a local. An empty list passes, as a page without payments is a valid answer.
const Json& listaDePagos(const Json& respuesta) {
    const Json& data = miembro(respuesta, "data");
    if (!data.is_array()) {
        throw ErrorDeFormato("data no es una lista");
    }
    return data;
}

// The counterpart of listaDePagos for answers with a single object, with the same lifetime rule
// for the returned reference.
const Json& objetoDePagos(const Json& respuesta) {
    const Json& data = miembro(respuesta, "data");
    if (!data.is_object()) {
        throw ErrorDeFormato("data no es un mapa");
    }
    return data;
}

// Any JSON number, truncated toward zero.
qint64 enteroTruncado(const Json& valor, const char* que) {
    // Integers are read directly because a detour through double would lose exactness above 2^53.
    if (valor.is_number_integer()) {
        return valor.get<qint64>();
    }
    // Infinity and NaN have no integer value and converting them would be undefined, so they fall
    // through to the throw. As examples, 1999.9 gives 1999 and -1.5 gives -1.
    if (valor.is_number_float() && std::isfinite(valor.get<double>())) {
        return static_cast<qint64>(std::trunc(valor.get<double>()));
    }
    throw ErrorDeFormato(std::string(que) + " no es un número");
}

// Throws instead of skipping, so a caller never gets a list that lacks an entry without knowing
// it.
const Json& elementoObjeto(const Json& elemento) {
    if (!elemento.is_object()) {
        throw ErrorDeFormato("un elemento de data no es un mapa");
    }
    return elemento;
}

PagoRegistrado pagoDe(const Json& json) {
    const QString periodo = comoTexto(json, "periodo");
    // first(7) below requires at least seven characters, so shorter text is refused here. Only the
    // length is checked, not the format; of a ten-character text the last three are dropped.
    if (periodo.size() < 7) {
        throw ErrorDeFormato("periodo demasiado corto");
    }
    const Json& fotos = miembro(json, "fotos");
    // A null photo count is read as 0, but totalCents has no such fallback: a payment without a
    // numeric amount throws rather than appear as 0 cents.
    return PagoRegistrado{
        .id = comoTexto(json, "id"),
        .empresa = comoTexto(json, "empresa"),
        .periodo = periodo.first(7),
        .totalCents = enteroTruncado(miembro(json, "totalCents"), "totalCents"),
        .estado = comoTexto(json, "estado"),
        .metodo = comoTexto(json, "metodo"),
        .referencia = comoTexto(json, "referencia"),
        .motivo = comoTextoOpcional(json, "motivo"),
        .presentado = comoTextoOpcional(json, "presentado"),
        .revisado = comoTextoOpcional(json, "revisado"),
        .vigenteHasta = comoTextoOpcional(json, "vigenteHasta"),
        .fotos = fotos.is_null() ? 0 : enteroTruncado(fotos, "fotos"),
    };
}

}  // namespace

QCoro::Task<qint64> PagosRemoteDataSource::avisos() {
    const QString ruta = QStringLiteral("/api/pagos/avisos");
    const Json respuesta = co_await api_.get(ruta, enVivo());
    const Json& pendientes = miembro(miembro(respuesta, "data"), "pendientes");
    // Stricter than enteroTruncado: even 3.0 is refused. Throwing keeps a malformed answer from
    // looking like "nothing pending".
    if (!pendientes.is_number_integer()) {
        throw ErrorDeFormato("pendientes no es un entero");
    }
    co_return pendientes.get<qint64>();
}

QCoro::Task<Json> PagosRemoteDataSource::vigencia() {
    const QString ruta = QStringLiteral("/api/pagos/mi-vigencia");
    const Json respuesta = co_await api_.get(ruta, enVivo());
    const Json& data = miembro(respuesta, "data");
    if (!data.is_object()) {
        throw ErrorDeFormato("la vigencia no es un mapa");
    }
    // `data` refers into `respuesta`, which ends with this coroutine, so the caller gets a copy.
    // Only the map itself has been checked; the types of its values are left to the caller.
    co_return Json(data);
}

QCoro::Task<PaginaDePagos> PagosRemoteDataSource::historial(int pagina, QString estado) {
    const Consulta consulta{{QStringLiteral("pagina"), QString::number(pagina)},
                            {QStringLiteral("estado"), estado}};
    const QString ruta = rutaDePagos().conConsulta(consulta);
    const Json respuesta = co_await api_.get(ruta);
    PaginaDePagos pagina_{};
    for (const Json& elemento : listaDePagos(respuesta)) {
        pagina_.pagos.push_back(pagoDe(elementoObjeto(elemento)));
    }
    // "siguiente" stands beside "data", not inside it. Only a literal true announces another page;
    // missing, null, 1 or "true" all mean that this is the last one.
    pagina_.siguiente = miembro(respuesta, "siguiente") == Json(true);
    co_return pagina_;
}

QCoro::Task<EmpresasParaPago> PagosRemoteDataSource::empresas(QString q) {
    const Consulta consulta{{QStringLiteral("q"), q}};
    const QString ruta = rutaDePagos().segmento(u"empresas").conConsulta(consulta);
    const Json respuesta = co_await api_.get(ruta);
    EmpresasParaPago leidas{};
    for (const Json& elemento : listaDePagos(respuesta)) {
        const Json& empresa = elementoObjeto(elemento);
        leidas.empresas.push_back(
            {.id = comoTexto(empresa, "id"), .nombre = comoTexto(empresa, "nombre")});
    }
    // The period is read from the top level of the answer, not from the entries in "data".
    leidas.periodo = comoTexto(respuesta, "periodo");
    co_return leidas;
}

QCoro::Task<qint64> PagosRemoteDataSource::mensualidad(QString tenantId) {
    const QString ruta =
        rutaDePagos().segmento(u"empresas").segmento(tenantId).segmento(u"plan").texto();
    const Json respuesta = co_await api_.get(ruta);
    // A plan without a numeric totalCents throws, so an unknown fee is not taken for a fee of 0.
    co_return enteroTruncado(miembro(objetoDePagos(respuesta), "totalCents"), "totalCents");
}

QCoro::Task<QString> PagosRemoteDataSource::crear(QString tenantId, QString periodo,
                                                  qint64 totalCents, QString metodo,
                                                  QString referencia) {
    const QString ruta = rutaDePagos().texto();
    // The amount travels as a JSON integer in cents and the other fields as text. Nothing is
    // validated here.
    ApiClient::OpcionesPost opciones{.data = Json{{"tenantId", utf8(tenantId)},
                                                  {"periodo", utf8(periodo)},
                                                  {"totalCents", totalCents},
                                                  {"metodo", utf8(metodo)},
                                                  {"referencia", utf8(referencia)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
    // This check runs after the server has answered the POST, so an ErrorDeFormato here does not
    // prove that no draft was created.
    co_return comoTexto(objetoDePagos(respuesta), "id");
}

QCoro::Task<void> PagosRemoteDataSource::foto(QString id, QByteArray bytes) {
    const QString ruta = rutaDelPago(id).segmento(u"fotos").texto();
    // The bytes go under a generic content type, so the request does not tell the server which
    // image format they hold.
    const Json respuesta =
        co_await api_.postBytes(ruta, std::move(bytes), QStringLiteral("application/octet-stream"));
}

// Takes one request for the list and one per photo: three photos make four requests. `id` is held
// by value because it is used again after each suspension.
QCoro::Task<std::vector<QByteArray>> PagosRemoteDataSource::fotos(QString id) {
    const QString ruta = rutaDelPago(id).segmento(u"fotos").texto();
    const Json respuesta = co_await api_.get(ruta);
    QStringList ids;
    for (const Json& elemento : listaDePagos(respuesta)) {
        ids.push_back(comoTexto(elementoObjeto(elemento), "id"));
    }
    std::vector<QByteArray> leidas;
    // The first download that fails ends the whole call with its exception, and the photos already
    // read are discarded.
    for (const QString& fotoId : ids) {
        leidas.push_back(
            co_await api_.getBytes(rutaDelPago(id).segmento(u"fotos").segmento(fotoId).texto()));
    }
    co_return leidas;
}

// The answer's content is not looked at; finishing without an exception is the only sign that the
// request was accepted. The same holds for the writes below.
QCoro::Task<void> PagosRemoteDataSource::enviar(QString id) {
    const Json respuesta = co_await api_.post(rutaDelPago(id).segmento(u"enviar").texto());
}

QCoro::Task<void> PagosRemoteDataSource::aprobar(QString id) {
    const Json respuesta = co_await api_.post(rutaDelPago(id).segmento(u"aprobar").texto());
}

// The reason is sent as given, even when empty; a caller that requires one has to check it first.
QCoro::Task<void> PagosRemoteDataSource::rechazar(QString id, QString motivo) {
    ApiClient::OpcionesPost opciones{.data = Json{{"motivo", utf8(motivo)}}};
    const Json respuesta =
        co_await api_.post(rutaDelPago(id).segmento(u"rechazar").texto(), opciones);
}

// Builds the same body as rechazar; only the last path segment differs.
QCoro::Task<void> PagosRemoteDataSource::anular(QString id, QString motivo) {
    ApiClient::OpcionesPost opciones{.data = Json{{"motivo", utf8(motivo)}}};
    const Json respuesta =
        co_await api_.post(rutaDelPago(id).segmento(u"anular").texto(), opciones);
}

QCoro::Task<void> PagosRemoteDataSource::prueba(QString tenantId, int dias, QString motivo) {
    const QString ruta = rutaDePagos().segmento(u"pruebas").segmento(u"gratis").texto();
    // `dias` goes as a JSON number, unlike the two texts, and its range is not checked here.
    ApiClient::OpcionesPost opciones{
        .data = Json{{"tenantId", utf8(tenantId)}, {"dias", dias}, {"motivo", utf8(motivo)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
}
