/*
 * Formats the account's amounts as text and keeps the billing state read from the remote source.
 * load passes pedir and guardar to the inherited cargar, and guardar replaces the state and both
 * lists together. The five write methods each wrap their request in a lambda for _guardando, which
 * hands it to escribirYRecargar along with the busy flag's setter and load. estimar and
 * descargarComprobante bypass both paths and turn a failure into an empty result.
 */
#include "presentation/providers/billing_provider.h"

#include "core/utils/decimal.h"
#include "core/utils/numeros.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <utility>

namespace saldo {

namespace {

const QString kSufijoDeDolares = QStringLiteral(" $");

}  // namespace

QString dolares(qint64 micros) {
    // The amount is read as an integer with six decimals and rounded to a whole number of cents
    // before the point is written: 12,345,678 becomes 1235, then 12.35 $.
    return conPunto(Decimal(micros, 6).redondeado(2), 2) + kSufijoDeDolares;
}

QString dolaresDeCentavos(qint64 centavos) {
    return conPunto(centavos, 2) + kSufijoDeDolares;
}

QString precioUnitario(qint64 micros) {
    if (micros == 0) {
        return QStringLiteral("Sin coste");
    }
    // The choice is made before rounding, so 9,999 is still written with four decimals: 0.0100,
    // which the trimming below turns into 0.01.
    const int lugares = (micros >= 10'000 || micros <= -10'000) ? 3 : 4;
    QString texto;
    try {
        texto = conPunto(Decimal(micros, 6).redondeado(lugares), lugares);
    } catch (const NumeroFueraDeRango&) {
        // Past any real price: two decimals still fit.
        return dolares(micros);
    }
    // Stops at the decimal point, so zeros of the whole part survive: 100.000 is cut to 100. here,
    // and the next step drops the point.
    while (texto.endsWith(u'0')) {
        texto.chop(1);
    }
    if (texto.endsWith(u'.')) {
        texto.chop(1);
    }
    if (texto == u"-0") {
        texto = QStringLiteral("0");
    }
    return texto + kSufijoDeDolares;
}

QString fechaDeReinicio(const std::optional<QDateTime>& reinicia) {
    // An invalid date is treated like a missing one.
    if (!reinicia || !reinicia->isValid()) {
        return QStringLiteral("el mes que viene");
    }
    const QDate dia = reinicia->date();
    return QStringLiteral("el %1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

QString usos(qint64 llamadas) {
    return llamadas == 1 ? QStringLiteral("1 vez") : QString::number(llamadas) + " veces";
}

}  // namespace saldo

BillingProvider::BillingProvider(BillingRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

QCoro::Task<void> BillingProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &BillingProvider::pedir, &BillingProvider::guardar,
                        "No se pudo cargar el saldo.");
    Q_UNUSED(error);
}

QCoro::Task<BillingProvider::Lectura> BillingProvider::pedir() {
    const QPointer<BillingProvider> vivo(this);
    Lectura lectura;
    // This read has no catch, so its failure ends the whole load, while the two below only log
    // theirs and leave an empty list in lectura.
    EstadoDelSaldo estado = co_await source_.cargar();
    lectura.estado = std::move(estado);
    // source_ is a member, so it may be reached again only if the provider outlived the wait. Once
    // disposed, the remaining requests are not sent.
    if (!vivo || disposed()) {
        co_return lectura;
    }
    try {
        std::vector<Movimiento> movimientos = co_await source_.movimientos();
        lectura.movimientos = std::move(movimientos);
    } catch (const std::exception& e) {
        anotar("Los movimientos del saldo no se leyeron:", e);
    }
    if (!vivo || disposed()) {
        co_return lectura;
    }
    try {
        std::vector<Comprobante> comprobantes = co_await source_.comprobantes();
        lectura.comprobantes = std::move(comprobantes);
    } catch (const std::exception& e) {
        anotar("Los comprobantes del saldo no se leyeron:", e);
    }
    co_return lectura;
}

void BillingProvider::guardar(Lectura lectura) {
    saldo_ = std::move(lectura.estado);
    movimientos_ = std::move(lectura.movimientos);
    comprobantes_ = std::move(lectura.comprobantes);
}

void BillingProvider::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> BillingProvider::_guardando(
    std::function<QCoro::Task<void>()> escritura) {
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(escritura), &BillingProvider::ponerGuardando, &BillingProvider::load,
        "No se pudo completar la operación.", "Una petición del saldo falló:");
    co_return error;
}

QCoro::Task<std::optional<QString>> BillingProvider::pedirRecarga(qint64 amountCents,
                                                                  QString referencia) {
    // The task can outlive this call and its parameters, so the lambda holds copies of them.
    return _guardando(
        [this, amountCents, referencia] { return source_.pedirRecarga(amountCents, referencia); });
}

QCoro::Task<std::optional<QString>> BillingProvider::cancelarRecarga(QString id) {
    return _guardando([this, id] { return source_.cancelarRecarga(id); });
}

QCoro::Task<std::optional<QString>> BillingProvider::pedirPlan(QString note) {
    return _guardando([this, note] { return source_.pedirPlan(note); });
}

QCoro::Task<std::optional<QString>> BillingProvider::pedirAyuda(std::optional<qint64> amountCents,
                                                                QString note) {
    return _guardando([this, amountCents, note] { return source_.pedirAyuda(amountCents, note); });
}

QCoro::Task<std::optional<QString>> BillingProvider::contratarPlazas(qint64 seats) {
    return _guardando([this, seats] { return source_.contratarPlazas(seats); });
}

QCoro::Task<std::optional<EstimacionDeRecarga>> BillingProvider::estimar(qint64 amountCents) {
    try {
        EstimacionDeRecarga estimada = co_await source_.estimar(amountCents);
        co_return estimada;
    } catch (const std::exception& e) {
        anotar("Una estimación de recarga falló:", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> BillingProvider::descargarComprobante(QString url) {
    try {
        const QByteArray bytes = co_await source_.descargarComprobante(url);
        // Empty content takes the same way out as a failure, so a caller that gets a value has at
        // least one byte.
        if (!bytes.isEmpty()) {
            co_return QByteArray(bytes);
        }
    } catch (const std::exception& e) {
        anotar("Un comprobante no se descargó:", e);
    }
    co_return std::nullopt;
}
