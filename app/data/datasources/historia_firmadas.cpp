// The PDFs of prescriptions and certificates, signing them here, uploading their signed copies,
// and the prescriber's own data.
#include "data/datasources/historia_remote_datasource.h"

#include "core/firma/firma_del_aparato.h"
#include "core/firma/pdf_incremental.h"
#include "core/firma/sello.h"
#include "core/network/api_client.h"
#include "core/utils/clock.h"
#include "core/pdf/certificado_pdf.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/receta_pdf.h"

#include <utility>

namespace {

// Serves both as the content type of the upload and as the mime value in the saved signature.
const QString kPdf = QStringLiteral("application/pdf");

// An upload's answer: the members of its "data", and whether it waits in the queue.
Json resultadoDeSubida(const HistoriaRemoteDataSource::Escrito& escrito) {
    // Anything other than an object is replaced by {}, so that enCola can be set on it and the
    // caller gets an object either way.
    Json resultado = escrito.data.is_object() ? escrito.data : Json::object();
    resultado["enCola"] = escrito.enCola;
    return resultado;
}

// Reads a stored file and keeps only its bytes; nullopt means that there is none. clave is taken
// by value because callers pass a temporary that would be gone when the coroutine resumes, while
// api is a reference and must outlive the task.
QCoro::Task<std::optional<QByteArray>> bytesGuardados(ApiClient& api, QString clave) {
    const std::optional<ArchivoGuardado> archivo = co_await api.leerArchivoGuardado(clave);
    if (!archivo) {
        co_return std::nullopt;
    }
    co_return archivo->datos;
}

}  // namespace

// Holds everything in which prescriptions and certificates differ, so that one set of methods can
// serve both. Those methods are coroutines that take it by reference, so an instance must outlive
// every suspended call.
struct HistoriaRemoteDataSource::Gemelo {
    // The path segment of the documents: "recetas" or "certificados".
    QString coleccion;
    // Stored files: the copy issued on this device and the copy signed on it.
    QString copia;
    // Prefix of the stored signed copy, completed with the id. subirFirmadaAqui writes under it
    // and firmadaGuardada reads from it.
    QString firmada;
    // The member of a saved copy that tells it was annulled.
    const char* anulacion;
    // "esta receta" / "este certificado".
    QString nombre;
    // Shown when pdfDe has neither the server, nor a usable copy, nor enough saved data to draw
    // the document.
    QString sinCopia;
    // The word passed to avisarVistaSinConexion when the document is opened from local data.
    QString accion;
    // Has two uses: the stamp passed to firmarPdf, and the test by which reconstruido picks the
    // drawing function.
    SelloVisible sello;
    // Description of the queued change when the signature was made here.
    QString firmadaAqui;
    // Description of the queued change when a photo of a handwritten signature is uploaded.
    QString aMano;

    // The document's path without "/pdf". It is both the base of the PDF request and the path
    // under which the saved document is looked up.
    QString documento(const QString& id) const { return ruta({coleccion, id}); }
    // The key is derived from that same path, so the signature patches reach the saved document
    // that guardada reads.
    QString clave(const QString& id) const { return ApiClient::claveDe(documento(id)); }
};

// The static instance is built on the first call and lives until the program ends, which makes the
// returned reference valid across every co_await.
const HistoriaRemoteDataSource::Gemelo& HistoriaRemoteDataSource::deReceta() {
    static const Gemelo gemelo{
        .coleccion = QStringLiteral("recetas"),
        .copia = QStringLiteral("receta/"),
        .firmada = QStringLiteral("receta-firmada/"),
        .anulacion = "anulada",
        .nombre = QStringLiteral("esta receta"),
        .sinCopia = QStringLiteral("Sin conexión, y esta receta no está guardada en este aparato. "
                                   "Se podrá bajar al volver la conexión."),
        .accion = QStringLiteral("receta"),
        .sello = SelloVisible::receta,
        .firmadaAqui = QStringLiteral("Receta firmada con la firma electrónica de este aparato"),
        .aMano = QStringLiteral("Foto de una receta firmada a mano"),
    };
    return gemelo;
}

