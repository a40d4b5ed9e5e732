// The vital signs and the nutrition assessment of a consultation: their rules as plain
// functions, then the two sections as real widgets on the offscreen platform, fed as the
// consultation editor feeds them and read through their keys.
#include "presentation/screens/historia/signos_y_nutricion.h"

#include "core/theme/app_theme.h"

#include "con_ventana_de_seccion.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace prueba_signos_y_nutricion {

// Checks the vital signs and the nutrition assessment, first as functions over maps of texts and
// then as live widgets in one test window. The fixture's builders pass callbacks that store each
// reported key and text in cambios, activity choices in actividades and requests for the document
// in pdfs. Weight and height belong to the vital signs; the assessment gets them at construction
// or through setSignos, and its summary and suggested energy follow from them. Most widget tests
// write into a field, then compare the visible parts, the reports and the value read back from the
// section.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Every required sign written, saturation too.
MapaDeTextos signosCompletos() {
    // Seven entries, written as a user types them: a decimal comma in the temperature and the
    // height in centimetres. The tests blank or remove one entry at a time from this full set.
    return {{u"presionArterial"_qs, u"120/80"_qs},
            {u"frecuenciaCardiaca"_qs, u"72"_qs},
            {u"frecuenciaRespiratoria"_qs, u"16"_qs},
            {u"temperatura"_qs, u"36,5"_qs},
            {u"saturacion"_qs, u"98"_qs},
            {u"peso"_qs, u"70"_qs},
            {u"talla"_qs, u"170"_qs}};
}

