// Prescription and certificate PDFs, their signed uploads and the signed copies kept on this
// device, through the clinical data source against the loopback server and the real store.
#include "data/datasources/historia_remote_datasource.h"

#include "core/pdf/receta_pdf.h"

#include "certificados_de_prueba.h"
#include "entorno.h"
#include "firmante_de_prueba.h"
#include "herramientas_pdf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Fuente = HistoriaRemoteDataSource;

// Only a stand-alone run of bytes, not a document that could be drawn. The tests that use it
// compare bytes, so whatever is uploaded or kept must come back unchanged.
const QByteArray kFirmado("%PDF-1.7\nfirmado\n%%EOF\n");

// An issued prescription as the server and the offline issue keep it.
Json recetaEmitida() {
    // Each call parses a fresh object, so a test can erase or add fields without affecting the
    // others.
    return Json::parse(R"({"id":"r1","pacienteId":"p1","estado":"emitida","numero":"000042",
        "emitidaAt":"2026-03-05T15:00:00Z","ciudad":"Quito","validaHasta":"2026-03-08",
        "vigenciaDias":3,"establecimiento":{"nombre":"Consultorio Andino"},
        "prescriptor":{"nombre":"Dra. Ana Paz","registro":"1234-56"},
        "paciente":{"nombre":"Luis Mora","documento":"1710034065"},
        "diagnosticos":[{"codigo":"J02.9","descripcion":"Faringitis aguda"}],
        "medicamentos":[{"dci":"Amoxicilina","cantidad":21,"cantidadLetras":"veintiuno"}],
        "indicaciones":"Reposo.","signosAlarma":"Fiebre"})");
}

// The structure check is an expectation and not an assertion, so a failure is reported and the
// text is still returned. Runs of white space become one space, which lets a phrase match even
// when the drawing broke it over two lines.
QString textoDe(const QByteArray& pdf) {
    EXPECT_EQ(correr("qpdf", {"--check", PdfEnDisco(pdf).ruta()}).codigo, 0);
    return PdfEnDisco(pdf).texto().simplified();
}

// The signer gets a chain of one certificate together with the test RSA key. The names are handed
// over as UTF-8 bytes, in agreement with the string type given beside them.
FirmanteDePrueba firmanteDePrueba() {
    PedidoDeCertificado p;
    p.emisor = {{"2.5.4.3", V_ASN1_UTF8STRING, "Entidad de prueba"}};
    p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, QStringLiteral("Ana Paz").toUtf8()}};
    p.usoDeLlave = QByteArray::fromHex("03020640");
    return FirmanteDePrueba({certificadoDePrueba(p)}, llaveRsaDePrueba());
}

class HistoriaFirmadasTest : public ConUsuario {
protected:
    // The base set-up has to be called by hand, since this override replaces it. The two stored
    // documents are bare, without an issue time or patient details, and tests that draw a PDF
    // overwrite them with fuller ones.
    void SetUp() override {
        ConUsuario::SetUp();
        guardar(Fuente::claveDeReceta(u"r1"_qs),
                R"({"data":{"id":"r1","pacienteId":"p1","estado":"emitida","numero":"000042"}})");
        guardar(Fuente::claveDeCertificado(u"k1"_qs),
                R"({"data":{"id":"k1","pacienteId":"p1","estado":"emitido","numero":"000007"}})");
    }

    // The environment belongs to the base class, so it exists before this member is built and
    // outlives it.
    Fuente fuente{e.api};
};

