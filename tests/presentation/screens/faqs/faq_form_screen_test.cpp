// The FAQ form as a page of the router's stack, against the loopback server: its rules, the
// keywords and channels, the preview, saving, leaving, and an entry reached by its id alone.
#include "presentation/screens/faqs/faq_form_screen.h"

#include "presentation/router/app_routes.h"
#include "presentation/widgets/estados.h"

#include "pantallas_de_faqs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Opens the form as a pushed route against scripted replies and drives it through its widgets,
// found by object name in the current window. A test calls abrir() first, which starts the
// navigation and shows the form, then edits and saves or leaves, and finally awaits `cierre` to
// learn what the page returned. That value is true after a save and an invalid QVariant when the
// user leaves without one.
class FaqFormScreenTest : public ConPantallaDeFaqs {
protected:
    void SetUp() override {
        ConPantallaDeFaqs::SetUp();
        e.server.on("GET", "/api/admin/faqs", Respuesta{.body = R"({"data":[]})"});
    }

    // The form pushed at `ubicacion`, as the root view builds it.
    FaqFormScreen* abrir(const QString& ubicacion, std::optional<Faq> faq = std::nullopt,
                         QSize tamano = QSize(1280, 860)) {
        // The push finishes only when the page is closed, so its task is kept for the test to
        // await later. Opening another form replaces it.
        cierre = std::make_unique<QCoro::Task<QVariant>>(
            router->push(ubicacion, faq ? QVariant::fromValue(*faq) : QVariant()));
        std::optional<QString> id;
        // Read after the push, when the new route is on top. "/faqs/new" has no id and leaves this
        // empty, while an edit route supplies one.
        if (router->arriba().parametros.contains(QStringLiteral("id"))) {
            id = router->arriba().parametros.value(QStringLiteral("id"));
        }
        // The entry is moved only here, after the push has taken its own copy; moving it earlier
        // would hand the router a moved-from entry.
        auto* form = new FaqFormScreen(provider, fuente, *router, std::move(faq), id);
        mostrar(form, tamano);
        return form;
    }

    QLineEdit* pregunta() { return requerido<QLineEdit>(ventana.get(), "faq-form-pregunta"); }
    QPlainTextEdit* respuesta() {
        return requerido<QPlainTextEdit>(ventana.get(), "faq-form-respuesta");
    }
    QPushButton* guardar() { return requerido<QPushButton>(ventana.get(), "faq-form-guardar"); }
    // A hidden label counts as no error, whatever text it still holds.
    QString error(const char* clave) {
        auto* l = requerido<QLabel>(ventana.get(), clave);
        return l && l->isVisible() ? l->text() : QString();
    }
    // Types as a user would (insert counts as typing; key clicks take ASCII only).
    void llenar(const QString& p, const QString& r) {
        // Each field is cleared first because the inserts add to what is there, and the table of
        // cases calls this repeatedly on one form.
        pregunta()->clear();
        pregunta()->insert(p);
        respuesta()->clear();
        respuesta()->insertPlainText(r);
    }

    std::unique_ptr<QCoro::Task<QVariant>> cierre;
};

TEST_F(FaqFormScreenTest, TheQuestionAndAnswerRulesCountTrimmedCharacters) {
    abrir(QStringLiteral("/faqs/new"));
    // The lengths are chosen so that only trimming gives the expected result: " 1234567 " has 9
    // characters but 7 once trimmed, under the minimum of 8, and "123456789 " has 10 but counts as
    // 9. Three spaces trim to nothing, so they give the "obligatoria" message and not the "corta"
    // one.
    const struct {
        const char* pregunta;
        const char* respuesta;
        const char* errorPregunta;
        const char* errorRespuesta;
    } casos[] = {
        {" 1234567 ", "1234567890", "Demasiado corta (mínimo 8)", ""},
        {"12345678", "123456789 ", "", "Demasiado corta (mínimo 10)"},
        {"12345678", "1234567890", "", ""},
        {"   ", "", "La pregunta es obligatoria", "La respuesta es obligatoria"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pregunta);
        llenar(q(c.pregunta), q(c.respuesta));
        QTest::mouseClick(guardar(), Qt::LeftButton);
        EXPECT_EQ(error("faq-form-pregunta-error"), q(c.errorPregunta));
        EXPECT_EQ(error("faq-form-respuesta-error"), q(c.errorRespuesta));
        if (*c.errorPregunta || *c.errorRespuesta) {
            EXPECT_EQ(pedidas("POST", "/api/admin/faqs"), 0u);
        }
    }
}

