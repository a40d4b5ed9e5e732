// The inbox holder and the waiting watch against the loopback server, with the clock moved by
// hand.
#include "presentation/providers/conversation_provider.h"
#include "presentation/providers/espera_provider.h"

#include "data/datasources/conversation_remote_datasource.h"
#include "con_sesion.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// Checks the two holders by the requests they send as much as by what they show. A test registers
// answers, lets the holder act and counts what reached the server, so one load too many fails just
// like a wrong list. Timers follow e.reloj and fire when a test advances it, while answers come in
// through the event loop; that is why a step that needs a load's result waits with hasta or
// esperar before it reads the counts. limpiar restarts the counts but leaves the registered
// answers in force until they are replaced.
const std::string kBase = "/api/admin/conversations";

// `ids` is the inside of the array, raw JSON objects split by commas. The total does not depend on
// the rows given, so a single row can stand for a page of a 45-row list.
std::string lista(const std::string& ids, int total) {
    return R"({"data":[)" + ids + R"(],"meta":{"total":)" + std::to_string(total) + "}}";
}

// Starts each test with a session but without live updates, so no list is read until a test asks.
// Registering the same method and path again overrides one of these answers.
class ConversationProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kBase, Respuesta{.body = lista(R"({"id":"c1"},{"id":"c2"})", 2)});
        e.server.on("GET", kBase + "/canales",
                    Respuesta{.body = R"({"data":{"canales":[{"channel":"web","sinVer":2},)"
                                      R"({"channel":"whatsapp","sinVer":3}]}})"});
        e.server.on("GET", kBase + "/c1",
                    Respuesta{.body = R"({"data":{"id":"c1","messages":[{"id":"m1"}]}})"});
        e.server.on("POST", kBase + "/c1/reply", Respuesta{.body = "{}"});
        e.server.on("POST", kBase + "/c1/visto", Respuesta{.body = "{}"});
        provider.cambiarSesion(QStringLiteral("srv:u1:cuenta"));
        QObject::connect(&provider, &ConversationProvider::changed, [this] { ++avisos; });
    }

    // Compares the whole path and ignores the query: a search or another page counts as a list
    // read, while /canales and /c1 do not count for kBase.
    std::size_t veces(const std::string& metodo, const std::string& path) const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == metodo && p.path == path;
        }
        return n;
    }
    std::size_t listas() const { return veces("GET", kBase); }
    std::vector<std::string> consultasDeLista() const {
        std::vector<std::string> consultas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kBase) {
                consultas.push_back(p.query);
            }
        }
        return consultas;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> v;
        for (const Conversation& c : provider.conversations()) {
            v.push_back(c.id.toStdString());
        }
        return v;
    }

    // The conversation passed in has only its id, so the one message checked at the end comes from
    // the server's detail answer. A failed ASSERT leaves this helper, not the calling test, which
    // goes on.
    void abrirC1() {
        Conversation c;
        c.id = QStringLiteral("c1");
        esperar(provider.openConversation(c));
        ASSERT_TRUE(provider.selected());
        ASSERT_EQ(provider.selected()->messages.size(), 1u);
    }

    // Moves the clock by one live period and waits for that tick to end.
    void unTick() {
        // The period's end starts the tick, but its requests finish later in the event loop.
        // Without the wait, the next advance could fall on a running tick, skip that period and
        // shift the expected counts.
        e.reloj.advance(ConversationProvider::kIntervaloEnVivo);
        ASSERT_TRUE(hasta([&] { return !provider.tickEnCurso(); }));
    }

    ConversationRemoteDataSource fuente{e.api, e.reloj};
    ConversationRepositoryImpl repo{fuente};
    ConversationProvider provider{repo, e.reloj};
    int avisos = 0;
};

