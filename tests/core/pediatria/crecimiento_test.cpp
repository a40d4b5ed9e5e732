/*
 * Checks the growth figures of a child, from the tables up to the printed summary. tablaDe picks a
 * table and the place to read in it from the indicator, sex, age in days and height; lmsEn reads
 * L, M and S there, and puntajeZ turns a measured value into a z score. medir gives the finished
 * measurement for one indicator, and crecimiento does it for the texts of a patient's record. The
 * later tests cover the limits where a table changes or ends, the age correction for early births,
 * and the reminders by age.
 */
#include "core/pediatria/pediatria.h"

#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The values lie in one flat list, three to a row, so row 310 starts at 930. ASSERT_LT guards the
// reads, but on failure it leaves this helper alone and the calling test goes on.
void esperarFila(const TablaOms& tabla, int fila, double l, double m, double s) {
    ASSERT_LT(fila, tabla.filas());
    EXPECT_EQ(tabla.valores[3 * fila], l) << fila;
    EXPECT_EQ(tabla.valores[3 * fila + 1], m) << fila;
    EXPECT_EQ(tabla.valores[3 * fila + 2], s) << fila;
}

TEST(CrecimientoTest, BuiltInTablesKeepThePublishedValues) {
    const TablaOms& peso = tablaOms("peso_edad_0a5", "hombre");
    // One row a day, from 0 to 1826, which covers five years.
    EXPECT_EQ(peso.filas(), 1827);
    esperarFila(peso, 0, 0.3487, 3.3464, 0.14602);
    EXPECT_EQ(&tablaOms("peso_edad_0a5", "hombre"), &peso);  // parsed once

    const TablaOms& longitud = tablaOms("peso_longitud", "mujer");
    // One row for each millimetre from 45.0 to 110.0 cm: 65 × 10 + 1 is 651.
    EXPECT_EQ(longitud.filas(), 651);
    EXPECT_DOUBLE_EQ(longitud.hasta(), 110.0);
    // Row 310 is 45 + 31.0, that is 76.0 cm, the height used for the girl in the next test.
    esperarFila(longitud, 310, -0.3833, 9.3337, 0.08992);

    const TablaOms& imc = tablaOms("imc_edad_5a19", "mujer");
    // One row a month starting at 60, so the last one, 169, is month 229.
    EXPECT_EQ(imc.filas(), 170);
    esperarFila(imc, 169, -0.7496, 21.4269, 0.14441);

    const std::pair<const char*, int> filas[] = {
        {"talla_edad_0a5", 1827}, {"imc_edad_0a5", 1827}, {"pc_edad_0a5", 1827},
        {"peso_talla", 551},      {"peso_edad_5a10", 62}, {"talla_edad_5a19", 170},
        {"no_existe", 0},
    };
    for (const auto& [nombre, n] : filas) {
        EXPECT_EQ(tablaOms(nombre, "hombre").filas(), n) << nombre;
        EXPECT_EQ(tablaOms(nombre, "mujer").filas(), n) << nombre;
    }
    // An unknown name gives an empty table instead of an error, and reading from it gives no
    // value.
    EXPECT_FALSE(lmsEn(tablaOms("no_existe", "mujer"), 0));
}

