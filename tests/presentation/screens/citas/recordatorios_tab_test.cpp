// The reminders of the next 24 hours against the loopback server and the encrypted offline
// copy: what each kind of row offers and explains, the summary and the view switch's count,
// sending and marking by hand, WhatsApp through a scripted opener; and shots over the demo data.
#include "presentation/screens/citas/recordatorios_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/recordatorios_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"

#include "bombear.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "lanzador_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The list is read with GET from here; sending and marking by hand are POST requests to paths
// below it that carry the reminder's id.
constexpr const char* kRutaDeAvisos = "/api/admin/agenda/recordatorios";

// One item of each kind a row tells apart.
const char* const kCadaClaseDeAviso = R"({"data":[
  {"id":"sin-ventana","paciente":"Ana","cuando":"mañana 09:00","profesional":"Dra. Vera",
   "texto":"Hola Ana, mañana a las 9","canal":"whatsapp","telefono":"593991234567","ventana":false},
  {"id":"con-ventana","paciente":"Bea","cuando":"mañana 09:30","profesional":"Dra. Vera",
   "canal":"whatsapp","telefono":"593990000001","ventana":true},
  {"id":"telegram","paciente":"Carla","cuando":"mañana 10:00","profesional":"Dr. Mora",
   "canal":"telegram","ventana":false},
  {"id":"a-mano","paciente":"Dora","cuando":"mañana 10:30","profesional":"Dr. Mora"},
  {"id":"a-mano-con-telefono","paciente":"Elsa","cuando":"mañana 11:00","profesional":"Dr. Mora",
   "telefono":"593990000002"},
  {"id":"sin-salida","paciente":"Fabi","cuando":"mañana 11:30","profesional":"Dr. Mora",
   "canal":"whatsapp","ventana":false,"telefono":""},
  {"id":"incierto","paciente":"Gina","cuando":"mañana 12:00","profesional":"Dr. Mora",
   "canal":"whatsapp","ventana":true,"telefono":"593990000003","estadoEnvio":"incierto",
   "errorEnvio":"No sabemos si llegó."},
  {"id":"hecho-a-mano","paciente":"Hugo","cuando":"mañana 12:30","profesional":"Dr. Mora",
   "canal":"whatsapp","telefono":"593990000004","yaAvisado":true,"yaAMano":true},
  {"id":"avisado","paciente":"Iris","cuando":"mañana 13:00","profesional":"Dr. Mora",
   "canal":"web","yaAvisado":true},
  {"id":"enviando","paciente":"Juan","cuando":"mañana 13:30","profesional":"Dr. Mora",
   "canal":"facebook","estadoEnvio":"enviando"}]})";

// The default list: r1 and r2 still to be told and r3 done, so two are missing out of three. Only
// r1 has a phone, and therefore the WhatsApp button; r2 can be sent through its channel alone.
const char* const kUnoDeCadaLado =
    R"({"data":[{"id":"r1","paciente":"Ana","canal":"telegram","telefono":"593991234567",)"
    R"("texto":"Hola Ana"},{"id":"r2","paciente":"Luis","canal":"telegram"},)"
    R"({"id":"r3","paciente":"Eva","yaAvisado":true}]})";

