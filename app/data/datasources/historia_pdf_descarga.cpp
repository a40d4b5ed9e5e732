// The clinical record's PDF: fetched from the link the server prepares, or built on this device
// from the stored file; and the notice that clinical material was seen without the server.
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/utils/clock.h"
#include "core/network/recepcion.h"
#include "core/pdf/historia_pdf.h"
#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/utils/registro.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QString kNoSeDescargo = QStringLiteral("No se pudo descargar el PDF. Prueba otra vez.");
const QString kNombrePorDefecto = QStringLiteral("historia-clinica.pdf");
// The most a download reads; past it the answer is refused.
constexpr qint64 kLimiteDelPdf = 256 * 1024 * 1024;

// The record's faces, made once from the document fonts.
struct CarasDelPdf {
    std::shared_ptr<const FuenteTrueType> negrita;
    std::shared_ptr<const FuenteTrueType> regular;
};

// The faces are built on the first call and kept until the program ends, so pdfSinConexion() can
// hold the reference across its waits. If the build throws, the static stays unset and the next
// call tries again.
const CarasDelPdf& carasDelPdf() {
    static const CarasDelPdf caras = [] {
        const HistoriaRemoteDataSource::FuentesDelPdf& fuentes =
            HistoriaRemoteDataSource::fuentesDelPdf();
        try {
            return CarasDelPdf{.negrita = FuenteTrueType::desdeBytes(fuentes.negrita),
                               .regular = FuenteTrueType::desdeBytes(fuentes.regular)};
        } catch (const std::invalid_argument& e) {
            throw ApiException::unexpected(QString::fromUtf8(e.what()));
        }
    }();
    return caras;
}

// Three actions have their own wording; whatever else comes in, "pdf" from pdfSinConexion()
// included, is described as the PDF of a record. A new action therefore needs its own case here.
QString descripcionDelAviso(const QString& accion) {
    if (accion == u"documento") {
        return QStringLiteral("Aviso de que se abrió sin conexión un documento de una historia");
    }
    if (accion == u"receta") {
        return QStringLiteral("Aviso de que se sacó sin conexión el PDF de una receta");
    }
    if (accion == u"certificado") {
        return QStringLiteral("Aviso de que se sacó sin conexión el PDF de un certificado");
    }
    return QStringLiteral("Aviso de que se sacó sin conexión el PDF de una historia");
}

// The general failure, for when the answer has no words of its own to show. The status is kept if
// there was one.
ApiException noSeDescargo(std::optional<int> status = std::nullopt) {
    return ApiException(kNoSeDescargo, status, ApiErrorType::unknown);
}

// The name the answer gives in "content-disposition", without any folder part, so it can only
// name a file where the user saves it.
QString nombreDelAdjunto(const QByteArray& cabecera) {
    // Only a quoted name is recognised: a missing header or an unquoted name leads to the default.
    static const QRegularExpression entreComillas(QStringLiteral("filename=\"([^\"]+)\""));
    const QRegularExpressionMatch encontrado = entreComillas.match(QString::fromUtf8(cabecera));
    if (!encontrado.hasMatch()) {
        return kNombrePorDefecto;
    }
    static const QRegularExpression separadores(QStringLiteral("[/\\\\]"));
    // Both kinds of slash separate folders, so "docs\2/rx.pdf" gives "rx.pdf". A name that ends in
    // a slash leaves an empty last part, which takes the default like "." and "..".
    const QString base = encontrado.captured(1).split(separadores).constLast().trimmed();
    if (base.isEmpty() || base == u"." || base == u"..") {
        return kNombrePorDefecto;
    }
    return base;
}

// Why a download failed, in the words of its answer when it gave any.
ApiException falloDeLaDescarga(const FinDeRespuesta& fin) {
    if (fin.cuerpo.isEmpty()) {
        return noSeDescargo(fin.status);
    }
    // The raw text of the body is the message unless the body is a JSON object with a string
    // "message": {"message": "No existe"} gives "No existe".
    QString mensaje = QString::fromUtf8(fin.cuerpo);
    if (const std::optional<Json> json = parsear(fin.cuerpo);
        json && json->is_object() && miembro(*json, "message").is_string()) {
        mensaje = textoDe(*json, "message");
    }
    return ApiException(mensaje, fin.status, ApiErrorType::unknown);
}

