// The assistant's behaviour card and the inbox-order card against the loopback server and the
// real store, through their widgets, and the settings screen that holds them.
#include "presentation/screens/ajustes/bot_settings_section.h"
#include "presentation/screens/ajustes/chats_section.h"

#include "core/theme/app_theme.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/datasources/privacidad_remote_datasource.h"
#include "data/repositories/conversation_repository_impl.h"
#include "data/repositories/settings_repository_impl.h"
#include "presentation/providers/bot_settings_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/providers/privacidad_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/ajustes/settings_screen.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "en_pantalla.h"
#include "vistazo.h"
#include "widgets.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>

namespace {

using con_sesion::hasta;

// One constant for the stubbed answers and for the counting of requests, which compares paths
// exactly.
constexpr const char* kRutaAjustesBot = "/api/admin/settings";

// Reads the demo record from disk on each call. It uses EXPECT because ASSERT needs a function
// that returns void; if the file cannot be opened the test is marked as failed and the text is
// empty.
std::string ajustesDeMuestra() {
    QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO "/api/admin/settings.json"));
    EXPECT_TRUE(archivo.open(QIODevice::ReadOnly));
    return archivo.readAll().toStdString();
}

// Joins the signed-in session of ConSesion with real settings and inbox providers and one window
// for the card under test. A test signs in with entrarComo, hosts a card, works its widgets, then
// reads the snack bar and the requests the server received.
class AjustesDelBotTest : public ConSesion<MemorySecureStorage> {
protected:
    AjustesDelBotTest() {
        AppTheme::light().apply(*qApp);
        e.server.on("GET", kRutaAjustesBot, Respuesta{.body = ajustesDeMuestra()});
        // The server answers a save with the record it keeps.
        e.server.on("PUT", kRutaAjustesBot, Respuesta{.body = ajustesDeMuestra()});
        e.server.on("GET", "/api/admin/conversations",
                    Respuesta{.body = R"({"data":[],"meta":{"total":0}})"});
    }

    // The cards were given auth and the providers, so the window goes before the base fixture
    // takes its session apart.
    void TearDown() override {
        ventana.reset();
        ConSesion::TearDown();
    }

    // A failed ASSERT in here leaves this helper only; the calling test runs on. The id "u1" comes
    // back in the name of the offline queue checked further down.
    void entrarComo(const char* rol) {
        const QString email = correo();
        aceptarLogin(email, "u1", rol);
        ASSERT_TRUE(entrar(email));
    }

    // A window with the card in a scrolling column, shown.
    template <class Tarjeta>
    Tarjeta* alojar(Tarjeta* tarjeta, QSize tamano = QSize(900, 720)) {
        // Replacing the window destroys the one before with its card, so pointers from an earlier
        // call are dead after this line.
        ventana = std::make_unique<QWidget>();
        ventana->setProperty("rol", QStringLiteral("pagina"));
        ventana->setAttribute(Qt::WA_StyledBackground);
        auto* columna = new QVBoxLayout(ventana.get());
        auto* desplazable = new QScrollArea(ventana.get());
        // Makes the card follow the width of the scroll area. setWidget then takes ownership of
        // the card, so the pointer given back is valid only as long as ventana.
        desplazable->setWidgetResizable(true);
        desplazable->setWidget(tarjeta);
        columna->addWidget(desplazable);
        showWidget(ventana.get(), tamano);
        return tarjeta;
    }

    BotSettingsSection* tarjetaDelBot() { return alojar(new BotSettingsSection(auth, ajustes)); }
    ChatsSection* tarjetaDeChats() {
        return alojar(new ChatsSection(auth, ajustes, conversaciones));
    }

    // None means that no bar is showing, which differs from a bar with an empty message.
    std::optional<QString> snack() const {
        AppSnackBar* barra = AppSnackHost::of(ventana.get())->current();
        return barra ? std::optional<QString>(barra->message()) : std::nullopt;
    }
    // Also false when there is no bar, so a test that expects success checks the message as well.
    bool snackDeError() const {
        AppSnackBar* barra = AppSnackHost::of(ventana.get())->current();
        return barra && barra->isError();
    }

