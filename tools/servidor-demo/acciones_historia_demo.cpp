/*
 * Answers the demo server's requests on clinical histories and on some invoicing steps by reading
 * stored JSON documents, changing a copy in memory and storing it once the request is accepted. A
 * patient is kept twice, as a file holding all their lists and as a summary row in the patient
 * list, so changes to shared facts have to reach both. Requests that name only an entry find its
 * file by walking the patient list, which means a file needs its row there to be reached that way.
 * Signed copies and uploaded documents keep their bytes apart from the JSON that describes them.
 * The table built at the end ties each method and path pattern to its handler, which reads the
 * path's variable piece from partes[0].
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "emitidos_demo.h"
#include "facturacion_demo.h"
#include "recursos_demo.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>

// The program is built in batches of files, so the helpers keep a namespace of their own.
namespace {
namespace historia {

using Json = nlohmann::ordered_json;

constexpr const char* kLista = "/api/admin/historia/pacientes";
// Ends in a slash because the collection name is appended straight to it, as in "recetas" followed
// by '/' and an id.
constexpr const char* kHistoria = "/api/admin/historia/";
constexpr const char* kComprobantes = "/api/admin/facturacion/comprobantes";
// The record's printout: the sample PDF, which plain requests may fetch.
constexpr const char* kPdfDeLaHistoria = "/archivos/c-101/receta.pdf";

// The lists of a patient file that take entries, with what a new entry starts with.
struct ListaDeFicha {
    // Both the member of the file's data that holds the list and the last piece of the path that
    // adds to it.
    const char* nombre;
    // The member that receives valor when a new entry arrives without it; a value sent by the
    // client is kept.
    const char* encendida;
    Json valor;
    // The member stamped with the server's time. Its name differs from list to list: "creadaAt"
    // for alergias and vacunas, "creadoAt" for the others.
    const char* creada;
};
// The route handlers capture these elements by reference, so the array has to keep static storage
// for as long as the routes are used.
const ListaDeFicha kListas[] = {
    {"alergias", "activa", true, "creadaAt"},     {"medicamentos", "estado", "activo", "creadoAt"},
    {"antecedentes", "activo", true, "creadoAt"}, {"examenes", "activo", true, "creadoAt"},
    {"vacunas", "activa", true, "creadaAt"},
};
// Takes in "documentos" as well, which kListas leaves out: documents enter through an upload with
// bytes, but their details are changed like those of any other entry.
const char* const kListasQueCambian[] = {"alergias", "medicamentos", "antecedentes",
                                         "examenes", "vacunas",      "documentos"};

RespuestaDemo conDatos(const Json& datos, int status = 200) {
    return respuestaJson(status, {{"data", datos}});
}

// The errors object is keyed by the field at fault, with the message to show beside it.
RespuestaDemo conErrores(int status, const std::string& mensaje, const Json& errores) {
    return respuestaJson(status, {{"message", mensaje}, {"errors", errores}});
}

std::string texto(const Json& objeto, const char* clave) {
    return textoDeDocumento(objeto, clave).toStdString();
}

// The patients of the list, in its order.
std::vector<std::string> pacientes(ContextoDemo& contexto) {
    // Rows that are not objects, or whose id is not a string, are left out, so callers can build a
    // path from each id returned.
    std::vector<std::string> ids;
    const Json lista = contexto.recursos.documento(kLista).value_or(Json());
    for (const Json& fila : miembroDeDocumento(lista, "data")) {
        if (fila.is_object() && fila.value("id", Json()).is_string()) {
            ids.push_back(fila["id"].get<std::string>());
        }
    }
    return ids;
}

// A patient file as stored ({"data": {...}}); none when there is none.
std::optional<Json> ficha(ContextoDemo& contexto, const std::string& pacienteId) {
    // The caller gets a copy of the document. Changes to it count only once they are passed to
    // guardar under the same path.
    auto documento = contexto.recursos.documento(rutaDeFichaDemo(pacienteId));
    if (!documento || !miembroDeDocumento(*documento, "data").is_object()) {
        return std::nullopt;
    }
    return documento;
}

// The entry `id` of `lista` in the file that holds it, changed by `cambio` (which answers)
// and stored when it answers 2xx; 404 when no file holds it.
RespuestaDemo conEntrada(ContextoDemo& contexto, const char* lista, const std::string& id,
                         const std::function<RespuestaDemo(Json& entrada, Json& datos,
                                                           const std::string& paciente)>& cambio) {
    // The request names the entry but not its patient, so the files are searched in list order and
    // the first one holding the id is used. A listed patient without a file is passed over.
    for (const std::string& paciente : pacientes(contexto)) {
        std::optional<Json> documento = ficha(contexto, paciente);
        if (!documento) {
            continue;
        }
        Json& datos = (*documento)["data"];
        // This pointer reaches into documento. Its objects are ordered_json, which keeps members
        // in a vector, so adding a member to datos afterwards could move the list and leave the
        // pointer dangling.
        Json* filas = listaDeLaFicha(*documento, lista);
        const auto entrada = conIdEnLista(*filas, id);
        if (entrada == filas->end()) {
            continue;
        }
        RespuestaDemo respuesta = cambio(*entrada, datos, paciente);
        // A callback may refuse at any point, even after touching the entry: with a status of 300
        // or more the changed copy is simply dropped and the stored file stays as it was.
        if (respuesta.status < 300) {
            contexto.recursos.guardar(rutaDeFichaDemo(paciente), *documento);
        }
        return respuesta;
    }
    return noExisteDemo();
}

// The patient list's row, changed and stored.
void cambiarFila(ContextoDemo& contexto, const std::string& paciente,
                 const std::function<void(Json&)>& cambio) {
    contexto.recursos.cambiarElemento(kLista, paciente, cambio);
}

// Gives completed years, or -1 when the date is unreadable or in the future. Someone whose birth
// year is 30 years back has 30 - 1 = 29 if their birthday is tomorrow, and 30 from the birthday
// itself.
int edadDe(const QString& nacimiento) {
    const QDate dia = QDate::fromString(nacimiento, Qt::ISODate);
    const QDate hoy = QDate::currentDate();
    if (!dia.isValid() || dia > hoy) {
        return -1;
    }
    return hoy.year() - dia.year() -
           ((hoy.month() < dia.month() || (hoy.month() == dia.month() && hoy.day() < dia.day()))
                ? 1
                : 0);
}

// The full name from its parts, in speaking order.
std::string nombreDePartes(const Json& paciente) {
    QStringList partes;
    for (const char* clave :
         {"primerNombre", "segundoNombre", "primerApellido", "segundoApellido"}) {
        partes << textoDeDocumento(paciente, clave);
    }
    // An empty string compares equal to a null QString, so blank parts go and leave no double
    // space: "Rosa", "", "Quispe", "" becomes "Rosa Quispe".
    partes.removeAll(QString());
    return partes.join(u' ').toStdString();
}

// What the file still lacks of the patient's identification.
Json faltaDelPaciente(const Json& paciente) {
    // The keys are paths into the file, such as "paciente.sexo". An empty object means that
    // neither of the two fields is lacking.
    Json falta = Json::object();
    if (textoDeDocumento(paciente, "sexo").isEmpty()) {
        falta["paciente.sexo"] = "Falta el sexo del paciente.";
    }
    if (textoDeDocumento(paciente, "etnia").isEmpty()) {
        falta["paciente.etnia"] = "Falta la autoidentificación étnica.";
    }
    return falta;
}

// The identification fields a write may set on the patient.
constexpr const char* kIdentificacion[] = {
    "tipoDocumento",      "primerNombre", "segundoNombre", "primerApellido", "segundoApellido",
    "sinSegundoApellido", "sexo",         "etnia",         "contacto",       "fechaNacimiento"};

// Copies the fields that the body carries, then works out the name, age and missing data from the
// merged patient. The order matters: a body with just a new surname still gives a full name,
// because the other parts come from what was stored.
void ponerIdentificacion(Json& paciente, const Json& cuerpo) {
    for (const char* clave : kIdentificacion) {
        if (cuerpo.contains(clave)) {
            paciente[clave] = cuerpo[clave];
        }
    }
    // Clients may send the number under either name, and both land in "cedula". When both come,
    // "cedula" is taken last and wins.
    for (const char* documento : {"documento", "cedula"}) {
        if (cuerpo.contains(documento)) {
            paciente["cedula"] = cuerpo[documento];
        }
    }
    // With no name parts at all the stored full name is kept, so a patient who only has "nombre"
    // does not lose it.
    if (const std::string nombre = nombreDePartes(paciente); !nombre.empty()) {
        paciente["nombre"] = nombre;
    }
    const int edad = edadDe(textoDeDocumento(paciente, "fechaNacimiento"));
    // The age is null rather than -1 when there is no usable birth date. It is stored as of this
    // write and replaces the earlier one.
    paciente["edad"] = edad < 0 ? Json() : Json(edad);
    paciente["falta"] = faltaDelPaciente(paciente);
}

// Carries over just the members the patient has and leaves the rest of the row alone.
// "tieneAlergias" and "ultimaConsulta" are not among them: they are set on creation, by a new
// allergy and by finalising a consultation.
void filaDelPaciente(Json& fila, const Json& paciente) {
    for (const char* clave : {"nombre", "cedula", "tipoDocumento", "edad", "alergiasEstado"}) {
        if (paciente.contains(clave)) {
            fila[clave] = paciente[clave];
        }
    }
}

// --- Patients ---

RespuestaDemo crearPaciente(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const Json& cuerpo = peticion.json;
    if (!cuerpo.is_object()) {
        return invalidaDemo();
    }
    const auto id = idParaCrear(cuerpo.value("id", Json()));
    if (!id) {
        return invalidaDemo();
    }
    // Sending the same creation again answers 200 with the same id and changes nothing, where a
    // first creation answers 201. The check comes before the names are validated, so a repeat
    // needs only its id.
    if (ficha(contexto, *id)) {
        return conDatos({{"id", *id}});
    }
    Json paciente = {{"id", *id}, {"alergiasEstado", "desconocido"}};
    ponerIdentificacion(paciente, cuerpo);
    // Both names are checked before answering, so a form can mark the two fields in one go.
    // Nothing has been stored yet at this point.
    Json errores = Json::object();
    if (textoDeDocumento(paciente, "primerNombre").isEmpty()) {
        errores["primerNombre"] = "Escribe el primer nombre.";
    }
    if (textoDeDocumento(paciente, "primerApellido").isEmpty()) {
        errores["primerApellido"] = "Escribe el primer apellido.";
    }
    if (!errores.empty()) {
        return conErrores(422, "Faltan datos del paciente.", errores);
    }
    Json datos = {{"paciente", paciente}};
    // The lists are written out empty from the start, among them consultas, recetas and
    // certificados, which have no plain add route in kListas.
    for (const char* lista : {"alergias", "medicamentos", "antecedentes", "examenes", "vacunas",
                              "consultas", "recetas", "certificados", "documentos"}) {
        datos[lista] = Json::array();
    }
    contexto.recursos.guardar(rutaDeFichaDemo(*id), {{"data", datos}});
    Json fila = {{"id", *id}};
    filaDelPaciente(fila, paciente);
    fila["tieneAlergias"] = false;
    fila["ultimaConsulta"] = nullptr;
    // Without a stored list this starts an empty one. The new row goes to the front, so the latest
    // patient is listed first.
    Json lista = contexto.recursos.documento(kLista).value_or(Json{{"data", Json::array()}});
    // Called for its effect on lista rather than for the pointer it returns: the insertion below
    // needs "data" to be an array.
    listaDeLaFicha(lista, "data");
    lista["data"].insert(lista["data"].begin(), fila);
    contexto.recursos.guardar(kLista, lista);
    return conDatos({{"id", *id}}, 201);
}

// PUT .../identificacion and .../ficha: the patient's own data, and the list's row.
RespuestaDemo cambiarPaciente(const PeticionDemo& peticion, ContextoDemo& contexto,
                              bool identificacion) {
    const std::string& id = peticion.partes[0];
    std::optional<Json> documento = ficha(contexto, id);
    if (!documento) {
        return noExisteDemo();
    }
    // The missing file is reported before the body is looked at, so an unknown patient gets the
    // not-found answer even with an unusable body.
    const Json& cuerpo = peticion.json;
    if (!cuerpo.is_object()) {
        return invalidaDemo();
    }
    Json& paciente = (*documento)["data"]["paciente"];
    // A file whose "paciente" is not an object starts again from just its id, since the steps
    // below set members on it.
    if (!paciente.is_object()) {
        paciente = {{"id", id}};
    }
    if (identificacion) {
        ponerIdentificacion(paciente, cuerpo);
    } else {
        // This route accepts only the birth date and the allergy status. Passing a reduced body
        // keeps names or a document number sent here from being applied, while age and missing
        // data are still worked out again.
        Json soloFicha = Json::object();
        if (cuerpo.contains("fechaNacimiento")) {
            soloFicha["fechaNacimiento"] = cuerpo["fechaNacimiento"];
        }
        ponerIdentificacion(paciente, soloFicha);
        if (cuerpo.contains("alergiasEstado")) {
            // The birth date has already been applied to the copy, but returning here comes before
            // guardar, so the request takes effect whole or not at all.
            if (!cuerpo["alergiasEstado"].is_string()) {
                return invalidaDemo();
            }
            paciente["alergiasEstado"] = cuerpo["alergiasEstado"];
        }
    }
    contexto.recursos.guardar(rutaDeFichaDemo(id), *documento);
    // Runs after the file is stored, using the same merged patient, so that the list shows the
    // name, document, age and allergy status that the file now has.
    cambiarFila(contexto, id, [&](Json& fila) { filaDelPaciente(fila, paciente); });
    return conDatos(paciente);
}

// The offline copy of a patient's file: the file with its prescriptions and certificates whole,
// and a version that changes with any of them; none without a file.
std::optional<Json> copiaDe(ContextoDemo& contexto, const std::string& pacienteId) {
    const std::optional<Json> documento = ficha(contexto, pacienteId);
    if (!documento) {
        return std::nullopt;
    }
    const Json& datos = (*documento)["data"];
    Json copia = {{"ficha", datos}};
    // Gathers the text of everything that goes into the copy: the file first, then each whole
    // prescription and certificate. A change in any of them changes the text and with it the
    // version.
    std::string todo = datos.dump();
    for (const char* coleccion : {"recetas", "certificados"}) {
        Json completos = Json::array();
        // The file holds only a row for each of these; the whole one is a document of its own.
        // Rows whose document cannot be read are left out of the copy and of the version alike.
        for (const Json& fila : miembroDeDocumento(datos, coleccion)) {
            const Json suyo =
                contexto.recursos
                    .documento(kHistoria + std::string(coleccion) + '/' + texto(fila, "id"))
                    .value_or(Json());
            if (miembroDeDocumento(suyo, "data").is_object()) {
                completos.push_back(suyo["data"]);
                todo += suyo["data"].dump();
            }
        }
        copia[coleccion] = completos;
    }
    // A hash in hexadecimal, meant to be compared for equality and not for order. The text follows
    // the order of the members, so the same data with its members in another order gives another
    // version.
    copia["version"] = QByteArray::number(qHash(QByteArray::fromStdString(todo)), 16).toStdString();
    return copia;
}

// GET .../pacientes/copias?ids=a,b: the copy of each id that has a file.
RespuestaDemo copias(const PeticionDemo& peticion, ContextoDemo& contexto) {
    Json lista = Json::array();
    // The ids are trimmed, so "a, b" works as "a,b" does. Ids without a file are left out without
    // an error, so the answer can hold fewer copies than were asked for.
    for (const QString& id : QString::fromStdString(peticion.parametro("ids")).split(u',')) {
        if (std::optional<Json> copia = copiaDe(contexto, id.trimmed().toStdString())) {
            lista.push_back(std::move(*copia));
        }
    }
    return conDatos({{"copias", lista}});
}

// GET .../pacientes: the list; with "buscar" the rows whose name or document holds it (case and
// accents aside); with "todos=1" every patient with a file as {id, version}, the version its
// offline copy carries.
RespuestaDemo listaDePacientes(const PeticionDemo& peticion, ContextoDemo& contexto) {
    Json lista = contexto.recursos.documento(kLista).value_or(Json{{"data", Json::array()}});
    if (peticion.parametro("todos") == "1") {
        Json versiones = Json::array();
        for (const std::string& id : pacientes(contexto)) {
            // Builds the full copy just to read its version. Going through copiaDe is what makes
            // this version equal to the one the copies request gives for the same data.
            if (const std::optional<Json> copia = copiaDe(contexto, id)) {
                versiones.push_back({{"id", id}, {"version", (*copia)["version"]}});
            }
        }
        return conDatos(versiones);
    }
    // The search text and the row are folded by the same function, so they can be compared
    // directly. A search of nothing but spaces becomes empty and returns the whole list.
    const QString buscado = plegadoDemo(QString::fromStdString(peticion.parametro("buscar")).trimmed());
    if (!buscado.isEmpty() && lista["data"].is_array()) {
        Json filas = Json::array();
        for (const Json& fila : lista["data"]) {
            // Name and number are joined by a space into one text, so a search can match either
            // one, or run from the end of the name into the start of the number.
            const QString donde = plegadoDemo(textoDeDocumento(fila, "nombre") + u' ' +
                                              textoDeDocumento(fila, "cedula"));
            if (donde.contains(buscado)) {
                filas.push_back(fila);
            }
        }
        lista["data"] = std::move(filas);
    }
    return respuestaJson(200, lista);
}

// --- The file's lists ---

RespuestaDemo altaEnLista(const PeticionDemo& peticion, ContextoDemo& contexto,
                          const ListaDeFicha& lista) {
    const std::string& paciente = peticion.partes[0];
    std::optional<Json> documento = ficha(contexto, paciente);
    if (!documento) {
        return noExisteDemo();
    }
    if (!peticion.json.is_object()) {
        return invalidaDemo();
    }
    const auto id = idParaCrear(peticion.json.value("id", Json()));
    if (!id) {
        return invalidaDemo();
    }
    Json* filas = listaDeLaFicha(*documento, lista.nombre);
    // An id already in the list adds nothing and stores nothing, yet the answer is the same 201. A
    // client can therefore send an entry again without making it twice or undoing later changes to
    // it.
    if (conIdEnLista(*filas, *id) == filas->end()) {
        Json entrada = peticion.json;
        // This member comes with the request but is not part of the entry; cambioEnLista leaves it
        // out too.
        entrada.erase("motivoCambio");
        entrada["id"] = *id;
        // Only an absent member gets the default: an allergy sent with "activa" false stays false,
        // and a medicine sent without "estado" becomes "activo".
        if (!entrada.contains(lista.encendida)) {
            entrada[lista.encendida] = lista.valor;
        }
        // Set after the client's members are copied, so the server's time replaces any creation
        // time that was sent.
        entrada[lista.creada] = contexto.recursos.ahora();
        filas->push_back(entrada);
        // An allergy on record answers the question of whether there are any.
        Json& datos = (*documento)["data"];
        // An allergy entered as inactive leaves the status as it was. Otherwise the file and the
        // list row change together, since both carry "alergiasEstado".
        if (std::string(lista.nombre) == "alergias" && entrada["activa"] != Json(false)) {
            datos["paciente"]["alergiasEstado"] = "registradas";
            cambiarFila(contexto, paciente, [](Json& fila) {
                fila["tieneAlergias"] = true;
                fila["alergiasEstado"] = "registradas";
            });
        }
        contexto.recursos.guardar(rutaDeFichaDemo(paciente), *documento);
    }
    return conDatos({{"id", *id}}, 201);
}

RespuestaDemo cambioEnLista(const PeticionDemo& peticion, ContextoDemo& contexto,
                            const char* lista) {
    if (!peticion.json.is_object()) {
        return invalidaDemo();
    }
    return conEntrada(contexto, lista, peticion.partes[0],
                      [&](Json& entrada, Json&, const std::string&) {
                          // A merge, not a replacement: members absent from the body keep their
                          // value, and one sent as null is stored as null. The id cannot be
                          // changed this way, so later requests still find the entry.
                          for (const auto& [clave, valor] : peticion.json.items()) {
                              if (clave != "id" && clave != "motivoCambio") {
                                  entrada[clave] = valor;
                              }
                          }
                          return conDatos(entrada);
                      });
}

// --- Consultations ---

// Only its author writes a consultation.
std::optional<RespuestaDemo> negadaAOtros(const PeticionDemo& peticion, const Json& consulta) {
    // Compares account ids, not names. An empty result means the caller may go on; otherwise it
    // holds the 403 to return.
    if (texto(consulta, "autorId") != peticion.cuentaId) {
        return respuestaDeError(403, "Esta consulta es de otro profesional.");
    }
    return std::nullopt;
}

RespuestaDemo finalizar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    // A request without a JSON object counts as an empty one, which skips the revision check and
    // leaves the client's time null.
    const Json cuerpo = peticion.json.is_object() ? peticion.json : Json::object();
    // Kept outside the callback because the same instant goes both into the consultation and,
    // further down, into the patient's list row.
    std::string finalizadaAt;
    RespuestaDemo respuesta = conEntrada(
        contexto, "consultas", peticion.partes[0], [&](Json& consulta, Json&, const std::string&) {
            // The state is checked before the author, so a finalised consultation answers 409 to
            // everybody, its own author included.
            if (texto(consulta, "estado") == "finalizada") {
                return respuestaDeError(409, "La consulta ya está finalizada.");
            }
            if (auto negada = negadaAOtros(peticion, consulta)) {
                return *negada;
            }
            // The revision is optional, but when an integer comes it must match the stored one. A
            // client that opened revision 3 is refused once the consultation stands at 4, because
            // it would be finalising text it has not seen.
            const Json revision = cuerpo.value("revision", Json());
            if (revision.is_number_integer() &&
                revision.get<std::int64_t>() != revisionDeDocumento(consulta)) {
                return respuestaDeError(
                    409, "La consulta cambió mientras la tenías abierta. Vuelve a abrirla.");
            }
            if (textoDeDocumento(consulta, "motivo").isEmpty()) {
                return conErrores(400, "Falta el motivo de la consulta.",
                                  {{"motivo", "Escribe el motivo de la consulta."}});
            }
            finalizadaAt = ahoraConZona();
            consulta["estado"] = "finalizada";
            consulta["finalizadaAt"] = finalizadaAt;
            // The time the client gives is kept beside the server's own and does not replace it.
            // It is null when none came as a string.
            consulta["finalizadaAnotadaAt"] =
                cuerpo.value("cuando", Json()).is_string() ? cuerpo["cuando"] : Json();
            // Raised on this write as well, so 4 becomes 5 and the answer hands the new number
            // back to the client.
            consulta["revision"] = revisionDeDocumento(consulta) + 1;
            return conDatos({{"id", consulta["id"]},
                             {"estado", "finalizada"},
                             {"finalizadaAt", finalizadaAt},
                             {"revision", consulta["revision"]}});
        });
    // Waits until the file has been stored. The answer does not say which patient it was, so the
    // files are walked again to find the one holding the consultation, and the walk stops at that
    // row.
    if (respuesta.status == 200) {
        // The list shows the latest attention.
        for (const std::string& paciente : pacientes(contexto)) {
            const auto documento = ficha(contexto, paciente);
            if (documento &&
                !consultaDeLaFicha((*documento)["data"], peticion.partes[0]).is_null()) {
                cambiarFila(contexto, paciente,
                            [&](Json& fila) { fila["ultimaConsulta"] = finalizadaAt; });
                break;
            }
        }
    }
    return respuesta;
}

// A prescription or certificate still alive: a draft or an issued one.
bool vivo(const Json& fila) {
    // Two spellings because prescriptions and certificates agree in gender with their Spanish
    // names. Any state other than these two counts as alive.
    const std::string estado = texto(fila, "estado");
    return estado != "anulada" && estado != "anulado";
}

RespuestaDemo descartarConsulta(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const std::string& id = peticion.partes[0];
    // Walks the files itself instead of using conEntrada, which hands its callback the entry but
    // not the list: removing an entry needs the list and an iterator into it.
    for (const std::string& paciente : pacientes(contexto)) {
        std::optional<Json> documento = ficha(contexto, paciente);
        if (!documento) {
            continue;
        }
        Json* consultas = listaDeLaFicha(*documento, "consultas");
        const auto consulta = conIdEnLista(*consultas, id);
        if (consulta == consultas->end()) {
            continue;
        }
        if (texto(*consulta, "estado") == "finalizada") {
            return respuestaDeError(409, "Una consulta finalizada no se descarta.");
        }
        if (auto negada = negadaAOtros(peticion, *consulta)) {
            return *negada;
        }
        for (const char* coleccion : {"recetas", "certificados"}) {
            // Read only: a member added here would move the consultations.
            const Json filas = miembroDeDocumento((*documento)["data"], coleccion);
            // When the collection is not an array an empty one is walked instead, so a file
            // without prescriptions does not hold up the discard.
            for (const Json& fila : filas.is_array() ? filas : Json::array()) {
                // Annulled documents do not stand in the way; drafts and issued ones do, since
                // they would be left pointing to a consultation that is gone.
                if (texto(fila, "consultaId") == id && vivo(fila)) {
                    return respuestaDeError(409,
                                            "La consulta tiene recetas o certificados: "
                                            "anúlalos o descártalos antes.");
                }
            }
        }
        // The iterator is still good here because nothing has been added to the file or the list
        // since it was found.
        consultas->erase(consulta);
        contexto.recursos.guardar(rutaDeFichaDemo(paciente), *documento);
        return conDatos({{"id", id}});
    }
    return noExisteDemo();
}

RespuestaDemo adenda(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const Json& cuerpo = peticion.json;
    if (!cuerpo.is_object()) {
        return invalidaDemo();
    }
    // Both fields are checked before answering, so a note lacking its reason and its text reports
    // the two at once.
    Json errores = Json::object();
    if (textoDeDocumento(cuerpo, "motivo").isEmpty()) {
        errores["motivo"] = "Escribe por qué añades la nota.";
    }
    if (textoDeDocumento(cuerpo, "texto").isEmpty()) {
        errores["texto"] = "Escribe la nota.";
    }
    if (!errores.empty()) {
        return conErrores(400, "Faltan datos de la adenda.", errores);
    }
    const auto id = idParaCrear(cuerpo.value("id", Json()));
    if (!id) {
        return invalidaDemo();
    }
    const Json misDatos =
        miembroDeDocumento(contexto.recursos.documento(kMisDatosDemo).value_or(Json()), "data");
    // The name in the professional's own data goes first; the account's name stands in when that
    // is empty.
    std::string autor = texto(misDatos, "nombre");
    if (autor.empty()) {
        autor = peticion.cuentaNombre;
    }
    return conEntrada(
        contexto, "consultas", peticion.partes[0], [&](Json& consulta, Json&, const std::string&) {
            // The counterpart of finalizar: a draft is still open to editing, so notes are
            // accepted only from the moment it is finalised.
            if (texto(consulta, "estado") != "finalizada") {
                return respuestaDeError(409, "Solo una consulta finalizada lleva adendas.");
            }
            // Indexing makes the member when the consultation has no addenda yet, as null, and the
            // check below turns it into an array.
            Json& adendas = consulta["adendas"];
            if (!adendas.is_array()) {
                adendas = Json::array();
            }
            // A note sent again with the same id is not added twice, and its answer is still 201.
            if (conIdEnLista(adendas, *id) == adendas.end()) {
                const std::string ahora = ahoraConZona();
                // "creadaAt" is the server's time and "anotadaAt" the client's when it sent one as
                // a string. Otherwise both take the same ahora, so they agree exactly.
                adendas.push_back(
                    {{"id", *id},
                     {"motivo", cuerpo["motivo"]},
                     {"texto", cuerpo["texto"]},
                     {"autor", autor},
                     {"creadaAt", ahora},
                     {"anotadaAt", cuerpo.value("cuando", Json()).is_string() ? cuerpo["cuando"]
                                                                              : Json(ahora)}});
            }
            return conDatos({{"id", *id}}, 201);
        });
}

// POST historia/citas/{id}/atender: the appointment's open draft of the signed-in user, else a
// new one, in the file of the patient that the appointment names by document number.
RespuestaDemo atender(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const std::string& citaId = peticion.partes[0];
    const Json cuerpo = peticion.json.is_object() ? peticion.json : Json::object();
    std::optional<std::string> paciente;
    // First looks for a draft to go on with: same appointment, not finalised and written by this
    // account. A colleague's draft for the same appointment does not count, so each professional
    // gets their own. Finding one ends the request without writing anything.
    for (const std::string& id : pacientes(contexto)) {
        const auto documento = ficha(contexto, id);
        if (!documento) {
            continue;
        }
        for (const Json& consulta : miembroDeDocumento((*documento)["data"], "consultas")) {
            if (texto(consulta, "citaId") == citaId && texto(consulta, "estado") != "finalizada" &&
                texto(consulta, "autorId") == peticion.cuentaId) {
                return conDatos({{"consultaId", consulta["id"]}, {"pacienteId", id}});
            }
        }
    }
    // The appointment's patient: by the document number the agenda knows of them.
    const Json dia = contexto.recursos.documento("/api/admin/agenda/dia").value_or(Json());
    Json cita;
    // Searches the agenda's day at any depth, so it does not depend on how the appointments are
    // nested. The outermost, earliest match is kept, because later ones find cita already set. It
    // is a std::function because the lambda has to call itself.
    std::function<void(const Json&)> buscar = [&](const Json& valor) {
        if (valor.is_object() && texto(valor, "id") == citaId && cita.is_null()) {
            cita = valor;
        }
        if (valor.is_structured()) {
            for (const Json& hijo : valor) {
                buscar(hijo);
            }
        }
    };
    buscar(dia);
    if (cita.is_null()) {
        return noExisteDemo();
    }
    const std::string nombre = texto(cita, "paciente");
    std::string cedula = texto(cita, "cedula");
    // The number is sought in three places, going on only while it is still empty: the appointment
    // itself, the agenda's patient that it names, and last the data under its "pagina".
    if (cedula.empty() && !texto(cita, "pacienteId").empty()) {
        const Json suyo =
            contexto.recursos.documento("/api/admin/pacientes/" + texto(cita, "pacienteId"))
                .value_or(Json());
        cedula = texto(miembroDeDocumento(suyo, "data"), "cedula");
    }
    if (cedula.empty()) {
        cedula = texto(miembroDeDocumento(cita, "pagina"), "documento");
    }
    const Json lista = contexto.recursos.documento(kLista).value_or(Json());
    for (const Json& fila : miembroDeDocumento(lista, "data")) {
        // An empty number must match nobody, or an appointment without a document would open the
        // file of some patient who has none either.
        if (!cedula.empty() && texto(fila, "cedula") == cedula) {
            paciente = texto(fila, "id");
        }
    }
    if (!paciente) {
        // No file yet: one from what the agenda knows.
        PeticionDemo alta = peticion;
        const QStringList partes = QString::fromStdString(nombre).split(u' ', Qt::SkipEmptyParts);
        // The id is derived from the agenda's patient, or from the appointment when it names none,
        // so attending again leads to the same id: crearPaciente then finds the file and answers
        // with it instead of making another.
        const std::string nuevo =
            "hc-" + (texto(cita, "pacienteId").empty() ? citaId : texto(cita, "pacienteId"));
        // Two names and two surnames at most: "Rosa Quispe", "Jorge Andrade Villacís".
        const bool dosNombres = partes.size() > 3;
        // Reading past the last word gives an empty string. "Rosa Quispe" leaves the second
        // surname blank; three words take positions 0, 1 and 2 as one name and two surnames; four
        // take 0 to 3. Words after the fourth are not used.
        alta.json = {{"id", nuevo},
                     {"documento", cedula},
                     {"primerNombre", partes.value(0).toStdString()},
                     {"segundoNombre", dosNombres ? partes.value(1).toStdString() : ""},
                     {"primerApellido", partes.value(dosNombres ? 2 : 1).toStdString()},
                     {"segundoApellido", partes.value(dosNombres ? 3 : 2).toStdString()}};
        const RespuestaDemo creada = crearPaciente(alta, contexto);
        // The patient's own validation applies here too: an appointment with a one-word name has
        // no surname, and that 422 is returned as it stands.
        if (creada.status >= 300) {
            return creada;
        }
        paciente = nuevo;
    }
    // Read from storage only now, since the file may have been made a moment ago by crearPaciente.
    std::optional<Json> documento = ficha(contexto, *paciente);
    const auto id = idParaCrear(cuerpo.value("consultaId", Json()));
    if (!documento || !id) {
        return invalidaDemo();
    }
    const Json misDatos =
        miembroDeDocumento(contexto.recursos.documento(kMisDatosDemo).value_or(Json()), "data");
    const Json especialidades = miembroDeDocumento(misDatos, "especialidades");
    Json* consultas = listaDeLaFicha(*documento, "consultas");
    // An id that is already in the file is answered as it is, so a repeated request does not start
    // a second draft.
    if (conIdEnLista(*consultas, *id) == consultas->end()) {
        // The draft goes first in the list. "revision" 1 is the number finalizar compares and
        // raises, "autorId" is what negadaAOtros checks, and "citaId" lets the search at the top
        // find this draft again. The speciality is the professional's first, or null without one.
        consultas->insert(consultas->begin(),
                          Json{{"id", *id},
                               {"estado", "borrador"},
                               {"profesional", texto(misDatos, "nombre")},
                               {"revision", 1},
                               {"citaId", citaId},
                               {"especialidad", especialidades.is_array() && !especialidades.empty()
                                                    ? especialidades[0]
                                                    : Json()},
                               {"autorId", peticion.cuentaId},
                               {"autor", texto(misDatos, "nombre")},
                               {"creadaAt", ahoraConZona()}});
        contexto.recursos.guardar(rutaDeFichaDemo(*paciente), *documento);
    }
    return conDatos({{"consultaId", *id}, {"pacienteId", *paciente}});
}

// --- Signed copies ---

// Who signed a PDF and who vouches for them: the signer certificate's common name and its
// issuer's, read from the certificates the signature carries; none when there are none.
std::optional<std::pair<std::string, std::string>> firmanteDelPdf(const std::string& pdf) {
    static const QRegularExpression kContenido(QStringLiteral("/Contents\\s*<([0-9A-Fa-f]+)>"));
    // Latin-1 turns each byte into exactly one character, so the expression can run over a PDF's
    // binary parts without losing or shifting anything.
    const QString textoPdf = QString::fromLatin1(pdf.data(), qsizetype(pdf.size()));
    std::vector<QSslCertificate> certificados;
    for (auto hallado = kContenido.globalMatch(textoPdf); hallado.hasNext();) {
        const QByteArray der = QByteArray::fromHex(hallado.next().captured(1).toLatin1());
        // Looks through the signature for anything shaped like a DER certificate: a sequence
        // (0x30) with a two-byte length (0x82) that opens at once with another of the same form.
        // Other structures share that shape, so each candidate still has to parse as a
        // certificate.
        for (qsizetype i = 0; i + 6 < der.size(); ++i) {
            if (uchar(der[i]) != 0x30 || uchar(der[i + 1]) != 0x82 || uchar(der[i + 4]) != 0x30 ||
                uchar(der[i + 5]) != 0x82) {
                continue;
            }
            // The two length bytes are big-endian and do not count the four header bytes: 0x05 and
            // 0x1F give 5 * 256 + 31 = 1311, plus 4 makes 1315 bytes in all.
            const qsizetype largo = ((uchar(der[i + 2]) << 8) | uchar(der[i + 3])) + 4;
            // A length running past the end of the data cannot belong to a whole certificate, so
            // the search goes on from the next byte.
            if (i + largo > der.size()) {
                continue;
            }
            QSslCertificate certificado(der.mid(i, largo), QSsl::Der);
            if (!certificado.isNull()) {
                certificados.push_back(std::move(certificado));
                // Jumps to the certificate's last byte, and the loop's own step moves past it.
                // When a candidate does not parse, the search advances one byte only, which is how
                // certificates wrapped inside a larger structure are reached.
                i += largo - 1;
            }
        }
    }
    const auto nombre = [](const QStringList& nombres) {
        return nombres.isEmpty() ? std::string() : nombres.first().trimmed().toStdString();
    };
    // The signer's is the one that vouches for no other.
    for (const QSslCertificate& certificado : certificados) {
        // In a chain of person, authority and root, the authority issued the person's and the root
        // issued the authority's, which leaves the person. A certificate is not compared with
        // itself, so one that is self-signed and alone still counts as the signer.
        const bool emite =
            std::any_of(certificados.begin(), certificados.end(), [&](const auto& otro) {
                return &otro != &certificado &&
                       otro.issuerDisplayName() == certificado.subjectDisplayName();
            });
        const std::string titular = nombre(certificado.subjectInfo(QSslCertificate::CommonName));
        if (!emite && !titular.empty()) {
            std::string emisor = nombre(certificado.issuerInfo(QSslCertificate::CommonName));
            // Some issuers carry no common name, so the organisation is used in its place.
            if (emisor.empty()) {
                emisor = nombre(certificado.issuerInfo(QSslCertificate::Organization));
            }
            return std::pair(titular, emisor);
        }
    }
    return std::nullopt;
}

// When the PDF says it was signed (the signature's /M), else now.
std::string firmadaEl(const std::string& pdf) {
    static const QRegularExpression kFecha(
        QStringLiteral("/M\\s*\\(D:(\\d{14})(Z|[+-]\\d{2}'?\\d{2})?"));
    const auto hallado = kFecha.match(QString::fromLatin1(pdf.data(), qsizetype(pdf.size())));
    if (hallado.hasMatch()) {
        QDateTime cuando =
            QDateTime::fromString(hallado.captured(1), QStringLiteral("yyyyMMddHHmmss"));
        // The apostrophe is optional in what the expression accepts; removing it leaves one
        // five-character form, so "-05'00" and "-0500" read the same.
        QString zona = hallado.captured(2).remove(u'\'');
        if (cuando.isValid()) {
            if (zona.size() == 5) {
                // For "-0500" this is (5 * 60 + 0) * 60 = 18000 seconds, applied as -18000.
                // Setting the offset keeps the clock reading and only says which zone it belongs
                // to.
                const int segundos = (zona.mid(1, 2).toInt() * 60 + zona.mid(3, 2).toInt()) * 60;
                cuando.setOffsetFromUtc(zona[0] == u'-' ? -segundos : segundos);
            } else {
                // A "Z", or no zone at all, is read as UTC.
                cuando.setOffsetFromUtc(0);
            }
            return cuando.toString(Qt::ISODate).toStdString();
        }
    }
    return ahoraConZona();
}

RespuestaDemo subirFirmada(const PeticionDemo& peticion, ContextoDemo& contexto,
                           const char* coleccion) {
    // Chooses only the wording of the messages; the steps are the same for prescriptions and
    // certificates.
    const bool esReceta = std::string(coleccion) == "recetas";
    const std::string ruta = kHistoria + std::string(coleccion) + '/' + peticion.partes[0];
    std::optional<Json> documento = contexto.recursos.documento(ruta);
    if (!documento || !miembroDeDocumento(*documento, "data").is_object()) {
        return noExisteDemo();
    }
    Json& datos = (*documento)["data"];
    const std::string estado = texto(datos, "estado");
    // Only an issued document takes a signed copy: a draft can still change, and an annulled one
    // is refused just below.
    if (estado == "borrador") {
        return respuestaDeError(409, esReceta ? "Emite la receta antes de subir su copia firmada."
                                              : "Emite el certificado antes de subir su copia "
                                                "firmada.");
    }
    if (!vivo(datos)) {
        return respuestaDeError(
            409, esReceta ? "La receta está anulada." : "El certificado está anulado.");
    }
    const std::string modo = peticion.parametro("modo");
    if ((modo != "electronica" && modo != "manuscrita") || peticion.cuerpo.empty()) {
        return invalidaDemo();
    }
    // Drops any parameters after the media type: "application/pdf; name=x" leaves
    // "application/pdf". Without a semicolon the whole text is kept.
    std::string mime = peticion.tipo.substr(0, peticion.tipo.find(';'));
    // The content outweighs the declared type, so a PDF sent with a generic type is still accepted
    // as an electronic signature.
    if (peticion.cuerpo.starts_with("%PDF-")) {
        mime = "application/pdf";
    }
    // The signer, issuer and signing date stay null for a handwritten copy, as there is no
    // electronic signature to read them from.
    Json firma = {{"modo", modo},           {"subidaAt", ahoraConZona()}, {"mime", mime},
                  {"titular", nullptr},     {"emisor", nullptr},          {"firmadaEl", nullptr},
                  {"avisos", Json::array()}};
    if (modo == "electronica") {
        if (mime != "application/pdf") {
            return conErrores(422, "La copia firmada electrónicamente debe ser un PDF.",
                              {{"archivo", "Sube el PDF firmado."}});
        }
        // Without a certificate to read, the prescriber stands as the signer.
        const auto firmante = firmanteDelPdf(peticion.cuerpo);
        firma["titular"] =
            firmante ? firmante->first : texto(miembroDeDocumento(datos, "prescriptor"), "nombre");
        firma["emisor"] = firmante ? firmante->second : "Entidad de certificación de muestra";
        firma["firmadaEl"] = firmadaEl(peticion.cuerpo);
    }
    datos["firma"] = firma;
    contexto.recursos.guardar(ruta, *documento);
    // The bytes go under a path derived from the document's own, and the JSON keeps only what
    // describes them. Uploading again replaces the signature data.
    contexto.datos.guardar(rutaDeFirmadaDemo(ruta), peticion.cuerpo);
    const std::string paciente = texto(datos, "pacienteId");
    // The patient's file has its own row for this document, which must show the signature mode
    // too. The signed copy is already stored by now, so a missing file or row does not turn the
    // upload into an error.
    if (std::optional<Json> suya = ficha(contexto, paciente)) {
        Json* filas = listaDeLaFicha(*suya, coleccion);
        if (const auto fila = conIdEnLista(*filas, peticion.partes[0]); fila != filas->end()) {
            (*fila)["firmaModo"] = modo;
            contexto.recursos.guardar(rutaDeFichaDemo(paciente), *suya);
        }
    }
    return conDatos(firma);
}

// --- The record's PDF, documents, accesses ---

RespuestaDemo enlacePdf(const PeticionDemo& peticion, ContextoDemo& contexto) {
    if (!ficha(contexto, peticion.partes[0])) {
        return noExisteDemo();
    }
    // The patient only decides whether there is an answer: the link is the same sample PDF for all
    // of them.
    return conDatos({{"url", kPdfDeLaHistoria}});
}

RespuestaDemo subirDocumento(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const std::string& paciente = peticion.partes[0];
    std::optional<Json> documento = ficha(contexto, paciente);
    if (!documento) {
        return noExisteDemo();
    }
    // The body is the document's bytes, so its name, id and other details come as request
    // parameters.
    const std::string nombre = peticion.parametro("nombre");
    const auto id = idParaCrear(Json(peticion.parametro("id")));
    if (peticion.cuerpo.empty() || nombre.empty() || !id) {
        return invalidaDemo();
    }
    Json* filas = listaDeLaFicha(*documento, "documentos");
    // Repeating an upload with the same id keeps the first bytes and details, and answers 201 as
    // before.
    if (conIdEnLista(*filas, *id) == filas->end()) {
        const auto opcional = [&](const char* clave) {
            const std::string valor = peticion.parametro(clave);
            return valor.empty() ? Json() : Json(valor);
        };
        std::string mime = peticion.tipo.substr(0, peticion.tipo.find(';'));
        // With no declared type, the extension of the file's name decides.
        if (mime.empty()) {
            mime = DatosDemo::tipoPorExtension(nombre);
        }
        const std::string titulo = peticion.parametro("titulo");
        const std::string categoria = peticion.parametro("categoria");
        // Placed first, with "otro" as the category and the file's name as the title when those
        // are not given. Optional details left empty are stored as null, not as empty text.
        filas->insert(filas->begin(), Json{{"id", *id},
                                           {"consultaId", opcional("consultaId")},
                                           {"categoria", categoria.empty() ? "otro" : categoria},
                                           {"titulo", titulo.empty() ? nombre : titulo},
                                           {"descripcion", opcional("descripcion")},
                                           {"fecha", opcional("fecha")},
                                           {"nombre", nombre},
                                           {"mime", mime},
                                           {"tamano", peticion.cuerpo.size()},
                                           {"activo", true},
                                           {"subidoAt", ahoraConZona()},
                                           {"subidoPor", peticion.cuentaNombre}});
        // The bytes are stored before the row that refers to them, under the same path that
        // documentos() later builds from the row's id.
        contexto.datos.guardar(kHistoria + std::string("documentos/") + *id + "/archivo",
                               peticion.cuerpo);
        contexto.recursos.guardar(rutaDeFichaDemo(paciente), *documento);
    }
    return conDatos({{"id", *id}}, 201);
}

// Every document of the files, newest first, with its bytes.
struct DocumentoGuardado {
    Json fila;
    std::string bytes;
    std::string mime;
};
std::vector<DocumentoGuardado> documentos(ContextoDemo& contexto) {
    std::vector<DocumentoGuardado> todos;
    for (const std::string& paciente : pacientes(contexto)) {
        const auto documento = ficha(contexto, paciente);
        if (!documento) {
            continue;
        }
        for (const Json& fila : miembroDeDocumento((*documento)["data"], "documentos")) {
            const std::string ruta =
                kHistoria + std::string("documentos/") + texto(fila, "id") + "/archivo";
            DocumentoGuardado guardado{fila, {}, texto(fila, "mime")};
            // Uploaded bytes are looked for first, then the sample data, which brings a type of
            // its own that replaces the row's. A row with bytes in neither place is left out.
            if (auto subido = contexto.datos.leer(ruta)) {
                guardado.bytes = std::move(*subido);
            } else if (auto deMuestra = contexto.datos.leerTipado(ruta)) {
                guardado.bytes = std::move(deMuestra->bytes);
                guardado.mime = std::move(deMuestra->tipo);
            } else {
                continue;
            }
            todos.push_back(std::move(guardado));
        }
    }
    // Sorts by the first ten characters of the upload time, the day in ISO form, or by the
    // document's own date if it has no upload time. Year, month and day in that order make
    // comparing text the same as comparing dates.
    const auto cuando = [](const Json& fila) {
        const std::string subido = texto(fila, "subidoAt");
        return subido.empty() ? texto(fila, "fecha") : subido.substr(0, 10);
    };
    // Being stable, it keeps documents of the same day in the order of the patients and of their
    // lists.
    std::stable_sort(todos.begin(), todos.end(),
                     [&](const auto& a, const auto& b) { return cuando(a.fila) > cuando(b.fila); });
    return todos;
}

RespuestaDemo documentosRecientes(const PeticionDemo&, ContextoDemo& contexto) {
    Json lista = Json::array();
    for (const DocumentoGuardado& guardado : documentos(contexto)) {
        // Only an explicit false leaves a document out; a row without "activo" counts as active.
        if (guardado.fila.value("activo", Json(true)) != Json(false)) {
            lista.push_back({{"id", guardado.fila["id"]}, {"tamano", guardado.bytes.size()}});
        }
    }
    return conDatos(lista);
}

RespuestaDemo archivoDelDocumento(const PeticionDemo& peticion, ContextoDemo& contexto) {
    // Goes through the same collection as the recent list but without its "activo" filter, so a
    // document switched off can still be opened by its id. The reference is not const because the
    // bytes are moved into the answer.
    for (DocumentoGuardado& guardado : documentos(contexto)) {
        if (texto(guardado.fila, "id") == peticion.partes[0]) {
            return RespuestaDemo{
                200, std::move(guardado.bytes),
                guardado.mime.empty() ? "application/octet-stream" : std::move(guardado.mime)};
        }
    }
    return noExisteDemo();
}

RespuestaDemo vistaSinConexion(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const std::string& paciente = peticion.partes[0];
    if (!ficha(contexto, paciente)) {
        return noExisteDemo();
    }
    const Json cuerpo = peticion.json.is_object() ? peticion.json : Json::object();
    const std::string accion = texto(cuerpo, "accion");
    // Accesses live in a document of their own beside the file, so noting a view does not alter
    // the file or the version of its offline copy.
    const std::string ruta = rutaDeFichaDemo(paciente) + "/accesos";
    Json accesos = contexto.recursos.documento(ruta).value_or(Json{{"data", Json::array()}});
    listaDeLaFicha(accesos, "data");
    const std::string ahora = ahoraConZona();
    // Newest first. The action gets a suffix, so an empty one becomes "abrir_sin_conexion".
    // "cuando" is when the client says it happened and "anotado" when the server heard of it;
    // without the former, both are the same.
    accesos["data"].insert(
        accesos["data"].begin(),
        Json{
            {"usuario", peticion.cuentaNombre},
            {"accion", (accion.empty() ? std::string("abrir") : accion) + "_sin_conexion"},
            {"cuando", cuerpo.value("cuando", Json()).is_string() ? cuerpo["cuando"] : Json(ahora)},
            {"anotado", ahora}});
    contexto.recursos.guardar(ruta, accesos);
    return conDatos({{"anotado", ahora}});
}

// --- Reserved numbers ---

// Numbers reserved for a device sit far above the ones issued on line, so the two never meet.
RespuestaDemo apartar(const PeticionDemo& peticion, ContextoDemo& contexto, const char* coleccion) {
    const std::string dispositivo = texto(peticion.json, "dispositivo");
    if (dispositivo.empty()) {
        return invalidaDemo();
    }
    const std::string ruta = kHistoria + std::string(coleccion) + "/apartados";
    Json guardados = contexto.recursos.documento(ruta).value_or(Json{{"data", Json::object()}});
    Json& datos = guardados["data"];
    // Indexing makes an entry for a device not seen before. It has to become an array before the
    // loop below reads the numbers of every device, this one included.
    Json& suyos = datos[dispositivo];
    if (!suyos.is_array()) {
        suyos = Json::array();
    }
    // The highest number held by any device sets where to go on, starting from a base for the
    // collection. For prescriptions the first device gets 900001 to 900005, and a second one
    // 900006 to 900010.
    std::int64_t mayor = std::string(coleccion) == "recetas" ? 900000 : 800000;
    for (const auto& [otro, numeros] : datos.items()) {
        for (const Json& numero : numeros) {
            mayor = std::max(mayor, numero.get<std::int64_t>());
        }
    }
    constexpr std::size_t kPorAparato = 5;
    // Tops the device up to five instead of adding five more: one that still holds three gets two,
    // and one that holds five gets the same numbers back, so asking again is harmless.
    while (suyos.size() < kPorAparato) {
        suyos.push_back(++mayor);
    }
    contexto.recursos.guardar(ruta, guardados);
    Json apartados = Json::array();
    for (const Json& numero : suyos) {
        apartados.push_back({{"secuencial", numero}});
    }
    return conDatos({{"apartados", apartados}});
}

RespuestaDemo liberar(const PeticionDemo& peticion, ContextoDemo& contexto, const char* coleccion) {
    const std::string dispositivo = texto(peticion.json, "dispositivo");
    const Json secuenciales = miembroDeDocumento(peticion.json, "secuenciales");
    if (dispositivo.empty() || !secuenciales.is_array()) {
        return invalidaDemo();
    }
    const std::string ruta = kHistoria + std::string(coleccion) + "/apartados";
    Json guardados = contexto.recursos.documento(ruta).value_or(Json{{"data", Json::object()}});
    Json& suyos = guardados["data"][dispositivo];
    // Rebuilds the device's list without the released numbers; ones it never held are ignored.
    // What is no longer listed stops counting towards the highest in apartar, so a released top
    // number can be handed out again.
    Json quedan = Json::array();
    for (const Json& numero : suyos.is_array() ? suyos : Json::array()) {
        if (std::find(secuenciales.begin(), secuenciales.end(), numero) == secuenciales.end()) {
            quedan.push_back(numero);
        }
    }
    suyos = quedan;
    contexto.recursos.guardar(ruta, guardados);
    return conDatos({{"liberados", secuenciales.size()}});
}

// --- Invoicing ---

RespuestaDemo conComprobante(
    ContextoDemo& contexto, const std::string& id,
    const std::function<RespuestaDemo(Json& lista, Json::iterator)>& hacer) {
    // Does for the invoicing list what conEntrada does for patient files: finds the document by
    // id, lets the callback change it and stores the whole list when the answer is a success.
    std::optional<Json> documento = contexto.recursos.documento(kComprobantes);
    if (!documento || !miembroDeDocumento(*documento, "data").is_array()) {
        return noExisteDemo();
    }
    Json& lista = (*documento)["data"];
    const auto comprobante = conIdEnLista(lista, id);
    if (comprobante == lista.end()) {
        return noExisteDemo();
    }
    // The callback gets the list as well as the position, since some of them insert or erase.
    // Either can invalidate the iterator, so it is not used again after this call.
    RespuestaDemo respuesta = hacer(lista, comprobante);
    if (respuesta.status < 300) {
        contexto.recursos.guardar(kComprobantes, *documento);
    }
    return respuesta;
}

RespuestaDemo registrarNota(const PeticionDemo& peticion, ContextoDemo& contexto) {
    const Json& cuerpo = peticion.json;
    const Json secuencial = miembroDeDocumento(cuerpo, "secuencial");
    const QDate fecha = QDate::fromString(textoDeDocumento(cuerpo, "fecha"), Qt::ISODate);
    // The number is the one in the paper book, so it has to be an integer from 1 up, and the date
    // must be a real one in ISO form.
    if (!secuencial.is_number_integer() || secuencial.get<std::int64_t>() < 1 || !fecha.isValid()) {
        return invalidaDemo();
    }
    const Json config =
        contexto.recursos.documento("/api/admin/facturacion/config").value_or(Json());
    return conComprobante(contexto, peticion.partes[0], [&](Json&, Json::iterator comprobante) {
        if (texto(*comprobante, "tipo") != "nota_venta" ||
            texto(*comprobante, "estado") != "borrador") {
            return respuestaDeError(409, "Solo una nota de venta en borrador se registra.");
        }
        Json emisor;
        // The establishment and issuing point come from the issuer that the note names, looked up
        // in the invoicing settings.
        for (const Json& uno : miembroDeDocumento(miembroDeDocumento(config, "data"), "emisores")) {
            if (texto(uno, "id") == texto(*comprobante, "emisorId")) {
                emisor = uno;
            }
        }
        // The first arg call fills the two codes together and the second pads the number to seven
        // digits: "001", "002" and 123 give "001-002-0000123". A longer number is not cut.
        const QString numero =
            QStringLiteral("%1-%2-%3")
                .arg(textoDeDocumento(emisor, "estab"), textoDeDocumento(emisor, "ptoEmi"))
                .arg(qlonglong(secuencial.get<std::int64_t>()), 7, 10, QLatin1Char('0'));
        (*comprobante)["estado"] = "registrado";
        (*comprobante)["numero"] = numero.toStdString();
        (*comprobante)["fechaEmision"] = fecha.toString(Qt::ISODate).toStdString();
        return conDatos(*comprobante);
    });
}

RespuestaDemo descartarComprobante(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return conComprobante(contexto, peticion.partes[0],
                          [&](Json& lista, Json::iterator comprobante) {
                              if (texto(*comprobante, "estado") != "borrador") {
                                  return respuestaDeError(409, "Solo un borrador se descarta.");
                              }
                              lista.erase(comprobante);
                              // Answers with the id from the request, because the erased element
                              // can no longer be read through the iterator.
                              return conDatos({{"id", peticion.partes[0]}});
                          });
}

RespuestaDemo copiarComprobante(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return conComprobante(
        contexto, peticion.partes[0], [&](Json& lista, Json::iterator comprobante) {
            // Copied by value before anything else: inserting at the front of the list shifts its
            // elements, and the iterator must not be read after that.
            Json copia = *comprobante;
            copia["id"] = idDeComprobanteNuevoDemo(lista);
            copia["estado"] = "borrador";
            copia["createdAt"] = ahoraConZona();
            // Clears what belongs to the original's issue and authorisation. Members it lacks are
            // not added, so the copy keeps the same shape.
            for (const char* clave : {"numero", "fechaEmision", "firmante", "numeroAutorizacion",
                                      "autorizadoAt", "sri", "anulado", "anuladoAt"}) {
                if (copia.contains(clave)) {
                    copia[clave] = nullptr;
                }
            }
            copia["pendiente"] = false;
            lista.insert(lista.begin(), copia);
            return conDatos(copia, 201);
        });
}

RespuestaDemo reenviar(const PeticionDemo& peticion, ContextoDemo& contexto) {
    return conComprobante(contexto, peticion.partes[0], [&](Json&, Json::iterator comprobante) {
        const std::string estado = texto(*comprobante, "estado");
        // Only an invoice that is signed, sent or turned down can go out again. A draft has not
        // been signed, and one already authorised has nothing left to send.
        if (texto(*comprobante, "tipo") != "factura" ||
            (estado != "firmado" && estado != "enviado" && estado != "no_autorizado")) {
            return respuestaDeError(409, "Esta factura no está por enviar al SRI.");
        }
        // The demo's SRI answers at once; the access key is worked out when it is read.
        (*comprobante)["estado"] = "autorizado";
        (*comprobante)["autorizadoAt"] = ahoraConZona();
        (*comprobante)["numeroAutorizacion"] = nullptr;
        (*comprobante)["pendiente"] = false;
        (*comprobante)["sri"] = {{"estado", "AUTORIZADO"}, {"mensajes", Json::array()}};
        return conDatos(*comprobante);
    });
}

}  // namespace historia
}  // namespace

std::vector<FilaDeAccion> accionesDeLaHistoria() {
    std::vector<FilaDeAccion> filas = {
        {"POST", "/api/admin/historia/recetas/{}/firmada",
         "keeps a prescription's signed copy and its signature, and marks its row",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return historia::subirFirmada(p, c, "recetas");
         }},
        {"POST", "/api/admin/historia/certificados/{}/firmada",
         "keeps a certificate's signed copy and its signature, and marks its row",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return historia::subirFirmada(p, c, "certificados");
         }},
        {"POST", "/api/admin/historia/pacientes/{}/pdf",
         "prepares the record's PDF at a link read without a session", historia::enlacePdf},
        {"POST", "/api/admin/historia/pacientes/{}/documentos",
         "keeps an uploaded document first in the file's documents", historia::subirDocumento},
        {"GET", "/api/admin/historia/documentos/recientes",
         "the documents to keep offline, newest first, with their sizes",
         historia::documentosRecientes},
        {"GET", "/api/admin/historia/documentos/{}/archivo", "a document's bytes, by its type",
         historia::archivoDelDocumento},
        {"POST", "/api/admin/historia/consultas/{}/finalizar",
         "finalises the author's draft with its reason", historia::finalizar},
        {"POST", "/api/admin/historia/consultas/{}/descartar",
         "removes the author's draft once it has no live documents", historia::descartarConsulta},
        {"POST", "/api/admin/historia/consultas/{}/adendas",
         "adds an addendum to a finalised consultation", historia::adenda},
        {"POST", "/api/admin/historia/citas/{}/atender",
         "opens or reuses the appointment's draft in its patient's file", historia::atender},
        {"POST", "/api/admin/historia/pacientes", "makes a patient's file and its list row",
         historia::crearPaciente},
        {"GET", "/api/admin/historia/pacientes",
         "the list, searched by name or document; with todos=1 each file's copy version",
         historia::listaDePacientes},
        {"GET", "/api/admin/historia/pacientes/copias",
         "the files asked for, with their prescriptions, certificates and version",
         historia::copias},
        {"PUT", "/api/admin/historia/pacientes/{}/identificacion",
         "changes who the patient is, in the file and its row",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return historia::cambiarPaciente(p, c, true);
         }},
        {"PUT", "/api/admin/historia/pacientes/{}/ficha",
         "changes the birth date and the allergy status",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return historia::cambiarPaciente(p, c, false);
         }},
        {"POST", "/api/admin/historia/pacientes/{}/vista-sin-conexion",
         "notes an offline view among the file's accesses", historia::vistaSinConexion},
        {"POST", "/api/admin/facturacion/comprobantes/{}/registrar",
         "registers a sales note under its book's number and date", historia::registrarNota},
        {"POST", "/api/admin/facturacion/comprobantes/{}/descartar", "removes a draft",
         historia::descartarComprobante},
        {"POST", "/api/admin/facturacion/comprobantes/{}/copiar",
         "puts a new draft copy first in the list", historia::copiarComprobante},
        {"POST", "/api/admin/facturacion/comprobantes/{}/enviar",
         "sends an invoice to the SRI again, which authorises it", historia::reenviar},
    };
    // The rows keep pointers to their patterns, which a deque never moves.
    static std::deque<std::string> patrones;
    // The routes that differ only by collection or list are built in loops. Their patterns are put
    // together at run time and the rows hold bare c_str() pointers, so the strings need static
    // storage to outlive this function.
    for (const char* coleccion : {"recetas", "certificados"}) {
        const std::string base = std::string("/api/admin/historia/") + coleccion;
        patrones.push_back(base + "/apartar");
        filas.push_back({"POST", patrones.back().c_str(), "reserves numbers for a device",
                         [coleccion](const PeticionDemo& p, ContextoDemo& c) {
                             return historia::apartar(p, c, coleccion);
                         }});
        patrones.push_back(base + "/liberar");
        filas.push_back({"POST", patrones.back().c_str(), "releases a device's unused numbers",
                         [coleccion](const PeticionDemo& p, ContextoDemo& c) {
                             return historia::liberar(p, c, coleccion);
                         }});
    }
    for (const historia::ListaDeFicha& lista : historia::kListas) {
        patrones.push_back(std::string("/api/admin/historia/pacientes/{}/") + lista.nombre);
        // Captures a reference to the element of kListas and not to a loop copy, which is why the
        // loop variable itself has to be a reference.
        filas.push_back({"POST", patrones.back().c_str(), "adds an entry to the file's list",
                         [&lista](const PeticionDemo& p, ContextoDemo& c) {
                             return historia::altaEnLista(p, c, lista);
                         }});
    }
    for (const char* lista : historia::kListasQueCambian) {
        // These paths carry the entry's id and no patient, as in
        // "/api/admin/historia/alergias/{}", so cambioEnLista relies on conEntrada to find the
        // file.
        patrones.push_back(std::string("/api/admin/historia/") + lista + "/{}");
        filas.push_back({"PUT", patrones.back().c_str(), "changes an entry of its file's list",
                         [lista](const PeticionDemo& p, ContextoDemo& c) {
                             return historia::cambioEnLista(p, c, lista);
                         }});
    }
    return filas;
}
