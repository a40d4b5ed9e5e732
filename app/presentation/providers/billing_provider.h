#pragma once

#include "data/datasources/billing_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The money texts of the service account: a decimal point, never a comma, and " $" after the
// number, written from the exact integer and rounded once, halves away from zero (1,005,000
// micro-dollars are "1.01 $"). The shop's `dolares(double)` of core/utils/numeros.h is another
// text.
namespace saldo {

// Micro-dollars with two decimals: 12,500,000 gives "12.50 $", -2,500,000 "-2.50 $".
QString dolares(qint64 micros);
// Cents with two decimals: 2000 gives "20.00 $".
QString dolaresDeCentavos(qint64 centavos);
// A per-message price: "Sin coste" for 0; otherwise three decimals from 0.01 dollar up (in
// absolute value), four below it, without trailing zeros: 25000 gives "0.025 $", 1000000 "1 $",
// 1234 "0.0012 $".
QString precioUnitario(qint64 micros);
// When the AI quota starts again: "el 1/7/2026" from the date the server wrote, or "el mes que
// viene" without one.
QString fechaDeReinicio(const std::optional<QDateTime>& reinicia);
// "1 vez", else the number and " veces".
QString usos(qint64 llamadas);

}  // namespace saldo

// The business's billing state for the balance screen, its request sheets and the team's seats
// card: one load reads the state, its movements and its receipts, in that order; every write
// runs behind the busy flag and reloads quietly once it went through. The most recently started
// load wins: an older one that ends later is dropped. Failures come back as texts. UI thread
// only.
class BillingProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit BillingProvider(BillingRemoteDataSource& source, QObject* parent = nullptr);

    // idle (never loaded), loading (a load with spinner), ready, error.
    LoadState state() const { return loadState(); }
    // The message of the last failed load.
    const std::optional<QString>& error() const { return errorText(); }
    // A write runs: the screens disable their write buttons and show "Enviando…".
    bool guardando() const { return guardando_; }
    // The last state read; kept when a later load fails.
    const std::optional<EstadoDelSaldo>& saldo() const { return saldo_; }
    // Copies.
    std::vector<Movimiento> movimientos() const { return movimientos_; }
    std::vector<Comprobante> comprobantes() const { return comprobantes_; }

    // With the spinner the state turns loading first; without it nothing changes until the
    // answer. A failed state read keeps what was shown and sets error(): the server's message
    // or "No se pudo cargar el saldo."; a failed movements or receipts read only empties that
    // list.
    QCoro::Task<void> load(bool showSpinner = true);

    // None on success (also when only the quiet reload failed, which shows in state()), else
    // the server's message or "No se pudo completar la operación."; a refused write reloads
    // nothing.
    QCoro::Task<std::optional<QString>> pedirRecarga(qint64 amountCents, QString referencia);
    QCoro::Task<std::optional<QString>> cancelarRecarga(QString id);
    QCoro::Task<std::optional<QString>> pedirPlan(QString note);
    QCoro::Task<std::optional<QString>> pedirAyuda(std::optional<qint64> amountCents, QString note);
    QCoro::Task<std::optional<QString>> contratarPlazas(qint64 seats);

    // None for any failure. Touches neither the busy flag nor the listeners.
    QCoro::Task<std::optional<EstimacionDeRecarga>> estimar(qint64 amountCents);
    // None when the download fails for any reason or gives no bytes.
    QCoro::Task<std::optional<QByteArray>> descargarComprobante(QString url);

private:
    struct Lectura {
        EstadoDelSaldo estado;
        std::vector<Movimiento> movimientos;
        std::vector<Comprobante> comprobantes;
    };

    QCoro::Task<Lectura> pedir();
    void guardar(Lectura lectura);
    void ponerGuardando(bool guardando);
    QCoro::Task<std::optional<QString>> _guardando(std::function<QCoro::Task<void>()> escritura);

    BillingRemoteDataSource& source_;
    std::optional<EstadoDelSaldo> saldo_;
    std::vector<Movimiento> movimientos_;
    std::vector<Comprobante> comprobantes_;
    bool guardando_ = false;
};