TEST(CrecimientoTest, AGirlOf400Days) {
    const ZonaDelEquipo utc("UTC");
    // 2024 has 366 days, and 34 more lead to 4 February: day 400.
    const QDateTime dia400 = QDateTime::fromString("2025-02-04T12:00:00Z", Qt::ISODate);
    // Measurements arrive as text, and the decimal comma must be understood.
    const MapaDeTextos signos{{"peso", "9,2"}, {"talla", "76"}};
    const auto nina = crecimiento({}, signos, "2024-01-01", u"mujer"_qs, dia400);
    ASSERT_TRUE(nina);
    EXPECT_EQ(nina->dias, 400);
    EXPECT_FALSE(nina->corregida);
    EXPECT_EQ(nina->edad, u"1 año 1 mes");
    EXPECT_EQ(nina->talla, 76.0);

    // The order of the list is part of the contract: weight, height, weight for height, body mass
    // index. Later checks pick measurements by position. The texts use a decimal comma and the
    // true minus sign.
    const std::pair<const char*, const char*> esperadas[] = {
        {"peso_edad", "Z +0,00 · percentil 50,0 · Rango normal"},
        {"talla_edad", "Z +0,23 · percentil 59,1 · Rango normal"},
        {"peso_talla", "Z −0,16 · percentil 43,6 · Rango normal"},
        {"imc_edad", "Z −0,20 · percentil 42,1 · Rango normal"},
    };
    ASSERT_EQ(nina->mediciones.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nina->mediciones[i].indicador, QString::fromUtf8(esperadas[i].first));
        EXPECT_EQ(textoDeMedicion(nina->mediciones[i]), QString::fromUtf8(esperadas[i].second))
            << esperadas[i].first;
    }
    // 9.2 / 0.76² is 15.93.
    EXPECT_NEAR(nina->mediciones[3].valor, 15.93, 0.005);

    // On day 400 weight for height is read from the length table. At 76.0 cm that is row 310,
    // whose M is the 9.3337 checked above.
    const auto dondeLongitud = tablaDe("peso_talla", "mujer", 400, 76.0);
    ASSERT_TRUE(dondeLongitud);
    EXPECT_EQ(&dondeLongitud->tabla, &tablaOms("peso_longitud", "mujer"));
    const auto lms = lmsEn(dondeLongitud->tabla, dondeLongitud->x);
    ASSERT_TRUE(lms);
    EXPECT_DOUBLE_EQ(lms->m, 9.3337);

    // Measured standing, she is read at 76.7 cm on the length tables.
    const auto dePie =
        crecimiento({{"posicion", "de_pie"}}, signos, "2024-01-01", u"mujer"_qs, dia400);
    ASSERT_TRUE(dePie);
    EXPECT_DOUBLE_EQ(*dePie->talla, 76.7);
    // Position 2 is weight for height. The added 0.7 cm raises the weight expected of her, so the
    // same 9.2 kg falls from -0.16 to -0.31.
    EXPECT_EQ(dePie->mediciones.value(2).z, -0.31);

    // No result at all comes without a known sex or with a date that is not year-month-day.
    // Missing measurements are different: the age is still given, with an empty list.
    EXPECT_FALSE(crecimiento({}, signos, "2024-01-01", u"otro"_qs, dia400));
    EXPECT_FALSE(crecimiento({}, signos, "2024-01-01", std::nullopt, dia400));
    EXPECT_FALSE(crecimiento({}, signos, "01/01/2024", u"mujer"_qs, dia400));
    const auto sinMedidas = crecimiento({}, {}, "2024-01-01", u"mujer"_qs, dia400);
    ASSERT_TRUE(sinMedidas);
    EXPECT_TRUE(sinMedidas->mediciones.isEmpty());
}

TEST(CrecimientoTest, RestrictedTailsOnlyWhereTheWhoRestrictsThem) {
    const auto lms = lmsEn(tablaOms("peso_edad_0a5", "hombre"), 0);
    ASSERT_TRUE(lms);
    EXPECT_NEAR(puntajeZ(*lms, false, 5.56), 3.80, 0.005);
    // Beyond 3 the restricted score counts in steps as wide as the gap between +2 and +3. Here +3
    // is about 5.03 kg and +2 about 4.42 kg, so 3 + (5.56 - 5.03) / 0.61 gives 3.87, against 3.80
    // by the plain formula.
    EXPECT_NEAR(puntajeZ(*lms, true, 5.56), 3.87, 0.005);

    const struct {
        const char* indicador;
        double valor;
        double z;
        const char* texto;
    } casos[] = {
        {"peso_edad", 5.56, 3.87,
         "Z +3,87 · percentil > 99,9 · Posible problema de crecimiento: mira el peso para la "
         "talla"},
        {"peso_edad", 1.9, -3.48, "Z −3,48 · percentil < 0,1 · Bajo peso severo"},
        {"talla_edad", 56.0, 3.23, "Z +3,23 · percentil > 99,9 · Muy alto para la edad"},
    };
    for (const auto& c : casos) {
        const auto m = medir(c.indicador, "hombre", 0, std::nullopt, c.valor);
        ASSERT_TRUE(m) << c.indicador << c.valor;
        // An exact comparison works because medir gives z rounded to two decimals. The weights
        // show the restricted score and the height shows the plain one, as checked again below.
        EXPECT_EQ(m->z, c.z) << c.indicador << c.valor;
        EXPECT_EQ(textoDeMedicion(*m), QString::fromUtf8(c.texto));
    }
    const auto talla = lmsEn(tablaOms("talla_edad_0a5", "hombre"), 0);
    EXPECT_NEAR(puntajeZ(*talla, false, 56.0), 3.23, 0.005);
    // A value of 0 counts as not measured, and an unknown indicator has no table.
    EXPECT_FALSE(medir("peso_edad", "hombre", 0, std::nullopt, 0));
    EXPECT_FALSE(medir("cintura_edad", "hombre", 0, std::nullopt, 3));
}

