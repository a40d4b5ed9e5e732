// The payment strip, the assistant's pause card and the mute switches against the loopback
// server, through their widgets.
#include "presentation/providers/avisos_de_pago_provider.h"
#include "presentation/screens/avisos/avisos_de_pago.h"
#include "presentation/screens/avisos/pausa_del_bot.h"
#include "presentation/screens/avisos/silenciar_avisos.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "widgets.h"

#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

using con_sesion::hasta;
using namespace std::chrono_literals;

// Read for the owner and admin roles. The operator's notice comes from another path,
// "/api/pagos/avisos".
constexpr const char* kVigencia = "/api/pagos/mi-vigencia";
constexpr const char* kPausa = "/api/admin/settings/pausa";
constexpr const char* kPreferencias = "/api/admin/push/preferencias";

// Creates the folder if needed and saves what the widget paints, in the format given by the name's
// extension. The folder macro must be a string literal, because it is joined to "/" by the
// compiler. A picture that cannot be written fails the test but does not stop it.
void guardarCaptura(QWidget* w, const char* nombre) {
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    EXPECT_TRUE(
        w->grab().save(QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre)));
}

// Fixture with a signed-in session whose secure storage lives in memory, so nothing is left on the
// machine. Its helpers read the server's request log, which is how the tests check what was sent
// and not only what is shown.
class AvisosTest : public ConSesion<MemorySecureStorage> {
protected:
    // The theme is applied before a widget exists, so sizes and pictures are those of the styled
    // app.
    AvisosTest() { AppTheme::light().apply(*qApp); }

    // Signs in with the given role, which decides what the widgets under test ask for. ASSERT_TRUE
    // leaves only this helper: the calling test carries on after a failed sign-in.
    void entrarComo(const std::string& rol) {
        const QString email = correo();
        aceptarLogin(email, "u1", rol);
        ASSERT_TRUE(entrar(email));
    }

    // Counts the requests that match both the exact path and the method. The comparison is a bool,
    // so it adds 1 or 0.
    int pedidas(const std::string& ruta, const char* metodo = "GET") const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == ruta && p.method == metodo;
        }
        return n;
    }

    // Later matches overwrite earlier ones, so the most recent body remains. With no matching
    // request the result is a null Json, which differs from the objects the tests expect.
    Json ultimoCuerpo(const std::string& ruta, const char* metodo) const {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == ruta && p.method == metodo) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }

    // Gives nullopt when no bar is showing, so a comparison with the expected text fails cleanly
    // instead of following a null pointer.
    std::optional<QString> snack(QWidget* w) const {
        AppSnackBar* barra = AppSnackHost::of(w)->current();
        return barra ? std::optional<QString>(barra->message()) : std::nullopt;
    }

    // A host window that holds `hijo`.
    QWidget* alojar(QWidget* hijo, QSize tamano = QSize(720, 480)) {
        // Assigning a new window destroys the one before together with the widget it held, so
        // pointers from an earlier call are no longer valid.
        ventana = std::make_unique<QWidget>();
        // The property and the attribute let the theme's style paint the window as a page, which
        // matters for the pictures.
        ventana->setProperty("rol", QStringLiteral("pagina"));
        ventana->setAttribute(Qt::WA_StyledBackground);
        auto* columna = new QVBoxLayout(ventana.get());
        // The layout gives `hijo` to the window, which owns it from here on. The stretch below
        // takes the spare height, so the widget stays at the top at its natural size.
        columna->addWidget(hijo);
        columna->addStretch();
        showWidget(ventana.get(), tamano);
        return hijo;
    }

    std::unique_ptr<QWidget> ventana;
};

// ---- Payment notices

