// The agenda and clinical-record step of the preload, against the loopback server's log.
#include "core/network/precarga_sin_conexion.h"

#include "cliente_con_copia.h"
#include "registro_de_peticiones.h"

#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr qint64 kMiB = 1024 * 1024;

// The decoded query of a request.
QString consulta(const Peticion& p) {
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(p.query));
}

// The ids of an "ids=a,b,c" query.
QStringList idsDe(const Peticion& p) {
    const QString texto = consulta(p);
    // Without an "=" `indexOf` gives -1 and the whole text is split; an empty query gives a list
    // of one empty id, not an empty list.
    return texto.mid(texto.indexOf(u'=') + 1).split(u',');
}

// `cuantos` ids "<prefijo>0", "<prefijo>1", ...
std::vector<std::string> numerados(const std::string& prefijo, int cuantos, int desde = 0) {
    std::vector<std::string> ids;
    for (int i = desde; i < desde + cuantos; ++i) {
        ids.push_back(prefijo + std::to_string(i));
    }
    return ids;
}

// The body of a list answer, `{"data":[{"id":...}]}`. With `version` null the items have no such
// key at all, which is not the same to the preload as having one.
std::string listaDeIds(const std::vector<std::string>& ids, const char* version = nullptr) {
    Json data = Json::array();
    for (const std::string& id : ids) {
        Json item = {{"id", id}};
        if (version) {
            item["version"] = version;
        }
        data.push_back(item);
    }
    return Json{{"data", data}}.dump();
}

