/*
 * Opens and saves consultations inside the stored patient files, merges the prescriber data and
 * searches the CIE-10 catalogue. Writing requests enter through atender, which takes the mutex
 * before calling a private method, so those methods rely on it being held. Each reads a whole
 * stored answer, changes the copy and stores it again. Saves are guarded by a revision number that
 * grows by one each time. creadas_ remembers which patient a consultation opened here belongs to,
 * sparing guardar a walk through the files.
 */
#include "consultas_demo.h"

#include "datos_demo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPacientesDeConsulta = "/api/admin/historia/pacientes";
// Ends in a slash so that what follows it is the id; the patients' path has none because it is
// also read by itself, as the list of patients.
constexpr std::string_view kConsultasDemo = "/api/admin/historia/consultas/";
constexpr std::string_view kCie10Demo = "/api/admin/historia/cie10";
constexpr const char* kMisDatosDeConsulta = "/api/admin/historia/mis-datos-de-receta";

// What a save may change; the rest of a consultation (its state, author, revision, addenda) is
// the server's.
constexpr const char* kGuardables[] = {"motivo",     "enfermedadActual", "exploracion",
                                       "valoracion", "diagnosticos",     "plan",
                                       "examenes",   "derivaciones",     "seguimiento",
                                       "signos",     "diagnosticosCie",  "signosIncompletos",
                                       "nutricion",  "psicologia",       "pediatria",
                                       "notaPrivada"};

// A missing file and one that doesn't parse both come back as null, so callers only have to test
// the type they expect.
Json leerJsonDeConsulta(const DatosDemo& datos, const std::string& ruta) {
    const std::optional<std::string> texto = datos.leer(ruta);
    if (!texto) {
        return nullptr;
    }
    const Json json = Json::parse(*texto, nullptr, false);
    return json.is_discarded() ? Json(nullptr) : json;
}

// The "data" of a stored answer; null when there is none.
Json dataDeConsulta(const Json& respuesta) {
    return respuesta.is_object() ? respuesta.value("data", Json()) : Json();
}

std::string rutaDeFicha(const std::string& pacienteId) {
    return std::string(kPacientesDeConsulta) + '/' + pacienteId;
}

// The consultations of a stored file, made a list when they are not one; none when the file
// has no "data" object.
Json* consultasDeLaFicha(Json& ficha) {
    if (!ficha.is_object() || !ficha.contains("data") || !ficha["data"].is_object()) {
        return nullptr;
    }
    // Indexing adds a null member when the key is absent, and the check below turns it into a
    // list. The pointer returned aims into the caller's copy, so changes made through it are kept
    // only when that copy is stored.
    Json& consultas = ficha["data"]["consultas"];
    if (!consultas.is_array()) {
        consultas = Json::array();
    }
    return &consultas;
}

// Ids are compared as JSON values, so an entry whose id is not text simply doesn't match instead
// of throwing. Gives end() when nothing matches.
Json::iterator consultaConId(Json& consultas, const std::string& id) {
    return std::find_if(consultas.begin(), consultas.end(), [&](const Json& consulta) {
        return consulta.is_object() && consulta.value("id", Json()) == Json(id);
    });
}

// Absent, null and non-text members all read as an empty string; callers can't tell them apart.
std::string textoDeConsulta(const Json& objeto, const char* clave) {
    const Json valor = objeto.is_object() ? objeto.value(clave, Json()) : Json();
    return valor.is_string() ? valor.get<std::string>() : std::string();
}

// The local time now with its offset, as the files' instants are written.
std::string ahoraDeConsulta() {
    const QDateTime ahora = QDateTime::currentDateTime();
    // A plain local time is written without its offset in this format; converting it to a fixed
    // offset first is what adds the "-05:00" part.
    return ahora.toOffsetFromUtc(ahora.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Lower case without accents, for searching.
QString plegadoCie10(const QString& texto) {
    QString plegado;
    // Decomposition splits "í" into "i" and a separate mark, which is then dropped: "Sífilis"
    // becomes "sifilis", and "ñ" becomes "n".
    for (const QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plegado += c.toLower();
        }
    }
    return plegado;
}

RespuestaDemo invalidaDeConsulta() {
    return respuestaDeError(400, "La petición contiene datos inválidos.");
}

RespuestaDemo noExisteLaConsulta() {
    return respuestaDeError(404, "El recurso solicitado no existe.");
}

}  // namespace

