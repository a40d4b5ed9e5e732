// The channels screen against the loopback server: the cards that follow a connected WhatsApp,
// the Instagram flow over the connected page, the messages of a connection, the browser sign-in
// that cannot open, the disconnect confirmation, and the demo server's sample.
#include "presentation/screens/channels/channels_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/channel_remote_datasource.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/screens/channels/whatsapp_perfil.h"
#include "presentation/screens/channels/whatsapp_plantillas.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pildora_tenida.h"

#include "en_pantalla.h"
#include "lanzador_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using con_sesion::hasta;

const std::string kRutaDeCanales = "/api/admin/channels";

// Builds the server's list answer. The flags decide WhatsApp and Facebook; Instagram is fixed as
// not connected, and Telegram as connected but not enabled, which gives the tests a paused
// channel. Facebook carries its publicRef even when it is not connected.
std::string lista(bool whatsappConectado, bool facebookConectado = false) {
    // Gives the bare JSON words, which are joined without quotes so that they parse as booleans.
    auto b = [](bool v) {
        return v ? "true" : "false";
    };
    return std::string(R"({"data":[)") +
           R"({"id":"whatsapp","name":"WhatsApp","configurable":true,"isConnected":)" +
           b(whatsappConectado) + R"(,"isEnabled":true},)" +
           R"({"id":"facebook","name":"Facebook","configurable":true,"isConnected":)" +
           b(facebookConectado) + R"(,"isEnabled":true,"publicRef":"Clínica Sol"},)" +
           R"({"id":"instagram","name":"Instagram","configurable":true,"isConnected":false},)" +
           R"({"id":"telegram","name":"Telegram","configurable":true,"isConnected":true,)"
           R"("isEnabled":false,"publicRef":"sol_bot"}],)"
           R"("meta":{"metaLoginReady":true,"whatsappWebhookReady":true}})";
}

// The tests share one provider and one launcher double. Most of them load the list first and then
// build the screen, so that the cards are there at once; those that skip the load leave the first
// read to the screen.
class ChannelsScreenTest : public PantallaConSesion {
protected:
    // The address is handed on to the base fixture, and its empty default lets most tests name no
    // server.
    explicit ChannelsScreenTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The list answer is in place before any screen can ask for it. The "medicina" profile
    // matters: with it a connected WhatsApp also gets the templates card.
    void SetUp() override {
        entrarComo("owner", "medicina");
        e.server.on("GET", kRutaDeCanales, Respuesta{.body = lista(true)});
        abrirVentana();
    }

    // The cards of other parts stand in as empty named widgets.
    VistasAjenas suplentes() {
        return [](const QString& nombre, QWidget* parent) -> QWidget* {
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("vista:") + nombre);
            return w;
        };
    }

    ChannelsScreen* pantalla(VistasAjenas vistas = {}) {
        auto* p =
            new ChannelsScreen(ChannelsScreen::Servicios{.auth = auth,
                                                         .canales = canales,
                                                         .reloj = e.reloj,
                                                         .lanzador = &lanzador,
                                                         .vistas = vistas ? vistas : suplentes()},
                               ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }

    // The names of the list's pieces in order.
    QStringList piezas(QWidget* p) {
        QStringList nombres;
        if (QWidget* tarjetas = findByName(p, QStringLiteral("canales-tarjetas"))) {
            for (QObject* hijo : tarjetas->children()) {
                auto* w = qobject_cast<QWidget*>(hijo);
                if (w && !w->isHidden()) {
                    nombres << w->objectName();
                }
            }
        }
        return nombres;
    }

    // Looks inside the given card because the button names, such as "detalle-conectar", are the
    // same on several cards.
    QPushButton* boton(QWidget* raiz, const char* clave) {
        return findByName<QPushButton>(raiz, QString::fromLatin1(clave));
    }

    ChannelRemoteDataSource fuente{e.api};
    ChannelProvider canales{fuente};
    LanzadorDePrueba lanzador;
};

