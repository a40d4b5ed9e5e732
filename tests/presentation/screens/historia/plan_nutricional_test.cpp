// The meal plan of a consultation: its rules as plain functions over the plan map, then the
// editor as a real widget on the offscreen platform, fed and read as the nutrition assessment
// feeds and reads it.
#include "presentation/screens/historia/plan_nutricional.h"

#include "core/theme/app_theme.h"
#include "presentation/screens/historia/piezas_de_seccion.h"

#include "en_pantalla.h"
#include "widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace prueba_plan_nutricional {

// Decodes a narrow literal as UTF-8, so the accents, check marks and emoji in the expected texts
// become proper QString characters. An emoji such as 😀 lies outside the basic plane and takes two
// QChar units, which is what the limit tests further down play on.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Goes through keys on both sides of the border. Week numbers run from 1 to 4 and supplement
// numbers from 1 to 8, the day must be one of the short codes, case counts, and an empty key
// belongs to nobody. A cell key is recognised by its week and day alone: "s2_mie_" is accepted
// with no meal after it.
TEST(PlanNutricionalTest, EsSuyaDrawsTheLineBetweenPlanAndAssessment) {
    const std::pair<const char*, bool> casos[] = {
        {"planTipo", true},
        {"almuerzo", true},
        {"mediaManana", true},
        {"s1_lun_desayuno", true},
        {"s4_dom_merienda", true},
        {"s2_mie_", true},
        {"sup1_producto", true},
        {"sup8_cuando", true},
        {"s5_lun_desayuno", false},
        {"s0_lun_desayuno", false},
        {"s1_lunes_almuerzo", false},
        {"sup9_producto", false},
        {"sup10_dosis", false},
        {"kcal", false},
        {"cintura", false},
        {"Almuerzo", false},
        {"", false},
    };
    // The key goes into the failure message because all the cases share this one assertion, whose
    // text would otherwise be the same for each.
    for (const auto& [clave, suya] : casos) {
        EXPECT_EQ(PlanNutricional::esSuya(QString::fromUtf8(clave)), suya) << clave;
    }
}

// --- The rules ---

TEST(PlanNutricionalReglas, TheSupplementRowsReachTheHighestNumberWithAnyFieldWritten) {
    // One stored plan and the number of rows the editor has to open for it.
    struct Caso {
        MapaDeTextos plan;
        int filas;
    };
    // The count is the highest number in use, not how many rows hold text: a lone sup5_dosis gives
    // 5, with rows 1 to 4 counted as empty ones. Any field is enough, not just the product. Blanks
    // do not count, so sup2 with a product and sup6 with only spaces give 2.
    const Caso casos[] = {
        {{}, 0},
        {{{u"sup1_producto"_qs, u"Creatina"_qs}}, 1},
        {{{u"sup5_dosis"_qs, u"1 tableta"_qs}}, 5},
        {{{u"sup2_producto"_qs, u"Omega 3"_qs}, {u"sup6_cuando"_qs, u"   "_qs}}, 2},
        {{{u"sup8_duracion"_qs, u"30 días"_qs}}, 8},
    };
    for (const Caso& c : casos) {
        // The plan's keys are printed on failure, since the cases have no name of their own.
        EXPECT_EQ(filasDeSuplementos(c.plan), c.filas) << c.plan.keys().join(u',').toStdString();
    }
}

TEST(PlanNutricionalReglas, ChipsAreMarkedOnlyByTextOfTheirOwnWeekAndDay) {
    // The days are taken by position, so the test also relies on the list starting with Monday and
    // going on with Tuesday.
    const DiaDeLaSemana& lunes = diasDeLaSemana().at(0);
    const DiaDeLaSemana& martes = diasDeLaSemana().at(1);
    // Three near misses in one plan: Monday of week 1 holds only blanks, Monday has text only in
    // week 2, and Tuesday only in week 3. A label that looked at the wrong week or day would show
    // a mark it should not.
    const MapaDeTextos plan = {{u"s1_lun_desayuno"_qs, u"  \n "_qs},
                               {u"s2_lun_almuerzo"_qs, u"Pollo"_qs},
                               {u"s3_mar_merienda"_qs, u"Fruta"_qs}};
    EXPECT_EQ(etiquetaDeDia(plan, 1, lunes), u"Lun"_qs) << "blanks are no text";
    EXPECT_EQ(etiquetaDeDia(plan, 2, lunes), q("Lun ✓"));
    // Week 2 does hold text, but on Monday, and Tuesday's text is in week 3; neither may mark
    // Tuesday of week 2.
    EXPECT_EQ(etiquetaDeDia(plan, 2, martes), u"Mar"_qs);
    EXPECT_EQ(etiquetaDeDia(plan, 3, martes), q("Mar ✓"));
    EXPECT_EQ(etiquetaDeSemana(plan, 1), u"Semana 1"_qs);
    EXPECT_EQ(etiquetaDeSemana(plan, 2), q("Semana 2 ✓"));
    // Week 4 has no key at all, which must read the same as a week of blanks.
    EXPECT_EQ(etiquetaDeSemana(plan, 4), u"Semana 4"_qs);
}

// The (week, day) cells an edit list reaches, in order and without repeats.
QStringList celdasDe(const QList<AsignacionDelPlan>& asignaciones) {
    QStringList celdas;
    for (const auto& [clave, texto] : asignaciones) {
        // Six characters cover the week and the day, as "s2_mar" in "s2_mar_desayuno". This holds
        // while the week is a single digit and the day code has three letters.
        const QString celda = clave.left(6);
        if (!celdas.contains(celda)) {
            celdas.append(celda);
        }
    }
    return celdas;
}

