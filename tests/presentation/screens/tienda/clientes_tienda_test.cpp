// The shop's customers over the loopback server and the real store: the search on the clock,
// the rows, the card with its links and partner section, and the edit dialog.
#include "presentation/screens/tienda/clientes_tienda_screen.h"

#include "interfaces/url_launcher.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <atomic>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The list path takes both the GET that fills the list and the POST that adds a customer. The two
// longer paths embed the digits-only "numero" of kAnaJson, so a change to that number has to be
// made here as well.
constexpr const char* kRutaDeClientes = "/api/admin/tienda/clientes";
constexpr const char* kRutaDeAna = "/api/admin/tienda/clientes/593991234567";
constexpr const char* kSociaDeAna = "/api/admin/tienda/clientes/593991234567/socia";

// The links handed to the desktop.
class LanzadorDeClientes : public UrlLauncher {
public:
    // The prefix test lets both http and https through.
    bool puedeAbrir(const QUrl& url) const override { return url.scheme().startsWith(u"http"); }
    // Nothing is opened: the link is only recorded. The fully encoded form keeps the percent
    // escapes, so the tests can compare the link byte for byte.
    bool abrir(const QUrl& url) override {
        abiertos.push_back(url.toString(QUrl::FullyEncoded));
        return true;
    }
    std::vector<QString> abiertos;
};

// The base customer that the tests vary: one purchase of 12, not a partner and not asking to be
// one.
const char* const kAnaJson = R"({"numero":"593991234567","telefono":"+593 99 123 4567",
    "nombre":"Ana Torres","identificacion":"1712345675","correo":"ana@x.ec","compras":1,
    "gastado":12,"ticketPromedio":12,"ultimaCompra":"2025-03-05T10:00:00-05:00",
    "desde":"2025-03-01T09:00:00-05:00","socia":false,"quiereSerSocia":false,
    "sociaPalabra":"socia"})";

// The merge is shallow: each top-level key in `mas` replaces the one in the base. A null is stored
// as a null instead of removing the key, so {"nombre":null} gives a customer whose name is present
// but null.
Json clienteJson(const char* mas = "{}") {
    Json c = Json::parse(kAnaJson);
    c.update(Json::parse(mas));
    return c;
}

// Wraps the payload in the "data" envelope and leaves every other field of the answer at its
// default.
Respuesta datos(const Json& data) {
    return Respuesta{.body = Json{{"data", data}}.dump()};
}

class ClientesTiendaTest : public PantallaConSesion {
protected:
    // The base set-up comes first because the login, the window and the router build on what it
    // prepares. The list handler is in place before pantalla() creates the screen, whose first
    // load needs it.
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        router = std::make_unique<AppRouter>(auth);
        // Any query at all gets an empty list, so two rows mean an unfiltered read and none means
        // a search. The second customer has no "nombre", which makes the phone stand in as the
        // row's title.
        e.server.on("GET", kRutaDeClientes, [](const Peticion& p) {
            Json todos = Json::array({clienteJson(), Json::parse(R"({"numero":"593987000111",
                "telefono":"098 700 0111","compras":0,"gastado":0,"sociaPalabra":"socia"})")});
            return p.query.empty() ? datos(todos) : datos(Json::array());
        });
    }

    // The screen is a child of the window and was handed a raw pointer to the router, so the
    // window has to go before the router.
    void TearDown() override {
        ventana.reset();
        router.reset();
        PantallaConSesion::TearDown();
    }

    // The router and the launcher are passed as plain pointers and stay owned by the fixture. The
    // clock is the one the tests advance by hand.
    ServiciosDeClientesTienda servicios() {
        return {.api = e.api, .reloj = e.reloj, .router = router.get(), .lanzador = &lanzador};
    }

    // Returns once both rows are in, so a test that counts requests afterwards starts from a
    // finished first load. The window owns the screen. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    ClientesTiendaScreen* pantalla() {
        auto* p = new ClientesTiendaScreen(servicios(), ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        EXPECT_TRUE(waitFor([&] { return p->modelo().rowCount() == 2; }));
        return p;
    }

    // Counts by path whatever the query, so searches and full reads both add to it. Clearing the
    // server's log sets it back to zero.
    std::size_t lecturasDeLaLista() const {
        return en_pantalla::pedidasA(e.server, "GET", kRutaDeClientes);
    }

