// The ICD-10 diagnoses: the rules of the list and of a code typed by hand as plain functions;
// the search dialog with a scripted search whose answers the test hands out (in any order, or
// as failures) on a ManualClock; the list view's rows, toggles, removal and additions; and one
// search against the loopback server through the clinical source.
#include "presentation/screens/historia/diagnosticos_cie.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"

#include "con_historia.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "manual_clock.h"
#include "widgets.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace prueba_diagnosticos_cie {

using namespace std::chrono_literals;
using en_pantalla::hojaEn;

// The type defaults to "PRE", so the calls that name one are those where it matters, such as "DEF"
// or the empty type of a read-only row.
HcDiagnostico dx(const char* codigo, const char* descripcion, const char* tipo = "PRE") {
    return HcDiagnostico{.codigo = QString::fromUtf8(codigo),
                         .descripcion = QString::fromUtf8(descripcion),
                         .tipo = QString::fromUtf8(tipo)};
}

// One table drives the two validators and the builder together, so their rules cannot drift apart:
// the builder gives a diagnosis exactly in the rows where neither field has a message.
TEST(DiagnosticosCieReglas, ACodeTypedByHandIsNormalisedPresumptiveAndRefusedWhenMalformed) {
    // Null means absence in the last three fields. A row can carry both messages, as "J3" with an
    // empty description does, because each field is judged on its own.
    struct Caso {
        const char* codigo;
        const char* descripcion;
        const char* esperado;  // null: refused
        const char* errorCodigo;
        const char* errorDescripcion;
    };
    const char* kForma = "Letra, dos cifras y, si hay, el detalle: J03.9, A09.";
    // Accepted codes are put in capitals, lose their blanks and gain the point after the third
    // character: "j039" becomes "J03.9" and "j 03.91" becomes "J03.91". A detail of just "X" is
    // dropped, so "J03.X" gives "J03". One digit ("J3") or three characters of detail ("J03.912")
    // are refused.
    const Caso casos[] = {
        {"j039", " Amigdalitis aguda ", "J03.9", nullptr, nullptr},
        {"a09", "Diarrea", "A09", nullptr, nullptr},
        {"J03.X", "Amigdalitis", "J03", nullptr, nullptr},
        {"j 03.91", "Amigdalitis recurrente", "J03.91", nullptr, nullptr},
        {" J03.9 ", "Amigdalitis", "J03.9", nullptr, nullptr},
        {"J3", "Amigdalitis", nullptr, kForma, nullptr},
        {"J03.912", "Amigdalitis", nullptr, kForma, nullptr},
        {"", "Amigdalitis", nullptr, kForma, nullptr},
        {"dolor", "Amigdalitis", nullptr, kForma, nullptr},
        {"J03.9", "   ", nullptr, nullptr, "Escribe la descripción."},
        {"J3", "", nullptr, kForma, "Escribe la descripción."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.codigo) + " / " + c.descripcion);
        const QString codigo = QString::fromUtf8(c.codigo);
        const QString descripcion = QString::fromUtf8(c.descripcion);
        EXPECT_EQ(errorDeCodigoCie(codigo),
                  c.errorCodigo ? std::optional(QString::fromUtf8(c.errorCodigo)) : std::nullopt);
        EXPECT_EQ(errorDeDescripcionCie(descripcion),
                  c.errorDescripcion ? std::optional(QString::fromUtf8(c.errorDescripcion))
                                     : std::nullopt);
        const std::optional<HcDiagnostico> escrito = diagnosticoEscrito(codigo, descripcion);
        // A refused entry gives no diagnosis at all, not a partly filled one, and there is nothing
        // further to compare.
        if (!c.esperado) {
            EXPECT_EQ(escrito, std::nullopt);
            continue;
        }
        ASSERT_TRUE(escrito.has_value());
        // Whatever is typed by hand comes out as "PRE", and the description is stored without its
        // outer blanks: " Amigdalitis aguda " loses both.
        EXPECT_EQ(*escrito, (HcDiagnostico{.codigo = QString::fromUtf8(c.esperado),
                                           .descripcion = descripcion.trimmed(),
                                           .tipo = u"PRE"_qs}));
    }
}

TEST(DiagnosticosCieReglas, TheSearchGivesTheCodeFieldOnlyWhatReadsAsACode) {
    // A looser rule than the one for accepting a code, since the text may be half typed: "A0"
    // passes here although it lacks a digit. A letter alone, a digit first or two letters give an
    // empty string, which leaves the code field blank.
    const std::pair<const char*, const char*> casos[] = {
        {"j03", "J03"}, {"  j03.9 ", "J03.9"},
        {"A0", "A0"},   {"dolor de garganta", ""},
        {"3j", ""},     {"j", ""},
        {"", ""},       {"jj03", ""},
    };
    for (const auto& [buscado, codigo] : casos) {
        SCOPED_TRACE(buscado);
        EXPECT_EQ(codigoDesdeLaBusqueda(QString::fromUtf8(buscado)), QString::fromUtf8(codigo));
    }
    // Blanks alone count as nothing typed, so the line invites a search and does not report a
    // failed one.
    EXPECT_EQ(avisoSinResultadosCie(u"  "_qs),
              u"Escribe para buscar entre los diagnósticos frecuentes."_qs);
    EXPECT_EQ(avisoSinResultadosCie(u"far"_qs),
              u"No está entre los frecuentes. Escríbelo a mano."_qs);
    EXPECT_EQ(etiquetaDeTipoCie(u"PRE"_qs), u"Presuntivo"_qs);
    EXPECT_EQ(etiquetaDeTipoCie(u"DEF"_qs), u"Definitivo"_qs);
    // Types are matched exactly, capitals included; an unknown one gets an empty label, and the
    // list view then shows no type for it.
    EXPECT_EQ(etiquetaDeTipoCie(u"pre"_qs), QString());
}