// Takes `a` by value, so the caller's list stays as it was; the order is all of `a`, then all of
// `b`.
std::vector<std::string> unidos(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the preload with just the agenda and clinical-record areas on, over the client, copy and
// clock that the base fixture provides. The tests set the day, script the server's answers, run a
// pass and then look at the request log and at what was stored.
class PrecargaAgendaTest : public ClienteConCopia {
public:
    PrecargaSinConexion precarga{api(), copia(), reloj};

    void SetUp() override {
        ClienteConCopia::SetUp();
        precarga.areas = {.agenda = true, .historiaClinica = true};
    }

    void TearDown() override {
        // Closed before the base fixture takes down the client and copy that the preload works
        // with.
        precarga.cerrar();
        ClienteConCopia::TearDown();
    }

    // Noon, local time, of that day.
    void hoy(QDate dia) { reloj.setNow(QDateTime(dia, QTime(12, 0))); }

    // Empty when the copy holds nothing under that key, so tests can also check that something was
    // not kept.
    std::optional<Json> guardado(const QString& clave) {
        return esperar(api().leerGuardado(clave));
    }

    std::vector<std::string> archivos() {
        std::vector<std::string> claves;
        for (const QString& clave : esperar(api().archivosEnCopia()).keys()) {
            claves.push_back(clave.toStdString());
        }
        return claves;
    }

    // The near window's answer: appointments of these patients, "" and a missing id included.
    void citasDe(std::vector<std::string> pacientes) {
        Json citas = Json::array({Json{{"pacienteId", ""}}, Json::object()});
        for (const std::string& id : pacientes) {
            citas.push_back({{"pacienteId", id}, {"hora", "09:00"}});
        }
        // Captured by value below, since the handler is called long after this method has
        // returned.
        const Json dia = {{"fecha", "2027-03-15"},
                          {"agenda", Json::array({Json{{"citas", citas}}})}};
        server.on("GET", "/api/admin/agenda/dias", [dia](const Peticion& p) {
            // The near window is known by its first day, seven days before 15 March 2027. A test
            // that uses these appointments must therefore set that day as today; the other windows
            // get an empty list.
            const bool cerca = consulta(p).startsWith(u"desde=2027-03-08");
            return Respuesta{
                .body = Json{{"data", {{"dias", cerca ? Json{dia} : Json::array()}}}}.dump()};
        });
    }
};

// The near window runs from 7 days before today to 14 after: 8 to 29 March for the 15th. The wide
// part goes from three months back to three months ahead in windows of 31 days, such as 15
// December to 14 January, with the last one cut at the end date. Months are counted apart from
// days: for 31 May they start with February, although the windows start on 3 March.
TEST_F(PrecargaAgendaTest, DaysAroundTodayEveryPassAndSixMonthsInWindowsWhenWide) {
    const std::string dias = "GET /api/admin/agenda/dias?";
    const std::string meses = "GET /api/admin/agenda/mes?";
    const struct {
        QDate hoy;
        std::vector<std::string> ventanas;
        std::vector<std::string> meses;
    } casos[] = {
        {QDate(2027, 3, 15),
         {"desde=2027-03-08&hasta=2027-03-29", "desde=2026-12-15&hasta=2027-01-14",
          "desde=2027-01-15&hasta=2027-02-14", "desde=2027-02-15&hasta=2027-03-17",
          "desde=2027-03-18&hasta=2027-04-17", "desde=2027-04-18&hasta=2027-05-18",
          "desde=2027-05-19&hasta=2027-06-15"},
         {"anio=2026&mes=12", "anio=2027&mes=1", "anio=2027&mes=2", "anio=2027&mes=3",
          "anio=2027&mes=4", "anio=2027&mes=5", "anio=2027&mes=6"}},
        // 31 February carries over into March.
        {QDate(2027, 5, 31),
         {"desde=2027-05-24&hasta=2027-06-14", "desde=2027-03-03&hasta=2027-04-02",
          "desde=2027-04-03&hasta=2027-05-03", "desde=2027-05-04&hasta=2027-06-03",
          "desde=2027-06-04&hasta=2027-07-04", "desde=2027-07-05&hasta=2027-08-04",
          "desde=2027-08-05&hasta=2027-08-31"},
         {"anio=2027&mes=2", "anio=2027&mes=3", "anio=2027&mes=4", "anio=2027&mes=5",
          "anio=2027&mes=6", "anio=2027&mes=7", "anio=2027&mes=8"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.hoy.toString(Qt::ISODate).toStdString());
        // Each case starts from a stopped preload and an empty log, and expects a full wide pass
        // again.
        precarga.parar();
        hoy(c.hoy);
        server.limpiar();
        esperar(precarga.correr());
        // `conPrefijo` gives the matching log lines without the prefix, in the order they came, so
        // the order of the requests is checked too.
        EXPECT_EQ(conPrefijo(server, dias), c.ventanas);
        EXPECT_EQ(conPrefijo(server, meses), c.meses);

        // Half an hour later: the near window and this month and the next only.
        server.limpiar();
        reloj.advance(30min);
        esperar(precarga.correr());
        EXPECT_EQ(conPrefijo(server, dias), std::vector<std::string>{c.ventanas.front()});
        // The list starts three months back, so index 3 is today's month and 4 the next: March and
        // April in the first case.
        EXPECT_EQ(conPrefijo(server, meses), (std::vector<std::string>{c.meses[3], c.meses[4]}));
    }
}

// Answers fetched in bulk must be found by the screens' single reads, so they are looked up here
// under the keys of those reads.
TEST_F(PrecargaAgendaTest, DaysAndCardsGoUnderTheKeysOfTheirOwnReads) {
    hoy(QDate(2027, 3, 15));
    // "p2" has two appointments, yet must be asked for once, and before "p1", as it comes first in
    // the day.
    citasDe({"p2", "p1", "p2"});
    server.on("GET", "/api/admin/pacientes",
              Respuesta{.body = listaDeIds({"p1", "p3", "p2", "p4"})});
    // Answers with a card for whichever ids were asked, so what is stored depends on the batches
    // the preload forms.
    server.on("GET", "/api/admin/pacientes/fichas", [](const Peticion& p) {
        Json fichas = Json::array();
        for (const QString& id : idsDe(p)) {
            fichas.push_back({{"id", id.toStdString()}, {"nombre", "Ana"}});
        }
        return Respuesta{.body = Json{{"data", {{"fichas", fichas}}}}.dump()};
    });

    esperar(precarga.correr());
    // Near patients first, each once; the wide part then fetches the others.
    EXPECT_EQ(conPrefijo(server, "GET /api/admin/pacientes/fichas?"),
              (std::vector<std::string>{"ids=p2,p1", "ids=p3,p4"}));
    const std::optional<Json> dia = guardado(
        ApiClient::claveDe(QStringLiteral("/api/admin/agenda/dia"), Json{{"fecha", "2027-03-15"}}));
    ASSERT_TRUE(dia);
    EXPECT_EQ((*dia)["data"]["fecha"], "2027-03-15");
    // The card is taken out of its batch and wrapped in "data" by itself, the shape a read of that
    // one patient has.
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/pacientes/p4")),
              Json::parse(R"({"data":{"id":"p4","nombre":"Ana"}})"));
    // The whole list stays for the offline search; the days' own read is never kept.
    EXPECT_TRUE(
        guardado(ApiClient::claveDe(QStringLiteral("/api/admin/pacientes"), Json{{"todos", "1"}})));
}

// The 112 patients make a batch of 100 and one of 12. If the first is refused, the cards stop
// there with one request. If just the small one is, its twelve patients, p100 to p111, are asked
// for one by one.
TEST_F(PrecargaAgendaTest, ARefusedCardBatchStopsTheCardsUnlessItIsSmall) {
    hoy(QDate(2027, 3, 15));
    const std::vector<std::string> todos = numerados("p", 112);
    server.on("GET", "/api/admin/pacientes", Respuesta{.body = listaDeIds(todos)});
    server.on("GET", "/api/admin/pacientes/p105", Respuesta{.body = R"({"data":{"id":"p105"}})"});

    const struct {
        const char* caso;
        // Whether a batch of that many ids is refused.
        std::function<bool(qsizetype)> rechaza;
        std::size_t lotes;
        std::vector<std::string> unaPorUna;
    } casos[] = {
        {"el primer lote de 100", [](qsizetype) { return true; }, 1, {}},
        {"el último lote de 12", [](qsizetype n) { return n <= 20; }, 2,
         [] {
             std::vector<std::string> lineas;
             for (const std::string& id : numerados("p", 12, 100)) {
                 lineas.push_back("GET /api/admin/pacientes/" + id);
             }
             return lineas;
         }()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Replaces the handler of the case before; the predicate is copied into it.
        server.on("GET", "/api/admin/pacientes/fichas", [rechaza = c.rechaza](const Peticion& p) {
            if (rechaza(idsDe(p).size())) {
                return Respuesta{.status = 500};
            }
            return Respuesta{.body = R"({"data":{"fichas":[]}})"};
        });
        // Without this stop the second case could not count on the cards being fetched again, as
        // the clock has not moved.
        precarga.parar();
        server.limpiar();
        esperar(precarga.correr());
        EXPECT_EQ(conPrefijo(server, "GET /api/admin/pacientes/fichas?").size(), c.lotes);
        std::vector<std::string> sueltas;
        for (const std::string& linea : conPrefijo(server, "")) {
            // The "p" after the last slash picks single patients and leaves out the batch address,
            // which goes on with "fichas".
            if (linea.rfind("GET /api/admin/pacientes/p", 0) == 0) {
                sueltas.push_back(linea);
            }
        }
        EXPECT_EQ(sueltas, c.unaPorUna);
    }
    // The one patient of the refused batch with a scripted answer ends up under its own key, from
    // its single read.
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/pacientes/p105")),
              Json::parse(R"({"data":{"id":"p105"}})"));
}

// There are 403 records and a pass takes 8 requests of 50. The three near patients come last in
// the server's list but first in the requests, so the first pass ends at o396 (3 + 397 = 400) and
// leaves o397 to o399 for the next.
TEST_F(PrecargaAgendaTest, ChangedRecordsComeNearPatientsFirstFiftyARequest) {
    hoy(QDate(2027, 3, 15));
    citasDe({"n1", "n2", "n3"});
    const std::vector<std::string> otros = numerados("o", 400);
    server.on("GET", "/api/admin/historia/pacientes",
              Respuesta{.body = listaDeIds(unidos(otros, {"n1", "n2", "n3"}), "v1")});
    // Every copy brings a record, a prescription with an id of its own and a certificate list with
    // a numeric id and an entry that is no object. The number must become the text "7" in the key,
    // and the odd entry must not spoil the rest.
    server.on("GET", "/api/admin/historia/pacientes/copias", [](const Peticion& p) {
        Json copias = Json::array();
        for (const QString& texto : idsDe(p)) {
            const std::string id = texto.toStdString();
            copias.push_back({{"version", "v1"},
                              {"ficha", {{"paciente", {{"id", id}}}, {"alergias", "ninguna"}}},
                              {"recetas", Json::array({Json{{"id", "r-" + id}}})},
                              {"certificados", Json::array({Json{{"id", 7}}, "no es un objeto"})}});
        }
        return Respuesta{.body = Json{{"data", {{"copias", copias}}}}.dump()};
    });
    const std::string prefijo = "GET /api/admin/historia/pacientes/copias?ids=";
    // The ids of each batch in the current log, read anew at every call, so it follows
    // `server.limpiar()`.
    const auto lotes = [&] {
        std::vector<QStringList> ids;
        for (const std::string& resto : conPrefijo(server, prefijo)) {
            ids.push_back(QString::fromStdString(resto).split(u','));
        }
        return ids;
    };

    esperar(precarga.correr());
    const std::vector<QStringList> primera = lotes();
    ASSERT_EQ(primera.size(), 8u);
    EXPECT_EQ(primera[0].mid(0, 4), (QStringList{"n1", "n2", "n3", "o0"}));
    EXPECT_EQ(primera[7].size(), 50);
    EXPECT_EQ(primera[7].last(), "o396");
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/historia/pacientes/n2")),
              Json::parse(R"({"data":{"paciente":{"id":"n2"},"alergias":"ninguna"}})"));
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/historia/recetas/r-n2")),
              Json::parse(R"({"data":{"id":"r-n2"}})"));
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/historia/certificados/7")),
              Json::parse(R"({"data":{"id":7}})"));
    const std::optional<Json> versiones =
        guardado(QString::fromLatin1(PrecargaSinConexion::kVersionesDeHistorias));
    ASSERT_TRUE(versiones);
    // One version for each record fetched so far; the three still pending are absent, which is how
    // the next pass can tell them apart.
    EXPECT_EQ(versiones->size(), 400u);

    // The next pass takes the rest, and then nothing while no version moves.
    server.limpiar();
    reloj.advance(30min);
    esperar(precarga.correr());
    EXPECT_EQ(lotes(), (std::vector<QStringList>{{"o397", "o398", "o399"}}));
    // The server still lists "v1" for everyone, so with all versions noted no batch should go out.
    server.limpiar();
    esperar(precarga.correr());
    EXPECT_TRUE(lotes().empty());
}