// The provider lives in the fixture and outlasts the tabs, so a test can watch its state, or hang
// a counter on it, without a tab. Tabs go into the window, where their sheets and snack messages
// are looked for.
class RecordatoriosTabTest : public ConUsuario {
protected:
    RecordatoriosTabTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        // The default answer is set before any tab exists. A test that needs another list replaces
        // it before calling cargada().
        e.server.on("GET", kRutaDeAvisos, Respuesta{.body = kUnoDeCadaLado});
        ventana = ventanaConColumna();
    }

    void TearDown() override {
        // Deletes the window first, and the tabs in it, while the provider they listen to is still
        // alive.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Waits for the summary, which shows only once a list with reminders has loaded. A test about
    // a failed load or an empty list has to build its tab itself. A null opener stands for a
    // device that cannot open other programs.
    RecordatoriosTab* cargada(UrlLauncher* conLanzador = nullptr) {
        auto* tab = new RecordatoriosTab(avisos, conLanzador);
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return filaDeAviso(tab, "recordatorios-resumen") != nullptr; }));
        return tab;
    }

    static QWidget* filaDeAviso(QWidget* raiz, const char* clave) { return visibleEn(raiz, clave); }

    static QWidget* fila(QWidget* raiz, const QString& id) {
        // The temporary byte array lives until the end of the whole expression, so the pointer is
        // good for the length of the call but must not be kept.
        return filaDeAviso(raiz, ("recordatorio-" + id).toLatin1().constData());
    }

    static QPushButton* botonDeAviso(QWidget* raiz, const QString& id, const char* clave) {
        // The search stays inside the row because every row gives its buttons the same names. A
        // missing row and a missing button both give null.
        QWidget* f = fila(raiz, id);
        return f ? findByName<QPushButton>(f, QString::fromLatin1(clave)) : nullptr;
    }

    static QString textoDe(const QWidget* dentro, const char* clave) {
        const auto* etiqueta = dentro ? findByName<QLabel>(dentro, QString::fromLatin1(clave))
                                      : nullptr;
        // A label that is not there and one without text both read as an empty string, so an empty
        // expectation means that nothing is said.
        return etiqueta ? etiqueta->text() : QString();
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    std::size_t pedidos(const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, "POST", ruta);
    }

    // The order matters: `avisos` is built on `fuente`, and members are destroyed in reverse, so
    // the window goes first, then the provider, then its source.
    RecordatoriosRemoteDataSource fuente{e.api};
    RecordatoriosProvider avisos{fuente};
    std::unique_ptr<QWidget> ventana;
};

TEST(RecordatoriosTextos, ChannelsSummariesAndTheViewLabel) {
    // A channel that is not in the list, such as "sms", or an empty one falls back to "su canal",
    // so the sentence around it still reads well.
    const std::pair<const char*, const char*> canales[] = {
        {"whatsapp", "WhatsApp"},   {"telegram", "Telegram"}, {"facebook", "Messenger"},
        {"instagram", "Instagram"}, {"web", "el chat de la web"}, {"sms", "su canal"},
        {"", "su canal"}};
    for (const auto& [canal, nombre] : canales) {
        EXPECT_EQ(nombreDelCanal(QString::fromLatin1(canal)), QString::fromUtf8(nombre)) << canal;
    }

    struct Resumen {
        int total, faltan;
        const char* texto;
    };
    // The wording depends on how many are missing: none, exactly one, or several. The total is
    // named in all three.
    const Resumen resumenes[] = {
        {1, 0, "Todos avisados. 1 citas en las próximas 24 horas."},
        {3, 1, "Falta avisar a 1 paciente de los 3 que tienen cita en las próximas 24 horas."},
        {5, 2, "Faltan 2 pacientes por avisar, de los 5 con cita en las próximas 24 horas."},
    };
    for (const Resumen& r : resumenes) {
        EXPECT_EQ(resumenDeRecordatorios(r.total, r.faltan), QString::fromUtf8(r.texto));
    }
    EXPECT_EQ(etiquetaDeAvisar(2), QStringLiteral("Avisar mañana (2)"));
    // With nobody left to tell, the label drops the number instead of showing "(0)".
    EXPECT_EQ(etiquetaDeAvisar(0), QStringLiteral("Avisar mañana"));
}

