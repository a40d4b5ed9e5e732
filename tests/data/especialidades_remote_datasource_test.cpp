// The specialities and their data source against the loopback server, with the real offline
// store and queue.
#include "data/datasources/especialidades_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how specialities are read from JSON, and how their data source lists, creates, saves and
// assigns people against a loopback server. Reads store the answer under the list's path, and that
// copy serves when the server is down. Offline, saves and assignments are queued and patch the
// stored list, while creating fails and leaves nothing behind. Tests that need a stored list put
// it there themselves, and then read the queue to see what would be sent.
const QString kLista = QStringLiteral("/api/admin/especialidades");

TEST(Especialidad, TolerantReading) {
    struct Caso {
        const char* json;
        bool activa;
    };
    // Only a real JSON false switches a speciality off. A missing value, null, the text "false"
    // and the number 0 all leave it active, so a malformed answer does not hide one.
    const Caso casos[] = {{"{}", true},
                          {R"({"activa":null})", true},
                          {R"({"activa":"false"})", true},
                          {R"({"activa":0})", true},
                          {R"({"activa":true})", true},
                          {R"({"activa":false})", false}};
    for (const Caso& caso : casos) {
        EXPECT_EQ(Especialidad::fromJson(j(caso.json)).activa, caso.activa) << caso.json;
    }
    // Numeric ids become text and a null name an empty one. In the list of people "p2" is dropped
    // for not being a map, but {} is kept as a person with empty fields. "antiguos" is a map where
    // a list is expected, so it reads as empty.
    const Especialidad e = Especialidad::fromJson(
        j(R"({"id":12,"nombre":null,"profesionales":[{"id":7,"nombre":"Dra. Vera"},"p2",{}],
              "antiguos":{"id":"p3"}})"));
    EXPECT_EQ(e.id, QStringLiteral("12"));
    EXPECT_EQ(e.nombre, QString());
    EXPECT_EQ(e.profesionales,
              (std::vector<PersonaQueAtiende>{{QStringLiteral("7"), QStringLiteral("Dra. Vera")},
                                              {QString(), QString()}}));
    EXPECT_TRUE(e.antiguos.empty());

    // `unwrap` takes what is under "data" only when that is a map. With a list there the whole
    // answer comes back, and an answer that is no map at all gives an empty one.
    EXPECT_EQ(EspecialidadesRemoteDataSource::unwrap(j(R"({"data":{"id":"e1"}})")),
              j(R"({"id":"e1"})"));
    EXPECT_EQ(EspecialidadesRemoteDataSource::unwrap(j(R"({"data":[1],"id":"e1"})")),
              j(R"({"data":[1],"id":"e1"})"));
    EXPECT_EQ(EspecialidadesRemoteDataSource::unwrap(j("[1]")), Json::object());
}

class EspecialidadesTest : public ConUsuario {
protected:
    // Hides the base fixture's two-argument version. It looks at the method alone, so it finds the
    // latest request of that kind whatever its path.
    std::optional<Peticion> ultima(const std::string& method) const {
        return ultimaPeticion(e.server, [&](const Peticion& p) { return p.method == method; });
    }

    // Stores straight into the offline copy without asking the server, so it also works once the
    // server is down.
    void guardarLista(const char* respuesta) {
        esperar(e.api.guardarComo(kLista, std::nullopt, j(respuesta)));
    }

    // A change without a body becomes an empty text, which does not parse, so the test fails.
    static Json cuerpoDe(const OperacionGuardada& op) {
        return Json::parse(op.cuerpo.value_or(QString()).toStdString());
    }

    EspecialidadesRemoteDataSource fuente{e.api};
};

