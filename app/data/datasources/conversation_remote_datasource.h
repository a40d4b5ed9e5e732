#pragma once

#include "core/errors/api_exception.h"
#include "core/offline/parche_guardado.h"
#include "core/utils/json.h"
#include "domain/entities/bot_settings.h"
#include "domain/entities/bot_stats.h"
#include "domain/entities/conversation.h"
#include "domain/entities/paged_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;
class Clock;

// The waiting list: whether this user wants alerts, who waits for a person and whom the
// assistant left without an answer.
struct ListaDeEspera {
    bool avisar = false;
    std::vector<EnEspera> conversaciones{};
    std::vector<EnEspera> sinRespuesta{};
};

// The inbox under "/api/admin/conversations". Replies, files, the takeover, the release and
// the return to the assistant are sent at once or queued with patches over the stored
// conversation and the stored whole inbox, so both show the change at once; the greeting and
// the seen mark are never queued. A reply or a file about to be queued first passes the
// channel's reply window, judged from the stored conversation. Holds no state: calls may
// overlap. Failures arrive as ApiException.
class ConversationRemoteDataSource {
public:
    static constexpr const char* kBase = "/api/admin/conversations";
    static constexpr const char* kFueraDe24Horas =
        "Han pasado más de 24 horas desde el último mensaje del paciente: WhatsApp no entregará "
        "texto libre. Espera a que escriba o usa una plantilla aprobada.";
    static constexpr const char* kFueraDe7Dias =
        "Han pasado más de 7 días desde su último mensaje: ya no se le puede escribir por este "
        "canal hasta que vuelva a escribir.";
    // A customer message younger than this (23 h 55 min) keeps the window open.
    static constexpr qint64 kVentanaEnSegundos = 86'100;
    static constexpr int kPorPagina = 30;

    ConversationRemoteDataSource(ApiClient& api, Clock& reloj) : api_(api), reloj_(reloj) {}

    // One page of 30. The total is "meta"."total" when it is a number, else the entries read.
    QCoro::Task<PagedResult<Conversation>> list(QString channel, int page, QString search,
                                                std::optional<QString> vista);
    QCoro::Task<Conversation> getById(QString id);
    QCoro::Task<std::vector<ConversacionesPorRed>> porRed();
    QCoro::Task<ListaDeEspera> esperando();
    QCoro::Task<BotStats> stats();

    QCoro::Task<void> marcarVisto(QString id);
    // Sends the business's approved WhatsApp contact template to the customer.
    QCoro::Task<void> saludar(QString id);

    // `texto` is already trimmed by the caller.
    QCoro::Task<void> responder(QString id, QString texto);
    // The bytes go as the raw body; the message shows `texto` (trimmed) or "📎 " and the name.
    QCoro::Task<void> enviarArchivo(QString id, QByteArray bytes, QString mime, QString nombre,
                                    std::optional<QString> texto = std::nullopt, bool voz = false);
    QCoro::Task<void> tomar(QString id);
    QCoro::Task<void> soltar(QString id);
    // Back to the assistant.
    QCoro::Task<void> cambiarEstado(QString id);

    // The answer's "data" when it is an object, else the answer itself when it is one, else
    // an empty object.
    static Json unwrap(const Json& respuesta);

    // Where a conversation is stored: its path.
    static QString claveDeDetalle(const QString& id);
    // Where the whole inbox is stored: the base path with "todos=1".
    static QString claveDeLista();

private:
    // None to allow; the refusal otherwise.
    QCoro::Task<std::optional<ApiException>> seVaAPoderMandar(QString id);
    // Appends the message to the stored conversation and shows it in its inbox entry.
    static std::vector<ParcheGuardado> parchesDeUnMensaje(const QString& id,
                                                          const std::optional<QString>& usuario,
                                                          const Json& mensaje);
    QCoro::Task<void> cambio(QString metodo, QString id, QString sufijo, QString descripcion,
                             Json campos, std::optional<Json> cuerpo);

    ApiClient& api_;
    Clock& reloj_;
};

// The business's assistant settings at "/api/admin/settings". A save is sent at once or
// queued as "Los ajustes del bot", patching the stored settings so every screen shows it; a
// queued save answers the stored settings with the body merged over them. Holds no state.
class SettingsRemoteDataSource {
public:
    static constexpr const char* kRuta = "/api/admin/settings";

    explicit SettingsRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<BotSettings> get();
    // `body` as BotSettingsModel::toBody writes it.
    QCoro::Task<BotSettings> update(Json body);

private:
    ApiClient& api_;
};
