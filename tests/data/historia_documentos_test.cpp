// Documents of a patient's file, the export and the prescriber's data through the clinical data
// source, online and offline, against the loopback server and the real offline store.
#include "data/datasources/historia_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fuente = HistoriaRemoteDataSource;

// The file already holds one document, so the tests can see that a new one is placed before it.
const char* const kFichaConDocumentos = R"({"data":{
    "paciente":{"id":"p1","nombre":"Ana Ruiz"},
    "documentos":[{"id":"d0","titulo":"Antiguo","activo":true}]}})";

const std::string kArchivo = "/api/admin/historia/documentos/d1/archivo";

// Each test starts with the patient's file already stored, because an upload made offline has to
// add its row to that copy.
class HistoriaDocumentosTest : public ConUsuario {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base version, so it has to be called by hand, and before
        // anything is stored.
        ConUsuario::SetUp();
        guardar(Fuente::claveDeFicha(u"p1"_qs), kFichaConDocumentos);
    }

    Json documentosGuardados() {
        return guardado(Fuente::claveDeFicha(u"p1"_qs))["data"]["documentos"];
    }

    Fuente fuente{e.api};
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // These 19 bytes show that contents pass through the upload, the queue and the stored copy
    // uncut.
    const QByteArray bytes = QByteArray("%PDF-1.4\n\0\x01 informe", 19);
};

TEST_F(HistoriaDocumentosTest, AnOnlineUploadSendsTheFormInTheQueryAndKeepsACopy) {
    e.server.on("POST", "/api/admin/historia/pacientes/p1/documentos",
                Respuesta{.body = R"({"data":{"id":"del-servidor"}})"});
    // The empty description and the null date are here to be left out: neither appears in the
    // query checked below.
    const Json datos = j(R"({"titulo":"Informe de mayo","categoria":"laboratorio",
                             "descripcion":"","fecha":null,"consultaId":"c 1"})");
    const QString id = esperar(fuente.subirDocumento(u"p1"_qs, bytes, datos, u"application/pdf"_qs,
                                                     u"informe mayo ñ.pdf"_qs));
    // The caller gets the id the server answered with, not the one made on the device.
    EXPECT_EQ(id, u"del-servidor"_qs);

    const std::optional<Peticion> subida =
        ultima("POST", "/api/admin/historia/pacientes/p1/documentos");
    ASSERT_TRUE(subida);
    // The id made on the device goes out twice, as the idempotency key and in the query, so a
    // repeated upload can be recognised as the same one.
    const std::string enviado = subida->header("Idempotency-Key").value_or("");
    ASSERT_EQ(enviado.size(), 36u);
    // The body is taken up by the raw file, so the form's fields travel in the query: spaces as
    // plus signs and ñ as its two UTF-8 bytes, %C3%B1.
    EXPECT_EQ(subida->query, "nombre=informe+mayo+%C3%B1.pdf&id=" + enviado +
                                 "&titulo=Informe+de+mayo&categoria=laboratorio&consultaId=c+1");
    EXPECT_EQ(subida->body, bytes.toStdString());
    EXPECT_EQ(subida->header("Content-Type"), "application/pdf");
    EXPECT_TRUE(cola().empty());

    // The copy is kept under the id made here, and serves the document without a server; that
    // view is told to the server with the next upload.
    e.server.bajar();
    const QString propio = QString::fromStdString(enviado);
    EXPECT_EQ(esperar(fuente.bajarDocumento(propio, u"p1"_qs)), bytes);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].ruta, u"/api/admin/historia/pacientes/p1/vista-sin-conexion"_qs);
    EXPECT_EQ(enCola[0].descripcion,
              u"Aviso de que se abrió sin conexión un documento de una historia"_qs);
    EXPECT_EQ(Json::parse(enCola[0].cuerpo.value_or(QString()).toStdString()),
              Json({{"cuando", "2027-01-15T08:00:00.000Z"}, {"accion", "documento"}}));
}