TEST_F(RecordatoriosTabTest, EachKindOfRowOffersAndExplainsWhatItAllows) {
    e.server.on("GET", kRutaDeAvisos, Respuesta{.body = kCadaClaseDeAviso});
    RecordatoriosTab* tab = cargada();
    // Ten items, of which "hecho-a-mano" and "avisado" are done, leaves eight. The one being sent
    // and the uncertain one still count as missing, since neither is known to have arrived.
    EXPECT_EQ(textoDe(tab, "recordatorios-resumen"),
              QStringLiteral("Faltan 8 pacientes por avisar, de los 10 con cita en las próximas "
                             "24 horas."));

    const QString llamarle =
        QStringLiteral("Esta cita se apuntó a mano y no dejó teléfono. Hay que llamarle.");
    struct Fila {
        const char* id;
        // "" where the row has no such piece.
        QString whatsapp, enviar, porQueNo, hecho;
        // `comprobado` expects the button to confirm that the reminder was checked, `enCurso` the
        // line about a send under way, and `ocupada` a WhatsApp button that cannot be pressed.
        bool comprobado, enCurso, ocupada;
    };
    // A phone gives the WhatsApp button and a usable channel gives the send button. The closed
    // window blocks sending only on WhatsApp: "telegram" has `ventana` false too and can still be
    // sent. An empty phone counts as none, so "sin-salida" has no way left but a call. "incierto"
    // has its window open yet offers no send, so that it is checked first and the patient is not
    // told twice. Rows that are done or being sent offer neither button.
    const Fila filas[] = {
        {"sin-ventana", QStringLiteral("Abrir WhatsApp"), {},
         QStringLiteral("Escribió hace más de 24 horas, así que por la aplicación solo saldría "
                        "con plantilla. Desde tu WhatsApp sí puedes."),
         {}, false, false, false},
        {"con-ventana", QStringLiteral("Abrir WhatsApp"), QStringLiteral("Enviar por WhatsApp"), {},
         {}, false, false, false},
        {"telegram", {}, QStringLiteral("Enviar por Telegram"), {}, {}, false, false, false},
        {"a-mano", {}, {}, llamarle, {}, false, false, false},
        {"a-mano-con-telefono", QStringLiteral("Abrir WhatsApp"), {},
         QStringLiteral("Esta cita se apuntó a mano: no hay conversación por la que escribirle."),
         {}, false, false, false},
        {"sin-salida", {}, {},
         QStringLiteral("No dejó un teléfono válido y por su canal ya no se le puede escribir. "
                        "Hay que llamarle."),
         {}, false, false, false},
        {"incierto", QStringLiteral("Abrir WhatsApp"), {}, {}, {}, true, false, false},
        {"hecho-a-mano", {}, {}, {}, QStringLiteral("Avisado a mano"), false, false, false},
        {"avisado", {}, {}, {}, QStringLiteral("Avisado"), false, false, false},
        {"enviando", {}, {}, {}, {}, false, true, true},
    };
    for (const Fila& f : filas) {
        SCOPED_TRACE(f.id);
        const QString id = QString::fromLatin1(f.id);
        QWidget* row = fila(tab, id);
        ASSERT_NE(row, nullptr);
        QPushButton* whatsapp = botonDeAviso(tab, id, "recordatorio-whatsapp");
        QPushButton* enviar = botonDeAviso(tab, id, "recordatorio-enviar");
        // A missing button is compared as an empty text, which is what the table holds for rows
        // without one.
        EXPECT_EQ(whatsapp ? whatsapp->text() : QString(), f.whatsapp);
        EXPECT_EQ(enviar ? enviar->text() : QString(), f.enviar);
        const QWidget* porQueNo = findByName(row, QStringLiteral("recordatorio-por-que-no"));
        QString explicacion;
        // The explanation may be spread over several labels, so their texts are joined before
        // comparing.
        if (porQueNo) {
            for (const QLabel* l : porQueNo->findChildren<QLabel*>()) {
                explicacion += l->text();
            }
        }
        EXPECT_EQ(explicacion, f.porQueNo);
        const auto* hecho = findByName<PildoraTenida>(row, QStringLiteral("recordatorio-hecho"));
        EXPECT_EQ(hecho ? hecho->etiqueta() : QString(), f.hecho);
        EXPECT_EQ(botonDeAviso(tab, id, "recordatorio-comprobado") != nullptr, f.comprobado);
        EXPECT_EQ(textoDe(row, "recordatorio-enviando"),
                  f.enCurso ? QStringLiteral("Envío en curso. Actualiza en un momento.") : QString());
        if (whatsapp) {
            EXPECT_EQ(whatsapp->isEnabled(), !f.ocupada);
        }
    }
    // The reason for the doubt is the server's own text, shown as it came.
    EXPECT_EQ(textoDe(fila(tab, QStringLiteral("incierto")), "recordatorio-error-envio"),
              QStringLiteral("No sabemos si llegó."));
    // The number arrives as bare digits and the plus sign is added for display.
    EXPECT_EQ(textoDe(fila(tab, QStringLiteral("sin-ventana")), "recordatorio-numero"),
              QStringLiteral("+593991234567"));
    EXPECT_EQ(findByName(fila(tab, QStringLiteral("sin-salida")),
                         QStringLiteral("recordatorio-telefono")),
              nullptr)
        << "un teléfono vacío no tiene línea";
    EXPECT_EQ(textoDe(fila(tab, QStringLiteral("telegram")), "recordatorio-cuando"),
              QStringLiteral("mañana 10:00 · con Dr. Mora"));
}

