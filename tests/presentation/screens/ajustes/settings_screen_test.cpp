// The settings screen over a signed-in session holder: its sections by role, the index by
// width, the banner to the own account screen, the download link and the erasure page.
#include "presentation/screens/ajustes/settings_screen.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "data/datasources/privacidad_remote_datasource.h"
#include "presentation/providers/privacidad_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/borrado/privacidad_screen.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/pila_de_paginas.h"

#include "con_sesion.h"
#include "lanzador_de_prueba.h"
#include "widgets.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <iostream>

namespace {

// Builds a user with nothing set but the role and the perfil. It comes back as an optional so that
// a row of the table can hold it beside std::nullopt, the case of nobody signed in. The perfil is
// "general" unless given, so con("owner") and con("admin", "medicina") differ in both values.
std::optional<AdminUser> con(const char* rol, const char* perfil = "general") {
    AdminUser u;
    u.role = QString::fromLatin1(rol);
    u.perfil = QString::fromLatin1(perfil);
    return u;
}

// Keeps the titles in the order of the parts, so one comparison of lists checks which sections
// there are and also their order.
QStringList titulos(const std::vector<ParteDeAjustes>& partes) {
    QStringList t;
    for (const ParteDeAjustes& p : partes) {
        t << p.titulo;
    }
    return t;
}

// A role outside the known ones falls back to the agent's sections, but the supervisor and the
// superadmin do not: they get the app section alone, as a doctor does. "Datos personales" is what
// an owner has over an agent.
TEST(PartesDeAjustes, TheSectionsOfEachRole) {
    const QString bot = QStringLiteral("El bot");
    const QString chats = QStringLiteral("Chats");
    const QString llamadas = QStringLiteral("Llamadas de WhatsApp");
    const QString datos = QStringLiteral("Datos personales");
    const QString app = QStringLiteral("La app y la conexión");
    struct Caso {
        const char* nombre;
        std::optional<AdminUser> usuario;
        QStringList esperadas;
    };
    const Caso casos[] = {
        {"agent", con("agent"), {bot, chats, llamadas, app}},
        {"an unknown role is an agent", con("recepcion"), {bot, chats, llamadas, app}},
        {"owner", con("owner"), {bot, chats, llamadas, datos, app}},
        {"admin of a practice", con("admin", "medicina"), {bot, chats, llamadas, datos, app}},
        {"doctor", con("medico", "medicina"), {app}},
        {"superadmin", con("superadmin"), {app}},
        {"supervisor", con("supervisor"), {app}},
        {"nobody signed in", std::nullopt, {app}},
    };
    for (const Caso& c : casos) {
        // All rows share one EXPECT line, so the trace is what tells which role failed.
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(titulos(partesDeAjustes(c.usuario)), c.esperadas);
    }
    // By the owner row above, the front part is "El bot" and the back one is "La app y la
    // conexión". Their views are compared in order too.
    const std::vector<ParteDeAjustes> dueno = partesDeAjustes(con("owner"));
    EXPECT_EQ(dueno.front().vistas,
              (QStringList{QStringLiteral("PausaDelBot"), QStringLiteral("BotSettingsSection")}));
    EXPECT_EQ(dueno.back().vistas,
              (QStringList{QStringLiteral("_AppDelMovil"), QStringLiteral("AppUpdateCard"),
                           QStringLiteral("_Conexion")}));
}

// The order of the fields matters: privacidad is built on fuente, and pantalla comes last because
// it is handed the router, the provider and the launcher declared before it.
class SettingsScreenTest : public ConSesion<MemorySecureStorage> {
protected:
    SettingsScreenTest() { AppTheme::light().apply(*qApp); }

    // The screen goes first, while the session holder and the server of the base fixture that it
    // was built on are still up.
    void TearDown() override {
        pantalla.reset();
        ConSesion::TearDown();
    }

