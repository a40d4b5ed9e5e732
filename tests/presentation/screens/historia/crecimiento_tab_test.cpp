// The growth tab of a patient's file: the controls, scales, values and the chart's geometry as
// plain functions, then the tab itself on the offscreen platform, read through its keys, with
// shots of the three kinds of chart.
#include "presentation/screens/historia/crecimiento_tab.h"

#include "core/theme/app_theme.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "manual_clock.h"
#include "widgets.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace prueba_crecimiento_tab {

// Reads the bytes as UTF-8, so that table cells kept as const char* ("Perímetro cefálico (cm)",
// "9,46 kg") compare equal to the tab's QString with their accents whole.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Noon, so that no zone moves the day.
const QDateTime kHoy(QDate(2026, 6, 15), QTime(12, 0));

// ISO date of birth counted back from kHoy: 300 gives 2025-08-19. A negative count gives a date
// still to come, which the "born tomorrow" case needs.
QString nacidoHace(int dias) {
    return kHoy.date().addDays(-dias).toString(u"yyyy-MM-dd"_qs);
}

// The id comes from the day count alone, so two consultations of one file need different haceDias
// to have different ids. The creation time keeps kHoy's noon.
HcConsulta consulta(int haceDias, TextosPorClave signos, TextosPorClave pediatria = {}) {
    HcConsulta c;
    c.id = QStringLiteral("c-") + QString::number(haceDias);
    c.creadaAt = kHoy.addDays(-haceDias);
    c.signos = std::move(signos);
    c.pediatria = std::move(pediatria);
    return c;
}

// Sex and birth date stay optional: std::nullopt stands for a file where that datum was never
// filled in, which the notices and controles() must tell apart from a value.
HcFicha ficha(std::optional<QString> sexo, std::optional<QString> nacimiento,
              std::vector<HcConsulta> consultas = {}) {
    HcFicha f;
    f.id = u"hc-1"_qs;
    f.nombre = u"Emilia Cárdenas"_qs;
    f.sexo = std::move(sexo);
    f.fechaNacimiento = std::move(nacimiento);
    f.consultas = std::move(consultas);
    return f;
}

// Born 300 days ago at 32 weeks; the server lists the newest consultation first. The weeks are
// typed only in the oldest one.
HcFicha prematura() {
    // In days of life the consultations fall on 250, 200, 100 and 10. Numbers are typed with a
    // decimal comma, as "6,1", and the only length, 58, was taken standing.
    return ficha(u"mujer"_qs, nacidoHace(300),
                 {consulta(50, {}, {{u"perimetroCefalico"_qs, u"41,5"_qs}}),
                  consulta(100, {{u"peso"_qs, u"6,1"_qs}}),
                  consulta(200, {{u"peso"_qs, u"4,2"_qs}, {u"talla"_qs, u"58"_qs}},
                           {{u"semanasAlNacer"_qs, u"32"_qs}, {u"posicion"_qs, u"de_pie"_qs}}),
                  consulta(290, {}, {{u"pesoAlNacer"_qs, u"1500"_qs}})});
}

// The value lying z standard deviations from the median, by the LMS formula; z = 0 gives m itself.
// It divides by l, so l must not be 0. With l = 1, m = 10 and s = 0.1, z = -3 gives 10 × 0.7 = 7.
double enZ(const Lms& lms, double z) {
    return lms.m * std::pow(1 + lms.l * lms.s * z, 1 / lms.l);
}