TEST_F(RecordatoriosTabTest, ASendRunsAloneReadsEnviandoAndTheSwitchCountFollows) {
    // The switch stands outside the window and has no tab behind it; what is tested is only its
    // third segment, which follows the provider.
    SegmentedButton vistas({{QStringLiteral("proximas"), QStringLiteral("Próximas"), {}},
                            {QStringLiteral("pasadas"), QStringLiteral("Pasadas"), {}},
                            {QStringLiteral("avisar"), QStringLiteral("Avisar mañana"), {}}},
                           false);
    seguirLosRecordatorios(vistas.segmento(2), avisos);
    // The list becomes ready before any tab is built, so the count on the switch does not depend
    // on the view having been opened.
    ASSERT_TRUE(waitFor([&] { return avisos.estado() == LoadState::ready; }));
    EXPECT_EQ(vistas.segmento(2)->text(), QStringLiteral("Avisar mañana (2)"));
    RecordatoriosTab* tab = cargada();

    // The 300 ms keep the send under way while the buttons are examined.
    e.server.on("POST", "/api/admin/agenda/recordatorios/r1/enviar",
                Respuesta{.body = R"({"data":{}})", .delay = 300ms});
    botonDeAviso(tab, QStringLiteral("r1"), "recordatorio-enviar")->click();
    ASSERT_TRUE(waitFor([&] { return avisos.haciendo().has_value(); }));
    // r2 is not the one being sent and is blocked all the same: the provider does one thing at a
    // time, and each send button shows it.
    for (const char* id : {"r1", "r2"}) {
        SCOPED_TRACE(id);
        QPushButton* enviar = botonDeAviso(tab, QString::fromLatin1(id), "recordatorio-enviar");
        ASSERT_NE(enviar, nullptr);
        EXPECT_EQ(enviar->text(), QStringLiteral("Enviando…"));
        EXPECT_FALSE(enviar->isEnabled());
    }
    // The way round through WhatsApp is closed too, or the same patient could be told twice while
    // the send is running.
    EXPECT_FALSE(botonDeAviso(tab, QStringLiteral("r1"), "recordatorio-whatsapp")->isEnabled());

    // Replaced while the send is still waiting for its answer, so the reload that follows it finds
    // both done. r1 comes with only `yaAvisado` and r2 with only `yaAMano`: either one is enough
    // to count as told.
    e.server.on("GET", kRutaDeAvisos,
                Respuesta{.body = R"({"data":[{"id":"r1","paciente":"Ana","yaAvisado":true},
                                     {"id":"r2","paciente":"Luis","yaAMano":true}]})"});
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Recordatorio enviado"); }));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    // Read as soon as the message shows, with no further wait: by then the list has been reloaded
    // and the label has lost its number.
    EXPECT_EQ(vistas.segmento(2)->text(), QStringLiteral("Avisar mañana"));
    EXPECT_EQ(textoDe(tab, "recordatorios-resumen"),
              QStringLiteral("Todos avisados. 2 citas en las próximas 24 horas."));
    EXPECT_EQ(pedidos("/api/admin/agenda/recordatorios/r1/enviar"), 1u);
}

