// The follow-up rules, their queue and their data source against the loopback server, with the
// real offline store.
#include "data/datasources/automation_remote_datasource.h"

#include "data/models/automation_model.h"

#include "entorno.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One string serves as the route on the loopback server, as the path looked up among received
// requests and as the key of the stored copy.
const std::string kReglas = "/api/admin/automations";

Automation reglaDe(const char* json) {
    return AutomationModel::fromJson(j(json));
}

// Without ahora the fallback date is an invalid QDateTime, so a case that looks at sendAt has to
// pass a clock value.
ScheduledMessage envioDe(const char* json, const QDateTime& ahora = {}) {
    return ScheduledMessageModel::fromJson(j(json), ahora);
}

// Each row turns one field into text, so numbers, flags, enums and dates fit one table. An
// unusable value gives the field's default, not an error: isActive "false" is text and no boolean,
// so it stays true, and the status "SENT" counts as pending because case matters.
TEST(AutomationModelTest, EachValueIsReadOnlyInItsOwnTypeWithItsDefault) {
    const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    // A number loses its decimals, so 2.9 gives 2, and text is taken when it holds a whole number,
    // so "15" gives 15. The text "2.5" and a boolean fall back to 10.
    const auto dias = [](const char* json) {
        return std::to_string(reglaDe(json).delayDays);
    };
    // Case is not folded: "SIGNUP" matches no trigger and gives purchase, the same as a missing
    // key.
    const auto disparo = [](const char* json) {
        return triggerName(reglaDe(json).trigger).toStdString();
    };
    // A blank name gives way to the visitor number, and to a fixed word when that is absent too. A
    // name with real text is returned untrimmed, so " Ana " keeps its blanks.
    const auto nombre = [](const char* json) {
        return envioDe(json).displayName().toStdString();
    };
    // Builds the rule without JSON, so these rows test the label alone. Days 0 and 1 have wordings
    // of their own, the rows with 2 and 10 write the number, and the hour is padded, so 8 reads
    // 08:00.
    const auto plazo = [](qint64 dias, qint64 hora) {
        return Automation{.delayDays = dias, .sendAtHour = hora}.scheduleLabel().toStdString();
    };
    // leido is a function and not a finished value so that the reading runs inside the loop, where
    // SCOPED_TRACE already names the row. Its captures by reference hold because the table is used
    // before the test returns.
    const struct {
        const char* caso;
        std::function<std::string()> leido;
        std::string esperado;
    } casos[] = {
        {"delayDays \"15\"", [&] { return dias(R"({"delayDays":"15"})"); }, "15"},
        {"delayDays 2.9", [&] { return dias(R"({"delayDays":2.9})"); }, "2"},
        {"delayDays \"2.5\"", [&] { return dias(R"({"delayDays":"2.5"})"); }, "10"},
        {"delayDays true", [&] { return dias(R"({"delayDays":true})"); }, "10"},
        {"sendAtHour \"0x9\"",
         [] { return std::to_string(reglaDe(R"({"sendAtHour":"0x9"})").sendAtHour); }, "9"},
        {"triggerEvent \"SIGNUP\"", [&] { return disparo(R"({"triggerEvent":"SIGNUP"})"); },
         "purchase"},
        {"sin triggerEvent", [&] { return disparo("{}"); }, "purchase"},
        {"triggerEvent \"signup\"", [&] { return disparo(R"({"triggerEvent":"signup"})"); },
         "signup"},
        {"triggerEvent \"manual\"", [&] { return disparo(R"({"triggerEvent":"manual"})"); },
         "manual"},
        {"isActive \"false\"",
         [] { return std::to_string(reglaDe(R"({"isActive":"false"})").isActive); }, "1"},
        {"isActive false", [] { return std::to_string(reglaDe(R"({"isActive":false})").isActive); },
         "0"},
        {"channels con un null",
         [] { return reglaDe(R"({"channels":["web",null,7]})").channels.join(u'|').toStdString(); },
         "web|null|7"},
        {"channels que no son lista",
         [] { return std::to_string(reglaDe(R"({"channels":"web"})").channels.size()); }, "0"},
        {"id numérico", [] { return reglaDe(R"({"id":12})").id.value_or("-").toStdString(); },
         "12"},
        {"createdAt numérico",
         [] {
             return std::to_string(reglaDe(R"({"createdAt":1700000000})").createdAt.has_value());
         },
         "0"},
        {"envío sin sendAt",
         [&] { return std::to_string(envioDe("{}", ahora).sendAt == ahora.toLocalTime()); }, "1"},
        {"envío con sendAt ilegible",
         [&] { return std::to_string(envioDe(R"({"sendAt":"mañana"})", ahora).sendAt == ahora); },
         "1"},
        {"status \"SENT\"",
         [] {
             return std::to_string(envioDe(R"({"status":"SENT"})").status ==
                                   ScheduledStatus::pending);
         },
         "1"},
        {"status \"cancelled\"",
         [] {
             return std::to_string(envioDe(R"({"status":"cancelled"})").status ==
                                   ScheduledStatus::cancelled);
         },
         "1"},
        {"visitorNo \"42\"", [&] { return nombre(R"({"visitorNo":"42"})"); }, "Visitante #42"},
        {"nombre en blanco y sin visitante", [&] { return nombre(R"({"contactName":"  "})"); },
         "Contacto"},
        {"nombre en blanco con visitante 42",
         [&] { return nombre(R"({"contactName":"","visitorNo":42})"); }, "Visitante #42"},
        {"nombre con blancos se muestra tal cual",
         [&] { return nombre(R"({"contactName":" Ana ","visitorNo":42})"); }, " Ana "},
        {"0 días a las 0", [&] { return plazo(0, 0); }, "el mismo día, a las 00:00"},
        {"1 día a las 8", [&] { return plazo(1, 8); }, "al día siguiente, a las 08:00"},
        {"10 días a las 9", [&] { return plazo(10, 9); }, "a los 10 días, a las 09:00"},
        {"2 días a las 23", [&] { return plazo(2, 23); }, "a los 2 días, a las 23:00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(c.leido(), c.esperado);
    }
}

TEST(AutomationModelTest, TheSavedRuleKeepsItsIdentityAndTargetsTelegramAlone) {
    const Automation leida = reglaDe(
        R"({"id":"r1","name":"Viejo","description":" Para clientes ","triggerEvent":"manual",)"
        R"("delayDays":3,"sendAtHour":8,"message":"Hola","channels":["whatsapp","web"],)"
        R"("isActive":true,"createdAt":"2026-03-01T10:00:00Z"})");
    // Zero days and false are real values here and must not be taken for "not given". The
    // description is not named, so the copy keeps the one that was read.
    const Automation guardada = leida.copyWith({.delayDays = 0,
                                                .isActive = false,
                                                .message = QStringLiteral(" ¿Cómo te fue? "),
                                                .name = QStringLiteral(" Reponer "),
                                                .sendAtHour = 9,
                                                .trigger = AutomationTrigger::signup});
    EXPECT_EQ(guardada.id, leida.id);
    EXPECT_EQ(guardada.createdAt, leida.createdAt);
    EXPECT_EQ(guardada.channels, QStringList{QStringLiteral("telegram")});
    // Comparing the dumped text also fixes the order of the keys and shows that the id and
    // creation time stay out of the body. The name, description and message had blanks at both
    // ends and leave without them.
    EXPECT_EQ(AutomationModel::toBody(guardada).dump(),
              R"({"name":"Reponer","description":"Para clientes","triggerEvent":"signup",)"
              R"("delayDays":0,"sendAtHour":9,"message":"¿Cómo te fue?","channels":["telegram"],)"
              R"("isActive":false})");
    // Equality leaves out the trigger, description, channels and creation time.
    EXPECT_EQ(leida, leida.copyWith({.trigger = AutomationTrigger::purchase}));
    EXPECT_NE(leida, leida.copyWith({.sendAtHour = 9}));

    // A new rule sends its missing description as null, while the name and message go as empty
    // strings.
    const Automation nueva = Automation::blank();
    EXPECT_EQ(AutomationModel::toBody(nueva).dump(),
              R"({"name":"","description":null,"triggerEvent":"purchase","delayDays":10,)"
              R"("sendAtHour":10,"message":"","channels":["telegram"],"isActive":true})");
}

class AutomationDataSourceTest : public ConUsuario {
protected:
    Json cuerpoDe(const OperacionGuardada& operacion) {
        return Json::parse(operacion.cuerpo.value_or(QStringLiteral("null")).toStdString());
    }

    // The body the last request of that method to that path carried, as JSON.
    Json enviado(const std::string& method, const std::string& path) const {
        // Keeps two situations apart: a request with an empty body reads as null, while no request
        // at all gives a text that stands out in the failure message.
        const std::optional<Peticion> p = ultima(method, path);
        return p ? Json::parse(p->body.empty() ? "null" : p->body) : Json("<ninguna>");
    }

    AutomationRemoteDataSource fuente{e.api};
};

// The ids arrive as b, then a, so a sorted result would fail; the entries that are no object, 7
// and "x", are dropped without spoiling the rest.
TEST_F(AutomationDataSourceTest, ListsKeepTheServerOrderAndSkipWhatIsNoRecord) {
    e.server.on("GET", kReglas,
                Respuesta{.body = R"({"data":[{"id":"b","name":"Dos"},7,{"id":"a"}]})"});
    e.server.on("GET", kReglas + "/queue",
                Respuesta{.body = R"({"data":[{"id":"m1","sendAt":"2026-03-02T10:00:00Z"},)"
                                  R"({"id":"m2"},"x"]})"});
    const std::vector<Automation> reglas = esperar(fuente.list());
    ASSERT_EQ(reglas.size(), 2u);
    EXPECT_EQ(reglas[0].name, "Dos");
    EXPECT_EQ(reglas[1].id, t("a"));
    const std::vector<ScheduledMessage> cola = esperar(fuente.queue());
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0].sendAt, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    // Without its time a message is dated at the client's "now".
    EXPECT_EQ(cola[1].sendAt, e.reloj.ahora());
    EXPECT_TRUE(ultima("GET", kReglas + "/queue")->query.empty());

    // An object under data, a bare list and a list under another key are not the expected
    // envelope, and each gives an empty list instead of an exception.
    for (const char* respuesta : {R"({"data":{"id":"a"}})", "[]", R"({"items":[{"id":"a"}]})"}) {
        e.server.on("GET", kReglas, Respuesta{.body = respuesta});
        EXPECT_TRUE(esperar(fuente.list()).empty()) << respuesta;
    }
}

