#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class ApiClient;

// The readers of these records take a text field's number as its decimal text (an id 7 is "7"),
// an integer field's JSON number truncated toward zero (anything else is 0), and a boolean only
// when it is JSON true.

// A named group of the business's conversations that campaigns go to.
struct AreaDeClientes {
    QString id{};
    QString nombre{};
    // People (conversations) in the area.
    qint64 cuantos = 0;
    // How many of them a promotion can reach.
    qint64 alcanzables = 0;

    static AreaDeClientes fromJson(const Json& json);
    bool operator==(const AreaDeClientes&) const = default;
};

// A returning customer the server suggests for an area.
struct Sugerido {
    QString conversationId{};
    QString nombre{};
    // Channel key of the conversation ("whatsapp", "telegram", ...), as the server gives it.
    QString canal{};
    // On how many different days the person has written.
    qint64 diasDistintos = 0;

    static Sugerido fromJson(const Json& json);
    bool operator==(const Sugerido&) const = default;
};

// One promotional message sent, paced, to the reachable members of its areas.
struct Campana {
    QString id{};
    // For the business's own use.
    QString nombre{};
    // The text that is sent.
    QString mensaje{};
    // "borrador", "enviando", "enviada" or "detenida"; other values as the server gives them.
    QString estado = QStringLiteral("borrador");
    qint64 enviados = 0;
    qint64 pendientes = 0;
    qint64 fallados = 0;
    // People skipped as not reachable.
    qint64 saltados = 0;

    static Campana fromJson(const Json& json);
    // Its messages are going out.
    bool saliendo() const { return estado == u"enviando"; }
    bool operator==(const Campana&) const = default;
};

// The customer areas under "/api/admin/listas" and the campaigns under "/api/admin/campanas".
// Reads go through the client's cached read; a list answer that is not {"data": [...]} reads as
// an empty list, and elements that are not objects are skipped. Writes are sent at once and never
// queued. Ids go into paths as one percent-encoded segment. Failures arrive as ApiException.
class CampanasRemoteDataSource {
public:
    explicit CampanasRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<std::vector<AreaDeClientes>> areas();
    QCoro::Task<std::vector<Campana>> campanas();
    QCoro::Task<std::vector<Sugerido>> sugerencias();
    // Adds the conversations to the area; gives how many the server added (0 when it says none).
    QCoro::Task<qint64> agregar(QString areaId, QStringList conversationIds);

private:
    ApiClient& api_;
};