// Ticks are numbered from 0, which startLiveUpdates runs at once. Ticks 0 and 3 are full, reading
// chat, list and counters; ticks 1, 2 and 4 reread only the open chat.
TEST_F(ConversationProviderTest, TheLiveTickRereadsTheOpenChatAndTheListOnEveryThirdTick) {
    abrirC1();
    e.server.limpiar();
    provider.startLiveUpdates();
    ASSERT_TRUE(hasta([&] { return !provider.tickEnCurso(); }));
    struct Paso {
        std::size_t detalles, listas, canales;
    };
    // Running totals, not counts per tick: after tick 2 the chat has been read three times and the
    // list once, tick 3 raises all three figures, and tick 4 only the first.
    const Paso esperados[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {5, 2, 2}};
    for (std::size_t i = 0; i < std::size(esperados); ++i) {
        if (i > 0) {
            unTick();
        }
        EXPECT_EQ(veces("GET", kBase + "/c1"), esperados[i].detalles) << "tick " << i;
        EXPECT_EQ(listas(), esperados[i].listas) << "tick " << i;
        EXPECT_EQ(veces("GET", kBase + "/canales"), esperados[i].canales) << "tick " << i;
    }
    EXPECT_EQ(provider.sinVerTotal(), 5);

    // A tick never overlaps the running one: with the chat's read held, the next period passes.
    provider.stopLiveUpdates();
    e.server.on("GET", kBase + "/c1", Respuesta{.body = R"({"data":{"id":"c1"}})", .delay = 400ms});
    e.server.limpiar();
    // Starting again begins a new count with a full tick. Had it gone on from tick 4, the next
    // full ones would be 6 and 9, and the counters would be read once instead of the two times
    // expected below.
    provider.startLiveUpdates();
    ASSERT_TRUE(provider.tickEnCurso());
    e.reloj.advance(ConversationProvider::kIntervaloEnVivo);
    ASSERT_TRUE(hasta([&] { return !provider.tickEnCurso(); }));
    EXPECT_EQ(veces("GET", kBase + "/c1"), 1u);
    // The skipped period did not count: the next tick is the second, not a full one.
    unTick();
    EXPECT_EQ(listas(), 1u);

    // Nor does a full tick load the list while a search waits: the search's own load does.
    unTick();
    // Tick 2 has just run, so the full tick 3 is due 4800 + 200 = 5000 ms from here. The search
    // typed at 4800 ms has then waited only 200 ms; its own load goes out at 400 ms, after the
    // second advance of 200 ms.
    e.reloj.advance(4800ms);
    provider.onSearchChanged(QStringLiteral("ana"));
    e.reloj.advance(200ms);
    ASSERT_TRUE(hasta([&] { return !provider.tickEnCurso() && !provider.loadingDetail(); }));
    EXPECT_EQ(listas(), 1u) << "el tick completo no cargó la lista";
    EXPECT_EQ(veces("GET", kBase + "/canales"), 2u);
    e.reloj.advance(200ms);
    ASSERT_TRUE(hasta([&] { return listas() == 2 && provider.state() == LoadState::ready; }));
    EXPECT_EQ(consultasDeLista().back(), "page=1&limit=30&search=ana");
}

