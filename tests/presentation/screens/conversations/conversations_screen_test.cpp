// The inbox and the open conversation, through their widgets, against the loopback server: the
// reply area by conversation, sending, the greeting, the area button, the list's header, tiles
// and paging, the two layouts, opening by id and the live updates by life cycle.
#include "presentation/screens/conversations/conversations_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/campanas_remote_datasource.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/models/conversation_model.h"
#include "data/repositories/conversation_repository_impl.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/screens/conversations/barra_de_escribir.h"
#include "presentation/screens/conversations/conversation_detail.h"
#include "presentation/screens/conversations/conversation_tile.h"
#include "presentation/screens/shell/partes_del_marco.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pila_de_paginas.h"

#include "bombear.h"
#include "con_sesion.h"
#include "demo_en_marcha.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// The test clock's "now": 2027-01-15 08:00 UTC.
const QDateTime kAhora = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// Converts to UTC before formatting, so the zone of the machine cannot shift the instant. kAhora
// comes out as "2027-01-15T08:00:00.000Z".
std::string iso(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// A list entry or a detail, with the fields a case changes.
Json conversacion(const std::string& id, const std::string& canal, Json mas = Json::object()) {
    // The defaults leave out `ventanaAbierta`, `personaHasta` and `assignedTo`, so a case that
    // doesn't pass them tests the missing field rather than a false one. `lastMessageAt` lies 600
    // seconds before kAhora, which is where the "hace 10 min" of the tile test comes from.
    Json c = {{"id", id},
              {"channel", canal},
              {"externalId", "5939" + id},
              {"contactName", "Cliente " + id},
              {"status", "bot"},
              {"lastMessageAt", iso(kAhora.addSecs(-600))},
              {"lastMessage", "Hola"},
              {"messageCount", 3}};
    // A key in `mas` replaces the default and a new key is added. A null stays in as a null, so
    // passing `contactName` as nullptr yields an entry with no name instead of "Cliente c2".
    c.update(mas);
    return c;
}

// Takes its own copy, so the caller's entry stays without messages. The single message matters:
// abrirDetalle() waits until the selected conversation has at least one.
Json detalle(Json c) {
    c["messages"] = Json::array({{{"id", "m1"},
                                  {"role", "user"},
                                  {"content", "Hola, ¿me ayudan?"},
                                  {"createdAt", iso(kAhora.addSecs(-600))}}});
    return Json{{"data", c}};
}

// Fixture for the inbox tests. SetUp logs in and builds an empty window, a test then scripts the
// server's answers, and only after that calls abrir(), which puts the screen in the window over
// real providers and data sources. The helpers then look widgets up by object name or count the
// requests the server received.
class BandejaTest : public ConSesion<MemorySecureStorage> {
protected:
    // `otroServidor` lets a derived fixture point the same tests at another server. The theme goes
    // on the application here, before a test creates its first widget, so sizes are measured with
    // it applied.
    explicit BandejaTest(QUrl otroServidor = QUrl()) : ConSesion(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    // Registers an empty list and no channel counters as the starting answers. A test overrides
    // them by registering the same route again before abrir().
    void SetUp() override {
        const QString email = correo();
        aceptarLogin(email, "o1", rol());
        ASSERT_TRUE(entrar(email));
        prepararVentana();
        lista(Json::array());
        e.server.on("GET", "/api/admin/conversations/canales",
                    Respuesta{.body = R"({"data":{"canales":[]}})"});
    }

    // Kept apart from SetUp because the demo fixture logs in its own way and then needs the same
    // window. The zero margins give the screen the full width of the window, so a size passed to
    // abrir() is the width its layout choice works with.
    void prepararVentana() {
        conversaciones.cambiarSesion(QStringLiteral("sesion"));
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        ciclo = new AppLifecycle(ventana.get(), ventana.get());
    }

    // The window goes first, because the screen inside it was handed the providers and must not
    // outlive their dispose(). The base class comes last, since it holds the server and clock the
    // providers work with.
    void TearDown() override {
        ventana.reset();
        conversaciones.dispose();
        campanas.dispose();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Called from SetUp and not from the constructor, so an override in a derived fixture takes
    // effect.
    virtual std::string rol() const { return "owner"; }

    // The list answers these entries with this total.
    void lista(Json entradas, int total = -1) {
        // A negative total means "as many as the entries". Passing 30 with three entries makes the
        // server claim 30 while sending three, which is how the paging cases are built without
        // creating 30 conversations.
        const int n = total < 0 ? int(entradas.size()) : total;
        e.server.on("GET", "/api/admin/conversations",
                    Respuesta{.body = Json{{"data", entradas}, {"meta", {{"total", n}}}}.dump()});
    }

    // The id goes into the path as it is, so it must be one that needs no percent-encoding.
    void detalleDe(const Json& c) {
        e.server.on("GET", "/api/admin/conversations/" + c["id"].get<std::string>(),
                    Respuesta{.body = detalle(c).dump()});
    }

    // Call it after the server's answers are registered, because the screen starts asking for its
    // data once it is open. `pedida` is the id of a conversation to open at once, whether or not
    // the list contains it.
    ConversationsScreen* abrir(QSize tamano = QSize(1280, 800),
                               std::optional<QString> pedida = std::nullopt) {
        pantalla = new ConversationsScreen(
            ConversationsScreen::Servicios{
                .auth = auth,
                .conversaciones = conversaciones,
                .campanas = [this]() -> CampanasProvider& { return campanas; },
                .reloj = e.reloj,
                .apiBaseUrl = e.server.baseUrl().toString(),
                .ciclo = ciclo},
            std::move(pedida));
        // Adding the screen to the layout makes the window its parent, so `pantalla` is a borrowed
        // pointer that dies with `ventana`.
        ventana->layout()->addWidget(pantalla);
        showWidget(ventana.get(), tamano);
        return pantalla;
    }

    // Opens `c` (a detail the server answers) in the pane and waits for its messages.
    void abrirDetalle(const Json& c) {
        // The answer must be registered before the conversation is opened, since opening it
        // requests the detail.
        detalleDe(c);
        const Conversation entrada = ConversationModel::fromJson(c);
        esperar(pantalla->abrirConversacion(entrada));
        // The entry built from `c` carries no messages, so finding some shows that the detail's
        // answer has been taken in. A failed assertion here leaves only this helper; the calling
        // test carries on.
        ASSERT_TRUE(waitFor([&] {
            return conversaciones.selected() && !conversaciones.selected()->messages.empty() &&
                   !conversaciones.loadingDetail();
        }));
    }

    // Pieces a rebuild took away go on the next turn of the event loop: gone before a look.
    static void sinRetirados() {
        // A null receiver means the pending deletions of all objects are carried out now. Without
        // this, a lookup by name could find a widget that a rebuild has already replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looks the reply area up anew at each call and returns null when there is none. Callers here
    // use it only after a conversation has been opened.
    Responder* responder() const {
        sinRetirados();
        return pantalla->findChild<Responder*>();
    }

    // Asks whether the widget would show inside the window, counting hidden parents in between. A
    // missing widget counts as not visible, so a negative check passes both for a hidden piece and
    // for one that was not built, and also for a misspelled name.
    bool visible(const char* clave) const {
        sinRetirados();
        auto* w = findByName(ventana.get(), QString::fromLatin1(clave));
        return w && w->isVisibleTo(ventana.get());
    }

    // A missing label yields a marker text instead of a crash, so the comparison fails with a
    // message that says what happened.
    QString texto(const char* clave) const {
        sinRetirados();
        auto* l = findByName<QLabel>(ventana.get(), QString::fromLatin1(clave));
        return l ? l->text() : QStringLiteral("(no está)");
    }

    // Needs an open conversation: neither the reply area nor its bar is checked for null. The
    // search starts at the bar, so a text field elsewhere on the screen cannot be picked up.
    QPlainTextEdit* campo() const { return responder()->barra()->findChild<QPlainTextEdit*>(); }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    bool snackDeError() const { return en_pantalla::snackDeErrorEn(ventana.get()); }

    // The result can be null, which is why the tests assert it before they touch the dialog.
    AppSheet* hoja(const char* clave) { return en_pantalla::hojaEn(ventana.get(), clave); }

    // Counts over the whole test, not since the last call, so a test that needs a difference must
    // take a count beforehand. Paths are compared in their encoded form, such as "a%2F1".
    std::size_t pedidas(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    void captura(QWidget* w, const char* nombre) { en_pantalla::capturar(w, nombre); }

    // The order of these members matters: each one is built from those above it and is destroyed
    // before them. `ventana` stands after the providers, so even without TearDown the widgets
    // would go before the objects they use.
    ConversationRemoteDataSource fuente{e.api, e.reloj};
    ConversationRepositoryImpl repo{fuente};
    ConversationProvider conversaciones{repo, e.reloj};
    CampanasRemoteDataSource fuenteDeCampanas{e.api};
    CampanasProvider campanas{fuenteDeCampanas};
    std::unique_ptr<QWidget> ventana;
    // Neither this pointer nor `pantalla` owns anything. Whoever replaces `ventana` must set both
    // again, as the test of opening by id does.
    AppLifecycle* ciclo = nullptr;
    ConversationsScreen* pantalla = nullptr;
};

TEST_F(BandejaTest, TheReplyAreaFollowsWhoHasTheConversationAndItsWindow) {
    // `filas` is the exact set of rows expected: the loop below also checks that the rows not
    // named here are hidden.
    struct Caso {
        const char* nombre;
        Json conversacion;
        std::vector<const char*> filas;
        // The compose bar takes text, and its hint.
        bool activa;
        const char* pista;
        // A part every shown row's text must contain.
        const char* dice = "";
    };
    // With the clock at 08:00 this deadline is 10:00, so it is still ahead in the table and has
    // passed once the end of the test moves the clock on by three hours.
    const QDateTime enDosHoras = kAhora.addSecs(2 * 3600);
    // The cases show that `ventanaAbierta` false does not mean the same on each channel. It shuts
    // the bar on WhatsApp, is overruled on Messenger and Instagram by a `personaHasta` still
    // ahead, and changes nothing on Telegram or web. When the field is missing, as in c2, the bar
    // stays open.
    const Caso casos[] = {
        {"whatsapp cerrada",
         conversacion("c1", "whatsapp", {{"ventanaAbierta", false}}),
         {"responder-fila-asignada", "responder-fila-ventana"},
         false,
         "Fuera de la ventana de 24 h"},
        {"whatsapp sin dato",
         conversacion("c2", "whatsapp"),
         {"responder-fila-asignada"},
         true,
         "Escribe tu respuesta…"},
        {"messenger con plazo",
         conversacion("c3", "facebook",
                      {{"ventanaAbierta", false}, {"personaHasta", iso(enDosHoras)}}),
         {"responder-fila-asignada", "meta-solo-persona"},
         true,
         "Escribe tu respuesta…",
         "Messenger"},
        {"instagram con plazo",
         conversacion("c4", "instagram",
                      {{"ventanaAbierta", false}, {"personaHasta", iso(enDosHoras)}}),
         {"responder-fila-asignada", "meta-solo-persona"},
         true,
         "Escribe tu respuesta…",
         "Instagram"},
        {"instagram sin plazo",
         conversacion("c5", "instagram", {{"ventanaAbierta", false}}),
         {"responder-fila-asignada", "meta-sin-plazo"},
         false,
         "Pasaron más de 7 días",
         "Instagram"},
        {"telegram cerrada",
         conversacion("c6", "telegram", {{"ventanaAbierta", false}}),
         {"responder-fila-asignada"},
         true,
         "Escribe tu respuesta…"},
        {"web cerrada",
         conversacion("c7", "web", {{"ventanaAbierta", false}}),
         {"responder-fila-asignada"},
         true,
         "Escribe tu respuesta…"},
        {"mía y humana",
         conversacion("c8", "whatsapp",
                      {{"status", "human"}, {"assignedTo", "o1"}, {"assignedToName", "Ana"}}),
         {"responder-fila-mia", "responder-fila-humano"},
         true,
         "Escribe tu respuesta…"},
        {"de otra persona sin nombre",
         conversacion("c9", "whatsapp", {{"status", "human"}, {"assignedTo", "u7"}}),
         {"responder-fila-asignada", "responder-fila-humano"},
         true,
         "Escribe tu respuesta…"},
    };
    // One screen serves all the cases. Each conversation opens over the previous one, so a row
    // left behind by the last case would fail the next.
    abrir();
    const std::vector<const char*> todas = {"responder-fila-asignada", "responder-fila-mia",
                                            "responder-fila-humano",   "responder-fila-ventana",
                                            "meta-solo-persona",       "meta-sin-plazo"};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        abrirDetalle(caso.conversacion);
        for (const char* fila : todas) {
            // Compares the characters with qstrcmp, because two equal literals need not share one
            // address and comparing the pointers could miss a match.
            const bool debe = std::find_if(caso.filas.begin(), caso.filas.end(),
                                           [&](const char* f) { return qstrcmp(f, fila) == 0; }) !=
                              caso.filas.end();
            EXPECT_EQ(visible(fila), debe) << fila;
        }
        EXPECT_EQ(campo()->isEnabled(), caso.activa);
        EXPECT_EQ(campo()->placeholderText(), QString::fromUtf8(caso.pista));
        // `dice` is checked only on these two rows, the ones that name the platform. The cases
        // that fill it in are those where one of the two is expected.
        for (const char* fila : {"meta-solo-persona", "meta-sin-plazo"}) {
            if (visible(fila)) {
                // The label's name is the row's name plus "-texto", as in "meta-sin-plazo-texto".
                // The temporary string lives until the end of the whole expression, so the pointer
                // passed on stays valid.
                EXPECT_TRUE(texto((std::string(fila) + "-texto").c_str())
                                .contains(QString::fromUtf8(caso.dice)));
            }
        }
    }

    // The texts of who has it.
    const Json sinNadie = conversacion("d1", "web", {{"status", "esperando"}});
    // Nobody holds d1 or d2, yet their texts differ by status: "esperando" reads as not taken yet,
    // "closed" as unassigned. Both still offer the button to take it.
    abrirDetalle(sinNadie);
    EXPECT_EQ(texto("responder-fila-asignada-texto"),
              QStringLiteral("Nadie la ha tomado todavía."));
    EXPECT_TRUE(visible("responder-tomar"));
    // A refresh that changes nothing keeps the buttons where the pointer may be.
    const QPointer<QPushButton> tomar = requerido<QPushButton>(ventana.get(), "responder-tomar");
    esperar(conversaciones.refreshSelected());
    EXPECT_EQ(tomar.data(), requerido<QPushButton>(ventana.get(), "responder-tomar"));
    abrirDetalle(conversacion("d2", "web", {{"status", "closed"}}));
    EXPECT_EQ(texto("responder-fila-asignada-texto"), QStringLiteral("Sin asignar."));
    EXPECT_TRUE(visible("responder-tomar"));
    // "u7" is not the id SetUp logged in with and the entry brings no `assignedToName`, so the
    // text has to fall back to "otra persona".
    abrirDetalle(conversacion("d3", "web", {{"status", "human"}, {"assignedTo", "u7"}}));
    EXPECT_EQ(texto("responder-fila-asignada-texto"),
              QStringLiteral("La lleva otra persona. Si escribes, seguirá siendo suya."));
    // "o1" is the id of the logged-in user, and that match alone turns the row into
    // "responder-fila-mia": no name is sent here.
    abrirDetalle(conversacion("d4", "web", {{"status", "human"}, {"assignedTo", "o1"}}));
    EXPECT_EQ(texto("responder-fila-mia-texto"),
              QStringLiteral("La llevas tú. El bot no responde a esta persona."));
    EXPECT_TRUE(visible("responder-soltar"));
    EXPECT_TRUE(visible("responder-devolver"));

    // Once the person's time on Messenger has passed, the next rebuild shuts the bar.
    const Json messenger = conversacion(
        "d5", "facebook", {{"ventanaAbierta", false}, {"personaHasta", iso(enDosHoras)}});
    abrirDetalle(messenger);
    EXPECT_TRUE(visible("meta-solo-persona"));
    // Moves the clock from 08:00 to 11:00, past the 10:00 deadline. The server's answer stays the
    // same, so the change of rows comes from comparing the deadline with the injected clock again.
    e.reloj.advance(3h);
    esperar(conversaciones.refreshSelected());
    EXPECT_FALSE(visible("meta-solo-persona"));
    EXPECT_TRUE(visible("meta-sin-plazo"));
    EXPECT_TRUE(texto("meta-sin-plazo-texto").contains(QStringLiteral("Messenger")));
    EXPECT_FALSE(campo()->isEnabled());
    EXPECT_EQ(campo()->placeholderText(), QStringLiteral("Pasaron más de 7 días"));
}

TEST_F(BandejaTest, RepliesAreTrimmedBlanksSendNothingAndTextTypedMeanwhileStays) {
    abrir();
    const Json c = conversacion("c1", "web");
    // The 300 ms delay leaves a gap in which the test can see the sending state and type more text
    // before the answer arrives.
    e.server.on("POST", "/api/admin/conversations/c1/reply",
                Respuesta{.body = R"({"data":{"id":"r1"}})", .delay = 300ms});
    abrirDetalle(c);
    Responder* area = responder();
    // Only spaces and a line break: nothing is left after trimming, so no request may go out.
    area->documento()->setPlainText(QStringLiteral("   \n  "));
    esperar(area->enviar());
    EXPECT_EQ(pedidas("POST", "/api/admin/conversations/c1/reply"), 0u);

    area->documento()->setPlainText(QStringLiteral("  Hola, ya le ayudo  "));
    // The draft keeps the text exactly as typed, outer spaces included. Trimming applies to what
    // is sent and not to what is stored.
    EXPECT_EQ(conversaciones.draftFor(QStringLiteral("c1")),
              QStringLiteral("  Hola, ya le ayudo  "));
    // The task is kept instead of awaited, so the test can act while the request is under way. It
    // has to be awaited further down, before the server's record is read.
    QCoro::Task<void> envio = area->enviar();
    ASSERT_TRUE(waitFor([&] { return conversaciones.sending(); }));
    // Every button of the area is off while it goes.
    EXPECT_FALSE(requerido<QPushButton>(ventana.get(), "responder-tomar")->isEnabled());
    area->documento()->setPlainText(QStringLiteral("  Hola, ya le ayudo  y algo más"));
    esperar(std::move(envio));
    const std::optional<Peticion> enviada = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.path == "/api/admin/conversations/c1/reply"; });
    ASSERT_TRUE(enviada);
    // The body holds the text as it was when the send began, without its outer spaces. The words
    // typed later, "y algo más", are not in it.
    EXPECT_EQ(Json::parse(enviada->body).value("text", ""), "Hola, ya le ayudo");
    // The field keeps its whole content, the part already sent included. It is emptied only when
    // it still holds what was sent, so words typed during the request are not lost.
    EXPECT_EQ(area->documento()->toPlainText(), QStringLiteral("  Hola, ya le ayudo  y algo más"));

    // A send with nothing typed meanwhile empties the field.
    area->documento()->setPlainText(QStringLiteral("Gracias"));
    esperar(area->enviar());
    EXPECT_TRUE(area->documento()->toPlainText().isEmpty());
    // The draft must go along with the field, or the text already sent would come back when the
    // conversation is opened again.
    EXPECT_TRUE(conversaciones.draftFor(QStringLiteral("c1")).isEmpty());
}

TEST_F(BandejaTest, TheGreetingIsSentOnlyOnceConfirmed) {
    abrir();
    e.server.on("POST", "/api/admin/conversations/c1/saludo", Respuesta{.body = R"({"data":{}})"});
    abrirDetalle(conversacion("c1", "whatsapp", {{"ventanaAbierta", false}}));

    // The coroutine runs up to its dialog before control returns here, so the dialog can be looked
    // up on the next line without waiting.
    QCoro::Task<void> primera = responder()->saludar();
    AppSheet* dialogo = hoja("saludo-dialogo");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_TRUE(texto("saludo-dialogo-texto")
                    .endsWith(QStringLiteral("\n\nWhatsApp cobra este mensaje como plantilla.")));
    // Rejecting the dialog lets the waiting coroutine go on. Awaiting the task before counting
    // makes the zero meaningful: the greeting's path has finished and still sent nothing.
    dialogo->reject();
    esperar(std::move(primera));
    EXPECT_EQ(pedidas("POST", "/api/admin/conversations/c1/saludo"), 0u);

    QCoro::Task<void> segunda = responder()->saludar();
    ASSERT_NE(hoja("saludo-dialogo"), nullptr);
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "saludo-dialogo-si"), Qt::LeftButton);
    esperar(std::move(segunda));
    // The count covers both attempts, so one request means the rejected dialog added none and the
    // confirmed one sent a single greeting.
    EXPECT_EQ(pedidas("POST", "/api/admin/conversations/c1/saludo"), 1u);
    EXPECT_EQ(snack(), QStringLiteral("Saludo enviado. Cuando conteste, podrás escribirle."));
    EXPECT_FALSE(snackDeError());
}