TEST(CrecimientoReglas, ValuesRoundStepsAndIndicatorsOffered) {
    // Paired by index with textos below, so both lists must grow together. Weights take two
    // decimals (12.4 is padded, 9.456 rounds up) and the others one (16.24 goes down, 87.46 up, 45
    // is padded).
    const std::pair<const char*, double> valores[] = {{"peso_edad", 12.4},
                                                      {"peso_talla", 9.456},
                                                      {"imc_edad", 16.24},
                                                      {"talla_edad", 87.46},
                                                      {"pc_edad", 45}};
    const char* textos[] = {"12,40 kg", "9,46 kg", "16,2 kg/m²", "87,5 cm", "45,0 cm"};
    for (std::size_t i = 0; i < std::size(valores); ++i) {
        EXPECT_EQ(valor(q(valores[i].first), valores[i].second), q(textos[i]));
    }

    // Raw step, then the step expected: the next 1, 2 or 5 times a power of ten that is not below
    // it. So 13 goes to 20 and 61 to 100, while 0.2, 0.05 and 5 are kept as they are. Zero and
    // negative input have no such step and give 1.
    const std::pair<double, double> pasos[] = {
        {0.7, 1}, {0.3, 0.5}, {4.2 / 6, 1}, {1.8 / 6, 0.5}, {0.2, 0.2}, {0.05, 0.05},
        {13, 20}, {5, 5},     {61, 100},    {0, 1},         {-3, 1}};
    for (const auto& [r, paso] : pasos) {
        EXPECT_DOUBLE_EQ(pasoBonito(r), paso) << r;
    }

    // The order counts, as whole lists are compared and the list for older children is the first
    // three of these.
    const QStringList cinco = {u"peso_edad"_qs, u"talla_edad"_qs, u"imc_edad"_qs, u"peso_talla"_qs,
                               u"pc_edad"_qs};
    EXPECT_EQ(indicadoresOfrecidos(0), cinco);
    EXPECT_EQ(indicadoresOfrecidos(1826), cinco);
    // Five years are 1826.25 days, so 1826 is the last day with all five; from 1827 weight for
    // height and head circumference are gone.
    EXPECT_EQ(indicadoresOfrecidos(1827), cinco.mid(0, 3));
}

TEST(CrecimientoReglas, TheScaleFollowsTheIndicatorAndThePresentAge) {
    struct Caso {
        const char* indicador;
        int dias;
        // When false, escalaDe must return nothing and the remaining fields of the row are not
        // read.
        bool hay;
        double desde, hasta, paso;
        const char* tituloX;
        const char* tituloY;
    };
    // The rows sit on both sides of each change: 1826 and 1827 days for the under-five tables, 730
    // and 731 for lying length against standing height. 3683 days are just over 121 months, past
    // the end of weight for age at 120 but within height and BMI, which run to 228.
    const Caso casos[] = {
        {"peso_edad", 548, true, 0, 24, 2, "Edad (meses)", "Peso (kg)"},
        {"pc_edad", 700, true, 0, 24, 2, "Edad (meses)", "Perímetro cefálico (cm)"},
        {"talla_edad", 913, true, 0, 60, 6, "Edad (meses)", "Longitud/talla (cm)"},
        {"imc_edad", 1826, true, 0, 60, 6, "Edad (meses)", "IMC (kg/m²)"},
        {"pc_edad", 1827, false, 0, 0, 0, "", ""},
        {"peso_edad", 2557, true, 60, 120, 12, "Edad (años)", "Peso (kg)"},
        {"peso_edad", 3683, false, 0, 0, 0, "", ""},
        {"talla_edad", 3683, true, 60, 228, 12, "Edad (años)", "Longitud/talla (cm)"},
        {"imc_edad", 3683, true, 60, 228, 12, "Edad (años)", "IMC (kg/m²)"},
        {"peso_talla", 730, true, 45, 110, 5, "Longitud (cm)", "Peso (kg)"},
        {"peso_talla", 731, true, 65, 120, 5, "Talla (cm)", "Peso (kg)"},
        {"otro", 400, false, 0, 0, 0, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.indicador) + " " + std::to_string(c.dias));
        const auto escala = escalaDe(q(c.indicador), u"mujer"_qs, c.dias);
        // An ASSERT, since the lines below dereference the scale.
        ASSERT_EQ(escala.has_value(), c.hay);
        if (!c.hay) {
            continue;
        }
        // For age charts these are months even where the title says years: 60 to 120 by 12 is five
        // to ten years, one line a year.
        EXPECT_DOUBLE_EQ(escala->desde, c.desde);
        EXPECT_DOUBLE_EQ(escala->hasta, c.hasta);
        EXPECT_DOUBLE_EQ(escala->paso, c.paso);
        EXPECT_EQ(escala->tituloX, q(c.tituloX));
        EXPECT_EQ(escala->tituloY, q(c.tituloY));
    }

    // Months on the axis, days in the table under five; months in both above; cm for length.
    const auto bebe = escalaDe(u"peso_edad"_qs, u"hombre"_qs, 548);
    const TablaOms& dias = tablaOms(u"peso_edad_0a5"_qs, u"hombre"_qs);
    EXPECT_DOUBLE_EQ(bebe->lms(6)->m, lmsEn(dias, 183)->m);  // 6 × 30.4375 = 182.6
    // Month 61 is past the five-year table, and the lookup answers with nothing instead of holding
    // on to the last row.
    EXPECT_FALSE(bebe->lms(61));
    const auto nino = escalaDe(u"peso_edad"_qs, u"hombre"_qs, 2557);
    // Above five the axis value is the table's own key: 84 months is looked up as 84, with no turn
    // into days.
    EXPECT_DOUBLE_EQ(nino->lms(84)->m, lmsEn(tablaOms(u"peso_edad_5a10"_qs, u"hombre"_qs), 84)->m);
    const auto largo = escalaDe(u"peso_talla"_qs, u"hombre"_qs, 400);
    // A chart by length looks up centimetres, halves included, in the table for lying length, as
    // 400 days is under two years.
    EXPECT_DOUBLE_EQ(largo->lms(70.5)->m,
                     lmsEn(tablaOms(u"peso_longitud"_qs, u"hombre"_qs), 70.5)->m);
    // Boys and girls differ.
    EXPECT_NE(*bebe, *escalaDe(u"peso_edad"_qs, u"mujer"_qs, 548));
}