TEST_F(ConversationProviderTest, TypingResetsAtOnceAndLoadsOnceWithTheFinalTextAndLateAnswersDrop) {
    // State and row count are recorded together at each signal, so the signal that reports loading
    // must already show an empty list.
    std::vector<std::pair<LoadState, std::size_t>> vistos;
    QObject::connect(&provider, &ConversationProvider::changed, [&] {
        vistos.emplace_back(provider.state(), provider.conversations().size());
    });
    esperar(provider.loadConversations());
    ASSERT_EQ(ids(), (std::vector<std::string>{"c1", "c2"}));
    e.server.limpiar();
    vistos.clear();
    const QString texto = QStringLiteral("luis");
    // Letters come 100 ms apart and each one restarts the 400 ms wait. After the last letter 100
    // ms pass in this loop and 300 ms below, which completes the wait once, with the whole text.
    for (qsizetype i = 1; i <= texto.size(); ++i) {
        provider.onSearchChanged(texto.left(i));
        e.reloj.advance(100ms);
    }
    EXPECT_EQ(vistos.size(), 4u);
    for (const auto& [estado, cuantas] : vistos) {
        EXPECT_EQ(estado, LoadState::loading);
        EXPECT_EQ(cuantas, 0u);
    }
    EXPECT_EQ(listas(), 0u);
    e.reloj.advance(300ms);
    ASSERT_TRUE(hasta([&] { return provider.state() == LoadState::ready; }));
    EXPECT_EQ(consultasDeLista(), (std::vector<std::string>{"page=1&limit=30&search=luis"}));

    // The view changes while the old view's answer is on its way: only the new one shows.
    e.server.on("GET", kBase, [](const Peticion& p) {
        // The old view answers 300 ms late and the new one at once, so the old answer comes last
        // and would replace the list if the holder accepted it.
        const bool mias = p.query.find("vista=mias") != std::string::npos;
        return Respuesta{.body = mias ? lista(R"({"id":"mia"})", 1) : lista(R"({"id":"vieja"})", 1),
                         .delay = mias ? 0ms : 300ms};
    });
    e.server.limpiar();
    QCoro::Task<void> vieja = provider.loadConversations();
    provider.setAttentionFilter(ConversationFilter::mine);
    esperar(vieja);
    ASSERT_TRUE(hasta([&] { return provider.state() == LoadState::ready; }));
    EXPECT_EQ(listas(), 2u);
    EXPECT_EQ(ids(), std::vector<std::string>{"mia"});
}

TEST_F(ConversationProviderTest, PagesPastTheEndLoadTheLastAndAFailedReloadKeepsTheList) {
    // A total of 45 at 30 rows a page makes two pages. Page 3 is asked for first; its total shows
    // it is past the end, and the same call then loads page 2.
    e.server.on("GET", kBase, Respuesta{.body = lista(R"({"id":"c1"})", 45)});
    esperar(provider.loadConversations(3));
    EXPECT_EQ(consultasDeLista(), (std::vector<std::string>{"page=3&limit=30", "page=2&limit=30"}));
    EXPECT_EQ(provider.page(), 2);
    EXPECT_EQ(provider.total(), 45);

    // An exact multiple must not add a page: 60 / 30 = 2, so going to page 3 sends nothing and
    // leaves page 2 as it is.
    e.server.on("GET", kBase, Respuesta{.body = lista(R"({"id":"c1"})", 60)});
    esperar(provider.loadConversations());
    e.server.limpiar();
    esperar(provider.goToPage(3));
    EXPECT_EQ(listas(), 0u) << "la página 2 de 60 es la última";
    esperar(provider.goToPage(1));
    EXPECT_EQ(consultasDeLista(), std::vector<std::string>{"page=1&limit=30"});
    EXPECT_EQ(provider.page(), 1);

    e.server.on("GET", kBase,
                Respuesta{.status = 500, .body = R"({"message":"Se cayó la base."})"});
    esperar(provider.loadConversations());
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.error(), QStringLiteral("Se cayó la base."));
    EXPECT_EQ(ids(), std::vector<std::string>{"c1"});
    EXPECT_FALSE(provider.loadingList());

    // Total 0: one empty page, ready.
    e.server.on("GET", kBase, Respuesta{.body = lista("", 0)});
    esperar(provider.loadConversations());
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(provider.page(), 1);
}

