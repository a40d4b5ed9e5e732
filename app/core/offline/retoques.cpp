/*
 * Rewrites a cached server answer so that it shows a change made on this device. A patch carries
 * the name of its kind and its data; both entry points look the name up in one table and call the
 * rewrite found there on the answer. The rewrites share no state and work through small helpers
 * that find, create or filter lists inside the JSON. When the answer or the patch lacks the
 * expected shape, a rewrite mostly returns without a change instead of failing. Patches build on
 * each other's results, so several for one answer must run in queue order.
 */
#include "core/offline/retoques.h"

#include "core/offline/caminos.h"
#include "core/offline/reglas_consulta.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The text form patches use for names and paths: unlike textoDeValor, a missing value is
// "null".
QString formaDeTexto(const Json& valor) {
    return valor.is_null() ? QStringLiteral("null") : textoDeValor(valor);
}

// The same text form as a std::string, for use as a JSON field name.
std::string nombreDe(const Json& valor) {
    return formaDeTexto(valor).toStdString();
}

// A number truncated toward zero, saturating at the ends of the range; 0 for anything else.
qint64 truncado(const Json& valor) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    if (valor.is_number_unsigned()) {
        const auto u = valor.get<std::uint64_t>();
        // An unsigned value above the signed maximum, such as 2^63, would turn negative in the
        // cast, so it stops at the maximum.
        return u > std::uint64_t(kMax) ? kMax : qint64(u);
    }
    if (valor.is_number_integer()) {
        return valor.get<std::int64_t>();
    }
    if (valor.is_number_float()) {
        const double d = std::trunc(valor.get<double>());
        // NaN fails both range comparisons below and would reach the cast, whose result is then
        // undefined.
        if (std::isnan(d)) {
            return 0;
        }
        // The constant is 2^63, one past the largest qint64 and exact as a double. Hence >= here:
        // a double equal to it no longer fits.
        if (d >= 9.2233720368547758e18) {
            return kMax;
        }
        return d <= -9.2233720368547758e18 ? kMin : qint64(d);
    }
    return 0;
}