// The three functions return new lists and leave their input alone, which is what lets the view
// hand a change to its owner without altering what it shows.
TEST(DiagnosticosCieReglas, AListedCodeIsNotAddedAgainAndEveryChangeIsAWholeNewList) {
    const std::vector<HcDiagnostico> lista = {dx("J03.9", "Amigdalitis aguda"),
                                              dx("R50.9", "Fiebre", "DEF")};
    // The code alone decides a repeat: another description and another type do not make it a new
    // diagnosis. The comparison is of the whole code, so "J03.90" below is added beside "J03.9",
    // at the end of the list.
    EXPECT_EQ(conDiagnosticoAnadido(lista, dx("J03.9", "Otra descripción", "DEF")), std::nullopt);
    const std::optional<std::vector<HcDiagnostico>> con90 =
        conDiagnosticoAnadido(lista, dx("J03.90", "Amigdalitis"));
    ASSERT_TRUE(con90.has_value());
    EXPECT_EQ(*con90,
              (std::vector<HcDiagnostico>{lista[0], lista[1], dx("J03.90", "Amigdalitis")}));
    EXPECT_EQ(conDiagnosticoAnadido({}, lista[1]), std::optional(std::vector{lista[1]}));

    // Rows count from 0. Only the type of that row changes; its code, its description and the
    // other rows stay as they were.
    EXPECT_EQ(conTipoEnFila(lista, 0, u"DEF"_qs),
              (std::vector<HcDiagnostico>{dx("J03.9", "Amigdalitis aguda", "DEF"), lista[1]}));
    EXPECT_EQ(sinFilaDeDiagnostico(lista, 0), std::vector<HcDiagnostico>{lista[1]});
    EXPECT_EQ(sinFilaDeDiagnostico(lista, 1), std::vector<HcDiagnostico>{lista[0]});
}

TEST(DiagnosticosCieReglas, TheDialogIsTheWindowLess260WithinLimits) {
    // The cap is 420 and the floor 180. 679 gives 679 - 260 = 419, just under the cap, and 440
    // gives exactly 180; 300 would give 40 and is raised to 180, as is a window of height 0.
    const std::pair<int, int> casos[] = {{900, 420}, {680, 420}, {679, 419}, {600, 340},
                                         {440, 180}, {300, 180}, {0, 180}};
    for (const auto& [ventana, alto] : casos) {
        SCOPED_TRACE(ventana);
        EXPECT_EQ(altoDelBuscadorCie(ventana), alto);
    }
    // The second argument is taken off as well: 900 - 300 - 260 = 340.
    EXPECT_EQ(altoDelBuscadorCie(900, 300), 340) << "an on-screen keyboard takes its height";
}

// One call of the scripted search: what was asked, and the answer the test gives it later.
struct PedidoCie {
    QString texto;
    // Filled in just before the promise finishes and read once the waiting coroutine resumes.
    std::vector<HcDiagnostico> respuesta;
    // When set, the search ends in a network ApiException and respuesta is never read.
    bool falla = false;
    // Carries no value: it only marks the moment at which the answer may be read.
    QPromise<void> promesa;
};

// The shared pointer is taken by value, so the coroutine's frame keeps the request alive while it
// is suspended, however long the test takes to answer and whatever becomes of the other holders.
QCoro::Task<std::vector<HcDiagnostico>> respuestaGuionada(std::shared_ptr<PedidoCie> pedido) {
    QFuture<void> listo = pedido->promesa.future();
    co_await listo;
    // Looked at only after the wait, because the test decides between an answer and a failure long
    // after the search began. The exception leaves through the task and reaches whoever awaits it,
    // as one from a real source would.
    if (pedido->falla) {
        throw ApiException(u"Sin conexión"_qs, std::nullopt, ApiErrorType::network);
    }
    co_return std::vector<HcDiagnostico>(pedido->respuesta);
}

// A search that answers only when the test says so, so answers can come late or out of order.
class BusquedaGuionada {
public:
    // The function holds a pointer to this object, so the script must outlive every dialog and
    // view it is given to. The fixture declares it before the window for that reason.
    BusquedaCie10 funcion() {
        return [this](QString texto) {
            return pedir(std::move(texto));
        };
    }

    // Counts the searches begun, answered or not. The tests watch this number to tell whether a
    // key or a wait caused a new one.
    std::size_t cuantos() const { return pedidos_.size(); }
    const QString& texto(std::size_t i) const { return pedidos_.at(i)->texto; }

    // The answer is stored before the promise finishes, since finishing is what lets the coroutine
    // go on and read it. Index i is the order in which the searches were asked, starting at 0, and
    // at() throws for one that was never made.
    void responder(std::size_t i, std::vector<HcDiagnostico> respuesta) {
        pedidos_.at(i)->respuesta = std::move(respuesta);
        pedidos_.at(i)->promesa.finish();
    }
    // The mark goes first for the same reason as the answer does above: the coroutine reads it as
    // soon as it resumes.
    void fallar(std::size_t i) {
        pedidos_.at(i)->falla = true;
        pedidos_.at(i)->promesa.finish();
    }

private:
    // Not a coroutine itself: it records the request during the call and then returns the task, so
    // cuantos() is already right when the clock's advance returns.
    QCoro::Task<std::vector<HcDiagnostico>> pedir(QString texto) {
        auto pedido = std::make_shared<PedidoCie>();
        pedido->texto = std::move(texto);
        // A QPromise has to be started before it can be finished; doing it here leaves responder
        // and fallar with a single step.
        pedido->promesa.start();
        pedidos_.push_back(pedido);
        return respuestaGuionada(pedido);
    }

