// The button menu's card against the loopback server: counts and limits, rows, roles, the
// switch with the greeting, deleting and a failed load.
#include "presentation/screens/settings/menu_section.h"

#include "presentation/screens/settings/menu_screen.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/texto_recortado.h"

#include "pantallas_del_menu.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// A main option "m<i>" (hidden when `activa` is false) and sub-options "m<i>-s<j>".
Json opcion(const std::string& id, bool activa = true,
            std::optional<std::string> padre = std::nullopt) {
    // parentId is added only for a sub-option, so main options reach the card without that key.
    Json o = {{"id", id},
              {"label", "Botón " + id},
              {"reply", "Respuesta de " + id},
              {"isActive", activa}};
    if (padre) {
        o["parentId"] = *padre;
    }
    return o;
}

std::string menuDe(const Json& opciones, const std::string& saludo = "Hola, ¿qué buscas?") {
    // The menu is served as enabled whatever the arguments, so the first click on the switch sends
    // false.
    return Json{{"data",
                 {{"welcomeMessage", saludo}, {"menuEnabled", true}, {"options", opciones}}}}
        .dump();
}

// `activas` active main options, then `ocultas` hidden ones, then `hijas` sub-options of m0.
Json opcionesDe(int activas, int ocultas = 0, int hijas = 0) {
    // An explicit array, because a Json left without elements would be written as null and not as
    // []. Ids run on from the active options to the hidden ones: opcionesDe(7, 3) gives m0 to m6
    // active and m7 to m9 hidden. Sub-options hang from m0, so they need at least one main option.
    Json lista = Json::array();
    for (int i = 0; i < activas + ocultas; ++i) {
        lista.push_back(opcion("m" + std::to_string(i), i < activas));
    }
    for (int j = 0; j < hijas; ++j) {
        lista.push_back(opcion("m0-s" + std::to_string(j), true, "m0"));
    }
    return lista;
}

class MenuSectionTest : public ConPantallaDelMenu {
protected:
    void servir(const std::string& menu) {
        // Sets the answer for the reads that follow, so it goes before abrir() or before the
        // reload that should see it.
        e.server.on("GET", "/api/admin/menu", Respuesta{.body = menu});
    }

    // Showing the card is enough to start the first load; most tests call just this and then
    // listo().
    MenuSection* abrir(QSize tamano = QSize(1100, 900)) {
        auto* tarjeta = new MenuSection(servicios());
        mostrar(tarjeta, tamano);
        return tarjeta;
    }

    bool listo() {
        // Both conditions are needed: the state can already be ready while a save is still in
        // progress.
        return waitFor([&] { return provider.state() == LoadState::ready && !provider.busy(); });
    }

    QWidget* fila(const char* id) {
        // The row is searched for at each call, so the tests hold no pointer to a row across a
        // reload that may rebuild it.
        return findByName(ventana.get(), QStringLiteral("opcion:") + QString::fromLatin1(id));
    }
    QToolButton* boton(const char* id, const char* clave) {
        QWidget* f = fila(id);
        // Gives null when the row or its button is missing, so a check on the result can tell a
        // missing button from a disabled one.
        return f ? findByName<QToolButton>(f, QString::fromLatin1(clave)) : nullptr;
    }
    QPushButton* anadirEn(const char* id) {
        QWidget* rama = findByName(ventana.get(), QStringLiteral("rama:") + QString::fromLatin1(id));
        // The button belongs to the branch around a main option and not to its row, hence the
        // other name prefix.
        return rama ? findByName<QPushButton>(rama, QStringLiteral("rama-anadir")) : nullptr;
    }
    bool visible(const char* clave) {
        QWidget* w = findByName(ventana.get(), QString::fromLatin1(clave));
        // A missing widget counts as not visible. isVisible also needs the window itself to be
        // shown, which abrir() takes care of.
        return w && w->isVisible();
    }
};