TEST(PlanNutricionalReglas, ADayCopyReachesTheTickedDaysAndWithAllWeeksTheSameDayElsewhere) {
    // The source is Tuesday of week 1, with two meals written. The fruit in week 3 is there to be
    // overwritten by a meal the source lacks.
    const MapaDeTextos plan = {{u"planTipo"_qs, u"mensual"_qs},
                               {u"s1_mar_desayuno"_qs, u"Avena "_qs},
                               {u"s1_mar_almuerzo"_qs, u"Pollo"_qs},
                               {u"s3_mar_merienda"_qs, u"Fruta"_qs}};
    // What the user would choose in the copy sheet, and the cells that choice must reach, listed
    // in the order the copy gives them.
    struct Caso {
        const char* nombre;
        QString tipo;
        QStringList dias;
        bool todas;
        QStringList celdas;
    };
    // Copying to all weeks adds the source's own day in the other weeks, while in the source week
    // that day is left out. Two ticked days plus all weeks therefore give 2 cells in week 1 and 3
    // in each of weeks 2 to 4, 11 in all. The days are passed as Sunday, Monday and come back in
    // calendar order, so the order of ticking does not matter.
    const Caso casos[] = {
        {"all weeks, no day ticked", u"mensual"_qs, {}, true, {"s2_mar", "s3_mar", "s4_mar"}},
        {"one day, this week", u"mensual"_qs, {u"jue"_qs}, false, {"s1_jue"}},
        {"the day itself ticked is not a target", u"mensual"_qs, {u"mar"_qs}, false, {}},
        {"days and weeks",
         u"mensual"_qs,
         {u"dom"_qs, u"lun"_qs},
         true,
         {"s1_lun", "s1_dom", "s2_lun", "s2_mar", "s2_dom", "s3_lun", "s3_mar", "s3_dom", "s4_lun",
          "s4_mar", "s4_dom"}},
        {"a weekly plan has one week", u"semanal"_qs, {u"vie"_qs}, true, {"s1_vie"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QList<AsignacionDelPlan> copia =
            copiaDelDia(plan, c.tipo, 1, u"mar"_qs, c.dias, c.todas);
        EXPECT_EQ(celdasDe(copia), c.celdas);
        // Each target cell receives one assignment per meal, written or not. Counting them catches
        // a copy that skips the empty meals and so leaves old text behind in the target.
        EXPECT_EQ(copia.size(), c.celdas.size() * tiemposDeComida().size());
    }
    // Each target meal takes the source's text as typed, or is emptied where the source is.
    const QList<AsignacionDelPlan> copia = copiaDelDia(plan, u"mensual"_qs, 1, u"mar"_qs, {}, true);
    EXPECT_TRUE(copia.contains(AsignacionDelPlan(u"s3_mar_desayuno"_qs, u"Avena "_qs)));
    EXPECT_TRUE(copia.contains(AsignacionDelPlan(u"s4_mar_almuerzo"_qs, u"Pollo"_qs)));
    // The source has no merienda, so the "Fruta" of week 3 is answered with an empty text. That
    // empty assignment is how a copy clears a field; leaving the key out would keep the old meal.
    EXPECT_TRUE(copia.contains(AsignacionDelPlan(u"s3_mar_merienda"_qs, QString())));
}

TEST(PlanNutricionalReglas, AWeekCopyFillsEveryCellOfTheOtherWeeks) {
    // "cena" is not among the meals, so its key must not travel with the week. Monday of week 2 is
    // empty while week 4 has a Monday breakfast, which the copy has to clear.
    const MapaDeTextos plan = {{u"s2_vie_cena"_qs, u"no es una comida"_qs},
                               {u"s2_vie_almuerzo"_qs, u"Pescado"_qs},
                               {u"s4_lun_desayuno"_qs, u"Pan"_qs}};
    const QList<AsignacionDelPlan> copia = copiaDeLaSemana(plan, u"mensual"_qs, 2);
    // Three target weeks of seven days make 21 cells, even though the source week has a meal on
    // Friday only: its empty days are copied as well.
    EXPECT_EQ(celdasDe(copia).size(), 3 * 7);
    EXPECT_FALSE(celdasDe(copia).contains(u"s2_lun"_qs));
    EXPECT_TRUE(copia.contains(AsignacionDelPlan(u"s1_vie_almuerzo"_qs, u"Pescado"_qs)));
    EXPECT_TRUE(copia.contains(AsignacionDelPlan(u"s4_lun_desayuno"_qs, QString())));
    // A weekly plan has a single week, so there is no other one to copy to and the list is empty.
    EXPECT_TRUE(copiaDeLaSemana(plan, u"semanal"_qs, 1).isEmpty());
}

TEST(PlanNutricionalReglas, RemovingASupplementMovesTheLaterOnesUp) {
    // The removed row has a field that the row after it lacks (cuando), and the later row has one
    // that the removed row lacks (dosis). Both directions of the move are thus put to the test.
    const MapaDeTextos plan = {{u"sup1_producto"_qs, u"Creatina"_qs},
                               {u"sup2_producto"_qs, u"Omega 3"_qs},
                               {u"sup2_cuando"_qs, u"Con el almuerzo"_qs},
                               {u"sup3_producto"_qs, u"Magnesio"_qs},
                               {u"sup3_dosis"_qs, u"1 tableta"_qs}};
    MapaDeTextos despues = plan;
    // The second argument is the row to remove and the third the number of rows in use. The edits
    // are applied with a plain insert, so cleared fields stay in the map as keys with empty text,
    // and the two readers below must treat those as absent.
    for (const auto& [clave, texto] : quitaDelSuplemento(plan, 2, 3)) {
        despues.insert(clave, texto);
    }
    // Magnesio arrives in row 2 with its dose, and "Con el almuerzo" is gone. Had only the written
    // fields been moved, Magnesio would have inherited the time of Omega 3.
    EXPECT_EQ(suplementosDe(despues),
              (QList<Suplemento>{{u"Creatina"_qs, {}, {}, {}},
                                 {u"Magnesio"_qs, u"1 tableta"_qs, {}, {}}}));
    EXPECT_EQ(filasDeSuplementos(despues), 2) << "the moved row leaves no trace of Omega 3";

    // With a row count of 1 there is nothing to move up, so the result is just the fields of row 1
    // emptied. The plan still holds rows 2 and 3; the count passed in, not the map, decides how
    // far the move reaches.
    const QList<AsignacionDelPlan> laUnica = quitaDelSuplemento(plan, 1, 1);
    EXPECT_EQ(laUnica.size(), camposDeSuplemento().size());
    for (const auto& [clave, texto] : laUnica) {
        EXPECT_TRUE(clave.startsWith(u"sup1_"_qs) && texto.isEmpty()) << clave.toStdString();
    }
    // A row number past the count produces no edits.
    EXPECT_TRUE(quitaDelSuplemento(plan, 4, 3).isEmpty());
}

TEST(PlanNutricionalReglas, TheReadOnlyPlanIsItsHeadingAndOneLinePerDayAndSupplement) {
    using C = RenglonDelPlan::Clase;
    // A stored plan and the lines it must be read as, each with the class that tells a title, a
    // week heading and an ordinary line apart.
    struct Caso {
        const char* nombre;
        MapaDeTextos plan;
        QList<RenglonDelPlan> renglones;
    };
    // A plan with no planTipo is read as the single-day one. Days, weeks and meals without text
    // get no line, so the monthly case jumps from week 1 to week 3. A supplement is listed only if
    // it has a product: sup3 with just a dose is dropped, and the empty sup1 before sup2 leaves no
    // gap. If nothing remains, not even the heading appears, whatever the type says.
    const Caso casos[] = {
        {"nothing at all", {{u"planTipo"_qs, u"mensual"_qs}, {u"s1_lun_desayuno"_qs, u" "_qs}}, {}},
        {"one day, lunch only",
         {{u"almuerzo"_qs, u" Pollo con arroz "_qs}},
         {{C::titulo, q("Plan de alimentación")}, {C::linea, u"Almuerzo: Pollo con arroz"_qs}}},
        {"weekly: meals joined, later weeks left out",
         {{u"planTipo"_qs, u"semanal"_qs},
          {u"s1_lun_desayuno"_qs, u"avena con fruta"_qs},
          {u"s1_lun_almuerzo"_qs, u"pollo con arroz"_qs},
          {u"s1_mie_mediaTarde"_qs, u"yogur"_qs},
          {u"s2_lun_desayuno"_qs, u"pan"_qs}},
         {{C::titulo, q("Plan de alimentación semanal")},
          {C::linea, u"Lunes: desayuno, avena con fruta; almuerzo, pollo con arroz"_qs},
          {C::linea, q("Miércoles: media tarde, yogur")}}},
        {"monthly: a heading per week that holds text, then the supplements",
         {{u"planTipo"_qs, u"mensual"_qs},
          {u"s1_dom_merienda"_qs, u"fruta"_qs},
          {u"s3_lun_desayuno"_qs, u"pan"_qs},
          {u"sup2_producto"_qs, u"Creatina"_qs},
          {u"sup2_dosis"_qs, u"5 g"_qs},
          {u"sup3_dosis"_qs, u"sin producto no cuenta"_qs}},
         {{C::titulo, q("Plan de alimentación mensual")},
          {C::semana, u"Semana 1"_qs},
          {C::linea, u"Domingo: merienda, fruta"_qs},
          {C::semana, u"Semana 3"_qs},
          {C::linea, u"Lunes: desayuno, pan"_qs},
          {C::titulo, u"Suplementos indicados"_qs},
          {C::linea, q("•  Creatina · 5 g")}}},
        {"supplements only",
         {{u"sup1_producto"_qs, u"Omega 3"_qs}},
         {{C::titulo, u"Suplementos indicados"_qs}, {C::linea, q("•  Omega 3")}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QList<RenglonDelPlan> renglones = lecturaDelPlan(c.plan);
        // An assertion that stops the test, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(renglones.size(), c.renglones.size());
        for (qsizetype i = 0; i < renglones.size(); ++i) {
            EXPECT_EQ(renglones[i].texto, c.renglones[i].texto);
            EXPECT_EQ(renglones[i].clase, c.renglones[i].clase) << renglones[i].texto.toStdString();
        }
    }
}

TEST(PlanNutricionalReglas, LimitsCountCharactersAsTheUserSeesThem) {
    // A single-day plan allows longer meals than a monthly one.
    EXPECT_EQ(topeDeComida(u"diario"_qs), 1500);
    EXPECT_EQ(topeDeComida(u"mensual"_qs), 800);
    // "a😀b" is three characters as seen but four QChar units. Taking the first 2 must give three
    // units; a cut by units would split the emoji in half.
    EXPECT_EQ(primerosCaracteres(q("a😀b"), 2), q("a😀"));
    EXPECT_EQ(primerosCaracteres(q("😀😀😀"), 2), q("😀😀"));
    // A text shorter than the limit comes back whole.
    EXPECT_EQ(primerosCaracteres(u"abc"_qs, 5), u"abc"_qs);
    // The fields are addressed by position here, so reordering the list of supplement fields makes
    // these two lines fail or check another field.
    EXPECT_EQ(camposDeSuplemento().at(2).tope, 160);
    EXPECT_EQ(camposDeSuplemento().at(3).ancho, 170);
}

// --- The editor ---

class PlanNutricionalVista : public ::testing::Test {
protected:
    // Gives each test an active window with one column. The theme is applied before the window is
    // built, and an ASSERT that fails here keeps the test body from running.
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = ventanaConColumna(QSize(1000, 1400));
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        columna->setContentsMargins(24, 24, 24, 24);
        // The stretch takes up the spare height at the bottom, and plan() counts on it being the
        // last item of the column.
        columna->addStretch();
        ventana->activateWindow();
        // Keyboard focus belongs to the active window, so the hasFocus() checks in the tests would
        // be unreliable without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    void TearDown() override {
        // The window goes first and takes the editors with it, since their callback writes into
        // avisos. Left to the fixture's destructor, avisos would be destroyed before ventana, as
        // members go in reverse order of declaration.
        ventana.reset();
        // One turn of the event loop lets what the teardown left queued run before the next test
        // starts.
        QTest::qWait(0);
    }

    // Builds an editor, or the read-only form, inside the window and returns it. The window is its
    // parent and owns it, so tests hold the pointer without deleting it. Each plan the widget
    // reports is appended to avisos.
    PlanNutricional* plan(MapaDeTextos valores, bool editable = true) {
        auto* vista = new PlanNutricional(
            std::move(valores), editable,
            [this](MapaDeTextos p) { avisos.push_back(std::move(p)); }, ventana.get());
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        // Position count() - 1 is just before the closing stretch, so a second view is placed
        // below the first.
        columna->insertWidget(columna->count() - 1, vista);
        // A widget added to the layout of a visible window is shown through a queued call. Without
        // this turn of the event loop, the visibility checks would find it still hidden.
        QTest::qWait(0);
        return vista;
    }

    // The latest plan reported. No report at all and a report of an empty plan look the same here,
    // so tests that need to know that nothing was reported look at avisos itself.
    MapaDeTextos ultimo() const { return avisos.empty() ? MapaDeTextos() : avisos.back(); }

    // Clicks a button as the user would, after checking that it can be clicked. The ASSERTs leave
    // only this helper: the calling test records the failure and goes on.
    static void pulsar(QWidget* vista, const char* clave) {
        auto* boton = requerido<QAbstractButton>(vista, clave);
        ASSERT_NE(boton, nullptr);
        ASSERT_TRUE(boton->isVisible() && boton->isEnabled()) << clave;
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // A missing button gives an empty text instead of a null dereference. An ASSERT cannot be used
    // here because the function returns a value.
    static QString textoDe(QWidget* vista, const char* clave) {
        auto* boton = requerido<QAbstractButton>(vista, clave);
        return boton ? boton->text() : QString();
    }

    // Opens the day-copy sheet, ticks the boxes named and confirms.
    void copiarDia(QWidget* vista, std::initializer_list<const char*> casillas) {
        pulsar(vista, "plan-copiar-dia");
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "copiar-dia");
        ASSERT_NE(hoja, nullptr);
        for (const char* casilla : casillas) {
            auto* caja = requerido<QCheckBox>(hoja, casilla);
            ASSERT_NE(caja, nullptr);
            caja->setChecked(true);
        }
        QTest::mouseClick(requerido<QPushButton>(hoja, "copiar-dia-confirmar"), Qt::LeftButton);
        // The next sheet of the same name is found only once this one is gone.
        ASSERT_TRUE(waitFor([&] { return !ventana->findChild<AppSheet*>(u"copiar-dia"_qs); }));
    }

    std::unique_ptr<QWidget> ventana;
    std::vector<MapaDeTextos> avisos;
};

TEST_F(PlanNutricionalVista, TypingReportsTheTrimmedPlanAndBlanksMarkNothing) {
    // A weekly plan without any meal: it opens on Monday with nothing worth copying.
    PlanNutricional* vista = plan({{u"planTipo"_qs, u"semanal"_qs}});
    EXPECT_EQ(requerido<QPushButton>(vista, "plan-tipo-semanal")->isChecked(), true);
    EXPECT_TRUE(requerido<QPushButton>(vista, "plan-tipo-semanal")->icon().isNull());
    EXPECT_EQ(visibleEn(vista, "plan-semana-1"), nullptr) << "a weekly plan has no week chips";
    EXPECT_EQ(requerido<QLabel>(vista, "plan-dia-titulo")->text(), u"Lunes"_qs);
    auto* desayuno = visibleEn<QPlainTextEdit>(vista, "nutricion-s1_lun_desayuno");
    ASSERT_NE(desayuno, nullptr);
    // An empty day cannot be copied, as that would only erase the others.
    EXPECT_FALSE(requerido(vista, "plan-copiar-dia")->isEnabled());
    EXPECT_EQ(textoDe(vista, "plan-copiar-dia"), q("Copiar el lunes a otros días"));

    desayuno->setFocus();
    QTest::keyClicks(desayuno, u"  "_qs);
    // The comparison is made on trimmed text, so two spaces in an empty meal equal the plan as it
    // was and no report goes out.
    EXPECT_TRUE(avisos.empty()) << "blanks are no change";
    EXPECT_EQ(textoDe(vista, "plan-dia-lun"), u"Lun"_qs);
    EXPECT_FALSE(requerido(vista, "plan-copiar-dia")->isEnabled());

    QTest::keyClicks(desayuno, u"avena "_qs);
    // The field now holds "  avena " but the report carries "avena". The whole map is compared, so
    // a stray key for another meal would fail here too.
    EXPECT_EQ(ultimo(), (MapaDeTextos{{u"planTipo"_qs, u"semanal"_qs},
                                      {u"s1_lun_desayuno"_qs, u"avena"_qs}}));
    EXPECT_EQ(textoDe(vista, "plan-dia-lun"), q("Lun ✓"));
    // The chip grows with its mark, short of the next one, once its row laid it out again.
    QWidget* lunes = requerido(vista, "plan-dia-lun");
    EXPECT_TRUE(waitFor([&] { return lunes->width() >= lunes->sizeHint().width(); }));
    EXPECT_LT(lunes->geometry().right(), requerido(vista, "plan-dia-mar")->geometry().left());
    // The copy button follows the typing, without leaving the field or changing the day.
    EXPECT_TRUE(requerido(vista, "plan-copiar-dia")->isEnabled());
    // The field typed in is the same one, with the text as typed and the focus.
    EXPECT_EQ(visibleEn<QPlainTextEdit>(vista, "nutricion-s1_lun_desayuno"), desayuno);
    EXPECT_EQ(desayuno->toPlainText(), u"  avena "_qs);
    EXPECT_TRUE(desayuno->hasFocus());

    // Another day shows its own fields; the first keeps its text.
    pulsar(vista, "plan-dia-jue");
    EXPECT_EQ(requerido<QLabel>(vista, "plan-dia-titulo")->text(), u"Jueves"_qs);
    EXPECT_FALSE(desayuno->isVisible());
    ASSERT_NE(visibleEn(vista, "nutricion-s1_jue_desayuno"), nullptr);
    EXPECT_EQ(textoDe(vista, "plan-copiar-dia"), q("Copiar el jueves a otros días"));

    // A paste past the limit is cut at 800 characters as seen, an emoji being one.
    auto* merienda = visibleEn<QPlainTextEdit>(vista, "nutricion-s1_jue_merienda");
    ASSERT_NE(merienda, nullptr);
    // setPlainText stands in for the paste. 801 emoji are 1602 QChar units; the right cut leaves
    // 800 emoji, or 1600 units, whereas a limit counted in units would leave 400.
    merienda->setPlainText(QString(q("😀")).repeated(801));
    EXPECT_EQ(merienda->toPlainText(), QString(q("😀")).repeated(800));
    // The report must carry the text after the cut, not the one that was pasted.
    EXPECT_EQ(ultimo().value(u"s1_jue_merienda"_qs), QString(q("😀")).repeated(800));

    // While the editor saves, nothing takes input.
    vista->setOcupado(true);
    // Text fields turn read-only while the buttons are disabled, hence the different checks.
    EXPECT_TRUE(merienda->isReadOnly());
    EXPECT_FALSE(requerido(vista, "plan-tipo")->isEnabled());
    EXPECT_FALSE(requerido(vista, "plan-copiar-dia")->isEnabled());
    EXPECT_FALSE(requerido(vista, "suplemento-anadir")->isEnabled());
    vista->setOcupado(false);
    EXPECT_FALSE(merienda->isReadOnly());
    // Thursday has a merienda by now, so the end of the busy state must give the copy button back
    // in its enabled form.
    EXPECT_TRUE(requerido(vista, "plan-copiar-dia")->isEnabled());
}

TEST_F(PlanNutricionalVista, AChangeOfTypeKeepsTheTextsOfTheOtherTypes) {
    // Texts for all three types live side by side in one map: "desayuno" for the single day, week
    // 1 for the weekly plan and week 3 for the monthly one.
    PlanNutricional* vista = plan({{u"planTipo"_qs, u"mensual"_qs},
                                   {u"desayuno"_qs, u"Pan"_qs},
                                   {u"s1_lun_desayuno"_qs, u"Avena"_qs},
                                   {u"s3_mar_almuerzo"_qs, u"Pollo"_qs}});
    // Week 3 is marked before anyone has opened it, so the mark comes from the plan and not from
    // the fields on screen.
    EXPECT_EQ(textoDe(vista, "plan-semana-3"), q("Semana 3 ✓"));
    EXPECT_EQ(textoDe(vista, "plan-semana-2"), u"Semana 2"_qs);
    pulsar(vista, "plan-semana-3");
    pulsar(vista, "plan-dia-mar");
    EXPECT_EQ(requerido<QLabel>(vista, "plan-dia-titulo")->text(), q("Martes · semana 3"));
    EXPECT_EQ(textoDe(vista, "plan-copiar-semana"), q("Copiar la semana 3 a las demás"));

    // Weekly: week 1 only; the later weeks stay in the plan, unseen.
    pulsar(vista, "plan-tipo-semanal");
    // Week 3 does not exist in a weekly plan, so the selection has to fall back to 1, or the
    // editor would go on writing into a week out of sight.
    EXPECT_EQ(vista->semana(), 1);
    EXPECT_EQ(vista->dia(), u"mar"_qs) << "the day stays";
    EXPECT_EQ(ultimo().value(u"planTipo"_qs), u"semanal"_qs);
    EXPECT_EQ(ultimo().value(u"s3_mar_almuerzo"_qs), u"Pollo"_qs);
    EXPECT_EQ(visibleEn(vista, "plan-semana-3"), nullptr);
    EXPECT_EQ(visibleEn(vista, "plan-copiar-semana"), nullptr);
    EXPECT_EQ(visibleEn(vista, "nutricion-s3_mar_almuerzo"), nullptr);
    ASSERT_NE(visibleEn(vista, "nutricion-s1_mar_almuerzo"), nullptr);
    EXPECT_EQ(requerido<QLabel>(vista, "plan-dia-titulo")->text(), u"Martes"_qs);

    // Back to monthly: the week comes back with its text.
    pulsar(vista, "plan-tipo-mensual");
    EXPECT_EQ(textoDe(vista, "plan-semana-3"), q("Semana 3 ✓"));
    // The return to monthly stays on week 1, so week 3 has to be chosen again to see its lunch.
    pulsar(vista, "plan-semana-3");
    auto* almuerzo = visibleEn<QPlainTextEdit>(vista, "nutricion-s3_mar_almuerzo");
    ASSERT_NE(almuerzo, nullptr);
    EXPECT_EQ(almuerzo->toPlainText(), u"Pollo"_qs);

    // One day: no type key; its meals show, the cells stay in the plan.
    pulsar(vista, "plan-tipo-diario");
    // The single-day type is stored as the absence of planTipo, the same form the read-only rules
    // start from.
    EXPECT_FALSE(ultimo().contains(u"planTipo"_qs));
    EXPECT_EQ(ultimo().value(u"s1_lun_desayuno"_qs), u"Avena"_qs);
    EXPECT_EQ(visibleEn(vista, "plan-dia-lun"), nullptr);
    EXPECT_EQ(visibleEn(vista, "plan-copiar-dia"), nullptr);
    auto* pan = visibleEn<QPlainTextEdit>(vista, "nutricion-desayuno");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->toPlainText(), u"Pan"_qs);

    // Weekly again: the key is back and the week is the first.
    pulsar(vista, "plan-tipo-semanal");
    EXPECT_EQ(ultimo().value(u"planTipo"_qs), u"semanal"_qs);
    EXPECT_EQ(vista->semana(), 1);
    EXPECT_EQ(ultimo().value(u"desayuno"_qs), u"Pan"_qs);
    // Tuesday is still the chosen day after passing through the single-day plan, which shows no
    // days at all.
    ASSERT_NE(visibleEn(vista, "nutricion-s1_mar_desayuno"), nullptr);
}

TEST_F(PlanNutricionalVista, CopyingADayFillsTheChosenDaysAndWeeks) {
    PlanNutricional* vista = plan({{u"planTipo"_qs, u"mensual"_qs},
                                   {u"s1_mar_desayuno"_qs, u"Avena"_qs},
                                   {u"s1_mar_almuerzo"_qs, u"Pollo"_qs},
                                   {u"s3_mar_merienda"_qs, u"Fruta"_qs}});
    pulsar(vista, "plan-dia-mar");

    // The sheet offers the other six days and the four weeks, nothing ticked; "Todos" ticks the
    // days and "Cancelar" changes nothing.
    pulsar(vista, "plan-copiar-dia");
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "copiar-dia");
    ASSERT_NE(hoja, nullptr);
    const QList<QLabel*> rotulos = hoja->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(rotulos.begin(), rotulos.end(),
                            [](QLabel* l) { return l->text() == q("Copiar el martes a…"); }));
    // The day being copied has no box of its own.
    EXPECT_EQ(findByName(hoja, u"copiar-a-mar"_qs), nullptr);
    const QList<QCheckBox*> casillas = hoja->findChildren<QCheckBox*>();
    // Six boxes for days and one for the four weeks.
    EXPECT_EQ(casillas.size(), 7);
    EXPECT_TRUE(std::none_of(casillas.begin(), casillas.end(),
                             [](QCheckBox* c) { return c->isChecked(); }));
    en_pantalla::capturar(ventana.get(), "plan-copiar-dia.png");
    QTest::mouseClick(requerido<QPushButton>(hoja, "copiar-dia-todos"), Qt::LeftButton);
    EXPECT_TRUE(requerido<QCheckBox>(hoja, "copiar-a-dom")->isChecked());
    EXPECT_FALSE(requerido<QCheckBox>(hoja, "copiar-dia-semanas")->isChecked());
    QTest::mouseClick(requerido<QPushButton>(hoja, "copiar-dia-cancelar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !ventana->findChild<AppSheet*>(u"copiar-dia"_qs); }));
    // Neither choosing Tuesday nor the cancelled sheet may count as an edit, so the list of
    // reports is still empty.
    EXPECT_TRUE(avisos.empty());

    // In the 4 weeks with no day ticked: Tuesday of weeks 2 to 4, an empty meal emptied.
    copiarDia(vista, {"copiar-dia-semanas"});
    // Kept as a copy because the second copy below is measured against it.
    const MapaDeTextos enLasCuatro = ultimo();
    for (const char* semana : {"s2", "s3", "s4"}) {
        EXPECT_EQ(enLasCuatro.value(q(semana) + u"_mar_desayuno"_qs), u"Avena"_qs) << semana;
        EXPECT_EQ(enLasCuatro.value(q(semana) + u"_mar_almuerzo"_qs), u"Pollo"_qs) << semana;
    }
    // An emptied meal disappears from the reported plan as a key instead of staying with an empty
    // text.
    EXPECT_FALSE(enLasCuatro.contains(u"s3_mar_merienda"_qs));
    EXPECT_FALSE(enLasCuatro.contains(u"s1_jue_desayuno"_qs));
    EXPECT_EQ(textoDe(vista, "plan-semana-4"), q("Semana 4 ✓"));

    // Only Thursday: Thursday of week 1 and nothing else.
    copiarDia(vista, {"copiar-a-jue"});
    MapaDeTextos esperado = enLasCuatro;
    esperado.insert(u"s1_jue_desayuno"_qs, u"Avena"_qs);
    esperado.insert(u"s1_jue_almuerzo"_qs, u"Pollo"_qs);
    // Comparing whole maps shows that the two Thursday meals are the only difference. The tick for
    // all weeks from the previous sheet must not carry over.
    EXPECT_EQ(ultimo(), esperado);
    EXPECT_EQ(textoDe(vista, "plan-dia-jue"), q("Jue ✓"));
    pulsar(vista, "plan-dia-jue");
    auto* almuerzo = visibleEn<QPlainTextEdit>(vista, "nutricion-s1_jue_almuerzo");
    ASSERT_NE(almuerzo, nullptr);
    EXPECT_EQ(almuerzo->toPlainText(), u"Pollo"_qs);
}

TEST_F(PlanNutricionalVista, CopyingAWeekMakesTheOthersTheSame) {
    // Week 2 is the source, with one real meal and one key that is not a meal; week 4 has a
    // breakfast that the copy must remove.
    PlanNutricional* vista = plan({{u"planTipo"_qs, u"mensual"_qs},
                                   {u"s2_vie_cena"_qs, u"-"_qs},
                                   {u"s2_vie_almuerzo"_qs, u"Pescado"_qs},
                                   {u"s4_lun_desayuno"_qs, u"Pan"_qs}});
    EXPECT_FALSE(requerido(vista, "plan-copiar-semana")->isEnabled()) << "week 1 is empty";
    pulsar(vista, "plan-semana-2");
    pulsar(vista, "plan-copiar-semana");
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "copiar-semana");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "copiar-semana-texto")->text(),
              q("Las otras semanas quedan iguales a esta. Lo que ya tengan se reemplaza."));
    QTest::mouseClick(requerido<QPushButton>(hoja, "copiar-semana-si"), Qt::LeftButton);
    // Waits for a key that only the finished copy can produce, since the plan had no Friday lunch
    // in week 4.
    ASSERT_TRUE(waitFor([&] { return ultimo().contains(u"s4_vie_almuerzo"_qs); }));
    for (const char* semana : {"s1", "s3", "s4"}) {
        EXPECT_EQ(ultimo().value(q(semana) + u"_vie_almuerzo"_qs), u"Pescado"_qs) << semana;
    }
    EXPECT_FALSE(ultimo().contains(u"s4_lun_desayuno"_qs));
    EXPECT_EQ(ultimo().value(u"s2_vie_cena"_qs), u"-"_qs) << "a key that is no meal stays";
}

