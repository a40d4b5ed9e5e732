// How the clinical records read the server's JSON, and the forms they are sent in.
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"

#include "core/errors/error_de_formato.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Takes raw text so that each case shows the JSON as the server would send it, wrong types
// included.
Json j(const char* texto) {
    return Json::parse(texto);
}

// Returns a filled optional, so a comparison tells a text that is present, even if blank, from one
// that is absent.
std::optional<QString> t(const char* texto) {
    return QString::fromUtf8(texto);
}

TEST(HcFicha, ReadsThePatientFromItsObjectAndTheListsFromTheFile) {
    // With no "paciente" object the patient's fields take their defaults, while the lists beside
    // it are still read. An allergy needs no id to be kept.
    const HcFicha vacia = HcFicha::fromJson(j(R"({"alergias":[{"sustancia":"polen"}]})"));
    EXPECT_EQ(vacia.id, QString());
    EXPECT_EQ(vacia.nombre, QString());
    EXPECT_EQ(vacia.cedula, QString());
    EXPECT_EQ(vacia.alergiasEstado, u"desconocido"_qs);
    EXPECT_EQ(vacia.tipoDocumento, u"cedula"_qs);
    EXPECT_TRUE(vacia.medicamentos.empty() && vacia.consultas.empty() && vacia.recetas.empty() &&
                vacia.documentos.empty() && vacia.falta.vacio());
    ASSERT_EQ(vacia.alergias.size(), 1u);

    // Mixes good and odd values on purpose: a numeric id, a blank name, a boolean written as text,
    // a list entry that is not an object and an object where a list belongs.
    const HcFicha ficha = HcFicha::fromJson(j(R"({
        "paciente":{"id":42,"nombre":"Ana Pérez","cedula":"0102030405","edad":3.7,
                    "primerNombre":"  ","sinSegundoApellido":"true",
                    "falta":{"paciente.etnia":"Falta la autoidentificación étnica del paciente.",
                             "paciente.sexo":"Falta el sexo biológico del paciente."}},
        "alergias":[{"id":"a1","sustancia":"penicilina"},{"id":"a2","activa":false},"a3"],
        "examenes":[{"id":"e1","revisadoAt":""},{"id":"e2","revisadoAt":null},{"id":"e3"}],
        "vacunas":[{"id":"v1","revisadoAt":"2026-01-01"},{"id":"v2","revisadaAt":"2026-01-01"}],
        "medicamentos":{"id":"m1"}})"));
    EXPECT_EQ(ficha.id, u"42"_qs);
    // A fractional age is cut, not rounded: 3.7 gives 3.
    EXPECT_EQ(ficha.edad, 3);
    EXPECT_EQ(ficha.primerNombre, std::nullopt);
    // The text "true" is not the boolean, so it reads as false.
    EXPECT_FALSE(ficha.sinSegundoApellido);
    EXPECT_EQ(ficha.falta.claves(), (QStringList{u"paciente.etnia"_qs, u"paciente.sexo"_qs}));
    // The bare "a3" is skipped without spoiling the rest of the list.
    ASSERT_EQ(ficha.alergias.size(), 2u);
    // An allergy is active unless it says false, so one that omits the member still shows among
    // the active ones.
    EXPECT_TRUE(ficha.alergias[0].activa);
    EXPECT_FALSE(ficha.alergias[1].activa);
    ASSERT_EQ(ficha.alergiasActivas().size(), 1u);
    EXPECT_EQ(ficha.alergiasActivas()[0].id, u"a1"_qs);
    ASSERT_EQ(ficha.examenes.size(), 3u);
    // An exam counts as reviewed as soon as revisadoAt is not null; even an empty text is enough.
    EXPECT_TRUE(ficha.examenes[0].revisado);
    EXPECT_FALSE(ficha.examenes[1].revisado);
    EXPECT_FALSE(ficha.examenes[2].revisado);
    ASSERT_EQ(ficha.vacunas.size(), 2u);
    // Vaccines use another member, revisadaAt. The first one carries the exam's spelling and so
    // stays unreviewed.
    EXPECT_FALSE(ficha.vacunas[0].revisado);
    EXPECT_TRUE(ficha.vacunas[1].revisado);
    EXPECT_TRUE(ficha.medicamentos.empty());

    // Defaults cover what is absent, not a wrong type in a number: an age given as text or as a
    // list throws, in the file and in the summary alike.
    EXPECT_THROW(HcFicha::fromJson(j(R"({"paciente":{"edad":"3"}})")), ErrorDeFormato);
    EXPECT_THROW(HcPacienteResumen::fromJson(j(R"({"edad":[3]})")), ErrorDeFormato);
}