TEST_F(HistoriaDocumentosTest, AnOfflineUploadIsPendingInTheFileAndReadableUntilItGoesUp) {
    e.server.bajar();
    // Neither title nor category is given, so the row in the file falls back to the file name and
    // to otro.
    const Json datos = j(R"({"descripcion":"","fecha":null})");
    const QString id =
        esperar(fuente.subirDocumento(u"p1"_qs, bytes, datos, u"image/png"_qs, u"foto.png"_qs));
    ASSERT_EQ(id.size(), 36);

    const Json documentos = documentosGuardados();
    ASSERT_EQ(documentos.size(), 2u);
    Json entrada = documentos[0];
    EXPECT_EQ(entrada.value("pendiente", false), true);
    // The pending mark is checked on its own and removed, so the rest of the row can be compared
    // whole with the expected fields.
    entrada.erase("pendiente");
    EXPECT_EQ(entrada.dump(), Json({{"id", id.toStdString()},
                                    {"consultaId", nullptr},
                                    {"categoria", "otro"},
                                    {"titulo", "foto.png"},
                                    {"descripcion", ""},
                                    {"fecha", nullptr},
                                    {"nombre", "foto.png"},
                                    {"mime", "image/png"},
                                    {"tamano", 19},
                                    {"activo", true},
                                    {"subidoAt", "2027-01-15T08:00:00.000Z"},
                                    {"subidoPor", nullptr}})
                                  .dump());
    std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    // The operation and the document have the same id, which ties the row in the file to its
    // waiting bytes.
    EXPECT_EQ(enCola[0].id, id);
    EXPECT_EQ(enCola[0].descripcion, u"Documento «foto.png»"_qs);

    // Read from the queued file, and an edit of it shows in the stored file at once.
    EXPECT_EQ(esperar(fuente.bajarDocumento(id, u"p1"_qs)), bytes);
    esperar(fuente.editarDocumento(id, j(R"({"titulo":"Radiografía","motivoCambio":"typo"})"),
                                   u"p1"_qs));
    EXPECT_EQ(documentosGuardados()[0]["titulo"], "Radiografía");
    // The reason describes the change and not the document, so it stays out of the stored row.
    EXPECT_FALSE(documentosGuardados()[0].contains("motivoCambio"));
    enCola = cola();
    // The three are the upload, the notice that the document was opened offline, and the edit,
    // which is why the edit is at index 2.
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[2].descripcion, u"Cambio en el documento: Radiografía"_qs);

    e.server.subir();
    const std::string alta = "/api/admin/historia/pacientes/p1/documentos";
    e.server.on("POST", alta, Respuesta{.body = "{}"});
    esperar(e.api.subirLaCola());
    const std::optional<Peticion> subida = ultima("POST", alta);
    ASSERT_TRUE(subida);
    EXPECT_EQ(subida->header("Idempotency-Key"), id.toStdString());
    // Only the name and the id go out. The title and category shown in the file were defaults for
    // the local row and are not sent as if the user had typed them.
    EXPECT_EQ(subida->query, "nombre=foto.png&id=" + id.toStdString());
    EXPECT_EQ(subida->body, bytes.toStdString());
    // Once uploaded, the bytes are no longer in the queue; they are kept under this key so that
    // the document still opens offline.
    const QString movido = u"documento/"_qs + id;
    EXPECT_TRUE(esperar(e.api.leerArchivoGuardado(movido)));
}