// Adds without wrapping round: a sum past either end of the range stays at that end.
qint64 sumar(qint64 a, qint64 b) {
    qint64 suma = 0;
    if (qAddOverflow(a, b, &suma)) {
        // Two numbers overflow only when they have the same sign, so the sign of b alone tells
        // which end was passed.
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return suma;
}

// The type is tested first because reading a string or null as a double throws.
bool positivo(const Json& valor) {
    return valor.is_number() && valor.get<double>() > 0;
}

// The field of an object, or nullptr when `obj` is no object or lacks it. Never inserts.
Json* campo(Json& obj, std::string_view nombre) {
    if (!obj.is_object()) {
        return nullptr;
    }
    const auto it = obj.find(std::string(nombre));
    return it != obj.end() ? &*it : nullptr;
}

// Gives nullptr both for a missing field and for one of another type, so callers need a single
// test. The pointer leads into `obj` itself, and writing through it changes the answer.
Json* objetoEn(Json& obj, std::string_view nombre) {
    Json* valor = campo(obj, nombre);
    return valor && valor->is_object() ? valor : nullptr;
}

Json* listaEn(Json& obj, std::string_view nombre) {
    Json* valor = campo(obj, nombre);
    return valor && valor->is_array() ? valor : nullptr;
}

// The list at the field, replacing whatever else is there by a new empty list.
Json& listaCreada(Json& obj, const std::string& nombre) {
    // operator[] adds a missing field as null, which the type test then turns into a list. Callers
    // pass an object; on a string or a list this access would throw.
    Json& valor = obj[nombre];
    if (!valor.is_array()) {
        valor = Json::array();
    }
    return valor;
}

// The comparison is by JSON value, type included: an item with id 7 does not match the id "7".
bool esDe(const Json& item, const Json& id, std::string_view llave = "id") {
    return item.is_object() && miembro(item, llave) == id;
}

bool contiene(const Json& lista, const Json& id, std::string_view llave = "id") {
    return std::any_of(lista.begin(), lista.end(),
                       [&](const Json& item) { return esDe(item, id, llave); });
}

template <class Pred>
void quitarSi(Json& lista, Pred pred) {
    // get_ref throws when `lista` is not an array, so callers check the type first. The items that
    // remain keep their order.
    std::erase_if(lista.get_ref<Json::array_t&>(), pred);
}

void quitarLosDe(Json& lista, const Json& id) {
    quitarSi(lista, [&](const Json& item) { return esDe(item, id); });
}

// A shallow merge: a nested object in `campos` replaces the old one whole, and a null is stored as
// null instead of removing the field. Callers check that `campos` is an object.
void escribir(Json& destino, const Json& campos) {
    for (const auto& [nombre, valor] : campos.items()) {
        destino[nombre] = valor;
    }
}

void marcar(Json& item) {
    item["pendiente"] = true;
}

// Marks a copy, so the item inside the patch stays as queued and the patch can be applied again to
// another answer.
Json marcada(const Json& item) {
    Json copia = item;
    marcar(copia);
    return copia;
}

// The field that identifies an item in the collection: the patch may name another one in "llave",
// otherwise it is "id".
std::string llaveDe(const Json& datos) {
    const Json& llave = miembro(datos, "llave");
    return llave.is_string() ? llave.get<std::string>() : std::string("id");
}

// Recomputes what the file's patient lacks after a local change of the file.
void fichaAlDia(Json& data) {
    Json* paciente = objetoEn(data, "paciente");
    if (!paciente) {
        return;
    }
    if (const Json* alergias = listaEn(data, "alergias")) {
        const bool alguna = std::any_of(alergias->begin(), alergias->end(), [](const Json& a) {
            // An allergy counts as active unless "activa" is exactly false; one without the field
            // counts too.
            return a.is_object() && miembro(a, "activa") != Json(false);
        });
        // With an active allergy the state becomes "registradas". Without one, only "registradas"
        // falls back to "desconocido", since the list no longer supports it; any other state is
        // kept.
        if (alguna) {
            (*paciente)["alergiasEstado"] = "registradas";
        } else if (miembro(*paciente, "alergiasEstado") == Json("registradas")) {
            (*paciente)["alergiasEstado"] = "desconocido";
        }
    }
    // Built anew from the patient's present fields, so an entry that has been filled in since
    // disappears. It comes after the allergy state, so that it is computed from the updated
    // patient.
    Json falta = Json::object();
    for (const auto& [clave, mensaje] : faltaEnElPaciente(*paciente)) {
        falta[clave.toStdString()] = mensaje.toStdString();
    }
    (*paciente)["falta"] = std::move(falta);
}

// The rewrites. Each changes the copy `r` in place with the patch's data `d`.

void respuestaEntera(Json& r, const Json& d) {
    const Json& nueva = miembro(d, "respuesta");
    // Only an object may replace the answer, because the entry points refuse to patch anything
    // else and later patches would then be skipped.
    if (nueva.is_object()) {
        r = nueva;
    }
}

void camposDeLosDatos(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& campos = miembro(d, "campos");
    if (data && campos.is_object()) {
        escribir(*data, campos);
    }
}

// Adds the item to the list at "camino" under each parent the path reaches. Working from the
// parents lets the list be created where it does not exist yet.
void altaEnLaColeccion(Json& r, const Json& d) {
    const Json& item = miembro(d, "item");
    if (!item.is_object()) {
        return;
    }
    const std::string llave = llaveDe(d);
    // The last part of the path names the list and the rest leads to its parents:
    // "data.grupo.items" gives the parent path "data.grupo" and the list "items". A path of one
    // part, such as "items", means a field of the answer itself.
    QStringList padre = formaDeTexto(miembro(d, "camino")).split(u'.');
    const std::string nombre = padre.takeLast().toStdString();
    const std::vector<Json*> padres =
        padre.isEmpty() ? std::vector<Json*>{&r} : objetosParaCambiar(r, padre);
    const Json& suLlave = miembro(item, llave);
    // Only an explicit false puts the item first; without "alFinal" it goes last.
    const bool alFrente = miembro(d, "alFinal") == Json(false);
    for (Json* objeto : padres) {
        if (!objeto->is_object()) {
            continue;
        }
        Json& lista = listaCreada(*objeto, nombre);
        // Skips this parent only: another one may still lack the item.
        if (contiene(lista, suLlave, llave)) {
            continue;
        }
        if (alFrente) {
            lista.insert(lista.begin(), marcada(item));
        } else {
            lista.push_back(marcada(item));
        }
    }
}

// Writes fields into the matching items of a collection or, without an id, into the objects the
// path itself leads to.
void cambioEnLaColeccion(Json& r, const Json& d) {
    const Json& campos = miembro(d, "campos");
    if (!campos.is_object()) {
        return;
    }
    const std::string llave = llaveDe(d);
    const QString camino = formaDeTexto(miembro(d, "camino"));
    const Json& id = miembro(d, "id");
    // Here "camino" ends at an object and not at a list, so there is no item to look for.
    if (id.is_null()) {
        for (Json* objeto : objetosParaCambiar(r, camino.split(u'.'))) {
            if (objeto->is_object()) {
                escribir(*objeto, campos);
            }
        }
        return;
    }
    for (Json* lista : listasParaCambiar(r, camino)) {
        for (Json& item : *lista) {
            if (esDe(item, id, llave)) {
                escribir(item, campos);
                marcar(item);
            }
        }
    }
}

void quitarDeLaColeccion(Json& r, const Json& d) {
    const Json& id = miembro(d, "id");
    // An optional second field to compare with the id. With "ademasDonde" set to "padre" and the
    // id "7", the items whose "id" or "padre" is "7" are removed in one pass.
    const Json& ademasDonde = miembro(d, "ademasDonde");
    const std::optional<std::string> tambien =
        ademasDonde.is_string() ? std::optional(ademasDonde.get<std::string>()) : std::nullopt;
    for (Json* lista : listasParaCambiar(r, formaDeTexto(miembro(d, "camino")))) {
        quitarSi(*lista, [&](const Json& item) {
            return esDe(item, id) || (tambien && esDe(item, id, *tambien));
        });
    }
}

// Numbers the items by their place in "ids" and sorts by that number. An item not in "ids" keeps
// its old position and is sorted along with the rest.
void ordenDeLaColeccion(Json& r, const Json& d) {
    const Json& ids = miembro(d, "ids");
    if (!ids.is_array()) {
        return;
    }
    for (Json* lista : listasParaCambiar(r, formaDeTexto(miembro(d, "camino")))) {
        for (Json& item : *lista) {
            if (!item.is_object()) {
                continue;
            }
            const auto donde = std::find(ids.begin(), ids.end(), miembro(item, "id"));
            if (donde != ids.end()) {
                item["position"] = qint64(std::distance(ids.begin(), donde));
            }
        }
        auto& items = lista->get_ref<Json::array_t&>();
        // The sort must be stable because positions can repeat. With ids ["c","a"] and a, b, c
        // stored at 0, 1, 2, c gets 0, a gets 1 and b keeps 1; the result is c, a, b. A missing
        // position counts as 0.
        std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
            return truncado(miembro(a, "position")) < truncado(miembro(b, "position"));
        });
    }
}