TEST(HcFicha, DocumentWithItsKind) {
    // The kind picks the prefix and is "cedula" when absent. A numeric document is shown as text,
    // and a missing one leaves the prefix with its trailing space.
    const std::pair<const char*, const char*> casos[] = {
        {R"({"paciente":{"cedula":"0102030405"}})", "CI 0102030405"},
        {R"({"paciente":{"tipoDocumento":"pasaporte","cedula":"AB12"}})", "Pasaporte AB12"},
        {R"({"paciente":{"tipoDocumento":"refugiado","cedula":"R9"}})", "Carné de refugiado R9"},
        {R"({"paciente":{"tipoDocumento":"otro","cedula":7}})", "Documento 7"},
        {R"({"paciente":{"tipoDocumento":"cedula"}})", "CI "},
    };
    for (const auto& [json, documento] : casos) {
        EXPECT_EQ(HcFicha::fromJson(j(json)).documentoConTipo(), QString::fromUtf8(documento))
            << json;
    }
}

TEST(HcConsulta, ReadsADraftItsSectionsAndDiagnoses) {
    // A record with no state is a draft at revision 1.
    const HcConsulta borrador = HcConsulta::fromJson(j(R"({"id":"c1"})"));
    EXPECT_EQ(borrador.estado, u"borrador"_qs);
    EXPECT_EQ(borrador.revision, 1);
    EXPECT_FALSE(borrador.finalizada());
    // The state is compared exactly, so a capital letter is enough for it not to count as
    // finished.
    EXPECT_FALSE(HcConsulta::fromJson(j(R"({"estado":"Finalizada"})")).finalizada());
    EXPECT_TRUE(HcConsulta::fromJson(j(R"({"estado":"finalizada"})")).finalizada());
    EXPECT_THROW(HcConsulta::fromJson(j(R"({"revision":"2"})")), ErrorDeFormato);

    const HcConsulta consulta = HcConsulta::fromJson(j(R"({
        "revision":4,"plan":" reposo ","motivo":"fiebre","exploracion":"   ","otra":"x",
        "signos":["peso"],"nutricion":{"peso":" 70 ","talla":""},"notaPrivada":5,
        "diagnosticosCie":[{"codigo":"J03.9","tipo":"def"},{"codigo":"A09","tipo":"DEF"},{},"x"],
        "adendas":[{"motivo":"dato","texto":"t","pendiente":true}]})"));
    EXPECT_EQ(consulta.revision, 4);
    // In section order, trimmed, blank ones and other members left out.
    EXPECT_EQ(consulta.textos,
              (TextosPorClave{{u"motivo"_qs, u"fiebre"_qs}, {u"plan"_qs, u"reposo"_qs}}));
    // The signs come as a list instead of an object, which reads as none and raises no error.
    EXPECT_TRUE(consulta.signos.vacio());
    // The same trimming applies here: " 70 " becomes "70" and the empty height is left out.
    EXPECT_EQ(consulta.nutricion, (TextosPorClave{{u"peso"_qs, u"70"_qs}}));
    // A private note that is not text is dropped, while one made of a space is kept untrimmed,
    // unlike the sections.
    EXPECT_EQ(consulta.notaPrivada, std::nullopt);
    EXPECT_EQ(HcConsulta::fromJson(j(R"({"notaPrivada":" "})")).notaPrivada, t(" "));
    // The empty object stays as a diagnosis with defaults and the bare "x" goes, leaving three of
    // four.
    ASSERT_EQ(consulta.diagnosticosCie.size(), 3u);
    // Just the exact "DEF" is kept as definitive; "def" in lower case and a missing type both
    // become "PRE".
    EXPECT_EQ(consulta.diagnosticosCie[0].tipo, u"PRE"_qs);
    EXPECT_EQ(consulta.diagnosticosCie[1].tipo, u"DEF"_qs);
    EXPECT_EQ(consulta.diagnosticosCie[2].tipo, u"PRE"_qs);
    ASSERT_EQ(consulta.adendas.size(), 1u);
    EXPECT_TRUE(consulta.adendas[0].pendiente);
    EXPECT_TRUE(HcDiagnostico::deLista(j(R"({"codigo":"J03"})")).empty());

    // The section list sets the order in which a record's texts come out: "plan" precedes "motivo"
    // in the JSON above, yet follows it once read.
    EXPECT_EQ(seccionesDeConsulta().size(), 9u);
    EXPECT_EQ(seccionesDeConsulta().front().clave, u"motivo"_qs);
    EXPECT_EQ(seccionesDeConsulta().back().nombre, u"Seguimiento"_qs);
}