// The first part loads the list before building each screen, so no spinner may appear. The second
// part uses a provider that has loaded nothing, where the spinner must come first.
TEST_F(ChannelsScreenTest, AConnectedWhatsAppIsFollowedByItsCardsAndASecondVisitHasNoSpinner) {
    struct Caso {
        const char* perfil;
        bool conectado;
        QStringList piezas;
    };
    const QStringList resto{QStringLiteral("canal-facebook"), QStringLiteral("canal-instagram"),
                            QStringLiteral("canal-telegram")};
    // A connected WhatsApp under "medicina" gives 4 + 3 = 7 pieces. "general" lacks the templates
    // card and gives 6, and without the connection the four channels stand alone.
    const std::vector<Caso> casos = {
        {"medicina", true,
         QStringList{QStringLiteral("canal-whatsapp"), QStringLiteral("vista:PerfilWhatsApp"),
                     QStringLiteral("vista:PlantillasWhatsApp"),
                     QStringLiteral("vista:PlantillaContacto")} +
             resto},
        {"general", true,
         QStringList{QStringLiteral("canal-whatsapp"), QStringLiteral("vista:PerfilWhatsApp"),
                     QStringLiteral("vista:PlantillaContacto")} +
             resto},
        {"medicina", false, QStringList{QStringLiteral("canal-whatsapp")} + resto},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.perfil) + (caso.conectado ? " conectado" : ""));
        entrarComo("owner", caso.perfil);
        // The new answer must be registered before the load below, which refreshes the provider
        // that the three cases share.
        e.server.on("GET", kRutaDeCanales, Respuesta{.body = lista(caso.conectado)});
        esperar(canales.load());
        auto* p = pantalla();
        EXPECT_EQ(findByName(p, QStringLiteral("canales-cargando")), nullptr);
        EXPECT_EQ(piezas(p), caso.piezas);
        // The old screen is removed at once, so the next case starts with a window that holds none
        // of its cards.
        delete p;
    }

    // The first visit, with the holder still idle, waits for the list.
    e.server.on("GET", kRutaDeCanales, Respuesta{.body = lista(true)});
    ChannelProvider otro{fuente};
    auto* p = new ChannelsScreen(ChannelsScreen::Servicios{.auth = auth,
                                                           .canales = otro,
                                                           .reloj = e.reloj,
                                                           .lanzador = &lanzador,
                                                           .vistas = suplentes()},
                                 ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    // Checked before any event is processed, so the answer cannot have replaced the spinner yet.
    EXPECT_NE(findByName(p, QStringLiteral("canales-cargando")), nullptr);
    ASSERT_TRUE(hasta([&] { return findByName(p, QStringLiteral("canal-telegram")) != nullptr; }));
    // The three labels come from two flags in the list: Telegram is connected but not enabled,
    // Instagram is not connected, and WhatsApp is both connected and enabled.
    auto* estado = findByName<PildoraTenida>(p, QStringLiteral("canal-telegram-estado"));
    ASSERT_NE(estado, nullptr);
    EXPECT_EQ(estado->etiqueta(), QStringLiteral("Pausado"));
    EXPECT_EQ(findByName<PildoraTenida>(p, QStringLiteral("canal-instagram-estado"))->etiqueta(),
              QStringLiteral("Sin conectar"));
    EXPECT_EQ(findByName<PildoraTenida>(p, QStringLiteral("canal-whatsapp-estado"))->etiqueta(),
              QStringLiteral("Atendiendo"));
}

