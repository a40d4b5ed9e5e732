// Patients, their file and its entries through the clinical data source, online and queued
// offline, against the loopback server and the real offline store.
#include "data/datasources/historia_remote_datasource.h"

#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fuente = HistoriaRemoteDataSource;

// Json::parse throws on a body that is not JSON, and an empty body counts as such. Callers
// therefore pick a request known to carry JSON, or test the method first as the search for the
// change reason does.
Json cuerpoDe(const Peticion& peticion) {
    return Json::parse(peticion.body);
}

// A query value as the server reads it.
QString valorDe(const Peticion& peticion, const char* clave) {
    // QUrlQuery leaves a plus sign as it is, so form-style spaces are turned into real ones before
    // parsing. A literal plus sent as %2B survives, because the percent decoding happens
    // afterwards, in queryItemValue.
    const QUrlQuery query(QString::fromStdString(peticion.query).replace(u'+', u' '));
    return query.queryItemValue(QString::fromLatin1(clave), QUrl::FullyDecoded);
}

// The starting point matters to the allergy tests: the one allergy is inactive, the state is
// "desconocido" and the allergies are listed under falta. An inactive entry therefore does not
// count as a registered allergy.
const char* const kFicha = R"({"data":{
    "paciente":{"id":"p1","nombre":"Ana Ruiz","cedula":"1","primerNombre":"Ana",
                "primerApellido":"Ruiz","segundoApellido":"Sol","fechaNacimiento":"1990-01-01",
                "sexo":"mujer","etnia":"mestiza","alergiasEstado":"desconocido",
                "falta":{"paciente.alergias":"Pregunta por las alergias y regístralas (o marca «No presenta»)."}},
    "alergias":[{"id":"a0","sustancia":"polen","activa":false}],
    "medicamentos":[]}})";

class HistoriaFichasTest : public ConUsuario {
protected:
    Fuente fuente{e.api};
};

// The id returned by crearPaciente is followed through every place that must agree on it: the
// queued body, both stored lists, the stored file and finally the request that reaches the server.
TEST_F(HistoriaFichasTest, APatientCreatedOfflineIsTheSameRecordEverywhere) {
    const QString listado = Fuente::ruta({u"pacientes"});
    guardar(Fuente::claveDePacientes(), R"({"data":[{"id":"p0","nombre":"Luis"}]})");
    esperar(e.api.guardarComo(listado, Json{{"todos", "1"}}, j(R"({"data":[{"id":"p0"}]})")));
    e.server.bajar();

    // The input is awkward on purpose. The document has spaces around it, and a second surname
    // comes together with sinSegundoApellido. The expected name is "Ana María Pérez", without
    // Gómez, and the expected document is trimmed.
    const QString id = esperar(fuente.crearPaciente(t("0999"), t("1990-05-01"), j(R"({
        "tipoDocumento":"cedula","documento":" 0102030405 ","primerNombre":"Ana",
        "segundoNombre":"María","primerApellido":"Pérez","segundoApellido":"Gómez",
        "sinSegundoApellido":true,"sexo":null,"etnia":null})")));
    // The pattern fixes the version digit at 4 and the variant digit at 8, 9, a or b, in lower
    // case, so an arbitrary run of hexadecimal digits does not pass.
    static const QRegularExpression uuid4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid4.match(id).hasMatch()) << id.toStdString();

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, u"Ficha de Ana María Pérez (documento 0102030405)"_qs);
    // The queued operation has an identity of its own. Mixing it up with the patient's id would
    // tie the record to one particular write.
    EXPECT_NE(enCola[0].id, id);
    const Json cuerpo = cuerpoEncolado(enCola[0]);
    // The keys are gathered in the order of the body, since comparing objects by key would not
    // show which came first. Sorted keys would begin with contacto, so this also relies on Json
    // keeping insertion order.
    std::vector<std::string> primeros;
    for (const auto& [clave, valor] : cuerpo.items()) {
        primeros.push_back(clave);
    }
    // This has to stop the test when it fails, because begin() + 3 below would run past the end of
    // a shorter vector.
    ASSERT_GE(primeros.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(primeros.begin(), primeros.begin() + 3),
              (std::vector<std::string>{"id", "contacto", "fechaNacimiento"}));
    EXPECT_EQ(cuerpo["id"], id.toStdString());

    for (const QString& clave : {Fuente::claveDePacientes(), Fuente::claveDeTodosLosPacientes()}) {
        const Json lista_ = guardado(clave)["data"];
        // Two means the seeded patient plus the new one. The assertion also protects the lookups
        // at index 0, where the new patient is expected, ahead of p0.
        ASSERT_EQ(lista_.size(), 2u) << clave.toStdString();
        EXPECT_EQ(lista_[0]["id"], id.toStdString());
        EXPECT_EQ(lista_[0]["nombre"], "Ana María Pérez");
    }
    // The server has not sent this file, so it can be read only because creating the patient
    // stored one. Its entries start empty rather than absent.
    const HcFicha ficha = esperar(fuente.ficha(id));
    EXPECT_EQ(ficha.id, id);
    EXPECT_EQ(ficha.cedula, u"0102030405"_qs);
    EXPECT_EQ(ficha.contacto, t("0999"));
    EXPECT_TRUE(ficha.alergias.empty() && ficha.consultas.empty());
    // What is missing is worked out on the device: allergies were not asked about and etnia came
    // as null, so both are listed. The second surname is not, because sinSegundoApellido answers
    // it.
    EXPECT_TRUE(ficha.falta.contiene(u"paciente.alergias"));
    EXPECT_TRUE(ficha.falta.contiene(u"paciente.etnia"));
    EXPECT_FALSE(ficha.falta.contiene(u"paciente.segundoApellido"));

    e.server.subir();
    e.server.on("POST", "/api/admin/historia/pacientes", Respuesta{.body = "{}"});
    esperar(e.api.subirLaCola());
    const std::optional<Peticion> subida = ultima("POST", "/api/admin/historia/pacientes");
    ASSERT_TRUE(subida);
    EXPECT_EQ(cuerpoDe(*subida)["id"], id.toStdString());
}