TEST_F(ConversationProviderTest, OneSendAtATimeForTheOpenConversationAndDraftsTypedMeanwhileStay) {
    // The list and counter reloads may still be running when a send has given its result, so this
    // pumps until both reach n. The exact match also shows that each of the three accepted sends
    // causes one reload.
    const auto recargas = [&](std::size_t n) {
        return hasta([&] {
            return listas() == n && veces("GET", kBase + "/canales") == n &&
                   !provider.loadingList();
        });
    };
    // The id from the caller must match the open conversation. With none open, or with c2 while c1
    // is open, the same text comes back and nothing is posted, so a reply cannot land in another
    // chat.
    EXPECT_EQ(esperar(provider.responder(QStringLiteral("hola"), QStringLiteral("c1"))),
              QStringLiteral("Vuelve a abrir la conversación antes de enviar."));
    abrirC1();
    EXPECT_EQ(esperar(provider.responder(QStringLiteral("hola"), QStringLiteral("c2"))),
              QStringLiteral("Vuelve a abrir la conversación antes de enviar."));
    EXPECT_EQ(veces("POST", kBase + "/c1/reply") + veces("POST", kBase + "/c2/reply"), 0u);

    // An unchanged draft goes with its reply; the chat is reread, the list and counters too.
    provider.setDraft(QStringLiteral("c1"), QStringLiteral("hola"));
    EXPECT_EQ(esperar(provider.responder(QStringLiteral("hola"), QStringLiteral("c1"))),
              std::nullopt);
    EXPECT_EQ(provider.draftFor(QStringLiteral("c1")), QString());
    EXPECT_FALSE(provider.sending());
    EXPECT_EQ(veces("GET", kBase + "/c1"), 2u);
    ASSERT_TRUE(recargas(1));

    // A draft edited while the reply goes out stays; a second send meanwhile is refused.
    e.server.on("POST", kBase + "/c1/reply", Respuesta{.body = "{}", .delay = 300ms});
    provider.setDraft(QStringLiteral("c1"), QStringLiteral("otra"));
    // A QCoro task starts running on the call itself, so sending() is already true on the next
    // line and the draft can be edited while the server holds the answer.
    QCoro::Task<std::optional<QString>> primero =
        provider.responder(QStringLiteral("otra"), QStringLiteral("c1"));
    EXPECT_TRUE(provider.sending());
    provider.setDraft(QStringLiteral("c1"), QStringLiteral("otra cosa"));
    // Text and files share one send slot: both calls are refused with the same text, and the
    // counts after the wait show that neither posted anything.
    EXPECT_EQ(esperar(provider.responder(QStringLiteral("más"), QStringLiteral("c1"))),
              QStringLiteral("Espera a que termine el envío anterior."));
    const QByteArray pdf("%PDF");
    EXPECT_EQ(esperar(provider.enviarArchivo(pdf, QStringLiteral("application/pdf"),
                                             QStringLiteral("a.pdf"))),
              QStringLiteral("Espera a que termine el envío anterior."));
    EXPECT_EQ(esperar(primero), std::nullopt);
    EXPECT_EQ(veces("POST", kBase + "/c1/reply"), 2u);
    EXPECT_EQ(veces("POST", kBase + "/c1/archivos"), 0u);
    // The draft goes only if it still equals the text sent. Here otra was sent while the draft had
    // become otra cosa, so it stays.
    EXPECT_EQ(provider.draftFor(QStringLiteral("c1")), QStringLiteral("otra cosa"));
    EXPECT_EQ(veces("GET", kBase + "/c1"), 3u);
    ASSERT_TRUE(recargas(2));

    // Closed while its reply goes out: the reply ends, the closed chat is not reread, the list
    // and the counters are.
    QCoro::Task<std::optional<QString>> cerrada =
        provider.responder(QStringLiteral("otra cosa"), QStringLiteral("c1"));
    provider.closeConversation();
    EXPECT_EQ(esperar(cerrada), std::nullopt);
    ASSERT_TRUE(recargas(3));
    EXPECT_EQ(veces("GET", kBase + "/c1"), 3u);
    // This time the draft and the reply are both otra cosa, so it is cleared even though the chat
    // was closed before the answer came.
    EXPECT_EQ(provider.draftFor(QStringLiteral("c1")), QString());
    EXPECT_FALSE(provider.sending());
}

