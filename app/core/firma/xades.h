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

// The invoice with an enveloped XAdES-BES signature inserted before its closing root tag.
QCoro::Task<QString> firmarFacturaXades(const FirmanteDelAparato& firmante, QString factura,
                                        const Clock& reloj);
