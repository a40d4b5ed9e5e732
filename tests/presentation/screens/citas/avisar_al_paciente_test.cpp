// The notice to the patient of one appointment against the loopback server and the encrypted
// offline copy: the earlier notices it lists, the check of a short notice, sending online,
// offline and refused; and shots over the demo data.
#include "presentation/screens/citas/avisar_al_paciente.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"

#include "bombear.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The appointment id is "c/1", and its slash is written as %2F so that it stays one segment of the
// path. A client that put the id in unencoded would ask for another path and miss the answers
// registered here.
constexpr const char* kAvisosDeC1 = "/api/admin/agenda/citas/c%2F1/avisos";

// The two entries differ on purpose: the first has an offset of -05:00 and a writer, the second is
// in UTC and has no "quien" at all.
const char* const kDosAvisos =
    R"({"data":[{"texto":"Tráete tus exámenes.","cuando":"2027-01-05T14:05:00-05:00",)"
    R"("quien":"Marta"},{"texto":"Ven en ayunas.","cuando":"2027-01-06T14:00:00Z"}]})";

class AvisarTest : public ConUsuario {
protected:
    // The theme goes on the application before SetUp builds the window, so the widgets are styled
    // from the start.
    AvisarTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1280, 800));
    }

    void TearDown() override {
        // Reverse order of SetUp: the window and any dialog still open in it are destroyed while
        // what the base class set up still exists.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // The dialog for the appointment "c/1" of `paciente`, with its earlier notices read.
    AppSheet* abrir(const char* paciente = "Luis Mora") {
        // A QCoro task starts running at once, up to its first suspension, so the dialog can be
        // looked for right after this. Emplacing replaces the previous task, which is why a test
        // that opens several dialogs waits for cerrado() between them.
        tarea.emplace(avisarAlPaciente(ventana.get(), fuente, QStringLiteral("c/1"),
                                       QString::fromUtf8(paciente)));
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "avisar");
        // ASSERT_NE needs a function that returns void, so the failure is only recorded here and
        // null can be returned. Each caller asserts on the result before using it.
        EXPECT_NE(hoja, nullptr);
        if (hoja) {
            auto* cuerpo = requerido<Avisar>(hoja, "avisar-cuerpo");
            // This waits for the read to end, not for it to succeed: the test that answers 500
            // passes through here too.
            EXPECT_TRUE(waitFor([&] { return !cuerpo->cargando(); }));
        }
        return hoja;
    }

    // Whether the dialog closed and its task ended.
    bool cerrado() {
        // Both conditions are needed. The dialog must be gone from the window's children, or the
        // next search for "avisar" could find the old one, and the task must have finished, or the
        // next emplace would replace it midway.
        return waitFor([&] {
            return ventana->findChild<AppSheet*>(QStringLiteral("avisar")) == nullptr && tarea &&
                   tarea->isReady();
        });
    }

    static QString texto(const QWidget* raiz, const char* clave) {
        const auto* l = findByName<QLabel>(raiz, QString::fromLatin1(clave));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // False for a widget that is hidden, inside a hidden parent, or not there at all. A test that
    // needs to know it was never created has to check findByName for null.
    static bool visible(const QWidget* raiz, const char* clave) {
        const QWidget* w = findByName(raiz, QString::fromLatin1(clave));
        return w && w->isVisible();
    }

    // Counts only the POST requests; the read of the earlier notices uses the same path with GET
    // and does not add to it.
    std::size_t enviados() const { return en_pantalla::pedidasA(e.server, "POST", kAvisosDeC1); }

    // The expected times depend on this zone, which is five hours behind UTC all year.
    const ZonaDelEquipo zona_{"America/Guayaquil"};
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    std::unique_ptr<QWidget> ventana;
    std::optional<QCoro::Task<void>> tarea;
};