// The limit of ten counts main options, hidden ones included: 7 active and 3 hidden make "10 de
// 10" and disable the add button. Sub-options stay out of the count but do have rows, so 3 main
// options with 5 sub-options read "3 de 10" over 8 rows.
TEST_F(MenuSectionTest, CountsLimitsAndTheWhatsAppNoteFollowTheMenu) {
    // The WhatsApp note depends on active main options alone: four bring it up, while three do
    // not, even with four hidden ones or five sub-options beside them. The last row has a
    // sub-option whose parent does not exist: it is neither counted nor drawn, yet the empty
    // message stays away because the list does hold something.
    const struct {
        const char* caso;
        Json opciones;
        const char* cuenta;
        bool anadir;
        bool nota;
        bool vacio;
        int filas;
    } casos[] = {
        {"diez con ocultas", opcionesDe(7, 3), "Opciones (10 de 10)", false, true, false, 10},
        {"nueve", opcionesDe(9), "Opciones (9 de 10)", true, true, false, 9},
        {"cuatro activas", opcionesDe(4), "Opciones (4 de 10)", true, true, false, 4},
        {"tres activas y ocultas", opcionesDe(3, 4), "Opciones (7 de 10)", true, false, false, 7},
        {"tres activas y subopciones", opcionesDe(3, 0, 5), "Opciones (3 de 10)", true, false,
         false, 8},
        {"ninguna", Json::array(), "Opciones (0 de 10)", true, false, true, 0},
        {"solo subopciones", Json::array({opcion("s1", true, "nadie")}), "Opciones (0 de 10)",
         true, false, false, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servir(menuDe(c.opciones));
        // The provider is shared by the rows of the table, so after the first one it is already
        // ready with the previous menu. Loading before the card opens makes sure that this row's
        // menu is the one checked.
        esperar(provider.load());
        abrir();
        ASSERT_TRUE(listo());
        // The condition is never true, so events are pumped for the whole time limit and the card
        // can finish its layout.
        bombearHasta([] { return false; }, 20);
        EXPECT_EQ(requerido<QLabel>(ventana.get(), "menu-cuenta")->text(),
                  QString::fromUtf8(c.cuenta));
        EXPECT_EQ(requerido<QPushButton>(ventana.get(), "menu-anadir")->isEnabled(), c.anadir);
        EXPECT_EQ(visible("menu-nota-whatsapp"), c.nota);
        EXPECT_EQ(visible("menu-vacio"), c.vacio);
        QWidget* arbol = requerido<QWidget>(ventana.get(), "menu-arbol");
        int filas = 0;
        for (QWidget* w : arbol->findChildren<QWidget*>()) {
            // The prefix test adds 0 or 1, so main options and sub-options are counted alike at
            // any depth of the tree.
            filas += w->objectName().startsWith(u"opcion:");
        }
        EXPECT_EQ(filas, c.filas);
    }
}

// The limit of ten applies to each parent separately: m0 is full with ten sub-options, while m1
// has one and can still take more.
TEST_F(MenuSectionTest, SubOptionButtonsCountUpToTheLimit) {
    Json opciones = opcionesDe(2, 0, 10);
    opciones.push_back(opcion("m1-s0", true, "m1"));
    servir(menuDe(opciones));
    abrir();
    ASSERT_TRUE(listo());
    QPushButton* llena = anadirEn("m0");
    ASSERT_NE(llena, nullptr);
    EXPECT_EQ(llena->text(), QStringLiteral("Añadir otra subopción (10 de 10)"));
    EXPECT_FALSE(llena->isEnabled());
    EXPECT_EQ(anadirEn("m1")->text(), QStringLiteral("Añadir otra subopción (1 de 10)"));
    EXPECT_TRUE(anadirEn("m1")->isEnabled());
}

// The menu is m0 and m1 active and m2 hidden, with two sub-options under m0 and a hidden one under
// m1. That gives a first, a middle, a last and an only item to check.
TEST_F(MenuSectionTest, RowsShowHiddenOptionsAndTheEndsOfEachList) {
    Json opciones = opcionesDe(2, 1, 2);
    opciones.push_back(opcion("m1-s0", false, "m1"));
    servir(menuDe(opciones));
    e.server.on("PUT", "/api/admin/menu/order", Respuesta{.body = "{}"});
    abrir();
    ASSERT_TRUE(listo());

    // The hidden main option: its label says so and the row is at half opacity; a hidden
    // sub-option has its own look, not its parent's.
    auto* oculta = requerido<TextoRecortado>(fila("m2"), "fila-etiqueta");
    EXPECT_EQ(oculta->texto(), QStringLiteral("Botón m2 (oculta)"));
    auto* medio = qobject_cast<QGraphicsOpacityEffect*>(fila("m2")->graphicsEffect());
    ASSERT_NE(medio, nullptr);
    EXPECT_DOUBLE_EQ(medio->opacity(), 0.5);
    EXPECT_EQ(fila("m0")->graphicsEffect(), nullptr);
    EXPECT_EQ(requerido<TextoRecortado>(fila("m0-s0"), "fila-respuesta")->texto(),
              QStringLiteral("Respuesta de m0-s0"));

    // The ends are those of the sibling list, not of the whole menu. m2 cannot go down although
    // sub-options follow it in the answer, and m1-s0 has no siblings, so neither arrow works.
    // Hidden options keep their place: m1 can still move below the hidden m2.
    const struct {
        const char* id;
        bool subir;
        bool bajar;
    } extremos[] = {{"m0", false, true}, {"m1", true, true},     {"m2", true, false},
                    {"m0-s0", false, true}, {"m0-s1", true, false}, {"m1-s0", false, false}};
    for (const auto& x : extremos) {
        SCOPED_TRACE(x.id);
        EXPECT_EQ(boton(x.id, "fila-subir")->isEnabled(), x.subir);
        EXPECT_EQ(boton(x.id, "fila-bajar")->isEnabled(), x.bajar);
        EXPECT_TRUE(boton(x.id, "fila-editar")->isEnabled());
        EXPECT_TRUE(boton(x.id, "fila-eliminar")->isEnabled());
    }

    // Moves reorder only the siblings.
    QTest::mouseClick(boton("m0-s0", "fila-bajar"), Qt::LeftButton);
    // back() is whichever request came last, so the body is read as soon as the PUT is counted.
    ASSERT_TRUE(waitFor([&] { return pedidas("PUT", "/api/admin/menu/order") == 1; }));
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body),
              Json::parse(R"({"ids":["m0-s1","m0-s0"]})"));
    // The first move has to be finished before the next click, or the provider could still be busy
    // with it.
    ASSERT_TRUE(listo());
    QTest::mouseClick(boton("m2", "fila-subir"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pedidas("PUT", "/api/admin/menu/order") == 2; }));
    // The request carries the complete new order of the siblings, hidden ones included: m0, m1, m2
    // with m2 moved up becomes m0, m2, m1.
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body),
              Json::parse(R"({"ids":["m0","m2","m1"]})"));
}