// The member is "anulado" here and "anulada" in a prescription. The file prefixes differ too, so a
// prescription and a certificate with the same id do not share a stored copy: "receta/7" and
// "certificado/7".
const HistoriaRemoteDataSource::Gemelo& HistoriaRemoteDataSource::deCertificado() {
    static const Gemelo gemelo{
        .coleccion = QStringLiteral("certificados"),
        .copia = QStringLiteral("certificado/"),
        .firmada = QStringLiteral("certificado-firmado/"),
        .anulacion = "anulado",
        .nombre = QStringLiteral("este certificado"),
        .sinCopia = QStringLiteral("Sin conexión, y este certificado no está guardado en este "
                                   "aparato. Se podrá bajar al volver la conexión."),
        .accion = QStringLiteral("certificado"),
        .sello = SelloVisible::certificado,
        .firmadaAqui =
            QStringLiteral("Certificado firmado con la firma electrónica de este aparato"),
        .aMano = QStringLiteral("Foto de un certificado firmado a mano"),
    };
    return gemelo;
}

// Finds only what was signed on this device, because subirFirmadaAqui is what stores files under
// this prefix.
QCoro::Task<std::optional<QByteArray>> HistoriaRemoteDataSource::firmadaGuardada(
    const Gemelo& gemelo, QString id) {
    return bytesGuardados(api_, gemelo.firmada + id);
}

QCoro::Task<QByteArray> HistoriaRemoteDataSource::pdfReceta(QString id, bool firmada) {
    return pdfDe(deReceta(), std::move(id), firmada);
}

QCoro::Task<QByteArray> HistoriaRemoteDataSource::pdfCertificado(QString id, bool firmada) {
    return pdfDe(deCertificado(), std::move(id), firmada);
}

// Tries the server first and falls back on what the device holds. The signed version has a single
// fallback, the copy signed here. The unsigned one can come from the issued copy or be drawn again
// from the saved document.
QCoro::Task<QByteArray> HistoriaRemoteDataSource::pdfDe(const Gemelo& gemelo, QString id,
                                                        bool firmada) {
    QString path = gemelo.documento(id) + QStringLiteral("/pdf");
    if (firmada) {
        path += QStringLiteral("?version=firmada");
    }
    const BytesDelServidor delServidor = co_await bytesDelServidor(path);
    if (delServidor.bytes) {
        co_return *delServidor.bytes;
    }
    // A signed PDF cannot be drawn again, since its signature covers the exact bytes. Without a
    // local copy the server's own failure is thrown, which relies on bytesDelServidor setting
    // fallo whenever bytes is empty.
    if (firmada) {
        const std::optional<QByteArray> firmadaAqui = co_await firmadaGuardada(gemelo, id);
        if (!firmadaAqui) {
            throw *delServidor.fallo;
        }
        co_return *firmadaAqui;
    }
    const QString documento = gemelo.documento(id);
    const std::optional<Json> salvada = co_await guardada(documento);
    const QString clave = gemelo.copia + id;
    const std::optional<QByteArray> copia = co_await bytesGuardados(api_, clave);
    // Without a saved document this is null and so no object, and the stored copy is then used as
    // it is.
    const Json anulacion = salvada ? miembro(*salvada, gemelo.anulacion) : Json();
    QByteArray bytes;
    // A copy annulled since it was issued here is drawn again, with the annul stamp.
    if (copia && !anulacion.is_object()) {
        bytes = *copia;
    } else if (salvada && !miembro(*salvada, "numero").is_null()) {
        // A number is required before drawing. An annulled copy whose saved document has numero 12
        // is drawn again, while one with a null numero ends in the exception below.
        bytes = co_await reconstruido(gemelo, *salvada);
    } else {
        throw ApiException(gemelo.sinCopia, std::nullopt, ApiErrorType::network);
    }
    // Reached once the bytes are ready, so a failed attempt is not reported. The server's PDF and
    // the signed copy return earlier and do not pass here. Without a pacienteId there is no
    // patient to report on, and the PDF is still returned.
    if (salvada && miembro(*salvada, "pacienteId").is_string()) {
        const QString pacienteId = textoDe(*salvada, "pacienteId");
        co_await avisarVistaSinConexion(pacienteId, gemelo.accion);
    }
    co_return bytes;
}

