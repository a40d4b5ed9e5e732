#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// One WhatsApp call as the server reports it.
struct LlamadaEntrante {
    QString id{};
    // "sonando", "conectando", "en_curso"; any other text, also "", is an ended call.
    QString estado{};
    std::optional<QString> nombre{};
    // The caller's number, without "+".
    std::optional<QString> telefono{};
    // The customer's conversation in the inbox.
    std::optional<QString> conversationId{};
    // The caller's SDP offer.
    std::optional<QString> sdp{};
    // Display name of the staff member who answered.
    std::optional<QString> atendidaPor{};
    bool esMia = false;

    // Texts as their text form; "esMia" only for the JSON true.
    static LlamadaEntrante fromJson(const Json& json);

    // The only state that can be answered.
    bool sonando() const;
    bool terminada() const;
    // Who calls, as the notice and the call page name them: the name, else the number, else
    // "Un cliente"; a blank text counts as none.
    QString nombreMostrado() const;
};

// One weekly range in which calls are accepted. Ranges made by the panel have two-digit hours
// and minutes, so their texts compare in time order.
struct TramoLlamadas {
    // 0 Sunday to 6 Saturday.
    qint64 dia = 1;
    // "HH:mm", 24-hour clock.
    QString desde = QStringLiteral("09:00");
    QString hasta = QStringLiteral("18:00");

    // "dia" only as a JSON number, cut to its whole part.
    static TramoLlamadas fromJson(const Json& json);
    // {"dia", "desde", "hasta"}, in that order.
    Json toJson() const;
};

// The business's call settings together with the signed-in user's rights over them.
struct AjustesLlamadas {
    // Calls are received: the call button shows in the business's WhatsApp chat.
    bool activo = false;
    // Empty: at any time, every day.
    std::vector<TramoLlamadas> horario{};
    // The IANA zone the ranges are read in.
    QString zona = QStringLiteral("America/Guayaquil");
    // The setting's state at WhatsApp: "aplicado", "error", "sin_whatsapp" or "pendiente".
    QString metaEstado = QStringLiteral("pendiente");
    // WhatsApp's reason when `metaEstado` is "error".
    std::optional<QString> metaError{};
    bool puedeCambiar = false;
    bool puedeContestar = false;
    // The user's registered phones are also alerted while the app is closed.
    bool avisosConAppCerrada = false;

    // Never fails on a shape: a "horario" that is no list reads as no ranges, and entries that
    // are no objects are skipped; an unknown "metaEstado" reads as "pendiente".
    static AjustesLlamadas fromJson(const Json& json);
};

// The calls resource "/api/admin/llamadas". It is live only: the client never keeps its answers
// in the offline copy, so a read without a server fails instead of answering from it, and writes
// are sent at once, never queued. Ids go into paths as one percent-encoded segment. Failures
// arrive as the client's ApiException, unchanged. Holds no state.
class LlamadasRemoteDataSource {
public:
    static constexpr const char* kBase = "/api/admin/llamadas";

    explicit LlamadasRemoteDataSource(ApiClient& api) : api_(api) {}

    // Calls of every state, in the server's order.
    QCoro::Task<std::vector<LlamadaEntrante>> activas();
    // A call with empty `id` and `estado` (an ended one) when the answer holds none.
    QCoro::Task<LlamadaEntrante> detalle(QString id);
    // `sdp`: the panel's SDP answer.
    QCoro::Task<void> contestar(QString id, QString sdp);
    QCoro::Task<void> rechazar(QString id);
    QCoro::Task<void> colgar(QString id);

    QCoro::Task<AjustesLlamadas> ajustes();
    // The settings as the server stored them.
    QCoro::Task<AjustesLlamadas> guardar(bool activo, std::vector<TramoLlamadas> horario,
                                         QString zona);

    // A phone device for native call notices; "clave" is sent only when given.
    QCoro::Task<void> registrarTelefono(QString token, std::optional<QString> clave = {});
    QCoro::Task<void> olvidarTelefono(QString token);

private:
    ApiClient& api_;
};
