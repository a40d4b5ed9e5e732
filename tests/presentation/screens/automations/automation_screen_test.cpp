// The automations page against the loopback server: the queue tab's label and list, cancelling
// and running the queue, the rule cards with their chips, the delete question and a refused
// delete, the form opened from the page, the buttons by width, and shots over the demo data.
#include "presentation/screens/automations/automation_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/automation_remote_datasource.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/screens/automations/queue_tab.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pildora_tenida.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using con_sesion::hasta;
using en_pantalla::snackDe;
using en_pantalla::snackDeErrorEn;

// Base path of the rules. The tests append to it: "/r2" addresses one rule and "/preview" the
// form's preview.
const std::string kReglas = "/api/admin/automations";
// Base path of the queue, itself under the rules path. A message id after it addresses one message
// to cancel, and "/run" sends what is due.
const std::string kCola = "/api/admin/automations/queue";

// The rules differ in what they leave out, so the defaults show too. r1 has no triggerEvent and no
// isActive, and its card must read as an active rule that follows a purchase. r2 is the paused
// one. r3 has no message, no channels and no isActive.
const char* const kTresReglas = R"({"data":[
    {"id":"r1","name":"Reponer","message":"¿Te separamos otro frasco?","delayDays":10,
     "sendAtHour":9,"channels":["telegram"]},
    {"id":"r2","name":"Opinión","message":"¿Cómo te fue?","delayDays":1,"sendAtHour":8,
     "triggerEvent":"signup","channels":["whatsapp"],"isActive":false},
    {"id":"r3","name":"Sin canal","delayDays":0,"sendAtHour":0,"triggerEvent":"manual"}]})";

// Builds one queue message with the fields that the tests here need in common. It sets no sentAt,
// reference or error; a test that needs one adds it to the returned object. sendAt carries no
// offset, so how it reads depends on the zone the app assumes.
Json enCola(const char* id, const char* estado, const char* sendAt) {
    return {
        {"id", id},          {"channel", "telegram"}, {"contactName", std::string("Cliente ") + id},
        {"message", "Hola"}, {"status", estado},      {"sendAt", sendAt}};
}

// Wraps the messages in the "data" envelope. An empty array gives a valid answer with no messages,
// which is what SetUp serves.
std::string cola(const Json& mensajes) {
    return Json{{"data", mensajes}}.dump();
}

// Fixture that keeps the provider outside the page. A test can thus load or reload through the
// provider and watch whether the page follows, or leave the provider alone and see what the page
// loads by itself.
class AutomationScreenTest : public PantallaConSesion {
protected:
    explicit AutomationScreenTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The session comes first, then the default answers, then the window. Answering the same
    // method and path again replaces the earlier answer, which is how the tests change what the
    // server says halfway through.
    void SetUp() override {
        entrarComo();
        e.server.on("GET", kReglas, Respuesta{.body = kTresReglas});
        e.server.on("GET", kCola, Respuesta{.body = cola(Json::array())});
        abrirVentana();
    }

    // The window is the parent and so owns the page; the tests keep a plain pointer. The page
    // reads the time from the environment's clock, not from the machine's.
    AutomationScreen* pantalla() {
        auto* p = new AutomationScreen(
            AutomationScreen::Servicios{.automatizaciones = automatizaciones, .reloj = e.reloj},
            ventana.get());
        ventana->layout()->addWidget(p);
        // A child added to a window that is already on screen stays hidden until it is shown, so
        // the call is needed here.
        p->show();
        return p;
    }

    // Switches to the second tab and takes the content widget at once, without waiting, so the
    // page has to swap its content inside the index change. A content of another type gives null.
    // EXPECT_NE only records that, so callers must check the pointer before they use it.
    QueueTab* alaCola(AutomationScreen* p) {
        p->barra()->setCurrentIndex(1);
        auto* tab = qobject_cast<QueueTab*>(p->contenido());
        EXPECT_NE(tab, nullptr);
        return tab;
    }

