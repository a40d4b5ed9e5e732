/*
 * Keeps two lists, the rules and the queued messages, in step with a remote source. load hands
 * pedir and guardar to the inherited cargar: pedir fetches both lists and guardar puts them in
 * place. save patches the rule list from the server's answer, while a successful borrar,
 * cancelScheduled or runNow ends in a silent load. As the object can be destroyed while a
 * coroutine waits, these actions hold a QPointer and test it before they touch the lists again.
 */
#include "presentation/providers/automation_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"
#include "data/datasources/automation_remote_datasource.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

AutomationProvider::AutomationProvider(AutomationRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

qsizetype AutomationProvider::pendingCount() const {
    return std::count_if(queued_.begin(), queued_.end(), [](const ScheduledMessage& m) {
        return m.status == ScheduledStatus::pending;
    });
}

qsizetype AutomationProvider::lugarDe(const QString& id) const {
    // Compares an optional id, so a rule without one never matches. The place found holds only
    // until the list next changes, which is why save looks it up after its await.
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].id == id) {
            return qsizetype(i);
        }
    }
    return -1;
}

QCoro::Task<void> AutomationProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &AutomationProvider::pedir, &AutomationProvider::guardar,
                        "No se pudieron cargar las automatizaciones.");
    Q_UNUSED(error);
}

QCoro::Task<AutomationProvider::Listas> AutomationProvider::pedir() {
    // Both tasks are created before either is awaited, and a QCoro task starts on creation, so the
    // two requests overlap instead of running one after the other.
    QCoro::Task<std::vector<Automation>> reglas = source_.list();
    QCoro::Task<std::vector<ScheduledMessage>> cola = source_.queue();
    // Both reads are awaited before a failure goes on, so none is left running unseen.
    std::exception_ptr fallo;
    Listas listas;
    try {
        std::vector<Automation> leidas = co_await std::move(reglas);
        listas.first = std::move(leidas);
    } catch (...) {
        fallo = std::current_exception();
    }
    try {
        std::vector<ScheduledMessage> enCola = co_await std::move(cola);
        listas.second = std::move(enCola);
    } catch (...) {
        // When both reads fail, the first failure, that of the rules, is the one passed on.
        if (!fallo) {
            fallo = std::current_exception();
        }
    }
    if (fallo) {
        std::rethrow_exception(fallo);
    }
    co_return listas;
}

void AutomationProvider::guardar(Listas listas) {
    rules_ = std::move(listas.first);
    queued_ = std::move(listas.second);
    // The sort is stable, so messages with the same sendAt keep the order they arrived in.
    std::stable_sort(
        queued_.begin(), queued_.end(),
        [](const ScheduledMessage& a, const ScheduledMessage& b) { return a.sendAt > b.sendAt; });
}

void AutomationProvider::ponerGuardando(bool guardando) {
    isSaving_ = guardando;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> AutomationProvider::save(Automation rule) {
    const QPointer<AutomationProvider> vivo(this);
    ponerGuardando(true);
    std::optional<QString> error;
    try {
        std::optional<Automation> guardada;
        if (rule.id && !rule.id->isEmpty()) {
            const Automation cambiada = co_await source_.update(rule);
            guardada = cambiada;
        } else {
            const Automation nueva = co_await source_.create(rule);
            guardada = nueva;
        }
        // The rule has been saved by now, but with the provider destroyed there is no list to put
        // it in, and touching rules_ would be undefined.
        if (!vivo) {
            co_return std::nullopt;
        }
        const qsizetype lugar = guardada->id ? lugarDe(*guardada->id) : -1;
        if (lugar >= 0) {
            rules_[std::size_t(lugar)] = *guardada;
        } else {
            rules_.insert(rules_.begin(), *guardada);
        }
    } catch (const ApiException& e) {
        error = e.firstError().value_or(e.message());
    } catch (const std::exception& e) {
        anotar("No se guardó una automatización:", e);
        error = QStringLiteral("No se pudo guardar la automatización.");
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> AutomationProvider::borrar(QString id) {
    const QPointer<AutomationProvider> vivo(this);
    const qsizetype lugar = lugarDe(id);
    if (lugar < 0) {
        co_return std::nullopt;
    }
    // Copied before the erase, because a failed deletion needs the whole rule to put it back.
    const Automation quitada = rules_[std::size_t(lugar)];
    rules_.erase(rules_.begin() + lugar);
    notifyListeners();
    std::optional<QString> error;
    try {
        co_await source_.borrar(id);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se eliminó una automatización:", e);
        error = QStringLiteral("No se pudo eliminar la automatización.");
    }
    if (!vivo) {
        co_return error;
    }
    if (error) {
        // A load meanwhile may have brought it back already.
        if (lugarDe(id) < 0) {
            // The old place is capped at the present size, since a load during the wait can
            // shorten the list. A rule taken from place 3 goes to place 1, the end, if just one
            // rule is left.
            const qsizetype donde = std::min(lugar, qsizetype(rules_.size()));
            rules_.insert(rules_.begin() + donde, quitada);
        }
        notifyListeners();
        co_return error;
    }
    const bool showSpinner = false;
    // A failure of this reload shows in error() and is not returned, since the deletion itself
    // went through.
    co_await load(showSpinner);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AutomationProvider::cancelScheduled(QString id) {
    const QPointer<AutomationProvider> vivo(this);
    std::optional<QString> error;
    try {
        co_await source_.cancel(id);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se canceló un envío:", e);
        error = QStringLiteral("No se pudo cancelar el envío.");
    }
    if (vivo && !error) {
        const bool showSpinner = false;
        co_await load(showSpinner);
    }
    co_return error;
}

QCoro::Task<CorridaDeLaCola> AutomationProvider::runNow() {
    const QPointer<AutomationProvider> vivo(this);
    CorridaDeLaCola envio;
    try {
        const qint64 enviados = co_await source_.runNow();
        envio.enviados = enviados;
    } catch (const ApiException& e) {
        envio.error = e.message();
    } catch (const std::exception& e) {
        anotar("No se envió la cola:", e);
        envio.error = QStringLiteral("No se pudo enviar la cola.");
    }
    if (vivo && !envio.error) {
        const bool showSpinner = false;
        co_await load(showSpinner);
    }
    co_return envio;
}

QCoro::Task<PreviaDelEnvio> AutomationProvider::preview(qint64 delayDays, qint64 sendAtHour) {
    const QPointer<AutomationProvider> vivo(this);
    // Each request takes the next number and compares it with the latest one after the wait. If
    // requests 4 and 5 overlap, the answer to 4 finds previas_ at 5 and is marked superada,
    // whichever comes back first.
    const quint64 pedido = ++previas_;
    PreviaDelEnvio previa;
    try {
        const std::optional<QDateTime> cuando = co_await source_.preview(delayDays, sendAtHour);
        previa.sendAt = cuando;
    } catch (const std::exception& e) {
        // No preview is shown; the form says nothing more.
        qCInfo(lcSession) << "Sin vista previa del envío:" << e.what();
    }
    // vivo is tested first, so that the short circuit keeps disposed() and previas_ from being
    // read on a destroyed object.
    previa.superada = !vivo || disposed() || pedido != previas_;
    co_return previa;
}
