// The desktop notices against the loopback server and a notification service of the tests'
// own on the real session bus (the suite runs inside dbus-run-session).
#include "core/avisos/avisos_en_escritorio.h"

#include "core/avisos/notificaciones_de_escritorio.h"

#include "entorno.h"
#include "servicio_de_avisos_de_prueba.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The path the poller asks; consultas picks its requests out of the server's log by it.
constexpr const char* kRecientes = "/api/admin/push/recientes";

// Wraps the text in the "data" envelope of the server's answers. The text is pasted in unparsed,
// so a test can give any member the wrong type.
Respuesta recientes(const char* data) {
    return Respuesta{.body = std::string(R"({"data":)") + data + "}"};
}

class AvisosEnEscritorioTest : public ::testing::Test {
protected:
    // Without a session bus the whole test is skipped, body included. The session is stored here,
    // before any poller exists.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "sin bus de sesión";
        }
        ASSERT_TRUE(servicio.publicar());
        esperar(e.tokens.saveSession(jwt("u1")));
    }

    // Starts the poller and waits for its first poll.
    void arrancar() {
        // The spy can only be attached once the poller exists, so this relies on the first poll
        // not ending inside the constructor. Its signal is caught while wait runs the event loop.
        avisos = std::make_unique<AvisosEnEscritorio>(e.api, e.reloj, true, &notificaciones);
        espia = std::make_unique<QSignalSpy>(avisos.get(), &AvisosEnEscritorio::preguntado);
        ASSERT_TRUE(espia->wait(5000));
    }

    // One tick of the timer and the poll it starts.
    void otraVuelta() {
        // Counted before the clock moves, so that a poll is noticed however soon it ends.
        const qsizetype antes = espia->count();
        e.reloj.advance(AvisosEnEscritorio::kPeriodo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return espia->count() > antes; }, 5000));
    }

    // The query strings of the polls in the order the server got them; requests to other paths are
    // left out.
    std::vector<std::string> consultas() const {
        std::vector<std::string> q;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == kRecientes) {
                q.push_back(p.query);
            }
        }
        return q;
    }

    Entorno e;
    ServicioDeAvisosDePrueba servicio;
    // Takes the service's name in its initializer, so servicio has to be declared before it. The
    // poller comes later still and is destroyed before the objects it was given.
    NotificacionesDeEscritorio notificaciones{QDBusConnection::sessionBus(), servicio.nombre()};
    std::unique_ptr<AvisosEnEscritorio> avisos;
    std::unique_ptr<QSignalSpy> espia;
};

TEST_F(AvisosEnEscritorioTest,
       TheFirstPollOnlyStoresTheMarkAndANewNoticeIsShownOnceReplacingItsTag) {
    // One answer per poll, in this order. The first has a notice that must stay unseen, the second
    // mixes good and odd entries, the third brings nothing new and the fourth reuses the tag
    // "chat-1".
    e.server.enCola("GET", kRecientes,
                    {recientes(R"({"ultimo":5,"avisos":[{"titulo":"Viejo","cuerpo":"ya visto"}]})"),
                     recientes(R"({"ultimo":7,"avisos":[{"titulo":"Ana escribió","cuerpo":"Hola",)"
                               R"("etiqueta":"chat-1"},3,{"cuerpo":"sin título","titulo":null}]})"),
                     recientes(R"({"ultimo":7,"avisos":[]})"),
                     recientes(R"({"ultimo":8,"avisos":[{"titulo":"Ana otra vez","cuerpo":12,)"
                               R"("etiqueta":"chat-1"}]})")});
    arrancar();
    EXPECT_EQ(avisos->ultimo(), 5);
    EXPECT_TRUE(servicio.recibidos().empty());

    otraVuelta();
    // The list has three entries, but the bare 3 is not an object and is skipped without losing
    // the one after it.
    ASSERT_EQ(servicio.recibidos().size(), 2u);
    // A copy, because the next notice may make the recorded vector reallocate, and primero.id is
    // still needed at the end.
    const AvisoRecibido primero = servicio.recibidos()[0];
    EXPECT_EQ(primero.aplicacion, QStringLiteral("Velarix"));
    EXPECT_EQ(primero.titulo, QStringLiteral("Ana escribió"));
    EXPECT_EQ(primero.cuerpo, QStringLiteral("Hola"));
    EXPECT_EQ(primero.reemplaza, 0u);
    const AvisoRecibido segundo = servicio.recibidos()[1];
    // A null title is replaced by the application's name.
    EXPECT_EQ(segundo.titulo, QStringLiteral("Velarix"));
    EXPECT_EQ(segundo.cuerpo, QStringLiteral("sin título"));
    EXPECT_EQ(segundo.reemplaza, 0u);

    otraVuelta();
    EXPECT_EQ(servicio.recibidos().size(), 2u);
    EXPECT_EQ(avisos->ultimo(), 7);

    otraVuelta();
    ASSERT_EQ(servicio.recibidos().size(), 3u);
    const AvisoRecibido& tercero = servicio.recibidos()[2];
    EXPECT_EQ(tercero.titulo, QStringLiteral("Ana otra vez"));
    EXPECT_EQ(tercero.cuerpo, QStringLiteral("12"));
    // Same tag: the service is asked to replace the notice it numbered before.
    EXPECT_EQ(tercero.reemplaza, primero.id);

    // The first poll has no mark to send. Each later one sends the mark stored by the poll before
    // it, which gives 5, 7 and 7 again.
    EXPECT_EQ(consultas(), (std::vector<std::string>{"", "desde=5", "desde=7", "desde=7"}));
}