// The same button is pressed against three answers: a success, a missing permission and another
// refusal. They lead to a message in the bar, a sheet asking for the id alone, and a failure
// dialog.
TEST_F(ChannelsScreenTest, InstagramOverTheConnectedPageConnectsAtOnceOrAsksWhatIsMissing) {
    e.server.on("GET", kRutaDeCanales, Respuesta{.body = lista(true, true)});
    esperar(canales.load());
    auto* p = pantalla();
    // The card is looked up on each call, since it may have been rebuilt after a reload, and the
    // wait covers a connection still in progress. A failed ASSERT inside the lambda leaves only
    // the lambda, not the test.
    auto conectar = [&] {
        QWidget* tarjeta = findByName(p, QStringLiteral("canal-instagram"));
        ASSERT_NE(tarjeta, nullptr);
        QPushButton* b = boton(tarjeta, "detalle-conectar");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(hasta([&] { return b->isEnabled(); }));
        b->click();
    };

    e.server.on("PUT", kRutaDeCanales + "/instagram",
                Respuesta{.body = R"({"data":{"usuario":"sol"}})"});
    conectar();
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Instagram conectado: @sol"));
    // The body is an empty object: with the page already connected, the user is asked for nothing
    // and no field is sent.
    EXPECT_EQ(ultimaPeticion(e.server, [](const Peticion& q) { return q.method == "PUT"; })->body,
              "{}");

    // This answer and the next are both 422, so the status cannot tell them apart; the message is
    // what differs between the two outcomes.
    e.server.on("PUT", kRutaDeCanales + "/instagram",
                Respuesta{.status = 422,
                          .body = R"({"message":"Falta el permiso pages_read_engagement."})"});
    conectar();
    AppSheet* soloId = en_pantalla::hojaEn(ventana.get(), "hoja-form-instagram");
    ASSERT_NE(soloId, nullptr);
    // The notice and the missing token field show that this is the id-only form of the sheet.
    EXPECT_NE(findByName(soloId, QStringLiteral("form-instagram-aviso")), nullptr);
    EXPECT_EQ(findByName(soloId, QStringLiteral("form-instagram-token")), nullptr);
    requerido<QToolButton>(soloId, "form-instagram-cerrar")->click();
    ASSERT_TRUE(hasta([&] { return !soloId->isVisible(); }));
    // Closed sheets are deleted later by the event loop. Running those deletions now keeps the old
    // sheet out of the next lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    e.server.on("PUT", kRutaDeCanales + "/instagram",
                Respuesta{.status = 422, .body = R"({"message":"La cuenta no es profesional."})"});
    conectar();
    AppSheet* fallo = en_pantalla::hojaEn(ventana.get(), "canales-instagram-fallo");
    ASSERT_NE(fallo, nullptr);
    // The labels are searched by text and not by object name. The title must match one label
    // exactly, while the server's message may be part of a longer one, so it is sought in the
    // joined text.
    QStringList textos;
    for (QLabel* l : fallo->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("No se pudo conectar Instagram")))
        << textos.join('|').toStdString();
    EXPECT_TRUE(textos.join('|').contains(QStringLiteral("La cuenta no es profesional.")));
    fallo->reject();
}

// Runs the whole path twice, from the card's button through the sheet to the bar. Without pageName
// the message is the plain one; with it the name follows a colon.
TEST_F(ChannelsScreenTest, AFacebookConnectionSaysThePageWhenTheServerNamedIt) {
    esperar(canales.load());
    auto* p = pantalla();
    for (const auto& [respuesta, mensaje] : std::vector<std::pair<const char*, QString>>{
             {R"({"data":{}})", QStringLiteral("Facebook conectado")},
             {R"({"data":{"pageName":"Clínica Sol"}})",
              QStringLiteral("Facebook conectado: Clínica Sol")}}) {
        SCOPED_TRACE(respuesta);
        e.server.on("PUT", kRutaDeCanales + "/facebook", Respuesta{.body = respuesta});
        // The button is there in the second round too, because the list answer still says that
        // Facebook is not connected. It is looked up again as the reload may have rebuilt the
        // card, and it may stay disabled for a moment.
        QPushButton* b = boton(findByName(p, QStringLiteral("canal-facebook")), "detalle-conectar");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(hasta([&] { return b->isEnabled(); }));
        b->click();
        AppSheet* h = en_pantalla::hojaEn(ventana.get(), "hoja-form-facebook");
        ASSERT_NE(h, nullptr);
        requerido<QLineEdit>(h, "form-facebook-token")->setText(QString(50, QLatin1Char('p')));
        requerido<QLineEdit>(h, "form-facebook-pagina")->setText(QStringLiteral("1234567"));
        requerido<QLineEdit>(h, "form-facebook-secreto")->setText(QString(10, QLatin1Char('s')));
        requerido<QPushButton>(h, "form-facebook-conectar")->click();
        // The wait is for this exact text. In the second round the first message may still be on
        // screen, so a wait for any message could end too early.
        ASSERT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == mensaje; }))
            << en_pantalla::snackDe(ventana.get()).toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Presses the sign-in button three times: with an address that is not https, with an https one
