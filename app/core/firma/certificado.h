#pragma once

#include "core/firma/der.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The two key usages the signing checks look at.
struct UsosDeLaLlave {
    bool firmaDigital = false;
    bool noRepudio = false;

    bool operator==(const UsosDeLaLlave&) const = default;
};

// One DER-encoded X.509 certificate as the signature code reads it: serial and issuer for the
// signatures, names for screens, validity and key usages for the checks, the RSA public key.
// Neither the certificate's signature nor its chain is verified here. Immutable; made only by
// `leer`.
class CertificadoFirma {
public:
    // Attribute short name ("CN", "O", ...) to its trimmed text.
    using Nombre = QHash<QString, QString>;

    // Throws DerNoValido on every structural fault; bytes after the certificate are kept.
    static CertificadoFirma leer(const QByteArray& bytes);

    // The bytes passed to `leer`, whole.
    const QByteArray& der() const { return der_; }
    // The serialNumber INTEGER's content as encoded (a leading 00 stays).
    const QByteArray& serie() const { return serie_; }
    // The issuer and subject Name elements whole.
    const QByteArray& emisorDer() const { return emisorDer_; }
    const QByteArray& sujetoDer() const { return sujetoDer_; }
    const Nombre& sujeto() const { return sujeto_; }
    const Nombre& emisor() const { return emisor_; }
    const QDateTime& desde() const { return desde_; }
    const QDateTime& hasta() const { return hasta_; }
    bool esRsa() const { return esRsa_; }
    // Absent when the certificate has no keyUsage extension.
    const std::optional<UsosDeLaLlave>& usos() const { return usos_; }
    const QString& emisorRfc4514() const { return emisorRfc4514_; }
    // RSA modulus and public exponent without leading zero bytes; absent unless `esRsa`.
    const std::optional<QByteArray>& modulo() const { return modulo_; }
    const std::optional<QByteArray>& exponente() const { return exponente_; }

    // The holder's name: the CN, else GN and SN, else "Sin nombre".
    QString titular() const;
    // The authority's name: the issuer's CN (even empty), else its O, else "Entidad sin nombre".
    QString entidad() const;
    // The holder's identity number as the authority wrote it (the subject's serialNumber).
    std::optional<QString> documento() const;
    // `serie` as an unsigned number in decimal.
    QString serieDecimal() const;
    // Issuer and subject are the same encoding (a self-issued certificate).
    bool hechoPorCualquiera() const;

private:
    CertificadoFirma() = default;

    QByteArray der_;
    QByteArray serie_;
    QByteArray emisorDer_;
    QByteArray sujetoDer_;
    Nombre sujeto_;
    Nombre emisor_;
    QDateTime desde_;
    QDateTime hasta_;
    bool esRsa_ = false;
    std::optional<UsosDeLaLlave> usos_;
    QString emisorRfc4514_;
    std::optional<QByteArray> modulo_;
    std::optional<QByteArray> exponente_;
};