    // Signs in with the given role and builds a new screen over that session. The old screen is
    // dropped before the login, so it never sees the change of user.
    void abrir(const char* rol, QSize tamano = QSize(1280, 720)) {
        pantalla.reset();
        const QString email = correo();
        aceptarLogin(email, "u1", rol);
        // A failed ASSERT leaves abrir but not the test that called it; pantalla is then still
        // null from the reset above.
        ASSERT_TRUE(entrar(email));
        // The provider goes in as a function that returns a reference to the fixture's own one, so
        // a test can watch on privacidad what the erasure page loads.
        pantalla = std::make_unique<SettingsScreen>(
            auth, *router, [this]() -> PrivacidadProvider& { return privacidad; }, &lanzador);
        showWidget(pantalla.get(), tamano);
    }

    QWidget* clave(const QString& nombre) const { return findByName(pantalla.get(), nombre); }
    // The entry of the index on screen now (replaced ones wait hidden for their deletion).
    QPushButton* entrada(const char* titulo) const {
        for (auto* b : pantalla->findChildren<QPushButton*>(QStringLiteral("ajustes-indice:") +
                                                            QString::fromUtf8(titulo))) {
            // isVisibleTo looks at the button's state up to the screen and not at whether the
            // window itself is on show, which is enough to pass over the hidden, replaced entries.
            if (b->isVisibleTo(pantalla.get())) {
                return b;
            }
        }
        return nullptr;
    }
    // False both for a widget that does not exist and for one that is hidden. A test that needs to
    // tell them apart asks clave directly, as the doctor's test does.
    bool visible(const QString& nombre) const {
        QWidget* w = clave(nombre);
        return w && w->isVisible();
    }
    QString snack() const {
        AppSnackBar* bar = AppSnackHost::of(pantalla.get())->current();
        return bar ? bar->message() : QString();
    }
    void captura(const char* nombre) {
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        // The folder macro must expand to a string literal, since it is joined to "/" at compile
        // time.
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
        EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }

    std::unique_ptr<AppRouter> router = createRouter(auth);
    PrivacidadRemoteDataSource fuente{e.api, e.reloj};
    PrivacidadProvider privacidad{fuente};
    LanzadorDePrueba lanzador;
    std::unique_ptr<SettingsScreen> pantalla;
};

TEST_F(SettingsScreenTest, TheIndexStandsFromAThousandPixelsWithTheFirstSectionChosen) {
    // 999 is the last width without the index and 1000 the first with it. The sections themselves
    // are there at both.
    abrir("owner", QSize(999, 720));
    EXPECT_FALSE(visible(QStringLiteral("ajustes-indice")));
    EXPECT_TRUE(visible(QStringLiteral("ajustes-parte:Datos personales")));

    pantalla->resize(1000, 720);
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("ajustes-indice")); }));
    QPushButton* primera = entrada("El bot");
    ASSERT_TRUE(primera);
    EXPECT_TRUE(primera->property("elegido").toBool()) << "nothing tapped: the first section";
    EXPECT_FALSE(entrada("Chats")->property("elegido").toBool());
    // Pins the space above the first entry: its top edge, converted to the coordinates of the
    // index, lies 112 pixels down.
    EXPECT_EQ(primera->mapTo(clave(QStringLiteral("ajustes-indice")), QPoint(0, 0)).y(), 112);
    captura("ajustes-1000x720.png");

    // Low enough for the column to scroll.
    pantalla->resize(1000, 400);
    entrada("La app y la conexión")->click();
    EXPECT_EQ(pantalla->elegida(), QStringLiteral("La app y la conexión"));
    EXPECT_TRUE(entrada("La app y la conexión")->property("elegido").toBool());
    EXPECT_FALSE(entrada("El bot")->property("elegido").toBool());
    auto* columna = findByName<QScrollArea>(pantalla.get(), QStringLiteral("ajustes-columna"));
    // The scroll is awaited, and any value above 0 will do: the test asks that the column left its
    // top, not where it stopped.
    ASSERT_TRUE(waitFor([&] { return columna->verticalScrollBar()->value() > 0; }))
        << "the column scrolls to the heading";
}