// Two conditions, either of which is enough: a required sign is blank, or a reason is already
// there. The second keeps a written reason from vanishing once the signs are filled in.
TEST(SignosVitalesReglas, TheReasonIsAskedForABlankRequiredSignOrWhenAlreadyWritten) {
    struct Caso {
        const char* nombre;
        const char* sinValor;  // the sign left blank (as blanks), or none
        const char* motivo;
        bool pide;
    };
    // Saturation is the one sign whose absence asks for nothing, and a reason made of blanks
    // counts as none.
    const Caso casos[] = {
        {"all filled", nullptr, "", false},
        {"one required cleared", "temperatura", "", true},
        {"a required one only blanks", "presionArterial", "", true},
        {"only saturation missing", "saturacion", "", false},
        {"reason written, all filled", nullptr, "Teleconsulta", true},
        {"reason only blanks", nullptr, "   ", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        MapaDeTextos signos = signosCompletos();
        if (c.sinValor) {
            // insert replaces the value already under that key, so the sign is present but holds
            // two blanks. This covers trimming; the empty map further down covers missing keys.
            signos.insert(q(c.sinValor), u"  "_qs);
        }
        EXPECT_EQ(pideMotivoDeSignos(signos, q(c.motivo)), c.pide);
    }
    // With no signs at all the required ones are missing, so the reason is asked for even though
    // no key is present to inspect.
    EXPECT_TRUE(pideMotivoDeSignos({}, QString()));
}

TEST(SignosVitalesReglas, TheReadOnlyLineJoinsWhatWasTakenTheIndexAndTheReason) {
    EXPECT_EQ(lineaDeSignos({}, QString()), QString());
    // Blanks in a sign and in the reason give an empty line, with no stray label, unit or
    // separator.
    EXPECT_EQ(lineaDeSignos({{u"peso"_qs, u"  "_qs}}, u"  "_qs), QString());
    // The line has an order of its own: pressure comes out first although it is given last. The
    // index is 70 / 1.70² = 24.22, shown as 24,2, and the reason closes the line without its outer
    // blanks.
    EXPECT_EQ(lineaDeSignos({{u"peso"_qs, u" 70 "_qs},
                             {u"talla"_qs, u"170"_qs},
                             {u"presionArterial"_qs, u"120/80"_qs}},
                            u" Paciente pediátrico "_qs),
              q("Presión arterial: 120/80 mmHg · Peso: 70 kg · Talla: 170 cm · "
                "IMC: 24,2 kg/m² · No tomados: Paciente pediátrico"));
    // A height in metres gives no index; the values stay as typed.
    EXPECT_EQ(lineaDeSignos({{u"peso"_qs, u"70"_qs}, {u"talla"_qs, u"1,70"_qs}}, QString()),
              q("Peso: 70 kg · Talla: 1,70 cm"));
    // The blank height drops out as a key, and the weight loses its outer blanks.
    EXPECT_EQ(valoresEscritos({{u"peso"_qs, u" 70 "_qs}, {u"talla"_qs, u"  "_qs}}),
              (MapaDeTextos{{u"peso"_qs, u"70"_qs}}));
}

// Sums from 99.5 to 100.5, both ends included, pass without a warning. Beyond them the warning
// shows the sum rounded to a whole number, so it can never read 100 %.
TEST(ValoracionNutricionalReglas, TheMacroWarningAllowsHalfAPointEitherWay) {
    struct Caso {
        const char* proteinas;
        const char* carbohidratos;
        const char* grasas;
        // Null stands for the empty optional that avisoDeMacros returns when there is nothing to
        // say.
        const char* aviso;  // none: no warning
    };
    // The edges use tenths because these have no exact binary form, so a plain comparison of
    // doubles could fail at 99,5 or 100,5. In 30,4 + 52,3 + 2,8 = 85,5 the half has to round up to
    // 86, and 20,81 takes the sum to 100,51, just past the edge. The last case has no fats: an
    // incomplete split is not judged.
    const Caso casos[] = {
        {"30", "50", "20", nullptr},
        {"30", "50", "21", "Los porcentajes suman 101 %: deberían sumar 100 %."},
        {"30", "50", "20,4", nullptr},
        {"30", "50", "19,4", "Los porcentajes suman 99 %: deberían sumar 100 %."},
        {"18,4", "50,3", "30,8", nullptr},  // exactly 99,5
        {"30,4", "52,3", "2,8", "Los porcentajes suman 86 %: deberían sumar 100 %."},
        {"30,4", "49,3", "20,8", nullptr},  // exactly 100,5
        {"30,4", "49,3", "20,81", "Los porcentajes suman 101 %: deberían sumar 100 %."},
        {"30", "50", "", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.proteinas) + "/" + c.carbohidratos + "/" + c.grasas);
        const MapaDeTextos valores = {{u"proteinas"_qs, q(c.proteinas)},
                                      {u"carbohidratos"_qs, q(c.carbohidratos)},
                                      {u"grasas"_qs, q(c.grasas)}};
        // Both branches have to become an optional, so the text is wrapped explicitly; an empty
        // string would not equal the absence of a warning.
        EXPECT_EQ(avisoDeMacros(valores), c.aviso ? std::optional(q(c.aviso)) : std::nullopt);
    }
}

TEST(ValoracionNutricionalReglas, TheSuggestedEnergyIsOfferedOnlyWhileCaloriesAreBlank) {
    const MapaDeTextos signos = {{u"peso"_qs, u"80"_qs}, {u"talla"_qs, u"180"_qs}};
    const MapaDeTextos moderada = {{u"actividad"_qs, u"moderada"_qs}};
    // The figure fits the Mifflin-St Jeor equation: 10 × 80 + 6.25 × 180 - 5 × 30 + 5 = 1780 at
    // rest, times 1.55 for moderate activity, gives 2759.
    EXPECT_EQ(kcalSugeridas(moderada, signos, 30, u"hombre"_qs), 2759);
    MapaDeTextos conBlancos = moderada;
    // Three blanks do not count as calories written, so the suggestion is still offered.
    conBlancos.insert(u"kcal"_qs, u"   "_qs);
    EXPECT_EQ(kcalSugeridas(conBlancos, signos, 30, u"hombre"_qs), 2759);
    MapaDeTextos escrito = moderada;
    escrito.insert(u"kcal"_qs, u"2000"_qs);
    // A written figure withdraws the suggestion whatever its value; it is not compared with the
    // 2759.
    EXPECT_EQ(kcalSugeridas(escrito, signos, 30, u"hombre"_qs), std::nullopt);
    // With the age unknown, or with no activity as in the next check, there is no figure at all
    // instead of one based on a default.
    EXPECT_EQ(kcalSugeridas(moderada, signos, std::nullopt, u"hombre"_qs), std::nullopt);
    EXPECT_EQ(kcalSugeridas({}, signos, 30, u"hombre"_qs), std::nullopt);
}

