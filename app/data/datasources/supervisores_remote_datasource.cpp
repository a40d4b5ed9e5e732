/*
 * Sends the requests of two sides of the supervisor network: the supervisor's own and those of the
 * operator who manages the accounts. Each method builds its path from one of two roots, awaits the
 * client and, where it returns something, turns the answer into domain records through datosDeRed
 * for one object or listaDeRed for a list. Methods that return nothing drop the answer, so a
 * failure reaches the caller only as an exception. No state is kept between calls.
 */
#include "data/datasources/supervisores_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

#include <utility>

namespace {

constexpr const char* kSupervisor = "/api/supervisor";
constexpr const char* kSupervisores = "/api/admin/supervisores";

Ruta rutaDelSupervisor() {
    return Ruta(QString::fromLatin1(kSupervisor));
}

Ruta rutaDeSupervisores() {
    return Ruta(QString::fromLatin1(kSupervisores));
}

// The answer's "data" object; an empty one when it is no object.
const Json& datosDeRed(const Json& respuesta) {
    return objeto(respuesta, "data");
}

// T needs a static fromJson that takes a JSON object. Elements of another kind are skipped, so the
// result can be shorter than the server's list, but the order stays.
template <typename T>
std::vector<T> listaDeRed(const Json& respuesta) {
    std::vector<T> leidos;
    for (const Json& elemento : lista(comoObjeto(respuesta), "data")) {
        if (elemento.is_object()) {
            leidos.push_back(T::fromJson(elemento));
        }
    }
    return leidos;
}

// The word becomes the last segment of the path in resolverCesion, so it must match the server's
// route and is not a text for the screen.
QStringView nombreDeAccion(AccionDeCesion accion) {
    switch (accion) {
        case AccionDeCesion::aceptar:
            return u"aceptar";
        case AccionDeCesion::rechazar:
            return u"rechazar";
        // Leaves the switch for the return below, which gives every path a result. An action added
        // to the enum without its own case would also be sent as "retirar".
        case AccionDeCesion::retirar:
            break;
    }
    return u"retirar";
}

// Amounts stay whole numbers in their given order, and no amounts give an empty array, not null.
Json montosDeRed(const std::vector<qint64>& montos) {
    Json lista = Json::array();
    for (const qint64 monto : montos) {
        lista.push_back(monto);
    }
    return lista;
}

}  // namespace

QCoro::Task<ResumenDelSupervisor> SupervisorRemoteDataSource::resumen() {
    const QString ruta = rutaDelSupervisor().segmento(u"resumen").texto();
    const Json respuesta = co_await api_.get(ruta);
    co_return ResumenDelSupervisor::fromJson(datosDeRed(respuesta));
}

QCoro::Task<std::vector<Cesion>> SupervisorRemoteDataSource::cesiones() {
    const QString ruta = rutaDelSupervisor().segmento(u"cesiones").texto();
    const Json respuesta = co_await api_.get(ruta);
    co_return listaDeRed<Cesion>(respuesta);
}

