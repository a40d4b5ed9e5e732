// Medical certificates through the clinical data source, offline against the real store, and
// their booklet's released reservation against the loopback server.
#include "recetario.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Takes medical certificates through opening, saving, issuing and annulling with the server down,
// plus one online issue whose reserved number is refused. The tests seed the local store with a
// patient's file, a draft or a booklet of reserved numbers, call the source, and then compare the
// places that must agree: the certificate itself, its row in the patient's file and the queued
// operation. Certificate numbers come from apartados_certificados, while apartados is a separate
// booklet that must come out unchanged.
class HistoriaCertificadosTest : public ConRecetario {
protected:
    // A stored draft of patient p1 for the attention of 2 March 2026.
    void guardarBorrador(const char* id, const char* tipo, const char* reposoDesde,
                         const char* justificacion = "Fiebre desde la noche anterior") {
        // The three rest days are stored for both kinds, so an attendance record that comes out
        // without rest has had them left out by the source.
        Json certificado = js(R"({"pacienteId":"p1","consultaId":"c1","estado":"borrador",
            "revision":2,"fechaAtencion":"2026-03-02","ciudad":"Quito","horaDesde":"10:30",
            "destinatario":"Empresa Andina","observaciones":null,
            "diagnosticos":[{"codigo":"J03.9","descripcion":"Amigdalitis aguda"}],
            "reposoDias":3,"reposoTipo":"absoluto","contingencia":"enfermedad_general"})");
        certificado["id"] = id;
        certificado["tipo"] = tipo;
        certificado["reposoDesde"] = reposoDesde;
        certificado["justificacion"] = justificacion;
        guardar(Fuente::claveDeCertificado(QString::fromLatin1(id)), Json{{"data", certificado}});
    }
};

TEST_F(HistoriaCertificadosTest, AnOfflineDraftStartsAtTheAppointmentInEcuadorTime) {
    guardarRecetario();
    e.server.bajar();
    // Only the patient, the consultation and the kind are passed; the day, hour, city and
    // diagnoses expected below have to come from the stored data.
    const QString reposo = esperar(fuente.nuevoCertificado(u"p1"_qs, u"c1"_qs, u"reposo"_qs));
    const HcCertificado borrador = esperar(fuente.certificado(reposo));
    EXPECT_EQ(borrador.estado, u"borrador"_qs);
    EXPECT_EQ(borrador.fechaAtencion, u"2026-03-02"_qs);
    EXPECT_EQ(borrador.reposoDesde, std::optional(u"2026-03-02"_qs));
    EXPECT_EQ(borrador.horaDesde, std::optional(u"10:30"_qs));
    EXPECT_EQ(borrador.reposoTipo, std::optional(u"absoluto"_qs));
    EXPECT_EQ(borrador.contingencia, std::optional(u"enfermedad_general"_qs));
    EXPECT_EQ(borrador.ciudad, std::optional(u"Quito"_qs));
    EXPECT_EQ(borrador.diagnosticos.size(), 1u);
    // Opening a draft also writes its row in the patient's file, marked as pending because the
    // server has not seen it yet.
    const Json fila = filaDeLaFicha("certificados", reposo);
    EXPECT_EQ(fila["tipo"], "reposo");
    EXPECT_EQ(fila["fechaAtencion"], "2026-03-02");
    EXPECT_EQ(fila["pendiente"], true);

    // The same consultation gives a different draft for this kind: the hour is filled in, but the
    // diagnoses and the rest fields stay empty.
    const QString atencion = esperar(fuente.nuevoCertificado(u"p1"_qs, u"c1"_qs, u"atencion"_qs));
    const HcCertificado constancia = esperar(fuente.certificado(atencion));
    EXPECT_TRUE(constancia.diagnosticos.empty());
    EXPECT_FALSE(constancia.reposoDesde);
    EXPECT_FALSE(constancia.reposoTipo);
    EXPECT_FALSE(constancia.contingencia);
    EXPECT_EQ(constancia.horaDesde, std::optional(u"10:30"_qs));

    // Saved offline, an attendance record writes no rest days into its row.
    Fuente::CertificadoEscrito escrito{.ciudad = u"Quito"_qs, .reposoDias = 4, .revision = 1};
    esperar(fuente.guardarCertificado(atencion, escrito));
    EXPECT_TRUE(filaDeLaFicha("certificados", atencion)["reposoDias"].is_null());
    // Both saves send the same four rest days, so the difference between the two rows can only
    // come from the kind of the stored draft.
    esperar(fuente.guardarCertificado(reposo, escrito));
    EXPECT_EQ(filaDeLaFicha("certificados", reposo)["reposoDias"], 4);

    const std::vector<OperacionGuardada> enCola = cola();
    // Two openings and two saves make four entries: a save is not folded into the opening of its
    // certificate. They stay in the order of the calls, so index 2 is the save of the attendance
    // record.
    ASSERT_EQ(enCola.size(), 4u);
    EXPECT_EQ(enCola[0].descripcion, u"Certificado de reposo nuevo"_qs);
    EXPECT_EQ(cuerpoDe(enCola[0])["tipo"], "reposo");
    EXPECT_EQ(enCola[1].descripcion, u"Constancia de atención nueva"_qs);
    EXPECT_EQ(enCola[2].descripcion, u"Lo escrito en un certificado"_qs);
}