TEST(ValoracionNutricionalReglas, ThePlanFileNameKeepsOnlyPlainLettersAndDigits) {
    // The name is lowered and each run of other characters becomes a single hyphen, accented
    // letters included. "José, O'Neil" gives jos, a hyphen for "é, ", o, a hyphen for the
    // apostrophe, and neil. The double hyphen in the second case is the one that ends the prefix
    // followed by the one for the Ñ.
    const std::pair<const char*, const char*> casos[] = {
        {"Ana María Pérez", "plan-de-alimentacion-ana-mar-a-p-rez.pdf"},
        {"ÑANDÚ  Peña 2", "plan-de-alimentacion--and-pe-a-2.pdf"},
        {"José, O'Neil", "plan-de-alimentacion-jos-o-neil.pdf"},
    };
    for (const auto& [nombre, archivo] : casos) {
        EXPECT_EQ(nombreDelPdfDelPlan(q(nombre)), q(archivo)) << nombre;
    }
}

TEST(ValoracionNutricionalReglas, TheValuesAreTheTrimmedWrittenFieldsAndTheChoices) {
    // Covers the three fates of a field: trimmed, dropped for being blank, and dropped because
    // planTipo is not one of the assessment's fields.
    const MapaDeTextos campos = {{u"cintura"_qs, u" 90 "_qs},
                                 {u"kcal"_qs, u"   "_qs},
                                 {u"habitos"_qs, u"Duerme poco\n"_qs},
                                 {u"planTipo"_qs, u"diario"_qs}};
    EXPECT_EQ(valoresDeValoracion(campos, std::nullopt, std::nullopt),
              (MapaDeTextos{{u"cintura"_qs, u"90"_qs}, {u"habitos"_qs, u"Duerme poco"_qs}}));
    // Activity and goal come as separate optionals and are added under their own keys; when empty,
    // as above, they leave no key.
    EXPECT_EQ(valoresDeValoracion(campos, u"ligera"_qs, u"bajar"_qs),
              (MapaDeTextos{{u"cintura"_qs, u"90"_qs},
                            {u"habitos"_qs, u"Duerme poco"_qs},
                            {u"actividad"_qs, u"ligera"_qs},
                            {u"objetivo"_qs, u"bajar"_qs}}));
    EXPECT_EQ(camposNutricionales().size(), 16);
    // The long texts have limits of their own, 4000 and 3000, against 20 for a short measurement
    // such as the waist.
    EXPECT_EQ(topeNutricional(u"recordatorio24h"_qs), 4000);
    EXPECT_EQ(topeNutricional(u"recomendaciones"_qs), 3000);
    EXPECT_EQ(topeNutricional(u"cintura"_qs), 20);
}

// Holds both sections, since they share a window and one of them feeds on the other's values. The
// stored reports start empty in each test.
class SeccionesDeConsultaTest : public ConVentanaDeSeccion {
protected:
    SeccionesDeConsultaTest() : ConVentanaDeSeccion(QSize(1100, 1500)) {}