TEST_F(BandejaTest, TheAreaButtonLoadsTheAreasOnceAndAddsTheConversation) {
    // The list needs the entry too, because this test opens the conversation from the row in the
    // model and not from one built by hand.
    lista(Json::array({conversacion("c1", "whatsapp")}));
    detalleDe(conversacion("c1", "whatsapp"));
    e.server.on("GET", "/api/admin/listas", Respuesta{.body = R"({"data":[]})"});
    e.server.on("GET", "/api/admin/campanas", Respuesta{.body = R"({"data":[]})"});
    e.server.on("GET", "/api/admin/listas/sugerencias", Respuesta{.body = R"({"data":[]})"});
    abrir(QSize(600, 800));
    ASSERT_TRUE(waitFor([&] { return pantalla->modelo().rowCount() == 1; }));
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(0)));
    // At 600 pixels the conversation opens as a page of the stack, so the button is looked for
    // there and not in the side pane.
    auto* boton = pantalla->pila().findChild<BotonDeArea*>();
    ASSERT_NE(boton, nullptr);
    EXPECT_TRUE(boton->isVisibleTo(ventana.get()));

    // No areas yet: the hint, after one load.
    esperar(boton->elegir());
    EXPECT_EQ(snack(),
              QStringLiteral("Todavía no hay áreas. Créalas en Campañas → Áreas de clientes."));
    EXPECT_FALSE(snackDeError());
    // The count runs from the start of the test: opening the screen, opening the conversation and
    // pressing the button may together ask for the areas only once.
    EXPECT_EQ(pedidas("GET", "/api/admin/listas"), 1u);

    // Two areas: the one chosen gets the conversation; a dismissed dialog adds nothing.
    e.server.on("GET", "/api/admin/listas",
                Respuesta{.body = R"({"data":[{"id":"a/1","nombre":"Mayoristas"},)"
                                  R"({"id":"a2","nombre":"Clientes habituales"}]})"});
    // The provider already holds the empty answer, so the test reloads it itself instead of
    // relying on the button to ask a second time.
    esperar(campanas.load());
    // The id "a/1" contains a slash on purpose. Unescaped it would split the path into one more
    // segment, so the request must carry "a%2F1", while the button's object name keeps the plain
    // id.
    e.server.on("POST", "/api/admin/listas/a%2F1/contactos",
                Respuesta{.body = R"({"data":{"agregados":1}})"});
    QCoro::Task<void> cancelada = boton->elegir();
    AppSheet* dialogo = hoja("areas-dialogo");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(requerido<QPushButton>(dialogo, "area:a2")->text(),
              QStringLiteral("Clientes habituales"));
    dialogo->reject();
    esperar(std::move(cancelada));
    EXPECT_EQ(pedidas("POST", "/api/admin/listas/a%2F1/contactos"), 0u);

    QCoro::Task<void> elegida = boton->elegir();
    ASSERT_NE(hoja("areas-dialogo"), nullptr);
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "area:a/1"), Qt::LeftButton);
    esperar(std::move(elegida));
    const std::optional<Peticion> post = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "POST" && p.path == "/api/admin/listas/a%2F1/contactos";
    });
    ASSERT_TRUE(post);
    // Compares parsed JSON, so spacing and key order don't matter but an extra key or a second id
    // would fail.
    EXPECT_EQ(Json::parse(post->body), Json::parse(R"({"conversationIds":["c1"]})"));
    EXPECT_EQ(snack(), QStringLiteral("Añadido. Ya entra en las campañas de esa área."));
}

