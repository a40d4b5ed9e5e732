/*
 * Answers the demo server's requests about conversations, calls and push notices by reading JSON
 * documents, changing them and saving them back whole. The table at the end pairs a method and a
 * path pattern with a handler, which receives the request and the shared context. A conversation
 * is spread over its list page, its detail, the waiting banner and the channel counters, so a
 * handler that changes one first takes its earlier state with antesDe, then writes, then lets
 * alCambiar bring banner and counters into line. Replies, files and greetings go through mandar,
 * status and assignment through cambiarCampos, and changes to a call through actuarSobreLlamada.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <sstream>

// Named, so that the helpers do not meet the other files' in a unity build.
namespace conversaciones_demo {
namespace {

using Json = nlohmann::ordered_json;

// These serve as keys of the stored documents. kLista must stay first, as the next two are built
// from it and initialisation runs in order of definition. The table in filas spells its paths out
// again, so a path changed here has to change there too.
const std::string kLista = "/api/admin/conversations";
const std::string kEsperando = kLista + "/esperando";
const std::string kCanales = kLista + "/canales";
const std::string kLlamadas = "/api/admin/llamadas/activas";
const std::string kAvisos = "/api/admin/push/recientes";
const std::string kAjustes = "/api/admin/settings";

constexpr const char* kFueraDe24Horas =
    "Han pasado más de 24 horas desde el último mensaje del paciente: WhatsApp no entregará "
    "texto libre. Espera a que escriba o usa una plantilla aprobada.";
constexpr const char* kFueraDe7Dias =
    "Han pasado más de 7 días desde su último mensaje: ya no se le puede escribir por este "
    "canal hasta que vuelva a escribir.";

// Without braces the id is 36 hex digits and hyphens, which nombreSeguro leaves as they are when
// it becomes part of a file's path.
std::string nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The detail's key is the list's path plus the id, so id "c1" gives "/api/admin/conversations/c1",
// the form the panel's own requests have.
std::string detalleDe(const std::string& id) {
    return kLista + '/' + id;
}

RespuestaDemo sinConversacion() {
    return respuestaDeError(404, "La conversación no existe.");
}

// A missing key, a value that is no string and a Json that is no object give the empty string
// alike, so callers cannot tell them from a stored "" and need no check of their own.
std::string texto(const Json& objeto, const char* clave) {
    const auto valor = objeto.find(clave);
    return valor != objeto.end() && valor->is_string() ? valor->get<std::string>() : std::string();
}

// The pointer leads into `documento`, so it holds only while that document lives and is not
// reassigned. Null means there is no array under "data".
Json* itemsDe(Json& documento) {
    // `contains` comes first because operator[] on a non-const object would add the missing key as
    // null.
    if (!documento.is_object() || !documento.contains("data") || !documento["data"].is_array()) {
        return nullptr;
    }
    return &documento["data"];
}

// As itemsDe, for documents whose "data" is one object: a detail, the banner, the counters, the
// settings or the notices.
Json* objetoDe(Json& documento) {
    if (!documento.is_object() || !documento.contains("data") || !documento["data"].is_object()) {
        return nullptr;
    }
    return &documento["data"];
}

// The list's first page and the files of its further pages ("conversations@page=2").
std::vector<std::string> paginas(ContextoDemo& contexto) {
    std::vector<std::string> rutas{kLista};
    for (const DatosDemo::Variante& variante : contexto.datos.variantes(kLista)) {
        // Variants by another query key are not pages and would list the same conversations again.
        if (variante.clave == "page") {
            rutas.push_back(kLista + "@page=" + variante.valor);
        }
    }
    return rutas;
}

// The page that lists a conversation, and the item's place in its document.
struct EnLaLista {
    // The key to save the changed document under; without it a change could land on the wrong
    // page.
    std::string pagina;
    Json documento;
    // An index rather than a pointer or reference, so that it stays right when the struct is moved
    // or copied.
    std::size_t lugar = 0;
};

// Goes through the pages in the order of `paginas` and stops at the first match, so an id listed
// twice is found, and later changed, only in its first place.
std::optional<EnLaLista> buscarEnLaLista(ContextoDemo& contexto, const std::string& id) {
    for (const std::string& pagina : paginas(contexto)) {
        std::optional<Json> documento = contexto.recursos.documento(pagina);
        Json* items = documento ? itemsDe(*documento) : nullptr;
        // `items` in the condition makes a page that is missing or malformed count as empty, and
        // the search goes on with the next.
        for (std::size_t i = 0; items && i < items->size(); ++i) {
            if ((*items)[i].is_object() && texto((*items)[i], "id") == id) {
                // `items` points into the document moved away here, so nothing may use it after
                // this line.
                return EnLaLista{pagina, std::move(*documento), i};
            }
        }
    }
    return std::nullopt;
}

// The conversation's item, changed by `cambio`; none when no page lists it.
std::optional<Json> cambiarEnLaLista(ContextoDemo& contexto, const std::string& id,
                                     const std::function<void(Json&)>& cambio) {
    std::optional<EnLaLista> hallado = buscarEnLaLista(contexto, id);
    if (!hallado) {
        return std::nullopt;
    }
    Json& item = hallado->documento["data"][hallado->lugar];
    cambio(item);
    // Copied out because `item` refers into `hallado`, which ends with this function.
    Json cambiado = item;
    contexto.recursos.guardar(hallado->pagina, hallado->documento);
    return cambiado;
}

// The counterpart of cambiarEnLaLista for the detail. When there is no detail, or its "data" is no
// object, `cambio` does not run and nothing is saved.
std::optional<Json> cambiarDetalle(ContextoDemo& contexto, const std::string& id,
                                   const std::function<void(Json&)>& cambio) {
    std::optional<Json> documento = contexto.recursos.documento(detalleDe(id));
    Json* datos = documento ? objetoDe(*documento) : nullptr;
    if (!datos) {
        return std::nullopt;
    }
    cambio(*datos);
    Json cambiado = *datos;
    contexto.recursos.guardar(detalleDe(id), *documento);
    return cambiado;
}

// Applies `cambio` to the list's item and to the detail; false when neither exists.
bool cambiarConversacion(ContextoDemo& contexto, const std::string& id,
                         const std::function<void(Json&)>& cambio) {
    // Two separate statements on purpose: joined in one `||`, a success in the list would skip the
    // detail. `cambio` can thus run twice, on two different objects, and must give the same result
    // on both.
    const bool enLaLista = cambiarEnLaLista(contexto, id, cambio).has_value();
    const bool enElDetalle = cambiarDetalle(contexto, id, cambio).has_value();
    return enLaLista || enElDetalle;
}

// One less in a counter of the inbox's channel bar, for the channel and in all.
void restarEnCanales(ContextoDemo& contexto, const std::string& canal, const char* contador) {
    // Example for "esperando" and whatsapp: a total of 5 with whatsapp at 2 and facebook at 3
    // becomes 4, 1 and 3. Without the document nothing happens.
    std::optional<Json> documento = contexto.recursos.documento(kCanales);
    Json* datos = documento ? objetoDe(*documento) : nullptr;
    if (!datos) {
        return;
    }
    const auto restar = [&](Json& objeto) {
        // The test for more than zero keeps a counter from going negative when the stored numbers
        // do not match the list; a counter that is absent or no integer is left alone.
        if (objeto.contains(contador) && objeto[contador].is_number_integer() &&
            objeto[contador].get<int>() > 0) {
            objeto[contador] = objeto[contador].get<int>() - 1;
        }
    };
    restar(*datos);
    if (datos->contains("canales") && (*datos)["canales"].is_array()) {
        for (Json& porCanal : (*datos)["canales"]) {
            if (porCanal.is_object() && texto(porCanal, "channel") == canal) {
                restar(porCanal);
            }
        }
    }
    contexto.recursos.guardar(kCanales, *documento);
}

// The conversation leaves the waiting banner's lists.
void quitarDeLaEspera(ContextoDemo& contexto, const std::string& id) {
    std::optional<Json> documento = contexto.recursos.documento(kEsperando);
    Json* datos = documento ? objetoDe(*documento) : nullptr;
    if (!datos) {
        return;
    }
    // The same conversation may stand in both lists, so both are searched, and each entry with the
    // id goes, not just the first.
    for (const char* lista : {"conversaciones", "sinRespuesta"}) {
        if (datos->contains(lista) && (*datos)[lista].is_array()) {
            Json& entradas = (*datos)[lista];
            entradas.erase(std::remove_if(entradas.begin(), entradas.end(),
                                          [&](const Json& e) {
                                              return e.is_object() && texto(e, "id") == id;
                                          }),
                           entradas.end());
        }
    }
    contexto.recursos.guardar(kEsperando, *documento);
}

// What the list shows of a conversation before a change, to keep the counters in step.
struct Antes {
    // Needed after the change to choose which entry of the channel bar goes down.
    std::string canal;
    // True only when the status was exactly "esperando", the one state the banner and its counter
    // follow.
    bool esperaba = false;
    bool noVisto = false;
};

// Call it before writing: afterwards the status would already read as the new one, and alCambiar
// would see no difference. The list's item takes precedence, the detail serves for conversations
// on no page, and none means the id is unknown.
std::optional<Antes> antesDe(ContextoDemo& contexto, const std::string& id) {
    std::optional<Antes> antes;
    const auto leer = [&](const Json& item) {
        // `item` is const, where operator[] may not be used with an absent key, hence `contains`
        // first. Only a true boolean counts as unseen.
        antes = Antes{.canal = texto(item, "channel"),
                      .esperaba = texto(item, "status") == "esperando",
                      .noVisto = item.contains("noVisto") && item["noVisto"] == true};
    };
    if (auto hallado = buscarEnLaLista(contexto, id)) {
        leer(hallado->documento["data"][hallado->lugar]);
    } else if (auto detalle = contexto.recursos.documento(detalleDe(id));
               detalle && objetoDe(*detalle)) {
        leer(*objetoDe(*detalle));
    }
    return antes;
}

// After a change of status or a message of the team: a conversation no longer waiting leaves
// the banner and the counters, and one answered or opened counts as seen.
void alCambiar(ContextoDemo& contexto, const std::string& id, const Antes& antes,
               const std::string& estado, bool visto) {
    // Only the step out of waiting counts. A conversation that was not waiting before has already
    // left the banner, and a second change would otherwise take one off the counter twice.
    if (antes.esperaba && estado != "esperando") {
        quitarDeLaEspera(contexto, id);
        restarEnCanales(contexto, antes.canal, "esperando");
    }
    // Depends on the earlier flag for the same reason. The caller sets the item's own "noVisto";
    // here only the counter follows.
    if (antes.noVisto && visto) {
        restarEnCanales(contexto, antes.canal, "sinVer");
    }
}

// The reason the channel refuses free text now, when the conversation's window is marked shut:
// WhatsApp's 24 hours, or the 7 days of Facebook and Instagram unless a person may still
// answer.
std::optional<std::string> fueraDeVentana(const Json& detalle) {
    // Only an explicit false shuts the window: a detail without the field, or with something else
    // in it, lets the message through.
    const auto ventana = detalle.find("ventanaAbierta");
    if (ventana == detalle.end() || !ventana->is_boolean() || ventana->get<bool>()) {
        return std::nullopt;
    }
    const std::string canal = texto(detalle, "channel");
    if (canal == "whatsapp") {
        return kFueraDe24Horas;
    }
    if (canal == "facebook" || canal == "instagram") {
        // A missing or unreadable date is not valid and so falls through to the refusal. The
        // comparison is between instants, so an offset in the stored text does no harm.
        const QDateTime hasta = QDateTime::fromString(
            QString::fromStdString(texto(detalle, "personaHasta")), Qt::ISODateWithMs);
        if (hasta.isValid() && hasta > QDateTime::currentDateTimeUtc()) {
            return std::nullopt;
        }
        return kFueraDe7Dias;
    }
    // For the remaining channels no limit applies, even when the window is marked shut.
    return std::nullopt;
}

// A message of the team joins the thread (once per id) and the conversation turns to the one
// who wrote it; the list item follows. `conVentana`: refused outside the channel's window.
RespuestaDemo mandar(const PeticionDemo& peticion, ContextoDemo& contexto, Json mensaje,
                     bool conVentana, bool tomar) {
    const std::string& id = peticion.partes.at(0);
    // A copy that serves only the checks. The changes below read the documents afresh through
    // cambiarDetalle and cambiarEnLaLista, so this one goes stale and must not be saved.
    std::optional<Json> documento = contexto.recursos.documento(detalleDe(id));
    const Json* detalle = documento ? objetoDe(*documento) : nullptr;
    if (!detalle) {
        return sinConversacion();
    }
    if (conVentana) {
        if (auto motivo = fueraDeVentana(*detalle)) {
            return respuestaDeError(400, *motivo);
        }
    }
    // A client that sends the same id again gets the stored message with 200, and neither thread,
    // count nor assignment changes. mensajeDelEquipo fills in an empty id, so thread entries
    // without one never match.
    const std::string mensajeId = texto(mensaje, "id");
    if (const auto mensajes = detalle->find("messages");
        mensajes != detalle->end() && mensajes->is_array()) {
        for (const Json& otro : *mensajes) {
            if (otro.is_object() && texto(otro, "id") == mensajeId) {
                return respuestaJson(200, {{"data", otro}});
            }
        }
    }
    // Taken before the two writes below, which overwrite the status it has to remember.
    const std::optional<Antes> antes = antesDe(contexto, id);
    // Shared by detail and list item so that both show the same status and owner. With `tomar`
    // false, as for the greeting, both keep theirs.
    const auto asignar = [&](Json& conversacion) {
        if (!tomar) {
            return;
        }
        conversacion["status"] = "human";
        conversacion["waitingSince"] = nullptr;
        conversacion["assignedTo"] = peticion.cuentaId;
        conversacion["assignedToName"] = peticion.cuentaNombre;
    };
    cambiarDetalle(contexto, id, [&](Json& conversacion) {
        asignar(conversacion);
        // push_back needs an array, so a detail without a thread, or with something else in its
        // place, gets an empty one first.
        if (!conversacion.contains("messages") || !conversacion["messages"].is_array()) {
            conversacion["messages"] = Json::array();
        }
        conversacion["messages"].push_back(mensaje);
    });
    cambiarEnLaLista(contexto, id, [&](Json& item) {
        asignar(item);
        // The message must carry "content" and "createdAt", as those of mensajeDelEquipo do; the
        // item's preview and time come from there.
        item["lastMessage"] = mensaje["content"];
        item["lastMessageAt"] = mensaje["createdAt"];
        item["noVisto"] = false;
        // Raised only where the item has the count, from 4 to 5 for example; it is not added to
        // items without it.
        if (item.contains("messageCount") && item["messageCount"].is_number_integer()) {
            item["messageCount"] = item["messageCount"].get<int>() + 1;
        }
    });
    if (antes && tomar) {
        alCambiar(contexto, id, *antes, "human", true);
    }
    return respuestaJson(200, {{"data", mensaje}});
}

// An id from the client is kept, since mandar recognises a repeated message by it. "createdAt"
// comes from the server's clock, while `cuando`, the client's own time, goes unparsed into
// "escritoAt" and is left out when empty.
Json mensajeDelEquipo(ContextoDemo& contexto, const std::string& id, const std::string& contenido,
                      const std::string& cuando) {
    Json mensaje = {{"id", id.empty() ? nuevoId() : id},
                    {"role", "agent"},
                    {"content", contenido},
                    {"createdAt", contexto.recursos.ahora()}};
    if (!cuando.empty()) {
        mensaje["escritoAt"] = cuando;
    }
    return mensaje;
}

RespuestaDemo responder(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const Json& cuerpo = peticion.json;
    // "id" and "cuando" may be absent, but if sent they must be strings: a null there is refused
    // with 400 rather than taken as absent.
    if (!cuerpo.is_object() || !cuerpo.contains("text") || !cuerpo["text"].is_string() ||
        (cuerpo.contains("id") && !cuerpo["id"].is_string()) ||
        (cuerpo.contains("cuando") && !cuerpo["cuando"].is_string())) {
        return respuestaDeError(400, "La respuesta necesita un texto.");
    }
    // A text of nothing but blanks, such as " \n", is refused. Otherwise it goes into the thread
    // untrimmed.
    if (cuerpo["text"].get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos) {
        return respuestaDeError(400, "La respuesta necesita un texto.");
    }
    // The first true enforces the channel's window, the second turns the conversation over to the
    // sender.
    return mandar(peticion, contexto,
                  mensajeDelEquipo(contexto, texto(cuerpo, "id"), texto(cuerpo, "text"),
                                   texto(cuerpo, "cuando")),
                  true, true);
}

// A name that stands as one segment of a path.
std::string nombreSeguro(std::string nombre) {
    // Replaces separators, characters with a meaning in URLs and control characters: "a/b?.pdf"
    // becomes "a_b_.pdf". The cast matters where char is signed: the bytes of an accented letter
    // in UTF-8 would be negative there and pass for control characters.
    for (char& c : nombre) {
        if (c == '/' || c == '\\' || c == '?' || c == '#' || c == '%' ||
            static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    // An empty segment would vanish from the path, and "." or ".." would point to another folder.
    if (nombre.empty() || nombre == "." || nombre == "..") {
        return "archivo";
    }
    return nombre;
}

// "video/mp4" gives "video", "image/png" gives "imagen" and "application/pdf" gives "documento",
// which also takes an empty or unknown type. The slash is part of the test, so a type that merely
// begins with the same letters does not match.
std::string tipoDeArchivo(const std::string& mime) {
    for (const char* tipo : {"audio", "video"}) {
        if (mime.starts_with(std::string(tipo) + '/')) {
            return tipo;
        }
    }
    return mime.starts_with("image/") ? "imagen" : "documento";
}

// The file's bytes stay in memory at a plain path under "/archivos/", where the panel fetches
// them without its session.
RespuestaDemo enviarArchivo(const PeticionDemo& peticion, ContextoDemo& contexto) {
    // The body is the file itself, so name, id, text and time come as query parameters.
    const std::string nombre = peticion.parametro("filename");
    if (nombre.empty() || peticion.cuerpo.empty()) {
        return respuestaDeError(400, "Falta el archivo o su nombre.");
    }
    // Settled here and not left to mensajeDelEquipo, because the file's path and the attachment's
    // id need the same value as the message.
    const std::string id = peticion.parametro("id").empty() ? nuevoId() : peticion.parametro("id");
    if (!contexto.recursos.documento(detalleDe(peticion.partes.at(0)))) {
        return sinConversacion();
    }
    // Drops the parameters, so "audio/ogg; codecs=opus" becomes "audio/ogg". Without a semicolon
    // `find` gives npos and the whole type stays.
    std::string mime = peticion.tipo.substr(0, peticion.tipo.find(';'));
    // Neither an absent type nor the generic one says what the file is, so the name's extension
    // decides.
    if (mime.empty() || mime == "application/octet-stream") {
        mime = DatosDemo::tipoPorExtension(nombre);
        mime = mime.substr(0, mime.find(';'));
    }
    // The message id as a folder keeps two files of the same name in different messages apart.
    const std::string ruta = "/archivos/enviados/" + nombreSeguro(id) + '/' + nombreSeguro(nombre);
    const std::string escrito = peticion.parametro("texto");
    // Without a text the file's name becomes the content, so the list's preview of the last
    // message is not blank.
    Json mensaje = mensajeDelEquipo(contexto, id, escrito.empty() ? "📎 " + nombre : escrito,
                                    peticion.parametro("cuando"));
    // "nombre" keeps the name as sent, while "url" holds the cleaned one. With voz=1 the type is
    // "audio" whatever the MIME type says.
    mensaje["archivo"] = {
        {"id", "a-" + id},
        {"tipo", peticion.parametro("voz") == "1" ? "audio" : tipoDeArchivo(mime)},
        {"mime", mime},
        {"nombre", nombre},
        {"tamano", peticion.cuerpo.size()},
        {"disponible", true},
        {"enLinea", true},
        {"url", ruta}};
    RespuestaDemo respuesta = mandar(peticion, contexto, mensaje, true, true);
    // The bytes are kept only once mandar has accepted the message, so a refusal for the window
    // leaves no file behind. A repeated id also answers 200 and simply stores its bytes again.
    if (respuesta.status == 200) {
        contexto.datos.guardar(ruta, peticion.cuerpo);
    }
    return respuesta;
}

// The greeting template, sent whatever the window: it is what opens it again.
RespuestaDemo saludar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    // Stands in the sentence when the settings are absent or their "businessName" is missing or
    // empty.
    std::string negocio = "el consultorio";
    if (auto ajustes = contexto.recursos.documento(kAjustes); ajustes && objetoDe(*ajustes)) {
        if (const std::string nombre = texto(*objetoDe(*ajustes), "businessName");
            !nombre.empty()) {
            negocio = nombre;
        }
    }
    const std::string saludo =
        "Hola, te escribimos de " + negocio + ". ¿Podemos ayudarte con algo más?";
    // No id is passed, so each call gets a new one and adds another greeting. The two false values
    // skip the window check and leave status and assignment as they were.
    return mandar(peticion, contexto, mensajeDelEquipo(contexto, {}, saludo, {}), false, false);
}

// Status and assignment changes, in the list and the detail alike.
RespuestaDemo cambiarCampos(const PeticionDemo& peticion, ContextoDemo& contexto,
                            const Json& campos) {
    const std::string& id = peticion.partes.at(0);
    const std::optional<Antes> antes = antesDe(contexto, id);
    if (!antes) {
        return sinConversacion();
    }
    // Each key in `campos` is overwritten or added, a null is stored as null, and keys not named
    // keep their value.
    cambiarConversacion(contexto, id, [&](Json& conversacion) {
        for (const auto& [clave, valor] : campos.items()) {
            conversacion[clave] = valor;
        }
    });
    // Without a status in `campos` the old one still holds, so releasing a waiting conversation
    // yields "esperando" and it stays in the banner. An empty string is enough for other states,
    // as alCambiar only compares with "esperando".
    const std::string estado =
        campos.contains("status") ? texto(campos, "status") : (antes->esperaba ? "esperando" : "");
    // The false means that a change of status or owner does not by itself count as having seen the
    // conversation.
    alCambiar(contexto, id, *antes, estado, false);
    // Read again after the write so that the answer carries the new values. A conversation that is
    // only in the list answers with just the changed fields.
    std::optional<Json> detalle = contexto.recursos.documento(detalleDe(id));
    Json* datos = detalle ? objetoDe(*detalle) : nullptr;
    Json respuesta = datos ? *datos : campos;
    // The thread can be long and has not changed, so the answer omits it; the stored detail keeps
    // it, as only the copy is cut.
    respuesta.erase("messages");
    return respuestaJson(200, {{"data", respuesta}});
}

RespuestaDemo tomar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return cambiarCampos(peticion, contexto,
                         {{"status", "human"},
                          {"waitingSince", nullptr},
                          {"assignedTo", peticion.cuentaId},
                          {"assignedToName", peticion.cuentaNombre}});
}

// Sends no status, so a conversation in human hands stays "human" without an owner, and a waiting
// one goes on waiting.
RespuestaDemo soltar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return cambiarCampos(peticion, contexto,
                         {{"assignedTo", nullptr}, {"assignedToName", nullptr}});
}

// The thread stays: only the fields sent change, and a conversation that stops waiting has no
// waiting time.
RespuestaDemo cambiarEstado(const PeticionDemo& peticion, ContextoDemo& contexto) {
    if (!peticion.json.is_object() ||
        (peticion.json.contains("status") && !peticion.json["status"].is_string())) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    Json campos = peticion.json;
    // The id comes from the path. Writing one from the body could leave the item and the detail
    // under an id that no longer matches their key.
    campos.erase("id");
    // Set after copying the body, so it also overrides a "waitingSince" sent along with the new
    // status.
    if (campos.contains("status") && campos["status"] != "esperando") {
        campos["waitingSince"] = nullptr;
    }
    return cambiarCampos(peticion, contexto, campos);
}

RespuestaDemo marcarVisto(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const std::string& id = peticion.partes.at(0);
    const std::optional<Antes> antes = antesDe(contexto, id);
    if (!antes) {
        return sinConversacion();
    }
    // Only the list's item is written; the detail, and with it the conversation's version, stays
    // the same.
    cambiarEnLaLista(contexto, id, [](Json& item) { item["noVisto"] = false; });
    // Passing the old state back keeps the waiting side untouched, so only "sinVer" can go down.
    // Once the item reads false, a repeated call lowers nothing.
    alCambiar(contexto, id, *antes, antes->esperaba ? "esperando" : "", true);
    return respuestaJson(200, {{"data", {{"id", id}, {"noVisto", false}}}});
}

// Each conversation's version: it changes whenever its detail does.
std::string versionDe(ContextoDemo& contexto, const std::string& id, const Json& item) {
    // Hashes the serialised detail, or the list's item when there is no detail. Compare versions
    // only for equality: std::hash promises the same result for the same text only within one run
    // of the program.
    const auto detalle = contexto.recursos.documento(detalleDe(id));
    const std::size_t huella = std::hash<std::string>{}(detalle ? detalle->dump() : item.dump());
    std::ostringstream texto;
    // Padded to 16 digits, so a hash of 255 reads 00000000000000ff. The local stream hides the
    // function `texto` inside this function.
    texto << std::hex << std::setw(16) << std::setfill('0') << huella;
    return texto.str();
}

// The list by page, and with "todos=1" every conversation of every page with its version.
RespuestaDemo listar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    if (peticion.parametro("todos") == "1") {
        Json versiones = Json::array();
        for (const std::string& pagina : paginas(contexto)) {
            std::optional<Json> documento = contexto.recursos.documento(pagina);
            Json* items = documento ? itemsDe(*documento) : nullptr;
            // Both branches give a temporary, a copy of the items or an empty array, which the
            // range-for keeps alive for the whole loop. Entries without a string id are skipped.
            for (const Json& item : items ? *items : Json::array()) {
                if (const std::string id = texto(item, "id"); !id.empty()) {
                    versiones.push_back({{"id", id}, {"version", versionDe(contexto, id, item)}});
                }
            }
        }
        return respuestaJson(200, {{"data", versiones}});
    }
    const std::string pagina = peticion.parametro("page");
    // The value becomes part of a document's key, so only digits are accepted. Page "1" is the
    // plain list, and a missing, non-numeric or unknown page falls back to it too.
    const bool numero = !pagina.empty() && std::all_of(pagina.begin(), pagina.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (numero && pagina != "1") {
        if (auto otra = contexto.recursos.documento(kLista + "@page=" + pagina)) {
            return respuestaJson(200, *otra);
        }
    }
    const auto documento = contexto.recursos.documento(kLista);
    return documento ? respuestaJson(200, *documento) : sinConversacion();
}

// The offline copies: the detail of each id asked for that has one, with its version.
RespuestaDemo copias(const PeticionDemo& peticion, ContextoDemo& contexto) {
    Json lista = Json::array();
    std::istringstream ids(peticion.parametro("ids"));
    for (std::string id; std::getline(ids, id, ',');) {
        // "a,,b" splits into "a", "" and "b", and the empty one is skipped. The ids come straight
        // from the query and end up in a key, so each must pass rutaSegura first.
        if (id.empty() || !DatosDemo::rutaSegura(detalleDe(id))) {
            continue;
        }
        std::optional<Json> detalle = contexto.recursos.documento(detalleDe(id));
        // An id without a detail is left out silently, so the answer may hold fewer copies than
        // ids; match them by id, not by position.
        if (Json* datos = detalle ? objetoDe(*detalle) : nullptr) {
            // Uses the same versionDe as `listar`, so the two versions can be compared. The empty
            // item is only its fallback, not needed here since the detail has just been read.
            lista.push_back({{"conversacion", *datos}, {"version", versionDe(contexto, id, {})}});
        }
    }
    return respuestaJson(200, {{"data", {{"copias", lista}}}});
}

// A call read by its id from the calls under way; the folder's own files ("activas",
// "ajustes") answer as they are.
RespuestaDemo llamada(const PeticionDemo& peticion, ContextoDemo& contexto) {
    if (auto propio = contexto.recursos.documento(peticion.ruta)) {
        return respuestaJson(200, *propio);
    }
    if (auto item = contexto.recursos.elemento(kLlamadas, peticion.partes.at(0))) {
        return respuestaJson(200, {{"data", *item}});
    }
    return respuestaDeError(404, "La llamada no existe.");
}

// The states in which a call can still be answered or refused; `colgar` adds "en_curso" to them.
bool suena(const std::string& estado) {
    return estado == "sonando" || estado == "conectando";
}

// A call's new state, from the states it may come from.
RespuestaDemo actuarSobreLlamada(const PeticionDemo& peticion, ContextoDemo& contexto,
                                 const std::function<bool(const std::string&)>& puede,
                                 const std::function<void(Json&)>& cambio) {
    const auto llamada = contexto.recursos.elemento(kLlamadas, peticion.partes.at(0));
    if (!llamada) {
        return respuestaDeError(404, "La llamada no existe.");
    }
    // Checked before anything is written, so a refused action leaves the call as it was. Answering
    // twice shows it: the second time the state is "en_curso", `suena` says no and the reply is
    // 409.
    if (!puede(texto(*llamada, "estado"))) {
        return respuestaDeError(409, "La llamada ya no está en ese punto.");
    }
    // Filled inside the callback, after `cambio`, so that the answer shows the call as changed and
    // not the copy read above.
    Json cambiada;
    contexto.recursos.cambiarElemento(kLlamadas, peticion.partes.at(0), [&](Json& item) {
        cambio(item);
        cambiada = item;
    });
    return respuestaJson(200, {{"data", cambiada}});
}

RespuestaDemo contestar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    // The session description must be present as a string, but its content plays no part in what
    // follows.
    if (!peticion.json.is_object() || !peticion.json.contains("sdp") ||
        !peticion.json["sdp"].is_string()) {
        return respuestaDeError(400, "Falta la descripción de la sesión.");
    }
    return actuarSobreLlamada(peticion, contexto, suena, [&](Json& item) {
        item["estado"] = "en_curso";
        item["atendidaPor"] = peticion.cuentaNombre;
        item["esMia"] = true;
    });
}

RespuestaDemo rechazar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return actuarSobreLlamada(peticion, contexto, suena,
                              [](Json& item) { item["estado"] = "rechazada"; });
}

// Ends a call that is ringing as well as one in progress; one already "terminada" or "rechazada"
// gets 409.
RespuestaDemo colgar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return actuarSobreLlamada(
        peticion, contexto,
        [](const std::string& estado) { return suena(estado) || estado == "en_curso"; },
        [](Json& item) { item["estado"] = "terminada"; });
}

qint64 milisegundosDe(const std::string& iso) {
    return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

// A test notice, to every device of the account; it shows on the next poll.
RespuestaDemo probarAvisos(const PeticionDemo&, ContextoDemo& contexto) {
    std::optional<Json> documento = contexto.recursos.documento(kAvisos);
    // A missing or malformed document is replaced by an empty one, so the objetoDe below cannot
    // return null.
    if (!documento || !objetoDe(*documento)) {
        documento = Json{{"data", {{"ultimo", 0}, {"avisos", Json::array()}}}};
    }
    Json& datos = *objetoDe(*documento);
    if (!datos.contains("avisos") || !datos["avisos"].is_array()) {
        datos["avisos"] = Json::array();
    }
    const qint64 ahora = milisegundosDe(contexto.recursos.ahora());
    const qint64 anterior = datos.contains("ultimo") && datos["ultimo"].is_number_integer()
                                ? datos["ultimo"].get<qint64>()
                                : 0;
    // Marks must rise strictly, because avisosRecientes drops whatever is not above the poll's
    // last mark. With the clock at 1000 and "ultimo" also at 1000 the notice gets 1001; with an
    // equal mark, a device that had already polled would miss it.
    const qint64 marca = std::max(ahora, anterior + 1);
    const Json aviso = {{"titulo", "Aviso de prueba"},
                        {"cuerpo", "Si ves esto, los avisos te llegan."},
                        {"etiqueta", "prueba"},
                        {"en", marca}};
    datos["avisos"].push_back(aviso);
    datos["ultimo"] = marca;
    contexto.recursos.guardar(kAvisos, *documento);
    return respuestaJson(200, {{"data", {{"enviado", true}}}});
}

// The notices after the poll's last mark ("desde"); without one, all of them.
RespuestaDemo avisosRecientes(const PeticionDemo& peticion, ContextoDemo& contexto) {
    std::optional<Json> documento = contexto.recursos.documento(kAvisos);
    Json* datos = documento ? objetoDe(*documento) : nullptr;
    if (!datos) {
        return respuestaJson(200, {{"data", {{"ultimo", 0}, {"avisos", Json::array()}}}});
    }
    const std::string desde = peticion.parametro("desde");
    // Anything but plain digits counts as no mark, and the answer then holds the whole list.
    const bool conDesde = !desde.empty() && std::all_of(desde.begin(), desde.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (conDesde && datos->contains("avisos") && (*datos)["avisos"].is_array()) {
        const qint64 marca = std::stoll(desde);
        Json& avisos = (*datos)["avisos"];
        // Removes from this copy only and does not save it, so other devices with an older mark
        // still get their notices. Entries without an integer "en" cannot be placed in time and go
        // too.
        avisos.erase(std::remove_if(avisos.begin(), avisos.end(),
                                    [&](const Json& aviso) {
                                        return !aviso.is_object() || !aviso.contains("en") ||
                                               !aviso["en"].is_number_integer() ||
                                               aviso["en"].get<qint64>() <= marca;
                                    }),
                     avisos.end());
    }
    // "ultimo" goes out unfiltered, even when no notice is left, and gives the client the mark for
    // its next poll.
    return respuestaJson(200, *documento);
}

// The part of a path that meets "{}" is what the handlers read as partes.at(0), so a row whose
// handler uses it must have the placeholder. The pattern for a single call also fits "activas",
// which is why `llamada` looks for a document at the path itself first.
std::vector<FilaDeAccion> filas() {
    return {
        {"GET", "/api/admin/conversations",
         "the list by page; with todos=1 every conversation's id and version", listar},
        {"GET", "/api/admin/conversations/copias",
         "the details of the ids asked for, with their versions, for the offline copy", copias},
        {"POST", "/api/admin/conversations/{}/reply",
         "the team's message joins the thread; the conversation turns human, assigned to the "
         "sender; 400 outside the channel's window",
         responder},
        {"POST", "/api/admin/conversations/{}/archivos",
         "as reply, with the file kept and served under /archivos/enviados/", enviarArchivo},
        {"POST", "/api/admin/conversations/{}/saludo",
         "the greeting template joins the thread, whatever the window", saludar},
        {"POST", "/api/admin/conversations/{}/tomar", "assigned to the user, human, not waiting",
         tomar},
        {"POST", "/api/admin/conversations/{}/soltar", "no longer assigned", soltar},
        {"PATCH", "/api/admin/conversations/{}",
         "the fields sent change in the list and the detail; the thread stays", cambiarEstado},
        {"POST", "/api/admin/conversations/{}/visto", "seen: off the unseen counters", marcarVisto},
        {"GET", "/api/admin/llamadas/{}", "a call of llamadas/activas by its id", llamada},
        {"POST", "/api/admin/llamadas/{}/contestar", "answered here: en_curso", contestar},
        {"POST", "/api/admin/llamadas/{}/rechazar", "refused while ringing", rechazar},
        {"POST", "/api/admin/llamadas/{}/colgar", "ended", colgar},
        {"POST", "/api/admin/push/probar", "a test notice joins push/recientes", probarAvisos},
        {"GET", "/api/admin/push/recientes", "the notices after `desde`", avisosRecientes},
    };
}

}  // namespace
}  // namespace conversaciones_demo

// Stands outside the unnamed namespace because it is what other files link against; the handlers
// are reachable only through the rows it returns.
std::vector<FilaDeAccion> accionesDeConversaciones() {
    return conversaciones_demo::filas();
}
