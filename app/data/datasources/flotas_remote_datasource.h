#pragma once

#include "domain/entities/flotas.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <vector>

class ApiClient;

// The fleet's cars, their routes and their link codes under "/api/admin/flotas". Holds nothing
// but the client. Reads are never kept in the offline copy; writes go at once and are never
// queued. Ids go into paths as one encoded segment. Failures arrive as ApiException; an answer
// that cannot be read throws ErrorDeFormato.
class FlotasRemoteDataSource {
public:
    static constexpr const char* kFlotas = "/api/admin/flotas";

    explicit FlotasRemoteDataSource(ApiClient& api) : api_(api) {}

    // Every car of the answer, unlinked ones included.
    QCoro::Task<std::vector<Carro>> carros();
    QCoro::Task<RutaDelDia> ruta(QString id, QDate dia);
    QCoro::Task<CodigoParaVincular> sacarCodigo(QString nombre);
    QCoro::Task<void> desvincular(QString id);

private:
    ApiClient& api_;
};