class BandejaDeAgenteTest : public BandejaTest {
protected:
    // Overriding the role is enough, because the inherited SetUp reads it when it scripts the
    // login.
    std::string rol() const override { return "agent"; }
};

TEST_F(BandejaDeAgenteTest, AnAgentHasNoAreaButton) {
    lista(Json::array({conversacion("c1", "whatsapp")}));
    detalleDe(conversacion("c1", "whatsapp"));
    abrir(QSize(600, 800));
    ASSERT_TRUE(waitFor([&] { return pantalla->modelo().rowCount() == 1; }));
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(0)));
    auto* boton = pantalla->pila().findChild<BotonDeArea*>();
    // The button exists for an agent as well and is merely hidden, so finding it is asserted first
    // and its visibility is checked apart.
    ASSERT_NE(boton, nullptr);
    EXPECT_FALSE(boton->isVisibleTo(ventana.get()));
}

TEST(TiempoRelativo, FromNowToTheDayAndMonth) {
    // Local time keeps the expected calendar day the same in whatever zone the test runs: seven
    // days before the 16th is "9 dic" everywhere.
    const QDateTime ahora = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::LocalTime);
    const struct {
        qint64 segundos;
        // The values sit on the borders between wordings. Units are cut, not rounded: 3599 seconds
        // are 59 minutes, and 6 days with 23 hours are still "hace 6 d". From 24 up to 47 hours it
        // reads "ayer", 48 hours start the count of days, and seven days switch to the date.
        const char* texto;
    } casos[] = {
        {59, "ahora"},         {-3600, "ahora"},        {60, "hace 1 min"},
        {3599, "hace 59 min"}, {3600, "hace 1 h"},      {24 * 3600, "ayer"},
        {47 * 3600, "ayer"},   {48 * 3600, "hace 2 d"}, {6 * 86400 + 23 * 3600, "hace 6 d"},
        {7 * 86400, "9 dic"},
    };
    for (const auto& caso : casos) {
        // The seconds are subtracted, so -3600 puts the instant one hour in the future. That too
        // must read "ahora" and not give a negative age.
        EXPECT_EQ(tiempoRelativo(ahora.addSecs(-caso.segundos), ahora),
                  QString::fromUtf8(caso.texto))
            << caso.segundos;
    }
}

