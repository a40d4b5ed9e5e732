// The medicine line of a prescription: how a typed quantity and unit read, each field's error
// line, the quantity in words and the line given back, as plain functions; then the dialog in a
// window with the real sheet: what a save on blanks shows, the unit's rule while typing, the
// list of units, an edited line from the server and the ways of leaving without a line.
#include "presentation/screens/historia/medicamento_receta.h"

#include "core/theme/app_theme.h"
#include "core/utils/json.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace prueba_de_medicamento_receta {

// Two levels are checked. The plain functions take a ValoresDeMedicamentoReceta full of raw texts
// and give back a number, an error text or an optional line; the fixture tests open the dialog
// with pedirMedicamentoReceta, work its widgets by object name and read the line from the task it
// returned. The messages and the required keys below serve both levels, which holds the dialog to
// the functions' wording. A dialog test has to open, find the sheet, type and press before it
// awaits the task, because the task stays pending while the sheet is open.
const char* const kObligatorio = "Obligatorio.";
const char* const kNumero = "Un número de 1 a 9999.";
const char* const kUnidadNumero = "Lo que se cuenta, no un número: tabletas, frascos…";

// The eight fields a line cannot go without, besides the quantity.
const char* const kRequeridos[] = {"dci",   "concentracion", "forma", "unidad",
                                   "dosis", "frecuencia",    "via",   "duracion"};

// Lets a table write "no error" as a null pointer. Null becomes nullopt, which is not equal to an
// empty QString, so a function that answered with an empty text instead of no error would fail the
// comparison.
std::optional<QString> textoONada(const char* t) {
    return t ? std::optional(QString::fromUtf8(t)) : std::nullopt;
}

// A line as the server sends it inside a prescription, its quantity in words included.
HcMedicamentoReceta lineaDelServidor() {
    // Both the optional instructions and a true antimicrobiano carry a value here, so an edit that
    // dropped either would show when the JSON is compared.
    return HcMedicamentoReceta::fromJson(Json::parse(R"({
        "dci":"Amoxicilina","concentracion":"500 mg","forma":"cápsula","via":"oral",
        "cantidad":21,"unidad":"cápsulas","dosis":"1 cápsula","frecuencia":"cada 8 horas",
        "duracion":"7 días","indicaciones":"Después de las comidas","antimicrobiano":true,
        "cantidadLetras":"veintiuno"})"));
}

// A form that passes the rules, with blanks left around some values on purpose: " Amoxicilina "
// has to come back as "Amoxicilina", and the three spaces of the instructions as null. The tests
// take a fresh copy and spoil one field of it.
ValoresDeMedicamentoReceta completos() {
    return {.dci = u" Amoxicilina "_qs,
            .concentracion = u"500 mg"_qs,
            .forma = u"Tableta "_qs,
            .via = u" oral"_qs,
            .cantidad = u" 21 "_qs,
            .unidad = u" tabletas "_qs,
            .dosis = u"1 tableta"_qs,
            .frecuencia = u"cada 8 horas"_qs,
            .duracion = u"7 días"_qs,
            .indicaciones = u"   "_qs};
}

