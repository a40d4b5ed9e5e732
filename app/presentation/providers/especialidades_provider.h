#pragma once

#include "data/datasources/especialidades_remote_datasource.h"
#include "presentation/providers/medical_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The business's specialities in one medical session: the list, its load state and error
// text, and whether a write is running. Every write reloads the list quietly afterwards, so a
// queued change shows from the patched stored copy. The newest load wins over older ones
// still in flight.
class EspecialidadesProvider : public MedicalNotifier {
    Q_OBJECT
public:
    explicit EspecialidadesProvider(EspecialidadesRemoteDataSource& source,
                                    QObject* parent = nullptr);

    LoadState estado() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    // One of the writes is running; the first to end clears it.
    bool ocupado() const { return ocupado_; }
    // A copy, in the server's order.
    std::vector<Especialidad> especialidades() const { return especialidades_; }
    // The names of the active ones, in list order.
    QStringList nombres() const;

    // Never fails: a failure keeps the list and ends in error(), the server's message or
    // "No se pudieron cargar las especialidades.". Does nothing once disposed.
    QCoro::Task<void> load(bool showSpinner = true);

    // Each gives the failure's text (the server's message or "No se pudo guardar."), or none.
    // A reload that fails afterwards does not make the write fail.
    QCoro::Task<std::optional<QString>> crear(QString nombre);
    // The name is sent again unchanged.
    QCoro::Task<std::optional<QString>> encender(QString id, QString nombre, bool activa);
    QCoro::Task<std::optional<QString>> renombrar(QString id, QString nombre);
    QCoro::Task<std::optional<QString>> asignar(QString id, QStringList ids,
                                                std::vector<PersonaQueAtiende> personas);

private:
    using Escritura = std::function<QCoro::Task<void>()>;

    QCoro::Task<std::vector<Especialidad>> pedir();
    void guardar(std::vector<Especialidad> lista);
    // The frame of every write: busy, the write, a quiet reload, not busy.
    QCoro::Task<std::optional<QString>> haciendo(Escritura escritura);
    QCoro::Task<void> crearEn(QString nombre);
    QCoro::Task<void> guardarEn(QString id, QString nombre, std::optional<bool> activa);
    void ponerOcupado(bool ocupado);

    EspecialidadesRemoteDataSource& source_;
    std::vector<Especialidad> especialidades_;
    bool ocupado_ = false;
};
