// The improvement tab against the loopback server with a manual clock: the refusal, the fill
// dialog's rule, each job followed by its own poll and ended once, the review and proposals,
// and a proposal's form that comes back to this tab.
#include "presentation/screens/faqs/mejorar_screen.h"

#include "presentation/router/app_routes.h"
#include "presentation/screens/faqs/faq_form_screen.h"
#include "presentation/widgets/estados.h"

#include "pantallas_de_faqs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Covers the improvement tab from its pure helpers, which check the fill dialog's input and turn a
// weekly review into rows and a note, up to the whole screen over the loopback server. A job
// starts with a POST that returns an id; the screen then reads that job every three seconds on the
// manual clock until it ends, shows a message and reloads its cards. Tests advance the clock by
// hand and wait in real time for the answers. Reads of kEstado serve as the count of reloads,
// since each reload performs one.
constexpr const char* kEstado = "/api/admin/agentes/estado";
constexpr const char* kRevision = "/api/admin/agentes/revision";

// Returns n topics as JSON text, numbered from 1 and each asked as many times as its number, so
// temas(25) ends with "¿Tema 25?" asked 25 times.
std::string temas(int n) {
    Json lista = Json::array();
    for (int i = 1; i <= n; ++i) {
        lista.push_back({{"pregunta", "¿Tema " + std::to_string(i) + "?"},
                         {"veces", i},
                         {"ejemplos", {"uno", "dos"}}});
    }
    return lista.dump();
}

// SetUp registers a full set of good answers. A test that needs another one registers the same
// route again before opening the screen, because the screen reads as soon as it opens.
class MejorarScreenTest : public ConPantallaDeFaqs {
protected:
    void SetUp() override {
        ConPantallaDeFaqs::SetUp();
        e.server.on("GET", kEstado, Respuesta{.body = R"({"data":{"claude":true}})"});
        e.server.on("GET", "/api/admin/faqs", [](const Peticion& p) {
            // One path serves two reads: the proposals waiting for approval, told apart by their
            // query, and the provider's ordinary list, which is empty here. The proposals end with
            // a bare 7 to show that an element that is not an object does not keep the others from
            // being displayed.
            const bool propuestas = p.query.find("approved=false") != std::string::npos;
            return Respuesta{
                .body = propuestas
                            ? R"({"data":[{"id":"p1","question":"¿Abren el sábado?",)"
                              R"("answer":"Sí, de 9 a 13.","source":"agente","keywords":["sabado"]},)"
                              R"({"id":"p2","question":"¿Hay parqueadero?","answer":"Sí, gratuito para clientes."},7]})"
                            : R"({"data":[]})"};
        });
        // The review holds 25 topics, more than the 20 rows that are shown.
        e.server.on("GET", kRevision,
                    Respuesta{.body = R"({"data":{"generando":false,"ultima":{"resultado":{)"
                                      R"("desde":"2026-12-07T05:00:00.000Z",)"
                                      R"("hasta":"2026-12-13T20:00:00.000Z",)"
                                      R"("estadisticas":{"conversaciones":48,"sinRespuesta":6},)"
                                      R"("temas":)" +
                                      temas(25) + "}}}}"});
    }

    MejorarScreen* abrir() {
        pantalla = new MejorarScreen(e.api, provider, *router, e.reloj);
        mostrar(pantalla, QSize(1280, 900));
        // Either outcome ends the wait, because a refused read shows the error and never the
        // cards. A non-fatal check is used since a function that returns a value cannot contain an
        // ASSERT.
        EXPECT_TRUE(waitFor([&] { return findByName(ventana.get(), QStringLiteral("mejorar-tarjetas")) ||
                                         findByName(ventana.get(), QStringLiteral("mejorar-error")); }));
        return pantalla;
    }

    // The fill dialog with these addresses and text, accepted.
    void pedirRelleno(const QString& urls, const QString& texto = {}) {
        QTest::mouseClick(requerido<QPushButton>(ventana.get(), "mejorar-rellenar"), Qt::LeftButton);
        AppSheet* d = hoja("mejorar-dialogo");
        // On failure this returns from the helper only, so a caller notices it when the job it
        // expects is never followed.
        ASSERT_NE(d, nullptr);
        requerido<QPlainTextEdit>(d, "mejorar-urls")->setPlainText(urls);
        requerido<QPlainTextEdit>(d, "mejorar-texto")->setPlainText(texto);
        QTest::mouseClick(requerido<QPushButton>(d, "mejorar-dialogo-aceptar"), Qt::LeftButton);
    }

