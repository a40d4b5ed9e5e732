// The rule form against the loopback server and the real offline store: what a new and an
// edited rule start from, the checks, the preview that only its latest request may set, the
// busy save, the queued create, and how the sheet closes.
#include "presentation/screens/automations/automation_form_sheet.h"

#include "core/theme/app_theme.h"
#include "data/datasources/automation_remote_datasource.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/widgets/opciones.h"

#include "bombear.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The list and the create share this path; the tests add "/queue" or "/r1" to it for the queue and
// for one rule. The preview has its own path, so its requests are counted apart from the creates.
const std::string kRutaDeReglasDelFormulario = "/api/admin/automations";
const std::string kRutaDeLaPrevia = "/api/admin/automations/preview";

// Puts `texto` in place of what a field holds in one edit, as a paste does.
void pegarEnRegla(QLineEdit* campo, const QString& texto) {
    // One paste takes the days from "10" to "366" in a single change. Typed keys would pass
    // through "3" and "36", each of them a valid value with its own check and preview. The
    // selection is what makes the paste replace the text, and an empty texto is used to clear the
    // field.
    campo->setFocus();
    campo->selectAll();
    QGuiApplication::clipboard()->setText(texto);
    QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
}

// The same steps as pegarEnRegla, written again because QLineEdit and QPlainTextEdit have no
// common base that offers selectAll.
void escribirMensajeDeRegla(QPlainTextEdit* campo, const QString& texto) {
    campo->setFocus();
    campo->selectAll();
    QGuiApplication::clipboard()->setText(texto);
    QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
}

// The server's preview: Friday 28 February 2025 plus the days, at the hour in Ecuador; the
// hour 9 answers late.
Respuesta previaDelServidor(const Peticion& p) {
    // Reads the body the form sent, so the answer follows the fields. at() throws if either number
    // is missing, so a request without them cannot pass for a good one.
    const Json cuerpo = Json::parse(p.body);
    const int dias = cuerpo.at("delayDays").get<int>();
    const int hora = cuerpo.at("sendAtHour").get<int>();
    // With 10 days and the hour 10 this is 10 March 2025 at 10:00, five hours behind UTC, and goes
    // out as 2025-03-10T15:00:00Z. The % 24 keeps QTime valid for the rule stored with the hour
    // 27, which becomes 03:00 here.
    const QDateTime envio(QDate(2025, 2, 28).addDays(dias), QTime(hora % 24, 0),
                          QTimeZone(-5 * 3600));
    // The 500 ms for the hour 9 let a later request, for another hour, be answered first. The test
    // of the latest preview depends on that.
    return Respuesta{.body = R"({"data":{"sendAt":")" +
                             envio.toUTC().toString(Qt::ISODate).toStdString() + R"("}})",
                     .delay = hora == 9 ? 500ms : 0ms};
}

// Takes just the part that changes, such as "lunes 10 de marzo a las 10:00", and wraps it in the
// fixed words and the final full stop.
QString fraseDeLaPrevia(const char* cuando) {
    return QStringLiteral("Si el cliente compra hoy, recibirá el mensaje el ") +
           QString::fromUtf8(cuando) + u'.';
}

// Each test opens the sheet with abrir, works on its fields by name and then awaits the returned
// task, whose value tells how the sheet closed: true after a save, false from the close or cancel
// button, and nothing after Escape.
class AutomationFormSheetTest : public ConUsuario {
protected:
    AutomationFormSheetTest() { AppTheme::light().apply(*qApp); }

