// The middle and the foot of the channel cards over the channels holder and the loopback
// server: what each detail shows for the list's facts, the switches that wait for the list, the
// shop-page bubble's write, the copy blocks, the setup guide; and a shot of a column of them.
#include "presentation/screens/channels/channel_details.h"
#include "presentation/screens/channels/channel_guide.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "data/datasources/channel_remote_datasource.h"
#include "presentation/widgets/copiable.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Path of the list. The writes the tests answer hang from it: /whatsapp for the on and off switch,
// /web/tienda for the shop bubble.
const std::string kListaDeDetalles = "/api/admin/channels";
// Server address put in the settings by the fixture. The webhook address and the web snippet
// expected below are built on it.
const char* const kBaseDeDetalles = "https://api.ejemplo.ec";

// Builds a channel as the server lists it. The keys in mas are merged over the three defaults, so
// a case can add facts or replace a default; the id doubles as the name.
Json canalDeDetalle(const char* id, const Json& mas = Json::object()) {
    Json canal = {{"id", id}, {"name", id}, {"configurable", true}};
    canal.update(mas);
    return canal;
}

// The texts of the labels shown under `w`.
QStringList textosDe(const QWidget* w) {
    QStringList textos;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if w did, so this works for widgets that
        // were never put on screen and still leaves out labels inside a folded or hidden part.
        if (!l->text().isEmpty() && l->isVisibleTo(w)) {
            textos << l->text();
        }
    }
    return textos;
}

// Fixture that ties the channels holder to the loopback server and gives the details a window to
// live in. A test sets the server's answer and loads the holder with cargar, then builds a detail
// with detalle from what the holder now lists. The server address lives in AppConfig, outside the
// fixture, so it is set before each test and reset after it.
class DetallesDelCanalTest : public ConUsuario {
protected:
    DetallesDelCanalTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        // The base goes first because the settings file below is placed in the folder of its
        // environment.
        ConUsuario::SetUp();
        QSettings preferencias(e.dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        preferencias.setValue(QString::fromLatin1(AppConfig::kClave),
                              QString::fromLatin1(kBaseDeDetalles));
        // This changes state shared by the whole process, which TearDown has to undo.
        AppConfig::cargarServidorGuardado(preferencias);
        ventana = std::make_unique<QWidget>();
        columna = new QVBoxLayout(ventana.get());
    }

    void TearDown() override {
        // The window goes before the base is torn down, so widgets still in it are deleted while
        // the holder and the clock they refer to exist.
        ventana.reset();
        // Loading from a file without the key drops the address set in SetUp, so later tests do
        // not inherit it.
        QSettings vacias(e.dir.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat);
        AppConfig::cargarServidorGuardado(vacias);
        ConUsuario::TearDown();
    }

    // What the server lists from now on: these channels and these facts.
    void servir(const std::vector<Json>& canales, const Json& meta = Json::object()) {
        // Changes only the server's next answers. The holder keeps the list it has until something
        // makes it read again, and the write tests rely on that gap.
        e.server.on("GET", kListaDeDetalles,
                    Respuesta{.body = Json{{"data", canales}, {"meta", meta}}.dump()});
    }

    // Serves the list and waits until the holder has read it. The ASSERT leaves only this helper,
    // not the test that called it, so a failed load is recorded and the test goes on.
    void cargar(const std::vector<Json>& canales, const Json& meta = Json::object()) {
        servir(canales, meta);
        esperar(canales_.load());
        ASSERT_EQ(canales_.state(), LoadState::ready);
    }

    // The detail of the channel `id` as the holder lists it, in the window.
    std::unique_ptr<DetalleDelCanal> detalle(const char* id, AccionesDelCanal acciones = {}) {
        // A missing id is recorded as a failure and the detail is built from an empty channel,
        // instead of reading an optional that has no value.
        const std::optional<Channel> canal = canales_.porId(QString::fromLatin1(id));
        EXPECT_TRUE(canal) << id;
        // The window is the parent, but the caller owns the detail. Its pointer is released at the
        // end of the caller's scope, before TearDown resets the window, and a deleted child leaves
        // its parent by itself, so it is not deleted twice.
        auto d = std::make_unique<DetalleDelCanal>(canal.value_or(Channel{}), canales_,
                                                   std::move(acciones), e.reloj, ventana.get());
        columna->addWidget(d.get());
        return d;
    }