// A plain GET of its own: none of the panel's settings, token or headers go with it.
QCoro::Task<HistoriaRemoteDataSource::PdfDeHistoria> bajarEnlace(QUrl enlace) {
    QNetworkAccessManager red;
    // A redirect to another origin fails, so the origin checked in enlaceDe() holds for the whole
    // download.
    red.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    red.setTransferTimeout(0);  // recibir() keeps the time
    const QNetworkRequest peticion(enlace);
    QNetworkReply* reply = red.get(peticion);
    TiemposDeRed tiempos;
    tiempos.recepcion = std::chrono::seconds(60);
    QByteArray nombre;
    // The header is copied as soon as it arrives, because the reply is not read again after
    // recibir(). The lambda writes into a local of this coroutine, with the reply as context.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &nombre] {
        nombre = reply->rawHeader(QByteArrayLiteral("content-disposition"));
    });
    const QPointer<Cancelacion> sinCancelar;
    const RespuestaRecibida recibida = co_await recibir(reply, tiempos, sinCancelar, kLimiteDelPdf);
    const FinDeRespuesta& fin = recibida.fin;
    const bool exito = fin.status && *fin.status >= 200 && *fin.status < 300;
    if (!exito) {
        // With no status there was no answer to quote, so the general message is used; with one,
        // the body speaks first.
        throw fin.status ? falloDeLaDescarga(fin) : noSeDescargo();
    }
    // A success that broke off on the way (or grew too large) brought nothing usable.
    if (fin.error != QNetworkReply::NoError || recibida.demasiadoGrande) {
        throw noSeDescargo();
    }
    // A server that answers with its start page instead of the document gives no PDF.
    if (!fin.cuerpo.startsWith(QByteArrayLiteral("%PDF-"))) {
        throw noSeDescargo();
    }
    co_return HistoriaRemoteDataSource::PdfDeHistoria{.bytes = fin.cuerpo,
                                                      .nombre = nombreDelAdjunto(nombre)};
}

}  // namespace

// Asks the server to prepare the PDF and gives the path it answers with. The optional fields are
// sent only when they are set. An answer without an object in "data" gives an empty string, which
// enlaceDe() then refuses.
QCoro::Task<QString> HistoriaRemoteDataSource::urlDelEnlace(QString pacienteId,
                                                            std::optional<QString> consultaId,
                                                            bool paraFirmar) {
    Json cuerpo = Json::object();
    if (consultaId) {
        cuerpo["consultaId"] = utf8(*consultaId);
    }
    if (paraFirmar) {
        cuerpo["paraFirmar"] = true;
    }
    const QString path = ruta({u"pacientes", pacienteId, u"pdf"});
    ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, std::move(opciones));
    const Json datos = data(respuesta);
    co_return datos.is_object() ? comoTexto(datos, "url") : QString();
}

// The server's address, trailing "/" dropped, followed by the path it gave. What leaves the
// server's own origin is refused, and so is an empty path: it would name the panel's own page.
QString HistoriaRemoteDataSource::enlaceDe(const QString& url) const {
    if (url.isEmpty()) {
        throw noSeDescargo();
    }
    static const QRegularExpression barrasAlFinal(QStringLiteral("/+$"));
    const QUrl& base = api_.baseUrl();
    QString servidor = base.toString();
    servidor.remove(barrasAlFinal);
    // The two texts are joined before parsing, so the path could change the host: one that begins
    // with "@" would turn the server's name into user info and what follows into the host. That is
    // why the parsed result is compared part by part with the base address, and user info is
    // refused.
    const QUrl enlace(servidor + url);
    if (!enlace.isValid() || enlace.scheme() != base.scheme() || enlace.host() != base.host() ||
        enlace.port() != base.port() || !enlace.userInfo().isEmpty()) {
        qCWarning(lcNetwork) << "se rechazó un enlace de PDF fuera del servidor";
        throw noSeDescargo();
    }
    return enlace.toString(QUrl::FullyEncoded);
}

// There is no offline way out here: when the server cannot be reached, the error of the request
// goes to the caller, while descargarPdf() builds the document itself.
QCoro::Task<QString> HistoriaRemoteDataSource::enlacePdf(QString pacienteId,
                                                         std::optional<QString> consultaId,
                                                         bool paraFirmar) {
    const QString url = co_await urlDelEnlace(pacienteId, consultaId, paraFirmar);
    co_return enlaceDe(url);
}

// Only a request for the link that fails for lack of a server leads to the local build. Once the
// link has come, a refused address or a broken download is an error.
QCoro::Task<HistoriaRemoteDataSource::PdfDeHistoria> HistoriaRemoteDataSource::descargarPdf(
    QString pacienteId, std::optional<QString> consultaId, bool paraFirmar) {
    QString url;
    bool aqui = false;
    try {
        url = co_await urlDelEnlace(pacienteId, consultaId, paraFirmar);
    } catch (const ApiException& e) {
        if (!sinServidor(e)) {
            throw;
        }
        // A handler cannot contain co_await, so it only leaves this mark and the local build runs
        // after it.
        aqui = true;
    }
    if (aqui) {
        PdfDeHistoria hecho = co_await pdfSinConexion(pacienteId, consultaId, paraFirmar);
        co_return hecho;
    }
    const QUrl enlace(enlaceDe(url));
    PdfDeHistoria bajado = co_await bajarEnlace(enlace);
    co_return bajado;
}

