#pragma once

#include "data/datasources/campanas_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The customer areas, campaigns and suggested returning customers of one business session, and
// the changes to them. Nothing loads at creation. Writes answer with an error text or none, and
// `guardando` is set while one runs; each is followed by a quiet reload.
class CampanasProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit CampanasProvider(CampanasRemoteDataSource& fuente, QObject* parent = nullptr);

    LoadState estado() const { return loadState(); }
    // The text of the last failed load; meaningful only while the state is error (a quiet reload
    // that succeeds leaves it as it was).
    const std::optional<QString>& error() const { return errorText(); }
    bool guardando() const { return guardando_; }
    // Copies, in the server's order.
    std::vector<AreaDeClientes> areas() const { return areas_; }
    std::vector<Campana> campanas() const { return campanas_; }
    std::vector<Sugerido> sugerencias() const { return sugerencias_; }
    // The reachable people over all areas.
    qint64 alcanzablesEnTotal() const;

    // Reads the areas, then the campaigns, then the suggestions; each list is kept as soon as it
    // arrives. A failure of the areas or the campaigns ends in error() (the server's message, or
    // "No se pudieron cargar las áreas.") and keeps the lists not read yet; one of the suggestions
    // alone leaves them empty. Without the spinner the state changes only at the end. Nothing
    // once disposed; a load under way stops at its next step once the holder is disposed or a
    // newer load has started.
    QCoro::Task<void> load(bool showSpinner = true);
    QCoro::Task<std::optional<QString>> agregar(QString areaId, QStringList conversationIds);

private:
    using Escritura = std::function<QCoro::Task<void>()>;

    void ponerGuardando(bool guardando);
    // The write, then a quiet reload whose failure shows only in the state. Gives the server's
    // message, or "No se pudo guardar el cambio." for any other failure.
    QCoro::Task<std::optional<QString>> escribir(Escritura escritura);

    CampanasRemoteDataSource& fuente_;
    std::vector<AreaDeClientes> areas_;
    std::vector<Campana> campanas_;
    std::vector<Sugerido> sugerencias_;
    bool guardando_ = false;
};