    // The callback does nothing: its presence alone makes the WhatsApp detail offer the sign-up.
    static AccionesDelCanal conRegistro() {
        AccionesDelCanal acciones;
        acciones.iniciarSesion = [] {
        };
        return acciones;
    }

    // The holder reads through this source, so the source has to be declared before it.
    ChannelRemoteDataSource fuente{e.api};
    ChannelProvider canales_{fuente};
    std::unique_ptr<QWidget> ventana;
    QVBoxLayout* columna = nullptr;
};

TEST_F(DetallesDelCanalTest, WhatsAppShowsTheWebhookAddressOnlyWithoutTheSignUp) {
    struct Caso {
        const char* nombre;
        bool registro;
        bool conectado;
        Json meta;
        std::optional<QString> direccion;
        const char* rolDeLaNota;
    };
    const QString publica = QStringLiteral("https://pub.ejemplo.ec/webhook/whatsapp");
    // With the sign-up there is no address to copy, connected or not. Without it, the address is
    // the server's webhookUrl if the list brings one; otherwise it is the app's own base plus
    // /webhook/whatsapp, under an amber note.
    const Caso casos[] = {
        {"registro, conectado", true, true, {{"whatsappWebhookReady", true}}, {}, nullptr},
        {"registro, sin conectar", true, false, Json::object(), {}, nullptr},
        {"sin registro ni dirección pública", false, false, Json::object(),
         QStringLiteral("https://api.ejemplo.ec/webhook/whatsapp"), "aviso-ambar"},
        {"sin registro, dirección pública",
         false,
         true,
         {{"whatsappWebhookReady", true}, {"webhookUrl", publica.toStdString()}},
         publica,
         "apagado"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        cargar({canalDeDetalle("whatsapp", {{"isConnected", caso.conectado}})}, caso.meta);
        const auto d = detalle("whatsapp", caso.registro ? conRegistro() : AccionesDelCanal{});
        // A missing flag counts as false, so the two middle cases expect the notice about the
        // webhook.
        const bool listo = caso.meta.value("whatsappWebhookReady", false);
        EXPECT_EQ(findByName(d.get(), QStringLiteral("whatsapp-sin-webhook")) != nullptr, !listo);
        auto* bloque = findByName<Copiable>(d.get(), QStringLiteral("whatsapp-webhook"));
        // Fatal on purpose, since the address is read through this pointer and through the
        // optional further down.
        ASSERT_EQ(bloque != nullptr, caso.direccion.has_value());
        EXPECT_EQ(findByName(d.get(), QStringLiteral("whatsapp-conectar-meta")) != nullptr,
                  caso.registro && !caso.conectado);
        if (!bloque) {
            continue;
        }
        EXPECT_EQ(bloque->texto(), *caso.direccion);
        // Checked twice: the text the block holds for copying and the text it displays must be the
        // same.
        EXPECT_EQ(bloque->findChild<QTextEdit*>()->toPlainText(), *caso.direccion);
        auto* nota = requerido<QLabel>(d.get(), "whatsapp-webhook-nota");
        EXPECT_EQ(nota->property("rol").toString(), QString::fromLatin1(caso.rolDeLaNota));
        // The note names the server setting only when the list gave no public address and the app
        // had to make one up from its base.
        EXPECT_EQ(nota->text().contains(QStringLiteral("PUBLIC_BASE_URL")),
                  !caso.meta.contains("webhookUrl"));
    }
}

TEST_F(DetallesDelCanalTest, TheRenewalNoticeFollowsTheTokenAndTheClock) {
    // Fixes the day the expiry dates are measured from: 5 March at 18:00 is five days and nine
    // hours ahead and gets a notice, while 20 March at 09:00 is exactly twenty days ahead and gets
    // none.
    e.reloj.setNow(QDateTime(QDate(2026, 2, 28), QTime(9, 0)));
    struct Caso {
        const char* nombre;
        Json canal;
        bool registro;
        std::optional<const char*> cuando;
    };
    // An error without an expiry date says "pronto". When there is a date it is shown, even if it
    // has passed and there is an error too.
    const Caso casos[] = {
        {"error sin vencimiento",
         {{"tokenError", "expired"}, {"coexistence", true}},
         true,
         "pronto"},
        {"vence en 5 días", {{"tokenExpiresAt", "2026-03-05T18:00:00"}}, false, "el 5/3/2026"},
        {"ya vencido, con error",
         {{"tokenExpiresAt", "2026-02-01T08:00:00"}, {"tokenError", "x"}},
         true,
         "el 1/2/2026"},
        {"vence en 20 días", {{"tokenExpiresAt", "2026-03-20T09:00:00"}}, true, std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Json whatsapp = {{"isConnected", true}, {"isEnabled", true}};
        // The facts of the case go over a channel that is connected and switched on.
        whatsapp.update(caso.canal);
        cargar({canalDeDetalle("whatsapp", whatsapp)}, {{"whatsappWebhookReady", true}});
        const auto d = detalle("whatsapp", caso.registro ? conRegistro() : AccionesDelCanal{});
        // The payment note does not depend on the token, so it is expected in all the cases.
        EXPECT_TRUE(findByName(d.get(), QStringLiteral("whatsapp-metodo-de-pago")));
        EXPECT_EQ(findByName(d.get(), QStringLiteral("whatsapp-coexistencia")) != nullptr,
                  caso.canal.contains("coexistence"));
        QWidget* aviso = findByName(d.get(), QStringLiteral("whatsapp-renovar"));
        ASSERT_EQ(aviso != nullptr, caso.cuando.has_value());
        if (!aviso) {
            continue;
        }
        // The notice must hold this one label and no other; textosDe collects labels, so the text
        // of the button is not part of the comparison.
        EXPECT_EQ(textosDe(aviso),
                  QStringList{QStringLiteral("El permiso de Velarix para usar tu WhatsApp vence ") +
                              QString::fromUtf8(*caso.cuando) +
                              QStringLiteral(" y no se pudo renovar solo. Vuelve a conectarlo "
                                             "para que el bot no deje de responder.")});
        // No sign-up offered, nothing to start again from here.
        EXPECT_EQ(findByName(aviso, QStringLiteral("whatsapp-renovar-boton")) != nullptr,
                  caso.registro);
    }
}

TEST_F(DetallesDelCanalTest, ConnectedChannelsTellTheirAccountAndConversations) {
    struct Caso {
        const char* id;
        Json canal;
        const char* vista;
        std::optional<const char*> cuenta;
        std::optional<const char*> conversaciones;
    };
    // Without a publicRef, Telegram shows "Bot ?" and TikTok no account line at all. A missing
    // count reads as 0 conversations, except on the web channel, which then says nothing. A
    // channel marked comingSoon and an unknown id both end in the view for channels in
    // preparation.
    const Caso casos[] = {
        {"telegram", {{"isConnected", true}}, "detalle-telegram", "Bot ?", "0 conversaciones"},
        {"facebook",
         {{"isConnected", true}, {"publicRef", "Luz Estética"}, {"conversations", 12}},
         "detalle-facebook",
         "Página Luz Estética",
         "12 conversaciones"},
        {"instagram",
         {{"isConnected", true}, {"publicRef", "luz.ec"}},
         "detalle-instagram",
         "Cuenta luz.ec",
         "0 conversaciones"},
        {"tiktok",
         {{"isConnected", true}, {"conversations", 3}},
         "detalle-tiktok",
         std::nullopt,
         "3 conversaciones"},
        {"web", {{"isConnected", true}}, "detalle-web", std::nullopt, std::nullopt},
        {"web",
         {{"isConnected", true}, {"conversations", 4}},
         "detalle-web",
         std::nullopt,
         "4 conversaciones por este canal."},
        {"whatsapp", {{"comingSoon", true}}, "detalle-en-preparacion", std::nullopt, std::nullopt},
        {"mensajeria-x",
         {{"isConnected", true}},
         "detalle-en-preparacion",
         std::nullopt,
         std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.id) + " " + caso.canal.dump());
        // The business id is given in all the cases because without it the web detail shows only
        // an error.
        cargar({canalDeDetalle(caso.id, caso.canal)}, {{"tenantSlug", "luz"}});
        const auto d = detalle(caso.id);
        ASSERT_TRUE(d->vista());
        EXPECT_EQ(d->vista()->objectName(), QString::fromLatin1(caso.vista));
        auto* cuenta = findByName<QLabel>(d.get(), QStringLiteral("detalle-referencia"));
        // Comparing optionals covers both faults at once: a label that is missing or unexpected,
        // and a label with the wrong text.
        EXPECT_EQ(cuenta ? std::optional(cuenta->text()) : std::nullopt,
                  caso.cuenta ? std::optional(QString::fromUtf8(*caso.cuenta)) : std::nullopt);
        // The web channel puts its count in a label with its own name. When it has no count, the
        // common name is looked up instead and must not be found either.
        auto* conversaciones = findByName<QLabel>(
            d.get(), caso.canal.contains("conversations") && caso.id == std::string("web")
                         ? QStringLiteral("web-conversaciones")
                         : QStringLiteral("detalle-conversaciones"));
        EXPECT_EQ(conversaciones ? std::optional(conversaciones->text()) : std::nullopt,
                  caso.conversaciones ? std::optional(QString::fromUtf8(*caso.conversaciones))
                                      : std::nullopt);
    }
}

TEST_F(DetallesDelCanalTest, TheWebChatGivesItsSnippetOnlyWithTheBusinessId) {
    const Json tienda = {{"hayTienda", true}, {"encendido", true}, {"publicada", true}};
    cargar({canalDeDetalle("web", {{"isConnected", true}, {"isEnabled", true}})},
           {{"tenantSlug", "clinica-sol"}, {"tiendaChat", tienda}});
    {
        // The inner scope deletes this detail before the list is loaded again without the business
        // id.
        const auto d = detalle("web");
        // The script and data-api use the saved server address and data-tenant the tenantSlug of
        // the list. Line breaks and indentation are part of the text to paste, so they are
        // compared too.
        const QString esperado = QStringLiteral(
            "<script src=\"https://api.ejemplo.ec/widget.js\"\n"
            "        data-api=\"https://api.ejemplo.ec\"\n"
            "        data-tenant=\"clinica-sol\"></script>");
        auto* fragmento = requerido<Copiable>(d.get(), "web-fragmento");
        EXPECT_EQ(fragmento->texto(), esperado);
        EXPECT_EQ(fragmento->findChild<QTextEdit*>()->toPlainText(), esperado);
        EXPECT_TRUE(textosDe(d.get()).contains(
            QStringLiteral("El identificador \"clinica-sol\" es lo que dice a qué negocio "
                           "pertenece el chat. No lo cambies una vez publicado: el chat dejaría "
                           "de responder.")));
        EXPECT_TRUE(requerido<AppSwitch>(d.get(), "web-encendido")->isChecked());
        EXPECT_TRUE(d->findChild<ChatEnLaTienda*>());
    }
    // Same channel and same shop, but no tenantSlug: the single sentence replaces the snippet, the
    // switch and the shop bubble.
    cargar({canalDeDetalle("web", {{"isConnected", true}, {"isEnabled", true}})},
           {{"tiendaChat", tienda}});
    const auto d = detalle("web");
    EXPECT_EQ(textosDe(d.get()),
              QStringList{QStringLiteral("No se pudo obtener el identificador del negocio.")});
    EXPECT_FALSE(d->findChild<Copiable*>());
    EXPECT_FALSE(d->findChild<AppSwitch*>());
    EXPECT_FALSE(d->findChild<ChatEnLaTienda*>());
}

TEST_F(DetallesDelCanalTest, TheShopBubbleSwitchNeedsTheShopAndSaysWhatKeepsItAway) {
    struct Caso {
        const char* nombre;
        Json chat;
        bool habilitado;
        const char* pagina;
        std::optional<const char*> aviso;
    };
    const Caso casos[] = {
        {"sin tienda, canal pausado",
         {{"hayTienda", false}, {"pausado", true}, {"encendido", true}},
         false,
         "tu página",
         "Primero completa «Tu tienda» (Productos › Tienda)."},
        {"canal pausado",
         {{"hayTienda", true}, {"pausado", true}, {"pagina", "tienda.ec"}},
         true,
         "tienda.ec",
         "El canal web está pausado: la burbuja no sale en tu página aunque esto esté "
         "encendido."},
        {"sin publicar",
         {{"hayTienda", true}, {"encendido", true}},
         true,
         "tu página",
         "Tu página no está publicada: el chat se verá cuando la publiques."},
        {"publicada",
         {{"hayTienda", true},
          {"encendido", true},
          {"publicada", true},
          {"pagina", "https://tienda.ejemplo.ec"}},
         true,
         "tienda.ejemplo.ec",
         std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        cargar({canalDeDetalle("web", {{"isConnected", true}})},
               {{"tenantSlug", "luz"}, {"tiendaChat", caso.chat}});
        const auto d = detalle("web");
        auto* fila = requerido<SwitchRow>(d.get(), "chat-en-la-tienda");
        EXPECT_EQ(fila->isEnabled(), caso.habilitado);
        // The row shows the stored value even when it is disabled, as in the first case, which is
        // on without a shop.
        EXPECT_EQ(fila->isChecked(), caso.chat.value("encendido", false));
        EXPECT_EQ(fila->subtitulo(),
                  QStringLiteral("La burbuja del bot sale en ") + QString::fromUtf8(caso.pagina) +
                      QStringLiteral(", con los colores de tu tienda y encima del botón de "
                                     "WhatsApp. Si el servidor no responde, no sale y queda el "
                                     "de WhatsApp."));
        QWidget* aviso = findByName(d.get(), QStringLiteral("chat-en-la-tienda-aviso"));
        // No notice counts as an empty list, so a case without one fails if any notice appears.
        EXPECT_EQ(aviso ? textosDe(aviso) : QStringList(),
                  caso.aviso ? QStringList{QString::fromUtf8(*caso.aviso)} : QStringList());
    }
}

TEST_F(DetallesDelCanalTest, TheShopBubbleWriteReportsOnceTheListIsReadAgain) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        bool encendidoDespues;
        const char* mensaje;
        bool error;
    };
    // A refused write must show the server's own message as an error and leave the switch off.
    const Caso casos[] = {
        {"guardado", Respuesta{.body = "{}"}, true, "Listo: tu página muestra el chat del bot.",
         false},
        {"rechazado", Respuesta{.status = 422, .body = R"({"message":"La tienda no existe."})"},
         false, "La tienda no existe.", true},
    };
    showWidget(ventana.get(), QSize(560, 600));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::vector<Json> lista = {canalDeDetalle("web", {{"isConnected", true}})};
        // This list has no encendido, so the switch starts off and the click asks for on.
        cargar(lista, {{"tenantSlug", "luz"}, {"tiendaChat", {{"hayTienda", true}}}});
        const auto d = detalle("web");
        e.server.on("PUT", kListaDeDetalles + "/web/tienda", caso.respuesta);
        // Served after the holder has loaded, so it is seen only if the holder reads again. It
        // says on in the refused case too: the switch staying off there shows that neither the
        // click nor a new list moved it.
        servir(lista,
               {{"tenantSlug", "luz"}, {"tiendaChat", {{"hayTienda", true}, {"encendido", true}}}});
        e.server.limpiar();

        requerido<SwitchRow>(d.get(), "chat-en-la-tienda")->interruptor()->click();
        // The knob waits for the list.
        EXPECT_FALSE(requerido<SwitchRow>(d.get(), "chat-en-la-tienda")->isChecked());
        // The message comes after requests to the server, so it has to be waited for.
        ASSERT_TRUE(waitFor([&] {
            return en_pantalla::snackDe(ventana.get()) == QString::fromUtf8(caso.mensaje);
        }));
        EXPECT_EQ(en_pantalla::snackDeErrorEn(ventana.get()), caso.error);
        const std::optional<Peticion> put =
            ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "PUT"; });
        ASSERT_TRUE(put);
        // The body is compared whole: the write sends this one key and nothing else.
        EXPECT_EQ(Json::parse(put->body), Json({{"encendido", true}}));
        // Read without another wait. For the saved case this means the new list must already be in
        // place when the message appears.
        EXPECT_EQ(requerido<SwitchRow>(d.get(), "chat-en-la-tienda")->isChecked(),
                  caso.encendidoDespues);
    }
}

