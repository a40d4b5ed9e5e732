// The supervisors' network records and its two data sources, against the loopback server and
// the real store.
#include "data/datasources/supervisores_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests script an answer on the loopback server, call one of the two data sources, wait for
// the coroutine with esperar, and compare either the record it returns or the request the server
// recorded. Both sources are built on the same e.api, so they share its server, session and
// offline store. An answer must be registered before the call that needs it, and the request is
// inspected afterwards through ultima.
class RedDataSourceTest : public ConUsuario {
protected:
    SupervisorRemoteDataSource red{e.api};
    SupervisoresAdminRemoteDataSource admin{e.api};

    // Registering the same method and path again must replace the earlier answer: the tests below
    // change the body of one route several times within a single test and expect the newest to be
    // served.
    void responder(const char* metodo, const char* ruta, const char* cuerpo) {
        e.server.on(metodo, ruta, Respuesta{.body = cuerpo});
    }
    ResumenDelSupervisor resumenDe(const char* cuerpo) {
        responder("GET", "/api/supervisor/resumen", cuerpo);
        return esperar(red.resumen());
    }
    // The two empty lists stand in for a real simulation because the callers of this helper look
    // at the answer alone; the body that simular sends is checked with the other writes.
    Simulacion simulacionDe(const char* cuerpo) {
        responder("POST", "/api/supervisor/simular", cuerpo);
        return esperar(red.simular({}, {}));
    }
    // Needs at least one recorded request, since back() on an empty list is undefined; call it
    // after a request has been awaited. It returns a copy that later traffic cannot change.
    Peticion ultima() const { return e.server.peticiones().back(); }
};

TEST_F(RedDataSourceTest, AnswersWithoutDataGiveEmptyRecords) {
    // Four ways of having no usable data: the key is missing, it holds a list, the whole answer is
    // a list, or it is null. For cesiones a list is the right shape, so [1] there tests that an
    // element which is not an object is dropped.
    for (const char* cuerpo : {"{}", R"({"data":[1]})", "[]", R"({"data":null})"}) {
        SCOPED_TRACE(cuerpo);
        EXPECT_EQ(resumenDe(cuerpo), ResumenDelSupervisor{});
        EXPECT_EQ(simulacionDe(cuerpo), Simulacion{});
        responder("GET", "/api/supervisor/cesiones", cuerpo);
        EXPECT_TRUE(esperar(red.cesiones()).empty());
    }
    // The comparisons above would hold whatever the defaults were, so the defaults themselves are
    // pinned here: no next percentage is nullopt, which stays distinct from a percentage of 0.
    const ResumenDelSupervisor vacio = resumenDe("{}");
    EXPECT_EQ(vacio.nombre, QString());
    EXPECT_EQ(vacio.siguientePorcentaje, std::nullopt);
    EXPECT_EQ(vacio.totalCents, 0);
    // The percentage is looked for inside an object called siguiente. A bare 25 in its place is
    // not taken as the percentage.
    EXPECT_EQ(simulacionDe(R"({"data":{"siguiente":25}})").siguientePorcentaje, std::nullopt);
}