TEST_F(AvisarTest, ListsTheEarlierNoticesWithTheirDayTimeAndWhoWroteThem) {
    // The delay keeps the read pending long enough to see the loading state before the list
    // replaces it.
    e.server.on("GET", kAvisosDeC1, Respuesta{.body = kDosAvisos, .delay = 300ms});
    // Opened directly because abrir() waits for the read to end and would miss the bar. The name
    // carries tags to check that they are shown as typed.
    tarea.emplace(avisarAlPaciente(ventana.get(), fuente, QStringLiteral("c/1"),
                                   QStringLiteral("<b>Luis</b> Mora")));
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "avisar");
    ASSERT_NE(hoja, nullptr);
    // The bar while the read runs, then the list.
    EXPECT_TRUE(visible(hoja, "avisar-cargando"));
    EXPECT_FALSE(visible(hoja, "avisar-anteriores"));
    auto* campo = requerido<QPlainTextEdit>(hoja, "avisar-texto");
    EXPECT_TRUE(waitFor([&] { return campo->hasFocus(); }));
    ASSERT_TRUE(waitFor([&] { return visible(hoja, "avisar-anteriores"); }));
    EXPECT_FALSE(visible(hoja, "avisar-cargando"));

    auto* titulo = requerido<QLabel>(hoja, "avisar-titulo");
    EXPECT_EQ(titulo->text(), QStringLiteral("Avisar a <b>Luis</b> Mora"));
    // text() returns the tags whether or not they are interpreted, so the format is checked as
    // well: with the default automatic format the label could render the name in bold.
    EXPECT_EQ(titulo->textFormat(), Qt::PlainText);
    EXPECT_EQ(texto(hoja, "avisar-anteriores-titulo"), QStringLiteral("Ya le escribiste"));
    EXPECT_EQ(texto(hoja, "avisar-anterior-0-texto"), QStringLiteral("Tráete tus exámenes."));
    EXPECT_EQ(texto(hoja, "avisar-anterior-0-cuando"), QStringLiteral("5 ene 14:05 · Marta"));
    // No one named: the day and time alone, in the device's zone.
    EXPECT_EQ(texto(hoja, "avisar-anterior-1-texto"), QStringLiteral("Ven en ayunas."));
    // 14:00 in UTC less five hours is 09:00, and without a writer the separator dot goes too.
    EXPECT_EQ(texto(hoja, "avisar-anterior-1-cuando"), QStringLiteral("6 ene 09:00"));

    requerido<QPushButton>(hoja, "avisar-cancelar")->click();
    EXPECT_TRUE(cerrado());
    EXPECT_EQ(enviados(), 0u);
}

// An empty list and a failed read must look the same: no heading, no error and no snack, with the
// dialog still open.
TEST_F(AvisarTest, WithoutEarlierNoticesNeitherTheHeadingNorTheBarStayOnceLoaded) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
    };
    const Caso casos[] = {
        {"none yet", Respuesta{.body = R"({"data":[]})"}},
        {"the read fails", Respuesta{.status = 500, .body = R"({"message":"Falló."})"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kAvisosDeC1, c.respuesta);
        AppSheet* hoja = abrir();
        ASSERT_NE(hoja, nullptr);
        // The condition never holds, so the event loop runs for the whole limit and anything that
        // appears late has time to show up before the checks.
        bombearHasta([] { return false; }, 50);
        EXPECT_FALSE(visible(hoja, "avisar-cargando"));
        EXPECT_FALSE(visible(hoja, "avisar-anteriores"));
        // The heading is not just hidden; it must not exist.
        EXPECT_EQ(findByName(hoja, QStringLiteral("avisar-anteriores-titulo")), nullptr);
        EXPECT_FALSE(visible(hoja, "avisar-error"));
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString());
        requerido<QPushButton>(hoja, "avisar-cancelar")->click();
        ASSERT_TRUE(cerrado());
    }
}

