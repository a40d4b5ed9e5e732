/*
 * Reads one page of past visits and applies the answer only while the turn it took is still
 * current. Changes of page, filter or search share one path: store the new value, empty what is
 * shown, then call load, which reads the stored values. marcar saves an attendance and then goes
 * through the same load without the spinner.
 */
#include "presentation/providers/historial_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"
#include "data/datasources/agenda_remote_datasource.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

HistorialProvider::HistorialProvider(AgendaRemoteDataSource& source, QObject* parent)
    : MedicalNotifier(parent), source_(source) {}

QCoro::Task<void> HistorialProvider::load(bool showSpinner) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    // A search of blanks alone is sent as no search. Any other text goes untrimmed, so " ana"
    // keeps its leading space.
    const std::optional<QString> buscar =
        busqueda_.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(busqueda_);
    // Taken before the wait, so the request in flight keeps its own filter and page while a later
    // change overwrites the members.
    const QString estado = estado_;
    const int pagina = pagina_;
    std::optional<QString> fallo;
    try {
        PaginaDelHistorial leida = co_await source_.historial(buscar, estado, pagina);
        if (!turno->vigente()) {
            co_return;
        }
        // Nothing shown is touched before the answer is in and its turn checked, which is how a
        // failed load keeps its page.
        visitas_ = std::move(leida.visitas);
        resumen_ = leida.resumen;
        hayMas_ = leida.hayMas;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "El historial no se leyó:" << e.what();
        fallo = QStringLiteral("No se pudo cargar el historial (") + QString::fromUtf8(e.what()) +
                QStringLiteral(").");
    }
    // The catch blocks do not look at the turn, so a stale failure is dropped here.
    if (turno->vigente()) {
        terminarCarga(*turno, fallo);
    }
}

void HistorialProvider::vaciar() {
    visitas_.clear();
    resumen_.reset();
}

QCoro::Task<void> HistorialProvider::irA(int pagina) {
    if (pagina < 1 || pagina == pagina_) {
        co_return;
    }
    pagina_ = pagina;
    vaciar();
    co_await load();
}

QCoro::Task<void> HistorialProvider::cambiarEstado(QString estado) {
    if (estado == estado_) {
        co_return;
    }
    estado_ = std::move(estado);
    // Page 4 of the old filter may not exist under the new one.
    pagina_ = 1;
    vaciar();
    co_await load();
}

QCoro::Task<void> HistorialProvider::cambiarBusqueda(QString busqueda) {
    if (busqueda == busqueda_) {
        co_return;
    }
    busqueda_ = std::move(busqueda);
    pagina_ = 1;
    vaciar();
    co_await load();
}

void HistorialProvider::ponerMarcando(bool marcando) {
    marcando_ = marcando;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> HistorialProvider::marcar(QString id, bool vino) {
    const QPointer<HistorialProvider> vivo(this);
    ponerMarcando(true);
    // Copied before the wait, because the reload replaces visitas_. Both stay empty when the id is
    // not on the current page.
    std::optional<QString> antes;
    std::optional<QString> paciente;
    const auto visita = std::find_if(visitas_.cbegin(), visitas_.cend(),
                                     [&](const VisitaDelHistorial& v) { return v.id == id; });
    if (visita != visitas_.cend()) {
        antes = visita->estado;
        paciente = visita->paciente;
    }
    std::optional<QString> fallo;
    try {
        co_await source_.marcarAsistencia(id, antes, paciente, vino);
        if (vivo) {
            const bool showSpinner = false;
            co_await load(showSpinner);
        }
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "La asistencia no se guardó:" << e.what();
        fallo = QStringLiteral("No se pudo guardar (") + QString::fromUtf8(e.what()) +
                QStringLiteral(").");
    }
    if (vivo) {
        ponerMarcando(false);
    }
    co_return fallo;
}
