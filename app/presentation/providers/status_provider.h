#pragma once

#include "data/datasources/status_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The scheduled statuses of one business session: the board the status page shows and the
// status form's writes. The root view names the session with cambiarSesion; nothing repeats
// by itself (the page refreshes). Only the newest load of the current session changes the
// board: an answer of an older load or session, or one that comes after dispose(), is dropped
// without notifying. UI thread only.
class StatusProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit StatusProvider(StatusRemoteDataSource& source, QObject* parent = nullptr);

    // idle (no session, or one just named), loading (a load with spinner), ready, error.
    LoadState state() const { return loadState(); }
    // The message of the last failed load.
    const std::optional<QString>& error() const { return errorText(); }
    // A write runs: the pages disable their actions.
    bool guardando() const { return guardando_; }
    const std::optional<QString>& sessionKey() const { return sesion_; }

    // What was last loaded; the empty board before the first load of a session.
    const StatusBoard& board() const { return board_; }
    std::vector<StatusPost> posts() const { return board_.posts; }
    std::vector<StatusReminder> pending() const { return board_.pending; }
    QStringList targets() const { return board_.targets; }
    qint64 maxBytes() const { return board_.maxBytes; }

    // A new key (the first call counts as new, none included) empties the board, turns idle,
    // notifies and, with a key, loads with the spinner. The same key again does nothing.
    void cambiarSesion(std::optional<QString> clave);
    // With the spinner the state turns loading first; without it nothing changes until the
    // answer. A failure keeps the board and sets error(): the server's message or
    // "No se pudieron cargar los estados.".
    QCoro::Task<void> load(bool showSpinner = true);

    // The writes: busy, the data source's call, a silent load, not busy. They give none on
    // success (also when only the reload failed, which shows in state()), else the server's
    // message or "No se pudo guardar.". A write queued offline is a success.
    QCoro::Task<std::optional<QString>> create(StatusUpload nuevo);
    QCoro::Task<std::optional<QString>> update(StatusPost post);
    QCoro::Task<std::optional<QString>> remove(QString id);
    QCoro::Task<std::optional<QString>> markDone(QString reminderId);

    // Answers still under way are dropped; the session is forgotten.
    void dispose() override;

private:
    QCoro::Task<StatusBoard> pedir();
    void guardar(StatusBoard board);
    void ponerGuardando(bool guardando);
    // The data source's write with its argument, between the busy flag and the quiet reload.
    template <class A>
    QCoro::Task<std::optional<QString>> _guardando(
        QCoro::Task<void> (StatusRemoteDataSource::*operacion)(A), A argumento);

    StatusRemoteDataSource& source_;
    StatusBoard board_;
    bool guardando_ = false;
    std::optional<QString> sesion_;
    bool sesionConocida_ = false;
    // Raised at every session change and at disposal. The load number is the base's turn.
    int generacion_ = 0;
};
