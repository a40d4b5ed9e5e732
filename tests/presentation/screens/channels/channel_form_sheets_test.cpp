// The connection sheets: their checks on submit, where a failure shows, the busy state, the
// cross while a connection runs, and what becomes of a typed secret.
#include "presentation/screens/channels/channel_form_sheets.h"

#include "core/theme/app_theme.h"
#include "data/datasources/channel_remote_datasource.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/widgets/campos.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A row of the check table. The check is held as a std::function so that plain functions and the
// lambdas that set the optional flag fit in one vector. An empty mensaje means the text must be
// accepted; otherwise it is the exact message the check has to return. campo only labels a
// failure.
struct CasoDeCampo {
    const char* campo;
    std::function<std::optional<QString>(const QString&)> comprobar;
    QString texto;
    std::optional<QString> mensaje;
};

// The checks are called directly, with no sheet or server. Most rows come in pairs on either side
// of a limit: 20 characters pass as a WhatsApp token and 19 do not, and the same holds for 16 and
// 15, 50 and 49, 10 and 9.
TEST(ChannelFieldChecks, PassAndRefuseAsTyped) {
    const QString digitos26 = QString(26, QLatin1Char('1'));
    // Exactly 30 characters, with a dash and underscores among them. After "12345:" it is
    // accepted, while its first 29 characters are refused, which pins the shortest tail a Telegram
    // token may have.
    const QString cola30 = QStringLiteral("AAAAAbbbbb-_0123456789ccccc_dd");
    // One message covers three faults of a Telegram token: a tail of 29, 4 digits before the
    // colon, and 21 digits before it. An empty token gets "Obligatorio" instead.
    const auto telegram = QStringLiteral("Un número, dos puntos y una cadena larga de letras");
    const auto numero = QStringLiteral("Son solo dígitos, sin espacios ni el signo +");
    const auto idMeta = QStringLiteral("El id son solo números");
    // Outer blanks are ignored, so " 12345 " passes, but "123 45" does not, and a text of blanks
    // alone counts as empty. The Meta id differs from the number: when empty it gets its own
    // digits message rather than "Obligatorio", and with the flag set to true an empty text is
    // accepted.
    const std::vector<CasoDeCampo> casos = {
        {"número", comprobar::idDelNumero, QStringLiteral(" 12345 "), std::nullopt},
        {"número", comprobar::idDelNumero, QStringLiteral("1234"), numero},
        {"número", comprobar::idDelNumero, digitos26, numero},
        {"número", comprobar::idDelNumero, QStringLiteral("+12345"), numero},
        {"número", comprobar::idDelNumero, QStringLiteral("123 45"), numero},
        {"número", comprobar::idDelNumero, QStringLiteral("  "), QStringLiteral("Obligatorio")},
        {"token wa", comprobar::tokenDeWhatsApp, QString(20, QLatin1Char('t')), std::nullopt},
        {"token wa", comprobar::tokenDeWhatsApp, QString(19, QLatin1Char('t')),
         QStringLiteral("Ese token parece demasiado corto")},
        {"secreto wa", comprobar::secretoDeWhatsApp, QString(16, QLatin1Char('s')), std::nullopt},
        {"secreto wa", comprobar::secretoDeWhatsApp, QString(15, QLatin1Char('s')),
         QStringLiteral("Ese secreto parece incompleto")},
        {"cuenta wa", comprobar::idDeLaCuentaDeWhatsApp, QString(), std::nullopt},
        {"cuenta wa", comprobar::idDeLaCuentaDeWhatsApp, QStringLiteral("12a45"),
         QStringLiteral("Son solo dígitos, sin espacios")},
        {"token página", comprobar::tokenDeLaPagina, QString(50, QLatin1Char('p')), std::nullopt},
        {"token página", comprobar::tokenDeLaPagina, QString(49, QLatin1Char('p')),
         QStringLiteral("Falta el token")},
        {"secreto app", comprobar::secretoDeLaApp, QString(10, QLatin1Char('s')), std::nullopt},
        {"secreto app", comprobar::secretoDeLaApp, QString(9, QLatin1Char('s')),
         QStringLiteral("Falta el secreto de la app")},
        {"id página", [](const QString& t) { return comprobar::idDeMeta(t); }, QString(), idMeta},
        {"id página", [](const QString& t) { return comprobar::idDeMeta(t); },
         QStringLiteral(" 1784140000 "), std::nullopt},
        {"id instagram opcional", [](const QString& t) { return comprobar::idDeMeta(t, true); },
         QString(), std::nullopt},
        {"id instagram opcional", [](const QString& t) { return comprobar::idDeMeta(t, true); },
         QStringLiteral("+1784"), idMeta},
        {"telegram", comprobar::tokenDeTelegram, QStringLiteral("12345:") + cola30, std::nullopt},
        {"telegram", comprobar::tokenDeTelegram, QStringLiteral("12345:") + cola30.left(29),
         telegram},
        {"telegram", comprobar::tokenDeTelegram, QStringLiteral("1234:") + cola30, telegram},
        {"telegram", comprobar::tokenDeTelegram,
         QString(21, QLatin1Char('1')) + QStringLiteral(":") + cola30, telegram},
        {"telegram", comprobar::tokenDeTelegram, QString(), QStringLiteral("Obligatorio")},
    };
    // EXPECT lets the remaining rows run after a failure. The label and the text are printed
    // because every row fails on the same source line.
    for (const CasoDeCampo& caso : casos) {
        EXPECT_EQ(caso.comprobar(caso.texto), caso.mensaje)
            << caso.campo << ": " << caso.texto.toStdString();
    }
}

