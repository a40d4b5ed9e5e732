// Patients, their file and the file's entries.
#include "data/datasources/historia_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/offline/reglas_consulta.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"

#include <QStringList>

#include <utility>

namespace {

// Starts from an empty object, so a map with no errors becomes {} and not null. Each field name
// becomes a key with its message as the text.
Json comoObjeto(const FieldErrors& falta) {
    Json objeto = Json::object();
    for (const auto& [clave, mensaje] : falta) {
        objeto[utf8(clave)] = utf8(mensaje);
    }
    return objeto;
}

// Passes on the reference that miembro returns, without a copy, so use the result only while
// objeto is still alive.
const Json& oNull(const Json& objeto, std::string_view clave) {
    return miembro(objeto, clave);
}

// The patient object of a file made on this device, in the server's member order.
Json pacienteLocal(const QString& id, const Json& cuerpo, const std::optional<QString>& contacto,
                   const std::optional<QString>& fechaNacimiento) {
    // The number may come under either key, with documento listed ahead of cedula. When neither
    // gives a text, the optional is empty and the patient gets an empty cedula, not null.
    const std::optional<QString> documento = primerTexto(cuerpo, {"documento", "cedula"});
    // For a body with primerNombre "Ana", primerApellido "Paz" and documento " 123 ", nombre
    // becomes "Ana Paz" and cedula "123". edad and alergiasEstado are fixed here, whatever the
    // body holds. A body without name parts gives an empty nombre, so the member is a text in both
    // cases.
    Json paciente = {
        {"id", utf8(id)},
        {"nombre", utf8(HistoriaRemoteDataSource::nombreDePartes(cuerpo).value_or(QString()))},
        {"cedula", utf8(documento.value_or(QString()).trimmed())},
        {"contacto", aJson(contacto)},
        {"tipoDocumento", utf8(comoTexto(cuerpo, "tipoDocumento", QStringLiteral("cedula")))},
        {"fechaNacimiento", aJson(fechaNacimiento)},
        {"edad", nullptr},
        {"alergiasEstado", "desconocido"},
        {"primerNombre", oNull(cuerpo, "primerNombre")},
        {"segundoNombre", oNull(cuerpo, "segundoNombre")},
        {"primerApellido", oNull(cuerpo, "primerApellido")},
        {"segundoApellido", oNull(cuerpo, "segundoApellido")},
        {"sinSegundoApellido", lectura_clinica::siEsTrue(cuerpo, "sinSegundoApellido")},
        {"sexo", oNull(cuerpo, "sexo")},
        {"etnia", oNull(cuerpo, "etnia")},
    };
    // Has to come last, because faltaEnElPaciente examines the finished patient object. A member
    // added after this call would not be taken into account in falta.
    paciente["falta"] = comoObjeto(faltaEnElPaciente(paciente));
    return paciente;
}

// Builds the row that crearPaciente adds to the saved patient lists. The patient is const here,
// and indexing a const object does not add a missing key, so it must already hold id, nombre,
// cedula and tipoDocumento, as pacienteLocal guarantees. The other values are constants, since a
// new patient has no allergies or visits yet.
Json filaLocal(const Json& paciente) {
    return {{"id", paciente["id"]},
            {"nombre", paciente["nombre"]},
            {"cedula", paciente["cedula"]},
            {"tipoDocumento", paciente["tipoDocumento"]},
            {"edad", nullptr},
            {"alergiasEstado", "desconocido"},
            {"tieneAlergias", false},
            {"ultimaConsulta", nullptr}};
}

// Gives the new file the shape of an answer, with the content under "data". The nine lists are
// present from the start as empty arrays, so the file of a patient without entries has the same
// members as one that has them.
Json fichaLocal(const Json& paciente) {
    Json ficha = {{"paciente", paciente}};
    for (const char* lista_ : {"alergias", "medicamentos", "antecedentes", "examenes", "vacunas",
                               "consultas", "citas", "documentos", "recetas"}) {
        ficha[lista_] = Json::array();
    }
    return {{"data", ficha}};
}

// Takes the object by value, so the caller's own copy keeps the keys that are removed here.
// Erasing a key that is not there does nothing, but erasing by key from something that is not an
// object throws, which is why the callers replace other values with {} first.
Json sin(Json objeto, std::initializer_list<const char*> claves) {
    for (const char* clave : claves) {
        objeto.erase(clave);
    }
    return objeto;
}

// Written after the other members, replacing one of the same name.
void alFinal(Json& objeto, const char* clave, Json valor) {
    // Assigning to an existing key of an object that keeps insertion order would leave it in its
    // old place. Erasing first moves it to the end: {estado, nombre} becomes {nombre, estado}.
    objeto.erase(clave);
    objeto[clave] = std::move(valor);
}

}  // namespace