// The fields `llaves` of the item joined by ":", a missing or null one as "-"; none without
// fields or for an item that is no object.
std::optional<std::string> llaveCompuesta(const Json& item, const Json& llaves) {
    if (!item.is_object() || !llaves.is_array() || llaves.empty()) {
        return std::nullopt;
    }
    std::string llave;
    for (std::size_t i = 0; i < llaves.size(); ++i) {
        const Json& valor = miembro(item, nombreDe(llaves[i]));
        llave += i > 0 ? ":" : "";
        // The "-" keeps the place of an empty field: for the fields "a" and "b", an item with a =
        // "x" and no b gives "x:-".
        llave += valor.is_null() ? std::string("-") : utf8(textoDeValor(valor));
    }
    return llave;
}

// Adds "cuanto", which may be negative, to a counter of each matching item. An item matches by its
// id or, when the id is a string, by the key composed from the fields in "llaves".
void sumarEnLaColeccion(Json& r, const Json& d) {
    const Json& cuanto = miembro(d, "cuanto");
    if (!cuanto.is_number()) {
        return;
    }
    const std::string contador = nombreDe(miembro(d, "campo"));
    const Json& id = miembro(d, "id");
    const Json& llaves = miembro(d, "llaves");
    const auto cuenta = [&](const Json& item) {
        if (esDe(item, id)) {
            return true;
        }
        // A composed key is text, so it can equal only a string id; get_ref below would throw for
        // another type.
        if (!id.is_string()) {
            return false;
        }
        const std::optional<std::string> llave = llaveCompuesta(item, llaves);
        return llave && *llave == id.get_ref<const std::string&>();
    };
    for (Json* lista : listasParaCambiar(r, formaDeTexto(miembro(d, "camino")))) {
        for (Json& item : *lista) {
            if (cuenta(item)) {
                const qint64 antes = truncado(miembro(item, contador));
                // The counter never falls below zero: 2 with a change of -5 gives 0. A missing
                // counter starts from 0.
                item[contador] = std::max<qint64>(0, sumar(antes, truncado(cuanto)));
            }
        }
    }
}

