// The agenda's settings writes: each one, then the agenda again without the spinner.
#include "presentation/providers/agenda_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"

#include <QPointer>

#include <utility>

// The write arrives as a function, not as a running task: a QCoro task starts as soon as it is
// called, so a ready-made one would already be writing before the busy flag is set.
// escribirYRecargar receives that function together with the busy switch, load() as the follow-up
// and the text for failures without a server message.
QCoro::Task<std::optional<QString>> AgendaProvider::guardandoAjuste(
    std::function<QCoro::Task<void>()> escritura) {
    const std::optional<QString> error = co_await escribirYRecargar<AgendaProvider>(
        std::move(escritura), &AgendaProvider::ponerGuardando, &AgendaProvider::load,
        "No se pudo guardar el cambio.", "Un ajuste de la agenda no se guardó:");
    co_return error;
}

// An empty horas is passed on as it is, not turned into 0. The lambda is a plain function that
// returns the source's task. Written as a coroutine, its body would read the captures through the
// closure, which would then have to outlive every suspension; the same holds for the writes below.
QCoro::Task<std::optional<QString>> AgendaProvider::cambiarRecordatorio(
    std::optional<qint64> horas) {
    std::function<QCoro::Task<void>()> escritura = [this, horas] {
        return source_.guardarRecordatorio(horas);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// Both arguments are captured by copy because the closure outlives this statement: it is moved
// into guardandoAjuste() and called from there.
QCoro::Task<std::optional<QString>> AgendaProvider::cambiarAviso(QString profesionalId,
                                                                 std::optional<qint64> minutos) {
    std::function<QCoro::Task<void>()> escritura = [this, profesionalId, minutos] {
        return source_.guardarAjustes(profesionalId, minutos);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// The optional text alone can't tell "leave the instructions" from "clear them", so the flag
// travels beside it. A call with just the first three arguments sends no text and false; clearing
// needs no text and true.
QCoro::Task<std::optional<QString>> AgendaProvider::cambiarConsulta(
    QString profesionalId, qint64 duracionMin, qint64 precioCents,
    std::optional<QString> indicaciones, bool tocarIndicaciones) {
    std::function<QCoro::Task<void>()> escritura = [this, profesionalId, duracionMin, precioCents,
                                                    indicaciones, tocarIndicaciones] {
        return source_.guardarConsulta(profesionalId, duracionMin, precioCents, indicaciones,
                                       tocarIndicaciones);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// desde, hasta and profesionalId are all QString, so swapped arguments still compile. Nothing here
// checks that desde comes before hasta or that diaSemana is in range; the values go to the source
// as given.
QCoro::Task<std::optional<QString>> AgendaProvider::anadirTramo(QString desde, int diaSemana,
                                                                QString hasta,
                                                                QString profesionalId,
                                                                std::optional<QString> sedeId) {
    std::function<QCoro::Task<void>()> escritura = [this, desde, diaSemana, hasta, profesionalId,
                                                    sedeId] {
        return source_.anadirTramo(desde, diaSemana, hasta, profesionalId, sedeId);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// Takes hours and venue but no weekday or professional. Moving a range to another day therefore
// means quitarTramo() and anadirTramo(), each with its own reload.
QCoro::Task<std::optional<QString>> AgendaProvider::cambiarTramo(QString desde, QString hasta,
                                                                 QString id,
                                                                 std::optional<QString> sedeId) {
    std::function<QCoro::Task<void>()> escritura = [this, desde, hasta, id, sedeId] {
        return source_.cambiarTramo(desde, hasta, id, sedeId);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

QCoro::Task<std::optional<QString>> AgendaProvider::quitarTramo(QString id) {
    std::function<QCoro::Task<void>()> escritura = [this, id] {
        return source_.quitarTramo(id);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// The owner is passed separately from servicio, unlike in cambiarServicio(), which gets no
// professional at all.
QCoro::Task<std::optional<QString>> AgendaProvider::crearServicio(QString profesionalId,
                                                                  ServicioDeConsulta servicio) {
    std::function<QCoro::Task<void>()> escritura = [this, profesionalId, servicio] {
        return source_.crearServicio(profesionalId, servicio);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// With no id parameter, servicio itself has to say which type is meant, so callers pass a complete
// object and not just the changed fields.
QCoro::Task<std::optional<QString>> AgendaProvider::cambiarServicio(ServicioDeConsulta servicio) {
    std::function<QCoro::Task<void>()> escritura = [this, servicio] {
        return source_.cambiarServicio(servicio);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

QCoro::Task<std::optional<QString>> AgendaProvider::quitarServicio(QString id) {
    std::function<QCoro::Task<void>()> escritura = [this, id] {
        return source_.quitarServicio(id);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// Switching off yields only an error text, so the common frame is enough here;
// encenderCalendario() has more to return and carries its own.
QCoro::Task<std::optional<QString>> AgendaProvider::apagarCalendario(QString profesionalId) {
    std::function<QCoro::Task<void>()> escritura = [this, profesionalId] {
        return source_.apagarCalendario(profesionalId);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// The provider keeps neither email nor password in a member; they travel through the parameters
// and the closure to the source.
QCoro::Task<std::optional<QString>> AgendaProvider::darCuentaDeMedico(QString profesionalId,
                                                                      QString email,
                                                                      QString password) {
    std::function<QCoro::Task<void>()> escritura = [this, profesionalId, email, password] {
        return source_.darCuentaDeMedico(profesionalId, email, password);
    };
    const std::optional<QString> error = co_await guardandoAjuste(std::move(escritura));
    co_return error;
}

// Repeats the steps of guardandoAjuste() by hand because the caller also needs listo and url. On
// failure only error is filled: listo stays false and url empty.
QCoro::Task<AgendaProvider::CalendarioEncendido> AgendaProvider::encenderCalendario(
    QString profesionalId) {
    // The provider may be destroyed while the request is awaited. The pointer then turns null, and
    // each later use of a member is guarded by it.
    const QPointer<AgendaProvider> vivo(this);
    ponerGuardando(true);
    CalendarioEncendido encendido;
    try {
        const AgendaRemoteDataSource::Calendario calendario =
            co_await source_.encenderCalendario(profesionalId);
        if (vivo) {
            const bool showSpinner = false;
            co_await load(showSpinner);
        }
        // Outside the guard on purpose of the result: encendido is local to the coroutine, so the
        // caller gets the answer even when the provider has gone.
        encendido.listo = calendario.listo;
        encendido.url = calendario.url;
    } catch (const ApiException& e) {
        // The server's own message is preferred; the handler below covers the remaining standard
        // exceptions with a fixed text.
        encendido.error = e.message();
    } catch (const std::exception& e) {
        anotar("El calendario no se encendió:", e);
        encendido.error = QStringLiteral("No se pudo encender.");
    }
    // Both handlers fall through to here, so the busy flag drops after a failure as well as after
    // a success.
    if (vivo) {
        ponerGuardando(false);
    }
    co_return encendido;
}

// No busy flag, no reload and no handler: the count goes straight to the caller, who must catch
// what the source throws.
QCoro::Task<qint64> AgendaProvider::loQueSeCae(QString profesionalId) {
    const qint64 citas = co_await source_.loQueSeCae(profesionalId);
    co_return citas;
}

// The agenda is reloaded only after an accepted removal. resumen is set after that reload, so when
// the caller sees it the new load has already ended; a refusal fills error instead and leaves the
// agenda as it was.
QCoro::Task<AgendaProvider::BajaDelProfesional> AgendaProvider::darDeBaja(QString profesionalId,
                                                                          qint64 confirmoCitas) {
    const QPointer<AgendaProvider> vivo(this);
    BajaDelProfesional baja;
    try {
        const ResumenDelBloqueo resumen = co_await source_.darDeBaja(profesionalId, confirmoCitas);
        if (vivo) {
            const bool showSpinner = false;
            co_await load(showSpinner);
        }
        baja.resumen = resumen;
    } catch (const ApiException& e) {
        baja.error = e.message();
    } catch (const std::exception& e) {
        anotar("La baja no se hizo:", e);
        baja.error = QStringLiteral("No se pudo dar de baja.");
    }
    co_return baja;
}

// With a single venue its name would distinguish nothing. For example, an id that matches the
// second of two venues gives that venue's name, while the same id with one venue loaded gives
// none.
std::optional<QString> AgendaProvider::nombreDeSede(const std::optional<QString>& id) const {
    if (!id || agenda_.sedes.size() < 2) {
        return std::nullopt;
    }
    for (const Sede& sede : agenda_.sedes) {
        if (sede.id == *id) {
            return sede.nombre;
        }
    }
    return std::nullopt;
}
