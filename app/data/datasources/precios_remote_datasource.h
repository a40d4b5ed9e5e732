#pragma once

#include "domain/entities/precios.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;

// The platform's price list under "/api/admin/precios". Reads are kept in the offline copy;
// writes go at once and are never queued. Keys, categories and sizes go into the path as one
// encoded segment each. Failures arrive as ApiException; answers of another shape give empty
// lists.
class PreciosRemoteDataSource {
public:
    explicit PreciosRemoteDataSource(ApiClient& api) : api_(api) {}

    struct Lista {
        std::vector<Precio> precios{};
        std::vector<TarifaMeta> tarifas{};
    };
    struct Personalizados {
        std::vector<EmpresasPorTamano> empresas{};
        std::vector<PrecioPersonalizado> precios{};
    };
    struct UsoDeIA {
        std::vector<ConsumoIAEmpresa> empresas{};
        std::vector<TopeIA> topes{};
    };

    QCoro::Task<Lista> cargar();
    QCoro::Task<Personalizados> personalizados();
    QCoro::Task<UsoDeIA> ia();

    QCoro::Task<void> guardarPrecio(QString key, qint64 cents);
    QCoro::Task<void> guardarTarifa(QString category, qint64 micros);
    // None sends null: the item goes back to its normal price for that size.
    QCoro::Task<void> guardarPersonalizado(std::optional<qint64> cents, QString key,
                                           QString tamano);
    // None sends null: the size has no cap.
    QCoro::Task<void> guardarTopeIA(QString tamano, std::optional<qint64> micros);

private:
    QCoro::Task<Json> datosDe(QString ruta);
    QCoro::Task<void> poner(QString ruta, Json cuerpo);

    ApiClient& api_;
};