// For answers whose "data" is the list itself, so no path is needed.
void marcarEnLaLista(Json& r, const Json& d) {
    Json* data = listaEn(r, "data");
    const Json& campos = miembro(d, "campos");
    if (!data || !campos.is_object()) {
        return;
    }
    const Json& id = miembro(d, "id");
    for (Json& item : *data) {
        if (esDe(item, id)) {
            escribir(item, campos);
            marcar(item);
        }
    }
}

// Handles two shapes of answer: "data" as the full list, or "data" as a summary object with a
// short list and a count.
void quitarDeLaLista(Json& r, const Json& d) {
    Json* data = campo(r, "data");
    const Json& id = miembro(d, "id");
    if (!data) {
        return;
    }
    if (data->is_array()) {
        quitarLosDe(*data, id);
        return;
    }
    // A summary of the first few: its list is "primeras" or, for appointment requests,
    // "solicitudes"; the count falls once when the item left it.
    bool quitado = false;
    for (const char* clave : {"primeras", "solicitudes"}) {
        if (Json* primeras = listaEn(*data, clave)) {
            const auto antes = primeras->size();
            quitarLosDe(*primeras, id);
            quitado = quitado || primeras->size() < antes;
        }
    }
    Json* pendientes = campo(*data, "pendientes");
    // The count depends on an item having really left a list, so applying the patch again finds
    // nothing to remove and does not lower it twice.
    if (quitado && pendientes && positivo(*pendientes)) {
        *pendientes = truncado(*pendientes) - 1;
    }
}

void pacienteNuevo(Json& r, const Json& d) {
    Json* data = listaEn(r, "data");
    const Json& paciente = miembro(d, "paciente");
    // A patient already in the list is left alone, which keeps a repeated patch from adding a
    // second row.
    if (data && paciente.is_object() && !contiene(*data, miembro(paciente, "id"))) {
        data->insert(data->begin(), paciente);
    }
}

void pacienteDeLaFicha(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& campos = miembro(d, "campos");
    if (!data || !campos.is_object()) {
        return;
    }
    if (Json* paciente = objetoEn(*data, "paciente")) {
        escribir(*paciente, campos);
        // The new fields may fill or empty something the patient lacked, so this runs after they
        // are written.
        fichaAlDia(*data);
    }
}

// Puts the item first in the list of the file that the patch names, creating that list when
// needed.
void altaEnLaFicha(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& item = miembro(d, "item");
    if (!data || !item.is_object()) {
        return;
    }
    Json& lista = listaCreada(*data, nombreDe(miembro(d, "lista")));
    // Returning here also skips the recomputation, since nothing has changed.
    if (contiene(lista, miembro(item, "id"))) {
        return;
    }
    lista.insert(lista.begin(), marcada(item));
    // The list just changed may be the allergies, which decide the patient's allergy state.
    fichaAlDia(*data);
}