    QPointer<MejorarScreen> pantalla;
};

TEST(RevisarRelleno, AddressesNeedASchemeAndTextFortyCharacters) {
    // One character below the limit and one exactly on it: 39 are refused and 40 accepted when no
    // address is given.
    const QString t39(39, u'a');
    const QString t40(40, u'a');
    const struct {
        QString urls;
        QString texto;
        const char* error;
        QStringList enviadas;
    } casos[] = {
        {{}, t39, "Pon al menos una dirección o pega un texto más largo.", {}},
        {{}, QStringLiteral("  ") + t40 + QStringLiteral("  "), "", {}},
        {QStringLiteral("a.ec b.ec,c.ec\nd.ec\te.ec, f.ec"), {}, "Como mucho cinco direcciones.", {}},
        {QStringLiteral("a.ec b.ec,c.ec\nd.ec\te.ec"), {}, "",
         {QStringLiteral("https://a.ec"), QStringLiteral("https://b.ec"), QStringLiteral("https://c.ec"),
          QStringLiteral("https://d.ec"), QStringLiteral("https://e.ec")}},
        {QStringLiteral(" ejemplo.ec ,, http://otro.ec HTTPS://caso.ec"), {}, "",
         {QStringLiteral("https://ejemplo.ec"), QStringLiteral("http://otro.ec"),
          QStringLiteral("https://HTTPS://caso.ec")}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.urls.toStdString());
        const RellenoRevisado r = revisarRelleno(c.urls, c.texto);
        // Without an error the optional becomes an empty string, so one comparison covers both
        // accepted and refused input.
        EXPECT_EQ(r.error.value_or(QString()), q(c.error));
        // The request is compared only for accepted input; its text is sent without the spaces
        // around it.
        if (!r.error) {
            EXPECT_EQ(r.pedido.urls, c.enviadas);
            EXPECT_EQ(r.pedido.texto, c.texto.trimmed());
        }
    }
}

TEST(RevisionSemanal, TopicsElseUnansweredMessagesAtMostTwentyAndTheNote) {
    // Topics and unanswered messages are both present. The topics win and the message "x" gives no
    // row; the 25 topics are cut to 20.
    const Json conTemas = Json::parse(R"({"temas":)" + temas(25) + R"(,"sinRespuesta":[{"texto":"x"}]})");
    const std::vector<FilaDeRevision> filas = filasDeRevision(conTemas);
    ASSERT_EQ(filas.size(), 20u);
    EXPECT_EQ(filas[0].pregunta, QStringLiteral("¿Tema 1?"));
    EXPECT_EQ(filas[0].detalle, QStringLiteral("«uno»  «dos»"));
    // With no topics the unanswered messages take their place. The bare "x" is not an object and
    // is skipped, so three elements give two rows; a missing count is read as 1.
    const std::vector<FilaDeRevision> sueltas = filasDeRevision(
        Json::parse(R"({"temas":[],"sinRespuesta":[{"texto":"¿hay wifi?"},"x",{"texto":"¿y?","veces":3}]})"));
    ASSERT_EQ(sueltas.size(), 2u);
    EXPECT_EQ(sueltas[0].veces, 1);
    EXPECT_TRUE(sueltas[0].detalle.isEmpty());
    EXPECT_EQ(sueltas[1].veces, 3);

    // Undelivered messages get their own clause only above zero: 2 adds it, while 0 or a missing
    // field leaves it out. Missing conversation and message counts are written as 0.
    const struct {
        const char* estadisticas;
        const char* nota;
    } casos[] = {
        {R"({"conversaciones":48,"sinRespuesta":6,"noEntregados":2})",
         "Del 7/12 al 13/12: 48 conversaciones, 6 mensajes sin respuesta, 2 que no llegaron."},
        {R"({"conversaciones":48,"sinRespuesta":6,"noEntregados":0})",
         "Del 7/12 al 13/12: 48 conversaciones, 6 mensajes sin respuesta."},
        {R"({})", "Del 7/12 al 13/12: 0 conversaciones, 0 mensajes sin respuesta."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estadisticas);
        const Json resultado = Json::parse(std::string(R"({"desde":"2026-12-07T05:00:00.000Z",)") +
                                           R"("hasta":"2026-12-13T20:00:00.000Z","estadisticas":)" +
                                           c.estadisticas + "}");
        // The range is written as day/month without leading zeros or a year, so 2026-12-07 becomes
        // "7/12".
        EXPECT_EQ(notaDeRevision(resultado), q(c.nota));
    }
}