TEST_F(ConversationProviderTest, StateChangesRereadEvenWhenRefusedAndGiveTheServersText) {
    EXPECT_EQ(esperar(provider.tomar()), QStringLiteral("Abre una conversación."));
    abrirC1();
    // The refusal says that someone else has the conversation, so what is on screen is out of
    // date. Rereading the chat, the list and the counters brings in the new state, while the
    // caller still gets the server's text.
    e.server.on("POST", kBase + "/c1/tomar",
                Respuesta{.status = 409, .body = R"({"message":"Ya la tiene Luis."})"});
    e.server.limpiar();
    EXPECT_EQ(esperar(provider.tomar()), QStringLiteral("Ya la tiene Luis."));
    EXPECT_EQ(veces("GET", kBase + "/c1"), 1u);
    ASSERT_TRUE(hasta([&] { return listas() == 1 && veces("GET", kBase + "/canales") == 1; }));

    e.server.on("POST", kBase + "/c1/soltar", Respuesta{.body = "{}"});
    EXPECT_EQ(esperar(provider.soltar()), std::nullopt);
    EXPECT_EQ(veces("GET", kBase + "/c1"), 2u);
}

TEST_F(ConversationProviderTest, OneSeenMarkInFlightPerConversation) {
    // The mark is held for 300 ms and the list keeps reporting c1 as unseen, so each reload in
    // that time is an occasion for a second POST.
    e.server.on("POST", kBase + "/c1/visto", Respuesta{.body = "{}", .delay = 300ms});
    e.server.on("GET", kBase, Respuesta{.body = lista(R"({"id":"c1","noVisto":true})", 1)});
    Conversation c;
    c.id = QStringLiteral("c1");
    c.noVisto = true;
    esperar(provider.openConversation(c));
    // A reload while the mark is out shows it still unseen: no second mark.
    esperar(provider.loadConversations());
    ASSERT_TRUE(hasta([&] { return listas() >= 2 && !provider.loadingList(); }));
    // The reload the mark started still showed it unseen: no second mark either.
    ASSERT_TRUE(hasta([&] { return veces("GET", kBase + "/canales") == 1; }));
    ASSERT_TRUE(hasta([&] { return !provider.loadingList(); }));
    EXPECT_EQ(veces("POST", kBase + "/c1/visto"), 1u);
    // The count is checked again once the mark has ended, so a second one merely put off until
    // then would show up too.
    ASSERT_TRUE(hasta([&] { return !provider.marcando(QStringLiteral("c1")); }));
    EXPECT_EQ(veces("POST", kBase + "/c1/visto"), 1u);
    // Once it ended, a new one may go.
    esperar(provider.marcarVisto(QStringLiteral("c1")));
    EXPECT_EQ(veces("POST", kBase + "/c1/visto"), 2u);
}

