/*
 * Checks the functions that walk a JSON document by a dotted path, where * stands for each item
 * and =x picks the item with that id. The read-only walks run over one constant response, and the
 * mutable walk works on a copy of it, so no test affects another. The last two tests cover cutting
 * a request path down to its record and finding the update time of a record in a stored copy.
 */
#include "core/offline/caminos.h"

#include <gtest/gtest.h>

namespace {

// The items are uneven on purpose: ids are both texts and a number, "b" has a text where the
// others have a list and lacks "nombre", and the last item is no object at all. Changing one
// alters the expected results of several tests.
const Json kRespuesta = Json::parse(R"({
    "data": [
        {"id": "a", "nombre": "Ana", "items": [{"id": 1, "updatedAt": "t-a1"}]},
        {"id": 7, "nombre": "Siete", "items": [{"id": 2}]},
        {"id": "b", "items": "no es lista", "sedes": {"principal": {"updatedAt": "t-sede"}}},
        "suelto"
    ],
    "meta": {"total": 3}
})");

// Wraps the results in one JSON array, so a single comparison covers their number, order and
// content; no results become [].
Json comoLista(const std::vector<Json>& valores) {
    return Json(valores);
}

TEST(CaminosTest, ListasEnKeepsOnlyListsInWalkOrder) {
    struct Caso {
        const char* camino;
        const char* esperado;
    };
    // The outer brackets hold the matches, the inner ones each matched list. So "data" gives one
    // list of four items, while "data.*.items" gives two lists, because the text in "b" and the
    // loose text are passed over.
    const Caso casos[] = {
        {"data", R"([[{"id":"a","nombre":"Ana","items":[{"id":1,"updatedAt":"t-a1"}]},
                      {"id":7,"nombre":"Siete","items":[{"id":2}]},
                      {"id":"b","items":"no es lista","sedes":{"principal":{"updatedAt":"t-sede"}}},
                      "suelto"]])"},
        {"data.*.items", R"([[{"id":1,"updatedAt":"t-a1"}],[{"id":2}]])"},
        {"data.=a.items", R"([[{"id":1,"updatedAt":"t-a1"}]])"},
        // The id in a segment is a text: it never matches the number 7.
        {"data.=7.items", "[]"},
        // The last step reaches objects, texts or nothing: no lists.
        {"data.*", "[]"},
        {"data.*.nombre", "[]"},
        {"meta", "[]"},
        {"falta.*", "[]"},
        {"", "[]"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.camino);
        EXPECT_EQ(comoLista(listasEn(kRespuesta, QString::fromUtf8(caso.camino))),
                  Json::parse(caso.esperado));
    }
}

TEST(CaminosTest, ObjetosEnKeepsNullsOfMissingFields) {
    const QStringList segmentos{QStringLiteral("data"), QStringLiteral("*"),
                                QStringLiteral("nombre")};
    // Four items give three results: "b" is an object without "nombre" and yields null, while
    // "suelto" has no fields and yields nothing.
    EXPECT_EQ(comoLista(objetosEn(kRespuesta, segmentos)), Json::parse(R"(["Ana","Siete",null])"));
    // With no segments the walk ends where it starts, at the whole document.
    EXPECT_EQ(comoLista(objetosEn(kRespuesta, {})), Json::array({kRespuesta}));
}

TEST(CaminosTest, ElementoEnComparesAsJsonValues) {
    // The path matches two lists and the item with id 2 is in the second, so the search has to go
    // on past the first.
    EXPECT_EQ(elementoEn(kRespuesta, QStringLiteral("data.*.items"), 2), Json({{"id", 2}}));
    EXPECT_EQ(elementoEn(kRespuesta, QStringLiteral("data"), 7).value()["nombre"], "Siete");
    // The text "7" must not find the item whose id is the number 7, which the line above does
    // find.
    EXPECT_FALSE(elementoEn(kRespuesta, QStringLiteral("data"), "7"));
    EXPECT_EQ(elementoEn(kRespuesta, QStringLiteral("data"), "Ana", QStringLiteral("nombre"))
                  .value()["id"],
              "a");
    EXPECT_FALSE(elementoEn(kRespuesta, QStringLiteral("data.*.items"), 3));
}