TEST_F(MejorarScreenTest, ARefusedReadShowsOnlyTheOwnersSentenceAndRetry) {
    e.server.on("GET", kRevision, Respuesta{.status = 403, .body = R"({"message":"Prohibido"})"});
    abrir();
    auto* error = esperarVisible<ErrorState>(ventana.get(), "mejorar-error");
    ASSERT_NE(error, nullptr);
    // The server's own "Prohibido" is not passed on; a refusal gets a fixed sentence that says who
    // may see the tab.
    EXPECT_EQ(requerido<QLabel>(error, "error-state-mensaje")->text(),
              QStringLiteral("Esto lo ve el dueño o un administrador del negocio."));
    EXPECT_EQ(error->retryButton()->text(), QStringLiteral("Reintentar"));
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("mejorar-tarjetas")), nullptr);
}

TEST_F(MejorarScreenTest, TheCardsShowTheReviewAndProposalsAndWithoutTheKeyNoFill) {
    e.server.on("GET", kEstado, Respuesta{.body = R"({"data":{"claude":false}})"});
    abrir();
    auto* boton = requerido<QPushButton>(ventana.get(), "mejorar-rellenar");
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "mejorar-sin-ia")->text(),
              QStringLiteral("Necesita la clave de Claude en el servidor."));
    // The sample review has 25 topics, so 20 rows show that the limit also holds on the screen.
    EXPECT_EQ(ventana->findChildren<QWidget*>(QStringLiteral("mejorar-fila")).size(), 20);
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "mejorar-revision-nota")->text(),
              QStringLiteral("Del 7/12 al 13/12: 48 conversaciones, 6 mensajes sin respuesta."));
    // The origin comes from the proposal's source: p1 carries "agente", and p2 has none and counts
    // as learned.
    EXPECT_EQ(requerido<QLabel>(requerido(ventana.get(), "propuesta:p1"), "propuesta-origen")->text(),
              QStringLiteral("Propuesta por la IA"));
    EXPECT_EQ(requerido<QLabel>(requerido(ventana.get(), "propuesta:p2"), "propuesta-origen")->text(),
              QStringLiteral("Aprendida de una conversación"));
    // Picks the first request on this path, the proposals' read. If there were none, an empty
    // request would come back and the comparison of the query would fail.
    const Peticion propuestas = [&] {
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == "/api/admin/faqs") {
                return p;
            }
        }
        return Peticion{};
    }();
    EXPECT_EQ(propuestas.query, "approved=false&limit=100");
}