TEST(CrecimientoTest, EdgesOfTheTables) {
    const TablaOms& peso = tablaOms("peso_edad_0a5", "hombre");
    // The last row has no next row to interpolate with, so its own M must come back unchanged.
    const auto ultimo = lmsEn(peso, 1826);
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->m, peso.valores[3 * 1826 + 1]);
    EXPECT_FALSE(lmsEn(peso, 1827));
    EXPECT_FALSE(lmsEn(peso, -1));

    // Day 1827 is 60.02 months: the monthly table, between its rows 0 and 1.
    const auto mayor = tablaDe("peso_edad", "hombre", 1827, std::nullopt);
    ASSERT_TRUE(mayor);
    EXPECT_EQ(&mayor->tabla, &tablaOms("peso_edad_5a10", "hombre"));
    EXPECT_NEAR(mayor->x, 60.02, 0.005);
    const auto& mensual = mayor->tabla.valores;
    const double f = mayor->x - 60;
    // Positions 1 and 4 are the M of rows 0 and 1. The value lies on the straight line between
    // them, here about 0.02 of the way.
    EXPECT_DOUBLE_EQ(lmsEn(mayor->tabla, mayor->x)->m, mensual[1] + (mensual[4] - mensual[1]) * f);
    EXPECT_EQ(medir("peso_edad", "hombre", 1827, std::nullopt, 18.0)->z, -0.14);
    // Weight for height and head circumference end with the daily tables: day 1826 is the last one
    // for the head, and no monthly table follows.
    EXPECT_FALSE(medir("peso_talla", "hombre", 1827, 110.0, 18.0));
    EXPECT_FALSE(medir("pc_edad", "hombre", 1827, std::nullopt, 50.0));
    EXPECT_TRUE(medir("pc_edad", "hombre", 1826, std::nullopt, 50.0));

    // The table an indicator is read from, and the row its abscissa falls on (none: outside).
    const struct {
        const char* caso;
        const char* indicador;
        int dias;
        std::optional<double> talla;
        const char* tabla;  // nullptr: no table at all
        std::optional<int> fila;
    } casos[] = {
        {"44.9 cm", "peso_talla", 300, 44.9, "peso_longitud", std::nullopt},
        {"45.0 cm", "peso_talla", 300, 45.0, "peso_longitud", 0},
        {"110.0 cm", "peso_talla", 300, 110.0, "peso_longitud", 650},
        {"110.1 cm", "peso_talla", 300, 110.1, "peso_longitud", std::nullopt},
        {"sin talla", "peso_talla", 300, std::nullopt, nullptr, std::nullopt},
        {"día 731 de pie", "peso_talla", 731, 65.0, "peso_talla", 0},
        {"120.1 cm de pie", "peso_talla", 731, 120.1, "peso_talla", std::nullopt},
        {"peso a 120.9 meses", "peso_edad", 3680, std::nullopt, "peso_edad_5a10", 60},
        {"peso a 121 meses", "peso_edad", 3683, std::nullopt, nullptr, std::nullopt},
        {"talla a 228.9 meses", "talla_edad", 6967, std::nullopt, "talla_edad_5a19", 168},
        {"imc a 229 meses", "imc_edad", 6971, std::nullopt, nullptr, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto donde = tablaDe(c.indicador, "hombre", c.dias, c.talla);
        ASSERT_EQ(donde.has_value(), c.tabla != nullptr) << c.caso;
        if (!donde) {
            continue;
        }
        // Addresses are compared, which works because each table is kept once and returned by
        // reference.
        EXPECT_EQ(&donde->tabla, &tablaOms(c.tabla, "hombre")) << c.caso;
        const auto lms = lmsEn(donde->tabla, donde->x);
        ASSERT_EQ(lms.has_value(), c.fila.has_value()) << c.caso;
        if (lms) {
            // The next row is held at the last one, so for 110.0 cm row 650 is compared with
            // itself. M does not fall along the rows used here, which lets two neighbours bracket
            // the interpolated value.
            const int siguiente = std::min(*c.fila + 1, donde->tabla.filas() - 1);
            EXPECT_GE(lms->m, donde->tabla.valores[3 * *c.fila + 1]) << c.caso;
            EXPECT_LE(lms->m, donde->tabla.valores[3 * siguiente + 1]) << c.caso;
        }
    }

    // From 229 months of real age there is no growth at all.
    const ZonaDelEquipo utc("UTC");
    const MapaDeTextos signos{{"peso", "60"}, {"talla", "170"}};
    const QDate nacimiento(2000, 1, 1);
    const auto alDia = [&](int dias) {
        return QDateTime(nacimiento.addDays(dias), QTime(12, 0), Qt::UTC);
    };
    // 6970 days is 228.99 months and 6971 days is 229.03.
    EXPECT_TRUE(crecimiento({}, signos, "2000-01-01", u"hombre"_qs, alDia(6970)));
    EXPECT_FALSE(crecimiento({}, signos, "2000-01-01", u"hombre"_qs, alDia(6971)));
}