TEST_F(AvisosTest, TheDaysLeftTheSwitchedOffBotAndTheTrialMakeTheirLines) {
    struct Caso {
        const char* vigencia;
        std::optional<QString> aviso;
    };
    // One day is singular, two are plural, and zero switches to the text for a bot that is off. A
    // trial gives a line only when it has an end date. The last case sends "true" as a string,
    // which must not count as a reminder even with three days left.
    const Caso casos[] = {
        {R"({"recordatorio":true,"dias":1})",
         QStringLiteral("Hola, tienes 1 día para pagar nuestra app.")},
        {R"({"recordatorio":true,"dias":2})",
         QStringLiteral("Hola, tienes 2 días para pagar nuestra app.")},
        {R"({"recordatorio":true,"dias":0})",
         QStringLiteral("El plazo de pago terminó. Tu bot está desactivado hasta que se "
                        "confirme la mensualidad.")},
        {R"({"recordatorio":false,"prueba":true})", std::nullopt},
        {R"({"recordatorio":false,"prueba":true,"vence":"31/12/2026"})",
         QStringLiteral("Prueba gratuita activa hasta 31/12/2026.")},
        {R"({"recordatorio":"true","dias":3})", std::nullopt},
    };
    entrarComo("owner");
    e.server.on("GET", kVigencia, Respuesta{.body = R"({"data":{}})"});
    AvisosDePagoProvider avisos(auth, e.api, e.reloj, nullptr);
    // The provider makes a first read by itself. Waiting until it has both arrived and finished
    // keeps it from mixing with the reads of the loop.
    ASSERT_TRUE(hasta([&] { return pedidas(kVigencia) == 1 && !avisos.ocupado(); }));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.vigencia);
        e.server.on("GET", kVigencia,
                    Respuesta{.body = std::string(R"({"data":)") + c.vigencia + "}"});
        // Asks directly, without going through the timer, and returns when the answer has been
        // handled.
        esperar(avisos.actualizar());
        EXPECT_EQ(avisos.aviso(), c.aviso);
        // Having no notice is a valid result and must not be taken for a failure.
        EXPECT_FALSE(avisos.fallo());
    }
}

