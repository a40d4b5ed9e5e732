/*
 * Checks what an offline change object holds and the exact JSON in which its patches are stored.
 * Two tests build CambioSinConexion objects and read them back through their accessors. The other
 * two handle ParcheGuardado: one compares what the Coleccion builders produce with literal JSON,
 * the other reads such JSON back through fromJson, including incomplete input. The tests share no
 * state, so their order does not matter.
 */
#include "core/offline/cambio_sin_conexion.h"

#include "esperar.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(CambioSinConexionTest, IdIsFreshUnlessGiven) {
    // Both objects get the same text, so the ids can differ only if they are not derived from the
    // description.
    const CambioSinConexion a(QStringLiteral("Cita creada sin conexión"));
    const CambioSinConexion b(QStringLiteral("Cita creada sin conexión"));
    // The match is anchored because an unanchored one would also accept a UUID inside a longer
    // text, such as one in braces. The fixed 4 and the [89ab] are the version and variant digits
    // of a random UUID; uppercase hex would fail.
    const QRegularExpression uuid4(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_TRUE(uuid4.match(a.id()).hasMatch()) << a.id().toStdString();
    EXPECT_NE(a.id(), b.id());

    // A given id is kept as it is and need not look like a UUID: "cambio-1" would not match the
    // pattern above.
    const CambioSinConexion dado(QStringLiteral("x"), {.id = QStringLiteral("cambio-1")});
    EXPECT_EQ(dado.id(), u"cambio-1");
}

TEST(CambioSinConexionTest, KeepsWhatItWasGiven) {
    const CambioSinConexion vacio(QStringLiteral("Certificado emitido sin conexión"));
    EXPECT_EQ(vacio.descripcion(), u"Certificado emitido sin conexión");
    EXPECT_FALSE(vacio.respuestaLocal());
    EXPECT_TRUE(vacio.parches().empty());
    EXPECT_FALSE(vacio.fundir());
    EXPECT_FALSE(vacio.antesDeEncolar());
    EXPECT_FALSE(vacio.base());

    // The lambda captures nothing, so its coroutine does not depend on the closure object staying
    // alive. A capture would be read through that object after each suspension.
    const auto rechazo = []() -> QCoro::Task<std::optional<ApiException>> {
        co_return ApiException(QStringLiteral("Falta el motivo."), 400, ApiErrorType::unknown);
    };
    // Designated initializers must follow the declaration order of the members, so a new option
    // has to be inserted here at its declared place.
    const CambioSinConexion lleno(
        QStringLiteral("Consulta finalizada sin conexión"),
        {.respuestaLocal = Json{{"data", {{"id", "c1"}}}},
         .parches = {ParcheGuardado{QStringLiteral("k"), QStringLiteral("datos.campos")}},
         .refrescar = {QStringLiteral("/api/admin/historia/p1")},
         .fundir = true,
         .antesDeEncolar = rechazo,
         .base = DondeEsta{QStringLiteral("k"), QStringLiteral("data.consultas"), Json("c1")}});
    EXPECT_EQ(*lleno.respuestaLocal(), (Json{{"data", {{"id", "c1"}}}}));
    ASSERT_EQ(lleno.parches().size(), 1u);
    EXPECT_TRUE(lleno.fundir());
    // The DondeEsta above names no id field, so "id" is the default that callers rely on when they
    // leave it out.
    EXPECT_EQ(lleno.base()->campoId, u"id");
    // The first pair of parentheses reads the stored callable, the second runs it and yields the
    // task that esperar turns into a plain result.
    const auto error = esperar(lleno.antesDeEncolar()());
    // ASSERT stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 400);
}