TEST_F(PlanNutricionalVista, RemovingSupplementsClosesTheGapDownToNone) {
    PlanNutricional* vista = plan({{u"sup1_producto"_qs, u"Creatina"_qs},
                                   {u"sup2_producto"_qs, u"Omega 3"_qs},
                                   {u"sup3_producto"_qs, u"Magnesio"_qs},
                                   {u"sup3_cuando"_qs, u"Con la cena"_qs}});
    ASSERT_NE(visibleEn(vista, "suplemento-3-producto"), nullptr);
    EXPECT_EQ(visibleEn(vista, "suplemento-4-producto"), nullptr);
    // The placeholder and the width come from the table of supplement fields, checked here on the
    // real widgets.
    EXPECT_EQ(requerido<QLineEdit>(vista, "suplemento-1-dosis")->placeholderText(),
              u"1 tableta"_qs);
    EXPECT_EQ(requerido<QLineEdit>(vista, "suplemento-1-producto")->width(), 230);

    // Removing the middle row moves row 3 into row 2, product and time together, and leaves one
    // row fewer on screen.
    pulsar(vista, "suplemento-2-quitar");
    EXPECT_EQ(requerido<QLineEdit>(vista, "suplemento-2-producto")->text(), u"Magnesio"_qs);
    EXPECT_EQ(requerido<QLineEdit>(vista, "suplemento-2-cuando")->text(), u"Con la cena"_qs);
    EXPECT_EQ(visibleEn(vista, "suplemento-3-producto"), nullptr);
    // The map has no sup3 key left; a leftover would bring back a third row the next time the plan
    // is opened.
    EXPECT_EQ(ultimo(), (MapaDeTextos{{u"sup1_producto"_qs, u"Creatina"_qs},
                                      {u"sup2_producto"_qs, u"Magnesio"_qs},
                                      {u"sup2_cuando"_qs, u"Con la cena"_qs}}));

    // From the last row to the first, so the first click has nothing to move up.
    pulsar(vista, "suplemento-2-quitar");
    pulsar(vista, "suplemento-1-quitar");
    // There is no type key in this plan, so once the supplements are gone nothing at all remains
    // to report.
    EXPECT_TRUE(ultimo().isEmpty());
    EXPECT_EQ(visibleEn(vista, "suplemento-1-producto"), nullptr);
    ASSERT_TRUE(requerido(vista, "suplemento-anadir")->isVisible());
    EXPECT_EQ(textoDe(vista, "suplemento-anadir"), q("Añadir suplemento"));

    // A row added again comes empty; at eight rows the button goes.
    for (int n = 1; n <= kMaxSuplementos; ++n) {
        pulsar(vista, "suplemento-anadir");
    }
    ASSERT_NE(visibleEn(vista, "suplemento-8-duracion"), nullptr);
    EXPECT_TRUE(requerido<QLineEdit>(vista, "suplemento-1-producto")->text().isEmpty());
    EXPECT_FALSE(requerido(vista, "suplemento-anadir")->isVisible());
    // Adding a row puts the cursor in its product, ready to type.
    EXPECT_TRUE(requerido<QLineEdit>(vista, "suplemento-8-producto")->hasFocus());

    // A field takes its limit in characters as seen: a paste past it is cut.
    auto* duracion = requerido<QLineEdit>(vista, "suplemento-8-duracion");
    // "30 " takes 3 of the 60 characters this field allows, so 57 of the 60 emoji inserted next
    // fit. The limit applies to the resulting text, not to the pasted piece alone.
    QTest::keyClicks(duracion, u"30 "_qs);
    duracion->insert(QString(q("😀")).repeated(60));
    EXPECT_EQ(duracion->text(), u"30 "_qs + QString(q("😀")).repeated(57));
    EXPECT_EQ(ultimo().value(u"sup8_duracion"_qs), duracion->text());
}

