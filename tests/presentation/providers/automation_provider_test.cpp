// The follow-up rules holder against the loopback server and the real offline store.
#include "presentation/providers/automation_provider.h"

#include "data/datasources/automation_remote_datasource.h"

#include "entorno.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Drives the holder of follow-up rules and queued sends through real requests to a loopback
// server, with the offline cases answered from the local store. The fixture registers default
// answers for both lists; a test replaces them or adds write routes before it calls the provider.
// A task starts running when it is created and is finished with esperar, so a test can hold one
// request open while it starts another. The evidence comes from the provider's getters, from the
// state and saving flag noted at each change notice, and from the requests the server received.
const std::string kRutaDeReglas = "/api/admin/automations";
const std::string kRutaDeLaCola = "/api/admin/automations/queue";

// Three rules in a fixed order, since later tests check positions as well as contents: r2 sits in
// the middle, so a rule put back at either end would show. The two raw strings are joined by the
// compiler into one JSON text.
const char* const kTresReglas =
    R"({"data":[{"id":"r1","name":"Reponer"},{"id":"r2","name":"Opinión"},)"
    R"({"id":"r3","name":"Bienvenida","triggerEvent":"signup"}]})";

// Reduces the rules to their ids so that order and membership are compared in one assertion. The
// id is optional, and a rule without one yields an empty text instead of being skipped, so the
// length still matches the list.
std::vector<std::string> idsDeReglas(const std::vector<Automation>& reglas) {
    std::vector<std::string> ids;
    for (const Automation& regla : reglas) {
        ids.push_back(regla.id.value_or(QString()).toStdString());
    }
    return ids;
}

std::vector<std::string> idsEnCola(const std::vector<ScheduledMessage>& mensajes) {
    std::vector<std::string> ids;
    for (const ScheduledMessage& mensaje : mensajes) {
        ids.push_back(mensaje.id.toStdString());
    }
    return ids;
}

// The members are declared in the order they depend on each other: the source takes the API client
// of the base fixture and the provider takes the source. Reordering them would hand the provider a
// source that is not constructed yet.
class AutomationProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // Default answers that let a plain load succeed. Registering the same method and path
        // again replaces the answer, which is how a test changes the server's behaviour halfway.
        e.server.on("GET", kRutaDeReglas, Respuesta{.body = kTresReglas});
        e.server.on("GET", kRutaDeLaCola, Respuesta{.body = R"({"data":[]})"});
        // Both values are read while the signal is being delivered, so avisos holds what a
        // listening page would see at that moment, including short-lived states that are gone once
        // the call ends.
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            avisos.push_back({provider.state(), provider.isSaving()});
        });
    }

    // Serves as a reload counter: a load reads the rules once, so one more GET here means one more
    // reload. The path is compared whole, because the queue's path starts with the same text and
    // would otherwise be counted too.
    std::size_t lecturasDeReglas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The comparison yields a bool, which adds 1 or 0.
            n += p.method == "GET" && p.path == kRutaDeReglas;
        }
        return n;
    }

    AutomationRemoteDataSource fuente{e.api};
    AutomationProvider provider{fuente};
    std::vector<std::pair<LoadState, bool>> avisos;
};

TEST_F(AutomationProviderTest, ALoadReadsBothListsTogetherAndShowsTheNewestSendFirst) {
    e.server.on("GET", kRutaDeReglas, Respuesta{.body = kTresReglas, .delay = 300ms});
    // The sends arrive unsorted by date, so the expected order can only come from sorting: days 9,
    // 7, 5, 2 and 1 give c, e, b, a, d. Send e has no status and counts as pending along with a
    // and c, hence the 3.
    e.server.on("GET", kRutaDeLaCola, Respuesta{.body = R"({"data":[
                    {"id":"a","status":"pending","sendAt":"2026-03-02T10:00:00Z"},
                    {"id":"b","status":"sent","sendAt":"2026-03-05T10:00:00Z"},
                    {"id":"c","status":"pending","sendAt":"2026-03-09T10:00:00Z"},
                    {"id":"d","status":"sent","sendAt":"2026-03-01T10:00:00Z"},
                    {"id":"e","sendAt":"2026-03-07T10:00:00Z"}]})"});
    QCoro::Task<void> carga = provider.load();
    EXPECT_EQ(provider.state(), LoadState::loading);
    // The queue is asked for while the rules are still on their way.
    ASSERT_TRUE(e.server.esperarPeticiones(2));
    EXPECT_EQ(provider.state(), LoadState::loading);
    esperar(std::move(carga));

    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(idsDeReglas(provider.automations()), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(idsEnCola(provider.queue()), (std::vector<std::string>{"c", "e", "b", "a", "d"}));
    EXPECT_EQ(provider.pendingCount(), 3);

    // A silent reload that fails turns the page into its error and keeps the lists.
    e.server.on("GET", kRutaDeLaCola,
                Respuesta{.status = 500, .body = R"({"message":"La cola no responde."})"});
    // Drops the notices of the first load. What remains must be the single error notice: a silent
    // reload does not pass through loading, so the page would not flash its spinner over lists it
    // still shows.
    avisos.clear();
    esperar(provider.load(false));
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), t("La cola no responde."));
    EXPECT_EQ(provider.automations().size(), 3u);
    EXPECT_EQ(provider.queue().size(), 5u);
    EXPECT_EQ(avisos, (std::vector<std::pair<LoadState, bool>>{{LoadState::error, false}}));
}