TEST_F(RedDataSourceTest, EachFieldTakesOnlyItsTypeAndFallsBackToItsDefault) {
    // Mixes good and bad types in one answer. Numbers lose their fraction (10.7 gives 10, 3900.9
    // gives 3900) and the id 7 becomes the text "7", but text is not turned into a number or a
    // boolean: "2", "25" and "true" leave their defaults. The element "x" is dropped, while an
    // object with bad fields stays in the list.
    const ResumenDelSupervisor resumen = resumenDe(
        R"({"data":{"nombre":"Andrés Molina","mes":"2026-03","patrocinador":null,)"
        R"("empresas":[{"id":7,"nombre":"Luna","pagoEsteMesCents":0},"x",)"
        R"({"id":"b","pagoEsteMesCents":null,"activa":"true"},{"pagoEsteMesCents":3900.9,)"
        R"("activa":true}],"porcentajeDirecto":10.7,"empresasActivas":"2",)"
        R"("siguientePorcentaje":"25","equipo":[{"nombre":"Vero","empresasActivas":1,)"
        R"("porcentaje":3,"montoCents":87}],"estimado":{"directaCents":930,"totalCents":1017}}})");
    // A field left out of this expected record must have kept its default, so the omissions count
    // as much as the values. The two amounts under estimado land directly on the record.
    EXPECT_EQ(
        resumen,
        (ResumenDelSupervisor{
            .nombre = "Andrés Molina",
            .mes = "2026-03",
            .empresas = {{.id = "7", .nombre = "Luna", .pagoEsteMesCents = 0},
                         {.id = "b"},
                         {.pagoEsteMesCents = 3900, .activa = true}},
            .porcentajeDirecto = 10,
            .equipo = {{.nombre = "Vero", .empresasActivas = 1, .porcentaje = 3, .montoCents = 87}},
            .directaCents = 930,
            .totalCents = 1017}));
    // A number written as 25.0 still counts as 25, and an estimado of the wrong shape does not
    // stop the other fields from being read.
    EXPECT_EQ(
        resumenDe(R"({"data":{"siguientePorcentaje":25.0,"estimado":[1]}})").siguientePorcentaje,
        25);

    // Here activo is null, false and 0 in turn. Only the real false is taken; null and 0 leave the
    // default. The numeric phone 99 becomes text, and the trailing 7 yields no supervisor.
    responder("GET", "/api/admin/supervisores",
              R"({"data":[{"id":"s1","nombre":"Ana","activo":null,"telefono":99},)"
              R"({"id":"s2","activo":false,"patrocinadorId":"s1","patrocinadorNombre":"Ana",)"
              R"("invitados":2,"empresas":5,"activasEsteMes":3,"pendienteCents":1250},)"
              R"({"id":"s3","activo":0},7]})");
    EXPECT_EQ(esperar(admin.listar()),
              (std::vector<Supervisor>{{.id = "s1", .nombre = "Ana", .telefono = "99"},
                                       {.id = "s2",
                                        .activo = false,
                                        .patrocinadorId = "s1",
                                        .patrocinadorNombre = "Ana",
                                        .invitados = 2,
                                        .empresas = 5,
                                        .activasEsteMes = 3,
                                        .pendienteCents = 1250},
                                       {.id = "s3"}}));

    // The match on sentido is case-sensitive: "hecha" sets the flag, "HECHA" leaves it at its
    // default.
    responder("GET", "/api/supervisor/cesiones",
              R"({"data":[{"id":"c1","empresa":"Luna","estado":"pendiente","sentido":"hecha",)"
              R"("aNombre":"Vero"},{"id":"c2","sentido":"HECHA","deNombre":"Ana"}]})");
    EXPECT_EQ(esperar(red.cesiones()), (std::vector<Cesion>{{.id = "c1",
                                                             .empresa = "Luna",
                                                             .estado = "pendiente",
                                                             .hecha = true,
                                                             .aNombre = "Vero"},
                                                            {.id = "c2", .deNombre = "Ana"}}));

    // Two JSON keys can supply deNombre. In the first line deSupervisorNombre is null, so "Vero"
    // is used; in the second it is "Leo", which wins over "Vero". The 5 inside detalle is dropped
    // like other elements that are not objects.
    responder(
        "GET", "/api/supervisor/comisiones",
        R"({"data":[{"supervisorNombre":"Ana","deSupervisorNombre":null,"deNombre":"Vero",)"
        R"("detalle":[{"nombre":"Luna","baseCents":3000},5],"periodo":"2026-02"},)"
        R"({"id":9,"tipo":"equipo","estado":"pagada","deSupervisorNombre":"Leo",)"
        R"("deNombre":"Vero","empresas":2,"baseCents":6000,"porcentaje":2,"montoCents":120}]})");
    EXPECT_EQ(esperar(red.comisiones()),
              (std::vector<LineaDeComision>{{.supervisorNombre = "Ana",
                                             .deNombre = "Vero",
                                             .periodo = "2026-02",
                                             .detalle = {{.baseCents = 3000, .nombre = "Luna"}}},
                                            {.id = "9",
                                             .tipo = "equipo",
                                             .deNombre = "Leo",
                                             .empresas = 2,
                                             .baseCents = 6000,
                                             .porcentaje = 2,
                                             .montoCents = 120,
                                             .estado = "pagada"}}));

    // The figures nested under directa are flattened onto the simulation itself, and
    // siguiente.porcentaje becomes siguientePorcentaje. The null team member disappears, leaving
    // one entry from two.
    EXPECT_EQ(
        simulacionDe(R"({"data":{"directa":{"empresas":3,"baseCents":9000,"porcentaje":10,)"
                     R"("montoCents":900,"noCuentan":2},"equipo":[{"nombre":"","empresas":3,)"
                     R"("montoCents":90,"noCuentan":0,"porcentaje":1},null],"totalCents":990,)"
                     R"("planBaseCents":2900,"siguiente":{"porcentaje":12}}})"),
        (Simulacion{.empresas = 3,
                    .baseCents = 9000,
                    .porcentaje = 10,
                    .montoCents = 900,
                    .noCuentan = 2,
                    .equipo = {{.empresas = 3, .montoCents = 90, .porcentaje = 1}},
                    .totalCents = 990,
                    .planBaseCents = 2900,
                    .siguientePorcentaje = 12}));

    // Registers the answer and then asks for the same month, so that the checks below differ in
    // the body alone.
    const auto mes = [this](const char* cuerpo) {
        responder("GET", "/api/admin/supervisores/comisiones", cuerpo);
        return esperar(admin.comisiones(QStringLiteral("2026-02")));
    };
    // The text "true" does not close a month: the expected record omits cerrado, and the rest of
    // the answer is still read. The boolean in the next check does close it.
    EXPECT_EQ(mes(R"({"data":{"cerrado":"true","lineas":[{"id":"l1"}],"totalCents":120}})"),
              (MesDeComisiones{.lineas = {{.id = "l1"}}, .totalCents = 120}));
    EXPECT_TRUE(mes(R"({"data":{"cerrado":true}})").cerrado);
    // The server records the query apart from the path, which is why the route above is registered
    // without the period.
    EXPECT_EQ(ultima().query, "periodo=2026-02");
}

