// The knowledge-base holder against the loopback server and the real store.
#include "presentation/providers/faq_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Checks searching, filtering, saving, switching, deleting and importing of entries through the
// ids left in the list, which this helper puts in a form that is easy to compare; an entry without
// an id becomes an empty text. The fixture saves a session first, registers a list of f1 and f2,
// and records the state at each change signal. Tests hold some answers back to look at the list
// while a call is running, and then await the task to see whether the change was kept or undone.
std::vector<std::string> ids(const std::vector<Faq>& faqs) {
    std::vector<std::string> lista;
    for (const Faq& faq : faqs) {
        lista.push_back(faq.id.value_or(QString()).toStdString());
    }
    return lista;
}

class FaqProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        esperar(e.tokens.saveSession(jwt("u1")));
        e.server.on("GET", "/api/admin/faqs",
                    Respuesta{.body = R"({"data":[{"id":"f1","question":"¿Abren hoy?",)"
                                      R"("isActive":true},{"id":"f2"}]})"});
        QObject::connect(&provider, &SessionNotifier::changed,
                         [this] { estados.push_back(provider.state()); });
    }

    std::size_t lecturas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "GET" && p.path == "/api/admin/faqs";
        }
        return n;
    }

    Entorno e;
    FaqRemoteDataSource fuente{e.api};
    FaqRepositoryImpl repo{fuente};
    FaqProvider provider{repo, e.reloj};
    std::vector<LoadState> estados;
};