// The first load is held back by a slow queue answer while a second one starts and ends. The late
// answer must be thrown away when it arrives, or the page would go back to older data.
TEST_F(AutomationProviderTest, OfOverlappingLoadsOnlyTheNewestCounts) {
    // Answers are handed out in order of arrival: the first queue request gets the slow one, the
    // second the quick one.
    e.server.enCola("GET", kRutaDeLaCola,
                    {Respuesta{.body = R"({"data":[{"id":"vieja"}]})", .delay = 400ms},
                     Respuesta{.body = R"({"data":[{"id":"nueva"}]})"}});
    QCoro::Task<void> primera = provider.load();
    // Waits until both requests of the first load have arrived. Without this the second load could
    // take the slow answer and the two roles would be swapped.
    ASSERT_TRUE(e.server.esperarPeticiones(2));
    esperar(provider.load(false));
    EXPECT_EQ(idsEnCola(provider.queue()), std::vector<std::string>{"nueva"});
    // Letting the older load run to its end is the real check; before this its answer has had no
    // chance to overwrite anything.
    esperar(std::move(primera));
    EXPECT_EQ(idsEnCola(provider.queue()), std::vector<std::string>{"nueva"});
    EXPECT_EQ(provider.state(), LoadState::ready);
}

TEST_F(AutomationProviderTest,
       ASavedRuleKeepsItsPlaceOrGoesFirstAndARefusalGivesItsFirstFieldError) {
    esperar(provider.load());
    e.server.on("PUT", kRutaDeReglas + "/r2",
                Respuesta{.body = R"({"data":{"id":"r2","name":"Opinión ya"}})"});
    avisos.clear();
    // Takes a copy by value, so the edit below does not touch the provider's own list. The rule
    // has an id, which makes the save a PUT to its own path; a blank rule goes out as a POST.
    Automation r2 = provider.automations()[1];
    EXPECT_EQ(esperar(provider.save(r2.copyWith({.name = QStringLiteral("Opinión ya")}))),
              std::nullopt);
    EXPECT_EQ(idsDeReglas(provider.automations()), (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(provider.automations()[1].name, "Opinión ya");
    // Saving on, then off, with the state ready throughout: the answer is placed in the list
    // directly, without a loading phase.
    EXPECT_EQ(avisos, (std::vector<std::pair<LoadState, bool>>{{LoadState::ready, true},
                                                               {LoadState::ready, false}}));

    // The field errors come in both shapes, a list and a plain text. The first field's first entry
    // wins over the general message, so "Muy corto" is returned, not "Revisa los campos.".
    e.server.on("POST", kRutaDeReglas,
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa los campos.",)"
                                  R"("errors":{"message":["Muy corto"],"name":"Falta"}})"});
    EXPECT_EQ(esperar(provider.save(Automation::blank())), t("Muy corto"));
    EXPECT_FALSE(provider.isSaving());
    EXPECT_EQ(provider.automations().size(), 3u);

    // Without the server the new rule is kept on this device and shown first.
    e.server.bajar();
    const Automation nueva = Automation::blank().copyWith(
        {.message = QStringLiteral("¿Todo bien con tu pedido?"), .name = QStringLiteral("Pedido")});
    EXPECT_EQ(esperar(provider.save(nueva)), std::nullopt);
    const std::vector<Automation> reglas = provider.automations();
    ASSERT_EQ(reglas.size(), 4u);
    EXPECT_EQ(reglas[0].name, "Pedido");
    // The rule was built without an id, so the one found here was given on the device. Checking
    // that it exists matters for the last comparison, which two missing ids would also pass.
    ASSERT_TRUE(reglas[0].id);
    EXPECT_EQ(cola().size(), 1u);
    // Still offline, so the list is read back from the store. The same id in first place shows
    // that the unsent rule was written there and not just held in memory.
    esperar(provider.load(false));
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.automations()[0].id, reglas[0].id);
}

