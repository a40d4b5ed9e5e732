/*
 * Holds the state of a practice's agenda (professionals, selected day, visible month, blocked
 * days, patients to call) and moves it between a remote source and its listeners. Reads run as
 * coroutines that store their answer in a field and then notify; a failed day or month read leaves
 * its old data beside an error text. Writes return an error text, or nothing on success, and then
 * refresh what they changed. Since the provider can be destroyed or disposed while a call is
 * suspended, code that resumes checks a QPointer before it touches members.
 */
#include "presentation/providers/agenda_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"

#include <QPointer>

#include <algorithm>

namespace {

const char* const kDiaSinActualizar =
    "No se pudo actualizar este día. Reintenta antes de apuntar citas.";
const char* const kMesSinActualizar = "No se pudo actualizar el mes. Reintenta.";

// The server's message, or `siFalla` for any other failure.
QString textoDe(const std::exception& e, const char* siFalla) {
    // Only an ApiException carries text meant for display; the what() of other exceptions is
    // dropped in favour of the fallback.
    if (const auto* api = dynamic_cast<const ApiException*>(&e)) {
        return api->message();
    }
    return QString::fromUtf8(siFalla);
}

}  // namespace

// The clock is read once, here. The month is stored as its first day, so 17 March gives 1 March,
// while the selected day keeps its time of day.
AgendaProvider::AgendaProvider(AgendaRemoteDataSource& source, Clock& reloj, QObject* parent)
    : MedicalNotifier(parent), source_(source), resumenDelMes_(MesDeAgenda::vacio()) {
    const QDateTime ahora = reloj.ahora().toLocalTime();
    mesVisible_ = QDate(ahora.date().year(), ahora.date().month(), 1);
    diaElegido_ = ahora;
}

QString AgendaProvider::clave(const QDate& fecha) {
    return claveDeDia(fecha);
}

// True as soon as one professional has a schedule; an empty list gives false.
bool AgendaProvider::hayHorario() const {
    return std::any_of(agenda_.profesionales.begin(), agenda_.profesionales.end(),
                       [](const ProfesionalAgenda& p) { return !p.horarios.empty(); });
}

// The error that cargar returns is discarded here, so awaiting load does not tell a caller whether
// it failed.
QCoro::Task<void> AgendaProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &AgendaProvider::pedir, &AgendaProvider::guardar,
                        "No se pudo cargar la agenda.");
    Q_UNUSED(error);
}

QCoro::Task<AgendaListada> AgendaProvider::pedir() {
    return source_.listar();
}

void AgendaProvider::guardar(AgendaListada agenda) {
    agenda_ = std::move(agenda);
}

QCoro::Task<void> AgendaProvider::recargarSedes() {
    co_await load(false);
}

// Without recargar, a day that is already filled and free of error is kept and nothing is read. An
// empty day counts as not loaded, so it is read again on each opening.
QCoro::Task<void> AgendaProvider::abrirCalendario(bool recargar) {
    if (disposed() || (!recargar && !dia_.empty() && !errorDelDia_)) {
        co_return;
    }
    // Started together; each one looks after itself once it has its answer.
    QCoro::Task<void> mes = cargarMes();
    QCoro::Task<void> dia = cargarDia();
    QCoro::Task<void> llamar = cargarPorLlamar();
    QCoro::Task<void> bloqueos = cargarBloqueos();
    // The four reads are already under way, so awaiting them in turn only waits for the slowest
    // and does not run them one after another.
    co_await mes;
    co_await dia;
    co_await llamar;
    co_await bloqueos;
}

QCoro::Task<void> AgendaProvider::cargarBloqueos() {
    if (disposed()) {
        co_return;
    }
    QCoro::Task<std::vector<DiaBloqueado>> lectura = source_.bloqueos();
    co_await reemplazar(std::move(lectura), &AgendaProvider::bloqueos_, "Los días bloqueados");
}