TEST_F(RedDataSourceTest, ThePasswordsSitWhereEachAnswerPutsThem) {
    // Both places hold a password so that the test can tell which is read: creating a supervisor
    // takes the top-level one, "tmp-1", and ignores the one inside data.
    responder("POST", "/api/admin/supervisores",
              R"({"password":"tmp-1","data":{"password":"otra"}})");
    EXPECT_EQ(esperar(admin.crear("Ana", "ana@red.ec", std::nullopt, QStringLiteral("s1"))),
              "tmp-1");
    // An absent phone travels as an explicit null instead of being left out, and the same holds
    // for an absent sponsor.
    EXPECT_EQ(Json::parse(ultima().body),
              j(R"({"nombre":"Ana","email":"ana@red.ec","telefono":null,"patrocinadorId":"s1"})"));
    // With the password only inside data, creation returns an empty string; it does not fall back
    // to the other place.
    responder("POST", "/api/admin/supervisores", R"({"data":{"password":"otra"}})");
    EXPECT_EQ(esperar(admin.crear("Ana", "ana@red.ec", QStringLiteral("099"), std::nullopt)), "");

    // A renewed password is read the other way round, from inside data, so the two readers cannot
    // be merged into one. The id "s/1" must be encoded as s%2F1, or its slash would split it into
    // two path segments.
    responder("POST", "/api/admin/supervisores/s%2F1/contrasena",
              R"({"password":"arriba","data":{"password":"tmp-2"}})");
    EXPECT_EQ(esperar(admin.nuevaContrasena(QStringLiteral("s/1"))), "tmp-2");
    EXPECT_EQ(ultima().body, "");
    // The mirror case: a top-level password alone gives an empty string here.
    responder("POST", "/api/admin/supervisores/s%2F1/contrasena", R"({"password":"arriba"})");
    EXPECT_EQ(esperar(admin.nuevaContrasena(QStringLiteral("s/1"))), "");
}