TEST_F(MejorarScreenTest, AFillJobIsReadEveryThreeSecondsUntilItEndsAndSaysWhatItFound) {
    abrir();
    captura(ventana.get(), "mejorar.png");
    // One proposal needs the singular, three the plural, and none a sentence of its own. Only the
    // second result has notes, which open an extra sheet.
    const struct {
        const char* id;
        const char* resultado;
        const char* mensaje;
    } casos[] = {
        {"j1", R"({"propuestas":1})", "1 propuesta nueva para revisar."},
        {"j3", R"({"propuestas":3,"notas":"Leí la página de precios."})",
         "3 propuestas nuevas para revisar."},
        {"j0", R"({"propuestas":0})", "No encontró nada nuevo que proponer."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        const std::string trabajo = std::string("/api/admin/agentes/trabajos/") + c.id;
        e.server.on("POST", "/api/admin/agentes/alta",
                    Respuesta{.body = std::string(R"({"data":{"id":")") + c.id + R"("}})"});
        // Queued answers are given out one per read: running, running, done. The job must
        // therefore be read exactly three times.
        e.server.enCola("GET", trabajo,
                        {Respuesta{.body = R"({"data":{"estado":"en_curso"}})"},
                         Respuesta{.body = R"({"data":{"estado":"en_curso"}})"},
                         Respuesta{.body = std::string(R"({"data":{"estado":"hecho","resultado":)") +
                                           c.resultado + "}}"}});
        pedirRelleno(QStringLiteral("ejemplo.ec"));
        // The POST's reply has to be handled before the job is followed, and only then is there a
        // poll for the clock to drive.
        ASSERT_TRUE(waitFor([&] { return pantalla->seguidos() == 1; }));
        // The clock has not moved since the click, so no job read has been sent and the POST is
        // still the last request. Its body has no "texto" key, because the dialog's text was
        // empty.
        const Json cuerpo = Json::parse(e.server.peticiones().back().body);
        EXPECT_EQ(cuerpo, Json::parse(R"({"urls":["https://ejemplo.ec"]})"));
        EXPECT_EQ(requerido<QPushButton>(ventana.get(), "mejorar-rellenar")->text(),
                  QStringLiteral("Leyendo…"));
        for (std::size_t leidas = 1; leidas <= 3; ++leidas) {
            // One millisecond short of the period must send nothing, and the next millisecond must
            // send the read. For the second read the count is still 1 at 2999 ms and becomes 2 at
            // 3000.
            e.reloj.advance(2999ms);
            EXPECT_EQ(pedidas("GET", trabajo.c_str()), leidas - 1);
            e.reloj.advance(1ms);
            ASSERT_TRUE(waitFor([&] { return pedidas("GET", trabajo.c_str()) == leidas; }));
            // The server counts a read when it arrives, before the screen has its answer; the
            // pause lets that answer be handled before the clock moves again.
            QTest::qWait(20);
        }
        ASSERT_TRUE(waitFor([&] { return snack() == q(c.mensaje); }));
        EXPECT_EQ(pantalla->seguidos(), 0);
        // A whole further period after the end: the count stays at three, so the poll was stopped
        // along with the job.
        e.reloj.advance(3000ms);
        QTest::qWait(50);
        EXPECT_EQ(pedidas("GET", trabajo.c_str()), 3u) << "no read after the end";
        if (std::string(c.resultado).find("notas") != std::string::npos) {
            AppSheet* notas = hoja("mejorar-notas");
            ASSERT_NE(notas, nullptr);
            EXPECT_EQ(requerido<QLabel>(notas, "mejorar-notas-texto")->text(),
                      QStringLiteral("Leí la página de precios."));
            // The sheet is closed so that it does not stand over the tab when the next case opens
            // the dialog.
            QTest::mouseClick(requerido<QPushButton>(notas, "mejorar-notas-si"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] {
            // Looked up on each try, with null taken as not yet there. The next case clicks this
            // button, so it must be back to its normal text and enabled first.
            auto* b = findByName<QPushButton>(ventana.get(), QStringLiteral("mejorar-rellenar"));
            return b && b->text() == QStringLiteral("Rellenar con IA") && b->isEnabled();
        }));
    }
}

// A review asked for while a fill job runs: both are followed; two reads in flight that both
// answer final end the job once.
TEST_F(MejorarScreenTest, EachJobHasItsOwnPollAndEndsOnce) {
    abrir();
    e.server.on("POST", "/api/admin/agentes/alta", Respuesta{.body = R"({"data":{"id":"relleno"}})"});
    e.server.on("POST", kRevision, Respuesta{.body = R"({"data":{"id":7}})"});
    // The 400 ms delay keeps the first answer away while the clock ticks twice, which puts two
    // reads of the same job in flight. Both answer that the job is done.
    e.server.on("GET", "/api/admin/agentes/trabajos/relleno",
                Respuesta{.body = R"({"data":{"estado":"hecho","resultado":{"propuestas":2}}})",
                          .delay = 400ms});
    e.server.on("GET", "/api/admin/agentes/trabajos/7",
                Respuesta{.body = R"({"data":{"estado":"en_curso"}})"});
    pedirRelleno(QString(), QString(45, u'x'));
    ASSERT_TRUE(waitFor([&] { return pantalla->seguidos() == 1; }));
    // Text alone is enough for a job: 45 characters are above the minimum of forty, so no address
    // is needed.
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body)["texto"], std::string(45, 'x'));
    QTest::mouseClick(requerido<QPushButton>(ventana.get(), "mejorar-generar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pantalla->seguidos() == 2; }));
    // Counted before any job ends. The end of a job reloads the cards once, so a rise of one and
    // not two shows that the second final answer was ignored.
    const std::size_t cargas = pedidas("GET", kEstado);
    // Two ticks of the fill job before its first answer arrives.
    e.reloj.advance(3000ms);
    e.reloj.advance(3000ms);
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", "/api/admin/agentes/trabajos/relleno") == 2; }));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("2 propuestas nuevas para revisar."); }));
    // Longer than the 400 ms delay, so the second answer has also come back before the reload is
    // counted.
    QTest::qWait(600);
    EXPECT_EQ(pedidas("GET", kEstado), cargas + 1) << "the end ran once";
    EXPECT_EQ(pantalla->seguidos(), 1) << "the review is still followed";
    EXPECT_EQ(requerido<QPushButton>(ventana.get(), "mejorar-rellenar")->text(),
              QStringLiteral("Rellenar con IA"));
    // The review job was running until now. The changed answer makes its next read report a
    // failure, and its poll must end as well, leaving no job followed.
    e.server.on("GET", "/api/admin/agentes/trabajos/7",
                Respuesta{.body = R"({"data":{"estado":"fallo"}})"});
    e.reloj.advance(3000ms);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("No se pudo preparar."); }));
    ASSERT_TRUE(waitFor([&] { return pantalla->seguidos() == 0; }));
}

TEST_F(MejorarScreenTest, AProposalSavedInItsFormComesBackHereAndReloadsTheListQuietly) {
    abrir();
    e.server.on("PUT", "/api/admin/faqs/p2", Respuesta{.body = R"({"data":{"id":"p2"}})"});
    std::vector<LoadState> estados;
    QObject::connect(&provider, &SessionNotifier::changed, [&] { estados.push_back(provider.state()); });
    QTest::mouseClick(requerido<QPushButton>(requerido(ventana.get(), "propuesta:p2"), "propuesta-editar"),
                      Qt::LeftButton);
    ASSERT_EQ(router->apiladas(), 1);
    EXPECT_EQ(router->arriba().camino, AppRoutes::faqEdit(u"p2"));
    // The page the root view would lay over this one.
    const Faq entregada = router->arriba().extra.value<Faq>();
    EXPECT_EQ(entregada.question, QStringLiteral("¿Hay parqueadero?"));
    // Taken before the form is opened, so that the single reload after the save can be told from
    // the reads made on opening.
    const std::size_t cargas = pedidas("GET", kEstado);
    // No root view is running in this test, so the page is built by hand. It shares the router
    // with the tab, and its save closes the stacked route, which is what brings the tab to reload.
    auto* form = new FaqFormScreen(provider, fuente, *router, entregada, QStringLiteral("p2"));
    form->show();
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("faq-form-guardar")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return router->apiladas() == 0; }));
    // The form was created without a parent, so nothing else deletes it.
    delete form;
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", kEstado) == cargas + 1; }));
    EXPECT_TRUE(pantalla && pantalla->isVisible());
    EXPECT_EQ(std::count(estados.begin(), estados.end(), LoadState::loading), 0);
    bool recargada = false;
    for (const Peticion& p : e.server.peticiones()) {
        // The query tells the provider's list from the proposals' read on the same path. Once a
        // match sets the flag, later requests cannot clear it.
        recargada |= p.path == "/api/admin/faqs" && p.query == "page=1&limit=20";
    }
    EXPECT_TRUE(recargada);
    std::string cambio;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "PUT") {
            cambio = p.body;
        }
    }
    EXPECT_EQ(Json::parse(cambio)["question"], "¿Hay parqueadero?");
    // The save goes out as a single PUT; no separate approval follows it.
    EXPECT_EQ(pedidas("POST", "/api/admin/faqs/p2/approve"), 0u);
}

