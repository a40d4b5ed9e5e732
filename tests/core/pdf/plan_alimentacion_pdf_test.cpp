/*
 * Builds meal plan PDFs from small maps of nutrition texts and checks the printed text, the shape
 * of the pages and the document information. armarPlan fixes the clinic, date, patient,
 * professional and vital signs, so a test varies just the nutrition map and, where it matters, the
 * registration text. PdfEnDisco then holds the result for textoPlano, which reads the words, for
 * tamanos, which gives the page sizes, and for pdfinfo. The plan type in the map decides whether
 * meals stay on the upright pages or go to landscape tables at the end.
 */
#include "core/pdf/plan_alimentacion_pdf.h"

#include "esperar.h"
#include "lectura_pdf.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The fixed weight of 60 and height of 165 let a test expect an "IMC: " line without giving vital
// signs of its own. An empty registro stands for a professional with no number, and then no "Reg."
// is printed.
QByteArray armarPlan(const MapaDeTextos& nutricion, const QString& registro = QString()) {
    return esperar(armarPlanDeAlimentacionPdf(
        QStringLiteral("Consultorio"), 35, QDate(2025, 3, 5), cara(true), nutricion,
        QStringLiteral("Ana Pérez"), QStringLiteral("Luz Mora"), registro, cara(false),
        QStringLiteral("mujer"), {{"peso", "60"}, {"talla", "165"}}));
}

// The comparison is strict, so a square page would count as upright.
bool apaisada(const QSizeF& s) {
    return s.width() > s.height();
}

TEST(PlanDeAlimentacionPdf, UnPlanDelDiaQuedaEnPaginasVerticales) {
    // With no planTipo in the map the plan is for one day. The objective is stored as a key,
    // "mantener", and printed as the phrase "Mantener el peso".
    const PdfEnDisco pdf(
        armarPlan({{"almuerzo", " Arroz con menestra "}, {"objetivo", "mantener"}}));
    const QString texto = textoPlano(pdf);
    // Several of these strings run across neighbouring pieces of the page, so they check order and
    // closeness as well as presence. "TU PLAN DEL DÍA Almuerzo Arroz con menestra" fails if
    // anything slips in between the heading, the meal name and its text.
    for (const char* s :
         {"Consultorio PLAN DE ALIMENTACIÓN", "Ana Pérez 5 de marzo de 2025",
          "Objetivo: Mantener el peso", "IMC: ",
          "TU PLAN DEL DÍA Almuerzo Arroz "
          "con menestra",
          "Plan de alimentación de Ana Pérez · 5 de marzo de 2025 · página 1 de 1", "Luz Mora"}) {
        EXPECT_TRUE(texto.contains(QString::fromUtf8(s))) << s << "\n" << texto.toStdString();
    }
    // A field missing from the map must leave no label behind: no target weight, breakfast,
    // registration or supplements heading.
    for (const char* s : {"peso meta", "Desayuno", "Reg.", "SUPLEMENTOS", "TU PLAN SEMANAL"}) {
        EXPECT_FALSE(texto.contains(QString::fromUtf8(s))) << s;
    }
    for (const QSizeF& s : pdf.tamanos()) {
        EXPECT_FALSE(apaisada(s));
    }
    // Title, subject and author are not part of the page text, so they are read with pdfinfo from
    // the file on disk.
    const Corrida info = correr(QStringLiteral("pdfinfo"), {pdf.ruta()});
    EXPECT_TRUE(info.salida.contains(QStringLiteral("Plan de alimentación · Ana Pérez")));
    // The run of blanks is the padding pdfinfo puts after its labels, so this match depends on
    // that layout.
    EXPECT_TRUE(info.salida.contains(QStringLiteral("Subject:         Plan de alimentación")));
    EXPECT_TRUE(info.salida.contains(QStringLiteral("Author:          Luz Mora")));
}