TEST_F(AvisosTest, AFailedRefreshMarksTheShownNoticeAndTheTimerRetries) {
    entrarComo("admin");
    e.server.on("GET", kVigencia, Respuesta{.status = 500, .body = R"({"message":"no"})"});
    AvisosDePagoProvider avisos(auth, e.api, e.reloj, nullptr);
    // The strip is built around a page widget; a plain label is enough for that here.
    auto* franja = alojar(new AvisosDePago(avisos, nullptr, new QLabel(QStringLiteral("página"))));
    ASSERT_TRUE(hasta([&] { return pedidas(kVigencia) == 1 && !avisos.ocupado(); }));
    // A failed first load is silent.
    EXPECT_EQ(avisos.aviso(), std::nullopt);
    EXPECT_FALSE(requerido<QFrame>(franja, "aviso-de-pago")->isVisible());

    e.server.on("GET", kVigencia, Respuesta{.body = R"({"data":{"recordatorio":true,"dias":2}})"});
    // The clock belongs to the test, so moving it one period fires the provider's timer without
    // real waiting. Nothing on the strip is pressed, which shows that the retry comes from the
    // timer.
    e.reloj.advance(AvisosDePagoProvider::kPeriodo);
    ASSERT_TRUE(hasta([&] { return avisos.aviso().has_value(); }));
    EXPECT_TRUE(requerido<QFrame>(franja, "aviso-de-pago")->isVisible());
    // The review button is for the operator, so an admin sees the notice without it.
    EXPECT_FALSE(requerido<QPushButton>(franja, "aviso-de-pago-revisar")->isVisible());

    e.server.on("GET", kVigencia, Respuesta{.status = 503, .body = R"({"message":"no"})"});
    QTest::mouseClick(requerido<QWidget>(franja, "aviso-de-pago-actualizar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return avisos.fallo(); }));
    // The notice from the last good read stays, with the failure added after it. Only a failure
    // with a notice already on screen is told to the user.
    EXPECT_EQ(requerido<QLabel>(franja, "aviso-de-pago-texto")->text(),
              QStringLiteral("Hola, tienes 2 días para pagar nuestra app. No se pudo actualizar "
                             "el aviso; reintentando…"));
    guardarCaptura(ventana.get(), "aviso-de-pago.png");
}

TEST_F(AvisosTest, TheOperatorSeesPendingReceiptsAndASupportVisitFetchesNothing) {
    entrarComo("superadmin");
    // The superadmin role reads a count of receipts instead of the days left. A count of zero
    // gives no notice.
    e.server.on("GET", "/api/pagos/avisos", Respuesta{.body = R"({"data":{"pendientes":0}})"});
    {
        // Lives in its own block so that it is gone, timer included, before the next provider
        // starts and the server's answer changes.
        AvisosDePagoProvider avisos(auth, e.api, e.reloj, nullptr);
        ASSERT_TRUE(hasta([&] { return pedidas("/api/pagos/avisos") == 1 && !avisos.ocupado(); }));
        EXPECT_EQ(avisos.aviso(), std::nullopt);
    }
    e.server.on("GET", "/api/pagos/avisos", Respuesta{.body = R"({"data":{"pendientes":3}})"});
    {
        AvisosDePagoProvider avisos(auth, e.api, e.reloj, nullptr);
        auto* franja =
            alojar(new AvisosDePago(avisos, nullptr, new QLabel(QStringLiteral("página"))));
        ASSERT_TRUE(hasta([&] { return avisos.aviso().has_value(); }));
        EXPECT_EQ(*avisos.aviso(), QStringLiteral("Tienes 3 comprobante(s) de pago para revisar."));
        EXPECT_TRUE(requerido<QPushButton>(franja, "aviso-de-pago-revisar")->isVisible());
        // The strip works with the provider of this block, so the window that holds it has to go
        // before the provider is destroyed at the closing brace.
        ventana.reset();
    }

    e.api.setTokenDeSoporte(QStringLiteral("soporte"));
    // The log still holds the operator's reads from above; without clearing it the zero expected
    // below could not hold.
    e.server.limpiar();
    AvisosDePagoProvider enVisita(auth, e.api, e.reloj, nullptr);
    // The support token changes the role in use, although the session itself is still that of a
    // superadmin.
    EXPECT_EQ(enVisita.rolUsado(), QStringLiteral("supervisor"));
    // Both ways to start a read are tried, the direct call and the timer, followed by a short real
    // wait for a request that should not come. The sum covers both paths.
    esperar(enVisita.actualizar());
    e.reloj.advance(AvisosDePagoProvider::kPeriodo);
    QTest::qWait(50);
    EXPECT_EQ(pedidas(kVigencia) + pedidas("/api/pagos/avisos"), 0);
    e.api.setTokenDeSoporte(std::nullopt);
}

// ---- The assistant's pause

TEST(HastaCuando, ReadsTheEndFromNow) {
    // A fixed moment at 10:00 makes the limits exact. An end on the same day gives only the hour.
    const QDateTime ahora(QDate(2026, 12, 15), QTime(10, 0));
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2026, 12, 15), QTime(18, 5)), ahora),
              QStringLiteral("hasta las 18:05"));
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2026, 12, 16), QTime(9, 0)), ahora),
              QStringLiteral("hasta mañana a las 09:00"));
    // 22:00 tomorrow is exactly 36 hours after this moment. One minute earlier still reads as
    // "mañana"; from there on the date is written out, although it is the next day in both cases.
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2026, 12, 16), QTime(21, 59)), ahora),
              QStringLiteral("hasta mañana a las 21:59"));
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2026, 12, 16), QTime(22, 0)), ahora),
              QStringLiteral("hasta el 16/12 a las 22:00"));
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2026, 12, 18), QTime(9, 0)), ahora),
              QStringLiteral("hasta el 18/12 a las 09:00"));
    // Only day and month are compared: the same date a year later reads as today.
    EXPECT_EQ(hastaCuando(QDateTime(QDate(2027, 12, 15), QTime(7, 30)), ahora),
              QStringLiteral("hasta las 07:30"));
}

