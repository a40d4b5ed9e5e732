/*
 * Reads and writes the question-and-answer entries, with the stored full export as the common
 * ground for work without a connection. A single-entry write prepares the body for the server, a
 * patch for that export and, save for the deletion, a local answer of the same shape as the
 * server's; it then hands them all to escribirOEncolar. The edits first look the entry up in the
 * stored export, so the local answer and the description can use fields the caller did not give.
 * Listing accepts several answer shapes and fills the gaps with defaults.
 */
#include "data/datasources/faq_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"
#include "data/models/faq_model.h"

#include <utility>

namespace {

const QString kFaqs = QStringLiteral("/api/admin/faqs");

// This one text is the path exportAll asks for, the key enLaCopia reads and the key the patches
// name. They have to stay equal, or a patch would miss the stored answer.
QString exportacion() {
    return QString::fromLatin1(FaqRemoteDataSource::kExport);
}

QString rutaDeFaq(const QString& id) {
    return Ruta(kFaqs).segmento(id).texto();
}

// A number truncated, else a text holding a whole number; nothing otherwise.
std::optional<qint64> numeroDe(const Json& valor) {
    // A fraction loses its decimals here: 7.9 is read as 7.
    if (valor.is_number()) {
        return numeroTruncado(valor);
    }
    // Null leaves before the conversion to text, so it counts as absent and the caller's default
    // applies.
    if (valor.is_null()) {
        return std::nullopt;
    }
    return enteroLeido(Json(textoDeValor(valor).toStdString()));
}

// The default stands in for a null or unreadable value, but not for zero: a "total" of 0 stays 0.
qint64 numeroDe(const Json& json, std::string_view clave, qint64 def) {
    return numeroDe(miembro(json, clave)).value_or(def);
}

// Elements that are not objects are skipped, and a value that is not an array gives an empty
// vector, so a stray element does not cost the rest of the list.
std::vector<Faq> faqsDe(const Json& lista) {
    std::vector<Faq> faqs;
    if (lista.is_array()) {
        for (const Json& item : lista) {
            if (item.is_object()) {
                faqs.push_back(FaqModel::fromJson(item));
            }
        }
    }
    return faqs;
}

// Where an entry lies in the stored export.
DondeEsta enLaExportacion(const QString& id) {
    // Given as the base of the changes made to an existing entry: update, setActive and borrar.
    // create passes none, since its entry is not in the export yet.
    return DondeEsta{
        .clave = exportacion(), .camino = QStringLiteral("data"), .id = Json(id.toStdString())};
}

// Merges one level deep, and the second object wins: {"a":1,"b":2} with {"b":3} gives
// {"a":1,"b":3}. A null in it also overwrites, and a nested array or object is replaced whole. The
// base is taken by value, so the caller's object stays as it was.
Json fundido(Json base, const Json& campos) {
    for (const auto& [clave, valor] : campos.items()) {
        base[clave] = valor;
    }
    return base;
}

}  // namespace

QString FaqRemoteDataSource::corto(const QString& texto) {
    const QString recortado = texto.trimmed();
    // The cut leaves room for the three dots: 60 units stay whole, while 61 become 57 + 3 = 60, so
    // the result is never longer than 60.
    return recortado.size() > 60 ? recortado.left(57) + QStringLiteral("...") : recortado;
}

// Reads only what is stored and makes no request of its own. With no stored export, or no such
// entry in it, the result is an empty object, so callers can merge over it without a check.
QCoro::Task<Json> FaqRemoteDataSource::enLaCopia(QString id) {
    const QString clave = exportacion();
    const std::optional<Json> copia = co_await api_.leerGuardado(clave);
    if (!copia) {
        co_return Json::object();
    }
    const std::optional<Json> entrada =
        elementoEn(*copia, QStringLiteral("data"), Json(id.toStdString()));
    co_return entrada.value_or(Json::object());
}