// Draws the PDF from the saved document with the fonts of the app. The document is taken by value,
// so it stays alive while the drawing is suspended.
QCoro::Task<QByteArray> HistoriaRemoteDataSource::reconstruido(const Gemelo& gemelo,
                                                               Json guardada) {
    const FuentesDelPdf& fuentes = fuentesDelPdf();
    const Json anulacion = miembro(guardada, gemelo.anulacion);
    // Only an object counts as an annulment. A null or absent member gives no stamp.
    const std::optional<Json> sello =
        anulacion.is_object() ? std::optional<Json>(anulacion) : std::nullopt;
    const QDateTime ahora = api_.reloj().ahora();
    // Carries the message out of the handler, so the ApiException is thrown after the catch block
    // has ended.
    std::optional<QString> noSePudo;
    QByteArray bytes;
    try {
        if (gemelo.sello == SelloVisible::receta) {
            Json datos = guardada;
            // The saved document has the issue date as emitidaAt, and the drawing function gets it
            // as emitida. The change is made on a copy.
            datos["emitida"] = miembro(guardada, "emitidaAt");
            bytes = co_await armarRecetaPdf(datos, fuentes.negrita, fuentes.regular, ahora, sello,
                                            true);
        } else {
            const Json datos = datosDeLaVista(guardada);
            bytes = co_await armarCertificadoPdf(datos, fuentes.negrita, fuentes.regular, ahora,
                                                 sello, true);
        }
    } catch (const CaracterNoRepresentable& e) {
        noSePudo = e.mensaje();
    }
    if (noSePudo) {
        // Carries 409 and not the network type, so a caller can tell a character that cannot be
        // drawn from a lost connection.
        throw ApiException(*noSePudo, 409, ApiErrorType::unknown);
    }
    co_return bytes;
}

// Chooses the bytes to sign, in this order: a copy issued here that the server does not have yet,
// the server's PDF, and last the local copy. Unlike pdfDe it never draws the document again.
QCoro::Task<QByteArray> HistoriaRemoteDataSource::originalParaFirmar(const Gemelo& gemelo,
                                                                     QString id) {
    const QString documento = gemelo.documento(id);
    const std::optional<Json> salvada = co_await guardada(documento);
    const QString clave = gemelo.copia + id;
    const std::optional<QByteArray> copia = co_await bytesGuardados(api_, clave);
    // Issued here and not yet replaced by the server's copy: the server has no PDF of it.
    if (copia && salvada && lectura_clinica::siEsTrue(*salvada, "sinSubir")) {
        co_return *copia;
    }
    const QString path = documento + QStringLiteral("/pdf");
    const BytesDelServidor delServidor = co_await bytesDelServidor(path);
    if (delServidor.bytes) {
        co_return *delServidor.bytes;
    }
    // With no server and no copy there is nothing to sign. The error has the network type, because
    // trying again with a connection can succeed.
    if (!copia) {
        throw ApiException(QStringLiteral("Sin conexión, y el PDF de ") + gemelo.nombre +
                               QStringLiteral(" no está en este aparato. Se podrá firmar al "
                                              "volver la conexión."),
                           std::nullopt, ApiErrorType::network);
    }
    co_return *copia;
}

