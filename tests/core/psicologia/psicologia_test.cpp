/*
 * Checks the psychology part of a record, whose fields are texts looked up by key. Answers to a
 * scale travel as one character per item: they are written and read back, added up into a band,
 * and the same text then feeds the risk warnings and the summary lines. Further tests cover the
 * length limits and labels of the fields, the mental examination and the consent that has to be
 * registered. Most expectations are whole Spanish sentences, so a change of wording in the code
 * under test has to be made here too.
 */
#include "core/psicologia/psicologia.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const EscalaPsicologica& phq9 = EscalaPsicologica::phq9();
const EscalaPsicologica& gad7 = EscalaPsicologica::gad7();

// Answers that add up to `total`, item by item, as the dialog stores them.
QString conTotal(const EscalaPsicologica& escala, int total) {
    // Threes go in from the first item until the total runs out: 12 on nine items gives
    // "333300000". A total above three per item is cut short, so 30 on nine items would add up to
    // 27.
    QString texto;
    for (qsizetype i = 0; i < escala.preguntas.size(); ++i) {
        const int r = std::min(total, 3);
        total -= r;
        texto += QChar(u'0' + r);
    }
    return texto;
}

TEST(PsicologiaTest, ScalesScoreIntoTheirBands) {
    const struct {
        const EscalaPsicologica& escala;
        QString respuestas;
        // A complete scale reads as score, maximum and band; 4 and 5, or 19 and 20, lie on either
        // side of a band limit. An incomplete one gives the number of valid answers instead of
        // their sum. That number alone does not decide: "0000001-" has seven, yet its eighth place
        // makes it incomplete, and in "1111117" the 7 is not counted, which leaves six.
        const char* texto;
    } casos[] = {
        {phq9, "000000000", "0 de 27 · síntomas depresivos mínimos"},
        {phq9, "333333333", "27 de 27 · síntomas depresivos graves"},
        {phq9, conTotal(phq9, 4), "4 de 27 · síntomas depresivos mínimos"},
        {phq9, conTotal(phq9, 5), "5 de 27 · síntomas depresivos leves"},
        {phq9, conTotal(phq9, 12), "12 de 27 · síntomas depresivos moderados"},
        {phq9, conTotal(phq9, 19), "19 de 27 · síntomas depresivos moderadamente graves"},
        {phq9, conTotal(phq9, 20), "20 de 27 · síntomas depresivos graves"},
        {gad7, conTotal(gad7, 3), "3 de 21 · síntomas de ansiedad mínimos"},
        {gad7, conTotal(gad7, 15), "15 de 21 · síntomas de ansiedad graves"},
        // Eight places: the last answer lies past the items, so still incomplete.
        {gad7, "1111-111", "incompleta (7 de 7 respondidas)"},
        {gad7, "111-111", "incompleta (6 de 7 respondidas)"},
        // Too long: every answer in the text counts, and the text is still incomplete.
        {gad7, "111111111", "incompleta (9 de 7 respondidas)"},
        {gad7, "-------1", "incompleta (1 de 7 respondidas)"},
        {phq9, "0000000001", "incompleta (10 de 9 respondidas)"},
        {gad7, "0000001-", "incompleta (7 de 7 respondidas)"},
        {phq9, "11111111", "incompleta (8 de 9 respondidas)"},
        // An emoji takes one item's place.
        {gad7, "111😀111", "incompleta (6 de 7 respondidas)"},
        {gad7, "1111117", "incompleta (6 de 7 respondidas)"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(textoDeEscala(c.escala, c.respuestas), QString::fromUtf8(c.texto))
            << c.respuestas.toStdString();
    }
    const auto completa = puntuarEscala(phq9, conTotal(phq9, 12));
    // Stops the test here when there is no score, since the next lines dereference it.
    ASSERT_TRUE(completa);
    EXPECT_EQ(completa->total, 12);
    // The label is the bare band name; the words "síntomas depresivos" before it belong to the
    // text of the scale.
    EXPECT_EQ(completa->etiqueta, u"moderados"_qs);
    EXPECT_EQ(completa->respondidas, 9);

    // With nothing answered there is no result at all, which differs from an incomplete scale:
    // seven dashes do not read as "0 de 7".
    for (const std::optional<QString>& nada :
         {std::optional<QString>("-------"), std::optional<QString>(""),
          std::optional<QString>(std::nullopt)}) {
        EXPECT_FALSE(puntuarEscala(gad7, nada));
        EXPECT_FALSE(textoDeEscala(gad7, nada));
    }
    // The maxima in the table above follow from these sizes, at three points per item: 9 × 3 = 27
    // and 7 × 3 = 21.
    EXPECT_EQ(phq9.preguntas.size(), 9);
    EXPECT_EQ(gad7.preguntas.size(), 7);
    EXPECT_EQ(EscalaPsicologica::todas().value(0).clave, u"phq9");
}

TEST(PsicologiaTest, AnswersRoundTripOneCharacterPerItem) {
    const std::optional<int> no;
    // Seven unanswered items are stored as no value, not as a row of seven dashes.
    EXPECT_EQ(guardarRespuestas({no, no, no, no, no, no, no}), std::nullopt);
    // The dash holds the place of the unanswered second item, so the zeros after it still belong
    // to items 3 to 7.
    EXPECT_EQ(guardarRespuestas({2, no, 0, 0, 0, 0, 0}), u"2-00000"_qs);
    // A text shorter than the scale is filled up with unanswered items, so the list has one entry
    // per question.
    EXPECT_EQ(respuestasDe(gad7, u"2-0"_qs), (QList<std::optional<int>>{2, no, 0, no, no, no, no}));
    EXPECT_EQ(respuestasDe(gad7, std::nullopt), QList<std::optional<int>>(7, no));
    // An emoji is one character: the answer after it is item 2.
    EXPECT_EQ(respuestasDe(gad7, u"😀1"_qs).value(1), 1);

    // A 7 reads back but does not score.
    EXPECT_EQ(respuestasDe(gad7, u"7000000"_qs).value(0), 7);
    // Zero is a real answer, so the six zeros count and just the 7 is left out.
    EXPECT_EQ(textoDeEscala(gad7, guardarRespuestas(respuestasDe(gad7, u"7000000"_qs))),
              u"incompleta (6 de 7 respondidas)"_qs);
    // A value with no single digit cannot move the items after it.
    EXPECT_EQ(guardarRespuestas({12, 1, 2}), u"-12"_qs);
}

TEST(PsicologiaTest, RiskWarningsInOrder) {
    const QString item9 =
        "En el PHQ-9 contestó que ha pensado en morir o en hacerse daño (pregunta "
        "9): valora el riesgo suicida.";
    const QString activa =
        "Ideación suicida activa: deja anotado el nivel de riesgo y el plan de seguridad.";
    const QString sinPlan = "Riesgo alto sin plan de seguridad.";
    const struct {
        const char* caso;
        MapaDeTextos mapa;
        QStringList avisos;
    } casos[] = {
        {"pregunta 9", {{"phq9", "000000001"}}, {item9}},
        {"pregunta 9 sin contestar", {{"phq9", "00000000-"}}, {}},
        {"texto corto", {{"phq9", "0000"}}, {}},
        {"activa con plan", {{"ideacion", "activa_con_plan"}}, {activa}},
        {"activa sin plan", {{"ideacion", "activa_sin_plan"}}, {activa}},
        {"pasiva", {{"ideacion", "pasiva"}}, {}},
        {"alto con plan en blanco", {{"nivelRiesgo", "alto"}, {"planSeguridad", "   "}}, {sinPlan}},
        {"alto con plan", {{"nivelRiesgo", "alto"}, {"planSeguridad", "Llamar a su hermana"}}, {}},
        {"todos",
         {{"nivelRiesgo", "alto"}, {"ideacion", "activa_sin_plan"}, {"phq9", "333333333"}},
         {item9, activa, sinPlan}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(avisosDeRiesgo(c.mapa), c.avisos) << c.caso;
    }
    // The answers that raise the warning for question 9 add up to 1, the lowest band, so the
    // summary line alone gives no hint of the risk.
    EXPECT_EQ(resumenPsicologico({{"phq9", "000000001"}}),
              (QList<LineaDeResumen>{{"PHQ-9", "1 de 27 · síntomas depresivos mínimos"}}));
}

TEST(PsicologiaTest, SummaryLines) {
    EXPECT_TRUE(resumenPsicologico({}).isEmpty());
    // Related fields share one line, joined by " · ": session number, modality and approach make
    // up the first. The GAD-7 line carries the same text that textoDeEscala gives for those
    // answers.
    EXPECT_EQ(resumenPsicologico({{"sesion", "4"},
                                  {"modalidad", "pareja"},
                                  {"enfoque", "sistémico"},
                                  {"consentimiento", "escrito"},
                                  {"consentimientoDe", "representante"},
                                  {"gad7", "1111-111"},
                                  {"ideacion", "no"},
                                  {"intentoPrevio", "no"},
                                  {"nivelRiesgo", "moderado"}}),
              (QList<LineaDeResumen>{
                  {"Sesión", "Sesión n.º 4 · De pareja · enfoque sistémico"},
                  {"Consentimiento informado", "Escrito y firmado · lo da: su representante legal"},
                  {"GAD-7", "incompleta (7 de 7 respondidas)"},
                  {"Riesgo", "Sin ideación suicida · sin intentos previos"},
                  {"Nivel de riesgo (valoración clínica)", "Moderado"}}));

    const struct {
        const char* caso;
        MapaDeTextos mapa;
        // Whichever piece comes first in a line takes the capital, so "enfoque" reads "Enfoque"
        // when it stands alone. A value outside the known choices gives no line, and neither does
        // the person giving consent when the consent itself is absent.
        QList<LineaDeResumen> lineas;
    } casos[] = {
        {"solo intento previo", {{"intentoPrevio", "si"}}, {{"Riesgo", "Con intento previo"}}},
        {"autolesiones no", {{"autolesiones", "no"}}, {}},
        {"todo el riesgo",
         {{"ideacion", "pasiva"}, {"autolesiones", "si"}, {"riesgoTerceros", "si"}},
         {{"Riesgo",
           "Ideación pasiva (deseos de morir, sin intención) · con autolesiones · con "
           "riesgo para terceros"}}},
        {"enfoque solo",
         {{"enfoque", "cognitivo conductual"}},
         {{"Sesión", "Enfoque cognitivo conductual"}}},
        {"valores desconocidos",
         {{"modalidad", "remota"},
          {"consentimiento", "tácito"},
          {"nivelRiesgo", "extremo"},
          {"phq9", "-----"}},
         {}},
        {"quién sin consentimiento", {{"consentimientoDe", "paciente"}}, {}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(resumenPsicologico(c.mapa), c.lineas) << c.caso;
    }
}

TEST(PsicologiaTest, TablesLimitsAndFirstLetter) {
    // A key that is not in the tables still gets a limit, 1000, the same as "apariencia".
    const std::pair<const char*, int> topes[] = {
        {"sesion", 4},           {"enfoque", 200},     {"intervenciones", 3000},
        {"planSeguridad", 2000}, {"apariencia", 1000}, {"desconocida", 1000},
    };
    for (const auto& [clave, tope] : topes) {
        EXPECT_EQ(topePsicologico(clave), tope) << clave;
    }
    // Adding or removing a field changes these counts, so they have to be updated along with the
    // tables.
    EXPECT_EQ(textosPsicologicos().size(), 14);
    EXPECT_EQ(eleccionesPsicologicas().size(), 10);
    EXPECT_EQ(etiquetaPsicologica("riesgoTerceros", "si"), u"Sí"_qs);
    // The answers of a scale have no label here; their wording comes from textoDeEscala.
    EXPECT_EQ(etiquetaPsicologica("phq9", "000000000"), std::nullopt);
    EXPECT_EQ(examenMental().value(6).nombre, u"Juicio e introspección");
    EXPECT_EQ(planTerapeutico().value(1).lineas, 3);

    EXPECT_EQ(primeraMayuscula(""), u"");
    // The capital works beyond ASCII, ñ becoming Ñ, and the rest of the text stays as written.
    EXPECT_EQ(primeraMayuscula("ñandú de Pedro"), u"Ñandú de Pedro");
    // An emoji takes two QChars in UTF-16; the pair has to come back whole.
    EXPECT_EQ(primeraMayuscula("😀 hola"), u"😀 hola");
}

TEST(PsicologiaTest, ExaminationAndConsent) {
    EXPECT_FALSE(tieneExamenMental(MapaDeTextos{}));
    // Neither a field with nothing but spaces nor one from outside the examination, such as the
    // session number, counts as an examination.
    EXPECT_FALSE(tieneExamenMental(MapaDeTextos{{"afecto", "  "}, {"sesion", "2"}}));
    EXPECT_TRUE(tieneExamenMental(MapaDeTextos{{"juicio", "conservado"}}));
    EXPECT_TRUE(tieneExamenMental(Json::parse(R"({"juicio": "conservado"})")));

    // Once something is filled in, here the session number, consent is reported as missing; an
    // empty object or a null Json reports nothing.
    const auto falta = faltaEnPsicologia(Json::parse(R"({"sesion": "4"})"));
    // The next line dereferences the value found under this key, so the test must stop if it is
    // absent.
    ASSERT_TRUE(falta.contains(u"psicologia.consentimiento"));
    EXPECT_TRUE(falta.value(u"psicologia.consentimiento")->startsWith(u"Falta registrar"));
    EXPECT_TRUE(faltaEnPsicologia(Json::parse(R"({})")).empty());
    EXPECT_TRUE(faltaEnPsicologia(Json()).empty());
}

}  // namespace