TEST_F(BandejaTest, TilesHeaderAndPagingFollowTheHolder) {
    // Three entries for three outcomes. c1 waits because the person asked for it, c2 has a
    // `waitingSince` but keeps the status "bot", and c3 has no waiting time at all. c2 also lacks
    // a name but has a visitor number, while c3 has both.
    Json entradas = Json::array({
        conversacion("c1", "whatsapp",
                     {{"status", "esperando"},
                      {"waitingSince", iso(kAhora.addSecs(-300))},
                      {"noVisto", true}}),
        conversacion("c2", "web",
                     {{"waitingSince", iso(kAhora.addSecs(-7200))},
                      {"contactName", nullptr},
                      {"visitorNo", 7}}),
        conversacion("c3", "instagram", {{"visitorNo", 9}}),
    });
    // 30 is the largest total that still fits on one page, so the paging row must stay hidden.
    // Further down, 31 makes it appear.
    lista(entradas, 30);
    e.server.on(
        "GET", "/api/admin/conversations/canales",
        Respuesta{.body = R"({"data":{"canales":[{"channel":"whatsapp","sinVer":2},)"
                          R"({"channel":"mastodon","sinVer":0},{"channel":"web","sinVer":3}]}})"});
    abrir();
    // The list and the channel counters come from separate requests, so both have to be in before
    // the header is read.
    ASSERT_TRUE(waitFor(
        [&] { return pantalla->modelo().rowCount() == 3 && conversaciones.redes().size() == 3; }));
    EXPECT_EQ(texto("bandeja-subtitulo"),
              QStringLiteral("3 de 30 conversaciones, de todas las redes"));
    EXPECT_FALSE(visible("bandeja-paginas"));

    const ConversacionesModel& m = pantalla->modelo();
    auto dato = [&](int fila, int rol) {
        return m.data(m.index(fila), rol).toString();
    };
    // 300 seconds of waiting give 5 minutes. In the next check 7200 seconds give 2 hours, and the
    // different opening words come from the status, "esperando" against "bot".
    EXPECT_EQ(dato(0, ConversacionesModel::EsperaRol),
              QStringLiteral("Pidió una persona · hace 5 min"));
    EXPECT_EQ(dato(1, ConversacionesModel::EsperaRol),
              QStringLiteral("El bot no supo responder · hace 2 h"));
    EXPECT_TRUE(dato(2, ConversacionesModel::EsperaRol).isEmpty());
    // Without a contact name the number is the name; with both, a label of its own.
    EXPECT_EQ(dato(1, Qt::DisplayRole), QStringLiteral("Visitante #7"));
    EXPECT_TRUE(dato(1, ConversacionesModel::EtiquetaRol).isEmpty());
    EXPECT_EQ(dato(2, Qt::DisplayRole), QStringLiteral("Cliente c3"));
    EXPECT_EQ(dato(2, ConversacionesModel::EtiquetaRol), QStringLiteral("#9"));
    EXPECT_EQ(dato(0, ConversacionesModel::TiempoRol), QStringLiteral("hace 10 min"));

    // The channel bar: "Todas" sums the unseen counts; an unknown key is its own label.
    auto* todas = requerido<QAbstractButton>(ventana.get(), "pestana:todas");
    // The three counters add up as 2 + 0 + 3. The total is read from a property of the tab, not
    // from its text.
    EXPECT_EQ(todas->property("sinVer").toLongLong(), 5);
    EXPECT_EQ(requerido<QAbstractButton>(ventana.get(), "pestana:mastodon")->text(),
              QStringLiteral("mastodon"));
    EXPECT_EQ(requerido<QAbstractButton>(ventana.get(), "pestana:web")->text(),
              QStringLiteral("Web"));
    // The condition is false throughout, so this simply runs the event loop for the full 100 ms
    // and lets pending layout work finish before anything is measured or captured.
    bombearHasta([] { return false; }, 100);
    // The header keeps its fields at their own heights.
    EXPECT_GE(
        requerido<QComboBox>(ventana.get(), "conversation-attention-filter")->height(),
        requerido<QComboBox>(ventana.get(), "conversation-attention-filter")->sizeHint().height());
    captura(ventana.get(), "bandeja-cabecera.png");

    // One counter: no bar.
    e.server.on("GET", "/api/admin/conversations/canales",
                Respuesta{.body = R"({"data":{"canales":[{"channel":"web","sinVer":1}]}})"});
    // Reloads the counters by hand. With a single channel there is nothing to choose between, so
    // the whole bar goes away.
    esperar(conversaciones.cargarRedes());
    EXPECT_FALSE(visible("bandeja-redes"));

    // 31: the paging row, "Anterior" off; both off while a list load runs.
    e.server.on("GET", "/api/admin/conversations",
                Respuesta{.body = Json{{"data", entradas}, {"meta", {{"total", 31}}}}.dump(),
                          .delay = 300ms});
    // Holds the load open during the 300 ms delay, so the disabled state of the button can be
    // checked before the answer arrives.
    QCoro::Task<void> carga = conversaciones.loadConversations();
    ASSERT_TRUE(waitFor([&] { return conversaciones.loadingList(); }));
    EXPECT_FALSE(requerido<QPushButton>(ventana.get(), "bandeja-siguiente")->isEnabled());
    esperar(std::move(carga));
    EXPECT_TRUE(visible("bandeja-paginas"));
    EXPECT_FALSE(requerido<QPushButton>(ventana.get(), "bandeja-anterior")->isEnabled());
    // With pages of 30, the 31st conversation lies on a second page, so going forward is possible
    // from page one and going back is not.
    EXPECT_TRUE(requerido<QPushButton>(ventana.get(), "bandeja-siguiente")->isEnabled());
    EXPECT_EQ(texto("bandeja-pagina"), QStringLiteral("Página 1"));

    // A filter: the subtitle says so, and an empty answer shows the filtered empty text.
    lista(Json::array());
    auto* vista = requerido<QComboBox>(ventana.get(), "conversation-attention-filter");
    ASSERT_EQ(vista->count(), 5);
    vista->setCurrentIndex(1);
    // QComboBox does not emit `activated` when the index is set from code, only when a user picks
    // an entry. The test therefore emits the signal itself to reach the screen's handler.
    Q_EMIT vista->activated(1);
    // Waits for the state as well as the filter, since the filter can change before the answer for
    // it has arrived.
    ASSERT_TRUE(waitFor([&] {
        return conversaciones.filter() == ConversationFilter::pending &&
               conversaciones.state() == LoadState::ready;
    }));
    EXPECT_EQ(texto("bandeja-explicacion"),
              QStringLiteral("Conversaciones abiertas que esperan atención humana."));
    EXPECT_EQ(texto("bandeja-subtitulo"),
              QStringLiteral("0 de 0 conversaciones con estos filtros"));
    // Waits for the piece to show up, because it replaces the list once the empty answer has been
    // taken in.
    auto* vacia = esperarVisible<EmptyState>(ventana.get(), "bandeja-vacia");
    ASSERT_NE(vacia, nullptr);
    EXPECT_NE(vacia->findChildren<QLabel*>().end(),
              std::find_if(vacia->findChildren<QLabel*>().begin(),
                           vacia->findChildren<QLabel*>().end(), [](QLabel* l) {
                               return l->text() ==
                                      u"No hay conversaciones que coincidan con estos filtros.";
                           }));
}