    void ficha(const Json& card) { e.server.on("GET", kRutaDeAna, datos(card)); }

    // Ana's card open over the screen.
    AppSheet* abrirFicha(ClientesTiendaScreen* p) {
        // The screen receives the plain list customer, while the card's details come from the
        // handler at kRutaDeAna, so that must be registered first. The wait checks `hoja` for
        // null, so a missing sheet ends as a failed expectation and not a crash inside the wait.
        p->abrir(ClienteTienda::fromJson(clienteJson()));
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-hoja");
        EXPECT_NE(hoja, nullptr);
        EXPECT_TRUE(waitFor([&] { return hoja && visibleEn(hoja, "ficha-nombre"); }));
        return hoja;
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    std::unique_ptr<AppRouter> router;
    LanzadorDeClientes lanzador;
};

TEST(FilaDeClienteTienda, SubtitleAndLabelFollowTheCustomer) {
    struct Caso {
        // Overrides merged into the base customer. A null `subtitulo` skips that check, and an
        // empty `etiqueta` means the row carries no label.
        const char* mas;
        const char* subtitulo;
        const char* etiqueta;
    };
    // Whole amounts print without decimals (12 gives $12), others with a comma and two digits
    // (40.5 gives $40,50). A null last purchase drops the final section. Without a name the phone
    // moves up to the title, so the subtitle leaves it out and only "sin compras todavía" remains.
    const Caso casos[] = {
        {"{}", "+593 99 123 4567 · 1 compra · $12 · última: 5 de mar", ""},
        {R"({"nombre":null,"compras":0,"gastado":0,"ultimaCompra":null})", "sin compras todavía",
         ""},
        {R"({"compras":3,"gastado":40.5,"ultimaCompra":null,"socia":true})",
         "+593 99 123 4567 · 3 compras · $40,50", "Socia"},
        {R"({"socia":true,"sociaPalabra":"socio"})", nullptr, "Socio"},
        {R"({"quiereSerSocia":true})", nullptr, "Quiere ser socia"},
    };
    for (const Caso& caso : casos) {
        const ClienteTienda c = ClienteTienda::fromJson(clienteJson(caso.mas));
        if (caso.subtitulo) {
            EXPECT_EQ(subtituloDeClienteTienda(c), QString::fromUtf8(caso.subtitulo)) << caso.mas;
        }
        EXPECT_EQ(etiquetaDeClienteTienda(c), QString::fromUtf8(caso.etiqueta)) << caso.mas;
    }
    const ClienteTienda sinNombre =
        ClienteTienda::fromJson(clienteJson(R"({"nombre":null,"compras":0})"));
    // The phone takes the place of the missing name and must not then appear a second time in the
    // subtitle.
    EXPECT_EQ(nombreDeClienteTienda(sinNombre), QStringLiteral("+593 99 123 4567"));
    EXPECT_FALSE(subtituloDeClienteTienda(sinNombre).contains(u"4567"));
    // The greeting uses the first name alone: "Ana Torres" becomes "Ana". With no name it closes
    // right after "Hola", with no gap before the exclamation mark.
    EXPECT_EQ(mensajeDeSocia(ClienteTienda::fromJson(clienteJson()), QStringLiteral("https://l/s")),
              QStringLiteral("¡Hola Ana! 💛 Ya eres socia. Con este enlace ves tus precios de "
                             "socia en mi página: https://l/s"));
    EXPECT_TRUE(mensajeDeSocia(sinNombre, QStringLiteral("L")).startsWith(u"¡Hola! 💛"));
}

TEST_F(ClientesTiendaTest, TheSearchWaitsForTheLastKeyAndAClearedFieldShowsEveryone) {
    ClientesTiendaScreen* p = pantalla();
    EXPECT_EQ(requerido<QLabel>(p, "clientes-vacio")->isVisible(), false);
    EXPECT_EQ(p->modelo().index(0).data(ModeloDeClientesTienda::IdRol).toString(),
              QStringLiteral("593991234567"));
    // Forgets the first load, so the counts below cover the search alone.
    e.server.limpiar();
    auto* buscar = requerido<QLineEdit>(p, "clientes-buscar");
    // The second burst arrives at 200 ms and restarts the 350 ms wait. At 549 ms in all, 349 after
    // the last key, nothing may have been sent; one more millisecond sends it. A timer that did
    // not restart would have fired at 350.
    QTest::keyClicks(buscar, QStringLiteral("  a"));
    e.reloj.advance(std::chrono::milliseconds(200));
    QTest::keyClicks(buscar, QStringLiteral("na "));
    e.reloj.advance(std::chrono::milliseconds(349));
    // Lets pending events run, so a request sent too early has a chance to show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(lecturasDeLaLista(), 0u);
    e.reloj.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 0; }));
    ASSERT_EQ(lecturasDeLaLista(), 1u);
    // The query is trimmed to "ana", while the empty-list message quotes the text as typed, spaces
    // included.
    EXPECT_EQ(e.server.peticiones().back().query, "buscar=ana");
    EXPECT_EQ(requerido<QLabel>(p, "clientes-vacio")->text(),
              QStringLiteral("Nadie con «  ana »."));

    // Emptying the field goes through the same 350 ms wait, and the read then carries no query
    // parameter at all.
    buscar->selectAll();
    QTest::keyClick(buscar, Qt::Key_Backspace);
    e.reloj.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 2; }));
    EXPECT_EQ(e.server.peticiones().back().query, "");
    EXPECT_TRUE(requerido<AppListView>(p, "clientes-lista")->isVisible());
}

