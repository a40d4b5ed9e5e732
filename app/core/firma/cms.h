#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QCoro/QCoroTask>

class FirmanteDelAparato;

// The detached CMS SignedData (with signingCertificateV2) over a SHA-256 digest: the signer
// signs the signed attributes once; the result is the DER of the ContentInfo.
QCoro::Task<QByteArray> armarCms(const FirmanteDelAparato& firmante, QByteArray resumen);

// Attribute ::= SEQUENCE { type OBJECT IDENTIFIER, SET { value } }.
QByteArray _atributo(const QString& oid, QByteArrayView valor);