// Signs and returns the bytes without storing or sending them; that is the job of
// subirRecetaFirmadaAqui. firmante is a reference used after the first co_await, so it must live
// until the task ends.
QCoro::Task<QByteArray> HistoriaRemoteDataSource::firmarRecetaAqui(
    QString id, const FirmanteDelAparato& firmante, QString numero) {
    const QByteArray original = co_await originalParaFirmar(deReceta(), id);
    const QString razon = QStringLiteral("Receta médica N.º ") + numero;
    QByteArray firmado =
        co_await firmarPdf(original, firmante, razon, deReceta().sello, api_.reloj());
    co_return firmado;
}

// Works like the prescription's method, except that the caller writes the whole reason and not
// just a number.
QCoro::Task<QByteArray> HistoriaRemoteDataSource::firmarCertificadoAqui(
    QString id, const FirmanteDelAparato& firmante, QString razon) {
    const QByteArray original = co_await originalParaFirmar(deCertificado(), id);
    QByteArray firmado =
        co_await firmarPdf(original, firmante, razon, deCertificado().sello, api_.reloj());
    co_return firmado;
}

// Upload of a prescription signed on this device; the caller gives the signer's and the issuer's
// names for the saved signature.
QCoro::Task<Json> HistoriaRemoteDataSource::subirRecetaFirmadaAqui(QString id, bool confirmar,
                                                                   QString emisor, QByteArray pdf,
                                                                   QString titular) {
    return subirFirmadaAqui(deReceta(), std::move(id), confirmar, std::move(emisor), std::move(pdf),
                            std::move(titular));
}

QCoro::Task<Json> HistoriaRemoteDataSource::subirCertificadoFirmadoAqui(QString id, bool confirmar,
                                                                        QString emisor,
                                                                        QByteArray pdf,
                                                                        QString titular) {
    return subirFirmadaAqui(deCertificado(), std::move(id), confirmar, std::move(emisor),
                            std::move(pdf), std::move(titular));
}

// Sends the PDF signed here, marks the saved document as signed, and keeps the signed bytes. The
// write goes through escribirArchivo with a CambioSinConexion, so it can wait in the queue, and
// the result tells so in enCola.
QCoro::Task<Json> HistoriaRemoteDataSource::subirFirmadaAqui(const Gemelo& gemelo, QString id,
                                                             bool confirmar, QString emisor,
                                                             QByteArray pdf, QString titular) {
    // Read once, so subidaAt and firmadaEl hold exactly the same moment.
    const std::string at = utf8(ahora());
    QString path = ruta({gemelo.coleccion, id, u"firmada"}) + QStringLiteral("?modo=electronica");
    if (confirmar) {
        path += QStringLiteral("&confirmar=1");
    }
    // The signature as the saved document will show it until it is refreshed. avisos starts empty,
    // as no answer has brought warnings yet.
    const Json firma = {{"modo", "electronica"},    {"subidaAt", at},         {"mime", utf8(kPdf)},
                        {"titular", utf8(titular)}, {"emisor", utf8(emisor)}, {"firmadaEl", at},
                        {"avisos", Json::array()}};
    const QString clave = gemelo.clave(id);
    CambioSinConexion cambio(
        gemelo.firmadaAqui,
        {.parches = {ParcheGuardado{
             clave, QStringLiteral("datos.campos"), {{"campos", {{"firma", firma}}}}}},
         .refrescar = {clave}});
    // pdf is passed without std::move because the same bytes are stored just below.
    const Escrito escrito = co_await escribirArchivo(pdf, std::move(cambio), path, kPdf);
    // So that the signed version opens without a server too.
    const QString firmada = gemelo.firmada + id;
    // Runs after the upload call, so an exception there leaves no signed copy behind. A queued
    // upload does store it.
    co_await guardarCopia(firmada, pdf, std::nullopt, kPdf);
    co_return resultadoDeSubida(escrito);
}