    // Counts since the start of the test, as the server's list keeps growing. In a loop, compare
    // with a count taken before.
    int pedidas(const char* metodo, const char* ruta) const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The comparison adds 1 for a match and 0 otherwise.
            n += p.method == metodo && p.path == ruta;
        }
        return n;
    }
    // The loop does not stop at the first match, so the latest save wins; without any save the
    // result is a null Json.
    Json ultimoCuerpoGuardado() const {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kRutaAjustesBot) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }

    // Each member is built on the ones before it, so source, repository and provider must stay in
    // this order. ventana comes last and would therefore be destroyed first.
    SettingsRemoteDataSource fuente{e.api};
    SettingsRepositoryImpl repo{fuente};
    BotSettingsProvider ajustes{repo};
    ConversationRemoteDataSource fuenteDeConversaciones{e.api, e.reloj};
    ConversationRepositoryImpl repoDeConversaciones{fuenteDeConversaciones};
    ConversationProvider conversaciones{repoDeConversaciones, e.reloj};
    std::unique_ptr<QWidget> ventana;
};

// Every row signs in afresh, loads the settings and gets its own card, so nothing typed in one row
// reaches the next.
TEST_F(AjustesDelBotTest, TheBehaviourCardChecksEachFieldByRoleAndInput) {
    using Escribir = std::function<void(BotSettingsSection*)>;
    // Returns an action to run later on the card. It holds bare pointers, which is fine for the
    // string literals used below. The type of the widget found decides how to write, and a name
    // that fits neither type fails the row.
    const auto en = [](const char* clave, const char* texto) -> Escribir {
        return [clave, texto](BotSettingsSection* t) {
            QWidget* campo = findByName(t, QString::fromLatin1(clave));
            if (auto* linea = qobject_cast<QLineEdit*>(campo)) {
                escribirEn(linea, QString::fromUtf8(texto));
            } else if (auto* caja = qobject_cast<QPlainTextEdit*>(campo)) {
                caja->setPlainText(QString::fromUtf8(texto));
            } else {
                ADD_FAILURE() << clave;
            }
        };
    };
    const auto poner = [](const char* clave, bool valor) -> Escribir {
        return [clave, valor](BotSettingsSection* t) {
            requerido<SwitchRow>(t, clave)->setChecked(valor);
        };
    };
    // Runs both actions in the order given. The last row needs that: it types into the field first
    // and then turns off the switch that governs it.
    const auto y = [](Escribir a, Escribir b) -> Escribir {
        return [a, b](BotSettingsSection* t) {
            a(t);
            b(t);
        };
    };
    // The empty members choose the branch: no escribir means a read-only card, a campo means that
    // this field refuses, and otherwise clave and valor are looked up in the body sent.
    const struct {
        const char* caso;
        const char* rol;
        Escribir escribir;
        // The field that refuses, or none when the save goes out.
        const char* campo;
        const char* error;
        // What the body then carries.
        const char* clave;
        // The rows sit on the edges of each rule. Minutes run from 1 to 1440, which is 24 × 60,
        // and must be whole; the follow-up takes 3 to 120. The tone is measured without its outer
        // spaces: "Muy breve" has 9 characters and is refused, "Muy breves" has 10 and passes. A
        // field whose switch is off is not checked, so "pronto" is ignored and 30 is sent.
        Json valor;
    } casos[] = {
        {"agent: solo lectura", "agent", {}, nullptr, nullptr, nullptr, nullptr},
        {"supervisor: solo lectura", "supervisor", {}, nullptr, nullptr, nullptr, nullptr},
        {"0 minutos", "owner", en("ajustes-bot-minutos", "0"), "ajustes-bot-minutos",
         "Entre 1 minuto y 24 horas", nullptr, nullptr},
        {"1441 minutos", "owner", en("ajustes-bot-minutos", "1441"), "ajustes-bot-minutos",
         "Entre 1 minuto y 24 horas", nullptr, nullptr},
        {"7.5 minutos", "admin", en("ajustes-bot-minutos", "7.5"), "ajustes-bot-minutos",
         "Entre 1 minuto y 24 horas", nullptr, nullptr},
        {"1 minuto", "owner", en("ajustes-bot-minutos", "1"), nullptr, nullptr, "farewellMinutes",
         1},
        {"1440 minutos", "admin", en("ajustes-bot-minutos", "1440"), nullptr, nullptr,
         "farewellMinutes", 1440},
        {"15 con espacios", "owner", en("ajustes-bot-minutos", " 15 "), nullptr, nullptr,
         "farewellMinutes", 15},
        {"tono de nueve", "owner", en("ajustes-bot-persona", "   Muy breve   "),
         "ajustes-bot-persona", "Describe el tono con más detalle", nullptr, nullptr},
        {"tono de diez", "owner", en("ajustes-bot-persona", "   Muy breves   "), nullptr, nullptr,
         "persona", "Muy breves"},
        {"despedida vacía y encendida", "owner",
         y(poner("ajustes-bot-despedida", true), en("ajustes-bot-mensaje-despedida", "")),
         "ajustes-bot-mensaje-despedida", "Escribe la despedida", nullptr, nullptr},
        {"despedida vacía y apagada", "owner",
         y(poner("ajustes-bot-despedida", false), en("ajustes-bot-mensaje-despedida", "")), nullptr,
         nullptr, "farewellMessage", ""},
        {"seguimiento de 2", "owner", en("ajustes-bot-minutos-seguimiento", "2"),
         "ajustes-bot-minutos-seguimiento", "Entre 3 y 120 minutos", nullptr, nullptr},
        {"seguimiento de 121", "owner", en("ajustes-bot-minutos-seguimiento", "121"),
         "ajustes-bot-minutos-seguimiento", "Entre 3 y 120 minutos", nullptr, nullptr},
        {"devolución oculta que no se lee", "owner",
         y(en("ajustes-bot-minutos-soltar", "pronto"), poner("ajustes-bot-soltar", false)), nullptr,
         nullptr, "soltarMinutos", 30},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The old card goes before the session it was working with ends.
        ventana.reset();
        esperar(auth.logout());
        entrarComo(c.rol);
        // Loaded before the card is built, so the form is already filled when the next lines look
        // at it.
        esperar(ajustes.load());
        BotSettingsSection* tarjeta = tarjetaDelBot();
        ASSERT_TRUE(tarjeta->filled());
        auto* subtitulo = requerido<QLabel>(tarjeta, "ajustes-bot-subtitulo");
        QPushButton* guardar =
            findByName<QPushButton>(tarjeta, QStringLiteral("ajustes-bot-guardar"));
        // An empty std::function counts as false.
        if (!c.escribir) {
            EXPECT_EQ(subtitulo->text(), QStringLiteral("Solo lectura: hace falta rol de "
                                                        "administrador para cambiarlo."));
            // For a reader the save button is left out altogether, not just disabled.
            EXPECT_EQ(guardar, nullptr);
            QList<QWidget*> controles;
            for (auto* w : tarjeta->findChildren<QLineEdit*>()) {
                controles << w;
            }
            for (auto* w : tarjeta->findChildren<QPlainTextEdit*>()) {
                controles << w;
            }
            for (auto* w : tarjeta->findChildren<SwitchRow*>()) {
                controles << w;
            }
            // Without this count the loop below would also pass on an empty list. A control added
            // to the card changes the number.
            EXPECT_EQ(controles.size(), 15);
            for (QWidget* w : controles) {
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            }
            continue;
        }
        EXPECT_EQ(subtitulo->text(), QStringLiteral("Afecta a todos los canales de inmediato."));
        ASSERT_NE(guardar, nullptr);
        c.escribir(tarjeta);
        // Requests of earlier rows are still in the list, hence the comparison with a starting
        // value.
        const int antes = pedidas("PUT", kRutaAjustesBot);
        // Connected before the click, so the signal cannot be missed.
        QSignalSpy guardado(tarjeta, &BotSettingsSection::guardado);
        guardar->click();
        if (c.campo) {
            // The label of an error is named after its field, for example
            // "ajustes-bot-minutos-error".
            auto* error = findByName<QLabel>(
                tarjeta, QString::fromLatin1(c.campo) + QStringLiteral("-error"));
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isVisible());
            EXPECT_EQ(error->text(), QString::fromUtf8(c.error));
            // Keeps the event loop running for a moment, so a request sent by mistake would have
            // time to arrive and be counted.
            QTest::qWait(50);
            EXPECT_EQ(pedidas("PUT", kRutaAjustesBot), antes) << "nothing is sent";
            continue;
        }
        ASSERT_TRUE(hasta([&] { return guardado.count() == 1; }));
        EXPECT_EQ(pedidas("PUT", kRutaAjustesBot), antes + 1);
        // Compares what was sent, not what the server answered. The value has its JSON type: " 15
        // " typed as text leaves as the number 15.
        EXPECT_EQ(ultimoCuerpoGuardado()[c.clave], c.valor);
        EXPECT_EQ(
            snack(),
            QStringLiteral("Ajustes guardados. El bot ya responde con la nueva configuración."));
    }
}

