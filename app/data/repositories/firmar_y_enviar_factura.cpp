/*
 * Signs an invoice on the device and sends it, in one coroutine with a fixed order: certificate
 * check, holder question, confirmation, numbering, comparison of the XML, signing, sending. A stop
 * before numbering makes no server request. A failure after that point becomes an error text, and
 * the document is read again because the server may already have changed it. The editor may close
 * during a wait, so preguntas.abierto is asked again before a question or a result is given to it.
 */
#include "data/repositories/firmar_y_enviar_factura.h"

#include "core/errors/api_exception.h"
#include "core/firma/certificado.h"
#include "core/firma/xades.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/borrador_de_factura.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <exception>
#include <utility>

namespace {

const QString kOtraFactura =
    QStringLiteral("El servidor armó una factura distinta de esta: no se firmó.");

// Carries no text of its own: its handler in firmarYEnviarFactura puts kOtraFactura in the error
// line.
class FacturaDistinta : public std::exception {};

}  // namespace

bool esLaFacturaArmada(const QString& xml, const QString& ruc, const QString& comprador) {
    QXmlStreamReader lector(xml);
    // Holds the names of the open elements, root first, so that an element is recognised by its
    // place and not by its name alone.
    QStringList camino;
    int rucs = 0;
    int compradores = 0;
    while (!lector.atEnd()) {
        const QXmlStreamReader::TokenType token = lector.readNext();
        if (token == QXmlStreamReader::EndElement) {
            camino.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        camino.append(lector.name().toString());
        // The root's name is dropped: with factura, infoTributaria and ruc open, this gives
        // "infoTributaria/ruc". A ruc under another parent does not match.
        const QString donde = camino.mid(1).join(u'/');
        if (donde == QLatin1String("infoTributaria/ruc")) {
            ++rucs;
            if (lector.readElementText() != ruc) {
                return false;
            }
            // readElementText has already consumed the end tag, so the EndElement branch will not
            // see it. Without this removal the path would keep an extra name and later elements
            // would not match.
            camino.removeLast();
        } else if (donde == QLatin1String("infoFactura/identificacionComprador")) {
            ++compradores;
            if (lector.readElementText() != comprador) {
                return false;
            }
            camino.removeLast();
        }
    }
    // Finding nothing is not a match: malformed XML, or XML lacking either element, gives false.
    return !lector.hasError() && rucs > 0 && compradores > 0;
}

QCoro::Task<FacturaFirmada> firmarYEnviarFactura(FacturacionRemoteDataSource& datos,
                                                 const Clock& reloj, QString id,
                                                 FirmaGuardada firma,
                                                 std::optional<FactEmisor> emisor,
                                                 QString comprador, PreguntasAlFirmar preguntas) {
    FacturaFirmada resultado;
    const CertificadoFirma certificado = firma.certificado();
    const QDateTime ahora = reloj.ahora().toLocalTime();
    // An unusable certificate ends here, before the user is asked anything.
    if (std::optional<QString> motivo = motivoParaNoCargar(certificado, ahora)) {
        resultado.error = std::move(motivo);
        co_return resultado;
    }
    // Without an issuer there is no RUC to compare the holder with, so the question is skipped;
    // the check after numbering then refuses to sign.
    if (emisor) {
        const std::optional<QString> pregunta =
            preguntaDeTitular(emisor->ruc, certificado.titular(), certificado.documento());
        if (pregunta) {
            QCoro::Task<bool> respuesta = preguntas.titular(*pregunta);
            const bool firmarIgual = co_await std::move(respuesta);
            if (!firmarIgual) {
                co_return resultado;
            }
        }
    }
    // The editor may have closed during the holder question, and the second dialog must not open
    // then.
    if (!preguntas.abierto()) {
        co_return resultado;
    }
    {
        QCoro::Task<bool> respuesta = preguntas.quienFirma();
        const bool confirmado = co_await std::move(respuesta);
        if (!confirmado) {
            co_return resultado;
        }
    }
    preguntas.alEmpezar();

    // The handlers only note a text here, because co_await may not appear inside a catch block;
    // the second read of the document has to wait until after them.
    std::optional<QString> error;
    try {
        const ComprobanteNumerado numerado = co_await datos.numerar(id);
        // Only the invoice this form describes is signed: the signature vouches for it.
        if (!emisor || !esLaFacturaArmada(numerado.xml, emisor->ruc, comprador)) {
            throw FacturaDistinta();
        }
        const std::unique_ptr<FirmanteDelAparato> firmante = preguntas.firmante(firma);
        const QString firmado = co_await firmarFacturaXades(*firmante, numerado.xml, reloj);
        const FactComprobante enviado = co_await datos.firmado(id, firmado);
        // The invoice has been sent by now whether or not the editor is open; closing it only
        // drops the result.
        if (!preguntas.abierto()) {
            co_return FacturaFirmada{};
        }
        resultado.comprobante = enviado;
        resultado.aviso = textoDelSri(enviado);
        // A document that was not authorised is still a completed sending, so it is reported
        // through the notice and leaves the error line empty.
        resultado.avisoDeError = enviado.estado == QLatin1String("no_autorizado");
        co_return resultado;
    } catch (const FacturaDistinta&) {
        error = kOtraFactura;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const FacturaNoFirmable& e) {
        error = e.mensaje();
    } catch (const FirmaNoCargada& e) {
        error = e.mensaje();
    } catch (const std::exception& e) {
        // This handler must stay last: FacturaDistinta derives from std::exception and would
        // otherwise lose its own text. The detail goes to the log, and the user gets a general
        // sentence.
        qCWarning(lcUi) << "La factura no se firmó:" << e.what();
        error = QStringLiteral("No se pudo firmar la factura.");
    }
    if (!preguntas.abierto()) {
        co_return FacturaFirmada{};
    }
    resultado.error = error;
    // The header as the server keeps it now (numbered, perhaps signed); a failure changes
    // nothing more.
    try {
        const FactComprobante releido = co_await datos.comprobante(id);
        resultado.comprobante = releido;
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se releyó la factura:" << e.message();
    } catch (const std::exception& e) {
        qCInfo(lcNetwork) << "No se releyó la factura:" << e.what();
    }
    if (!preguntas.abierto()) {
        co_return FacturaFirmada{};
    }
    co_return resultado;
}
