/*
 * Manages the client businesses: listing, creating and editing them, support access, password
 * resets and their settings. Methods that return data send a request, take "data" from the answer
 * and build entities from it, with the ApiClient's clock giving the present moment where
 * ClientModel needs it. The settings methods only choose a path and a one- or two-key body, and
 * leave the PUT to poner. Business ids enter paths through Ruta's segments, mostly by way of
 * deNegocio and rutaDe.
 */
#include "data/datasources/client_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"

#include <utility>

namespace {

// Returns the path still open, so callers can add further segments before asking for its text.
Ruta deNegocio(const QString& id) {
    Ruta ruta(QStringLiteral("/api/admin/tenants"));
    ruta.segmento(id);
    return ruta;
}

QString rutaDe(const QString& id, QStringView sufijo) {
    return deNegocio(id).segmento(sufijo).texto();
}

// None becomes null, but a text of only spaces becomes "": the two stay distinct in the body.
Json recortadoONulo(const std::optional<QString>& texto) {
    return texto ? Json(utf8(texto->trimmed())) : Json(nullptr);
}

}  // namespace

Clock& ClientRemoteDataSource::reloj() const {
    return api_.reloj();
}

QCoro::Task<std::vector<Client>> ClientRemoteDataSource::list() {
    const QString ruta = QStringLiteral("/api/admin/tenants");
    const Json respuesta = co_await api_.get(ruta);
    // Read once, after the answer has arrived, so that all the clients are judged against the same
    // moment and the wait does not make it stale.
    const QDateTime ahora = api_.reloj().ahora();
    std::vector<Client> clientes;
    for (const Json& negocio : lista(respuesta, "data")) {
        if (negocio.is_object()) {
            clientes.push_back(ClientModel::fromJson(negocio, ahora));
        }
    }
    co_return clientes;
}

QCoro::Task<NewClient> ClientRemoteDataSource::create(QString contactEmail, QString name,
                                                      QString notes, QString perfil, QString slug) {
    // Name and email are sent even when blank, while slug and notes are left out if nothing
    // remains after trimming. `perfil` goes exactly as given.
    Json cuerpo = {{"name", utf8(name.trimmed())}, {"contactEmail", utf8(contactEmail.trimmed())}};
    if (const QString limpio = slug.trimmed(); !limpio.isEmpty()) {
        cuerpo["slug"] = utf8(limpio);
    }
    if (const QString limpias = notes.trimmed(); !limpias.isEmpty()) {
        cuerpo["notes"] = utf8(limpias);
    }
    cuerpo["perfil"] = utf8(perfil);
    OpcionesDePost opciones;
    opciones.data = std::move(cuerpo);
    const QString ruta = QStringLiteral("/api/admin/tenants");
    const Json respuesta = co_await api_.post(ruta, opciones);
    const Json& data = objeto(respuesta, "data");
    // The initial password sits in the same "data" object as the client's own fields, so one
    // answer fills both members.
    co_return NewClient{.client = ClientModel::fromJson(data, api_.reloj().ahora()),
                        .initialPassword = comoTexto(data, "initialPassword")};
}

// Sends these four fields each time, changed or not, so `cliente` must carry the current values of
// those the user did not touch. Changes to its other members are not sent. The result is built
// from the answer, not from the argument.
QCoro::Task<Client> ClientRemoteDataSource::update(Client cliente) {
    const Json cuerpo = {{"name", utf8(cliente.name.trimmed())},
                         {"contactEmail", recortadoONulo(cliente.contactEmail)},
                         {"notes", recortadoONulo(cliente.notes)},
                         {"isActive", cliente.isActive}};
    const QString ruta = deNegocio(cliente.id).texto();
    const Json respuesta = co_await api_.patch(ruta, cuerpo);
    co_return ClientModel::fromJson(objeto(respuesta, "data"), api_.reloj().ahora());
}

QCoro::Task<AccesoDeSoporte> ClientRemoteDataSource::entrarEnCliente(QString id) {
    const QString ruta = rutaDe(id, u"soporte");
    // Default options: no body is set, as the path alone names the business.
    const OpcionesDePost opciones;
    const Json respuesta = co_await api_.post(ruta, opciones);
    const Json& data = objeto(respuesta, "data");
    // Filled by position, name first and token second, so this order must follow that of the
    // struct's members.
    co_return AccesoDeSoporte{textoDe(data, "tenantName"), textoDe(data, "token")};
}