// Adds the steps that the pause tests share: open the card, open its choices and pick one.
class PausaTest : public AvisosTest {
protected:
    // Returns once the card has read the current state, so a test can look at its labels straight
    // away. sinFin decides whether the endless pause is offered. The spy is set before the card is
    // shown, so that the signal is not missed.
    PausaDelBot* abrir(bool sinFin) {
        auto* pausa = new PausaDelBot(e.api, e.reloj, sinFin);
        QSignalSpy leida(pausa, &PausaDelBot::leida);
        alojar(pausa);
        EXPECT_TRUE(leida.wait(5000));
        return pausa;
    }

    // Opens the choice dialog and gives its option buttons.
    QList<QPushButton*> opciones(PausaDelBot* pausa) {
        QTest::mouseClick(requerido<QPushButton>(pausa, "pausa-pausar"), Qt::LeftButton);
        QDialog* dialogo = nullptr;
        // A dialog closed before may still wait for its deletion: take the one on screen.
        EXPECT_TRUE(hasta([&] {
            for (QDialog* d : ventana->findChildren<QDialog*>(QStringLiteral("pausa-opciones"))) {
                if (d->isVisible()) {
                    dialogo = d;
                }
            }
            return dialogo != nullptr;
        }));
        // Only buttons named "pausa-…" are choices; others in the dialog are left out. The tests
        // pick by position in this list, so a new or moved choice changes what an index means.
        // Without a dialog the list is empty.
        QList<QPushButton*> botones;
        if (dialogo) {
            for (QPushButton* b : dialogo->findChildren<QPushButton*>()) {
                if (b->objectName().startsWith(QStringLiteral("pausa-"))) {
                    botones << b;
                }
            }
        }
        return botones;
    }

    // The signal tells that the attempt has ended, not that it succeeded: it arrives for a refused
    // change too. Callers must check the request or the message themselves.
    void elegir(PausaDelBot* pausa, QPushButton* opcion) {
        QSignalSpy guardada(pausa, &PausaDelBot::guardada);
        QTest::mouseClick(opcion, Qt::LeftButton);
        ASSERT_TRUE(guardada.wait(5000));
    }
};

TEST_F(PausaTest, APausedBotTellsWhenItComesBackAndResumingSendsOnlyNullMinutes) {
    entrarComo("agent");
    // Taken from the test's clock, so the pause ends two hours ahead whatever the real time is.
    const QDateTime fin = e.reloj.ahora().addSecs(2 * 3600);
    e.server.on("GET", kPausa,
                Respuesta{.body = Json{{"data",
                                        {{"pausado", true},
                                         {"hasta", fin.toString(Qt::ISODate).toStdString()},
                                         {"motivo", "Inventario"},
                                         {"quien", "Ana"}}}}
                                      .dump()});
    e.server.on("PUT", kPausa, Respuesta{.body = R"({"data":{}})"});
    PausaDelBot* pausa = abrir(false);
    EXPECT_EQ(requerido<QLabel>(pausa, "pausa-titulo")->text(),
              QStringLiteral("El bot está callado"));
    // The expected text is built with the same function and in local time, so it holds in whatever
    // zone the machine uses and also when the two hours cross midnight. The comparison is exact,
    // so the reason and the person from the answer do not belong in this label.
    EXPECT_EQ(requerido<QLabel>(pausa, "pausa-estado")->text(),
              QStringLiteral("No contesta ") +
                  hastaCuando(fin.toLocalTime(), e.reloj.ahora().toLocalTime()) +
                  QStringLiteral(". Luego vuelve solo."));
    guardarCaptura(ventana.get(), "pausa-del-bot.png");

    // Changed before the click, so that a read after the PUT finds the bot running.
    e.server.on("GET", kPausa, Respuesta{.body = R"({"data":{"pausado":false}})"});
    QSignalSpy guardada(pausa, &PausaDelBot::guardada);
    QTest::mouseClick(requerido<QPushButton>(pausa, "pausa-reanudar"), Qt::LeftButton);
    ASSERT_TRUE(guardada.wait(5000));
    // Null minutes alone mean resume. The endless pause also sends null and differs only by its
    // sinFin key, so a stray extra key here would turn one into the other.
    EXPECT_EQ(ultimoCuerpo(kPausa, "PUT"), Json::parse(R"({"minutos":null})"));
    EXPECT_EQ(snack(pausa), QStringLiteral("El bot vuelve a contestar."));
    EXPECT_EQ(requerido<QLabel>(pausa, "pausa-titulo")->text(),
              QStringLiteral("El bot está contestando"));
}

