/*
 * Answers the demo server's payment requests from JSON documents kept in c.recursos under the
 * request paths, with uploaded photo bytes in c.datos. The table at the end ties a method and a
 * path pattern to a handler, which takes the pattern's {} parts from p.partes in order. The
 * handlers share the history document at /api/pagos: new payments go in at its front, and later
 * steps change the entry found by its id. The field "estado" decides what may happen next:
 * "borrador" goes to "pendiente", then to "aprobado" or "rechazado", and only "aprobado" goes on
 * to "anulado".
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>

#include <algorithm>

// The businesses' monthly payments: a draft recorded, its photos, sent for review, approved,
// rejected or annulled, and free trials, each shown by the next read of the history. A named
// namespace of its own: the demo's files are compiled together.
namespace acciones_pagos {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPagos = "/api/pagos";
constexpr const char* kEmpresas = "/api/pagos/empresas";
constexpr std::size_t kPagosPorPagina = 10;
constexpr std::size_t kFotosPorPago = 5;

// For "pg-1" this gives "/api/pagos/pg-1/fotos". The same text is the key of the photo list in
// c.recursos and, with "/" and a photo id added, the key of the bytes in c.datos, so uploads and
// reads must both build it here.
std::string rutaDeFotos(const std::string& id) {
    return std::string(kPagos) + "/" + id + "/fotos";
}

// Takes the day from the resources' clock, not the system's, so dates follow whatever time the
// demo runs on. The conversion to local time has to come before date(): 02:00 UTC on the 2nd is
// still the 1st at UTC-5.
QDate hoy(ContextoDemo& c) {
    return QDateTime::fromString(QString::fromStdString(c.recursos.ahora()), Qt::ISODateWithMs)
        .toLocalTime()
        .date();
}

std::string dia(const QDate& fecha) {
    return fecha.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

Json historial(ContextoDemo& c) {
    std::optional<Json> pagos = c.recursos.documento(kPagos);
    // is_object() is tested first because operator[] with a text key throws on an array or a
    // number. On an object without "data" it adds a null, which then fails is_array(), so callers
    // can count on "data" being an array.
    if (!pagos || !pagos->is_object() || !(*pagos)["data"].is_array()) {
        return Json{{"data", Json::array()}, {"siguiente", false}};
    }
    return *pagos;
}

// The company `id` of the list a payment is recorded for; null when it is none of them.
Json empresa(ContextoDemo& c, const Json& id) {
    const std::optional<Json> empresas = c.recursos.documento(kEmpresas);
    if (!id.is_string() || !empresas || !empresas->is_object()) {
        return nullptr;
    }
    // Returns a copy of the first match, so changing the result leaves the stored list as it was.
    for (const Json& e : (*empresas).value("data", Json::array())) {
        if (e.is_object() && e.value("id", "") == id.get<std::string>()) {
            return e;
        }
    }
    return nullptr;
}

// Reads the whole history, inserts at the front and saves it all back. Reads do no sorting, so
// this insertion is what keeps the newest payment first.
void ponerPrimero(ContextoDemo& c, const Json& pago) {
    Json pagos = historial(c);
    pagos["data"].insert(pagos["data"].begin(), pago);
    c.recursos.guardar(kPagos, pagos);
}

std::string nuevoIdDePago() {
    // Id128 writes the UUID as 32 hex digits without braces or dashes; the first eight are kept,
    // as in "pg-1a2b3c4d". The id therefore holds no slash and fits in one path segment.
    return "pg-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
}

// GET ?pagina=&estado=: ten a page, newest first, "todos" for every state.
RespuestaDemo leerHistorial(const PeticionDemo& p, ContextoDemo& c) {
    const std::string estado = p.parametro("estado");
    const Json pagos = historial(c);
    Json filtrados = Json::array();
    for (const Json& pago : pagos["data"]) {
        if (estado.empty() || estado == "todos" || pago.value("estado", "") == estado) {
            filtrados.push_back(pago);
        }
    }
    // Pages count from 0, and text that is not a number also gives 0. With 23 payments, page 2
    // runs from 20 to 23 and "siguiente" is false; page 9 has both ends held at 23 and comes back
    // empty instead of reading past the array.
    const std::size_t pagina = std::strtoul(p.parametro("pagina").c_str(), nullptr, 10);
    const std::size_t desde = std::min(filtrados.size(), pagina * kPagosPorPagina);
    const std::size_t hasta = std::min(filtrados.size(), desde + kPagosPorPagina);
    Json pagos_ = Json::array();
    for (std::size_t i = desde; i < hasta; ++i) {
        pagos_.push_back(filtrados[i]);
    }
    // "siguiente" is worked out from the filtered list, so it tells whether more payments of the
    // requested state follow, not whether the history itself goes on.
    return respuestaJson(200, {{"data", pagos_}, {"siguiente", hasta < filtrados.size()}});
}

// GET ?q=: the companies whose name holds the search, case aside; all for an empty one.
RespuestaDemo buscarEmpresas(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> empresas = c.recursos.documento(kEmpresas);
    if (!empresas || !empresas->is_object()) {
        return respuestaJson(200, {{"data", Json::array()}});
    }
    // Trimmed so that " sol " still finds "Sol y Mar"; a search of blanks alone becomes empty, and
    // every name contains the empty text.
    const QString q = QString::fromStdString(p.parametro("q")).trimmed();
    Json halladas = Json::array();
    for (const Json& e : (*empresas).value("data", Json::array())) {
        if (e.is_object() &&
            QString::fromStdString(e.value("nombre", "")).contains(q, Qt::CaseInsensitive)) {
            halladas.push_back(e);
        }
    }
    (*empresas)["data"] = halladas;
    return respuestaJson(200, *empresas);
}

// POST {"tenantId", "periodo", "totalCents", "metodo", "referencia"}: a draft, first.
RespuestaDemo crear(const PeticionDemo& p, ContextoDemo& c) {
    // A missing field reads as null and fails its type test, so absent and mistyped fields get the
    // same 400. An amount of 15.5 stops here since it is no integer, while 0 passes and gets the
    // 422 below, which names the field.
    if (!p.json.is_object() || !p.json.value("periodo", Json()).is_string() ||
        !p.json.value("totalCents", Json()).is_number_integer() ||
        !p.json.value("metodo", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const Json de = empresa(c, p.json.value("tenantId", Json()));
    if (de.is_null()) {
        return respuestaDeError(404, "Esa empresa no existe.");
    }
    if (p.json["totalCents"].get<long long>() < 1) {
        return respuestaJson(422, {{"message", "Revisa los datos marcados."},
                                   {"errors", {{"totalCents", "Indica un monto válido."}}}});
    }
    const std::string id = nuevoIdDePago();
    // The entry starts as "borrador" with no photos, which is the state enviar requires. The
    // company's name is copied in, not its id, so the entry does not follow a later change of
    // name.
    ponerPrimero(c, {{"id", id},
                     {"empresa", de.value("nombre", "")},
                     {"periodo", p.json["periodo"]},
                     {"totalCents", p.json["totalCents"]},
                     {"estado", "borrador"},
                     {"metodo", p.json["metodo"]},
                     {"referencia", p.json.value("referencia", Json(""))},
                     {"presentado", p.cuentaNombre},
                     {"fotos", 0}});
    return respuestaJson(200, {{"data", {{"id", id}}}});
}

Json listaDeFotos(ContextoDemo& c, const std::string& id) {
    std::optional<Json> fotos = c.recursos.documento(rutaDeFotos(id));
    if (!fotos || !fotos->is_object() || !(*fotos)["data"].is_array()) {
        return Json{{"data", Json::array()}};
    }
    return *fotos;
}

// POST the photo's bytes: kept and listed, five at most, while a draft or waiting.
RespuestaDemo subirFoto(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> pago = c.recursos.elemento(kPagos, p.partes[0]);
    if (!pago) {
        return respuestaDeError(404, "Ese pago no existe.");
    }
    if (pago->value("estado", "") != "borrador" && pago->value("estado", "") != "pendiente") {
        return respuestaDeError(409, "Ese pago ya fue revisado.");
    }
    if (p.cuerpo.empty()) {
        return respuestaDeError(400, "Adjunta una foto JPG, PNG o WEBP.");
    }
    // The limit is tested before anything is stored, so a sixth photo leaves no bytes behind.
    Json fotos = listaDeFotos(c, p.partes[0]);
    if (fotos["data"].size() >= kFotosPorPago) {
        return respuestaDeError(409, "Este pago ya tiene cinco fotos.");
    }
    const std::string foto =
        "f-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    // The bytes go in before the list is saved, so the list names a photo only once it can be
    // read. The payment's "fotos" is then set from the list's length, not increased by one, which
    // keeps the two in step.
    c.datos.guardar(rutaDeFotos(p.partes[0]) + "/" + foto, p.cuerpo);
    fotos["data"].push_back({{"id", foto}});
    c.recursos.guardar(rutaDeFotos(p.partes[0]), fotos);
    c.recursos.cambiarElemento(kPagos, p.partes[0],
                               [&](Json& cambiado) { cambiado["fotos"] = fotos["data"].size(); });
    return respuestaJson(200, {{"data", {{"id", foto}}}});
}

RespuestaDemo leerFotos(const PeticionDemo& p, ContextoDemo& c) {
    if (!c.recursos.elemento(kPagos, p.partes[0])) {
        return respuestaDeError(404, "Ese pago no existe.");
    }
    return respuestaJson(200, listaDeFotos(c, p.partes[0]));
}

RespuestaDemo leerFoto(const PeticionDemo& p, ContextoDemo& c) {
    const std::string ruta = rutaDeFotos(p.partes[0]) + "/" + p.partes[1];
    // Uploads are looked up first, so one stored under the same path wins over the sample. No type
    // was kept with an upload, hence the generic one; a sample file brings its own.
    if (std::optional<std::string> subida = c.datos.leer(ruta)) {
        return {200, std::move(*subida), "application/octet-stream"};
    }
    if (std::optional<DatosDemo::ArchivoTipado> deMuestra = c.datos.leerTipado(ruta)) {
        return {200, std::move(deMuestra->bytes), std::move(deMuestra->tipo)};
    }
    return respuestaDeError(404, "Esa foto no existe.");
}

// A review step: the payment must be in `desde`; `cambio` leaves it changed.
RespuestaDemo pasar(const PeticionDemo& p, ContextoDemo& c, const char* desde,
                    const std::function<void(Json&)>& cambio) {
    const std::optional<Json> pago = c.recursos.elemento(kPagos, p.partes[0]);
    if (!pago) {
        return respuestaDeError(404, "Ese pago no existe.");
    }
    if (pago->value("estado", "") != desde) {
        return respuestaDeError(409, "Ese pago ya no está en ese estado.");
    }
    c.recursos.cambiarElemento(kPagos, p.partes[0], cambio);
    // Read again because `pago` is a copy taken before the change and still holds the old state.
    return respuestaJson(200, {{"data", *c.recursos.elemento(kPagos, p.partes[0])}});
}

// A missing reason or one that is not text becomes empty. Rejecting and annulling accept that and
// store it; only a trial demands a length.
std::string motivoDe(const PeticionDemo& p) {
    return p.json.is_object() && p.json.value("motivo", Json()).is_string()
               ? p.json["motivo"].get<std::string>()
               : std::string();
}

RespuestaDemo enviar(const PeticionDemo& p, ContextoDemo& c) {
    return pasar(p, c, "borrador", [](Json& pago) { pago["estado"] = "pendiente"; });
}

// Approved: the month is paid, the service runs one month on from today.
RespuestaDemo aprobar(const PeticionDemo& p, ContextoDemo& c) {
    // addMonths keeps to the target month's length: from 31 January it gives the last day of
    // February.
    const std::string vence = dia(hoy(c).addMonths(1));
    return pasar(p, c, "pendiente", [&](Json& pago) {
        pago["estado"] = "aprobado";
        pago["revisado"] = p.cuentaNombre;
        pago["vigenteHasta"] = vence;
    });
}

RespuestaDemo rechazar(const PeticionDemo& p, ContextoDemo& c) {
    const std::string motivo = motivoDe(p);
    return pasar(p, c, "pendiente", [&](Json& pago) {
        pago["estado"] = "rechazado";
        pago["revisado"] = p.cuentaNombre;
        pago["motivo"] = motivo;
    });
}

RespuestaDemo anular(const PeticionDemo& p, ContextoDemo& c) {
    const std::string motivo = motivoDe(p);
    return pasar(p, c, "aprobado", [&](Json& pago) {
        // "revisado" stays, so the entry still shows who approved it, while "motivo" replaces an
        // earlier one, including a trial's text. The end date is removed because an annulled
        // payment no longer covers any period.
        pago["estado"] = "anulado";
        pago["motivo"] = motivo;
        pago.erase("vigenteHasta");
    });
}

// POST {"tenantId", "dias", "motivo"}: a trial of 1 to 90 days, listed as approved at $0.
RespuestaDemo prueba(const PeticionDemo& p, ContextoDemo& c) {
    const Json de = empresa(c, p.json.is_object() ? p.json.value("tenantId", Json()) : Json());
    if (de.is_null()) {
        return respuestaDeError(404, "Esa empresa no existe.");
    }
    // p.json is known to be an object by now: anything else gave a null company and returned 404
    // above.
    const Json dias = p.json.value("dias", Json());
    const std::string motivo = motivoDe(p);
    // The range is tested on the wide type before the value is read as int. Blanks don't count
    // towards the three characters, so "  a " is refused, though an accepted reason is stored as
    // it was sent.
    if (!dias.is_number_integer() || dias.get<long long>() < 1 || dias.get<long long>() > 90 ||
        QString::fromStdString(motivo).trimmed().size() < 3) {
        return respuestaDeError(422, "Indica de 1 a 90 días y el motivo de la prueba.");
    }
    const QDate desde = hoy(c);
    const int cuantos = dias.get<int>();
    // Enters directly as "aprobado", with the same account as presenter and reviewer, so it skips
    // the review steps and takes no photos, yet anular can still end it. Seven days from the 10th
    // run until the 17th.
    ponerPrimero(c,
                 {{"id", nuevoIdDePago()},
                  {"empresa", de.value("nombre", "")},
                  {"periodo", desde.toString(QStringLiteral("yyyy-MM")).toStdString()},
                  {"totalCents", 0},
                  {"estado", "aprobado"},
                  {"metodo", "otro"},
                  {"referencia", ""},
                  {"motivo", "Prueba gratuita de " + std::to_string(cuantos) + " días: " + motivo},
                  {"presentado", p.cuentaNombre},
                  {"revisado", p.cuentaNombre},
                  {"vigenteHasta", dia(desde.addDays(cuantos))},
                  {"fotos", 0}});
    return respuestaJson(200, {{"data", {{"dias", cuantos}}}});
}

}  // namespace
}  // namespace acciones_pagos

std::vector<FilaDeAccion> accionesDeLosPagos() {
    using namespace acciones_pagos;
    // Each pattern needs as many {} as its handler reads from p.partes: leerFoto uses two, the
    // payment and the photo, and the other handlers with a {} use one.
    return {
        {"GET", "/api/pagos", "a page of ten payments of the history, of one state or all",
         leerHistorial},
        {"POST", "/api/pagos", "a payment recorded as a draft, first in the history", crear},
        {"GET", "/api/pagos/empresas", "the companies whose name holds the search", buscarEmpresas},
        {"POST", "/api/pagos/pruebas/gratis",
         "a free trial of 1 to 90 days, listed as an approved payment of $0", prueba},
        {"GET", "/api/pagos/{}/fotos", "the payment's photos, uploaded or of the sample",
         leerFotos},
        {"POST", "/api/pagos/{}/fotos", "a receipt photo as the whole body, five at most",
         subirFoto},
        {"GET", "/api/pagos/{}/fotos/{}", "a photo's bytes: the one uploaded, else the sample file",
         leerFoto},
        {"POST", "/api/pagos/{}/enviar", "a draft sent for review", enviar},
        {"POST", "/api/pagos/{}/aprobar", "a payment waiting approved: the month runs on", aprobar},
        {"POST", "/api/pagos/{}/rechazar", "a payment waiting rejected, with its reason", rechazar},
        {"POST", "/api/pagos/{}/anular", "an approved payment annulled, with its reason", anular},
    };
}