std::optional<RespuestaDemo> ConsultasDemo::atender(const std::string& metodo,
                                                    const std::string& ruta, const Autor& autor,
                                                    const std::string& cuerpo) {
    const std::string prefijo = std::string(kPacientesDeConsulta) + '/';
    constexpr std::string_view kFinal = "/consultas";
    // The length test keeps the subtraction below from wrapping: in
    // "/api/admin/historia/pacientes/consultas" the prefix and the ending share one slash, so both
    // match although there is no id between them.
    if (metodo == "POST" && ruta.starts_with(prefijo) && ruta.ends_with(kFinal) &&
        ruta.size() > prefijo.size() + kFinal.size()) {
        const std::string paciente =
            ruta.substr(prefijo.size(), ruta.size() - prefijo.size() - kFinal.size());
        // An id holding a slash belongs to a longer path, which is left unanswered here.
        if (paciente.find('/') == std::string::npos) {
            const std::lock_guard lock(mutex_);
            return crear(paciente, autor, cuerpo);
        }
    }
    if (metodo == "PUT" && ruta == kMisDatosDeConsulta) {
        const std::lock_guard lock(mutex_);
        return guardarMisDatos(cuerpo);
    }
    // Requires exactly one non-empty segment after the prefix, so longer paths under a
    // consultation are not taken as saves.
    if (metodo == "PUT" && ruta.starts_with(kConsultasDemo) &&
        ruta.size() > kConsultasDemo.size() &&
        ruta.find('/', kConsultasDemo.size()) == std::string::npos) {
        const std::lock_guard lock(mutex_);
        return guardar(ruta.substr(kConsultasDemo.size()), autor, cuerpo);
    }
    return std::nullopt;
}

// Puts a new draft first in the patient's file and answers its id. Sending the same id again gives
// the same answer and changes nothing, so a client that never saw the reply can repeat the
// request.
RespuestaDemo ConsultasDemo::crear(const std::string& pacienteId, const Autor& autor,
                                   const std::string& cuerpo) {
    // An empty body counts as an empty object, since no member is required to open a consultation.
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object()) {
        return invalidaDeConsulta();
    }
    Json ficha = leerJsonDeConsulta(datos_, rutaDeFicha(pacienteId));
    Json* consultas = consultasDeLaFicha(ficha);
    // One answer covers a patient without a file and a file without a usable "data" object.
    if (!consultas) {
        return noExisteLaConsulta();
    }
    std::string id = textoDeConsulta(dato, "id");
    if (id.empty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }
    const Json respuesta = {{"data", {{"id", id}}}};
    // The same id again is the same consultation: a repeated upload opens no second one.
    if (consultaConId(*consultas, id) != consultas->end()) {
        return respuestaJson(200, respuesta);
    }
    // The prescriber data names the doctor as the prescriptions do.
    const Json misDatos = dataDeConsulta(leerJsonDeConsulta(datos_, kMisDatosDeConsulta));
    std::string nombre = textoDeConsulta(misDatos, "nombre");
    // The signed-in author's name stands in when the prescriber data has none.
    if (nombre.empty()) {
        nombre = autor.nombre;
    }
    // Revision 1 is the value that the first save has to send back. The author's id is kept
    // because guardar compares it later.
    Json nueva = {{"id", id},      {"estado", "borrador"}, {"profesional", nombre},
                  {"revision", 1}, {"autorId", autor.id},  {"autor", nombre}};
    const Json especialidades =
        misDatos.is_object() ? misDatos.value("especialidades", Json()) : Json();
    // Only the first specialty is used; without one the member is left out altogether.
    if (especialidades.is_array() && !especialidades.empty() && especialidades[0].is_string()) {
        nueva["especialidad"] = especialidades[0];
    }
    nueva["signos"] = Json::object();
    nueva["diagnosticosCie"] = Json::array();
    nueva["adendas"] = Json::array();
    nueva["creadaAt"] = ahoraDeConsulta();
    consultas->insert(consultas->begin(), std::move(nueva));
    datos_.guardar(rutaDeFicha(pacienteId), ficha.dump());
    // Noted after the file is stored, so the entry always refers to a consultation that was handed
    // over for saving.
    creadas_[id] = pacienteId;
    return respuestaJson(200, respuesta);
}

