// The clinical record's PDF through the clinical data source: the link the server prepares and
// its download, against the loopback server; and the certificate data of the offline views.
#include "data/datasources/historia_remote_datasource.h"

#include "entorno.h"
#include "herramientas_pdf.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fuente = HistoriaRemoteDataSource;

const std::string kEnlace = "/api/admin/historia/pacientes/p1/pdf";
const std::string kPdf = "%PDF-1.7\nhistoria";

// A client whose server address was saved with trailing slashes.
class HistoriaEnlacePdfTest : public ::testing::Test {
protected:
    // The session is saved before each test so that the request for the link carries credentials.
    // The queue is read further down for the same user, u1.
    void SetUp() override { esperar(e.tokens.saveSession(jwt("u1"))); }

    // The link's answer. The client joins the address and its own paths as it does; the link
    // is what is under test here.
    void enlace(const std::string& url) {
        // The link is wrapped as data.url and offered under two paths, because an address saved
        // with trailing slashes can lead to a request that starts with a double slash. The tests
        // accept either.
        const Respuesta respuesta{.body = Json{{"data", {{"url", url}}}}.dump()};
        e.server.on("POST", kEnlace, respuesta);
        e.server.on("POST", "/" + kEnlace, respuesta);
    }

    // The match is on the exact path, so the two forms of the link's path count as different and
    // have to be asked for separately.
    std::vector<Peticion> del(const std::string& path) const {
        std::vector<Peticion> halladas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == path) {
                halladas.push_back(p);
            }
        }
        return halladas;
    }

    std::vector<OperacionGuardada> cola() { return esperar(e.sinConexion.cola(u"t1_u1"_qs)); }

    // The order of these two members matters: the data source is built from the client inside the
    // environment, so the environment must be declared first.
    Entorno e{u"//"_qs};
    Fuente fuente{e.api};
};

TEST_F(HistoriaEnlacePdfTest, TheLinkIsFetchedWithoutCredentialsAndNamedByItsAnswer) {
    // An absent disposicion means that the answer has no such header at all, which is not the same
    // as a header without a usable name.
    struct Caso {
        std::optional<std::string> disposicion;
        const char* nombre;
    };
    // Just a quoted file name is taken; the unquoted one gives the default. Of a path, the part
    // after the last separator is kept, with either kind of slash, so
    // "../../.config/autostart/x.pdf" becomes "x.pdf". A bare ".." leaves no name and also gives
    // the default.
    const Caso casos[] = {
        {R"(attachment; filename="hc-ana.pdf")", "hc-ana.pdf"},
        {std::nullopt, "historia-clinica.pdf"},
        {"attachment; filename=hc-ana.pdf", "historia-clinica.pdf"},
        // Only a file name is offered, never a folder of the server's choosing.
        {R"(attachment; filename="../../.config/autostart/x.pdf")", "x.pdf"},
        {R"(attachment; filename="..\\..\\hc.pdf")", "hc.pdf"},
        {R"(attachment; filename="..")", "historia-clinica.pdf"},
    };
    enlace("/f/h1.pdf");
    for (const Caso& caso : casos) {
        Respuesta archivo{.body = kPdf, .contentType = "application/pdf"};
        if (caso.disposicion) {
            archivo.headers.emplace_back("Content-Disposition", *caso.disposicion);
        }
        e.server.on("GET", "/f/h1.pdf", archivo);
        // Clearing the recorded requests keeps the handlers set just before, and it lets every
        // round expect exactly one download instead of a growing total.
        e.server.limpiar();
        const Fuente::PdfDeHistoria pdf =
            esperar(fuente.descargarPdf(u"p1"_qs, std::nullopt, false));
        EXPECT_EQ(pdf.nombre, QString::fromLatin1(caso.nombre)) << caso.nombre;
        EXPECT_EQ(pdf.bytes.toStdString(), kPdf);
        const std::vector<Peticion> bajadas = del("/f/h1.pdf");
        ASSERT_EQ(bajadas.size(), 1u);
        // The file is fetched without the session's headers, while the request that asks for the
        // link does carry Authorization, as the end of this test checks.
        EXPECT_FALSE(bajadas[0].header("Authorization"));
        EXPECT_FALSE(bajadas[0].header("Idempotency-Key"));
    }

    // What is asked for goes in the link's body.
    e.server.limpiar();
    const QString link = esperar(fuente.enlacePdf(u"p1"_qs, u"c1"_qs, true));
    // The link joins the server's address with the path, without the extra slashes the address was
    // saved with. Equality of the whole text would reveal a doubled slash.
    EXPECT_EQ(link, e.server.baseUrl().toString() + u"/f/h1.pdf"_qs);
    // The request may have arrived under either form of the path, so both are gathered before
    // counting. The total must be one, whichever form was used.
    std::vector<Peticion> pedidos = del(kEnlace);
    for (const Peticion& p : del("/" + kEnlace)) {
        pedidos.push_back(p);
    }
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].body, R"({"consultaId":"c1","paraFirmar":true})");
    EXPECT_TRUE(pedidos[0].header("Authorization"));
}