TEST_F(MejorarScreenTest, ADismissalAnsweredWithCancelSendsNothingAndAnApprovalReloads) {
    abrir();
    e.server.on("DELETE", "/api/admin/faqs/p1", Respuesta{.body = R"({"ok":true})"});
    e.server.on("POST", "/api/admin/faqs/p1/approve", Respuesta{.body = R"({"ok":true})"});
    QTest::mouseClick(
        requerido<QPushButton>(requerido(ventana.get(), "propuesta:p1"), "propuesta-descartar"),
        Qt::LeftButton);
    AppSheet* pregunta = hoja("mejorar-descartar");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_EQ(requerido<QLabel>(pregunta, "mejorar-descartar-texto")->text(),
              QStringLiteral("«¿Abren el sábado?» no se usará."));
    QTest::mouseClick(requerido<QPushButton>(pregunta, "mejorar-descartar-no"), Qt::LeftButton);
    // The question must be gone before the cards under it are used again. The pause after it gives
    // a wrongly sent DELETE time to be counted.
    ASSERT_TRUE(waitFor([&] { return !ventana->findChild<AppSheet*>(); }));
    QTest::qWait(50);
    EXPECT_EQ(pedidas("DELETE", "/api/admin/faqs/p1"), 0u);

    const std::size_t cargas = pedidas("GET", kEstado);
    QTest::mouseClick(
        requerido<QPushButton>(requerido(ventana.get(), "propuesta:p1"), "propuesta-aprobar"),
        Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Aprobada: el bot ya la usa."); }));
    // An approval reloads the cards just as the end of a job does, seen as one more read of the
    // state.
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", kEstado) == cargas + 1; }));
    EXPECT_EQ(pedidas("POST", "/api/admin/faqs/p1/approve"), 1u);
}

}  // namespace