TEST_F(HistoriaCertificadosTest, AnOfflineIssuePrintsTheRestAndNamesItsFileByTheKind) {
    struct Caso {
        const char* tipo;
        const char* reposoDesde;
        const char* archivo;
        Json justificacion;
    };
    // The stored draft has the same justification every time. It is expected in the issued data
    // only when the rest starts before the attention of 2 March, as in the second case; rest from
    // that same day carries null.
    const std::vector<Caso> casos = {
        {"reposo", "2026-03-02", "reposo-000015.pdf", nullptr},
        {"reposo", "2026-03-01", "reposo-000015.pdf", "Fiebre desde la noche anterior"},
        {"atencion", "2026-03-02", "constancia-000015.pdf", nullptr},
    };
    e.server.bajar();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.tipo) + " " + caso.reposoDesde);
        // Every round uses the id k1 and the number 15 again, so what the last round stored is
        // dropped and seeded anew.
        esperar(e.sinConexion.olvidar(kUsuario));
        guardarRecetario();
        guardarBorrador("k1", caso.tipo, caso.reposoDesde);
        // Both booklets hold 15, so a number taken from the wrong one would show in the two checks
        // at the end of the round.
        ponerTalonario("apartados_certificados", "[15]");
        ponerTalonario("apartados", "[15]");

        const HcCertificado emitido = esperar(fuente.emitirCertificado(u"k1"_qs, 2));
        EXPECT_EQ(emitido.estado, u"emitido"_qs);
        // The reserved 15 is padded to six digits, and the same text goes into the file name.
        EXPECT_EQ(emitido.numero, std::optional(u"000015"_qs));
        // The PDF is made on the device and stored under the certificate's id, so it can be read
        // before the server knows of the issue.
        const std::optional<ArchivoGuardado> archivo =
            esperar(e.api.leerArchivoGuardado(u"certificado/k1"_qs));
        ASSERT_TRUE(archivo);
        EXPECT_EQ(archivo->nombre, std::optional(QString::fromLatin1(caso.archivo)));
        EXPECT_TRUE(archivo->datos.startsWith("%PDF-"));

        const std::vector<OperacionGuardada> enCola = cola();
        ASSERT_EQ(enCola.size(), 1u);
        EXPECT_EQ(enCola[0].descripcion, u"Certificado emitido sin conexión"_qs);
        // The queued operation carries the issued contents with it: attention, prescriber, patient
        // and rest.
        const Json datos = cuerpoDe(enCola[0])["datos"];
        EXPECT_EQ(datos["atencion"], js(R"({"fecha":"2026-03-02","desde":"10:30","hasta":null})"));
        EXPECT_EQ(datos["prescriptor"]["profesion"], "Medicina general");
        EXPECT_EQ(datos["paciente"]["nombre"], "RUIZ ANA");
        if (std::string(caso.tipo) == "reposo") {
            EXPECT_EQ(datos["reposo"]["dias"], 3);
            EXPECT_EQ(datos["reposo"]["desde"], caso.reposoDesde);
            // The first day counts as a rest day: three days from 2 March end on 4 March, and
            // three from 1 March end on 3 March.
            EXPECT_EQ(datos["reposo"]["hasta"],
                      QString::fromLatin1(caso.reposoDesde) == u"2026-03-02"_qs ? "2026-03-04"
                                                                                : "2026-03-03");
            EXPECT_EQ(datos["reposo"]["justificacion"], caso.justificacion);
        } else {
            EXPECT_TRUE(datos["reposo"].is_null());
        }
        EXPECT_EQ(esperar(fuente.talonarioDeCertificados()), std::vector<qint64>{});
        EXPECT_EQ(esperar(fuente.talonario()), std::vector<qint64>{15});
        // The next round expects exactly one queued operation, so this one is taken out by its id.
        esperar(e.sinConexion.quitar(kUsuario, enCola[0].id));
    }
}