TEST_F(BandejaTest, AFailedReloadKeepsTheListAndEachViewKeepsItsPlace) {
    Json entradas = Json::array();
    for (int i = 0; i < 20; ++i) {
        entradas.push_back(conversacion("c" + std::to_string(i), "whatsapp"));
    }
    // The same 20 entries answer for each filter. The row count alone therefore cannot tell the
    // views apart, and the waits below also check the filter.
    lista(entradas);
    abrir(QSize(1280, 700));
    ASSERT_TRUE(waitFor([&] { return pantalla->modelo().rowCount() == 20; }));
    QScrollBar* barra = pantalla->lista()->verticalScrollBar();
    // The scroll range must reach past 300. A scroll bar clamps larger values, and the place to be
    // remembered would then not be the one the test expects.
    ASSERT_GT(barra->maximum(), 300);
    barra->setValue(300);

    // Another view starts at its top; coming back finds the place it was left at.
    auto* vista = requerido<QComboBox>(ventana.get(), "conversation-attention-filter");
    Q_EMIT vista->activated(2);
    ASSERT_TRUE(waitFor([&] {
        return conversaciones.filter() == ConversationFilter::mine &&
               pantalla->modelo().rowCount() == 20;
    }));
    EXPECT_EQ(pantalla->lista()->verticalScrollBar()->value(), 0);
    Q_EMIT vista->activated(0);
    ASSERT_TRUE(waitFor([&] {
        return conversaciones.filter() == ConversationFilter::all &&
               pantalla->modelo().rowCount() == 20;
    }));
    // The position belongs to the view. The 0 of the other view must not overwrite it, and
    // refilling the rows must not lose it.
    EXPECT_EQ(pantalla->lista()->verticalScrollBar()->value(), 300);

    // A reload that fails leaves the list on show with the error and its retry.
    e.server.on("GET", "/api/admin/conversations",
                Respuesta{.status = 500, .body = R"({"message":"El servidor está ocupado."})"});
    // A direct reload with the 500 in place. Because 20 rows are already on show, the failure
    // appears as a line beside them and does not replace the list.
    esperar(conversaciones.loadConversations());
    EXPECT_TRUE(visible("bandeja-error-al-refrescar"));
    EXPECT_EQ(pantalla->modelo().rowCount(), 20);
    const auto* linea = requerido<QWidget>(ventana.get(), "bandeja-error-al-refrescar");
    const QList<QLabel*> textos = linea->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(textos.begin(), textos.end(), [](QLabel* l) {
        // The line joins a fixed opening with the message from the server's body, so the test
        // looks for both in one label.
        return l->text() == u"No se pudo actualizar. El servidor está ocupado.";
    }));
    // The good answer has to be back in place before the click, because the retry sends its
    // request straight away.
    lista(entradas);
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "bandeja-reintentar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !conversaciones.error() && !conversaciones.loadingList(); }));
    EXPECT_FALSE(visible("bandeja-error-al-refrescar"));
}