// Joins the trimmed name parts with single spaces, in the order first names, then surnames. With
// "Ana", an empty second name, "Paz" and "Ruiz" the result is "Ana Paz Ruiz", or "Ana Paz" when
// sinSegundoApellido is true.
std::optional<QString> HistoriaRemoteDataSource::nombreDePartes(const Json& campos) {
    QStringList partes;
    const bool sinSegundo = lectura_clinica::siEsTrue(campos, "sinSegundoApellido");
    for (const char* clave :
         {"primerNombre", "segundoNombre", "primerApellido", "segundoApellido"}) {
        // The flag wins over the value: a second surname that is still in the fields is skipped.
        // The string_view makes this a comparison of the characters, not of two pointers.
        if (sinSegundo && std::string_view(clave) == "segundoApellido") {
            continue;
        }
        // Trimming before the emptiness test drops parts made only of blanks, which would
        // otherwise leave double spaces in the joined name.
        const QString parte = textoDeValor(miembro(campos, clave)).trimmed();
        if (!parte.isEmpty()) {
            partes.append(parte);
        }
    }
    // No usable part gives nullopt and not an empty text, so identificacion can leave the saved
    // name alone when the fields bring no name.
    if (partes.isEmpty()) {
        return std::nullopt;
    }
    return partes.join(u' ');
}

// Fetches the patient rows, filtered on the server by buscar, and converts them in the order
// received.
QCoro::Task<std::vector<HcPacienteResumen>> HistoriaRemoteDataSource::pacientes(QString buscar) {
    const QString path = ruta({u"pacientes"});
    ApiClient::OpcionesGet opciones;
    // A search text made only of blanks counts as no search, and the request then goes out without
    // the buscar parameter.
    if (const QString limpio = buscar.trimmed(); !limpio.isEmpty()) {
        opciones.queryParameters = Json{{"buscar", utf8(limpio)}};
    }
    const Json respuesta = co_await api_.get(path, opciones);
    std::vector<HcPacienteResumen> filas;
    for (const Json& fila : lista(data(respuesta))) {
        filas.push_back(HcPacienteResumen::fromJson(fila));
    }
    co_return filas;
}

// Reads the whole file of one patient and leaves the conversion to fichaDe.
QCoro::Task<HcFicha> HistoriaRemoteDataSource::ficha(QString pacienteId) {
    const QString path = ruta({u"pacientes", pacienteId});
    const Json respuesta = co_await api_.get(path);
    co_return fichaDe(respuesta);
}

// Creates a patient under an id chosen on this device and returns that patient's id. The request
// goes through escribir together with the patches that make the new patient show up in the saved
// lists and file.
QCoro::Task<QString> HistoriaRemoteDataSource::crearPaciente(std::optional<QString> contacto,
                                                             std::optional<QString> fechaNacimiento,
                                                             Json identificacion) {
    // Made before anything is sent, because the body, the local answer, the list rows and the key
    // of the new file must all refer to the same patient.
    const QString id = nuevoId();
    Json cuerpo = {{"id", utf8(id)}};
    // A missing contact or birth date is left out of the request altogether, while pacienteLocal
    // still gives both members a place in the local patient.
    if (contacto) {
        cuerpo["contacto"] = utf8(*contacto);
    }
    if (fechaNacimiento) {
        cuerpo["fechaNacimiento"] = utf8(*fechaNacimiento);
    }
    // Merged after the members above, so a key found in both ends up with the value from
    // identificacion. Anything that is not an object is ignored.
    if (identificacion.is_object()) {
        for (const auto& [clave, valor] : identificacion.items()) {
            cuerpo[clave] = valor;
        }
    }
    const Json paciente = pacienteLocal(id, cuerpo, contacto, fechaNacimiento);
    const QString numero = textoDe(paciente, "cedula");
    // The text that describes the pending change, for example "Ficha de Ana Paz (documento 123)".
    // Without a number the part in brackets is dropped.
    QString descripcion = QStringLiteral("Ficha de ") + textoDe(paciente, "nombre");
    if (!numero.isEmpty()) {
        descripcion += QStringLiteral(" (documento ") + numero + u')';
    }
    const Json fila = filaLocal(paciente);
    const QString ficha_ = claveDeFicha(id);
    // Three saved answers change together: the row goes into both patient lists, and the file's
    // key receives a complete new answer, since there is no earlier file to patch. The same three
    // keys are listed in refrescar. The local answer holds the id under "data", the member that is
    // read back from escrito.data at the end.
    CambioSinConexion cambio(
        descripcion, {.respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
                      .parches = {ParcheGuardado{claveDePacientes(),
                                                 QStringLiteral("pacientes.lista.alta"),
                                                 {{"paciente", fila}}},
                                  ParcheGuardado{claveDeTodosLosPacientes(),
                                                 QStringLiteral("pacientes.lista.alta"),
                                                 {{"paciente", fila}}},
                                  ParcheGuardado{ficha_,
                                                 QStringLiteral("respuesta.nueva"),
                                                 {{"respuesta", fichaLocal(paciente)}}}},
                      .refrescar = {claveDePacientes(), claveDeTodosLosPacientes(), ficha_}});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"pacientes"});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    // An answer without an object gives an empty id and no exception, so a caller has to check for
    // the empty text.
    if (!escrito.data.is_object()) {
        co_return QString();
    }
    co_return comoTexto(escrito.data, "id");
}

