#pragma once

#include "core/firma/firma_del_aparato.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class CertificadoFirma;
class QSettings;

// The device-signature profile of one account, kept in the preferences under
// "firma.aparato." + the account id: the alias and the public certificates, never a key or a
// password.
class FirmaGuardada {
public:
    // What copiaCon changes; a field left empty keeps the current value.
    struct Cambios {
        std::optional<bool> automatica = std::nullopt;
        std::optional<QString> marcaDelPin = std::nullopt;
        std::optional<ProteccionDeFirma> proteccion = std::nullopt;
    };

    FirmaGuardada(QString alias, QList<QByteArray> cadena, bool enHardware, bool automatica,
                  ProteccionDeFirma proteccion, std::optional<QString> marcaDelPin = std::nullopt);

    // The account's profile; absent when there is none or it cannot be read whole (bad JSON, a
    // wrong type, invalid Base64, a first certificate that does not read). Never throws.
    static std::optional<FirmaGuardada> de(QSettings& preferencias, const QString& cuenta);
    // Replaces the account's profile with this one.
    void guardarPara(QSettings& preferencias, const QString& cuenta) const;
    static void olvidar(QSettings& preferencias, const QString& cuenta);

    // The mark of the PIN can be replaced this way but not cleared.
    FirmaGuardada copiaCon(const Cambios& cambios) const;

    CertificadoFirma certificado() const;
    // A signer over the application's messenger.
    FirmanteDelAparato firmante() const;

    bool operator==(const FirmaGuardada&) const = default;

    QString alias;
    // DER certificates, the signer's own first; never empty.
    QList<QByteArray> cadena;
    bool enHardware = false;
    // Documents are signed as soon as they are issued.
    bool automatica = true;
    ProteccionDeFirma proteccion = ProteccionDeFirma::pin;
    // The device PIN's mark when the signing PIN was chosen.
    std::optional<QString> marcaDelPin;

private:
    static QString clave_(const QString& cuenta);
};

// The checks every signing flow runs before it signs.

// Why the certificate cannot sign at all; absent when it can.
std::optional<QString> motivoParaNoCargar(const CertificadoFirma& certificado,
                                          const QDateTime& ahora);
// The instant's local day as "dd/MM/" and the year unpadded: "05/03/2026".
QString fechaDeFirma(const QDateTime& instante);
// Whole days until the certificate's end, truncated toward zero (23 hours left is 0).
int diasParaVencer(const CertificadoFirma& certificado, const QDateTime& ahora);
// At most two warnings: the expiry first, then a holder who is not the named person.
QStringList avisosDeLaFirma(const CertificadoFirma& certificado, const QDateTime& ahora,
                            const std::optional<QString>& nombre);
// Every word of the name (two at least) is one of the holder's, in any order.
bool coincideTitular(const QString& nombre, const QString& titular);
// The name's words folded to a to z, without joining words, titles and single letters.
QStringList _palabrasDeNombre(const QString& texto);