    // The routes are set before the window exists, so a form opened by a test always finds its
    // preview answered unless that test changes the route or takes the server down.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kRutaDeReglasDelFormulario,
                    Respuesta{.body = R"({"data":[{"id":"r1","name":"Reponer",)"
                                      R"("updatedAt":"2025-02-01T10:00:00Z"}]})"});
        e.server.on("GET", kRutaDeReglasDelFormulario + "/queue",
                    Respuesta{.body = R"({"data":[]})"});
        // A function and not a fixed answer, because the date must follow the days and the hour of
        // each request.
        e.server.on("POST", kRutaDeLaPrevia, previaDelServidor);
        ventana = std::make_unique<QWidget>();
        new QVBoxLayout(ventana.get());
        // At 1280 pixels wide the sheet opens as a dialog. The first test narrows this same window
        // to get the bottom sheet.
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The window, and the form shown over it, goes before the base fixture takes down the server
    // and the clock they work with.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Opens the form and lets its first preview go.
    QCoro::Task<std::optional<bool>> abrir(std::optional<Automation> regla = std::nullopt) {
        // The task runs up to its first wait as soon as it is called, so the sheet can be looked
        // up on the next line. The task has to be kept by the test, which awaits it for the
        // result.
        auto tarea =
            showAutomationFormSheet(ventana.get(), automatizaciones, e.reloj, std::move(regla));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-automatizacion");
        // An ASSERT needs a function that returns void, and this one returns the task. That is why
        // each test repeats the check with ASSERT_NE before it uses hoja.
        EXPECT_NE(hoja, nullptr);
        e.reloj.advance(0ms);
        return tarea;
    }

    template <class T = QWidget>
    T* en(const char* clave) {
        return requerido<T>(hoja, clave);
    }

    QString textoDe(const char* clave) { return en<QLabel>(clave)->text(); }

    // The line under a field, or none while it is hidden.
    std::optional<QString> errorDe(const char* clave) {
        auto* linea = en<QLabel>(clave);
        return linea->isVisible() ? std::optional(linea->text()) : std::nullopt;
    }

    // Counts from the start of the test and includes the preview sent on opening, so two more
    // changes of the form make 3.
    std::size_t previas() const { return en_pantalla::pedidasA(e.server, "POST", kRutaDeLaPrevia); }

    // Waits for the box and the sentence together, since a box already on screen may still show
    // the previous date. On a timeout the text found is printed.
    void esperarPrevia(const QString& frase) {
        EXPECT_TRUE(waitFor([&] {
            return en<QFrame>("automatizacion-previa")->isVisible() &&
                   textoDe("automatizacion-previa-texto") == frase;
        })) << textoDe("automatizacion-previa-texto").toStdString();
    }

    // The sentence is in local time, so the zone is fixed to one five hours behind UTC, like the
    // server's answer: 15:00Z reads as 10:00 on any machine that runs the test.
    ZonaDelEquipo zona{"America/Guayaquil"};
    AutomationRemoteDataSource fuente{e.api};
    AutomationProvider automatizaciones{fuente};
    std::unique_ptr<QWidget> ventana;
    // Set by abrir and not owned here. It is of use only while the sheet is open.
    AppSheet* hoja = nullptr;
};

