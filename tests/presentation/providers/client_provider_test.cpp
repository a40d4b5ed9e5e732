// The client businesses' holder against the loopback server and the real store.
#include "presentation/providers/client_provider.h"

#include "core/utils/fechas.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kNegocios = "/api/admin/tenants";

// Builds a business with usual values, then lets the given fields override them. Three faqs keep
// it from counting as lacking knowledge, and with isActive left out it counts as active.
Json negocio(const std::string& id, Json mas = Json::object()) {
    Json n = {{"id", id}, {"name", "Negocio " + id}, {"slug", id}, {"faqs", 3}};
    n.update(mas);
    return n;
}

// A braced list of one business would be that business, not a list.
std::string listaDe(std::initializer_list<Json> negocios) {
    // Starts as an explicit array, so an empty list is written as [] and not as null.
    Json lista = Json::array();
    for (const Json& n : negocios) {
        lista.push_back(n);
    }
    return Json{{"data", lista}}.dump();
}

class ClientProviderTest : public ConUsuario {
protected:
    // Keeps the order of the list, so comparisons check position as well as membership.
    QStringList ids(const std::vector<Client>& clientes) const {
        QStringList lista;
        for (const Client& c : clientes) {
            lista << c.id;
        }
        return lista;
    }

    // Returns void because ASSERT_EQ can only be used in functions that do.
    void cargarCon(std::initializer_list<Json> negocios) {
        e.server.on("GET", kNegocios, Respuesta{.body = listaDe(negocios)});
        esperar(provider.load());
        ASSERT_EQ(provider.state(), LoadState::ready);
    }

    // Declared before the provider that is built from it.
    ClientRemoteDataSource fuente{e.api};
    ClientProvider provider{fuente};
};

TEST_F(ClientProviderTest, TheSearchAndTheActiveFilterMustBothHoldAndLeaveTheCountsAlone) {
    // Each entry has one role: the first matches "PAN" by name but is inactive, the second matches
    // only through its e-mail address, and the third does not match.
    cargarCon({negocio("pan-de-casa", {{"name", "Panadería"}, {"isActive", false}}),
               negocio("sur", {{"name", "Clínica Sur"}, {"contactEmail", "PAN@sur.ec"}}),
               negocio("norte", {{"name", "Norte"}})});
    // A search made only of spaces is the same as none.
    provider.setSearch(QStringLiteral("   "));
    EXPECT_EQ(ids(provider.clients()), (QStringList{"pan-de-casa", "sur", "norte"}));
    provider.setSearch(QStringLiteral("PAN"));
    EXPECT_EQ(ids(provider.clients()), (QStringList{"pan-de-casa", "sur"}));
    // Both filters now apply together: the first business matches the text but is inactive, so
    // only "sur" is left.
    provider.toggleOnlyActive(true);
    EXPECT_EQ(ids(provider.clients()), (QStringList{"sur"}));
    // The surrounding spaces are trimmed before matching.
    provider.setSearch(QStringLiteral(" norte "));
    EXPECT_EQ(ids(provider.clients()), (QStringList{"norte"}));
    // The counts come from the full list: three businesses, two of them active, although one is
    // showing.
    EXPECT_EQ(provider.total(), 3);
    EXPECT_EQ(provider.activos(), 2);

    int avisos = 0;
    QObject::connect(&provider, &SessionNotifier::changed, [&] { ++avisos; });
    provider.setSearch(QStringLiteral(" norte "));
    provider.toggleOnlyActive(true);
    EXPECT_EQ(avisos, 0) << "lo mismo otra vez no avisa";
}

