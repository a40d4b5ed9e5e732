/*
 * Keeps the list of reminders and runs one action on it at a time. Both actions wrap their request
 * in a function and go through hacer, which claims haciendo_, awaits the request, reloads the list
 * and only then frees the claim. The load itself is left to the inherited cargar, which calls
 * pedir for the data and guardar to store it.
 */
#include "presentation/providers/recordatorios_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

RecordatoriosProvider::RecordatoriosProvider(RecordatoriosRemoteDataSource& source,
                                             QObject* parent)
    : MedicalNotifier(parent), source_(source) {}

int RecordatoriosProvider::sinRecordar() const {
    return static_cast<int>(std::count_if(items_.cbegin(), items_.cend(),
                                          [](const ParaRecordar& r) { return !r.hecho(); }));
}

QCoro::Task<void> RecordatoriosProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &RecordatoriosProvider::pedir, &RecordatoriosProvider::guardar,
                        "No se pudieron cargar los recordatorios.");
    // The text is already kept for error(), so the returned copy has no further use.
    Q_UNUSED(error);
}

QCoro::Task<std::vector<ParaRecordar>> RecordatoriosProvider::pedir() {
    return source_.proximos();
}

void RecordatoriosProvider::guardar(std::vector<ParaRecordar> items) {
    items_ = std::move(items);
}

QCoro::Task<std::optional<QString>> RecordatoriosProvider::hacer(QString id, Accion accion) {
    if (disposed()) {
        co_return QStringLiteral("La sesión cambió.");
    }
    if (haciendo_) {
        co_return QStringLiteral("Espera a que termine el envío en curso.");
    }
    const QPointer<RecordatoriosProvider> vivo(this);
    haciendo_ = std::move(id);
    notifyListeners();
    std::optional<QString> error;
    try {
        // The action is called inside the try, so a failure thrown before its first wait is caught
        // as well.
        QCoro::Task<void> tarea = accion();
        co_await std::move(tarea);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("Un recordatorio no se guardó:", e);
        error = QStringLiteral("No se pudo.");
    }
    if (!vivo) {
        co_return error;
    }
    // Also after a failure: the server may have changed the reminder all the same.
    const bool showSpinner = false;
    // haciendo_ is still set here, so a second action is refused until the reload ends. A failure
    // of the reload goes to error() and leaves the action's own result as it was.
    co_await load(showSpinner);
    if (!vivo) {
        co_return error;
    }
    haciendo_.reset();
    notifyListeners();
    co_return error;
}

QCoro::Task<std::optional<QString>> RecordatoriosProvider::enviar(QString id) {
    Accion accion = [this, id] { return source_.enviar(id); };
    const std::optional<QString> error = co_await hacer(id, std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> RecordatoriosProvider::marcarAMano(QString id) {
    std::optional<QString> paciente;
    // Looked up before any wait, and copied below, because a load may replace items_ while the
    // request runs. An id that is not in the list goes out with no patient.
    const auto item = std::find_if(items_.cbegin(), items_.cend(),
                                   [&](const ParaRecordar& r) { return r.id == id; });
    if (item != items_.cend()) {
        paciente = item->paciente;
    }
    Accion accion = [this, id, paciente] { return source_.marcarAMano(id, paciente); };
    const std::optional<QString> error = co_await hacer(id, std::move(accion));
    co_return error;
}