TEST_F(ConversationProviderTest, ANewSessionStartsEmptyAndDisposalSilencesEverything) {
    esperar(provider.loadConversations());
    abrirC1();
    provider.setDraft(QStringLiteral("c1"), QStringLiteral("borrador"));
    provider.startLiveUpdates();
    ASSERT_TRUE(hasta([&] { return !provider.tickEnCurso(); }));

    const int antes = avisos;
    provider.cambiarSesion(QStringLiteral("srv:u1:cuenta"));
    EXPECT_EQ(avisos, antes) << "la misma clave no cambia nada";
    EXPECT_TRUE(provider.selected());

    e.server.limpiar();
    // A different key clears the rows, the open chat, the draft, the statistics and the counters
    // before the call returns: the checks follow without pumping the event loop.
    provider.cambiarSesion(QStringLiteral("srv:u2:cuenta"));
    EXPECT_FALSE(provider.selected());
    EXPECT_TRUE(provider.conversations().empty());
    EXPECT_EQ(provider.draftFor(QStringLiteral("c1")), QString());
    EXPECT_EQ(provider.statsLoadState(), LoadState::idle);
    EXPECT_EQ(provider.sinVerTotal(), 0);
    // Live: the new session's list and counters load at once.
    ASSERT_TRUE(hasta([&] { return listas() == 1 && veces("GET", kBase + "/canales") == 1; }));

    // Losing the key also ends live updates. The 20 s cover four live periods of 5 s, so a timer
    // still running would leave a request in the log.
    provider.cambiarSesion(std::nullopt);
    EXPECT_FALSE(provider.live());
    e.server.limpiar();
    e.reloj.advance(20s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(e.server.peticiones().empty());

    // The search is still in its 400 ms wait when the holder is disposed, and the clock then
    // passes that point, so this covers a timer already set. The signals are counted from before
    // dispose, which must not emit either.
    provider.cambiarSesion(QStringLiteral("srv:u1:cuenta"));
    provider.onSearchChanged(QStringLiteral("ana"));
    const int alDesechar = avisos;
    provider.dispose();
    e.reloj.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(listas(), 0u);
    esperar(provider.loadStats());
    EXPECT_EQ(avisos, alDesechar);
}

// The waiting watch, with a recorder for the device's alerts.
class EsperaProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // Three people wait and a fourth got no answer. count() must give 3: the second list can
        // raise alerts but is not part of the count.
        responder(R"([{"id":"1","contacto":"Luis","canal":"whatsapp"},)"
                  R"({"id":"2","contacto":"Eva","canal":"telegram"},)"
                  R"({"id":"3","contacto":"Rosa","canal":"instagram"}])",
                  R"([{"id":"9","contacto":"Juan","canal":"web"}])");
    }

    // Replaces the answer for later readings. Both lists are whole JSON arrays, brackets included,
    // unlike the argument of `lista`.
    void responder(const std::string& esperando, const std::string& sinRespuesta,
                   bool avisar = true) {
        e.server.on(
            "GET", kBase + "/esperando",
            Respuesta{.body = R"({"data":{"avisar":)" + std::string(avisar ? "true" : "false") +
                              R"(,"conversaciones":)" + esperando + R"(,"sinRespuesta":)" +
                              sinRespuesta + "}}"});
    }

    std::size_t lecturas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == kBase + "/esperando";
        }
        return n;
    }

    ConversationRemoteDataSource fuente{e.api, e.reloj};
    std::vector<std::pair<QString, QString>> alertas;
    // Stands in for the device's alert. It ends without suspending, so an alert is in `alertas` as
    // soon as the watch makes the call, and taking the texts by value keeps them in the
    // coroutine's own frame.
    EsperaProvider espera{fuente, e.reloj,
                          [this](QString titulo, QString texto) -> QCoro::Task<void> {
                              alertas.emplace_back(titulo, texto);
                              co_return;
                          }};
};

