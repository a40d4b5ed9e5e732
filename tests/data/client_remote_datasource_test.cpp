// The client businesses' reading and their data source, against the loopback server and the real
// store.
#include "data/datasources/client_remote_datasource.h"

#include "entorno.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A fixed reading moment, handed to each read so that the fallback for createdAt can be compared
// exactly.
const QDateTime kAhoraDeLosClientes = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

Client leidoDe(const char* json) {
    return ClientModel::fromJson(j(json), kAhoraDeLosClientes);
}

// First an almost empty record shows the defaults, then one with wrongly typed values shows which
// keys convert and which refuse.
TEST(ClientModelTest, EachKeyHasItsOwnRuleAndDefault) {
    const Client vacio = leidoDe(R"({"id":12})");
    EXPECT_EQ(vacio.id, QStringLiteral("12"));
    EXPECT_EQ(vacio.name, QString());
    // The switches do not share a default: isActive and facturacion are on when absent, giftActive
    // and historiaClinica are off.
    EXPECT_TRUE(vacio.isActive);
    EXPECT_FALSE(vacio.giftActive);
    EXPECT_TRUE(vacio.facturacion);
    EXPECT_FALSE(vacio.historiaClinica);
    EXPECT_EQ(vacio.planUsers, 4);
    EXPECT_EQ(vacio.resolutionRate, std::nullopt) << "sin dato no es 0";
    EXPECT_EQ(vacio.createdAt, kAhoraDeLosClientes);
    EXPECT_EQ(vacio.billingMode, QStringLiteral("cliente"));
    EXPECT_EQ(vacio.planStatus, QStringLiteral("activo"));
    EXPECT_EQ(vacio.perfil, QStringLiteral("general"));
    EXPECT_EQ(vacio.tamano, QStringLiteral("pequena"));

    // Each switch ignores a value that is not a boolean and keeps its default, so the text "true"
    // does not turn historiaClinica on and the number 0 does not turn facturacion off.
    const Client raro =
        leidoDe(R"({"historiaClinica":"true","facturacion":0,"planUsers":"6","faqs":"3",)"
                R"("fichasSinCuenta":"3","conversations":7.9,"users":"x","resolutionRate":"88",)"
                R"("channels":["whatsapp",5],"unlockedChannels":"telegram","perfil":"otro"})");
    EXPECT_FALSE(raro.historiaClinica);
    EXPECT_TRUE(raro.facturacion);
    // Digits in a text are accepted for planUsers, faqs and resolutionRate, but not for
    // fichasSinCuenta. Using one shared number reader for all of them would change that last
    // result from 0 to 3.
    EXPECT_EQ(raro.planUsers, 6);
    EXPECT_EQ(raro.faqs, 3);
    EXPECT_EQ(raro.fichasSinCuenta, 0) << "un texto no cuenta aquí";
    // Fractions are cut, not rounded, so 7.9 gives 7; a text that is not a number gives 0.
    EXPECT_EQ(raro.conversations, 7);
    EXPECT_EQ(raro.users, 0);
    EXPECT_EQ(raro.resolutionRate, 88);
    // Inside a list a number becomes its text, but a bare text in place of the list is not treated
    // as a list of one: it gives an empty list.
    EXPECT_EQ(raro.channels, (QStringList{"whatsapp", "5"}));
    EXPECT_TRUE(raro.unlockedChannels.isEmpty());
    // An unknown profile is kept as it came and is not replaced by "general".
    EXPECT_EQ(raro.perfil, QStringLiteral("otro"));
    // A real number is accepted for this key and cut to 2, so what it refuses above is the text.
    EXPECT_EQ(leidoDe(R"({"fichasSinCuenta":2.9})").fichasSinCuenta, 2);
    EXPECT_EQ(leidoDe(R"({"facturacion":false})").facturacion, false);
    EXPECT_EQ(leidoDe(R"({"historiaClinica":true,"isActive":false})").historiaClinica, true);
}