TEST_F(FaqProviderTest, TypingReloadsOnce400MillisecondsAfterTheLastLetterWithoutTheSpinner) {
    const QString palabra = QStringLiteral("preci");
    // Each letter restarts the 400 ms wait, and 399 ms is the longest gap that must not trigger a
    // load. Five letters pass this way without a read; the single millisecond after the loop
    // completes the wait for the whole word.
    for (qsizetype i = 1; i <= palabra.size(); ++i) {
        provider.onSearchChanged(palabra.left(i));
        EXPECT_EQ(estados.size(), std::size_t(i)) << "cada letra avisa al instante";
        e.reloj.advance(399ms);
    }
    EXPECT_EQ(lecturas(), 0u);
    e.reloj.advance(1ms);
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    bombearHasta([&] { return provider.state() == LoadState::ready; }, 10000);
    ASSERT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(lecturas(), 1u);
    EXPECT_EQ(e.server.peticiones().back().query, "page=1&limit=20&search=preci");
    // Unlike a search that empties the list at once, this one reports no loading state in any of
    // its signals.
    EXPECT_EQ(std::count(estados.begin(), estados.end(), LoadState::loading), 0);
    EXPECT_EQ(ids(provider.faqs()), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(FaqProviderTest, AnOlderLoadNeverOverwritesANewerOne) {
    e.server.on("GET", "/api/admin/faqs", [](const Peticion& p) {
        const bool lenta = p.query.find("channel=web") != std::string::npos;
        return Respuesta{
            .body = lenta ? R"({"data":[{"id":"vieja"}]})" : R"({"data":[{"id":"nueva"}]})",
            .delay = lenta ? 400ms : 0ms};
    });
    auto primera = provider.setChannelFilter(QStringLiteral("web"));
    auto segunda = provider.setChannelFilter(QStringLiteral("telegram"));
    // The newer load is awaited first, so the telegram entry is already in place when the web
    // answer arrives after 400 ms. Awaiting the older one next gives it the chance to overwrite
    // the list, which must not happen.
    esperar(std::move(segunda));
    esperar(std::move(primera));
    EXPECT_EQ(ids(provider.faqs()), std::vector<std::string>{"nueva"});
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.channel(), QStringLiteral("telegram"));
}

TEST_F(FaqProviderTest, SavesGoFirstOrInPlaceAndFailedChangesAreUndone) {
    esperar(provider.loadFaqs());
    e.server.on("POST", "/api/admin/faqs", Respuesta{.body = R"({"data":{"id":"f3"}})"});
    e.server.on("PUT", "/api/admin/faqs/f2",
                Respuesta{.body = R"({"data":{"id":"f2","question":"Cambiada"}})"});
    EXPECT_EQ(esperar(provider.save({.question = QStringLiteral("¿Nueva?")})), std::nullopt);
    // Only the id is sent here, so the question Cambiada checked below can come only from the
    // server's answer. A save without an id posts and goes to the front; one with an id puts and
    // keeps its place, index 2.
    EXPECT_EQ(esperar(provider.save({.id = QStringLiteral("f2")})), std::nullopt);
    EXPECT_EQ(ids(provider.faqs()), (std::vector<std::string>{"f3", "f1", "f2"}));
    EXPECT_EQ(provider.faqs()[2].question, "Cambiada");
    EXPECT_FALSE(provider.saving());

    // A refused switch shows switched during the call, then as before, with no text.
    e.server.on("PATCH", "/api/admin/faqs/f1/status",
                Respuesta{.status = 403, .body = R"({"message":"No"})", .delay = 300ms});
    // f1 starts out active. The 300 ms delay leaves the call open, so the next line sees the
    // switch made before the server has answered; the 403 then turns it back.
    auto cambio = provider.toggleActive(provider.faqs()[1]);
    EXPECT_FALSE(provider.faqs()[1].isActive);
    esperar(std::move(cambio));
    EXPECT_TRUE(provider.faqs()[1].isActive);
    EXPECT_FALSE(provider.error());

    // A refused delete puts the entry back where it was, with the server's text.
    e.server.on("DELETE", "/api/admin/faqs/f1",
                Respuesta{.status = 500, .body = R"({"message":"Falló el borrado"})"});
    EXPECT_EQ(esperar(provider.borrar(QStringLiteral("f1"))), QStringLiteral("Falló el borrado"));
    EXPECT_EQ(ids(provider.faqs()), (std::vector<std::string>{"f3", "f1", "f2"}));
    const std::size_t antes = e.server.peticiones().size();
    // An id that is not in the list counts as done: no text comes back and no request is sent.
    EXPECT_EQ(esperar(provider.borrar(QStringLiteral("no-está"))), std::nullopt);
    EXPECT_EQ(e.server.peticiones().size(), antes);
}

TEST_F(FaqProviderTest, AFailureThatIsNotTheServersReachesTheCaller) {
    esperar(provider.loadFaqs());
    // A refused session whose own handling fails: that failure is no answer of the server.
    e.api.onSessionExpired = [] { throw std::runtime_error("el cierre de sesión falló"); };
    for (const char* metodo : {"DELETE", "PATCH"}) {
        // The switch has its own path ending in /status, while the delete uses the entry's path;
        // the first letter of the method tells them apart.
        e.server.on(metodo, std::string("/api/admin/faqs/f1") + (*metodo == 'P' ? "/status" : ""),
                    Respuesta{.status = 401, .body = R"({"message":"Sesión vencida"})"});
    }
    e.server.on("POST", "/api/admin/faqs/import",
                Respuesta{.status = 401, .body = R"({"message":"Sesión vencida"})"});
    // The delete must stay last, because it leaves only f2 and the rows before it expect both
    // entries. The first row switches faqs()[0], which is f1.
    const struct {
        const char* caso;
        std::function<void()> llamar;
        std::vector<std::string> quedan;
    } casos[] = {
        {"el cambio de estado",
         [this] { esperar(provider.toggleActive(provider.faqs()[0])); },
         {"f1", "f2"}},
        {"la importación",
         [this] { esperar(provider.importFaqs({}, QStringLiteral("skip"))); },
         {"f1", "f2"}},
        // The entry stays removed: whether the server deleted it is unknown.
        {"el borrado", [this] { esperar(provider.borrar(QStringLiteral("f1"))); }, {"f2"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The case before ended in a refused session, so each one saves a session again and meets
        // its own 401 under the same conditions.
        esperar(e.tokens.saveSession(jwt("u1")));
        EXPECT_THROW(c.llamar(), std::runtime_error);
        EXPECT_EQ(ids(provider.faqs()), c.quedan);
        EXPECT_FALSE(provider.error());
        // The exception must not leave the holder busy: the saving flag is cleared on this way out
        // too, and no server text is set.
        EXPECT_FALSE(provider.saving());
    }
}

TEST_F(FaqProviderTest, AnImportReloadsBeforeItGivesItsCountsAndAFailureEndsInTheErrorText) {
    e.server.on("POST", "/api/admin/faqs/import", Respuesta{.body = R"({"data":{"created":1}})"});
    const std::optional<ConteoDeImportacion> conteo = esperar(provider.importFaqs(
        {{.question = QStringLiteral("¿Uno?"), .answer = QStringLiteral("Sí.")}},
        QStringLiteral("skip")));
    ASSERT_TRUE(conteo);
    EXPECT_EQ(conteo->created, 1);
    // Nothing was loaded before the import, so this one read and the two ids come from its own
    // reload, finished by the time the counts are returned.
    EXPECT_EQ(lecturas(), 1u);
    EXPECT_EQ(ids(provider.faqs()), (std::vector<std::string>{"f1", "f2"}));

    e.server.on("POST", "/api/admin/faqs/import",
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa","errors":{"items":"Faltan datos."}})"});
    EXPECT_FALSE(esperar(provider.importFaqs({}, QStringLiteral("overwrite"))));
    // The text for the field wins over the general message Revisa. The caller gets an empty
    // optional, and the state stays ready with the list loaded before.
    EXPECT_EQ(provider.error(), QStringLiteral("Faltan datos."));
    EXPECT_FALSE(provider.saving());
    EXPECT_EQ(provider.state(), LoadState::ready);
}

}  // namespace