void cambioEnLaFicha(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& campos = miembro(d, "campos");
    if (!data || !campos.is_object()) {
        return;
    }
    // Unlike an addition, a change does not create the list: without it there is no item to
    // change.
    Json* lista = listaEn(*data, nombreDe(miembro(d, "lista")));
    if (!lista) {
        return;
    }
    const Json& id = miembro(d, "id");
    for (Json& item : *lista) {
        if (esDe(item, id)) {
            escribir(item, campos);
            marcar(item);
        }
    }
    fichaAlDia(*data);
}

void quitarDeLaFicha(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    if (Json* lista = data ? listaEn(*data, nombreDe(miembro(d, "lista"))) : nullptr) {
        quitarLosDe(*lista, miembro(d, "id"));
    }
}

void consultaNueva(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& consulta = miembro(d, "consulta");
    if (!data || !consulta.is_object()) {
        return;
    }
    Json& consultas = listaCreada(*data, "consultas");
    // The consultation goes in as the patch gives it, ahead of the others.
    if (!contiene(consultas, miembro(consulta, "id"))) {
        consultas.insert(consultas.begin(), consulta);
    }
}

// The consultations of a patient's file, or nullptr when the answer has none; the list is not
// created.
Json* consultasDe(Json& r) {
    Json* data = objetoEn(r, "data");
    return data ? listaEn(*data, "consultas") : nullptr;
}

void borradorDeConsulta(Json& r, const Json& d) {
    Json* consultas = consultasDe(r);
    const Json& cuerpo = miembro(d, "cuerpo");
    if (!consultas || !cuerpo.is_object()) {
        return;
    }
    const Json& id = miembro(d, "id");
    for (Json& consulta : *consultas) {
        if (!esDe(consulta, id)) {
            continue;
        }
        // The revision is the server's conflict stamp, not part of the draft.
        for (const auto& [nombre, valor] : cuerpo.items()) {
            if (nombre != "revision") {
                consulta[nombre] = valor;
            }
        }
        marcar(consulta);
    }
}

// The time and the author of the closing come from the patch, not from the moment it is applied,
// so each application gives the same result.
void consultaFinalizada(Json& r, const Json& d) {
    Json* consultas = consultasDe(r);
    if (!consultas) {
        return;
    }
    const Json& id = miembro(d, "id");
    for (Json& consulta : *consultas) {
        if (esDe(consulta, id)) {
            consulta["estado"] = "finalizada";
            consulta["finalizadaAt"] = miembro(d, "cuando");
            consulta["finalizadaPor"] = miembro(d, "por");
            marcar(consulta);
        }
    }
}

void adendaNueva(Json& r, const Json& d) {
    Json* consultas = consultasDe(r);
    const Json& adenda = miembro(d, "adenda");
    if (!consultas || !adenda.is_object()) {
        return;
    }
    const Json& consultaId = miembro(d, "consultaId");
    const Json& adendaId = miembro(adenda, "id");
    for (Json& consulta : *consultas) {
        if (!esDe(consulta, consultaId)) {
            continue;
        }
        Json& adendas = listaCreada(consulta, "adendas");
        if (contiene(adendas, adendaId)) {
            // The addendum is already there, so the patch ends without touching anything else.
            return;
        }
        adendas.push_back(marcada(adenda));
    }
}

// Maps an attendance state to the name of its counter in the totals. An unknown state gives none,
// and the caller then leaves the totals alone.
std::optional<std::string> contadorDe(const Json& estado) {
    static constexpr std::pair<std::string_view, std::string_view> kContadores[] = {
        {"reservada", "sin_marcar"},
        {"cumplida", "cumplidas"},
        {"no_vino", "no_vinieron"},
        {"cancelada", "canceladas"},
    };
    if (!estado.is_string()) {
        return std::nullopt;
    }
    for (const auto& [nombre, contador] : kContadores) {
        if (estado.get_ref<const std::string&>() == nombre) {
            return std::string(contador);
        }
    }
    return std::nullopt;
}