TEST(ClientModelTest, DatesAreInstantsInLocalTimeAndANumberIsNone) {
    const ZonaDelEquipo zona("America/Guayaquil");
    // The three dates cover the three cases: one with a zone, one without, and a number, which is
    // not taken as a timestamp.
    const Client c =
        leidoDe(R"({"lastMessageAt":"2026-03-04T14:30:00Z","giftUntil":"2026-03-31T23:59:00",)"
                R"("createdAt":17})");
    ASSERT_TRUE(c.lastMessageAt);
    // The instant stays the same and only its representation changes: 14:30 UTC is shown as 09:30
    // in Guayaquil.
    EXPECT_EQ(*c.lastMessageAt, QDateTime::fromString("2026-03-04T14:30:00Z", Qt::ISODate));
    EXPECT_EQ(c.lastMessageAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(c.lastMessageAt->time(), QTime(9, 30));
    ASSERT_TRUE(c.giftUntil);
    EXPECT_EQ(c.giftUntil->time(), QTime(23, 59)) << "sin zona ya es hora local";
    // createdAt is not optional, so an unusable value falls back to the reading moment. The
    // optional lastMessageAt becomes empty instead, both for a number and for a text that is no
    // date.
    EXPECT_EQ(c.createdAt, kAhoraDeLosClientes);
    EXPECT_EQ(leidoDe(R"({"lastMessageAt":17})").lastMessageAt, std::nullopt);
    EXPECT_EQ(leidoDe(R"({"lastMessageAt":"ayer"})").lastMessageAt, std::nullopt);
}

TEST(ClientModelTest, DormancyCountsWholeDaysOrConversationsWithoutALastMessage) {
    const QDateTime ahora = kAhoraDeLosClientes;
    // The limit is 14 whole days: 13 days and 23 hours is one hour short and does not count. A
    // message dated in the future is not dormant either. With no last message the conversation
    // count decides, so 0 is not dormant and 1 is.
    const struct {
        const char* caso;
        std::optional<QDateTime> ultimo;
        qint64 conversaciones;
        bool dormido;
    } casos[] = {
        {"13 d 23 h", ahora.addSecs(-(13 * 24 + 23) * 3600), 5, false},
        {"14 d", ahora.addDays(-14), 5, true},
        {"a future message", ahora.addDays(3), 5, false},
        {"none and 0 conversations", std::nullopt, 0, false},
        {"none and 1 conversation", std::nullopt, 1, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A new client for each case, so that nothing carries over from the previous one.
        Client cliente;
        cliente.lastMessageAt = c.ultimo;
        cliente.conversations = c.conversaciones;
        EXPECT_EQ(cliente.isDormant(ahora), c.dormido);
    }
}

TEST(ClientModelTest, EqualityLeavesOutTheSevenFieldsItDoesNotCompare) {
    const Client base = leidoDe(R"({"id":"a","name":"Sur","tamano":"pequena"})");
    // Five uncompared fields are changed at once and the clients still count as equal; the name
    // alone then breaks it. Code that relies on equality to notice a change will therefore miss a
    // new size, supervisor, creation date, channel list or handed-over count.
    Client otro = base;
    otro.tamano = QStringLiteral("grande");
    otro.supervisorId = QStringLiteral("sup-1");
    otro.createdAt = base.createdAt.addDays(-3);
    otro.channels = {QStringLiteral("web")};
    otro.handedOver = 9;
    EXPECT_EQ(otro, base);
    otro.name = QStringLiteral("Norte");
    EXPECT_NE(otro, base);

    // Only the named fields change and the others are carried over. Designated initializers must
    // follow the order in which the fields are declared, so contactEmail has to come before
    // isActive.
    const Client copia =
        base.copyWith({.contactEmail = QStringLiteral("x@y.ec"), .isActive = false});
    EXPECT_EQ(copia.contactEmail, QStringLiteral("x@y.ec"));
    EXPECT_FALSE(copia.isActive);
    EXPECT_EQ(copia.name, base.name);
    EXPECT_EQ(copia.createdAt, base.createdAt);
}

class ClientDataSourceTest : public ConUsuario {
protected:
    // A missing request is reported with its method and path and yields an empty Json, so the test
    // goes on to a failed comparison instead of reading an optional without a value.
    Json cuerpoDe(const std::string& metodo, const std::string& ruta) {
        const std::optional<Peticion> p = ultima(metodo, ruta);
        EXPECT_TRUE(p) << metodo << " " << ruta;
        return p ? Json::parse(p->body) : Json();
    }

    ClientRemoteDataSource fuente{e.api};
};

TEST_F(ClientDataSourceTest, TheListReadsObjectsOnlyAndKeepsTheServersOrder) {
    // The text "x" is skipped, and "b" stays ahead of "a" because the list is not sorted.
    e.server.on("GET", "/api/admin/tenants",
                Respuesta{.body = R"({"data":[{"id":"b","name":"Beta"},"x",{"id":"a"}]})"});
    const std::vector<Client> clientes = esperar(fuente.list());
    ASSERT_EQ(clientes.size(), 2u);
    EXPECT_EQ(clientes[0].name, QStringLiteral("Beta"));
    EXPECT_EQ(clientes[1].id, QStringLiteral("a"));

    e.server.on("GET", "/api/admin/tenants", Respuesta{.body = R"([{"id":"a"}])"});
    EXPECT_TRUE(esperar(fuente.list()).empty()) << "una lista sin data no trae nada";
    // The id in the path is encoded, the owner's numeric id becomes the text "7", and the stray 3
    // is skipped.
    e.server.on("GET", "/api/admin/tenants/a%2Fb/propietarios",
                Respuesta{.body = R"({"data":[{"id":7,"name":"Ana","email":"a@b.ec"},3]})"});
    EXPECT_EQ(esperar(fuente.propietarios(QStringLiteral("a/b"))),
              (std::vector<PropietarioDelCliente>{{.email = "a@b.ec", .id = "7", .name = "Ana"}}));
}

TEST_F(ClientDataSourceTest, CreationAndEditSendTrimmedTextsAndNullForNone) {
    e.server.on("POST", "/api/admin/tenants",
                Respuesta{.body = R"({"data":{"id":"n1","name":"Pan","initialPassword":"Xy7"}})"});
    // The arguments are email, name, notes, profile and slug. Here the null notes and the blank
    // slug are left out of the body, not sent as null or as empty texts.
    const NewClient nuevo =
        esperar(fuente.create(QStringLiteral("  pan@casa.ec "), QStringLiteral(" Pan "), QString(),
                              QStringLiteral("tienda"), QStringLiteral("  ")));
    EXPECT_EQ(cuerpoDe("POST", "/api/admin/tenants"),
              j(R"({"name":"Pan","contactEmail":"pan@casa.ec","perfil":"tienda"})"));
    EXPECT_EQ(nuevo.client.id, QStringLiteral("n1"));
    EXPECT_EQ(nuevo.initialPassword, QStringLiteral("Xy7"));
    // The email behaves differently from the notes and the slug: even when it is null its key is
    // sent, with an empty text.
    esperar(fuente.create(QString(), QStringLiteral("Pan"), QStringLiteral(" nota "),
                          QStringLiteral("general"), QStringLiteral(" pan ")));
    EXPECT_EQ(
        cuerpoDe("POST", "/api/admin/tenants"),
        j(R"({"name":"Pan","contactEmail":"","slug":"pan","notes":"nota","perfil":"general"})"));

    e.server.on("PATCH", "/api/admin/tenants/n%201",
                Respuesta{.body = R"({"data":{"id":"n 1","name":"Pan 2"}})"});
    // The edit sends its four keys even when there is no value, with null standing for none,
    // whereas creation leaves out the notes and the slug.
    Client cliente;
    cliente.id = QStringLiteral("n 1");
    cliente.name = QStringLiteral(" Pan 2 ");
    // The optional holds a null QString, which is still a value and is sent as "". Only an
    // optional without a value, as after the reset below, is sent as null.
    cliente.contactEmail = QString();
    cliente.isActive = false;
    // The client returned is the one read from the server's answer, not the one passed in.
    EXPECT_EQ(esperar(fuente.update(cliente)).name, QStringLiteral("Pan 2"));
    EXPECT_EQ(cuerpoDe("PATCH", "/api/admin/tenants/n%201"),
              j(R"({"name":"Pan 2","contactEmail":"","notes":null,"isActive":false})"));
    cliente.contactEmail.reset();
    cliente.notes = QStringLiteral(" ojo ");
    esperar(fuente.update(cliente));
    EXPECT_EQ(cuerpoDe("PATCH", "/api/admin/tenants/n%201"),
              j(R"({"name":"Pan 2","contactEmail":null,"notes":"ojo","isActive":false})"));
}

TEST_F(ClientDataSourceTest, EverySwitchGoesToItsOwnEncodedPathWithItsBody) {
    const ZonaDelEquipo zona("America/Guayaquil");
    const QString id = QStringLiteral("t/1");
    // Midnight of the device's day. With Guayaquil five hours behind UTC, the last case expects it
    // as 05:00 UTC on the same date.
    const QDateTime medianoche(QDate(2026, 3, 31), QTime(0, 0));
    // Each case holds a function instead of a started task, because the call must not go out until
    // the loop has registered its route. The lambdas capture by reference, so id, medianoche and
    // the fixture must outlive the loop.
    const struct {
        const char* ruta;
        std::function<QCoro::Task<void>()> llamar;
        const char* cuerpo;
    } casos[] = {
        {"/api/admin/tenants/t%2F1/modo-de-pago",
         [&] { return fuente.cambiarModoDePago(id, QStringLiteral("plataforma")); },
         R"({"mode":"plataforma"})"},
        {"/api/admin/tenants/t%2F1/perfil",
         [&] { return fuente.cambiarPerfil(id, QStringLiteral("medicina")); },
         R"({"perfil":"medicina"})"},
        {"/api/admin/tenants/t%2F1/historia-clinica",
         [&] { return fuente.cambiarHistoriaClinica(id, true); }, R"({"activa":true})"},
        {"/api/admin/tenants/t%2F1/facturacion",
         [&] { return fuente.cambiarFacturacion(id, false); }, R"({"activa":false})"},
        {"/api/admin/precios/empresas/t%2F1/tamano",
         [&] { return fuente.cambiarTamano(id, QStringLiteral("grande")); },
         R"({"tamano":"grande"})"},
        {"/api/admin/tenants/t%2F1/plan",
         [&] { return fuente.cambiarPlan(id, QStringLiteral("suspendido")); },
         R"({"plan":"suspendido"})"},
        {"/api/admin/tenants/t%2F1/canales/tik%3Ftok",
         [&] { return fuente.desbloquearCanal(id, QStringLiteral("tik?tok"), true); },
         R"({"unlocked":true})"},
        {"/api/admin/tenants/t%2F1/regalo-plazas",
         [&] { return fuente.regalarPlazas(id, 2, std::nullopt); }, R"({"seats":2,"until":null})"},
        {"/api/admin/tenants/t%2F1/regalo-plazas",
         [&] { return fuente.regalarPlazas(id, 1, medianoche); },
         R"({"seats":1,"until":"2026-03-31T05:00:00.000Z"})"},
    };
    // The gift of seats appears twice on one path, so the body compared has to be that of the
    // latest request. The size goes under "precios/empresas" and not under "tenants", and the
    // channel "tik?tok" needs its question mark encoded, or it would begin a query.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta);
        e.server.on("PUT", c.ruta, Respuesta{.body = R"({"ok":true})"});
        esperar(c.llamar());
        EXPECT_EQ(cuerpoDe("PUT", c.ruta), j(c.cuerpo));
    }

    // Unlike the switches, this is a POST whose answer matters: the new password comes back in it,
    // along with the email, and the body names the user it is for.
    e.server.on("POST", "/api/admin/tenants/t%2F1/contrasena",
                Respuesta{.body = R"({"data":{"email":"a@b.ec","password":"Nueva-1"}})"});
    const ContrasenaRestablecida nueva =
        esperar(fuente.restablecerContrasena(id, QStringLiteral("u-7")));
    EXPECT_EQ(nueva.email, QStringLiteral("a@b.ec"));
    EXPECT_EQ(nueva.password, QStringLiteral("Nueva-1"));
    EXPECT_EQ(cuerpoDe("POST", "/api/admin/tenants/t%2F1/contrasena"), j(R"({"userId":"u-7"})"));
}

TEST_F(ClientDataSourceTest, OfflineTheListComesFromTheCopyAndASwitchIsRefusedUnqueued) {
    // This first read, made while the server is up, is what leaves the copy that the same call
    // returns once the server is down.
    e.server.on("GET", "/api/admin/tenants", Respuesta{.body = R"({"data":[{"id":"a"}]})"});
    ASSERT_EQ(esperar(fuente.list()).size(), 1u);
    e.server.bajar();
    const std::vector<Client> guardados = esperar(fuente.list());
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_EQ(guardados[0].id, QStringLiteral("a"));
    // A plan change made offline fails with the connection message and leaves the queue empty, so
    // it will not be sent later on its own.
    const ApiException error =
        falloDe(fuente.cambiarPlan(QStringLiteral("a"), QStringLiteral("activo")));
    EXPECT_EQ(error.message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

}  // namespace