TEST_F(RecordatoriosTabTest, OfflineASendIsQueuedAndAFailureStillReloads) {
    RecordatoriosTab* tab = cargada();
    // The refusal's own message is what the snack must show, marked as an error.
    e.server.on("POST", "/api/admin/agenda/recordatorios/r2/enviar",
                Respuesta{.status = 409, .body = R"({"message":"Ya no se puede enviar."})"});
    botonDeAviso(tab, QStringLiteral("r2"), "recordatorio-enviar")->click();
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Ya no se puede enviar."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // One read for the first load and one after the failure: the refusal may mean that the list on
    // screen is out of date.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeAvisos), 2u);

    // From here on the server does not answer, so the next send cannot reach it and has to go to
    // the queue.
    e.server.bajar();
    botonDeAviso(tab, QStringLiteral("r1"), "recordatorio-enviar")->click();
    // Queued, it gives the same message as a send that went through, and not an error.
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Recordatorio enviado"); }));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    // What tells them apart is the row, which reads as a send under way until the queue is
    // emptied.
    ASSERT_TRUE(waitFor([&] {
        return textoDe(fila(tab, QStringLiteral("r1")), "recordatorio-enviando") ==
               QStringLiteral("Envío en curso. Actualiza en un momento.");
    }));
    // Only the send made offline is queued. The one refused with 409 got its answer, so it is not
    // kept to be tried again.
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, QStringLiteral("Recordatorio al paciente"));
}

TEST_F(RecordatoriosTabTest, WhatsAppOpensTheChatAndAsksBeforeMarkingByHand) {
    LanzadorDePrueba lanzador;
    // The opener finds a program for the "whatsapp" scheme, so the app's own link is used and not
    // a page in the browser.
    lanzador.conPrograma = {QStringLiteral("whatsapp")};
    RecordatoriosTab* tab = cargada(&lanzador);
    e.server.on("POST", "/api/admin/agenda/recordatorios/r1/a-mano",
                Respuesta{.body = R"({"data":{}})"});

    struct Caso {
        const char* nombre;
        // Ends the question; none dismisses it.
        const char* boton;
        std::size_t marcas;
    };
    // "yes" has to come last. The requests are counted over the whole test, so both refusals must
    // still find zero marks, and the last turn finds exactly one.
    const Caso casos[] = {{"not yet", "recordatorio-confirmar-no", 0},
                          {"dismissed", nullptr, 0},
                          {"yes", "recordatorio-confirmar-si", 1}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Emptied on each turn, so the comparison below sees only the link opened by this click.
        lanzador.abiertos.clear();
        botonDeAviso(tab, QStringLiteral("r1"), "recordatorio-whatsapp")->click();
        AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "recordatorio-confirmar");
        ASSERT_NE(pregunta, nullptr);
        // The phone goes without a plus sign and the text is percent-encoded: "Hola Ana" becomes
        // "Hola%20Ana". The chat is already open when the question appears, since the app cannot
        // know by itself whether the message was sent.
        EXPECT_EQ(lanzador.abiertos,
                  std::vector<QString>{QStringLiteral(
                      "whatsapp://send?phone=593991234567&text=Hola%20Ana")});
        QStringList textos;
        for (const QLabel* l : pregunta->findChildren<QLabel*>()) {
            textos << l->text();
        }
        EXPECT_TRUE(textos.contains(QStringLiteral("¿Se lo enviaste a Ana?")));
        if (c.boton) {
            requerido<QPushButton>(pregunta, c.boton)->click();
        } else {
            // Closing the sheet without an answer must count as a no: nothing is marked.
            pregunta->reject();
        }
        ASSERT_TRUE(waitFor([&] { return !pregunta->isVisible(); }));
        if (c.marcas) {
            EXPECT_TRUE(waitFor([&] { return snack() == QStringLiteral("Apuntado"); }));
        }
        // Lets pending events run before counting, so that a mark sent by mistake has a chance to
        // show.
        QCoreApplication::processEvents();
        EXPECT_EQ(pedidos("/api/admin/agenda/recordatorios/r1/a-mano"), c.marcas);
    }
}