// Each business but two fails exactly the condition its id names, so a count of 1 shows that every
// condition is needed.
TEST_F(ClientProviderTest, OnlyActiveBusinessesCountAsDormantOrWithoutKnowledge) {
    const QString hace20 = e.reloj.ahora().addDays(-20).toString(Qt::ISODate);
    const std::string viejo = hace20.toStdString();
    // Only "dormido" is active, silent for 20 days and has bot messages. Only "vacio" is active
    // with no faqs, and its "0" sent as text is read as zero.
    cargarCon({negocio("dormido", {{"lastMessageAt", viejo}, {"botMessages", 40}}),
               negocio("inactivo-dormido",
                       {{"lastMessageAt", viejo}, {"botMessages", 40}, {"isActive", false}}),
               negocio("inactivo-vacio", {{"faqs", 0}, {"isActive", false}}),
               negocio("sin-bot", {{"lastMessageAt", viejo}, {"botMessages", 0}}),
               negocio("vacio", {{"faqs", "0"}}),
               negocio("al-dia",
                       {{"lastMessageAt", utf8(isoUtc(e.reloj.ahora()))}, {"botMessages", 9}})});
    EXPECT_EQ(provider.dormidos(), 1);
    EXPECT_EQ(provider.sinPonerEnMarcha(), 1);
    // "al-dia" is now exactly 14 days silent and joins "dormido". The count is worked out on each
    // call, so no reload is needed.
    e.reloj.setNow(e.reloj.ahora().addDays(14));
    EXPECT_EQ(provider.dormidos(), 2) << "el reloj del cliente dice cuándo";
}