TEST_F(HistoriaDocumentosTest, OfflineADocumentNotKeptHereCannotBeOpened) {
    e.server.bajar();
    const ApiException fallo = falloDe(fuente.bajarDocumento(u"d1"_qs, u"p1"_qs));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_EQ(
        fallo.message(),
        u"Sin conexión, y este documento no está guardado en este aparato. Se guardan los "
        "de los pacientes con cita en los próximos 7 días y los subidos en los últimos 30."_qs);
    // Nothing was shown, so no notice of a view is queued either.
    EXPECT_TRUE(cola().empty());

    // An answer from the server is its own: no stored copy stands in for it.
    e.server.subir();
    // The copy is now on the device, so the refusal below cannot be put down to its absence.
    esperar(e.api.guardarArchivoEnCopia(u"documento/d1"_qs, bytes));
    e.server.on("GET", kArchivo, Respuesta{.status = 403, .body = R"({"message":"No es tuyo"})"});
    EXPECT_EQ(falloDe(fuente.bajarDocumento(u"d1"_qs, u"p1"_qs)).message(), u"No es tuyo"_qs);
}

TEST_F(HistoriaDocumentosTest, ANoticeThatFailsNeverFailsTheView) {
    esperar(e.api.guardarArchivoEnCopia(u"documento/d1"_qs, bytes));
    // A gateway that cannot reach the server, then a refused notice.
    e.server.on("GET", kArchivo, Respuesta{.status = 504, .body = "{}"});
    e.server.on("POST", "/api/admin/historia/pacientes/p1/vista-sin-conexion",
                Respuesta{.status = 400, .body = R"({"message":"no"})"});
    EXPECT_EQ(esperar(fuente.bajarDocumento(u"d1"_qs, u"p1"_qs)), bytes);
    // The notice did go out and was refused. The empty queue then shows that it was dropped and
    // not kept for another try.
    EXPECT_TRUE(ultima("POST", "/api/admin/historia/pacientes/p1/vista-sin-conexion"));
    EXPECT_TRUE(cola().empty());
}

TEST_F(HistoriaDocumentosTest, TheExportAndThePrescriberDataNeedTheServer) {
    // The length is explicit here too, since this content also has zero bytes in the middle.
    const std::string zip("PK\x03\x04\0\0archivo", 13);
    e.server.on("GET", "/api/admin/historia/exportar",
                Respuesta{.body = zip, .contentType = "application/zip"});
    EXPECT_EQ(esperar(fuente.exportarTodo()).toStdString(), zip);

    e.server.on("GET", "/api/admin/historia/mis-datos-de-receta",
                Respuesta{.body = R"({"data":{"nombre":"Dra. Sol","profesion":"medico",
                                             "registroAcess":"123"}})"});
    e.server.on("PUT", "/api/admin/historia/mis-datos-de-receta", Respuesta{.body = "{}"});
    // The contact comes first in the call but last in the body, and the profession left out is
    // sent as null instead of being skipped.
    esperar(fuente.guardarMisDatosDeReceta(u"0999"_qs, std::nullopt, u"123"_qs));
    const std::optional<Peticion> guardado =
        ultima("PUT", "/api/admin/historia/mis-datos-de-receta");
    ASSERT_TRUE(guardado);
    EXPECT_EQ(guardado->body,
              R"({"profesion":null,"registroAcess":"123","contactoReceta":"0999"})");
    // This read also leaves the stored copy that the offline read further down depends on.
    EXPECT_EQ(esperar(fuente.misDatosDeReceta()).nombre, u"Dra. Sol"_qs);
    EXPECT_EQ(esperar(fuente.cuentaPropia()), std::optional(u"u1"_qs));

    e.server.bajar();
    // The prescriber's data read from the stored copy; saving it is never queued.
    EXPECT_EQ(esperar(fuente.misDatosDeReceta()).registroAcess, std::optional(u"123"_qs));
    const ApiException sinGuardar =
        falloDe(fuente.guardarMisDatosDeReceta(std::nullopt, u"medico"_qs, std::nullopt));
    EXPECT_EQ(sinGuardar.message(),
              u"Sin conexión con el servidor: esto no se guardó. "
              "Inténtalo cuando vuelva la conexión."_qs);
    // The export has no stored copy to fall back on, although it was fetched once above.
    EXPECT_EQ(falloDe(fuente.exportarTodo()).type(), ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