TEST_F(DetallesDelCanalTest, SwitchesWaitForTheListAndTheControlsRestWhileTheHolderIsBusy) {
    // The tokenError is there to bring up the renewal notice, whose button is one of the controls
    // checked below.
    const std::vector<Json> antes = {
        canalDeDetalle("whatsapp",
                       {{"isConnected", true}, {"isEnabled", true}, {"tokenError", "x"}}),
        canalDeDetalle("instagram"),
        canalDeDetalle("web", {{"isConnected", true}, {"isEnabled", true}}),
    };
    cargar(antes, {{"tenantSlug", "luz"}, {"whatsappWebhookReady", true}});
    std::vector<bool> pedidos;
    // Holds the write started inside the callback, which cannot wait for it, until the test awaits
    // it near the end.
    std::optional<QCoro::Task<std::optional<QString>>> escritura;
    AccionesDelCanal acciones = conRegistro();
    // Notes what the switch asked for and starts the write. It captures locals by reference, which
    // is sound because the details holding the callback are declared later and so destroyed
    // earlier.
    acciones.encender = [&](bool encendido) {
        pedidos.push_back(encendido);
        escritura.emplace(canales_.setEnabled(QStringLiteral("whatsapp"), encendido));
    };
    const auto whatsapp = detalle("whatsapp", acciones);
    const auto instagram = detalle("instagram");
    const auto web = detalle("web");
    // The delay keeps the write in flight while the controls are checked; with an immediate answer
    // the busy state could be missed.
    e.server.on("PATCH", kListaDeDetalles + "/whatsapp", Respuesta{.body = "{}", .delay = 400ms});
    std::vector<Json> despues = antes;
    // From here the server lists WhatsApp as off, but the details do not know it until the holder
    // reads the list after the write.
    despues[0]["isEnabled"] = false;
    servir(despues, {{"tenantSlug", "luz"}, {"whatsappWebhookReady", true}});

    requerido<AppSwitch>(whatsapp.get(), "detalle-encendido")->click();
    EXPECT_EQ(pedidos, std::vector<bool>{false});
    // Fatal because the table below means something only while the write is running.
    ASSERT_TRUE(canales_.ocupado());
    struct Control {
        const QWidget* detalle;
        const char* clave;
        bool habilitado;
    };
    // The holder is busy as a whole, so a WhatsApp write also disables the controls of Instagram
    // and the web. The renewal button and the copy button stay enabled.
    const Control mientras[] = {
        {whatsapp.get(), "detalle-encendido", false},
        {whatsapp.get(), "detalle-conectar", false},
        {whatsapp.get(), "detalle-desconectar", false},
        {whatsapp.get(), "whatsapp-renovar-boton", true},
        {instagram.get(), "detalle-conectar", false},
        {web.get(), "web-encendido", false},
        {web.get(), "copiable-copiar", true},
    };
    for (const Control& c : mientras) {
        EXPECT_EQ(requerido(c.detalle, c.clave)->isEnabled(), c.habilitado) << c.clave;
    }
    // The click asked for off, but the switch keeps showing the value of the last list.
    EXPECT_TRUE(requerido<AppSwitch>(whatsapp.get(), "detalle-encendido")->isChecked());
    EXPECT_EQ(requerido<QPushButton>(instagram.get(), "detalle-conectar")->text(),
              QStringLiteral("Conectando…"));

    ASSERT_TRUE(escritura);
    // An empty result means the write brought no error message. The list has been read again by
    // then, so the checks that follow need no wait.
    EXPECT_EQ(esperar(std::move(*escritura)), std::nullopt);
    EXPECT_FALSE(requerido<AppSwitch>(whatsapp.get(), "detalle-encendido")->isChecked());
    EXPECT_EQ(requerido<QLabel>(whatsapp.get(), "detalle-estado")->text(),
              QStringLiteral("Pausado. Las credenciales siguen guardadas."));
    // The button gets back both its use and its own text once the holder is free.
    auto* conectar = requerido<QPushButton>(instagram.get(), "detalle-conectar");
    EXPECT_TRUE(conectar->isEnabled());
    EXPECT_EQ(conectar->text(), QStringLiteral("Conectar Instagram"));
}

