/*
 * Holds the status board of one session and sends the status writes. Naming a session clears the
 * board, notifies and then loads; the fetched board travels from pedir to guardar through the
 * base's cargar. The four writes share one path, which hands escribirYRecargar the data source
 * call, the busy setter and the load to run afterwards.
 */
#include "presentation/providers/status_provider.h"

#include <functional>
#include <utility>

StatusProvider::StatusProvider(StatusRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

void StatusProvider::cambiarSesion(std::optional<QString> clave) {
    // The flag tells a first call with no key from a repeated one: sesion_ also starts empty, so
    // comparing keys alone would skip that first call.
    if (disposed() || (sesionConocida_ && clave == sesion_)) {
        return;
    }
    sesionConocida_ = true;
    sesion_ = std::move(clave);
    // Kept to compare after notifying. If A takes 1 and a listener then names B, B takes 2 and
    // loads; back in A's call 1 no longer matches, so no second load starts.
    const int generacion = ++generacion_;
    board_ = StatusBoard{};
    reiniciarCargas();
    notifyListeners();
    // A listener may have named another session meanwhile: that one loads for itself.
    if (sesion_ && generacion == generacion_) {
        load();
    }
}

QCoro::Task<void> StatusProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &StatusProvider::pedir, &StatusProvider::guardar,
                        "No se pudieron cargar los estados.");
    Q_UNUSED(error);
}

QCoro::Task<StatusBoard> StatusProvider::pedir() {
    return source_.load();
}

void StatusProvider::guardar(StatusBoard board) {
    board_ = std::move(board);
}

void StatusProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

template <class A>
QCoro::Task<std::optional<QString>> StatusProvider::_guardando(
    QCoro::Task<void> (StatusRemoteDataSource::*operacion)(A), A argumento) {
    // Owns a copy of the argument, because the base decides when the write runs.
    std::function<QCoro::Task<void>()> escritura = [this, operacion, argumento] {
        return (source_.*operacion)(argumento);
    };
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(escritura), &StatusProvider::ponerGuardando, &StatusProvider::load,
        "No se pudo guardar.", "Un estado no se guardó:");
    co_return error;
}

QCoro::Task<std::optional<QString>> StatusProvider::create(StatusUpload nuevo) {
    return _guardando(&StatusRemoteDataSource::create, std::move(nuevo));
}

QCoro::Task<std::optional<QString>> StatusProvider::update(StatusPost post) {
    return _guardando(&StatusRemoteDataSource::update, std::move(post));
}

QCoro::Task<std::optional<QString>> StatusProvider::remove(QString id) {
    return _guardando(&StatusRemoteDataSource::remove, std::move(id));
}

QCoro::Task<std::optional<QString>> StatusProvider::markDone(QString reminderId) {
    return _guardando(&StatusRemoteDataSource::markDone, std::move(reminderId));
}

void StatusProvider::dispose() {
    // Stops a cambiarSesion that is still notifying from loading once a listener has disposed this
    // object.
    ++generacion_;
    sesion_.reset();
    SessionNotifier::dispose();
}