// The data of each builder, keys in order, with the optional keys present only when due.
TEST(ColeccionTest, BuildersWriteTheirData) {
    struct Caso {
        const char* nombre;
        ParcheGuardado parche;
        const char* esperado;
    };
    // The rows share one key and one path, which come back as "clave" and "datos.camino" in the
    // expected texts.
    const QString k = QStringLiteral("GET /api/admin/sedes");
    const QString c = QStringLiteral("data.sedes");
    // Optional keys follow two conventions: "llave" is left out when not given, while
    // "ademasDonde" is written as null. "alFinal" is written even at its default, true. Ids keep
    // their JSON type, so 7 stays a number and "s1" a text.
    const Caso casos[] = {
        {"alta por defecto", Coleccion::alta(k, c, {{"id", 1}}),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.alta",
             "datos":{"camino":"data.sedes","item":{"id":1},"alFinal":true}})"},
        {"alta con llave",
         Coleccion::alta(k, c, {{"numero", "7"}}, {.alFinal = false, .llave = "numero"}),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.alta",
             "datos":{"camino":"data.sedes","item":{"numero":"7"},"alFinal":false,"llave":"numero"}})"},
        {"cambio", Coleccion::cambio(k, c, "s1", {{"nombre", "Norte"}}),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.cambio",
             "datos":{"camino":"data.sedes","id":"s1","campos":{"nombre":"Norte"}}})"},
        {"cambio con llave", Coleccion::cambio(k, c, 7, Json::object(), QStringLiteral("numero")),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.cambio",
             "datos":{"camino":"data.sedes","id":7,"campos":{},"llave":"numero"}})"},
        {"quitar sin ademasDonde", Coleccion::quitar(k, c, "s1"),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.quitar",
             "datos":{"camino":"data.sedes","id":"s1","ademasDonde":null}})"},
        {"quitar con ademasDonde", Coleccion::quitar(k, c, "s1", QStringLiteral("parentId")),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.quitar",
             "datos":{"camino":"data.sedes","id":"s1","ademasDonde":"parentId"}})"},
        {"orden", Coleccion::orden(k, c, Json::array({"b", "a"})),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.orden",
             "datos":{"camino":"data.sedes","ids":["b","a"]}})"},
        {"sumar", Coleccion::sumar(k, c, "s1", QStringLiteral("stock"), -3),
         R"({"clave":"GET /api/admin/sedes","tipo":"coleccion.sumar",
             "datos":{"camino":"data.sedes","id":"s1","campo":"stock","cuanto":-3}})"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Equality of ordered objects also compares the key order.
        EXPECT_EQ(caso.parche.toJson(), Json::parse(caso.esperado));
    }
}

TEST(ParcheGuardadoTest, FromJsonFallsBackPerField) {
    struct Caso {
        const char* nombre;
        const char* entrada;
        ParcheGuardado esperado;
    };
    // One bad field does not spoil the others: a "datos" that is an array becomes {}, yet its
    // "clave" and "tipo" survive. A numeric "tipo" is turned into text, 7 into "7", and input that
    // is no object gives empty texts and {}.
    const Caso casos[] = {
        {"completo",
         R"({"clave":"k","tipo":"lista.quitar","datos":{"id":3}})",
         {"k", "lista.quitar", {{"id", 3}}}},
        {"sin datos",
         R"({"clave":"k","tipo":"lista.quitar"})",
         {"k", "lista.quitar", Json::object()}},
        {"datos que no son objeto",
         R"({"clave":"k","tipo":"t","datos":[1]})",
         {"k", "t", Json::object()}},
        {"tipo numérico", R"({"clave":"k","tipo":7,"datos":{}})", {"k", "7", Json::object()}},
        {"sin clave ni tipo", R"({"datos":{"a":1}})", {"", "", {{"a", 1}}}},
        {"no es objeto", R"("texto")", {"", "", Json::object()}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const ParcheGuardado leido = ParcheGuardado::fromJson(Json::parse(caso.entrada));
        EXPECT_EQ(leido, caso.esperado);
        // The round trip starts from the value read, not from the input, because reading fills the
        // gaps: "sin datos" is written back with "datos":{} and must then read as the same patch.
        EXPECT_EQ(ParcheGuardado::fromJson(leido.toJson()), leido);
    }
}

}  // namespace
