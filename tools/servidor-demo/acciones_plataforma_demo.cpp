/*
 * Answers the platform operator's requests on prices, AI caps, businesses and incidents by editing
 * stored JSON documents. The table at the end ties a method and path pattern to a handler, which
 * takes its arguments from the path pieces in partes and from the JSON body. A write loads a
 * document into a local copy, checks and edits the copy, and hands it to guardar only once it is
 * accepted, so a refused request leaves that document as it was. Documents are kept under the
 * paths that clients read, which is how a change shows on the next read. The helpers cambiarLista
 * and cambiarNegocio hold this load, edit and store sequence for most handlers.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

// The platform's own resources. A named namespace of its own: the demo's files are compiled
// together.
namespace acciones_plataforma {
namespace {

using Json = nlohmann::ordered_json;

// Keys of the stored documents. Under "data", the price, custom price, AI and incident documents
// hold an object of named lists, while the tenants and supervisors documents hold the list itself;
// cambiarLista works only with the first shape. The routes in the table at the end spell these
// paths out again, so a path has to change in both places.
constexpr const char* kPrecios = "/api/admin/precios";
constexpr const char* kPersonalizados = "/api/admin/precios/personalizados";
constexpr const char* kIA = "/api/admin/precios/ia";
constexpr const char* kNegocios = "/api/admin/tenants";
constexpr const char* kSupervisores = "/api/admin/supervisores";
constexpr const char* kIncidencias = "/api/admin/plataforma/incidencias";

RespuestaDemo hecho() {
    return respuestaJson(200, {{"message", "Guardado."}});
}

// The body's `clave` when it is a whole number of at least 0, or null when `nulo` allows it;
// none for anything else.
std::optional<Json> cantidadDe(const PeticionDemo& p, const char* clave, bool nulo) {
    // The key is tested before it is read, because operator[] on a const Json requires the key to
    // exist.
    if (!p.json.is_object() || !p.json.contains(clave)) {
        return std::nullopt;
    }
    const Json& valor = p.json[clave];
    // An accepted null comes back as an optional that holds a null Json, which is not the same as
    // an empty optional: the first means "remove the value", the second "refuse the request". With
    // nulo false, 0 and 725 pass, while -1, 7.5, "7" and null do not.
    if ((valor.is_null() && nulo) || (valor.is_number_integer() && valor.get<long long>() >= 0)) {
        return valor;
    }
    return std::nullopt;
}

// The list `lista` of the object document at `ruta`, changed by `cambio` and stored when it
// answers true.
bool cambiarLista(ContextoDemo& c, const char* ruta, const char* lista,
                  const std::function<bool(Json&)>& cambio) {
    // This is a copy of the document. The non-const operator[] below may add missing keys to it,
    // which does no harm because the copy is dropped unless it reaches guardar.
    std::optional<Json> documento = c.recursos.documento(ruta);
    if (!documento || !documento->is_object() || !(*documento)["data"].is_object() ||
        !(*documento)["data"][lista].is_array() || !cambio((*documento)["data"][lista])) {
        // One false covers a missing document, an unexpected shape and a refusal by cambio. The
        // conditions run left to right, so cambio is called only with a real array.
        return false;
    }
    c.recursos.guardar(ruta, *documento);
    return true;
}

// The item of `items` whose `clave` is `valor`; null when none.
Json* itemCon(Json& items, const char* clave, const std::string& valor) {
    // The pointer returned leads into items itself, so writing through it changes the list. It
    // stays good only until items is added to or erased from.
    const auto it = std::find_if(items.begin(), items.end(), [&](const Json& item) {
        return item.is_object() && item.value(clave, "") == valor;
    });
    return it == items.end() ? nullptr : &*it;
}

// Sets one field of an item that is already in a list of the price document. It never adds an
// item: an unknown key makes the callback answer false, so nothing is stored and the client gets a
// 404.
RespuestaDemo cambiarEnLaLista(ContextoDemo& c, const char* lista, const char* clave,
                               const std::string& valor, const char* campo, const Json& nuevo) {
    const bool cambiado = cambiarLista(c, kPrecios, lista, [&](Json& items) {
        Json* item = itemCon(items, clave, valor);
        if (item) {
            (*item)[campo] = nuevo;
        }
        return item != nullptr;
    });
    return cambiado ? hecho() : respuestaDeError(404, "Ese precio no existe.");
}

// The body is checked before the item is looked up, so a bad amount answers 400 even for an
// unknown key. Null is refused here, since an item of the normal list must keep a price; only
// custom prices can be taken back.
RespuestaDemo guardarPrecio(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> cents = cantidadDe(p, "cents", false);
    if (!cents) {
        return respuestaDeError(400, "El precio debe ser un número entero de centavos.");
    }
    return cambiarEnLaLista(c, "precios", "key", p.partes[0], "cents", *cents);
}

// Works as guardarPrecio does, but on the tarifas list, whose items are found by category and
// priced in millionths of a dollar: 12345 micros is 0.012345 dollars.
RespuestaDemo guardarTarifa(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> micros = cantidadDe(p, "micros", false);
    if (!micros) {
        return respuestaDeError(400, "La tarifa debe ser un número entero de micro-dólares.");
    }
    return cambiarEnLaLista(c, "tarifas", "category", p.partes[0], "micros", *micros);
}

// The same three sizes are listed again in the tamano row of the table below. A new size must go
// in both, or a business could be given a size that cannot have its own prices or cap.
bool tamanoConocido(const std::string& tamano) {
    return tamano == "pequena" || tamano == "mediana" || tamano == "grande";
}

// Stores at most one custom price for each pair of size and item. A null amount removes the entry,
// which leaves the normal price to apply.
RespuestaDemo guardarPersonalizado(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& tamano = p.partes[0];
    const std::string& clave = p.partes[1];
    const std::optional<Json> cents = cantidadDe(p, "cents", true);
    if (!cents || !tamanoConocido(tamano)) {
        return respuestaDeError(400, "El precio debe ser un número entero de centavos, o nada.");
    }
    const bool cambiado = cambiarLista(c, kPersonalizados, "precios", [&](Json& items) {
        // Both fields must match: the same item may have a price for another size, and the same
        // size may have prices for other items.
        const auto propio = [&](const Json& item) {
            return item.value("tamano", "") == tamano && item.value("key", "") == clave;
        };
        // The old entry is removed first in both cases, so saving a price twice replaces it and
        // does not leave a duplicate.
        items.erase(std::remove_if(items.begin(), items.end(), propio), items.end());
        if (!cents->is_null()) {
            items.push_back({{"tamano", tamano}, {"key", clave}, {"cents", *cents}});
        }
        // Taking back a price that was never set also counts as done. The 404 below therefore
        // means that the list itself is missing.
        return true;
    });
    return cambiado ? hecho() : respuestaDeError(404, "No hay precios personalizados.");
}

// The cap of a size, and of every company of that size in this month's use.
RespuestaDemo guardarTopeIA(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& tamano = p.partes[0];
    const std::optional<Json> micros = cantidadDe(p, "micros", true);
    if (!micros || !tamanoConocido(tamano)) {
        return respuestaDeError(400, "El tope debe ser un número entero de micro-dólares, o nada.");
    }
    // The AI document's companies are matched by name, so the names of this size are gathered from
    // the tenants document first. They are copied as strings because negocios ends with the if
    // below.
    std::vector<std::string> delTamano;
    if (std::optional<Json> negocios = c.recursos.documento(kNegocios);
        negocios && (*negocios)["data"].is_array()) {
        for (const Json& negocio : (*negocios)["data"]) {
            if (negocio.is_object() && negocio.value("tamano", "") == tamano) {
                delTamano.push_back(negocio.value("name", ""));
            }
        }
    }
    // A size without a row gets one. A null cap is written into the row and the row stays, so the
    // size still shows in the list, with no cap.
    const bool topes = cambiarLista(c, kIA, "topes", [&](Json& items) {
        Json* tope = itemCon(items, "tamano", tamano);
        if (tope) {
            (*tope)["micros"] = *micros;
        } else {
            items.push_back({{"tamano", tamano}, {"micros", *micros}});
        }
        return true;
    });
    // This second pass loads the document again and so builds on the caps stored just above. Its
    // result is ignored: the answer depends on the topes list alone. For example, a cap of 3000000
    // for mediana is copied to topeMicros of each company whose name was gathered.
    cambiarLista(c, kIA, "empresas", [&](Json& empresas) {
        for (Json& empresa : empresas) {
            if (std::find(delTamano.begin(), delTamano.end(), empresa.value("nombre", "")) !=
                delTamano.end()) {
                empresa["topeMicros"] = *micros;
            }
        }
        return true;
    });
    return topes ? hecho() : respuestaDeError(404, "No hay topes de IA.");
}

// The business `id` of the tenant list, changed by `cambio` (which answers false for a body it
// does not take) and stored.
RespuestaDemo cambiarNegocio(ContextoDemo& c, const std::string& id,
                             const std::function<bool(Json&)>& cambio, const char* siNoToma) {
    // The business is looked up before the body is judged, so an unknown id answers 404 whatever
    // the body holds.
    std::optional<Json> negocios = c.recursos.documento(kNegocios);
    if (!negocios || !negocios->is_object() || !(*negocios)["data"].is_array()) {
        return respuestaDeError(404, "Ese cliente no existe.");
    }
    Json* negocio = itemCon((*negocios)["data"], "id", id);
    if (!negocio) {
        return respuestaDeError(404, "Ese cliente no existe.");
    }
    // The callback edits the item inside the local copy. When it answers false the whole copy is
    // dropped, so it may refuse even after it has changed some fields.
    if (!cambio(*negocio)) {
        return respuestaDeError(400, siNoToma);
    }
    c.recursos.guardar(kNegocios, *negocios);
    return hecho();
}

// A setting of one business whose body key `clave` holds one of `valores` (any text when
// empty), written to `campo`.
AccionDemo ponerTexto(const char* clave, const char* campo, std::vector<std::string> valores,
                      const char* siNoToma) {
    // The returned action runs long after this function has ended, so it captures by value:
    // valores is copied, and the char pointers must point to text that lives on, as the literals
    // in the table do. The inner lambda may capture by reference because cambiarNegocio calls it
    // before returning.
    return [=](const PeticionDemo& p, ContextoDemo& c) {
        return cambiarNegocio(
            c, p.partes[0],
            [&](Json& negocio) {
                if (!p.json.is_object() || !p.json[clave].is_string()) {
                    return false;
                }
                const std::string valor = p.json[clave].get<std::string>();
                // The comparison is exact, so case and accents count. The body key and the stored
                // field may differ: the payment mode arrives as mode and is written to
                // billingMode.
                if (!valores.empty() &&
                    std::find(valores.begin(), valores.end(), valor) == valores.end()) {
                    return false;
                }
                negocio[campo] = valor;
                return true;
            },
            siNoToma);
    };
}

// Builds the action for an on/off field of a business. The new state always comes in the body key
// activa, whatever the stored field is called, and must be a JSON boolean: 0, 1 or "true" is
// refused with a 400.
AccionDemo ponerInterruptor(const char* campo) {
    return [=](const PeticionDemo& p, ContextoDemo& c) {
        return cambiarNegocio(
            c, p.partes[0],
            [&](Json& negocio) {
                if (!p.json.is_object() || !p.json["activa"].is_boolean()) {
                    return false;
                }
                negocio[campo] = p.json["activa"];
                return true;
            },
            "Falta activa, verdadero o falso.");
    };
}

// The first path piece is the business and the second the channel; the body says only whether it
// is to be unlocked.
RespuestaDemo desbloquearCanal(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& canal = p.partes[1];
    return cambiarNegocio(
        c, p.partes[0],
        [&](Json& negocio) {
            if (!p.json.is_object() || !p.json["unlocked"].is_boolean()) {
                return false;
            }
            // A field that does not hold a list, such as null, is treated as an empty one, so the
            // first unlock creates it.
            Json lista = negocio["unlockedChannels"].is_array() ? negocio["unlockedChannels"]
                                                                : Json::array();
            // The channel is removed before it may be added back, so unlocking it twice leaves one
            // entry, and locking one that was not unlocked changes nothing and still succeeds.
            lista.erase(std::remove(lista.begin(), lista.end(), Json(canal)), lista.end());
            if (p.json["unlocked"].get<bool>()) {
                lista.push_back(canal);
            }
            negocio["unlockedChannels"] = lista;
            return true;
        },
        "Falta unlocked, verdadero o falso.");
}

long long numeroDe(const Json& negocio, const char* campo) {
    return negocio[campo].is_number_integer() ? negocio[campo].get<long long>() : 0;
}

// The gift counts while it has no end or its end is still ahead; the free seats follow.
RespuestaDemo regalarPlazas(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarNegocio(
        c, p.partes[0],
        [&](Json& negocio) {
            // The until key must be present even when the gift has no end: an explicit null says
            // so, and leaving it out is refused.
            if (!p.json.is_object() || !p.json.contains("until") ||
                !(p.json["until"].is_null() || p.json["until"].is_string())) {
                return false;
            }
            const std::optional<Json> plazas = cantidadDe(p, "seats", false);
            // 200 is still accepted; 201 is refused.
            if (!plazas || plazas->get<long long>() > 200) {
                return false;
            }
            const long long regaladas = plazas->get<long long>();
            negocio["giftedUsers"] = regaladas;
            // A gift of 0 seats takes the gift back, so its end is cleared too, whatever until the
            // body carried.
            negocio["giftUntil"] = regaladas > 0 ? p.json["until"] : Json();
            negocio["giftActive"] = regaladas > 0;
            // One user is left out of the seats in use, and the floor stops a business with no
            // users from counting as -1.
            const long long enUso = std::max(0LL, numeroDe(negocio, "users") - 1);
            // Plan, contracted and gifted seats are added and the seats in use subtracted. With 4
            // plan seats, none contracted, 5 gifted and 3 users, 2 seats are in use and 4 + 0 + 5
            // - 2 = 7 are free. When more seats are used than held, as after a gift is withdrawn,
            // the result stays at 0.
            negocio["freeSeats"] =
                std::max(0LL, numeroDe(negocio, "planUsers") +
                                  numeroDe(negocio, "contractedUsers") + regaladas - enUso);
            return true;
        },
        "Regala un número entero de 0 a 200 plazas, con until en ISO 8601 o null.");
}

RespuestaDemo asignarSupervisor(const PeticionDemo& p, ContextoDemo& c) {
    // Loaded only to check the id and never stored. It is not const because itemCon takes a
    // mutable list.
    std::optional<Json> supervisores = c.recursos.documento(kSupervisores);
    return cambiarNegocio(
        c, p.partes[0],
        [&](Json& negocio) {
            if (!p.json.is_object() || !p.json.contains("supervisorId")) {
                return false;
            }
            const Json& id = p.json["supervisorId"];
            // is_string comes first because get<std::string> throws on any other type. A missing
            // supervisors document makes every id unknown, though null can still be assigned.
            const bool conocido =
                id.is_string() && supervisores && (*supervisores)["data"].is_array() &&
                itemCon((*supervisores)["data"], "id", id.get<std::string>()) != nullptr;
            if (!id.is_null() && !conocido) {
                return false;
            }
            // Null is stored as it is and means that the business has no supervisor.
            negocio["supervisorId"] = id;
            return true;
        },
        "Ese supervisor no existe.");
}

// A new temporary password for an owner of the business, never kept.
std::string claveNueva();

// The owners of each business are in a document of their own, under the path that crearNegocio
// also writes. Nothing is stored here: the new password exists only in the answer.
RespuestaDemo restablecerContrasena(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> duenos =
        c.recursos.documento(std::string(kNegocios) + "/" + p.partes[0] + "/propietarios");
    // dueno will point into this copy, so the copy has to live until the answer is built.
    Json lista = duenos && duenos->is_object() ? (*duenos)["data"] : Json();
    const Json* dueno = nullptr;
    if (lista.is_array() && p.json.is_object() && p.json["userId"].is_string()) {
        dueno = itemCon(lista, "id", p.json["userId"].get<std::string>());
    }
    // An unknown business, a body without a usable userId and an owner of some other business all
    // end here with the same 404.
    if (!dueno) {
        return respuestaDeError(404, "Esa cuenta no es de un propietario de este cliente.");
    }
    return respuestaJson(
        200, {{"data", {{"email", dueno->value("email", "")}, {"password", claveNueva()}}}});
}

std::string claveNueva() {
    // 55 characters, without i, l, o, I, O, 0 and 1, which are easily mistaken for one another
    // when a password is read out or typed.
    static const char kLetras[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string clave;
    for (int i = 0; i < 12; ++i) {
        // sizeof also counts the closing null character, hence the - 1. The bound is exclusive, so
        // the index runs from 0 to 54 and the null is never picked.
        clave += kLetras[QRandomGenerator::system()->bounded(int(sizeof(kLetras) - 1))];
    }
    return clave;
}

// The emptiness test is needed because all_of is true for an empty text. Only ASCII is accepted:
// the bytes of an accented letter in UTF-8 fall outside both ranges. With no slash possible, the
// slug can serve as one piece of a path.
bool slugValido(const std::string& slug) {
    return !slug.empty() && std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// A new business with its owner: it shows in the list from the next read on; the owner's
// password goes only in the answer.
RespuestaDemo crearNegocio(const PeticionDemo& p, ContextoDemo& c) {
    // A value of another type reads as empty text, so the checks below refuse it as if it had been
    // left blank.
    const auto texto = [&](const char* clave) {
        return p.json.is_object() && p.json[clave].is_string() ? p.json[clave].get<std::string>()
                                                               : std::string();
    };
    const std::string nombre = texto("name");
    const std::string correo = texto("contactEmail");
    const std::string slug = texto("slug");
    if (nombre.size() < 2 || correo.find('@') == std::string::npos) {
        return respuestaDeError(422, "Faltan el nombre o el correo del responsable.");
    }
    if (!slugValido(slug)) {
        return respuestaDeError(422, "El identificador lleva solo minúsculas, números y guiones.");
    }
    std::optional<Json> negocios = c.recursos.documento(kNegocios);
    if (!negocios || !negocios->is_object() || !(*negocios)["data"].is_array()) {
        return respuestaDeError(500, "No hay lista de clientes.");
    }
    // The new business uses its slug as its id too, so the slug must be free in both fields: a
    // listed business may have an id that differs from its slug.
    if (itemCon((*negocios)["data"], "slug", slug) || itemCon((*negocios)["data"], "id", slug)) {
        return respuestaDeError(409, "Ya hay un cliente con ese identificador.");
    }
    const std::string perfil = texto("perfil").empty() ? "general" : texto("perfil");
    // The name check above has already ruled out a body that is not an object, which p.json.value
    // for the notes relies on. The business starts on trial, in the smallest size, with its owner
    // as the one user.
    Json negocio = {
        {"id", slug},
        {"name", nombre},
        {"slug", slug},
        {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
        {"contactEmail", correo},
        {"notes", p.json.value("notes", Json())},
        {"isActive", true},
        {"billingMode", "cliente"},
        {"planStatus", "prueba"},
        {"perfil", perfil},
        {"tamano", "pequena"},
        {"faqs", 0},
        {"faqsPending", 0},
        {"conversations", 0},
        {"users", 1},
        {"channels", Json::array()},
        {"unlockedChannels", Json::array()},
        {"planUsers", 4},
        {"conversationsLast7Days", 0},
        {"lastMessageAt", nullptr},
        {"resolutionRate", nullptr},
        {"botMessages", 0},
        {"handedOver", 0}};
    (*negocios)["data"].push_back(negocio);
    c.recursos.guardar(kNegocios, *negocios);
    // Gives the business its owners document, so restablecerContrasena can find the owner. The
    // extra braces make data a list with one owner; for the slug heladeria-polo-sur the owner's id
    // is u-heladeria-polo-sur.
    c.recursos.guardar(std::string(kNegocios) + "/" + slug + "/propietarios",
                       {{"data", {{{"id", "u-" + slug}, {"name", nombre}, {"email", correo}}}}});
    // The password is added to a copy made after both documents were stored, which is what keeps
    // it out of every later read.
    Json respuesta = negocio;
    respuesta["initialPassword"] = claveNueva();
    return respuestaJson(201, {{"data", respuesta}});
}

// The incident `id` of the incidents read, changed by `cambio`.
Json* incidenciaEn(Json& documento, const std::string& id) {
    // The pointer returned leads into documento, so the caller must keep the document alive while
    // using it, and store that same document for a change to last.
    if (!documento.is_object() || !documento["data"].is_object() ||
        !documento["data"]["incidencias"].is_array()) {
        return nullptr;
    }
    return itemCon(documento["data"]["incidencias"], "id", id);
}

// An investigation asked for by the operator: the demo's investigator, on fixed rules,
// finishes at once.
RespuestaDemo investigarAhora(const PeticionDemo&, ContextoDemo& c) {
    std::optional<Json> documento = c.recursos.documento(kIncidencias);
    if (!documento || !documento->is_object() || !(*documento)["data"].is_object()) {
        return respuestaDeError(500, "No hay incidencias.");
    }
    // A reference into the loaded document, so the new incident becomes part of what is stored
    // below.
    Json& lista = (*documento)["data"]["incidencias"];
    if (!lista.is_array()) {
        lista = Json::array();
    }
    // The number comes from the list's length before the insertion: with 3 incidents listed the
    // new one is inc-103, and the next is inc-104. This works because the handlers here never
    // remove an incident.
    const std::string id = "inc-" + std::to_string(100 + lista.size());
    const std::string ahora = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    // Goes in at the front, so the newest incident is read first. Both times are the same because
    // the investigation is already over, and the alarms are copied as they stand now, so later
    // changes to them do not alter this incident.
    lista.insert(
        lista.begin(),
        Json{{"id", id},
             {"gravedad", "media"},
             {"origen", "manual"},
             {"createdAt", ahora},
             {"estado", "abierta"},
             {"causa", nullptr},
             {"investigadaAt", ahora},
             {"alarmas", (*documento)["data"].value("alarmas", Json::array())},
             {"informe",
              {{"evidencias", {"Revisión con reglas fijas de las señales de la última hora."}},
               {"pasos", {"Vigilar las alarmas abiertas."}}}},
             {"error", ""}});
    c.recursos.guardar(kIncidencias, *documento);
    return respuestaJson(200, {{"data", {{"id", id}}}});
}

// Answers one item of the same document that holds the whole list, so the two reads cannot
// disagree.
RespuestaDemo leerIncidencia(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> documento = c.recursos.documento(kIncidencias);
    const Json* incidencia = documento ? incidenciaEn(*documento, p.partes[0]) : nullptr;
    return incidencia ? respuestaJson(200, {{"data", *incidencia}})
                      : respuestaDeError(404, "Esa incidencia no existe.");
}

// Only the state changes, and the earlier state is not checked, so closing a closed incident
// succeeds again.
RespuestaDemo cerrarIncidencia(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> documento = c.recursos.documento(kIncidencias);
    Json* incidencia = documento ? incidenciaEn(*documento, p.partes[0]) : nullptr;
    if (!incidencia) {
        return respuestaDeError(404, "Esa incidencia no existe.");
    }
    (*incidencia)["estado"] = "cerrada";
    c.recursos.guardar(kIncidencias, *documento);
    return hecho();
}

}  // namespace
}  // namespace acciones_plataforma

std::vector<FilaDeAccion> accionesDeLaPlataforma() {
    using namespace acciones_plataforma;
    // Each {} in a pattern supplies one entry of partes, from left to right: for canales/{},
    // partes[0] is the business and partes[1] the channel. The handlers index partes without
    // checking its size, so a row needs at least as many {} as its handler reads. The ponerTexto
    // and ponerInterruptor rows build their actions here, each with its own fields, allowed values
    // and message.
    return {
        {"PUT", "/api/admin/precios/tarifas/{}", "changes what Meta charges for a category",
         guardarTarifa},
        {"PUT", "/api/admin/precios/personalizados/{}/{}",
         "sets a size's own price of an item, or takes it back to the normal one",
         guardarPersonalizado},
        {"PUT", "/api/admin/precios/ia/topes/{}",
         "sets or removes a size's AI cap, for its companies too", guardarTopeIA},
        {"PUT", "/api/admin/precios/empresas/{}/tamano", "sets the company size of a business",
         ponerTexto("tamano", "tamano", {"pequena", "mediana", "grande"},
                    "El tamaño es pequena, mediana o grande.")},
        {"PUT", "/api/admin/precios/{}", "changes the price of an item of the list", guardarPrecio},
        {"PUT", "/api/admin/tenants/{}/modo-de-pago", "sets who pays the business's WhatsApp",
         ponerTexto("mode", "billingMode", {"cliente", "plataforma"},
                    "El modo es cliente o plataforma.")},
        {"PUT", "/api/admin/tenants/{}/perfil", "sets the business profile",
         ponerTexto("perfil", "perfil",
                    {"general", "medicina", "tienda", "flotas", "venta_directa"},
                    "Ese perfil no existe.")},
        {"PUT", "/api/admin/tenants/{}/plan", "sets the plan status",
         ponerTexto("plan", "planStatus", {"prueba", "activo", "suspendido"},
                    "El plan es prueba, activo o suspendido.")},
        {"PUT", "/api/admin/tenants/{}/historia-clinica", "turns the clinical record on or off",
         ponerInterruptor("historiaClinica")},
        {"PUT", "/api/admin/tenants/{}/facturacion", "turns electronic invoicing on or off",
         ponerInterruptor("facturacion")},
        {"PUT", "/api/admin/tenants/{}/canales/{}", "unlocks a channel or locks it again",
         desbloquearCanal},
        {"PUT", "/api/admin/tenants/{}/regalo-plazas",
         "gifts seats, for good or until a day, and works out the free ones", regalarPlazas},
        {"PUT", "/api/admin/supervisores/empresas/{}",
         "gives the business to a listed supervisor, or to none", asignarSupervisor},
        {"POST", "/api/admin/tenants", "creates a business with its owner and a first password",
         crearNegocio},
        {"POST", "/api/admin/plataforma/incidencias",
         "starts an investigation, which the demo finishes at once", investigarAhora},
        {"GET", "/api/admin/plataforma/incidencias/{}", "reads one incident", leerIncidencia},
        {"POST", "/api/admin/plataforma/incidencias/{}/cerrar", "closes an incident",
         cerrarIncidencia},
        {"POST", "/api/admin/tenants/{}/contrasena",
         "makes a new temporary password for an owner of the business", restablecerContrasena},
    };
}
