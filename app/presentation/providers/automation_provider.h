#pragma once

#include "domain/entities/automation.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class AutomationRemoteDataSource;

// The answer to one preview request of the rule form.
struct PreviaDelEnvio {
    // A newer preview was asked for after this one (or the holder has gone): the form keeps
    // what it shows, so that only the answer to the latest request is seen.
    bool superada = false;
    // When a message would go out; none (the box hidden) also when the preview failed.
    std::optional<QDateTime> sendAt{};
};

// What a run of the send queue did.
struct CorridaDeLaCola {
    // Messages the server sent; meaningful only without an error.
    qint64 enviados = 0;
    // Why the run failed, to be shown as an error; none when the server answered.
    std::optional<QString> error{};
};

// The business's follow-up rules and their send queue for one session, and every action on
// them. Nothing loads at creation. Actions give the text to show on failure, or none; none of
// them lets a failure escape.
class AutomationProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit AutomationProvider(AutomationRemoteDataSource& source, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    // The text of the last failed load.
    const std::optional<QString>& error() const { return errorText(); }
    // Copies: the rules in the server's order, the queue newest `sendAt` first.
    std::vector<Automation> automations() const { return rules_; }
    std::vector<ScheduledMessage> queue() const { return queued_; }
    // Queued messages still pending.
    qsizetype pendingCount() const;
    // A save is running: the form's main button waits.
    bool isSaving() const { return isSaving_; }

    // Reads the rules and the queue together; both must arrive. A failure (also a silent one)
    // ends in error(): the server's message, or "No se pudieron cargar las automatizaciones.";
    // the lists stay as they were. When loads overlap, only the newest one counts. Nothing once
    // disposed.
    QCoro::Task<void> load(bool showSpinner = true);

    // A rule with a non-empty id is updated, any other created (queued without the server).
    // The saved rule replaces the one with its id, or goes first. The failure's first field
    // error, or its message, or "No se pudo guardar la automatización.".
    QCoro::Task<std::optional<QString>> save(Automation rule);
    // Takes the rule off the list at once, deletes it (queued without the server) and reloads
    // silently. On any failure the rule comes back at its place and the server's message, or
    // "No se pudo eliminar la automatización.", is given. Nothing for an id not on the list.
    QCoro::Task<std::optional<QString>> borrar(QString id);
    // Cancels one queued message, then reloads silently. The server's message, or "No se pudo
    // cancelar el envío.".
    QCoro::Task<std::optional<QString>> cancelScheduled(QString id);
    // Sends what is due, then reloads silently. A failure is an error (the server's message, or
    // "No se pudo enviar la cola."), never a count of 0.
    QCoro::Task<CorridaDeLaCola> runNow();

    // When a message of a rule with these numbers would go out if its trigger happened now.
    // Each call is a new request; an answer that a newer request overtook comes back
    // superada. A failure gives no moment.
    QCoro::Task<PreviaDelEnvio> preview(qint64 delayDays, qint64 sendAtHour);

private:
    using Listas = std::pair<std::vector<Automation>, std::vector<ScheduledMessage>>;

    QCoro::Task<Listas> pedir();
    void guardar(Listas listas);
    void ponerGuardando(bool guardando);
    // Where the rule with `id` stands; -1 when none does.
    qsizetype lugarDe(const QString& id) const;

    AutomationRemoteDataSource& source_;
    std::vector<Automation> rules_;
    std::vector<ScheduledMessage> queued_;
    bool isSaving_ = false;
    quint64 previas_ = 0;
};