    // The rule cards in order.
    QStringList tarjetas(QWidget* p) {
        // Only direct children of the column are looked at, so widgets inside a card, such as
        // "regla-r2-nombre", are not taken for cards. The order is that of the parent's child
        // list, not of positions on screen. Without the column, as in the loading or error state,
        // the list is empty.
        QStringList nombres;
        if (QWidget* columna = findByName(p, QStringLiteral("reglas-tarjetas"))) {
            for (QObject* hijo : columna->children()) {
                auto* w = qobject_cast<QWidget*>(hijo);
                // isHidden() reads the card's own flag, so a card still counts when an ancestor is
                // off screen, while one hidden on purpose is left out.
                if (w && !w->isHidden() && w->objectName().startsWith(u"regla-")) {
                    nombres << w->objectName();
                }
            }
        }
        return nombres;
    }

    // Running total of the reads since the server's log began. It means something only as a
    // difference, so a test notes it before an action and compares afterwards.
    std::size_t lecturasDeReglas() const { return en_pantalla::pedidasA(e.server, "GET", kReglas); }

    // Declared before the provider because members are built in this order and the provider takes
    // the source in its constructor.
    AutomationRemoteDataSource fuente{e.api};
    AutomationProvider automatizaciones{fuente};
};

TEST_F(AutomationScreenTest, TheQueueTabCountsOnlyPendingMessagesAndFollowsTheHolder) {
    struct Caso {
        Json mensajes;
        QString etiqueta;
    };
    // The first list has three pending messages, "a", "c" and "e"; the last has its status in
    // capitals, so the comparison must ignore case. The second list has messages but none pending,
    // and the label then drops the count instead of showing a zero.
    const std::vector<Caso> casos = {
        {Json::array({enCola("a", "pending", "2026-03-02T10:00:00"),
                      enCola("b", "sent", "2026-03-01T10:00:00"),
                      enCola("c", "pending", "2026-03-04T10:00:00"),
                      enCola("d", "sent", "2026-03-05T10:00:00"),
                      enCola("e", "PENDING", "2026-03-06T10:00:00")}),
         QStringLiteral("Cola  ·  3")},
        {Json::array({enCola("b", "sent", "2026-03-01T10:00:00"),
                      enCola("f", "failed", "2026-03-02T10:00:00"),
                      enCola("g", "cancelled", "2026-03-03T10:00:00")}),
         QStringLiteral("Cola")},
    };
    esperar(automatizaciones.load());
    auto* p = pantalla();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.etiqueta.toStdString());
        // The reload goes through the provider and nothing on the page is touched. A new label can
        // therefore only come from the page listening to the provider.
        e.server.on("GET", kCola, Respuesta{.body = cola(caso.mensajes)});
        esperar(automatizaciones.load(false));
        EXPECT_EQ(p->barra()->tabText(1), caso.etiqueta);
    }
    // The rules tab keeps its plain name: the count belongs to the queue alone.
    EXPECT_EQ(p->barra()->tabText(0), QStringLiteral("Reglas"));
}