QCoro::Task<Json> HistoriaRemoteDataSource::subirRecetaFirmada(QString id, QByteArray bytes,
                                                               bool electronica, QString tipo,
                                                               bool confirmar) {
    return subirFirmada(deReceta(), std::move(id), std::move(bytes), electronica, std::move(tipo),
                        confirmar);
}

QCoro::Task<Json> HistoriaRemoteDataSource::subirCertificadoFirmado(QString id, QByteArray bytes,
                                                                    bool electronica, QString tipo,
                                                                    bool confirmar) {
    return subirFirmada(deCertificado(), std::move(id), std::move(bytes), electronica,
                        std::move(tipo), confirmar);
}

// Handles two kinds of signed file. An electronic one goes straight to the server and fails if
// that fails. A photo of a handwritten signature is written through escribirArchivo and may wait
// in the queue.
QCoro::Task<Json> HistoriaRemoteDataSource::subirFirmada(const Gemelo& gemelo, QString id,
                                                         QByteArray bytes, bool electronica,
                                                         QString tipo, bool confirmar) {
    const QString firmada = ruta({gemelo.coleccion, id, u"firmada"});
    if (electronica) {
        // Signed elsewhere: only the server can check that signature, so it is never queued.
        QString path = firmada + QStringLiteral("?modo=electronica");
        if (confirmar) {
            path += QStringLiteral("&confirmar=1");
        }
        const Json respuesta = co_await api_.postBytes(path, bytes, tipo);
        const Json datos = data(respuesta);
        // This result is the server's own data without an added enCola, because nothing was
        // queued.
        co_return datos.is_object() ? datos : Json::object();
    }
    // A handwritten signature has no titular, emisor or firmadaEl, so only the mode, upload time,
    // type and empty warnings are saved.
    const Json firma = {{"modo", "manuscrita"},
                        {"subidaAt", utf8(ahora())},
                        {"mime", utf8(tipo)},
                        {"avisos", Json::array()}};
    const QString clave = gemelo.clave(id);
    CambioSinConexion cambio(
        gemelo.aMano,
        {.parches = {ParcheGuardado{
             clave, QStringLiteral("datos.campos"), {{"campos", {{"firma", firma}}}}}},
         .refrescar = {clave}});
    // confirmar plays no part here; it is added to the path only for the electronic mode.
    const QString path = firmada + QStringLiteral("?modo=manuscrita");
    const QByteArray copia = bytes;
    const Escrito escrito = co_await escribirArchivo(copia, std::move(cambio), path, tipo);
    co_return resultadoDeSubida(escrito);
}

// An answer without an object is read as {}, so fromJson gets an object in either case.
QCoro::Task<MisDatosReceta> HistoriaRemoteDataSource::misDatosDeReceta() {
    const QString path = ruta({u"mis-datos-de-receta"});
    const Json respuesta = co_await api_.get(path);
    const Json datos = data(respuesta);
    co_return MisDatosReceta::fromJson(datos.is_object() ? datos : Json::object());
}

// All three members are sent on every save, even when their optional is empty, so the caller must
// pass the values to keep as well as the changed ones. It calls api_.put directly, with no local
// patch, and a failure reaches the caller.
QCoro::Task<void> HistoriaRemoteDataSource::guardarMisDatosDeReceta(
    std::optional<QString> contactoReceta, std::optional<QString> profesion,
    std::optional<QString> registroAcess) {
    const Json cuerpo = {{"profesion", aJson(profesion)},
                         {"registroAcess", aJson(registroAcess)},
                         {"contactoReceta", aJson(contactoReceta)}};
    const QString path = ruta({u"mis-datos-de-receta"});
    const Json respuesta = co_await api_.put(path, cuerpo);
    Q_UNUSED(respuesta);
}

// Hands over the task of idPropio as it is, without a coroutine of its own.
QCoro::Task<std::optional<QString>> HistoriaRemoteDataSource::cuentaPropia() {
    return api_.idPropio();
}
