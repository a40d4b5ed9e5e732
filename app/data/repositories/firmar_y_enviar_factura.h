#pragma once

#include "core/firma/firma_guardada.h"
#include "domain/entities/facturacion.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class FacturacionRemoteDataSource;

// What the editor brings to signing an invoice: its two questions, which it asks as modal
// dialogs, and whether it is still open.
struct PreguntasAlFirmar {
    // The holder question (title kTituloDeTitular, this text); true signs anyway.
    std::function<QCoro::Task<bool>(QString texto)> titular;
    // The fingerprint or the signing PIN for "la factura"; true goes on. It shows its own
    // messages.
    std::function<QCoro::Task<bool>()> quienFirma;
    // Runs once both questions were answered, before the first request: the editor turns busy
    // and clears its error line.
    std::function<void()> alEmpezar = [] {
    };
    // False once the editor was closed: nothing more is asked, and late answers are dropped.
    std::function<bool()> abierto = [] {
        return true;
    };
    // The signer of the saved signature; the device's own unless a test gives another.
    std::function<std::unique_ptr<FirmanteDelAparato>(const FirmaGuardada&)> firmante =
        [](const FirmaGuardada& firma) {
            return std::make_unique<FirmanteDelAparato>(firma.firmante());
        };
};

// How signing and sending ended, for the editor to show.
struct FacturaFirmada {
    // The document to put into the form without its lines: the server's answer after sending,
    // or the document read again after a failure. None when nothing is to change.
    std::optional<FactComprobante> comprobante{};
    // The error line; none when there is nothing to say.
    std::optional<QString> error{};
    // The message bar's sentence after sending, in the error style when `avisoDeError`.
    std::optional<QString> aviso{};
    bool avisoDeError = false;
};

// Signs the saved invoice `id` on this device and hands it to the server for the tax
// authority. The certificate is checked first and the questions asked; then the server numbers
// the invoice, its XML is checked against the issuer's RUC and the buyer the save sent
// (`comprador`), signed, and sent. Nothing reaches the server before both questions were
// answered yes. Failures come back as the error line, never as an exception.
QCoro::Task<FacturaFirmada> firmarYEnviarFactura(FacturacionRemoteDataSource& datos,
                                                 const Clock& reloj, QString id,
                                                 FirmaGuardada firma,
                                                 std::optional<FactEmisor> emisor,
                                                 QString comprador, PreguntasAlFirmar preguntas);

// True when the invoice's XML was built for this issuer's RUC and this buyer: each
// infoTributaria/ruc and infoFactura/identificacionComprador under the root, present, says so.
bool esLaFacturaArmada(const QString& xml, const QString& ruc, const QString& comprador);