TEST_F(MenuSectionTest, AnAgentReadsTheMenuAndMayStillSwitchIt) {
    // The role is set before the card is opened, so the card is built for an agent from the start.
    entrarComo("agent");
    servir(menuDe(opcionesDe(2, 0, 1)));
    e.server.on("PUT", "/api/admin/menu", Respuesta{.body = "{}"});
    abrir();
    ASSERT_TRUE(listo());
    auto* saludo = requerido<QPlainTextEdit>(ventana.get(), "menu-saludo");
    EXPECT_TRUE(saludo->isReadOnly());
    EXPECT_EQ(saludo->toPlainText(), QStringLiteral("Hola, ¿qué buscas?"));
    // The two kinds of limit differ: the buttons that save the greeting or add options are not
    // there at all, while those of the rows remain but are disabled.
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("menu-guardar-saludo")), nullptr);
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("menu-anadir")), nullptr);
    EXPECT_EQ(anadirEn("m0"), nullptr);
    for (const char* id : {"m0", "m1", "m0-s0"}) {
        for (const char* clave : {"fila-subir", "fila-bajar", "fila-editar", "fila-eliminar"}) {
            EXPECT_FALSE(boton(id, clave)->isEnabled()) << id << ' ' << clave;
        }
    }
    auto* interruptor = requerido<AppSwitch>(ventana.get(), "menu-activo");
    ASSERT_TRUE(interruptor->isEnabled());
    QTest::mouseClick(interruptor, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pedidas("PUT", "/api/admin/menu") == 1; }));
    // The switch has no request of its own: it sends the greeting along with the flag, and for an
    // agent that is the greeting as loaded.
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body),
              Json::parse(R"({"welcomeMessage":"Hola, ¿qué buscas?","menuEnabled":false})"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Menú guardado"); }));
}