QCoro::Task<void> AgendaProvider::cargarPorLlamar() {
    if (disposed()) {
        co_return;
    }
    QCoro::Task<std::vector<PacienteQueLlamar>> lectura = source_.sinAvisar();
    co_await reemplazar(std::move(lectura), &AgendaProvider::porLlamar_,
                        "Los pacientes por llamar");
}

// Shared by the lists whose failure is only logged. The member pointer names the list to replace,
// and it is assigned only after the whole answer has arrived, so listeners do not see a
// half-filled one.
template <class T>
QCoro::Task<void> AgendaProvider::reemplazar(QCoro::Task<std::vector<T>> lectura,
                                             std::vector<T> AgendaProvider::*lista,
                                             const char* que) {
    const QPointer<AgendaProvider> vivo(this);
    try {
        std::vector<T> leida = co_await std::move(lectura);
        // The pointer is tested first because disposed() itself needs a living object.
        if (!vivo || disposed()) {
            co_return;
        }
        this->*lista = std::move(leida);
        notifyListeners();
    } catch (const std::exception& e) {
        // The old list stays, without an error to show.
        qCInfo(lcSession) << que << "no se leyeron:" << e.what();
    }
}

// Reads the selected day. The date key is fixed before suspending, so a later change of selection
// cannot alter what this request asks for or logs.
QCoro::Task<void> AgendaProvider::cargarDia() {
    if (disposed()) {
        co_return;
    }
    const QPointer<AgendaProvider> vivo(this);
    // Numbers the request so that only the latest may store its result. If day 12 is request 1 and
    // day 13 is request 2, a late answer for day 12 finds 1 != 2 and is dropped.
    const int pedido = ++pedidoDelDia_;
    const QString fecha = clave(diaElegido_.date());
    cargandoDia_ = true;
    errorDelDia_.reset();
    notifyListeners();
    // Still empty after the try block means the read failed; the outcome is handled below, once
    // the request is known to be current.
    std::optional<std::vector<DiaDeAgenda>> leido;
    try {
        leido = co_await source_.dia(fecha);
    } catch (const std::exception& e) {
        qCInfo(lcSession) << "El día" << fecha << "no se leyó:" << e.what();
    }
    // An outdated request also leaves cargandoDia_ alone, because the newer request is the one
    // that will clear it.
    if (!vivo || disposed() || pedido != pedidoDelDia_) {
        co_return;
    }
    if (leido) {
        dia_ = std::move(*leido);
    } else {
        // dia_ keeps its earlier appointments here, and the error set beside them makes
        // abrirCalendario read again even though the day is not empty.
        errorDelDia_ = QString::fromUtf8(kDiaSinActualizar);
    }
    cargandoDia_ = false;
    notifyListeners();
}

// Works like cargarDia with its own counter, so day and month requests do not cancel each other.
// It has no loading flag and notifies only at the end.
QCoro::Task<void> AgendaProvider::cargarMes() {
    if (disposed()) {
        co_return;
    }
    const QPointer<AgendaProvider> vivo(this);
    const int pedido = ++pedidoDelMes_;
    const int anio = mesVisible_.year();
    const int mes = mesVisible_.month();
    errorDelMes_.reset();
    std::optional<MesDeAgenda> leido;
    try {
        leido = co_await source_.mes(anio, mes);
    } catch (const std::exception& e) {
        qCInfo(lcSession) << "El mes" << anio << mes << "no se leyó:" << e.what();
    }
    if (!vivo || disposed() || pedido != pedidoDelMes_) {
        co_return;
    }
    if (leido) {
        resumenDelMes_ = std::move(*leido);
    } else {
        errorDelMes_ = QString::fromUtf8(kMesSinActualizar);
    }
    notifyListeners();
}

QCoro::Task<void> AgendaProvider::abrirDia(QDateTime dia) {
    // Compares dates without the time: moving from 10:00 to 15:00 on one date keeps the list on
    // show while it is read again.
    if (clave(dia.date()) != clave(diaElegido_.date())) {
        // No appointment of the old day under the new date.
        dia_.clear();
    }
    diaElegido_ = dia;
    notifyListeners();
    co_await cargarDia();
}