// The same kind of upload is tried without a server, where it waits in the queue, and with one,
// where it goes straight up. In both cases the signed bytes must be readable afterwards with the
// server down.
TEST_F(HistoriaFirmadasTest, APdfSignedHereGoesUpOrWaitsAndOpensOffline) {
    e.server.bajar();
    const Json enCola = esperar(fuente.subirRecetaFirmadaAqui(u"r1"_qs, false, u"Banco Central"_qs,
                                                              kFirmado, u"Ana Sol"_qs));
    EXPECT_EQ(enCola, Json({{"enCola", true}}));
    const auto cambios = cola();
    ASSERT_EQ(cambios.size(), 1u);
    // The confirmation argument was false, so the queued route carries the mode alone. Compare the
    // direct upload below, where true adds confirmar=1.
    EXPECT_EQ(cambios[0].ruta, u"/api/admin/historia/recetas/r1/firmada?modo=electronica"_qs);
    EXPECT_EQ(cambios[0].descripcion,
              u"Receta firmada con la firma electrónica de este aparato"_qs);
    // The signature block is written on the device before the server knows of it. Both times come
    // from the client's clock, and comparing the text fixes the order of the fields as well as
    // their values.
    EXPECT_EQ(guardado(Fuente::claveDeReceta(u"r1"_qs))["data"]["firma"].dump(),
              j(R"({"modo":"electronica","subidaAt":"2027-01-15T08:00:00.000Z",
                    "mime":"application/pdf","titular":"Ana Sol","emisor":"Banco Central",
                    "firmadaEl":"2027-01-15T08:00:00.000Z","avisos":[]})")
                  .dump());
    const HcReceta receta = esperar(fuente.receta(u"r1"_qs));
    ASSERT_TRUE(receta.firma);
    EXPECT_EQ(receta.firma->modo, u"electronica"_qs);
    EXPECT_EQ(esperar(fuente.pdfReceta(u"r1"_qs, true)), kFirmado);

    // Online, a confirmed upload says so; the server's answer comes back with enCola false.
    e.server.subir();
    const std::string firmada = "/api/admin/historia/certificados/k1/firmada";
    e.server.on("POST", firmada, Respuesta{.body = R"({"data":{"titular":"ANA SOL"}})"});
    // The waiting prescription is sent first. It goes to another path, so the last request looked
    // up under this one can only be the certificate's.
    esperar(e.api.subirLaCola());
    const Json subido = esperar(fuente.subirCertificadoFirmadoAqui(
        u"k1"_qs, true, u"Banco Central"_qs, kFirmado, u"Ana Sol"_qs));
    // The answer is taken out of its data wrapper and enCola is added to it, so a caller can tell
    // by that one field whether the copy arrived or is waiting.
    EXPECT_EQ(subido, Json({{"titular", "ANA SOL"}, {"enCola", false}}));
    const std::optional<Peticion> peticion = ultima("POST", firmada);
    ASSERT_TRUE(peticion);
    EXPECT_EQ(peticion->query, "modo=electronica&confirmar=1");
    EXPECT_EQ(peticion->header("Content-Type"), "application/pdf");
    EXPECT_EQ(peticion->body, kFirmado.toStdString());
    e.server.bajar();
    // This copy went up directly and did not pass through the queue, yet it is still found without
    // a server, so a successful upload keeps the bytes on the device too.
    EXPECT_EQ(esperar(fuente.pdfCertificado(u"k1"_qs, true)), kFirmado);
}

