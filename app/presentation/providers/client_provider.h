#pragma once

#include "data/datasources/client_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The operator's client businesses: the whole list as the server sent it, the list screen's
// search and filter, the counts that need attention, and the changes of one business, after
// which the list loads again quietly. Only the newest load changes the list. UI thread only.
class ClientProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit ClientProvider(ClientRemoteDataSource& source, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    // The message of the last failed load.
    const std::optional<QString>& error() const { return errorText(); }
    // A create or update runs.
    bool saving() const { return saving_; }
    const QString& search() const { return search_; }
    bool onlyActive() const { return onlyActive_; }

    // The businesses the list shows: the active ones when only-active is on, then those whose
    // name (lower-cased), slug (as stored) or e-mail (lower-cased) holds the search, trimmed and
    // lower-cased.
    std::vector<Client> clients() const;
    int total() const { return int(clientes_.size()); }
    int activos() const;
    // Active, with bot messages, and dormant now.
    int dormidos() const;
    // Active, with no answers in their knowledge yet.
    int sinPonerEnMarcha() const;

    // With the spinner the state turns loading first. A failure keeps the list: the server's
    // message or "No se pudieron cargar los clientes.".
    QCoro::Task<void> load(bool showSpinner = true);
    void setSearch(const QString& texto);
    void toggleOnlyActive(bool solo);

    // Appends the new business last. Throws what the data source throws.
    QCoro::Task<NewClient> create(QString contactEmail, QString name, QString notes, QString perfil,
                                  QString slug);
    // Replaces the business of that id; the server's message or "No se pudo guardar el
    // cliente." on failure, the list as it was.
    QCoro::Task<std::optional<QString>> update(Client cliente);
    // (error, the new temporary password).
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> restablecerContrasena(
        QString tenantId, QString userId);
    QCoro::Task<std::vector<PropietarioDelCliente>> propietarios(QString tenantId);

    // The data source's change, then a quiet load. None when the server took it (also when only
    // the reload failed, which shows in state()), else its message or the change's own text.
    QCoro::Task<std::optional<QString>> cambiarModoDePago(QString tenantId, QString mode);
    QCoro::Task<std::optional<QString>> cambiarPerfil(QString tenantId, QString perfil);
    QCoro::Task<std::optional<QString>> cambiarHistoriaClinica(QString tenantId, bool activa);
    QCoro::Task<std::optional<QString>> cambiarFacturacion(QString tenantId, bool activa);
    QCoro::Task<std::optional<QString>> cambiarTamano(QString tenantId, QString tamano);
    QCoro::Task<std::optional<QString>> cambiarPlan(QString tenantId, QString plan);
    QCoro::Task<std::optional<QString>> desbloquearCanal(QString tenantId, QString canal,
                                                         bool unlocked);
    QCoro::Task<std::optional<QString>> regalarPlazas(QString tenantId, int seats,
                                                      std::optional<QDateTime> until);

private:
    QCoro::Task<std::vector<Client>> pedir();
    void guardar(std::vector<Client> clientes);
    void ponerGuardando(bool guardando);
    // The changes do not mark the provider busy.
    void sinOcupar(bool) {}
    QCoro::Task<std::optional<QString>> cambiar(std::function<QCoro::Task<void>()> cambio,
                                                const char* siFalla);

    ClientRemoteDataSource& source_;
    std::vector<Client> clientes_;
    bool saving_ = false;
    QString search_;
    bool onlyActive_ = false;
};