// Sets the state of the appointment and moves one unit between the totals. From "reservada" to
// "cumplida", sin_marcar goes from 5 to 4 and cumplidas from 2 to 3. The old state is taken from
// the patch, so the totals move even when the appointment is not in this list.
void asistencia(Json& r, const Json& d) {
    const Json& estado = miembro(d, "estado");
    if (Json* data = listaEn(r, "data")) {
        const Json& id = miembro(d, "id");
        for (Json& cita : *data) {
            if (esDe(cita, id)) {
                cita["estado"] = estado;
                marcar(cita);
            }
        }
    }
    Json* meta = objetoEn(r, "meta");
    Json* totales = meta ? objetoEn(*meta, "totales") : nullptr;
    if (!totales) {
        return;
    }
    const auto desde = contadorDe(miembro(d, "antes"));
    const auto hacia = contadorDe(estado);
    // When both states share a counter there is nothing to move.
    if (!desde || !hacia || *desde == *hacia) {
        return;
    }
    if (Json* viejo = campo(*totales, *desde); viejo && positivo(*viejo)) {
        *viejo = truncado(*viejo) - 1;
    }
    // A missing counter is created here as null, which truncado reads as 0, so it becomes 1.
    Json& nuevo = (*totales)[*hacia];
    nuevo = sumar(truncado(nuevo), 1);
}

void mensajeEnLaConversacion(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& mensaje = miembro(d, "mensaje");
    if (!data || !mensaje.is_object()) {
        return;
    }
    Json& mensajes = listaCreada(*data, "messages");
    // This return also protects the conversation's own fields: they are written only together with
    // a new message.
    if (contiene(mensajes, miembro(mensaje, "id"))) {
        return;
    }
    mensajes.push_back(marcada(mensaje));
    if (const Json& campos = miembro(d, "campos"); campos.is_object()) {
        escribir(*data, campos);
    }
}

// Sorts by the text of "desde", which follows the clock for times of fixed width: "09:30" comes
// before "10:00". An appointment without it sorts as "null", after the digits.
void ordenarPorDesde(Json& citas) {
    for (const Json& cita : citas) {
        if (!cita.is_object()) {
            // The exception leaves the rewrite half done. aplicarRetoque catches it and returns
            // the stored answer, while retocarEnSitio lets it reach its caller.
            throw std::runtime_error("cita que no es un objeto");
        }
    }
    auto& items = citas.get_ref<Json::array_t&>();
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        return formaDeTexto(miembro(a, "desde")) < formaDeTexto(miembro(b, "desde"));
    });
}

// Adds the appointment to the agenda entries of its professional, keeps them in order of start and
// takes away the free slots it covers.
void citaNueva(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    const Json& cita = miembro(d, "cita");
    Json* agenda = data ? listaEn(*data, "agenda") : nullptr;
    if (!agenda || !cita.is_object()) {
        return;
    }
    const Json& profesionalId = miembro(d, "profesionalId");
    const Json& citaId = miembro(cita, "id");
    const QString desde = formaDeTexto(miembro(cita, "desde"));
    const QString hasta = formaDeTexto(miembro(cita, "hasta"));
    for (Json& dia : *agenda) {
        const Json& profesional = miembro(dia, "profesional");
        if (!profesional.is_object() || miembro(profesional, "id") != profesionalId) {
            continue;
        }
        Json& citas = listaCreada(dia, "citas");
        if (contiene(citas, citaId)) {
            return;
        }
        citas.push_back(cita);
        ordenarPorDesde(citas);
        if (Json* libres = listaEn(dia, "libres")) {
            // The start is included and the end is not: from "10:00" to "10:30" the slot "10:00"
            // goes and "10:30" stays. From "23:30" to "00:15" the end sorts before the start, so
            // each slot from "23:30" on goes.
            quitarSi(*libres, [&](const Json& hueco) {
                if (!hueco.is_string()) {
                    return false;
                }
                const QString s = textoDeValor(hueco);
                // An appointment that ends past midnight takes the rest of the day.
                return desde <= s && (hasta < desde || s < hasta);
            });
        }
    }
}