    SignosVitales* signos(MapaDeTextos valores, QString motivo = {}, bool editable = true) {
        // The callback gets a single key and its text, so cambios holds one entry per change of a
        // field and not whole maps. The window is passed as the parent and owns the section.
        return poner(new SignosVitales(
            std::move(valores), std::move(motivo), editable,
            [this](const QString& clave, const QString& texto) {
                cambios.emplace_back(clave, texto);
            },
            ventana.get()));
    }

    ValoracionNutricional* valoracion(ValoracionNutricional::Datos datos) {
        // The goal and plan callbacks are left empty, so these tests also show that the section
        // can be built and used without them.
        ValoracionNutricional::Avisos avisos{
            .alCambiar = [this](const QString& clave,
                                const QString& texto) { cambios.emplace_back(clave, texto); },
            .alCambiarActividad = [this](const QString& clave) { actividades.push_back(clave); },
            .alCambiarObjetivo = {},
            .alPedirPdf = [this] { ++pdfs; },
            .vistaDelPlan = {}};
        return poner(new ValoracionNutricional(std::move(datos), std::move(avisos), ventana.get()));
    }

    // A man of 30, 80 kg and 180 cm, moderately active: 2759 kcal a day in all.
    static ValoracionNutricional::Datos adulto() {
        // The base case that tests alter one datum at a time. Calories are left out on purpose,
        // since the suggested energy is offered only while they are blank.
        return {.campos = {{u"cintura"_qs, u"92"_qs}, {u"cadera"_qs, u"100"_qs}},
                .actividad = u"moderada"_qs,
                .objetivo = std::nullopt,
                .signos = {{u"peso"_qs, u"80"_qs}, {u"talla"_qs, u"180"_qs}},
                .edad = 30,
                .sexo = u"hombre"_qs,
                .plan = {}};
    }

    std::size_t cambiosDe(const QString& clave, const QString& texto) const {
        // Counts exact pairs of key and text. The partial texts reported while a word is being
        // typed do not match, so a result of 1 means that the final text was reported once.
        return std::count(cambios.begin(), cambios.end(), std::pair(clave, texto));
    }

    std::vector<std::pair<QString, QString>> cambios;
    std::vector<QString> actividades;
    int pdfs = 0;
};

// The index is computed from the two boxes as they change, and a dash stands for it whenever one
// is missing or unusable.
TEST_F(SeccionesDeConsultaTest, TheIndexFollowsTheTypedWeightAndHeight) {
    SignosVitales* vista = signos({});
    auto* peso = requerido<QLineEdit>(vista, "signo-peso");
    auto* talla = requerido<QLineEdit>(vista, "signo-talla");
    auto* imc = requerido<QLineEdit>(vista, "signo-imc");
    ASSERT_TRUE(peso && talla && imc);
    EXPECT_EQ(imc->text(), q("—"));
    EXPECT_TRUE(imc->isReadOnly());
    EXPECT_EQ(peso->width(), 150);

    escribirEn(peso, u"70"_qs);
    escribirEn(talla, u"170"_qs);
    // 70 / 1.70² = 24.22, rounded to one decimal and written with a comma.
    EXPECT_EQ(imc->text(), u"24,2"_qs);
    EXPECT_EQ(vista->signos().value(u"talla"_qs), u"170"_qs);
    EXPECT_EQ(cambiosDe(u"talla"_qs, u"170"_qs), 1u);

    // A height in metres is not taken: the box says so with a dash and the text stays.
    talla->setFocus();
    escribirEn(talla, u"1,70"_qs);
    EXPECT_EQ(imc->text(), q("—"));
    // escribirEn replaces what the box held, so "1,70" is the whole text and not an addition to
    // "170".
    EXPECT_EQ(talla->text(), u"1,70"_qs);
    // The field being typed in is the same one and keeps the focus.
    EXPECT_EQ(findByName<QLineEdit>(vista, u"signo-talla"_qs), talla);
    EXPECT_TRUE(talla->hasFocus());

    // While the editor saves the fields take no input, and the focus stays where it was.
    vista->setOcupado(true);
    QTest::keyClicks(talla, u"5"_qs);
    EXPECT_EQ(talla->text(), u"1,70"_qs);
    EXPECT_TRUE(talla->hasFocus());
    vista->setOcupado(false);
    // Typing goes on where the cursor was, at the end, so the save has moved neither the focus nor
    // the cursor.
    QTest::keyClicks(talla, u"0"_qs);
    EXPECT_EQ(talla->text(), u"1,700"_qs);
}