TEST(CaminosTest, MutableWalkReachesTheDocument) {
    Json doc = kRespuesta;
    // The pointers lead into doc itself. Appending to one inner list is fine during the loop
    // because it does not move the other lists; adding items to "data" could leave the pointers
    // dangling.
    for (Json* lista : listasParaCambiar(doc, QStringLiteral("data.*.items"))) {
        lista->push_back(0);
    }
    EXPECT_EQ(doc["data"][0]["items"].size(), 2u);
    EXPECT_EQ(doc["data"][1]["items"].back(), 0);
    // Missing fields are not reached, and not created.
    const QStringList segmentos{QStringLiteral("data"), QStringLiteral("*"),
                                QStringLiteral("sedes")};
    // Only "b" has "sedes", so one result is left, where the read-only walk would give null for
    // the missing ones.
    EXPECT_EQ(objetosParaCambiar(doc, segmentos).size(), 1u);
    EXPECT_FALSE(doc["data"][0].contains("sedes"));
}

TEST(CaminosTest, RegistroDeCutsAfterTheFirstUuid) {
    struct Caso {
        const char* ruta;
        const char* esperado;
    };
    // Uppercase hex digits count as a UUID and keep their case. In the second row everything after
    // the first UUID goes, including the second UUID and the query; without a UUID the whole path
    // stays, minus its query.
    const Caso casos[] = {
        {"/api/admin/pacientes/3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b",
         "/api/admin/pacientes/3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b"},
        {"/api/admin/pacientes/3F2A1B4C-5D6E-4F70-8A9B-0C1D2E3F4A5B/alergias/"
         "11111111-2222-3333-4444-555555555555?x=1",
         "/api/admin/pacientes/3F2A1B4C-5D6E-4F70-8A9B-0C1D2E3F4A5B"},
        {"/api/admin/sedes?orden=nombre", "/api/admin/sedes"},
        // A UUID in the query does not count.
        {"/api/admin/sedes?id=3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b", "/api/admin/sedes"},
        // Not a whole segment: longer than a UUID.
        {"/api/admin/x/3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5bb",
         "/api/admin/x/3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5bb"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(registroDe(QString::fromUtf8(caso.ruta)), QString::fromUtf8(caso.esperado))
            << caso.ruta;
    }
}

TEST(CaminosTest, HoraEnLaCopia) {
    // Two clients share the number 5, the first with an empty time, and the last one has a text as
    // its number and a number as its time. The rows below depend on these oddities.
    const Json copia = Json::parse(R"({
        "data": {
            "updatedAt": "t-data",
            "clientes": [
                {"numero": 5, "updatedAt": ""},
                {"numero": 5, "updatedAt": "t-tarde"},
                {"numero": 6, "updatedAt": "t-6"},
                {"numero": "7", "updatedAt": 7}
            ],
            "grupos": [{"id": "g", "updatedAt": "t-g"}],
            "vacio": {}
        }
    })");
    struct Caso {
        const char* nombre;
        DondeEsta donde;
        std::optional<QString> esperado;
    };
    const std::optional<QString> nada;
    // Without an id the path must lead to an object through objects alone, so "data.grupos.0"
    // finds nothing although that list has an item. With an id the path names a list, searched by
    // "id" unless a fourth value such as "numero" names another field.
    const Caso casos[] = {
        {"objeto en el camino", {"k", "data", std::nullopt}, QStringLiteral("t-data")},
        {"objeto sin hora", {"k", "data.vacio", std::nullopt}, nada},
        {"camino que pasa por una lista", {"k", "data.grupos.0", std::nullopt}, nada},
        {"camino que no existe", {"k", "data.falta", std::nullopt}, nada},
        {"item por id", {"k", "data.grupos", Json("g")}, QStringLiteral("t-g")},
        {"campoId propio", {"k", "data.clientes", Json(6), "numero"}, QStringLiteral("t-6")},
        // The first item with the id decides, even when its time is empty.
        {"hora vacía", {"k", "data.clientes", Json(5), "numero"}, nada},
        {"hora que no es texto", {"k", "data.clientes", Json("7"), "numero"}, nada},
        {"id de otro tipo", {"k", "data.clientes", Json("6"), "numero"}, nada},
        {"id que no está", {"k", "data.grupos", Json("h")}, nada},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // An optional holding an empty text is not equal to an empty optional, so the "hora vacía"
        // row demands no value at all, not "".
        EXPECT_EQ(horaEnLaCopia(copia, caso.donde), caso.esperado);
    }
}

}  // namespace