// The mode decides what happens without a server. An electronic copy fails with a network error,
// because the server may have objections to put to the user, while a photo can wait in the queue.
TEST_F(HistoriaFirmadasTest, ACopySignedElsewhere) {
    const std::string firmada = "/api/admin/historia/recetas/r1/firmada";
    e.server.on("POST", firmada, Respuesta{.body = R"({"data":{"avisos":"Vence pronto"}})"});
    // Electronic: straight to the server, confirmed when asked.
    const Json electronica =
        esperar(fuente.subirRecetaFirmada(u"r1"_qs, kFirmado, true, u"application/pdf"_qs, true));
    // Unlike the uploads of a PDF signed here, this one returns the server's data as it came, with
    // no enCola added.
    EXPECT_EQ(electronica, Json({{"avisos", "Vence pronto"}}));
    EXPECT_EQ(ultima("POST", firmada)->query, "modo=electronica&confirmar=1");

    // The server may ask to confirm; that reaches the caller.
    e.server.on("POST", firmada,
                Respuesta{.status = 409, .body = R"({"message":"Revisa los avisos","errors":{
                                       "confirmar":"requerido","avisos":"Otro titular"}})"});
    // The confirmation is left out here, so the query has the mode alone. The 409 must keep its
    // field errors, since confirmar set to "requerido" is what tells the caller that a
    // confirmation is being asked for.
    const ApiException confirmar =
        falloDe(fuente.subirRecetaFirmada(u"r1"_qs, kFirmado, true, u"application/pdf"_qs));
    EXPECT_EQ(confirmar.statusCode(), 409);
    EXPECT_EQ(confirmar.errors().value(u"confirmar"), std::optional(u"requerido"_qs));
    EXPECT_EQ(ultima("POST", firmada)->query, "modo=electronica");

    // Without a server an electronic copy is never queued; a photo of a hand-signed one is,
    // and never carries the confirmation.
    e.server.bajar();
    EXPECT_EQ(
        falloDe(fuente.subirRecetaFirmada(u"r1"_qs, kFirmado, true, u"application/pdf"_qs)).type(),
        ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
    // Four escaped bytes and the four letters of "jpeg" make the eight given as length, which
    // leaves out the literal's closing null. The escape before the letters ends by itself, because
    // j is not a hexadecimal digit.
    const QByteArray foto("\xff\xd8\xff\xe0jpeg", 8);
    // The confirmation is passed as true, but the queued route below has only modo=manuscrita.
    const Json aMano =
        esperar(fuente.subirCertificadoFirmado(u"k1"_qs, foto, false, u"image/jpeg"_qs, true));
    EXPECT_EQ(aMano, Json({{"enCola", true}}));
    const auto cambios = cola();
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios[0].ruta, u"/api/admin/historia/certificados/k1/firmada?modo=manuscrita"_qs);
    EXPECT_EQ(cambios[0].descripcion, u"Foto de un certificado firmado a mano"_qs);
    // A copy signed by hand has no titular, emisor or firmadaEl, unlike the electronic one. Just
    // the mode, the upload time, the type and an empty list of notices are stored.
    EXPECT_EQ(guardado(Fuente::claveDeCertificado(u"k1"_qs))["data"]["firma"].dump(),
              j(R"({"modo":"manuscrita","subidaAt":"2027-01-15T08:00:00.000Z",
                    "mime":"image/jpeg","avisos":[]})")
                  .dump());

    e.server.subir();
    const std::string certificado = "/api/admin/historia/certificados/k1/firmada";
    e.server.on("POST", certificado, Respuesta{.body = "{}"});
    esperar(e.api.subirLaCola());
    const std::optional<Peticion> subida = ultima("POST", certificado);
    ASSERT_TRUE(subida);
    EXPECT_EQ(subida->query, "modo=manuscrita");
    // The type and the bytes have to survive the wait in the queue. The photo starts with bytes
    // that are not valid UTF-8, so keeping it as plain text would damage it.
    EXPECT_EQ(subida->header("Content-Type"), "image/jpeg");
    EXPECT_EQ(subida->body, foto.toStdString());
}

// The stored prescription says it was issued, but no signed copy is kept. The request must fail
// rather than offer an unsigned drawing in its place, and it queues no notice.
TEST_F(HistoriaFirmadasTest, WithoutAServerTheSignedVersionIsOnlyTheOneKeptHere) {
    e.server.bajar();
    const ApiException fallo = falloDe(fuente.pdfReceta(u"r1"_qs, true));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
}