TEST(HcReceta, ReadsPrescriptionsCertificatesAndThePrescriber) {
    const HcReceta receta = HcReceta::fromJson(j(R"({
        "alergias":["penicilina"],"paciente":{"nombre":"Ana","sexo":" ","edad":null},
        "firma":{"titular":"Dra. Vera"},"pesoKg":12,
        "medicamentos":[{"via":"oral","duracion":"5 días"},
                        {"dci":"Amoxicilina","concentracion":"500 mg","forma":"cápsulas"}]})"));
    // A plain list is not the form expected for allergies, so neither names nor state are taken
    // from it. The object form is read further down.
    EXPECT_TRUE(receta.alergias.isEmpty());
    EXPECT_EQ(receta.alergiasEstado, std::nullopt);
    // The prescription drops the null age but keeps the blank sex as it came; the certificate
    // below leaves out both.
    EXPECT_EQ(receta.paciente, (TextosPorClave{{u"nombre"_qs, u"Ana"_qs}, {u"sexo"_qs, u" "_qs}}));
    ASSERT_TRUE(receta.firma);
    // A signature that doesn't state its mode is taken as handwritten.
    EXPECT_EQ(receta.firma->modo, u"manuscrita"_qs);
    EXPECT_FALSE(receta.firma->electronica());
    EXPECT_EQ(receta.pesoKg, 12.0);
    EXPECT_TRUE(receta.borrador());
    ASSERT_EQ(receta.medicamentos.size(), 2u);
    // The dosage joins the parts that exist with commas and adds their wording, so a line with no
    // such parts gives empty text.
    EXPECT_EQ(receta.medicamentos[0].posologia(), u"vía oral, durante 5 días"_qs);
    EXPECT_EQ(receta.medicamentos[1].posologia(), QString());
    EXPECT_EQ(receta.medicamentos[1].titulo(), u"Amoxicilina 500 mg · cápsulas"_qs);

    // In the object form the entries become text, including the number 7, and the voiding brings
    // its reason and its date together.
    const HcReceta conEstado = HcReceta::fromJson(j(R"({
        "alergias":{"estado":"registradas","lista":["penicilina",7]},
        "anulada":{"motivo":"error","at":"2026-03-02T15:30:00Z"}})"));
    EXPECT_EQ(conEstado.alergias, (QStringList{u"penicilina"_qs, u"7"_qs}));
    EXPECT_EQ(conEstado.alergiasEstado, t("registradas"));
    EXPECT_EQ(conEstado.firma.has_value(), false);
    EXPECT_EQ(conEstado.motivoAnulacion, t("error"));
    EXPECT_TRUE(conEstado.anuladaAt);
    EXPECT_THROW(HcReceta::fromJson(j(R"({"pesoKg":"12"})")), ErrorDeFormato);
    // An error in one medicine line reaches the caller and the whole prescription fails; the line
    // is not skipped.
    EXPECT_THROW(HcReceta::fromJson(j(R"({"medicamentos":[{"cantidad":"2"}]})")), ErrorDeFormato);

    const HcCertificado certificado = HcCertificado::fromJson(
        j(R"({"tipo":"alta","paciente":{"nombre":"Ana","sexo":" ","edad":null}})"));
    EXPECT_EQ(certificado.paciente, (TextosPorClave{{u"nombre"_qs, u"Ana"_qs}}));
    // A type that is present but has no name of its own falls back to the general title, whereas a
    // missing type means a proof of attendance.
    EXPECT_EQ(certificado.nombreDelTipo(), u"Certificado"_qs);
    EXPECT_EQ(HcCertificado::fromJson(j("{}")).nombreDelTipo(), u"Constancia de atención"_qs);
    EXPECT_EQ(HcCertificado::fromJson(j(R"({"tipo":"reposo"})")).nombreDelTipo(),
              u"Certificado de reposo"_qs);

    const MisDatosReceta datos =
        MisDatosReceta::fromJson(j(R"({"especialidades":[1,"Pediatría",null],"puedeRecetar":0})"));
    // Here numbers are not turned into text: 1 and null are left out of the specialities.
    EXPECT_EQ(datos.especialidades, (QStringList{u"Pediatría"_qs}));
    // Permission to prescribe is lost just with a literal false; 0 leaves it at true.
    EXPECT_TRUE(datos.puedeRecetar);
    EXPECT_FALSE(MisDatosReceta::fromJson(j(R"({"puedeRecetar":false})")).puedeRecetar);
}