QCoro::Task<ListaDeFaqs> FaqRemoteDataSource::list(std::optional<QString> channel,
                                                   std::optional<QString> search) {
    Json query = {{"page", 1}, {"limit", 20}};
    // The search is trimmed both for the test and for sending, so one made only of blanks adds no
    // filter. The channel is only tested for being empty and goes as given.
    if (const QString buscado = search.value_or(QString()).trimmed(); !buscado.isEmpty()) {
        query["search"] = buscado.toStdString();
    }
    if (channel && !channel->isEmpty()) {
        query["channel"] = channel->toStdString();
    }
    OpcionesDeGet opciones;
    opciones.queryParameters = std::move(query);
    const QString ruta = kFaqs;
    const Json respuesta = co_await api_.get(ruta, opciones);

    ListaDeFaqs resultado;
    // A bare array carries no paging data: the total is the number of entries read, and page and
    // limit keep their defaults of 1 and 20.
    if (respuesta.is_array()) {
        resultado.items = faqsDe(respuesta);
        resultado.total = qint64(resultado.items.size());
        co_return resultado;
    }
    // Any other kind of answer becomes an empty object, so the reads below fall through to their
    // defaults. It is a local because `meta` and `pagina` refer into it.
    const Json cuerpo = respuesta.is_object() ? respuesta : Json::object();
    // The first member that is not null decides, even if it holds no array: with an object under
    // "data", the list stays empty and "items" is not tried.
    for (const char* clave : {"data", "items", "faqs"}) {
        if (const Json& lista = miembro(cuerpo, clave); !lista.is_null()) {
            resultado.items = faqsDe(lista);
            break;
        }
    }
    const Json& meta = miembro(cuerpo, "meta");
    // Paging may come in "meta" or directly in the body. Without a total, the entries read are
    // counted: 3 entries give 3.
    const Json& pagina = meta.is_object() ? meta : cuerpo;
    resultado.page = numeroDe(pagina, "page", 1);
    resultado.limit = numeroDe(pagina, "limit", 20);
    resultado.total = numeroDe(pagina, "total", qint64(resultado.items.size()));
    co_return resultado;
}

QCoro::Task<Faq> FaqRemoteDataSource::create(Faq faq) {
    const QString idLocal = nuevoId();
    const Json cuerpo = FaqModel::toJson(faq);
    // The defaults go first and the written fields over them, so the local entry has the members
    // listed here even where the form sends none.
    const Json local = fundido(Json{{"id", idLocal.toStdString()},
                                    {"keywords", Json::array()},
                                    {"channels", Json::array()},
                                    {"category", nullptr},
                                    {"priority", 0},
                                    {"source", "manual"},
                                    {"approved", true},
                                    {"hitCount", 0}},
                               cuerpo);
    // Only the body meant for the queue carries the client's id, as "_id"; the one sent at once
    // goes without it.
    Json enCola = cuerpo;
    enCola["_id"] = idLocal.toStdString();
    // The local answer is wrapped in "data", so that the desenvuelto call at the end reads it just
    // like the server's. The patch adds the same entry to the export, with alFinal false so that
    // it does not go last.
    CambioSinConexion cambio(
        QStringLiteral("Nueva respuesta: «") + corto(faq.question) + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::alta(exportacion(), QStringLiteral("data"), local,
                                     {.alFinal = false})},
         .refrescar = {exportacion()},
         .cuerpoSinConexion = enCola});
    const QString metodo = QStringLiteral("POST");
    const QString ruta = kFaqs;
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    co_return FaqModel::fromJson(desenvuelto(resultado.datos));
}

QCoro::Task<Faq> FaqRemoteDataSource::getById(QString id) {
    const QString ruta = rutaDeFaq(id);
    const ApiClient::OpcionesGet sinConsulta;
    const Json respuesta = co_await api_.get(ruta, sinConsulta);
    co_return FaqModel::fromJson(desenvuelto(respuesta));
}

QCoro::Task<Faq> FaqRemoteDataSource::update(Faq faq) {
    const QString id = faq.id.value_or(QString());
    const Json guardada = co_await enLaCopia(id);
    // A blank category goes as null, so the server clears it too.
    const Json campos = fundido(Json{{"category", nullptr}}, FaqModel::toJson(faq));
    // Three layers: the stored entry, the sent fields over it, and the id last. Fields that are
    // not sent keep their stored value, and the id is there even when nothing was stored.
    Json local = fundido(guardada, campos);
    local["id"] = id.toStdString();
    CambioSinConexion cambio(
        QStringLiteral("Cambio en la respuesta «") + corto(faq.question) + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(exportacion(), QStringLiteral("data"),
                                       Json(id.toStdString()), campos)},
         .refrescar = {exportacion()},
         .base = enLaExportacion(id)});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = rutaDeFaq(id);
    const std::optional<Json> enviado = campos;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    co_return FaqModel::fromJson(desenvuelto(resultado.datos));
}