TEST_F(BandejaTest, NarrowWindowsOpenOnePageAndBackClearsTheSelection) {
    lista(Json::array({conversacion("c1", "whatsapp"), conversacion("c2", "web")}));
    detalleDe(conversacion("c1", "whatsapp"));
    abrir(QSize(600, 800));
    ASSERT_TRUE(waitFor([&] { return pantalla->modelo().rowCount() == 2; }));
    // From here on, this local name hides the fixture's lista() helper, so the server's list must
    // be scripted above it.
    AppListView* lista = pantalla->lista();
    const QRect primera = lista->visualRect(pantalla->modelo().index(0));
    // A double click followed by a click sends several presses to the same tile. The depth of 1
    // checked below shows that they don't stack the same conversation more than once.
    QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {}, primera.center());
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, primera.center());
    ASSERT_TRUE(waitFor([&] { return conversaciones.selected().has_value(); }));
    EXPECT_EQ(pantalla->pila().profundidad(), 1);
    // The title is read only after the detail has loaded, so the check covers the final title and
    // not one shown while loading.
    ASSERT_TRUE(waitFor([&] { return !conversaciones.loadingDetail(); }));
    EXPECT_EQ(pantalla->pila().titulo(), QStringLiteral("Cliente c1"));

    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "pagina-volver"), Qt::LeftButton);
    EXPECT_EQ(pantalla->pila().profundidad(), 0);
    // Going back must clear the selection too. If it stayed, the provider would still treat the
    // conversation as open while the list alone is on show.
    EXPECT_FALSE(conversaciones.selected());

    // Wide with a selection, then narrow: the list alone with the tile marked; wide again:
    // the same pane.
    ventana->resize(1280, 800);
    ASSERT_TRUE(waitFor([&] { return !pantalla->movil(); }));
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(0)));
    EXPECT_TRUE(visible("detalle-panel"));
    ventana->resize(600, 800);
    ASSERT_TRUE(waitFor([&] { return pantalla->movil(); }));
    // Narrowing with a conversation selected does not push it as a page. The selection survives,
    // as the marked tile shows, and widening again brings the pane back without another opening.
    EXPECT_EQ(pantalla->pila().profundidad(), 0);
    EXPECT_TRUE(pantalla->modelo()
                    .data(pantalla->modelo().index(0), ConversacionesModel::ElegidaRol)
                    .toBool());
    ventana->resize(1280, 800);
    ASSERT_TRUE(waitFor([&] { return !pantalla->movil(); }));
    EXPECT_TRUE(visible("detalle-panel"));
    EXPECT_EQ(texto("detalle-nombre"), QStringLiteral("Cliente c1"));
}