TEST_F(SettingsScreenTest, ADoctorSeesOnlyTheAppAndTheConnectionAndNoIndex) {
    abrir("medico", QSize(1280, 720));
    EXPECT_FALSE(visible(QStringLiteral("ajustes-indice")));
    EXPECT_TRUE(visible(QStringLiteral("ajustes-parte:La app y la conexión")));
    // These sections must not be built at all for a doctor. A hidden one would still be found by
    // its name and fail here.
    for (const char* otra : {"El bot", "Chats", "Llamadas de WhatsApp", "Datos personales"}) {
        EXPECT_FALSE(clave(QStringLiteral("ajustes-parte:") + QString::fromUtf8(otra))) << otra;
    }
    EXPECT_EQ(findByName<QLabel>(pantalla.get(), QStringLiteral("ajustes-servidor"))->text(),
              AppConfig::apiBaseUrl());
}

TEST_F(SettingsScreenTest, TheBannerOpensTheOwnAccountScreen) {
    abrir("agent");
    QWidget* banda = clave(QStringLiteral("ajustes-ir-a-mi-perfil"));
    ASSERT_TRUE(banda);
    // The banner is looked up as a plain QWidget, which has no click(), so a real press and
    // release is sent to its middle.
    QTest::mouseClick(banda, Qt::LeftButton, {}, banda->rect().center());
    EXPECT_EQ(router->ubicacion(), QStringLiteral("/perfil"));
}

TEST_F(SettingsScreenTest, AFailedDownloadQuotesTheWholeLink) {
    abrir("agent");
    const QString enlace = AppConfig::apiBaseUrl() + QStringLiteral("/descargas/velarix.apk");
    auto* descargar =
        findByName<QPushButton>(pantalla.get(), QStringLiteral("ajustes-descargar-android"));
    ASSERT_TRUE(descargar);
    descargar->click();
    EXPECT_EQ(snack(), QStringLiteral("No se pudo abrir la descarga. Copia esta dirección en el "
                                      "navegador: ") +
                           enlace);
    EXPECT_TRUE(lanzador.abiertos.empty()) << "no browser: nothing is handed over";

    // With the two schemes given a program, the same button now hands the link over. Until here
    // the list was empty, which is how the launcher plays a machine without a browser.
    lanzador.conPrograma = {QStringLiteral("https"), QStringLiteral("http")};
    descargar->click();
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_EQ(lanzador.abiertos.front(), enlace);
}

TEST_F(SettingsScreenTest, TheErasureOpensAsAPageOverTheSettings) {
    // The answer has to be in place before the page opens, since the page asks for the list and
    // the test waits for the ready state further down.
    e.server.on("GET", "/api/admin/privacidad/borrados", Respuesta{.body = "[]"});
    abrir("owner");
    captura("ajustes-1280x720.png");
    findByName<QPushButton>(pantalla.get(), QStringLiteral("ajustes-borrar-datos"))->click();
    ASSERT_TRUE(qobject_cast<PrivacidadScreen*>(pantalla->pila()->arriba()));
    EXPECT_EQ(findByName<QLabel>(pantalla.get(), QStringLiteral("pagina-titulo"))->text(),
              QStringLiteral("Borrar datos de una persona"));
    // Waits for the list to load before going back, so the page is closed with its request
    // finished.
    ASSERT_TRUE(waitFor([&] { return privacidad.loadState() == LoadState::ready; }));
    findByName<QPushButton>(pantalla.get(), QStringLiteral("pagina-volver"))->click();
    // Depth 0 means that the erasure page was the one page on the stack and that the settings are
    // uncovered again.
    EXPECT_EQ(pantalla->pila()->profundidad(), 0);
}

}  // namespace