// Looks in each entry of the agenda, so the patch needs only the appointment's id and not its
// professional.
void citaQuitada(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    Json* agenda = data ? listaEn(*data, "agenda") : nullptr;
    if (!agenda) {
        return;
    }
    const Json& id = miembro(d, "id");
    for (Json& dia : *agenda) {
        if (Json* citas = listaEn(dia, "citas")) {
            quitarLosDe(*citas, id);
        }
    }
}

// Adds "cambio" to the number of appointments of one day in the month's map.
void contarEnElMes(Json& r, const Json& d) {
    Json* data = objetoEn(r, "data");
    if (!data) {
        return;
    }
    Json& porDia = (*data)["citasPorDia"];
    if (!porDia.is_object()) {
        porDia = Json::object();
    }
    const std::string dia = nombreDe(miembro(d, "fecha"));
    const qint64 cuenta = sumar(truncado(miembro(porDia, dia)), truncado(miembro(d, "cambio")));
    // Days without appointments have no entry: 3 with a change of -1 is stored as 2, but 1 with -1
    // erases the day.
    if (cuenta > 0) {
        porDia[dia] = cuenta;
    } else {
        porDia.erase(dia);
    }
}

using Reescritura = void (*)(Json& respuesta, const Json& datos);

struct Tipo {
    std::string_view nombre;
    Reescritura reescritura;
};

// The names must match those carried by the patches, which are kept with the queued changes. After
// a rename, a patch queued under the old name would be an unknown kind and change nothing.
constexpr Tipo kTipos[] = {
    {"respuesta.entera", respuestaEntera},
    {"datos.campos", camposDeLosDatos},
    {"coleccion.alta", altaEnLaColeccion},
    {"coleccion.cambio", cambioEnLaColeccion},
    {"coleccion.quitar", quitarDeLaColeccion},
    {"coleccion.orden", ordenDeLaColeccion},
    {"coleccion.sumar", sumarEnLaColeccion},
    {"lista.marcar", marcarEnLaLista},
    {"lista.quitar", quitarDeLaLista},
    {"pacientes.lista.alta", pacienteNuevo},
    {"historia.paciente", pacienteDeLaFicha},
    {"historia.lista.alta", altaEnLaFicha},
    {"historia.lista.cambio", cambioEnLaFicha},
    {"historia.lista.quitar", quitarDeLaFicha},
    {"historia.consulta.nueva", consultaNueva},
    {"historia.consulta.borrador", borradorDeConsulta},
    {"historia.consulta.finalizada", consultaFinalizada},
    {"historia.adenda", adendaNueva},
    {"historial.asistencia", asistencia},
    {"conversacion.mensaje", mensajeEnLaConversacion},
    {"agenda.dia.citaNueva", citaNueva},
    {"agenda.dia.citaQuitada", citaQuitada},
    {"agenda.mes.contar", contarEnElMes},
};

// The kind of `parche`, or none when it is no kind of this table.
const Tipo* tipoDe(const ParcheGuardado& parche) {
    const std::string tipo = parche.tipo.toStdString();
    const auto kind = std::find_if(std::begin(kTipos), std::end(kTipos),
                                   [&](const Tipo& t) { return t.nombre == tipo; });
    // The pointer leads into the constant table, so it stays valid for the whole run and nobody
    // has to free it.
    return kind == std::end(kTipos) ? nullptr : kind;
}

}  // namespace

bool retocarEnSitio(Json& respuesta, const ParcheGuardado& parche) {
    const Tipo* tipo = tipoDe(parche);
    if (!tipo || !respuesta.is_object()) {
        return false;
    }
    tipo->reescritura(respuesta, parche.datos);
    // True means that the rewrite ran, not that it found something to change.
    return true;
}

Json aplicarRetoque(const Json& respuesta, const ParcheGuardado& parche) {
    const Tipo* tipo = tipoDe(parche);
    if (!tipo || !respuesta.is_object()) {
        return respuesta;
    }
    try {
        // Rewritten on a copy, so that a failure half-way leaves the stored answer as it was.
        Json copia = respuesta;
        tipo->reescritura(copia, parche.datos);
        return copia;
    } catch (const std::exception&) {
        // Covers the errors of the JSON library as well as the one thrown by ordenarPorDesde; the
        // partly changed copy is dropped.
        return respuesta;
    }
}