// Two corrections are applied in turn to the same stored file. The second carries no name, so it
// must leave the results of the first standing, and its description falls back to a generic one.
TEST_F(HistoriaFichasTest, ACorrectionShowsInTheStoredFileWithoutItsReason) {
    guardar(Fuente::claveDeFicha(u"p1"_qs), kFicha);
    e.server.bajar();
    // The request says documento while the file keeps that value under cedula, so the stored copy
    // needs a translation and not a plain merge. The stored second surname, Sol, does not enter
    // the new name, "Ana Vera".
    esperar(fuente.identificacion(u"p1"_qs, j(R"({"documento":"0102","primerNombre":"Ana",
        "primerApellido":"Vera","motivoCambio":"error de tipeo"})")));
    esperar(fuente.identificacion(u"p1"_qs, j(R"({"tipoDocumento":"pasaporte"})")));

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, u"Identificación de Ana Vera"_qs);
    EXPECT_EQ(enCola[1].descripcion, u"Identificación del paciente"_qs);
    const HcFicha ficha = esperar(fuente.ficha(u"p1"_qs));
    EXPECT_EQ(ficha.cedula, u"0102"_qs);
    EXPECT_EQ(ficha.nombre, u"Ana Vera"_qs);
    EXPECT_EQ(ficha.tipoDocumento, u"pasaporte"_qs);
    const Json paciente = guardado(Fuente::claveDeFicha(u"p1"_qs))["data"]["paciente"];
    EXPECT_FALSE(paciente.contains("motivoCambio"));
    EXPECT_FALSE(paciente.contains("documento"));

    e.server.subir();
    e.server.on("PUT", "/api/admin/historia/pacientes/p1/identificacion", Respuesta{.body = "{}"});
    e.server.on("GET", "/api/admin/historia/pacientes/p1", Respuesta{.body = kFicha});
    esperar(e.api.subirLaCola());
    const std::vector<Peticion> peticiones = e.server.peticiones();
    // Two PUT requests go up and the later one has no reason, so looking at the last request would
    // miss it. Testing the method first keeps cuerpoDe away from GET requests, whose empty body
    // would not parse.
    bool conMotivo = false;
    for (const Peticion& p : peticiones) {
        if (p.method == "PUT" && cuerpoDe(p).value("motivoCambio", "") == "error de tipeo") {
            conMotivo = true;
        }
    }
    EXPECT_TRUE(conMotivo);
    EXPECT_EQ(guardado(Fuente::claveDeFicha(u"p1"_qs)).dump().find("motivoCambio"),
              std::string::npos);
}

