/*
 * Answers the calls about appointments, patients, requests, reminders, professionals and the
 * booking page on a demo server, working on JSON documents held in a RecursosDemo store. A handler
 * takes the request and the context, checks the body or parameters, and returns a RespuestaDemo;
 * the table at the end ties it to an HTTP method and path. Reads load an Agenda snapshot and
 * derive days, free starts, histories and sheets from it. Writes read a document again, change the
 * copy and store it, so nothing is kept here between calls. New appointments go through reservar,
 * and changes to a professional's name or specialities are followed by seguirEspecialidades.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <map>
#include <set>

// The agenda's appointments are one list ("agenda/citas"); the day, the month, the history,
// the free slots of a request and a patient's sheet are worked out from it, the professionals'
// working hours ("agenda") and the blocked days ("agenda/bloqueos") on every read.

namespace {

using Json = nlohmann::ordered_json;

// These paths double as keys of the stored documents. kAgenda and kPaginaCitas hold an object
// under "data", the others a list. Longer keys are built from two of them: a patient's own sheet
// sits under kPacientes plus its id, and an appointment's notices under kCitas plus its id.
constexpr const char* kAgenda = "/api/admin/agenda";
constexpr const char* kCitas = "/api/admin/agenda/citas";
constexpr const char* kBloqueos = "/api/admin/agenda/bloqueos";
constexpr const char* kSinAvisar = "/api/admin/agenda/sin-avisar";
constexpr const char* kContactos = "/api/admin/agenda/contactos";
constexpr const char* kRecordatorios = "/api/admin/agenda/recordatorios";
// Requests for an appointment, not booked appointments: those are under kCitas. A request becomes
// an appointment through darHora.
constexpr const char* kSolicitudes = "/api/admin/citas";
constexpr const char* kPacientes = "/api/admin/pacientes";
constexpr const char* kEspecialidades = "/api/admin/especialidades";
constexpr const char* kServicios = "/api/admin/servicios";
constexpr const char* kPaginaCitas = "/api/admin/pagina-citas";
constexpr const char* kSedes = "/api/admin/sedes";

// The page size of the history, and also the cap on the list of appointments to come.
constexpr int kPorPagina = 20;
// The furthest day leerHuecos offers, counted from today and included: from 1 March the last one
// is 15 April.
constexpr int kDiasDeHuecos = 45;
// The most dates one reading may span, both ends included. leerDias compares daysTo, which is one
// less than the number of dates: 1 to 31 January gives 30 and passes, 1 January to 1 February
// gives 31 and is refused. The text of that refusal spells the number out, so both change
// together.
constexpr int kDiasPorLectura = 31;

// ---- reading JSON

std::string texto(const Json& json, const char* clave) {
    // A body that is not an object, a missing key and a value that is not a string all read as "".
    // Handlers can therefore test for empty without looking at the kind first, which value() does
    // not allow: it throws on anything but an object.
    if (!json.is_object()) {
        return {};
    }
    const auto valor = json.find(clave);
    return valor != json.end() && valor->is_string() ? valor->get<std::string>() : std::string();
}

// The stored "data" of a path when it is of the kind of `vacio`, else `vacio`.
Json datosDe(RecursosDemo& recursos, const std::string& ruta, Json vacio) {
    // The kind is compared, not just the presence: a stored "data" that is null, or an object
    // where a list is wanted, gives `vacio`, so callers can loop or push without checking.
    std::optional<Json> documento = recursos.documento(ruta);
    if (documento && documento->is_object() && documento->contains("data") &&
        (*documento)["data"].type() == vacio.type()) {
        return (*documento)["data"];
    }
    return vacio;
}

// A path that has no document yet reads as an empty array, which is why the writers can read, push
// and store without creating the list first.
Json listaDe(RecursosDemo& recursos, const std::string& ruta) {
    return datosDe(recursos, ruta, Json::array());
}

// Replaces "data" alone and keeps the document's other members, unlike guardarObjeto, which writes
// a document made of "data" and nothing else. The list is stored whole, so `items` must carry the
// entries that did not change too.
void guardarLista(RecursosDemo& recursos, const std::string& ruta, const Json& items) {
    Json documento = recursos.documento(ruta).value_or(Json::object());
    if (!documento.is_object()) {
        documento = Json::object();
    }
    documento["data"] = items;
    recursos.guardar(ruta, documento);
}

Json objetoDe(RecursosDemo& recursos, const std::string& ruta) {
    return datosDe(recursos, ruta, Json::object());
}

// Whatever else the document held beside "data" is dropped, and `objeto` replaces the former data
// whole. Callers start from objetoDe and change that copy so the members they do not touch
// survive.
void guardarObjeto(RecursosDemo& recursos, const std::string& ruta, const Json& objeto) {
    recursos.guardar(ruta, Json{{"data", objeto}});
}

// The prefix plus the first 8 hexadecimal digits of a random UUID written without dashes, as in
// "cita-3f9a01bc".
std::string nuevoId(const char* prefijo) {
    return prefijo + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
}

// The body names the field at fault so a form can mark it: {"message": "Falta la fecha.",
// "errors": {"fecha": "yyyy-MM-dd"}}.
RespuestaDemo respuestaDeCampo(int status, const std::string& mensaje, const char* campo,
                               const std::string& error) {
    return respuestaJson(status, {{"message", mensaje}, {"errors", {{campo, error}}}});
}

// `que` opens the sentence shown to the user, so it comes with its article and capital: "Ese
// paciente" gives "Ese paciente no existe."
RespuestaDemo noExiste(const std::string& que) {
    return respuestaDeError(404, que + " no existe.");
}

// ---- dates and hours

std::optional<int> minutosDe(const std::string& hora) {
    // Minutes since midnight, the unit of the slot arithmetic: "09:30" gives 570. An empty text,
    // "24:00" or anything else that is not an hour gives none, so a bare dereference needs an hour
    // already checked, as citasDe and tramosDe do for theirs.
    const QTime t = QTime::fromString(QString::fromStdString(hora), QStringLiteral("HH:mm"));
    return t.isValid() ? std::optional(t.hour() * 60 + t.minute()) : std::nullopt;
}

// The way back from minutosDe. Hours wrap at midnight: 570 gives "09:30" and 1450 gives "00:10".
// The two digits matter, since hours are sorted as text elsewhere.
std::string hora(int minutos) {
    return QTime(minutos / 60 % 24, minutos % 60).toString(QStringLiteral("HH:mm")).toStdString();
}

// An empty or malformed text gives an invalid QDate rather than an error; handlers that take a
// date from the request test isValid() before using it.
QDate fechaDe(const std::string& texto) {
    return QDate::fromString(QString::fromStdString(texto), Qt::ISODate);
}

// Writes yyyy-MM-dd, whose order as text is the order in time. The sort by start and the latest
// visit of a patient compare these strings directly.
std::string textoDe(QDate fecha) {
    return fecha.toString(Qt::ISODate).toStdString();
}

// Counts from local midnight in seconds, so the result can be compared with ahora(). An invalid
// date gives an invalid instant.
QDateTime momento(QDate fecha, int minutos) {
    return QDateTime(fecha, QTime(0, 0)).addSecs(qint64(minutos) * 60);
}

// Local time with its offset, as the service writes an instant: "2026-12-18T09:30:00-05:00".
std::string iso(QDate fecha, int minutos) {
    // Qt writes no offset for a plain local time in ISO form. Turning it into a time with a fixed
    // offset, the one in force at that very moment, is what makes "-05:00" appear in the text.
    const QDateTime local = momento(fecha, minutos);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// "sábado 19 de diciembre a las 10:00".
std::string legible(QDate fecha, int minutos) {
    // Qt counts weekdays from Monday = 1 and months from 1, hence the minus one: Saturday is 6 and
    // reads kDias[5], December is 12 and reads kMeses[11]. The date must be valid, as an invalid
    // one has weekday 0 and would index before the table. The names are fixed here so the text
    // stays Spanish whatever the locale.
    static const char* kDias[] = {"lunes",   "martes", "miércoles", "jueves",
                                  "viernes", "sábado", "domingo"};
    static const char* kMeses[] = {"enero",      "febrero", "marzo",     "abril",
                                   "mayo",       "junio",   "julio",     "agosto",
                                   "septiembre", "octubre", "noviembre", "diciembre"};
    return std::string(kDias[fecha.dayOfWeek() - 1]) + ' ' + std::to_string(fecha.day()) + " de " +
           kMeses[fecha.month() - 1] + " a las " + hora(minutos);
}

// ---- the model

struct Agenda {
    // A copy of what was stored when it was read: changing it stores nothing, and later writes do
    // not show in it. The pointers given by profesionalDe, bloqueoDe and paraLaSolicitud point
    // into it, so it must outlive them. The members start as empty arrays so loops work when the
    // store has none.
    Json profesionales = Json::array();
    Json sedes = Json::array();
    Json citas = Json::array();
    Json bloqueos = Json::array();
};

Agenda leerAgenda(RecursosDemo& recursos) {
    Agenda agenda;
    // `datos` is const, and nlohmann's const operator[] must not be used with a key that is
    // missing, so contains() goes first. The venues come from this same document, while
    // leerSedePrincipal reads a list of its own.
    const Json datos = objetoDe(recursos, kAgenda);
    if (datos.contains("profesionales") && datos["profesionales"].is_array()) {
        agenda.profesionales = datos["profesionales"];
    }
    if (datos.contains("sedes") && datos["sedes"].is_array()) {
        agenda.sedes = datos["sedes"];
    }
    agenda.citas = listaDe(recursos, kCitas);
    agenda.bloqueos = listaDe(recursos, kBloqueos);
    return agenda;
}

// The pointer is into `agenda` and lasts as long as it does. Inactive professionals are found too,
// so old appointments still get their name.
const Json* profesionalDe(const Agenda& agenda, const std::string& id) {
    for (const Json& profesional : agenda.profesionales) {
        if (texto(profesional, "id") == id) {
            return &profesional;
        }
    }
    return nullptr;
}

// A professional without the flag counts as active; darDeBaja sets it to false and leaves the
// record in place.
bool activo(const Json& profesional) {
    return profesional.value("activo", true) != false;
}

// Falls back to 30 when "consulta" is missing or not an object, or when its length is zero or
// negative. The result must be positive because libresDe advances by it: a step of zero would
// never end its loop.
int duracionDe(const Json& profesional) {
    const Json consulta = profesional.value("consulta", Json::object());
    const int minutos = consulta.is_object() ? consulta.value("duracionMin", 30) : 30;
    return minutos > 0 ? minutos : 30;
}

// A cancelled appointment stays in the list with this state, so whatever deals with taken time or
// upcoming visits has to leave it out by asking here.
bool cancelada(const Json& cita) {
    return texto(cita, "estado") == "cancelada";
}

// True for any state but the three final ones, a missing state included. It says nothing about
// time: an appointment for next week is unmarked too, so the sheet also checks that it has begun
// before counting it.
bool sinMarcar(const Json& cita) {
    const std::string estado = texto(cita, "estado");
    return estado != "cumplida" && estado != "no_vino" && estado != "cancelada";
}

// A block of that day for the professional: its own, or the whole practice's (no professional).
const Json* bloqueoDe(const Agenda& agenda, QDate fecha, const std::string& profesionalId) {
    // Both ends are included, so a block from the 24th to the 26th covers three days. One with an
    // unreadable date is passed over. A null profesionalId reads as "" through texto, and that is
    // what makes a block apply to everyone. The first match in stored order wins.
    for (const Json& bloqueo : agenda.bloqueos) {
        const QDate desde = fechaDe(texto(bloqueo, "desde"));
        const QDate hasta = fechaDe(texto(bloqueo, "hasta"));
        const std::string de = texto(bloqueo, "profesionalId");
        if (desde.isValid() && hasta.isValid() && desde <= fecha && fecha <= hasta &&
            (de.empty() || de == profesionalId)) {
            return &bloqueo;
        }
    }
    return nullptr;
}

// The ranges of a professional's working hours on that weekday, by start.
std::vector<Json> tramosDe(const Json& profesional, QDate fecha) {
    std::vector<Json> tramos;
    // Qt numbers Sunday 7 and the stored "diaSemana" has it as 0; the remainder maps 7 to 0 and
    // leaves Monday to Saturday at 1 to 6.
    const int diaSemana = fecha.dayOfWeek() % 7;
    for (const Json& tramo : profesional.value("horarios", Json::array())) {
        // A range without a weekday gets -1, which matches no day. Those whose hours cannot be
        // read are dropped here, and that lets the callers dereference minutosDe on what this
        // returns.
        if (tramo.value("diaSemana", -1) == diaSemana && minutosDe(texto(tramo, "desde")) &&
            minutosDe(texto(tramo, "hasta"))) {
            tramos.push_back(tramo);
        }
    }
    // Comparing the hours as text gives their order in time because they have two digits: "09:00"
    // comes before "15:00".
    std::sort(tramos.begin(), tramos.end(),
              [](const Json& a, const Json& b) { return texto(a, "desde") < texto(b, "desde"); });
    return tramos;
}

// The appointments that hold time that day, by start.
std::vector<Json> citasDe(const Agenda& agenda, QDate fecha, const std::string& profesionalId) {
    std::vector<Json> citas;
    const std::string dia = textoDe(fecha);
    for (const Json& cita : agenda.citas) {
        // Cancelled appointments free their time. Requiring both hours to be readable is what
        // choque relies on when it dereferences them, so this test must stay if the filter
        // changes.
        if (texto(cita, "fecha") == dia && texto(cita, "profesionalId") == profesionalId &&
            !cancelada(cita) && minutosDe(texto(cita, "desde")) &&
            minutosDe(texto(cita, "hasta"))) {
            citas.push_back(cita);
        }
    }
    std::sort(citas.begin(), citas.end(),
              [](const Json& a, const Json& b) { return texto(a, "desde") < texto(b, "desde"); });
    return citas;
}

// The end of the latest appointment that overlaps [desde, hasta); none when it is free.
std::optional<int> choque(const std::vector<Json>& citas, int desde, int hasta) {
    // Expects a list from citasDe. The ranges are half-open, so an appointment ending at 09:30
    // leaves 09:30 free for the next one. Several may overlap the same stretch, and the latest end
    // is kept: with 09:00–09:30 and 09:15–10:00 stored, asking for 09:00–09:30 gives 600, that is
    // 10:00.
    std::optional<int> fin;
    for (const Json& cita : citas) {
        const int suDesde = *minutosDe(texto(cita, "desde"));
        const int suHasta = *minutosDe(texto(cita, "hasta"));
        if (suDesde < hasta && suHasta > desde) {
            fin = std::max(fin.value_or(suHasta), suHasta);
        }
    }
    return fin;
}

// The free starts of a day: each range is walked in steps of the consultation's length,
// jumping past the appointments; none on a blocked day, and none that has already begun.
std::vector<int> libresDe(const Agenda& agenda, const Json& profesional, QDate fecha,
                          const QDateTime& ahora) {
    const std::string id = texto(profesional, "id");
    // A block takes the whole day, whatever the hours, so there is nothing to walk.
    if (bloqueoDe(agenda, fecha, id)) {
        return {};
    }
    const int duracion = duracionDe(profesional);
    const std::vector<Json> citas = citasDe(agenda, fecha, id);
    std::vector<int> libres;
    for (const Json& tramo : tramosDe(profesional, fecha)) {
        const int hasta = *minutosDe(texto(tramo, "hasta"));
        // The step is chosen inside the loop. With 30 minutes, a range 09:00–11:00 and an
        // appointment 09:30–10:15: 540 is free, 570 clashes and jumps to 615, 615 is free, and 645
        // would end at 675, past 660, so the walk stops. The free starts are 09:00 and 10:15;
        // after an appointment the steps count from its end.
        for (int t = *minutosDe(texto(tramo, "desde")); t + duracion <= hasta;) {
            if (const std::optional<int> fin = choque(citas, t, t + duracion)) {
                // The jump always moves forward: an appointment clashes only if it ends after `t`,
                // so `*fin` is greater than `t` and the loop ends.
                t = *fin;
                continue;
            }
            // Starts that have passed are walked but not listed, so later ones today fall on the
            // same steps as they would on a future day. A start equal to the present instant is
            // left out.
            if (momento(fecha, t) > ahora) {
                libres.push_back(t);
            }
            t += duracion;
        }
    }
    return libres;
}

// The short form used in the day's view. Fields that are absent or null are omitted rather than
// sent empty, and others, such as the contact or the state, do not go out at all.
Json citaDelDia(const Json& cita) {
    Json corta = Json::object();
    for (const char* clave :
         {"id", "desde", "hasta", "paciente", "pacienteId", "sede", "videollamada", "pagina"}) {
        if (cita.contains(clave) && !cita[clave].is_null()) {
            corta[clave] = cita[clave];
        }
    }
    return corta;
}

// One entry per active professional, also for those who do not work that day: their ranges and
// free starts are then empty. The instant comes from the caller so that the days of one reading
// are judged against the same moment.
Json diaDe(const Agenda& agenda, QDate fecha, const QDateTime& ahora) {
    Json dia = Json::array();
    for (const Json& profesional : agenda.profesionales) {
        if (!activo(profesional)) {
            continue;
        }
        const std::string id = texto(profesional, "id");
        const std::vector<Json> tramos = tramosDe(profesional, fecha);
        Json rangos = Json::array();
        for (const Json& tramo : tramos) {
            rangos.push_back({{"desde", texto(tramo, "desde")}, {"hasta", texto(tramo, "hasta")}});
        }
        Json citas = Json::array();
        for (const Json& cita : citasDe(agenda, fecha, id)) {
            citas.push_back(citaDelDia(cita));
        }
        Json bloqueos = Json::array();
        // At most one block is shown, the first that covers the day, stretched from the start of
        // the first range to the end of the last: ranges 09:00–13:00 and 15:00–18:00 give
        // 09:00–18:00. Without hours that day it goes from 00:00 to 23:59.
        if (const Json* bloqueo = bloqueoDe(agenda, fecha, id)) {
            bloqueos.push_back(
                {{"desde", tramos.empty() ? "00:00" : texto(tramos.front(), "desde")},
                 {"hasta", tramos.empty() ? "23:59" : texto(tramos.back(), "hasta")},
                 {"motivo", bloqueo->value("motivo", Json())}});
        }
        Json libres = Json::array();
        for (int t : libresDe(agenda, profesional, fecha, ahora)) {
            libres.push_back(hora(t));
        }
        dia.push_back({{"profesional", {{"id", id}, {"nombre", texto(profesional, "nombre")}}},
                       {"tramos", rangos},
                       {"citas", citas},
                       {"bloqueos", bloqueos},
                       {"libres", libres}});
    }
    return dia;
}

// Appointments hold just the professional's id, so the name is looked up at each reading and
// follows a rename. An id that is no longer in the agenda gives "".
std::string nombreDe(const Agenda& agenda, const std::string& profesionalId) {
    const Json* profesional = profesionalDe(agenda, profesionalId);
    return profesional ? texto(*profesional, "nombre") : std::string();
}

// The appointment's own speciality wins, which it has when it came from a request that named one.
// Otherwise the first in the professional's list stands in, and "" when there is none.
std::string especialidadDe(const Agenda& agenda, const Json& cita) {
    if (const std::string propia = texto(cita, "especialidad"); !propia.empty()) {
        return propia;
    }
    const Json* profesional = profesionalDe(agenda, texto(cita, "profesionalId"));
    if (profesional && profesional->contains("especialidades") &&
        (*profesional)["especialidades"].is_array() && !(*profesional)["especialidades"].empty()) {
        return textoDeValor((*profesional)["especialidades"][0]);
    }
    return {};
}

// An hour that cannot be read counts as midnight of that day, so such an appointment counts as
// begun from the start of its date.
QDateTime inicioDe(const Json& cita) {
    return momento(fechaDe(texto(cita, "fecha")), minutosDe(texto(cita, "desde")).value_or(0));
}

// Newest first.
void porInicioDescendente(std::vector<Json>& citas) {
    // Compares date and then hour as text, which works because both are zero-padded and go from
    // the larger unit to the smaller. Appointments with the same start may come out in either
    // order.
    std::sort(citas.begin(), citas.end(), [](const Json& a, const Json& b) {
        return std::pair(texto(a, "fecha"), texto(a, "desde")) >
               std::pair(texto(b, "fecha"), texto(b, "desde"));
    });
}

// ---- writing the model

void cambiarCita(RecursosDemo& recursos, const std::string& id,
                 const std::function<void(Json&)>& cambio) {
    // Does not report whether the id exists. A caller that needs to know can set a flag inside
    // `cambio`, as marcarAsistencia does.
    recursos.cambiarElemento(kCitas, id, cambio);
}

// Into "sin avisar": the patient of an appointment the practice called off.
void porAvisar(RecursosDemo& recursos, const Agenda& agenda, const Json& cita) {
    // Copies name, hour and professional into the entry, so it can be shown without going back to
    // the appointment. It keeps the appointment's id, by which marcarAvisado removes it later. The
    // appointment needs a readable start, since it is dereferenced. The entry goes last, and
    // cancelarTodas counts on that.
    Json lista = listaDe(recursos, kSinAvisar);
    Json item = {{"id", texto(cita, "id")},
                 {"paciente", texto(cita, "paciente")},
                 {"inicio", iso(fechaDe(texto(cita, "fecha")), *minutosDe(texto(cita, "desde")))},
                 {"profesional", nombreDe(agenda, texto(cita, "profesionalId"))}};
    if (const std::string contacto = texto(cita, "contacto"); !contacto.empty()) {
        item["contacto"] = contacto;
    }
    lista.push_back(item);
    guardarLista(recursos, kSinAvisar, lista);
}

std::optional<std::string> pacientePorCedula(RecursosDemo& recursos, const std::string& cedula) {
    // Patients without a document also read as "", so without this test an empty document would
    // match the first of them and tie the appointment to a stranger.
    if (cedula.empty()) {
        return std::nullopt;
    }
    for (const Json& paciente : listaDe(recursos, kPacientes)) {
        if (texto(paciente, "cedula") == cedula) {
            return texto(paciente, "id");
        }
    }
    return std::nullopt;
}

std::string sedeDe(const Agenda& agenda, const Json& profesional, QDate fecha, int minutos) {
    std::string sedeId;
    for (const Json& tramo : tramosDe(profesional, fecha)) {
        // The end of a range is excluded: with 09:00–13:00 and 13:00–17:00, an appointment at
        // 13:00 belongs to the second. If ranges overlap, the one that starts later decides.
        if (*minutosDe(texto(tramo, "desde")) <= minutos &&
            minutos < *minutosDe(texto(tramo, "hasta"))) {
            sedeId = texto(tramo, "sedeId");
        }
    }
    // With no range at that hour, or one without a venue, the first venue of the agenda is given.
    // A venue id that matches none ends in "".
    for (const Json& sede : agenda.sedes) {
        if (sedeId.empty() || texto(sede, "id") == sedeId) {
            return texto(sede, "nombre");
        }
    }
    return {};
}

// Books `cita` ({id, profesionalId, fecha, desde, hasta, paciente, ...}): a taken hour or a
// blocked day answers 409 with the hour's error.
std::optional<RespuestaDemo> reservar(ContextoDemo& contexto, Json cita) {
    // An empty result means the appointment was stored; otherwise it holds the refusal and nothing
    // was written. The agenda is read here, and the same snapshot serves for the check and for the
    // new list.
    const Agenda agenda = leerAgenda(contexto.recursos);
    const std::string profesionalId = texto(cita, "profesionalId");
    const Json* profesional = profesionalDe(agenda, profesionalId);
    if (!profesional) {
        return respuestaDeCampo(400, "Ese profesional no existe.", "profesionalId", "no existe");
    }
    const QDate fecha = fechaDe(texto(cita, "fecha"));
    // The callers write both hours with hora(), so they can be read back without a check.
    const int desde = *minutosDe(texto(cita, "desde"));
    const int hasta = *minutosDe(texto(cita, "hasta"));
    // A blocked day and a taken hour get the same answer. The hour is compared with the
    // appointments of this professional alone, so two professionals can be booked at the same
    // time.
    if (bloqueoDe(agenda, fecha, profesionalId) ||
        choque(citasDe(agenda, fecha, profesionalId), desde, hasta)) {
        return respuestaDeCampo(409, "Esa hora ya está ocupada.", "hora", "ocupada");
    }
    // A venue set by the caller is respected; otherwise it is worked out from the working hours
    // and stored as a name, so it stays as it was if the hours change later.
    if (!cita.contains("sede")) {
        cita["sede"] = sedeDe(agenda, *profesional, fecha, desde);
    }
    cita["estado"] = "reservada";
    cita["createdAt"] = contexto.recursos.ahora();
    // Starts from the complete list, cancelled appointments included, because guardarLista
    // replaces it whole.
    Json citas = agenda.citas;
    citas.push_back(cita);
    guardarLista(contexto.recursos, kCitas, citas);
    return std::nullopt;
}

// ---- the agenda's reads

QDateTime ahora() {
    // The device's local clock, used to decide what has begun and what is still free. The stamps
    // written into documents come from recursos.ahora() instead.
    return QDateTime::currentDateTime();
}

RespuestaDemo leerDia(const PeticionDemo& p, ContextoDemo& c) {
    // A missing date and a malformed one end the same way, as both give an invalid QDate; the
    // error carries the expected format.
    const QDate fecha = fechaDe(p.parametro("fecha"));
    if (!fecha.isValid()) {
        return respuestaDeCampo(400, "Falta la fecha.", "fecha", "yyyy-MM-dd");
    }
    return respuestaJson(200,
                         {{"data", {{"agenda", diaDe(leerAgenda(c.recursos), fecha, ahora())}}}});
}

RespuestaDemo leerDias(const PeticionDemo& p, ContextoDemo& c) {
    const QDate desde = fechaDe(p.parametro("desde"));
    const QDate hasta = fechaDe(p.parametro("hasta"));
    if (!desde.isValid() || !hasta.isValid() || hasta < desde ||
        desde.daysTo(hasta) >= kDiasPorLectura) {
        return respuestaDeError(400, "Pide de una a 31 fechas seguidas (desde, hasta).");
    }
    const Agenda agenda = leerAgenda(c.recursos);
    // Taken once, so a reading that runs across a minute does not judge its days by different
    // clocks.
    const QDateTime ya = ahora();
    Json dias = Json::array();
    for (QDate dia = desde; dia <= hasta; dia = dia.addDays(1)) {
        dias.push_back({{"fecha", textoDe(dia)}, {"agenda", diaDe(agenda, dia, ya)}});
    }
    return respuestaJson(200, {{"data", {{"dias", dias}}}});
}

RespuestaDemo leerMes(const PeticionDemo& p, ContextoDemo& c) {
    // atoi gives 0 for a missing or non-numeric parameter, and QDate has neither a month 0 nor a
    // year 0, so the validity test below also catches absent values.
    const QDate primero(std::atoi(p.parametro("anio").c_str()),
                        std::atoi(p.parametro("mes").c_str()), 1);
    if (!primero.isValid()) {
        return respuestaDeError(400, "Pide un año y un mes (1 a 12).");
    }
    const Agenda agenda = leerAgenda(c.recursos);
    // The weekdays on which at least one active professional has hours, without repeats and in
    // order, with Sunday as 0. Ranges without a weekday enter as -1 and are taken out after the
    // loop.
    std::set<int> atiende;
    for (const Json& profesional : agenda.profesionales) {
        if (activo(profesional)) {
            for (const Json& tramo : profesional.value("horarios", Json::array())) {
                atiende.insert(tramo.value("diaSemana", -1));
            }
        }
    }
    atiende.erase(-1);
    // The map becomes a JSON object with the dates in order. Dates without appointments are absent
    // rather than 0.
    std::map<std::string, int> porDia;
    for (const Json& cita : agenda.citas) {
        const QDate fecha = fechaDe(texto(cita, "fecha"));
        if (!cancelada(cita) && fecha.year() == primero.year() &&
            fecha.month() == primero.month()) {
            ++porDia[textoDe(fecha)];
        }
    }
    Json bloqueados = Json::array();
    // Ends when adding a day leaves the month, so its length is not needed. A date is listed if at
    // least one block covers it, whoever it belongs to, and the break keeps a date with two blocks
    // from being listed twice.
    for (QDate dia = primero; dia.month() == primero.month(); dia = dia.addDays(1)) {
        for (const Json& bloqueo : agenda.bloqueos) {
            if (fechaDe(texto(bloqueo, "desde")) <= dia &&
                dia <= fechaDe(texto(bloqueo, "hasta"))) {
                bloqueados.push_back(textoDe(dia));
                break;
            }
        }
    }
    return respuestaJson(200, {{"data",
                                {{"diasQueAtiende", Json(atiende)},
                                 {"citasPorDia", Json(porDia)},
                                 {"diasBloqueados", bloqueados}}}});
}

// Ignores case but not accents: "perez" does not find "Pérez".
bool contiene(const std::string& donde, const QString& buscado) {
    return QString::fromStdString(donde).contains(buscado, Qt::CaseInsensitive);
}

// Appointments that have begun, newest first, as the attendance history lists them.
RespuestaDemo leerHistorial(const PeticionDemo& p, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    const QString buscar = QString::fromStdString(p.parametro("buscar")).trimmed();
    const std::string estado = p.parametro("estado").empty() ? "todas" : p.parametro("estado");
    // A missing or non-numeric page gives 0 from atoi, and that or a negative one becomes page 1.
    const int pagina = std::max(1, std::atoi(p.parametro("pagina").c_str()));
    const QDateTime ya = ahora();
    std::vector<Json> pasadas;
    for (const Json& cita : agenda.citas) {
        // An appointment enters from its start, even while it is going on, and cancelled ones
        // enter as well. The search looks in the name, the document and the contact; an empty one
        // lets everything through.
        if (inicioDe(cita) <= ya &&
            (buscar.isEmpty() || contiene(texto(cita, "paciente"), buscar) ||
             contiene(texto(cita, "cedula"), buscar) ||
             contiene(texto(cita, "contacto"), buscar))) {
            pasadas.push_back(cita);
        }
    }
    porInicioDescendente(pasadas);
    Json totales = {{"cumplidas", 0}, {"no_vinieron", 0}, {"canceladas", 0}, {"sin_marcar", 0}};
    Json items = Json::array();
    for (const Json& cita : pasadas) {
        // Unknown and missing states are folded into "sin_marcar". The filter compares with these
        // singular names, while the totals have plural keys, so "no_vino" is counted under
        // "no_vinieron".
        const std::string suEstado = sinMarcar(cita) ? "sin_marcar" : texto(cita, "estado");
        const char* total = suEstado == "cumplida"    ? "cumplidas"
                            : suEstado == "no_vino"   ? "no_vinieron"
                            : suEstado == "cancelada" ? "canceladas"
                                                      : "sin_marcar";
        // Counted before the state filter, so the totals describe the whole search and do not
        // change when the user picks one state.
        totales[total] = totales[total].get<int>() + 1;
        if (estado != "todas" && estado != suEstado) {
            continue;
        }
        Json item = {{"id", texto(cita, "id")},
                     {"paciente", texto(cita, "paciente")},
                     {"dia", texto(cita, "fecha")},
                     {"hora", texto(cita, "desde")},
                     {"estado", sinMarcar(cita) ? "reservada" : suEstado},
                     {"profesional", nombreDe(agenda, texto(cita, "profesionalId"))},
                     {"especialidad", especialidadDe(agenda, cita)}};
        for (const char* clave : {"pacienteId", "cedula", "contacto", "marcadaPor"}) {
            if (!texto(cita, clave).empty()) {
                item[clave] = texto(cita, clave);
            }
        }
        items.push_back(item);
    }
    // Page 3 starts at 40 and takes items 40 to 59, and "hayMas" is true from 61 items on. A page
    // past the end gives an empty list, not an error.
    const int desde = (pagina - 1) * kPorPagina;
    Json enLaPagina = Json::array();
    for (int i = desde; i < int(items.size()) && i < desde + kPorPagina; ++i) {
        enLaPagina.push_back(items[i]);
    }
    return respuestaJson(200, {{"data", enLaPagina},
                               {"meta",
                                {{"pagina", pagina},
                                 {"hayMas", int(items.size()) > desde + kPorPagina},
                                 {"totales", totales}}}});
}

// Needs a readable start. If the end cannot be read, the appointment is given no length and "fin"
// equals "inicio".
Json proximaDe(const Agenda& agenda, const Json& cita) {
    const QDate fecha = fechaDe(texto(cita, "fecha"));
    const int desde = *minutosDe(texto(cita, "desde"));
    const int hasta = minutosDe(texto(cita, "hasta")).value_or(desde);
    return {{"id", texto(cita, "id")},
            {"paciente", texto(cita, "paciente")},
            {"inicio", iso(fecha, desde)},
            {"fin", iso(fecha, hasta)},
            {"profesionalId", texto(cita, "profesionalId")},
            {"profesional", nombreDe(agenda, texto(cita, "profesionalId"))}};
}

// The appointments still to come, soonest first.
RespuestaDemo leerSiguientes(const PeticionDemo&, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    const QDateTime ya = ahora();
    std::vector<Json> futuras;
    for (const Json& cita : agenda.citas) {
        // Measured by the end, so an appointment in progress stays in the list until it is over.
        // porVenir measures by the start, because what has begun can no longer be called off.
        const QDateTime fin =
            momento(fechaDe(texto(cita, "fecha")), minutosDe(texto(cita, "hasta")).value_or(0));
        if (!cancelada(cita) && fin > ya) {
            futuras.push_back(cita);
        }
    }
    porInicioDescendente(futuras);
    // porInicioDescendente puts the furthest first; turning it round leaves the soonest first, and
    // the cap below then cuts the furthest ones.
    std::reverse(futuras.begin(), futuras.end());
    Json citas = Json::array();
    for (std::size_t i = 0; i < futuras.size() && i < kPorPagina; ++i) {
        citas.push_back(proximaDe(agenda, futuras[i]));
    }
    const QDateTime local = ya.toOffsetFromUtc(ya.offsetFromUtc());
    return respuestaJson(
        200, {{"data", {{"ahora", local.toString(Qt::ISODate).toStdString()}, {"citas", citas}}}});
}

RespuestaDemo leerSedePrincipal(const PeticionDemo&, ContextoDemo& c) {
    const Json sedes = listaDe(c.recursos, kSedes);
    // Without a venue marked as principal the first one answers, and with no venues "data" is null
    // with a 200.
    for (const Json& sede : sedes) {
        if (sede.value("principal", false) == true) {
            return respuestaJson(200, {{"data", sede}});
        }
    }
    return respuestaJson(200, {{"data", sedes.empty() ? Json() : sedes[0]}});
}

// ---- patients

std::optional<Json> fichaDe(ContextoDemo& c, const Agenda& agenda, const std::string& id) {
    // A patient may have a full sheet of its own. If not, the row in the patients' list serves as
    // the base, without its "visitas" and "ultima", whose place the summary and the appointments
    // take here. With neither there is no sheet.
    Json ficha = objetoDe(c.recursos, std::string(kPacientes) + '/' + id);
    if (ficha.empty()) {
        std::optional<Json> item = c.recursos.elemento(kPacientes, id);
        if (!item) {
            return std::nullopt;
        }
        ficha = *item;
        ficha.erase("visitas");
        ficha.erase("ultima");
    }
    ficha["id"] = id;
    std::vector<Json> suyas;
    for (const Json& cita : agenda.citas) {
        if (texto(cita, "pacienteId") == id) {
            suyas.push_back(cita);
        }
    }
    porInicioDescendente(suyas);
    const QDateTime ya = ahora();
    int vino = 0;
    int noVino = 0;
    int canceladas = 0;
    int porMarcar = 0;
    // Stays null when there is nothing to come, and goes out that way.
    Json proxima;
    Json citas = Json::array();
    for (const Json& cita : suyas) {
        const std::string estado = texto(cita, "estado");
        const bool empezada = inicioDe(cita) <= ya;
        vino += estado == "cumplida";
        noVino += estado == "no_vino";
        canceladas += estado == "cancelada";
        // Only appointments that have begun can be waiting for a mark; a future one is unmarked
        // but not counted here.
        porMarcar += empezada && sinMarcar(cita);
        if (!empezada && !cancelada(cita)) {
            // Newest first: the last one met is the soonest.
            proxima = {{"cuando", texto(cita, "fecha") + " a las " + texto(cita, "desde")},
                       {"profesional", nombreDe(agenda, texto(cita, "profesionalId"))}};
        }
        citas.push_back(
            {{"id", texto(cita, "id")},
             {"dia", texto(cita, "fecha")},
             {"hora", texto(cita, "desde")},
             {"inicio", iso(fechaDe(texto(cita, "fecha")), *minutosDe(texto(cita, "desde")))},
             {"estado", sinMarcar(cita) ? "reservada" : estado},
             {"profesional", nombreDe(agenda, texto(cita, "profesionalId"))},
             {"especialidad", especialidadDe(agenda, cita)}});
    }
    ficha["resumen"] = {
        {"vino", vino}, {"noVino", noVino}, {"canceladas", canceladas}, {"sinMarcar", porMarcar}};
    ficha["proxima"] = proxima;
    ficha["citas"] = citas;
    return ficha;
}

// p.partes[0] is the part of the path that stands where the table has {}, here the patient's id.
RespuestaDemo leerFicha(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> ficha = fichaDe(c, leerAgenda(c.recursos), p.partes[0]);
    return ficha ? respuestaJson(200, {{"data", *ficha}}) : noExiste("Ese paciente");
}

RespuestaDemo leerFichas(const PeticionDemo& p, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    Json fichas = Json::array();
    const QStringList ids =
        QString::fromStdString(p.parametro("ids")).split(u',', Qt::SkipEmptyParts);
    // Empty pieces from doubled commas are skipped, and ids that match no patient are left out, so
    // the answer may hold fewer sheets than ids asked for. The order is that of the request.
    for (const QString& id : ids) {
        if (std::optional<Json> ficha = fichaDe(c, agenda, id.trimmed().toStdString())) {
            fichas.push_back(*ficha);
        }
    }
    return respuestaJson(200, {{"data", {{"fichas", fichas}}}});
}

// The patients of the agenda, with their visits counted from the appointments they came to.
RespuestaDemo leerPacientes(const PeticionDemo& p, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    const QString buscar = QString::fromStdString(p.parametro("buscar")).trimmed();
    Json pacientes = Json::array();
    // Each row is a copy, so the visits and the last date worked out below go into the answer and
    // not into the store.
    for (Json paciente : listaDe(c.recursos, kPacientes)) {
        if (!buscar.isEmpty() && !contiene(texto(paciente, "nombre"), buscar) &&
            !contiene(texto(paciente, "cedula"), buscar)) {
            continue;
        }
        int visitas = 0;
        std::string ultima;
        for (const Json& cita : agenda.citas) {
            if (texto(cita, "pacienteId") == texto(paciente, "id") &&
                texto(cita, "estado") == "cumplida") {
                ++visitas;
                // The latest date is the greatest text, and "" is less than any date. With no
                // visit it stays empty and goes out as null.
                ultima = std::max(ultima, texto(cita, "fecha"));
            }
        }
        paciente["visitas"] = visitas;
        paciente["ultima"] = ultima.empty() ? Json() : Json(ultima);
        pacientes.push_back(paciente);
    }
    return respuestaJson(200, {{"data", pacientes}});
}

RespuestaDemo crearPaciente(const PeticionDemo& p, ContextoDemo& c) {
    const std::string nombre =
        QString::fromStdString(texto(p.json, "nombre")).trimmed().toStdString();
    if (nombre.empty()) {
        return respuestaDeCampo(400, "Falta el nombre.", "nombre", "requerido");
    }
    std::string id = texto(p.json, "id");
    if (id.empty()) {
        id = nuevoId("pac-");
    }
    // The client may choose the id. Sending the same one again answers as the first time without
    // adding a second patient or contact, so a repeated request does no harm.
    if (c.recursos.elemento(kPacientes, id)) {
        return respuestaJson(200, {{"data", {{"id", id}}}});
    }
    Json item = {
        {"id", id}, {"nombre", nombre}, {"cedula", texto(p.json, "cedula")}, {"visitas", 0}};
    // The patient also goes into the known contacts, in a second list. The phone is written to
    // both rows, and left out of both when it was not sent.
    Json contacto = {{"nombre", nombre}, {"cedula", texto(p.json, "cedula")}, {"de", "ficha"}};
    if (const std::string telefono = texto(p.json, "contacto"); !telefono.empty()) {
        item["contacto"] = telefono;
        contacto["contacto"] = telefono;
    }
    Json pacientes = listaDe(c.recursos, kPacientes);
    pacientes.push_back(item);
    guardarLista(c.recursos, kPacientes, pacientes);
    Json contactos = listaDe(c.recursos, kContactos);
    contactos.push_back(contacto);
    guardarLista(c.recursos, kContactos, contactos);
    return respuestaJson(200, {{"data", {{"id", id}}}});
}

// Runs `cambio` on the professional `id` of the stored agenda and keeps it; false when none.
bool cambiarProfesional(RecursosDemo& recursos, const std::string& id,
                        const std::function<void(Json&)>& cambio) {
    // `datos` is a copy. Asking for a missing "profesionales" adds a null to that copy, which
    // fails the array test and is thrown away with it.
    Json datos = objetoDe(recursos, kAgenda);
    if (!datos["profesionales"].is_array()) {
        return false;
    }
    for (Json& profesional : datos["profesionales"]) {
        if (texto(profesional, "id") == id) {
            // The change reaches the store through the guardarObjeto that follows, which writes
            // the whole agenda. `cambio` must therefore work on what it is given: if it stored the
            // agenda itself, that write would be lost.
            cambio(profesional);
            guardarObjeto(recursos, kAgenda, datos);
            return true;
        }
    }
    return false;
}

// Runs `cambio` on the item `id` of every professional's list `lista`; false when none has it.
bool cambiarEnLosProfesionales(RecursosDemo& recursos, const char* lista, const std::string& id,
                               const std::function<void(Json& items, Json::iterator)>& cambio) {
    Json datos = objetoDe(recursos, kAgenda);
    if (!datos["profesionales"].is_array()) {
        return false;
    }
    for (Json& profesional : datos["profesionales"]) {
        Json& items = profesional[lista];
        if (!items.is_array()) {
            continue;
        }
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const Json& i) { return texto(i, "id") == id; });
        // The callback gets the list as well as the position so that it can erase the item.
        // Erasing invalidates the iterator, which is not used again because the search ends here.
        // The first professional with that id is the one changed.
        if (item != items.end()) {
            cambio(items, item);
            guardarObjeto(recursos, kAgenda, datos);
            return true;
        }
    }
    return false;
}

// The patient's WhatsApp chat: the conversation whose number ends with the patient's phone
// (without its leading 0).
RespuestaDemo chatDeWhatsApp(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> ficha = fichaDe(c, leerAgenda(c.recursos), p.partes[0]);
    if (!ficha) {
        return noExiste("Ese paciente");
    }
    QString telefono = QString::fromStdString(texto(*ficha, "contacto"));
    // Leaves only digits and then drops the leading zeros, so that a local number matches the end
    // of an international one: "09-1234" becomes "91234".
    telefono.remove(QRegularExpression(QStringLiteral("\\D")));
    while (telefono.startsWith(u'0')) {
        telefono.remove(0, 1);
    }
    for (const Json& chat : listaDe(c.recursos, "/api/admin/conversations")) {
        // The empty test is needed because every text ends with an empty one: a patient without a
        // phone would get the first WhatsApp conversation.
        if (!telefono.isEmpty() && texto(chat, "channel") == "whatsapp" &&
            QString::fromStdString(texto(chat, "externalId")).endsWith(telefono)) {
            return respuestaJson(200, {{"data", {{"conversationId", chat["id"]}}}});
        }
    }
    return respuestaDeError(409, "Este paciente no tiene un chat de WhatsApp.");
}

// ---- the agenda's writes

RespuestaDemo apuntarCita(const PeticionDemo& p, ContextoDemo& c) {
    const QDate fecha = fechaDe(texto(p.json, "fecha"));
    const std::optional<int> desde = minutosDe(texto(p.json, "hora"));
    const std::string paciente =
        QString::fromStdString(texto(p.json, "paciente")).trimmed().toStdString();
    // The error names one field, the first that fails in the order date, hour, patient.
    if (!fecha.isValid() || !desde || paciente.empty()) {
        return respuestaJson(400, {{"message", "Faltan datos de la cita."},
                                   {"errors",
                                    {{!fecha.isValid() ? "fecha"
                                      : !desde         ? "hora"
                                                       : "paciente",
                                      "requerido"}}}});
    }
    std::string id = texto(p.json, "id");
    if (id.empty()) {
        id = nuevoId("cita-");
    }
    // An id that is already booked answers 200 and books nothing, so a client that sends its own
    // id can repeat the request after a lost answer.
    if (c.recursos.elemento(kCitas, id)) {
        return respuestaJson(200, {{"data", {{"id", id}}}});
    }
    const Agenda agenda = leerAgenda(c.recursos);
    const Json* profesional = profesionalDe(agenda, texto(p.json, "profesionalId"));
    // A positive length in the body wins, then the professional's, then 30. The body is known to
    // be an object by now, since a valid date was read from it, so value() can be used. An unknown
    // professional is not refused until reservar.
    const int duracion = p.json.value("duracionMin", 0) > 0
                             ? p.json.value("duracionMin", 0)
                             : (profesional ? duracionDe(*profesional) : 30);
    Json cita = {{"id", id},
                 {"profesionalId", texto(p.json, "profesionalId")},
                 {"fecha", textoDe(fecha)},
                 {"desde", hora(*desde)},
                 {"hasta", hora(*desde + duracion)},
                 {"paciente", paciente}};
    for (const char* clave : {"pacienteId", "cedula", "contacto", "conversationId", "servicioId"}) {
        if (!texto(p.json, clave).empty()) {
            cita[clave] = texto(p.json, clave);
        }
    }
    // A patient given by id is kept as it is; the document is used to find one only when no id was
    // sent.
    if (!cita.contains("pacienteId")) {
        if (auto suyo = pacientePorCedula(c.recursos, texto(p.json, "cedula"))) {
            cita["pacienteId"] = *suyo;
        }
    }
    // The link is copied into the appointment as the service has it now, so a later change to the
    // service does not alter appointments already booked.
    if (profesional && cita.contains("servicioId")) {
        for (const Json& servicio : profesional->value("servicios", Json::array())) {
            if (texto(servicio, "id") == cita["servicioId"] &&
                !texto(servicio, "enlaceVirtual").empty()) {
                cita["videollamada"] = texto(servicio, "enlaceVirtual");
            }
        }
    }
    if (auto negativa = reservar(c, cita)) {
        return *negativa;
    }
    return respuestaJson(200, {{"data", {{"id", id}}}});
}

RespuestaDemo cancelarCita(const PeticionDemo& p, ContextoDemo& c) {
    const std::string id = p.partes[0];
    std::optional<Json> cita = c.recursos.elemento(kCitas, id);
    if (!cita) {
        return noExiste("Esa cita");
    }
    // Cancelling twice also answers 200, but the patient must not be listed twice among those to
    // be told, hence the test. `*cita` is the copy from before the change; porAvisar does not look
    // at its state, so that does not matter.
    if (!cancelada(*cita)) {
        cambiarCita(c.recursos, id, [](Json& item) { item["estado"] = "cancelada"; });
        porAvisar(c.recursos, leerAgenda(c.recursos), *cita);
    }
    return respuestaJson(200, {{"data", {{"id", id}}}});
}

RespuestaDemo marcarAsistencia(const PeticionDemo& p, ContextoDemo& c) {
    // Only a true or false counts. A missing value must not be taken as "did not come", as that
    // would leave a mark nobody made.
    if (!p.json.is_object() || !p.json.contains("vino") || !p.json["vino"].is_boolean()) {
        return respuestaDeCampo(400, "Di si vino (vino: true o false).", "vino", "requerido");
    }
    const bool vino = p.json["vino"].get<bool>();
    const std::string quien = p.cuentaNombre;
    bool hallada = false;
    // The callback runs only when the appointment exists, and the flag it sets is what separates
    // the 200 from the 404. Marking again replaces the earlier mark and its author.
    cambiarCita(c.recursos, p.partes[0], [&](Json& item) {
        hallada = true;
        item["estado"] = vino ? "cumplida" : "no_vino";
        item["marcadaPor"] = quien;
    });
    return hallada ? respuestaJson(200, {{"data", {{"id", p.partes[0]}}}}) : noExiste("Esa cita");
}

RespuestaDemo avisarAlPaciente(const PeticionDemo& p, ContextoDemo& c) {
    const std::string textoDelAviso =
        QString::fromStdString(texto(p.json, "texto")).trimmed().toStdString();
    if (textoDelAviso.empty()) {
        return respuestaDeCampo(400, "Escribe el aviso.", "texto", "requerido");
    }
    if (!c.recursos.elemento(kCitas, p.partes[0])) {
        return noExiste("Esa cita");
    }
    // The notices are kept in a list of their own under the appointment's path, not inside the
    // appointment, so readings of the agenda do not carry them.
    const std::string ruta = std::string(kCitas) + '/' + p.partes[0] + "/avisos";
    Json avisos = listaDe(c.recursos, ruta);
    const Json aviso = {
        {"texto", textoDelAviso}, {"cuando", c.recursos.ahora()}, {"quien", p.cuentaNombre}};
    avisos.push_back(aviso);
    guardarLista(c.recursos, ruta, avisos);
    return respuestaJson(200, {{"data", aviso}});
}

// Keeps the entries with another id. An id that is not in the list leaves it as it was and still
// answers 200, so repeating the call is harmless. The appointment itself is not touched.
RespuestaDemo marcarAvisado(const PeticionDemo& p, ContextoDemo& c) {
    Json lista = listaDe(c.recursos, kSinAvisar);
    Json quedan = Json::array();
    for (const Json& item : lista) {
        if (texto(item, "id") != p.partes[0]) {
            quedan.push_back(item);
        }
    }
    guardarLista(c.recursos, kSinAvisar, quedan);
    return respuestaJson(200, {{"data", {{"id", p.partes[0]}}}});
}

// The refusal of a change that would cancel `n` appointments the user has not confirmed.
std::optional<RespuestaDemo> sinConfirmar(const PeticionDemo& p, std::size_t n) {
    // The confirmation must be the exact number, as an integer. If the user agreed to 2 and
    // another was booked meanwhile, 2 is not 3 and the answer gives the new count. With none
    // affected no confirmation is needed. Callers must ask this before their first write.
    const Json confirmadas = p.json.is_object() ? p.json.value("confirmoCitas", Json()) : Json();
    if (n == 0 || (confirmadas.is_number_integer() && confirmadas.get<qint64>() == qint64(n))) {
        return std::nullopt;
    }
    return respuestaDeError(409, n == 1 ? std::string("Hay 1 cita esos días.")
                                        : "Hay " + std::to_string(n) + " citas esos días.");
}

// Cancels the appointments; their patients wait to be told. The answer's summary.
Json cancelarTodas(ContextoDemo& c, const Agenda& agenda, const std::vector<Json>& citas) {
    // `citas` and `agenda` are the snapshot from before the cancellations, which still has the
    // names and hours that porAvisar needs.
    Json llamar = Json::array();
    for (const Json& cita : citas) {
        cambiarCita(c.recursos, texto(cita, "id"),
                    [](Json& item) { item["estado"] = "cancelada"; });
        porAvisar(c.recursos, agenda, cita);
        // porAvisar has just added this patient at the end of the list, so the last entry is the
        // one to return.
        llamar.push_back(listaDe(c.recursos, kSinAvisar).back());
    }
    return {{"canceladas", citas.size()}, {"avisados", 0}, {"hayQueLlamar", llamar}};
}

// A block over days with appointments is refused until their count is confirmed; then they
// are cancelled.
RespuestaDemo bloquear(const PeticionDemo& p, ContextoDemo& c) {
    const QDate desde = fechaDe(texto(p.json, "desde"));
    const QDate hasta = fechaDe(texto(p.json, "hasta"));
    if (!desde.isValid() || !hasta.isValid() || hasta < desde) {
        // "hasta" is blamed both when it cannot be read and when it comes before a valid "desde".
        return respuestaDeCampo(400, "Las fechas no son válidas.",
                                !desde.isValid() ? "desde" : "hasta", "yyyy-MM-dd");
    }
    const Agenda agenda = leerAgenda(c.recursos);
    const std::string profesionalId = texto(p.json, "profesionalId");
    if (!profesionalId.empty() && !profesionalDe(agenda, profesionalId)) {
        return respuestaDeCampo(400, "Ese profesional no existe.", "profesionalId", "no existe");
    }
    std::vector<Json> afectadas;
    for (const Json& cita : agenda.citas) {
        const QDate fecha = fechaDe(texto(cita, "fecha"));
        // Both end days count. A block without a professional affects everyone's appointments, one
        // with a professional only theirs, the same rule that bloqueoDe applies when reading.
        if (!cancelada(cita) && desde <= fecha && fecha <= hasta &&
            (profesionalId.empty() || texto(cita, "profesionalId") == profesionalId)) {
            afectadas.push_back(cita);
        }
    }
    if (auto negativa = sinConfirmar(p, afectadas.size())) {
        return *negativa;
    }
    // A null for the fields of a block over the whole practice. texto reads it back as "", which
    // bloqueoDe takes as "everyone".
    const Json nadie;
    Json bloqueo = {
        {"id", nuevoId("bloq-")},
        {"desde", textoDe(desde)},
        {"hasta", textoDe(hasta)},
        {"profesionalId", profesionalId.empty() ? nadie : Json(profesionalId)},
        {"profesional", profesionalId.empty() ? nadie : Json(nombreDe(agenda, profesionalId))},
        {"motivo", p.json.value("motivo", Json())}};
    Json bloqueos = agenda.bloqueos;
    bloqueos.push_back(bloqueo);
    // Nothing has been stored up to this point, so a refusal above leaves the agenda as it was.
    // From here on the block and the cancellations go together.
    guardarLista(c.recursos, kBloqueos, bloqueos);
    Json resumen = cancelarTodas(c, agenda, afectadas);
    resumen["id"] = bloqueo["id"];
    return respuestaJson(200, {{"data", resumen}});
}

// A professional's appointments still to come.
std::vector<Json> porVenir(const Agenda& agenda, const std::string& profesionalId) {
    std::vector<Json> citas;
    // Strictly after now: an appointment that has begun is not among those to be cancelled.
    // loQueSeCae and darDeBaja both count with this function, so the number shown first is the one
    // the second expects as confirmation.
    const QDateTime ya = ahora();
    for (const Json& cita : agenda.citas) {
        if (texto(cita, "profesionalId") == profesionalId && !cancelada(cita) &&
            inicioDe(cita) > ya) {
            citas.push_back(cita);
        }
    }
    return citas;
}

RespuestaDemo loQueSeCae(const PeticionDemo& p, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    if (!profesionalDe(agenda, p.partes[0])) {
        return noExiste("Ese profesional");
    }
    return respuestaJson(200, {{"data", {{"citas", porVenir(agenda, p.partes[0]).size()}}}});
}

// The professional stops attending: the appointments to come are cancelled once confirmed.
RespuestaDemo darDeBaja(const PeticionDemo& p, ContextoDemo& c) {
    const Agenda agenda = leerAgenda(c.recursos);
    if (!profesionalDe(agenda, p.partes[0])) {
        return noExiste("Ese profesional");
    }
    // The refusal comes before any write. The professional is marked inactive rather than removed,
    // so past appointments keep their name, while the day, the free starts and the booking page
    // skip them.
    const std::vector<Json> afectadas = porVenir(agenda, p.partes[0]);
    if (auto negativa = sinConfirmar(p, afectadas.size())) {
        return *negativa;
    }
    cambiarProfesional(c.recursos, p.partes[0], [](Json& prof) { prof["activo"] = false; });
    return respuestaJson(200, {{"data", cancelarTodas(c, agenda, afectadas)}});
}

// ---- requests for an appointment

bool tiene(const Json& lista, const std::string& id) {
    return std::any_of(lista.begin(), lista.end(),
                       [&](const Json& item) { return texto(item, "id") == id; });
}

bool practica(const Json& profesional, const std::string& especialidad) {
    // Professionals hold their specialities by name, not by id, and the names must be equal to the
    // letter, case and accents included.
    const Json suyas = profesional.value("especialidades", Json::array());
    return std::find(suyas.begin(), suyas.end(), especialidad) != suyas.end();
}

// The professionals a request may be given to: the one it names, else those of its speciality.
std::vector<const Json*> paraLaSolicitud(const Agenda& agenda, const Json& solicitud) {
    std::vector<const Json*> elegidos;
    const std::string nombre = texto(solicitud, "profesional");
    const std::string especialidad = texto(solicitud, "especialidad");
    for (const Json& profesional : agenda.profesionales) {
        // A named professional rules and the speciality is then ignored. With neither, anyone
        // active will do. An inactive professional is left out even when named, which gives no
        // choices at all. The pointers are into `agenda`.
        const bool suyo = nombre.empty()
                              ? especialidad.empty() || practica(profesional, especialidad)
                              : texto(profesional, "nombre") == nombre;
        if (activo(profesional) && suyo) {
            elegidos.push_back(&profesional);
        }
    }
    return elegidos;
}

RespuestaDemo leerHuecos(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> solicitud = c.recursos.elemento(kSolicitudes, p.partes[0]);
    if (!solicitud) {
        return noExiste("Esa solicitud");
    }
    const QDate hoy = QDate::currentDate();
    const QDate tope = hoy.addDays(kDiasDeHuecos);
    QDate desde = fechaDe(p.parametro("desde"));
    QDate hasta = fechaDe(p.parametro("hasta"));
    // A start in the past is moved up to today. The end is the smallest of three: the one asked
    // for, or six days after the start; 31 dates in all; and the limit. Without parameters on 1
    // March this gives 1 to 7 March. A start beyond the limit leaves the end before it, the loop
    // does not run, and the answer is an empty list.
    desde = std::max(desde.isValid() ? desde : hoy, hoy);
    hasta = std::min(
        {hasta.isValid() ? hasta : desde.addDays(6), desde.addDays(kDiasPorLectura - 1), tope});
    const Agenda agenda = leerAgenda(c.recursos);
    const QDateTime ya = ahora();
    Json huecos = Json::array();
    for (QDate dia = desde; dia <= hasta; dia = dia.addDays(1)) {
        // Two professionals free at the same hour give two entries, told apart by their id.
        for (const Json* profesional : paraLaSolicitud(agenda, *solicitud)) {
            const int duracion = duracionDe(*profesional);
            for (int t : libresDe(agenda, *profesional, dia, ya)) {
                huecos.push_back({{"profesionalId", texto(*profesional, "id")},
                                  {"profesional", texto(*profesional, "nombre")},
                                  {"inicio", iso(dia, t)},
                                  {"fin", iso(dia, t + duracion)}});
            }
        }
    }
    return respuestaJson(
        200, {{"data", huecos}, {"meta", {{"hoy", iso(hoy, 0)}, {"tope", iso(tope, 0)}}}});
}

RespuestaDemo leerPendientes(const PeticionDemo&, ContextoDemo& c) {
    Json nuevas = Json::array();
    std::optional<QDateTime> masAntigua;
    for (const Json& solicitud : listaDe(c.recursos, kSolicitudes)) {
        if (texto(solicitud, "estado") != "nueva") {
            continue;
        }
        nuevas.push_back(solicitud);
        const QDateTime creada = QDateTime::fromString(
            QString::fromStdString(texto(solicitud, "createdAt")), Qt::ISODate);
        // A request whose creation date cannot be read still counts as pending, but has no say in
        // how long the oldest has waited.
        if (creada.isValid() && (!masAntigua || creada < *masAntigua)) {
            masAntigua = creada;
        }
    }
    return respuestaJson(
        200, {{"data",
               {{"pendientes", nuevas.size()},
                {"masAntiguaMinutos",
                 masAntigua ? std::max<qint64>(0, masAntigua->secsTo(ahora()) / 60) : 0},
                {"solicitudes", nuevas}}}});
}

// Books the request at `inicio` with that professional and marks it attended.
RespuestaDemo darHora(const PeticionDemo& p, ContextoDemo& c, const std::string& profesionalId,
                      const std::string& inicio) {
    const std::string id = p.partes[0];
    std::optional<Json> solicitud = c.recursos.elemento(kSolicitudes, id);
    if (!solicitud) {
        return noExiste("Esa solicitud");
    }
    // The agenda keeps local dates and hours, so the instant is converted before it is split:
    // "2026-12-18T14:30:00Z" is 09:30 on the 18th at five hours behind UTC. An empty text is
    // invalid and gets the 400 below.
    const QDateTime cuando =
        QDateTime::fromString(QString::fromStdString(inicio), Qt::ISODateWithMs).toLocalTime();
    if (!cuando.isValid()) {
        return respuestaDeCampo(400, "Falta la hora.", "inicio", "requerido");
    }
    const Agenda agenda = leerAgenda(c.recursos);
    const Json* profesional = profesionalDe(agenda, profesionalId);
    if (!profesional) {
        return respuestaDeCampo(400, "Ese profesional no existe.", "profesionalId", "no existe");
    }
    const QDate fecha = cuando.date();
    const int desde = cuando.time().hour() * 60 + cuando.time().minute();
    std::string paciente =
        QString::fromStdString(texto(*solicitud, "paciente")).trimmed().toStdString();
    // Without a patient's name the one from the channel is used, minus anything between angle
    // brackets: "Nombre <abc>" leaves "Nombre".
    if (paciente.empty()) {
        paciente = QString::fromStdString(texto(*solicitud, "nombreEnElCanal"))
                       .remove(QRegularExpression(QStringLiteral("<[^>]*>")))
                       .trimmed()
                       .toStdString();
    }
    Json cita = {{"id", "cita-" + id},
                 {"profesionalId", profesionalId},
                 {"fecha", textoDe(fecha)},
                 {"desde", hora(desde)},
                 {"hasta", hora(desde + duracionDe(*profesional))},
                 {"paciente", paciente},
                 {"solicitudId", id}};
    for (const char* clave : {"cedula", "contacto", "conversationId", "especialidad"}) {
        if (!texto(*solicitud, clave).empty()) {
            cita[clave] = texto(*solicitud, clave);
        }
    }
    if (auto suyo = pacientePorCedula(c.recursos, texto(*solicitud, "cedula"))) {
        cita["pacienteId"] = *suyo;
    }
    // The request is marked as attended only after the booking went through. If the hour was
    // taken, it stays as it was and can be given another.
    if (auto negativa = reservar(c, cita)) {
        return *negativa;
    }
    const std::string nombre = texto(*profesional, "nombre");
    const std::string quien = p.cuentaNombre;
    // The request keeps the appointment's id and the appointment keeps the request's, so either
    // leads to the other.
    c.recursos.cambiarElemento(kSolicitudes, id, [&](Json& item) {
        item["estado"] = "atendida";
        item["profesional"] = nombre;
        item["atendidaPor"] = quien;
        item["citaId"] = cita["id"];
    });
    // Taken from the request's "ventanaAbierta". When it is not true, "motivo" explains why the
    // patient must be told some other way; otherwise it is null.
    const bool avisado = solicitud->value("ventanaAbierta", false) == true;
    return respuestaJson(
        200, {{"data",
               {{"cuando", legible(fecha, desde)},
                {"avisado", avisado},
                {"motivo", avisado ? Json()
                                   : Json("El paciente no ha escrito en las últimas 24 horas: "
                                          "avísale por otro medio.")}}}});
}

// The hour comes from the body, while confirmar takes it from the stored proposal; the rest of the
// way is the same.
RespuestaDemo agendar(const PeticionDemo& p, ContextoDemo& c) {
    return darHora(p, c, texto(p.json, "profesionalId"), texto(p.json, "inicio"));
}

RespuestaDemo confirmar(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> solicitud = c.recursos.elemento(kSolicitudes, p.partes[0]);
    if (!solicitud) {
        return noExiste("Esa solicitud");
    }
    // A proposal that is missing or null has no "inicio" and ends in the 409. A proposal does not
    // hold the hour, so darHora checks it again and may still find it taken.
    const Json propuesta = solicitud->value("propuesta", Json::object());
    if (texto(propuesta, "inicio").empty() || texto(propuesta, "profesionalId").empty()) {
        return respuestaDeError(409, "Esta solicitud no tiene una hora propuesta.");
    }
    return darHora(p, c, texto(propuesta, "profesionalId"), texto(propuesta, "inicio"));
}

RespuestaDemo proponer(const PeticionDemo& p, ContextoDemo& c) {
    const QDateTime inicio =
        QDateTime::fromString(QString::fromStdString(texto(p.json, "inicio")), Qt::ISODateWithMs)
            .toLocalTime();
    const Agenda agenda = leerAgenda(c.recursos);
    const Json* profesional = profesionalDe(agenda, texto(p.json, "profesionalId"));
    // When both are wrong the hour is the one named.
    if (!inicio.isValid() || !profesional) {
        return respuestaDeCampo(400, "Falta la hora o el profesional.",
                                !inicio.isValid() ? "inicio" : "profesionalId", "requerido");
    }
    const int minutos = inicio.time().hour() * 60 + inicio.time().minute();
    // Keeps both the text for people and the data for confirmar, which needs "profesionalId" and
    // "inicio" to book. A new proposal replaces the earlier one, and the request's state does not
    // change.
    const Json propuesta = {{"cuando", legible(inicio.date(), minutos)},
                            {"profesional", texto(*profesional, "nombre")},
                            {"profesionalId", texto(*profesional, "id")},
                            {"inicio", iso(inicio.date(), minutos)},
                            {"mandadaAt", c.recursos.ahora()}};
    const bool hallada = c.recursos.cambiarElemento(
        kSolicitudes, p.partes[0], [&](Json& item) { item["propuesta"] = propuesta; });
    return hallada ? respuestaJson(200, {{"data", propuesta}}) : noExiste("Esa solicitud");
}

RespuestaDemo cambiarSolicitud(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "El cuerpo debe ser un objeto JSON.");
    }
    const std::string quien = p.cuentaNombre;
    const bool hallada = c.recursos.cambiarElemento(kSolicitudes, p.partes[0], [&](Json& item) {
        for (const auto& [clave, valor] : p.json.items()) {
            // The id is what finds the request, also in the reading back at the end, so the body
            // may not change it. Any other key is copied as it comes.
            if (clave != "id") {
                item[clave] = valor;
            }
        }
        // Decided on the state after the merge, so the account's name overrides an "atendidaPor"
        // sent in the body. A request set back to "nueva" loses its attendant.
        if (texto(item, "estado") == "atendida") {
            item["atendidaPor"] = quien;
        } else if (texto(item, "estado") == "nueva") {
            item.erase("atendidaPor");
        }
    });
    if (!hallada) {
        return noExiste("Esa solicitud");
    }
    return respuestaJson(200, {{"data", *c.recursos.elemento(kSolicitudes, p.partes[0])}});
}

// ---- reminders

RespuestaDemo cambiarRecordatorio(const PeticionDemo& p, ContextoDemo& c,
                                  const std::function<void(Json&)>& cambio) {
    // The answer is read back from the store after the change, so the client gets the reminder as
    // it was kept.
    const bool hallado = c.recursos.cambiarElemento(kRecordatorios, p.partes[0], cambio);
    return hallado
               ? respuestaJson(200, {{"data", *c.recursos.elemento(kRecordatorios, p.partes[0])}})
               : noExiste("Ese recordatorio");
}

RespuestaDemo enviarRecordatorio(const PeticionDemo& p, ContextoDemo& c) {
    // Marks it as sent and removes the error of an earlier attempt, which would otherwise still
    // show beside the new state.
    return cambiarRecordatorio(p, c, [](Json& item) {
        item["estadoEnvio"] = "enviado";
        item["yaAvisado"] = true;
        item.erase("errorEnvio");
    });
}

RespuestaDemo recordatorioAMano(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarRecordatorio(p, c, [](Json& item) { item["yaAMano"] = true; });
}

// ---- the professionals inside the agenda: hours and services

std::string idEnviado(const Json& cuerpo, const char* prefijo) {
    // "id" is preferred to "_id". Keeping the client's id is what allows anadirTramo and
    // crearServicio to recognise a repeated request; without one, a new id is made.
    for (const char* clave : {"id", "_id"}) {
        if (!texto(cuerpo, clave).empty()) {
            return texto(cuerpo, clave);
        }
    }
    return nuevoId(prefijo);
}

// A key that was not sent leaves the target untouched, while one sent as null is copied as null.
// Keys outside the list are ignored, so a body cannot set other members.
void copiarCampos(Json& destino, const Json& origen, std::initializer_list<const char*> claves) {
    for (const char* clave : claves) {
        if (origen.contains(clave)) {
            destino[clave] = origen[clave];
        }
    }
}

RespuestaDemo anadirTramo(const PeticionDemo& p, ContextoDemo& c) {
    // The order of the tests matters: value() throws when the body is not an object, and it is
    // reached only after an hour has been read from it.
    if (!minutosDe(texto(p.json, "desde")) || !minutosDe(texto(p.json, "hasta")) ||
        !p.json.value("diaSemana", Json()).is_number_integer()) {
        return respuestaDeError(400, "Faltan el día de la semana y las horas (HH:mm).");
    }
    Json tramo = {{"id", idEnviado(p.json, "h-")}};
    copiarCampos(tramo, p.json, {"diaSemana", "sedeId", "desde", "hasta"});
    const bool hallado =
        cambiarProfesional(c.recursos, texto(p.json, "profesionalId"), [&](Json& prof) {
            if (!prof["horarios"].is_array()) {
                prof["horarios"] = Json::array();
            }
            for (const Json& suyo : prof["horarios"]) {
                // Returns from the callback, not from the handler: a range already stored is not
                // added again, and the answer is still a 200.
                if (texto(suyo, "id") == tramo["id"]) {
                    return;
                }
            }
            prof["horarios"].push_back(tramo);
        });
    return hallado ? respuestaJson(200, {{"data", tramo}}) : noExiste("Ese profesional");
}

RespuestaDemo cambiarTramo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "El cuerpo debe ser un objeto JSON.");
    }
    Json cambiado;
    const bool hallado = cambiarEnLosProfesionales(
        c.recursos, "horarios", p.partes[0], [&](Json&, Json::iterator tramo) {
            copiarCampos(*tramo, p.json, {"diaSemana", "sedeId", "desde", "hasta"});
            // Copied out because the iterator points into the helper's own document, which is gone
            // when the answer is built.
            cambiado = *tramo;
        });
    return hallado ? respuestaJson(200, {{"data", cambiado}}) : noExiste("Ese horario");
}

RespuestaDemo quitarTramo(const PeticionDemo& p, ContextoDemo& c) {
    const bool hallado =
        cambiarEnLosProfesionales(c.recursos, "horarios", p.partes[0],
                                  [](Json& items, Json::iterator tramo) { items.erase(tramo); });
    return hallado ? respuestaJson(200, {{"data", {{"id", p.partes[0]}}}})
                   : noExiste("Ese horario");
}

// What a client may set in a service, shared by creating and changing so that both accept the
// same. The id and the professional are not here: they are settled on creation.
constexpr std::initializer_list<const char*> kCamposDeServicio = {
    "nombre", "duracionMin", "precioCents", "indicaciones", "modalidad", "enlaceVirtual"};

// The line of the invoicing picker that a professional's service stands for.
Json enLaFacturacion(const Json& servicio, const std::string& profesionalId) {
    // The invoicing list has its own copy of the name and price, so changes must be made in both
    // places, as cambiarServicio does. A null professional means the service belongs to nobody in
    // particular.
    return {{"id", servicio["id"]},
            {"nombre", servicio.value("nombre", Json())},
            {"precioCents", servicio.value("precioCents", Json())},
            {"profesionalId", profesionalId.empty() ? Json() : Json(profesionalId)}};
}

RespuestaDemo crearServicio(const PeticionDemo& p, ContextoDemo& c) {
    if (texto(p.json, "nombre").empty()) {
        return respuestaDeCampo(400, "Falta el nombre.", "nombre", "requerido");
    }
    Json servicio = {{"id", idEnviado(p.json, "s-")}};
    copiarCampos(servicio, p.json, kCamposDeServicio);
    const std::string profesionalId = texto(p.json, "profesionalId");
    // A known id answers with the service as sent and stores nothing, so a repeated request does
    // not duplicate it.
    if (c.recursos.elemento(kServicios, servicio["id"])) {
        return respuestaJson(200, {{"data", servicio}});
    }
    // Without a professional the service goes to the invoicing list alone. The professional is
    // changed first, so an unknown one gives a 404 before that list has been touched.
    if (!profesionalId.empty() && !cambiarProfesional(c.recursos, profesionalId, [&](Json& prof) {
            if (!prof["servicios"].is_array()) {
                prof["servicios"] = Json::array();
            }
            prof["servicios"].push_back(servicio);
        })) {
        return noExiste("Ese profesional");
    }
    Json lista = listaDe(c.recursos, kServicios);
    lista.push_back(enLaFacturacion(servicio, profesionalId));
    guardarLista(c.recursos, kServicios, lista);
    return respuestaJson(200, {{"data", servicio}});
}

RespuestaDemo cambiarServicio(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "El cuerpo debe ser un objeto JSON.");
    }
    const std::string id = p.partes[0];
    const bool enLaAgenda = cambiarEnLosProfesionales(
        c.recursos, "servicios", id,
        [&](Json&, Json::iterator s) { copiarCampos(*s, p.json, kCamposDeServicio); });
    // The invoicing line takes just the name and the price. Finding the service in either place is
    // enough to avoid the 404.
    const bool enLaLista = c.recursos.cambiarElemento(kServicios, id, [&](Json& item) {
        copiarCampos(item, p.json, {"nombre", "precioCents"});
    });
    if (!enLaAgenda && !enLaLista) {
        return noExiste("Ese servicio");
    }
    return respuestaJson(200, {{"data", *c.recursos.elemento(kServicios, id)}});
}

RespuestaDemo quitarServicio(const PeticionDemo& p, ContextoDemo& c) {
    const std::string id = p.partes[0];
    const bool enLaAgenda = cambiarEnLosProfesionales(
        c.recursos, "servicios", id, [](Json& items, Json::iterator s) { items.erase(s); });
    Json lista = listaDe(c.recursos, kServicios);
    // Comparing sizes tells whether the list had the service. It may be in one place and not in
    // the other, and removing it from either counts as done.
    const std::size_t antes = lista.size();
    lista.erase(std::remove_if(lista.begin(), lista.end(),
                               [&](const Json& s) { return texto(s, "id") == id; }),
                lista.end());
    guardarLista(c.recursos, kServicios, lista);
    return enLaAgenda || lista.size() != antes ? respuestaJson(200, {{"data", {{"id", id}}}})
                                               : noExiste("Ese servicio");
}

// ---- the professionals' own settings

// Each speciality lists those of the agenda who practise it; those who stopped stay as former.
void seguirEspecialidades(RecursosDemo& recursos) {
    // The professionals' own lists are the source, and what a speciality shows is derived from
    // them. It must therefore run after a professional is added, renamed or given other
    // specialities, and reads the agenda again to see that change.
    const Agenda agenda = leerAgenda(recursos);
    Json especialidades = listaDe(recursos, kEspecialidades);
    for (Json& especialidad : especialidades) {
        const std::string nombre = texto(especialidad, "nombre");
        Json profesionales = Json::array();
        std::set<std::string> ahora;
        for (const Json& profesional : agenda.profesionales) {
            if (practica(profesional, nombre)) {
                profesionales.push_back(
                    {{"id", profesional["id"]}, {"nombre", texto(profesional, "nombre")}});
                ahora.insert(texto(profesional, "id"));
            }
        }
        Json antiguos = Json::array();
        const Json antes = especialidad.value("antiguos", Json::array());
        const Json estaban = especialidad.value("profesionales", Json::array());
        // The former ones are whoever was listed before, in either list, and no longer practises,
        // without repeats. With A and B current and C former, if A and C practise now, the current
        // are A and C and the former only B. Someone who returns leaves the former by this same
        // rule.
        for (const Json* lista : {&antes, &estaban}) {
            for (const Json& quien : *lista) {
                if (!ahora.contains(texto(quien, "id")) && !tiene(antiguos, texto(quien, "id"))) {
                    antiguos.push_back(quien);
                }
            }
        }
        especialidad["profesionales"] = profesionales;
        especialidad["antiguos"] = antiguos;
    }
    guardarLista(recursos, kEspecialidades, especialidades);
}

// ---- specialities

RespuestaDemo crearEspecialidad(const PeticionDemo& p, ContextoDemo& c) {
    const std::string nombre =
        QString::fromStdString(texto(p.json, "nombre")).trimmed().toStdString();
    if (nombre.empty()) {
        return respuestaDeCampo(400, "Falta el nombre.", "nombre", "requerido");
    }
    // Both lists start empty; seguirEspecialidades fills them once a professional has this name
    // among their specialities.
    const Json item = {{"id", idEnviado(p.json, "esp-")},
                       {"nombre", nombre},
                       {"activa", true},
                       {"profesionales", Json::array()},
                       {"antiguos", Json::array()}};
    Json lista = listaDe(c.recursos, kEspecialidades);
    lista.push_back(item);
    guardarLista(c.recursos, kEspecialidades, lista);
    return respuestaJson(200, {{"data", item}});
}

// Who practises a speciality: each professional's own list follows, and so the speciality's.
RespuestaDemo asignarEspecialidad(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("profesionalIds", Json()).is_array()) {
        return respuestaDeCampo(400, "Faltan los profesionales.", "profesionalIds", "requerido");
    }
    std::optional<Json> especialidad = c.recursos.elemento(kEspecialidades, p.partes[0]);
    if (!especialidad) {
        return noExiste("Esa especialidad");
    }
    const std::string nombre = texto(*especialidad, "nombre");
    std::set<std::string> elegidos;
    for (const Json& id : p.json["profesionalIds"]) {
        elegidos.insert(textoDeValor(id));
    }
    // The range is a member of a temporary, and binding to it keeps the whole Agenda alive during
    // the loop. The loop walks this snapshot while cambiarProfesional stores a new agenda at each
    // turn. Ids sent that match no professional have no effect.
    for (const Json& profesional : leerAgenda(c.recursos).profesionales) {
        const std::string id = texto(profesional, "id");
        cambiarProfesional(c.recursos, id, [&](Json& prof) {
            // The name is taken out first and added back if chosen, so it cannot appear twice. It
            // goes last: ["A", "B"] with A assigned again becomes ["B", "A"].
            Json suyas = Json::array();
            for (const Json& e : prof.value("especialidades", Json::array())) {
                if (textoDeValor(e) != nombre) {
                    suyas.push_back(e);
                }
            }
            if (elegidos.contains(id)) {
                suyas.push_back(nombre);
            }
            prof["especialidades"] = suyas;
        });
    }
    // After the loop, once every professional has their new list, so the speciality read back for
    // the answer is up to date.
    seguirEspecialidades(c.recursos);
    return respuestaJson(200, {{"data", *c.recursos.elemento(kEspecialidades, p.partes[0])}});
}

RespuestaDemo crearProfesional(const PeticionDemo& p, ContextoDemo& c) {
    const std::string nombre =
        QString::fromStdString(texto(p.json, "nombre")).trimmed().toStdString();
    if (nombre.empty()) {
        return respuestaDeCampo(400, "Falta el nombre.", "nombre", "requerido");
    }
    // Starts active, with consultations of 30 minutes and no hours, so no free starts are offered
    // until anadirTramo adds a range.
    const Json profesional = {{"id", idEnviado(p.json, "p-")},
                              {"nombre", nombre},
                              {"especialidades", p.json.value("especialidades", Json::array())},
                              {"tieneCuenta", false},
                              {"activo", true},
                              {"separacionMin", 0},
                              {"avisoMin", 30},
                              {"consulta", {{"duracionMin", 30}, {"precioCents", 0}}},
                              {"horarios", Json::array()},
                              {"servicios", Json::array()},
                              {"tieneCalendario", false}};
    Json datos = objetoDe(c.recursos, kAgenda);
    // If the agenda has no professionals yet, the member is created as null, and push_back turns a
    // null into an array.
    datos["profesionales"].push_back(profesional);
    guardarObjeto(c.recursos, kAgenda, datos);
    seguirEspecialidades(c.recursos);
    return respuestaJson(200, {{"data", profesional}});
}

// Merges the body's `campos` into the professional (into its `dentro` member when given).
RespuestaDemo cambiarDelProfesional(const PeticionDemo& p, ContextoDemo& c,
                                    std::initializer_list<const char*> campos,
                                    const char* dentro = nullptr) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "El cuerpo debe ser un objeto JSON.");
    }
    Json cambiado;
    const bool hallado = cambiarProfesional(c.recursos, p.partes[0], [&](Json& profesional) {
        // Works on the professional or on one member of it. A member that is missing or not an
        // object is replaced by an empty one first, so the fields have somewhere to go.
        Json& destino = dentro ? profesional[dentro] : profesional;
        if (!destino.is_object()) {
            destino = Json::object();
        }
        copiarCampos(destino, p.json, campos);
        cambiado = profesional;
    });
    if (!hallado) {
        return noExiste("Ese profesional");
    }
    // Runs whatever the fields were, since a new name or speciality has to reach the specialities'
    // lists.
    seguirEspecialidades(c.recursos);
    return respuestaJson(200, {{"data", cambiado}});
}

RespuestaDemo guardarFicha(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarDelProfesional(p, c, {"nombre", "especialidades"});
}

RespuestaDemo guardarAjustes(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarDelProfesional(p, c, {"avisoMin", "separacionMin"});
}

// Goes into "consulta", where duracionDe reads the length, so a new duration changes the free
// starts from the next reading. Appointments already booked keep their stored end.
RespuestaDemo guardarConsulta(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarDelProfesional(p, c, {"duracionMin", "precioCents", "indicaciones"}, "consulta");
}

RespuestaDemo guardarRecordatorio(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.contains("horas")) {
        return respuestaDeCampo(400, "Faltan las horas.", "horas", "requerido");
    }
    Json datos = objetoDe(c.recursos, kAgenda);
    // One value for the whole practice, kept in the agenda's document beside the professionals,
    // which is why the whole object is read and stored again.
    datos["recordatorioHoras"] = p.json["horas"];
    guardarObjeto(c.recursos, kAgenda, datos);
    return respuestaJson(200, {{"data", {{"recordatorioHoras", p.json["horas"]}}}});
}

RespuestaDemo encenderCalendario(const PeticionDemo& p, ContextoDemo& c) {
    // The address ends in 16 random hexadecimal digits made on each call, so switching it on again
    // replaces the former address with a different one.
    const std::string enlace = "https://citas.velarix.ec/calendario/" + p.partes[0] + '-' +
                               QUuid::createUuid().toString(QUuid::Id128).left(16).toStdString() +
                               ".ics";
    const bool hallado = cambiarProfesional(c.recursos, p.partes[0], [&](Json& profesional) {
        profesional["tieneCalendario"] = true;
        profesional["calendario"] = enlace;
    });
    return hallado ? respuestaJson(200, {{"data", {{"listo", true}, {"calendario", enlace}}}})
                   : noExiste("Ese profesional");
}

RespuestaDemo apagarCalendario(const PeticionDemo& p, ContextoDemo& c) {
    const bool hallado = cambiarProfesional(c.recursos, p.partes[0], [](Json& profesional) {
        profesional["tieneCalendario"] = false;
        // Set to null rather than removed, so the professional keeps the field and readers find it
        // empty.
        profesional["calendario"] = nullptr;
    });
    return hallado ? respuestaJson(200, {{"data", {{"listo", false}}}})
                   : noExiste("Ese profesional");
}

// ---- the booking page

// A price in cents as the page writes it, in units: 3500 → 35, 2750 → 27.5.
Json enUnidades(qint64 centimos) {
    // Written as decimal text and parsed, instead of divided, with both decimals always present:
    // 1905 gives "19.05" and 5 gives "0.05", where dropping the zero would turn five cents into
    // fifty.
    const std::string texto = std::to_string(centimos / 100) + '.' +
                              std::to_string(centimos % 100 / 10) + std::to_string(centimos % 10);
    return Json::parse(texto);
}

// The page's settings; its services are the professionals' own, each shown on the page unless
// it was taken off.
Json paginaCitas(RecursosDemo& recursos) {
    Json ajustes = objetoDe(recursos, kPaginaCitas);
    // The stored "servicios" serve only as marks, an id and whether it is shown. Name, price and
    // length are read from the professionals, so the page follows their changes.
    std::map<std::string, bool> enPagina;
    for (const Json& servicio : ajustes.value("servicios", Json::array())) {
        enPagina[texto(servicio, "id")] = servicio.value("enPagina", true) == true;
    }
    Json servicios = Json::array();
    for (const Json& profesional : leerAgenda(recursos).profesionales) {
        if (!activo(profesional)) {
            continue;
        }
        for (const Json& servicio : profesional.value("servicios", Json::array())) {
            const std::string id = texto(servicio, "id");
            const Json centimos = servicio.value("precioCents", Json());
            servicios.push_back(
                {{"id", id},
                 {"nombre", texto(servicio, "nombre")},
                 {"profesional", texto(profesional, "nombre")},
                 {"duracionMin", servicio.value("duracionMin", duracionDe(profesional))},
                 {"precio",
                  centimos.is_number_integer() ? enUnidades(centimos.get<qint64>()) : Json()},
                 {"enPagina", !enPagina.contains(id) || enPagina[id]}});
        }
    }
    ajustes["servicios"] = servicios;
    return ajustes;
}

RespuestaDemo leerPaginaCitas(const PeticionDemo&, ContextoDemo& c) {
    return respuestaJson(200, {{"data", paginaCitas(c.recursos)}});
}

// Changes what it sends: "nombre" is the page's own name, "servicios" only say which are on
// the page, and the address follows the subdomain.
RespuestaDemo guardarPaginaCitas(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "El cuerpo debe ser un objeto JSON.");
    }
    // Starts from the stored settings and not from paginaCitas, whose services carry derived names
    // and prices that must not be saved.
    Json ajustes = objetoDe(c.recursos, kPaginaCitas);
    for (const auto& [clave, valor] : p.json.items()) {
        if (clave == "nombre") {
            ajustes["nombrePropio"] = valor;
        } else if (clave == "servicios" && valor.is_array()) {
            Json guardados = Json::array();
            // Begins with the services there are now and their present marks, then applies those
            // sent. A service missing from the body keeps its mark, and one that no longer exists,
            // or whose professional is inactive, is not kept.
            const Json actuales = paginaCitas(c.recursos)["servicios"];
            for (const Json& servicio : actuales) {
                Json marca = {{"id", servicio["id"]}, {"enPagina", servicio["enPagina"]}};
                for (const Json& cambio : valor) {
                    if (texto(cambio, "id") == texto(servicio, "id") &&
                        cambio.contains("enPagina")) {
                        marca["enPagina"] = cambio["enPagina"];
                    }
                }
                guardados.push_back(marca);
            }
            ajustes["servicios"] = guardados;
        } else if (clave != "direccion") {
            ajustes[clave] = valor;
        }
    }
    // Done after the loop and only when a subdomain was sent, so other changes leave the address
    // alone. An empty subdomain sets it to null.
    if (p.json.contains("subdominio")) {
        const std::string subdominio = texto(p.json, "subdominio");
        ajustes["direccion"] =
            subdominio.empty() ? Json() : Json("https://" + subdominio + ".citas.velarix.ec");
    }
    guardarObjeto(c.recursos, kPaginaCitas, ajustes);
    return respuestaJson(200, {{"data", paginaCitas(c.recursos)}});
}

}  // namespace

// The one function here that can be called from outside; the handlers are reached through its
// rows. A row has the method, the path, a description and the handler, and what the path has in
// place of {} arrives in p.partes. A new call needs a row here, and two rows may share a handler,
// as "siguientes" and "proximas" do.
std::vector<FilaDeAccion> accionesDeLaAgenda() {
    return {
        {"GET", "/api/admin/agenda/dia",
         "the day of every professional: hours, appointments, blocks and free starts", leerDia},
        {"GET", "/api/admin/agenda/dias",
         "the days from desde to hasta (31 at most), as agenda/dia", leerDias},
        {"GET", "/api/admin/agenda/mes",
         "the month: weekdays worked, appointments per date, blocked dates", leerMes},
        {"GET", "/api/admin/agenda/historial",
         "appointments that have begun, by attendance, 20 a page", leerHistorial},
        {"GET", "/api/admin/agenda/siguientes", "the appointments to come, soonest first",
         leerSiguientes},
        {"GET", "/api/admin/agenda/proximas", "the appointments to come, as agenda/siguientes",
         leerSiguientes},
        {"GET", "/api/admin/agenda/sede", "the main venue", leerSedePrincipal},
        {"GET", "/api/admin/pacientes/fichas", "the sheets of the patients ids=…", leerFichas},
        {"GET", "/api/admin/pacientes/{}",
         "a patient's sheet with the appointments and their counts", leerFicha},
        {"GET", "/api/admin/pacientes",
         "the patients (buscar: by name or document), visits counted", leerPacientes},
        {"POST", "/api/admin/pacientes/{}/whatsapp", "finds the patient's WhatsApp chat",
         chatDeWhatsApp},
        {"POST", "/api/admin/pacientes", "registers a patient and adds them to the known contacts",
         crearPaciente},
        {"GET", "/api/admin/citas/pendientes",
         "the requests still new, and how long the oldest waits", leerPendientes},
        {"GET", "/api/admin/citas/{}/huecos",
         "the free starts a request may be given, from desde to hasta", leerHuecos},
        {"POST", "/api/admin/agenda/citas", "books an appointment; a taken hour answers 409",
         apuntarCita},
        {"DELETE", "/api/admin/agenda/citas/{}",
         "cancels an appointment; its patient waits to be told", cancelarCita},
        {"PATCH", "/api/admin/agenda/citas/{}/asistencia", "marks whether the patient came",
         marcarAsistencia},
        {"POST", "/api/admin/agenda/citas/{}/avisos", "sends the patient a notice and lists it",
         avisarAlPaciente},
        {"POST", "/api/admin/agenda/citas/{}/avisado", "the patient was told: leaves sin-avisar",
         marcarAvisado},
        {"POST", "/api/admin/agenda/bloqueos",
         "blocks days; their appointments are cancelled once confirmed", bloquear},
        {"GET", "/api/admin/agenda/profesionales/{}/lo-que-se-cae",
         "how many appointments a removal would cancel", loQueSeCae},
        {"POST", "/api/admin/agenda/profesionales/{}/baja",
         "the professional stops attending; the appointments to come are cancelled once confirmed",
         darDeBaja},
        {"POST", "/api/admin/citas/{}/agendar",
         "books the request's appointment and marks it attended", agendar},
        {"POST", "/api/admin/citas/{}/confirmar", "books the request at its proposed time",
         confirmar},
        {"POST", "/api/admin/citas/{}/proponer", "proposes a time to the patient", proponer},
        {"PATCH", "/api/admin/citas/{}", "changes a request's state, noting who attended it",
         cambiarSolicitud},
        {"POST", "/api/admin/agenda/recordatorios/{}/enviar", "sends the reminder",
         enviarRecordatorio},
        {"POST", "/api/admin/agenda/recordatorios/{}/a-mano", "the reminder was given by hand",
         recordatorioAMano},
        {"POST", "/api/admin/agenda/horarios", "adds a range of working hours to a professional",
         anadirTramo},
        {"PUT", "/api/admin/agenda/horarios/{}", "changes a range of working hours", cambiarTramo},
        {"DELETE", "/api/admin/agenda/horarios/{}", "removes a range of working hours",
         quitarTramo},
        {"POST", "/api/admin/agenda/profesionales", "adds a professional without hours yet",
         crearProfesional},
        {"PUT", "/api/admin/agenda/profesionales/{}/ficha",
         "changes a professional's name and specialities", guardarFicha},
        {"PUT", "/api/admin/agenda/profesionales/{}/consulta",
         "changes the professional's consultation", guardarConsulta},
        {"PUT", "/api/admin/agenda/profesionales/{}", "changes the professional's notice time",
         guardarAjustes},
        {"POST", "/api/admin/agenda/profesionales/{}/calendario",
         "publishes the professional's calendar", encenderCalendario},
        {"DELETE", "/api/admin/agenda/profesionales/{}/calendario",
         "stops the professional's calendar", apagarCalendario},
        {"PUT", "/api/admin/agenda/recordatorio", "sets how many hours before the reminders go",
         guardarRecordatorio},
        {"POST", "/api/admin/servicios",
         "adds a service to a professional and to the invoicing list", crearServicio},
        {"PUT", "/api/admin/servicios/{}", "changes a service in both places", cambiarServicio},
        {"DELETE", "/api/admin/servicios/{}", "removes a service from both places", quitarServicio},
        {"POST", "/api/admin/especialidades", "adds an active speciality with nobody yet",
         crearEspecialidad},
        {"PUT", "/api/admin/especialidades/{}/profesionales", "sets who practises a speciality",
         asignarEspecialidad},
        {"GET", "/api/admin/pagina-citas", "the booking page, with the professionals' services",
         leerPaginaCitas},
        {"PUT", "/api/admin/pagina-citas", "changes the booking page and answers all of it",
         guardarPaginaCitas},
    };
}