TEST_F(AutomationProviderTest, ARefusedDeleteBringsTheRuleBackAtItsPlaceWithTheServersMessage) {
    esperar(provider.load());
    e.server.on("DELETE", kRutaDeReglas + "/r2",
                Respuesta{.status = 409, .body = R"({"message":"Tiene envíos en curso."})"});
    avisos.clear();
    // Records the ids at each notice, which shows the steps of the delete: r2 disappears before
    // the server answers and returns to the middle once the refusal arrives.
    std::vector<std::vector<std::string>> vistas;
    QObject::connect(&provider, &SessionNotifier::changed,
                     [&] { vistas.push_back(idsDeReglas(provider.automations())); });

    EXPECT_EQ(esperar(provider.borrar(QStringLiteral("r2"))), t("Tiene envíos en curso."));
    EXPECT_EQ(vistas, (std::vector<std::vector<std::string>>{{"r1", "r3"}, {"r1", "r2", "r3"}}));
    // An id that is not in the list ends without an error and without a notice, so the count of
    // views stays at two.
    EXPECT_EQ(esperar(provider.borrar(QStringLiteral("no-esta"))), std::nullopt);
    EXPECT_EQ(vistas.size(), 2u);

    // Offline the delete is queued and the reload, from the stored copy, agrees.
    e.server.bajar();
    EXPECT_EQ(esperar(provider.borrar(QStringLiteral("r2"))), std::nullopt);
    EXPECT_EQ(idsDeReglas(provider.automations()), (std::vector<std::string>{"r1", "r3"}));
    EXPECT_EQ(provider.state(), LoadState::ready);
    ASSERT_EQ(cola().size(), 1u);
    // The text of the queued operation names the rule and not its id, so the name has to be taken
    // while the rule is still known.
    EXPECT_EQ(cola()[0].descripcion, "Borrar la automatización «Opinión»");
}

// Running the queue and cancelling a send need the server. A failure comes back as text in its own
// field, so "nothing was sent" and "it could not run" stay apart, and a reload follows success
// only.
TEST_F(AutomationProviderTest, QueueActionsGiveTheFailureAsAnErrorNeverAsACountOfZero) {
    esperar(provider.load());
    e.server.on("POST", kRutaDeLaCola + "/run", Respuesta{.body = R"({"data":{"sent":1}})"});
    const std::size_t antes = lecturasDeReglas();
    const CorridaDeLaCola uno = esperar(provider.runNow());
    EXPECT_EQ(uno.enviados, 1);
    EXPECT_EQ(uno.error, std::nullopt);
    EXPECT_EQ(lecturasDeReglas(), antes + 1);

    e.server.on("DELETE", kRutaDeLaCola + "/m1",
                Respuesta{.status = 404, .body = R"({"message":"Ese envío ya no existe."})"});
    // The loaded queue is empty, yet the cancel still goes to the server: m1 is not looked up in
    // the list first. The refusal leaves the reload count where it was.
    EXPECT_EQ(esperar(provider.cancelScheduled(QStringLiteral("m1"))),
              t("Ese envío ya no existe."));
    EXPECT_EQ(lecturasDeReglas(), antes + 1);
    e.server.on("DELETE", kRutaDeLaCola + "/m1", Respuesta{.body = "{}"});
    EXPECT_EQ(esperar(provider.cancelScheduled(QStringLiteral("m1"))), std::nullopt);
    EXPECT_EQ(lecturasDeReglas(), antes + 2);

    e.server.bajar();
    const CorridaDeLaCola caido = esperar(provider.runNow());
    EXPECT_EQ(caido.error, t(kSinConexion));
    EXPECT_EQ(esperar(provider.cancelScheduled(QStringLiteral("m1"))), t(kSinConexion));
    // Unlike deleting a rule, these actions are not kept for later: offline they fail at once and
    // leave the queue empty.
    EXPECT_TRUE(cola().empty());
}

TEST_F(AutomationProviderTest, OnlyTheAnswerToTheLatestPreviewCounts) {
    // The answer depends on the body and not on arrival order: 1 day is slow, 2 days is quick, any
    // other value fails.
    e.server.on("POST", kRutaDeReglas + "/preview", [](const Peticion& p) {
        const Json cuerpo = Json::parse(p.body);
        if (cuerpo["delayDays"] == 1) {
            return Respuesta{.body = R"({"data":{"sendAt":"2026-03-02T15:00:00Z"}})",
                             .delay = 400ms};
        }
        if (cuerpo["delayDays"] == 2) {
            return Respuesta{.body = R"({"data":{"sendAt":"2026-03-03T15:00:00Z"}})"};
        }
        return Respuesta{.status = 500, .body = "{}"};
    });
    QCoro::Task<PreviaDelEnvio> lenta = provider.preview(1, 10);
    // The slow preview must have reached the server before the second starts, so that it is truly
    // the older of two open requests.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    const PreviaDelEnvio ultima = esperar(provider.preview(2, 10));
    EXPECT_FALSE(ultima.superada);
    EXPECT_EQ(ultima.sendAt, QDateTime(QDate(2026, 3, 3), QTime(15, 0), Qt::UTC));
    const PreviaDelEnvio vieja = esperar(std::move(lenta));
    EXPECT_TRUE(vieja.superada);

    // A failed preview is not a superseded one. Both may lack a usable date, but superada tells
    // the caller which result to ignore and which to show as missing.
    const PreviaDelEnvio fallida = esperar(provider.preview(3, 10));
    EXPECT_FALSE(fallida.superada);
    EXPECT_EQ(fallida.sendAt, std::nullopt);
}

}  // namespace
