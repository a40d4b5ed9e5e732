/*
 * Keeps the specialities list and sends its edits to the server. A read goes from load to cargar,
 * which is handed pedir to fetch and guardar to store the result. A write is wrapped in a closure
 * and goes through haciendo to escribirYRecargar, together with ponerOcupado and load. The list is
 * replaced only in guardar, so an edit reaches the screen through the reload and not through the
 * write's own answer.
 */
#include "presentation/providers/especialidades_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"


#include <utility>

EspecialidadesProvider::EspecialidadesProvider(EspecialidadesRemoteDataSource& source,
                                               QObject* parent)
    : MedicalNotifier(parent), source_(source) {}

// Inactive entries are skipped, so positions here do not match those in especialidades(): with A
// active, B inactive and C active the result is A, C, and C sits at 1 instead of 2.
QStringList EspecialidadesProvider::nombres() const {
    QStringList activas;
    for (const Especialidad& e : especialidades_) {
        if (e.activa) {
            activas.append(e.nombre);
        }
    }
    return activas;
}

QCoro::Task<void> EspecialidadesProvider::load(bool showSpinner) {
    const std::optional<QString> error = co_await cargar(
        showSpinner, &EspecialidadesProvider::pedir, &EspecialidadesProvider::guardar,
        "No se pudieron cargar las especialidades.");
    Q_UNUSED(error);
}

QCoro::Task<std::vector<Especialidad>> EspecialidadesProvider::pedir() {
    return source_.listar();
}

void EspecialidadesProvider::guardar(std::vector<Especialidad> lista) {
    especialidades_ = std::move(lista);
}

void EspecialidadesProvider::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> EspecialidadesProvider::haciendo(Escritura escritura) {
    // load goes in as a member pointer, which carries no default argument, so its caller has to
    // pass the spinner flag explicitly.
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(escritura), &EspecialidadesProvider::ponerOcupado, &EspecialidadesProvider::load,
        "No se pudo guardar.", "Una especialidad no se guardó:");
    co_return error;
}

// The name is taken by value so that the suspended task owns its copy, independent of the closure
// that started it.
QCoro::Task<void> EspecialidadesProvider::crearEn(QString nombre) {
    const Especialidad creada = co_await source_.crear(std::move(nombre));
    Q_UNUSED(creada);
}

// Shared by encender and renombrar. A rename leaves `activa` empty, while encender sends the name
// and the flag together.
QCoro::Task<void> EspecialidadesProvider::guardarEn(QString id, QString nombre,
                                                    std::optional<bool> activa) {
    const Especialidad guardada =
        co_await source_.guardar(std::move(id), std::move(nombre), activa);
    Q_UNUSED(guardada);
}

QCoro::Task<std::optional<QString>> EspecialidadesProvider::crear(QString nombre) {
    Escritura escritura = [this, nombre] {
        return crearEn(nombre);
    };
    const std::optional<QString> error = co_await haciendo(std::move(escritura));
    co_return error;
}

QCoro::Task<std::optional<QString>> EspecialidadesProvider::encender(QString id, QString nombre,
                                                                     bool activa) {
    Escritura escritura = [this, id, nombre, activa] {
        return guardarEn(id, nombre, activa);
    };
    const std::optional<QString> error = co_await haciendo(std::move(escritura));
    co_return error;
}

QCoro::Task<std::optional<QString>> EspecialidadesProvider::renombrar(QString id, QString nombre) {
    Escritura escritura = [this, id, nombre] {
        return guardarEn(id, nombre, std::nullopt);
    };
    const std::optional<QString> error = co_await haciendo(std::move(escritura));
    co_return error;
}

QCoro::Task<std::optional<QString>> EspecialidadesProvider::asignar(
    QString id, QStringList ids, std::vector<PersonaQueAtiende> personas) {
    Escritura escritura = [this, id, ids, personas] {
        return source_.asignar(id, ids, personas);
    };
    const std::optional<QString> error = co_await haciendo(std::move(escritura));
    co_return error;
}
