// The erasure holder and its data source over the loopback server: reading what the server
// answers, the body of an erasure and what the holder keeps between the steps.
#include "presentation/providers/privacidad_provider.h"

#include "core/offline/respuestas_relacionadas.h"
#include "data/datasources/privacidad_remote_datasource.h"
#include "data/models/privacidad_model.h"

#include "entorno.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kBuscar = "/api/admin/privacidad/buscar";
constexpr const char* kBorrar = "/api/admin/privacidad/borrar";
constexpr const char* kBorrados = "/api/admin/privacidad/borrados";

TEST(LeerLoQueHay, CountsNamesAndWhatCannotBeRead) {
    struct Caso {
        const char* nombre;
        const char* json;
        std::optional<LoQueHay> esperado;  // none: the reading fails
    };
    // Numbers are cut, not rounded, so 2.9 gives 2, and a number among the names becomes the text
    // "7". A missing count, or data of another shape, reads as zeros, but a count of the wrong
    // type fails the reading: "3" is not converted and true is not taken as 1.
    const Caso casos[] = {
        {"all of it",
         R"({"data":{"conversaciones":1,"mensajes":12,"solicitudes":2,"citas":3,)"
         R"("programados":4,"nombres":["Ana",7]}})",
         LoQueHay{1, 12, 2, 3, 4, {QStringLiteral("Ana"), QStringLiteral("7")}}},
        {"a real number is cut", R"({"data":{"citas":2.9}})", LoQueHay{.citas = 2}},
        {"missing counts are 0", R"({"data":{}})", LoQueHay{}},
        {"no data object", R"({"data":[1,2]})", LoQueHay{}},
        {"not an object", R"([1])", LoQueHay{}},
        {"a text count", R"({"data":{"mensajes":"3"}})", std::nullopt},
        {"a true count", R"({"data":{"conversaciones":true}})", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Json json = Json::parse(c.json);
        if (c.esperado) {
            EXPECT_EQ(leerLoQueHay(json), *c.esperado);
        } else {
            EXPECT_THROW(leerLoQueHay(json), ErrorDeFormato);
        }
    }
    // Messages do not count for vacio(), so 40 of them alone still read as empty, while a single
    // scheduled item does not.
    EXPECT_TRUE((LoQueHay{.mensajes = 40}).vacio()) << "messages alone are nothing to erase";
    EXPECT_FALSE((LoQueHay{.programados = 1}).vacio());
}

TEST(LeerBorrados, TheListOrTheOneUnderDataSkippingWhatIsNotAnObject) {
    // A fixed moment in January 2027, well away from the row's own date in March 2026, so a
    // fallback to the moment of reading cannot be mistaken for a date that was read.
    const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    const Json fila = Json::parse(
        R"({"huella":"ab12","conversaciones":1,"mensajes":5,"solicitudes":1,"citasAnonimas":2,)"
        R"("programados":1,"cuando":"2026-03-04T17:05:09.000Z","hechoPor":"Ana","motivo":9})");
    // The bare list form: of the three elements only the object becomes a row, and the number and
    // the text are skipped without failing the rest.
    const std::vector<BorradoHecho> suelta = leerBorrados(Json::array({fila, 3, "x"}), ahora);
    ASSERT_EQ(suelta.size(), 1u);
    const BorradoHecho& b = suelta.front();
    EXPECT_EQ(b.huella, QStringLiteral("ab12"));
    // 1 + 5 + 1 + 2 + 1. Messages are part of this total, unlike in vacio().
    EXPECT_EQ(b.total(), 10);
    EXPECT_EQ(b.cuando, QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9), Qt::UTC));
    EXPECT_EQ(b.hechoPor, QStringLiteral("Ana"));
    EXPECT_EQ(b.motivo, QStringLiteral("9")) << "a value that is not text is taken as text";

    // The form under data, with a row that has almost nothing: a bad date, a null name and no
    // huella at all. The row is kept, with a fallback for each field.
    const std::vector<BorradoHecho> envuelta = leerBorrados(
        Json{{"data", Json::array({Json{{"cuando", "ayer"}, {"hechoPor", nullptr}}})}}, ahora);
    ASSERT_EQ(envuelta.size(), 1u);
    EXPECT_EQ(envuelta.front().cuando, ahora) << "an unreadable moment is the moment of reading";
    // Null gives no value, whereas the missing huella gives an empty text.
    EXPECT_EQ(envuelta.front().hechoPor, std::nullopt);
    EXPECT_EQ(envuelta.front().huella, QString());
    // Neither a text under data nor a bare number is a list, and both give no rows instead of an
    // error.
    EXPECT_TRUE(leerBorrados(Json{{"data", "nada"}}, ahora).empty());
    EXPECT_TRUE(leerBorrados(Json(5), ahora).empty());
}

class PrivacidadProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The signed-in user decides under which account offline copies are kept; the search test
        // looks for one under t1_u1.
        esperar(e.tokens.saveSession(jwt("u1")));
        // Each notice records the three flags as they stand at that moment, so a test can check
        // the order of the steps and not only the end.
        QObject::connect(&privacidad, &SessionNotifier::changed, [this] {
            estados.push_back(
                {privacidad.searching(), privacidad.erasing(), privacidad.found().has_value()});
        });
    }

    // The defaulted comparison lets whole sequences of notices be compared with EXPECT_EQ.
    struct Estado {
        bool buscando;
        bool borrando;
        bool hallado;
        bool operator==(const Estado&) const = default;
    };

    // The source uses the api and clock of the environment and the holder uses the source, so
    // these three must keep this order.
    Entorno e;
    PrivacidadRemoteDataSource fuente{e.api, e.reloj};
    PrivacidadProvider privacidad{fuente};
    std::vector<Estado> estados;
};

TEST_F(PrivacidadProviderTest, ASearchKeepsWhatItFoundAndItsTextAndNeverTheCopy) {
    e.server.on("GET", kBuscar,
                Respuesta{.body = R"({"data":{"conversaciones":1,"nombres":["Ana"]}})"});
    EXPECT_EQ(esperar(privacidad.buscar(QStringLiteral("0991234567"))), std::nullopt);
    EXPECT_EQ(privacidad.query(), QStringLiteral("0991234567"));
    ASSERT_TRUE(privacidad.found());
    EXPECT_EQ(privacidad.found()->nombres, QStringList{QStringLiteral("Ana")});
    // Two notices: one at the start, searching with no result, and one at the end, with the result
    // in place. The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(estados, (std::vector<Estado>{{true, false, false}, {false, false, true}}));
    EXPECT_EQ(e.server.peticiones().back().query, "q=0991234567");
    // What names a person to be erased is not kept for offline reading.
    const QString clave =
        claveDeCopia(QStringLiteral("/api/admin/privacidad/buscar"), Json{{"q", "0991234567"}});
    EXPECT_FALSE(esperar(e.sinConexion.leer(QStringLiteral("t1_u1"), clave)));

    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        QString error;
    };
    // The two ways to fail: the server refuses, and its text is passed on; or it answers 200 with
    // a count that is a word, and the text names the field that could not be read.
    const Caso casos[] = {
        {"the server's message", Respuesta{.status = 403, .body = R"({"message":"No puedes."})"},
         QStringLiteral("No puedes.")},
        {"an answer that cannot be read", Respuesta{.body = R"({"data":{"citas":"muchas"}})"},
         QStringLiteral("No se pudo buscar (\"citas\" no es un número).")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kBuscar, c.respuesta);
        estados.clear();
        EXPECT_EQ(esperar(privacidad.buscar(QStringLiteral("1712345678"))), c.error);
        EXPECT_FALSE(privacidad.found()) << "a new search drops the last result at once";
        // The query still holds the first number and not the one just tried: only a search that
        // succeeds replaces it.
        EXPECT_EQ(privacidad.query(), QStringLiteral("0991234567"));
        // Compared with the good search, the second notice has no result; the first already shows
        // the old one gone.
        EXPECT_EQ(estados, (std::vector<Estado>{{true, false, false}, {false, false, false}}));
    }
}