TEST_F(ClientesTiendaTest, AnAnswerForAnOlderSearchIsDropped) {
    ClientesTiendaScreen* p = pantalla();
    // Only the search for "a" finds a row, and its answer is held back 400 ms, so it arrives after
    // the immediate, empty answer for "ab".
    e.server.on("GET", kRutaDeClientes, [](const Peticion& pedida) {
        Respuesta r =
            datos(pedida.query == "buscar=a" ? Json::array({clienteJson()}) : Json::array());
        if (pedida.query == "buscar=a") {
            r.delay = std::chrono::milliseconds(400);
        }
        return r;
    });
    e.server.limpiar();
    auto* buscar = requerido<QLineEdit>(p, "clientes-buscar");
    QTest::keyClicks(buscar, QStringLiteral("a"));
    e.reloj.advance(std::chrono::milliseconds(350));
    // The first search must have reached the server before the next key. Otherwise the wait would
    // merge both into one request and there would be no older answer to drop.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    QTest::keyClicks(buscar, QStringLiteral("b"));
    e.reloj.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 0; }));
    // A real wait longer than the 400 ms delay: by now the late answer has come in, and its single
    // row must not have replaced the empty list.
    QTest::qWait(600);
    EXPECT_EQ(p->modelo().rowCount(), 0);
    EXPECT_EQ(requerido<QLabel>(p, "clientes-vacio")->text(), QStringLiteral("Nadie con «ab»."));
}

TEST_F(ClientesTiendaTest, OfflineANewSearchKeepsTheRowsSilentlyAndClearingShowsTheStoredList) {
    ClientesTiendaScreen* p = pantalla();
    // The server goes down only after pantalla() has loaded the two rows, so there is a list to
    // fall back on.
    e.server.bajar();
    auto* buscar = requerido<QLineEdit>(p, "clientes-buscar");
    QTest::keyClicks(buscar, QStringLiteral("zz"));
    e.reloj.advance(std::chrono::milliseconds(350));
    // The point is that nothing happens, which leaves no condition to wait for, so a fixed pause
    // gives a failure time to surface.
    QTest::qWait(300);
    EXPECT_EQ(p->modelo().rowCount(), 2);
    EXPECT_EQ(findByName(p, QStringLiteral("clientes-error")), nullptr);
    EXPECT_TRUE(snack().isEmpty());
    // An empty field asks for the full list again, and with no server the rows have to come from
    // the local store.
    buscar->clear();
    e.reloj.advance(std::chrono::milliseconds(350));
    QTest::qWait(300);
    EXPECT_EQ(p->modelo().rowCount(), 2);
    EXPECT_EQ(p->modelo().index(1).data(Qt::DisplayRole).toString(),
              QStringLiteral("098 700 0111"));
    EXPECT_EQ(p->modelo().index(1).data(RowDelegate::SubtitleRole).toString(),
              QStringLiteral("sin compras todavía"));
}