TEST_F(AvisarTest, ANoticeUnderTwoCharactersIsRefusedAndTypingClearsTheError) {
    e.server.on("GET", kAvisosDeC1, Respuesta{.body = R"({"data":[]})"});
    // This answer would accept a notice, so a short one that got through would be counted by
    // enviados() rather than fail unnoticed.
    e.server.on("POST", kAvisosDeC1, Respuesta{.body = R"({"data":{"id":"a1"}})"});
    AppSheet* hoja = abrir();
    ASSERT_NE(hoja, nullptr);
    auto* campo = requerido<QPlainTextEdit>(hoja, "avisar-texto");
    auto* enviar = requerido<QPushButton>(hoja, "avisar-enviar");

    // The last case has five characters but only one after trimming, so it is refused as well.
    for (const char* corto : {"", "a", "  a \n"}) {
        SCOPED_TRACE(corto);
        campo->setPlainText(QString::fromLatin1(corto));
        QTest::mouseClick(enviar, Qt::LeftButton);
        EXPECT_TRUE(visible(hoja, "avisar-error"));
        EXPECT_EQ(texto(hoja, "avisar-error"), QStringLiteral("Escribe el aviso."));
    }
    // A request sent by mistake needs time to reach the server; counting right after the click
    // could give zero too early.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(enviados(), 0u);

    // The first key clears it; two characters after trimming go.
    QTest::keyClick(campo, Qt::Key_B);
    EXPECT_FALSE(visible(hoja, "avisar-error"));
    // The counter takes the text as typed, two spaces on each side included, hence 6, while the
    // body sent below carries only the trimmed "ab".
    campo->setPlainText(QStringLiteral("  ab  "));
    EXPECT_EQ(texto(hoja, "avisar-contador"), QStringLiteral("6/600"));
    QTest::mouseClick(enviar, Qt::LeftButton);
    ASSERT_TRUE(cerrado());
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Aviso enviado."));
    const std::optional<Peticion> post = ultima("POST", kAvisosDeC1);
    ASSERT_TRUE(post);
    // Both sides are parsed, so spacing in the body does not matter.
    EXPECT_EQ(Json::parse(post->body), Json::parse(R"({"texto":"ab"})"));
    EXPECT_TRUE(cola().empty());
}

TEST_F(AvisarTest, OfflineTheNoticeIsQueuedAndTheDialogClosesSayingSo) {
    e.server.on("GET", kAvisosDeC1, Respuesta{.body = R"({"data":[]})"});
    AppSheet* hoja = abrir();
    ASSERT_NE(hoja, nullptr);
    // The server goes down only after the dialog has read its notices, so the sending is the only
    // step that meets the lost connection.
    e.server.bajar();
    QTest::keyClicks(requerido<QPlainTextEdit>(hoja, "avisar-texto"),
                     QStringLiteral("Llega 10 minutos antes."));
    requerido<QPushButton>(hoja, "avisar-enviar")->click();
    ASSERT_TRUE(cerrado());
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("Sin conexión: el aviso se envía al volver la conexión."));
    const std::vector<OperacionGuardada> pendientes = cola();
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0].metodo, QStringLiteral("POST"));
    // The queued path keeps the %2F, so it still points at the same appointment when it is sent
    // later.
    EXPECT_EQ(pendientes[0].ruta, QString::fromLatin1(kAvisosDeC1));
    EXPECT_EQ(pendientes[0].descripcion, QStringLiteral("Aviso al paciente de una cita"));
    EXPECT_EQ(cuerpoEncolado(pendientes[0]), Json::parse(R"({"texto":"Llega 10 minutos antes."})"));
}