TEST_F(AvisosEnEscritorioTest, AMalformedMarkChangesNothingAndALowerOneIsTakenWithoutShowing) {
    // After the good mark 10 come four answers that must not move it: a mark written as text, no
    // mark, a body without "data" and a server error. The last two carry usable marks, 3 and 4.0.
    e.server.enCola(
        "GET", kRecientes,
        {recientes(R"({"ultimo":10,"avisos":[]})"),
         recientes(R"({"ultimo":"11","avisos":[{"titulo":"x"}]})"),
         recientes(R"({"avisos":[{"titulo":"x"}]})"), Respuesta{.body = R"(["no es un objeto"])"},
         Respuesta{.status = 500, .body = R"({"message":"caído"})"},
         recientes(R"({"ultimo":3,"avisos":[{"titulo":"reinicio"}]})"),
         recientes(R"({"ultimo":4.0,"avisos":{"titulo":"no es una lista"}})")});
    arrancar();
    for (int i = 0; i < 4; ++i) {
        otraVuelta();
        EXPECT_EQ(avisos->ultimo(), 10) << i;
    }
    otraVuelta();
    // A mark lower than the stored one is taken over, but the notice that came with it is not
    // shown.
    EXPECT_EQ(avisos->ultimo(), 3);
    otraVuelta();
    // 4.0 counts as 4 here, and an "avisos" that is not a list simply has nothing to show.
    EXPECT_EQ(avisos->ultimo(), 4);
    EXPECT_TRUE(servicio.recibidos().empty());
    EXPECT_EQ(consultas().back(), "desde=3");
}

TEST_F(AvisosEnEscritorioTest,
       AfterClosingAPollInFlightStoresTheMarkButShowsNothingAndNoPollFollows) {
    // The delay keeps the second poll unanswered while the test closes the poller.
    e.server.enCola("GET", kRecientes,
                    {recientes(R"({"ultimo":1,"avisos":[]})"),
                     Respuesta{.body = R"({"data":{"ultimo":2,"avisos":[{"titulo":"tarde"}]}})",
                               .delay = 300ms}});
    arrancar();
    e.reloj.advance(AvisosEnEscritorio::kPeriodo);
    // Closing before the request has reached the server would test something else: a poll that may
    // not have started.
    ASSERT_TRUE(e.server.esperarPeticiones(2));
    avisos->cerrar();
    // The poll in flight still runs to its end and signals it, although the poller is closed.
    ASSERT_TRUE(espia->wait(5000));
    EXPECT_EQ(avisos->ultimo(), 2);
    EXPECT_TRUE(servicio.recibidos().empty());
    // Three periods would start further polls if the timer were alive. The short wait lets the
    // event loop send them, so a count of 2 means that none was started.
    e.reloj.advance(AvisosEnEscritorio::kPeriodo * 3);
    QTest::qWait(50);
    EXPECT_EQ(consultas().size(), 2u);
}

TEST_F(AvisosEnEscritorioTest, WithoutANotificationServicePollsStillMoveTheMark) {
    // The name is given up before the poller starts, so no notice can be delivered.
    servicio.retirar();
    e.server.enCola("GET", kRecientes,
                    {recientes(R"({"ultimo":1,"avisos":[]})"),
                     recientes(R"({"ultimo":2,"avisos":[{"titulo":"nadie lo ve"}]})")});
    arrancar();
    otraVuelta();
    // The mark passes the notice although nobody showed it, so it is not kept for a later poll.
    EXPECT_EQ(avisos->ultimo(), 2);
    EXPECT_TRUE(servicio.recibidos().empty());
}

TEST_F(AvisosEnEscritorioTest, AnInactiveInstanceNeverAsks) {
    // The third argument makes the instance inactive. Not even the first poll, which an active one
    // makes without the clock moving, may reach the server.
    AvisosEnEscritorio quieto(e.api, e.reloj, false, &notificaciones);
    e.reloj.advance(AvisosEnEscritorio::kPeriodo * 2);
    QTest::qWait(50);
    EXPECT_FALSE(quieto.activo());
    EXPECT_TRUE(e.server.peticiones().empty());
}

TEST_F(AvisosEnEscritorioTest, PreferencesAreTrueOnlyForJsonTrueAndNothingWhenUnreadable) {
    const std::string ruta = "/api/admin/push/preferencias";
    // The second member is the text "true", not the JSON value, and must read as false.
    e.server.on(
        "GET", ruta,
        Respuesta{.body = R"({"data":{"avisosSilenciados":true,"llamadasSilenciadas":"true"}})"});
    EXPECT_EQ(esperar(AvisosEnEscritorio::cargarPreferencias(e.api)),
              (PreferenciasDeAvisos{true, false}));
    e.server.on("GET", ruta, Respuesta{.status = 500, .body = R"({"message":"no"})"});
    // An unreadable answer gives nullopt and not a pair of false values, so the caller can tell
    // "not known" from "not silenced".
    EXPECT_EQ(esperar(AvisosEnEscritorio::cargarPreferencias(e.api)), std::nullopt);
}

}  // namespace