// Changes who the patient is. The server receives the fields as given, while the saved file gets a
// translated version: documento "123" with a motivoCambio is sent with both members, but patched
// as cedula "123" alone.
QCoro::Task<void> HistoriaRemoteDataSource::identificacion(QString pacienteId, Json campos) {
    const std::optional<QString> nombre = nombreDePartes(campos);
    // motivoCambio belongs to the request and not to the patient, and documento is stored under
    // another name, so neither may reach the saved patient.
    Json locales = sin(campos.is_object() ? campos : Json::object(), {"motivoCambio", "documento"});
    // A null documento adds no cedula to the patch, so the saved number stays as it was.
    if (const Json& documento = miembro(campos, "documento"); !documento.is_null()) {
        locales["cedula"] = documento;
    }
    // The saved patient also carries the joined name, which has to follow its parts. Without it
    // the file would go on showing the old name next to the new parts.
    if (nombre) {
        locales["nombre"] = utf8(*nombre);
    }
    const QString descripcion = nombre ? QStringLiteral("Identificación de ") + *nombre
                                       : QStringLiteral("Identificación del paciente");
    const QString path = ruta({u"pacientes", pacienteId, u"identificacion"});
    co_await delPaciente(pacienteId, path, std::move(campos), std::move(locales), descripcion);
}

// Saves the birth date, the allergy state or both. Only what is marked as changed enters the body,
// so the other value is not touched.
QCoro::Task<void> HistoriaRemoteDataSource::guardarFicha(QString pacienteId, DatosDeFicha datos) {
    Json campos = Json::object();
    // The flag separates "do not change the date" from "clear it": when it is set, the member is
    // sent even if fechaNacimiento is empty.
    if (datos.cambiarFecha) {
        campos["fechaNacimiento"] = aJson(datos.fechaNacimiento);
    }
    if (datos.alergiasEstado) {
        campos["alergiasEstado"] = utf8(*datos.alergiasEstado);
    }
    // The copy is taken before motivoCambio is added. In this order the reason goes to the server
    // but stays out of campos, which patches the saved patient.
    Json cuerpo = campos;
    if (datos.motivoCambio) {
        cuerpo["motivoCambio"] = utf8(*datos.motivoCambio);
    }
    // An empty optional compares unequal to the text, so a change of date alone gets the general
    // description.
    const QString descripcion = datos.alergiasEstado == u"sin_conocidas"
                                    ? QStringLiteral("Marcar que no tiene alergias conocidas")
                                    : QStringLiteral("Datos de la ficha");
    const QString path = ruta({u"pacientes", pacienteId, u"ficha"});
    co_await delPaciente(pacienteId, path, std::move(cuerpo), std::move(campos), descripcion);
}