// The weight that gives a restricted z below -3 on row 0 of weight-for-age.
double pesoConZ(double z) {
    const auto [l, m, s] = *lmsEn(tablaOms("peso_edad_0a5", "hombre"), 0);
    // The LMS formula turned round: it gives the weight that lies k deviations from the median.
    const auto sd = [&](double k) {
        return m * std::pow(1 + k * l * s, 1 / l);
    };
    // Below -3 each further unit takes away the gap between -2 and -3, about 0.38 kg. For -6.01
    // that is 2.08 - 3.01 × 0.38, near 0.94 kg.
    return sd(-3) + (z + 3) * (sd(-2) - sd(-3));
}

TEST(CrecimientoTest, PercentilesTextsAndPlausibility) {
    EXPECT_NEAR(percentil(1), 84.13, 0.005);
    EXPECT_NEAR(percentil(-2), 2.28, 0.005);
    // The function is an approximation that misses 50 by 0.00000005. The tolerance is smaller than
    // that miss, so changing to an exact formula would fail here.
    EXPECT_NEAR(percentil(0), 50.00000005, 1e-9);

    // The limits apply before rounding. At -3.10 the percentile is about 0.097, which would round
    // to 0,1 but prints as "< 0,1"; at 3.13 it is about 99.913 and prints as "> 99,9".
    const std::pair<double, const char*> textos[] = {
        {-3.10, "Z −3,10 · percentil < 0,1 · x"}, {-3.09, "Z −3,09 · percentil 0,1 · x"},
        {3.09, "Z +3,09 · percentil 99,9 · x"},   {3.13, "Z +3,13 · percentil > 99,9 · x"},
        {0, "Z +0,00 · percentil 50,0 · x"},
    };
    for (const auto& [z, texto] : textos) {
        const Medicion m{"peso_edad", 1, z, percentil(z), "x", false};
        EXPECT_EQ(textoDeMedicion(m), QString::fromUtf8(texto)) << z;
    }
    // The last field marks a doubtful measurement and adds the request to check it; the class text
    // stays as it was.
    EXPECT_EQ(textoDeMedicion({"peso_edad", 1, -2.35, percentil(-2.35), "Peso bajo", true}),
              u"Z −2,35 · percentil 0,9 · Peso bajo (revisa la medida)");

    // The two weights are about 4 g apart, on either side of the limit. A z of exactly -6.00 is
    // still accepted, and only a lower one is marked.
    const auto bajo = medir("peso_edad", "hombre", 0, std::nullopt, pesoConZ(-6.01));
    const auto justo = medir("peso_edad", "hombre", 0, std::nullopt, pesoConZ(-6.00));
    ASSERT_TRUE(bajo && justo);
    EXPECT_EQ(bajo->z, -6.01);
    EXPECT_TRUE(bajo->fueraDeRango);
    EXPECT_EQ(justo->z, -6.00);
    EXPECT_FALSE(justo->fueraDeRango);
}

