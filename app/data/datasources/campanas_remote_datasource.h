#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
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

// One member of an area: a conversation.
struct ContactoDeArea {
    QString conversationId{};
    QString nombre{};
    // Channel key of the conversation ("whatsapp", "telegram", "instagram", "facebook", "web"),
    // other keys as the server gives them.
    QString canal{};
    // A promotion can reach this person.
    bool alcanzable = false;
    // The person asked not to receive promotions.
    bool pidioBaja = false;

    static ContactoDeArea fromJson(const Json& json);
    bool operator==(const ContactoDeArea&) const = default;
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

// People per channel key, in the server's order.
using PersonasPorCanal = std::vector<std::pair<QString, qint64>>;

// The server's estimate of reach and cost for a set of areas.
struct CalculoDeCampana {
    // People the campaign would reach.
    qint64 alcanzables = 0;
    PersonasPorCanal porCanal{};
    // Unreachable people per channel key.
    PersonasPorCanal fueraDeAlcance{};
    // People who asked not to receive promotions.
    qint64 bajas = 0;
    // The sending's cost in cents, charged to the business's balance.
    qint64 costeCents = 0;

    // A map member that is not an object reads as empty, and a value that is not a number as 0.
    static CalculoDeCampana fromJson(const Json& json);
    // The cost in dollars, two decimals with a comma, no thousands separator: "12,34", "0,00".
    QString enDolares() const;
    // The unreachable people over every channel.
    qint64 sinAlcance() const;
    bool operator==(const CalculoDeCampana&) const = default;
};

// The customer areas under "/api/admin/listas" and the campaigns under "/api/admin/campanas".
// Reads go through the client's cached read; a list answer that is not {"data": [...]} reads as
// an empty list, and elements that are not objects are skipped. Writes are sent at once and never
// queued. Ids go into paths as one percent-encoded segment. Failures arrive as ApiException.
class CampanasRemoteDataSource {
public:
    explicit CampanasRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<std::vector<AreaDeClientes>> areas();
    // The members of the area; offline only for an area that was opened once with a connection.
    QCoro::Task<std::vector<ContactoDeArea>> contactos(QString areaId);
    QCoro::Task<std::vector<Sugerido>> sugerencias();
    QCoro::Task<void> crearArea(QString nombre);
    QCoro::Task<void> borrarArea(QString areaId);
    // Adds the conversations to the area; gives how many the server added (0 when it says none).
    QCoro::Task<qint64> agregar(QString areaId, QStringList conversationIds);
    QCoro::Task<void> quitar(QString areaId, QStringList conversationIds);

    QCoro::Task<std::vector<Campana>> campanas();
    // The estimate for these areas; an answer whose "data" is no object reads as all zeros.
    QCoro::Task<CalculoDeCampana> calcular(QStringList areaIds);
    // Creates a campaign (not sent yet) and gives its id; "" when the answer carries none.
    QCoro::Task<QString> crear(QStringList areaIds, QString mensaje, QString nombre);
    // The campaign's photo or video: the raw bytes with their MIME type as the content type, the
    // file name form-encoded in the query ("filename=foto+de+mayo+%C3%B1.jpg").
    QCoro::Task<void> subirArchivo(QString campanaId, QByteArray bytes, QString mime,
                                   QString nombreDeArchivo);
    // Starts the sending, with the reach the user confirmed.
    QCoro::Task<void> enviar(QString campanaId, qint64 confirmoAlcance);
    // Stops what is still to go out.
    QCoro::Task<void> detener(QString campanaId);

private:
    ApiClient& api_;
};