TEST_F(HistoriaFirmadasTest, ACopyDrawnWithoutItsTimesTakesTheClientsClock) {
    // The client's clock reads 2027-01-15T08:00Z.
    Json receta = recetaEmitida();
    // Both times are missing: the issue time is erased here and the annulment below is given a
    // reason but no time. Each must fall back to the clock, so both dates read 15 January 2027.
    receta.erase("emitidaAt");
    receta["estado"] = "anulada";
    receta["anulada"] = {{"motivo", "Dosis errada"}};
    esperar(
        e.api.guardarComo(Fuente::claveDeReceta(u"r1"_qs), std::nullopt, Json{{"data", receta}}));
    guardar(Fuente::claveDeCertificado(u"k1"_qs), R"({"data":{"id":"k1","pacienteId":"p1",
        "numero":"000007","tipo":"asistencia","ciudad":"Quito","paciente":{"nombre":"Luis Mora"},
        "fechaAtencion":"2026-03-05","horaDesde":"09:00","horaHasta":"09:30"}})");
    e.server.bajar();
    const QString deLaReceta = textoDe(esperar(fuente.pdfReceta(u"r1"_qs, false)));
    EXPECT_TRUE(deLaReceta.contains(u"000042 · emitida el 15 de enero de 2027"_qs))
        << deLaReceta.toStdString();
    EXPECT_TRUE(deLaReceta.contains(u"Anulada el 15 de enero de 2027: Dosis errada"_qs));
    const QString delCertificado = textoDe(esperar(fuente.pdfCertificado(u"k1"_qs, false)));
    EXPECT_TRUE(delCertificado.contains(u"Quito, 15 de enero de 2027"_qs))
        << delCertificado.toStdString();
}

TEST_F(HistoriaFirmadasTest, OfflineThePdfIsTheCopyKeptHereOrOneDrawnFromTheSavedData) {
    const QString clave = Fuente::claveDeReceta(u"r1"_qs);
    // These bytes are too little to be a drawn prescription, so getting them back exactly shows
    // that the kept copy was handed over and not drawn anew.
    const QByteArray guardada("%PDF-1.7\nemitida aqui\n");
    esperar(e.api.guardarArchivoEnCopia(u"receta/r1"_qs, guardada));
    esperar(e.api.guardarComo(clave, std::nullopt, Json{{"data", recetaEmitida()}}));
    e.server.bajar();
    EXPECT_EQ(esperar(fuente.pdfReceta(u"r1"_qs, false)), guardada);

    // Annulled since: drawn again with the stamp, never the kept bytes.
    Json anulada = recetaEmitida();
    // The kept bytes are still on the device, but they show a valid prescription. The state in the
    // saved data has to win over them, or an annulled prescription would be handed out without its
    // stamp.
    anulada["estado"] = "anulada";
    anulada["anulada"] = {{"at", "2026-03-06T10:00:00Z"}, {"motivo", "Dosis errada"}};
    esperar(e.api.guardarComo(clave, std::nullopt, Json{{"data", anulada}}));
    const QByteArray otraVez = esperar(fuente.pdfReceta(u"r1"_qs, false));
    const QString texto = textoDe(otraVez);
    EXPECT_TRUE(texto.contains(u"Anulada el 6 de marzo de 2026: Dosis errada"_qs))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(u"copia armada sin conexión"_qs));
    EXPECT_TRUE(texto.contains(u"000042"_qs));

    // Issued online: nothing kept here, drawn from the saved data as a copy.
    guardar(Fuente::claveDeCertificado(u"k1"_qs), R"({"data":{"id":"k1","pacienteId":"p1",
        "numero":"000007","tipo":"asistencia","emitidoAt":"2026-03-05T15:00:00Z",
        "ciudad":"Quito","paciente":{"nombre":"Luis Mora"},"fechaAtencion":"2026-03-05",
        "horaDesde":"09:00","horaHasta":"09:30"}})");
    const QString certificado = textoDe(esperar(fuente.pdfCertificado(u"k1"_qs, false)));
    EXPECT_TRUE(certificado.contains(u"Luis Mora"_qs)) << certificado.toStdString();
    EXPECT_FALSE(certificado.contains(u"Anulad"_qs));

    std::vector<OperacionGuardada> enCola = cola();
    // Three PDFs were handed out without a server: the kept one, the one drawn with the stamp and
    // the certificate. Each leaves one notice, so even a kept copy returned unchanged is reported.
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, u"Aviso de que se sacó sin conexión el PDF de una receta"_qs);
    EXPECT_EQ(enCola[2].descripcion,
              u"Aviso de que se sacó sin conexión el PDF de un certificado"_qs);
    // An operation may have no body. In that case the empty text does not parse, and the test
    // fails here instead of comparing against nothing.
    EXPECT_EQ(Json::parse(enCola[2].cuerpo.value_or(QString()).toStdString())["accion"],
              "certificado");

    // Neither kept nor saved with a number.
    guardar(Fuente::claveDeReceta(u"r2"_qs), R"({"data":{"id":"r2","estado":"borrador"}})");
    // A draft without a number cannot be drawn and has no kept copy, so the caller gets a network
    // error that names the prescription. The queue stays at three, since nothing was handed out.
    const ApiException fallo = falloDe(fuente.pdfReceta(u"r2"_qs, false));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_EQ(fallo.message(),
              u"Sin conexión, y esta receta no está guardada en este aparato. "
              "Se podrá bajar al volver la conexión."_qs);
    EXPECT_EQ(cola().size(), 3u);
}