TEST_F(ClientesTiendaTest, TheCardShowsTheDataLinksAndPurchasesAndItsClosingReloadsTheList) {
    Json card = clienteJson();
    // The slash and the space are there to test the encoding: in the route below they become %2F
    // and +.
    card["conversacionId"] = "c/7 x";
    // Two origins crossed with two states, so that the strike-through and the "Cancelado" text can
    // be told apart.
    card["historial"] = Json::parse(R"([
        {"id":"v1","numero":5,"origen":"caja","estado":"entregado","total":12,
         "fecha":"2025-03-05T10:00:00-05:00","lineas":[{"cantidad":1,"nombre":"Aretes"}]},
        {"id":"v2","numero":6,"origen":"caja","estado":"cancelado","total":8,
         "fecha":"2025-03-06T10:00:00-05:00","lineas":[{"cantidad":2,"nombre":"Anillo"}]},
        {"id":"w1","numero":7,"origen":"web","estado":"entregado","total":20,
         "fecha":"2025-03-07T10:00:00-05:00","lineas":[{"cantidad":1,"nombre":"Collar"}]},
        {"id":"w2","numero":8,"origen":"web","estado":"cancelado","total":9.5,
         "fecha":"2025-03-08T10:00:00-05:00","lineas":[{"cantidad":1,"nombre":"Pulsera"}]}])");
    // With the partner scheme off and a customer who is not a partner, the card shows no partner
    // section.
    card["sociosActivos"] = false;
    ficha(card);
    ClientesTiendaScreen* p = pantalla();
    AppSheet* hoja = abrirFicha(p);
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-datos")->text(),
              QStringLiteral("+593 99 123 4567 · C.I./RUC 1712345675 · ana@x.ec"));
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-desde")->text(), QStringLiteral("mar de 2025"));
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-gastado")->text(), QStringLiteral("$12"));
    EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-socia")), nullptr);

    // Pairs whether the purchase's title is struck out with the text of its detail line.
    const auto detalle = [&](const char* id) {
        QWidget* fila = findByName(hoja, QString::fromLatin1(id));
        EXPECT_NE(fila, nullptr) << id;
        return std::pair{requerido<QLabel>(fila, "compra-titulo")->font().strikeOut(),
                         requerido<QLabel>(fila, "compra-detalle")->text()};
    };
    // Both cancelled purchases are struck out, but only the web one also spells out "Cancelado" in
    // its detail.
    EXPECT_EQ(detalle("compra-v1"), std::pair(false, QStringLiteral("1 × Aretes")));
    EXPECT_EQ(detalle("compra-v2"), std::pair(true, QStringLiteral("2 × Anillo")));
    EXPECT_EQ(detalle("compra-w1"), std::pair(false, QStringLiteral("1 × Collar")));
    EXPECT_EQ(detalle("compra-w2"), std::pair(true, QStringLiteral("1 × Pulsera · Cancelado")));
    EXPECT_EQ(
        requerido<QLabel>(findByName(hoja, QStringLiteral("compra-v1")), "compra-titulo")->text(),
        QStringLiteral("n.º 5 · 5 de mar de 2025 · Caja"));

    // The link is built from the digits-only number, not from the phone as it is formatted for
    // display.
    requerido<QPushButton>(hoja, "ficha-whatsapp")->click();
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_EQ(lanzador.abiertos[0], QStringLiteral("https://wa.me/593991234567"));

    const std::size_t antes = lecturasDeLaLista();
    // The sheet may be destroyed as it closes. The guarded pointer turns null in that case, so the
    // wait accepts either a deleted or a hidden sheet.
    QPointer<AppSheet> sigue(hoja);
    requerido<QPushButton>(hoja, "ficha-conversacion")->click();
    ASSERT_TRUE(waitFor([&] { return !sigue || !sigue->isVisible(); }));
    EXPECT_EQ(router->ubicacion(), QStringLiteral("/conversations?abrir=c%2F7+x"));
    // Closing the card costs exactly one fresh read of the list, counted from just before the
    // click.
    EXPECT_TRUE(waitFor([&] { return lecturasDeLaLista() == antes + 1; }));
}