TEST_F(AutomationFormSheetTest, ANewRuleStartsFromTheBlankRuleWithItsPreview) {
    auto tarea = abrir();
    ASSERT_NE(hoja, nullptr);
    EXPECT_FALSE(hoja->isBottomSheet());
    // The dialog has a largest size, 560 by 760, and may be smaller, so these are upper limits and
    // not exact sizes.
    EXPECT_LE(hoja->content()->width(), 560);
    EXPECT_LE(hoja->content()->height(), 760);
    EXPECT_EQ(textoDe("automatizacion-titulo"), QStringLiteral("Nueva automatización"));
    EXPECT_EQ(en<QLineEdit>("automatizacion-nombre")->text(), QString());
    EXPECT_EQ(en<QLineEdit>("automatizacion-dias")->text(), QStringLiteral("10"));
    auto* hora = en<QComboBox>("automatizacion-hora");
    // One entry for each hour from 0 to 23, so the index in the list equals the hour.
    ASSERT_EQ(hora->count(), 24);
    EXPECT_EQ(hora->itemText(0), QStringLiteral("00:00"));
    EXPECT_EQ(hora->itemText(23), QStringLiteral("23:00"));
    EXPECT_EQ(hora->currentText(), QStringLiteral("10:00"));
    EXPECT_TRUE(en<QRadioButton>("automatizacion-disparo-purchase")->isChecked());
    EXPECT_EQ(en<QRadioButton>("automatizacion-disparo-purchase")->text(),
              QStringLiteral("Tras una compra"));
    EXPECT_EQ(en<QPlainTextEdit>("automatizacion-mensaje")->toPlainText(), QString());
    EXPECT_EQ(textoDe("automatizacion-mensaje-contador"), QStringLiteral("0/1000"));
    auto* activa = en<SwitchRow>("automatizacion-activa");
    EXPECT_TRUE(activa->isChecked());
    EXPECT_EQ(activa->subtitulo(), QStringLiteral("Se programará en cuanto registres una compra."));
    EXPECT_EQ(en<QPushButton>("automatizacion-guardar")->text(),
              QStringLiteral("Crear automatización"));

    // Ten days after Friday 28 February 2025 is Monday 10 March, as that February has 28 days.
    esperarPrevia(fraseDeLaPrevia("lunes 10 de marzo a las 10:00"));
    // Compared as parsed JSON, so the order of the keys does not matter, but an extra or missing
    // field fails. The preview sends the two numbers and neither the name nor the message.
    EXPECT_EQ(Json::parse(ultima("POST", kRutaDeLaPrevia)->body),
              Json::parse(R"({"delayDays":10,"sendAtHour":10})"));

    activa->interruptor()->click();
    EXPECT_EQ(activa->subtitulo(), QStringLiteral("Guardada, pero no programará nada."));
    // The second click turns the rule on again, so the pictures below show the switch as a new
    // rule has it.
    activa->interruptor()->click();
    QTest::keyClicks(en<QLineEdit>("automatizacion-nombre"), "Seguimiento post-compra");
    escribirMensajeDeRegla(en<QPlainTextEdit>("automatizacion-mensaje"),
                           QStringLiteral("Hola, ¿qué tal te fue con tu pedido? Si necesitas "
                                          "reponer, respóndeme y te lo preparo."));
    // The condition is never true, so this simply runs the event loop for the whole 100 ms and
    // lets the layout settle before it is measured.
    bombearHasta([] { return false; }, 100);
    // Comparing the joined rows with "" makes a failure print the rows that overlap, which a bare
    // count would not.
    EXPECT_EQ(filasSolapadas(hoja).join(u'\n').toStdString(), "");
    EXPECT_EQ(filasVacias(hoja).join(u'\n').toStdString(), "");
    en_pantalla::capturar(ventana.get(), "automatizacion-formulario.png");
    auto* cuerpo = hoja->findChild<QScrollArea*>();
    ASSERT_NE(cuerpo, nullptr);
    // The form is taller than the sheet's view, so a second picture is taken from the end of the
    // scroll.
    cuerpo->verticalScrollBar()->setValue(cuerpo->verticalScrollBar()->maximum());
    en_pantalla::capturar(ventana.get(), "automatizacion-formulario-abajo.png");

    ventana->resize(420, 820);
    ASSERT_TRUE(waitFor([&] { return hoja->isBottomSheet(); }));
    bombearHasta([] { return false; }, 200);
    // On a narrow window the sheet takes 94% of the height: 0.94 * 820 = 770.8, give or take 2
    // pixels for rounding.
    EXPECT_NEAR(hoja->content()->height(), 0.94 * 820, 2);
    EXPECT_EQ(filasSolapadas(hoja).join(u'\n').toStdString(), "");
    en_pantalla::capturar(ventana.get(), "automatizacion-formulario-movil.png");

    en<QToolButton>("automatizacion-cerrar")->click();
    // The close button gives false, and the filled-in form is dropped without a create being sent.
    EXPECT_EQ(esperar(tarea), false);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaDeReglasDelFormulario), 0u);
}