TEST_F(SeccionesDeConsultaTest, TheReasonFieldShowsWhileARequiredSignIsBlankOrAReasonIsWritten) {
    MapaDeTextos sinSaturacion = signosCompletos();
    // Saturation is not a required sign, so the form counts as complete and the reason starts out
    // hidden.
    sinSaturacion.remove(u"saturacion"_qs);
    SignosVitales* vista = signos(sinSaturacion);
    auto* motivo = requerido<QLineEdit>(vista, "signos-incompletos");
    auto* temperatura = requerido<QLineEdit>(vista, "signo-temperatura");
    ASSERT_TRUE(motivo && temperatura);
    EXPECT_FALSE(motivo->isVisible());

    // A single blank makes the temperature count as missing, just as an empty box would.
    escribirEn(temperatura, u" "_qs);
    EXPECT_TRUE(motivo->isVisible());
    EXPECT_EQ(motivo->placeholderText(), q("Teleconsulta; paciente pediátrico…"));

    escribirEn(motivo, u"Teleconsulta"_qs);
    // The reason goes through the same callback as the signs, under a key of its own.
    EXPECT_EQ(cambiosDe(u"signosIncompletos"_qs, u"Teleconsulta"_qs), 1u);
    escribirEn(temperatura, u"36,5"_qs);
    EXPECT_TRUE(motivo->isVisible()) << "a reason written keeps its field";
    EXPECT_EQ(vista->motivo(), u"Teleconsulta"_qs);

    motivo->clear();
    // With the temperature written again, the reason was all that kept the field in view, so
    // clearing it hides the field.
    EXPECT_FALSE(motivo->isVisible());
}

TEST_F(SeccionesDeConsultaTest, ReadOnlySignsAreOneLineOrNothingAtAll) {
    SignosVitales* vacia = signos({{u"peso"_qs, u"  "_qs}}, u" "_qs, false);
    // isHidden is true only if the section hid itself; a negated isVisible would also pass when a
    // parent is not on screen.
    EXPECT_TRUE(vacia->isHidden());

    SignosVitales* vista = signos({{u"peso"_qs, u"70"_qs}, {u"talla"_qs, u"170"_qs}}, {}, false);
    EXPECT_TRUE(vista->isVisible());
    auto* linea = requerido<QLabel>(vista, "signos-linea");
    ASSERT_NE(linea, nullptr);
    EXPECT_EQ(linea->text(), q("Peso: 70 kg · Talla: 170 cm · IMC: 24,2 kg/m²"));
    EXPECT_EQ(linea->textFormat(), Qt::PlainText);
    // Reading mode builds no input boxes at all; it does not merely disable them.
    EXPECT_EQ(findByName(vista, u"signo-peso"_qs), nullptr);
}