TEST_F(AutomationScreenTest, TheQueueListsNewestFirstSaysWhenEachGoesAndCancelsAPendingOne) {
    // Times without an offset are the business's, in Ecuador.
    const ZonaDelEquipo zona("America/Guayaquil");
    // Marked as sent but without a sentAt. The card then has no real sending time to show and
    // falls back to the scheduled one, "Programado para el 3 mar 09:00".
    Json sinSentAt = enCola("enviado", "sent", "2026-03-03T09:00:00");
    sinSentAt["reference"] = "PED-7";
    // Scheduled for 09:00 and sent at 09:05. The five minutes between them prove which field the
    // text uses: it must read "Enviado el 1 mar 09:05".
    Json conSentAt = enCola("entregado", "sent", "2026-03-01T09:00:00");
    conSentAt["sentAt"] = "2026-03-01T09:05:00";
    Json fallido = enCola("fallido", "failed", "2026-03-02T18:30:00");
    fallido["error"] = "El cliente bloqueó al bot.";
    // The server's order is 1, 9, 2 and 3 March, neither ascending nor descending, so the order
    // expected below (9, 3, 2, 1) has to come from sorting in the app.
    e.server.on("GET", kCola,
                Respuesta{.body = cola(Json::array(
                              {conSentAt, enCola("pendiente", "pending", "2026-03-09T10:00:00"),
                               fallido, sinSentAt}))});
    esperar(automatizaciones.load());
    auto* p = pantalla();
    QueueTab* tab = alaCola(p);
    ASSERT_NE(tab, nullptr);
    ColaDeEnviosModel* modelo = tab->modelo();
    ASSERT_EQ(modelo->rowCount(), 4);

    struct Fila {
        const char* id;
        QString cuando;
        QString referencia;
        QString error;
        bool cancelable;
    };
    // Rows run from the latest date to the earliest. Only the pending one may be cancelled; sent
    // and failed messages offer no cross. Empty strings mean that the card has no reference or no
    // error to show.
    const std::vector<Fila> filas = {
        {"pendiente", QStringLiteral("Programado para el 9 mar 10:00"), {}, {}, true},
        {"enviado",
         QStringLiteral("Programado para el 3 mar 09:00"),
         QStringLiteral("ref PED-7"),
         {},
         false},
        {"fallido",
         QStringLiteral("Programado para el 2 mar 18:30"),
         {},
         QStringLiteral("El cliente bloqueó al bot."),
         false},
        {"entregado", QStringLiteral("Enviado el 1 mar 09:05"), {}, {}, false},
    };
    for (int i = 0; i < int(filas.size()); ++i) {
        SCOPED_TRACE(filas[std::size_t(i)].id);
        const QModelIndex fila = modelo->index(i);
        EXPECT_EQ(fila.data(ColaDeEnviosModel::IdRol).toString(),
                  QString::fromLatin1(filas[std::size_t(i)].id));
        EXPECT_EQ(fila.data(ColaDeEnviosModel::CuandoRol).toString(), filas[std::size_t(i)].cuando);
        EXPECT_EQ(fila.data(ColaDeEnviosModel::ReferenciaRol).toString(),
                  filas[std::size_t(i)].referencia);
        EXPECT_EQ(fila.data(ColaDeEnviosModel::ErrorRol).toString(), filas[std::size_t(i)].error);
        EXPECT_EQ(fila.data(ColaDeEnviosModel::CancelableRol).toBool(),
                  filas[std::size_t(i)].cancelable);
    }
    // The failed card is taller by its error line.
    AppListView* lista = tab->lista();
    // Row 2 is the failed message and row 1 the one with a reference. The reference alone must not
    // make a card as tall as an error does.
    EXPECT_GT(lista->visualRect(modelo->index(2)).height(),
              lista->visualRect(modelo->index(1)).height());

    // The pending card's cross cancels it without asking.
    e.server.on("DELETE", kCola + "/pendiente", Respuesta{.body = "{}"});
    const QRect primera = lista->visualRect(modelo->index(0));
    // visualRect() answers in viewport coordinates, so the click is sent to the viewport and not
    // to the list. cancelarEn() turns the card's rectangle into that of its cross, so the test
    // holds no pixel offsets of its own.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      TarjetaDeEnvio::cancelarEn(primera).center());
    ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) == QStringLiteral("Envío cancelado"); }));
    // Exactly one request, so a single click did not cancel twice.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", kCola + "/pendiente"), 1u);
    // A click elsewhere on a card cancels nothing.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, primera.center());
    // The condition is never true, so this simply runs the event loop for 100 ms. An unwanted
    // request gets time to reach the server before the count is read again.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", kCola + "/pendiente"), 1u);

    // The queue answer has not changed, so "pendiente" is still the first row and still
    // cancellable. This time the server refuses, and its own message must reach the user.
    e.server.on("DELETE", kCola + "/pendiente",
                Respuesta{.status = 409, .body = R"({"message":"Ese envío ya salió."})"});
    // The rectangle is asked for again because the first cancellation may have led to a new layout
    // of the list.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      TarjetaDeEnvio::cancelarEn(lista->visualRect(modelo->index(0))).center());
    ASSERT_TRUE(
        hasta([&] { return snackDe(ventana.get()) == QStringLiteral("Ese envío ya salió."); }));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));

    // An empty queue says so, without the run button.
    e.server.on("GET", kCola, Respuesta{.body = cola(Json::array())});
    // The empty state replaces the list, and with nothing to send the run button goes away too.
    esperar(automatizaciones.load(false));
    EXPECT_TRUE(requerido<EmptyState>(tab, "cola-vacia")->isVisible());
    EXPECT_FALSE(tab->enviarYa()->isVisible());

    // Messages again: the list comes back with its cards measured at the width it shows at.
    e.server.on("GET", kCola,
                Respuesta{.body = cola(Json::array(
                              {enCola("pendiente", "pending", "2026-03-09T10:00:00"), fallido}))});
    // These two messages sort as 9 March, then 2 March, so the failed one is now row 1 and must be
    // the taller.
    esperar(automatizaciones.load(false));
    ASSERT_TRUE(lista->isVisible());
    // Visibility is checked at once, but the heights are waited for: cards measured while the list
    // was hidden could keep a stale width until the next layout.
    EXPECT_TRUE(hasta([&] {
        return lista->visualRect(modelo->index(1)).height() >
               lista->visualRect(modelo->index(0)).height();
    }));
}