TEST_F(AutomationFormSheetTest, TheChecksHoldTheSaveBackAndShowUnderTheirFields) {
    auto tarea = abrir();
    ASSERT_NE(hoja, nullptr);
    auto* nombre = en<QLineEdit>("automatizacion-nombre");
    auto* dias = en<QLineEdit>("automatizacion-dias");
    auto* mensaje = en<QPlainTextEdit>("automatizacion-mensaje");

    // All fields are checked on save, also the ones not touched yet.
    en<QPushButton>("automatizacion-guardar")->click();
    EXPECT_EQ(errorDe("automatizacion-nombre-error"), QStringLiteral("Ponle un nombre"));
    // The days have no error, since a new rule starts with "10" there. The name and the message
    // start empty and fail.
    EXPECT_EQ(errorDe("automatizacion-dias-error"), std::nullopt);
    EXPECT_EQ(errorDe("automatizacion-mensaje-error"),
              QStringLiteral("El mensaje es demasiado corto"));

    // One edit and what must stand under its field afterwards. A mensaje of std::nullopt means
    // that the error line is hidden.
    struct Caso {
        const char* error;
        std::function<void()> escribir;
        std::optional<QString> mensaje;
    };
    // Returns the edit to be run later by the loop. The inner lambda copies the field pointer and
    // the text because it outlives this call.
    const auto enNombre = [&](const char* texto) {
        return [nombre, texto] {
            pegarEnRegla(nombre, QString::fromUtf8(texto));
        };
    };
    const auto enDias = [&](const char* texto) {
        return [dias, texto] {
            pegarEnRegla(dias, QString::fromUtf8(texto));
        };
    };
    const auto enMensaje = [&](const char* texto) {
        return [mensaje, texto] {
            escribirMensajeDeRegla(mensaje, QString::fromUtf8(texto));
        };
    };
    // The rows sit on both sides of each limit. Spaces at the ends do not count: "ab " has 2
    // letters and fails, "  abc" has 3 and passes, and the message with 9 digits among 15
    // characters is too short while 10 digits pass. The days take whole numbers up to 365, and an
    // empty field is not read as 0.
    const std::vector<Caso> casos = {
        {"automatizacion-nombre-error", enNombre("ab "), QStringLiteral("Ponle un nombre")},
        {"automatizacion-nombre-error", enNombre("  abc"), std::nullopt},
        {"automatizacion-dias-error", enDias("366"), QStringLiteral("Máximo 365")},
        {"automatizacion-dias-error", enDias("-1"), QStringLiteral("No puede ser negativo")},
        {"automatizacion-dias-error", enDias("2.5"), QStringLiteral("Número no válido")},
        {"automatizacion-dias-error", enDias(""), QStringLiteral("Número no válido")},
        {"automatizacion-dias-error", enDias("365"), std::nullopt},
        {"automatizacion-mensaje-error", enMensaje("   123456789   "),
         QStringLiteral("El mensaje es demasiado corto")},
        {"automatizacion-mensaje-error", enMensaje("1234567890"), std::nullopt},
    };
    for (const Caso& caso : casos) {
        caso.escribir();
        // Shown as soon as the field is touched, and again on save.
        EXPECT_EQ(errorDe(caso.error), caso.mensaje) << caso.error;
        en<QPushButton>("automatizacion-guardar")->click();
        EXPECT_EQ(errorDe(caso.error), caso.mensaje) << caso.error;
    }
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaDeReglasDelFormulario), 0u);

    // The counter counts the spaces too.
    escribirMensajeDeRegla(mensaje, QStringLiteral("   123456789   "));
    // 3 spaces, 9 digits and 3 spaces make 15, although the length check above sees only the 9.
    EXPECT_EQ(textoDe("automatizacion-mensaje-contador"), QStringLiteral("15/1000"));
    // A paste that is too long is cut and not refused: of the 1005 letters the first 1000 stay,
    // and the counter stops at its limit.
    escribirMensajeDeRegla(mensaje, QString(1005, u'a'));
    EXPECT_EQ(mensaje->toPlainText().size(), 1000);
    EXPECT_EQ(textoDe("automatizacion-mensaje-contador"), QStringLiteral("1000/1000"));

    en<QPushButton>("automatizacion-cancelar")->click();
    EXPECT_EQ(esperar(tarea), false);
}