TEST(MedicamentoRecetaReglas, TheQuantityIsAWholeNumberFrom1To9999AndTheUnitNoNumber) {
    // Blanks around the digits and leading zeros are accepted, so "021" reads as 21, while a sign,
    // a decimal part or a trailing word refuses the whole text. The long row of nines is past what
    // 64 bits hold and must give no number rather than a wrapped one. The last row has
    // Arabic-Indic digits, which Unicode also classes as digits, so a check by character class
    // alone would let them in.
    const std::pair<const char*, std::optional<qint64>> cantidades[] = {
        {"0", std::nullopt},
        {"1", 1},
        {"9999", 9999},
        {"10000", std::nullopt},
        {" 21 ", 21},
        {"021", 21},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-3", std::nullopt},
        {"+21", std::nullopt},
        {"21.0", std::nullopt},
        {"2,5", std::nullopt},
        {"21 tabletas", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"٢١", std::nullopt},
    };
    for (const auto& [escrito, numero] : cantidades) {
        // Names the row in any failure below; EXPECT instead of ASSERT lets the remaining rows run
        // after one fails.
        SCOPED_TRACE(escrito);
        EXPECT_EQ(numeroDeCantidad(QString::fromUtf8(escrito)), numero);
    }

    // What counts is the lack of letters, not whether the text parses: "½" is a number here and "5
    // ml" is not. Accented Spanish letters count as letters, but "µ" does not, so the set is
    // narrower than Unicode's. A blank unit is no number either; the required rule deals with it.
    const std::pair<const char*, bool> unidades[] = {
        {"30", true},      {" 2,5 ", true}, {"½", true},     {"ml", false},
        {"g", false},      {"", false},     {"   ", false},  {"5 ml", false},
        {"óvulos", false}, {"ÑÚ", false},   {"30 g", false}, {"µ", true},
    };
    for (const auto& [unidad, esNumero] : unidades) {
        SCOPED_TRACE(unidad);
        EXPECT_EQ(unidadEsUnNumero(QString::fromUtf8(unidad)), esNumero);
    }
}

TEST(MedicamentoRecetaReglas, EachFieldSaysWhatIsWrongAndTheLineComesBackTrimmedWithoutWords) {
    const ValoresDeMedicamentoReceta vacios;
    struct Caso {
        const char* campo;
        const char* antes;    // before "Guardar"; null: no line
        const char* despues;  // once pressed
    };
    // A blank quantity gets the range message instead of "Obligatorio.", so it stands apart from
    // the loop that adds the other required fields. The instructions are optional and give no
    // error even after a save.
    std::vector<Caso> casos = {
        {"cantidad", nullptr, kNumero},
        {"indicaciones", nullptr, nullptr},
    };
    for (const char* campo : kRequeridos) {
        casos.push_back({campo, nullptr, kObligatorio});
    }
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        const QString campo = QString::fromUtf8(c.campo);
        // The last argument says whether a save was already tried. The same blank form has no
        // errors with false and shows them with true.
        EXPECT_EQ(errorDeMedicamentoReceta(vacios, campo, false), textoONada(c.antes));
        EXPECT_EQ(errorDeMedicamentoReceta(vacios, campo, true), textoONada(c.despues));
    }
    EXPECT_EQ(medicamentoRecetaDe(vacios), std::nullopt);
    EXPECT_EQ(vistaDeCantidad(vacios), std::nullopt);

    // One wrong field keeps the line back; the unit's rule holds before any save.
    const std::pair<const char*, std::function<void(ValoresDeMedicamentoReceta&)>> uno[] = {
        {"a blank route",
         [](ValoresDeMedicamentoReceta& v) {
             v.via = u"  "_qs;
         }},
        {"quantity 0",
         [](ValoresDeMedicamentoReceta& v) {
             v.cantidad = u"0"_qs;
         }},
        {"quantity 10000",
         [](ValoresDeMedicamentoReceta& v) {
             v.cantidad = u"10000"_qs;
         }},
        {"a unit that is a number",
         [](ValoresDeMedicamentoReceta& v) {
             v.unidad = u"30"_qs;
         }},
    };
    for (const auto& [nombre, cambiar] : uno) {
        SCOPED_TRACE(nombre);
        // A new copy for each row: as completos() by itself does give a line further down, the
        // refusal can only come from the one field changed.
        ValoresDeMedicamentoReceta v = completos();
        cambiar(v);
        EXPECT_EQ(medicamentoRecetaDe(v), std::nullopt);
    }
    ValoresDeMedicamentoReceta treinta = completos();
    treinta.unidad = u"30"_qs;
    // With the save flag still false the error is already there: a wrong unit is reported at once,
    // whereas a missing one waits.
    EXPECT_EQ(errorDeMedicamentoReceta(treinta, u"unidad"_qs, false), textoONada(kUnidadNumero));
    // The form holds " 21 " and " tabletas ", so the preview works on trimmed values and not on
    // the text as typed.
    EXPECT_EQ(vistaDeCantidad(completos()), u"En la receta: 21 (VEINTIUNO) tabletas"_qs);

    const std::optional<HcMedicamentoReceta> linea = medicamentoRecetaDe(completos());
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(linea.has_value());
    EXPECT_EQ(linea->toJson(), Json::parse(R"({"dci":"Amoxicilina","concentracion":"500 mg",
        "forma":"Tableta","via":"oral","cantidad":21,"unidad":"tabletas","dosis":"1 tableta",
        "frecuencia":"cada 8 horas","duracion":"7 días","indicaciones":null,
        "antimicrobiano":false})"));
    EXPECT_EQ(linea->indicaciones, std::nullopt);
    // Checked apart from the JSON, because toJson() leaves the words out and would compare equal
    // with or without them.
    EXPECT_EQ(linea->cantidadLetras, std::nullopt);

    // An edited line loses the words the server wrote, whatever they said.
    const HcMedicamentoReceta delServidor = lineaDelServidor();
    // Makes sure there are words to lose; without them the check after the edit would pass for the
    // wrong reason.
    ASSERT_EQ(delServidor.cantidadLetras, u"veintiuno"_qs);
    const std::optional<HcMedicamentoReceta> editada =
        medicamentoRecetaDe(ValoresDeMedicamentoReceta::de(delServidor));
    ASSERT_TRUE(editada.has_value());
    EXPECT_EQ(editada->cantidadLetras, std::nullopt);
    // A round trip from line to form texts and back: 21 becomes "21" and then 21 again, and the
    // instructions and the antimicrobial mark survive.
    EXPECT_EQ(editada->toJson(), delServidor.toJson());

    // The unit is trimmed, and an empty one leaves no blank after the closing bracket. 16 covers
    // an accent that must stay when the words are put in capitals, and 9999 is the largest
    // quantity the form accepts.
    const std::tuple<qint64, const char*, const char*> escritas[] = {
        {21, "tabletas", "21 (VEINTIUNO) tabletas"},
        {1, " frasco ", "1 (UNO) frasco"},
        {16, "", "16 (DIECISÉIS)"},
        {9999, "ml", "9999 (NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE) ml"},
    };
    for (const auto& [cantidad, unidad, texto] : escritas) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(cantidadConLetras(cantidad, QString::fromUtf8(unidad)), QString::fromUtf8(texto));
    }
}

