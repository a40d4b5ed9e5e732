#include "presentation/providers/campanas_provider.h"

#include <QPointer>

#include <numeric>
#include <utility>

namespace {

// The count of people added is not used.
QCoro::Task<void> agregarSinCuenta(CampanasRemoteDataSource& fuente, QString areaId,
                                   QStringList conversationIds) {
    const qint64 agregados = co_await fuente.agregar(areaId, conversationIds);
    Q_UNUSED(agregados);
}

}  // namespace

CampanasProvider::CampanasProvider(CampanasRemoteDataSource& fuente, QObject* parent)
    : SessionNotifier(parent), fuente_(fuente) {}

qint64 CampanasProvider::alcanzablesEnTotal() const {
    return std::accumulate(
        areas_.begin(), areas_.end(), qint64(0),
        [](qint64 suma, const AreaDeClientes& area) { return suma + area.alcanzables; });
}

QCoro::Task<void> CampanasProvider::load(bool showSpinner) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    std::optional<QString> error;
    try {
        std::vector<AreaDeClientes> areas = co_await fuente_.areas();
        if (!turno->vigente()) {
            co_return;
        }
        areas_ = std::move(areas);
        std::vector<Campana> campanas = co_await fuente_.campanas();
        if (!turno->vigente()) {
            co_return;
        }
        campanas_ = std::move(campanas);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se cargaron las áreas ni las campañas:", e);
        error = QStringLiteral("No se pudieron cargar las áreas.");
    }
    if (error) {
        // Lists already read stay.
        terminarCarga(*turno, error);
        co_return;
    }
    std::vector<Sugerido> sugerencias;
    try {
        std::vector<Sugerido> leidas = co_await fuente_.sugerencias();
        sugerencias = std::move(leidas);
    } catch (const std::exception& e) {
        anotar("Sin sugerencias de clientes:", e);
    }
    if (!turno->vigente()) {
        co_return;
    }
    sugerencias_ = std::move(sugerencias);
    // error() keeps the text of an earlier failure; it is read only in the error state.
    marcarListo();
    notifyListeners();
}

void CampanasProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> CampanasProvider::escribir(Escritura escritura) {
    const QPointer<CampanasProvider> vivo(this);
    ponerGuardando(true);
    std::optional<QString> error;
    try {
        co_await escritura();
        if (vivo) {
            co_await load(false);
        }
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se guardó un cambio de las áreas:", e);
        error = QStringLiteral("No se pudo guardar el cambio.");
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> CampanasProvider::agregar(QString areaId,
                                                              QStringList conversationIds) {
    const Escritura escritura = [this, areaId, conversationIds] {
        return agregarSinCuenta(fuente_, areaId, conversationIds);
    };
    std::optional<QString> error = co_await escribir(escritura);
    co_return error;
}