// Builds the document from the stored record, leaves the notice that it was taken out, and only
// then hands over the bytes.
QCoro::Task<HistoriaRemoteDataSource::PdfDeHistoria> HistoriaRemoteDataSource::pdfSinConexion(
    QString pacienteId, std::optional<QString> consultaId, bool paraFirmar) {
    const QString path = ruta({u"pacientes", pacienteId});
    const std::optional<Json> ficha = co_await guardada(path);
    if (!ficha) {
        throw ApiException(QStringLiteral("Sin conexión, y la historia de este paciente no está "
                                          "guardada en este aparato. Se podrá sacar al volver la "
                                          "conexión."),
                           std::nullopt, ApiErrorType::network);
    }
    const QString propio = QStringLiteral("/api/admin/auth/me");
    // The stored session is read as it is, since its "user" is not inside "data" as the content
    // read by guardada() is. With no session the author stays empty and the establishment gets a
    // general name.
    const std::optional<Json> sesion = co_await api_.leerGuardado(propio);
    const Json usuario = sesion ? objeto(*sesion, "user") : Json::object();
    QString establecimiento = comoTexto(usuario, "tenantName").trimmed();
    if (establecimiento.isEmpty()) {
        establecimiento = QStringLiteral("Consultorio");
    }
    const QString autor = comoTexto(usuario, "name").trimmed();
    const CarasDelPdf& caras = carasDelPdf();
    const QDateTime ahora = api_.reloj().ahora();
    std::optional<QString> noSePudo;
    HistoriaPdf hecho;
    // Both exceptions mean that this record cannot be made into a PDF, not that something broke,
    // so their own text is kept and raised below as an ApiException with status 409.
    try {
        hecho = co_await armarHistoriaPdf(consultaId, establecimiento, autor, *ficha, caras.negrita,
                                          paraFirmar, caras.regular, ahora);
    } catch (const ConsultaNoDescargable& e) {
        noSePudo = e.mensaje();
    } catch (const CaracterNoRepresentable& e) {
        noSePudo = e.mensaje();
    }
    if (noSePudo) {
        throw ApiException(*noSePudo, 409, ApiErrorType::unknown);
    }
    const QString accion = QStringLiteral("pdf");
    // The notice comes after the build, so a PDF that could not be made leaves none. An error here
    // is not caught: without the notice the PDF is not handed over.
    co_await avisoDeVista(pacienteId, accion);
    co_return PdfDeHistoria{.bytes = hecho.bytes, .nombre = hecho.nombre};
}

// For callers that must not be stopped by the notice: an ApiException is only logged.
// pdfSinConexion() uses avisoDeVista() directly because there the failure does matter.
QCoro::Task<void> HistoriaRemoteDataSource::avisarVistaSinConexion(QString pacienteId,
                                                                   QString accion) {
    try {
        co_await avisoDeVista(pacienteId, accion);
    } catch (const ApiException& e) {
        qCInfo(lcOffline) << "no se avisó de la vista sin conexión:" << e.message();
    }
}

QCoro::Task<void> HistoriaRemoteDataSource::avisoDeVista(QString pacienteId, QString accion) {
    CambioSinConexion cambio(descripcionDelAviso(accion));
    // The moment is written into the body now, so a notice that is delivered later still tells
    // when the material was seen.
    const Json cuerpo = {{"cuando", utf8(ahora())}, {"accion", utf8(accion)}};
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta({u"pacientes", pacienteId, u"vista-sin-conexion"});
    const Escrito escrito = co_await escribir(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(escrito);
}

// Rearranges the flat fields of a certificate into the nested shape of its view, with the
// attention and the rest as objects of their own.
Json HistoriaRemoteDataSource::datosDeLaVista(const Json& certificado) {
    const auto de = [&certificado](std::string_view clave) {
        return miembro(certificado, clave);
    };
    // Stays null for a certificate of another type, so "reposo" is present in the view but empty.
    Json reposo = nullptr;
    // The two days are compared as text, which follows the calendar only when both are written
    // year first with padded months and days. A rest that starts on the day of attention itself is
    // not earlier, so its justification is left null.
    if (de("tipo") == "reposo") {
        // A rest that starts before the day of attention has to be justified.
        const bool antes = textoDeValor(de("reposoDesde")) < textoDeValor(de("fechaAtencion"));
        reposo = {{"dias", de("reposoDias")},
                  {"desde", de("reposoDesde")},
                  {"hasta", de("reposoHasta")},
                  {"tipo", de("reposoTipo")},
                  {"contingencia", de("contingencia")},
                  {"justificacion", antes ? de("justificacion") : Json()},
                  {"diagnosticos", de("diagnosticos")}};
    }
    return {
        {"numero", de("numero")},
        {"tipo", de("tipo")},
        {"emitido", de("emitidoAt")},
        {"ciudad", de("ciudad")},
        {"destinatario", de("destinatario")},
        {"establecimiento", de("establecimiento")},
        {"prescriptor", de("prescriptor")},
        {"paciente", de("paciente")},
        {"atencion",
         {{"fecha", de("fechaAtencion")}, {"desde", de("horaDesde")}, {"hasta", de("horaHasta")}}},
        {"reposo", std::move(reposo)},
        {"observaciones", de("observaciones")}};
}