// The button has to act as typing does: fill the box, report once and then hide, because calories
// are no longer blank.
TEST_F(SeccionesDeConsultaTest, TheSuggestedEnergyGoesIntoCaloriesLikeTyping) {
    ValoracionNutricional* vista = valoracion(adulto());
    auto* usar = requerido<QPushButton>(vista, "nutricion-usar-sugerido");
    auto* kcal = requerido<QLineEdit>(vista, "nutricion-kcal");
    ASSERT_TRUE(usar && kcal);
    ASSERT_TRUE(usar->isVisible());
    EXPECT_EQ(usar->text(), q("Usar 2759 kcal (su gasto total)"));

    QTest::mouseClick(usar, Qt::LeftButton);
    EXPECT_EQ(kcal->text(), u"2759"_qs);
    EXPECT_EQ(cambiosDe(u"kcal"_qs, u"2759"_qs), 1u);
    EXPECT_FALSE(usar->isVisible());
    EXPECT_EQ(vista->valores().value(u"kcal"_qs), u"2759"_qs);

    // Blanks are no calories; anything else is.
    escribirEn(kcal, u"  "_qs);
    EXPECT_TRUE(usar->isVisible());
    escribirEn(kcal, u"  1"_qs);
    EXPECT_FALSE(usar->isVisible());

    // Without the weight from the vital signs there is nothing to suggest.
    kcal->clear();
    ASSERT_TRUE(usar->isVisible());
    // setSignos replaces the whole map, so leaving out the weight removes it. Calories are still
    // blank here, which makes the missing weight the only reason for the button to go.
    vista->setSignos({{u"talla"_qs, u"180"_qs}});
    EXPECT_FALSE(usar->isVisible());

    vista->setOcupado(true);
    // Saving makes the text box read-only but disables the button and the combo box.
    EXPECT_TRUE(kcal->isReadOnly());
    EXPECT_FALSE(requerido(vista, "nutricion-pdf")->isEnabled());
    EXPECT_FALSE(requerido(vista, "nutricion-actividad")->isEnabled());
}

TEST_F(SeccionesDeConsultaTest, TheSummaryAndTheMacroWarningFollowTheFields) {
    ValoracionNutricional::Datos datos = adulto();
    // With no measurements the summary has nothing to show. The activity stays, because the end of
    // this test starts from it.
    datos.signos.clear();
    datos.campos.clear();
    ValoracionNutricional* vista = valoracion(std::move(datos));
    auto* resumen = requerido<QWidget>(vista, "nutricion-resumen");
    auto* aviso = requerido<QLabel>(vista, "nutricion-macros");
    ASSERT_TRUE(resumen && aviso);
    EXPECT_FALSE(resumen->isVisible());
    EXPECT_FALSE(aviso->isVisible());

    vista->setSignos({{u"peso"_qs, u"80"_qs}, {u"talla"_qs, u"180"_qs}});
    ASSERT_TRUE(resumen->isVisible());
    // Looks the labels up again on each call, so the result is right even if the section rebuilds
    // them when its data change.
    const auto textos = [resumen] {
        QStringList t;
        for (QLabel* l : resumen->findChildren<QLabel*>()) {
            t << l->text();
        }
        return t.join(u'|');
    };
    EXPECT_TRUE(textos().contains(u"IMC: "_qs)) << textos().toStdString();
    // 80 / 1.80² = 24.69, shown as 24,7.
    EXPECT_TRUE(textos().contains(q("24,7 kg/m²"))) << textos().toStdString();

    auto* proteinas = requerido<QLineEdit>(vista, "nutricion-proteinas");
    auto* carbohidratos = requerido<QLineEdit>(vista, "nutricion-carbohidratos");
    auto* grasas = requerido<QLineEdit>(vista, "nutricion-grasas");
    escribirEn(proteinas, u"30"_qs);
    escribirEn(carbohidratos, u"50"_qs);
    escribirEn(grasas, u"21"_qs);
    ASSERT_TRUE(aviso->isVisible());
    // 30 + 50 + 21 = 101. With 20,4 in the last box the sum is 100,4, inside the margin, and the
    // warning goes.
    EXPECT_EQ(aviso->text(), q("Los porcentajes suman 101 %: deberían sumar 100 %."));
    escribirEn(grasas, u"20,4"_qs);
    EXPECT_FALSE(aviso->isVisible());

    auto* actividad = requerido<QComboBox>(vista, "nutricion-actividad");
    ASSERT_NE(actividad, nullptr);
    // A key without a name would turn into an empty string here and fail the comparison, instead
    // of reading an empty optional.
    EXPECT_EQ(actividad->currentText(), nombreDeActividad(u"moderada"_qs).value_or(QString()));
    EXPECT_EQ(actividad->count(), nivelesDeActividad().size());

    // A new activity reaches the editor and the suggestion follows it.
    auto* usar = requerido<QPushButton>(vista, "nutricion-usar-sugerido");
    ASSERT_NE(usar, nullptr);
    EXPECT_EQ(usar->text(), q("Usar 2759 kcal (su gasto total)"));
    QTest::keyClick(actividad, Qt::Key_Home);
    // A single entry: showing the stored activity when the section was built reported nothing, and
    // the Home key, which selects the first item, reported once.
    EXPECT_EQ(actividades, std::vector<QString>{u"sedentaria"_qs});
    // The same 1780 kcal at rest, now times 1.2, gives 2136.
    EXPECT_EQ(usar->text(), q("Usar 2136 kcal (su gasto total)"));
    EXPECT_EQ(vista->valores().value(u"actividad"_qs), u"sedentaria"_qs);
}

