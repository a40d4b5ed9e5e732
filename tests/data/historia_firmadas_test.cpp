// Prescription and certificate PDFs, their signed uploads and the signed copies kept on this
// device, through the clinical data source against the loopback server and the real store.
#include "data/datasources/historia_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Fuente = HistoriaRemoteDataSource;

Json j(const char* texto) {
    return Json::parse(texto);
}

const QByteArray kFirmado("%PDF-1.7\nfirmado\n%%EOF\n");

class HistoriaFirmadasTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        guardar(Fuente::claveDeReceta(u"r1"_qs),
                R"({"data":{"id":"r1","pacienteId":"p1","estado":"emitida","numero":"000042"}})");
        guardar(Fuente::claveDeCertificado(u"k1"_qs),
                R"({"data":{"id":"k1","pacienteId":"p1","estado":"emitido","numero":"000007"}})");
    }

    Fuente fuente{e.api};
};

TEST_F(HistoriaFirmadasTest, APdfSignedHereGoesUpOrWaitsAndOpensOffline) {
    e.server.bajar();
    const Json enCola = esperar(fuente.subirRecetaFirmadaAqui(u"r1"_qs, false, u"Banco Central"_qs,
                                                              kFirmado, u"Ana Sol"_qs));
    EXPECT_EQ(enCola, Json({{"enCola", true}}));
    const auto cambios = cola();
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios[0].ruta, u"/api/admin/historia/recetas/r1/firmada?modo=electronica"_qs);
    EXPECT_EQ(cambios[0].descripcion,
              u"Receta firmada con la firma electrónica de este aparato"_qs);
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
    esperar(e.api.subirLaCola());
    const Json subido = esperar(fuente.subirCertificadoFirmadoAqui(
        u"k1"_qs, true, u"Banco Central"_qs, kFirmado, u"Ana Sol"_qs));
    EXPECT_EQ(subido, Json({{"titular", "ANA SOL"}, {"enCola", false}}));
    const std::optional<Peticion> peticion = ultima("POST", firmada);
    ASSERT_TRUE(peticion);
    EXPECT_EQ(peticion->query, "modo=electronica&confirmar=1");
    EXPECT_EQ(peticion->header("Content-Type"), "application/pdf");
    EXPECT_EQ(peticion->body, kFirmado.toStdString());
    e.server.bajar();
    EXPECT_EQ(esperar(fuente.pdfCertificado(u"k1"_qs, true)), kFirmado);
}

TEST_F(HistoriaFirmadasTest, ACopySignedElsewhere) {
    const std::string firmada = "/api/admin/historia/recetas/r1/firmada";
    e.server.on("POST", firmada, Respuesta{.body = R"({"data":{"avisos":"Vence pronto"}})"});
    // Electronic: straight to the server, confirmed when asked.
    const Json electronica =
        esperar(fuente.subirRecetaFirmada(u"r1"_qs, kFirmado, true, u"application/pdf"_qs, true));
    EXPECT_EQ(electronica, Json({{"avisos", "Vence pronto"}}));
    EXPECT_EQ(ultima("POST", firmada)->query, "modo=electronica&confirmar=1");

    // The server may ask to confirm; that reaches the caller.
    e.server.on("POST", firmada,
                Respuesta{.status = 409, .body = R"({"message":"Revisa los avisos","errors":{
                                       "confirmar":"requerido","avisos":"Otro titular"}})"});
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
    const QByteArray foto("\xff\xd8\xff\xe0jpeg", 8);
    const Json aMano =
        esperar(fuente.subirCertificadoFirmado(u"k1"_qs, foto, false, u"image/jpeg"_qs, true));
    EXPECT_EQ(aMano, Json({{"enCola", true}}));
    const auto cambios = cola();
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios[0].ruta, u"/api/admin/historia/certificados/k1/firmada?modo=manuscrita"_qs);
    EXPECT_EQ(cambios[0].descripcion, u"Foto de un certificado firmado a mano"_qs);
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
    EXPECT_EQ(subida->header("Content-Type"), "image/jpeg");
    EXPECT_EQ(subida->body, foto.toStdString());
}

TEST_F(HistoriaFirmadasTest, WithoutAServerTheSignedVersionIsOnlyTheOneKeptHere) {
    e.server.bajar();
    const ApiException fallo = falloDe(fuente.pdfReceta(u"r1"_qs, true));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
