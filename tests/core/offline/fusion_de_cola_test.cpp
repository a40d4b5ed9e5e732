/*
 * Checks how changes waiting in an offline queue fold together, so that a later change takes the
 * place of an earlier one without losing the revision and _base stamps that one started from.
 * filaParaFundir picks the queued row, fundida joins it with the new change, and the joined body
 * follows the stamp rule that conRevisionDe is tested for alone. cuerpoRebasado covers the other
 * move, when a record gets a new base and the rows waiting on the old one must follow. The tests
 * share only constants and small row builders, so they can run in any order.
 */
#include "core/offline/fusion_de_cola.h"

#include "apoyo.h"

#include <gtest/gtest.h>

namespace {

const QString kRuta = QStringLiteral("/api/admin/faqs/f1");
const QString kUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Leaves estado at its default, and the queue test below counts on such rows being open to a
// merge. A row without a body holds nullopt, which is not the same as an empty text.
OperacionGuardada fila(const QString& id, const QString& metodo, const QString& ruta,
                       std::optional<QString> cuerpo = std::nullopt) {
    OperacionGuardada op;
    op.id = id;
    op.metodo = metodo;
    op.ruta = ruta;
    op.cuerpo = std::move(cuerpo);
    return op;
}

// Works on its own copy, so the row passed in stays as it was.
OperacionGuardada rechazada(OperacionGuardada op) {
    op.estado = u"rechazada"_qs;
    op.motivo = u"no"_qs;
    return op;
}

// A null pointer stands for "no body" in the tables, since a C string alone could not tell that
// from an empty text.
std::optional<QString> texto(const char* t) {
    return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt;
}

TEST(FusionDeColaTest, MergedBodyKeepsTheStampsOfTheFirstChange) {
    struct Caso {
        const char* nombre;
        const char* anterior;
        const char* nuevo;
        const char* esperado;
    };
    // Results are compared as text, so key order and spacing count. In the first case revision 9
    // gives way to the earlier 4 in its own place, while _base, which the new body lacks, goes at
    // the end.
    const Caso casos[] = {
        {"both stamps: revision in place, _base added", R"({"revision":4,"_base":"t0","x":1})",
         R"({"revision":9,"x":2})", R"({"revision":4,"x":2,"_base":"t0"})"},
        {"only a base", R"({"_base":"t0"})", R"({"revision":9})", R"({"revision":9,"_base":"t0"})"},
        {"no stamps: the new text as it is", R"({"x":1})", R"({ "x" : 2 })", R"({ "x" : 2 })"},
        {"nothing before", nullptr, R"({"x":2})", R"({"x":2})"},
        {"nothing now", R"({"revision":4})", nullptr, nullptr},
        {"earlier body not JSON", "texto", R"({"x":2})", R"({"x":2})"},
        {"new body not an object", R"({"revision":4})", "[1]", "[1]"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(conRevisionDe(texto(caso.anterior), texto(caso.nuevo)), texto(caso.esperado))
            << caso.nombre;
    }
}

TEST(FusionDeColaTest, BodiesCompareWithoutTheirStamps) {
    struct Caso {
        const char* nombre;
        const char* uno;
        const char* otro;
        bool mismo;
    };
    // The stamps and the spacing are ignored only for JSON objects; "[1]" and "[ 1 ]" are plain
    // texts here and differ.
    const Caso casos[] = {
        {"stamps differ", R"({"x":1,"revision":4})", R"({"x":1,"revision":5,"_base":"t"})", true},
        {"spacing", R"({"x":1})", R"({ "x" : 1 })", true},
        {"a field differs", R"({"x":1,"revision":4})", R"({"x":2,"revision":4})", false},
        {"another field, even null", R"({"x":1})", R"({"x":1,"y":null})", false},
        {"no bodies", nullptr, nullptr, true},
        {"body and none", "{}", nullptr, false},
        {"texts that are not JSON objects compare as texts", "[1]", "[1]", true},
        {"... to the letter", "[1]", "[ 1 ]", false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(mismoCambio(texto(caso.uno), texto(caso.otro)), caso.mismo) << caso.nombre;
        // The same pair the other way round: the answer must not depend on which body comes first.
        EXPECT_EQ(mismoCambio(texto(caso.otro), texto(caso.uno)), caso.mismo) << caso.nombre;
    }
}

TEST(FusionDeColaTest, AChangeMergesIntoTheLastPendingRowOfItsMethodAndPath) {
    // Rows a, b and e share method and path. The expected match is b: it is later than a, and e is
    // later still but rejected.
    const std::vector<OperacionGuardada> cola = {
        fila(u"a"_qs, u"PUT"_qs, kRuta),
        fila(u"b"_qs, u"PUT"_qs, kRuta),
        fila(u"c"_qs, u"POST"_qs, kRuta),
        fila(u"d"_qs, u"PUT"_qs, kRuta + u"/otra"_qs),
        rechazada(fila(u"e"_qs, u"PUT"_qs, kRuta)),
    };
    struct Caso {
        const char* nombre;
        OperacionGuardada nueva;
        std::optional<QString> id;
    };
    const Caso casos[] = {
        {"the later of two, the rejected one skipped", fila(u"n"_qs, u"PUT"_qs, kRuta), u"b"_qs},
        {"method", fila(u"n"_qs, u"POST"_qs, kRuta), u"c"_qs},
        {"no such method", fila(u"n"_qs, u"DELETE"_qs, kRuta), std::nullopt},
        {"path to the letter", fila(u"n"_qs, u"PUT"_qs, kRuta + u"?x=1"_qs), std::nullopt},
    };
    for (const Caso& caso : casos) {
        // The result may be null, so the id is read only after checking it.
        const OperacionGuardada* previa = filaParaFundir(cola, caso.nueva);
        EXPECT_EQ(previa ? std::optional<QString>(previa->id) : std::nullopt, caso.id)
            << caso.nombre;
    }
    EXPECT_EQ(filaParaFundir({}, fila(u"n"_qs, u"PUT"_qs, kRuta)), nullptr);
}

TEST(FusionDeColaTest, MergedRowKeepsItsPlaceAndTakesTheNewChange) {
    OperacionGuardada previa = fila(u"a"_qs, u"PUT"_qs, kRuta, u"{\"revision\":4,\"x\":1}"_qs);
    previa.creada = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    previa.descripcion = u"primera"_qs;
    previa.refrescar = {u"/uno"_qs, u"/dos"_qs};
    previa.parches = {ParcheGuardado{u"/uno"_qs, u"coleccion.cambio"_qs, Json::object()}};
    // The earlier row starts out rejected so that the pendiente() check at the end proves that
    // merging puts it back in the queue.
    previa.estado = u"rechazada"_qs;
    previa.motivo = u"no"_qs;
    OperacionGuardada nueva = fila(u"b"_qs, u"PUT"_qs, kRuta, u"{\"revision\":9,\"x\":2}"_qs);
    nueva.creada = QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC);
    nueva.descripcion = u"segunda"_qs;
    nueva.refrescar = {u"/dos"_qs, u"/tres"_qs};
    nueva.parches = {ParcheGuardado{u"/tres"_qs, u"respuesta.entera"_qs, Json::object()}};

    const OperacionGuardada hecha = fundida(previa, nueva, u"clave-2"_qs);
    EXPECT_EQ(hecha.id, u"a"_qs);
    EXPECT_EQ(hecha.claveDeEnvio, u"clave-2"_qs);
    EXPECT_EQ(hecha.creada, previa.creada);
    EXPECT_EQ(hecha.cuerpo, u"{\"revision\":4,\"x\":2}"_qs);
    EXPECT_EQ(hecha.descripcion, u"segunda"_qs);
    EXPECT_EQ(hecha.parches, nueva.parches);
    // The paths to refresh are joined in order with "/dos" kept once, whereas the patches are
    // those of the new change alone.
    EXPECT_EQ(hecha.refrescar, QStringList({u"/uno"_qs, u"/dos"_qs, u"/tres"_qs}));
    EXPECT_TRUE(hecha.pendiente());
}

TEST(FusionDeColaTest, PendingChangesOfTheRecordMoveToItsNewBase) {
    const QString registro = u"/api/admin/historia/consultas/"_qs + kUuid;
    const auto op = [&](const QString& ruta, const char* cuerpo) {
        return fila(u"a"_qs, u"PUT"_qs, ruta, texto(cuerpo));
    };
    struct Caso {
        const char* nombre;
        OperacionGuardada op;
        QString base;
        std::optional<QString> nuevaBase;
        const char* esperado;
    };
    // An expected nullptr means that the row needs no new body. A rewrite takes a pending row, a
    // path at or below the record, and a _base that is the same text as the old base: with base
    // "t1", a body stamped "t1" becomes "t2", and one stamped "t0" is left alone.
    const Caso casos[] = {
        {"same record, below its uuid", op(registro + u"/finalizar"_qs, R"({"_base":"t1","x":1})"),
         u"t1"_qs, u"t2"_qs, R"({"_base":"t2","x":1})"},
        {"same record, with a query", op(registro + u"?x=1"_qs, R"({"x":1,"_base":"t1"})"),
         u"t1"_qs, u"t2"_qs, R"({"x":1,"_base":"t2"})"},
        {"no new base: the stamp goes", op(registro, R"({"_base":"t1","x":1})"), u"t1"_qs,
         std::nullopt, R"({"x":1})"},
        {"another record", op(u"/api/admin/historia/consultas/otro"_qs, R"({"_base":"t1"})"),
         u"t1"_qs, u"t2"_qs, nullptr},
        {"another base", op(registro, R"({"_base":"t0"})"), u"t1"_qs, u"t2"_qs, nullptr},
        {"a number never equals a text", op(registro, R"({"_base":1})"), u"1"_qs, u"t2"_qs,
         nullptr},
        {"no base", op(registro, R"({"x":1})"), u"t1"_qs, u"t2"_qs, nullptr},
        {"no body", op(registro, nullptr), u"t1"_qs, u"t2"_qs, nullptr},
        {"a body that is no object", op(registro, R"(["t1"])"), u"t1"_qs, u"t2"_qs, nullptr},
        {"rejected", rechazada(op(registro, R"({"_base":"t1"})")), u"t1"_qs, u"t2"_qs, nullptr},
    };
    for (const Caso& caso : casos) {
        // Also a comparison of texts, so the new stamp has to stay where the old one was, before
        // or after "x".
        EXPECT_EQ(cuerpoRebasado(caso.op, registro, caso.base, caso.nuevaBase),
                  texto(caso.esperado))
            << caso.nombre;
    }
}

}  // namespace
