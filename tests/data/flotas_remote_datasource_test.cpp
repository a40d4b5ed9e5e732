// The fleet's data source against the loopback server: paths, the day's query, no offline
// copy of the reads, writes sent at once.
#include "data/datasources/flotas_remote_datasource.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the fleet data source from both ends of a call: what it returns and what the server was
// asked. A test registers an answer for a method and path, waits for the call, then reads the
// recorded requests in the order they arrived. Reads leave no stored copy, and writes fail when
// the server is down instead of entering the queue.
class FlotasDataSourceTest : public ConUsuario {
protected:
    FlotasRemoteDataSource fuente{e.api};
};

TEST_F(FlotasDataSourceTest, TheListSkipsWhatIsNoObjectAndIsNotKept) {
    const struct {
        const char* respuesta;
        size_t carros;
    } casos[] = {{R"({})", 0}, {R"({"radios":null})", 0}, {R"({"radios":[3,{"id":"a"}]})", 1}};
    // A missing or null list counts as empty. In the last case the 3 is skipped and the object
    // kept, so one car comes back.
    for (const auto& c : casos) {
        e.server.on("GET", "/api/admin/flotas/radios", Respuesta{.body = c.respuesta});
        EXPECT_EQ(esperar(fuente.carros()).size(), c.carros) << c.respuesta;
    }
    EXPECT_FALSE(esperar(e.api.leerGuardado(QStringLiteral("/api/admin/flotas/radios"))));

    // Skipping covers entries that are no object; an object whose id is a number fails the whole
    // read.
    e.server.on("GET", "/api/admin/flotas/radios", Respuesta{.body = R"({"radios":[{"id":1}]})"});
    EXPECT_THROW(esperar(fuente.carros()), ErrorDeFormato);
}

TEST_F(FlotasDataSourceTest, TheRouteAsksForTheDayUnderTheEncodedId) {
    // The slash and question mark of a/1? become %2F and %3F; left raw, they would split the path
    // and start a query.
    e.server.on("GET", "/api/admin/flotas/radios/a%2F1%3F/ruta", Respuesta{.body = R"({"km":3})"});
    const RutaDelDia ruta = esperar(fuente.ruta(QStringLiteral("a/1?"), QDate(2026, 3, 9)));
    EXPECT_TRUE(ruta.puntos.empty());
    EXPECT_EQ(ruta.km, 3.0);
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), 1u);
    EXPECT_EQ(enviadas[0].query, "dia=2026-03-09");
}

TEST_F(FlotasDataSourceTest, TheWritesGoAtOnceAndAreNeverQueued) {
    e.server.on("POST", "/api/admin/flotas/codigos",
                Respuesta{.body = R"({"codigo":"ABCD1234","caducaAt":"2026-03-09T20:10:00Z"})"});
    e.server.on("POST", "/api/admin/flotas/radios/c%201/baja", Respuesta{.body = "{}"});
    EXPECT_EQ(esperar(fuente.sacarCodigo(QStringLiteral("Camión 1"))).codigo, "ABCD1234");
    esperar(fuente.desvincular(QStringLiteral("c 1")));
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), 2u);
    EXPECT_EQ(enviadas[0].body, "{\"nombre\":\"Camión 1\"}");
    EXPECT_TRUE(enviadas[1].body.empty());

    e.server.bajar();
    EXPECT_THROW(esperar(fuente.sacarCodigo(QStringLiteral("Camión 2"))), ApiException);
    EXPECT_THROW(esperar(fuente.desvincular(QStringLiteral("c 1"))), ApiException);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