// Follows one card through a failed load, a retry, a later reload and a save without connection.
TEST_F(AjustesDelBotTest, TheFormFillsOnlyFromLoadedSettingsAndKeepsWhatWasTyped) {
    entrarComo("owner");
    {
        // Before its first frame the holder is still idle: no form over the defaults yet.
        BotSettingsSection recien(auth, ajustes);
        EXPECT_EQ(ajustes.state(), LoadState::idle);
        // isVisibleTo asks whether the part would show if the card were shown. This card has not
        // been, so isVisible would be false for both parts and prove nothing.
        EXPECT_FALSE(requerido(&recien, "ajustes-bot-formulario")->isVisibleTo(&recien));
        EXPECT_TRUE(requerido(&recien, "ajustes-bot-cargando")->isVisibleTo(&recien));
    }
    e.server.on("GET", kRutaAjustesBot,
                Respuesta{.status = 500, .body = R"({"message":"No hay base de datos"})"});
    BotSettingsSection* tarjeta = tarjetaDelBot();
    // The test has not called load here, so reaching the error state shows that the card starts
    // it.
    ASSERT_TRUE(hasta([&] { return ajustes.state() == LoadState::error; }));
    QWidget* error = esperarVisible(tarjeta, "ajustes-bot-error");
    ASSERT_TRUE(error);
    EXPECT_EQ(requerido<QLabel>(error, "error-state-mensaje")->text(),
              QStringLiteral("No hay base de datos"));
    EXPECT_FALSE(tarjeta->filled());
    EXPECT_FALSE(requerido(tarjeta, "ajustes-bot-formulario")->isVisible())
        << "never the provider's defaults";
    // The count covers the whole test so far, so the card above that was destroyed without being
    // shown asked for nothing.
    EXPECT_EQ(pedidas("GET", kRutaAjustesBot), 1) << "one load of its own";

    // The good answer has to be in place before the retry button sends its request.
    e.server.on("GET", kRutaAjustesBot, Respuesta{.body = ajustesDeMuestra()});
    requerido<QPushButton>(error, "error-state-reintentar")->click();
    ASSERT_TRUE(hasta([&] { return tarjeta->filled(); }));
    EXPECT_TRUE(requerido(tarjeta, "ajustes-bot-formulario")->isVisible());
    auto* negocio = requerido<QLineEdit>(tarjeta, "ajustes-bot-negocio");
    EXPECT_EQ(negocio->text(), QStringLiteral("Consultorio Demo"));
    EXPECT_EQ(requerido<QLineEdit>(tarjeta, "nombre-del-bot")->text(), QStringLiteral("Boti"));
    EXPECT_FALSE(requerido<SwitchRow>(tarjeta, "encuesta")->isChecked());
    EXPECT_TRUE(requerido<SwitchRow>(tarjeta, "seguimiento")->isChecked());

    escribirEn(negocio, QStringLiteral("Escrito a mano"));
    // This load brings the demo name again; it must not replace the text already typed.
    esperar(ajustes.load());
    EXPECT_EQ(negocio->text(), QStringLiteral("Escrito a mano")) << "filled once per card";

    // Offline the save is queued and counts as done.
    e.server.bajar();
    QSignalSpy guardado(tarjeta, &BotSettingsSection::guardado);
    requerido<QPushButton>(tarjeta, "ajustes-bot-guardar")->click();
    ASSERT_TRUE(hasta([&] { return guardado.count() == 1; }));
    EXPECT_EQ(snack(),
              QStringLiteral("Ajustes guardados. El bot ya responde con la nueva configuración."));
    EXPECT_FALSE(snackDeError());
    // The provider takes over the typed value without waiting for the server.
    EXPECT_EQ(ajustes.settings().businessName, QStringLiteral("Escrito a mano"));
}