TEST_F(EsperaProviderTest, CountsWhoWaitsAndAlertsEachNewcomerOnce) {
    espera.cambiarSesion(QStringLiteral("srv:u1"));
    // The people found by the first review are the starting point and not newcomers; otherwise
    // each new session would alert for everyone already there.
    ASSERT_TRUE(hasta([&] { return espera.count() == 3; }));
    EXPECT_TRUE(alertas.empty()) << "la primera revisión no avisa";

    // A fourth customer starts waiting; the assistant left two without an answer.
    responder(R"([{"id":"1","contacto":"Luis","canal":"whatsapp"},)"
              R"({"id":"2","contacto":"Eva","canal":"telegram"},)"
              R"({"id":"3","contacto":"Rosa","canal":"instagram"},)"
              R"({"id":"4","contacto":"Ana","canal":"web"}])",
              R"([{"id":"9","contacto":"Juan","canal":"web"},)"
              R"({"id":"8","contacto":"Lía","canal":"instagram"}])");
    e.reloj.advance(EsperaProvider::kCadaCuanto);
    ASSERT_TRUE(hasta([&] { return espera.count() == 4; }));
    // A further review of the same people must add nothing: the exact comparison allows one alert
    // for Ana and one for Lía, with the waiting customer before the unanswered one.
    esperar(espera.revisar());
    EXPECT_EQ(
        alertas,
        (std::vector<std::pair<QString, QString>>{
            {QStringLiteral("Ana quiere hablar con una persona"),
             QStringLiteral("Escribió por el chat de la web. Ábrelo en Conversaciones para "
                            "contestarle.")},
            {QStringLiteral("El bot no supo contestarle a Lía"),
             QStringLiteral("Escribió por instagram. Ábrelo en Conversaciones y escríbele.")}}));

    // Luis stops waiting and waits again: alerted again. "avisar" off alerts nobody.
    alertas.clear();
    // Leaving Luis out makes the watch forget him, so his return under the same id 1 is a new
    // wait. Eva stays in each answer and is not alerted again.
    responder(R"([{"id":"2","contacto":"Eva","canal":"telegram"}])", "[]");
    esperar(espera.revisar());
    EXPECT_EQ(espera.count(), 1);
    // Luis comes back while alerts are off: he counts, but is not taken as announced. The next
    // review has the same two people with alerts on and gives one alert, his.
    responder(R"([{"id":"1","contacto":"Luis","canal":"whatsapp"},)"
              R"({"id":"2","contacto":"Eva","canal":"telegram"}])",
              "[]", false);
    esperar(espera.revisar());
    EXPECT_EQ(espera.count(), 2);
    EXPECT_TRUE(alertas.empty());
    responder(R"([{"id":"1","contacto":"Luis","canal":"whatsapp"},)"
              R"({"id":"2","contacto":"Eva","canal":"telegram"}])",
              "[]");
    esperar(espera.revisar());
    ASSERT_EQ(alertas.size(), 1u);
    EXPECT_EQ(alertas[0].second,
              QStringLiteral("Escribió por WhatsApp. Ábrelo en Conversaciones para contestarle."));

    // A failed read keeps the count.
    e.server.on("GET", kBase + "/esperando", Respuesta{.status = 500, .body = "{}"});
    esperar(espera.revisar());
    EXPECT_EQ(espera.count(), 2);
}

TEST_F(EsperaProviderTest, TheKeyDecidesWhetherItWatchesAndANewOneStartsOver) {
    espera.cambiarSesion(std::nullopt);
    esperar(espera.revisar());
    e.reloj.advance(2 * EsperaProvider::kCadaCuanto);
    QCoreApplication::processEvents();
    EXPECT_EQ(lecturas(), 0u);

    espera.cambiarSesion(QStringLiteral("srv:u1"));
    ASSERT_TRUE(hasta([&] { return espera.count() == 3; }));
    espera.cambiarSesion(QStringLiteral("srv:u1"));
    EXPECT_EQ(lecturas(), 1u) << "la misma clave no hace nada";

    int avisos = 0;
    QObject::connect(&espera, &SessionNotifier::changed, [&] { ++avisos; });
    espera.cambiarSesion(QStringLiteral("srv:u2"));
    // The count drops to 0 with a single signal inside the call, before the first reading for the
    // new key brings it back to 3.
    EXPECT_EQ(espera.count(), 0);
    EXPECT_EQ(avisos, 1);
    ASSERT_TRUE(hasta([&] { return espera.count() == 3; }));
    EXPECT_EQ(lecturas(), 2u);
    EXPECT_TRUE(alertas.empty()) << "cada sesión empieza sin avisar";
    e.reloj.advance(EsperaProvider::kCadaCuanto);
    ASSERT_TRUE(hasta([&] { return lecturas() == 3; }));
}

}  // namespace
