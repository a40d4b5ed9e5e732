#pragma once

#include "data/datasources/recordatorios_remote_datasource.h"
#include "presentation/providers/medical_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The reminders of the next 24 hours for one medical session: the list, its load state and
// error text, and the one action that may run at a time for the whole list (a send or a mark
// by hand), after which the list is read again quietly, whether the action worked or not.
// The newest load wins over older ones still in flight. UI thread only.
class RecordatoriosProvider : public MedicalNotifier {
    Q_OBJECT
public:
    explicit RecordatoriosProvider(RecordatoriosRemoteDataSource& source,
                                   QObject* parent = nullptr);

    LoadState estado() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    // All of them, done ones included, in the server's order.
    std::vector<ParaRecordar> pendientes() const { return items_; }
    // Those not yet done.
    int sinRecordar() const;
    // The reminder whose action runs; none while nothing runs.
    const std::optional<QString>& haciendo() const { return haciendo_; }

    // Never fails: a failure keeps the list and ends in error(), the server's message or
    // "No se pudieron cargar los recordatorios.". Does nothing once disposed.
    QCoro::Task<void> load(bool showSpinner = true);

    // Each gives the failure's text or none. "La sesión cambió." once disposed, "Espera a que
    // termine el envío en curso." while another action runs (nothing is sent then); else the
    // server's message or "No se pudo.". Queued without a server, it counts as done.
    QCoro::Task<std::optional<QString>> enviar(QString id);
    QCoro::Task<std::optional<QString>> marcarAMano(QString id);

private:
    using Accion = std::function<QCoro::Task<void>()>;

    QCoro::Task<std::vector<ParaRecordar>> pedir();
    void guardar(std::vector<ParaRecordar> items);
    // The frame of both actions.
    QCoro::Task<std::optional<QString>> hacer(QString id, Accion accion);

    RecordatoriosRemoteDataSource& source_;
    std::vector<ParaRecordar> items_;
    std::optional<QString> haciendo_;
};