// Two separate locks on one switch: the role, which also shows a note, and settings that have not
// loaded, which does not.
TEST_F(AjustesDelBotTest, TheOrderCardIsLockedUntilTheSettingsLoadAndForAnAgent) {
    entrarComo("agent");
    esperar(ajustes.load());
    ChatsSection* tarjeta = tarjetaDeChats();
    auto* fila = requerido<SwitchRow>(tarjeta, "ajustes-chats-por-espera");
    EXPECT_FALSE(fila->isEnabled());
    EXPECT_TRUE(requerido(tarjeta, "ajustes-chats-solo-lectura")->isVisible());
    EXPECT_EQ(requerido<QLabel>(tarjeta, "ajustes-chats-solo-lectura")->text(),
              QStringLiteral("Solo el propietario o un administrador puede cambiarlo."));

    ventana.reset();
    esperar(auth.logout());
    entrarComo("owner");
    // A second provider that has loaded nothing, since the fixture's one was filled for the agent
    // above.
    BotSettingsProvider nuevo{repo};
    ventana.reset();
    tarjeta = alojar(new ChatsSection(auth, nuevo, conversaciones));
    fila = requerido<SwitchRow>(tarjeta, "ajustes-chats-por-espera");
    EXPECT_EQ(findByName(tarjeta, QStringLiteral("ajustes-chats-solo-lectura")), nullptr);
    EXPECT_FALSE(fila->isEnabled()) << "before any load: the defaults are not the business's";
    // A click on a disabled switch has no effect, so no save may leave.
    fila->interruptor()->click();
    EXPECT_EQ(pedidas("PUT", kRutaAjustesBot), 0);

    // A failed first load keeps it locked; the one that succeeds unlocks it.
    e.server.on("GET", kRutaAjustesBot, Respuesta{.status = 500, .body = "{}"});
    // The load begins on this call and is awaited two lines later, which leaves room to look at
    // the card in between.
    QCoro::Task<void> carga = nuevo.load();
    EXPECT_FALSE(fila->isEnabled()) << "while loading";
    esperar(std::move(carga));
    EXPECT_FALSE(fila->isEnabled());
    e.server.on("GET", kRutaAjustesBot, Respuesta{.body = ajustesDeMuestra()});
    esperar(nuevo.load());
    // The card was built before this load, so it must have followed the provider to unlock.
    EXPECT_TRUE(fila->isEnabled());
    // nuevo belongs to this test and dies at its end, earlier than the fixture's window, so the
    // card using it has to go first.
    ventana.reset();
}

