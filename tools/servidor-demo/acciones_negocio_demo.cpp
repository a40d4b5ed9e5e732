/*
 * Serves the panel's admin requests in the demo server by editing JSON documents held in the
 * resource store, where a document is found under the path that names it. A handler checks the
 * body, reads a copy of the document, changes it, stores it back and answers with the changed item
 * under "data"; refusals answer with an error status before anything is stored. Shared helpers
 * carry that cycle for whole documents and for the items inside them, while raw bytes such as
 * attachments and photos go to a separate data store. State passes between requests through these
 * documents alone, so a job, a queue or a campaign moves on only when a request changes it. The
 * table at the end ties method and path pattern to handler and is what the rest of the program
 * receives.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "estados_demo.h"
#include "recursos_demo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

// The assistant's knowledge and settings, the outreach and the channels. A named namespace of
// its own: the demo's files are compiled together.
namespace acciones_negocio {
namespace {

using Json = nlohmann::ordered_json;

// These paths are the keys under which the documents are stored, so a changed value here makes its
// handlers look for another document. Several also serve as prefixes for longer keys, such as an
// option's attachments under kMenu or an area's contacts under kListas.
constexpr const char* kFaqs = "/api/admin/faqs";
constexpr const char* kMenu = "/api/admin/menu";
constexpr const char* kAutomatizaciones = "/api/admin/automations";
constexpr const char* kCola = "/api/admin/automations/queue";
constexpr const char* kEstados = "/api/admin/status";
constexpr const char* kListas = "/api/admin/listas";
constexpr const char* kSugerencias = "/api/admin/listas/sugerencias";
constexpr const char* kConversaciones = "/api/admin/conversations";
constexpr const char* kCampanas = "/api/admin/campanas";
constexpr const char* kCanales = "/api/admin/channels";
constexpr const char* kPlantillas = "/api/admin/channels/plantillas";
constexpr const char* kPerfil = "/api/admin/channels/whatsapp/perfil";
constexpr const char* kFoto = "/api/admin/channels/whatsapp/perfil/foto";
constexpr const char* kAjustes = "/api/admin/settings";
constexpr const char* kPausa = "/api/admin/settings/pausa";
constexpr const char* kLlamadas = "/api/admin/llamadas/ajustes";
constexpr const char* kBuscar = "/api/admin/privacidad/buscar";
constexpr const char* kBorrados = "/api/admin/privacidad/borrados";
constexpr const char* kRevision = "/api/admin/agentes/revision";
// Ends in a slash because the job's id is appended directly to form the key of its document.
constexpr const char* kTrabajos = "/api/admin/agentes/trabajos/";
constexpr const char* kUsuarios = "/api/admin/users";
constexpr const char* kAgenda = "/api/admin/agenda";

// Braces are left out because these ids become parts of paths, as in the keys of jobs and
// attachment files.
std::string nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

RespuestaDemo invalida() {
    return respuestaDeError(400, "La petición contiene datos inválidos.");
}

RespuestaDemo noExiste(const std::string& mensaje) {
    return respuestaDeError(404, mensaje);
}

// Field names are the keys of `errores`, so one answer can report several fields together; callers
// that gather errors return it only when the object is not empty.
RespuestaDemo conErrores(const Json& errores) {
    return respuestaJson(422, {{"message", "Revisa los datos marcados."}, {"errors", errores}});
}

// Wraps the payload in "data", the same envelope that itemsDe and objetoDe open in stored
// documents.
RespuestaDemo datos(const Json& dato) {
    return respuestaJson(200, {{"data", dato}});
}

// The items of a list document ({"data": [...]}); null for anything else.
Json* itemsDe(Json& documento) {
    // The pointer returned leads into `documento`, so edits through it change that document, and
    // it must not outlive it.
    if (documento.is_object() && documento.contains("data") && documento["data"].is_array()) {
        return &documento["data"];
    }
    return nullptr;
}

// The object of an object document ({"data": {...}}); null for anything else.
Json* objetoDe(Json& documento) {
    if (documento.is_object() && documento.contains("data") && documento["data"].is_object()) {
        return &documento["data"];
    }
    return nullptr;
}

// A missing key, a null and a value of another type all read as empty text, so callers can test
// for a required text with one call to enBlanco.
std::string textoDe(const Json& objeto, const char* clave) {
    if (!objeto.is_object()) {
        return {};
    }
    const auto valor = objeto.find(clave);
    return valor != objeto.end() && valor->is_string() ? valor->get<std::string>() : std::string();
}

// Empty text counts as blank, since all_of is true over nothing. The unsigned char parameter
// matters: std::isspace is undefined for negative values, which the bytes of accented UTF-8
// letters would be where char is signed.
bool enBlanco(const std::string& texto) {
    return std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isspace(c); });
}

// Prefers "id" over "_id" and passes over a null one, so {"id": null, "_id": "a1"} gives "a1". The
// result is empty when neither key holds a value.
std::string idDe(const Json& item) {
    for (const char* clave : {"id", "_id"}) {
        // operator[] on a const object requires the key to exist, so contains has to come first.
        if (item.is_object() && item.contains(clave) && !item[clave].is_null()) {
            return textoDeValor(item[clave]);
        }
    }
    return {};
}

// Compares ids as text through idDe and returns end() when nothing matches. The iterator belongs
// to `items` and stops being valid once that array grows or shrinks.
Json::iterator buscar(Json& items, const std::string& id) {
    return std::find_if(items.begin(), items.end(),
                        [&](const Json& item) { return idDe(item) == id; });
}

// The document at `ruta`, changed by `cambio` and stored when it answers true.
bool cambiarDocumento(ContextoDemo& c, const std::string& ruta,
                      const std::function<bool(Json&)>& cambio) {
    // `cambio` works on this local copy, so answering false drops whatever it had already edited.
    // The false returned to the caller covers both a missing document and a refusal; handlers that
    // need more detail keep their own variables outside the lambda.
    std::optional<Json> documento = c.recursos.documento(ruta);
    if (!documento || !cambio(*documento)) {
        return false;
    }
    c.recursos.guardar(ruta, *documento);
    return true;
}

// A body that is not an object answers 400, one with a required text blank 422 with those fields.
std::optional<RespuestaDemo> rechazoDe(
    const PeticionDemo& p, std::initializer_list<std::pair<const char*, const char*>> requeridos) {
    // Checked before the fields so that a list or a bare value gets a 400, not a 422 complaining
    // about each field.
    if (!p.json.is_object()) {
        return invalida();
    }
    Json errores = Json::object();
    for (const auto& [campo, mensaje] : requeridos) {
        if (enBlanco(textoDe(p.json, campo))) {
            errores[campo] = mensaje;
        }
    }
    // An empty optional means the request may go on; callers return the response as soon as there
    // is one.
    return errores.empty() ? std::nullopt : std::optional(conErrores(errores));
}

// A new item from a body: the id it brings as "_id" (a queued write), else a fresh one.
Json nuevoElemento(const Json& cuerpo) {
    // idDe accepts the id under either key, and the loop then skips both, so {"_id": "a1",
    // "label": "X"} becomes {"id": "a1", "label": "X"}. The other fields are copied unchecked, so
    // callers overwrite afterwards the ones the client must not decide.
    Json item = {{"id", idDe(cuerpo).empty() ? nuevoId() : idDe(cuerpo)}};
    for (const auto& [clave, valor] : cuerpo.items()) {
        if (clave != "id" && clave != "_id") {
            item[clave] = valor;
        }
    }
    return item;
}

// Drops elements that are not text without complaint and gives an empty vector for anything but an
// array. Handlers that must refuse such input call esListaDeTextos first.
std::vector<std::string> textosDe(const Json& valor) {
    std::vector<std::string> textos;
    if (valor.is_array()) {
        for (const Json& texto : valor) {
            if (texto.is_string()) {
                textos.push_back(texto.get<std::string>());
            }
        }
    }
    return textos;
}

// An empty array passes, so a handler that needs at least one element has to check for it
// separately, as crearCampana does.
bool esListaDeTextos(const Json& valor) {
    return valor.is_array() && std::all_of(valor.begin(), valor.end(),
                                           [](const Json& texto) { return texto.is_string(); });
}

// Gives an invalid QDateTime for a missing, non-text or unreadable value; the caller has to test
// isValid before comparing.
QDateTime fechaDe(const Json& valor) {
    return valor.is_string()
               ? QDateTime::fromString(QString::fromStdString(valor.get<std::string>()),
                                       Qt::ISODateWithMs)
               : QDateTime();
}

// Converts to UTC before formatting, so the text keeps its milliseconds and ends in Z whatever
// zone the date came in.
std::string enUtc(const QDateTime& fecha) {
    return fecha.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// --- The knowledge: questions and answers, proposals, the agent's jobs ---

bool aprobada(const Json& faq) {
    // Only a literal false marks a proposal; a question without the field, or with null in it,
    // counts as approved.
    return !faq.contains("approved") || faq["approved"] != false;
}

// Returns copies, so changing an element here does not reach the store. A missing or malformed
// document gives an empty array.
Json faqsAprobadas(ContextoDemo& c) {
    Json aprobadas = Json::array();
    std::optional<Json> documento = c.recursos.documento(kFaqs);
    if (Json* items = documento ? itemsDe(*documento) : nullptr) {
        std::copy_if(items->begin(), items->end(), std::back_inserter(aprobadas), aprobada);
    }
    return aprobadas;
}

// The fields of a question the service fills when they are missing.
Json faqNueva(const Json& cuerpo, const std::string& ahora, const char* origen, bool esAprobada) {
    // Starts from the client's fields, fills the gaps and then overwrites what the service
    // decides, in that order, so a body cannot choose its own source, approval or hit count.
    Json faq = nuevoElemento(cuerpo);
    const Json porOmision = {{"keywords", Json::array()},
                             {"channels", Json::array()},
                             {"isActive", true},
                             {"priority", 0},
                             {"category", nullptr}};
    // Only an absent key gets its default; an explicit null or false sent by the client stays as
    // it is.
    for (const auto& [clave, valor] : porOmision.items()) {
        if (!faq.contains(clave)) {
            faq[clave] = valor;
        }
    }
    // From here on the values replace anything the body carried under these names. Both dates get
    // the same `ahora`, so a new question shows equal creation and update times.
    faq["source"] = origen;
    faq["approved"] = esAprobada;
    faq["hitCount"] = 0;
    faq["createdAt"] = ahora;
    faq["updatedAt"] = ahora;
    return faq;
}

// New questions first in the one list of questions and proposals.
void ponerPrimero(ContextoDemo& c, const std::string& lista, const Json& nuevas) {
    // Also used for automations and campaigns: it works on any document whose "data" is a list.
    // `nuevas` has to be an array, since its elements are inserted one by one in the order they
    // have; a single item is wrapped by the caller.
    cambiarDocumento(c, lista, [&](Json& documento) {
        Json* items = itemsDe(documento);
        if (!items) {
            return false;
        }
        items->insert(items->begin(), nuevas.begin(), nuevas.end());
        // The total is recounted from the list after the insertion, and only where the document
        // already has one, so list documents without a total do not gain it.
        if (documento.contains("meta") && documento["meta"].is_object() &&
            documento["meta"].contains("total")) {
            documento["meta"]["total"] = items->size();
        }
        return true;
    });
}

RespuestaDemo crearFaq(const PeticionDemo& p, ContextoDemo& c) {
    if (auto rechazo = rechazoDe(
            p, {{"question", "Escribe la pregunta."}, {"answer", "Escribe la respuesta."}})) {
        return *rechazo;
    }
    const Json faq = faqNueva(p.json, c.recursos.ahora(), "manual", true);
    // The id may come from the body, so a write sent twice finds its first copy here and gets a
    // 409 instead of adding a second question.
    if (c.recursos.elemento(kFaqs, idDe(faq))) {
        return respuestaDeError(409, "Ya existe una pregunta con ese identificador.");
    }
    ponerPrimero(c, kFaqs, Json::array({faq}));
    return datos(faq);
}

RespuestaDemo exportarFaqs(const PeticionDemo&, ContextoDemo& c) {
    return datos(faqsAprobadas(c));
}

// Counts in a std::map, so the categories come out sorted by name. Two approved questions in
// "Precios" and one with a null category give a single row, "Precios" with total 2, because a null
// reads as blank and is left out.
RespuestaDemo categoriasDeFaqs(const PeticionDemo&, ContextoDemo& c) {
    std::map<std::string, int> cuantas;
    for (const Json& faq : faqsAprobadas(c)) {
        if (const std::string categoria = textoDe(faq, "category"); !enBlanco(categoria)) {
            ++cuantas[categoria];
        }
    }
    Json categorias = Json::array();
    for (const auto& [categoria, total] : cuantas) {
        categorias.push_back({{"category", categoria}, {"total", total}});
    }
    return datos(categorias);
}

// The question `id` changed by `cambio`, with its updatedAt; 404 when there is none.
RespuestaDemo cambiarFaq(ContextoDemo& c, const std::string& id,
                         const std::function<void(Json&)>& cambio) {
    // Taken once before the change; it is written after `cambio` runs, so the stamp wins over
    // anything the change put in updatedAt.
    const std::string ahora = c.recursos.ahora();
    if (!c.recursos.cambiarElemento(kFaqs, id, [&](Json& faq) {
            cambio(faq);
            faq["updatedAt"] = ahora;
        })) {
        return noExiste("La pregunta no existe.");
    }
    // Reads the question again so the answer shows what was stored. The dereference relies on
    // cambiarElemento having just found that id.
    return datos(*c.recursos.elemento(kFaqs, id));
}

RespuestaDemo activarFaq(const PeticionDemo& p, ContextoDemo& c) {
    // The flag must be a real boolean; a text such as "true" or a number gets a 400, so the stored
    // field keeps one type.
    if (!p.json.is_object() || !p.json.contains("isActive") || !p.json["isActive"].is_boolean()) {
        return invalida();
    }
    return cambiarFaq(c, p.partes[0], [&](Json& faq) { faq["isActive"] = p.json["isActive"]; });
}

// Switches on both flags because altaDelAgente leaves its proposals unapproved and inactive;
// setting only "approved" would leave the question turned off.
RespuestaDemo aprobarFaq(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarFaq(c, p.partes[0], [](Json& faq) {
        faq["approved"] = true;
        faq["isActive"] = true;
    });
}

// The common form for comparing questions, e-mails and privacy searches: ends trimmed, case
// folded. "  ¿Hay Café?\n" becomes "¿hay café?", while accents, punctuation and inner spaces still
// tell two texts apart.
std::string normalizada(std::string texto) {
    // For text with nothing but these blanks the search gives npos, which min turns into the full
    // length, so everything is erased.
    texto.erase(0, std::min(texto.find_first_not_of(" \t\n"), texto.size()));
    // On text already emptied the search gives npos, and npos + 1 wraps to 0, so the call erases
    // from the start of an empty string and does no harm.
    texto.erase(texto.find_last_not_of(" \t\n") + 1);
    // Folding goes through QString because it has to work on Unicode letters, not on single UTF-8
    // bytes.
    return QString::fromStdString(texto).toCaseFolded().toStdString();
}

// An import adds the questions it does not know by their wording; those it knows it skips, or
// overwrites with "overwrite".
RespuestaDemo importarFaqs(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.contains("items") || !p.json["items"].is_array()) {
        return invalida();
    }
    // Any other value, or none, means that known questions are skipped.
    const bool sobrescribir = textoDe(p.json, "onDuplicate") == "overwrite";
    const std::string ahora = c.recursos.ahora();
    int creadas = 0;
    int saltadas = 0;
    int cambiadas = 0;
    Json nuevas = Json::array();
    for (const Json& item : p.json["items"]) {
        // Reading the text before checking is_object is fine, as textoDe gives empty text for
        // anything that is not an object.
        const std::string pregunta = normalizada(textoDe(item, "question"));
        if (!item.is_object() || pregunta.empty() || enBlanco(textoDe(item, "answer"))) {
            ++saltadas;
            continue;
        }
        std::string igual;
        // The approved questions are read again for each row, so a wording overwritten by an
        // earlier row is compared in its new form. Proposals awaiting approval are not in this
        // list and do not count as known. If several questions match, the last one is the one kept
        // in `igual`.
        for (const Json& faq : faqsAprobadas(c)) {
            if (normalizada(textoDe(faq, "question")) == pregunta) {
                igual = idDe(faq);
            }
        }
        // New rows are not stored until the loop ends, so repetitions within the same import have
        // to be looked for in `nuevas`.
        const bool repetidaAqui = std::any_of(nuevas.begin(), nuevas.end(), [&](const Json& n) {
            return normalizada(textoDe(n, "question")) == pregunta;
        });
        // A row repeating one already waiting in `nuevas` is skipped even with "overwrite";
        // overwriting applies only to questions that were stored before.
        if (repetidaAqui || (!igual.empty() && !sobrescribir)) {
            ++saltadas;
        } else if (!igual.empty()) {
            c.recursos.cambiarElemento(kFaqs, igual, [&](Json& faq) {
                // Only these fields are taken from the row. The question keeps its id, source,
                // approval, hit count and creation date, and a field absent from the row keeps its
                // stored value.
                for (const char* campo : {"question", "answer", "keywords", "channels", "isActive",
                                          "priority", "category"}) {
                    if (item.contains(campo)) {
                        faq[campo] = item[campo];
                    }
                }
                faq["updatedAt"] = ahora;
            });
            ++cambiadas;
        } else {
            // Ids in the row are dropped so that faqNueva makes fresh ones; an imported id could
            // otherwise coincide with that of a stored question.
            Json sinId = item;
            sinId.erase("id");
            sinId.erase("_id");
            nuevas.push_back(faqNueva(sinId, ahora, "manual", true));
            ++creadas;
        }
    }
    // One insertion at the end keeps the rows in the order of the import; adding them to the front
    // one at a time would reverse them.
    ponerPrimero(c, kFaqs, nuevas);
    // Each row raises exactly one counter, so created, skipped and updated add up to total. With
    // "overwrite", five rows made of two new, one known, one without an answer and one repeating a
    // new row give 2 created, 1 updated, 2 skipped and total 5.
    return datos({{"created", creadas},
                  {"skipped", saltadas},
                  {"total", p.json["items"].size()},
                  {"updated", cambiadas}});
}

// The agent reads the sources at once here: the job is done when it is answered, and its
// proposals wait in the list of questions to approve.
RespuestaDemo altaDelAgente(const PeticionDemo& p, ContextoDemo& c) {
    // "urls" may be left out, but if it is there it must hold only texts; without this check
    // textosDe would quietly drop the rest.
    if (!p.json.is_object() || (p.json.contains("urls") && !esListaDeTextos(p.json["urls"]))) {
        return invalida();
    }
    const std::vector<std::string> urls = textosDe(p.json.value("urls", Json::array()));
    const std::string texto = textoDe(p.json, "texto");
    // Either source is enough by itself; the request is refused only when both are missing.
    if (urls.empty() && enBlanco(texto)) {
        return conErrores({{"urls", "Indica al menos una dirección o un texto."}});
    }
    const std::string ahora = c.recursos.ahora();
    Json propuestas = Json::array();
    // Makes one proposal for each address, with a fixed question and the address inside the
    // answer; nothing is fetched from it.
    for (const std::string& url : urls) {
        propuestas.push_back(faqNueva({{"question", "¿Dónde encuentro más información?"},
                                       {"answer", "Toda la información está en " + url + "."},
                                       {"isActive", false}},
                                      ahora, "agente", false));
    }
    if (!enBlanco(texto)) {
        // The question is the first line of the text; without a line break find gives npos and
        // substr takes it all. The cut at 120 is made on a QString, so it counts UTF-16 units and
        // does not split an accented letter between its UTF-8 bytes.
        const std::string pregunta =
            QString::fromStdString(texto.substr(0, texto.find('\n'))).left(120).toStdString();
        propuestas.push_back(
            faqNueva({{"question", pregunta}, {"answer", texto}, {"isActive", false}}, ahora,
                     "agente", false));
    }
    ponerPrimero(c, kFaqs, propuestas);
    const std::string id = nuevoId();
    // The job is written already finished, with the number of proposals and of sources read. Two
    // addresses and a text give 3 in both places, since each source yields one proposal.
    const Json trabajo = {
        {"id", id},
        {"estado", "hecho"},
        {"resultado",
         {{"propuestas", propuestas.size()},
          {"notas", "Leí " + std::to_string(urls.size() + (enBlanco(texto) ? 0 : 1)) +
                        " fuente(s); revisa las propuestas antes de aprobarlas."}}},
        {"error", nullptr}};
    // The answer carries only the id; the state and result are read from this document, so it has
    // to be stored before answering.
    c.recursos.guardar(kTrabajos + id, {{"data", trabajo}});
    return datos({{"id", id}});
}

RespuestaDemo revisionDelAgente(const PeticionDemo&, ContextoDemo& c) {
    // One reading of the clock serves both ends of the window, so "desde" is exactly seven days
    // before "hasta".
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    cambiarDocumento(c, kRevision, [&](Json& documento) {
        Json* revision = objetoDe(documento);
        if (!revision) {
            return false;
        }
        (*revision)["generando"] = false;
        // operator[] adds a null when the key is missing. That null, or any other value that is
        // not an object, is replaced before fields are set, because indexing a text or a number by
        // name throws.
        Json& ultima = (*revision)["ultima"];
        if (!ultima.is_object()) {
            ultima = Json::object();
        }
        // Only the state and the two dates are renewed; whatever else the last review held stays
        // as it was.
        ultima["estado"] = "hecho";
        if (!ultima["resultado"].is_object()) {
            ultima["resultado"] = Json::object();
        }
        ultima["resultado"]["desde"] = enUtc(ahora.addDays(-7));
        ultima["resultado"]["hasta"] = enUtc(ahora);
        return true;
    });
    // A finished job is stored as altaDelAgente does, without a result of its own, since the
    // review's outcome lives in the kRevision document.
    const std::string id = nuevoId();
    c.recursos.guardar(kTrabajos + id,
                       {{"data", {{"id", id}, {"estado", "hecho"}, {"error", nullptr}}}});
    return datos({{"id", id}});
}

// --- The menu of buttons and its attachments ---

std::string rutaDeAdjuntos(const std::string& opcion) {
    // Key of the list of attachments of one option. The lists live outside the menu document,
    // which is why borrarOpcion has to remove them separately.
    return std::string(kMenu) + "/options/" + opcion + "/attachments";
}

// Key of a file's bytes. It depends on the attachment's id alone, so the file can be reached
// without knowing its option.
std::string rutaDelArchivo(const std::string& adjunto) {
    return std::string(kMenu) + "/attachments/" + adjunto + "/file";
}

Json* opcionesDe(Json& documento) {
    Json* menu = objetoDe(documento);
    if (!menu) {
        return nullptr;
    }
    // A menu without a list of options gets an empty one, so callers can add to it or search it.
    // The addition lands in the caller's copy and lasts only if that copy is stored.
    if (!(*menu)["options"].is_array()) {
        (*menu)["options"] = Json::array();
    }
    return &(*menu)["options"];
}

// An absent parentId and a null one give the same null, which stands for the top level; the two
// can then be compared as equal.
Json padreDe(const Json& opcion) {
    return opcion.contains("parentId") ? opcion["parentId"] : Json();
}

RespuestaDemo crearOpcion(const PeticionDemo& p, ContextoDemo& c) {
    if (auto rechazo = rechazoDe(p, {{"label", "Escribe el texto del botón."}})) {
        return *rechazo;
    }
    // Kept outside the lambda because the position and defaults set inside it have to appear in
    // the answer.
    Json opcion = nuevoElemento(p.json);
    bool hecho = cambiarDocumento(c, kMenu, [&](Json& documento) {
        Json* opciones = opcionesDe(documento);
        if (!opciones) {
            return false;
        }
        // A named parent must exist in the menu; otherwise the lambda refuses, nothing is stored
        // and the request ends in a 404.
        const Json padre = padreDe(opcion);
        if (!padre.is_null() && buscar(*opciones, textoDeValor(padre)) == opciones->end()) {
            return false;
        }
        // Starting at -1 gives the first option of a level position 0. Only options with the same
        // parent count: siblings at 0 and 3 put the new one at 4, whatever the other levels hold.
        long posicion = -1;
        for (const Json& otra : *opciones) {
            if (padreDe(otra) == padre) {
                posicion = std::max(posicion, otra.value("position", 0L));
            }
        }
        // Position and attachment count replace anything sent in the body, as they must agree with
        // the siblings and with the attachments stored.
        opcion["position"] = posicion + 1;
        opcion["attachmentCount"] = 0;
        if (!opcion.contains("isActive")) {
            opcion["isActive"] = true;
        }
        // Options are stored with both lists present, so a reader finds an array even when the
        // client sent neither.
        for (const char* lista : {"frases", "productos"}) {
            if (!opcion.contains(lista)) {
                opcion[lista] = Json::array();
            }
        }
        opciones->push_back(opcion);
        return true;
    });
    return hecho ? datos(opcion) : noExiste("La opción de arriba no existe.");
}

// The option `id` of the menu changed by `cambio`; 404 when there is none.
RespuestaDemo cambiarOpcion(ContextoDemo& c, const std::string& id,
                            const std::function<void(Json&)>& cambio) {
    // Holds a copy of the changed option, since the document edited in the lambda no longer exists
    // when the answer is built.
    Json cambiada;
    const bool hecho = cambiarDocumento(c, kMenu, [&](Json& documento) {
        Json* opciones = opcionesDe(documento);
        const auto opcion = opciones ? buscar(*opciones, id) : Json::iterator();
        // `opciones` is tested first because the iterator made without a list belongs to no
        // container and must not be compared with end().
        if (!opciones || opcion == opciones->end()) {
            return false;
        }
        cambio(*opcion);
        cambiada = *opcion;
        return true;
    });
    return hecho ? datos(cambiada) : noExiste("La opción no existe.");
}

RespuestaDemo editarOpcion(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    return cambiarOpcion(c, p.partes[0], [&](Json& opcion) {
        // Merges the body into the option: fields not sent stay. The id is fixed, the order
        // belongs to ordenarOpciones and the count to contarAdjuntos, so those keys are passed
        // over.
        for (const auto& [clave, valor] : p.json.items()) {
            if (clave != "id" && clave != "_id" && clave != "position" &&
                clave != "attachmentCount") {
                opcion[clave] = valor;
            }
        }
    });
}

// An option goes with the options below it and their attachments.
RespuestaDemo borrarOpcion(const PeticionDemo& p, ContextoDemo& c) {
    // Begins with the option asked for and gathers its descendants; the same set later decides
    // which attachments go and which ids are answered.
    std::set<std::string> quitadas = {p.partes[0]};
    const bool hecho = cambiarDocumento(c, kMenu, [&](Json& documento) {
        Json* opciones = opcionesDe(documento);
        if (!opciones || buscar(*opciones, p.partes[0]) == opciones->end()) {
            return false;
        }
        // Passes over the list until one adds nothing, because a child may stand before its
        // parent. With C under B, B under A and the list in the order C, B, A, removing A adds B
        // in the first pass, C in the second, and the third ends the loop. The set only grows, so
        // even options that point at each other in a circle let it finish.
        for (std::size_t antes = 0; antes != quitadas.size();) {
            antes = quitadas.size();
            for (const Json& opcion : *opciones) {
                const Json padre = padreDe(opcion);
                if (!padre.is_null() && quitadas.contains(textoDeValor(padre))) {
                    quitadas.insert(idDe(opcion));
                }
            }
        }
        opciones->erase(std::remove_if(opciones->begin(), opciones->end(),
                                       [&](const Json& o) { return quitadas.contains(idDe(o)); }),
                        opciones->end());
        return true;
    });
    if (!hecho) {
        return noExiste("La opción no existe.");
    }
    // Runs after the menu is stored, so a refused removal leaves the attachments alone. The files
    // go before their list, because the list is where their ids are read from.
    for (const std::string& id : quitadas) {
        if (std::optional<Json> adjuntos = c.recursos.documento(rutaDeAdjuntos(id))) {
            for (const Json& adjunto : *itemsDe(*adjuntos)) {
                c.datos.borrar(rutaDelArchivo(idDe(adjunto)));
            }
            c.datos.borrar(rutaDeAdjuntos(id));
        }
    }
    // Answers with the ids of all the options removed, not just the one asked for, so the caller
    // can drop the whole branch.
    return datos({{"ids", Json(std::vector<std::string>(quitadas.begin(), quitadas.end()))}});
}

// The order given: each option's position among those of its level.
RespuestaDemo ordenarOpciones(const PeticionDemo& p, ContextoDemo& c) {
    // A missing "ids" reads as null and fails the check; an empty list passes and moves nothing.
    if (!p.json.is_object() || !esListaDeTextos(p.json.value("ids", Json()))) {
        return invalida();
    }
    Json opcionesOrdenadas;
    cambiarDocumento(c, kMenu, [&](Json& documento) {
        Json* opciones = opcionesDe(documento);
        if (!opciones) {
            return false;
        }
        // One counter for each parent, keyed by the JSON text of its id; the top level uses the
        // text null, which differs from a quoted id. With a and b on top and x and y under a, the
        // order a, x, b, y gives a 0, x 0, b 1 and y 1.
        std::map<std::string, long> siguiente;
        for (const std::string& id : textosDe(p.json["ids"])) {
            const auto opcion = buscar(*opciones, id);
            // Unknown ids are skipped without using up a number, and options not named keep the
            // position they had. The array itself is not rearranged: only "position" changes.
            if (opcion != opciones->end()) {
                (*opcion)["position"] = siguiente[padreDe(*opcion).dump()]++;
            }
        }
        opcionesOrdenadas = *opciones;
        return true;
    });
    return datos(opcionesOrdenadas);
}

// Doubles as the test that the option exists, since its 404 comes straight from cambiarOpcion. The
// count stops at 0, so removing more than was counted does not make it negative.
RespuestaDemo contarAdjuntos(ContextoDemo& c, const std::string& opcion, int cambio) {
    return cambiarOpcion(c, opcion, [&](Json& o) {
        o["attachmentCount"] = std::max(0L, o.value("attachmentCount", 0L) + cambio);
    });
}

RespuestaDemo adjuntar(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& opcion = p.partes[0];
    const std::string& clase = p.partes[1];
    Json adjunto;
    if (clase == "file") {
        // A file arrives as the raw body with its name in the query, so this branch does not look
        // at p.json.
        if (p.cuerpo.empty() || enBlanco(p.parametro("filename"))) {
            return invalida();
        }
        adjunto = {{"id", nuevoId()},
                   {"kind", "file"},
                   {"title", p.parametro("filename")},
                   {"mime", p.tipo.empty() ? "application/octet-stream" : p.tipo},
                   {"size", p.cuerpo.size()}};
        // Set in a second step because the address contains the id that was generated just above.
        adjunto["url"] = rutaDelArchivo(adjunto["id"]);
    } else if (clase == "link" || clase == "ubicacion") {
        if (!p.json.is_object()) {
            return invalida();
        }
        adjunto = nuevoElemento(p.json);
        // Assigned after copying the body, so the kind follows from the path even if the body
        // brings another.
        adjunto["kind"] = clase;
        // A link needs a non-blank "url"; a place needs both coordinates as numbers. A single
        // missing coordinate is enough for refusal, and it is reported under "latitud" whichever
        // one it is.
        const bool completo = clase == "link" ? !enBlanco(textoDe(p.json, "url"))
                                              : p.json.value("latitud", Json()).is_number() &&
                                                    p.json.value("longitud", Json()).is_number();
        if (!completo) {
            return conErrores({{clase == "link" ? "url" : "latitud", "Falta este dato."}});
        }
    } else {
        return noExiste("No se adjunta eso a una opción.");
    }
    // The count is raised after the checks on the attachment and before it is stored: a rejected
    // attachment is not counted, and one for an option that does not exist leaves no list or file
    // behind.
    if (contarAdjuntos(c, opcion, 1).status != 200) {
        return noExiste("La opción no existe.");
    }
    // An option has no list until its first attachment, so a missing document becomes an empty one
    // here.
    Json lista = c.recursos.documento(rutaDeAdjuntos(opcion)).value_or(Json());
    if (!itemsDe(lista)) {
        lista = {{"data", Json::array()}};
    }
    itemsDe(lista)->push_back(adjunto);
    c.recursos.guardar(rutaDeAdjuntos(opcion), lista);
    // Only files have bytes to keep; links and places are complete in the list itself.
    if (clase == "file") {
        c.datos.guardar(rutaDelArchivo(idDe(adjunto)), p.cuerpo);
    }
    return datos(adjunto);
}

// The option and the attachment `id`, wherever it is.
std::optional<std::pair<std::string, Json>> buscarAdjunto(ContextoDemo& c, const std::string& id) {
    // Requests about an attachment bring only its id, so the lists of the options are searched one
    // after another until it turns up. The loop's Json::array() stands in when there is no menu,
    // giving nothing to search.
    std::optional<Json> menu = c.recursos.documento(kMenu);
    Json* opciones = menu ? opcionesDe(*menu) : nullptr;
    for (const Json& opcion : opciones ? *opciones : Json::array()) {
        if (std::optional<Json> adjuntos = c.recursos.documento(rutaDeAdjuntos(idDe(opcion)))) {
            Json* items = itemsDe(*adjuntos);
            if (items && buscar(*items, id) != items->end()) {
                // Copies the attachment and the option's id, since the documents they come from
                // end with the loop.
                return std::pair(idDe(opcion), *buscar(*items, id));
            }
        }
    }
    return std::nullopt;
}

RespuestaDemo quitarAdjunto(const PeticionDemo& p, ContextoDemo& c) {
    const auto hallado = buscarAdjunto(c, p.partes[0]);
    if (!hallado) {
        return noExiste("El adjunto no existe.");
    }
    // The lambda dereferences without checking because buscarAdjunto has just found the attachment
    // in this same list.
    cambiarDocumento(c, rutaDeAdjuntos(hallado->first), [&](Json& documento) {
        itemsDe(documento)->erase(buscar(*itemsDe(documento), p.partes[0]));
        return true;
    });
    // The list, the bytes and the count are three separate records; a removal has to touch all of
    // them or the menu would show a number that its list does not bear out.
    c.datos.borrar(rutaDelArchivo(p.partes[0]));
    contarAdjuntos(c, hallado->first, -1);
    return datos(hallado->second);
}

RespuestaDemo archivoAdjunto(const PeticionDemo& p, ContextoDemo& c) {
    const auto hallado = buscarAdjunto(c, p.partes[0]);
    if (!hallado) {
        return noExiste("El adjunto no existe.");
    }
    // The type is kept in the attachment and not with the bytes, so it is read here for the first
    // way of answering.
    const std::string tipo = textoDe(hallado->second, "mime");
    if (std::optional<std::string> bytes = c.datos.leer(rutaDelArchivo(p.partes[0]))) {
        return {200, std::move(*bytes), tipo};
    }
    // Tried only when the first read finds nothing; this lookup brings its own type, which is used
    // in place of the attachment's "mime".
    if (auto archivo = c.datos.leerTipado(rutaDelArchivo(p.partes[0]))) {
        return {200, std::move(archivo->bytes), std::move(archivo->tipo)};
    }
    return noExiste("El archivo ya no está.");
}

// --- Automations and their queue ---

RespuestaDemo crearAutomatizacion(const PeticionDemo& p, ContextoDemo& c) {
    if (auto rechazo = rechazoDe(p, {{"name", "Ponle un nombre."}})) {
        return *rechazo;
    }
    Json regla = nuevoElemento(p.json);
    // As with questions, the id may have come in the body, and a repeated request must not add the
    // rule twice.
    if (c.recursos.elemento(kAutomatizaciones, idDe(regla))) {
        return respuestaDeError(409, "Ya existe una automatización con ese identificador.");
    }
    // The update date is copied from the creation date instead of reading the time again, so the
    // two are equal in a new rule.
    regla["createdAt"] = c.recursos.ahora();
    regla["updatedAt"] = regla["createdAt"];
    ponerPrimero(c, kAutomatizaciones, Json::array({regla}));
    return datos(regla);
}

RespuestaDemo cancelarEnvio(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> envio = c.recursos.elemento(kCola, p.partes[0]);
    if (!envio) {
        return noExiste("Ese envío no existe.");
    }
    // An entry without a status counts as pending, the same reading enviarLosDebidos makes. Sent
    // and cancelled entries get a 409, so a message cannot be cancelled twice.
    if (envio->value("status", "pending") != "pending") {
        return respuestaDeError(409, "Ese envío ya no está pendiente.");
    }
    // The entry stays in the queue marked as cancelled, which keeps it visible and also keeps
    // enviarLosDebidos from taking it.
    c.recursos.cambiarElemento(kCola, p.partes[0],
                               [](Json& item) { item["status"] = "cancelled"; });
    return datos(*c.recursos.elemento(kCola, p.partes[0]));
}

// Sends now what was due: the pending messages whose time has come.
RespuestaDemo enviarLosDebidos(const PeticionDemo&, ContextoDemo& c) {
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    int enviados = 0;
    cambiarDocumento(c, kCola, [&](Json& documento) {
        // Both sides of the choice are existing values, not temporaries, so `envio` refers into
        // `documento` and the edits below reach what is stored.
        for (Json& envio : itemsDe(documento) ? *itemsDe(documento) : documento) {
            // A missing or unreadable "sendAt" gives an invalid date, and the isValid test then
            // leaves the message waiting; one due exactly now is sent.
            const QDateTime cuando = fechaDe(envio.value("sendAt", Json()));
            if (envio.value("status", "pending") == "pending" && cuando.isValid() &&
                cuando <= ahora) {
                envio["status"] = "sent";
                envio["sentAt"] = enUtc(ahora);
                ++enviados;
            }
        }
        // With nothing due the lambda answers false, so the queue is not written again for no
        // change.
        return enviados > 0;
    });
    return datos({{"sent", enviados}});
}

// --- Scheduled statuses ---

RespuestaDemo editarEstado(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    // The edit is made on a copy and checked as a whole, so a change that is valid alone but not
    // with the stored fields, such as "weekly" without days, leaves the status untouched.
    std::optional<Json> estado = c.recursos.elemento(kEstados, p.partes[0]);
    if (!estado) {
        return noExiste("El estado no existe.");
    }
    // Only these fields are accepted. "schedule" is not among them because it is derived below
    // from the frequency, days and time.
    for (const char* campo : {"title", "caption", "targets", "frequency", "hour", "minute",
                              "weekday", "weekdays", "isActive"}) {
        if (p.json.contains(campo)) {
            (*estado)[campo] = p.json[campo];
        }
    }
    const std::string frecuencia = textoDe(*estado, "frequency");
    const Json hora = estado->value("hour", Json());
    const Json minuto = estado->value("minute", Json());
    Json dias = estado->value("weekdays", Json());
    // "weekdays" is used when it has days; otherwise a single "weekday" becomes a list of one, so
    // 3 turns into [3]. With neither, the list is empty, which only a weekly status refuses.
    if (!dias.is_array() || dias.empty()) {
        dias = estado->value("weekday", Json()).is_number_integer()
                   ? Json::array({(*estado)["weekday"]})
                   : Json::array();
    }
    // The type of hour and minute is tested before their range, so the comparisons run on integers
    // alone; the accepted times go from 0:00 to 23:59. A title is required, the targets must be
    // texts, and weekly needs at least one day.
    const bool valido = (frecuencia == "once" || frecuencia == "daily" || frecuencia == "weekly") &&
                        hora.is_number_integer() && hora >= 0 && hora <= 23 &&
                        minuto.is_number_integer() && minuto >= 0 && minuto <= 59 &&
                        !textoDe(*estado, "title").empty() &&
                        esListaDeTextos(estado->value("targets", Json())) &&
                        std::all_of(dias.begin(), dias.end(),
                                    [](const Json& d) { return d.is_number_integer(); }) &&
                        (frecuencia != "weekly" || !dias.empty());
    if (!valido) {
        return invalida();
    }
    (*estado)["schedule"] =
        horarioDelEstado(frecuencia, dias, hora.get<long>(), minuto.get<long>());
    // Replaces the stored item entirely with the checked copy, including the schedule just worded
    // from it.
    c.recursos.cambiarElemento(kEstados, p.partes[0], [&](Json& item) { item = *estado; });
    return datos(*estado);
}

// The reminders live under "meta" of the same document as the statuses, so both can be changed in
// a single write. Null means there is no list to work on.
Json* pendientesDe(Json& tablero) {
    if (!tablero.contains("meta") || !tablero["meta"].is_object()) {
        return nullptr;
    }
    Json& pendientes = tablero["meta"]["pending"];
    return pendientes.is_array() ? &pendientes : nullptr;
}

// Takes the item `id` out of `items`; none when there is none.
std::optional<Json> sacar(Json* items, const std::string& id) {
    // Accepts a null `items`, so the result of itemsDe or pendientesDe can be passed straight in.
    const auto item = items ? buscar(*items, id) : Json::iterator();
    if (!items || item == items->end()) {
        return std::nullopt;
    }
    // The value is moved out before erase, which would otherwise destroy it and invalidate the
    // iterator.
    Json sacado = std::move(*item);
    items->erase(item);
    return sacado;
}

// A status goes with the reminders still waiting for it.
RespuestaDemo borrarEstado(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> quitado;
    cambiarDocumento(c, kEstados, [&](Json& tablero) {
        // Kept outside the lambda to build the answer and to tell, after it, whether the status
        // was there.
        quitado = sacar(itemsDe(tablero), p.partes[0]);
        Json* pendientes = pendientesDe(tablero);
        // Reminders point to their status by "postId". They are removed in the same change, so the
        // board is not stored with reminders for a status that has gone.
        if (quitado && pendientes) {
            pendientes->erase(
                std::remove_if(pendientes->begin(), pendientes->end(),
                               [&](const Json& r) { return textoDe(r, "postId") == p.partes[0]; }),
                pendientes->end());
        }
        return quitado.has_value();
    });
    return quitado ? datos(*quitado) : noExiste("El estado no existe.");
}

// "Ya lo subí": the reminder leaves the board and its status counts as published now.
RespuestaDemo recordatorioHecho(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> hecho;
    const std::string ahora = c.recursos.ahora();
    cambiarDocumento(c, kEstados, [&](Json& tablero) {
        // Taken out first, because its "postId" is what leads to the status to be marked.
        hecho = sacar(pendientesDe(tablero), p.partes[0]);
        Json* estados = itemsDe(tablero);
        if (hecho && estados) {
            // The status may be gone already; the reminder then leaves the board all the same and
            // no date is written.
            if (auto estado = buscar(*estados, textoDe(*hecho, "postId"));
                estado != estados->end()) {
                (*estado)["lastRunAt"] = ahora;
            }
        }
        return hecho.has_value();
    });
    return hecho ? datos(*hecho) : noExiste("El recordatorio no existe.");
}

// --- Areas (contact lists) and campaigns ---

std::string rutaDeContactos(const std::string& lista) {
    return std::string(kListas) + "/" + lista + "/contactos";
}

// Decides the "alcanzable" mark given to a contact built in contactoDe, which the area counts and
// the campaign reach then add up.
bool canalAlcanzable(const std::string& canal) {
    return canal == "whatsapp" || canal == "telegram";
}

RespuestaDemo crearArea(const PeticionDemo& p, ContextoDemo& c) {
    if (auto rechazo = rechazoDe(p, {{"nombre", "Ponle un nombre."}})) {
        return *rechazo;
    }
    Json area = nuevoElemento(p.json);
    // Both counts start at 0 over anything in the body, as they have to match the empty contact
    // list stored below.
    area["cuantos"] = 0;
    area["alcanzables"] = 0;
    cambiarDocumento(c, kListas, [&](Json& documento) {
        itemsDe(documento)->push_back(area);
        return true;
    });
    c.recursos.guardar(rutaDeContactos(idDe(area)), {{"data", Json::array()}});
    return datos(area);
}

// What the service knows of a conversation's contact: from any area, the suggestions or the
// conversations.
std::optional<Json> contactoDe(ContextoDemo& c, const std::string& conversacion,
                               const Json& areas) {
    // An area's copy comes first and is returned whole, so marks such as "pidioBaja" travel with
    // the contact to the new area. The other two sources hold no ready contact, only a name and a
    // channel.
    for (const Json& area : areas) {
        std::optional<Json> contactos = c.recursos.documento(rutaDeContactos(idDe(area)));
        for (const Json& contacto :
             contactos&& itemsDe(*contactos) ? *itemsDe(*contactos) : Json::array()) {
            if (textoDe(contacto, "conversationId") == conversacion) {
                return contacto;
            }
        }
    }
    // Builds a contact for someone who is in no area yet, with "pidioBaja" false and reachability
    // taken from the channel.
    const auto nuevo = [&](const std::string& nombre, const std::string& canal) {
        return Json{{"conversationId", conversacion},
                    {"nombre", nombre},
                    {"canal", canal},
                    {"alcanzable", canalAlcanzable(canal)},
                    {"pidioBaja", false}};
    };
    std::optional<Json> sugerencias = c.recursos.documento(kSugerencias);
    for (const Json& s :
         sugerencias&& itemsDe(*sugerencias) ? *itemsDe(*sugerencias) : Json::array()) {
        if (textoDe(s, "conversationId") == conversacion) {
            return nuevo(textoDe(s, "nombre"), textoDe(s, "canal"));
        }
    }
    // The last resort, and the one with other field names: "contactName" and "channel" in place of
    // "nombre" and "canal".
    if (std::optional<Json> conversacionSuya = c.recursos.elemento(kConversaciones, conversacion)) {
        return nuevo(textoDe(*conversacionSuya, "contactName"),
                     textoDe(*conversacionSuya, "channel"));
    }
    // The conversation is known nowhere, so agregarContactos leaves that id out and does not count
    // it.
    return std::nullopt;
}

// The area's contacts changed by `cambio`, and its counts after it.
bool cambiarContactos(ContextoDemo& c, const std::string& area,
                      const std::function<void(Json&)>& cambio) {
    // Tested first, so a request for an area that does not exist cannot leave a contact list
    // behind.
    if (!c.recursos.elemento(kListas, area)) {
        return false;
    }
    Json contactos = c.recursos.documento(rutaDeContactos(area)).value_or(Json());
    if (!itemsDe(contactos)) {
        contactos = {{"data", Json::array()}};
    }
    cambio(*itemsDe(contactos));
    c.recursos.guardar(rutaDeContactos(area), contactos);
    // Both counts are computed again from the list after `cambio`, not adjusted by a difference,
    // so they agree with it whatever the change did.
    const Json& items = *itemsDe(contactos);
    c.recursos.cambiarElemento(kListas, area, [&](Json& item) {
        item["cuantos"] = items.size();
        item["alcanzables"] = std::count_if(items.begin(), items.end(), [](const Json& contacto) {
            return contacto.value("alcanzable", false) == true;
        });
    });
    return true;
}

// An empty optional means a malformed body and becomes a 400. An empty list is accepted and simply
// changes nobody.
std::optional<std::vector<std::string>> conversacionesDe(const PeticionDemo& p) {
    if (!p.json.is_object() || !esListaDeTextos(p.json.value("conversationIds", Json()))) {
        return std::nullopt;
    }
    return textosDe(p.json["conversationIds"]);
}

RespuestaDemo agregarContactos(const PeticionDemo& p, ContextoDemo& c) {
    const auto ids = conversacionesDe(p);
    if (!ids) {
        return invalida();
    }
    // Read before the change because contactoDe needs all the areas to look for the contact; a
    // missing document gives none to search.
    const Json areas =
        c.recursos.documento(kListas).value_or(Json::object()).value("data", Json::array());
    int agregados = 0;
    const bool hecho = cambiarContactos(c, p.partes[0], [&](Json& contactos) {
        for (const std::string& id : *ids) {
            // Looks in the list as it grows, so an id repeated in the request is added once. For
            // a, a, b and z, with b already in the area and z unknown, only a is added and the
            // answer says 1.
            const bool yaEsta = std::any_of(contactos.begin(), contactos.end(), [&](const Json& x) {
                return textoDe(x, "conversationId") == id;
            });
            if (!yaEsta) {
                if (std::optional<Json> contacto = contactoDe(c, id, areas)) {
                    contactos.push_back(*contacto);
                    ++agregados;
                }
            }
        }
    });
    return hecho ? datos({{"agregados", agregados}}) : noExiste("El área no existe.");
}

RespuestaDemo quitarContactos(const PeticionDemo& p, ContextoDemo& c) {
    const auto ids = conversacionesDe(p);
    if (!ids) {
        return invalida();
    }
    std::size_t quitados = 0;
    const bool hecho = cambiarContactos(c, p.partes[0], [&](Json& contactos) {
        // The number removed is the difference in size, so ids that were not in the area do not
        // count.
        const std::size_t antes = contactos.size();
        contactos.erase(std::remove_if(contactos.begin(), contactos.end(),
                                       [&](const Json& x) {
                                           return std::find(ids->begin(), ids->end(),
                                                            textoDe(x, "conversationId")) !=
                                                  ids->end();
                                       }),
                        contactos.end());
        quitados = antes - contactos.size();
    });
    return hecho ? datos({{"quitados", quitados}}) : noExiste("El área no existe.");
}

RespuestaDemo crearCampana(const PeticionDemo& p, ContextoDemo& c) {
    // A "listaIds" of the wrong type gets a 400; an absent one reads as an empty list and is
    // reported below as a 422 with the other missing fields.
    if (!p.json.is_object() || !esListaDeTextos(p.json.value("listaIds", Json::array()))) {
        return invalida();
    }
    Json errores = Json::object();
    for (const char* campo : {"nombre", "mensaje"}) {
        if (enBlanco(textoDe(p.json, campo))) {
            errores[campo] = "Escribe este dato.";
        }
    }
    const std::vector<std::string> areas = textosDe(p.json.value("listaIds", Json::array()));
    // A single unknown area refuses the campaign; accepting it would leave an id that adds nobody
    // when the reach is computed.
    if (areas.empty() || std::any_of(areas.begin(), areas.end(), [&](const std::string& id) {
            return !c.recursos.elemento(kListas, id);
        })) {
        errores["listaIds"] = "Elige al menos un área que exista.";
    }
    if (!errores.empty()) {
        return conErrores(errores);
    }
    // Built field by field, so nothing else in the body is kept and a new campaign starts as
    // "borrador" with all its counters at 0.
    Json campana = {{"id", nuevoId()},
                    {"nombre", p.json["nombre"]},
                    {"mensaje", p.json["mensaje"]},
                    {"listaIds", areas},
                    {"estado", "borrador"},
                    {"enviados", 0},
                    {"pendientes", 0},
                    {"fallados", 0},
                    {"saltados", 0},
                    {"createdAt", c.recursos.ahora()}};
    ponerPrimero(c, kCampanas, Json::array({campana}));
    return datos(campana);
}

// Who a campaign reaches: each conversation of its areas once, reachable or not.
std::pair<long, long> alcanceDe(ContextoDemo& c, const Json& campana) {
    // Keyed by conversation, so someone in two areas takes one entry.
    std::map<std::string, bool> contactos;
    for (const std::string& area : textosDe(campana.value("listaIds", Json::array()))) {
        std::optional<Json> lista = c.recursos.documento(rutaDeContactos(area));
        for (const Json& x : lista&& itemsDe(*lista) ? *itemsDe(*lista) : Json::array()) {
            // A reference into the map, false when the entry is new. Joining with "or" makes a
            // contact reachable if any of its areas says so: c1 reachable in one of its two areas
            // and c2 in none give {1, 1}.
            bool& alcanzable = contactos[textoDe(x, "conversationId")];
            alcanzable = alcanzable || x.value("alcanzable", false);
        }
    }
    const long alcanzables = std::count_if(contactos.begin(), contactos.end(),
                                           [](const auto& contacto) { return contacto.second; });
    // The second figure is what remains, so the two add up to the number of distinct
    // conversations.
    return {alcanzables, long(contactos.size()) - alcanzables};
}

RespuestaDemo cambiarCampana(ContextoDemo& c, const std::string& id,
                             const std::function<std::optional<RespuestaDemo>(Json&)>& cambio) {
    std::optional<Json> campana = c.recursos.elemento(kCampanas, id);
    if (!campana) {
        return noExiste("La campaña no existe.");
    }
    // `cambio` edits a copy and can answer with a refusal, in which case the copy is dropped; only
    // an empty optional leads to the campaign being stored.
    if (std::optional<RespuestaDemo> rechazo = cambio(*campana)) {
        return *rechazo;
    }
    c.recursos.cambiarElemento(kCampanas, id, [&](Json& item) { item = *campana; });
    return datos(*campana);
}

RespuestaDemo enviarCampana(const PeticionDemo& p, ContextoDemo& c) {
    // The body is optional here, so its absence, a null, is accepted as well as an object.
    if (!p.json.is_null() && !p.json.is_object()) {
        return invalida();
    }
    return cambiarCampana(c, p.partes[0], [&](Json& campana) -> std::optional<RespuestaDemo> {
        const std::string estado = textoDe(campana, "estado");
        // A draft starts and a stopped campaign resumes; any other state gets a 409.
        if (estado != "borrador" && estado != "detenida") {
            return respuestaDeError(409, "Esta campaña ya se envió o se está enviando.");
        }
        // The reach is computed at the moment of sending, so contacts added to or removed from the
        // areas since the draft was made are taken into account.
        const auto [alcanzables, fuera] = alcanceDe(c, campana);
        // Those out of reach are noted on the first send only; resuming a stopped campaign keeps
        // the number from then.
        if (estado == "borrador") {
            campana["saltados"] = fuera;
        }
        // On resuming, messages already sent or failed are not pending again: 10 reachable with 4
        // sent and 1 failed leave 5. The areas may have shrunk meanwhile, so the result is held at
        // 0 or above.
        const long hechos = campana.value("enviados", 0L) + campana.value("fallados", 0L);
        campana["pendientes"] = std::max(0L, alcanzables - hechos);
        campana["estado"] = "enviando";
        return std::nullopt;
    });
}

RespuestaDemo detenerCampana(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarCampana(c, p.partes[0], [](Json& campana) -> std::optional<RespuestaDemo> {
        if (textoDe(campana, "estado") != "enviando") {
            return respuestaDeError(409, "Esta campaña no se está enviando.");
        }
        // Only the state changes; the counters stay, and enviarCampana works out from them what is
        // left when it resumes.
        campana["estado"] = "detenida";
        return std::nullopt;
    });
}

RespuestaDemo archivoDeCampana(const PeticionDemo& p, ContextoDemo& c) {
    if (p.cuerpo.empty() || enBlanco(p.parametro("filename"))) {
        return invalida();
    }
    return cambiarCampana(c, p.partes[0], [&](Json& campana) -> std::optional<RespuestaDemo> {
        // The attachment can change only before the first send; a stopped campaign has left the
        // draft state and is refused too.
        if (textoDe(campana, "estado") != "borrador") {
            return respuestaDeError(409, "El archivo solo se cambia en un borrador.");
        }
        // Only the name, type and size are noted in the campaign, which is all the answer shows;
        // the bytes are not stored here.
        campana["archivo"] = {{"nombre", p.parametro("filename")},
                              {"mime", p.tipo.empty() ? "application/octet-stream" : p.tipo},
                              {"tamano", p.cuerpo.size()}};
        return std::nullopt;
    });
}

// --- Channels ---

std::string slugDelNegocio(ContextoDemo& c) {
    std::optional<Json> canales = c.recursos.documento(kCanales);
    const std::string slug =
        canales ? textoDe(canales->value("meta", Json::object()), "tenantSlug") : std::string();
    // Gives a usable name even without a channel document or slug, since conectarCanal builds
    // public names from it.
    return slug.empty() ? "negocio" : slug;
}

// Answers with the `respuesta` it is given and not with the channel, because each channel returns
// something different on connecting.
RespuestaDemo cambiarCanal(ContextoDemo& c, const std::string& id,
                           const std::function<void(Json&)>& cambio, const Json& respuesta) {
    if (!c.recursos.cambiarElemento(kCanales, id, cambio)) {
        return noExiste("El canal no existe.");
    }
    return datos(respuesta);
}

// The credentials are checked and kept by the service; the panel sees the channel connected
// under the public name it gets.
RespuestaDemo conectarCanal(const PeticionDemo& p, ContextoDemo& c) {
    // The required fields by channel. The map also decides what can be connected this way: a
    // channel absent from it, such as "web", gets a 404, while "instagram" is present with no
    // required field.
    static const std::map<std::string, std::vector<const char*>> kNecesarios = {
        {"whatsapp", {"accessToken", "phoneNumberId"}},
        {"facebook", {"pageToken", "pageId"}},
        {"instagram", {}},
        {"telegram", {"botToken"}}};
    const std::string& canal = p.partes[0];
    const auto necesarios = kNecesarios.find(canal);
    if (necesarios == kNecesarios.end()) {
        return noExiste("Ese canal no se conecta con datos.");
    }
    if (!p.json.is_object()) {
        return invalida();
    }
    Json errores = Json::object();
    // All the missing fields are gathered before answering, so the form can mark them together.
    for (const char* campo : necesarios->second) {
        if (enBlanco(textoDe(p.json, campo))) {
            errores[campo] = "Falta este dato.";
        }
    }
    if (!errores.empty()) {
        return conErrores(errores);
    }
    std::string slug = slugDelNegocio(c);
    // Hyphens become underscores for the user names built below: "mi-tienda" gives "mi_tienda" on
    // Instagram and "mi_tienda_bot" on Telegram.
    std::replace(slug.begin(), slug.end(), '-', '_');
    std::optional<Json> ajustes = c.recursos.documento(kAjustes);
    const std::string negocio =
        ajustes && objetoDe(*ajustes) ? textoDe(*objetoDe(*ajustes), "businessName") : "";
    Json respuesta = Json::object();
    // The starting value serves WhatsApp, the one channel without a branch below, so its answer
    // stays an empty object. The tokens are only checked for being present and are not copied into
    // the channel.
    std::string publico = textoDe(p.json, "phoneNumberId");
    if (canal == "facebook") {
        // The page takes the business name from the settings, or the name of the account making
        // the request when there is none.
        publico = negocio.empty() ? p.cuentaNombre : negocio;
        respuesta["pageName"] = publico;
    } else if (canal == "instagram") {
        publico = slug;
        respuesta["usuario"] = publico;
    } else if (canal == "telegram") {
        publico = slug + "_bot";
        respuesta["username"] = publico;
    }
    return cambiarCanal(
        c, canal,
        [&](Json& item) {
            item["isConnected"] = true;
            item["isEnabled"] = true;
            item["tokenError"] = nullptr;
            // WhatsApp keeps a public reference it already has and takes the phone number's id
            // only when it has none; the other channels get theirs anew on each connection.
            if (canal != "whatsapp" || item.value("publicRef", Json()).is_null()) {
                item["publicRef"] = publico;
            }
        },
        respuesta);
}

RespuestaDemo desconectarCanal(const PeticionDemo& p, ContextoDemo& c) {
    if (p.partes[0] == "web") {
        return respuestaDeError(409, "El chat de la página no se desconecta.");
    }
    // Clears the public reference and the token's data along with both flags. Since the reference
    // becomes null, connecting WhatsApp again fills it in anew.
    return cambiarCanal(c, p.partes[0],
                        [](Json& item) {
                            item["isConnected"] = false;
                            item["isEnabled"] = false;
                            item["publicRef"] = nullptr;
                            item["tokenExpiresAt"] = nullptr;
                            item["tokenError"] = nullptr;
                        },
                        {{"id", p.partes[0]}});
}

RespuestaDemo chatEnLaTienda(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("encendido", Json()).is_boolean()) {
        return invalida();
    }
    Json tienda;
    cambiarDocumento(c, kCanales, [&](Json& documento) {
        // Missing levels are created on the way down, first "meta" and then "tiendaChat", because
        // indexing by name works only on an object or a null.
        Json& meta = documento["meta"];
        if (!meta.is_object()) {
            meta = Json::object();
        }
        if (!meta["tiendaChat"].is_object()) {
            meta["tiendaChat"] = Json::object();
        }
        // Only the switch changes; other settings of the shop's chat stay and go back in the
        // answer.
        meta["tiendaChat"]["encendido"] = p.json["encendido"];
        tienda = meta["tiendaChat"];
        return true;
    });
    return datos(tienda);
}

// Templates are told apart by their purpose and not by an id, so the first with that purpose is
// the one used.
Json::iterator plantillaDe(Json& plantillas, const std::string& proposito) {
    return std::find_if(plantillas.begin(), plantillas.end(), [&](const Json& plantilla) {
        return textoDe(plantilla, "proposito") == proposito;
    });
}

RespuestaDemo guardarRecordatorio(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    // The name and language come together from the choice of one template, so lacking either is
    // reported once, under "nombre".
    if (enBlanco(textoDe(p.json, "nombre")) || enBlanco(textoDe(p.json, "idioma"))) {
        return conErrores({{"nombre", "Elige una plantilla aprobada."}});
    }
    // Starts with the fixed purpose and takes only the listed fields. It replaces the previous
    // choice entirely, so a field not sent now does not survive from the earlier template.
    Json plantilla = {{"proposito", "recordatorio"}};
    for (const char* campo : {"nombre", "idioma", "categoria", "activa"}) {
        if (p.json.contains(campo)) {
            plantilla[campo] = p.json[campo];
        }
    }
    cambiarDocumento(c, kPlantillas, [&](Json& documento) {
        Json* plantillas = itemsDe(documento);
        if (!plantillas) {
            return false;
        }
        // Overwrites in place when there is one, so saving again does not pile up reminder
        // templates.
        if (auto antes = plantillaDe(*plantillas, "recordatorio"); antes != plantillas->end()) {
            *antes = plantilla;
        } else {
            plantillas->push_back(plantilla);
        }
        return true;
    });
    return datos(plantilla);
}

RespuestaDemo quitarRecordatorio(const PeticionDemo&, ContextoDemo& c) {
    // Stays null unless a template was taken out, and that null is what selects the 404 at the
    // end, for an absent list as well as an absent template.
    Json quitada;
    cambiarDocumento(c, kPlantillas, [&](Json& documento) {
        Json* plantillas = itemsDe(documento);
        const auto plantilla =
            plantillas ? plantillaDe(*plantillas, "recordatorio") : Json::iterator();
        if (!plantillas || plantilla == plantillas->end()) {
            return false;
        }
        quitada = *plantilla;
        plantillas->erase(plantilla);
        return true;
    });
    return quitada.is_null() ? noExiste("No hay plantilla de recordatorio.") : datos(quitada);
}

// The template goes to Meta for review; its state reads as pending until Meta answers.
RespuestaDemo crearPlantilla(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& proposito = p.partes[0];
    if (proposito != "recordatorio" && proposito != "contacto") {
        return noExiste("No hay plantillas para eso.");
    }
    // The state is kept in one document for each purpose, apart from the list of templates.
    const std::string ruta = std::string(kPlantillas) + "/" + proposito + "/estado";
    std::optional<Json> estado = c.recursos.documento(ruta);
    if (!estado || !estado->is_object()) {
        return noExiste("No hay plantillas para eso.");
    }
    // A missing flag counts as not allowed, so a template is requested only where the document
    // says so. The flag is turned off below, and a second request then ends here.
    if (estado->value("puedeCrearse", false) != true) {
        return respuestaDeError(409, "Esta plantilla ya se pidió; espera la respuesta de Meta.");
    }
    // These two values serve the "contacto" purpose as they are; for reminders they are replaced
    // by the suggestion, or by a default where the suggestion is blank.
    std::string nombre = "contacto_inicial";
    std::string idioma = "es";
    if (proposito == "recordatorio") {
        const Json sugerida = c.recursos.documento(kPlantillas)
                                  .value_or(Json::object())
                                  .value("sugerida", Json::object());
        nombre = textoDe(sugerida, "nombre").empty() ? "recordatorio_de_cita"
                                                     : textoDe(sugerida, "nombre");
        idioma = textoDe(sugerida, "idioma").empty() ? idioma : textoDe(sugerida, "idioma");
    }
    (*estado)["puedeCrearse"] = false;
    (*estado)["data"] = {{"estado", "PENDING"}, {"motivo", nullptr}};
    // Only the state is stored; the name and language go in the answer alone.
    c.recursos.guardar(ruta, *estado);
    return datos(
        {{"estado", "PENDING"}, {"motivo", nullptr}, {"nombre", nombre}, {"idioma", idioma}});
}

// Recognises an image by its opening bytes, the PNG or JPEG signature, and gives empty text for
// anything else, including contents too short to hold one.
std::string tipoDeImagen(const std::string& bytes) {
    if (bytes.starts_with("\x89PNG")) {
        return "image/png";
    }
    return bytes.starts_with("\xFF\xD8") ? "image/jpeg" : std::string();
}

RespuestaDemo subirFoto(const PeticionDemo& p, ContextoDemo& c) {
    // The declared type must be one of the two and agree with the bytes, so a PNG announced as
    // JPEG is refused. verFoto and the file's extension below rely on that agreement.
    if ((p.tipo != "image/jpeg" && p.tipo != "image/png") || tipoDeImagen(p.cuerpo) != p.tipo) {
        return respuestaDeError(400, "La foto debe ser una imagen JPEG o PNG.");
    }
    // One copy at a fixed key for verFoto, replaced by each upload; the second copy, under the new
    // address, is the one "fotoUrl" points to.
    c.datos.guardar(kFoto, p.cuerpo);
    // The panel reads the photo without its session, as the service's file addresses are read;
    // another address for each photo, so a copy kept of the last one is not taken for it.
    const std::string url = "/archivos/perfil/" + nuevoId().substr(0, 8) +
                            (p.tipo == "image/png" ? ".png" : ".jpg");
    c.datos.guardar(url, p.cuerpo);
    // Without a profile object the lambda answers false and the document is not written; the photo
    // itself is already stored by then.
    cambiarDocumento(c, kPerfil, [&](Json& documento) {
        Json* perfil = objetoDe(documento);
        if (perfil) {
            (*perfil)["fotoUrl"] = url;
        }
        return perfil != nullptr;
    });
    return datos({{"fotoUrl", url}});
}

RespuestaDemo verFoto(const PeticionDemo&, ContextoDemo& c) {
    std::optional<std::string> bytes = c.datos.leer(kFoto);
    if (!bytes || tipoDeImagen(*bytes).empty()) {
        return noExiste("No hay foto.");
    }
    // The type is worked out again from the bytes because only they were stored. It is taken
    // before the move in the next line, which empties them.
    const std::string tipo = tipoDeImagen(*bytes);
    return {200, std::move(*bytes), tipo};
}

// --- Settings, the bot's pause, calls, privacy, accounts ---

RespuestaDemo guardarAjustes(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    Json ajustes;
    const std::string ahora = c.recursos.ahora();
    cambiarDocumento(c, kAjustes, [&](Json& documento) {
        // A missing or odd "data" is replaced by an empty object, so the dereference that follows
        // has something to point to.
        if (!objetoDe(documento)) {
            documento = {{"data", Json::object()}};
        }
        Json& dato = *objetoDe(documento);
        // Only the keys sent change, each replaced whole: a nested object in the body takes the
        // place of the stored one without merging. The client's updatedAt is ignored in favour of
        // the time taken here.
        for (const auto& [clave, valor] : p.json.items()) {
            if (clave != "updatedAt") {
                dato[clave] = valor;
            }
        }
        dato["updatedAt"] = ahora;
        ajustes = dato;
        return true;
    });
    return datos(ajustes);
}

// {minutos: n} pauses for n minutes, {sinFin: true} until resumed, {minutos: null} resumes.
RespuestaDemo pausarElBot(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    const Json minutos = p.json.value("minutos", Json());
    const bool sinFin = p.json.value("sinFin", false) == true;
    // Zero, negative and non-numeric values get a 422. Null passes, since it is the way to resume,
    // and so does leaving the field out.
    if (!minutos.is_null() && (!minutos.is_number() || minutos <= 0)) {
        return conErrores({{"minutos", "Elige cuánto tiempo."}});
    }
    // Begins as not paused, so a body with neither minutes nor "sinFin" falls through and resumes
    // the bot, clearing who paused it and until when.
    Json pausa = {{"pausado", false}, {"hasta", nullptr}, {"motivo", nullptr}, {"quien", nullptr}};
    if (sinFin || !minutos.is_null()) {
        pausa["pausado"] = true;
        pausa["quien"] = p.cuentaNombre;
        // "sinFin" wins when both are sent: "hasta" stays null, which together with "pausado" true
        // means a pause without end.
        if (!sinFin) {
            // Multiplies before cutting to whole seconds, so fractions of a minute count: 1.5
            // gives 90 seconds.
            pausa["hasta"] =
                enUtc(QDateTime::currentDateTimeUtc().addSecs(qint64(minutos.get<double>() * 60)));
        }
    }
    c.recursos.guardar(kPausa, {{"data", pausa}});
    return datos(pausa);
}

// Calls: the panel changes when they ring; what Meta applied and who may change it stay the
// service's.
RespuestaDemo ajustesDeLlamadas(const PeticionDemo& p, ContextoDemo& c) {
    // Each field may be left out, but one that is present must have its type; the checks come
    // before any change so that a bad field does not leave the others half applied.
    if (!p.json.is_object() || (p.json.contains("activo") && !p.json["activo"].is_boolean()) ||
        (p.json.contains("horario") && !p.json["horario"].is_array()) ||
        (p.json.contains("zona") && !p.json["zona"].is_string())) {
        return invalida();
    }
    std::optional<Json> documento = c.recursos.documento(kLlamadas);
    Json* ajustes = documento ? objetoDe(*documento) : nullptr;
    if (!ajustes) {
        return noExiste("Las llamadas no están disponibles.");
    }
    // A document without this field allows the change; only a value other than true refuses it.
    if (ajustes->value("puedeCambiar", true) != true) {
        return respuestaDeError(403, "Esto lo cambia el dueño del negocio.");
    }
    for (const char* campo : {"activo", "horario", "zona"}) {
        if (p.json.contains(campo)) {
            (*ajustes)[campo] = p.json[campo];
        }
    }
    c.recursos.guardar(kLlamadas, *documento);
    return datos(*ajustes);
}

// A search is known by a digest of its words, never by them.
std::string huellaDe(const std::string& busqueda) {
    // Normalised first, so " ABC" and "abc" give the same mark and count as the same search.
    const QByteArray texto = QByteArray::fromStdString(normalizada(busqueda));
    return QCryptographicHash::hash(texto, QCryptographicHash::Sha256)
        .toHex()
        .left(6)
        .toStdString();
}

// Compares marks and not words, since the record of erasures holds only the mark. Without a record
// nothing counts as erased.
bool yaBorrada(ContextoDemo& c, const std::string& busqueda) {
    const std::string huella = huellaDe(busqueda);
    std::optional<Json> borrados = c.recursos.documento(kBorrados);
    Json* filas = borrados ? itemsDe(*borrados) : nullptr;
    return filas && std::any_of(filas->begin(), filas->end(), [&](const Json& fila) {
               return textoDe(fila, "huella") == huella;
           });
}

Json loQueHay(ContextoDemo& c, const std::string& busqueda) {
    // An erased search reports zeros and no names. This is how an erasure shows its effect,
    // because the data behind the search is not touched.
    if (yaBorrada(c, busqueda)) {
        return {{"conversaciones", 0}, {"mensajes", 0},    {"solicitudes", 0},
                {"citas", 0},          {"programados", 0}, {"nombres", Json::array()}};
    }
    // A search not yet erased gets the stored sample as it is; the words searched for do not
    // filter it.
    std::optional<Json> hallado = c.recursos.documento(kBuscar);
    Json* dato = hallado ? objetoDe(*hallado) : nullptr;
    return dato ? *dato : Json::object();
}

RespuestaDemo buscarParaBorrar(const PeticionDemo& p, ContextoDemo& c) {
    return datos(loQueHay(c, p.parametro("q")));
}

RespuestaDemo borrarDatos(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    const std::string busqueda = textoDe(p.json, "q");
    if (enBlanco(busqueda)) {
        return conErrores({{"q", "Escribe qué buscar."}});
    }
    // Both sides are normalised, so a difference in case or in blanks at the ends does not spoil
    // the confirmation.
    if (normalizada(textoDe(p.json, "confirmacion")) != normalizada(busqueda)) {
        return conErrores({{"confirmacion", "Escribe exactamente lo que buscaste."}});
    }
    // Taken before the row is recorded: afterwards yaBorrada would be true and the counts for both
    // the row and the answer would be zeros.
    const Json hallado = loQueHay(c, busqueda);
    const auto cuantos = [&](const char* clave) {
        return hallado.value(clave, 0L);
    };
    const std::string motivo = textoDe(p.json, "motivo");
    // The row keeps the mark, the counts, the time and who did it, but not the words searched for.
    // The appointments found are recorded as "citasAnonimas", and a blank reason is stored as
    // null.
    const Json fila = {{"huella", huellaDe(busqueda)},
                       {"conversaciones", cuantos("conversaciones")},
                       {"mensajes", cuantos("mensajes")},
                       {"solicitudes", cuantos("solicitudes")},
                       {"citasAnonimas", cuantos("citas")},
                       {"programados", cuantos("programados")},
                       {"cuando", c.recursos.ahora()},
                       {"hechoPor", p.cuentaNombre},
                       {"motivo", enBlanco(motivo) ? Json() : Json(motivo)}};
    // Erasing the same search again adds no second row; the request still answers, with the zeros
    // loQueHay gives by then.
    if (!yaBorrada(c, busqueda)) {
        Json borrados = c.recursos.documento(kBorrados).value_or(Json());
        if (!itemsDe(borrados)) {
            borrados = {{"data", Json::array()}};
        }
        itemsDe(borrados)->insert(itemsDe(borrados)->begin(), fila);
        c.recursos.guardar(kBorrados, borrados);
    }
    return datos(hallado);
}

// A doctor of the agenda gets an account to sign in with; the password is not kept here.
RespuestaDemo cuentaParaFicha(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    const std::string profesional = textoDe(p.json, "profesionalId");
    // Normalised here so that it is compared and stored in one form, without case or outer blanks
    // making two accounts of one e-mail.
    const std::string correo = normalizada(textoDe(p.json, "email"));
    Json errores = Json::object();
    if (correo.find('@') == std::string::npos) {
        errores["email"] = "Escribe un correo válido.";
    }
    if (textoDe(p.json, "password").size() < 8) {
        errores["password"] = "Al menos 8 caracteres.";
    }
    std::optional<Json> usuarios = c.recursos.documento(kUsuarios);
    Json* lista = usuarios ? itemsDe(*usuarios) : nullptr;
    // Without a list of accounts there is nothing to compare with, so only the form of the e-mail
    // is checked.
    if (lista && std::any_of(lista->begin(), lista->end(), [&](const Json& u) {
            return normalizada(textoDe(u, "email")) == correo;
        })) {
        errores["email"] = "Ya hay una cuenta con ese correo.";
    }
    std::optional<Json> agenda = c.recursos.documento(kAgenda);
    // Points into `agenda`, so marking the professional through it changes the document stored
    // below; `agenda` must therefore stay alive and unmoved until then.
    Json* ficha = nullptr;
    if (Json* dato = agenda ? objetoDe(*agenda) : nullptr;
        dato && (*dato)["profesionales"].is_array()) {
        const auto hallada = buscar((*dato)["profesionales"], profesional);
        ficha = hallada == (*dato)["profesionales"].end() ? nullptr : &*hallada;
    }
    // An unknown professional and one with an account already answer before the field errors,
    // since correcting the form would not help in either case.
    if (!ficha) {
        return noExiste("El profesional no existe.");
    }
    if (ficha->value("tieneCuenta", false) == true) {
        return respuestaDeError(409, "Este profesional ya tiene cuenta.");
    }
    if (!errores.empty()) {
        return conErrores(errores);
    }
    const std::string ahora = c.recursos.ahora();
    // The name and specialities come from the professional's entry and not from the body, and
    // "profesionalId" ties the account to it. The password is left out of the object.
    const Json usuario = {{"id", nuevoId()},
                          {"name", textoDe(*ficha, "nombre")},
                          {"email", correo},
                          {"role", "medico"},
                          {"isActive", true},
                          {"especialidades", ficha->value("especialidades", Json::array())},
                          {"profesionalId", profesional},
                          {"createdAt", ahora},
                          {"updatedAt", ahora}};
    (*ficha)["tieneCuenta"] = true;
    // Two documents change: the agenda, where the mark makes a second request end in a 409, and
    // the list of accounts, if there is one.
    c.recursos.guardar(kAgenda, *agenda);
    if (lista) {
        lista->push_back(usuario);
        if ((*usuarios)["meta"].is_object()) {
            (*usuarios)["meta"]["total"] = lista->size();
        }
        c.recursos.guardar(kUsuarios, *usuarios);
    }
    return datos(usuario);
}

// The account list with the total that follows it; the passwords sent are never kept.
void guardarCuentas(ContextoDemo& c, Json& usuarios) {
    // The total is taken from the list after the caller has changed it, so this has to be called
    // last; a document whose "meta" is not an object gets no total.
    if (Json* lista = itemsDe(usuarios); lista && usuarios["meta"].is_object()) {
        usuarios["meta"]["total"] = lista->size();
    }
    c.recursos.guardar(kUsuarios, usuarios);
}

RespuestaDemo crearCuenta(const PeticionDemo& p, ContextoDemo& c) {
    if (auto rechazo = rechazoDe(
            p, {{"name", "El nombre es obligatorio."}, {"email", "El correo es obligatorio."}})) {
        return *rechazo;
    }
    if (textoDe(p.json, "password").size() < 8) {
        return conErrores({{"password", "Al menos 8 caracteres."}});
    }
    std::optional<Json> usuarios = c.recursos.documento(kUsuarios);
    Json* lista = usuarios ? itemsDe(*usuarios) : nullptr;
    if (!lista) {
        return noExiste("No hay equipo.");
    }
    const std::string correo = normalizada(textoDe(p.json, "email"));
    // The stored e-mails are normalised too, since they may have been written with other capitals,
    // as editarCuenta saves them the way they come.
    if (std::any_of(lista->begin(), lista->end(),
                    [&](const Json& u) { return normalizada(textoDe(u, "email")) == correo; })) {
        return conErrores({{"email", "Ya hay una cuenta con ese correo."}});
    }
    const std::string ahora = c.recursos.ahora();
    // Built from chosen fields, which is what keeps the password out of the list. Without a role
    // the account becomes "agent", and it starts active.
    const Json usuario = {
        {"id", nuevoId()},    {"name", textoDe(p.json, "name")},
        {"email", correo},    {"role", p.json.value("role", "agent")},
        {"isActive", true},   {"especialidades", p.json.value("especialidades", Json::array())},
        {"createdAt", ahora}, {"updatedAt", ahora}};
    lista->insert(lista->begin(), usuario);
    guardarCuentas(c, *usuarios);
    return datos(usuario);
}

RespuestaDemo editarCuenta(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return invalida();
    }
    const std::string id = p.partes.at(0);
    // Leaving isActive out counts as true, so members can edit the other fields of their own
    // account; only turning it off is refused.
    if (id == p.cuentaId && (p.json.value("isActive", true) != true)) {
        return respuestaDeError(403, "No puedes desactivar tu propia cuenta.");
    }
    std::optional<Json> usuarios = c.recursos.documento(kUsuarios);
    Json* lista = usuarios ? itemsDe(*usuarios) : nullptr;
    // The iterator points into `usuarios`, so the fields set below are already in the document
    // that guardarCuentas stores.
    const auto hallada = lista ? buscar(*lista, id) : Json::iterator();
    if (!lista || hallada == lista->end()) {
        return noExiste("La cuenta no existe.");
    }
    // Other keys in the body, such as the id, the creation date or a password, are ignored.
    for (const char* campo : {"name", "email", "role", "isActive", "especialidades"}) {
        if (p.json.contains(campo)) {
            (*hallada)[campo] = p.json[campo];
        }
    }
    (*hallada)["updatedAt"] = c.recursos.ahora();
    const Json guardada = *hallada;
    guardarCuentas(c, *usuarios);
    return datos(guardada);
}

// Takes the account out of the team; its appointments ahead, as its preview tells them, are
// the ones cancelled, and those without a chat are the patients to phone.
RespuestaDemo eliminarCuenta(const PeticionDemo& p, ContextoDemo& c) {
    const std::string id = p.partes.at(0);
    // Checked before looking for the account, so whoever makes the request stays in the list.
    if (id == p.cuentaId) {
        return respuestaDeError(403, "No puedes eliminar tu propia cuenta.");
    }
    std::optional<Json> usuarios = c.recursos.documento(kUsuarios);
    Json* lista = usuarios ? itemsDe(*usuarios) : nullptr;
    const auto hallada = lista ? buscar(*lista, id) : Json::iterator();
    if (!lista || hallada == lista->end()) {
        return noExiste("La cuenta no existe.");
    }
    lista->erase(hallada);
    guardarCuentas(c, *usuarios);
    // These zeros are the answer when the account has no preview document.
    Json resumen = {{"canceladas", 0}, {"avisados", 0}, {"hayQueLlamar", Json::array()}};
    if (std::optional<Json> prevista =
            c.recursos.documento(std::string(kUsuarios) + "/" + id + "/baja")) {
        if (Json* dato = objetoDe(*prevista)) {
            const int citas = dato->value("citasFuturas", 0);
            const Json llamar = dato->value("pacientesSinChat", Json::array());
            resumen["canceladas"] = citas;
            // Those with a chat are taken as told: 5 appointments with 2 patients without a chat
            // give 3. The floor of 0 covers a list of patients longer than the number of
            // appointments.
            resumen["avisados"] = std::max(0, citas - int(llamar.size()));
            resumen["hayQueLlamar"] = llamar;
        }
    }
    return datos(resumen);
}

// Changes nothing in the store; it only confirms that the account exists.
RespuestaDemo cerrarSesionesDeCuenta(const PeticionDemo& p, ContextoDemo& c) {
    return c.recursos.elemento(kUsuarios, p.partes.at(0)) ? datos({{"cerradas", true}})
                                                          : noExiste("La cuenta no existe.");
}

// The new password is checked, never kept.
RespuestaDemo claveDeCuenta(const PeticionDemo& p, ContextoDemo& c) {
    if (!c.recursos.elemento(kUsuarios, p.partes.at(0))) {
        return noExiste("La cuenta no existe.");
    }
    // textoDe reads a body that is not an object as empty text, so such a body ends here with the
    // same 422 as a short password.
    if (textoDe(p.json, "password").size() < 8) {
        return conErrores({{"password", "Al menos 8 caracteres."}});
    }
    return datos({{"cambiada", true}});
}

}  // namespace

// Each row holds the method, the path pattern, a description and the handler. What stands in place
// of each {} reaches the handler in p.partes in order, as in adjuntar, which takes the option from
// partes[0] and the kind from partes[1]. A handler that reads partes[n] needs a pattern with at
// least n + 1 of them, so the two must change together.
std::vector<FilaDeAccion> filas() {
    return {
        {"POST", "/api/admin/faqs", "adds a question first, approved, as written by hand",
         crearFaq},
        {"GET", "/api/admin/faqs/export", "every approved question", exportarFaqs},
        {"GET", "/api/admin/faqs/categories", "approved questions counted by category",
         categoriasDeFaqs},
        {"PATCH", "/api/admin/faqs/{}/status", "turns a question on or off", activarFaq},
        {"POST", "/api/admin/faqs/{}/approve", "a proposal becomes an approved question in use",
         aprobarFaq},
        {"POST", "/api/admin/faqs/import",
         "adds the questions not known by their wording, skips or overwrites the rest",
         importarFaqs},
        {"POST", "/api/admin/agentes/alta",
         "the agent reads the sources and leaves proposals to approve", altaDelAgente},
        {"POST", "/api/admin/agentes/revision", "the agent reviews the last week's chats",
         revisionDelAgente},
        {"POST", "/api/admin/menu/options", "adds a button last among its siblings", crearOpcion},
        {"PUT", "/api/admin/menu/options/{}", "changes a button's texts", editarOpcion},
        {"DELETE", "/api/admin/menu/options/{}",
         "removes a button, the buttons below it and their attachments", borrarOpcion},
        {"PUT", "/api/admin/menu/order", "numbers the buttons in the order given", ordenarOpciones},
        {"POST", "/api/admin/menu/options/{}/attachments/{}",
         "attaches a link, a place or a file to a button", adjuntar},
        {"DELETE", "/api/admin/menu/attachments/{}", "removes an attachment", quitarAdjunto},
        {"GET", "/api/admin/menu/attachments/{}/file", "an attached file's bytes", archivoAdjunto},
        {"POST", "/api/admin/automations", "adds an automation first", crearAutomatizacion},
        {"DELETE", "/api/admin/automations/queue/{}", "cancels a pending message", cancelarEnvio},
        {"POST", "/api/admin/automations/queue/run", "sends the pending messages now due",
         enviarLosDebidos},
        {"PUT", "/api/admin/status/{}", "changes a status and words its schedule again",
         editarEstado},
        {"DELETE", "/api/admin/status/{}", "removes a status and its reminders", borrarEstado},
        {"POST", "/api/admin/status/reminders/{}/done",
         "a reminder published by hand leaves the board", recordatorioHecho},
        {"POST", "/api/admin/listas", "adds an empty area", crearArea},
        {"POST", "/api/admin/listas/{}/contactos", "adds contacts to an area", agregarContactos},
        {"DELETE", "/api/admin/listas/{}/contactos", "removes contacts from an area",
         quitarContactos},
        {"POST", "/api/admin/campanas", "adds a draft campaign first", crearCampana},
        {"POST", "/api/admin/campanas/{}/enviar", "starts sending a campaign to its reach",
         enviarCampana},
        {"POST", "/api/admin/campanas/{}/detener", "stops a campaign being sent", detenerCampana},
        {"POST", "/api/admin/campanas/{}/archivo", "attaches a file to a draft campaign",
         archivoDeCampana},
        {"PUT", "/api/admin/channels/{}", "connects a channel with its credentials", conectarCanal},
        {"DELETE", "/api/admin/channels/{}", "disconnects a channel", desconectarCanal},
        {"PUT", "/api/admin/channels/web/tienda", "turns the shop's chat on or off",
         chatEnLaTienda},
        {"PUT", "/api/admin/channels/plantillas/recordatorio",
         "picks the reminders' WhatsApp template", guardarRecordatorio},
        {"DELETE", "/api/admin/channels/plantillas/recordatorio",
         "stops using a reminders' template", quitarRecordatorio},
        {"POST", "/api/admin/channels/plantillas/{}/crear", "submits a template to Meta",
         crearPlantilla},
        {"POST", "/api/admin/channels/whatsapp/perfil/foto", "sets the WhatsApp profile photo",
         subirFoto},
        {"GET", "/api/admin/channels/whatsapp/perfil/foto", "the WhatsApp profile photo", verFoto},
        {"PUT", "/api/admin/settings", "changes the bot's settings", guardarAjustes},
        {"PUT", "/api/admin/settings/pausa", "pauses or resumes the bot", pausarElBot},
        {"PUT", "/api/admin/llamadas/ajustes", "changes when calls ring", ajustesDeLlamadas},
        {"GET", "/api/admin/privacidad/buscar", "what a search would erase", buscarParaBorrar},
        {"POST", "/api/admin/privacidad/borrar", "erases what a search finds and records it",
         borrarDatos},
        {"POST", "/api/admin/users/para-ficha", "gives a doctor of the agenda an account",
         cuentaParaFicha},
        {"POST", "/api/admin/users", "adds an account first, without keeping its password",
         crearCuenta},
        {"PUT", "/api/admin/users/{}",
         "changes an account's name, e-mail, role, state and "
         "specialities",
         editarCuenta},
        {"DELETE", "/api/admin/users/{}", "removes an account and tells what its removal cancelled",
         eliminarCuenta},
        {"POST", "/api/admin/users/{}/cerrar-sesiones", "signs a member out everywhere",
         cerrarSesionesDeCuenta},
        {"POST", "/api/admin/users/{}/password", "sets a member's password, not kept here",
         claveDeCuenta},
    };
}

}  // namespace acciones_negocio

// The one function outside the namespace, through which the rest of the program gets the table
// without seeing the handlers.
std::vector<FilaDeAccion> accionesDelNegocio() {
    return acciones_negocio::filas();
}
