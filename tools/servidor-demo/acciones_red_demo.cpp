/*
 * Answers the demo server's requests about supervisors by reading whole JSON documents from
 * `c.recursos`, changing a copy and saving it back under the same route. `accionesDeLaRed` ties a
 * method and path pattern to a handler; a handler checks the request and the stored state before
 * it writes. The documents are the shared state: an accepted hand-over also adds to the month's
 * summary, a paid commission also lowers what its supervisor is owed, and a recorded closure
 * changes how that month's commissions read. Months are compared as text, relative to the store's
 * own clock.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

// The supervisors' network: a hand-over offered, and one accepted, refused or taken back, which
// the next read of the hand-overs and of the month shows; and the operator's side, supervisor
// accounts with their temporary passwords, a commission paid and a month closed. A named namespace
// of its own: the demo's files are compiled together.
namespace acciones_red {
namespace {

using Json = nlohmann::ordered_json;

// The routes double as the keys of the stored documents, so what a handler saves under one is what
// the next read of that key finds.
constexpr const char* kCesiones = "/api/supervisor/cesiones";
constexpr const char* kResumen = "/api/supervisor/resumen";

RespuestaDemo cesionDada(const Json& cesion) {
    return respuestaJson(200, {{"data", cesion}});
}

// The business `id` of the supervisor's month; null when it is none of theirs.
Json empresaDelResumen(ContextoDemo& c, const std::string& id) {
    const std::optional<Json> resumen = c.recursos.documento(kResumen);
    // The document is const here, and a const `[]` on a key that is absent is undefined in
    // nlohmann::json, so `contains` has to come first.
    if (!resumen || !resumen->contains("data") || !(*resumen)["data"].is_object()) {
        return nullptr;
    }
    for (const Json& empresa : (*resumen)["data"].value("empresas", Json::array())) {
        if (empresa.is_object() && empresa.value("id", "") == id) {
            return empresa;
        }
    }
    return nullptr;
}

// POST {"tenantId", "correo"}: a new hand-over of one of the own businesses, waiting.
RespuestaDemo ceder(const PeticionDemo& p, ContextoDemo& c) {
    // `value` with a null default makes a missing field and one of the wrong type fail the same
    // test, so the `get` calls below cannot throw.
    if (!p.json.is_object() || !p.json.value("tenantId", Json()).is_string() ||
        !p.json.value("correo", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const std::string correo = p.json["correo"].get<std::string>();
    if (correo.find('@') == std::string::npos) {
        return respuestaJson(422, {{"message", "Revisa los datos marcados."},
                                   {"errors", {{"correo", "Ese correo no es válido."}}}});
    }
    // The id is looked up in the supervisor's own month, so a business of somebody else and one
    // that does not exist give the same 404.
    const Json empresa = empresaDelResumen(c, p.json["tenantId"].get<std::string>());
    if (empresa.is_null()) {
        return respuestaDeError(404, "Esa empresa no es tuya.");
    }
    std::optional<Json> cesiones = c.recursos.documento(kCesiones);
    // The non-const `[]` adds a null `data` when there is none, which then fails `is_array`; a
    // missing or misshapen document is thus replaced by an empty list.
    if (!cesiones || !cesiones->is_object() || !(*cesiones)["data"].is_array()) {
        cesiones = Json{{"data", Json::array()}};
    }
    // A stored hand-over holds the business's name and not its id, so the name is what is
    // compared. Offers received, or made and already answered, do not block a new one.
    for (const Json& otra : (*cesiones)["data"]) {
        if (otra.value("empresa", "") == empresa.value("nombre", "") &&
            otra.value("estado", "") == "pendiente" && otra.value("sentido", "") == "hecha") {
            return respuestaDeError(409, "Esa empresa ya tiene una cesión esperando.");
        }
    }
    const Json cesion = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"empresa", empresa.value("nombre", "")},
                         {"estado", "pendiente"},
                         {"sentido", "hecha"},
                         {"deNombre", p.cuentaNombre},
                         {"aNombre", correo}};
    (*cesiones)["data"].push_back(cesion);
    c.recursos.guardar(kCesiones, *cesiones);
    return cesionDada(cesion);
}

// A hand-over still waiting answered: the receiver accepts or refuses it, the giver takes it
// back. Accepted, the business joins the receiver's month, unpaid so far.
RespuestaDemo resolver(const PeticionDemo& p, ContextoDemo& c, bool deQuienDa, const char* estado) {
    // A copy taken before the change: it still says "pendiente" later on, and serves below for the
    // business's name.
    const std::optional<Json> cesion = c.recursos.elemento(kCesiones, p.partes[0]);
    if (!cesion) {
        return respuestaDeError(404, "Esa cesión no existe.");
    }
    // The state is checked before the side, so a hand-over already settled answers 409 to giver
    // and receiver alike.
    if (cesion->value("estado", "") != "pendiente") {
        return respuestaDeError(409, "Esa cesión ya no está esperando.");
    }
    // "hecha" marks an offer this supervisor made. Accepting one compares true with `deQuienDa`
    // false and gives 403; taking it back compares true with true and goes on.
    if ((cesion->value("sentido", "") == "hecha") != deQuienDa) {
        return respuestaDeError(403, deQuienDa ? "Solo quien la cede puede retirarla."
                                               : "Solo quien la recibe puede responderla.");
    }
    c.recursos.cambiarElemento(kCesiones, p.partes[0],
                               [&](Json& cambiada) { cambiada["estado"] = estado; });
    // `estado` is a plain C string, and `==` between two of those would compare addresses; the
    // std::string makes it compare text.
    if (std::string(estado) == "aceptada") {
        std::optional<Json> resumen = c.recursos.documento(kResumen);
        // Without a usable month the hand-over still ends up accepted, and the month is left as it
        // was.
        if (resumen && resumen->contains("data") && (*resumen)["data"].is_object()) {
            // A reference into `resumen`, so the entry pushed below is part of the document that
            // gets saved. A missing list appears as null and becomes an array first.
            Json& empresas = (*resumen)["data"]["empresas"];
            if (!empresas.is_array()) {
                empresas = Json::array();
            }
            // The hand-over gives no business id, so one is made from its own: "ces-2" becomes
            // "cedida-ces-2". The entry goes last in the month.
            empresas.push_back({{"id", "cedida-" + p.partes[0]},
                                {"nombre", cesion->value("empresa", "")},
                                {"pagoEsteMesCents", nullptr},
                                {"activa", false}});
            c.recursos.guardar(kResumen, *resumen);
        }
    }
    // Read again because `cesion` holds the old state. The element was found at the start, and
    // nothing here removes it.
    return cesionDada(*c.recursos.elemento(kCesiones, p.partes[0]));
}

constexpr const char* kSupervisores = "/api/admin/supervisores";
constexpr const char* kComisiones = "/api/admin/supervisores/comisiones";
constexpr const char* kCierres = "/api/admin/supervisores/cierres";

// Gives a copy whose `data` is an array whatever the store holds, so callers can loop over it or
// push to it unchecked. Changes reach the store only when the caller saves them.
Json lista(ContextoDemo& c, const char* ruta) {
    std::optional<Json> documento = c.recursos.documento(ruta);
    if (!documento || !documento->is_object() || !(*documento)["data"].is_array()) {
        return Json{{"data", Json::array()}};
    }
    return *documento;
}

// Eight letters and digits that cannot be mistaken for one another.
std::string contrasenaTemporal() {
    static constexpr char kSignos[] = "abcdefghjkmnpqrstuvwxyz23456789";
    std::string clave;
    // Ten characters, drawn independently, so one may repeat.
    for (int i = 0; i < 10; ++i) {
        // `sizeof` counts the closing null: 32 bytes for 31 signs. `bounded(31)` gives 0 to 30, so
        // the null is never picked.
        clave += kSignos[QRandomGenerator::global()->bounded(int(sizeof kSignos) - 1)];
    }
    return clave;
}

// The name of the supervisor `id`; null for none, or for one not in the list.
Json nombreDelPatrocinador(ContextoDemo& c, const Json& id) {
    if (!id.is_string()) {
        return nullptr;
    }
    const std::optional<Json> patrocinador =
        c.recursos.elemento(kSupervisores, id.get<std::string>());
    // Both branches are made Json because the conditional needs one common type for a name and for
    // null.
    return patrocinador ? Json(patrocinador->value("nombre", "")) : Json(nullptr);
}

// Puts the message under the name of the field it concerns, as in {"errors": {"email": "..."}}.
RespuestaDemo revisaLosDatos(const char* campo, const char* mensaje) {
    return respuestaJson(
        422, {{"message", "Revisa los datos marcados."}, {"errors", {{campo, mensaje}}}});
}

// POST {"nombre", "email", "telefono", "patrocinadorId"}: the account, active, and its
// temporary password at the answer's top level.
RespuestaDemo crearSupervisor(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("nombre", Json()).is_string() ||
        !p.json.value("email", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const std::string email = p.json["email"].get<std::string>();
    if (email.find('@') == std::string::npos) {
        return revisaLosDatos("email", "Ese correo no es válido.");
    }
    // One copy serves the whole request: it is searched for the e-mail, its inviter's count is
    // raised, the account is added, and it is saved once at the end.
    Json supervisores = lista(c, kSupervisores);
    for (const Json& otro : supervisores["data"]) {
        if (otro.value("email", "") == email) {
            return revisaLosDatos("email", "Ya hay un supervisor con ese correo.");
        }
    }
    const Json patrocinadorId = p.json.value("patrocinadorId", Json());
    // The id is "sup-" and the first eight of the UUID's 32 hex digits. The inviter's name is
    // stored beside the id, as it reads now; an id that is not in the list is kept, with a null
    // name.
    const Json nuevo = {
        {"id", "sup-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString()},
        {"nombre", p.json["nombre"]},
        {"email", email},
        {"telefono", p.json.value("telefono", Json())},
        {"activo", true},
        {"patrocinadorId", patrocinadorId},
        {"patrocinadorNombre", nombreDelPatrocinador(c, patrocinadorId)},
        {"invitados", 0},
        {"empresas", 0},
        {"activasEsteMes", 0},
        {"pendienteCents", 0}};
    // The elements are taken by reference so the raised count lands in the list saved below. No
    // inviter, or an unknown one, raises nobody's count.
    for (Json& otro : supervisores["data"]) {
        if (patrocinadorId.is_string() &&
            otro.value("id", "") == patrocinadorId.get<std::string>()) {
            otro["invitados"] = otro.value("invitados", 0) + 1;
        }
    }
    supervisores["data"].push_back(nuevo);
    c.recursos.guardar(kSupervisores, supervisores);
    // The password is made for this answer and is not part of the saved account, so later reads do
    // not show it.
    return respuestaJson(200, {{"data", nuevo}, {"password", contrasenaTemporal()}});
}

// PUT {"nombre", "telefono", "patrocinadorId", "activo"}; the e-mail stays.
RespuestaDemo cambiarSupervisor(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("nombre", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const Json patrocinadorId = p.json.value("patrocinadorId", Json());
    // Compared as Json, so a null or non-string inviter is simply unequal instead of throwing.
    // This comes before the account is looked for, so it gives 422 even for an unknown id.
    if (patrocinadorId == Json(p.partes[0])) {
        return revisaLosDatos("patrocinadorId", "Un supervisor no puede invitarse a sí mismo.");
    }
    const Json patrocinadorNombre = nombreDelPatrocinador(c, patrocinadorId);
    // The change replaces the fields: a phone or inviter left out of the body becomes null. The
    // result is false when the list has no such id, which gives the 404 below.
    const bool hallado = c.recursos.cambiarElemento(kSupervisores, p.partes[0], [&](Json& s) {
        s["nombre"] = p.json["nombre"];
        s["telefono"] = p.json.value("telefono", Json());
        s["patrocinadorId"] = patrocinadorId;
        s["patrocinadorNombre"] = patrocinadorNombre;
        // Only a literal false deactivates; a missing flag, null or 0 leaves the account active.
        s["activo"] = p.json.value("activo", Json(true)) != Json(false);
    });
    if (!hallado) {
        return respuestaDeError(404, "Ese supervisor no existe.");
    }
    return respuestaJson(200, {{"data", *c.recursos.elemento(kSupervisores, p.partes[0])}});
}

// Checks that the account exists and makes a password for the answer; nothing is stored.
RespuestaDemo nuevaContrasena(const PeticionDemo& p, ContextoDemo& c) {
    if (!c.recursos.elemento(kSupervisores, p.partes[0])) {
        return respuestaDeError(404, "Ese supervisor no existe.");
    }
    return respuestaJson(200, {{"data", {{"password", contrasenaTemporal()}}}});
}

// Takes today from the store's clock, turned to local time before the date is cut off. At five
// hours behind UTC, 2024-03-01T02:00Z is still 29 February, so the month is 2024-02.
QDate hoyDeLaDemo(ContextoDemo& c) {
    return QDateTime::fromString(QString::fromStdString(c.recursos.ahora()), Qt::ISODateWithMs)
        .toLocalTime()
        .date();
}

// Year first and a two-digit month make text order the same as calendar order: "2024-09" <
// "2024-10". The `<` and `>=` on periods below depend on it.
std::string mesDeLaDemo(const QDate& dia) {
    return dia.toString(QStringLiteral("yyyy-MM")).toStdString();
}

// Looks only at closures recorded by `cerrarMes`; months that count as closed by age are handled
// in `comisionesDelMes`.
bool cerrado(ContextoDemo& c, const std::string& periodo) {
    const Json cierres = lista(c, kCierres);
    for (const Json& cierre : cierres["data"]) {
        if (cierre.value("periodo", "") == periodo) {
            return true;
        }
    }
    return false;
}

// GET ?periodo=: the sample's lines are the month before today's, open until it is closed;
// earlier months are closed and hold none, today's is running and holds none yet.
RespuestaDemo comisionesDelMes(const PeticionDemo& p, ContextoDemo& c) {
    const std::string periodo = p.parametro("periodo");
    const QDate hoy = hoyDeLaDemo(c);
    // Qt moves to the last valid day when the target month is shorter, so 31 March gives the end
    // of February and not a day in March.
    const std::string muestra = mesDeLaDemo(hoy.addMonths(-1));
    if (periodo == muestra) {
        std::optional<Json> mes = c.recursos.documento(kComisiones);
        if (mes && mes->is_object() && (*mes)["data"].is_object()) {
            Json& datos = (*mes)["data"];
            // Closed either by the sample itself or by a recorded closure. These edits stay in the
            // local copy: the stored lines keep no month from here, and so follow the calendar.
            datos["cerrado"] = datos.value("cerrado", false) || cerrado(c, periodo);
            for (Json& linea : datos["lineas"]) {
                linea["periodo"] = periodo;
            }
            return respuestaJson(200, *mes);
        }
    }
    // Also reached for the sample's month when its document is unusable; `pasado` is then false,
    // and a recorded closure alone decides.
    const bool pasado = periodo < muestra;
    return respuestaJson(200, {{"data",
                                {{"cerrado", pasado || cerrado(c, periodo)},
                                 {"lineas", Json::array()},
                                 {"totalCents", 0}}}});
}

// POST {"referencia"}: a line still owed marked paid; what the supervisor is owed goes down.
RespuestaDemo pagarComision(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> mes = c.recursos.documento(kComisiones);
    if (!mes || !mes->is_object() || !(*mes)["data"].is_object()) {
        return respuestaDeError(404, "Esa comisión no existe.");
    }
    for (Json& linea : (*mes)["data"]["lineas"]) {
        // Compared as Json, so a line without an id reads as null and matches no path.
        if (linea.value("id", Json()) != Json(p.partes[0])) {
            continue;
        }
        // A line without a state counts as still owed.
        if (linea.value("estado", "pendiente") != "pendiente") {
            return respuestaDeError(409, "Esa comisión ya está pagada.");
        }
        // `linea` refers into `*mes`, so saving the document saves the mark.
        linea["estado"] = "pagada";
        linea["referencia"] = p.json.is_object() ? p.json.value("referencia", Json()) : Json();
        c.recursos.guardar(kComisiones, *mes);
        const std::string nombre = linea.value("supervisorNombre", "");
        const long long monto = linea.value("montoCents", 0LL);
        Json supervisores = lista(c, kSupervisores);
        for (Json& s : supervisores["data"]) {
            if (s.value("nombre", "") == nombre) {
                // Never goes below zero: owing 1000 and paying 680 leaves 320, while owing 500
                // leaves 0. The line points to its supervisor by name, so the name is what is
                // matched.
                s["pendienteCents"] = std::max(0LL, s.value("pendienteCents", 0LL) - monto);
            }
        }
        c.recursos.guardar(kSupervisores, supervisores);
        return respuestaJson(200, {{"data", linea}});
    }
    return respuestaDeError(404, "Esa comisión no existe.");
}

// POST {"periodo"}: a month before today's closed, once.
RespuestaDemo cerrarMes(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("periodo", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const std::string periodo = p.json["periodo"].get<std::string>();
    // Refuses today's month and later ones, which is why `comisionesDelMes` finds no closure for a
    // month still running.
    if (periodo >= mesDeLaDemo(hoyDeLaDemo(c))) {
        return respuestaDeError(409, "Ese mes todavía no termina.");
    }
    if (cerrado(c, periodo)) {
        return respuestaDeError(409, "Ese mes ya está cerrado.");
    }
    // With no closures stored yet this is an empty list, so the first closure creates the
    // document.
    Json cierres = lista(c, kCierres);
    cierres["data"].push_back({{"periodo", periodo}, {"cerradoAt", c.recursos.ahora()}});
    c.recursos.guardar(kCierres, cierres);
    return respuestaJson(200, {{"data", {{"periodo", periodo}}}});
}

}  // namespace
}  // namespace acciones_red

// Rows of method, path pattern, description and handler. What a `{}` matches reaches the handler
// as `p.partes[0]`, so a handler that reads it needs a pattern with one.
std::vector<FilaDeAccion> accionesDeLaRed() {
    using namespace acciones_red;
    return {
        {"POST", "/api/supervisor/cesiones",
         "offers one of the own businesses to another supervisor, waiting for them", ceder},
        {"POST", "/api/supervisor/cesiones/{}/aceptar",
         "the receiver takes the business: it joins their month",
         [](const PeticionDemo& p, ContextoDemo& c) {
             // `resolver` takes two arguments more than a row's handler can, so lambdas fix them:
             // false for the receiver's answers, true for the giver's.
             return resolver(p, c, false, "aceptada");
         }},
        {"POST", "/api/supervisor/cesiones/{}/rechazar", "the receiver refuses the business",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return resolver(p, c, false, "rechazada");
         }},
        {"POST", "/api/supervisor/cesiones/{}/retirar", "the giver takes the offer back",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return resolver(p, c, true, "retirada");
         }},
        {"POST", "/api/admin/supervisores",
         "a supervisor account, active, with its temporary password at the top level",
         crearSupervisor},
        {"PUT", "/api/admin/supervisores/{}",
         "a supervisor's name, phone, inviter (with its name) and active flag; never the e-mail",
         cambiarSupervisor},
        {"POST", "/api/admin/supervisores/{}/contrasena", "a new temporary password under data",
         nuevaContrasena},
        {"GET", "/api/admin/supervisores/comisiones",
         "a month's commission lines: the sample's in the month before today's", comisionesDelMes},
        {"POST", "/api/admin/supervisores/comisiones/{}/pagar",
         "a line marked paid, with its reference; what is owed to its supervisor goes down",
         pagarComision},
        {"POST", "/api/admin/supervisores/cierres", "a past month closed, once", cerrarMes},
    };
}
