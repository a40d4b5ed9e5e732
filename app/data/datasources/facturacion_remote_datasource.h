#pragma once

#include "core/utils/json.h"
#include "domain/entities/facturacion.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ApiClient;
class Clock;

// What the server answers to a saved document.
struct ComprobanteGuardado {
    QStringList avisos{};
    FactComprobante comprobante{};
};

// A numbered invoice and the unsigned XML to sign.
struct ComprobanteNumerado {
    FactComprobante comprobante{};
    QString xml{};
};

// The REST client of the practice's electronic invoicing. Every call goes straight to the
// server: no write is queued, and only the list of services is kept in (and answered from) the
// offline copy. Failures of the server or the connection are the client's ApiException; an
// answer that breaks a reading rule throws ErrorDeFormato. Ids go into paths as one encoded
// segment. Holds no state.
class FacturacionRemoteDataSource {
public:
    explicit FacturacionRemoteDataSource(ApiClient& api) : api_(api) {}

    // The client's clock: "today" for the editors' date pickers.
    Clock& reloj() const;
    // The client it goes through: the signing also reads the account's saved signature.
    ApiClient& api() const { return api_; }

    QCoro::Task<FactConfig> config();
    QCoro::Task<void> aceptarTerminos(QString version);
    // "profesional", "consultorio" or "ambos".
    QCoro::Task<void> elegirModo(QString modo);

    QCoro::Task<std::vector<FactComprobante>> comprobantes();
    QCoro::Task<FactComprobante> comprobante(QString id);
    // No id creates the document, an id updates it.
    QCoro::Task<ComprobanteGuardado> guardarComprobante(std::optional<QString> id, Json cuerpo);
    // The XML as the server would build it now, for viewing only.
    QCoro::Task<QString> xmlPrevio(QString id);
    QCoro::Task<ComprobanteNumerado> numerar(QString id);
    // Hands the signed XML over; the server sends it to the tax authority.
    QCoro::Task<FactComprobante> firmado(QString id, QString xml);
    QCoro::Task<FactComprobante> registrarNotaDeVenta(QString id, QString fecha, qint64 secuencial);
    QCoro::Task<void> descartar(QString id);
    // The new draft the server made from the document.
    QCoro::Task<FactComprobante> copiar(QString id);
    QCoro::Task<FactComprobante> reenviar(QString id);
    // None when the answer has no body.
    QCoro::Task<std::optional<QByteArray>> xmlAutorizado(QString id);
    // The printable representation (PDF).
    QCoro::Task<QByteArray> ride(QString id);

    QCoro::Task<FactEmisor> guardarEmisor(std::optional<QString> id, Json cuerpo);

    QCoro::Task<std::vector<FactServicio>> servicios();

private:
    ApiClient& api_;
};