// A window of 750 pixels beside the frame's folded side bar: the open conversation keeps room
// for its rows. Every button of the pane lies inside it at its full width, and every wrapped
// text gets the height of its lines.
TEST_F(BandejaTest, At750PixelsThePaneHoldsItsRowsWhole) {
    // The left margin takes up the room of the folded side bar, so the screen gets 750 pixels
    // minus that width and must still choose the wide layout.
    ventana->layout()->setContentsMargins(BarraLateral::kAnchoColapsada, 0, 0, 0);
    abrir(QSize(750, 800));
    ASSERT_FALSE(pantalla->movil());
    // These two states fill the reply area with several rows and buttons: one waits on a closed
    // WhatsApp window with a summary, the other is held by the user and in human hands.
    const Json casos[] = {
        conversacion("c1", "whatsapp",
                     {{"status", "esperando"},
                      {"ventanaAbierta", false},
                      {"resumenEspera", "Pide que un doctor revise su receta."}}),
        conversacion("c2", "web",
                     {{"status", "human"}, {"assignedTo", "o1"}, {"assignedToName", "Ana"}}),
    };
    for (const Json& caso : casos) {
        SCOPED_TRACE(caso["id"].get<std::string>());
        abrirDetalle(caso);
        bombearHasta([] { return false; }, 50);
        // Retired buttons would otherwise still be children of the pane and be measured along with
        // the current ones.
        sinRetirados();
        auto* panel = requerido(ventana.get(), "detalle-panel");
        int botones = 0;
        for (const QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(panel)) {
                continue;
            }
            ++botones;
            // Moves the button's rectangle into the pane's coordinates, because its own position
            // is relative to its direct parent and would say nothing about the pane's edges.
            const QRect donde(b->mapTo(panel, QPoint()), b->size());
            EXPECT_TRUE(panel->rect().contains(donde)) << b->objectName().toStdString();
            // Being inside the pane is not enough: a layout short of room can squeeze a button
            // below the width its label needs.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        }
        // Keeps the loop from passing with nothing to check. Without visible buttons none of the
        // checks above would run.
        EXPECT_GE(botones, 2);
        for (const QLabel* l : requerido(ventana.get(), "responder")->findChildren<QLabel*>()) {
            if (l->isVisibleTo(panel) && l->wordWrap()) {
                // A wrapped label needs more height as it gets narrower, so the height is compared
                // with what its actual width calls for.
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
            }
        }
    }
}