// that no program can open, and with one that opens.
TEST_F(ChannelsScreenTest, ABrowserThatCannotOpenLeadsToTheAddressToCopy) {
    esperar(canales.load());
    auto* p = pantalla();
    QPushButton* entrarConMeta =
        boton(findByName(p, QStringLiteral("canal-facebook")), "detalle-iniciar-sesion");
    ASSERT_NE(entrarConMeta, nullptr);

    // An address that is no secure page is never opened.
    e.server.on("GET", kRutaDeCanales + "/meta/inicio",
                Respuesta{.body = R"({"data":{"url":"http://www.facebook.example/dialog"}})"});
    entrarConMeta->click();
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("No se pudo empezar la conexión con Facebook."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The launcher was never asked to open the plain http address: it is refused before that step,
    // and the user sees an error in the bar.
    EXPECT_TRUE(lanzador.abiertos.empty());

    const QString direccion = QStringLiteral("https://www.facebook.example/dialog?state=t1");
    e.server.on("GET", kRutaDeCanales + "/meta/inicio",
                Respuesta{.body = R"({"data":{"url":")" + direccion.toStdString() + R"("}})"});
    entrarConMeta->click();
    // The launcher has been given no program for https yet, so the screen falls back to showing
    // the address for the user to open by hand.
    AppSheet* aMano = en_pantalla::hojaEn(ventana.get(), "canales-a-mano");
    ASSERT_NE(aMano, nullptr);
    EXPECT_EQ(requerido<QLabel>(aMano, "canales-a-mano-direccion")->text(), direccion);
    requerido<QPushButton>(aMano, "canales-a-mano-copiar")->click();
    // The bar's message tells the user to come back and update, since the screen does not itself
    // see the sign-in end in a browser opened by hand. The clipboard is read once that message is
    // up.
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::snackDe(ventana.get()) ==
               QStringLiteral("Cuando termines en el navegador, pulsa Actualizar aquí.");
    }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), direccion);

    // With a browser: the dialog, and "Actualizar" reads the list again.
    lanzador.conPrograma = {QStringLiteral("https")};
    entrarConMeta->click();
    AppSheet* abierto = en_pantalla::hojaEn(ventana.get(), "canales-navegador");
    ASSERT_NE(abierto, nullptr);
    // The last entry is the newest, and it must be the server's address unchanged, with its query.
    EXPECT_EQ(lanzador.abiertos.back(), direccion);
    // Counted before the click, so the wait below asks for one further read and earlier loads do
    // not matter.
    const std::size_t antes = en_pantalla::pedidasA(e.server, "GET", kRutaDeCanales);
    requerido<QPushButton>(abierto, "canales-navegador-si")->click();
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::pedidasA(e.server, "GET", kRutaDeCanales) == antes + 1; }));
}

// Takes both ways out of the question in turn. The dismissal comes first, so the count of zero is
// not disturbed by the real disconnection.
TEST_F(ChannelsScreenTest, ADismissedConfirmationDisconnectsNothing) {
    // The answer is ready from the start, so a request sent by mistake after the dismissal would
    // succeed and be counted.
    e.server.on("DELETE", kRutaDeCanales + "/telegram", Respuesta{.body = "{}"});
    esperar(canales.load());
    auto* p = pantalla();
    QPushButton* quitar =
        boton(findByName(p, QStringLiteral("canal-telegram")), "detalle-desconectar");
    ASSERT_NE(quitar, nullptr);
    quitar->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "canales-desconectar");
    ASSERT_NE(pregunta, nullptr);
    pregunta->reject();
    ASSERT_TRUE(hasta([&] { return !pregunta->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The condition is never true, so this simply runs the event loop for 50 ms and gives a stray
    // request time to leave before the zero is checked.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", kRutaDeCanales + "/telegram"), 0u);

    // The button is found again instead of reusing the old pointer, which would not survive a
    // rebuild of the card.
    quitar = boton(findByName(p, QStringLiteral("canal-telegram")), "detalle-desconectar");
    quitar->click();
    pregunta = en_pantalla::hojaEn(ventana.get(), "canales-desconectar");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "canales-desconectar-si")->click();
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::snackDe(ventana.get()) == QStringLiteral("Telegram desconectado");
    }));
    // The confirmed question sends one request, and the total also shows that the dismissed one
    // sent none later.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", kRutaDeCanales + "/telegram"), 1u);
}