TEST_F(AvisarTest, ARefusedNoticeKeepsTheDialogAndTheTextWithTheServersMessage) {
    e.server.on("GET", kAvisosDeC1, Respuesta{.body = R"({"data":[]})"});
    // The delay holds the request in flight while the texts and disabled buttons are checked
    // below.
    e.server.on("POST", kAvisosDeC1,
                Respuesta{.status = 422,
                          .body = R"({"message":"El paciente ya no tiene chat abierto."})",
                          .delay = 400ms});
    AppSheet* hoja = abrir();
    ASSERT_NE(hoja, nullptr);
    auto* campo = requerido<QPlainTextEdit>(hoja, "avisar-texto");
    auto* cancelar = requerido<QPushButton>(hoja, "avisar-cancelar");
    auto* enviar = requerido<QPushButton>(hoja, "avisar-enviar");
    QTest::keyClicks(campo, QStringLiteral("Te esperamos."));
    enviar->click();
    // While it goes.
    EXPECT_EQ(enviar->text(), QStringLiteral("Enviando…"));
    EXPECT_FALSE(enviar->isEnabled());
    EXPECT_FALSE(cancelar->isEnabled());
    // click() does nothing on a disabled button, so this second press must not send again; the
    // count of one further down confirms it.
    enviar->click();

    ASSERT_TRUE(waitFor([&] { return visible(hoja, "avisar-error"); }));
    EXPECT_EQ(texto(hoja, "avisar-error"), QStringLiteral("El paciente ya no tiene chat abierto."));
    EXPECT_EQ(campo->toPlainText(), QStringLiteral("Te esperamos."));
    EXPECT_EQ(enviar->text(), QStringLiteral("Enviar"));
    EXPECT_TRUE(enviar->isEnabled());
    EXPECT_TRUE(cancelar->isEnabled());
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_EQ(enviados(), 1u);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString());
    // A refusal is an answer from the server, not a lost connection, so the notice must not be
    // left waiting in the queue.
    EXPECT_TRUE(cola().empty());
    cancelar->click();
    EXPECT_TRUE(cerrado());
}

TEST_F(AvisarTest, Screenshots) {
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    struct Caso {
        QSize tamano;
        // Whether the dialog is expected as a bottom sheet: not at 1280 wide, but yes at 390.
        bool inferior;
        const char* captura;
    };
    const Caso casos[] = {
        {QSize(1280, 800), false, "avisar-paciente.png"},
        {QSize(390, 760), true, "avisar-paciente-estrecha.png"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.captura);
        // The window takes its size before the dialog opens, so the dialog is laid out for that
        // width from the beginning.
        ventana->resize(c.tamano);
        tarea.emplace(avisarAlPaciente(ventana.get(), fuente, QStringLiteral("cita-201"),
                                       QStringLiteral("Rosa Quispe")));
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "avisar");
        ASSERT_NE(hoja, nullptr);
        EXPECT_EQ(hoja->isBottomSheet(), c.inferior);
        // Numbering starts at 0, so this waits for the second earlier notice; the demo data must
        // hold at least two for this appointment.
        ASSERT_TRUE(waitFor([&] { return visible(hoja, "avisar-anterior-1"); }));
        requerido<QPlainTextEdit>(hoja, "avisar-texto")
            ->setPlainText(QStringLiteral(
                "Tráete tus exámenes anteriores y la lista de medicinas que tomas."));
        bombearHasta([] { return false; }, 150);
        // The window has room for it all: the body does not scroll.
        auto* desplazable = hoja->findChild<QScrollArea*>();
        ASSERT_NE(desplazable, nullptr);
        EXPECT_EQ(desplazable->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(filasSolapadas(hoja), QStringList());
        EXPECT_EQ(filasVacias(hoja), QStringList());
        // In Qt right() is x + width - 1, so a dialog touching the edge of a 1280 window gives
        // 1279. The same holds for bottom() and the height.
        EXPECT_LE(hoja->geometry().right(), ventana->width());
        EXPECT_LE(hoja->geometry().bottom(), ventana->height());
        en_pantalla::capturar(ventana.get(), c.captura);
        requerido<QPushButton>(hoja, "avisar-cancelar")->click();
        // An assertion, because the next size must not start with this dialog still in the window.
        ASSERT_TRUE(cerrado());
    }
}

}  // namespace