TEST_F(FaqFormScreenTest, KeywordsChannelsAndThePreviewFollowTheEdits) {
    FaqFormScreen* form = abrir(QStringLiteral("/faqs/new"));
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "faq-form-titulo")->text(),
              QStringLiteral("Nueva respuesta"));
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "faq-form-burbuja-cliente")->text(),
              QStringLiteral("Tu pregunta aparecerá aquí"));
    EXPECT_EQ(form->canalDeVista(), QStringLiteral("whatsapp"));

    auto* palabra = requerido<QLineEdit>(ventana.get(), "faq-form-palabra");
    // Return turns " Horario " into "horario", trimmed and in lower case, and empties the field.
    escribirEn(palabra, QStringLiteral(" Horario "));
    QTest::keyClick(palabra, Qt::Key_Return);
    EXPECT_EQ(form->keywords(), QStringList{QStringLiteral("horario")});
    EXPECT_TRUE(palabra->text().isEmpty());
    // Duplicates are compared after lowering the case: "HORARIO" adds nothing, yet the field is
    // still emptied.
    escribirEn(palabra, QStringLiteral("HORARIO"));
    QTest::keyClick(palabra, Qt::Key_Return);
    EXPECT_EQ(form->keywords(), QStringList{QStringLiteral("horario")});
    EXPECT_TRUE(palabra->text().isEmpty());
    // The comma is dropped while typing. The remaining "ab" is never confirmed with Return, so the
    // list of triggers below still shows only "horario".
    escribirEn(palabra, QStringLiteral("a,b"));
    EXPECT_EQ(palabra->text(), QStringLiteral("ab")) << "commas cannot be typed";
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "faq-form-disparadores")->text(),
              QStringLiteral("Disparadores: horario"));

    // These clicks build on one another, so their order matters. After instagram and whatsapp are
    // clicked the preview shows instagram; clicking instagram again takes it out and leaves
    // whatsapp as the only channel and the one previewed.
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-canal-instagram"),
                      Qt::LeftButton);
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-canal-whatsapp"),
                      Qt::LeftButton);
    EXPECT_EQ(form->canalDeVista(), QStringLiteral("instagram"));
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-canal-instagram"),
                      Qt::LeftButton);
    EXPECT_EQ(form->canalDeVista(), QStringLiteral("whatsapp"));
    EXPECT_EQ(form->channels(), QStringList{QStringLiteral("whatsapp")});
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-canal-instagram"),
                      Qt::LeftButton);
    // The bot's bubble must show the answer as soon as it is typed, with no save in between.
    llenar(QStringLiteral("¿Cuál es el horario?"), QStringLiteral("De lunes a viernes, 9 a 18."));
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "faq-form-burbuja-bot")->text(),
              QStringLiteral("De lunes a viernes, 9 a 18."));
    captura(ventana.get(), "faqs-formulario.png");
    ventana->resize(420, 860);
    // Lets the narrower layout settle before the second capture is taken.
    QTest::qWait(50);
    captura(ventana.get(), "faqs-formulario-movil.png");
}

TEST_F(FaqFormScreenTest, SavingSendsTheTypedKeywordShowsItsStateAndClosesWithTrue) {
    // The delay keeps the save in progress long enough to observe the button's text and disabled
    // state; an immediate reply could end it before the checks run.
    e.server.on("POST", "/api/admin/faqs",
                Respuesta{.body = R"({"data":{"id":"n1","question":"¿Abren hoy?"}})",
                          .delay = 300ms});
    abrir(QStringLiteral("/faqs/new"));
    llenar(QStringLiteral("  ¿Abren hoy?  "), QStringLiteral("Sí, de 9 a 18 h."));
    // Return is not pressed, so the save itself has to take in the pending word, in lower case:
    // "Hoy" is sent as "hoy".
    escribirEn(requerido<QLineEdit>(ventana.get(), "faq-form-palabra"), QStringLiteral("Hoy"));
    QTest::mouseClick(guardar(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return provider.saving(); }));
    EXPECT_EQ(guardar()->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar()->isEnabled());
    // Awaiting moves the task out of `cierre`, so it can be done once for each abrir(). The value
    // true tells the opener that something was saved.
    EXPECT_EQ(esperar(std::move(*cierre)), QVariant(true));
    EXPECT_EQ(snack(), QStringLiteral("Respuesta creada"));
    // Reads the last request received, which must be the POST. The spaces typed around the
    // question must be gone from it.
    const Json cuerpo = Json::parse(e.server.peticiones().back().body);
    EXPECT_EQ(cuerpo["question"], "¿Abren hoy?");
    EXPECT_EQ(cuerpo["keywords"], Json::parse(R"(["hoy"])"));
    EXPECT_EQ(router->apiladas(), 0);
}