TEST_F(AutomationFormSheetTest, OnlyTheLatestPreviewShowsAndAFailedCheckKeepsIt) {
    auto tarea = abrir();
    ASSERT_NE(hoja, nullptr);
    esperarPrevia(fraseDeLaPrevia("lunes 10 de marzo a las 10:00"));

    // Two hours chosen one after the other: the answer for 09:00 comes after the one for 08:00.
    auto* hora = en<QComboBox>("automatizacion-hora");
    hora->setFocus();
    // Each key moves one entry up, from 10:00 to 09:00 and then to 08:00, and each change asks for
    // its own preview.
    QTest::keyClick(hora, Qt::Key_Up);
    QTest::keyClick(hora, Qt::Key_Up);
    EXPECT_EQ(hora->currentText(), QStringLiteral("08:00"));
    // One preview from the opening and one for each of the two hours. All three must have reached
    // the server, or there would be no late answer to ignore.
    ASSERT_TRUE(waitFor([&] { return previas() == 3; }));
    esperarPrevia(fraseDeLaPrevia("lunes 10 de marzo a las 08:00"));
    // 800 ms is longer than the 500 ms the server holds the answer for 09:00, so that answer has
    // come by now, and the text must still say 08:00.
    bombearHasta([] { return false; }, 800);
    EXPECT_EQ(textoDe("automatizacion-previa-texto"),
              fraseDeLaPrevia("lunes 10 de marzo a las 08:00"));

    auto* dias = en<QLineEdit>("automatizacion-dias");
    // Days that fail the check send no request, so the count stays at 3. The box keeps the last
    // good date and is not hidden or emptied.
    for (const char* rechazado : {"366", "-1"}) {
        pegarEnRegla(dias, QString::fromLatin1(rechazado));
        bombearHasta([] { return false; }, 100);
        EXPECT_EQ(previas(), 3u) << rechazado;
        EXPECT_TRUE(en<QFrame>("automatizacion-previa")->isVisible()) << rechazado;
        EXPECT_EQ(textoDe("automatizacion-previa-texto"),
                  fraseDeLaPrevia("lunes 10 de marzo a las 08:00"));
    }
    // 0 is the lowest value allowed and means the same day, so the date is 28 February itself,
    // with the hour still at 8.
    pegarEnRegla(dias, QStringLiteral("0"));
    esperarPrevia(fraseDeLaPrevia("viernes 28 de febrero a las 08:00"));
    EXPECT_EQ(Json::parse(ultima("POST", kRutaDeLaPrevia)->body),
              Json::parse(R"({"delayDays":0,"sendAtHour":8})"));

    // A failed preview hides the box.
    e.server.on("POST", kRutaDeLaPrevia, Respuesta{.status = 500});
    // Moves the hour back to 09:00 to cause one more request. The route now answers 500 at once,
    // as the new answer replaced the function and its delay.
    QTest::keyClick(hora, Qt::Key_Down);
    EXPECT_TRUE(waitFor([&] { return !en<QFrame>("automatizacion-previa")->isVisible(); }));

    QTest::keyClick(dias, Qt::Key_Escape);
    // Escape closes the sheet with no value, unlike the close and cancel buttons, which give
    // false. Callers have to expect all three results.
    EXPECT_EQ(esperar(tarea), std::nullopt);
}