// A GET here reads the channel list, and a PUT to this path plus a slash and the channel's id
// connects that channel. The tests count both kinds of request by path.
const std::string kCanales = "/api/admin/channels";
// It has the shape the local check accepts, six digits, a colon and more than 30 characters, so a
// refusal in the test can come only from the server's answer.
const QString kTokenDeTelegram = QStringLiteral("123456:AAHkAAAAAbbbbb-_0123456789ccccc_dd");

// Each test opens a sheet over the same kind of window and keeps the returned task. The task ends
// with true after a connection, with false when the sheet is left by its cancel button or its
// cross, and with no value when the dialog is rejected.
class ChannelSheetsTest : public ConUsuario {
protected:
    // The theme is applied to the application before SetUp builds the window, so the sheets are
    // measured and captured with its styles.
    ChannelSheetsTest() { AppTheme::light().apply(*qApp); }

    // The list answer is registered first because a connection makes the provider read the list
    // again. The window has to be shown, as a child of a hidden window is never visible and the
    // tests check visibility. At 1280 wide the sheets open as dialogs.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kCanales, Respuesta{.body = R"({"data":[{"id":"whatsapp"}]})"});
        ventana = std::make_unique<QWidget>();
        new QVBoxLayout(ventana.get());
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The sheets are children of the window, so they are destroyed here, while the base fixture's
    // server and client have not yet been torn down.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Finds the open sheet by its object name: "telegram" gives "hoja-form-telegram". ASSERT_NE
    // cannot be used in a function that returns a value, so a missing sheet is only recorded here
    // and callers must assert on the pointer before they use it.
    AppSheet* hoja(const char* canal) {
        const std::string clave = std::string("hoja-form-") + canal;
        AppSheet* h = en_pantalla::hojaEn(ventana.get(), clave.c_str());
        EXPECT_NE(h, nullptr) << clave;
        return h;
    }

    std::size_t lecturas() const { return en_pantalla::pedidasA(e.server, "GET", kCanales); }

    // Declaration order matters: the source is built before the provider that takes it, and
    // destruction runs in reverse, with the window first.
    ChannelRemoteDataSource fuente{e.api};
    ChannelProvider canales{fuente};
    std::unique_ptr<QWidget> ventana;
};