TEST_F(SeccionesDeConsultaTest, AChildsSummaryEndsWithTheGrowthChartNote) {
    ValoracionNutricional::Datos datos = adulto();
    // Only the age changes from the adult case, so the note can come from nothing else.
    datos.edad = 15;
    ValoracionNutricional* vista = valoracion(std::move(datos));
    auto* nota = requerido<QLabel>(vista, "nutricion-resumen-nota");
    ASSERT_NE(nota, nullptr);
    EXPECT_TRUE(nota->isVisible());
    EXPECT_EQ(nota->text(), q("Menor de 18: el IMC se valora con las curvas de la OMS."));
}

// The short form drops whole groups of fields, and with them the parts that depend on them, such
// as the energy suggestion and the macro warning.
TEST_F(SeccionesDeConsultaTest, TheBasicAssessmentHasOnlyItsFields) {
    ValoracionNutricional::Datos datos = adulto();
    datos.basica = true;
    ValoracionNutricional* vista = valoracion(std::move(datos));
    // The data are the adult's, which in the full form do offer 2759 kcal, so the absence of the
    // suggestion here comes from the basic form and not from missing values.
    const std::pair<const char*, bool> claves[] = {
        {"nutricion-cintura", true},
        {"nutricion-cadera", true},
        {"nutricion-actividad", true},
        {"nutricion-comidasAlDia", true},
        {"nutricion-agua", true},
        {"nutricion-habitos", true},
        {"nutricion-recomendaciones", true},
        {"nutricion-resumen", true},
        {"nutricion-brazo", false},
        {"nutricion-grasa", false},
        {"nutricion-musculo", false},
        {"nutricion-recordatorio24h", false},
        {"nutricion-preferencias", false},
        {"nutricion-objetivo", false},
        {"nutricion-pesoMeta", false},
        {"nutricion-kcal", false},
        {"nutricion-proteinas", false},
        {"nutricion-carbohidratos", false},
        {"nutricion-grasas", false},
        {"nutricion-usar-sugerido", false},
        {"nutricion-macros", false},
        {"nutricion-pdf", false},
    };
    for (const auto& [clave, esta] : claves) {
        EXPECT_EQ(visibleEn(vista, clave) != nullptr, esta) << clave;
    }
    const QList<QLabel*> rotulos = vista->findChildren<QLabel*>();
    // The headings are looked for by their text among the section's labels, because no key is used
    // for them.
    EXPECT_TRUE(std::any_of(rotulos.begin(), rotulos.end(), [](QLabel* l) {
        return l->text() == q("Valoración nutricional básica");
    }));
    EXPECT_TRUE(std::any_of(rotulos.begin(), rotulos.end(), [](QLabel* l) {
        return l->text() == q("Indicaciones de alimentación");
    }));

    // What is typed in a long field reaches the editor as typed.
    auto* habitos = requerido<QPlainTextEdit>(vista, "nutricion-habitos");
    ASSERT_NE(habitos, nullptr);
    QTest::keyClicks(habitos, u"Fuma"_qs);
    // Four keystrokes on an empty box; only the last leaves the whole word, so this pair appears
    // once.
    EXPECT_EQ(cambiosDe(u"habitos"_qs, u"Fuma"_qs), 1u);
    EXPECT_EQ(vista->valores().value(u"habitos"_qs), u"Fuma"_qs);
}