// The server answers the request for the link in every case here, so this is not the offline
// situation. A failure after that point must be reported and not hidden behind a PDF drawn on the
// device.
TEST_F(HistoriaEnlacePdfTest, AFailedDownloadSaysWhyAndNeverFallsBackToTheDevice) {
    const QString noSe = u"No se pudo descargar el PDF. Prueba otra vez."_qs;
    struct Caso {
        const char* url;
        Respuesta archivo;
        QString mensaje;
        std::optional<int> status;
        // Whether anything is fetched at all.
        bool pedido;
    };
    // A message from the server is used when there is one, as JSON or as plain text; otherwise the
    // general text appears. An answer of the wrong type fails without a status. The last link,
    // joined to the address, would make otro.ejemplo the host, so it is refused before anything is
    // fetched.
    const Caso casos[] = {
        {"/f/h1.pdf", Respuesta{.status = 404, .body = R"({"message":"Vencido"})"}, u"Vencido"_qs,
         404, true},
        {"/f/h1.pdf",
         Respuesta{.status = 404, .body = "Vencido o borrado", .contentType = "text/plain"},
         u"Vencido o borrado"_qs, 404, true},
        {"/f/h1.pdf", Respuesta{.status = 500, .body = ""}, noSe, 500, true},
        // The panel's own page is no PDF.
        {"/f/h1.pdf", Respuesta{.body = "<html></html>", .contentType = "text/html"}, noSe,
         std::nullopt, true},
        {"", Respuesta{.body = kPdf}, noSe, std::nullopt, false},
        {"@otro.ejemplo/f/h1.pdf", Respuesta{.body = kPdf}, noSe, std::nullopt, false},
    };
    for (const Caso& caso : casos) {
        enlace(caso.url);
        e.server.on("GET", "/f/h1.pdf", caso.archivo);
        // A PDF waits at the root so that an empty link cannot fail by accident. If the bare
        // address were fetched, a good file would come back and the case would not throw.
        e.server.on("GET", "/", Respuesta{.body = kPdf});
        e.server.limpiar();
        const ApiException fallo = falloDe(fuente.descargarPdf(u"p1"_qs, std::nullopt, false));
        EXPECT_EQ(fallo.message(), caso.mensaje) << caso.url;
        EXPECT_EQ(fallo.statusCode(), caso.status) << caso.url;
        EXPECT_EQ(fallo.type(), ApiErrorType::unknown);
        EXPECT_TRUE(fallo.errors().empty());
        // Two requests are the one for the link and the one for the file. One means the link was
        // turned down before any download.
        EXPECT_EQ(e.server.peticiones().size(), caso.pedido ? 2u : 1u) << caso.url;
    }

    // No answer at all: the server goes while the file is on its way.
    esperar(e.api.guardarComo(Fuente::claveDeFicha(u"p1"_qs), std::nullopt,
                              j(R"({"data":{"paciente":{"id":"p1"},"consultas":[]}})")));
    enlace("/f/h1.pdf");
    // The long delay holds the file back so that the server can be stopped in the middle of the
    // transfer. A file for p1 was stored above, so drawing one here would be possible and must
    // still not happen.
    e.server.on("GET", "/f/h1.pdf",
                Respuesta{.body = kPdf, .delay = std::chrono::milliseconds(2000)});
    e.server.limpiar();
    auto descarga = fuente.descargarPdf(u"p1"_qs, std::nullopt, false);
    // Both requests must have arrived before the server stops. Stopping it sooner would leave the
    // link itself unanswered, which is the case where drawing on the device is allowed.
    ASSERT_TRUE(e.server.esperarPeticiones(2));
    e.server.bajar();
    const ApiException sinRespuesta = falloDe(std::move(descarga));
    EXPECT_EQ(sinRespuesta.message(), noSe);
    EXPECT_EQ(sinRespuesta.statusCode(), std::nullopt);
    EXPECT_TRUE(cola().empty());
}

