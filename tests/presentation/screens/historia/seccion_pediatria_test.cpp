// The paediatric section of a consultation: its rules as plain functions, then the section as
// a real widget on the offscreen platform, fed as the consultation editor feeds it and read
// through its keys.
#include "presentation/screens/historia/seccion_pediatria.h"

#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/historia/piezas_de_seccion.h"

#include "con_ventana_de_seccion.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace prueba_seccion_pediatria {

// Decodes UTF-8, so accents, bullets and emoji compare correctly. It also takes the const char*
// fields of the case tables, which a _qs literal cannot do.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// The reference instant of the consultations below; a girl born on 10 March is 9 months old.
QDateTime hoy() {
    // Fixed rather than read from the clock, so that ages, reminders and expected texts stay the
    // same whenever the tests run.
    return QDateTime(QDate(2026, 12, 17), QTime(12, 0));
}
const char* const kNueveMeses = "2026-03-10";

// At 9 months all three reminders apply, since the age lies within 6 to 59 months, within 6 to 23
// months and under 2 years. The tests compare the wording literally.
const char* const kVitaminaA = "De 6 a 59 meses: megadosis de vitamina A cada 6 meses.";
const char* const kMicronutrientes =
    "De 6 a 23 meses: micronutrientes en polvo (90 sobres, uno pasando un día).";
const char* const kPerimetro = "Antes de los 2 años se mide el perímetro cefálico.";

// Only an exactly empty text counts as unanswered: " 42 " keeps its spaces and three blanks stay
// as an answer, while "" goes. "peso" and "otra" go because they are not keys of this section.
TEST(SeccionPediatricaReglas, TheValuesKeepWhatIsTypedAndDropEmptyAndForeignKeys) {
    const MapaDeTextos textos = {{u"perimetroCefalico"_qs, u" 42 "_qs},
                                 {u"semanasAlNacer"_qs, u""_qs},
                                 {u"desarrollo"_qs, u"   "_qs},
                                 {u"peso"_qs, u"8"_qs}};
    const MapaDeTextos elegidos = {
        {u"vitaminaA"_qs, u"no"_qs}, {u"hierro"_qs, u""_qs}, {u"otra"_qs, u"si"_qs}};
    EXPECT_EQ(valoresPediatricos(textos, elegidos),
              (MapaDeTextos{{u"perimetroCefalico"_qs, u" 42 "_qs},
                            {u"desarrollo"_qs, u"   "_qs},
                            {u"vitaminaA"_qs, u"no"_qs}}));
    EXPECT_TRUE(valoresPediatricos({}, {}).isEmpty());
    // The limits differ by field. The 500 of suplementos is the one the widget test further down
    // reaches with 499 letters and an emoji.
    EXPECT_EQ(topePediatrico(u"perimetroCefalico"_qs), 20);
    EXPECT_EQ(topePediatrico(u"desarrollo"_qs), 2000);
    EXPECT_EQ(topePediatrico(u"suplementos"_qs), 500);
}

TEST(SeccionPediatricaReglas, AnEmojiCountsAsOneCharacterAndIsNeverCutInHalf) {
    // A QString holds UTF-16, where each of these emoji takes two units: the text has 6 units but
    // 4 characters. The first 2 characters are therefore 3 units, and cutting by units would leave
    // half an emoji.
    const QString texto = q("a😀b😀");
    EXPECT_EQ(caracteresVistos(texto), 4);
    EXPECT_EQ(primerosCaracteres(texto, 2), q("a😀"));
    EXPECT_EQ(primerosCaracteres(texto, 3), q("a😀b"));
    // A limit beyond the length returns the whole text and a limit of 0 returns an empty one.
    EXPECT_EQ(primerosCaracteres(texto, 9), texto);
    EXPECT_EQ(primerosCaracteres(texto, 0), QString());
}