TEST(CrecimientoReglas, ControlsAreTheMeasuredConsultationsWithTheFileWeeks) {
    HcFicha f = prematura();
    // It has a weight, so the missing creation time is the one thing that can keep it out of the
    // list.
    HcConsulta sinFecha = consulta(10, {{u"peso"_qs, u"8"_qs}});
    sinFecha.creadaAt.reset();
    f.consultas.push_back(sinFecha);
    // Weeks written in a consultation of its own win over the file's.
    f.consultas.push_back(
        consulta(20, {{u"peso"_qs, u"8,3"_qs}}, {{u"semanasAlNacer"_qs, u"39"_qs}}));

    // The result must be sorted by date and not just reversed: the consultation of 20 days ago was
    // appended last, and a reversed list would put it first.
    const std::vector<ControlDeCrecimiento> lista = controles(f);
    // Birth data alone is no control, nor a consultation without its creation time.
    ASSERT_EQ(lista.size(), 4u);
    // Oldest first, the opposite of the server's order; the indices used from here on count on it.
    EXPECT_EQ(lista[0].fecha, kHoy.addDays(-200));
    EXPECT_EQ(lista[1].fecha, kHoy.addDays(-100));
    EXPECT_EQ(lista[2].fecha, kHoy.addDays(-50));
    EXPECT_EQ(lista[3].fecha, kHoy.addDays(-20));
    // The age as text is the real one: 100 days are 3 months, while the corrected 44 days would be
    // only 1.
    EXPECT_EQ(lista[0].edad, u"3 meses"_qs);
    // 8 weeks early: 56 days off the age on the curves.
    EXPECT_EQ(lista[0].crecimiento.dias, 100 - 56);
    // The weeks typed in the consultation of 200 days ago serve this one too, though it has none
    // of its own.
    EXPECT_EQ(lista[1].crecimiento.dias, 200 - 56);
    EXPECT_TRUE(lista[1].crecimiento.corregida);
    EXPECT_TRUE(lista[2].crecimiento.corregida);
    EXPECT_FALSE(lista[3].crecimiento.corregida);
    // Born at 39 weeks nothing is taken off: 300 - 20 = 280 days, not 273.
    EXPECT_EQ(lista[3].crecimiento.dias, 280);
    // Height for age, BMI and weight for length all need a length, which this consultation lacks.
    EXPECT_EQ(lista[1].crecimiento.mediciones.size(), 1);  // a weight alone
    EXPECT_EQ(lista[1].crecimiento.mediciones[0].indicador, u"peso_edad"_qs);

    // Standing under two: the length on the curves is 0.7 cm more.
    const QList<QPointF> porTalla = puntosDeCurva(lista, u"peso_talla"_qs);
    // Of the four controls only the oldest has both weight and length.
    ASSERT_EQ(porTalla.size(), 1);
    EXPECT_DOUBLE_EQ(porTalla[0].x(), 58.7);
    EXPECT_DOUBLE_EQ(porTalla[0].y(), 4.2);
    const QList<QPointF> porEdad = puntosDeCurva(lista, u"peso_edad"_qs);
    // The control of 50 days ago has just a head circumference and leaves no point here, so index
    // 2 is the one of 20 days ago.
    ASSERT_EQ(porEdad.size(), 3);
    // Points for age use the corrected age, 44 days and not 100, turned into the months of the
    // axis.
    EXPECT_DOUBLE_EQ(porEdad[0].x(), 44 / kDiasPorMesDeCurvas);
    EXPECT_DOUBLE_EQ(porEdad[1].y(), 6.1);
    EXPECT_DOUBLE_EQ(porEdad[2].x(), 280 / kDiasPorMesDeCurvas);

    const auto fila = filaDeControl(lista[1], u"peso_edad"_qs);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->fecha, u"7 mar 2026 · 6 meses (edad corregida)"_qs);
    // The end of the line is built with textoDeMedicion, so this fixes the layout of the row and
    // leaves the score's own wording to that function.
    EXPECT_EQ(fila->medida, u"6,10 kg · "_qs + textoDeMedicion(lista[1].crecimiento.mediciones[0]));
    // A control without the chosen measurement gives no row at all, not an empty one.
    EXPECT_FALSE(filaDeControl(lista[1], u"talla_edad"_qs));

    // Without sex or birth date no curve can be picked or age worked out, so there are no controls
    // even though the consultations hold measurements.
    EXPECT_TRUE(controles(ficha(std::nullopt, nacidoHace(300), f.consultas)).empty());
    EXPECT_TRUE(controles(ficha(u"mujer"_qs, std::nullopt, f.consultas)).empty());
}