TEST_F(RedDataSourceTest, WritesSendTheirBodiesWithEachIdAsOneSegment) {
    // Each row pairs a call with the request it must produce. The calls are wrapped in functions
    // so that they start inside the loop, after their answer has been registered, and not while
    // the table is being built.
    const struct {
        const char* metodo;
        const char* ruta;
        std::function<QCoro::Task<void>()> llamada;
        // A null pointer here means the request must carry no body at all, which is different from
        // an empty JSON object.
        const char* cuerpo;
    } casos[] = {
        {"POST", "/api/supervisor/cesiones",
         [this] { return red.ceder(QStringLiteral("t/1"), QStringLiteral("vero@red.ec")); },
         R"({"tenantId":"t/1","correo":"vero@red.ec"})"},
        {"POST", "/api/supervisor/cesiones/c%3F1/retirar",
         [this] { return red.resolverCesion(QStringLiteral("c?1"), AccionDeCesion::retirar); },
         nullptr},
        {"POST", "/api/supervisor/cesiones/c1/aceptar",
         [this] { return red.resolverCesion(QStringLiteral("c1"), AccionDeCesion::aceptar); },
         nullptr},
        {"POST", "/api/supervisor/cesiones/c1/rechazar",
         [this] { return red.resolverCesion(QStringLiteral("c1"), AccionDeCesion::rechazar); },
         nullptr},
        {"PUT", "/api/admin/supervisores/empresas/t%2F1",
         [this] { return admin.asignarEmpresa(QStringLiteral("t/1"), std::nullopt); },
         R"({"supervisorId":null})"},
        {"PUT", "/api/admin/supervisores/s1",
         [this] {
             // The record passed in supplies the id for the path. Its email must not reach the
             // body, because the expected JSON has no such key; the other values come from the
             // separate arguments.
             return admin.actualizar(Supervisor{.id = "s1", .email = "no@va.ec"}, "Ana",
                                     std::nullopt, QStringLiteral("s2"), false);
         },
         R"({"nombre":"Ana","telefono":null,"patrocinadorId":"s2","activo":false})"},
        {"POST", "/api/admin/supervisores/comisiones/l%231/pagar",
         [this] { return admin.pagarComision(QStringLiteral("l#1"), std::nullopt); },
         R"({"referencia":null})"},
        {"POST", "/api/admin/supervisores/cierres",
         [this] { return admin.cerrarMes(QStringLiteral("2026-02")); }, R"({"periodo":"2026-02"})"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta);
        // Routes are registered and compared in encoded form. Left raw, the "?" in "c?1" would
        // start the query and the "#" in "l#1" would start a fragment, so the request would reach
        // another path.
        responder(caso.metodo, caso.ruta, "{}");
        esperar(caso.llamada());
        const Peticion enviada = ultima();
        EXPECT_EQ(enviada.method, caso.metodo);
        EXPECT_EQ(enviada.path, caso.ruta);
        if (caso.cuerpo) {
            EXPECT_EQ(Json::parse(enviada.body), j(caso.cuerpo));
        } else {
            EXPECT_EQ(enviada.body, "");
        }
    }

    // Empty names, empty lists and zeros are sent as they stand. The first member keeps
    // "montos":[] and the second keeps both zeros, so neither members nor amounts are filtered out
    // before sending.
    responder("POST", "/api/supervisor/simular", "{}");
    esperar(red.simular({3000, 101},
                        {{.nombre = "", .montos = {}}, {.nombre = "Vero", .montos = {0, 0}}}));
    EXPECT_EQ(Json::parse(ultima().body),
              j(R"({"directas":[3000,101],"equipo":[{"nombre":"","montos":[]},)"
                R"({"nombre":"Vero","montos":[0,0]}]})"));
}

TEST_F(RedDataSourceTest, OfflineReadsComeFromTheStoredCopyAndWritesAreRefused) {
    // This online read has to come first: it leaves the stored copy that the read after the
    // shutdown is compared with.
    const ResumenDelSupervisor leido =
        resumenDe(R"({"data":{"nombre":"Ana","estimado":{"totalCents":1017}}})");
    e.server.bajar();
    EXPECT_EQ(esperar(red.resumen()), leido);
    // Handing over a company needs the server. Offline it fails with the fixed no-connection
    // message, and the empty queue shows that it was not kept for a later upload.
    const ApiException fallo =
        falloDe(red.ceder(QStringLiteral("t1"), QStringLiteral("vero@red.ec")));
    EXPECT_EQ(fallo.message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

}  // namespace