// Follows one sheet through three stages: an empty submit stopped locally, a submit refused by the
// server, and the first edit after that refusal. The local message sits under the field, while the
// server's goes into the sheet's error box.
TEST_F(ChannelSheetsTest, AFailedTelegramConnectionShowsInTheBoxUntilTheFirstKeystroke) {
    auto tarea = showTelegramFormSheet(ventana.get(), canales);
    AppSheet* h = hoja("telegram");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->isBottomSheet());
    EXPECT_LE(h->content()->width(), 560);
    auto* token = requerido<QLineEdit>(h, "form-telegram-token");
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    // Focus may arrive only once events are processed, so it is waited for rather than checked at
    // once.
    ASSERT_TRUE(waitFor([&] { return token->hasFocus(); }));

    requerido<QPushButton>(h, "form-telegram-conectar")->click();
    EXPECT_EQ(requerido<QLabel>(h, "form-telegram-token-error")->text(),
              QStringLiteral("Obligatorio"));
    // No request has left, so the empty field was stopped before the network.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kCanales + "/telegram"), 0u);

    // The 300 ms delay keeps the request in flight long enough to look at the busy state. Without
    // it the answer could arrive before the checks below run.
    e.server.on("PUT", kCanales + "/telegram",
                Respuesta{.status = 422,
                          .body = R"({"message":"Telegram no reconoce ese token."})",
                          .delay = std::chrono::milliseconds(300)});
    // The blanks are there to show that they are dropped from what is sent: the body checked
    // further down holds the bare token.
    token->setText(QStringLiteral("  ") + kTokenDeTelegram + QStringLiteral(" "));
    auto* conectar = requerido<QPushButton>(h, "form-telegram-conectar");
    conectar->click();
    EXPECT_FALSE(requerido<QLabel>(h, "form-telegram-token-error")->isVisible());
    ASSERT_TRUE(waitFor([&] { return canales.ocupado(); }));
    EXPECT_EQ(conectar->text(), QStringLiteral("Comprobando…"));
    EXPECT_FALSE(conectar->isEnabled());
    EXPECT_FALSE(requerido<QPushButton>(h, "form-telegram-cancelar")->isEnabled());
    // The cross stays usable while cancel is disabled, so a slow connection cannot hold the user
    // in the sheet.
    EXPECT_TRUE(requerido<QToolButton>(h, "form-telegram-cerrar")->isEnabled());

    auto* caja = esperarVisible<CajaDeError>(h, "form-telegram-error");
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->texto(), QStringLiteral("Telegram no reconoce ese token."));
    // After a failure the button gets back its label and its enabled state, and the typed token
    // stays, so another attempt needs no retyping.
    EXPECT_EQ(conectar->text(), QStringLiteral("Conectar"));
    EXPECT_TRUE(conectar->isEnabled());
    EXPECT_EQ(token->text().trimmed(), kTokenDeTelegram);
    // Both sides are parsed, so key order and spacing do not matter, but an extra or missing key
    // would fail the comparison.
    const Json cuerpo = Json::parse(ultima("PUT", kCanales + "/telegram")->body);
    EXPECT_EQ(cuerpo, Json::parse(R"({"botToken":")" + kTokenDeTelegram.toStdString() + R"("})"));
    en_pantalla::capturar(ventana.get(), "canal-telegram-error.png");

    // Real key events stand for a user's edit. End moves the cursor without changing the text, and
    // the letter then changes it, after which the old refusal no longer applies and must be gone.
    token->setFocus();
    QTest::keyClick(token, Qt::Key_End);
    QTest::keyClick(token, Qt::Key_A);
    EXPECT_FALSE(caja->isVisible());

    requerido<QPushButton>(h, "form-telegram-cancelar")->click();
    EXPECT_EQ(esperar(tarea), false);
}