// Four clicks in a row: refused, on, off, and on without connection. The counts of guardado add up
// from 1 to 4.
TEST_F(AjustesDelBotTest, TheOrderCardSavesReloadsTheInboxAndFollowsTheProvider) {
    entrarComo("owner");
    esperar(ajustes.load());
    ChatsSection* tarjeta = tarjetaDeChats();
    auto* fila = requerido<SwitchRow>(tarjeta, "ajustes-chats-por-espera");
    ASSERT_TRUE(fila->isEnabled());
    EXPECT_FALSE(fila->isChecked());
    // Kept to compare with later, since the text must return both after the refusal and after
    // switching off.
    const QString apagado = fila->subtitulo();
    EXPECT_TRUE(apagado.startsWith(QStringLiteral("Arriba va lo último que ha entrado")));
    QSignalSpy guardado(tarjeta, &ChatsSection::guardado);

    // Refused: the text as an error, and the switch back at the provider's value.
    e.server.on("PUT", kRutaAjustesBot,
                Respuesta{.status = 422, .body = R"({"message":"No se puede ahora"})"});
    fila->interruptor()->click();
    // The signal marks the end of an attempt, not its success: it comes for the refused save too.
    ASSERT_TRUE(hasta([&] { return guardado.count() == 1; }));
    EXPECT_EQ(snack(), QStringLiteral("No se puede ahora"));
    EXPECT_TRUE(snackDeError());
    EXPECT_FALSE(fila->isChecked());
    EXPECT_EQ(fila->subtitulo(), apagado);
    // A refused save leaves the order as it was, so the inbox is not read again.
    EXPECT_EQ(pedidas("GET", "/api/admin/conversations"), 0);

    // On, online: the whole record goes with the new order, then one read of the inbox.
    Json encendido = Json::parse(ajustesDeMuestra());
    // The answer has to carry the new order as well, because the default stub would return the
    // demo record with the old one.
    encendido["data"]["bandejaPorEspera"] = true;
    e.server.on("PUT", kRutaAjustesBot, Respuesta{.body = encendido.dump()});
    fila->interruptor()->click();
    // Read right after the click, before any event is handled, so the lock must be set within the
    // click itself.
    EXPECT_FALSE(fila->isEnabled()) << "while saving";
    EXPECT_TRUE(requerido(tarjeta, "ajustes-chats-guardando")->isVisible());
    ASSERT_TRUE(hasta([&] { return guardado.count() == 2; }));
    EXPECT_EQ(snack(), QStringLiteral("Listo. Primero quien lleva más esperando."));
    EXPECT_FALSE(snackDeError());
    const Json cuerpo = ultimoCuerpoGuardado();
    // All 17 settings are sent although one changed, as the business name below confirms.
    EXPECT_EQ(cuerpo.size(), 17u);
    EXPECT_EQ(cuerpo["bandejaPorEspera"], true);
    EXPECT_EQ(cuerpo["businessName"], "Consultorio Demo");
    EXPECT_TRUE(fila->isChecked());
    EXPECT_TRUE(fila->isEnabled());
    EXPECT_FALSE(requerido(tarjeta, "ajustes-chats-guardando")->isVisible());
    EXPECT_TRUE(fila->subtitulo().startsWith(QStringLiteral("Arriba va quien lleva más tiempo")));
    // First waits for the read to arrive, then 50 ms more, so that a second one would break the
    // exact count.
    ASSERT_TRUE(hasta([&] { return pedidas("GET", "/api/admin/conversations") >= 1; }));
    QTest::qWait(50);
    EXPECT_EQ(pedidas("GET", "/api/admin/conversations"), 1);

    // Off, online.
    e.server.on("PUT", kRutaAjustesBot, Respuesta{.body = ajustesDeMuestra()});
    fila->interruptor()->click();
    ASSERT_TRUE(hasta([&] { return guardado.count() == 3; }));
    EXPECT_EQ(snack(), QStringLiteral("Listo. Primero lo más reciente."));
    EXPECT_FALSE(fila->isChecked());
    EXPECT_EQ(fila->subtitulo(), apagado);

    // On, offline: queued, so it succeeds at once and the inbox is read again.
    e.server.bajar();
    // With the server down the requests cannot be counted, so the provider's own signal shows that
    // a load started.
    QSignalSpy bandeja(&conversaciones, &ConversationProvider::changed);
    fila->interruptor()->click();
    ASSERT_TRUE(hasta([&] { return guardado.count() == 4; }));
    EXPECT_EQ(snack(), QStringLiteral("Listo. Primero quien lleva más esperando."));
    EXPECT_FALSE(snackDeError());
    EXPECT_TRUE(fila->isChecked());
    EXPECT_GE(bandeja.count(), 1) << "an inbox load started";
    // Only the last save is queued, since the earlier ones reached the server.
    ASSERT_EQ(esperar(e.sinConexion.cola(QStringLiteral("t1_u1"))).size(), 1u);
}