TEST_F(EspecialidadesTest, ListsInBothShapesSkippingWhatIsNotAMap) {
    struct Caso {
        const char* respuesta;
        std::vector<const char*> ids;
    };
    // The list may come under "data" or bare. Elements that are not maps are skipped one by one,
    // without losing the rest. A single map under "data" is not taken as a list of one, and null
    // gives an empty list.
    const Caso casos[] = {
        {R"({"data":[{"id":"e1"},3,{"id":"e2"}]})", {"e1", "e2"}},
        {R"([{"id":"e3"},"e4",null])", {"e3"}},
        {R"({"data":{"id":"e1"}})", {}},
        {R"({"data":null})", {}},
    };
    for (const Caso& caso : casos) {
        e.server.on("GET", "/api/admin/especialidades", Respuesta{.body = caso.respuesta});
        const std::vector<Especialidad> lista = esperar(fuente.listar());
        QStringList leidos;
        for (const Especialidad& esp : lista) {
            leidos.append(esp.id);
        }
        QStringList esperados;
        for (const char* id : caso.ids) {
            esperados.append(QString::fromLatin1(id));
        }
        EXPECT_EQ(leidos, esperados) << caso.respuesta;
    }
    // The last answer was stored and serves without the server.
    e.server.on("GET", "/api/admin/especialidades", Respuesta{.body = R"([{"id":"e9"}])"});
    esperar(fuente.listar());
    e.server.bajar();
    // The last answer in the loop above gave no elements, so finding one here proves that the e9
    // answer replaced it in the store.
    ASSERT_EQ(esperar(fuente.listar()).size(), 1u);
}

TEST_F(EspecialidadesTest, OnlineWritesSendTheirBodiesToOneEncodedSegment) {
    e.server.on("POST", "/api/admin/especialidades",
                Respuesta{.body = R"({"data":{"id":"e1","nombre":" Pediatría "}})"});
    // The spaces around the name reach the body as typed: nothing is trimmed on the way.
    const Especialidad creada = esperar(fuente.crear(QStringLiteral(" Pediatría ")));
    EXPECT_EQ(creada.id, QStringLiteral("e1"));
    EXPECT_EQ(Json::parse(ultima("POST")->body), j(R"({"nombre":" Pediatría "})"));

    // The slash in the id is escaped, so "a/b" stays one segment of the path instead of becoming
    // two.
    e.server.on("PUT", "/api/admin/especialidades/a%2Fb",
                Respuesta{.body = R"({"id":"a/b","nombre":"Nutrición","activa":false})"});
    const Especialidad apagada =
        esperar(fuente.guardar(QStringLiteral("a/b"), QStringLiteral("Nutrición"), false));
    EXPECT_FALSE(apagada.activa);
    EXPECT_EQ(Json::parse(ultima("PUT")->body), j(R"({"nombre":"Nutrición","activa":false})"));
    // Without the third argument "activa" is left out of the body altogether, so renaming does not
    // state whether the speciality is active.
    esperar(fuente.guardar(QStringLiteral("a/b"), QStringLiteral("Dietética")));
    EXPECT_EQ(Json::parse(ultima("PUT")->body), j(R"({"nombre":"Dietética"})"));

    e.server.on("PUT", "/api/admin/especialidades/a%2Fb/profesionales", Respuesta{.body = "{}"});
    // The last argument gives names for the local copy. The body carries only the ids, in the
    // order given, p2 before p1.
    esperar(
        fuente.asignar(QStringLiteral("a/b"), {QStringLiteral("p2"), QStringLiteral("p1")}, {}));
    EXPECT_EQ(Json::parse(ultima("PUT")->body), j(R"({"profesionalIds":["p2","p1"]})"));
    EXPECT_TRUE(ultima("PUT")->header("Idempotency-Key"));
    EXPECT_TRUE(cola().empty());
}