// The checks run from the body to the consultation, its author, its state and last its revision,
// and nothing is changed until all have passed.
RespuestaDemo ConsultasDemo::guardar(const std::string& id, const Autor& autor,
                                     const std::string& cuerpo) {
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object() || !dato.value("revision", Json()).is_number_integer()) {
        return invalidaDeConsulta();
    }
    const std::optional<std::string> paciente = pacienteDe(id);
    if (!paciente) {
        return noExisteLaConsulta();
    }
    Json ficha = leerJsonDeConsulta(datos_, rutaDeFicha(*paciente));
    Json* consultas = consultasDeLaFicha(ficha);
    // The default iterator is only a placeholder for a missing list; the pointer is tested first
    // below, so it is never compared.
    const auto consulta = consultas ? consultaConId(*consultas, id) : Json::iterator();
    if (!consultas || consulta == consultas->end()) {
        return noExisteLaConsulta();
    }
    // The comparison applies only when an author id is stored as text.
    const Json autorId = consulta->value("autorId", Json());
    if (autorId.is_string() && autorId.get<std::string>() != autor.id) {
        return respuestaDeError(403, "Solo quien escribió esta consulta puede cambiarla.");
    }
    if (textoDeConsulta(*consulta, "estado") == "finalizada") {
        return respuestaDeError(409,
                                "Esta consulta ya está finalizada: lo que falte va en una adenda.");
    }
    // A consultation stored without a whole-number revision counts as being at 1.
    const Json guardada = consulta->value("revision", Json(1));
    const std::int64_t revision = guardada.is_number_integer() ? guardada.get<std::int64_t>() : 1;
    // With revision 3 stored, a save that sends 3 is accepted and moves it to 4; a second window
    // still sending 3 is then refused instead of overwriting the first one's work.
    if (dato["revision"].get<std::int64_t>() != revision) {
        return respuestaDeError(409, "Esta consulta se guardó en otra ventana o en otro aparato.");
    }
    for (const char* clave : kGuardables) {
        // A key that was not sent keeps its stored value, null removes it, and any other value
        // replaces it whole; nested objects are not merged.
        if (!dato.contains(clave)) {
            continue;
        }
        if (dato[clave].is_null()) {
            consulta->erase(clave);
        } else {
            (*consulta)[clave] = dato[clave];
        }
    }
    (*consulta)["revision"] = revision + 1;
    datos_.guardar(rutaDeFicha(*paciente), ficha.dump());
    // The client needs the new revision for its next save.
    return respuestaJson(200, {{"data", {{"revision", revision + 1}}}});
}

// Merges what was sent over the stored prescriber data and answers the result. crear reads the
// same data for the name and the specialty of later consultations.
RespuestaDemo ConsultasDemo::guardarMisDatos(const std::string& cuerpo) {
    Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (!dato.is_object()) {
        return invalidaDeConsulta();
    }
    // Dropped so that a save can't replace the stored id.
    dato.erase("id");
    Json misDatos = dataDeConsulta(leerJsonDeConsulta(datos_, kMisDatosDeConsulta));
    if (!misDatos.is_object()) {
        misDatos = Json::object();
    }
    // Merges the top level only: a nested object or list is replaced whole, and a null is stored
    // as null instead of removing the key as guardar does.
    misDatos.update(dato);
    datos_.guardar(kMisDatosDeConsulta, Json{{"data", misDatos}}.dump());
    return respuestaJson(200, {{"data", misDatos}});
}

