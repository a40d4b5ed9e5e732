/*
 * Checks the JSON helpers: a parser that refuses malformed or too deeply nested documents, and
 * readers that take a member from an object without throwing. The typed readers return the
 * caller's default when the member is missing or of another type, so most checks pass a default
 * that cannot be mistaken for the real value. A second family turns values into text, and the id
 * functions build on the idea that 42 and "42" name the same thing. Many of the tests share the
 * constant object kObj, which has members of many kinds.
 */
#include "core/utils/json.h"

#include <gtest/gtest.h>

namespace {

// Shared by the reader tests below. The value of "grande" is 2^64 - 1, which fits an unsigned
// 64-bit integer but not a qint64; "flotante" is whole in value but a float in type.
const Json kObj = Json::parse(R"({
    "texto": "hola", "numTexto": "12", "entero": 12, "flotante": 12.0, "medio": 12.5,
    "negativo": -7, "grande": 18446744073709551615, "verdad": true, "nulo": null,
    "obj": {"a": 1}, "lista": [1, "x"], "vacio": ""
})");

// The keys are out of alphabetical order on purpose: a map that sorts would give b, c, z. 12 and
// 12.0 must also stay of different kinds, as the integer reader tells them apart.
TEST(JsonTest, ParsearKeepsOrderAndNumberKinds) {
    const auto doc = parsear(R"({"z":1,"b":12,"c":12.0})");
    ASSERT_TRUE(doc);
    std::vector<std::string> claves;
    for (const auto& [k, v] : doc->items()) {
        claves.push_back(k);
    }
    EXPECT_EQ(claves, (std::vector<std::string>{"z", "b", "c"}));
    EXPECT_TRUE((*doc)["b"].is_number_integer());
    EXPECT_TRUE((*doc)["c"].is_number_float());
}

// `n` lists inside each other around `centro`.
QByteArray anidadas(int n, const QByteArray& centro = {}) {
    // anidadas(2, "7") is [[7]]. Any brackets that open inside centro add their depth to n.
    return QByteArray(n, '[') + centro + QByteArray(n, ']');
}

TEST(JsonTest, ParsearRejectsMalformedInput) {
    // The last one is a lone byte that is not valid UTF-8.
    for (const char* malo : {"", "{", "{\"a\":}", "[1,]", "nul", "{} extra", "\xff"}) {
        EXPECT_FALSE(parsear(QByteArray(malo))) << malo;
    }
    // A bare value is a whole document too; no outer object or list is needed.
    EXPECT_EQ(parsear("7"), Json(7));
}