// The slash in the id must travel as %2F, otherwise it would split the path into one more segment
// and the handler registered here would not match.
TEST_F(HistoriaFichasTest, TheFileDataSendTheBirthDateOnlyWhenAskedTo) {
    e.server.on("PUT", "/api/admin/historia/pacientes/p%2F1/ficha", Respuesta{.body = "{}"});
    // With cambiarFecha set and no date given, an explicit null goes out. In the second call a
    // date is given without the flag and is left out, so filling in the field alone does not
    // change it.
    esperar(fuente.guardarFicha(u"p/1"_qs, {.cambiarFecha = true, .motivoCambio = t("dato")}));
    EXPECT_EQ(cuerpoDe(*ultima("PUT", "/api/admin/historia/pacientes/p%2F1/ficha")),
              j(R"({"fechaNacimiento":null,"motivoCambio":"dato"})"));
    esperar(fuente.guardarFicha(
        u"p/1"_qs, {.alergiasEstado = t("sin_conocidas"), .fechaNacimiento = t("1990-01-01")}));
    EXPECT_EQ(cuerpoDe(*ultima("PUT", "/api/admin/historia/pacientes/p%2F1/ficha")),
              j(R"({"alergiasEstado":"sin_conocidas"})"));
}

TEST_F(HistoriaFichasTest, ListsPagesOfChangesAndSearches) {
    // The handler chooses the page by whether a query came at all. The 3 among the changes is not
    // an object and must be dropped, which leaves one change from a list of two.
    e.server.on("GET", "/api/admin/historia/pacientes/p1/cambios", [](const Peticion& p) {
        if (p.query.empty()) {
            return Respuesta{
                .body = R"({"data":{"cambios":[{"tabla":"alergias"},3],"siguiente":"c&2"}})"};
        }
        return Respuesta{.body =
                             R"({"data":{"cambios":[{"tabla":"pacientes"}],"siguiente":null}})"};
    });
    const Fuente::PaginaDeCambios primera = esperar(fuente.cambios(u"p1"_qs));
    ASSERT_EQ(primera.cambios.size(), 1u);
    EXPECT_EQ(primera.cambios[0], j(R"({"tabla":"alergias"})"));
    EXPECT_EQ(primera.siguiente, t("c&2"));
    const Fuente::PaginaDeCambios segunda = esperar(fuente.cambios(u"p1"_qs, primera.siguiente));
    EXPECT_EQ(segunda.siguiente, std::nullopt);
    const std::optional<Peticion> pedida =
        ultima("GET", "/api/admin/historia/pacientes/p1/cambios");
    // The cursor is one encoded value, not appended raw.
    EXPECT_EQ(valorDe(*pedida, "antes"), u"c&2"_qs);
    // The cursor contains an ampersand. Appended raw, antes=c&2 would parse as two items, so a
    // count of one shows that it was encoded.
    EXPECT_EQ(QUrlQuery(QString::fromStdString(pedida->query)).queryItems().size(), 1);

    // Stray elements inside a list are tolerated, but a cursor that is a number, or data that is a
    // list instead of an object, is an error of format.
    for (const char* malo : {R"({"data":{"cambios":[],"siguiente":5}})", R"({"data":[]})"}) {
        e.server.on("GET", "/api/admin/historia/pacientes/p2/cambios", Respuesta{.body = malo});
        EXPECT_THROW(esperar(fuente.cambios(u"p2"_qs)), ErrorDeFormato) << malo;
    }

    e.server.on("GET", "/api/admin/historia/pacientes",
                Respuesta{.body = R"({"data":[{"id":"p1","edad":30},"x"]})"});
    // A search of blanks counts as no search, so no query is sent at all. The second search is
    // trimmed, so " ana " arrives as "ana". The stray "x" in the answer is skipped.
    EXPECT_EQ(esperar(fuente.pacientes(u"   "_qs)).size(), 1u);
    EXPECT_EQ(ultima("GET", "/api/admin/historia/pacientes")->query, "");
    esperar(fuente.pacientes(u" ana "_qs));
    EXPECT_EQ(valorDe(*ultima("GET", "/api/admin/historia/pacientes"), "buscar"), u"ana"_qs);
}

