/*
 * Answers a request from other stored answers, such as a full list, when its own copy is not held.
 * contestarSinCopiaExacta() picks the source by route, reads it through the `leer` callback under
 * a key built by claveDeCopia(), and leaves the filtering to the functions in `relacionadas`.
 * ajustarCopia() is separate: it takes an agenda answer already read and removes what the clock
 * has overtaken. Nothing here writes to the store.
 */
#include "core/offline/respuestas_relacionadas.h"

#include "core/offline/reglas_relacionadas.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

const QString kPacientes = QStringLiteral("/api/admin/pacientes");
const QString kPacientesDeHistoria = QStringLiteral("/api/admin/historia/pacientes");
const QString kContactos = QStringLiteral("/api/admin/agenda/contactos");
const QString kCie10 = QStringLiteral("/api/admin/historia/cie10");
const QString kHistorial = QStringLiteral("/api/admin/agenda/historial");
const QString kBandeja = QStringLiteral("/api/admin/conversations");
const QString kCanales = QStringLiteral("/api/admin/conversations/canales");
const QString kPreguntas = QStringLiteral("/api/admin/faqs");
const QString kCategorias = QStringLiteral("/api/admin/faqs/categories");
const QString kExportacion = QStringLiteral("/api/admin/faqs/export");

// The stored history pages of every state that the related answer gathers.
constexpr int kPaginasDeHistorial = 5;

// Matches only an id of 36 hexadecimal digits or hyphens, so the export and categories paths fall
// outside it; the first capture is the id.
const QRegularExpression& unaFaq() {
    static const QRegularExpression patron(QStringLiteral("^/api/admin/faqs/([0-9a-fA-F-]{36})$"));
    return patron;
}

// The key of the full list of `ruta`, kept by the preload.
QString claveDeLaListaEntera(const QString& ruta) {
    return claveDeCopia(ruta, Json{{"todos", "1"}});
}

// The stored answer under `clave` when it is an object, else null.
QCoro::Task<Json> leerObjeto(LeerCopia leer, QString clave) {
    const std::optional<Json> leido = co_await leer(clave);
    co_return leido && leido->is_object() ? *leido : Json();
}

QCoro::Task<std::optional<Json>> pacientes(LeerCopia leer, QString ruta, QString buscar) {
    const QString clave = claveDeLaListaEntera(ruta);
    std::optional<Json> lista = co_await leer(clave);
    // A search can also be run over the answer stored under the bare path; without a search that
    // answer is not used, and a missing full list means no answer.
    if (!lista && !buscar.isEmpty()) {
        std::optional<Json> sinConsulta = co_await leer(ruta);
        lista = std::move(sinConsulta);
    }
    if (!lista) {
        co_return std::nullopt;
    }
    co_return relacionadas::pacientes(*lista, buscar);
}

QCoro::Task<std::optional<Json>> historial(LeerCopia leer, QString ruta, Json query,
                                           QString buscar) {
    if (!miembro(query, "profesionalId").is_null()) {
        co_return std::nullopt;
    }
    std::vector<Json> paginas;
    // Reading stops at the first page that is missing, so the pages are consecutive from 1: with
    // 1, 2 and 4 stored, only 1 and 2 are used. With none stored, an empty list is still passed
    // on.
    for (int pagina = 1; pagina <= kPaginasDeHistorial; ++pagina) {
        const QString clave = claveDeCopia(ruta, Json{{"estado", "todas"}, {"pagina", pagina}});
        std::optional<Json> leida = co_await leer(clave);
        if (!leida) {
            break;
        }
        paginas.push_back(std::move(*leida));
    }
    co_return relacionadas::historial(paginas, query, buscar);
}

// Drops the appointments whose `campo` is a date-time not after `ahora`.
Json sinLasPasadas(const Json& citas, std::string_view campo, const QDateTime& ahora) {
    Json quedan = Json::array();
    for (const Json& cita : citas) {
        const QDateTime cuando =
            cita.is_object() ? QDateTime::fromString(comoTexto(cita, campo), Qt::ISODateWithMs)
                             : QDateTime();
        // An entry that is not an object, or whose date cannot be read, is kept, since it cannot
        // be shown to be past. One exactly at `ahora` goes.
        if (!cuando.isValid() || cuando > ahora) {
            quedan.push_back(cita);
        }
    }
    return quedan;
}

}  // namespace