TEST_F(PrivacidadProviderTest, AnErasureSendsTheSearchedTextAndTheTrimmedReasonThenRereads) {
    e.server.on("GET", kBuscar, Respuesta{.body = R"({"data":{"solicitudes":1}})"});
    // The failed erasures below must leave a result in place, so one has to be found first.
    ASSERT_EQ(esperar(privacidad.buscar(QStringLiteral("0991234567"))), std::nullopt);
    e.server.on("GET", kBorrados, Respuesta{.body = R"([{"huella":"h1"}])"});

    struct Caso {
        const char* nombre;
        QString motivo;
        Json cuerpo;
    };
    // In both cases q and confirmacion carry the searched number. A reason of blanks must leave
    // motivo out altogether, not send it empty.
    const Caso casos[] = {
        {"a blank reason is left out", QStringLiteral("   "),
         Json{{"q", "0991234567"}, {"confirmacion", "0991234567"}}},
        {"a reason is sent trimmed", QStringLiteral("  Lo pidió  "),
         Json{{"q", "0991234567"}, {"confirmacion", "0991234567"}, {"motivo", "Lo pidió"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The refusal keeps the result and the query, so the second case starts from the same
        // state as the first.
        e.server.on("POST", kBorrar, Respuesta{.status = 422, .body = R"({"message":"No."})"});
        // Dropping the requests recorded so far makes the next one, the erasure, the first in the
        // list.
        e.server.limpiar();
        EXPECT_EQ(esperar(privacidad.borrar(QStringLiteral("0991234567"), c.motivo)),
                  QStringLiteral("No."));
        ASSERT_FALSE(e.server.peticiones().empty());
        // Comparing parsed values keeps the order of the keys in the body from mattering.
        EXPECT_EQ(Json::parse(e.server.peticiones().front().body), c.cuerpo);
        EXPECT_TRUE(privacidad.found()) << "a failed erasure leaves the result";
        EXPECT_EQ(privacidad.query(), QStringLiteral("0991234567"));
        EXPECT_FALSE(privacidad.erasing());
    }

    e.server.on("POST", kBorrar, Respuesta{.body = R"({"data":{}})"});
    estados.clear();
    EXPECT_EQ(esperar(privacidad.borrar(QStringLiteral("0991234567"), QString())), std::nullopt);
    // Only an erasure that succeeds clears the result and its query.
    EXPECT_FALSE(privacidad.found());
    EXPECT_EQ(privacidad.query(), QString());
    // This test never calls load(), so the row comes from the reread that borrar does by itself.
    ASSERT_EQ(privacidad.borrados().size(), 1u);
    EXPECT_EQ(privacidad.borrados().front().huella, QStringLiteral("h1"));
    EXPECT_EQ(privacidad.loadState(), LoadState::ready);
    // The result is still there while the erasure runs and is gone by the last notice. Only the
    // two ends are checked, since the reread may notify in between.
    EXPECT_EQ(estados.front(), (Estado{false, true, true}));
    EXPECT_EQ(estados.back(), (Estado{false, false, false}));
}

TEST_F(PrivacidadProviderTest, TheListKeepsItsErrorTextAndADisposedHolderLoadsNothing) {
    e.server.on("GET", kBorrados, Respuesta{.status = 500, .body = R"({"message":"Falló."})"});
    esperar(privacidad.load());
    EXPECT_EQ(privacidad.loadState(), LoadState::error);
    EXPECT_EQ(privacidad.errorText(), QStringLiteral("Falló."));

    e.server.on("GET", kBorrados, Respuesta{.body = R"({"data":[{"huella":"h2"}]})"});
    // A good load after a failed one has to clear the error text as well as the state.
    esperar(privacidad.load());
    EXPECT_EQ(privacidad.loadState(), LoadState::ready);
    EXPECT_EQ(privacidad.errorText(), std::nullopt);
    ASSERT_EQ(privacidad.borrados().size(), 1u);

    privacidad.dispose();
    // Emptying both records after the disposal means that anything found in them below was caused
    // by the load that follows.
    e.server.limpiar();
    estados.clear();
    esperar(privacidad.load());
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(estados.empty());
}

}  // namespace