TEST(HistoriaClinica, ItemsAreSentWithoutIdAndSwitch) {
    // The id and activa are read but must not appear in what is sent. The blank reaction goes out
    // as null, and members that were absent go out with their defaults.
    const HcAlergia alergia = HcAlergia::fromJson(
        j(R"({"id":"a1","sustancia":"polen","reaccion":"  ","activa":false,"confirmada":true})"));
    EXPECT_EQ(alergia.toJson().dump(),
              j(R"({"sustancia":"polen","categoria":"medicamento","tipo":"alergia",
                    "reaccion":null,"gravedad":"desconocida","fechaAprox":null,
                    "fuente":"paciente","confirmada":true,"observaciones":null})")
                  .dump());

    // cantidadLetras is not sent back. Missing texts go out as empty strings, but quantity and
    // indications as null, so the two kinds of absence must not be mixed up.
    HcMedicamentoReceta linea = HcMedicamentoReceta::fromJson(
        j(R"({"dci":"Amoxicilina","cantidadLetras":"veinte","antimicrobiano":true})"));
    EXPECT_EQ(linea.toJson().dump(),
              j(R"({"dci":"Amoxicilina","concentracion":"","forma":"","via":"","cantidad":null,
                    "unidad":"","dosis":"","frecuencia":"","duracion":"","indicaciones":null,
                    "antimicrobiano":true})")
                  .dump());
    // Once set, the quantity goes out as a number in place of the null above.
    linea.cantidad = 20;
    EXPECT_EQ(linea.toJson()["cantidad"], Json(20));

    const HcDiagnostico diagnostico{u"J03.9"_qs, u"Amigdalitis"_qs, u"DEF"_qs};
    EXPECT_EQ(diagnostico.toJson().dump(),
              R"({"codigo":"J03.9","descripcion":"Amigdalitis","tipo":"DEF"})");
    const HcDocumento documento = HcDocumento::fromJson(j(R"({"id":"d1","titulo":"Eco"})"));
    // Comparing the dumped text also fixes the order of the members, which follows the form and
    // not the alphabet: titulo goes before categoria.
    EXPECT_EQ(documento.toJson().dump(),
              R"({"titulo":"Eco","categoria":"otro","fecha":null,"descripcion":null})");
}

}  // namespace