// Puts the same two cards inside the whole settings screen, with a router and a privacy provider
// of its own.
class PantallaDeAjustesDelBotTest : public AjustesDelBotTest {
protected:
    void abrir(const char* rol) {
        entrarComo(rol);
        // The screen asks for its sections by name through the last function. Just the two under
        // test are built, with the parent it passes in; the others get nullptr.
        pantalla = std::make_unique<SettingsScreen>(
            auth, *router, [this]() -> PrivacidadProvider& { return privacidad; }, nullptr,
            [this](const QString& nombre, QWidget* parent) -> QWidget* {
                if (nombre == u"BotSettingsSection") {
                    return new BotSettingsSection(auth, ajustes, parent);
                }
                if (nombre == u"ChatsSection") {
                    return new ChatsSection(auth, ajustes, conversaciones, parent);
                }
                return nullptr;
            });
        showWidget(pantalla.get(), QSize(1280, 720));
        auto* tarjeta =
            findByName<BotSettingsSection>(pantalla.get(), QStringLiteral("ajustes-bot"));
        ASSERT_TRUE(tarjeta);
        // Nobody calls load here: the card fetches its own settings once the screen is shown.
        ASSERT_TRUE(hasta([&] { return tarjeta->filled(); }));
        ASSERT_TRUE(hasta([&] {
            // Looked up again on each try, so the wait also works while the row does not exist
            // yet.
            auto* fila =
                findByName<SwitchRow>(pantalla.get(), QStringLiteral("ajustes-chats-por-espera"));
            return fila && fila->isVisible();
        }));
        // Let the column settle at its new height.
        QTest::qWait(100);
    }

