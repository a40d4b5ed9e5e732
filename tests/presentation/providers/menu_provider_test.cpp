// The button-menu holder against the loopback server and the real store.
#include "presentation/providers/menu_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A menu answer with `principales` main options "m0", "m1", ... (the last one hidden) and
// `hijas` sub-options under "m0".
std::string menuCon(int principales, int hijas = 0) {
    // Starting from an explicit empty array matters: a default Json is null, and would still be
    // null with no option pushed.
    Json opciones = Json::array();
    for (int i = 0; i < principales; ++i) {
        // The last option fails i + 1 < principales, so menuCon(3) gives m0 and m1 active and m2
        // not, and in menuCon(1) the only option is hidden.
        opciones.push_back(
            {{"id", "m" + std::to_string(i)}, {"position", i}, {"isActive", i + 1 < principales}});
    }
    // Sub-options go in the same flat list as the main ones; only parentId tells the levels apart.
    for (int i = 0; i < hijas; ++i) {
        opciones.push_back({{"id", "s" + std::to_string(i)}, {"parentId", "m0"}});
    }
    return Json{{"data", {{"options", opciones}}}}.dump();
}

class MenuProviderTest : public ConUsuario {
protected:
    // Filtering by method and path leaves out the menu reads around each move, so a test can
    // compare the exact list of order writes.
    std::vector<std::string> ordenesEnviadas() {
        std::vector<std::string> cuerpos;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == "/api/admin/menu/order") {
                cuerpos.push_back(p.body);
            }
        }
        return cuerpos;
    }

    // The provider is built from the data source, so the source must be declared first; members
    // are built in this order and destroyed in reverse.
    MenuRemoteDataSource fuente{e.api};
    MenuProvider provider{fuente};
};

TEST_F(MenuProviderTest, MovingSendsTheSiblingsNewOrderAndNothingForAnIndexOutside) {
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = menuCon(3)});
    e.server.on("PUT", "/api/admin/menu/order", Respuesta{.body = "{}"});
    esperar(provider.load());
    // A copy held by the test, so every move below starts from m0, m1, m2 whatever the provider
    // reloads in between.
    const std::vector<MenuOption> principales = provider.menu().principales();
    // The target is the final index once the option is taken out: m0 leaves [m1, m2] and goes in
    // at 2, which gives m1, m2, m0.
    EXPECT_EQ(esperar(provider.mover(principales, 0, 2)), std::nullopt);
    // With three siblings the valid indexes are 0 to 2, and each pair breaks one end of that range
    // on one side. Only the first is spelled std::pair because the element type is deduced from
    // it.
    for (const auto& [desde, hasta] : {std::pair{0, -1}, {0, 3}, {-1, 1}, {3, 0}}) {
        EXPECT_EQ(esperar(provider.mover(principales, desde, hasta)), std::nullopt);
    }
    // Exactly one body: the four moves outside the range returned no error and sent no write
    // either.
    EXPECT_EQ(ordenesEnviadas(), std::vector<std::string>{R"({"ids":["m1","m2","m0"]})"});
}

TEST_F(MenuProviderTest, TheMenuAllowsAsManyOptionsPerLevelAsItsLimit) {
    // The limit is 10 per level, and the levels do not add up: 9 main options with 10 under m0 are
    // 19 in all, yet a main one still fits. Hidden options take a place too, since the tenth main
    // option here is inactive.
    const struct {
        int principales;
        int hijas;
        bool puedeAnadir;
        bool puedeAnadirEnM0;
    } casos[] = {{9, 0, true, true}, {10, 0, false, true}, {9, 10, true, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.principales) + " principales, " + std::to_string(c.hijas));
        e.server.on("GET", "/api/admin/menu", Respuesta{.body = menuCon(c.principales, c.hijas)});
        // The same provider loads every case, so each answer has to replace the menu of the case
        // before.
        esperar(provider.load());
        EXPECT_EQ(provider.puedeAnadir(), c.puedeAnadir);
        EXPECT_EQ(provider.puedeAnadirEn(QStringLiteral("m0")), c.puedeAnadirEnM0);
    }
}

TEST_F(MenuProviderTest, WritesReloadQuietlyAndTellTheirFailures) {
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = menuCon(2)});
    esperar(provider.load());

    // Refused: the server's text, not busy, the menu as it was.
    e.server.on("PUT", "/api/admin/menu",
                Respuesta{.status = 422, .body = R"({"message":"El saludo es muy largo."})"});
    EXPECT_EQ(esperar(provider.saveSettings(true, QStringLiteral("Hola"))),
              QStringLiteral("El saludo es muy largo."));
    EXPECT_FALSE(provider.busy());
    EXPECT_EQ(provider.options().size(), 2u);

    // Saved, then the reload fails: no text, and the load state tells it.
    e.server.on("PUT", "/api/admin/menu", Respuesta{.body = "{}"});
    // Only the reads after the first load fail, so the write succeeds and its reload is what
    // breaks.
    e.server.on("GET", "/api/admin/menu",
                Respuesta{.status = 500, .body = R"({"message":"Caído"})"});
    EXPECT_EQ(esperar(provider.saveSettings(true, QStringLiteral("Hola"))), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Caído"));
    // The failed reload leaves the two options of the first load in place.
    EXPECT_EQ(provider.options().size(), 2u);
}

TEST_F(MenuProviderTest, AnOptionCreatedOfflineShowsFromTheStoredCopy) {
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = menuCon(1)});
    // This load has to happen while the server is up, as it leaves the stored copy that the
    // offline reads below rely on.
    esperar(provider.load());
    e.server.bajar();
    const OpcionCreada creada = esperar(provider.createOption(
        {}, QStringLiteral("Precios"), std::nullopt, QStringLiteral("Desde $10.")));
    ASSERT_TRUE(creada.creada);
    EXPECT_FALSE(creada.error);
    ASSERT_EQ(provider.options().size(), 2u);
    // The option in the list carries the same id that createOption handed back, so the caller can
    // use that id before the server has seen it.
    EXPECT_EQ(provider.options().back().id, creada.creada->id);
    EXPECT_EQ(provider.state(), LoadState::ready);

    // Material: an option without any reads as empty; the upload fails and caches nothing.
    EXPECT_EQ(esperar(provider.cargarAdjuntos(creada.creada->id)), std::nullopt);
    EXPECT_TRUE(provider.adjuntosDe(creada.creada->id).empty());
    // Unlike creating an option, an upload is not kept for later: without a connection it answers
    // with the text for work that was not saved.
    EXPECT_EQ(esperar(provider.subirArchivo(QByteArrayLiteral("x"), QStringLiteral("image/png"),
                                            QStringLiteral("a.png"), creada.creada->id)),
              ApiException::sinConexionNoGuardado().message());
    EXPECT_TRUE(provider.adjuntosDe(creada.creada->id).empty());
    EXPECT_FALSE(provider.busy());
}

}  // namespace
