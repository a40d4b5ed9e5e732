#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>

class Clock;
class FirmanteDelAparato;

// An invoice the signer refuses; its text is the message shown.
class FacturaNoFirmable : public std::runtime_error {
public:
    explicit FacturaNoFirmable(const QString& mensaje);

    QString mensaje() const { return QString::fromUtf8(what()); }
};

// The invoice with an enveloped XAdES-BES signature inserted before its closing root tag. The
// invoice is written back in Canonical XML (an already canonical one stays byte for byte).
QCoro::Task<QString> firmarFacturaXades(const FirmanteDelAparato& firmante, QString factura,
                                        const Clock& reloj);

// The signing time: the instant in Ecuador's time, always written with the offset "-05:00".
QString horaDeFirma(const QDateTime& instante);
// The text without an XML declaration at its very start; everything after it stays.
QString sinDeclaracion(const QString& texto);
// Text content as Canonical XML escapes it.
QString _escTexto(const QString& texto);
// A fragment of the signature in Canonical XML: the two namespace declarations it inherits
// from ds:Signature go right after its (prefixed) name.
QString _canonico(const QString& fragmento);
// Base64 of the SHA-256 digest of the text's UTF-8 bytes.
QString _resumen(const QString& texto);