// Unlike the Telegram and Facebook sheets, this one reports a server failure in the window's bar.
// The same sheet is then taken through a resize and a second, successful attempt.
TEST_F(ChannelSheetsTest, AWhatsAppFailureGoesToTheBarAndKeepsTheFields) {
    auto tarea = showWhatsAppFormSheet(ventana.get(), canales);
    AppSheet* h = hoja("whatsapp");
    ASSERT_NE(h, nullptr);
    auto* numero = requerido<QLineEdit>(h, "form-whatsapp-numero");
    auto* token = requerido<QLineEdit>(h, "form-whatsapp-token");
    auto* secreto = requerido<QLineEdit>(h, "form-whatsapp-secreto");
    auto* cuenta = requerido<QLineEdit>(h, "form-whatsapp-cuenta");
    // Nothing is checked while typing.
    numero->setFocus();
    QTest::keyClicks(numero, "+593");
    EXPECT_FALSE(requerido<QLabel>(h, "form-whatsapp-numero-error")->isVisible());
    requerido<QPushButton>(h, "form-whatsapp-conectar")->click();
    // One click marks all three wrong fields together instead of stopping at the first. An empty
    // token or secret gets the too-short message here, not "Obligatorio".
    for (const auto& [clave, mensaje] : std::vector<std::pair<const char*, QString>>{
             {"form-whatsapp-numero-error",
              QStringLiteral("Son solo dígitos, sin espacios ni el signo +")},
             {"form-whatsapp-token-error", QStringLiteral("Ese token parece demasiado corto")},
             {"form-whatsapp-secreto-error", QStringLiteral("Ese secreto parece incompleto")}}) {
        auto* error = requerido<QLabel>(h, clave);
        EXPECT_TRUE(error->isVisible()) << clave;
        EXPECT_EQ(error->text(), mensaje) << clave;
    }
    // The account id may be left empty, so it shows no error beside the other three.
    EXPECT_FALSE(requerido<QLabel>(h, "form-whatsapp-cuenta-error")->isVisible());
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kCanales + "/whatsapp"), 0u);

    // The eye shows the token and hides it again.
    auto* ojo = findByName<QAction>(h, QStringLiteral("form-whatsapp-token-ver"));
    ASSERT_NE(ojo, nullptr);
    ojo->trigger();
    EXPECT_EQ(token->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(ojo->toolTip(), QStringLiteral("Ocultar"));
    // The eye acts on its own field: the secret stays masked while the token is readable.
    EXPECT_EQ(secreto->echoMode(), QLineEdit::Password);
    ojo->trigger();
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);

    e.server.on("PUT", kCanales + "/whatsapp",
                Respuesta{.status = 422, .body = R"({"message":"Meta rechazó el token."})"});
    // The field keeps its outer blanks after the failure, while the request carries
    // "106540352242922" without them.
    numero->setText(QStringLiteral(" 106540352242922 "));
    token->setText(QString(24, QLatin1Char('t')));
    // 16 characters is the shortest secret the check accepts, and 24 is above the token's minimum
    // of 20, so this submit reaches the server.
    secreto->setText(QString(16, QLatin1Char('s')));
    requerido<QPushButton>(h, "form-whatsapp-conectar")->click();
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Meta rechazó el token."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(numero->text(), QStringLiteral(" 106540352242922 "));
    EXPECT_EQ(cuenta->text(), QString());
    // The unfilled account id is sent as an empty wabaId; it is not left out of the body.
    const Json cuerpo = Json::parse(ultima("PUT", kCanales + "/whatsapp")->body);
    EXPECT_EQ(cuerpo, Json::parse(R"({"accessToken":")" + std::string(24, 't') +
                                  R"(","phoneNumberId":"106540352242922","appSecret":")" +
                                  std::string(16, 's') + R"(","wabaId":""})"));
    en_pantalla::capturar(ventana.get(), "canal-whatsapp-formulario.png");

    // On a phone-wide window it is a bottom sheet of 0.92 of the height.
    ventana->resize(600, 800);
    ASSERT_TRUE(waitFor([&] { return h->isBottomSheet(); }));
    ASSERT_TRUE(waitFor([&] { return std::abs(h->content()->height() - 736) <= 2; }))
        << h->content()->height();
    en_pantalla::capturar(ventana.get(), "canal-whatsapp-formulario-movil.png");

    // The new answer replaces the 422. The click sends the fields as they were left, which shows
    // that the failure and the resize lost nothing.
    e.server.on("PUT", kCanales + "/whatsapp", Respuesta{.body = "{}"});
    requerido<QPushButton>(h, "form-whatsapp-conectar")->click();
    EXPECT_EQ(esperar(tarea), true);
}