// One item without a version is enough to give up the batches: "n1" has one and is still read
// singly. "o1" has one too, but no appointment near today, so it is not fetched.
TEST_F(PrecargaAgendaTest, RecordsWithoutAVersionComeOneByOneForTheNearPatientsOnly) {
    hoy(QDate(2027, 3, 15));
    citasDe({"n1", "n2"});
    server.on("GET", "/api/admin/historia/pacientes",
              Respuesta{.body = R"({"data":[{"id":"n1","version":"v1"},{"id":"n2"},)"
                                R"({"id":"o1","version":"v1"}]})"});
    server.on("GET", "/api/admin/historia/pacientes/n1",
              Respuesta{.body = R"({"data":{"paciente":{"id":"n1"}}})"});

    esperar(precarga.correr());
    // The prefix would also catch a batch request, so this list shows that there was none.
    EXPECT_EQ(conPrefijo(server, "GET /api/admin/historia/pacientes/"),
              (std::vector<std::string>{"n1?copia=1", "n2?copia=1"}));
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/historia/pacientes/n1")),
              Json::parse(R"({"data":{"paciente":{"id":"n1"}}})"));
    // With no versions noted, a later pass cannot take these records for up to date.
    EXPECT_FALSE(guardado(QString::fromLatin1(PrecargaSinConexion::kVersionesDeHistorias)));
}