// A refusal is an answer, so it must not be treated as a missing connection. The message and the
// status reach the caller unchanged, and no notice is queued.
TEST_F(HistoriaEnlacePdfTest, ALinkRefusedByTheServerReachesTheCaller) {
    e.server.on("POST", kEnlace, Respuesta{.status = 403, .body = R"({"message":"Sin permiso"})"});
    e.server.on("POST", "/" + kEnlace,
                Respuesta{.status = 403, .body = R"({"message":"Sin permiso"})"});
    const ApiException fallo = falloDe(fuente.descargarPdf(u"p1"_qs, std::nullopt, false));
    EXPECT_EQ(fallo.message(), u"Sin permiso"_qs);
    EXPECT_EQ(fallo.statusCode(), 403);
    EXPECT_TRUE(cola().empty());
}

// Without a server the record is drawn here from the stored file.
class HistoriaPdfSinConexionTest : public ConUsuario {
protected:
    // The stored file holds one draft and one finished consultation, since the two are treated
    // differently when asked for one by one. The server is stopped last, so each test begins
    // without it.
    void SetUp() override {
        ConUsuario::SetUp();
        guardar(Fuente::claveDeFicha(u"p1"_qs), R"({"data":{
            "paciente":{"id":"p1","nombre":"Ana Pérez","cedula":"1712345678"},
            "consultas":[{"id":"c2","estado":"borrador","creadaAt":"2026-03-06T15:00:00Z"},
                         {"id":"c1","estado":"finalizada","creadaAt":"2026-03-05T15:00:00Z",
                          "profesional":"Dra. Luz Mora","motivo":"Dolor de cabeza"}]}})");
        e.server.bajar();
    }

    Fuente fuente{e.api};
};

TEST_F(HistoriaPdfSinConexionTest, TheStoredFileIsDrawnAndTheViewIsQueued) {
    // The time zone is fixed because the PDF shows local time. Guayaquil is five hours behind UTC,
    // so the clock's 08:00Z is printed as 03:00 on the same day.
    const ZonaDelEquipo zona("America/Guayaquil");
    const Fuente::PdfDeHistoria pdf = esperar(fuente.descargarPdf(u"p1"_qs, std::nullopt, false));
    // No server names the file here, so the name is built from the patient's document. The PDF of
    // a single consultation, further down, adds the day: "consulta-1712345678-2026-03-05.pdf".
    EXPECT_EQ(pdf.nombre, u"historia-1712345678.pdf"_qs);
    EXPECT_EQ(correr("qpdf", {"--check", PdfEnDisco(pdf.bytes).ruta()}).codigo, 0);
    const QString texto = PdfEnDisco(pdf.bytes).texto();
    // Issued at the client's clock, 2027-01-15T08:00Z.
    EXPECT_TRUE(texto.contains(u"15 de enero de 2027, 03:00"_qs)) << texto.toStdString();
    // Nobody's own data is stored: the practice has the generic name.
    EXPECT_TRUE(texto.contains(u"Consultorio"_qs)) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u"Dolor de cabeza"_qs));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].ruta, u"/api/admin/historia/pacientes/p1/vista-sin-conexion"_qs);
    EXPECT_EQ(enCola[0].descripcion,
              u"Aviso de que se sacó sin conexión el PDF de una historia"_qs);
    // The notice says when the PDF was made by the client's clock, not when it is uploaded,
    // because it may wait in the queue for long.
    EXPECT_EQ(Json::parse(enCola[0].cuerpo.value_or(QString()).toStdString()),
              Json({{"cuando", "2027-01-15T08:00:00.000Z"}, {"accion", "pdf"}}));

    // The user's stored data now give the practice a name, with spaces around it. The next PDF
    // must show that name, and the generic one must be gone from it.
    guardar(u"/api/admin/auth/me"_qs,
            R"({"user":{"tenantName":"  Clínica del Sur ","name":" Luz Mora "}})");
    const Fuente::PdfDeHistoria una = esperar(fuente.pdfSinConexion(u"p1"_qs, u"c1"_qs, false));
    EXPECT_EQ(una.nombre, u"consulta-1712345678-2026-03-05.pdf"_qs);
    const QString deUna = PdfEnDisco(una.bytes).texto();
    EXPECT_TRUE(deUna.contains(u"Clínica del Sur"_qs));
    EXPECT_FALSE(deUna.contains(u"Consultorio"_qs));
    // The offline drawing is called directly this time and still adds its own notice, so the queue
    // goes from one to two.
    EXPECT_EQ(cola().size(), 2u);
}