TEST_F(RecordatoriosTabTest, WhatsAppThatCannotOpenSaysWhyAndSendsNothing) {
    struct Caso {
        const char* nombre;
        bool conLanzador;
        const char* id;
        const char* error;
    };
    // The first two rows fail while opening, and the message gives the number so that it can be
    // used by hand. r2 fails earlier, for lack of a phone, and its message says that instead.
    const Caso casos[] = {
        {"no program and no browser", true, "r1",
         "No se pudo abrir WhatsApp. El número es +593991234567."},
        {"no opener at all", false, "r1", "No se pudo abrir WhatsApp. El número es +593991234567."},
        {"no number", true, "r2", "Esta cita no tiene telefono guardado."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Declared before the tab, which keeps a pointer to it; the tab is deleted at the end of
        // the turn, before the opener goes out of scope.
        LanzadorDePrueba lanzador;
        RecordatoriosTab* tab = cargada(c.conLanzador ? &lanzador : nullptr);
        // Called directly and not through the button, because r2 has no WhatsApp button to click.
        esperar(tab->abrirWhatsApp(QString::fromLatin1(c.id)));
        EXPECT_EQ(snack(), QString::fromUtf8(c.error));
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        // With no chat opened there is nothing to confirm, so the question must not appear.
        EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("recordatorio-confirmar")), nullptr);
        delete tab;
    }
    // Checked once for the three turns together: a chat that could not be opened never leads to a
    // mark.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/agenda/recordatorios/r1/a-mano"),
              0u);
}

TEST_F(RecordatoriosTabTest, ALoadThatFailsOffersToTryAgainAndAnEmptyListSaysSo) {
    e.server.on("GET", kRutaDeAvisos,
                Respuesta{.status = 500, .body = R"({"message":"La agenda no responde."})"});
    // Built here and not with cargada(), which waits for a summary that neither an error nor an
    // empty list shows.
    auto* tab = new RecordatoriosTab(avisos);
    ventana->layout()->addWidget(tab);
    tab->show();
    QWidget* error = esperarVisible(tab, "recordatorios-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(textoDe(error, "empty-state-titulo"), QStringLiteral("No se pudieron cargar"));
    // The title is the tab's own and the message is the one the server sent with its 500.
    EXPECT_EQ(textoDe(error, "empty-state-mensaje"), QStringLiteral("La agenda no responde."));

    // The empty list is ready before the click, so the retry moves straight from the error to the
    // empty state.
    e.server.on("GET", kRutaDeAvisos, Respuesta{.body = R"({"data":[]})"});
    requerido<QPushButton>(error, "empty-state-accion")->click();
    QWidget* vacio = esperarVisible(tab, "recordatorios-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_EQ(textoDe(vacio, "empty-state-titulo"),
              QStringLiteral("No hay citas en las próximas 24 horas"));
}

TEST_F(RecordatoriosTabTest, Screenshots) {
    // The demo data replaces the list set in SetUp, so it must be served before the tab loads.
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    RecordatoriosTab* tab = cargada();
    // Makes sure that the demo's reminders are on screen, since a shot of another list would still
    // be captured without complaint.
    ASSERT_NE(fila(tab, QStringLiteral("rec-1")), nullptr);
    // A wide window and one as narrow as a phone; the rows must neither overlap nor come out blank
    // in either.
    for (const auto& [ancho, alto, nombre] :
         {std::tuple{1280, 1300, "citas-avisar-manana.png"},
          std::tuple{420, 900, "citas-avisar-manana-estrecha.png"}}) {
        SCOPED_TRACE(ancho);
        ventana->resize(ancho, alto);
        // The condition never holds, so the loop runs the full 150 ms and the rows are laid out at
        // the new size before being checked.
        bombearHasta([] { return false; }, 150);
        EXPECT_EQ(filasSolapadas(tab), QStringList());
        EXPECT_EQ(filasVacias(tab), QStringList());
        en_pantalla::capturar(ventana.get(), nombre);
    }
}

}  // namespace