TEST_F(DetallesDelCanalTest, TheCopyButtonPutsTheWholeTextOnTheClipboard) {
    showWidget(ventana.get(), QSize(560, 300));
    // Given to the window as its parent, which deletes it. The line break and the eight spaces
    // have to reach the clipboard unchanged.
    auto* bloque = new Copiable(QStringLiteral("línea uno\n        línea dos"), ventana.get());
    columna->addWidget(bloque);
    // Emptied first, so that text left by something else cannot make the test pass.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(bloque->botonDeCopiar()->accessibleName(), QStringLiteral("Copiar"));

    bloque->botonDeCopiar()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("línea uno\n        línea dos"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Copiado"));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
}

// Needs no server or holder: the guide is built from the channel id alone.
TEST(ChannelGuideTest, ListsTheStepsOfEachChannelAndFoldsThem) {
    struct Caso {
        const char* id;
        qsizetype pasos;
        const char* primero;
    };
    const char* const sinGuia =
        "1. La conexión de este canal todavía no está implementada en esta versión.";
    // TikTok and an unknown id share the same single step. For the others the table fixes the
    // number of steps and how the first one begins.
    const Caso casos[] = {
        {"telegram", 5, "1. Abre Telegram y busca @BotFather, la cuenta oficial verificada."},
        {"whatsapp", 5, "1. En Meta, consigue el identificador del número"},
        {"facebook", 7, "1. Necesitas una página de Facebook del negocio y una app en "},
        {"instagram", 9, "1. Tu cuenta de Instagram tiene que ser profesional"},
        {"web", 4, "1. Comprueba que el bot de tu negocio esté activo"},
        {"tiktok", 1, sinGuia},
        {"mensajeria-x", 1, sinGuia},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.id);
        ChannelGuide guia(QString::fromLatin1(caso.id));
        const QStringList pasos = ChannelGuide::pasos(QString::fromLatin1(caso.id));
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(pasos.size(), caso.pasos);
        EXPECT_TRUE(pasos.first().startsWith(QString::fromUtf8(caso.primero)));
        for (qsizetype i = 0; i < pasos.size(); ++i) {
            // The numbers are part of the texts and start at one: index 0 must begin with "1. ".
            EXPECT_TRUE(pasos[i].startsWith(QString::number(i + 1) + QStringLiteral(". ")));
        }
        EXPECT_EQ(guia.cabecera()->text(), QStringLiteral("Cómo conectarlo, paso a paso"));
        // The guide starts folded. Its header is not among the labels, so a folded guide gives an
        // empty list.
        EXPECT_TRUE(textosDe(&guia).isEmpty());
        guia.cabecera()->click();
        // Unfolded, it shows the steps in order and no other label.
        EXPECT_EQ(textosDe(&guia), pasos);
        guia.cabecera()->click();
        EXPECT_TRUE(textosDe(&guia).isEmpty());
    }
}