TEST_F(HistoriaPdfSinConexionTest, WhatCannotBeDrawnQueuesNothing) {
    // The 409 is produced on the device, as no server is there to send it. A draft is refused for
    // what it is and not for the lack of a connection, hence the type is not network.
    const ApiException borrador = falloDe(fuente.descargarPdf(u"p1"_qs, u"c2"_qs, false));
    EXPECT_EQ(borrador.message(), u"Solo se descargan consultas finalizadas."_qs);
    EXPECT_EQ(borrador.statusCode(), 409);
    EXPECT_EQ(borrador.type(), ApiErrorType::unknown);

    // Nothing is stored for p9, so there is nothing to draw from. This one is a network error,
    // because trying again with a connection may work.
    const ApiException sinFicha = falloDe(fuente.descargarPdf(u"p9"_qs, std::nullopt, false));
    EXPECT_EQ(sinFicha.type(), ApiErrorType::network);
    EXPECT_EQ(sinFicha.message(),
              u"Sin conexión, y la historia de este paciente no está guardada en este aparato. "
              "Se podrá sacar al volver la conexión."_qs);
    EXPECT_TRUE(cola().empty());
}

// The flat certificate becomes nested data: the visit's fields go under atencion and those of the
// rest under reposo. A null such as observaciones is kept, and an unknown key such as otro is
// dropped.
TEST(HistoriaDatosDeLaVista, ACertificateBecomesTheDataOfItsPdf) {
    const Json reposo = j(R"({"numero":"000007","tipo":"reposo","emitidoAt":"2026-03-02T10:00:00Z",
        "ciudad":"Quito","destinatario":"Empresa","establecimiento":{"nombre":"Consultorio"},
        "prescriptor":{"nombre":"Dra. Sol"},"paciente":{"nombre":"Ana"},
        "fechaAtencion":"2026-03-02","horaDesde":"09:00","horaHasta":"09:30",
        "reposoDias":3,"reposoDesde":"2026-03-01","reposoHasta":"2026-03-03",
        "reposoTipo":"absoluto","contingencia":"enfermedad","justificacion":"Llegó tarde",
        "diagnosticos":[{"codigo":"J00"}],"observaciones":null,"otro":1})");
    // The rest starts on 1 March and the visit was on 2 March, so the justification is kept.
    // Comparing the text also fixes the order of the fields.
    EXPECT_EQ(Fuente::datosDeLaVista(reposo).dump(), j(R"({"numero":"000007","tipo":"reposo",
        "emitido":"2026-03-02T10:00:00Z","ciudad":"Quito","destinatario":"Empresa",
        "establecimiento":{"nombre":"Consultorio"},"prescriptor":{"nombre":"Dra. Sol"},
        "paciente":{"nombre":"Ana"},
        "atencion":{"fecha":"2026-03-02","desde":"09:00","hasta":"09:30"},
        "reposo":{"dias":3,"desde":"2026-03-01","hasta":"2026-03-03","tipo":"absoluto",
                  "contingencia":"enfermedad","justificacion":"Llegó tarde",
                  "diagnosticos":[{"codigo":"J00"}]},
        "observaciones":null})")
                                                         .dump());

    // A rest from the day of attention needs no justification; an attendance has no rest.
    struct Caso {
        const char* certificado;
        Json reposo;
    };
    // With both dates on 2 March the justification becomes null even though one was given. Without
    // a start date it is kept, and the other absent fields appear as null. Json() is null, which
    // is what an attendance must give even when it carries a rest date.
    const Caso casos[] = {
        {R"({"tipo":"reposo","fechaAtencion":"2026-03-02","reposoDesde":"2026-03-02",
             "justificacion":"x"})",
         j(R"({"dias":null,"desde":"2026-03-02","hasta":null,"tipo":null,"contingencia":null,
               "justificacion":null,"diagnosticos":null})")},
        {R"({"tipo":"reposo","fechaAtencion":"2026-03-02","justificacion":"x"})",
         j(R"({"dias":null,"desde":null,"hasta":null,"tipo":null,"contingencia":null,
               "justificacion":"x","diagnosticos":null})")},
        {R"({"tipo":"asistencia","reposoDesde":"2026-03-01","fechaAtencion":"2026-03-02"})",
         Json()},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(Fuente::datosDeLaVista(j(caso.certificado))["reposo"], caso.reposo)
            << caso.certificado;
    }
}

}  // namespace