TEST_F(HistoriaCertificadosTest, AnOfflineIssueNeedsThePatientsFirstSurname) {
    Json paciente = kPaciente();
    paciente.erase("primerApellido");
    guardarRecetario(paciente);
    guardarBorrador("k1", "atencion", "2026-03-02");
    ponerTalonario("apartados_certificados", "[15]");
    e.server.bajar();
    try {
        esperar(fuente.emitirCertificado(u"k1"_qs, 2));
        // This records the failure without leaving the test, so the checks after the catch still
        // run.
        ADD_FAILURE() << "it was queued";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.message(), u"Al certificado le falta lo necesario para emitirlo."_qs);
        EXPECT_EQ(error.statusCode(), 400);
        // Errors are keyed by the path of the missing field, here the patient's part of the
        // certificate.
        EXPECT_EQ(error.errors().value(u"paciente.primerApellido"),
                  std::optional(u"Falta el primer apellido del paciente."_qs));
    }
    EXPECT_TRUE(cola().empty());
    // A refused issue must not use up a number: 15 is still in the booklet for the next attempt.
    EXPECT_EQ(meta("apartados_certificados"), std::optional(u"[15]"_qs));

    // The surname is still missing, yet the empty booklet is what gets reported. The numbers are
    // therefore looked at before the contents, and the lack of them is a network error because
    // only a connection can bring more.
    ponerTalonario("apartados_certificados", "[]");
    try {
        esperar(fuente.emitirCertificado(u"k1"_qs, 2));
        ADD_FAILURE() << "it was queued";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.message(),
                  u"Sin conexión, este aparato no tiene números de certificado apartados. "
                  u"Conéctate un momento para que los aparte y vuelve a emitirlo."_qs);
        EXPECT_EQ(error.type(), ApiErrorType::network);
    }
}

TEST_F(HistoriaCertificadosTest, AReleasedReservationEmptiesOnlyTheCertificateBooklet) {
    guardarBorrador("k1", "reposo", "2026-03-02");
    ponerTalonario("apartados_certificados", "[15]");
    ponerTalonario("apartados", "[15]");
    const std::string emitir = "/api/admin/historia/certificados/k1/emitir";
    // The two answers are given in turn: the first attempt is refused with 409 and the second
    // accepted.
    e.server.enCola(
        "POST", emitir,
        {Respuesta{.status = 409, .body = R"({"message":"Ese apartado ya no es tuyo."})"},
         Respuesta{.body = R"({"data":{"id":"k1","estado":"emitido"}})"}});
    EXPECT_EQ(esperar(fuente.emitirCertificado(u"k1"_qs, 2)).estado, u"emitido"_qs);
    const std::vector<Peticion> peticiones = e.server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(js(peticiones[0].body.c_str())["apartado"], 15);
    // The second attempt leaves the reserved number out and sends just the revision, so the caller
    // sees a normal issue and no error.
    EXPECT_EQ(js(peticiones[1].body.c_str()), js(R"({"revision":2})"));
    // The refused 15 leaves the booklet, or the next issue would offer it again.
    EXPECT_EQ(meta("apartados_certificados"), std::optional(u"[]"_qs));
    EXPECT_EQ(meta("apartados"), std::optional(u"[15]"_qs));
}

TEST_F(HistoriaCertificadosTest, ADiscardedDraftLeavesTheFileAndAnAnnulledOneStaysMarked) {
    guardarRecetario();
    Json ficha = esperar(e.api.leerGuardado(Fuente::claveDeFicha(u"p1"_qs))).value();
    ficha["data"]["certificados"] =
        js(R"([{"id":"k1","estado":"borrador"},{"id":"k2","estado":"emitido"}])");
    guardar(Fuente::claveDeFicha(u"p1"_qs), ficha);
    guardarBorrador("k1", "reposo", "2026-03-02");
    guardar(Fuente::claveDeCertificado(u"k2"_qs),
            js(R"({"data":{"id":"k2","pacienteId":"p1","estado":"emitido"}})"));
    e.server.bajar();

    // One call serves both cases and the stored state decides. A draft loses its row in the file,
    // while its own copy stays, marked as annulled with a default reason.
    esperar(fuente.anularCertificado(u"k1"_qs));
    EXPECT_TRUE(filaDeLaFicha("certificados", u"k1"_qs).is_null());
    EXPECT_EQ(enCopia(Fuente::claveDeCertificado(u"k1"_qs))["anulado"]["motivo"],
              "Borrador descartado");
    // An issued certificate keeps its row, which now shows the new state, the moment and the
    // reason given.
    esperar(fuente.anularCertificado(u"k2"_qs, u"Fecha equivocada"_qs));
    const Json fila = filaDeLaFicha("certificados", u"k2"_qs);
    EXPECT_EQ(fila["estado"], "anulado");
    EXPECT_EQ(fila["anuladoAt"], "2026-03-05T15:00:00.000Z");
    EXPECT_EQ(fila["motivoAnulacion"], "Fecha equivocada");
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, u"Borrador de certificado descartado"_qs);
    EXPECT_EQ(enCola[1].descripcion, u"Certificado anulado"_qs);
}

}  // namespace