// The id r/1 must travel as the single segment r%2F1; unescaped it would address another path and
// miss the route registered for the PUT.
TEST_F(AutomationDataSourceTest, WritesSentAtOnceGoForTelegramWithoutAClientId) {
    e.server.on(
        "GET", kReglas,
        Respuesta{.body = R"({"data":[{"id":"r/1","name":"Reponer","channels":["whatsapp"],)"
                          R"("message":"¿Necesitas más?"}]})"});
    const Automation leida = esperar(fuente.list()).front();
    e.server.on("PUT", kReglas + "/r%2F1",
                Respuesta{.body = R"({"data":{"id":"r/1","name":"Reponer ya"}})"});
    e.server.on(
        "POST", kReglas,
        Respuesta{.body = R"({"data":{"id":"srv-9","name":"Nueva","channels":["telegram"]}})"});

    const Automation cambiada =
        esperar(fuente.update(leida.copyWith({.name = QStringLiteral("Reponer ya")})));
    EXPECT_EQ(cambiada.name, "Reponer ya");
    Automation sinId = leida.copyWith({.name = QStringLiteral("Nueva")});
    // With the id removed, the one in the result can come only from the server's answer, srv-9.
    sinId.id.reset();
    const Automation creada = esperar(fuente.create(sinId));
    EXPECT_EQ(creada.id, t("srv-9"));

    for (const std::string& path : {kReglas + "/r%2F1", kReglas}) {
        SCOPED_TRACE(path);
        const std::string method = path == kReglas ? "POST" : "PUT";
        const Json cuerpo = enviado(method, path);
        EXPECT_EQ(cuerpo["channels"], Json::array({"telegram"}));
        // _id and _base belong to the bodies kept in the queue, so a write that reached the server
        // at once must carry neither.
        EXPECT_FALSE(cuerpo.contains("_id"));
        EXPECT_FALSE(cuerpo.contains("_base"));
        EXPECT_TRUE(ultima(method, path)->header("Idempotency-Key"));
    }
    EXPECT_TRUE(cola().empty());
}