// Tries the remembered consultations first and otherwise opens the patients' files one by one
// until one holds the id. None if the list can't be read or no file has it.
std::optional<std::string> ConsultasDemo::pacienteDe(const std::string& consultaId) const {
    if (const auto creada = creadas_.find(consultaId); creada != creadas_.end()) {
        return creada->second;
    }
    const Json lista =
        dataDeConsulta(leerJsonDeConsulta(datos_, std::string(kPacientesDeConsulta)));
    if (!lista.is_array()) {
        return std::nullopt;
    }
    for (const Json& paciente : lista) {
        const std::string id = textoDeConsulta(paciente, "id");
        // The id becomes part of a path to read, so one that is empty or that rutaSegura rejects
        // is passed over.
        if (id.empty() || !DatosDemo::rutaSegura('/' + id)) {
            continue;
        }
        Json ficha = leerJsonDeConsulta(datos_, rutaDeFicha(id));
        Json* consultas = consultasDeLaFicha(ficha);
        if (consultas && consultaConId(*consultas, consultaId) != consultas->end()) {
            return id;
        }
    }
    return std::nullopt;
}

// Takes no lock, as it only reads. Gives none for another path and also when there is no catalogue
// stored.
std::optional<RespuestaDemo> ConsultasDemo::buscarCie10(const std::string& ruta,
                                                        const std::string& buscar) const {
    if (ruta != kCie10Demo) {
        return std::nullopt;
    }
    const std::optional<std::string> texto = datos_.leer(ruta);
    if (!texto) {
        return std::nullopt;
    }
    const QString q = plegadoCie10(QString::fromStdString(buscar)).trimmed();
    Json catalogo = Json::parse(*texto, nullptr, false);
    // With nothing to search for, or a catalogue without a list, the stored text is returned
    // untouched.
    if (q.isEmpty() || !dataDeConsulta(catalogo).is_array()) {
        return RespuestaDemo{200, *texto};
    }
    static const QRegularExpression kBlancos(QStringLiteral("\\s+"));
    // A letter and at least one digit: a letter alone says too little to list anything.
    static const QRegularExpression kFormaDeCodigo(QStringLiteral("^[a-z][0-9][0-9a-z]{0,3}$"));
    // Spaces and dots are dropped so that "J 03.9" and "j039" look for the same code.
    QString codigo = q;
    codigo.remove(kBlancos).remove(u'.');
    const bool buscaCodigo = kFormaDeCodigo.match(codigo).hasMatch();
    QStringList palabras;
    for (const QString& palabra : q.split(kBlancos, Qt::SkipEmptyParts)) {
        // Single letters are ignored as words; a search made only of them that doesn't look like a
        // code gives an empty list.
        if (palabra.size() >= 2) {
            palabras << palabra;
        }
    }
    Json porCodigo = Json::array();
    Json porPalabras = Json::array();
    for (const Json& entrada : catalogo["data"]) {
        QString suyo = QString::fromStdString(textoDeConsulta(entrada, "codigo")).toLower();
        suyo.remove(u'.');
        // Codes match by their beginning, so "j03" finds both J03 and J03.9. Skipping the word
        // test afterwards keeps an entry from being listed twice.
        if (buscaCodigo && suyo.startsWith(codigo)) {
            porCodigo.push_back(entrada);
            continue;
        }
        const QString dice = plegadoCie10(QString::fromStdString(
            textoDeConsulta(entrada, "descripcion") + ' ' + textoDeConsulta(entrada, "palabras")));
        // Every word has to appear somewhere, in any order and even as part of a longer word:
        // "aguda amig" finds "Amigdalitis aguda".
        if (!palabras.isEmpty() &&
            std::all_of(palabras.cbegin(), palabras.cend(),
                        [&](const QString& p) { return dice.contains(p); })) {
            porPalabras.push_back(entrada);
        }
    }
    // Code matches come first and word matches follow, each group in the catalogue's own order.
    for (Json& entrada : porPalabras) {
        porCodigo.push_back(std::move(entrada));
    }
    return respuestaJson(200, {{"data", porCodigo}});
}