TEST(PlanDeAlimentacionPdf, UnPlanDelMesAnadeUnaPaginaApaisadaPorSemanaConComidas) {
    // Table keys are made of week, day and meal, as in s1_lun_desayuno. Week 2 holds only blanks
    // and must count as empty, and the plain "almuerzo" belongs to the plan of one day.
    const PdfEnDisco pdf(armarPlan({{"planTipo", "mensual"},
                                    {"almuerzo", "No se imprime"},
                                    {"s1_lun_desayuno", "Avena"},
                                    {"s1_mie_merienda", "Yogur"},
                                    {"s3_dom_almuerzo", "Pescado"},
                                    {"s2_mar_almuerzo", "  "},
                                    {"pesoMeta", "58"},
                                    {"objetivo", "bajar"}},
                                   QStringLiteral("MSP-123")));
    const QList<QSizeF> tamanos = pdf.tamanos();
    const int n = int(tamanos.size());
    // One upright page and the tables of weeks 1 and 3 make three at least. The test stops here
    // otherwise, because n - 3 is used as an index below.
    ASSERT_GE(n, 3);
    EXPECT_FALSE(apaisada(tamanos[0]));
    // Exactly two landscape pages close the document: the page before them is upright, so the
    // blank week 2 got none.
    ASSERT_TRUE(apaisada(tamanos[n - 2]) && apaisada(tamanos[n - 1]));
    EXPECT_FALSE(apaisada(tamanos[n - 3]));
    for (int i = 1; i <= n; ++i) {
        // textoPlano counts pages from 1, while the list of sizes counts from 0.
        EXPECT_TRUE(textoPlano(pdf, i).contains(QStringLiteral("· página %1 de %2").arg(i).arg(n)))
            << i;
    }

    const QString retrato = textoPlano(pdf, 1);
    EXPECT_TRUE(retrato.contains(QStringLiteral("Objetivo: Bajar de peso · peso meta 58 kg")));
    EXPECT_TRUE(retrato.contains(
        QStringLiteral("TU PLAN DEL MES Lo que comes cada día, semana por semana, está en las "
                       "tablas de las páginas siguientes.")));
    EXPECT_TRUE(retrato.contains(QStringLiteral("Reg. MSP-123")));
    EXPECT_FALSE(retrato.contains(QStringLiteral("No se imprime")));

    const QString semana1 = textoPlano(pdf, n - 1);
    // The second table is still called week 3: the number comes from the key, not from the place
    // among the printed tables.
    const QString semana3 = textoPlano(pdf, n);
    EXPECT_TRUE(
        semana1.contains(QStringLiteral("Plan del mes · semana 1 · Ana Pérez Consultorio")));
    EXPECT_TRUE(semana3.contains(QStringLiteral("Plan del mes · semana 3 · Ana Pérez")));
    // All seven days head each table, though week 1 has meals on two days and week 3 on Sunday
    // alone.
    for (const QString& s : {semana1, semana3}) {
        EXPECT_TRUE(
            s.contains(QStringLiteral("Lunes Martes Miércoles Jueves Viernes Sábado Domingo")));
    }
    // Only the meals written on some day of that week have a row.
    EXPECT_TRUE(semana1.contains(QStringLiteral("Desayuno")));
    EXPECT_TRUE(semana1.contains(QStringLiteral("Merienda")));
    EXPECT_FALSE(semana1.contains(QStringLiteral("Almuerzo")));
    EXPECT_TRUE(semana3.contains(QStringLiteral("Almuerzo")));
    EXPECT_TRUE(semana3.contains(QStringLiteral("Pescado")));
    EXPECT_FALSE(semana3.contains(QStringLiteral("Merienda")));
    EXPECT_FALSE(semana3.contains(QStringLiteral("Desayuno")));
}

TEST(PlanDeAlimentacionPdf, UnPlanSemanalSinComidasNoTieneTablas) {
    // Without meals the weekly plan drops its heading as well as its table, and the objective
    // "otro" prints no line.
    const PdfEnDisco pdf(armarPlan({{"planTipo", "semanal"}, {"objetivo", "otro"}}));
    for (const QSizeF& s : pdf.tamanos()) {
        EXPECT_FALSE(apaisada(s));
    }
    const QString texto = textoPlano(pdf);
    EXPECT_FALSE(texto.contains(QStringLiteral("TU PLAN")));
    EXPECT_FALSE(texto.contains(QStringLiteral("Objetivo")));

    // A single meal is enough for a table, and the key mediaTarde is printed as "Media tarde".
    const PdfEnDisco conComidas(
        armarPlan({{"planTipo", "semanal"}, {"s1_vie_cena", "x"}, {"s1_vie_mediaTarde", "Fruta"}}));
    const QList<QSizeF> tamanos = conComidas.tamanos();
    ASSERT_EQ(tamanos.size(), 2);
    EXPECT_TRUE(apaisada(tamanos[1]));
    EXPECT_TRUE(
        textoPlano(conComidas, 1)
            .contains(QStringLiteral(
                "TU PLAN SEMANAL Lo que comes cada día de la semana está en la tabla de la página "
                "siguiente.")));
    EXPECT_TRUE(textoPlano(conComidas, 2).contains(QStringLiteral("Plan semanal · Ana Pérez")));
    EXPECT_TRUE(textoPlano(conComidas, 2).contains(QStringLiteral("Media tarde")));
}

TEST(PlanDeAlimentacionPdf, LosSuplementosVanEnSuTablaEnOrden) {
    // The map names supplement 5 before 2, but the rows must follow the numbers. Number 3 has a
    // dose and no product, so its row is left out. The temporary PdfEnDisco lives until the end of
    // this statement, long enough for textoPlano to read it.
    const QString texto = textoPlano(PdfEnDisco(armarPlan({{"sup5_producto", "Omega 3"},
                                                           {"sup5_cuando", "Con la cena"},
                                                           {"sup2_producto", "Hierro"},
                                                           {"sup2_dosis", "1 tableta"},
                                                           {"sup2_duracion", "3 meses"},
                                                           {"sup3_dosis", "Sin producto"},
                                                           {"recomendaciones", "Beber agua"},
                                                           {"preferencias", "No come cerdo"}})));
    // An empty cell adds no text, so the dose of "Hierro" is followed at once by its duration.
    const QStringList enOrden = {
        QStringLiteral("SUPLEMENTOS INDICADOS Producto Dosis o porción Cuándo Por cuánto tiempo"),
        QStringLiteral("Hierro 1 tableta 3 meses"),
        QStringLiteral("Omega 3 Con la cena"),
        QStringLiteral("Indicación nutricional de productos de venta libre. No es una receta "
                       "médica."),
        QStringLiteral("RECOMENDACIONES Beber agua"),
        QStringLiteral("TEN EN CUENTA No come cerdo"),
    };
    qsizetype desde = 0;
    for (const QString& s : enOrden) {
        const qsizetype en = texto.indexOf(s, desde);
        EXPECT_GE(en, 0) << s.toStdString() << "\n" << texto.toStdString();
        // A missing string gives -1, and max then keeps the last good position. The later strings
        // are still searched in order, and one absence does not fail them all.
        desde = std::max(desde, en);
    }
    EXPECT_FALSE(texto.contains(QStringLiteral("Sin producto")));
}

}  // namespace
