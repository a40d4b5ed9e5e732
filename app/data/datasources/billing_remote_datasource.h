#pragma once

#include "domain/entities/saldo.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class ApiClient;
class QUrl;

// The business's account with the service under "/api/admin/billing": its state, movements and
// receipts (read through the client's cached reads, so they come from the offline copy while
// the server is away), the estimate of a top-up, and the requests sent to the platform's staff.
// Writes go straight to the server and are never queued: offline they fail with the client's
// message. Failures arrive as ApiException.
class BillingRemoteDataSource {
public:
    static constexpr const char* kBilling = "/api/admin/billing";

    explicit BillingRemoteDataSource(ApiClient& api) : api_(api) {}

    QCoro::Task<EstadoDelSaldo> cargar();
    QCoro::Task<std::vector<Movimiento>> movimientos();
    QCoro::Task<std::vector<Comprobante>> comprobantes();
    QCoro::Task<EstimacionDeRecarga> estimar(qint64 amountCents);

    // The note trimmed, and left out when that leaves nothing.
    QCoro::Task<void> pedirRecarga(qint64 amountCents, QString note);
    // The id goes into the path as one encoded segment.
    QCoro::Task<void> cancelarRecarga(QString id);
    QCoro::Task<void> pedirPlan(QString note);
    // No amount leaves its key out.
    QCoro::Task<void> pedirAyuda(std::optional<qint64> amountCents, QString note);
    // The new total of extra seats.
    QCoro::Task<void> contratarPlazas(qint64 seats);

    // The receipt's PDF. `url` is a path on the server, or an address of the API's own origin
    // (fetched by its path); an address of any other origin fetches nothing and gives no bytes.
    QCoro::Task<QByteArray> descargarComprobante(QString url);

    // Where `url` is fetched through the client: its path (and query) on the API's origin, or
    // none when it leaves that origin or is blank.
    static std::optional<QString> rutaDelComprobante(const QUrl& base, const QString& url);

private:
    // POST of `cuerpo` with the note trimmed, left out when that leaves nothing.
    QCoro::Task<void> pedir(QString ruta, Json cuerpo, QString note);

    ApiClient& api_;
};