TEST_F(AutomationScreenTest, RunningTheQueueReportsTheCountOrTheFailureAsAnError) {
    // One pending message keeps the run button on screen; with an empty queue it would be hidden
    // and there would be nothing to press.
    e.server.on(
        "GET", kCola,
        Respuesta{.body = cola(Json::array({enCola("a", "pending", "2026-03-02T10:00:00")}))});
    esperar(automatizaciones.load());
    auto* p = pantalla();
    QueueTab* tab = alaCola(p);
    ASSERT_NE(tab, nullptr);
    // An empty respuesta means that the server is taken down instead of answering. error says
    // whether the bar must be shown as a failure.
    struct Caso {
        const char* que;
        std::optional<Respuesta> respuesta;
        QString aviso;
        bool error;
    };
    // Sending nothing is a normal result with its own text, not "0 mensaje(s) enviados", and not
    // an error. A refusal shows the server's message, while a failed connection has no such
    // message and shows the app's fixed text.
    const std::vector<Caso> casos = {
        {"uno", Respuesta{.body = R"({"data":{"sent":1}})"},
         QStringLiteral("1 mensaje(s) enviados"), false},
        {"ninguno", Respuesta{.body = R"({"data":{"sent":0}})"},
         QStringLiteral("No había nada que enviar todavía"), false},
        {"rechazo", Respuesta{.status = 500, .body = R"({"message":"La cola está ocupada."})"},
         QStringLiteral("La cola está ocupada."), true},
        // Last: the server stays down.
        {"sin servidor", std::nullopt, QString::fromUtf8(kSinConexion), true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        if (caso.respuesta) {
            e.server.on("POST", kCola + "/run", *caso.respuesta);
        } else {
            e.server.bajar();
        }
        // A bar left by the case before must not pass for this one's.
        AppSnackHost::of(ventana.get())->show(QStringLiteral("—"), false);
        tab->enviarYa()->click();
        // No events have run since the click, so the answer cannot have arrived yet. The button
        // has to be disabled inside the click itself, which keeps a second press from running the
        // queue twice.
        EXPECT_FALSE(tab->enviarYa()->isEnabled());
        // Waits for any change from the dash and compares afterwards. A wrong text then shows up
        // as a clear mismatch instead of a timeout.
        ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) != QStringLiteral("—"); }));
        EXPECT_EQ(snackDe(ventana.get()), caso.aviso);
        EXPECT_EQ(snackDeErrorEn(ventana.get()), caso.error);
        // The button must come back after failures as well as successes. The next case depends on
        // it, since click() does nothing on a disabled button.
        EXPECT_TRUE(hasta([&] { return tab->enviarYa()->isEnabled(); }));
    }
}