// The common end of identificacion and guardarFicha. cuerpo is what the server receives and campos
// what the saved patient receives. They are separate arguments because the two differ, at least by
// motivoCambio. Only the file's key is patched and refreshed, not those of the patient lists.
QCoro::Task<void> HistoriaRemoteDataSource::delPaciente(QString pacienteId, QString path,
                                                        Json cuerpo, Json campos,
                                                        QString descripcion) {
    const QString clave = claveDeFicha(pacienteId);
    CambioSinConexion cambio(
        descripcion,
        {.parches = {ParcheGuardado{
             clave, QStringLiteral("historia.paciente"), {{"campos", std::move(campos)}}}},
         .refrescar = {clave}});
    const QString metodo = QStringLiteral("PUT");
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// Reads one page of the patient's changes. Without antes the request has no query and asks for the
// first page. The shape is checked before use, and a wrong one throws ErrorDeFormato.
QCoro::Task<HistoriaRemoteDataSource::PaginaDeCambios> HistoriaRemoteDataSource::cambios(
    QString pacienteId, std::optional<QString> antes) {
    const QString path = ruta({u"pacientes", pacienteId, u"cambios"});
    ApiClient::OpcionesGet opciones;
    if (antes) {
        opciones.queryParameters = Json{{"antes", utf8(*antes)}};
    }
    const Json respuesta = co_await api_.get(path, opciones);
    // Kept in a named variable because siguiente below is a reference that may point into it.
    const Json pagina = data(respuesta);
    if (!pagina.is_object()) {
        throw ErrorDeFormato("la página de cambios no es un objeto");
    }
    const Json& siguiente = miembro(pagina, "siguiente");
    // Null is accepted and becomes nullopt in the result. A number or an object is refused here,
    // since textoDeValor would otherwise get a value that is no text.
    if (!siguiente.is_null() && !siguiente.is_string()) {
        throw ErrorDeFormato("siguiente no es un texto");
    }
    co_return PaginaDeCambios{
        .cambios = lista(miembro(pagina, "cambios")),
        .siguiente = siguiente.is_string() ? std::optional(textoDeValor(siguiente)) : std::nullopt};
}

// Reads the accesses to the patient's file, keeping the order of the answer.
QCoro::Task<std::vector<HcAcceso>> HistoriaRemoteDataSource::accesos(QString pacienteId) {
    const QString path = ruta({u"pacientes", pacienteId, u"accesos"});
    const Json respuesta = co_await api_.get(path);
    std::vector<HcAcceso> filas;
    for (const Json& fila : lista(data(respuesta))) {
        filas.push_back(HcAcceso::fromJson(fila));
    }
    co_return filas;
}

// The common path for new entries. lista_ does three jobs: it is the last segment of the path, the
// name of the list to patch, and the choice of the extra members of the local entry. A new kind of
// entry therefore needs a name that fits all three.
QCoro::Task<void> HistoriaRemoteDataSource::altaEnLaFicha(QString pacienteId, QString lista_,
                                                          Json campos, QString descripcion) {
    const QString id = nuevoId();
    Json cuerpo = campos.is_object() ? campos : Json::object();
    // Replaces an id that campos may already hold, so the request, the local entry and the local
    // answer agree on the new one.
    cuerpo["id"] = utf8(id);
    // Copied after the id is set and before the members below, so state and creation time exist
    // only in the local entry and are not sent.
    Json entrada = cuerpo;
    const std::string ahora_ = utf8(ahora());
    // The member names follow the grammatical gender of the entry: activa and creadaAt here,
    // activo and creadoAt in the last branch.
    if (lista_ == u"alergias" || lista_ == u"vacunas") {
        alFinal(entrada, "activa", true);
        alFinal(entrada, "creadaAt", ahora_);
    } else if (lista_ == u"medicamentos") {
        // A medicine has a state and not a flag. A state given in the fields is kept, and "activo"
        // is used when there is none.
        alFinal(entrada, "estado",
                comoTexto(cuerpo, "estado", QStringLiteral("activo")).toStdString());
        alFinal(entrada, "creadoAt", ahora_);
    } else {
        // Reached by antecedentes and examenes, the two other lists that the methods below pass
        // in.
        alFinal(entrada, "activo", true);
        alFinal(entrada, "creadoAt", ahora_);
    }
    const QString clave = claveDeFicha(pacienteId);
    CambioSinConexion cambio(
        descripcion,
        {.respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
         .parches = {ParcheGuardado{clave,
                                    QStringLiteral("historia.lista.alta"),
                                    {{"lista", utf8(lista_)}, {"item", std::move(entrada)}}}},
         .refrescar = {clave}});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"pacientes", pacienteId, lista_});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// The common path for edits. The arguments come in another order than in altaEnLaFicha, and four
// of them are QString, so the compiler does not notice two that are swapped.
QCoro::Task<void> HistoriaRemoteDataSource::cambioEnLaFicha(QString lista_, QString id, Json campos,
                                                            QString descripcion,
                                                            QString pacienteId) {
    const QString clave = claveDeFicha(pacienteId);
    // The reason for the change is sent with campos but kept out of the saved entry.
    Json locales = sin(campos.is_object() ? campos : Json::object(), {"motivoCambio"});
    CambioSinConexion cambio(
        descripcion,
        {.parches = {ParcheGuardado{
             clave,
             QStringLiteral("historia.lista.cambio"),
             {{"lista", utf8(lista_)}, {"id", utf8(id)}, {"campos", std::move(locales)}}}},
         .refrescar = {clave}});
    const QString metodo = QStringLiteral("PUT");
    // The path names the entry without its patient. pacienteId serves only to find the saved file
    // to patch.
    const QString path = ruta({lista_, id});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, campos);
    Q_UNUSED(escrito);
}