TEST_F(SeccionesDeConsultaTest, ReadOnlyAssessmentShowsTheWrittenValuesAndThePdf) {
    ValoracionNutricional::Datos datos = adulto();
    datos.editable = false;
    datos.objetivo = u"bajar"_qs;
    datos.campos.insert(u"pesoMeta"_qs, u"75"_qs);
    datos.campos.insert(u"recomendaciones"_qs, u"<b>Menos sal</b>"_qs);
    ValoracionNutricional* vista = valoracion(std::move(datos));
    EXPECT_EQ(findByName<QLineEdit>(vista, u"nutricion-cadera"_qs), nullptr);
    // Each value becomes a line with its label and unit. The goal takes the target weight into its
    // own line, and the markup in the recommendations has to come out as typed.
    const std::pair<const char*, const char*> lineas[] = {
        {"nutricion-cadera", "Cadera: 100 cm"},
        {"nutricion-actividad", "Actividad física: Moderada"},
        {"nutricion-objetivo", "Objetivo: Bajar de peso · peso meta 75 kg"},
        {"nutricion-recomendaciones", "<b>Menos sal</b>"},
    };
    for (const auto& [clave, texto] : lineas) {
        auto* l = requerido<QLabel>(vista, clave);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), q(texto)) << clave;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << clave;
    }
    // The waist is written in the data, yet it gets no line under its own key.
    EXPECT_EQ(findByName(vista, u"nutricion-cintura"_qs), nullptr);
    EXPECT_TRUE(requerido(vista, "nutricion-resumen")->isVisible());
    auto* pdf = requerido<QPushButton>(vista, "nutricion-pdf");
    ASSERT_NE(pdf, nullptr);
    QTest::mouseClick(pdf, Qt::LeftButton);
    // The document can still be requested while reading: the button stays active and its callback
    // runs once per click.
    EXPECT_EQ(pdfs, 1);
}

TEST_F(SeccionesDeConsultaTest, AFullAssessmentWithItsSummary) {
    ValoracionNutricional::Datos datos = adulto();
    datos.campos.insert(u"habitos"_qs, u"Duerme seis horas; no fuma."_qs);
    datos.campos.insert(u"proteinas"_qs, u"30"_qs);
    datos.campos.insert(u"carbohidratos"_qs, u"50"_qs);
    datos.campos.insert(u"grasas"_qs, u"21"_qs);
    // Reads datos.signos before datos is moved from in the next statement; in the opposite order
    // the vital signs could be built from an emptied map.
    SignosVitales* vitales = signos(datos.signos);
    ValoracionNutricional* vista = valoracion(std::move(datos));
    EXPECT_TRUE(vitales->isVisible());
    EXPECT_TRUE(requerido(vista, "nutricion-resumen")->isVisible());
    // Offered because calories are blank, while the macro warning shows because 30 + 50 + 21 =
    // 101, so both conditional parts are on screen together.
    EXPECT_TRUE(requerido(vista, "nutricion-usar-sugerido")->isVisible());
    EXPECT_TRUE(requerido(vista, "nutricion-macros")->isVisible());
    en_pantalla::capturar(ventana.get(), "valoracion-nutricional.png");
}

}  // namespace prueba_signos_y_nutricion