TEST_F(FaqFormScreenTest, BackLeavesABlankFormAtOnceAndAsksOverAnExistingOne) {
    abrir(QStringLiteral("/faqs/new"));
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-volver"), Qt::LeftButton);
    // An invalid value, unlike true, tells the opener that nothing was saved.
    EXPECT_FALSE(esperar(std::move(*cierre)).isValid());
    EXPECT_EQ(router->apiladas(), 0);
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);

    // A new window destroys the first form with its widgets; both forms use the same object names,
    // so lookups could otherwise find the old one.
    ventana = std::make_unique<QWidget>();
    ventana->setLayout(new QVBoxLayout);
    const Faq existente{.id = QStringLiteral("f1"),
                        .question = QStringLiteral("¿Abren hoy?"),
                        .answer = QStringLiteral("Sí.")};
    abrir(AppRoutes::faqEdit(u"f1"), existente);
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "faq-form-titulo")->text(),
              QStringLiteral("Editar respuesta"));
    // Nothing has been edited, yet the question must appear, since an existing entry is never left
    // without asking. Escape has to take the same way out as the back button.
    QTest::keyClick(requerido(ventana.get(), "faq-form"), Qt::Key_Escape);
    AppSheet* pregunta = hoja("faq-form-descartar");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(requerido<QLabel>(pregunta, "faq-form-descartar-texto")->text(),
              QStringLiteral("Los cambios sin guardar se perderán."));
    QTest::mouseClick(requerido<QPushButton>(pregunta, "faq-form-descartar-no"), Qt::LeftButton);
    // The first sheet must be gone before the back button opens another, or the next lookup could
    // return the one already answered.
    ASSERT_TRUE(waitFor([&] { return !ventana->findChild<AppSheet*>(); }));
    EXPECT_EQ(router->apiladas(), 1) << "Seguir editando";
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "faq-form-volver"), Qt::LeftButton);
    pregunta = hoja("faq-form-descartar");
    ASSERT_NE(pregunta, nullptr);
    QTest::mouseClick(requerido<QPushButton>(pregunta, "faq-form-descartar-si"), Qt::LeftButton);
    EXPECT_FALSE(esperar(std::move(*cierre)).isValid());
    EXPECT_EQ(router->apiladas(), 0);
}

// Reached by "/faqs/:id/edit" without the entry, the form reads it first, so a save keeps its
// keywords, channels and priority; an emptied category goes as null.
TEST_F(FaqFormScreenTest, AnEntryReachedByItsIdAloneIsReadBeforeItCanBeSaved) {
    // The replies are used in order: the first read fails, and the retry gets the entry after a
    // delay.
    e.server.enCola("GET", "/api/admin/faqs/f9",
                    {Respuesta{.status = 500, .body = R"({"message":"Se cayó"})"},
                     Respuesta{.body = R"({"data":{"id":"f9","question":"¿Abren hoy?",)"
                                       R"("answer":"Sí, hasta las 18.","keywords":["hoy"],)"
                                       R"("channels":["web"],"priority":2,)"
                                       R"("category":"Horario"}})",
                               .delay = 200ms}});
    e.server.on("PUT", "/api/admin/faqs/f9", Respuesta{.body = R"({"data":{"id":"f9"}})"});
    abrir(AppRoutes::faqEdit(u"f9"));
    // Checked before the first reply arrives, and again after the failure: saving stays off until
    // the entry has really been read.
    EXPECT_FALSE(guardar()->isEnabled());
    auto* fallo = esperarVisible<ErrorState>(ventana.get(), "faq-form-error");
    ASSERT_NE(fallo, nullptr);
    EXPECT_EQ(requerido<QLabel>(fallo, "error-state-mensaje")->text(), QStringLiteral("Se cayó"));
    EXPECT_FALSE(guardar()->isEnabled());
    QTest::mouseClick(fallo->retryButton(), Qt::LeftButton);
    // The button becoming enabled is the sign that the retry has loaded the entry, so the fields
    // can be read from here on.
    ASSERT_TRUE(waitFor([&] { return guardar()->isEnabled(); }));
    EXPECT_EQ(pregunta()->text(), QStringLiteral("¿Abren hoy?"));
    // Emptying "Horario" is the only edit, so the other values in the request must come from the
    // entry that was read.
    requerido<QLineEdit>(ventana.get(), "faq-form-categoria")->clear();
    QTest::mouseClick(guardar(), Qt::LeftButton);
    EXPECT_EQ(esperar(std::move(*cierre)), QVariant(true));
    EXPECT_EQ(snack(), QStringLiteral("Respuesta actualizada"));
    const Json cuerpo = Json::parse(e.server.peticiones().back().body);
    EXPECT_EQ(e.server.peticiones().back().method, "PUT");
    EXPECT_EQ(cuerpo["keywords"], Json::parse(R"(["hoy"])"));
    EXPECT_EQ(cuerpo["channels"], Json::parse(R"(["web"])"));
    EXPECT_EQ(cuerpo["priority"], 2);
    // Asking for the key first tells a null category apart from one left out of the body.
    EXPECT_TRUE(cuerpo.contains("category") && cuerpo["category"].is_null());
}

}  // namespace
