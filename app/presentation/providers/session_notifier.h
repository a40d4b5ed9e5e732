#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"
#include "presentation/providers/load_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The base of the state holders: listeners connect to changed(), and a disposed holder
// notifies nobody, so late results of its work never reach a view. It also keeps the load
// state and error text of the holder's main data and the counter that drops stale loads.
class SessionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool disposed() const { return disposed_; }

    // Holders that override it call it last.
    virtual void dispose();

    LoadState loadState() const { return loadState_; }
    // The text of the last failed load; none otherwise.
    const std::optional<QString>& errorText() const { return errorText_; }

Q_SIGNALS:
    void changed();

protected:
    // Proof that a load still belongs to a live holder: after each wait a coroutine of the
    // holder goes on only while vigente() holds. It lapses when the holder is disposed or
    // destroyed, when a newer load starts and on reiniciarCargas().
    class Turno {
    public:
        bool vigente() const;

    private:
        friend class SessionNotifier;
        Turno(SessionNotifier* holder, quint64 numero) : holder_(holder), numero_(numero) {}

        QPointer<SessionNotifier> holder_;
        quint64 numero_;
    };

    void notifyListeners();

    // None once disposed. With showSpinner the state turns loading, the error text is cleared
    // and listeners hear it; without it nothing changes until the load ends.
    std::optional<Turno> empezarCarga(bool showSpinner);
    // Ready without an error, else error with that text; then notifies. Nothing once the turn
    // has lapsed.
    void terminarCarga(const Turno& turno, std::optional<QString> error);
    // For a session change: loads in flight lapse, the state is idle again and the error text
    // cleared. Does not notify.
    void reiniciarCargas();
    // The error text alone, for a failure that is not a load's (an import); the state stays.
    // Does not notify.
    void ponerError(std::optional<QString> error) { errorText_ = std::move(error); }
    // Ready, as after a load, for a change that brought fresh data (a save). Does not notify.
    void marcarListo() { loadState_ = LoadState::ready; }

    // The whole load of a holder's main data: starts a turn, awaits `pedir`, hands the result
    // to `guardar` and ends the turn. An ApiException gives its message, any other failure
    // `siFalla` (UTF-8). Gives the error text, or none on success and for a stale load.
    // A literal as `siFalla` keeps the call free of temporaries inside the caller's co_await.
    template <class H, class T>
    QCoro::Task<std::optional<QString>> cargar(bool showSpinner, QCoro::Task<T> (H::*pedir)(),
                                               void (H::*guardar)(T), const char* siFalla);

    // A write of a holder with a busy flag: `ponerOcupado(true)`, the write, the main data again
    // without spinner (`recargar`), then `ponerOcupado(false)`. Gives none on success, else the
    // ApiException's message or `siFalla` (UTF-8), logging `que` with any other failure.
    template <class H>
    QCoro::Task<std::optional<QString>> escribirYRecargar(
        std::function<QCoro::Task<void>()> escritura, void (H::*ponerOcupado)(bool),
        QCoro::Task<void> (H::*recargar)(bool), const char* siFalla, const char* que);

private:
    bool disposed_ = false;
    LoadState loadState_ = LoadState::idle;
    std::optional<QString> errorText_;
    quint64 turno_ = 0;
};

// Logs, under marvessa.session, a failure a holder drops on purpose: `que` and the error's text.
void anotar(const char* que, const std::exception& error);

template <class H, class T>
QCoro::Task<std::optional<QString>> SessionNotifier::cargar(bool showSpinner,
                                                            QCoro::Task<T> (H::*pedir)(),
                                                            void (H::*guardar)(T),
                                                            const char* siFalla) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return std::nullopt;
    }
    H* holder = static_cast<H*>(this);
    std::optional<QString> error;
    try {
        T valor = co_await (holder->*pedir)();
        if (!turno->vigente()) {
            co_return std::nullopt;
        }
        (holder->*guardar)(std::move(valor));
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "Una carga falló sin respuesta del servidor:" << e.what();
        error = QString::fromUtf8(siFalla);
    }
    if (!turno->vigente()) {
        co_return std::nullopt;
    }
    terminarCarga(*turno, error);
    co_return error;
}

template <class H>
QCoro::Task<std::optional<QString>> SessionNotifier::escribirYRecargar(
    std::function<QCoro::Task<void>()> escritura, void (H::*ponerOcupado)(bool),
    QCoro::Task<void> (H::*recargar)(bool), const char* siFalla, const char* que) {
    const QPointer<SessionNotifier> vivo(this);
    H* holder = static_cast<H*>(this);
    (holder->*ponerOcupado)(true);
    std::optional<QString> error;
    try {
        QCoro::Task<void> tarea = escritura();
        co_await std::move(tarea);
        if (vivo) {
            const bool showSpinner = false;
            co_await (holder->*recargar)(showSpinner);
        }
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << que << e.what();
        error = QString::fromUtf8(siFalla);
    }
    if (vivo) {
        (holder->*ponerOcupado)(false);
    }
    co_return error;
}