// The list is not loaded beforehand, so the screen's own first read meets the 404 and shows the
// error view.
TEST_F(ChannelsScreenTest, TheErrorViewOffersToTryAgain) {
    e.server.on("GET", kRutaDeCanales,
                Respuesta{.status = 404, .body = R"({"message":"No encontramos los canales."})"});
    auto* p = pantalla();
    auto* error = esperarVisible<ErrorState>(p, "canales-error");
    ASSERT_NE(error, nullptr);
    // The answer is replaced before the click, because the retry asks again straight away and
    // would otherwise get the same 404.
    e.server.on("GET", kRutaDeCanales, Respuesta{.body = lista(false)});
    error->retryButton()->click();
    ASSERT_TRUE(hasta([&] { return findByName(p, QStringLiteral("canal-whatsapp")) != nullptr; }));
}

// The sample practice on the demo server: its six channels and, after the connected WhatsApp,
// the profile and both template cards.
class ChannelsScreenDemoTest : public ConLaDemo<ChannelsScreenTest> {
protected:
    // The tall window leaves room for the long column of cards in the capture.
    ChannelsScreenDemoTest() : ConLaDemo(QSize(1280, 1800)) {}
};

TEST_F(ChannelsScreenDemoTest, Screenshots) {
    // The local reference lets the factory capture the client alone.
    ApiClient& api = e.api;
    // Maps each view name to its real card, owned by the parent the screen passes in. A name it
    // does not know gives null, so a new view must be added here to appear in the captures.
    auto* p = pantalla([&api](const QString& nombre, QWidget* parent) -> QWidget* {
        if (nombre == u"PerfilWhatsApp") {
            return new PerfilWhatsApp(api, nullptr, parent);
        }
        if (nombre == u"PlantillasWhatsApp") {
            return new PlantillasWhatsApp(api, parent);
        }
        if (nombre == u"PlantillaContacto") {
            return new PlantillaContacto(api, parent);
        }
        return nullptr;
    });
    // The test starts no load of its own; it waits for the list to be ready before counting the
    // six channels.
    ASSERT_TRUE(hasta([&] { return canales.state() == LoadState::ready; }));
    ASSERT_EQ(canales.channels().size(), 6u);
    // The list being ready is not enough, as the profile card becomes available on its own. It is
    // searched for on each try because it may not exist yet.
    ASSERT_TRUE(hasta([&] {
        auto* perfil = findByName<PerfilWhatsApp>(p, QStringLiteral("perfil-whatsapp"));
        return perfil && perfil->disponible();
    }));
    // Runs the event loop for 300 ms with a condition that never holds, so that late content and
    // layout settle before the pieces are read and captured.
    bombearHasta([] { return false; }, 300);
    EXPECT_EQ(piezas(p).mid(0, 4),
              (QStringList{QStringLiteral("canal-whatsapp"), QStringLiteral("perfil-whatsapp"),
                           QStringLiteral("plantilla-recordatorio"),
                           QStringLiteral("plantilla-contacto")}));
    en_pantalla::capturar(ventana.get(), "canales.png");
    // The same screen is narrowed in place, and 200 ms of events let it lay itself out again
    // before the second capture.
    ventana->resize(600, 800);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "canales-movil.png");
}

}  // namespace