TEST_F(BandejaTest, OpeningByIdShowsItInThePaneOrSaysItCouldNot) {
    lista(Json::array({conversacion("c1", "whatsapp")}));
    // c9 has a detail on the server but is not in the list, so it can only be opened through its
    // id and not through a row.
    detalleDe(conversacion("c9", "telegram"));
    abrir(QSize(1280, 800), QStringLiteral("c9"));
    ASSERT_TRUE(waitFor(
        [&] { return conversaciones.selected() && conversaciones.selected()->id == u"c9"; }));
    ASSERT_TRUE(waitFor([&] { return visible("detalle-panel"); }));
    EXPECT_EQ(texto("detalle-estado"), QStringLiteral("Atendida por el bot"));

    // The first screen is destroyed before the selection is closed, so it cannot react to the
    // change, and the second opening starts with nothing selected.
    ventana.reset();
    conversaciones.closeConversation();
    ventana = std::make_unique<QWidget>();
    new QVBoxLayout(ventana.get());
    ciclo = new AppLifecycle(ventana.get(), ventana.get());
    e.server.on("GET", "/api/admin/conversations/nadie", Respuesta{.status = 404, .body = "{}"});
    abrir(QSize(1280, 800), QStringLiteral("nadie"));
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(snackDeError());
    // The notice must show the provider's own error. The wait above ensured that the notice has
    // text, so a missing error, which becomes an empty string here, would fail the comparison.
    EXPECT_EQ(snack(), conversaciones.detailError().value_or(QString()));
    EXPECT_FALSE(conversaciones.selected());
    EXPECT_TRUE(visible("bandeja-nada-elegido"));
}

TEST_F(BandejaTest, TheTickStopsInTheBackgroundAndComesBackWithARefresh) {
    lista(Json::array({conversacion("c1", "whatsapp")}));
    abrir();
    ASSERT_TRUE(
        waitFor([&] { return conversaciones.live() && pantalla->modelo().rowCount() == 1; }));
    // Sets the state on the lifecycle object directly, so the test does not depend on the desktop
    // hiding the window.
    ciclo->setApplicationState(Qt::ApplicationHidden);
    EXPECT_FALSE(conversaciones.live());
    const std::size_t antes = pedidas("GET", "/api/admin/conversations");
    // Moves the injected clock 30 seconds on, then runs the loop for 100 ms of real time. A tick
    // still active would have the chance to send its request before the count is compared.
    e.reloj.advance(30s);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(pedidas("GET", "/api/admin/conversations"), antes);
    ciclo->setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(conversaciones.live());
    // Coming back brings one request at once, without the clock moving again, so the refresh comes
    // from the return itself and not from the next tick.
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", "/api/admin/conversations") == antes + 1; }));
}

// The inbox over the demo server program, as scripts/run shows it, on the morning of its
// sample day.
class BandejaDemoTest : private DemoEnMarcha, public BandejaTest {
protected:
    BandejaDemoTest() : BandejaTest(base()) {}

    // Replaces the inherited SetUp instead of extending it, because the demo server answers with
    // its own data and needs no scripted routes. The clock is set before the login and the window,
    // to 10:00 at five hours behind UTC, which is 15:00 UTC.
    void SetUp() override {
        e.reloj.setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone(-5 * 3600)));
        ASSERT_TRUE(entrar(QStringLiteral("demo@marvessa.ec"), QStringLiteral("demo1234")));
        prepararVentana();
    }

    // The tests check the result for at least 0 before using it as a row.
    int filaDe(const char* id) const { return pantalla->modelo().filaDe(QString::fromLatin1(id)); }
};

TEST_F(BandejaDemoTest, Screenshots) {
    abrir(QSize(1280, 720));
    // The 12 rows and 5 channels belong to the demo's sample data, so changing that data means
    // changing these numbers.
    ASSERT_TRUE(waitFor(
        [&] { return pantalla->modelo().rowCount() == 12 && conversaciones.redes().size() == 5; }));
    EXPECT_TRUE(visible("bandeja-paginas"));
    ASSERT_GE(filaDe("c-104"), 0);
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(filaDe("c-104"))));
    ASSERT_TRUE(waitFor([&] { return visible("meta-solo-persona"); }));
    // The demo writes its dates from the real calendar: this one two days after today.
    const QString hasta = QStringLiteral("hasta el ") +
                          formatearFecha(QDate::currentDate().addDays(2), u"EEEE d") +
                          QStringLiteral(" a las 18:20");
    EXPECT_TRUE(texto("meta-solo-persona-texto").contains(hasta))
        << texto("meta-solo-persona-texto").toStdString();
    EXPECT_TRUE(texto("meta-solo-persona-texto").contains(QStringLiteral("Messenger")));
    bombearHasta([] { return false; }, 100);
    captura(ventana.get(), "bandeja-ancha.png");

    // The one the sample user holds, waiting to be handed back.
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(filaDe("c-106"))));
    ASSERT_TRUE(waitFor([&] { return visible("responder-fila-mia"); }));
    EXPECT_TRUE(visible("responder-fila-humano"));

    // 750 pixels beside the frame's folded side bar.
    ventana->layout()->setContentsMargins(BarraLateral::kAnchoColapsada, 0, 0, 0);
    ventana->resize(750, 800);
    ASSERT_GE(filaDe("c-101"), 0);
    // Opened after the resize, so the pane is built at the narrow width it is captured in.
    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(filaDe("c-101"))));
    ASSERT_TRUE(waitFor([&] { return visible("responder-tomar"); }));
    EXPECT_FALSE(pantalla->movil());
    bombearHasta([] { return false; }, 100);
    captura(ventana.get(), "conversacion-750.png");
    // The margin is taken back before the narrow captures, which show the screen across the whole
    // 600 pixels.
    ventana->layout()->setContentsMargins(0, 0, 0, 0);

    // Closing the conversation first means the narrow capture shows the list with no tile marked.
    conversaciones.closeConversation();
    ventana->resize(600, 800);
    ASSERT_TRUE(waitFor([&] { return pantalla->movil(); }));
    // The wide layout's least width held the first step; narrow now, it lets go.
    ventana->resize(600, 800);
    bombearHasta([] { return false; }, 100);
    // If the wide layout's minimum still applied, the window would have stayed wider than asked
    // and the capture would not show the narrow layout at its size.
    EXPECT_EQ(ventana->width(), 600);
    captura(ventana.get(), "bandeja-estrecha.png");

    esperar(pantalla->abrirConversacion(pantalla->modelo().conversacion(filaDe("c-103"))));
    ASSERT_TRUE(waitFor([&] { return visible("responder-fila-ventana"); }));
    EXPECT_EQ(pantalla->pila().titulo(), QStringLiteral("Luis Paredes"));
    bombearHasta([] { return false; }, 100);
    captura(ventana.get(), "conversacion-estrecha.png");
}

}  // namespace