TEST_F(EspecialidadesTest, OfflineSavesAreQueuedOverTheStoredList) {
    e.server.bajar();
    // Nothing stored: the local answer is the body and the id.
    const Especialidad sinCopia =
        esperar(fuente.guardar(QStringLiteral("e8"), QStringLiteral("Psicología")));
    EXPECT_EQ(sinCopia.id, QStringLiteral("e8"));
    EXPECT_EQ(sinCopia.nombre, QStringLiteral("Psicología"));

    // The stored element has a person and the saves below send none, so it shows whether the local
    // answer keeps what the body does not mention.
    guardarLista(R"({"data":[{"id":"e1","nombre":"Pediatría","activa":true,
                              "profesionales":[{"id":"p1","nombre":"Dra. Vera"}]}]})");
    // One that is stored: the stored element with the body over it.
    const Especialidad apagada =
        esperar(fuente.guardar(QStringLiteral("e1"), QStringLiteral("Pediatría"), false));
    EXPECT_FALSE(apagada.activa);
    // The person comes from the stored element and "activa" from the body laid over it.
    ASSERT_EQ(apagada.profesionales.size(), 1u);
    // One the stored list does not hold: the body and the id alone.
    const Especialidad nueva =
        esperar(fuente.guardar(QStringLiteral("e7"), QStringLiteral("Nutrición"), true));
    EXPECT_EQ(nueva.id, QStringLiteral("e7"));
    EXPECT_TRUE(nueva.activa);
    EXPECT_TRUE(nueva.profesionales.empty());

    const std::vector<Especialidad> lista = esperar(fuente.listar());
    // Saves of e8 and e7 do not add them to the stored list: a patch changes an element that is
    // there, and here only e1 matches.
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_FALSE(lista[0].activa);

    const std::vector<OperacionGuardada> enCola = cola();
    // All three saves are queued, in order, even those whose id the stored list does not hold.
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(cuerpoDe(enCola[0]), j(R"({"nombre":"Psicología"})"));
    const OperacionGuardada& apagar = enCola[1];
    EXPECT_EQ(apagar.descripcion, QStringLiteral("Cambio en la especialidad «Pediatría»"));
    EXPECT_EQ(apagar.metodo, QStringLiteral("PUT"));
    EXPECT_EQ(apagar.ruta, QStringLiteral("/api/admin/especialidades/e1"));
    EXPECT_EQ(cuerpoDe(apagar), j(R"({"nombre":"Pediatría","activa":false})"));
    EXPECT_EQ(apagar.refrescar, QStringList{kLista});
    // The one patch goes to the list's key, which is what lets the offline read above show e1 as
    // inactive.
    ASSERT_EQ(apagar.parches.size(), 1u);
    EXPECT_EQ(apagar.parches[0].clave, kLista);
    EXPECT_EQ(cuerpoDe(enCola[2]), j(R"({"nombre":"Nutrición","activa":true})"));
}

TEST_F(EspecialidadesTest, OfflineAssignmentsPatchOnlyKnownNames) {
    guardarLista(R"({"data":[{"id":"e1","nombre":"Pediatría",
                              "profesionales":[{"id":"p1","nombre":"Dra. Vera"}]}]})");
    e.server.bajar();

    // Ids whose names are unknown leave the stored people as they were.
    esperar(fuente.asignar(QStringLiteral("e1"), {QStringLiteral("p9")}, {}));
    EXPECT_EQ(esperar(fuente.listar())[0].profesionales.size(), 1u);
    // Nobody: the stored people are emptied.
    esperar(fuente.asignar(QStringLiteral("e1"), {}, {}));
    EXPECT_TRUE(esperar(fuente.listar())[0].profesionales.empty());
    // Known names show at once.
    esperar(fuente.asignar(QStringLiteral("e1"), {QStringLiteral("p2")},
                           {{QStringLiteral("p2"), QStringLiteral("Dr. Paz")}}));
    EXPECT_EQ(esperar(fuente.listar())[0].profesionales,
              (std::vector<PersonaQueAtiende>{{QStringLiteral("p2"), QStringLiteral("Dr. Paz")}}));

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    // No patch for the unknown id, but its body, checked at the end, still carries p9 to the
    // server.
    EXPECT_TRUE(enCola[0].parches.empty());
    ASSERT_EQ(enCola[1].parches.size(), 1u);
    // The patch replaces the whole "profesionales" field, so an empty list clears the people
    // instead of adding nothing.
    EXPECT_EQ(enCola[1].parches[0].datos["campos"], j(R"({"profesionales":[]})"));
    for (const OperacionGuardada& op : enCola) {
        EXPECT_EQ(op.descripcion, QStringLiteral("Quién atiende una especialidad"));
        EXPECT_EQ(op.metodo, QStringLiteral("PUT"));
        EXPECT_EQ(op.ruta, QStringLiteral("/api/admin/especialidades/e1/profesionales"));
        // Assigning people also names the agenda for refreshing, whereas saving a speciality names
        // only the list.
        EXPECT_EQ(op.refrescar, (QStringList{kLista, QStringLiteral("/api/admin/agenda")}));
    }
    EXPECT_EQ(cuerpoDe(enCola[0]), j(R"({"profesionalIds":["p9"]})"));
    EXPECT_EQ(cuerpoDe(enCola[1]), j(R"({"profesionalIds":[]})"));
}

TEST_F(EspecialidadesTest, CreatingNeedsTheServerAndQueuesNothing) {
    e.server.bajar();
    // A created speciality gets its id from the server's answer, while `guardar` is handed one by
    // its caller. Offline the call fails with the connection message.
    EXPECT_EQ(falloDe(fuente.crear(QStringLiteral("Cardiología"))).message(),
              QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

}  // namespace
