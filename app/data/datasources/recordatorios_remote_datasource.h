#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// One appointment of the next 24 hours whose patient is to be reminded, with the message the
// server wrote for it. Texts read as their text form ("" when missing); flags hold only for
// the JSON value true.
struct ParaRecordar {
    QString id{};
    QString paciente{};
    // The appointment's time as the server words it.
    QString cuando{};
    QString profesional{};
    // The reminder itself.
    QString texto{};
    // "whatsapp", "telegram", "facebook", "instagram" or "web"; none for one entered by hand.
    std::optional<QString> canal{};
    // Without the "+" shown before it.
    std::optional<QString> telefono{};
    // WhatsApp only: the patient wrote in the last 24 hours, so a free message still arrives.
    bool ventana = false;
    // Sent through the assistant.
    bool yaAvisado = false;
    // Marked by the staff as sent by hand.
    bool yaAMano = false;
    // "pendiente" when missing; "enviando" while a send runs, "incierto" when the server cannot
    // tell whether the last one arrived.
    QString estadoEnvio = QStringLiteral("pendiente");
    // Why the last send failed, in the server's words.
    std::optional<QString> errorEnvio{};

    static ParaRecordar fromJson(const Json& json);

    bool hecho() const { return yaAvisado || yaAMano; }
    bool enviando() const { return estadoEnvio == u"enviando"; }
    bool requiereRevision() const { return estadoEnvio == u"incierto"; }
    bool puedeAbrirWhatsApp() const;
    // Through the assistant: a WhatsApp patient only inside the reply window.
    bool puedeEnviarse() const;
};

// The REST client of the reminders of the next 24 hours. The list is stored under
// kClave; a send or a manual mark is queued without a server and shows at once in that stored
// list ("enviando", or marked by hand). Reminder ids go into paths as one segment. Holds no
// state; failures arrive as ApiException.
class RecordatoriosRemoteDataSource {
public:
    // Where the list is read and stored (the query is part of the key).
    static constexpr const char* kRuta = "/api/admin/agenda/recordatorios";
    static constexpr const char* kClave = "/api/admin/agenda/recordatorios?horas=24";

    explicit RecordatoriosRemoteDataSource(ApiClient& api) : api_(api) {}

    // The maps of the answer's list, in the server's order; anything else gives none.
    QCoro::Task<std::vector<ParaRecordar>> proximos();
    QCoro::Task<void> enviar(QString id);
    // `paciente` names the change in the list of pending changes.
    QCoro::Task<void> marcarAMano(QString id, std::optional<QString> paciente);

private:
    QCoro::Task<void> marcarEnLaLista(QString id, QString accion, Json campos,
                                      QString descripcion);

    ApiClient& api_;
};