TEST(CrecimientoReglas, TheChartGeometryIsPlainNumbers) {
    const EscalaDeCrecimiento escala = *escalaDe(u"peso_edad"_qs, u"hombre"_qs, 548);
    // One point inside, one beyond 24 months: only the first is drawn or widens the range.
    const GeometriaDeCurvas g =
        geometriaDeCurvas(escala, {{12, 25.0}, {30, 60.0}}, QSizeF(900, 620));
    // The margins are 46 left, 8 top, 10 right and 34 bottom, which leaves 844 × 578 for the
    // curves. The numbers 844 and 578 below come from here.
    EXPECT_EQ(g.area, QRectF(QPointF(46, 8), QPointF(890, 586)));
    ASSERT_FALSE(g.vacia);
    // Each curve is sampled at 161 places, 160 equal stretches across the full width, so index 80
    // is the middle of the axis, 12 months here. Index 0 is -3 SD, 1 is -2 SD and 2 the median.
    for (const QPolygonF& curva : g.curvas) {
        ASSERT_EQ(curva.size(), 161);
        EXPECT_DOUBLE_EQ(curva.first().x(), 46);
        EXPECT_DOUBLE_EQ(curva.last().x(), 890);
    }
    const Lms alNacer = *escala.lms(0);
    // Weight rises with age, so the lowest value of the whole chart is -3 SD at birth.
    const double menor = enZ(alNacer, -3);
    const double mayor = 25.0;  // the point lies above +3 SD at a year
    // The range is widened by 4 % at each end, so its full height is 1.08 times the span of the
    // data.
    const double margen = (mayor - menor) * 0.04;
    EXPECT_NEAR(g.bajo, menor - margen, 1e-9);
    EXPECT_NEAR(g.alto, mayor + margen, 1e-9);
    // The -3 SD curve starts at the bottom, the point sits at the top.
    EXPECT_NEAR(g.curvas[0].first().y(), 586 - margen / (g.alto - g.bajo) * 578, 1e-9);
    // The point at 30 months is dropped; had its 60 kg counted, the upper limit checked above
    // would be far higher.
    ASSERT_EQ(g.puntos.size(), 1);
    // 12 of 24 months is half the width: 46 + 422 = 468.
    EXPECT_DOUBLE_EQ(g.puntos[0].x(), 46 + 844 / 2.0);
    // The margin is 0.04 ÷ 1.08 of the height, about 21.4 pixels, so the highest value sits near y
    // = 29.4 and the lowest near 564.6.
    EXPECT_NEAR(g.puntos[0].y(), 8 + margen / (g.alto - g.bajo) * 578, 1e-9);
    // The median is above -2 SD everywhere (smaller y on screen).
    EXPECT_LT(g.curvas[2][80].y(), g.curvas[1][80].y());

    // 0 to 24 by 2 with both ends counted makes 13 lines, 12 gaps apart.
    ASSERT_EQ(g.verticales.size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_DOUBLE_EQ(g.verticales[i].en, 46 + i * 844 / 12.0);
        EXPECT_EQ(g.verticales[i].etiqueta, QString::number(2 * i));
    }
    EXPECT_DOUBLE_EQ(g.pasoY, 5);  // about 24.8 ÷ 6
    ASSERT_FALSE(g.horizontales.isEmpty());
    // The lower limit is about 1 kg, so the first multiple of 5 inside the range is 5 and not 0.
    // With a whole step the label has no decimals.
    EXPECT_EQ(g.horizontales.first().etiqueta, u"5"_qs);

    // Past five years the age axis is written in years.
    const GeometriaDeCurvas anos =
        geometriaDeCurvas(*escalaDe(u"peso_edad"_qs, u"hombre"_qs, 2557), {}, QSizeF(900, 620));
    QStringList etiquetas;
    for (const LineaDeGuia& v : anos.verticales) {
        etiquetas << v.etiqueta;
    }
    // The lines still stand at 60, 72 … 120 months; only the labels are divided by 12.
    EXPECT_EQ(etiquetas, (QStringList{"5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(anos.curvas[2].size(), 161);

    // Without curves the points alone make the range: 1.5 × 1.08 ÷ 6 gives a step of 0.5 with
    // one-decimal labels; a range reaching near 0 stops at 0.
    const EscalaDeCrecimiento sinTabla{0, 10, nullptr, false, u"x"_qs, u"y"_qs, 5};
    // The limits become 10 - 0.06 = 9.94 and 11.5 + 0.06 = 11.56, hence the 1.62 used below.
    const GeometriaDeCurvas fina = geometriaDeCurvas(sinTabla, {{1, 10}, {2, 11.5}}, {500, 400});
    EXPECT_DOUBLE_EQ(fina.pasoY, 0.5);
    QStringList finas;
    for (const LineaDeGuia& l : fina.horizontales) {
        finas << l.etiqueta;
    }
    // Axis labels carry a decimal point, unlike the comma of valor().
    EXPECT_EQ(finas, (QStringList{"10.0", "10.5", "11.0", "11.5"}));
    // At 400 high the area runs from 8 to 366, 358 in all, and 10.0 lies 0.06 above the lower
    // limit.
    EXPECT_NEAR(fina.horizontales[0].en, 366 - 0.06 / 1.62 * 358, 1e-9);
    // The margin of 0.396 would take the lower limit to -0.296; it is cut at exactly 0.
    EXPECT_EQ(geometriaDeCurvas(sinTabla, {{1, 0.1}, {2, 10}}, {500, 400}).bajo, 0);
    // The only point lies past the axis end of 10, and with no table there is nothing left to take
    // a range from.
    EXPECT_TRUE(geometriaDeCurvas(sinTabla, {{11, 10}}, {500, 400}).vacia);
}

class CrecimientoTabEnPantalla : public ::testing::Test {
protected:
    // Applied before each test, as the shots look for the theme's primary colour in the drawing.
    // It needs a running QApplication.
    void SetUp() override { AppTheme::light().apply(*qApp); }
};

// What the tab shows for a patient, after pressing a chip when one is named.
TEST_F(CrecimientoTabEnPantalla, NoticesChipsAndAxesByPatient) {
    struct Caso {
        const char* nombre;
        std::optional<QString> sexo;
        std::optional<int> dias;  // of life; negative: born after today; none: no date
        // The indicator whose chip is clicked; null leaves the tab on the one it opens with.
        const char* pulsar;
        int chips;
        const char* aviso;  // the notice shown, if any
        double desde, hasta, paso;
    };
    const char* kSinSexo =
        "Para las curvas de la OMS falta el sexo del paciente (en «Datos del paciente»).";
    const char* kSinFecha = "Para las curvas de la OMS falta la fecha de nacimiento del paciente.";
    const char* kSinCurva = "A esta edad la OMS no tiene esta curva.";
    // With neither sex nor date only the notice about sex is expected, so sex is asked for first.
    // At 121 months the opening indicator, weight, has no curve, yet the three chips stay so that
    // height or BMI can still be chosen.
    const Caso casos[] = {
        {"no sex", std::nullopt, 400, nullptr, 0, kSinSexo, 0, 0, 0},
        {"another sex", u"otro"_qs, 400, nullptr, 0, kSinSexo, 0, 0, 0},
        {"no sex nor date", std::nullopt, std::nullopt, nullptr, 0, kSinSexo, 0, 0, 0},
        {"no birth date", u"hombre"_qs, std::nullopt, nullptr, 0, kSinFecha, 0, 0, 0},
        {"born tomorrow", u"mujer"_qs, -1, nullptr, 0, kSinFecha, 0, 0, 0},
        {"18 months", u"mujer"_qs, 548, nullptr, 5, nullptr, 0, 24, 2},
        {"30 months", u"hombre"_qs, 913, nullptr, 5, nullptr, 0, 60, 6},
        {"3 years, head", u"hombre"_qs, 1096, "pc_edad", 5, nullptr, 0, 60, 6},
        {"under 2, weight for length", u"mujer"_qs, 400, "peso_talla", 5, nullptr, 45, 110, 5},
        {"day 1827", u"mujer"_qs, 1827, nullptr, 3, nullptr, 60, 120, 12},
        {"7 years", u"hombre"_qs, 2557, nullptr, 3, nullptr, 60, 120, 12},
        {"121 months", u"mujer"_qs, 3683, nullptr, 3, kSinCurva, 0, 0, 0},
        {"121 months, height", u"mujer"_qs, 3683, "talla_edad", 3, nullptr, 60, 228, 12},
        {"121 months, BMI", u"mujer"_qs, 3683, "imc_edad", 3, nullptr, 60, 228, 12},
    };
    ManualClock reloj(kHoy);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::optional<QString> nacimiento =
            c.dias ? std::optional(nacidoHace(*c.dias)) : std::nullopt;
        // A new tab for each case, so a chip pressed in one does not carry over to the next.
        CrecimientoTab tab(ficha(c.sexo, nacimiento), reloj);
        showWidget(&tab, QSize(1000, 900));
        if (c.pulsar) {
            QPushButton* chip =
                requerido<QPushButton>(&tab, (std::string("crecimiento-") + c.pulsar).c_str());
            QTest::mouseClick(chip, Qt::LeftButton);
            EXPECT_EQ(tab.indicador(), q(c.pulsar));
            ASSERT_TRUE(tab.chips());
            // The chip is looked up again through tab.chips(), as the press may have replaced the
            // button held in chip.
            EXPECT_TRUE(tab.chips()->chip(q(c.pulsar))->isChecked());
        }
        // findChildren also returns hidden labels, so these are sifted by visibility. Comparing
        // the whole list also catches a second notice shown by mistake.
        QStringList avisos;
        for (QLabel* l : tab.findChildren<QLabel*>(u"crecimiento-aviso"_qs)) {
            if (l->isVisible()) {
                avisos << l->text();
            }
        }
        EXPECT_EQ(avisos, c.aviso ? QStringList{q(c.aviso)} : QStringList());
        const bool soloAviso = c.chips == 0;
        EXPECT_EQ(bool(tab.chips()), !soloAviso);
        // Without sex or a usable birth date the notice stands alone: no chips, and the text for a
        // file without measurements must not even exist.
        if (soloAviso) {
            EXPECT_FALSE(tab.findChild<QLabel*>(u"crecimiento-sin-medidas"_qs));
            continue;
        }
        int chips = 0;
        // chip() gives null for an indicator not on offer, so asking for all five keys counts
        // those present.
        for (const QString& clave :
             {u"peso_edad"_qs, u"talla_edad"_qs, u"imc_edad"_qs, u"peso_talla"_qs, u"pc_edad"_qs}) {
            chips += tab.chips()->chip(clave) != nullptr;
        }
        EXPECT_EQ(chips, c.chips);
        // With chips on show, the chart and the notice exclude each other.
        EXPECT_EQ(bool(tab.curva()), c.aviso == nullptr);
        if (tab.curva()) {
            EXPECT_TRUE(tab.curva()->isVisible());
            EXPECT_EQ(tab.curva(), findByName<CurvasDeCrecimiento>(&tab, u"crecimiento-curva"_qs));
            EXPECT_DOUBLE_EQ(tab.curva()->escala().desde, c.desde);
            EXPECT_DOUBLE_EQ(tab.curva()->escala().hasta, c.hasta);
            EXPECT_DOUBLE_EQ(tab.curva()->escala().paso, c.paso);
            // Wide enough here for its most: 900, at 1.45 to 1.
            EXPECT_EQ(tab.curva()->size(), QSize(900, 621));
        }
        EXPECT_TRUE(visibleEn<QLabel>(&tab, "crecimiento-sin-medidas"));
    }
}

TEST_F(CrecimientoTabEnPantalla, AChosenChipThatAgeTakesAwayFallsBackToWeight) {
    ManualClock reloj(kHoy);
    // 1826 days is the last day on which head circumference is offered, so moving the clock one
    // day takes the chosen chip away.
    const HcFicha f =
        ficha(u"hombre"_qs, nacidoHace(1826),
              {consulta(3, {{u"peso"_qs, u"18"_qs}}, {{u"perimetroCefalico"_qs, u"50"_qs}})});
    CrecimientoTab tab(f, reloj);
    showWidget(&tab, QSize(1000, 900));
    QPushButton* cefalico = requerido<QPushButton>(&tab, "crecimiento-pc_edad");
    // The focus must be on the chip before the click, or the check after it would have no focus to
    // follow.
    cefalico->setFocus();
    QTest::mouseClick(cefalico, Qt::LeftButton);
    EXPECT_EQ(tab.indicador(), u"pc_edad"_qs);
    // The chip pressed keeps the focus across the build.
    EXPECT_EQ(QApplication::focusWidget(), tab.chips()->chip(u"pc_edad"_qs));

    reloj.setNow(kHoy.addDays(1));
    // The age is worked out again from the clock here; the choice of pc_edad no longer fits it and
    // must be dropped, not kept without a chip.
    tab.reconstruir();
    EXPECT_EQ(tab.indicador(), u"peso_edad"_qs);
    EXPECT_TRUE(tab.chips()->chip(u"peso_edad"_qs)->isChecked());
    EXPECT_FALSE(tab.chips()->chip(u"pc_edad"_qs));
    EXPECT_FALSE(tab.chips()->chip(u"peso_talla"_qs));
    ASSERT_TRUE(tab.curva());
    // The scale changes along with the chips, from 0–60 months to the one that starts at 60.
    EXPECT_DOUBLE_EQ(tab.curva()->escala().desde, 60);
}

// One string for each visible row, its labels joined in the order findChildren gives them. The
// tests expect the date and age first and the measurement after.
QStringList filasDe(const CrecimientoTab& tab) {
    QStringList filas;
    for (QWidget* fila : tab.findChildren<QWidget*>(u"crecimiento-fila"_qs)) {
        if (!fila->isVisible()) {
            continue;
        }
        QStringList lineas;
        for (QLabel* l : fila->findChildren<QLabel*>()) {
            lineas << l->text();
        }
        filas << lineas.join(u" | ");
    }
    return filas;
}

TEST_F(CrecimientoTabEnPantalla, RowsAndPointsFollowTheChosenIndicator) {
    ManualClock reloj(kHoy);
    CrecimientoTab tab(prematura(), reloj);
    showWidget(&tab, QSize(1000, 1100));
    // Newest first; every control of the file used the weeks typed once.
    QStringList filas = filasDe(tab);
    ASSERT_EQ(filas.size(), 2);
    // The comparison stops at "Z ", so the score itself is not fixed here.
    EXPECT_TRUE(filas[0].startsWith(u"7 mar 2026 · 6 meses (edad corregida) | 6,10 kg · Z "_qs))
        << filas[0].toStdString();
    EXPECT_TRUE(filas[1].startsWith(u"27 nov 2025 · 3 meses (edad corregida) | 4,20 kg · Z "_qs))
        << filas[1].toStdString();
    ASSERT_TRUE(tab.curva());
    const QList<QPointF> porEdad = tab.curva()->puntos();
    ASSERT_EQ(porEdad.size(), 2);
    // Points run oldest first while the rows run newest first, so puntos()[0] belongs to filas[1].
    EXPECT_DOUBLE_EQ(porEdad[0].x(), 44 / kDiasPorMesDeCurvas);
    EXPECT_DOUBLE_EQ(porEdad[1].x(), 144 / kDiasPorMesDeCurvas);
    EXPECT_EQ(tab.curva()->geometria().puntos.size(), 2);
    EXPECT_FALSE(tab.findChild<QLabel*>(u"crecimiento-sin-medidas"_qs));

    QTest::mouseClick(requerido<QPushButton>(&tab, "crecimiento-peso_talla"), Qt::LeftButton);
    filas = filasDe(tab);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_TRUE(filas[0].startsWith(u"27 nov 2025 · 3 meses (edad corregida) | 4,20 kg · Z "_qs));
    EXPECT_EQ(tab.curva()->puntos(), (QList<QPointF>{{58.7, 4.2}}));
    EXPECT_EQ(tab.curva()->escala().tituloX, u"Longitud (cm)"_qs);

    // A control without the chosen measurement is neither drawn nor listed, and the empty text
    // is only for a file with no control at all.
    QTest::mouseClick(requerido<QPushButton>(&tab, "crecimiento-talla_edad"), Qt::LeftButton);
    // Only one consultation has a length, and BMI needs length and weight together, so both
    // indicators leave that same row.
    EXPECT_EQ(filasDe(tab).size(), 1);
    QTest::mouseClick(requerido<QPushButton>(&tab, "crecimiento-imc_edad"), Qt::LeftButton);
    EXPECT_EQ(filasDe(tab).size(), 1);
    QTest::mouseClick(requerido<QPushButton>(&tab, "crecimiento-pc_edad"), Qt::LeftButton);
    filas = filasDe(tab);
    ASSERT_EQ(filas.size(), 1);
    EXPECT_TRUE(filas[0].startsWith(u"26 abr 2026 · 8 meses (edad corregida) | 41,5 cm · Z "_qs));
    EXPECT_FALSE(tab.findChild<QLabel*>(u"crecimiento-sin-medidas"_qs));
}

// A child seen every `cada` days from day `desde` of life, for the shots.
HcFicha seguido(const QString& sexo, int diasDeVida, int desde, int cada, double peso, double talla,
                double porVisitaPeso, double porVisitaTalla) {
    std::vector<HcConsulta> consultas;
    int visita = 0;
    // Counts down from the first visit to today, so the list is built oldest first. With 640 days
    // of life, from day 3 every 60, hace goes 637, 577 … 37: 11 visits.
    for (int hace = diasDeVida - desde; hace >= 0; hace -= cada, ++visita) {
        // Growth slows with each visit: the eleventh of the first shot weighs 3.3 + 10 × 0.75 ×
        // 0.8 = 9.3. The formula turns downwards after visit 25, so a much longer series would
        // lose weight.
        const double p = peso + visita * porVisitaPeso * (1 - visita * 0.02);
        const double t = talla + visita * porVisitaTalla * (1 - visita * 0.015);
        consultas.push_back(consulta(
            hace,
            {{u"peso"_qs, QString::number(p, 'f', 2)}, {u"talla"_qs, QString::number(t, 'f', 1)}},
            {{u"perimetroCefalico"_qs, u"44"_qs}}));
    }
    return ficha(sexo, nacidoHace(diasDeVida), std::move(consultas));
}

// Whether the image holds a pixel close to the colour.
bool tieneColor(const QImage& imagen, QRgb color) {
    for (int y = 0; y < imagen.height(); ++y) {
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb p = imagen.pixel(x, y);
            // The three channel differences added together must stay under 12, which lets through
            // a slight blend at a line's edge but not another hue. Alpha is not compared.
            if (std::abs(qRed(p) - qRed(color)) + std::abs(qGreen(p) - qGreen(color)) +
                    std::abs(qBlue(p) - qBlue(color)) <
                12) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(CrecimientoTabEnPantalla, ShotsOfTheThreeKindsOfChart) {
    ManualClock reloj(kHoy);
    struct Toma {
        const char* archivo;
        HcFicha ficha;
        const char* indicador;
    };
    // One chart by age in months, one by length (700 days, still under 731) and one past five
    // years, whose visits start on day 1830 so that they all fall on its axis.
    const Toma tomas[] = {
        {"crecimiento-peso-edad.png", seguido(u"mujer"_qs, 640, 3, 60, 3.3, 50, 0.75, 2.6),
         "peso_edad"},
        {"crecimiento-peso-talla.png", seguido(u"hombre"_qs, 700, 3, 60, 3.5, 51, 0.8, 2.7),
         "peso_talla"},
        {"crecimiento-imc.png", seguido(u"mujer"_qs, 3000, 1830, 120, 18.5, 110, 0.6, 2.0),
         "imc_edad"},
    };
    for (const Toma& t : tomas) {
        SCOPED_TRACE(t.archivo);
        CrecimientoTab tab(t.ficha, reloj);
        showWidget(&tab, QSize(1000, 1000));
        tab.elegir(q(t.indicador));
        ASSERT_TRUE(tab.curva());
        EXPECT_GE(tab.curva()->geometria().puntos.size(), 3);
        // Only the chart is grabbed, so a chip or text of the same colour elsewhere in the tab
        // cannot satisfy the two checks.
        const QImage dibujo = tab.curva()->grab().toImage();
        EXPECT_TRUE(tieneColor(dibujo, CurvasDeCrecimiento::kMediana));
        EXPECT_TRUE(tieneColor(dibujo, AppTheme::of(&tab).primary.rgb()));
        // Taken before the resize below, so the shot shows the tab at its full 1000 × 1000.
        en_pantalla::capturar(&tab, t.archivo);

        // Narrower than its most, the chart keeps its proportion.
        tab.resize(520, 900);
        // The new width reaches the chart through the layout, which may need the event loop to
        // run, hence the wait before reading its size.
        ASSERT_TRUE(waitFor([&] { return tab.curva()->width() < 500; }));
        const QSize narrow = tab.curva()->size();
        // The height is the width ÷ 1.45 rounded to the nearest pixel, as 900 gives 620.69 and so
        // 621.
        EXPECT_EQ(narrow.height(), std::lround(narrow.width() / 1.45));
    }
}

}  // namespace prueba_crecimiento_tab