TEST_F(DetallesDelCanalTest, Screenshot) {
    // With this date the WhatsApp token below has five days left, so the shot includes the renewal
    // notice.
    e.reloj.setNow(QDateTime(QDate(2026, 2, 28), QTime(9, 0)));
    cargar(
        {
            canalDeDetalle("whatsapp", {{"isConnected", true},
                                        {"isEnabled", true},
                                        {"publicRef", "+593 99 123 4567"},
                                        {"coexistence", true},
                                        {"conversations", 128},
                                        {"tokenExpiresAt", "2026-03-05T18:00:00"}}),
            canalDeDetalle("telegram"),
            canalDeDetalle("web",
                           {{"isConnected", true}, {"isEnabled", true}, {"conversations", 37}}),
        },
        {{"tenantSlug", "clinica-sol"},
         {"telegramHeredado", true},
         {"tiendaChat",
          {{"hayTienda", true}, {"encendido", true}, {"pagina", "https://tienda.ejemplo.ec"}}}});
    for (const char* id : {"whatsapp", "telegram", "web"}) {
        // Made without a parent and then handed to the card, which is placed in the window.
        auto* dentro = new QWidget;
        auto* capa = new QVBoxLayout(dentro);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->setSpacing(12);
        capa->addWidget(tituloDeTarjeta(QString::fromLatin1(id), dentro));
        const QString clave = QString::fromLatin1(id);
        // The optional is read unchecked, so the ids of this loop must be among the channels
        // loaded above. No actions are passed, so the sign-up is not offered.
        capa->addWidget(new DetalleDelCanal(*canales_.porId(clave), canales_, {}, e.reloj, dentro));
        capa->addWidget(new ChannelGuide(clave, dentro));
        columna->addWidget(new AppCard(dentro, QMargins(16, 16, 16, 8), {}, ventana.get()));
    }
    ventana->setProperty("rol", QStringLiteral("pagina"));
    // One guide is opened and the others stay folded, so both states are in the picture.
    ventana->findChildren<ChannelGuide*>().first()->setAbierta(true);
    struct Tamano {
        int ancho;
        const char* captura;
    };
    // The same window is shown at a wide and a narrow width; the second makes the texts wrap more.
    const Tamano tamanos[] = {{620, "canal-detalles.png"}, {380, "canal-detalles-estrecha.png"}};
    for (const Tamano& t : tamanos) {
        SCOPED_TRACE(t.captura);
        showWidget(ventana.get(), QSize(t.ancho, 400));
        // The copy blocks take their height once they know their width: resize until the
        // column asks for the height it has (a loaded machine runs fewer layout passes per wait).
        for (int vuelta = 0; vuelta < 20; ++vuelta) {
            // Height the column wants at this width. Zero or less gives no usable height, and the
            // size hint is taken instead.
            const int alto = columna->totalHeightForWidth(t.ancho);
            const QSize tamano(t.ancho, alto > 0 ? alto : columna->totalSizeHint().height());
            // At least three resizes are made before a matching size is believed, as an early
            // match may come before the blocks know their width. The loop ends after twenty rounds
            // in any case, about a second of waiting.
            if (vuelta >= 3 && ventana->size() == tamano) {
                break;
            }
            ventana->resize(tamano);
            // Lets pending events run, so the layouts take in the new width before it is measured
            // again.
            QTest::qWait(50);
        }
        // Compared with an empty list rather than by count, so a failure prints the rows
        // concerned.
        EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
        EXPECT_EQ(filasVacias(ventana.get()), QStringList());
        // The first focusable widget took the focus; a card on the screen shows none.
        if (QWidget* foco = QApplication::focusWidget()) {
            foco->clearFocus();
        }
        en_pantalla::capturar(ventana.get(), t.captura);
    }
}

}  // namespace