// Both values go as they were passed in; any trimming of the e-mail is up to the caller.
QCoro::Task<void> SupervisorRemoteDataSource::ceder(QString tenantId, QString correo) {
    const QString ruta = rutaDelSupervisor().segmento(u"cesiones").texto();
    ApiClient::OpcionesPost opciones{
        .data = Json{{"tenantId", utf8(tenantId)}, {"correo", utf8(correo)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
}

// The action is part of the path and there is no body: refusing the hand-over 12 posts to
// "/api/supervisor/cesiones/12/rechazar".
QCoro::Task<void> SupervisorRemoteDataSource::resolverCesion(QString id, AccionDeCesion accion) {
    const QString ruta = rutaDelSupervisor()
                             .segmento(u"cesiones")
                             .segmento(id)
                             .segmento(nombreDeAccion(accion))
                             .texto();
    const Json respuesta = co_await api_.post(ruta);
}

QCoro::Task<std::vector<LineaDeComision>> SupervisorRemoteDataSource::comisiones() {
    const QString ruta = rutaDelSupervisor().segmento(u"comisiones").texto();
    const Json respuesta = co_await api_.get(ruta);
    co_return listaDeRed<LineaDeComision>(respuesta);
}

QCoro::Task<Simulacion> SupervisorRemoteDataSource::simular(std::vector<qint64> directas,
                                                            std::vector<InvitadoSimulado> equipo) {
    // Each guest becomes an object with its own list, so a guest with 100 and 250 cents carries
    // "montos": [100, 250]. An empty team still sends "equipo" as an empty array.
    Json invitados = Json::array();
    for (const InvitadoSimulado& invitado : equipo) {
        invitados.push_back(
            Json{{"nombre", utf8(invitado.nombre)}, {"montos", montosDeRed(invitado.montos)}});
    }
    const QString ruta = rutaDelSupervisor().segmento(u"simular").texto();
    ApiClient::OpcionesPost opciones{
        .data = Json{{"directas", montosDeRed(directas)}, {"equipo", std::move(invitados)}}};
    // Although it is a POST, this call is awaited for its result: the simulation is worked out by
    // the server and read from "data".
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return Simulacion::fromJson(datosDeRed(respuesta));
}

QCoro::Task<std::vector<Supervisor>> SupervisoresAdminRemoteDataSource::listar() {
    const QString ruta = rutaDeSupervisores().texto();
    const Json respuesta = co_await api_.get(ruta);
    co_return listaDeRed<Supervisor>(respuesta);
}

// The phone and sponsor keys are in the body even when they have no value.
QCoro::Task<QString> SupervisoresAdminRemoteDataSource::crear(
    QString nombre, QString email, std::optional<QString> telefono,
    std::optional<QString> patrocinadorId) {
    const QString ruta = rutaDeSupervisores().texto();
    ApiClient::OpcionesPost opciones{.data = Json{{"nombre", utf8(nombre)},
                                                  {"email", utf8(email)},
                                                  {"telefono", aJson(telefono)},
                                                  {"patrocinadorId", aJson(patrocinadorId)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
    // Read from the top level of the answer, whereas nuevaContrasena() finds its password inside
    // "data"; the two readings are not interchangeable.
    co_return comoTexto(respuesta, "password");
}

// Only the id is taken from the supervisor passed in; its other fields are ignored. The body
// carries all four settings each time, so a caller who changes one must pass the current values of
// the others too.
QCoro::Task<void> SupervisoresAdminRemoteDataSource::actualizar(
    Supervisor supervisor, QString nombre, std::optional<QString> telefono,
    std::optional<QString> patrocinadorId, bool activo) {
    const QString ruta = rutaDeSupervisores().segmento(supervisor.id).texto();
    Json cuerpo = {{"nombre", utf8(nombre)},
                   {"telefono", aJson(telefono)},
                   {"patrocinadorId", aJson(patrocinadorId)},
                   {"activo", activo}};
    const Json respuesta = co_await api_.put(ruta, cuerpo);
}

QCoro::Task<QString> SupervisoresAdminRemoteDataSource::nuevaContrasena(QString id) {
    const QString ruta = rutaDeSupervisores().segmento(id).segmento(u"contrasena").texto();
    const Json respuesta = co_await api_.post(ruta);
    co_return comoTexto(datosDeRed(respuesta), "password");
}

// The path names the business and the body its supervisor. The key is sent even without a value,
// since that is how a business is left with no supervisor.
QCoro::Task<void> SupervisoresAdminRemoteDataSource::asignarEmpresa(
    QString tenantId, std::optional<QString> supervisorId) {
    const QString ruta = rutaDeSupervisores().segmento(u"empresas").segmento(tenantId).texto();
    Json cuerpo = {{"supervisorId", aJson(supervisorId)}};
    const Json respuesta = co_await api_.put(ruta, cuerpo);
}

// The month travels in the query here, but in the body in cerrarMes(). conConsulta already yields
// the finished text, so no texto() call follows.
QCoro::Task<MesDeComisiones> SupervisoresAdminRemoteDataSource::comisiones(QString periodo) {
    const Consulta consulta{{QStringLiteral("periodo"), periodo}};
    const QString ruta = rutaDeSupervisores().segmento(u"comisiones").conConsulta(consulta);
    const Json respuesta = co_await api_.get(ruta);
    co_return MesDeComisiones::fromJson(datosDeRed(respuesta));
}

// The id is that of a single commission, not of a supervisor or a month. The reference is
// optional, but its key is always sent.
QCoro::Task<void> SupervisoresAdminRemoteDataSource::pagarComision(
    QString id, std::optional<QString> referencia) {
    const QString ruta =
        rutaDeSupervisores().segmento(u"comisiones").segmento(id).segmento(u"pagar").texto();
    ApiClient::OpcionesPost opciones{.data = Json{{"referencia", aJson(referencia)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
}

// Returns nothing about the closed month; its commissions have to be read afterwards with
// comisiones() for the same period.
QCoro::Task<void> SupervisoresAdminRemoteDataSource::cerrarMes(QString periodo) {
    const QString ruta = rutaDeSupervisores().segmento(u"cierres").texto();
    ApiClient::OpcionesPost opciones{.data = Json{{"periodo", utf8(periodo)}}};
    const Json respuesta = co_await api_.post(ruta, opciones);
}