// Deep documents parse without recursion but cannot be copied or written without it.
TEST(JsonTest, ParsearRefusesDocumentsNestedPastTheLimit) {
    // Objects and lists count alike towards the depth. The mixed case opens kAnidamientoMaximo / 2
    // pairs of one list and one object, then one more list, which makes the limit plus one. In the
    // last case the object around the key is the final level allowed. Brackets inside a string or
    // a key, even after escaped quotes and backslashes, add nothing.
    const struct {
        const char* nombre;
        QByteArray bytes;
        bool aceptado;
    } casos[] = {
        {"100000 lists", anidadas(100'000), false},
        {"100000 objects", QByteArray("{\"a\":").repeated(100'000) + "1" + QByteArray(100'000, '}'),
         false},
        {"at the limit", anidadas(kAnidamientoMaximo), true},
        {"one past the limit", anidadas(kAnidamientoMaximo + 1), false},
        {"mixed one past the limit",
         QByteArray("[{\"a\":").repeated(kAnidamientoMaximo / 2) + "[]" +
             QByteArray("}]").repeated(kAnidamientoMaximo / 2),
         false},
        {"brackets inside strings", anidadas(kAnidamientoMaximo, R"("[[{{","\"[[","\\","}]")"),
         true},
        {"brackets in a key", anidadas(kAnidamientoMaximo - 1, R"({"[[[[":"]"})"), true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::optional<Json> doc = parsear(caso.bytes);
        EXPECT_EQ(doc.has_value(), caso.aceptado);
        if (doc) {
            // The inputs have no spaces, so writing the document back must give the same bytes;
            // this shows that nothing was dropped or reordered.
            EXPECT_EQ(QByteArray::fromStdString(doc->dump()), caso.bytes);
        }
    }
}

// Every reader on each kind of member: a wrong type, a missing key and a non-object all fall
// back to the default.
TEST(JsonTest, TypedReadersTestTheType) {
    // One row holds what the four readers give for the same key. The defaults passed below are d,
    // -1, -1.0 and false, so a column with one of these means that its reader refused the member.
    struct Caso {
        const char* clave;
        QString texto;
        qint64 entero;
        double numero;
        bool booleano;
    };
    const QString d = QStringLiteral("def");
    const Caso casos[] = {
        {"texto", "hola", -1, -1.0, false},
        {"numTexto", "12", -1, -1.0, false},  // a text never equals a number
        {"entero", d, 12, 12.0, false},
        {"flotante", d, -1, 12.0, false},  // 12.0 is not an integer
        {"medio", d, -1, 12.5, false},
        {"negativo", d, -7, -7.0, false},
        {"grande", d, -1, 18446744073709551615.0, false},  // out of qint64 range
        {"verdad", d, -1, -1.0, true},
        {"nulo", d, -1, -1.0, false},
        {"obj", d, -1, -1.0, false},
        {"lista", d, -1, -1.0, false},
        {"falta", d, -1, -1.0, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.clave);
        EXPECT_EQ(textoDe(kObj, c.clave, d), c.texto);
        EXPECT_EQ(entero(kObj, c.clave, -1), c.entero);
        EXPECT_EQ(numero(kObj, c.clave, -1.0), c.numero);
        EXPECT_EQ(booleano(kObj, c.clave, false), c.booleano);
    }
    // The readers must also cope with a value that is not an object. The list holds two numbers,
    // and key "0" must not be taken as an index into it: the answer is the default 5, not 1.
    for (const Json& noObjeto : {Json(), Json(3), Json("texto"), Json::array({1, 2})}) {
        EXPECT_EQ(textoDe(noObjeto, "texto", d), d);
        EXPECT_EQ(entero(noObjeto, "0", 5), 5);
        EXPECT_TRUE(booleano(noObjeto, "verdad", true));
        EXPECT_TRUE(objeto(noObjeto, "obj").is_object());
    }
}

TEST(JsonTest, ObjetoAndListaGiveTheMemberOrAnEmptyOne) {
    EXPECT_EQ(objeto(kObj, "obj"), Json::parse(R"({"a":1})"));
    EXPECT_EQ(lista(kObj, "lista"), Json::parse(R"([1,"x"])"));
    for (const char* clave : {"lista", "texto", "falta", "nulo"}) {
        // A wrong type, a missing key and a null all give an empty object, so callers can chain
        // readers without checking first.
        EXPECT_EQ(objeto(kObj, clave), Json::object()) << clave;
    }
    for (const char* clave : {"obj", "texto", "falta", "nulo"}) {
        EXPECT_EQ(lista(kObj, clave), Json::array()) << clave;
    }
}

TEST(JsonTest, TextoDeValor) {
    // A text comes out without quotes or escapes and null comes out empty, while lists and objects
    // are written as compact JSON in their own key order. A float keeps its mark: 12.0 is "12.0",
    // not "12".
    const std::pair<Json, QString> casos[] = {
        {"hola", "hola"},
        {"", ""},
        {Json::parse(R"("ñandú \"x\"")"), QString::fromUtf8("ñandú \"x\"")},
        {42, "42"},
        {-3, "-3"},
        {Json::parse("18446744073709551615"), "18446744073709551615"},
        {12.0, "12.0"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {true, "true"},
        {false, "false"},
        {nullptr, ""},
        {Json::parse(R"({"b":1,"a":[true,null]})"), R"({"b":1,"a":[true,null]})"},
    };
    for (const auto& [valor, texto] : casos) {
        EXPECT_EQ(textoDeValor(valor), texto) << valor.dump();
    }
    // Invalid UTF-8 inside a nested text must not throw.
    Json conBytesMalos = Json::array({std::string("\xff")});
    // The library's dump() throws on invalid UTF-8 by default, so the writer has to ask for
    // another treatment of bad bytes.
    EXPECT_NO_THROW(textoDeValor(conBytesMalos));
}

TEST(JsonTest, ComoTextoTreatsMissingAndNullAlike) {
    EXPECT_EQ(comoTexto(kObj, "entero"), "12");
    // An empty text is a present value and wins over the default; only null and a missing key give
    // way to it.
    EXPECT_EQ(comoTexto(kObj, "vacio", "x"), "");
    EXPECT_EQ(comoTexto(kObj, "nulo", "x"), "x");
    EXPECT_EQ(comoTexto(kObj, "falta", "x"), "x");
    EXPECT_EQ(comoTextoOpcional(kObj, "flotante"), QString("12.0"));
    EXPECT_EQ(comoTextoOpcional(kObj, "nulo"), std::nullopt);
    EXPECT_EQ(comoTextoOpcional(kObj, "falta"), std::nullopt);
}

TEST(JsonTest, PrimerTextoTakesTheFirstPresentMember) {
    // The order of the names in the call decides, not their order in the document. A null member
    // is passed over, but an empty text counts as present and stops the search. The number 77 is
    // returned as text.
    const struct {
        const char* json;
        std::optional<QString> esperado;
    } casos[] = {
        {R"({"token":"a","accessToken":"b"})", "a"},
        {R"({"accessToken":"b","token":null})", "b"},
        {R"({"access_token":77})", "77"},
        {R"({"token":"","accessToken":"b"})", ""},
        {R"({"otro":"x"})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(primerTexto(Json::parse(c.json), {"token", "accessToken", "access_token"}),
                  c.esperado)
            << c.json;
    }
}

TEST(JsonTest, IdsCompareAsText) {
    EXPECT_EQ(idDe(Json("abc")), QString("abc"));
    EXPECT_EQ(idDe(Json(42)), QString("42"));
    // Only texts and integers can be ids; even a float with a whole value, such as 4.0, gives
    // none.
    for (const Json& noId : {Json(), Json(4.0), Json(true), Json::object()}) {
        EXPECT_EQ(idDe(noId), std::nullopt) << noId.dump();
    }
    // Both sides go through their text form: 42 and "42" agree, "042" and 42 do not. A value that
    // is no id equals nothing, not even another null, so two records without ids are never taken
    // for the same one.
    const struct {
        Json a, b;
        bool iguales;
    } casos[] = {
        {"42", 42, true},    {42, 42u, true},           {"a", "a", true},     {"a", "b", false},
        {"42", 42.0, false}, {nullptr, nullptr, false}, {"", nullptr, false}, {"042", 42, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(idsIguales(c.a, c.b), c.iguales) << c.a.dump() << " " << c.b.dump();
    }
}

}  // namespace
