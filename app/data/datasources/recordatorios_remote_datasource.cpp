/*
 * Reads the reminders due soon and marks them as sent by the service or by hand. proximos turns
 * the server's list into ParaRecordar values, whose checks tell which actions a reminder allows.
 * enviar and marcarAMano differ only in the action, the patched fields and the description;
 * marcarEnLaLista turns these into one write that can be queued. Neither asks those checks first,
 * so the caller has to.
 */
#include "data/datasources/recordatorios_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/parche_guardado.h"

#include <utility>

// The flags are true only for a JSON true: a missing member, null or the text "true" reads as
// false. A missing send state counts as "pendiente".
ParaRecordar ParaRecordar::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .paciente = comoTexto(json, "paciente"),
            .cuando = comoTexto(json, "cuando"),
            .profesional = comoTexto(json, "profesional"),
            .texto = comoTexto(json, "texto"),
            .canal = comoTextoOpcional(json, "canal"),
            .telefono = comoTextoOpcional(json, "telefono"),
            .ventana = miembro(json, "ventana") == true,
            .yaAvisado = miembro(json, "yaAvisado") == true,
            .yaAMano = miembro(json, "yaAMano") == true,
            .estadoEnvio = comoTexto(json, "estadoEnvio", QStringLiteral("pendiente")),
            .errorEnvio = comoTextoOpcional(json, "errorEnvio")};
}

bool ParaRecordar::puedeAbrirWhatsApp() const {
    return !hecho() && telefono && !telefono->isEmpty();
}

// The window matters for WhatsApp alone: with `ventana` false, a "whatsapp" reminder can't be sent
// but one on another channel can. Without a channel there is no way to send it.
bool ParaRecordar::puedeEnviarse() const {
    if (hecho() || enviando() || requiereRevision() || !canal) {
        return false;
    }
    return *canal != u"whatsapp" || ventana;
}

QCoro::Task<std::vector<ParaRecordar>> RecordatoriosRemoteDataSource::proximos() {
    const QString path = QString::fromLatin1(kRuta);
    const ApiClient::OpcionesGet opciones{.queryParameters = Json{{"horas", 24}}};
    const Json respuesta = co_await api_.get(path, opciones);
    // Accepts the list bare or wrapped in "data". Anything that is not an array gives an empty
    // result instead of an error.
    const Json& valor = respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
    std::vector<ParaRecordar> items;
    if (valor.is_array()) {
        for (const Json& item : valor) {
            if (item.is_object()) {
                items.push_back(ParaRecordar::fromJson(item));
            }
        }
    }
    co_return items;
}

QCoro::Task<void> RecordatoriosRemoteDataSource::marcarEnLaLista(QString id, QString accion,
                                                                 Json campos,
                                                                 QString descripcion) {
    // Patch and refresh go by this key, while the request path is built from kRuta.
    const QString clave = QString::fromLatin1(kClave);
    CambioSinConexion cambio(
        std::move(descripcion),
        {.parches = {ParcheGuardado{clave, QStringLiteral("lista.marcar"),
                                    Json{{"id", utf8(id)}, {"campos", std::move(campos)}}}},
         .refrescar = {clave}});
    const QString metodo = QStringLiteral("POST");
    const QString path = Ruta(QString::fromLatin1(kRuta)).segmento(id).segmento(accion).texto();
    // An empty optional sends the request without a body, as the id and the action are already in
    // the path.
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, sinCuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<void> RecordatoriosRemoteDataSource::enviar(QString id) {
    const QString accion = QStringLiteral("enviar");
    // Marks the sending as under way, not as done.
    const Json campos = {{"estadoEnvio", "enviando"}};
    const QString descripcion = QStringLiteral("Recordatorio al paciente");
    co_await marcarEnLaLista(id, accion, campos, descripcion);
}

QCoro::Task<void> RecordatoriosRemoteDataSource::marcarAMano(QString id,
                                                             std::optional<QString> paciente) {
    const QString accion = QStringLiteral("a-mano");
    const Json campos = {{"yaAMano", true}};
    const QString descripcion =
        paciente ? QStringLiteral("Recordatorio de ") + *paciente + QStringLiteral(" mandado a mano")
                 : QStringLiteral("Recordatorio mandado a mano");
    co_await marcarEnLaLista(id, accion, campos, descripcion);
}