TEST_F(AutomationFormSheetTest, AnEditedRuleSavesForTelegramAndARefusalKeepsTheFormOpen) {
    // Starts from the blank rule and changes the trigger, the days, the hour and the switch away
    // from the defaults, so a field that the form failed to fill in would show.
    Automation regla = Automation::blank();
    regla.id = QStringLiteral("r1");
    regla.name = QStringLiteral("Reponer");
    regla.description = QStringLiteral("La de los champús");
    regla.trigger = AutomationTrigger::manual;
    regla.delayDays = 15;
    regla.sendAtHour = 9;
    regla.message = QStringLiteral("¿Te queda champú? Te guardo uno.");
    // Stored for WhatsApp on purpose: the save at the end must send "telegram" whatever the rule
    // had before.
    regla.channels = {QStringLiteral("whatsapp")};
    regla.isActive = false;
    auto tarea = abrir(regla);
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(textoDe("automatizacion-titulo"), QStringLiteral("Editar automatización"));
    EXPECT_EQ(en<QLineEdit>("automatizacion-nombre")->text(), QStringLiteral("Reponer"));
    EXPECT_EQ(en<QLineEdit>("automatizacion-dias")->text(), QStringLiteral("15"));
    EXPECT_EQ(en<QComboBox>("automatizacion-hora")->currentText(), QStringLiteral("09:00"));
    EXPECT_TRUE(en<QRadioButton>("automatizacion-disparo-manual")->isChecked());
    EXPECT_FALSE(en<SwitchRow>("automatizacion-activa")->isChecked());
    EXPECT_EQ(en<SwitchRow>("automatizacion-activa")->subtitulo(),
              QStringLiteral("Guardada, pero no programará nada."));
    auto* guardar = en<QPushButton>("automatizacion-guardar");
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardar"));

    en<QRadioButton>("automatizacion-disparo-signup")->click();
    // The spaces at the ends are there to be seen twice: they stay in the field after the refusal,
    // and they are gone from the name that is sent.
    pegarEnRegla(en<QLineEdit>("automatizacion-nombre"), QStringLiteral("  Reponer champú "));
    // The 400 ms keep the request open long enough to look at the form while it is saving. The
    // body has a general message and one for a field, to see which of them is shown.
    e.server.on("PUT", kRutaDeReglasDelFormulario + "/r1",
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa los campos.",)"
                                  R"("errors":{"message":["Muy parecido a otra regla"]}})",
                          .delay = 400ms});
    guardar->click();
    ASSERT_TRUE(waitFor([&] { return automatizaciones.isSaving(); }));
    // While the save runs the button is disabled, so it cannot be sent twice, and the progress bar
    // takes the place of its text.
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_EQ(guardar->text(), QString());
    EXPECT_TRUE(en<QProgressBar>("automatizacion-guardando")->isVisible());
    ASSERT_TRUE(waitFor([&] { return !automatizaciones.isSaving(); }));
    // The error of the field wins over the general "Revisa los campos.".
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Muy parecido a otra regla"));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // A refusal does not end the task: the sheet stays, the button works again and what the user
    // typed is kept for another try.
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_TRUE(guardar->isEnabled());
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardar"));
    EXPECT_EQ(en<QLineEdit>("automatizacion-nombre")->text(), QStringLiteral("  Reponer champú "));
    EXPECT_TRUE(en<QRadioButton>("automatizacion-disparo-signup")->isChecked());

    e.server.on("PUT", kRutaDeReglasDelFormulario + "/r1",
                Respuesta{.body = R"({"data":{"id":"r1","name":"Reponer champú"}})"});
    // The same button on the same form is enough to try again, and this time the task ends with
    // true.
    guardar->click();
    EXPECT_EQ(esperar(tarea), true);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Automatización actualizada"));
    // The description, which the test never touches in the form, goes back as it was stored, so an
    // edit does not wipe it. The days, the hour, the message and the inactive state are also sent
    // unchanged.
    EXPECT_EQ(Json::parse(ultima("PUT", kRutaDeReglasDelFormulario + "/r1")->body),
              Json::parse(R"({"name":"Reponer champú","description":"La de los champús",)"
                          R"("triggerEvent":"signup","delayDays":15,"sendAtHour":9,)"
                          R"("message":"¿Te queda champú? Te guardo uno.",)"
                          R"("channels":["telegram"],"isActive":false})"));
}