TEST_F(AutomationScreenTest, TheRulesTabShowsItsStatesAndEachCardItsChips) {
    // Set before the page exists, because this test does not load the provider itself: opening the
    // page has to start the first read.
    e.server.on("GET", kReglas,
                Respuesta{.status = 500, .body = R"({"message":"Las reglas no cargan."})"});
    auto* p = pantalla();
    // Checked before events run, while the first read is still unanswered.
    EXPECT_NE(findByName(p, QStringLiteral("reglas-cargando")), nullptr);
    auto* error = esperarVisible<ErrorState>(p, "reglas-error");
    ASSERT_NE(error, nullptr);
    // Looks through all the labels of the error state, so the message may sit in whichever of them
    // the widget uses.
    bool dice = false;
    for (const QLabel* l : error->findChildren<QLabel*>()) {
        dice = dice || l->text() == u"Las reglas no cargan.";
    }
    EXPECT_TRUE(dice);

    e.server.on("GET", kReglas, Respuesta{.body = R"({"data":[]})"});
    // The answer was changed first, so the retry finds an empty list. That is a state of its own,
    // with a button that invites the user to create a rule, and not an error.
    error->retryButton()->click();
    auto* vacio = esperarVisible<EmptyState>(p, "reglas-vacio");
    ASSERT_NE(vacio, nullptr);
    ASSERT_NE(vacio->actionButton(), nullptr);
    EXPECT_EQ(vacio->actionButton()->text(), QStringLiteral("Crear la primera"));

    e.server.on("GET", kReglas, Respuesta{.body = kTresReglas});
    esperar(automatizaciones.load(false));
    // The cards keep the server's order.
    ASSERT_EQ(tarjetas(p), (QStringList{QStringLiteral("regla-r1"), QStringLiteral("regla-r2"),
                                        QStringLiteral("regla-r3")}));
    struct Tarjeta {
        const char* id;
        QStringList chips;
    };
    // The delay has three wordings: 10 days gives "a los 10 días", 1 gives "al día siguiente" and
    // 0 gives "el mismo día". Hours are padded, so 9 becomes 09:00. A missing trigger reads as a
    // purchase, "Pausada" appears only for isActive false, and a rule without channels has no
    // channel chip.
    const std::vector<Tarjeta> esperadas = {
        {"r1",
         {QStringLiteral("a los 10 días, a las 09:00"), QStringLiteral("Tras una compra"),
          QStringLiteral("Telegram")}},
        {"r2",
         {QStringLiteral("al día siguiente, a las 08:00"), QStringLiteral("Tras darse de alta"),
          QStringLiteral("WhatsApp"), QStringLiteral("Pausada")}},
        {"r3", {QStringLiteral("el mismo día, a las 00:00"), QStringLiteral("Solo manual")}},
    };
    for (const Tarjeta& t : esperadas) {
        SCOPED_TRACE(t.id);
        QWidget* tarjeta = findByName(p, QStringLiteral("regla-") + QString::fromLatin1(t.id));
        ASSERT_NE(tarjeta, nullptr);
        QStringList chips;
        // One walk over the whole card picks up both kinds of chip in the order of the widget
        // tree. Two searches by type would lose how they follow one another, and the order is part
        // of what is compared.
        for (const QWidget* w : tarjeta->findChildren<QWidget*>()) {
            if (const auto* pildora = qobject_cast<const PildoraTenida*>(w)) {
                chips << pildora->etiqueta();
            } else if (const auto* canal = qobject_cast<const ChannelChip*>(w)) {
                chips << canal->name();
            }
        }
        EXPECT_EQ(chips, t.chips);
    }
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
}