// Takes the time from the ApiClient's clock, the same one that dates the drawn and signed PDFs,
// and writes it as UTC text.
QString HistoriaRemoteDataSource::ahora() const {
    return isoUtc(api_.reloj().ahora());
}

// The entry writes: each names its entry by one member of the fields.

QCoro::Task<void> HistoriaRemoteDataSource::crearAlergia(QString pacienteId, Json campos) {
    // Has to be read before campos is moved on the next line. The method is no coroutine itself:
    // it returns the task of altaEnLaFicha, whose by-value parameters keep the arguments alive.
    const QString descripcion = u"Alergia a "_qs + comoTexto(campos, "sustancia");
    return altaEnLaFicha(std::move(pacienteId), u"alergias"_qs, std::move(campos), descripcion);
}

// id is the allergy and pacienteId the patient. Both are QString, so mind the order.
QCoro::Task<void> HistoriaRemoteDataSource::editarAlergia(QString id, Json campos,
                                                          QString pacienteId) {
    const QString descripcion = u"Cambio en la alergia a "_qs + comoTexto(campos, "sustancia");
    return cambioEnLaFicha(u"alergias"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}

// An estado in campos is kept in the local entry by altaEnLaFicha.
QCoro::Task<void> HistoriaRemoteDataSource::crearMedicamento(QString pacienteId, Json campos) {
    const QString descripcion = u"Medicamento "_qs + comoTexto(campos, "nombre");
    return altaEnLaFicha(std::move(pacienteId), u"medicamentos"_qs, std::move(campos), descripcion);
}

QCoro::Task<void> HistoriaRemoteDataSource::editarMedicamento(QString id, Json campos,
                                                              QString pacienteId) {
    const QString descripcion = u"Cambio en el medicamento "_qs + comoTexto(campos, "nombre");
    return cambioEnLaFicha(u"medicamentos"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}

// This entry is named by its descripcion member, as it has no nombre to show.
QCoro::Task<void> HistoriaRemoteDataSource::crearAntecedente(QString pacienteId, Json campos) {
    const QString descripcion = u"Antecedente: "_qs + comoTexto(campos, "descripcion");
    return altaEnLaFicha(std::move(pacienteId), u"antecedentes"_qs, std::move(campos), descripcion);
}

QCoro::Task<void> HistoriaRemoteDataSource::editarAntecedente(QString id, Json campos,
                                                              QString pacienteId) {
    const QString descripcion = u"Cambio en el antecedente: "_qs + comoTexto(campos, "descripcion");
    return cambioEnLaFicha(u"antecedentes"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}

// Uses the path and list name "examenes", which gets the activo and creadoAt members locally.
QCoro::Task<void> HistoriaRemoteDataSource::crearExamen(QString pacienteId, Json campos) {
    const QString descripcion = u"Examen: "_qs + comoTexto(campos, "nombre");
    return altaEnLaFicha(std::move(pacienteId), u"examenes"_qs, std::move(campos), descripcion);
}

QCoro::Task<void> HistoriaRemoteDataSource::editarExamen(QString id, Json campos,
                                                         QString pacienteId) {
    const QString descripcion = u"Cambio en el examen: "_qs + comoTexto(campos, "nombre");
    return cambioEnLaFicha(u"examenes"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}

// Named by the vacuna member. Its list name selects the same local members as an allergy.
QCoro::Task<void> HistoriaRemoteDataSource::crearVacuna(QString pacienteId, Json campos) {
    const QString descripcion = u"Vacuna: "_qs + comoTexto(campos, "vacuna");
    return altaEnLaFicha(std::move(pacienteId), u"vacunas"_qs, std::move(campos), descripcion);
}

QCoro::Task<void> HistoriaRemoteDataSource::editarVacuna(QString id, Json campos,
                                                         QString pacienteId) {
    const QString descripcion = u"Cambio en la vacuna: "_qs + comoTexto(campos, "vacuna");
    return cambioEnLaFicha(u"vacunas"_qs, std::move(id), std::move(campos), descripcion,
                           std::move(pacienteId));
}