// Opens the same form twice: first asking for the account id alone, then in full. One registered
// answer serves both, so the difference lies in the fields shown and the body sent.
TEST_F(ChannelSheetsTest, TheInstagramIdAloneIsRequiredOnlyInItsOwnMode) {
    e.server.on("PUT", kCanales + "/instagram", Respuesta{.body = R"({"data":{"usuario":"sol"}})"});
    {
        auto tarea = showInstagramFormSheet(ventana.get(), canales, true);
        AppSheet* h = hoja("instagram");
        ASSERT_NE(h, nullptr);
        // In this mode the token field does not exist at all, so nothing hidden can be checked or
        // sent.
        EXPECT_EQ(findByName(h, QStringLiteral("form-instagram-token")), nullptr);
        auto* id = requerido<QLineEdit>(h, "form-instagram-cuenta");
        ASSERT_TRUE(waitFor([&] { return id->hasFocus(); }));
        requerido<QPushButton>(h, "form-instagram-conectar")->click();
        // The id is required here, so an empty one is refused; this is the check without its
        // optional flag.
        EXPECT_EQ(requerido<QLabel>(h, "form-instagram-cuenta-error")->text(),
                  QStringLiteral("El id son solo números"));
        en_pantalla::capturar(ventana.get(), "canal-instagram-solo-id.png");
        id->setText(QStringLiteral("17841400000000001"));
        requerido<QPushButton>(h, "form-instagram-conectar")->click();
        EXPECT_EQ(esperar(tarea), true);
        // The body carries the id alone. The user name in the answer ends up in the provider, not
        // in the task's result, which is just true.
        EXPECT_EQ(Json::parse(ultima("PUT", kCanales + "/instagram")->body),
                  Json::parse(R"({"igId":"17841400000000001"})"));
        EXPECT_EQ(canales.usuarioInstagram(), QStringLiteral("sol"));
    }
    auto tarea = showInstagramFormSheet(ventana.get(), canales);
    // The first sheet may still be a child of the window after its task has ended. Waiting for a
    // single match makes sure that the lookup below finds the new sheet and not the closing one.
    ASSERT_TRUE(waitFor([&] {
        return ventana->findChildren<AppSheet*>(QStringLiteral("hoja-form-instagram")).size() == 1;
    }));
    AppSheet* h = hoja("instagram");
    ASSERT_NE(h, nullptr);
    requerido<QLineEdit>(h, "form-instagram-token")->setText(QString(50, QLatin1Char('p')));
    requerido<QLineEdit>(h, "form-instagram-pagina")->setText(QStringLiteral("1234567"));
    requerido<QLineEdit>(h, "form-instagram-secreto")->setText(QString(10, QLatin1Char('s')));
    requerido<QPushButton>(h, "form-instagram-conectar")->click();
    EXPECT_EQ(esperar(tarea), true);
    // No account id was given and igId is absent from the body, unlike the empty wabaId that the
    // WhatsApp sheet sends.
    EXPECT_EQ(Json::parse(ultima("PUT", kCanales + "/instagram")->body),
              Json::parse(R"({"pageToken":")" + std::string(50, 'p') +
                          R"(","pageId":"1234567","appSecret":"ssssssssss"})"));
}

// Closing the sheet does not cancel the connection: the request goes on, its result is kept by the
// provider and the list is read again.
TEST_F(ChannelSheetsTest, TheCrossWhileBusyClosesWithFalseAndTheListIsStillReloaded) {
    e.server.on("PUT", kCanales + "/facebook",
                Respuesta{.body = R"({"data":{"pageName":"Clínica Sol"}})",
                          .delay = std::chrono::milliseconds(300)});
    auto tarea = showFacebookFormSheet(ventana.get(), canales);
    AppSheet* h = hoja("facebook");
    ASSERT_NE(h, nullptr);
    // This sheet has no cancel button, so the cross is what a user has to leave it while it is
    // busy.
    EXPECT_EQ(findByName(h, QStringLiteral("form-facebook-cancelar")), nullptr);
    requerido<QLineEdit>(h, "form-facebook-token")->setText(QString(50, QLatin1Char('p')));
    requerido<QLineEdit>(h, "form-facebook-pagina")->setText(QStringLiteral("1234567"));
    requerido<QLineEdit>(h, "form-facebook-secreto")->setText(QString(10, QLatin1Char('s')));
    auto* conectar = requerido<QPushButton>(h, "form-facebook-conectar");
    conectar->click();
    ASSERT_TRUE(waitFor([&] { return canales.ocupado(); }));
    EXPECT_EQ(conectar->text(), QStringLiteral("Conectando…"));
    EXPECT_FALSE(conectar->isEnabled());
    // Taken while the request is still running, so the one extra read expected below is the reload
    // that follows it.
    const std::size_t antes = lecturas();
    requerido<QToolButton>(h, "form-facebook-cerrar")->click();
    EXPECT_EQ(esperar(tarea), false);
    // The reads are counted right after this wait, so the reload must have been requested before
    // the busy state ends.
    ASSERT_TRUE(waitFor([&] { return !canales.ocupado(); }));
    EXPECT_EQ(lecturas(), antes + 1);
    // The page name came in an answer that outlived the sheet, so storing it cannot depend on the
    // sheet's widgets.
    EXPECT_EQ(canales.paginaFacebook(), QStringLiteral("Clínica Sol"));
}

