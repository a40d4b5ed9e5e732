/*
 * Searches for a person's data, erases it and keeps the list of erasures done. A successful search
 * stores both its result and its text; the erasure sends that stored text along with the
 * confirmation and the reason, then drops both and reloads the list quietly. Search and erasure
 * each raise a flag while they run, and the list uses the base class's turns.
 */
#include "presentation/providers/privacidad_provider.h"

#include "data/datasources/privacidad_remote_datasource.h"

#include <QPointer>

namespace {

// The phrase must open the parenthesis that is closed here: "No se pudo buscar (" with the error
// "timeout" gives "No se pudo buscar (timeout).".
QString entreParentesis(const char* frase, const std::exception& e) {
    return QString::fromUtf8(frase) + QString::fromUtf8(e.what()) + QStringLiteral(").");
}

}  // namespace

PrivacidadProvider::PrivacidadProvider(PrivacidadRemoteDataSource& fuente, QObject* parent)
    : SessionNotifier(parent), fuente_(fuente) {}

QCoro::Task<void> PrivacidadProvider::load(bool showSpinner) {
    const std::optional<Turno> turno = empezarCarga(showSpinner);
    if (!turno) {
        co_return;
    }
    std::optional<QString> error;
    try {
        std::vector<BorradoHecho> leidos = co_await fuente_.borrados();
        if (!turno->vigente()) {
            co_return;
        }
        borrados_ = std::move(leidos);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = entreParentesis("No se pudo cargar (", e);
    }
    terminarCarga(*turno, error);
}

QCoro::Task<std::optional<QString>> PrivacidadProvider::buscar(QString texto) {
    const QPointer<PrivacidadProvider> vivo(this);
    searching_ = true;
    found_.reset();
    notifyListeners();
    std::optional<QString> error;
    try {
        const LoQueHay hay = co_await fuente_.buscar(texto);
        // The holder may have been destroyed during the wait, so its members are out of reach and
        // no error is reported.
        if (!vivo) {
            co_return std::nullopt;
        }
        found_ = hay;
        query_ = texto;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = entreParentesis("No se pudo buscar (", e);
    }
    if (vivo) {
        searching_ = false;
        notifyListeners();
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> PrivacidadProvider::borrar(QString confirmacion,
                                                               QString motivo) {
    const QPointer<PrivacidadProvider> vivo(this);
    erasing_ = true;
    notifyListeners();
    // A copy, so a search that ends meanwhile does not change the text this erasure was started
    // with.
    const QString q = query_;
    std::optional<QString> error;
    try {
        const LoQueHay borrado = co_await fuente_.borrar(confirmacion, motivo, q);
        Q_UNUSED(borrado);
        if (!vivo) {
            co_return std::nullopt;
        }
        found_.reset();
        query_.clear();
        // load keeps its own failures in errorText(), so an erasure that worked still returns none
        // when the list cannot be read again. erasing_ stays set until that read ends.
        co_await load(false);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = entreParentesis("No se pudo borrar (", e);
    }
    if (vivo) {
        erasing_ = false;
        notifyListeners();
    }
    co_return error;
}