TEST_F(AutomationFormSheetTest, AStoredHourOutsideTheDayShowsNoEntryAndIsKept) {
    Automation regla = Automation::blank();
    regla.id = QStringLiteral("r1");
    regla.name = QStringLiteral("Reponer");
    regla.message = QStringLiteral("¿Te queda champú? Te guardo uno.");
    // The list ends at 23, so 27 has no entry to select. The form must neither fail nor quietly
    // turn it into another hour.
    regla.sendAtHour = 27;
    auto tarea = abrir(regla);
    ASSERT_NE(hoja, nullptr);
    auto* hora = en<QComboBox>("automatizacion-hora");
    // Index -1 is Qt's "nothing selected", the state in which a combo box shows its placeholder.
    // That is where the stored hour appears.
    EXPECT_EQ(hora->currentIndex(), -1);
    EXPECT_EQ(hora->placeholderText(), QStringLiteral("27:00"));
    e.server.on("PUT", kRutaDeReglasDelFormulario + "/r1",
                Respuesta{.body = R"({"data":{"id":"r1"}})"});
    en<QPushButton>("automatizacion-guardar")->click();
    EXPECT_EQ(esperar(tarea), true);
    // The user did not choose an hour, so the stored 27 is sent back instead of a default or the
    // first entry.
    EXPECT_EQ(Json::parse(ultima("PUT", kRutaDeReglasDelFormulario + "/r1")->body).at("sendAtHour"),
              27);
}

TEST_F(AutomationFormSheetTest, ANewRuleSavedWithoutTheServerIsCreatedAndShownFirst) {
    // Loads the one rule of the server while it is still up, so the new rule can be seen to join
    // the list and to take the first place in it.
    esperar(automatizaciones.load());
    ASSERT_EQ(automatizaciones.automations().size(), 1u);
    // Taken down before the form opens, so that both the first preview and the save go without a
    // server.
    e.server.bajar();
    auto tarea = abrir();
    ASSERT_NE(hoja, nullptr);
    // No preview without the server.
    bombearHasta([] { return false; }, 200);
    EXPECT_FALSE(en<QFrame>("automatizacion-previa")->isVisible());

    pegarEnRegla(en<QLineEdit>("automatizacion-nombre"), QStringLiteral("Pedido"));
    pegarEnRegla(en<QLineEdit>("automatizacion-dias"), QStringLiteral("3"));
    escribirMensajeDeRegla(en<QPlainTextEdit>("automatizacion-mensaje"),
                           QStringLiteral("¿Todo bien con tu pedido?"));
    en<QPushButton>("automatizacion-guardar")->click();
    // The sheet closes with true, as it does after an answer from the server, and the notice is
    // the normal one and not an error.
    EXPECT_EQ(esperar(tarea), true);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Automatización creada"));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    const std::vector<Automation> reglas = automatizaciones.automations();
    ASSERT_EQ(reglas.size(), 2u);
    // The new rule comes before the loaded one, although no server has confirmed it yet.
    EXPECT_EQ(reglas[0].name, QStringLiteral("Pedido"));
    EXPECT_EQ(reglas[0].delayDays, 3);
    const std::vector<OperacionGuardada> encolados = cola();
    // The save leaves exactly one operation in the queue, and the previews that failed leave none.
    ASSERT_EQ(encolados.size(), 1u);
    const Json cuerpo = cuerpoEncolado(encolados[0]);
    EXPECT_EQ(cuerpo.at("channels"), Json::parse(R"(["telegram"])"));
    // The hour was never touched, so the default 10 of a new rule is what gets queued.
    EXPECT_EQ(cuerpo.at("sendAtHour"), 10);
    // The queued body carries the same id as the rule in the list, which ties the two together.
    // value_or lets a rule without an id fail the comparison instead of throwing.
    EXPECT_EQ(cuerpo.at("_id"), reglas[0].id.value_or(QString()).toStdString());
}

}  // namespace
