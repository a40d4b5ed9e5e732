/*
 * Checks the nutrition functions as plain calls: texts typed by a user go in as a map, and
 * numbers, risk labels or ready-made summary lines come out. The tests build on one another: first
 * how a text becomes a number, then the single formulas, then resumenNutricional, which joins them
 * into lines, and last the meal plan and the supplements read from keyed cells. No state is shared
 * between tests. Expected texts use a decimal comma and are compared whole, so a change of wording
 * or rounding shows up here.
 */
#include "core/nutricion/nutricion.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A comma or a point is accepted as the decimal mark and outer spaces are ignored, but digits must
// stand on both sides of the mark. Signs, units, exponents, thousands marks and digits of other
// scripts give nullopt, as do an empty text and an absent one.
TEST(NutricionTest, NumeroNutricionalReadsOnlyPlainTypedNumbers) {
    const struct {
        std::optional<QString> texto;
        std::optional<double> esperado;
    } casos[] = {
        {QStringLiteral("72,5"), 72.5},
        {QStringLiteral("72"), 72.0},
        {QStringLiteral(" 72.5 "), 72.5},
        {QStringLiteral("72,5 kg"), std::nullopt},
        {QStringLiteral("-3"), std::nullopt},
        {QStringLiteral(".5"), std::nullopt},
        {QStringLiteral("5."), std::nullopt},
        {QStringLiteral("1.234,5"), std::nullopt},
        {QStringLiteral("1e3"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("٧٢"), std::nullopt},  // Arabic-Indic digits
    };
    for (const auto& c : casos) {
        // The message shows "(nada)" for the absent text, which tells that case apart from the
        // empty one.
        EXPECT_EQ(numeroNutricional(c.texto), c.esperado)
            << c.texto.value_or(u"(nada)"_qs).toStdString();
    }
}

// Without a second argument coma gives one decimal, so 24.218 becomes 24,2. Activity keys are
// matched exactly: "Moderada" with a capital is unknown and has no factor.
TEST(NutricionTest, ComaAndActivityTable) {
    EXPECT_EQ(coma(24.218), u"24,2");
    EXPECT_EQ(coma(0.8571, 2), u"0,86");
    EXPECT_EQ(factorDeActividad(u"muy_intensa"_qs), 1.9);
    EXPECT_EQ(nombreDeActividad(u"ligera"_qs), u"Ligera"_qs);
    EXPECT_EQ(factorDeActividad(u"Moderada"_qs), std::nullopt);
    EXPECT_EQ(nombreDeActividad(std::nullopt), std::nullopt);
}

// Forwards its arguments unchanged. The declared types let the cases below pass brace lists for
// both maps.
QList<LineaDeResumen> resumen(const MapaDeTextos& nutricion, const MapaDeTextos& signos,
                              std::optional<int> edad, std::optional<QString> sexo) {
    return resumenNutricional(nutricion, signos, edad, sexo);
}

// The index is weight over height in metres squared: 70 / 1.7² = 24.22, shown as 24,2. At 16 and
// 17 the line has no class, while an unknown age is treated as an adult's and gets one.
TEST(NutricionTest, ImcLineGivesTheAdultClassOnlyFrom18) {
    const MapaDeTextos signos{{"peso", "70"}, {"talla", "170"}};
    const LineaDeResumen sinClase{"IMC", "24,2 kg/m²"};
    const LineaDeResumen conClase{"IMC", "24,2 kg/m² · Normal"};
    EXPECT_EQ(resumen({}, signos, 16, u"mujer"_qs), QList{sinClase});
    EXPECT_EQ(resumen({}, signos, 17, std::nullopt), QList{sinClase});
    EXPECT_EQ(resumen({}, signos, std::nullopt, std::nullopt), QList{conClase});

    // Height 100 cm: the index is the weight itself, so each boundary is met exactly.
    const std::pair<const char*, const char*> bordes[] = {
        {"18.4", "18,4 kg/m² · Bajo peso"},       {"18.5", "18,5 kg/m² · Normal"},
        {"25", "25,0 kg/m² · Sobrepeso"},         {"30", "30,0 kg/m² · Obesidad grado I"},
        {"35", "35,0 kg/m² · Obesidad grado II"}, {"40", "40,0 kg/m² · Obesidad grado III"},
    };
    for (const auto& [peso, valor] : bordes) {
        // Age 18 is the youngest that gets a class. A weight of 18.4 stays in the class below and
        // 18.5 already belongs to the next, so each lower bound is inclusive. The sex is absent,
        // which leaves the index as the only line.
        const auto lineas = resumen({}, {{"peso", peso}, {"talla", "100"}}, 18, std::nullopt);
        ASSERT_EQ(lineas.size(), 1) << peso;
        EXPECT_EQ(lineas[0].valor, QString::fromUtf8(valor)) << peso;
    }
    // A zero weight, or one typed with its unit, drops the index and the energy line together,
    // since both need the weight.
    EXPECT_TRUE(resumen({}, {{"peso", "0"}, {"talla", "170"}}, 30, u"hombre"_qs).isEmpty());
    EXPECT_TRUE(resumen({}, {{"peso", "70 kg"}, {"talla", "170"}}, 30, u"hombre"_qs).isEmpty());
}

TEST(NutricionTest, EnergyLinesAndPlanLine) {
    const MapaDeTextos signos{{"peso", "80"}, {"talla", "180"}};
    const MapaDeTextos nutricion{{"actividad", "moderada"}};
    // For 80 kg, 180 cm and 30 years: 800 + 1125 - 150 = 1775, then +5 for a man gives 1780 and
    // -161 for a woman gives 1614. Any other sex has no constant to add, hence nullopt.
    EXPECT_EQ(gastoEnReposo(30, u"hombre"_qs, 80, 180), 1780.0);
    EXPECT_EQ(gastoEnReposo(30, u"mujer"_qs, 80, 180), 1614.0);
    EXPECT_EQ(gastoEnReposo(30, u"otro"_qs, 80, 180), std::nullopt);
    EXPECT_DOUBLE_EQ(*gastoTotalSugerido(nutricion, signos, 30, u"hombre"_qs), 1780 * 1.55);
    // An unknown age leaves the resting figure without a result, and an unknown activity leaves no
    // factor; either one is enough to drop the total.
    EXPECT_EQ(gastoTotalSugerido(nutricion, signos, std::nullopt, u"hombre"_qs), std::nullopt);
    EXPECT_EQ(gastoTotalSugerido({{"actividad", "extrema"}}, signos, 30, u"hombre"_qs),
              std::nullopt);

    const LineaDeResumen gasto{"Gasto en reposo (Mifflin-St Jeor)",
                               "1780 kcal/día · total con su actividad: 2759 kcal/día"};
    // The energy line comes second, after the index. QList::value returns an empty line when there
    // is none, so a dropped line fails the comparison instead of reading out of range.
    EXPECT_EQ(resumen(nutricion, signos, 30, u"hombre"_qs).value(1), gasto);
    // An unknown activity drops only the total.
    EXPECT_EQ(resumen({}, signos, 30, u"hombre"_qs).value(1),
              (LineaDeResumen{gasto.etiqueta, "1780 kcal/día"}));
    // At 17 the energy line goes altogether and the index line stays.
    const auto menor = resumen(nutricion, signos, 17, u"hombre"_qs);
    ASSERT_EQ(menor.size(), 1);
    EXPECT_EQ(menor[0].etiqueta, u"IMC");

    // Grams come from the share of the energy: 25 % of 2000 is 500 kcal, at 4 kcal per gram 125 g;
    // 30.4 % is 608 kcal, at 9 kcal per gram 67.6, shown as 68 g. The gram figure uses the typed
    // 30,4 although the line shows 30 %. A share of 0 is left out.
    const MapaDeTextos plan{
        {"kcal", "2000"}, {"proteinas", "25"}, {"grasas", "30,4"}, {"carbohidratos", "0"}};
    EXPECT_EQ(resumen(plan, {}, std::nullopt, std::nullopt),
              (QList<LineaDeResumen>{
                  {"Plan", "2000 kcal/día · proteínas 25 % (125 g) · grasas 30 % (68 g)"}}));
    // Without a positive energy figure there is nothing to take shares of, so the protein share
    // alone gives no plan line.
    EXPECT_TRUE(resumen({{"kcal", "0"}, {"proteinas", "25"}}, {}, 30, u"hombre"_qs).isEmpty());
    EXPECT_TRUE(resumen({}, {}, std::nullopt, std::nullopt).isEmpty());
}

TEST(NutricionTest, WaistAndWaistToHipRisk) {
    const struct {
        const char* caso;
        std::optional<QString> sexo;
        double cintura;
        double cadera;
        std::optional<QString> porCintura;
        std::optional<QString> porIndice;
    } casos[] = {
        {"hombre 94", u"hombre"_qs, 94, 110, u"riesgo aumentado"_qs, u"sin riesgo aumentado"_qs},
        {"hombre 93.9", u"hombre"_qs, 93.9, 110, u"sin riesgo aumentado"_qs,
         u"sin riesgo aumentado"_qs},
        {"hombre 102", u"hombre"_qs, 102, 110, u"riesgo muy aumentado"_qs, u"riesgo aumentado"_qs},
        {"mujer 80", u"mujer"_qs, 80, 100, u"riesgo aumentado"_qs, u"sin riesgo aumentado"_qs},
        {"mujer 88", u"mujer"_qs, 88, 100, u"riesgo muy aumentado"_qs, u"riesgo aumentado"_qs},
        {"hombre 0.9 exacto", u"hombre"_qs, 90, 100, u"sin riesgo aumentado"_qs,
         u"sin riesgo aumentado"_qs},
        {"mujer 0.85 exacto", u"mujer"_qs, 85, 100, u"riesgo aumentado"_qs,
         u"sin riesgo aumentado"_qs},
        {"sexo desconocido", std::nullopt, 96, 100, std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(riesgoPorCintura(c.sexo, c.cintura), c.porCintura) << c.caso;
        // The ratio is given even when the sex is unknown; only its risk label is then absent.
        const auto indice = indiceCinturaCadera(c.sexo, c.cintura, c.cadera);
        ASSERT_TRUE(indice) << c.caso;
        EXPECT_EQ(indice->riesgo, c.porIndice) << c.caso;
        EXPECT_DOUBLE_EQ(indice->indice, c.cintura / c.cadera) << c.caso;
    }
    // A hip of 0 gives no result rather than a division by zero.
    EXPECT_FALSE(indiceCinturaCadera(u"hombre"_qs, 90, 0));

    // Without a sex the waist line carries no label, and without a hip there is no ratio line.
    // With both, 96 cm lies between 94 and 102, and 96 / 104 = 0.923 is past 0.9.
    EXPECT_EQ(resumen({{"cintura", "96"}}, {}, 40, std::nullopt),
              (QList<LineaDeResumen>{{"Cintura", "96,0 cm"}}));
    EXPECT_EQ(resumen({{"cintura", "96"}, {"cadera", "104"}}, {}, 40, u"hombre"_qs),
              (QList<LineaDeResumen>{{"Cintura", "96,0 cm · riesgo aumentado"},
                                     {"Índice cintura/cadera", "0,92 · riesgo aumentado"}}));
}

TEST(NutricionTest, SumaDeMacrosNeedsAllThree) {
    // Added as typed, in tenths: binary doubles give 99,4999… and 85,4999….
    struct Caso {
        const char* proteinas;
        const char* carbohidratos;
        const char* grasas;
        qint64 decimas;
    };
    for (const Caso& c : {Caso{"20", "50", "30", 1000}, Caso{"18,4", "50,3", "30,8", 995},
                          Caso{"30.4", "52,3", "2,8", 855}, Caso{" 0,1", "0,2 ", "0", 3}}) {
        const auto suma = sumaDeMacros({{"proteinas", QString::fromUtf8(c.proteinas)},
                                        {"carbohidratos", QString::fromUtf8(c.carbohidratos)},
                                        {"grasas", QString::fromUtf8(c.grasas)}});
        ASSERT_TRUE(suma) << c.proteinas;
        // redondeado(n) gives the sum as a whole number of units of the n-th decimal: 18,4 + 50,3
        // + 30,8 is 995 tenths, and 99500 thousandths below, which shows that no stray digits
        // follow.
        EXPECT_EQ(suma->redondeado(1), c.decimas) << c.proteinas;
        EXPECT_EQ(suma->redondeado(3), c.decimas * 100) << c.proteinas;
    }
    // One absent or unreadable share gives no sum at all; it is not counted as zero.
    EXPECT_EQ(sumaDeMacros({{"proteinas", "20"}, {"grasas", "30"}}), std::nullopt);
    EXPECT_EQ(sumaDeMacros({{"proteinas", "20"}, {"carbohidratos", "50%"}, {"grasas", "30"}}),
              std::nullopt);
}

TEST(NutricionTest, PlanByDaysReadsOnlyTheWeeksOfItsType) {
    EXPECT_EQ(clavePlan(2, "mie", "almuerzo"), u"s2_mie_almuerzo");
    EXPECT_EQ(claveSuplemento(3, "dosis"), u"sup3_dosis");
    EXPECT_EQ(semanasDe("mensual"), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(semanasDe("semanal"), QList<int>{1});

    // Of these cells only Tuesday's lunch survives, trimmed: "cena" is not a meal key, a blank
    // cell counts as empty, week 2 lies outside a weekly plan, and "desayuno" without a day
    // belongs to no cell.
    const MapaDeTextos semanal{{"planTipo", "semanal"},
                               {"s1_mar_almuerzo", "  pollo con arroz "},
                               {"s1_jue_cena", "no es una comida"},
                               {"s1_vie_desayuno", "   "},
                               {"s2_lun_desayuno", "avena"},
                               {"desayuno", "pan"}};
    EXPECT_EQ(tipoDePlan(semanal), u"semanal");
    EXPECT_EQ(planPorDias(semanal),
              (QList<SemanaDelPlan>{{1, {{"Martes", {{"Almuerzo", "pollo con arroz"}}}}}}));

    const MapaDeTextos mensual{{"planTipo", "mensual"},
                               {"s3_dom_merienda", "yogur"},
                               {"s3_lun_mediaTarde", "fruta"},
                               {"s3_lun_desayuno", "huevo"},
                               {"s1_sab_mediaManana", "nueces"}};
    // Weeks, days and meals come out in calendar order whatever order the map was written in, and
    // weeks 2 and 4, which hold nothing, are left out.
    EXPECT_EQ(planPorDias(mensual),
              (QList<SemanaDelPlan>{{1, {{"Sábado", {{"Media mañana", "nueces"}}}}},
                                    {3,
                                     {{"Lunes", {{"Desayuno", "huevo"}, {"Media tarde", "fruta"}}},
                                      {"Domingo", {{"Merienda", "yogur"}}}}}}));

    // The type is matched exactly, so a capital letter, an empty text or an unknown word falls
    // back to the daily plan, where the filled week cell is ignored.
    for (const char* tipo : {"Semanal", "", "anual"}) {
        const MapaDeTextos plan{{"planTipo", tipo}, {"s1_lun_desayuno", "avena"}};
        EXPECT_EQ(tipoDePlan(plan), u"diario") << tipo;
        EXPECT_TRUE(planPorDias(plan).isEmpty()) << tipo;
    }
}

// The entry numbers may have gaps: 2 and 5 give two supplements in that order. Number 3 is dropped
// because it has a dose but no product, and 9 is not read.
TEST(NutricionTest, SupplementsNeedTheirProductAndKeepTheirNumberOrder) {
    const MapaDeTextos plan{{"sup5_producto", " Omega 3 "},     {"sup5_cuando", "con la cena"},
                            {"sup2_producto", "Vitamina D"},    {"sup2_dosis", "1 cápsula"},
                            {"sup2_cuando", "con el almuerzo"}, {"sup2_duracion", "3 meses"},
                            {"sup3_dosis", "1 tableta"},        {"sup9_producto", "Hierro"}};
    const auto suplementos = suplementosDe(plan);
    ASSERT_EQ(suplementos.size(), 2);
    EXPECT_EQ(suplementos[0],
              (Suplemento{"Vitamina D", "1 cápsula", "con el almuerzo", "3 meses"}));
    EXPECT_EQ(suplementos[1], (Suplemento{"Omega 3", "", "con la cena", ""}));
    EXPECT_EQ(lineaDeSuplemento(suplementos[0]),
              u"Vitamina D · 1 cápsula · con el almuerzo · 3 meses");
    // Empty parts leave no separator behind, so a supplement with no dose or duration has just one
    // dot.
    EXPECT_EQ(lineaDeSuplemento(suplementos[1]), u"Omega 3 · con la cena");
}

// The two answers differ on purpose. A loose meal or a cell of a weekly plan counts for both, but
// a supplement, an energy figure or a week cell under a daily plan makes the assessment full
// without being a meal plan. Waist, water and habits count for neither, nor does a blank text.
TEST(NutricionTest, WhatCountsAsAPlanAndAsAFullAssessment) {
    const struct {
        const char* caso;
        MapaDeTextos mapa;
        bool hayPlan;
        bool completa;
    } casos[] = {
        {"vacío", {}, false, false},
        {"solo lo básico",
         {{"cintura", "90"}, {"agua", "2 l"}, {"habitos", "camina"}},
         false,
         false},
        {"kcal", {{"kcal", "1800"}}, false, true},
        {"objetivo en blanco", {{"objetivo", "  "}}, false, false},
        {"objetivo", {{"objetivo", "bajar"}}, false, true},
        {"comida de un día en un plan semanal",
         {{"planTipo", "semanal"}, {"almuerzo", "sopa"}},
         true,
         true},
        {"celda de un plan diario", {{"s1_lun_desayuno", "avena"}}, false, true},
        {"celda semanal", {{"planTipo", "semanal"}, {"s1_lun_desayuno", "avena"}}, true, true},
        {"solo suplemento", {{"sup1_producto", "Creatina"}}, false, true},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(hayPlanDeAlimentacion(c.mapa), c.hayPlan) << c.caso;
        EXPECT_EQ(esValoracionCompleta(c.mapa), c.completa) << c.caso;
    }
}

}  // namespace