TEST_F(ChannelSheetsTest, OfflineTheFacebookSheetSaysSoInItsBox) {
    auto tarea = showFacebookFormSheet(ventana.get(), canales);
    AppSheet* h = hoja("facebook");
    ASSERT_NE(h, nullptr);
    // The token and the secret have the shortest lengths accepted, 50 and 10, so the local checks
    // pass and the failure comes from the connection.
    requerido<QLineEdit>(h, "form-facebook-token")->setText(QString(50, QLatin1Char('p')));
    requerido<QLineEdit>(h, "form-facebook-pagina")->setText(QStringLiteral("1234567"));
    requerido<QLineEdit>(h, "form-facebook-secreto")->setText(QString(10, QLatin1Char('s')));
    // The server goes down just before the click, so the attempt itself is what meets the lost
    // connection.
    e.server.bajar();
    requerido<QPushButton>(h, "form-facebook-conectar")->click();
    auto* caja = esperarVisible<CajaDeError>(h, "form-facebook-error");
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->texto(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
    // Rejecting the dialog leaves the task without a value, where the cross and the cancel button
    // give false.
    h->reject();
    EXPECT_EQ(esperar(tarea), std::nullopt);
}

TEST_F(ChannelSheetsTest, ATypedSecretIsInNoLogNorTheStoreAndLeavesWithTheSheet) {
    // At 22 characters it passes both the token check (20) and the secret check (16), so the
    // marker really travels through the request and its failure.
    const QString canario = QStringLiteral("CANARIO-4b1d8e-secreto");
    // The list is kept in the user's store, which is then there to search.
    esperar(canales.load());
    // The optional lets the test end the log capture at a chosen moment, before the fixture goes
    // away.
    std::optional<AvisosDeQt> registro(std::in_place, true);
    e.server.on("PUT", kCanales + "/whatsapp",
                Respuesta{.status = 500, .body = R"({"message":"No se pudo guardar."})"});
    auto tarea = showWhatsAppFormSheet(ventana.get(), canales);
    AppSheet* h = hoja("whatsapp");
    ASSERT_NE(h, nullptr);
    auto* token = requerido<QLineEdit>(h, "form-whatsapp-token");
    // The field will be destroyed before the final check, so its last text is recorded through the
    // signal; reading the widget then would touch freed memory.
    QString ultimoTexto;
    QObject::connect(token, &QLineEdit::textChanged,
                     [&ultimoTexto](const QString& texto) { ultimoTexto = texto; });
    requerido<QLineEdit>(h, "form-whatsapp-numero")->setText(QStringLiteral("12345"));
    token->setText(canario);
    requerido<QLineEdit>(h, "form-whatsapp-secreto")->setText(canario);
    requerido<QPushButton>(h, "form-whatsapp-conectar")->click();
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_FALSE(en_pantalla::snackDe(ventana.get()).contains(canario));
    requerido<QToolButton>(h, "form-whatsapp-cerrar")->click();
    EXPECT_EQ(esperar(tarea), false);
    // Objects passed to deleteLater wait for the event loop. This runs those deletions now, for
    // every receiver, so the sheet is gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An empty last text means that the field was cleared before it went, not merely destroyed
    // with the secret in it.
    EXPECT_EQ(ultimoTexto, QString());
    // The search uses the marker's first part, so a shortened copy would be found too. The matches
    // are taken out before the capture is reset, as they cannot be read after it.
    const QStringList registrados = registro->con(QStringLiteral("CANARIO"));
    registro.reset();
    EXPECT_EQ(registrados, QStringList());
    EXPECT_EQ(enElAlmacen(QStringLiteral("CANARIO")), std::vector<std::string>());
}

}  // namespace