QCoro::Task<ContrasenaRestablecida> ClientRemoteDataSource::restablecerContrasena(QString tenantId,
                                                                                  QString userId) {
    const QString ruta = rutaDe(tenantId, u"contrasena");
    OpcionesDePost opciones;
    // The business goes in the path and the user in the body, so the two ids must not be swapped.
    opciones.data = Json{{"userId", utf8(userId)}};
    const Json respuesta = co_await api_.post(ruta, opciones);
    const Json& data = objeto(respuesta, "data");
    co_return ContrasenaRestablecida{.email = comoTexto(data, "email"),
                                     .password = comoTexto(data, "password")};
}

QCoro::Task<std::vector<PropietarioDelCliente>> ClientRemoteDataSource::propietarios(
    QString tenantId) {
    const QString ruta = rutaDe(tenantId, u"propietarios");
    const Json respuesta = co_await api_.get(ruta);
    std::vector<PropietarioDelCliente> duenos;
    for (const Json& dueno : lista(respuesta, "data")) {
        // Elements that are not objects are skipped, so the result can be shorter than the array
        // received.
        if (dueno.is_object()) {
            duenos.push_back({.email = comoTexto(dueno, "email"),
                              .id = comoTexto(dueno, "id"),
                              .name = comoTexto(dueno, "name")});
        }
    }
    co_return duenos;
}

// The common end of the settings methods. Both parameters are taken by value because the callers
// hand in temporaries and return before the request ends. The answer is dropped; a failure still
// reaches whoever awaits the task.
QCoro::Task<void> ClientRemoteDataSource::poner(QString ruta, Json cuerpo) {
    const Json respuesta = co_await api_.put(ruta, cuerpo);
    Q_UNUSED(respuesta);
}

// Like the setters below, passes the value on unchecked and returns poner's task without awaiting
// it.
QCoro::Task<void> ClientRemoteDataSource::cambiarModoDePago(QString tenantId, QString mode) {
    return poner(rutaDe(tenantId, u"modo-de-pago"), Json{{"mode", utf8(mode)}});
}

QCoro::Task<void> ClientRemoteDataSource::cambiarPerfil(QString tenantId, QString perfil) {
    return poner(rutaDe(tenantId, u"perfil"), Json{{"perfil", utf8(perfil)}});
}

QCoro::Task<void> ClientRemoteDataSource::cambiarHistoriaClinica(QString tenantId, bool activa) {
    return poner(rutaDe(tenantId, u"historia-clinica"), Json{{"activa", activa}});
}

QCoro::Task<void> ClientRemoteDataSource::cambiarFacturacion(QString tenantId, bool activa) {
    return poner(rutaDe(tenantId, u"facturacion"), Json{{"activa", activa}});
}

QCoro::Task<void> ClientRemoteDataSource::cambiarTamano(QString tenantId, QString tamano) {
    // The size lives under another base path, so rutaDe does not serve here: the result is
    // "/api/admin/precios/empresas/", the id and "/tamano".
    const QString ruta = Ruta(QStringLiteral("/api/admin/precios/empresas"))
                             .segmento(tenantId)
                             .segmento(u"tamano")
                             .texto();
    return poner(ruta, Json{{"tamano", utf8(tamano)}});
}

QCoro::Task<void> ClientRemoteDataSource::cambiarPlan(QString tenantId, QString plan) {
    return poner(rutaDe(tenantId, u"plan"), Json{{"plan", utf8(plan)}});
}

QCoro::Task<void> ClientRemoteDataSource::desbloquearCanal(QString tenantId, QString canal,
                                                           bool unlocked) {
    // The channel is a segment of its own after "canales", and the body carries only the flag; one
    // call changes one channel.
    const QString ruta = deNegocio(tenantId).segmento(u"canales").segmento(canal).texto();
    return poner(ruta, Json{{"unlocked", unlocked}});
}

QCoro::Task<void> ClientRemoteDataSource::regalarPlazas(QString tenantId, int seats,
                                                        std::optional<QDateTime> until) {
    // With no end date the key is still sent, as null. A given date is converted to UTC first, and
    // `seats` goes without a range check.
    const Json fin = until ? Json(utf8(isoUtc(*until))) : Json(nullptr);
    return poner(rutaDe(tenantId, u"regalo-plazas"), Json{{"seats", seats}, {"until", fin}});
}