// Null members are left out and the rest sorted, so equal queries share a key whatever their
// member order: {"pagina": 2, "estado": "todas", "buscar": null} gives "?estado=todas&pagina=2"
// after the path. Reads and writes must build keys alike or copies are not found.
QString claveDeCopia(const QString& ruta, const std::optional<Json>& query) {
    if (!query || !query->is_object() || query->empty()) {
        return ruta;
    }
    QStringList partes;
    for (const auto& [clave, valor] : query->items()) {
        if (!valor.is_null()) {
            partes << QString::fromStdString(clave) + QLatin1Char('=') + textoDeValor(valor);
        }
    }
    std::sort(partes.begin(), partes.end());  // code-unit order
    return ruta + QLatin1Char('?') + partes.join(QLatin1Char('&'));
}

// These are the routes that contestarSinCopiaExacta() builds from the full inbox list or the FAQ
// export; a route added to those branches may need adding here too.
bool prefiereLaListaEntera(const QString& ruta) {
    return ruta == kBandeja || ruta == kCanales || ruta == kPreguntas || ruta == kCategorias ||
           unaFaq().match(ruta).hasMatch();
}

QCoro::Task<std::optional<Json>> contestarSinCopiaExacta(QString ruta, std::optional<Json> query,
                                                         LeerCopia leer,
                                                         std::optional<QString> miId) {
    const Json consulta = query && query->is_object() ? *query : Json::object();
    // Trimmed first, so a search made only of blanks counts as no search.
    const QString buscar = comoTexto(consulta, "buscar").trimmed();
    if (ruta == kPacientes || ruta == kPacientesDeHistoria) {
        std::optional<Json> respuesta = co_await pacientes(leer, ruta, buscar);
        co_return respuesta;
    }
    if (ruta == kHistorial) {
        std::optional<Json> respuesta = co_await historial(leer, ruta, consulta, buscar);
        co_return respuesta;
    }
    if (ruta == kContactos || ruta == kCie10) {
        const QString clave = claveDeLaListaEntera(ruta);
        const std::optional<Json> lista = co_await leer(clave);
        if (!lista) {
            co_return std::nullopt;
        }
        co_return ruta == kContactos ? relacionadas::contactos(*lista, buscar)
                                     : relacionadas::cie10(*lista, buscar);
    }
    if (ruta == kBandeja || ruta == kCanales) {
        const QString clave = claveDeLaListaEntera(kBandeja);
        // The channels are derived from the inbox list too. A missing list goes on as null instead
        // of ending here with no answer, unlike the contacts branch above.
        const Json lista = co_await leerObjeto(leer, clave);
        co_return ruta == kBandeja ? relacionadas::bandeja(lista, consulta, miId)
                                   : relacionadas::canales(lista);
    }
    const QRegularExpressionMatch faq = unaFaq().match(ruta);
    if (ruta == kPreguntas || ruta == kCategorias || faq.hasMatch()) {
        // One stored export serves the question list, the categories and a single question, so all
        // three depend on that one key.
        const Json exportacion = co_await leerObjeto(leer, kExportacion);
        if (ruta == kPreguntas) {
            co_return relacionadas::preguntas(exportacion, consulta);
        }
        co_return ruta == kCategorias ? relacionadas::categorias(exportacion)
                                      : relacionadas::pregunta(exportacion, faq.captured(1));
    }
    co_return std::nullopt;
}

Json ajustarCopia(const QString& ruta, Json respuesta, const QDateTime& ahora) {
    const bool siguientes = ruta == QStringLiteral("/api/admin/agenda/siguientes");
    const bool proximas = ruta == QStringLiteral("/api/admin/agenda/proximas");
    // Checked before any indexing below, because operator[] on a non-const Json would insert a
    // missing member or throw on a wrong type.
    if ((!siguientes && !proximas) || !miembro(miembro(respuesta, "data"), "citas").is_array()) {
        return respuesta;
    }
    Json& data = respuesta["data"];
    if (siguientes) {
        data["ahora"] = ahora.toUTC().toString(Qt::ISODateWithMs).toStdString();
    }
    // An appointment leaves one list when it ends and the other when it starts: at 10:15, one from
    // 10:00 to 10:30 stays in `siguientes` but is gone from `proximas`.
    data["citas"] = sinLasPasadas(data["citas"], siguientes ? "fin" : "inicio", ahora);
    return respuesta;
}
