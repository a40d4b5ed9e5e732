/*
 * Reads the platform's prices and AI use into plain lists and sums them on request. A load fills
 * those lists in three waits, one after another, and checks its turn after each, so a load
 * overtaken by a newer one stops writing. The saves share one path: the write is wrapped in a
 * function and handed to the base class, which awaits it and then runs the load again without a
 * spinner. The sums read whatever lists are in place, so they give zero before the first load.
 */
#include "presentation/providers/precios_provider.h"

#include <utility>

PreciosProvider::PreciosProvider(PreciosRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

qint64 PreciosProvider::baseCents() const {
    qint64 suma = 0;
    for (const Precio& p : precios_) {
        // With a base price of 1000 and another price of 500 this gives 1000, where totalConTodo
        // gives 1500.
        suma += p.esBase() ? p.cents : 0;
    }
    return suma;
}

qint64 PreciosProvider::totalConTodo() const {
    qint64 suma = 0;
    for (const Precio& p : precios_) {
        suma += p.cents;
    }
    return suma;
}

qint64 PreciosProvider::cuantasDe(const QString& tamano) const {
    qint64 suma = 0;
    for (const EmpresasPorTamano& e : empresas_) {
        suma += e.tamano == tamano ? e.cuantas : 0;
    }
    return suma;
}

// Size and key must both match: with a custom 300 for one size and a list price of 500, that size
// gets 300 and a size without a custom price gets 500.
qint64 PreciosProvider::centsDe(const QString& tamano, const Precio& precio) const {
    for (const PrecioPersonalizado& p : personalizados_) {
        if (p.tamano == tamano && p.key == precio.key) {
            return p.cents;
        }
    }
    return precio.cents;
}

qint64 PreciosProvider::gastoIADelMes() const {
    qint64 suma = 0;
    for (const ConsumoIAEmpresa& c : consumo_) {
        suma += c.gastadoMicros;
    }
    return suma;
}

QCoro::Task<void> PreciosProvider::load(bool showSpinner) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    std::optional<QString> error;
    try {
        PreciosRemoteDataSource::Lista lista = co_await source_.cargar();
        if (!turno->vigente()) {
            co_return;
        }
        precios_ = std::move(lista.precios);
        tarifas_ = std::move(lista.tarifas);
        PreciosRemoteDataSource::Personalizados personalizados = co_await source_.personalizados();
        if (!turno->vigente()) {
            co_return;
        }
        personalizados_ = std::move(personalizados.precios);
        empresas_ = std::move(personalizados.empresas);
        PreciosRemoteDataSource::UsoDeIA ia = co_await iaOVacia();
        if (!turno->vigente()) {
            co_return;
        }
        topes_ = std::move(ia.topes);
        consumo_ = std::move(ia.empresas);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("Los precios no se leyeron:", e);
        error = QStringLiteral("No se pudieron cargar los precios.");
    }
    // The turn holds a guarded pointer, so it can be asked even after the holder is destroyed; a
    // member may be called only when it still holds.
    if (turno->vigente()) {
        terminarCarga(*turno, error);
    }
}

QCoro::Task<PreciosRemoteDataSource::UsoDeIA> PreciosProvider::iaOVacia() {
    try {
        PreciosRemoteDataSource::UsoDeIA ia = co_await source_.ia();
        co_return ia;
    } catch (const std::exception& e) {
        anotar("El uso de IA no se leyó:", e);
    }
    co_return PreciosRemoteDataSource::UsoDeIA{};
}

QCoro::Task<std::optional<QString>> PreciosProvider::_guardando(
    std::function<QCoro::Task<void>()> escritura) {
    // load keeps its own failures in the load state, so a failed reload does not turn a good save
    // into an error here. avisarGuardando ignores the flag and just notifies.
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(escritura), &PreciosProvider::avisarGuardando, &PreciosProvider::load,
        "No se pudo guardar.", "Un precio no se guardó:");
    co_return error;
}

QCoro::Task<std::optional<QString>> PreciosProvider::guardarPrecio(QString key, qint64 cents) {
    // The captures are copies because this function is no coroutine: its parameters are gone once
    // it returns the task, while the write may still be running.
    return _guardando([this, key, cents] { return source_.guardarPrecio(key, cents); });
}

QCoro::Task<std::optional<QString>> PreciosProvider::guardarTarifa(QString category,
                                                                   qint64 micros) {
    return _guardando([this, category, micros] { return source_.guardarTarifa(category, micros); });
}

QCoro::Task<std::optional<QString>> PreciosProvider::guardarPersonalizado(
    std::optional<qint64> cents, QString key, QString tamano) {
    return _guardando(
        [this, cents, key, tamano] { return source_.guardarPersonalizado(cents, key, tamano); });
}

QCoro::Task<std::optional<QString>> PreciosProvider::guardarTopeIA(QString tamano,
                                                                   std::optional<qint64> micros) {
    return _guardando([this, tamano, micros] { return source_.guardarTopeIA(tamano, micros); });
}