TEST_F(PlanNutricionalVista, AStoredLaterSupplementOpensWithTheEmptyRowsBeforeIt) {
    // Only row 5 is stored. Opening it as row 1 would show the user a numbering other than the one
    // in the plan.
    PlanNutricional* vista = plan({{u"sup5_producto"_qs, u"Hierro"_qs}});
    for (const char* clave : {"suplemento-1-producto", "suplemento-2-producto",
                              "suplemento-3-producto", "suplemento-4-producto"}) {
        auto* producto = visibleEn<QLineEdit>(vista, clave);
        ASSERT_NE(producto, nullptr) << clave;
        EXPECT_TRUE(producto->text().isEmpty()) << clave;
    }
    auto* quinto = visibleEn<QLineEdit>(vista, "suplemento-5-producto");
    ASSERT_NE(quinto, nullptr);
    EXPECT_EQ(quinto->text(), u"Hierro"_qs);
    EXPECT_EQ(visibleEn(vista, "suplemento-6-producto"), nullptr);
    // Five rows are open and the limit is eight, so there is still room to add.
    EXPECT_TRUE(requerido(vista, "suplemento-anadir")->isVisible());
}

TEST_F(PlanNutricionalVista, AMonthlyPlanMarksItsWeeksAndDays) {
    PlanNutricional* vista = plan({{u"planTipo"_qs, u"mensual"_qs},
                                   {u"s1_lun_desayuno"_qs, u"Avena con fruta y canela"_qs},
                                   {u"s1_lun_almuerzo"_qs, u"Pollo con arroz y ensalada"_qs},
                                   {u"s1_mie_almuerzo"_qs, u"Lentejas"_qs},
                                   {u"s3_vie_merienda"_qs, u"Yogur"_qs},
                                   {u"sup1_producto"_qs, u"Multivitamínico"_qs},
                                   {u"sup1_dosis"_qs, u"1 tableta"_qs},
                                   {u"sup1_cuando"_qs, u"Con el desayuno"_qs},
                                   {u"sup1_duracion"_qs, u"30 días"_qs}});
    EXPECT_EQ(textoDe(vista, "plan-semana-1"), q("Semana 1 ✓"));
    EXPECT_EQ(textoDe(vista, "plan-semana-3"), q("Semana 3 ✓"));
    EXPECT_EQ(textoDe(vista, "plan-dia-mie"), q("Mié ✓"));
    // Tuesday stays unmarked between two marked days, and Friday's yogurt belongs to week 3, not
    // to the week on screen.
    EXPECT_EQ(textoDe(vista, "plan-dia-mar"), u"Mar"_qs);
    en_pantalla::capturar(ventana.get(), "plan-mensual.png");
    // A phone-wide window: the chips and the supplement fields wrap onto more lines.
    ventana->resize(400, 1400);
    en_pantalla::capturar(ventana.get(), "plan-mensual-estrecho.png");
    // The 48 are the column's side margins of 24 each, which leaves 352 for the editor. A row that
    // could not wrap would force it wider than that.
    EXPECT_LE(vista->width(), 400 - 48);
}