TEST(SeccionPediatricaReglas, TheGrowthBoxSaysWhatIsMissing) {
    struct Caso {
        std::optional<QString> sexo;
        std::optional<QString> nacimiento;
        const char* texto;
    };
    // The order of the checks shows in the second case: sex and birth date are both unusable, and
    // the sex is named. A birth date of blanks counts as missing. The age limit is named only when
    // both data are there.
    const Caso casos[] = {
        {std::nullopt, u"2020-01-01"_qs, "Para las curvas de la OMS falta el sexo del paciente."},
        {u"otro"_qs, std::nullopt, "Para las curvas de la OMS falta el sexo del paciente."},
        {u"mujer"_qs, std::nullopt, "Para las curvas de la OMS falta la fecha de nacimiento."},
        {u"hombre"_qs, u"  "_qs, "Para las curvas de la OMS falta la fecha de nacimiento."},
        {u"hombre"_qs, u"1990-01-01"_qs, "Las curvas de la OMS llegan hasta los 19 años."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(sinCurvas(c.sexo, c.nacimiento), q(c.texto));
    }
}

TEST(SeccionPediatricaReglas, TheVerdictColourFollowsTheClassTheDeviationAndPlausibility) {
    struct Caso {
        const char* clase;
        double z;
        bool fueraDeRango;
        const char* rol;
    };
    // Implausibility wins over the class: a normal range at 5.6 flagged out of range is red. A low
    // weight at -2.35 is red too, while Sobrepeso at exactly 2.0 is still amber. An empty role
    // means no special colour.
    const Caso casos[] = {
        {"Rango normal", 0.4, false, ""},
        {"Rango normal", 5.6, true, "clinico-texto-rojo"},
        {"Peso bajo", -2.35, false, "clinico-texto-rojo"},
        {"Riesgo de sobrepeso", 1.50, false, "clinico-texto-ambar"},
        {"Sobrepeso", 2.0, false, "clinico-texto-ambar"},
        {"Obesidad", 3.1, false, "clinico-texto-rojo"},
    };
    for (const Caso& c : casos) {
        // The deviation joins the class in the trace because "Rango normal" appears twice in the
        // table.
        SCOPED_TRACE(std::string(c.clase) + " " + std::to_string(c.z));
        // Only the class, the deviation and the plausibility flag vary between cases; the
        // indicator and the other two numbers are held constant, so the role cannot depend on them
        // here.
        const Medicion m{u"peso_edad"_qs, 8, c.z, 50, q(c.clase), c.fueraDeRango};
        EXPECT_EQ(rolDeMedicion(m), q(c.rol));
    }
}

TEST(SeccionPediatricaReglas, TheRemindersFollowTheAgeAndWhatIsAnswered) {
    // With nothing answered all three reminders come, in this fixed order, which the widget test
    // below expects as well.
    EXPECT_EQ(recordatoriosPediatricos({}, q(kNueveMeses), hoy()),
              (QStringList{q(kVitaminaA), q(kMicronutrientes), q(kPerimetro)}));
    // A reminder asks for an answer, not for a yes: "no" to vitamin A settles it just as the
    // measured 44 settles the head circumference.
    EXPECT_EQ(
        recordatoriosPediatricos({{u"vitaminaA"_qs, u"no"_qs}, {u"perimetroCefalico"_qs, u"44"_qs}},
                                 q(kNueveMeses), hoy()),
        QStringList{q(kMicronutrientes)});
    EXPECT_TRUE(recordatoriosPediatricos({}, std::nullopt, hoy()).isEmpty());
    // Born after the consultation: no age, no reminders.
    EXPECT_TRUE(recordatoriosPediatricos({}, u"2027-01-01"_qs, hoy()).isEmpty());

    // The argument is an age in days, and the advice changes between 730, which is twice 365, and
    // 731. An unknown age gets the advice for standing.
    EXPECT_EQ(ayudaDePosicion(730), q("Antes de los 2 años, acostado"));
    EXPECT_EQ(ayudaDePosicion(731), q("Desde los 2 años, de pie"));
    EXPECT_EQ(ayudaDePosicion(std::nullopt), q("Desde los 2 años, de pie"));
}

// GoogleTest builds a new fixture for each test, so the list of reports starts empty every time.
// Within one test it is shared by all the sections built there.
class SeccionPediatricaTest : public ConVentanaDeSeccion {
protected:
    SeccionPediatricaTest() : ConVentanaDeSeccion(QSize(1100, 1500)) {}

    // A girl of 9 months unless told otherwise.
    SeccionPediatrica* seccion(MapaDeTextos valores, bool editable = true, MapaDeTextos signos = {},
                               std::optional<QString> nacimiento = q(kNueveMeses),
                               std::optional<QString> sexo = u"mujer"_qs) {
        // The callback stores each reported map whole, which lets the tests check both how many
        // reports came and what they held. The instant is passed in, so the section's age
        // calculation has a fixed reference.
        return poner(new SeccionPediatrica(
            std::move(valores), editable, std::move(signos), std::move(nacimiento), std::move(sexo),
            hoy(), [this](MapaDeTextos v) { avisos.push_back(std::move(v)); }, ventana.get()));
    }

    // The texts of the labels that show inside `caja`, in order.
    static QStringList textosDe(const QWidget* caja) {
        // The search goes through all descendants in the order of the object tree, not by screen
        // position. Lists compared exactly therefore depend on the order in which the section
        // creates its labels.
        QStringList textos;
        for (QLabel* l : caja->findChildren<QLabel*>()) {
            // isVisible is false for a label whose parent is hidden, and also until the window
            // itself is shown, so only what the user could see is collected.
            if (l->isVisible() && !l->text().isEmpty()) {
                textos << l->text();
            }
        }
        return textos;
    }

    // The same inside the widget named `clave`; empty when none shows.
    static QStringList textosEn(const QWidget* vista, const char* clave) {
        // The null check comes first because textosDe dereferences its argument. A missing box and
        // a box without texts both give an empty list.
        const QWidget* caja = visibleEn(vista, clave);
        return caja ? textosDe(caja) : QStringList();
    }

    // One entry per report, each with the complete set of values rather than just the key that
    // changed; back() is the latest state.
    std::vector<MapaDeTextos> avisos;
};

TEST_F(SeccionPediatricaTest, EachChangeOfTheValuesIsReportedOnce) {
    SeccionPediatrica* vista =
        seccion({{u"desarrollo"_qs, u"Sonríe"_qs}, {u"notaVieja"_qs, u"de otro sitio"_qs}});
    auto* perimetro = requerido<QLineEdit>(vista, "pediatria-perimetroCefalico");
    ASSERT_NE(perimetro, nullptr);
    EXPECT_EQ(perimetro->width(), 175);
    EXPECT_TRUE(avisos.empty()) << "building reports nothing";

    // keyClicks sends one key at a time, so typing 42 gives two reports, "4" and "42". Left and
    // Home move the cursor without changing the text and must add none.
    QTest::keyClicks(perimetro, u"4"_qs);
    QTest::keyClicks(perimetro, u"2"_qs);
    QTest::keyClick(perimetro, Qt::Key_Left);
    QTest::keyClick(perimetro, Qt::Key_Home);
    // A key of the stored map that the section does not write is not carried on.
    const std::vector<MapaDeTextos> esperados = {
        {{u"desarrollo"_qs, q("Sonríe")}, {u"perimetroCefalico"_qs, u"4"_qs}},
        {{u"desarrollo"_qs, q("Sonríe")}, {u"perimetroCefalico"_qs, u"42"_qs}},
    };
    EXPECT_EQ(avisos, esperados);

    // Emptied, the key goes; only blanks, they are kept as typed.
    auto* desarrollo = requerido<QPlainTextEdit>(vista, "pediatria-desarrollo");
    ASSERT_NE(desarrollo, nullptr);
    desarrollo->clear();
    ASSERT_EQ(avisos.size(), 3u);
    EXPECT_EQ(avisos.back(), (MapaDeTextos{{u"perimetroCefalico"_qs, u"42"_qs}}));
    // Blanks count as a value here just as in valoresPediatricos; only the clear() that follows
    // removes the key.
    escribirEn(perimetro, u"  "_qs);
    EXPECT_EQ(avisos.back(), (MapaDeTextos{{u"perimetroCefalico"_qs, u"  "_qs}}));
    perimetro->clear();
    EXPECT_TRUE(avisos.back().isEmpty());

    // Choosing reports the code; choosing it again reports nothing.
    auto* vacunas = requerido<QComboBox>(vista, "pediatria-vacunas");
    ASSERT_NE(vacunas, nullptr);
    // Index -1 means nothing chosen yet. The list holds just the vaccine states, with no blank
    // entry standing for "unanswered".
    EXPECT_EQ(vacunas->currentIndex(), -1);
    EXPECT_EQ(vacunas->count(), estadosDeVacunas().size());
    const std::size_t antes = avisos.size();
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it by hand after setting the index. The two steps together must give a single report.
    vacunas->setCurrentIndex(1);
    Q_EMIT vacunas->activated(1);
    ASSERT_EQ(avisos.size(), antes + 1);
    EXPECT_EQ(avisos.back(), (MapaDeTextos{{u"vacunas"_qs, estadosDeVacunas().at(1).clave}}));
    Q_EMIT vacunas->activated(1);
    EXPECT_EQ(avisos.size(), antes + 1);
    // What the section returns when asked must match what it last reported.
    EXPECT_EQ(vista->valores(), avisos.back());
}

TEST_F(SeccionPediatricaTest, ANineMonthOldGirlIsRemindedOfWhatTheMinistryAsksFor) {
    SeccionPediatrica* vista = seccion({});
    EXPECT_EQ(textosEn(vista, "pediatria-avisos"),
              (QStringList{q("A esta edad el MSP pide:"), q("•  ") + q(kVitaminaA),
                           q("•  ") + q(kMicronutrientes), q("•  ") + q(kPerimetro)}));
    auto* ayuda = requerido<QLabel>(vista, "pediatria-posicion-ayuda");
    ASSERT_NE(ayuda, nullptr);
    EXPECT_EQ(ayuda->text(), q("Antes de los 2 años, acostado"));

    // With the age known but no measurement the box asks for them; a head circumference
    // answers its reminder and shows its result.
    EXPECT_EQ(textosEn(vista, "pediatria-calculado"),
              (QStringList{u"Edad: "_qs, u"9 meses"_qs,
                           q("Escribe el peso y la talla (signos vitales) o el perímetro "
                             "cefálico.")}));
    // One entry has two effects: its reminder leaves the list, and the growth box gains a line for
    // head circumference without any vital signs.
    escribirEn(requerido<QLineEdit>(vista, "pediatria-perimetroCefalico"), u"43"_qs);
    EXPECT_FALSE(textosEn(vista, "pediatria-avisos").contains(q("•  ") + q(kPerimetro)));
    EXPECT_TRUE(
        textosEn(vista, "pediatria-calculado").contains(q("Perímetro cefálico para la edad: ")));

    // For the shot: the vital signs of the editor and the longest feeding label.
    vista->setSignos({{u"peso"_qs, u"7"_qs}, {u"talla"_qs, u"66"_qs}});
    auto* alimentacion = requerido<QComboBox>(vista, "pediatria-alimentacion");
    ASSERT_NE(alimentacion, nullptr);
    // The entry is found by its stored code rather than its position or label, so reordering the
    // list does not affect this step.
    alimentacion->setCurrentIndex(alimentacion->findData(u"complementaria"_qs));
    en_pantalla::capturar(ventana.get(), "seccion-pediatria.png");
    ventana->resize(480, 1700);
    en_pantalla::capturar(ventana.get(), "seccion-pediatria-estrecha.png");
}

TEST_F(SeccionPediatricaTest, AStoredChoiceShowsItsLabelAndAnswersItsReminder) {
    // The stored value is the code "no" while the box shows the label "No". As in the plain
    // function, a negative answer also settles the reminder.
    SeccionPediatrica* vista = seccion({{u"vitaminaA"_qs, u"no"_qs}});
    auto* vitamina = requerido<QComboBox>(vista, "pediatria-vitaminaA");
    ASSERT_NE(vitamina, nullptr);
    EXPECT_EQ(vitamina->currentText(), u"No"_qs);
    EXPECT_EQ(vitamina->count(), 2);
    EXPECT_EQ(vitamina->width(), 190);
    EXPECT_FALSE(textosEn(vista, "pediatria-avisos").contains(q("•  ") + q(kVitaminaA)));
    EXPECT_TRUE(textosEn(vista, "pediatria-avisos").contains(q("•  ") + q(kMicronutrientes)));

    // Once everything due is answered the box goes.
    escribirEn(requerido<QLineEdit>(vista, "pediatria-perimetroCefalico"), u"43"_qs);
    // Vitamin A was stored and the head circumference has just been typed, so this is the last
    // reminder pending. Index 0 carries the code "si", which the final check reads from the
    // report.
    auto* micronutrientes = requerido<QComboBox>(vista, "pediatria-micronutrientes");
    ASSERT_NE(micronutrientes, nullptr);
    micronutrientes->setCurrentIndex(0);
    Q_EMIT micronutrientes->activated(0);
    EXPECT_EQ(visibleEn(vista, "pediatria-avisos"), nullptr);
    EXPECT_EQ(avisos.back().value(u"micronutrientes"_qs), u"si"_qs);
}

TEST_F(SeccionPediatricaTest, TheGrowthBoxFollowsTheVitalSignsOfTheEditor) {
    SeccionPediatrica* vista = seccion({});
    EXPECT_FALSE(textosEn(vista, "pediatria-calculado").contains(u"Peso para la edad: "_qs));

    // Vital signs belong to the editor, not to this section: they refresh the growth box but must
    // not trigger the callback.
    vista->setSignos({{u"peso"_qs, u"8"_qs}});
    const QStringList textos = textosEn(vista, "pediatria-calculado");
    EXPECT_TRUE(textos.contains(u"Peso para la edad: "_qs)) << textos.join(u'|').toStdString();
    EXPECT_TRUE(avisos.empty()) << "the section's own values did not change";
    auto* peso = requerido<QLabel>(vista, "medicion-peso_edad");
    ASSERT_NE(peso, nullptr);
    EXPECT_TRUE(peso->text().startsWith(u"Z "_qs)) << peso->text().toStdString();

    // A weight no child of 9 months has is shown in red, to be checked.
    vista->setSignos({{u"peso"_qs, u"40"_qs}});
    // The label is looked up again instead of reusing the pointer, so the test does not rely on
    // setSignos keeping the same label object.
    peso = visibleEn<QLabel>(vista, "medicion-peso_edad");
    ASSERT_NE(peso, nullptr);
    EXPECT_TRUE(peso->text().endsWith(u" (revisa la medida)"_qs)) << peso->text().toStdString();
    EXPECT_EQ(peso->property("rol").toString(), u"clinico-texto-rojo"_qs);
    EXPECT_EQ(peso->textFormat(), Qt::PlainText);

    // Born at 32 weeks the curves take the corrected age, and each verdict has its colour.
    SeccionPediatrica* prematura = seccion({{u"semanasAlNacer"_qs, u"32"_qs}}, true,
                                           {{u"peso"_qs, u"9,5"_qs}, {u"talla"_qs, u"68"_qs}});
    EXPECT_TRUE(textosEn(prematura, "pediatria-calculado")
                    .contains(q("9 meses · las curvas usan la edad corregida")));
    struct Veredicto {
        // Completes the object name of the label, as in "medicion-peso_edad".
        const char* indicador;
        const char* clase;
        QRgb color;
    };
    // The amber and red verdicts in the theme's text tones, readable on the page.
    const QRgb normal = AppTheme::light().onSurface.rgba();
    // Sobrepeso is expected in red here although the rule test has it in amber at 2.0, so the
    // class alone does not settle the colour.
    for (const Veredicto& v :
         {Veredicto{"peso_edad", "Posible problema de crecimiento", 0xFF92400E},
          Veredicto{"talla_edad", "Rango normal", normal},
          Veredicto{"peso_talla", "Sobrepeso", 0xFFB91C1C}}) {
        SCOPED_TRACE(v.indicador);
        auto* linea =
            visibleEn<QLabel>(prematura, (std::string("medicion-") + v.indicador).c_str());
        ASSERT_NE(linea, nullptr);
        EXPECT_TRUE(linea->text().contains(q(v.clase))) << linea->text().toStdString();
        // Reads the colour the label ends up with, through the role it really paints with, whereas
        // the check on the "rol" property above only covers the name of the role.
        EXPECT_EQ(linea->palette().color(linea->foregroundRole()).rgba(), v.color);
    }

    // Without the sex there are no curves, and the box says why.
    SeccionPediatrica* sinSexo =
        seccion({}, true, {{u"peso"_qs, u"8"_qs}}, q(kNueveMeses), std::nullopt);
    // The comparison is exact: the age line is absent too, although the birth date is known and a
    // weight was given.
    EXPECT_EQ(textosEn(sinSexo, "pediatria-calculado"),
              QStringList{q("Para las curvas de la OMS falta el sexo del paciente.")});
}

TEST_F(SeccionPediatricaTest, ALongFieldTakesItsLimitCountingAnEmojiAsOne) {
    SeccionPediatrica* vista = seccion({});
    auto* suplementos = requerido<QPlainTextEdit>(vista, "pediatria-suplementos");
    ASSERT_NE(suplementos, nullptr);
    // Inserted in one go like a paste: 499 letters and 2 emoji are 501 characters, one over the
    // limit of 500. The last emoji goes whole, leaving 500 characters in 501 UTF-16 units.
    suplementos->insertPlainText(QString(499, u'a') + q("😀😀"));
    EXPECT_EQ(suplementos->toPlainText(), QString(499, u'a') + q("😀"));
    EXPECT_EQ(avisos.back().value(u"suplementos"_qs), QString(499, u'a') + q("😀"));

    // While busy, text fields become read-only, which in Qt still allows selecting and copying,
    // and the denver control is disabled instead. Ending the busy state must undo both.
    vista->setOcupado(true);
    EXPECT_TRUE(suplementos->isReadOnly());
    EXPECT_TRUE(requerido<QLineEdit>(vista, "pediatria-pesoAlNacer")->isReadOnly());
    EXPECT_FALSE(requerido(vista, "pediatria-denver")->isEnabled());
    vista->setOcupado(false);
    EXPECT_FALSE(suplementos->isReadOnly());
    EXPECT_TRUE(requerido(vista, "pediatria-denver")->isEnabled());
}

TEST_F(SeccionPediatricaTest, ReadOnlyShowsTheSummaryAndTheWrittenFreeTexts) {
    SeccionPediatrica* vista = seccion({{u"perimetroCefalico"_qs, u"43"_qs},
                                        {u"vitaminaA"_qs, u"si"_qs},
                                        {u"desarrollo"_qs, u"<b>Gatea</b>"_qs},
                                        {u"suplementos"_qs, u""_qs}},
                                       false, {{u"peso"_qs, u"8"_qs}});
    // None of these may show when reading: the input fields, the growth box, the reminders even
    // though micronutrients are unanswered, and the free texts that are empty or were never
    // written.
    for (const char* clave :
         {"pediatria-perimetroCefalico", "pediatria-vitaminaA", "pediatria-calculado",
          "pediatria-avisos", "pediatria-suplementos", "pediatria-alimentacionNotas"}) {
        EXPECT_EQ(visibleEn(vista, clave), nullptr) << clave;
    }
    const QStringList resumen = textosEn(vista, "pediatria-resumen");
    EXPECT_TRUE(resumen.contains(u"Edad: "_qs)) << resumen.join(u'|').toStdString();
    EXPECT_TRUE(resumen.contains(u"Peso para la edad: "_qs));
    // This line comes from the vitamin A answer "si", not from the free text stored under
    // "suplementos". That text is empty, so its own heading, "Suplementos (detalle)", must be
    // absent below.
    EXPECT_TRUE(resumen.contains(u"Suplementos: "_qs));
    EXPECT_TRUE(resumen.contains(u"vitamina A (megadosis)"_qs));

    const QStringList todo = textosDe(vista);
    EXPECT_EQ(todo.first(), u"Crecimiento y desarrollo"_qs);
    EXPECT_TRUE(todo.contains(u"Desarrollo psicomotor"_qs));
    EXPECT_FALSE(todo.contains(u"Suplementos (detalle)"_qs));
    auto* desarrollo = requerido<QLabel>(vista, "pediatria-desarrollo");
    ASSERT_NE(desarrollo, nullptr);
    // The tags must appear as typed. By default a QLabel guesses the format and would render this
    // as bold, hence the check for plain text.
    EXPECT_EQ(desarrollo->text(), u"<b>Gatea</b>"_qs);
    EXPECT_EQ(desarrollo->textFormat(), Qt::PlainText);
    // At least one interaction flag must be set, so the written text is not a wholly inert label.
    EXPECT_FALSE(desarrollo->textInteractionFlags() == Qt::NoTextInteraction);
    en_pantalla::capturar(ventana.get(), "seccion-pediatria-lectura.png");
}

}  // namespace prueba_seccion_pediatria