TEST_F(ClientesTiendaTest, ThePartnerSwitchAsksFirstAndSaysWhatChanged) {
    Json card = clienteJson(R"({"socia":true})");
    // The ampersand matters: left raw inside the message it would end the link's text parameter,
    // so it has to arrive as %26.
    card["sociaEnlace"] = "https://luna.marvessa.ec/s/ab&c";
    card["sociosActivos"] = true;
    Json sinSocia = clienteJson();
    sinSocia["sociosActivos"] = true;
    // The server's side: the card follows the last switch.
    auto esSocia = std::make_shared<std::atomic<bool>>(true);
    // Both handlers hold the same shared flag, so what a POST sets decides what the next GET
    // returns.
    e.server.on("GET", kRutaDeAna, [card, sinSocia, esSocia](const Peticion&) {
        return *esSocia ? datos(card) : datos(sinSocia);
    });
    e.server.on("POST", kSociaDeAna, [card, sinSocia, esSocia](const Peticion& p) {
        *esSocia = Json::parse(p.body).value("activa", false);
        return *esSocia ? datos(card) : datos(sinSocia);
    });
    ClientesTiendaScreen* p = pantalla();
    AppSheet* hoja = abrirFicha(p);
    EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-socia-hacer")), nullptr);
    requerido<QPushButton>(hoja, "ficha-socia-whatsapp")->click();
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_EQ(lanzador.abiertos[0],
              QStringLiteral("https://wa.me/593991234567?text=") +
                  QString::fromLatin1(
                      QStringLiteral("¡Hola Ana! 💛 Ya eres socia. Con este enlace ves tus "
                                     "precios de socia en mi página: "
                                     "https://luna.marvessa.ec/s/ab&c")
                          .toUtf8()
                          .toPercentEncoding("!*'()")));

    // A dismissed confirmation changes nothing.
    for (const char* boton : {"ficha-socia-otro", "ficha-socia-quitar"}) {
        // Each button must open its question first, and rejecting it has to leave the server
        // without a single POST.
        requerido<QPushButton>(hoja, boton)->click();
        AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "ficha-confirmar");
        ASSERT_NE(pregunta, nullptr);
        pregunta->reject();
        QTest::qWait(50);
    }
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kSociaDeAna), 0u);

    // The button is looked up again on each call, so no pointer to it is kept while the card
    // changes between steps.
    const auto confirmar = [&](const char* boton) {
        visibleEn<QPushButton>(hoja, boton)->click();
        AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "ficha-confirmar");
        requerido<QPushButton>(pregunta, "ficha-confirmar-si")->click();
    };
    confirmar("ficha-socia-otro");
    ASSERT_TRUE(waitFor([&] { return snack() == u"Nuevo enlace listo."; }));
    const std::optional<Peticion> pedida =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kSociaDeAna; });
    ASSERT_TRUE(pedida.has_value());
    // A new link is an activation that also asks for a new code; the customer stays a partner
    // throughout.
    EXPECT_EQ(Json::parse(pedida->body), Json::parse(R"({"activa":true,"nuevoCodigo":true})"));
    confirmar("ficha-socia-quitar");
    ASSERT_TRUE(waitFor([&] { return snack() == u"Ya no es socia."; }));
    ASSERT_TRUE(waitFor([&] { return visibleEn(hoja, "ficha-socia-hacer") != nullptr; }));
    // Making someone a partner goes straight through, unlike the two actions above that ask first.
    visibleEn<QPushButton>(hoja, "ficha-socia-hacer")->click();
    ASSERT_TRUE(waitFor([&] { return snack() == u"Ya es socia. Mándale su enlace."; }));

    e.server.bajar();
    confirmar("ficha-socia-otro");
    ASSERT_TRUE(waitFor([&] { return snack() == QString::fromUtf8(kSinConexion); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // After the failure the button is enabled again, so the user can retry.
    EXPECT_TRUE(visibleEn<QPushButton>(hoja, "ficha-socia-otro")->isEnabled());
}

TEST_F(ClientesTiendaTest, APartnerWithoutLinkOrARequestIsOfferedThePartnership) {
    // Marked as a partner but with no "sociaEnlace". The section still appears although the scheme
    // is off, and it offers the partnership because there is no link to send.
    Json card = clienteJson(R"({"socia":true})");
    card["sociosActivos"] = false;
    ficha(card);
    ClientesTiendaScreen* p = pantalla();
    AppSheet* hoja = abrirFicha(p);
    EXPECT_EQ(requerido<QPushButton>(hoja, "ficha-socia-hacer")->text(),
              QStringLiteral("Hacer socia"));
    EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-socia-whatsapp")), nullptr);
}

TEST_F(ClientesTiendaTest, TheEditDialogShowsEachErrorUnderItsField) {
    ClientesTiendaScreen* p = pantalla();
    const std::size_t lecturas = lecturasDeLaLista();
    p->nuevo();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "cliente-hoja");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "cliente-nombre"), QStringLiteral("Luz"));
    QTest::keyClicks(requerido<QLineEdit>(hoja, "cliente-telefono"), QStringLiteral("0991112222"));
    // The last digit is wrong on purpose. The check sum over the first nine digits is 35, so the
    // check digit would be 5, as in kAnaJson, and not 0. The dialog catches this itself and sends
    // nothing.
    QTest::keyClicks(requerido<QLineEdit>(hoja, "cliente-cedula"), QStringLiteral("1712345670"));
    requerido<QPushButton>(hoja, "cliente-guardar")->click();
    EXPECT_EQ(requerido<QLabel>(hoja, "cliente-cedula-error")->text(),
              QStringLiteral("Esa cédula no es válida: revisa los números."));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaDeClientes), 0u);

    requerido<QLineEdit>(hoja, "cliente-cedula")->clear();
    // A 422 names the field at fault, so its message belongs under the phone. The earlier error on
    // the now empty identity field must be gone.
    e.server.on("POST", kRutaDeClientes,
                Respuesta{.status = 422, .body = R"({"message":"Revisa los campos enviados.",
                                      "errors":{"telefono":["Ese número ya está."]}})"});
    requerido<QPushButton>(hoja, "cliente-guardar")->click();
    auto* errorTelefono = requerido<QLabel>(hoja, "cliente-telefono-error");
    ASSERT_TRUE(waitFor([&] { return errorTelefono->isVisible(); }));
    EXPECT_EQ(errorTelefono->text(), QStringLiteral("Ese número ya está."));
    EXPECT_FALSE(requerido<QLabel>(hoja, "cliente-cedula-error")->isVisible());

    // This refusal has no "errors" map, so the general message is shown under the first field, the
    // name.
    e.server.on("POST", kRutaDeClientes,
                Respuesta{.status = 409, .body = R"({"message":"No se pudo."})"});
    requerido<QPushButton>(hoja, "cliente-guardar")->click();
    auto* errorNombre = requerido<QLabel>(hoja, "cliente-nombre-error");
    ASSERT_TRUE(waitFor([&] { return errorNombre->isVisible(); }));
    EXPECT_EQ(errorNombre->text(), QStringLiteral("No se pudo."));

    QPointer<AppSheet> sigue(hoja);
    requerido<QPushButton>(hoja, "cliente-cancelar")->click();
    ASSERT_TRUE(waitFor([&] { return !sigue || !sigue->isVisible(); }));
    // Cancelling must not reload the list, unlike closing the card. The pause gives an unwanted
    // read time to arrive before the counts are compared.
    QTest::qWait(100);
    EXPECT_EQ(lecturasDeLaLista(), lecturas);
}

TEST_F(ClientesTiendaTest, OfflineAValidNewCustomerIsQueuedAndShowsAtOnce) {
    ClientesTiendaScreen* p = pantalla();
    e.server.bajar();
    p->nuevo();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "cliente-hoja");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "cliente-nombre"), QStringLiteral("Luz Mora"));
    QTest::keyClicks(requerido<QLineEdit>(hoja, "cliente-telefono"), QStringLiteral("0991112222"));
    QPointer<AppSheet> sigue(hoja);
    requerido<QPushButton>(hoja, "cliente-guardar")->click();
    // The dialog closes with the server down, so saving does not wait for an answer.
    ASSERT_TRUE(waitFor([&] { return !sigue || !sigue->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 3; }));
    // The queued customer is added to the two stored rows and takes the first place.
    EXPECT_EQ(p->modelo().index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Luz Mora"));
}

}  // namespace