QCoro::Task<void> AgendaProvider::cambiarMes(int meses) {
    // Negative values go back. As the stored date is the first of a month, addMonths never has to
    // shorten the day: 1 January plus one is 1 February.
    mesVisible_ = mesVisible_.addMonths(meses);
    // A step of 0 rereads the same month and keeps its summary on show meanwhile.
    if (meses != 0) {
        resumenDelMes_ = MesDeAgenda::vacio();
    }
    notifyListeners();
    co_await cargarMes();
}

void AgendaProvider::alternarMarca(const QString& clave) {
    // removeOne reports whether the key was there, so one call both tests and unmarks; a new mark
    // goes to the end, which keeps the order of marking.
    if (!diasMarcados_.removeOne(clave)) {
        diasMarcados_.append(clave);
    }
    notifyListeners();
}

void AgendaProvider::limpiarMarcas() {
    if (!diasMarcados_.isEmpty()) {
        diasMarcados_.clear();
        notifyListeners();
    }
}

QCoro::Task<std::optional<QString>> AgendaProvider::guardarFicha(QString id, QString nombre,
                                                                 QStringList especialidades) {
    const QPointer<AgendaProvider> vivo(this);
    try {
        co_await source_.guardarFicha(id, nombre, especialidades);
    } catch (const std::exception& e) {
        co_return textoDe(e, "No se pudo guardar.");
    }
    // The write has succeeded by now, so a provider that is gone skips the reload and the result
    // is still success.
    if (vivo) {
        co_await load(false);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AgendaProvider::crearProfesional(QString nombre,
                                                                     QStringList especialidades) {
    const QPointer<AgendaProvider> vivo(this);
    try {
        const Json creado = co_await source_.crearProfesional(nombre, especialidades);
        Q_UNUSED(creado);
    } catch (const std::exception& e) {
        co_return textoDe(e, "No se pudo dar de alta.");
    }
    if (vivo) {
        co_await load(false);
    }
    co_return std::nullopt;
}

void AgendaProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

// Both reads start before either is awaited. The month read is the visible one, which need not
// contain the selected day.
QCoro::Task<void> AgendaProvider::recargarDiaYMes() {
    QCoro::Task<void> dia = cargarDia();
    QCoro::Task<void> mes = cargarMes();
    co_await dia;
    co_await mes;
}

// Common path of the appointment writes: raise the saving flag, run the write, reread day and
// month, lower the flag. The function is a parameter held in this coroutine's frame, so its
// captures outlive the suspended write.
QCoro::Task<std::optional<QString>> AgendaProvider::escribirEnElDia(
    std::function<QCoro::Task<bool>()> escribir, const char* siFalla) {
    const QPointer<AgendaProvider> vivo(this);
    enCola_ = false;
    ponerGuardando(true);
    try {
        const bool enCola = co_await escribir();
        if (!vivo) {
            co_return std::nullopt;
        }
        // Records whether the source queued the write; it was reset before the call, so a failed
        // write leaves false.
        enCola_ = enCola;
    } catch (const std::exception& e) {
        const QString texto = textoDe(e, siFalla);
        if (vivo) {
            ponerGuardando(false);
        }
        co_return texto;
    }
    co_await recargarDiaYMes();
    // Checked again because the provider may have gone during the reload. The flag stays raised
    // until then, so saving ends only when the fresh day has been handled.
    if (vivo) {
        ponerGuardando(false);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AgendaProvider::cancelarCita(QString id, QString hora,
                                                                 QString paciente) {
    // Taken before the write starts, so the cancellation keeps its date if another day is selected
    // meanwhile.
    const QString fecha = clave(diaElegido_.date());
    std::function<QCoro::Task<bool>()> escribir = [this, id, fecha, hora, paciente] {
        return source_.cancelarCita(id, fecha, hora, paciente);
    };
    const std::optional<QString> error =
        co_await escribirEnElDia(std::move(escribir), "No se pudo cancelar la cita.");
    co_return error;
}

// Translates the provider's appointment into the source's form, turning the date into its day key,
// and reduces the answer to the queued flag that escribirEnElDia expects.
QCoro::Task<bool> AgendaProvider::apuntarEnLaFuente(NuevaCita cita) {
    const AgendaRemoteDataSource::NuevaCita nueva{.profesionalId = cita.profesionalId,
                                                  .fecha = clave(cita.fecha),
                                                  .hora = cita.hora,
                                                  .duracionMin = cita.duracionMin,
                                                  .paciente = cita.paciente,
                                                  .contacto = cita.contacto,
                                                  .cedula = cita.cedula,
                                                  .servicioId = cita.servicioId,
                                                  .conversationId = cita.conversationId};
    const CitaApuntada apuntada = co_await source_.apuntarCita(nueva);
    co_return apuntada.enCola;
}

QCoro::Task<std::optional<QString>> AgendaProvider::apuntarCita(NuevaCita cita) {
    std::function<QCoro::Task<bool>()> escribir = [this, cita] {
        return apuntarEnLaFuente(cita);
    };
    const std::optional<QString> error =
        co_await escribirEnElDia(std::move(escribir), "No se pudo apuntar la cita.");
    co_return error;
}

QCoro::Task<std::optional<QString>> AgendaProvider::marcarAvisado(QString id) {
    const QPointer<AgendaProvider> vivo(this);
    // Capturing id by reference holds across the await because the parameter lives in the
    // coroutine frame.
    const auto igual = [&id](const PacienteQueLlamar& p) {
        return p.id == id;
    };
    // The name is looked up before suspending, while the entry is still listed; an unknown id
    // sends no name.
    std::optional<QString> paciente;
    if (const auto it = std::find_if(porLlamar_.begin(), porLlamar_.end(), igual);
        it != porLlamar_.end()) {
        paciente = it->paciente;
    }
    try {
        co_await source_.marcarAvisado(id, paciente);
    } catch (const std::exception& e) {
        co_return textoDe(e, "No se pudo marcar como avisado.");
    }
    if (vivo && !disposed()) {
        // Searches the list as it is now, since a reload may have replaced it during the call. The
        // entry is removed locally, without reading the list again.
        std::erase_if(porLlamar_, igual);
        notifyListeners();
    }
    co_return std::nullopt;
}

// The result carries either the summary or an error text. On failure the marks stay, so the same
// days can be tried again.
QCoro::Task<AgendaProvider::ResultadoDelBloqueo> AgendaProvider::bloquear(
    std::optional<qint64> confirmoCitas, QString desde, QString hasta, QString motivo,
    std::optional<QString> profesionalId) {
    const QPointer<AgendaProvider> vivo(this);
    ResultadoDelBloqueo resultado;
    try {
        const ResumenDelBloqueo resumen =
            co_await source_.bloquear(confirmoCitas, desde, hasta, motivo, profesionalId);
        resultado.resumen = resumen;
    } catch (const std::exception& e) {
        resultado.error = textoDe(e, "No se pudo marcar.");
        co_return resultado;
    }
    if (vivo) {
        // The runs not sent yet are unmarked too: the caller holds them.
        limpiarMarcas();
        // Passing true matters: a filled day without error would otherwise end the call early and
        // the new block would not appear.
        co_await abrirCalendario(true);
    }
    co_return resultado;
}

QCoro::Task<std::optional<QString>> AgendaProvider::quitarBloqueo(QString id) {
    const QPointer<AgendaProvider> vivo(this);
    try {
        co_await source_.quitarBloqueo(id);
    } catch (const std::exception& e) {
        co_return textoDe(e, "No se pudo quitar.");
    }
    if (vivo) {
        co_await abrirCalendario(true);
    }
    co_return std::nullopt;
}