class MedicamentoRecetaTest : public ::testing::Test {
protected:
    // The theme goes on the application before SetUp builds the window, so the widgets are created
    // with it already in place.
    MedicamentoRecetaTest() { AppTheme::light().apply(*qApp); }

    // The window must be active before a test runs: hasFocus() is false for a widget in an
    // inactive window, so the focus checks would fail. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ventana = ventanaConColumna();
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    AppSheet* hoja() { return en_pantalla::hojaEn(ventana.get(), "medicamento-receta"); }

    // Turns a field's key into its object name, "dosis" into "med-dosis". The same short key is
    // what errorDeMedicamentoReceta takes, so one list of keys serves the functions and the
    // widgets.
    static std::string clave(const char* palabra) { return std::string("med-") + palabra; }

    // Key by key; what QTest cannot type (accents) goes in as a paste would.
    static void escribir(AppSheet* h, const char* palabra, const char* texto) {
        auto* linea = requerido<QLineEdit>(h, clave(palabra).c_str());
        ASSERT_NE(linea, nullptr);
        const QString t = QString::fromUtf8(texto);
        if (std::all_of(t.begin(), t.end(), [](QChar ch) { return ch.unicode() < 128; })) {
            escribirEn(linea, t);
            return;
        }
        // Cleared first, because insert() adds at the cursor to what the field already holds. "7
        // días" takes this path; "21" is typed.
        linea->clear();
        linea->insert(t);
    }