TEST_F(PausaTest, AnAgentHasFiveChoicesAndAnOwnerAlsoTheEndlessOne) {
    entrarComo("owner");
    e.server.on("GET", kPausa, Respuesta{.body = R"({"data":{"pausado":false}})"});
    e.server.on("PUT", kPausa, Respuesta{.body = R"({"data":{}})"});
    {
        // The session is an owner's in both halves. What changes the number of choices is the
        // argument given to the card, not the signed-in role.
        PausaDelBot* pausa = abrir(false);
        const QList<QPushButton*> botones = opciones(pausa);
        ASSERT_EQ(botones.size(), 5);
        EXPECT_EQ(botones[3]->text(), QStringLiteral("Hasta mañana"));
        elegir(pausa, botones[3]);
        // The choice travels as a length in minutes and not as an end time: 960 minutes are 16
        // hours.
        EXPECT_EQ(ultimoCuerpo(kPausa, "PUT"), Json::parse(R"({"minutos":960})"));
        EXPECT_EQ(snack(pausa),
                  QStringLiteral("El bot se calla. Los mensajes te siguen llegando."));
    }
    // Opens a new card in a new window, which destroys the card from the block above.
    PausaDelBot* pausa = abrir(true);
    const QList<QPushButton*> botones = opciones(pausa);
    ASSERT_EQ(botones.size(), 6);
    // The endless choice comes last, so the first five keep their positions whether it is offered
    // or not.
    EXPECT_EQ(botones[5]->objectName(), QStringLiteral("pausa-sin-fin"));
    elegir(pausa, botones[5]);
    EXPECT_EQ(ultimoCuerpo(kPausa, "PUT"), Json::parse(R"({"minutos":null,"sinFin":true})"));

    e.server.on("PUT", kPausa, Respuesta{.status = 500, .body = R"({"message":"no"})"});
    elegir(pausa, opciones(pausa)[0]);
    // The app's own text is shown, not the server's "no". The button is enabled again so the user
    // can retry.
    EXPECT_EQ(snack(pausa), QStringLiteral("No se pudo cambiar."));
    EXPECT_TRUE(requerido<QPushButton>(pausa, "pausa-pausar")->isEnabled());
}

// ---- Mute switches