// The allergy state is derived from the entries, so it must follow each queued change in both
// directions: to "registradas" with the first active allergy, and back once none is active.
TEST_F(HistoriaFichasTest, EntriesQueuedOfflineShowFirstAndKeepTheAllergyStateTrue) {
    const QString clave = Fuente::claveDeFicha(u"p1"_qs);
    guardar(clave, kFicha);
    e.server.bajar();

    esperar(fuente.crearAlergia(u"p1"_qs, j(R"({"sustancia":"penicilina","gravedad":"grave"})")));
    Json ficha = guardado(clave)["data"];
    // New entries go in front, so index 0 is the penicillin and not the seeded a0. The fields
    // activa and pendiente were not in the request; they are filled in for the stored copy.
    const Json alta = ficha["alergias"][0];
    EXPECT_EQ(alta["sustancia"], "penicilina");
    EXPECT_EQ(alta["activa"], true);
    EXPECT_EQ(alta["pendiente"], true);
    EXPECT_EQ(ficha["paciente"]["alergiasEstado"], "registradas");
    EXPECT_FALSE(ficha["paciente"]["falta"].contains("paciente.alergias"));
    const QString alergia = QString::fromStdString(alta["id"].get<std::string>());

    // Once this allergy is deactivated, it and a0 are both inactive. The state returns to
    // "desconocido" and the question about allergies is listed as missing again.
    esperar(fuente.editarAlergia(alergia, j(R"({"activa":false,"motivoCambio":"duplicada"})"),
                                 u"p1"_qs));
    ficha = guardado(clave)["data"];
    EXPECT_EQ(ficha["paciente"]["alergiasEstado"], "desconocido");
    EXPECT_TRUE(ficha["paciente"]["falta"].contains("paciente.alergias"));
    EXPECT_EQ(ficha.dump().find("motivoCambio"), std::string::npos);

    struct Caso {
        const char* campos;
        const char* estado;
    };
    // A missing state and a null one both become "activo", while a given state is kept. Each round
    // reads at(0), because the medicine just added is the first of the list.
    const Caso medicamentos[] = {
        {R"({"nombre":"Ibuprofeno"})", "activo"},
        {R"({"nombre":"Ibuprofeno","estado":null})", "activo"},
        {R"({"nombre":"Ibuprofeno","estado":"suspendido"})", "suspendido"}};
    for (const Caso& caso : medicamentos) {
        esperar(fuente.crearMedicamento(u"p1"_qs, j(caso.campos)));
        EXPECT_EQ(esperar(fuente.ficha(u"p1"_qs)).medicamentos.at(0).estado,
                  QString::fromLatin1(caso.estado))
            << caso.campos;
    }
    esperar(fuente.crearAlergia(u"p1"_qs, Json::object()));
    const std::vector<OperacionGuardada> enCola = cola();
    // One allergy, its edit, three medicines and the empty allergy make six. The descriptions use
    // only what each request carried, so the edit and the empty allergy end without a substance.
    ASSERT_EQ(enCola.size(), 6u);
    EXPECT_EQ(enCola[0].descripcion, u"Alergia a penicilina"_qs);
    EXPECT_EQ(enCola[1].descripcion, u"Cambio en la alergia a "_qs);
    EXPECT_EQ(enCola[1].ruta, u"/api/admin/historia/alergias/"_qs + alergia);
    EXPECT_EQ(enCola[2].descripcion, u"Medicamento Ibuprofeno"_qs);
    EXPECT_EQ(enCola[5].descripcion, u"Alergia a "_qs);

    e.server.subir();
    e.server.on("POST", "/api/admin/historia/pacientes/p1/alergias", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/historia/pacientes/p1/medicamentos", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/historia/alergias/" + alergia.toStdString(),
                Respuesta{.body = "{}"});
    esperar(e.api.subirLaCola());
    // The empty allergy was also posted to this path, and later, so the last request there is not
    // the one wanted. The search goes by substance instead.
    const std::optional<Peticion> creada = ultimaPeticion(e.server, [&](const Peticion& p) {
        return p.method == "POST" && cuerpoDe(p).value("sustancia", "") == "penicilina";
    });
    ASSERT_TRUE(creada);
    EXPECT_EQ(cuerpoDe(*creada)["id"], alergia.toStdString());
    // The reason for the change was kept out of the stored file, yet it must still reach the
    // server whole. The path carries the id made offline, so creation and edit refer to the same
    // allergy.
    EXPECT_EQ(cuerpoDe(*ultima("PUT", "/api/admin/historia/alergias/" + alergia.toStdString())),
              j(R"({"activa":false,"motivoCambio":"duplicada"})"));
}

}  // namespace