TEST_F(MenuSectionTest, TheSwitchSendsTheGreetingAsTypedAndAReloadKeepsIt) {
    servir(menuDe(opcionesDe(1)));
    e.server.on("PUT", "/api/admin/menu", Respuesta{.body = "{}"});
    abrir();
    ASSERT_TRUE(listo());
    auto* saludo = requerido<QPlainTextEdit>(ventana.get(), "menu-saludo");
    // With the text selected, the first key replaces the old greeting and the rest is appended.
    saludo->selectAll();
    QTest::keyClicks(saludo, QStringLiteral("Buenas, elige una"));
    QTest::mouseClick(requerido<AppSwitch>(ventana.get(), "menu-activo"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pedidas("PUT", "/api/admin/menu") == 1; }));
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body),
              Json::parse(R"({"welcomeMessage":"Buenas, elige una","menuEnabled":false})"));
    // The reload after the save brings the old greeting back from the server; what is typed
    // stays.
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", "/api/admin/menu") == 2 && !provider.busy(); }));
    EXPECT_EQ(saludo->toPlainText(), QStringLiteral("Buenas, elige una"));

    // "Guardar saludo" sends the switch's value; a refusal is said in the error style.
    e.server.on("PUT", "/api/admin/menu",
                Respuesta{.status = 422, .body = R"({"message":"El saludo es muy largo"})"});
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "menu-guardar-saludo"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("El saludo es muy largo"); }));
    EXPECT_TRUE(snackDeError());
    // The flag is true again although the switch was turned off above. The reload brought back the
    // served menu, which is enabled, and the switch follows the server where the typed greeting
    // does not.
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body)["menuEnabled"], Json(true));
}

// Refusing the question sends nothing. Accepting it sends one DELETE, and when the server turns
// that down the row stays in place.
TEST_F(MenuSectionTest, DeletingAsksWithTheTextOfEachLevel) {
    servir(menuDe(opcionesDe(1, 0, 1)));
    abrir();
    ASSERT_TRUE(listo());
    const struct {
        const char* id;
        const char* texto;
    } casos[] = {
        {"m0", "Se quitará \"Botón m0\" del menú, y con ella todas sus subopciones."},
        {"m0-s0", "Se quitará \"Botón m0-s0\" del submenú."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        QTest::mouseClick(boton(c.id, "fila-eliminar"), Qt::LeftButton);
        AppSheet* pregunta = hoja("menu-eliminar");
        ASSERT_NE(pregunta, nullptr);
        // The texts of all the labels are gathered, so the check does not depend on which label
        // holds the title and which the question.
        QStringList textos;
        for (QLabel* l : pregunta->findChildren<QLabel*>()) {
            textos << l->text();
        }
        EXPECT_TRUE(textos.contains(QStringLiteral("Eliminar opción")));
        EXPECT_TRUE(textos.contains(QString::fromUtf8(c.texto))) << textos.join('|').toStdString();
        QTest::mouseClick(requerido<QPushButton>(pregunta, "menu-eliminar-no"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !pregunta || !pregunta->isVisible(); }));
    }
    EXPECT_EQ(pedidas("DELETE", "/api/admin/menu/options/m0"), 0u);

    // The refusal is registered only now, after the count above has shown that answering no to
    // both questions did not delete the main option.
    e.server.on("DELETE", "/api/admin/menu/options/m0",
                Respuesta{.status = 409, .body = R"({"message":"No se pudo borrar"})"});
    QTest::mouseClick(boton("m0", "fila-eliminar"), Qt::LeftButton);
    AppSheet* pregunta = hoja("menu-eliminar");
    ASSERT_NE(pregunta, nullptr);
    QTest::mouseClick(requerido<QPushButton>(pregunta, "menu-eliminar-si"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("No se pudo borrar"); }));
    EXPECT_TRUE(snackDeError());
    EXPECT_EQ(pedidas("DELETE", "/api/admin/menu/options/m0"), 1u);
    EXPECT_NE(fila("m0"), nullptr);
}