// Only the flag is sent and patched. The local answer is the whole stored entry with the flag
// changed, so that a queued change can return more than an id and a flag.
QCoro::Task<Faq> FaqRemoteDataSource::setActive(QString id, bool activa) {
    const Json guardada = co_await enLaCopia(id);
    const Json campos = {{"isActive", activa}};
    Json local = fundido(guardada, campos);
    local["id"] = id.toStdString();
    // The caller gives only an id, so the question shown in the description comes from the stored
    // entry.
    CambioSinConexion cambio((activa ? QStringLiteral("Encender") : QStringLiteral("Apagar")) +
                                 QStringLiteral(" la respuesta «") +
                                 corto(comoTexto(guardada, "question")) + QStringLiteral("»"),
                             {.respuestaLocal = Json{{"data", local}},
                              .parches = {Coleccion::cambio(exportacion(), QStringLiteral("data"),
                                                            Json(id.toStdString()), campos)},
                              .refrescar = {exportacion()},
                              .base = enLaExportacion(id)});
    const QString metodo = QStringLiteral("PATCH");
    const QString ruta = rutaDeFaq(id) + QStringLiteral("/status");
    const std::optional<Json> enviado = campos;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    co_return FaqModel::fromJson(desenvuelto(resultado.datos));
}

// The stored entry is read just to name it in the description. There is no local answer, since the
// method returns nothing, and the empty optional means that no body is sent.
QCoro::Task<void> FaqRemoteDataSource::borrar(QString id) {
    const Json guardada = co_await enLaCopia(id);
    CambioSinConexion cambio(QStringLiteral("Borrar la respuesta «") +
                                 corto(comoTexto(guardada, "question")) + QStringLiteral("»"),
                             {.parches = {Coleccion::quitar(exportacion(), QStringLiteral("data"),
                                                            Json(id.toStdString()))},
                              .refrescar = {exportacion()},
                              .base = enLaExportacion(id)});
    const QString metodo = QStringLiteral("DELETE");
    const QString ruta = rutaDeFaq(id);
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, sinCuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<std::vector<CategoriaDeFaqs>> FaqRemoteDataSource::categories() {
    const QString ruta = kFaqs + QStringLiteral("/categories");
    const Json respuesta = co_await api_.get(ruta);
    std::vector<CategoriaDeFaqs> categorias;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            categorias.push_back({comoTexto(item, "category"), numeroDe(item, "total", 0)});
        }
    }
    co_return categorias;
}

QCoro::Task<ConteoDeImportacion> FaqRemoteDataSource::importar(Json items, QString alRepetir) {
    OpcionesDePost opciones;
    // `alRepetir` is passed on unchecked as "onDuplicate". This goes through a plain post, so a
    // failure reaches the caller and leaves nothing waiting to be sent.
    opciones.data = Json{{"items", std::move(items)}, {"onDuplicate", alRepetir.toStdString()}};
    const QString ruta = kFaqs + QStringLiteral("/import");
    const Json respuesta = co_await api_.post(ruta, opciones);
    const Json cuentas = desenvuelto(respuesta);
    // A count the answer lacks is reported as 0.
    co_return ConteoDeImportacion{.created = numeroDe(cuentas, "created", 0),
                                  .skipped = numeroDe(cuentas, "skipped", 0),
                                  .total = numeroDe(cuentas, "total", 0),
                                  .updated = numeroDe(cuentas, "updated", 0)};
}

QCoro::Task<std::vector<Faq>> FaqRemoteDataSource::exportAll() {
    const QString ruta = exportacion();
    // Asks for the export by the very path under which the patches look for it, and with no option
    // that keeps it from being stored.
    const Json respuesta = co_await api_.get(ruta);
    co_return faqsDe(miembro(respuesta, "data"));
}
