#pragma once

#include "data/datasources/precios_remote_datasource.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The platform's price list as the price screen and a client's channels read it: the prices,
// Meta's tariffs, the custom prices by company size, the AI caps and this month's AI use, all
// in the server's order. Only the newest load changes them. UI thread only.
class PreciosProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit PreciosProvider(PreciosRemoteDataSource& source, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }

    std::vector<Precio> precios() const { return precios_; }
    std::vector<TarifaMeta> tarifas() const { return tarifas_; }
    std::vector<TopeIA> topesIA() const { return topes_; }
    std::vector<ConsumoIAEmpresa> consumoIA() const { return consumo_; }

    // Sums in cents: the base plan's prices, and every price (what a client with every channel
    // pays).
    qint64 baseCents() const;
    qint64 totalConTodo() const;
    // Companies of that size.
    qint64 cuantasDe(const QString& tamano) const;
    // The first custom price of that size for the price's key, else the price's own.
    qint64 centsDe(const QString& tamano, const Precio& precio) const;
    // Micro-dollars spent on AI this month by every company.
    qint64 gastoIADelMes() const;

    // The prices, then the custom prices; a failure of either is the error state (the server's
    // message or "No se pudieron cargar los precios."), the lists replaced before it stay. The
    // AI read failing in any way leaves its lists empty and the load goes on.
    QCoro::Task<void> load(bool showSpinner = true);

    // The write, then a quiet load. None when the server took it (also when only the reload
    // failed, which shows in state()), else its message or "No se pudo guardar.".
    QCoro::Task<std::optional<QString>> guardarPrecio(QString key, qint64 cents);
    QCoro::Task<std::optional<QString>> guardarTarifa(QString category, qint64 micros);
    QCoro::Task<std::optional<QString>> guardarPersonalizado(std::optional<qint64> cents,
                                                             QString key, QString tamano);
    QCoro::Task<std::optional<QString>> guardarTopeIA(QString tamano, std::optional<qint64> micros);

private:
    // Listeners hear a save start and end.
    void avisarGuardando(bool) { notifyListeners(); }
    // Empty lists for any failure of the AI read.
    QCoro::Task<PreciosRemoteDataSource::UsoDeIA> iaOVacia();
    QCoro::Task<std::optional<QString>> _guardando(std::function<QCoro::Task<void>()> escritura);

    PreciosRemoteDataSource& source_;
    std::vector<Precio> precios_;
    std::vector<TarifaMeta> tarifas_;
    std::vector<PrecioPersonalizado> personalizados_;
    std::vector<EmpresasPorTamano> empresas_;
    std::vector<TopeIA> topes_;
    std::vector<ConsumoIAEmpresa> consumo_;
};
