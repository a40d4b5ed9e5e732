#pragma once

// Signing an issued prescription or certificate, or a copy of the record, with the signature
// loaded into this device, and the block under an issued document that shows its signature.

#include "core/firma/firma_guardada.h"
#include "core/utils/json.h"
#include "domain/entities/receta_certificado.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class CandadoProvider;
class HistoriaRemoteDataSource;
class QSettings;

// A signing that reached the server, or the offline queue that uploads it later.
enum class FirmaHecha { subida, enCola };
// "FirmaHecha.subida" / "FirmaHecha.enCola"
QString textoDe(FirmaHecha hecha);

// The saved signature of the signed-in account (of `respaldo` when there is no own account,
// as in a support session). Never fails: none without an account, preferences or profile.
QCoro::Task<std::optional<FirmaGuardada>> firmaDeEsteAparato(
    HistoriaRemoteDataSource& historia, QSettings* preferencias,
    std::optional<QString> respaldo = std::nullopt);

// Makes sure the person at the device owns the signature before each signing: the system's
// check when the profile asks for it and the system has one, else the signing PIN, asked again
// after a wrong one. Problems are told in the message bar of `contexto`. False without a lock,
// when cancelled, and once `contexto` is gone (then without a message).
QCoro::Task<bool> confirmarQuienFirma(QWidget* contexto, CandadoProvider* candado,
                                      FirmaGuardada guardada, QString queSeFirma,
                                      bool paraCambiar = false);

// The steps an issued document's signing takes from its editor.
struct PasosDeFirma {
    // The signer's confirmation (confirmarQuienFirma for the document).
    std::function<QCoro::Task<bool>()> confirmar;
    // Shows the server's warnings; true signs anyway.
    std::function<QCoro::Task<bool>(QStringList avisos)> confirmarAvisos;
    // Signs the document's PDF.
    std::function<QCoro::Task<QByteArray>(const FirmanteDelAparato& firmante)> firmar;
    // The professional recorded on the document; empty when absent.
    QString quienEmitio;
    // The document as it reads in a sentence: "la receta N.º 000042".
    QString queSeFirma;
    // Uploads the signed bytes; the answer map (with "enCola" true when queued).
    std::function<QCoro::Task<Json>(QByteArray firmado, bool confirmar)> subir;
};

// The holder and the issuing entity of the saved signature's own certificate, as its signed
// copy's upload names them; empty when it does not read (the signing's checks then say why).
struct TitularDeLaFirma {
    QString titular;
    QString emisor;
};
TitularDeLaFirma titularDeLaFirma(const FirmaGuardada& guardada);

// Checks the certificate at `ahora` and its holder against the issuer, confirms, signs once and
// uploads, asking about the server's warnings when it wants them confirmed. None when declined;
// throws FirmaNoCargada (unusable certificate, holder mismatch) before anything is asked, and
// passes every other failure on.
QCoro::Task<std::optional<FirmaHecha>> firmarConLaDeEsteAparato(FirmaGuardada guardada,
                                                                PasosDeFirma pasos,
                                                                QDateTime ahora);
// How a document's signing here reads in the message bar, in its own words.
struct TextosDeFirmaAqui {
    // The issue: "Receta N.º 000042 emitida", with " sin conexión" when it waits to go up.
    QString emitido;
    // After the words: " y firmada".
    QString yFirmado;
    // A signing asked later: "Receta firmada".
    QString firmado;
    // After the words when a step was declined: ", sin firmar. Puedes firmarla después."
    QString sinFirmar;
    // After a signing that waits for the connection: " Se sube sola al volver la conexión."
    QString enCola;
};
// The message bar's text after a signing (`alEmitir`: right after the issue): declined (no
// `hecha`), signed and uploaded or queued, or failed with `fallo` (mensajeDeFirma's text).
QString mensajeTrasFirmar(const TextosDeFirmaAqui& textos, bool alEmitir,
                          const std::optional<FirmaHecha>& hecha,
                          const std::optional<QString>& fallo);
// Signs an issued document from its editor and says how it went in the editor's message bar;
// `alFirmar` (the editor's reload) runs before that once the signed copy went up or was queued.
QCoro::Task<void> firmarYContarlo(QWidget* editor, FirmaGuardada guardada, PasosDeFirma pasos,
                                  QDateTime ahora, TextosDeFirmaAqui textos, bool alEmitir,
                                  std::function<QCoro::Task<void>()> alFirmar);

// A signed copy of the record: the certificate checks, the confirmation and the signing, no
// holder check. None when declined.
QCoro::Task<std::optional<QByteArray>> firmarCopiaConLaDeEsteAparato(
    std::function<QCoro::Task<bool>()> confirmar, FirmaGuardada guardada,
    std::function<QCoro::Task<QByteArray>(const FirmanteDelAparato& firmante)> firmar,
    QDateTime ahora);

// The user text of a signing failure.
QString mensajeDeFirma(std::exception_ptr fallo);

// The signature block under an issued or annulled document.
enum class DocumentoFirmado { receta, certificado };

struct EstadoDeFirma {
    bool anulado = false;
    std::optional<QDateTime> anuladoAt{};
    std::optional<QString> motivo{};
    std::optional<HcRecetaFirma> firma{};
    // A draft has no signature to show: the block stays empty.
    bool borrador = false;

    static EstadoDeFirma de(const HcReceta& receta);
    static EstadoDeFirma de(const HcCertificado& certificado);
};

struct AccionesDeFirma {
    // Downloads the PDF: the signed copy when `firmada`, else the unsigned one.
    std::function<void(bool firmada)> alBajar;
    // Uploads a copy signed elsewhere (with FirmaEC when `electronica`, else a photo of the
    // paper); none: no upload buttons.
    std::function<void(bool electronica)> alSubir{};
    // None: no sign-here button.
    std::function<void()> alFirmarAqui{};
};

// A card: the annulment or the hint, the download, sign and upload buttons, and the signature
// with its warnings. Stateless: the editor makes a new one when the document changes.
class BloqueDeFirma : public QWidget {
    Q_OBJECT
public:
    BloqueDeFirma(DocumentoFirmado tipo, const EstadoDeFirma& estado, AccionesDeFirma acciones,
                  QWidget* parent = nullptr);

private:
    AccionesDeFirma acciones_;
};
