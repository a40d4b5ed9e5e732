/*
 * Reads and writes the specialities of a business and the people who attend them. All stored data
 * lies in one list, so both queueable writes patch an element of it, found by id under "data", and
 * no speciality has a copy of its own. guardar() also builds a local answer, because its caller
 * expects a speciality back even when the change is queued; asignar() returns nothing and needs
 * none. Creation goes straight to the server, whose answer supplies the new speciality.
 */
#include "data/datasources/especialidades_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/lectores.h"
#include "data/datasources/agenda_remote_datasource.h"

#include <utility>

namespace {

const QString kLista = QStringLiteral("/api/admin/especialidades");
// Where the specialities lie inside the stored list.
const QString kEnLaLista = QStringLiteral("data");

QString rutaDeEspecialidad(const QString& id) {
    return Ruta(kLista).segmento(id).texto();
}

// The elements of a list that are maps, read in order; anything else gives none.
template <class T>
std::vector<T> deLosMapas(const Json& valor) {
    std::vector<T> leidos;
    if (valor.is_array()) {
        for (const Json& item : valor) {
            if (item.is_object()) {
                leidos.push_back(T::fromJson(item));
            }
        }
    }
    return leidos;
}

}  // namespace

PersonaQueAtiende PersonaQueAtiende::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"), .nombre = comoTexto(json, "nombre")};
}

Especialidad Especialidad::fromJson(const Json& json) {
    // A missing key, null, 0 or the text "false" all read as active; only a real JSON false turns
    // it off.
    const Json& activa = miembro(json, "activa");
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .activa = !(activa.is_boolean() && !activa.get<bool>()),
            .profesionales = gente(miembro(json, "profesionales")),
            .antiguos = gente(miembro(json, "antiguos"))};
}

std::vector<PersonaQueAtiende> Especialidad::gente(const Json& valor) {
    return deLosMapas<PersonaQueAtiende>(valor);
}

Json EspecialidadesRemoteDataSource::unwrap(const Json& respuesta) {
    return desenvuelto(respuesta);
}

QCoro::Task<std::vector<Especialidad>> EspecialidadesRemoteDataSource::listar() {
    const QString path = kLista;
    const Json respuesta = co_await api_.get(path);
    // Accepts the list under "data" or as the bare answer. Any other shape ends as an empty
    // vector, not as an error.
    const Json& valor = respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
    co_return deLosMapas<Especialidad>(valor);
}

QCoro::Task<Especialidad> EspecialidadesRemoteDataSource::crear(QString nombre) {
    const QString path = kLista;
    const ApiClient::OpcionesPost opciones{.data = Json{{"nombre", nombre.toStdString()}}};
    const Json respuesta = co_await api_.post(path, opciones);
    co_return Especialidad::fromJson(unwrap(respuesta));
}

QCoro::Task<Especialidad> EspecialidadesRemoteDataSource::guardar(QString id, QString nombre,
                                                                  std::optional<bool> activa) {
    Json cuerpo = {{"nombre", nombre.toStdString()}};
    // Left out when not given, so neither the request nor the patch says anything about the active
    // flag.
    if (activa) {
        cuerpo["activa"] = *activa;
    }
    const QString clave = ApiClient::claveDe(kLista);
    const Json idJson = id.toStdString();
    const std::optional<Json> guardada = co_await api_.leerGuardado(clave);
    // Starts from the stored element so the local answer keeps what this call does not change.
    // Renaming an inactive "A" to "B" without `activa` gives "B", still inactive and with its
    // people. With no stored element the answer holds just the sent fields and the id, so an
    // unsent flag reads as active.
    Json local = (guardada ? elementoEn(*guardada, kEnLaLista, idJson) : std::nullopt)
                     .value_or(Json::object());
    local.update(cuerpo);
    // Set after the merge because `cuerpo` has no id, and without a stored element the result
    // would come back with an empty one.
    local["id"] = idJson;
    CambioSinConexion cambio(
        QStringLiteral("Cambio en la especialidad «") + nombre + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(clave, kEnLaLista, idJson, cuerpo)},
         .refrescar = {clave},
         .base = DondeEsta{.clave = clave, .camino = kEnLaLista, .id = idJson}});
    const QString metodo = QStringLiteral("PUT");
    const QString path = rutaDeEspecialidad(id);
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    co_return Especialidad::fromJson(unwrap(resultado.datos));
}

QCoro::Task<void> EspecialidadesRemoteDataSource::asignar(QString id, QStringList ids,
                                                          std::vector<PersonaQueAtiende> personas) {
    // Starts as an array so that removing everyone sends [] and not null.
    Json profesionalIds = Json::array();
    // as_const keeps the loop from detaching the list, which would copy it if it is shared.
    for (const QString& i : std::as_const(ids)) {
        profesionalIds.push_back(i.toStdString());
    }
    const QString clave = ApiClient::claveDe(kLista);
    const Json idJson = id.toStdString();
    std::vector<ParcheGuardado> parches;
    // Three cases: with people given, they replace the stored ones; with no ids, an empty list is
    // written, since everyone was removed; with ids but no names, no patch is made and the stored
    // list stays as it was until it is refreshed.
    if (!personas.empty() || ids.isEmpty()) {
        Json quienes = Json::array();
        for (const PersonaQueAtiende& p : personas) {
            quienes.push_back({{"id", p.id.toStdString()}, {"nombre", p.nombre.toStdString()}});
        }
        parches.push_back(
            Coleccion::cambio(clave, kEnLaLista, idJson, Json{{"profesionales", quienes}}));
    }
    // The agenda's key is refreshed along with the list's, so a change in who attends reaches
    // both. The request carries ids alone; the names serve the local patch.
    CambioSinConexion cambio(
        QStringLiteral("Quién atiende una especialidad"),
        {.parches = std::move(parches),
         .refrescar = {clave,
                       ApiClient::claveDe(QString::fromLatin1(AgendaRemoteDataSource::kBase))},
         .base = DondeEsta{.clave = clave, .camino = kEnLaLista, .id = idJson}});
    const QString metodo = QStringLiteral("PUT");
    const QString path = rutaDeEspecialidad(id) + QStringLiteral("/profesionales");
    const std::optional<Json> enviado = Json{{"profesionalIds", profesionalIds}};
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    Q_UNUSED(resultado);
}