TEST_F(PlanNutricionalVista, TheReadOnlyFormIsPlainSelectableLinesOrNothing) {
    PlanNutricional* vacio =
        plan({{u"planTipo"_qs, u"semanal"_qs}, {u"s2_lun_desayuno"_qs, u"Pan"_qs}}, false);
    // The only meal is in week 2, which a weekly plan does not read, so there are no lines and the
    // widget hides itself instead of leaving an empty frame.
    EXPECT_TRUE(vacio->isHidden()) << "a weekly plan prints only week 1";
    // Removed so that only the second view remains in the window.
    vacio->deleteLater();

    PlanNutricional* vista = plan({{u"planTipo"_qs, u"mensual"_qs},
                                   {u"s1_lun_desayuno"_qs, u"<b>avena</b> con fruta"_qs},
                                   {u"s1_lun_almuerzo"_qs, u"pollo con arroz"_qs},
                                   {u"s2_sab_mediaManana"_qs, u"nueces"_qs},
                                   {u"sup1_producto"_qs, u"Creatina"_qs},
                                   {u"sup1_dosis"_qs, u"5 g"_qs},
                                   {u"sup1_cuando"_qs, u"Después de entrenar"_qs}},
                                  false);
    EXPECT_TRUE(vista->isVisible());
    // The read-only form does not contain the editing controls at all, not even hidden.
    EXPECT_EQ(findByName(vista, u"plan-tipo"_qs), nullptr);
    EXPECT_EQ(findByName(vista, u"nutricion-s1_lun_desayuno"_qs), nullptr);
    auto* lectura = requerido(vista, "plan-lectura");
    ASSERT_NE(lectura, nullptr);
    // The texts are gathered in the order the labels are found under their parent, so the
    // comparison below covers the order of the lines as well as their wording.
    QStringList textos;
    for (QLabel* l : lectura->findChildren<QLabel*>()) {
        textos << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_TRUE(l->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    EXPECT_EQ(
        textos,
        (QStringList{q("Plan de alimentación mensual"), u"Semana 1"_qs,
                     u"Lunes: desayuno, <b>avena</b> con fruta; almuerzo, pollo con arroz"_qs,
                     u"Semana 2"_qs, q("Sábado: media mañana, nueces"), u"Suplementos indicados"_qs,
                     q("•  Creatina · 5 g · Después de entrenar")}));
    en_pantalla::capturar(vista, "plan-lectura.png");
}

}  // namespace prueba_plan_nutricional
