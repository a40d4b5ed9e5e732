#pragma once

#include "domain/entities/privacidad.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class PrivacidadRemoteDataSource;

// The erasure of a person's data: the last search and what it found, and the list of
// erasures done. One per business session.
class PrivacidadProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit PrivacidadProvider(PrivacidadRemoteDataSource& fuente, QObject* parent = nullptr);

    // The list of erasures done. Failures end in errorText(): the server's message, or
    // "No se pudo cargar (…).". Nothing once disposed.
    QCoro::Task<void> load(bool showSpinner = true);
    // A copy of the last list read.
    std::vector<BorradoHecho> borrados() const { return borrados_; }

    const std::optional<LoQueHay>& found() const { return found_; }
    // The text of the last successful search; what an erasure acts on.
    const QString& query() const { return query_; }
    bool searching() const { return searching_; }
    bool erasing() const { return erasing_; }

    // None on success, else the error text. A new search drops the last result at once.
    QCoro::Task<std::optional<QString>> buscar(QString texto);
    // Erases what the last search found; on success the result goes and the list is read
    // again without a spinner.
    QCoro::Task<std::optional<QString>> borrar(QString confirmacion, QString motivo);

private:
    PrivacidadRemoteDataSource& fuente_;
    std::vector<BorradoHecho> borrados_;
    std::optional<LoQueHay> found_;
    QString query_;
    bool searching_ = false;
    bool erasing_ = false;
};