TEST_F(ClientProviderTest, CreateAppendsUpdateReplacesAndAFailedUpdateChangesNothing) {
    cargarCon({negocio("a"), negocio("b")});
    e.server.on("POST", kNegocios,
                Respuesta{.body = R"({"data":{"id":"c","name":"Nuevo"},"x":1})"});
    // Records the saving flag at each notification, to show it going up and down exactly once.
    std::vector<bool> guardando;
    QObject::connect(&provider, &SessionNotifier::changed,
                     [&] { guardando.push_back(provider.saving()); });
    const NewClient nuevo = esperar(provider.create("c@c.ec", "Nuevo", "", "general", ""));
    EXPECT_EQ(nuevo.client.id, QStringLiteral("c"));
    // The server's list still holds only a and b, so c can only have come from the creation answer
    // and not from a reload.
    EXPECT_EQ(ids(provider.clients()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(guardando, (std::vector<bool>{true, false}));

    e.server.on("POST", kNegocios,
                Respuesta{.status = 422, .body = R"({"message":"El slug ya existe."})"});
    // Creation returns the new client, so a refusal comes out as a failure of the task, which
    // falloDe extracts. update() returns the error as an optional instead.
    EXPECT_EQ(falloDe(provider.create("", "Otro", "", "general", "a")).message(),
              QStringLiteral("El slug ya existe."));
    EXPECT_FALSE(provider.saving());
    EXPECT_EQ(provider.total(), 3);

    // A copy is edited, so the held list changes only if the update puts the answer in it.
    Client cambiado = provider.clients()[1];
    cambiado.name = QStringLiteral("Beta");
    e.server.on("PATCH", "/api/admin/tenants/b",
                Respuesta{.body = R"({"data":{"id":"b","name":"Beta"}})"});
    EXPECT_EQ(esperar(provider.update(cambiado)), std::nullopt);
    // The answer replaces the entry at its old position, matched by id.
    EXPECT_EQ(provider.clients()[1].name, QStringLiteral("Beta"));

    const std::vector<Client> antes = provider.clients();
    e.server.on("PATCH", "/api/admin/tenants/b",
                Respuesta{.status = 500, .body = R"({"message":"Se cayó."})"});
    cambiado.name = QStringLiteral("Gamma");
    EXPECT_EQ(esperar(provider.update(cambiado)), QStringLiteral("Se cayó."));
    // Compares the whole list with the copy: the rejected name "Gamma" must not appear anywhere.
    EXPECT_EQ(provider.clients(), antes);
    EXPECT_FALSE(provider.saving());
}

TEST_F(ClientProviderTest, AChangeReloadsQuietlyAndAFailedReloadStillCountsAsDone) {
    cargarCon({negocio("a")});
    e.server.on("PUT", "/api/admin/tenants/a/plan", Respuesta{.body = "{}"});
    e.server.on("GET", kNegocios,
                Respuesta{.body = listaDe({negocio("a", {{"planStatus", "suspendido"}})})});
    std::vector<LoadState> estados;
    QObject::connect(&provider, &SessionNotifier::changed,
                     [&] { estados.push_back(provider.state()); });
    EXPECT_EQ(esperar(provider.cambiarPlan("a", "suspendido")), std::nullopt);
    // The PUT answered with an empty object, so the new plan status can only come from the
    // reloaded list.
    EXPECT_EQ(provider.clients()[0].planStatus, QStringLiteral("suspendido"));
    // A single notification with the state ready: the list does not pass through loading.
    EXPECT_EQ(estados, (std::vector<LoadState>{LoadState::ready})) << "sin girar";

    e.server.on("GET", kNegocios,
                Respuesta{.status = 500, .body = R"({"message":"La lista no cargó."})"});
    // The plan change went through, so no error is returned; the failed reload shows in state()
    // and error().
    EXPECT_EQ(esperar(provider.cambiarPlan("a", "activo")), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("La lista no cargó."));
    EXPECT_EQ(provider.total(), 1) << "la lista de antes se queda";

    // An error body that is not JSON holds no message to take, yet the caller must still get text
    // to show.
    e.server.on("PUT", "/api/admin/tenants/a/canales/web",
                Respuesta{.status = 500, .body = "no es json"});
    const std::optional<QString> error = esperar(provider.desbloquearCanal("a", "web", true));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(ClientProviderTest, TheMostRecentlyStartedLoadWins) {
    // Answers are handed out in the order the requests arrive: the first is held for 400 ms and
    // the second goes out at once.
    e.server.enCola("GET", kNegocios,
                    {Respuesta{.body = listaDe({negocio("viejo")}), .delay = 400ms},
                     Respuesta{.body = listaDe({negocio("nuevo")})}});
    QCoro::Task<void> primera = provider.load();
    // Makes sure the first request has taken the slow answer before the second is sent; otherwise
    // the two could swap.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(provider.load(false));
    // Awaited last, so the old answer has arrived and been discarded before the list is checked.
    esperar(std::move(primera));
    EXPECT_EQ(ids(provider.clients()), (QStringList{"nuevo"}));
    EXPECT_EQ(provider.state(), LoadState::ready);
}

// The pair holds the error first and the password second; in both outcomes exactly one of them is
// set.
TEST_F(ClientProviderTest, APasswordResetGivesTheNewPasswordOrTheError) {
    e.server.on("POST", "/api/admin/tenants/a/contrasena",
                Respuesta{.body = R"({"data":{"email":"a@a.ec","password":"Nueva-9"}})"});
    const auto bien = esperar(provider.restablecerContrasena("a", "u1"));
    EXPECT_EQ(bien.first, std::nullopt);
    EXPECT_EQ(bien.second, QStringLiteral("Nueva-9"));
    e.server.on("POST", "/api/admin/tenants/a/contrasena",
                Respuesta{.status = 404, .body = R"({"message":"No es propietario."})"});
    const auto mal = esperar(provider.restablecerContrasena("a", "u1"));
    EXPECT_EQ(mal.first, QStringLiteral("No es propietario."));
    EXPECT_EQ(mal.second, std::nullopt);
}

TEST_F(ClientProviderTest, ADisposedHolderNeitherLoadsNorNotifies) {
    int avisos = 0;
    QObject::connect(&provider, &SessionNotifier::changed, [&] { ++avisos; });
    // Disposed before its first load, so the holder must send no request and stay silent even
    // while the load is awaited.
    provider.dispose();
    esperar(provider.load());
    EXPECT_EQ(avisos, 0);
    EXPECT_TRUE(e.server.peticiones().empty());
}

}  // namespace