    static void pulsar(AppSheet* h, const char* nombre) {
        auto* boton = requerido<QAbstractButton>(h, nombre);
        // A failed ASSERT in a helper leaves only the helper: the failure is recorded, but the
        // calling test goes on.
        ASSERT_NE(boton, nullptr);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // The line under a field while it shows; empty otherwise.
    static QString errorDe(AppSheet* h, const char* palabra) {
        auto* linea = requerido<QLabel>(h, (clave(palabra) + "-error").c_str());
        return linea && linea->isVisible() ? linea->text() : QString();
    }

    // Finds the errors by their "rol" property and not by name, so an error under a field that no
    // test expected is also counted.
    static QStringList erroresVisibles(AppSheet* h) {
        QStringList textos;
        for (const QLabel* l : h->findChildren<QLabel*>()) {
            if (l->isVisible() && l->property("rol").toString() == u"error") {
                textos << l->text();
            }
        }
        return textos;
    }

    // Hidden labels are included, so this suits looking for a title but says nothing about what
    // the user sees.
    static QStringList textos(AppSheet* h) {
        QStringList todos;
        for (const QLabel* l : h->findChildren<QLabel*>()) {
            todos << l->text();
        }
        return todos;
    }

    // Owns the window the sheets open in. SetUp makes a new one for each test, so no dialog is
    // carried over to the next.
    std::unique_ptr<QWidget> ventana;
};

TEST_F(MedicamentoRecetaTest, SavingBlanksMarksEveryRequiredFieldThenTheTypedLineComesBack) {
    // Kept without awaiting it: the task is ready only once the dialog is left, and the clicks
    // that do so come later in this test.
    auto tarea = pedirMedicamentoReceta(ventana.get());
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(textos(h).contains(u"Añadir medicamento"_qs));
    auto* dci = requerido<QLineEdit>(h, "med-dci");
    EXPECT_TRUE(dci->hasFocus()) << "a new line starts at its name";
    EXPECT_EQ(dci->placeholderText(), u"Amoxicilina"_qs);
    EXPECT_EQ(erroresVisibles(h), QStringList()) << "nothing wrong before a save";
    EXPECT_FALSE(requerido<QLabel>(h, "med-en-letras")->isVisible());

    pulsar(h, "med-guardar");
    // Runs the event loop for a moment, so that a dialog wrongly closing on blanks would have done
    // so before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(h->isVisible());
    EXPECT_FALSE(tarea.isReady());
    for (const char* campo : kRequeridos) {
        EXPECT_EQ(errorDe(h, campo), QString::fromUtf8(kObligatorio)) << campo;
    }
    EXPECT_EQ(errorDe(h, "cantidad"), QString::fromUtf8(kNumero));
    // Eight required fields plus the quantity make nine.
    EXPECT_EQ(erroresVisibles(h).size(), 9) << "and nothing under the instructions";
    EXPECT_FALSE(requerido<QLabel>(h, "med-dci-ayuda")->isVisible()) << "the error takes its place";
    en_pantalla::capturar(ventana.get(), "medicamento-receta-vacia.png");

    // The lines follow the typing from then on.
    escribir(h, "dci", "Amoxicilina ");
    EXPECT_EQ(errorDe(h, "dci"), QString());
    EXPECT_TRUE(requerido<QLabel>(h, "med-dci-ayuda")->isVisible());
    escribir(h, "concentracion", "500 mg");
    escribir(h, "forma", "Tableta");
    escribir(h, "cantidad", "21");
    EXPECT_EQ(errorDe(h, "cantidad"), QString());

    // A unit from the list replaces what the field holds.
    escribir(h, "unidad", "tab");
    // The field holds "tab" at this point, so a choice that appended would leave "tabtabletas" and
    // be noticed.
    auto* unidades = requerido<QToolButton>(h, "med-unidades");
    ASSERT_NE(unidades, nullptr);
    EXPECT_EQ(unidades->accessibleName(), u"Elegir la unidad"_qs);
    QStringList ofrecidas;
    for (const QAction* a : unidades->menu()->actions()) {
        ofrecidas << a->text();
    }
    EXPECT_EQ(ofrecidas, unidadesDeMedicamento());
    EXPECT_EQ(ofrecidas.size(), 14);
    // Triggering the action stands for picking it, without the popup menu having to open.
    unidades->menu()->actions().value(0)->trigger();
    EXPECT_EQ(requerido<QLineEdit>(h, "med-unidad")->text(), u"tabletas"_qs);
    auto* enLetras = requerido<QLabel>(h, "med-en-letras");
    EXPECT_TRUE(enLetras->isVisible());
    EXPECT_EQ(enLetras->text(), u"En la receta: 21 (VEINTIUNO) tabletas"_qs);
    // The label repeats the unit the user typed. With QLabel's automatic format a unit that looks
    // like markup would be drawn as rich text.
    EXPECT_EQ(enLetras->textFormat(), Qt::PlainText);

    escribir(h, "dosis", "1 tableta");
    escribir(h, "frecuencia", "cada 8 horas");
    escribir(h, "via", "oral");
    escribir(h, "duracion", "7 días");
    escribir(h, "indicaciones", "  Con agua ");
    auto* antimicrobiano = requerido<SwitchRow>(h, "med-antimicrobiano");
    ASSERT_NE(antimicrobiano, nullptr);
    EXPECT_FALSE(antimicrobiano->isChecked());
    QTest::mouseClick(antimicrobiano, Qt::LeftButton);
    // All nine errors have gone by typing and choosing alone, before the second save.
    EXPECT_EQ(erroresVisibles(h), QStringList());
    pulsar(h, "med-guardar");
    const std::optional<HcMedicamentoReceta> linea = esperar(std::move(tarea), 5000);
    ASSERT_TRUE(linea.has_value());
    EXPECT_EQ(linea->toJson(), Json::parse(R"({"dci":"Amoxicilina","concentracion":"500 mg",
        "forma":"Tableta","via":"oral","cantidad":21,"unidad":"tabletas","dosis":"1 tableta",
        "frecuencia":"cada 8 horas","duracion":"7 días","indicaciones":"Con agua",
        "antimicrobiano":true})"));
}

TEST_F(MedicamentoRecetaTest, AUnitThatIsANumberSaysSoAtOnceAndAQuantityOutOfRangeKeepsTheDialog) {
    auto tarea = pedirMedicamentoReceta(ventana.get());
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    escribir(h, "dci", "Paracetamol");
    escribir(h, "concentracion", "120 mg/5 ml");
    escribir(h, "forma", "Jarabe");
    escribir(h, "dosis", "5 ml");
    escribir(h, "frecuencia", "cada 6 horas");
    escribir(h, "via", "oral");
    escribir(h, "duracion", "3 días");

    // Numbers and real units alternate, so the error has to appear and to clear again twice. The
    // last row stays in the field and is the unit the finished line must carry.
    const std::pair<const char*, const char*> unidades[] = {
        {"30", kUnidadNumero},
        {"ml", nullptr},
        {" 2,5 ", kUnidadNumero},
        {"g", nullptr},
    };
    for (const auto& [unidad, error] : unidades) {
        SCOPED_TRACE(unidad);
        escribir(h, "unidad", unidad);
        EXPECT_EQ(errorDe(h, "unidad"), textoONada(error).value_or(QString()));
    }
    EXPECT_EQ(erroresVisibles(h), QStringList()) << "the blank quantity waits for a save";

    // The accepted quantity has to come last: its save closes the dialog, and a later row would
    // have no form to type into.
    const std::pair<const char*, bool> cantidades[] = {
        {"0", false},
        {"10000", false},
        {"9999", true},
    };
    for (const auto& [cantidad, vale] : cantidades) {
        SCOPED_TRACE(cantidad);
        escribir(h, "cantidad", cantidad);
        pulsar(h, "med-guardar");
        QTest::qWait(20);
        // Only a refused quantity is looked at in the sheet; after the accepted one the sheet is
        // closing and h should not be used.
        if (!vale) {
            EXPECT_TRUE(h->isVisible());
            EXPECT_EQ(errorDe(h, "cantidad"), QString::fromUtf8(kNumero));
            EXPECT_FALSE(requerido<QLabel>(h, "med-en-letras")->isVisible());
        }
    }
    const std::optional<HcMedicamentoReceta> linea = esperar(std::move(tarea), 5000);
    ASSERT_TRUE(linea.has_value());
    EXPECT_EQ(linea->cantidad, 9999);
    EXPECT_EQ(linea->unidad, u"g"_qs);
}

TEST_F(MedicamentoRecetaTest, AnEditedLineComesBackWithoutItsWordsAndLeavingGivesNoLine) {
    const HcMedicamentoReceta actual = lineaDelServidor();
    // Passing a line makes this an edit: the title changes, the fields start filled and the focus
    // is not put on the name.
    auto tarea = pedirMedicamentoReceta(ventana.get(), actual);
    AppSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(textos(h).contains(u"Medicamento"_qs));
    EXPECT_FALSE(textos(h).contains(u"Añadir medicamento"_qs));
    EXPECT_FALSE(requerido<QLineEdit>(h, "med-dci")->hasFocus());
    EXPECT_EQ(requerido<QLineEdit>(h, "med-cantidad")->text(), u"21"_qs);
    EXPECT_EQ(requerido<QLineEdit>(h, "med-indicaciones")->text(), u"Después de las comidas"_qs);
    EXPECT_TRUE(requerido<SwitchRow>(h, "med-antimicrobiano")->isChecked());
    EXPECT_EQ(requerido<QLabel>(h, "med-en-letras")->text(),
              u"En la receta: 21 (VEINTIUNO) cápsulas"_qs);
    // Saved without touching anything, so any difference from the line received would come from
    // the dialog itself.
    pulsar(h, "med-guardar");
    const std::optional<HcMedicamentoReceta> linea = esperar(std::move(tarea), 5000);
    ASSERT_TRUE(linea.has_value());
    EXPECT_EQ(linea->cantidadLetras, std::nullopt);
    EXPECT_EQ(linea->toJson(), actual.toJson());
    // Gives pending events, deferred deletions among them, a turn before another sheet opens under
    // the same object name.
    QTest::qWait(0);

    const std::pair<const char*, std::function<void(AppSheet*)>> salidas[] = {
        {"Cancelar",
         [](AppSheet* hh) {
             pulsar(hh, "med-cancelar");
         }},
        {"Escape",
         [](AppSheet* hh) {
             // Sent to a text field and not to the sheet, as Escape must also work while the user
             // is typing.
             QTest::keyClick(requerido<QLineEdit>(hh, "med-dosis"), Qt::Key_Escape);
         }},
        {"a click outside",
         [this](AppSheet*) {
             // The veil is looked up in the window, not in the sheet, which is why this way out
             // needs the fixture. The click lands 5 pixels in from its corner.
             QWidget* velo = visibleEn<QWidget>(ventana.get(), "app-sheet-velo");
             ASSERT_NE(velo, nullptr);
             QTest::mouseClick(velo, Qt::LeftButton, {}, QPoint(5, 5));
         }},
    };
    for (const auto& [como, salir] : salidas) {
        SCOPED_TRACE(como);
        auto otra = pedirMedicamentoReceta(ventana.get(), actual);
        AppSheet* hh = hoja();
        ASSERT_NE(hh, nullptr);
        // Changes a value first, so that nullopt shows the edit being thrown away and not merely
        // an untouched form.
        escribir(hh, "dosis", "2 cápsulas");
        salir(hh);
        EXPECT_EQ(esperar(std::move(otra), 5000), std::nullopt);
        QTest::qWait(0);
    }
}

}  // namespace prueba_de_medicamento_receta