TEST_F(AvisosTest, AMuteSwitchSendsOnlyItsKeyAndMovesOnlyWithTheServersAnswer) {
    entrarComo("owner");
    // The two values are opposite, so switches bound to each other's key would be noticed.
    e.server.on(
        "GET", kPreferencias,
        Respuesta{.body = R"({"data":{"avisosSilenciados":false,"llamadasSilenciadas":true}})"});
    auto* silenciar = new SilenciarAvisos(e.api);
    QSignalSpy listo(silenciar, &SilenciarAvisos::listo);
    alojar(silenciar);
    ASSERT_TRUE(listo.wait(5000));
    auto* avisos = requerido<SwitchRow>(silenciar, "silenciar-avisos");
    auto* llamadas = requerido<SwitchRow>(silenciar, "silenciar-llamadas");
    EXPECT_FALSE(avisos->isChecked());
    EXPECT_TRUE(llamadas->isChecked());

    // The delay leaves time to look at the switch while its request is still unanswered.
    e.server.on(
        "PUT", kPreferencias,
        Respuesta{.body = R"({"data":{"avisosSilenciados":true,"llamadasSilenciadas":true}})",
                  .delay = 300ms});
    QSignalSpy terminado(silenciar, &SilenciarAvisos::terminado);
    QTest::mouseClick(avisos, Qt::LeftButton);
    // The switch does not move ahead of the server: until the answer comes it shows the old value
    // and is disabled, as is the test button.
    EXPECT_FALSE(avisos->isChecked());
    EXPECT_FALSE(avisos->isEnabled());
    EXPECT_FALSE(requerido<QPushButton>(silenciar, "probar-aviso")->isEnabled());
    ASSERT_TRUE(terminado.wait(5000));
    EXPECT_TRUE(avisos->isChecked());
    // The body is compared whole. Sending the other key as well could overwrite a value changed
    // elsewhere.
    EXPECT_EQ(ultimoCuerpo(kPreferencias, "PUT"), Json::parse(R"({"avisosSilenciados":true})"));
    guardarCaptura(ventana.get(), "silenciar-avisos.png");

    // An answer without a data object leaves the switch where it was.
    e.server.on("PUT", kPreferencias, Respuesta{.body = R"({"ok":true})"});
    QTest::mouseClick(llamadas, Qt::LeftButton);
    // The signal comes even when the answer cannot be used, so it marks the end of the attempt and
    // not a saved change. The one spy serves the whole test, since each wait looks for a new
    // signal.
    ASSERT_TRUE(terminado.wait(5000));
    // The calls switch was on, so a click asks for false; with no usable answer it must still read
    // as on.
    EXPECT_EQ(ultimoCuerpo(kPreferencias, "PUT"), Json::parse(R"({"llamadasSilenciadas":false})"));
    EXPECT_TRUE(llamadas->isChecked());

    e.server.on("PUT", kPreferencias, Respuesta{.status = 500, .body = R"({"message":"no"})"});
    QTest::mouseClick(avisos, Qt::LeftButton);
    ASSERT_TRUE(terminado.wait(5000));
    // Notices were already muted, and the refused change leaves them so. The warning at the end of
    // the test relies on that.
    EXPECT_TRUE(avisos->isChecked());
    EXPECT_EQ(snack(silenciar),
              QStringLiteral("No se pudo guardar el cambio. Revisa la conexión."));

    // Muted: the test still goes to the server, then warns.
    e.server.on("POST", "/api/admin/push/probar", Respuesta{.body = R"({"ok":true})"});
    QTest::mouseClick(requerido<QPushButton>(silenciar, "probar-aviso"), Qt::LeftButton);
    ASSERT_TRUE(terminado.wait(5000));
    // Being muted does not stop the request: one POST is made, and the server accepts it.
    EXPECT_EQ(pedidas("/api/admin/push/probar", "POST"), 1);
    EXPECT_EQ(snack(silenciar), QStringLiteral("Tienes los avisos silenciados: no te sonará."));
    // The warning is shown as an error although the request went well, because the user will not
    // hear the notice.
    EXPECT_TRUE(AppSnackHost::of(silenciar)->current()->isError());
}

TEST_F(AvisosTest, UnreadablePreferencesShowBothSwitchesOff) {
    entrarComo("owner");
    e.server.on("GET", kPreferencias, Respuesta{.status = 500, .body = R"({"message":"no"})"});
    auto* silenciar = new SilenciarAvisos(e.api);
    QSignalSpy listo(silenciar, &SilenciarAvisos::listo);
    alojar(silenciar);
    // The signal also follows a failed read, so the widget does not stay waiting. With nothing
    // known, both switches fall back to off, that is, not muted.
    ASSERT_TRUE(listo.wait(5000));
    EXPECT_FALSE(requerido<SwitchRow>(silenciar, "silenciar-avisos")->isChecked());
    EXPECT_FALSE(requerido<SwitchRow>(silenciar, "silenciar-llamadas")->isChecked());
}

}  // namespace