// The prescription is marked as not yet uploaded while the server is reachable. The signature must
// therefore start from the kept PDF, and the absence of any GET request shows that the server was
// not even asked.
TEST_F(HistoriaFirmadasTest, APrescriptionIssuedHereIsSignedFromItsKeptPdf) {
    const QByteArray emitida = esperar(armarRecetaPdf(recetaEmitida(), fuenteDejaVu(true),
                                                      fuenteDejaVu(false), e.api.reloj().ahora()));
    esperar(e.api.guardarArchivoEnCopia(u"receta/r1"_qs, emitida));
    Json sinSubir = recetaEmitida();
    sinSubir["sinSubir"] = true;
    esperar(
        e.api.guardarComo(Fuente::claveDeReceta(u"r1"_qs), std::nullopt, Json{{"data", sinSubir}}));
    // The server answers, but has no PDF of its own yet.
    e.server.on("GET", "/api/admin/historia/recetas/r1/pdf", Respuesta{.status = 404});
    const FirmanteDePrueba firmante = firmanteDePrueba();
    const QByteArray firmado = esperar(fuente.firmarRecetaAqui(u"r1"_qs, firmante, u"000042"_qs));
    // Signing appends to the document and leaves the earlier bytes untouched, so the signed file
    // begins with the kept PDF byte for byte.
    EXPECT_TRUE(firmado.startsWith(emitida));
    EXPECT_FALSE(ultima("GET", "/api/admin/historia/recetas/r1/pdf"));
    const PdfEnDisco enDisco(firmado);
    // The option skips the validation of the certificate, which was made for the test and has no
    // known authority behind it. What is checked is that the signature matches the document.
    const Corrida pdfsig = correr("pdfsig", {"-nocert", enDisco.ruta()});
    EXPECT_TRUE(pdfsig.salida.contains(u"Signature Validation: Signature is Valid."_qs))
        << pdfsig.salida.toStdString();
    // The reason as the signature dictionary holds it.
    EXPECT_TRUE(correr("qpdf", {"--json", enDisco.ruta()})
                    .salida.contains(u"\"/Reason\": \"u:Receta médica N.º 000042\""_qs));
    EXPECT_EQ(correr("qpdf", {"--check", enDisco.ruta()}).codigo, 0);

    // Issued online and no server: nothing here to sign.
    e.server.bajar();
    // The certificate's data are stored, but its PDF is not, and signing does not draw one to fill
    // the gap. The message speaks of signing later, where the download's speaks of fetching later.
    const ApiException fallo =
        falloDe(fuente.firmarCertificadoAqui(u"k1"_qs, firmante, u"Certificado N.º 000007"_qs));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_EQ(fallo.message(),
              u"Sin conexión, y el PDF de este certificado no está en este "
              "aparato. Se podrá firmar al volver la conexión."_qs);
}

}  // namespace