TEST(CrecimientoTest, ClassesByIndicatorAndAge) {
    const int tresAnios = 3 * 365;
    const int seisAnios = 6 * 365;
    // Age changes the meaning of one score: a BMI of 2.5 is overweight at three years and obesity
    // at six, and a weight of 1.4 raises a question only at the younger age. The limits themselves
    // stay in the milder class, as -2.0 and 2.0 show.
    const struct {
        const char* indicador;
        int dias;
        double z;
        const char* clase;
    } casos[] = {
        {"peso_edad", tresAnios, 1.4,
         "Posible problema de crecimiento: mira el peso para la talla"},
        {"peso_edad", seisAnios, 1.4, "Rango normal"},
        {"peso_edad", tresAnios, -2.5, "Peso bajo"},
        {"peso_edad", tresAnios, -2.0, "Rango normal"},
        {"talla_edad", tresAnios, -3.5, "Desnutrición crónica severa o baja talla severa"},
        {"talla_edad", seisAnios, -2.5, "Talla baja"},
        {"peso_talla", tresAnios, 1.5, "Riesgo de sobrepeso"},
        {"peso_talla", tresAnios, -2.5, "Desnutrición aguda moderada"},
        {"imc_edad", tresAnios, 2.5, "Sobrepeso"},
        {"imc_edad", seisAnios, 2.5, "Obesidad"},
        {"imc_edad", seisAnios, -3.1, "Delgadez severa"},
        {"pc_edad", 100, -2.1, "Microcefalia"},
        {"pc_edad", 100, 2.0, "Rango normal"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(clasificar(c.indicador, c.dias, c.z), QString::fromUtf8(c.clase))
            << c.indicador << " " << c.dias << " " << c.z;
    }
}

TEST(CrecimientoTest, CorrectedAgeAndPosition) {
    // The correction takes off seven days for each week short of 40: at 32 weeks, 100 - 56 is 44.
    // At 36.9 weeks, 21.7 days come off and 78.3 is cut to 78. It does not go below 0, as with 30
    // - 70. It stops at 37 weeks and after day 730, and 21.5 weeks is not corrected either.
    const struct {
        int dias;
        std::optional<double> semanas;
        bool corregida;
        int enCurvas;
    } casos[] = {
        {100, 32, true, 44},   {100, 36.9, true, 78},           {100, 21.5, false, 100},
        {100, 37, false, 100}, {731, 30, false, 731},           {730, 30, true, 660},
        {30, 30, true, 0},     {100, std::nullopt, false, 100},
    };
    for (const auto& c : casos) {
        const auto edad = edadParaCurvas(c.dias, c.semanas);
        EXPECT_EQ(edad.corregida, c.corregida) << c.dias << " " << c.semanas.value_or(-1);
        EXPECT_EQ(edad.dias, c.enCurvas) << c.dias << " " << c.semanas.value_or(-1);
    }
    // Before two years the curves expect a child lying down, and later one standing. The other
    // position moves the height by 0.7 cm, up for the younger and down for the older; an unknown
    // position changes nothing.
    EXPECT_DOUBLE_EQ(tallaParaCurvas(400, u"de_pie"_qs, 76), 76.7);
    EXPECT_DOUBLE_EQ(tallaParaCurvas(800, u"acostado"_qs, 85), 84.3);
    EXPECT_DOUBLE_EQ(tallaParaCurvas(800, u"de_pie"_qs, 85), 85);
    EXPECT_DOUBLE_EQ(tallaParaCurvas(400, std::nullopt, 76), 76);

    // The age text tells the real age; the curves take the corrected one.
    const ZonaDelEquipo utc("UTC");
    // 10 April is day 100, and eight weeks early leaves 44 days for the curves.
    const auto prematuro =
        crecimiento({{"semanasAlNacer", "32"}}, {{"peso", "4"}}, "2024-01-01", u"hombre"_qs,
                    QDateTime::fromString("2024-04-10T12:00:00Z", Qt::ISODate));
    ASSERT_TRUE(prematuro);
    EXPECT_TRUE(prematuro->corregida);
    EXPECT_EQ(prematuro->dias, 44);
    EXPECT_EQ(prematuro->edad, u"3 meses");
}

TEST(CrecimientoTest, SummaryLinesAndReminders) {
    const ZonaDelEquipo utc("UTC");
    const QDateTime dia400 = QDateTime::fromString("2025-02-04T12:00:00Z", Qt::ISODate);
    const MapaDeTextos signos{{"peso", "9,2"}, {"talla", "76"}};
    // Weight and height alone do not make a summary: with an empty paediatric map there are no
    // lines.
    EXPECT_TRUE(resumenPediatrico({}, signos, "2024-01-01", u"mujer"_qs, dia400).isEmpty());

    // Several answers are there to be left out. "cuarenta" is not a number, so the birth line has
    // no height; "otra" gives no vaccine line among those compared at the end, and the "no" for
    // micronutrients keeps them off the supplements.
    const MapaDeTextos pediatria{{"semanasAlNacer", "36"},
                                 {"pesoAlNacer", "2400"},
                                 {"tallaAlNacer", "cuarenta"},
                                 {"perimetroCefalico", "45,25"},
                                 {"posicion", "acostado"},
                                 {"alimentacion", "formula"},
                                 {"denver", "dudoso"},
                                 {"vacunas", "otra"},
                                 {"vitaminaA", "si"},
                                 {"micronutrientes", "no"},
                                 {"hierro", "si"},
                                 {"tamizajeMetabolico", "hecho"},
                                 {"tamizajeAuditivo", "pendiente"}};
    const auto lineas = resumenPediatrico(pediatria, signos, "2024-01-01", u"mujer"_qs, dia400);
    QStringList vistas;
    for (const auto& l : lineas) {
        vistas.append(l.etiqueta + ": " + l.valor);
    }
    // Four weeks early takes 28 days from 400, so the head is compared at day 372.
    const auto pc = medir("pc_edad", "mujer", 372, 76.0, 45.25);
    ASSERT_TRUE(pc);
    EXPECT_EQ(vistas.value(0), u"Edad: 1 año 1 mes (curvas con la edad corregida)");
    // value() gives an empty text for a missing position, so a short summary fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(vistas.value(1), u"Al nacer: 36 semanas · 2400 g");
    EXPECT_EQ(vistas.value(2), u"Perímetro cefálico: 45,3 cm");
    EXPECT_EQ(vistas.value(3), u"Talla medida: Acostado (longitud)");
    EXPECT_TRUE(vistas.value(4).startsWith(u"Peso para la edad: Z "));
    EXPECT_EQ(vistas.value(8), u"Perímetro cefálico para la edad: "_qs + textoDeMedicion(*pc));
    // The whole rest of the list is compared, so an extra line at the end would fail as well.
    EXPECT_EQ(vistas.mid(9),
              (QStringList{"Alimentación: Fórmula", "Test de Denver II: Dudoso",
                           "Suplementos: vitamina A (megadosis) · hierro",
                           "Tamizaje neonatal: metabólico hecho · auditivo pendiente"}));

    const QString denver = "A los 8 meses el MSP pide el Test de Denver II a todos los niños.";
    const QString vitaminaA = "De 6 a 59 meses: megadosis de vitamina A cada 6 meses.";
    const QString micronutrientes =
        "De 6 a 23 meses: micronutrientes en polvo (90 sobres, uno pasando un día).";
    const QString hierro =
        "Prematuro o de bajo peso al nacer: hierro en gotas desde los 28 días hasta los 6 meses.";
    const QString cefalico = "Antes de los 2 años se mide el perímetro cefálico.";
    // Any answer silences its reminder, even "no", as the second row shows. The iron reminder
    // needs an early or light birth and starts at 28 days, so day 27 goes without it. At 24 months
    // micronutrients and head circumference drop out while vitamin A goes on, and at 60 months
    // nothing is left.
    const struct {
        const char* caso;
        MapaDeTextos mapa;
        int dias;
        int meses;
        QStringList avisos;
    } casos[] = {
        {"8 meses sin nada", {}, 245, 8, {denver, vitaminaA, micronutrientes, cefalico}},
        {"8 meses con todo",
         {{"denver", "normal"},
          {"vitaminaA", "no"},
          {"micronutrientes", "no"},
          {"perimetroCefalico", "44"}},
         245,
         8,
         {}},
        {"prematuro de un mes", {{"semanasAlNacer", "35"}}, 30, 0, {hierro, cefalico}},
        {"bajo peso de 27 días", {{"pesoAlNacer", "2400"}}, 27, 0, {cefalico}},
        {"a término con 2 años", {}, 731, 24, {vitaminaA}},
        {"5 años", {}, 1826, 60, {}},
    };
    for (const auto& c : casos) {
        // The lists are compared whole, so the order of the reminders counts too.
        EXPECT_EQ(loQueTocaPorEdad(c.mapa, c.dias, c.meses), c.avisos) << c.caso;
    }
}

}  // namespace