// Without a connection these three calls fail at once, unlike create, update and borrar, which are
// queued. With one, an odd answer yields an empty or zero result, not an error.
TEST_F(AutomationDataSourceTest, ThePreviewTheCancelAndTheRunAreReadLenientlyAndNeverQueued) {
    e.server.on("POST", kReglas + "/preview",
                Respuesta{.body = R"({"data":{"sendAt":"2026-03-10T15:00:00Z"}})"});
    EXPECT_EQ(esperar(fuente.preview(0, 9)), QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    EXPECT_EQ(enviado("POST", kReglas + "/preview"), j(R"({"delayDays":0,"sendAtHour":9})"));
    e.server.on("POST", kReglas + "/preview", Respuesta{.body = R"({"sendAt":42})"});
    EXPECT_EQ(esperar(fuente.preview(1, 9)), std::nullopt);

    // The answer is a list and not an object, which must not make the cancel fail; the id is
    // escaped as one segment.
    e.server.on("DELETE", kReglas + "/queue/m%2F1", Respuesta{.body = "[]"});
    esperar(fuente.cancel(QStringLiteral("m/1")));
    EXPECT_TRUE(ultima("DELETE", kReglas + "/queue/m%2F1"));

    // The count may be inside data or at the top level, as text or as a number: "3" gives 3 and
    // 2.7 is cut to 2. An answer with no count, or a list, means 0.
    const struct {
        const char* respuesta;
        qint64 enviados;
    } corridas[] = {
        {R"({"data":{"sent":"3"}})", 3},
        {R"({"sent":2.7})", 2},
        {"{}", 0},
        {"[]", 0},
    };
    for (const auto& c : corridas) {
        e.server.on("POST", kReglas + "/queue/run", Respuesta{.body = c.respuesta});
        EXPECT_EQ(esperar(fuente.runNow()), c.enviados) << c.respuesta;
    }
    EXPECT_TRUE(ultima("POST", kReglas + "/queue/run")->body.empty());

    e.server.bajar();
    EXPECT_EQ(falloDe(fuente.preview(1, 9)).message(), kSinConexion);
    EXPECT_EQ(falloDe(fuente.cancel(QStringLiteral("m1"))).message(), kSinConexion);
    EXPECT_EQ(falloDe(fuente.runNow()).message(), kSinConexion);
    EXPECT_TRUE(cola().empty());
}

// Creates, updates and deletes with no server, checking the stored list along the way and the
// queue at the end. The queue is read by position, so adding or moving a step shifts the indexes
// below.
TEST_F(AutomationDataSourceTest, WritesWithoutAServerAreQueuedAndShowInTheStoredList) {
    // Stands for a list read earlier. Its updatedAt matters: the queued update and delete of r1
    // take their _base from it.
    guardar(QString::fromStdString(kReglas),
            R"({"data":[{"id":"r1","name":"Reponer","message":"¿Necesitas más?","delayDays":10,)"
            R"("channels":["whatsapp"],"updatedAt":"2026-12-01T10:00:00.000Z"}]})");
    e.server.bajar();

    // With no answer to read, the rule returned is made on the client, with a trimmed name, an id
    // and the clock's current time as creation date.
    const Automation creada = esperar(fuente.create(Automation::blank().copyWith(
        {.message = QStringLiteral("¿Qué tal te fue? "), .name = QStringLiteral(" Opinión ")})));
    ASSERT_TRUE(creada.id);
    EXPECT_EQ(creada.name, "Opinión");
    EXPECT_EQ(creada.createdAt, e.reloj.ahora());
    Json lista = guardado(QString::fromStdString(kReglas))["data"];
    ASSERT_EQ(lista.size(), 2u);
    // The new rule goes in front of the stored one, under the same id that create returned, and is
    // marked pendiente.
    EXPECT_EQ(lista[0]["id"], utf8(*creada.id));
    EXPECT_EQ(lista[0]["pendiente"], true);

    const Automation leida = esperar(fuente.list()).back();
    ASSERT_EQ(leida.id, t("r1"));
    const Automation cambiada = esperar(fuente.update(leida.copyWith({.delayDays = 2})));
    EXPECT_EQ(cambiada.delayDays, 2);
    EXPECT_EQ(cambiada.channels, QStringList{QStringLiteral("telegram")});
    lista = guardado(QString::fromStdString(kReglas))["data"];
    EXPECT_EQ(lista[1]["delayDays"], 2);
    // The local change leaves the stored stamp alone; otherwise _base would no longer tell which
    // server version the edit started from.
    EXPECT_EQ(lista[1]["updatedAt"], "2026-12-01T10:00:00.000Z");

    // Deleting an id that is not in the stored list is no error and is queued all the same; with
    // no record to take the name from, its description ends in «».
    esperar(fuente.borrar(QStringLiteral("no-esta")));
    esperar(fuente.borrar(QStringLiteral("r1")));
    lista = guardado(QString::fromStdString(kReglas))["data"];
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["id"], utf8(*creada.id));

    // In order: the create, the update, the delete of no-esta and the delete of r1. Nothing is
    // merged, so the update of r1 stays queued although r1 is deleted afterwards.
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 4u);
    EXPECT_EQ(enCola[0].descripcion, "Nueva automatización: «Opinión»");
    const Json alta = cuerpoDe(enCola[0]);
    // The create sends its client-side id as _id and has no _base, since no earlier version
    // exists. The update is the reverse: its id is in the route and not in the body.
    EXPECT_EQ(alta["_id"], utf8(*creada.id));
    EXPECT_EQ(alta["channels"], Json::array({"telegram"}));
    EXPECT_FALSE(alta.contains("_base"));
    EXPECT_EQ(enCola[1].descripcion, "Cambio en la automatización «Reponer»");
    EXPECT_EQ(enCola[1].metodo, "PUT");
    EXPECT_EQ(enCola[1].ruta, QString::fromStdString(kReglas + "/r1"));
    EXPECT_EQ(cuerpoDe(enCola[1])["channels"], Json::array({"telegram"}));
    EXPECT_FALSE(cuerpoDe(enCola[1]).contains("_id"));
    EXPECT_EQ(enCola[2].descripcion, "Borrar la automatización «»");
    EXPECT_EQ(enCola[3].descripcion, "Borrar la automatización «Reponer»");
    EXPECT_EQ(enCola[3].metodo, "DELETE");
    // Starts at 1, so the create is outside this check; the update and both deletes name the list
    // as what to refresh.
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(enCola[i].refrescar, QStringList{QString::fromStdString(kReglas)});
    }
    EXPECT_EQ(cuerpoDe(enCola[1])["_base"], "2026-12-01T10:00:00.000Z");
    EXPECT_EQ(cuerpoDe(enCola[3])["_base"], "2026-12-01T10:00:00.000Z");
}

}  // namespace