// What the card says depends on how the editor was opened and whether a save closed it: nothing of
// its own after "Cerrar", "Opción añadida" for a new option, and "Opción guardada" for an existing
// one.
TEST_F(MenuSectionTest, TheCardSaysWhenTheEditorClosedAfterASave) {
    servir(menuDe(opcionesDe(1)));
    e.server.on("POST", "/api/admin/menu/options",
                Respuesta{.body = R"({"data":{"id":"n1","label":"Envíos","reply":"Sí"}})"});
    e.server.on("PUT", "/api/admin/menu/options/n1", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/menu/options/m0", Respuesta{.body = "{}"});
    abrir();
    ASSERT_TRUE(listo());
    const auto editor = [&] { return hoja("opcion-editor"); };
    const auto guardar = [&](AppSheet* h) {
        QTest::mouseClick(requerido<QPushButton>(h, "opcion-guardar"), Qt::LeftButton);
    };

    // A new option: the first save creates it and the editor stays on it; "Cerrar" then says
    // nothing on the card.
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "menu-anadir"), Qt::LeftButton);
    // A QPointer, so it turns null when the editor is destroyed; the waits and checks on h below
    // read that.
    QPointer<AppSheet> h = editor();
    ASSERT_NE(h, nullptr);
    escribirEn(requerido<QLineEdit>(h, "opcion-texto"), QStringLiteral("Envios"));
    requerido<QPlainTextEdit>(h, "opcion-respuesta")->setPlainText(QStringLiteral("Sí"));
    guardar(h);
    ASSERT_TRUE(waitFor([&] {
        return snack() == QStringLiteral("Opción creada. Ya puedes añadirle material aquí abajo.");
    }));
    QTest::mouseClick(requerido<QPushButton>(h, "opcion-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !h; }));
    // Gives the card time to put up a message of its own. Without the pause, the check would pass
    // before a wrong one could appear.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(snack(), QStringLiteral("Opción creada. Ya puedes añadirle material aquí abajo."));

    // Created, then saved again: the editor closes and the card says the option was added.
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "menu-anadir"), Qt::LeftButton);
    h = editor();
    ASSERT_NE(h, nullptr);
    escribirEn(requerido<QLineEdit>(h, "opcion-texto"), QStringLiteral("Envios"));
    requerido<QPlainTextEdit>(h, "opcion-respuesta")->setPlainText(QStringLiteral("Sí"));
    guardar(h);
    // The message from the first creation has the same text and could still be showing, so the
    // second POST is counted first and the message is looked at after that.
    ASSERT_TRUE(waitFor([&] { return pedidas("POST", "/api/admin/menu/options") == 2; }));
    ASSERT_TRUE(waitFor([&] { return !provider.busy() && snack().startsWith(u"Opción creada"); }));
    guardar(h);
    // The save that closed the editor was a PUT, yet the card speaks of an added option because it
    // was opened from the add button.
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Opción añadida"); }));
    EXPECT_FALSE(h);
    EXPECT_EQ(pedidas("PUT", "/api/admin/menu/options/n1"), 1u);

    // An existing option saved: "Opción guardada".
    ASSERT_TRUE(listo());
    QTest::mouseClick(boton("m0", "fila-editar"), Qt::LeftButton);
    h = editor();
    ASSERT_NE(h, nullptr);
    // Nothing was edited, and the save still goes out and closes the editor as a normal change.
    guardar(h);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Opción guardada"); }));
}

// A load that fails with 500 puts the error in place of the card's content, with the message the
// server gave. Trying again after the server recovers brings the menu back and removes the error.
TEST_F(MenuSectionTest, AFailedLoadOffersToTryAgain) {
    e.server.on("GET", "/api/admin/menu",
                Respuesta{.status = 500, .body = R"({"message":"Menú caído"})"});
    abrir();
    auto* error = esperarVisible<ErrorState>(ventana.get(), "menu-error");
    ASSERT_NE(error, nullptr);
    QStringList textos;
    for (QLabel* l : error->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("Menú caído")));
    EXPECT_FALSE(visible("menu-activo"));
    captura(ventana.get(), "menu-error.png");
    // The good answer must be in place before the click, because the retry asks the server again
    // at once.
    servir(menuDe(opcionesDe(1)));
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(listo());
    // The provider can be ready a moment before the card has drawn its rows, so the widgets are
    // waited for separately.
    EXPECT_TRUE(waitFor([&] { return visible("menu-activo") && fila("m0"); }));
    EXPECT_FALSE(visible("menu-error"));
}

}  // namespace