// Numbers are reserved only when both the profession and the registration are there; an empty
// registration counts as missing, and one sent as a number, 123, as present.
TEST_F(PrecargaAgendaTest, ReservedNumbersOnlyForAPrescriberWithCompleteData) {
    hoy(QDate(2027, 3, 15));
    const std::optional<QString> dispositivo = esperar(api().dispositivo());
    ASSERT_TRUE(dispositivo);
    // The entry whose number is the text "x" must be dropped and its neighbours kept, giving
    // "[11,12]".
    server.on("POST", "/api/admin/historia/recetas/apartar",
              Respuesta{.body = R"({"data":{"apartados":[{"secuencial":11},{"secuencial":"x"},)"
                                R"({"secuencial":12}]}})"});
    server.on("POST", "/api/admin/historia/certificados/apartar",
              Respuesta{.body = R"({"data":{"apartados":[{"secuencial":5}]}})"});

    const struct {
        const char* caso;
        const char* datos;
        bool apartan;
    } casos[] = {
        {"registro vacío", R"({"data":{"profesion":"Médica","registroAcess":""}})", false},
        {"sin profesión", R"({"data":{"registroAcess":"123"}})", false},
        {"datos completos", R"({"data":{"profesion":"Médica","registroAcess":123}})", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Known values go in before each case, so "[1]" and "[2]" still being there afterwards
        // shows that a pass without a reservation leaves the earlier ones alone.
        esperar(api().ponerMetaDeCopia(QStringLiteral("apartados"), QStringLiteral("[1]")));
        esperar(api().ponerMetaDeCopia(QStringLiteral("apartados_certificados"),
                                       QStringLiteral("[2]")));
        server.on("GET", "/api/admin/historia/mis-datos-de-receta", Respuesta{.body = c.datos});
        precarga.parar();
        server.limpiar();
        esperar(precarga.correr());

        std::vector<std::string> envios;
        // Collects every POST of the pass with its body, so an unexpected one fails the comparison
        // as well; prescriptions must come before certificates.
        for (const Peticion& p : server.peticiones()) {
            if (p.method == "POST") {
                envios.push_back(p.path + " " + p.body);
            }
        }
        const std::string cuerpo = Json{{"dispositivo", dispositivo->toStdString()}}.dump();
        const std::vector<std::string> esperados = {
            "/api/admin/historia/recetas/apartar " + cuerpo,
            "/api/admin/historia/certificados/apartar " + cuerpo};
        EXPECT_EQ(envios, c.apartan ? esperados : std::vector<std::string>());
        // A missing entry reads as an empty string, which matches none of the expected values.
        const auto meta = [this](const char* clave) {
            return esperar(api().metaDeCopia(QString::fromLatin1(clave)))
                .value_or(QString())
                .toStdString();
        };
        EXPECT_EQ(meta("apartados"), c.apartan ? "[11,12]" : "[1]");
        EXPECT_EQ(meta("apartados_certificados"), c.apartan ? "[5]" : "[2]");
    }
}

// The budget goes by the listed sizes, not by the short bodies served. After d1 with 200 MiB, d2
// would make 350 and is skipped, while d3 makes 290 and still fits: one document too many does not
// end the list. The entry with a numeric id and the one without a size are not stored.
TEST_F(PrecargaAgendaTest, DocumentsWithinTheBudgetAndPrunedOnlyAfterAListing) {
    hoy(QDate(2027, 3, 15));
    // Not in the listing below, so the first pass has to delete it.
    esperar(api().guardarArchivoEnCopia(QStringLiteral("documento/viejo"), "x"));
    const std::string recientes = "/api/admin/historia/documentos/recientes";
    server.on("GET", recientes,
              Respuesta{.body = Json{{"data", Json::array({
                                                  Json{{"id", "d1"}, {"tamano", 200 * kMiB}},
                                                  Json{{"id", "d2"}, {"tamano", 150 * kMiB}},
                                                  Json{{"id", "d3"}, {"tamano", 90 * kMiB}},
                                                  Json{{"id", 4}, {"tamano", 1}},
                                                  Json{{"id", "d5"}},
                                              })}}
                                    .dump()});
    for (const char* id : {"d1", "d2", "d3"}) {
        server.on("GET", std::string("/api/admin/historia/documentos/") + id + "/archivo",
                  Respuesta{.body = std::string("%PDF ") + id, .contentType = "application/pdf"});
    }
    // Ends in "d", so the list of recent documents does not match and the remainders start with
    // the document's number.
    const std::string descargas = "GET /api/admin/historia/documentos/d";

    esperar(precarga.correr());
    EXPECT_EQ(conPrefijo(server, descargas),
              (std::vector<std::string>{"1/archivo?copia=1", "3/archivo?copia=1"}));
    // Shows both halves of the step: the two documents that fit were added and the old one is
    // gone.
    EXPECT_EQ(archivos(), (std::vector<std::string>{"documento/d1", "documento/d3"}));
    const std::optional<ArchivoGuardado> d3 =
        esperar(api().leerArchivoGuardado(QStringLiteral("documento/d3")));
    ASSERT_TRUE(d3);
    EXPECT_EQ(d3->datos, "%PDF d3");

    // Already stored: nothing is downloaded again.
    server.limpiar();
    esperar(precarga.correr());
    EXPECT_TRUE(conPrefijo(server, descargas).empty());

    // A listing that failed or came malformed deletes nothing.
    const struct {
        const char* caso;
        Respuesta respuesta;
    } fallos[] = {
        {"500", Respuesta{.status = 500}},
        {"403", Respuesta{.status = 403, .body = R"({"message":"No"})"}},
        {"sin lista", Respuesta{.body = R"({"data":{"documentos":[]}})"}},
        {"no es JSON", Respuesta{.body = "<html>"}},
    };
    // The list of documents is asked for again on each pass, and none of these answers may be
    // taken for an empty list, not even the 200 whose "data" is an object.
    for (const auto& f : fallos) {
        SCOPED_TRACE(f.caso);
        server.on("GET", recientes, f.respuesta);
        esperar(precarga.correr());
        EXPECT_EQ(archivos(), (std::vector<std::string>{"documento/d1", "documento/d3"}));
    }

    // An empty list the server gave deletes them all.
    server.on("GET", recientes, Respuesta{.body = R"({"data":[]})"});
    esperar(precarga.correr());
    EXPECT_EQ(archivos(), std::vector<std::string>{});
}

}  // namespace