TEST_F(AutomationScreenTest, ARefusedDeleteBringsTheRuleBackAtItsPlaceWithTheServersMessage) {
    esperar(automatizaciones.load());
    auto* p = pantalla();
    // Finds the delete button anew on each use, so no pointer into a card is kept while the cards
    // may be rebuilt. It returns the question's sheet, or a null that the caller must check.
    auto eliminar = [&] {
        requerido<QToolButton>(p, "regla-r2-eliminar")->click();
        return en_pantalla::hojaEn(ventana.get(), "regla-eliminar");
    };

    // "Cancelar" deletes nothing.
    AppSheet* pregunta = eliminar();
    ASSERT_NE(pregunta, nullptr);
    // The whole text is compared. It has to name the rule and warn that its unsent messages are
    // cancelled as well.
    bool pregunto = false;
    for (const QLabel* l : pregunta->findChildren<QLabel*>()) {
        pregunto = pregunto ||
                   l->text() == QStringLiteral(
                                    "¿Eliminar \"Opinión\"?\n\nLos mensajes que ya estén "
                                    "programados por esta regla y todavía no se hayan enviado se "
                                    "cancelarán.");
    }
    EXPECT_TRUE(pregunto);
    requerido<QPushButton>(pregunta, "regla-eliminar-no")->click();
    ASSERT_TRUE(hasta([&] { return !pregunta->isVisible(); }));
    // Closing the sheet is not enough proof, since a request could still be on its way; 50 ms of
    // events let it arrive before the count.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", kReglas + "/r2"), 0u);

    e.server.on(
        "DELETE", kReglas + "/r2",
        Respuesta{.status = 409, .body = R"({"message":"La regla tiene envíos en curso."})"});
    pregunta = eliminar();
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "regla-eliminar-si")->click();
    ASSERT_TRUE(hasta([&] {
        return snackDe(ventana.get()) == QStringLiteral("La regla tiene envíos en curso.");
    }));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    // r2 sits in the middle, so a rule put back at the end of the list would fail here.
    EXPECT_EQ(tarjetas(p), (QStringList{QStringLiteral("regla-r1"), QStringLiteral("regla-r2"),
                                        QStringLiteral("regla-r3")}));

    e.server.on("DELETE", kReglas + "/r2", Respuesta{.body = "{}"});
    // The list is answered without r2 as well, so a read after the deletion agrees with it and
    // does not bring the card back.
    e.server.on(
        "GET", kReglas,
        Respuesta{.body =
                      R"({"data":[{"id":"r1","name":"Reponer"},{"id":"r3","name":"Sin canal"}]})"});
    pregunta = eliminar();
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "regla-eliminar-si")->click();
    ASSERT_TRUE(hasta(
        [&] { return snackDe(ventana.get()) == QStringLiteral("Automatización eliminada"); }));
    EXPECT_FALSE(snackDeErrorEn(ventana.get()));
    // The remaining cards keep their order.
    EXPECT_EQ(tarjetas(p), (QStringList{QStringLiteral("regla-r1"), QStringLiteral("regla-r3")}));
}

TEST_F(AutomationScreenTest, TheFormOpensFromTheCardsAndTheButtonsAndASaveReloadsQuietly) {
    esperar(automatizaciones.load());
    auto* p = pantalla();

    // A tap on a card edits that rule; closing it reads nothing again.
    QWidget* tarjeta = requerido<QWidget>(p, "regla-r2-nombre");
    ASSERT_NE(tarjeta, nullptr);
    // The click lands on the name inside the card, not on the card itself, so the inner widget
    // must not swallow it.
    QTest::mouseClick(tarjeta, Qt::LeftButton);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-automatizacion");
    ASSERT_NE(hoja, nullptr);
    // The name filled in shows that the form was opened to edit r2 and not to create a rule.
    EXPECT_EQ(requerido<QLineEdit>(hoja, "automatizacion-nombre")->text(),
              QStringLiteral("Opinión"));
    // Taken with the form open. It is the reference both for the cancelled edit, which must add no
    // read, and for the save further down, which must add one.
    const std::size_t antes = lecturasDeReglas();
    requerido<QPushButton>(hoja, "automatizacion-cancelar")->click();
    ASSERT_TRUE(hasta([&] { return !hoja->isVisible(); }));
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(lecturasDeReglas(), antes);

    // "Nueva regla" creates one; after the save the page reads the rules again, the new first.
    e.server.on("POST", kReglas, Respuesta{.body = R"({"data":{"id":"r9","name":"Bienvenida"}})"});
    // Gives the form an answer if it asks for a preview while the message is being filled in. The
    // empty object carries no content to show.
    e.server.on("POST", kReglas + "/preview", Respuesta{.body = R"({"data":{}})"});
    requerido<QPushButton>(p, "automatizaciones-nueva")->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "hoja-automatizacion");
    ASSERT_NE(hoja, nullptr);
    escribirEn(requerido<QLineEdit>(hoja, "automatizacion-nombre"), QStringLiteral("Bienvenida"));
    requerido<QPlainTextEdit>(hoja, "automatizacion-mensaje")
        ->setPlainText(QStringLiteral("Hola, gracias por escribirnos."));
    // Must be in place before the save is pressed, because the page reads the rules right after
    // it. The new rule comes first here, so the page only has to keep the order it receives.
    e.server.on(
        "GET", kReglas,
        Respuesta{
            .body = R"({"data":[{"id":"r9","name":"Bienvenida"},{"id":"r1","name":"Reponer"}]})"});
    requerido<QPushButton>(hoja, "automatizacion-guardar")->click();
    // The request reaches the server before its answer rebuilds the cards, so the count and the
    // cards are waited for separately.
    ASSERT_TRUE(hasta([&] { return lecturasDeReglas() == antes + 1; }));
    ASSERT_TRUE(hasta([&] { return tarjetas(p).size() == 2; }));
    EXPECT_EQ(tarjetas(p).first(), QStringLiteral("regla-r9"));
}