    void captura(QWidget* w, const char* nombre) { en_pantalla::capturar(w, nombre); }

    void TearDown() override {
        // The screen was given the router, auth and the providers, so it goes before the base
        // class starts to take things down.
        pantalla.reset();
        AjustesDelBotTest::TearDown();
    }

    std::unique_ptr<AppRouter> router = createRouter(auth);
    PrivacidadRemoteDataSource fuenteDePrivacidad{e.api, e.reloj};
    PrivacidadProvider privacidad{fuenteDePrivacidad};
    std::unique_ptr<SettingsScreen> pantalla;
};

TEST_F(PantallaDeAjustesDelBotTest, ScreenshotsOverTheDemoSettings) {
    // Created before the screen, so the messages Qt writes during its construction are collected
    // too.
    AvisosDeQt avisos;
    abrir("owner");
    EXPECT_EQ(requerido<QLineEdit>(pantalla.get(), "ajustes-bot-negocio")->text(),
              QStringLiteral("Consultorio Demo"));
    EXPECT_TRUE(requerido(pantalla.get(), "ajustes-bot-guardar")->isVisible());
    for (const char* tarjeta : {"ajustes-bot", "ajustes-chats"}) {
        // The overlapping rows are joined into a text and compared with "", so a failure prints
        // which rows they are.
        EXPECT_EQ(filasSolapadas(requerido(pantalla.get(), tarjeta)).join(u'\n').toStdString(), "")
            << tarjeta;
    }
    captura(pantalla.get(), "ajustes-bot.png");
    // Takes the widget inside the scroll area, which has the full height of the column and not
    // just the part in view.
    captura(requerido<QScrollArea>(pantalla.get(), "ajustes-columna")->widget(),
            "ajustes-bot-entero.png");
    // A narrow window makes the column lay itself out again, and the wait lets that finish before
    // the picture is taken.
    pantalla->resize(600, 900);
    QTest::qWait(100);
    captura(requerido<QScrollArea>(pantalla.get(), "ajustes-columna")->widget(),
            "ajustes-bot-telefono.png");
    // Checked after both sizes, so it covers the wide and the narrow layout.
    EXPECT_EQ(avisos.con(QStringLiteral("Point size <= 0")).join(u'\n').toStdString(), "");

    // Screen first, session second, the same order as in TearDown; abrir then builds a new one for
    // the agent.
    pantalla.reset();
    esperar(auth.logout());
    abrir("agent");
    EXPECT_EQ(findByName(pantalla.get(), QStringLiteral("ajustes-bot-guardar")), nullptr);
    // Down to the order card, with the end of the read-only form above it.
    pantalla->ir(QStringLiteral("Chats"));
    // Gives the move to the section time to end before the picture.
    QTest::qWait(400);
    captura(pantalla.get(), "ajustes-bot-solo-lectura.png");
}

}  // namespace