    // Requests stay here after being answered, so indices never shift and a test can still read
    // the text of an earlier search.
    std::vector<std::shared_ptr<PedidoCie>> pedidos_;
};

// The first carries "DEF" on purpose: a dialog that rebuilt the chosen diagnosis with the default
// type would fail the comparison with kFaringitis[0].
const std::vector<HcDiagnostico> kFaringitis = {
    dx("J02.9", "Faringitis aguda, no especificada", "DEF"),
    dx("J03.9", "Amigdalitis aguda, no especificada"),
    dx("J31.2", "Faringitis crónica"),
};

// Holds the three things a dialog needs: the clock, the scripted search and the window. Time
// passes for the search delay only when a test advances the clock, so the tests can check the very
// millisecond at which a search begins.
class DiagnosticosCieTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = ventanaConColumna(QSize(1280, 900));
    }

    // The window goes first, while the clock and the script its dialogs refer to still exist.
    void TearDown() override {
        ventana.reset();
        // Lets the sheets and their pieces go before the next case.
        QTest::qWait(0);
    }

    // Returns the task without waiting for it. A QCoro task runs at once up to its first
    // suspension, so the test can work the dialog and collect the result at the end.
    QCoro::Task<std::optional<HcDiagnostico>> abrir() {
        return buscarDiagnostico(ventana.get(), guion.funcion(), reloj);
    }

    AppSheet* hoja() { return hojaEn(ventana.get(), "cie"); }

    // One key at a time, as the doctor types, `entre` apart on the clock.
    void teclear(QWidget* raiz, const char* clave, const char* texto,
                 std::chrono::milliseconds entre = 0ms) {
        auto* campo = requerido<QLineEdit>(raiz, clave);
        ASSERT_NE(campo, nullptr);
        // Goes byte by byte, so it suits plain ASCII text; words with accents are put in with
        // insert or not typed at all.
        for (const char* c = texto; *c; ++c) {
            QTest::keyClick(campo, *c);
            // The clock also moves after the last key, and a test that counts the delay has to
            // include that step.
            reloj.advance(entre);
        }
    }

    // Empties the field the way the doctor does.
    void borrar(QWidget* raiz, const char* clave) {
        auto* campo = requerido<QLineEdit>(raiz, clave);
        ASSERT_NE(campo, nullptr);
        // Selecting everything first makes it a single change of text, from full to empty, with no
        // shorter texts in between that could each restart the delay.
        campo->selectAll();
        QTest::keyClick(campo, Qt::Key_Backspace);
    }

    // Looks among the visible widgets, so pressing a button of the mode that is not showing fails
    // here with its name.
    void pulsar(QWidget* raiz, const char* clave) {
        auto* boton = visibleEn<QAbstractButton>(raiz, clave);
        ASSERT_NE(boton, nullptr) << clave;
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // The codes of the result rows that show, in order.
    QStringList resultados(QWidget* raiz) {
        QStringList codigos;
        auto* zona = visibleEn<QWidget>(raiz, "cie-resultados");
        // A hidden results area counts as no results, which is how an emptied search is expected
        // to look.
        if (!zona) {
            return codigos;
        }
        for (const QPushButton* b : zona->findChildren<QPushButton*>()) {
            // Result buttons are named "cie-" plus their code, so dropping four characters from
            // "cie-J02.9" leaves "J02.9".
            if (b->objectName().startsWith(u"cie-")) {
                codigos << b->objectName().mid(4);
            }
        }
        return codigos;
    }

    // Empty when the line is hidden, so one comparison checks both that it shows and what it says.
    QString aviso(QWidget* raiz) {
        auto* linea = visibleEn<QLabel>(raiz, "cie-vacio");
        return linea ? linea->text() : QString();
    }

    bool buscando(QWidget* raiz) {
        auto* giro = requerido<QProgressBar>(raiz, "cie-buscando");
        return giro && giro->isVisible();
    }

    // The message under a field of the manual mode; empty while it is hidden.
    QString errorDe(QWidget* raiz, const char* clave) {
        // The message's name is the field's plus "-error", as in "cie-codigo-error". The label is
        // always expected to exist; being hidden is what means no complaint.
        auto* linea = requerido<QLabel>(raiz, (std::string(clave) + "-error").c_str());
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    // A fixed start keeps the tests independent of the day they run. Members are destroyed in
    // reverse order, so declaring the window last lets it go before the clock and the script.
    ManualClock reloj{QDateTime(QDate(2026, 3, 7), QTime(14, 5), Qt::UTC)};
    BusquedaGuionada guion;
    std::unique_ptr<QWidget> ventana;
};

// The requests are numbered through the whole test: 0 is overtaken, 1 answers, 2 fails, 3 is
// abandoned by emptying the field and 4 gives the result that is tapped. The order matters,
// because each step starts from what the one before left on screen.
TEST_F(DiagnosticosCieTest, QuickTypingSearchesOnceAndOnlyTheNewestAnswerCounts) {
    auto tarea = abrir();
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    auto* buscar = requerido<QLineEdit>(h, "cie-buscar");
    EXPECT_TRUE(buscar->hasFocus());
    EXPECT_EQ(buscar->placeholderText(), u"dolor de garganta, J03…"_qs);
    EXPECT_EQ(aviso(h), u"Escribe para buscar entre los diagnósticos frecuentes."_qs);
    EXPECT_FALSE(buscando(h));
    EXPECT_EQ(requerido<QPushButton>(h, "cie-a-mano")->text(), u"Escribirlo a mano"_qs);
    EXPECT_FALSE(requerido<QPushButton>(h, "cie-aceptar")->isVisible()) << "manual mode only";
    reloj.advance(5s);
    EXPECT_EQ(guion.cuantos(), 0u) << "nothing is asked before the doctor types";

    // Three letters 100 ms apart: one search, 300 ms after the last.
    teclear(h, "cie-buscar", "far", 100ms);
    // teclear already moved the clock 100 ms past the last letter, so 199 more makes 299, one
    // short of the delay, and the next millisecond starts the search.
    reloj.advance(199ms);
    EXPECT_EQ(guion.cuantos(), 0u);
    reloj.advance(1ms);
    ASSERT_EQ(guion.cuantos(), 1u);
    EXPECT_EQ(guion.texto(0), u"far"_qs);
    EXPECT_TRUE(buscando(h));
    EXPECT_EQ(aviso(h), u"No está entre los frecuentes. Escríbelo a mano."_qs)
        << "the empty list already speaks of the typed text";

    // A newer search overtakes it; the older answer, arriving last, is dropped.
    teclear(h, "cie-buscar", "in ");
    reloj.advance(300ms);
    ASSERT_EQ(guion.cuantos(), 2u);
    EXPECT_EQ(guion.texto(1), u"farin"_qs) << "trimmed";
    guion.responder(1, kFaringitis);
    ASSERT_TRUE(waitFor([&] { return resultados(h).size() == 3; }));
    EXPECT_EQ(resultados(h), (QStringList{u"J02.9"_qs, u"J03.9"_qs, u"J31.2"_qs}));
    EXPECT_FALSE(buscando(h));
    guion.responder(0, {dx("A09", "Diarrea")});
    // Nothing visible is expected to happen, so there is no condition to wait for. The pause gives
    // the late answer time to travel through the event loop, and without it the check could pass
    // before the answer arrived.
    QTest::qWait(50);
    EXPECT_EQ(resultados(h), (QStringList{u"J02.9"_qs, u"J03.9"_qs, u"J31.2"_qs}));
    en_pantalla::capturar(ventana.get(), "cie-buscar.png");

    // A failed search leaves the last results and stops the progress, without a word.
    teclear(h, "cie-buscar", "g");
    reloj.advance(300ms);
    ASSERT_EQ(guion.cuantos(), 3u);
    EXPECT_TRUE(buscando(h));
    guion.fallar(2);
    ASSERT_TRUE(waitFor([&] { return !buscando(h); }));
    // An error must not empty the list: the three rows from search 1 are still there to be chosen.
    EXPECT_EQ(resultados(h).size(), 3);

    // Emptied: no results, the first line again, nothing asked; an answer to an earlier text
    // that comes afterwards is ignored.
    teclear(h, "cie-buscar", "x");
    reloj.advance(300ms);
    ASSERT_EQ(guion.cuantos(), 4u);
    // Search 3 is still waiting when the field is emptied. The progress has to stop now and not
    // when that answer arrives.
    borrar(h, "cie-buscar");
    reloj.advance(300ms);
    EXPECT_EQ(guion.cuantos(), 4u);
    EXPECT_EQ(resultados(h), QStringList());
    EXPECT_FALSE(buscando(h));
    EXPECT_EQ(aviso(h), u"Escribe para buscar entre los diagnósticos frecuentes."_qs);
    guion.responder(3, kFaringitis);
    QTest::qWait(50);
    EXPECT_EQ(resultados(h), QStringList());

    // A tapped result comes back as the server gave it, its type included.
    teclear(h, "cie-buscar", "far");
    reloj.advance(300ms);
    ASSERT_EQ(guion.cuantos(), 5u);
    guion.responder(4, kFaringitis);
    ASSERT_TRUE(waitFor([&] { return resultados(h).size() == 3; }));
    pulsar(h, "cie-J02.9");
    // Comparing with the whole first element checks code, description and the "DEF" type together.
    EXPECT_EQ(esperar(tarea, 5000), std::optional(kFaringitis[0]));
}

// Two things are outstanding when the dialog closes: search 0, asked and unanswered, and the delay
// begun by the last letter. Neither may act afterwards.
TEST_F(DiagnosticosCieTest, ClosingStopsThePendingSearchAndDropsALateAnswer) {
    auto tarea = abrir();
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    teclear(h, "cie-buscar", "fa");
    reloj.advance(300ms);
    ASSERT_EQ(guion.cuantos(), 1u);
    // The clock does not move after this key, so its search is still only scheduled when Cancel is
    // pressed.
    teclear(h, "cie-buscar", "r");
    pulsar(h, "cie-cancelar");
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
    // Well beyond the 300 ms delay, so a timer that had outlived the dialog would have asked by
    // now.
    reloj.advance(1s);
    EXPECT_EQ(guion.cuantos(), 1u) << "the timer went with the dialog";
    QTest::qWait(0);
    // Resumes a search whose dialog has already gone, after the wait above let it be deleted. The
    // answer must find nobody to show it to, and no sheet may come back.
    guion.responder(0, kFaringitis);
    QTest::qWait(50);
    EXPECT_EQ(ventana->findChild<AppSheet*>(u"cie"_qs), nullptr);
}

// The same button goes back and forth between the two modes, its text telling which one it leads
// to. Each case goes manual, back to the search and manual again, as far as it needs.
TEST_F(DiagnosticosCieTest, TheManualModeTakesACodeFromTheSearchButNeverOverwritesOne) {
    struct Caso {
        const char* nombre;
        const char* yaEscrito;  // typed in the manual mode first
        const char* buscado;
        const char* codigo;
    };
    const Caso casos[] = {
        {"a code searched", "", "j03", "J03"},
        {"words searched", "", "dolor de garganta", ""},
        {"a code already typed", "a09", "j03", "a09"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrir();
        AppSheet* h = hoja();
        ASSERT_NE(h, nullptr);
        // Visiting the manual mode before anything is searched leaves "a09" in the field, exactly
        // as typed. The later search for "j03" must then not replace it; only an empty field is
        // filled.
        if (*c.yaEscrito) {
            pulsar(h, "cie-a-mano");
            teclear(h, "cie-codigo", c.yaEscrito);
            pulsar(h, "cie-a-mano");
        }
        teclear(h, "cie-buscar", c.buscado);
        reloj.advance(300ms);
        // The script is shared by the three cases, so the count keeps growing and the newest
        // request is always the last index.
        const std::size_t pedidos = guion.cuantos();
        // Answered with no results, the usual reason to turn to the manual mode, and so that no
        // search is left waiting when the dialog closes.
        guion.responder(pedidos - 1, {});
        pulsar(h, "cie-a-mano");
        auto* codigo = visibleEn<QLineEdit>(h, "cie-codigo");
        ASSERT_NE(codigo, nullptr);
        EXPECT_EQ(codigo->text(), QString::fromUtf8(c.codigo));
        EXPECT_TRUE(codigo->hasFocus());
        EXPECT_EQ(codigo->placeholderText(), u"J03.9"_qs);
        EXPECT_EQ(requerido<QLineEdit>(h, "cie-descripcion")->text(), QString())
            << "the description is never filled";
        EXPECT_EQ(requerido<QPushButton>(h, "cie-a-mano")->text(), u"Buscar"_qs);
        EXPECT_TRUE(requerido<QPushButton>(h, "cie-aceptar")->isVisible());

        // Back to the search: its text kept, no search started.
        pulsar(h, "cie-a-mano");
        // Longer than the delay: showing the old text again must not be taken for typing and ask a
        // second time.
        reloj.advance(1s);
        EXPECT_EQ(guion.cuantos(), pedidos);
        EXPECT_EQ(visibleEn<QLineEdit>(h, "cie-buscar")->text(), QString::fromUtf8(c.buscado));
        EXPECT_FALSE(requerido<QPushButton>(h, "cie-aceptar")->isVisible());
        pulsar(h, "cie-cancelar");
        EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
        QTest::qWait(0);
    }
}

// First the good entries, each in a dialog of its own because accepting closes it; then one dialog
// that is refused, corrected and accepted.
TEST_F(DiagnosticosCieTest, AManualEntryIsAcceptedNormalisedOrRefusedWithItsMessages) {
    const char* kForma = "Letra, dos cifras y, si hay, el detalle: J03.9, A09.";
    const std::pair<const char*, const char*> buenos[] = {
        {"j039", "J03.9"}, {"a09", "A09"}, {"J03.X", "J03"}, {"j 03.91", "J03.91"}};
    for (const auto& [escrito, codigo] : buenos) {
        SCOPED_TRACE(escrito);
        auto tarea = abrir();
        AppSheet* h = hoja();
        ASSERT_NE(h, nullptr);
        pulsar(h, "cie-a-mano");
        teclear(h, "cie-codigo", escrito);
        // insert puts the text in at once, its outer blanks included, so the result also shows
        // that the description is trimmed.
        requerido<QLineEdit>(h, "cie-descripcion")->insert(u"  Amigdalitis aguda "_qs);
        pulsar(h, "cie-aceptar");
        EXPECT_EQ(esperar(tarea, 5000),
                  std::optional(HcDiagnostico{.codigo = QString::fromUtf8(codigo),
                                              .descripcion = u"Amigdalitis aguda"_qs,
                                              .tipo = u"PRE"_qs}));
        QTest::qWait(0);
    }

    auto tarea = abrir();
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    pulsar(h, "cie-a-mano");
    teclear(h, "cie-codigo", "J3");
    EXPECT_EQ(errorDe(h, "cie-codigo"), QString()) << "no message before the first try";
    EXPECT_EQ(errorDe(h, "cie-descripcion"), QString());
    pulsar(h, "cie-aceptar");
    // A moment for the task to end if the dialog had wrongly accepted; only then does isReady mean
    // that it stayed open.
    QTest::qWait(20);
    EXPECT_FALSE(tarea.isReady());
    EXPECT_EQ(errorDe(h, "cie-codigo"), QString::fromUtf8(kForma));
    EXPECT_EQ(errorDe(h, "cie-descripcion"), u"Escribe la descripción."_qs);
    en_pantalla::capturar(ventana.get(), "cie-a-mano.png");

    // The messages follow the text; Enter presses "Añadir".
    teclear(h, "cie-codigo", "0");
    EXPECT_EQ(errorDe(h, "cie-codigo"), QString());
    requerido<QLineEdit>(h, "cie-descripcion")->insert(u"Amigdalitis"_qs);
    EXPECT_EQ(errorDe(h, "cie-descripcion"), QString());
    // Enter works from the description field as the accept button does, and the result has the
    // code without a point because no detail was typed.
    QTest::keyClick(requerido<QLineEdit>(h, "cie-descripcion"), Qt::Key_Return);
    EXPECT_EQ(esperar(tarea, 5000), std::optional(dx("J30", "Amigdalitis")));
}

TEST_F(DiagnosticosCieTest, WithoutAKeyboardTheContentFollowsTheWindowsHeight) {
    auto tarea = abrir();
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    auto* contenido = requerido<QWidget>(h, "cie-contenido");
    // The window is 900 high and 900 - 260 passes the cap, hence 420.
    EXPECT_EQ(contenido->height(), 420);
    EXPECT_EQ(contenido->width(), 520);
    // 600 - 260 is 340, between the limits, while 420 - 260 is 160 and stops at the floor of 180.
    for (const auto& [alto, esperado] : {std::pair{600, 340}, std::pair{420, 180}}) {
        SCOPED_TRACE(alto);
        ventana->resize(1280, alto);
        // A plain copy for the lambda below, since not every compiler accepts capturing a name
        // from a structured binding.
        const int meta = esperado;
        ASSERT_TRUE(waitFor([&] { return contenido->height() == meta; }));
        // Even at the minimum height the whole sheet, with its title and buttons around the
        // content, must still end inside the window.
        EXPECT_LE(h->geometry().bottom(), ventana->height());
    }
    QTest::keyClick(requerido<QLineEdit>(h, "cie-buscar"), Qt::Key_Escape);
    EXPECT_EQ(esperar(tarea, 5000), std::nullopt);
}

// The owner of a list: it keeps every list the view hands out and shows it again.
class DiagnosticosCieListaTest : public DiagnosticosCieTest {
protected:
    // Builds the view and puts it in the window's column, which takes ownership. Whether a
    // callback is given is what makes the view editable; there is no separate flag, so a read-only
    // view is one with an empty function.
    ListaDeDiagnosticos* poner(std::vector<HcDiagnostico> lista, bool editable,
                               std::optional<QString> error = std::nullopt) {
        ListaDeDiagnosticos::AlCambiar alCambiar;
        if (editable) {
            alCambiar = [this](std::vector<HcDiagnostico> nueva) {
                // The new list is only noted down. A test that wants the view to follow calls
                // mostrar itself, which allows checking what the view does before its owner
                // answers.
                cambios.push_back(nueva);
            };
        }
        auto* vista = new ListaDeDiagnosticos(std::move(lista), guion.funcion(), reloj,
                                              std::move(alCambiar), std::move(error));
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        columna->addWidget(vista);
        // The stretch takes the spare height, so the view keeps its natural size at the top.
        columna->addStretch();
        QTest::qWait(0);
        return vista;
    }

    // One entry for each change handed out, in order, each being the full list and not a
    // difference.
    std::vector<std::vector<HcDiagnostico>> cambios;
};

TEST_F(DiagnosticosCieListaTest, AnEmptyListIsNothingReadOnlyAndAnInvitationEditable) {
    auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
    // Without spacing, any gap between the two labels could come only from the widget between
    // them.
    columna->setSpacing(0);
    QLabel* antes = textoPlano(u"antes"_qs);
    columna->addWidget(antes);
    // No callback is passed, so this one is read-only; with an empty list it has nothing to show.
    auto* soloLectura = new ListaDeDiagnosticos({}, guion.funcion(), reloj);
    columna->addWidget(soloLectura);
    QLabel* despues = textoPlano(u"después"_qs);
    columna->addWidget(despues);
    ListaDeDiagnosticos* editable = poner({}, true);
    EXPECT_FALSE(soloLectura->isVisible());
    // QRect's bottom is the last row inside the rectangle, so a widget that follows directly
    // starts one further down.
    EXPECT_EQ(despues->y(), antes->geometry().bottom() + 1) << "it takes no space";

    EXPECT_TRUE(editable->isVisible());
    // The asterisk belongs to the editable title alone; the read-only view at the end of this test
    // has the same title without it.
    EXPECT_EQ(requerido<QLabel>(editable, "diagnostico-titulo")->text(),
              u"Diagnóstico (CIE-10) *"_qs);
    EXPECT_TRUE(requerido<QPushButton>(editable, "diagnostico-anadir")->isVisible());
    EXPECT_EQ(requerido<QLabel>(editable, "diagnostico-vacio")->text(),
              u"Sin diagnóstico todavía. Búscalo por palabras («dolor de garganta») o por código "
              u"(«J03»)."_qs);

    // Given diagnoses later, the read-only view shows them.
    soloLectura->mostrar({dx("J03.9", "Amigdalitis aguda")});
    QTest::qWait(0);
    EXPECT_TRUE(soloLectura->isVisible());
    EXPECT_EQ(requerido<QLabel>(soloLectura, "diagnostico-titulo")->text(),
              u"Diagnóstico (CIE-10)"_qs);
}

TEST_F(DiagnosticosCieListaTest, ReadOnlyRowsShowTheTypeAndOfferNoChange) {
    // The third row has an empty type, which has no label: the row itself is kept and just lacks
    // that piece.
    ListaDeDiagnosticos* vista = poner(
        {dx("J03.9", "Amigdalitis aguda"), dx("R50.9", "Fiebre", "DEF"), dx("Z00", "Control", "")},
        false);
    EXPECT_EQ(findByName(vista, u"diagnostico-anadir"_qs), nullptr);
    EXPECT_TRUE(vista->findChildren<SegmentedButton*>().isEmpty());
    EXPECT_TRUE(vista->findChildren<QToolButton*>().isEmpty());
    EXPECT_EQ(requerido<QLabel>(vista, "diagnostico-codigo-1")->text(), u"R50.9"_qs);
    EXPECT_EQ(requerido<QLabel>(vista, "diagnostico-descripcion-1")->text(), u"Fiebre"_qs);
    EXPECT_EQ(requerido<QLabel>(vista, "diagnostico-tipo-0")->text(), u"Presuntivo"_qs);
    EXPECT_EQ(requerido<QLabel>(vista, "diagnostico-tipo-1")->text(), u"Definitivo"_qs);
    EXPECT_EQ(findByName(vista, u"diagnostico-tipo-2"_qs), nullptr) << "an unknown type";
}

// The owner here deliberately does not show the first change again before the second is made,
// which reveals what the view takes as its starting point.
TEST_F(DiagnosticosCieListaTest, TogglesAndRemovalHandTheOwnerANewListAndLeaveTheirOwn) {
    const std::vector<HcDiagnostico> lista = {dx("J03.9", "Amigdalitis aguda"),
                                              dx("R50.9", "Fiebre", "DEF"),
                                              dx("J02.9", "Faringitis aguda")};
    ListaDeDiagnosticos* vista =
        poner(lista, true, u"Falta al menos un diagnóstico con su código CIE-10."_qs);
    auto* tipo = requerido<SegmentedButton>(vista, "diagnostico-tipo-1");
    // The toggle must open on the type of its row. Row 1 is the one with "DEF", so a toggle that
    // ignored the data and stayed on the default would fail.
    EXPECT_EQ(tipo->seleccion(), u"DEF"_qs);
    EXPECT_TRUE(tipo->segmento(0)->icon().isNull()) << "no check mark";
    auto* error = requerido<QLabel>(vista, "diagnostico-error");
    EXPECT_EQ(error->text(), u"Falta al menos un diagnóstico con su código CIE-10."_qs);
    EXPECT_EQ(error->property("rol").toString(), u"error"_qs);
    EXPECT_EQ(requerido<QToolButton>(vista, "diagnostico-quitar-2")->accessibleName(),
              u"Quitar"_qs);

    // The name joins the row and the type it sets: row 2 to "DEF".
    pulsar(vista, "diagnostico-tipo-2-DEF");
    pulsar(vista, "diagnostico-quitar-0");
    ASSERT_EQ(cambios.size(), 2u);
    EXPECT_EQ(cambios[0], (std::vector<HcDiagnostico>{lista[0], lista[1],
                                                      dx("J02.9", "Faringitis aguda", "DEF")}));
    // The first change is absent from the second: row 2 is "PRE" again, because the owner never
    // accepted that list. An owner that wants both changes has to call mostrar between them.
    EXPECT_EQ(cambios[1], (std::vector<HcDiagnostico>{lista[1], lista[2]}))
        << "each change starts from the owner's list, not from the view's own idea";
    // The view still holds the three original diagnoses after two presses.
    EXPECT_EQ(vista->diagnosticos(), lista);

    // Shown again by the owner, the rows follow the new list.
    vista->mostrar(cambios[1]);
    QTest::qWait(0);
    EXPECT_EQ(visibleEn<QLabel>(vista, "diagnostico-codigo-0")->text(), u"R50.9"_qs);
    EXPECT_EQ(visibleEn<QWidget>(vista, "diagnostico-2"), nullptr);
    EXPECT_EQ(visibleEn<QLabel>(vista, "diagnostico-error"), nullptr);
}

TEST_F(DiagnosticosCieListaTest, AddingTakesANewCodeOnlyAndJ039AndJ0390AreTwo) {
    ListaDeDiagnosticos* vista = poner({dx("J03.9", "Amigdalitis aguda", "DEF")}, true);
    // Adds one diagnosis through the whole path: the view's button, the dialog, its manual mode
    // and the accept button. It returns once the sheet has gone, so a second call cannot pick up
    // the first one's dialog.
    const auto anadirAMano = [&](const char* codigo, const char* descripcion) {
        pulsar(vista, "diagnostico-anadir");
        AppSheet* h = hoja();
        ASSERT_NE(h, nullptr);
        pulsar(h, "cie-a-mano");
        teclear(h, "cie-codigo", codigo);
        teclear(h, "cie-descripcion", descripcion);
        pulsar(h, "cie-aceptar");
        ASSERT_TRUE(waitFor([&] { return !visibleEn<AppSheet>(ventana.get(), "cie"); }));
        // The sheet may be hidden before the code waiting for its result has run; this turn of the
        // event loop lets it finish, which the check that nothing was added depends on.
        QTest::qWait(0);
    };
    // Typed without the point, it becomes "J03.9" before being compared with the list, so it is
    // recognised as a repeat in spite of its other description.
    anadirAMano("j039", "Otra");
    EXPECT_TRUE(cambios.empty()) << "already listed";
    anadirAMano("J03.90", "Amigdalitis");
    ASSERT_TRUE(waitFor([&] { return !cambios.empty(); }));
    ASSERT_EQ(cambios.size(), 1u);
    // The new one goes last, as "PRE", and the "DEF" of the diagnosis already listed is untouched.
    EXPECT_EQ(cambios[0], (std::vector<HcDiagnostico>{dx("J03.9", "Amigdalitis aguda", "DEF"),
                                                      dx("J03.90", "Amigdalitis")}));

    // A cancelled dialog changes nothing.
    pulsar(vista, "diagnostico-anadir");
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    pulsar(h, "cie-cancelar");
    ASSERT_TRUE(waitFor([&] { return !visibleEn<AppSheet>(ventana.get(), "cie"); }));
    EXPECT_EQ(cambios.size(), 1u);
}

// The row's own width decides the layout, with 560 as the limit, and not the window's. The test
// goes wide, narrow and wide again, so the change has to work in both directions.
TEST_F(DiagnosticosCieListaTest, ANarrowCardPutsTheTypeOnALineOfItsOwn) {
    const std::vector<HcDiagnostico> lista = {
        dx("J03.9", "Amigdalitis aguda, no especificada"),
        dx("R50.9", "Fiebre, no especificada", "DEF"),
        dx("J03.91", "Amigdalitis aguda recurrente, no especificada")};
    ListaDeDiagnosticos* vista = poner(lista, true);
    // Below the type's own line when it wraps; beside the code otherwise.
    const auto debajo = [vista](int fila) {
        const QString n = QString::number(fila);
        auto* tarjeta = findByName(vista, u"diagnostico-"_qs + n);
        auto* codigo = findByName(vista, u"diagnostico-codigo-"_qs + n);
        auto* cola = findByName(vista, u"diagnostico-cola-"_qs + n);
        // Both rectangles are put in the card's coordinates before comparing, because each
        // widget's own position is relative to its parent and the two need not share one.
        const QRect deCodigo(codigo->mapTo(tarjeta, QPoint()), codigo->size());
        const QRect deCola(cola->mapTo(tarjeta, QPoint()), cola->size());
        // Wholly below: the top of the type's piece has to pass the bottom of the code, so two
        // pieces merely centred differently on one line do not count.
        return deCola.top() > deCodigo.bottom();
    };
    ASSERT_GE(findByName(vista, u"diagnostico-0"_qs)->width(), 560);
    EXPECT_TRUE(waitFor([&] { return !debajo(0) && !debajo(2); }));
    en_pantalla::capturar(ventana.get(), "diagnosticos-cie.png");

    ventana->resize(520, 700);
    // First wait for the width to cross the limit and then for the rows to rearrange, so that a
    // failure tells which of the two did not happen.
    ASSERT_TRUE(waitFor([&] { return findByName(vista, u"diagnostico-0"_qs)->width() < 560; }));
    ASSERT_TRUE(waitFor([&] { return debajo(0) && debajo(2); }));
    en_pantalla::capturar(ventana.get(), "diagnosticos-cie-angosta.png");
    ventana->resize(1280, 900);
    ASSERT_TRUE(waitFor([&] { return !debajo(0); }));
}

// The dialog over the clinical source against the loopback server.
class DiagnosticosCieEnElServidor : public ConHistoria {};

TEST_F(DiagnosticosCieEnElServidor, TheListAddsWhatTheServersSearchFound) {
    // The second diagnosis comes without a "tipo", so the reading of the list has to bear a
    // missing one; the first brings "DEF", which must arrive unchanged at the end.
    e.server.on("GET", "/api/admin/historia/cie10", Respuesta{.body = R"({"data":[
                    {"codigo":"J02.9","descripcion":"Faringitis aguda, no especificada","tipo":"DEF"},
                    {"codigo":"J03.9","descripcion":"Amigdalitis aguda, no especificada"}]})"});
    std::vector<std::vector<HcDiagnostico>> cambios;
    auto* vista = new ListaDeDiagnosticos(
        {}, [this](QString buscado) { return historia.cie10(std::move(buscado)); }, e.reloj,
        [&cambios](std::vector<HcDiagnostico> nueva) { cambios.push_back(std::move(nueva)); });
    ventana->layout()->addWidget(vista);
    QTest::qWait(0);
    QTest::mouseClick(requerido<QPushButton>(vista, "diagnostico-anadir"), Qt::LeftButton);
    AppSheet* h = hojaEn(ventana.get(), "cie");
    ASSERT_NE(h, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(h, "cie-buscar"), u"farin"_qs);
    // The five keys arrived without the clock moving, so this single step past the delay starts
    // one search for the complete word.
    e.reloj.advance(300ms);
    // The answer comes over the loopback connection, so the row has to be waited for; its
    // appearance also means that the request is already recorded for the checks below.
    QPushButton* fila = esperarVisible<QPushButton>(h, "cie-J02.9");
    ASSERT_NE(fila, nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/api/admin/historia/cie10"), 1u);
    // Picks the last request to that path, so anything else the client may have asked of the
    // server does not disturb the check.
    const std::optional<Peticion> pedida = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.path == "/api/admin/historia/cie10"; });
    ASSERT_TRUE(pedida.has_value());
    EXPECT_EQ(QUrlQuery(QString::fromStdString(pedida->query)).queryItemValue(u"buscar"_qs),
              u"farin"_qs);
    QTest::mouseClick(fila, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !cambios.empty(); }));
    // What the owner receives is the server's diagnosis with its own type, added to a list that
    // began empty.
    EXPECT_EQ(cambios[0],
              std::vector<HcDiagnostico>{dx("J02.9", "Faringitis aguda, no especificada", "DEF")});
}

}  // namespace prueba_diagnosticos_cie