TEST_F(AutomationScreenTest, OnAPhoneWideWindowTheFloatingNewFollowsTheRulesTab) {
    esperar(automatizaciones.load());
    auto* p = pantalla();
    // Both buttons exist whatever the width; the layout only decides which of them is visible.
    // That is why they can be looked up once and kept for the rest of the test.
    auto* nueva = requerido<QPushButton>(p, "automatizaciones-nueva");
    auto* flotante = requerido<QPushButton>(p, "automatizaciones-nueva-flotante");
    ASSERT_TRUE(nueva && flotante);
    EXPECT_TRUE(nueva->isVisible());
    EXPECT_FALSE(flotante->isVisible());

    ventana->resize(420, 800);
    // The change of buttons follows the resize through the event loop, so it is waited for.
    ASSERT_TRUE(hasta([&] { return !nueva->isVisible(); }));
    EXPECT_TRUE(flotante->isVisible());
    // The floating button creates rules and has no place over the queue. No events run between the
    // tab change and the check, so it has to hide within that change.
    p->barra()->setCurrentIndex(1);
    EXPECT_FALSE(flotante->isVisible());
    p->barra()->setCurrentIndex(0);
    EXPECT_TRUE(flotante->isVisible());
    flotante->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-automatizacion");
    ASSERT_NE(hoja, nullptr);
    // An empty name tells a new rule from an edit, which would open with the rule's name filled
    // in.
    EXPECT_EQ(requerido<QLineEdit>(hoja, "automatizacion-nombre")->text(), QString());
    // Closes the form so that it is not left open when the test ends.
    hoja->reject();
}

// The demo server's sample: two rules (one paused, one read for WhatsApp) and a queue with a
// message in each state.
class AutomationScreenDemoTest : public ConLaDemo<AutomationScreenTest> {
protected:
    // Tall enough for the whole sample queue.
    AutomationScreenDemoTest() : ConLaDemo(QSize(1280, 1160)) {}
};

TEST_F(AutomationScreenDemoTest, Screenshots) {
    auto* p = pantalla();
    // Nothing here calls load(): opening the page starts the read, and the test waits for the
    // provider to be ready.
    ASSERT_TRUE(hasta([&] { return automatizaciones.state() == LoadState::ready; }));
    ASSERT_EQ(automatizaciones.automations().size(), 2u);
    // The label counts the two pending messages, while the list below shows six rows: the queue
    // holds messages in other states too.
    EXPECT_EQ(p->barra()->tabText(1), QStringLiteral("Cola  ·  2"));
    // Time for the layout and painting to settle, since a picture taken at once could catch a
    // half-built page. The same pause comes before the other shots.
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "automatizaciones-reglas.png");

    QueueTab* tab = alaCola(p);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->modelo()->rowCount(), 6);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "automatizaciones-cola.png");

    // The queue tab is still the current one, so the narrow window is shot there first and on the
    // rules tab after switching back.
    ventana->resize(420, 860);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "automatizaciones-cola-movil.png");
    p->barra()->setCurrentIndex(0);
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "automatizaciones-reglas-movil.png");
}

}  // namespace
