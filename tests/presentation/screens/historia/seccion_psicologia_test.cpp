// The psychology section of a consultation: its rules as plain functions, then the section and
// its scale dialog as real widgets on the offscreen platform, fed as the consultation editor
// feeds them and read through their keys.
#include "presentation/screens/historia/seccion_psicologia.h"

#include "core/psicologia/psicologia.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"

#include "con_ventana_de_seccion.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace prueba_seccion_psicologia {

using en_pantalla::hojaEn;

// Checks the psychology section at two levels: its rules as functions from maps to texts and
// flags, then the section itself driven by mouse and keys. The fixture builds the section in a
// page of the test window and stores what it reports, whole maps in cambios and note texts in
// notas, which the tests compare with valores(), nota() and the labels. The scale dialog opens
// over the same window, and its outcome may be read only after esperarCierre. One test can build
// several sections; earlier ones stay in the window and the stored reports add up, so lookups
// start from the section at hand.
QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// Kept as UTF-8 chars so that the tables of cases can point at them; q decodes them at each
// comparison. The match is to the letter, so rewording the section's text means changing it here
// too.
const char* const kNotaDeMenor =
    "Es menor de edad: lo dan sus padres o su representante, y se le escucha (Ley Orgánica de "
    "Salud Mental, arts. 12 y 14).";
const char* const kNotaDeAdulto =
    "Sin él no se finaliza la consulta (Ley Orgánica de Salud Mental, art. 12).";
// Expected as the only warning when the ninth answer is 2 and nothing else is filled in.
const char* const kAvisoDeLaNueve =
    "En el PHQ-9 contestó que ha pensado en morir o en hacerse daño (pregunta 9): valora el "
    "riesgo suicida.";

// mapaPsicologico merges two sources under different rules: typed texts are trimmed and dropped
// when blank or unknown, while choices come through as they are.
TEST(SeccionPsicologicaReglas, TheMapKeepsTheWrittenTextsTrimmedAndTheChoices) {
    // One case per rule: " 3 " becomes "3", the line break after "Eutímico" goes, three blanks
    // leave no key, and otraCosa is dropped although it has text.
    const MapaDeTextos textos = {{u"sesion"_qs, u" 3 "_qs},
                                 {u"afecto"_qs, u"Eutímico\n"_qs},
                                 {u"enfoque"_qs, u"   "_qs},
                                 {u"otraCosa"_qs, u"de otra versión"_qs}};
    // A scale's answers travel with the choices as one string, a digit per item, so here the ninth
    // item is answered 1 and the rest 0.
    const MapaDeTextos elegidos = {{u"modalidad"_qs, u"individual"_qs},
                                   {u"phq9"_qs, u"000000001"_qs}};
    // The parentheses around the braced map are needed: the preprocessor would otherwise take its
    // commas as separators between macro arguments.
    EXPECT_EQ(mapaPsicologico(textos, elegidos), (MapaDeTextos{{u"sesion"_qs, u"3"_qs},
                                                               {u"afecto"_qs, q("Eutímico")},
                                                               {u"modalidad"_qs, u"individual"_qs},
                                                               {u"phq9"_qs, u"000000001"_qs}}));
    // A line break between blanks is still blank, and the result has no key at all instead of a
    // key with an empty value.
    EXPECT_TRUE(mapaPsicologico({{u"tareas"_qs, u" \n "_qs}}, {}).isEmpty());

    // Only the ten choice keys with a value start as chosen; texts are not choices.
    const MapaDeTextos guardado = {{u"modalidad"_qs, u"grupal"_qs},
                                   {u"nivelRiesgo"_qs, QString()},
                                   {u"gad7"_qs, u"1111111"_qs},
                                   {u"sesion"_qs, u"2"_qs},
                                   {u"otraCosa"_qs, u"x"_qs}};
    // nivelRiesgo falls out for having no value, sesion for being a text and otraCosa for being
    // unknown, which leaves two of the five.
    EXPECT_EQ(eleccionesGuardadas(guardado),
              (MapaDeTextos{{u"modalidad"_qs, u"grupal"_qs}, {u"gad7"_qs, u"1111111"_qs}}));
}

// An unknown age counts as an adult's, for the flag and for the note alike. The cases 17 and 18
// sit on either side of the limit, and 0 checks that a newborn's age is not read as a missing one.
TEST(SeccionPsicologicaReglas, OnlyAKnownAgeOfSeventeenOrLessIsAMinor) {
    const std::pair<std::optional<int>, bool> casos[] = {
        {std::nullopt, false}, {0, true}, {17, true}, {18, false}, {40, false}};
    for (const auto& [edad, menor] : casos) {
        // In a failure message -1 stands for the unknown age; the functions under test still get
        // the empty optional.
        SCOPED_TRACE(edad ? *edad : -1);
        EXPECT_EQ(esMenorDeEdad(edad), menor);
        // The expected note is derived from the expected flag, so the two functions cannot
        // disagree on an age without failing here.
        EXPECT_EQ(notaDeConsentimiento(edad), q(menor ? kNotaDeMenor : kNotaDeAdulto));
    }
}

TEST(SeccionPsicologicaReglas, TheScaleTextsAndTheBlankExaminationParts) {
    const EscalaPsicologica& phq9 = EscalaPsicologica::phq9();
    EXPECT_EQ(tituloDeFilaDeEscala(phq9), q("PHQ-9 (síntomas depresivos)"));
    EXPECT_EQ(tituloDeFilaDeEscala(EscalaPsicologica::gad7()), q("GAD-7 (síntomas de ansiedad)"));
    EXPECT_EQ(estadoDeEscala(phq9, std::nullopt), u"Sin aplicar"_qs);
    // A dash is an unanswered item, so nine dashes must read the same as no stored string.
    EXPECT_EQ(estadoDeEscala(phq9, u"---------"_qs), u"Sin aplicar"_qs);
    // The digits add up to 1+1+2+2+1+1+1+1+1 = 11, and 27 is nine items at their highest answer,
    // 3.
    EXPECT_EQ(estadoDeEscala(phq9, u"112211111"_qs), q("11 de 27 · síntomas depresivos moderados"));

    // Nine empty optionals, one per item, which is how the answers are held while a scale is being
    // filled in.
    QList<std::optional<int>> respuestas(9);
    EXPECT_EQ(resultadoEnCurso(phq9, respuestas), u"Sin respuestas"_qs);
    // Index 8 is the ninth item. The text counts answered items and not points, so an answer worth
    // 2 still reads "1 de 9".
    respuestas[8] = 2;
    EXPECT_EQ(resultadoEnCurso(phq9, respuestas), u"incompleta (1 de 9 respondidas)"_qs);

    // Missing parts and parts with only blanks are both listed: atencion is in the map but holds
    // two spaces. The comparison is ordered, so the sequence of the keys counts as well.
    EXPECT_EQ(examenSinEscribir({{u"apariencia"_qs, u"Cuidada"_qs},
                                 {u"atencion"_qs, u"  "_qs},
                                 {u"juicio"_qs, u"Conservado"_qs}}),
              (QStringList{u"conciencia"_qs, u"atencion"_qs, u"lenguaje"_qs, u"percepcion"_qs,
                           u"afecto"_qs}));
}

// GoogleTest makes a new fixture for each TEST_F, so cambios and notas start empty there. Within
// one test they keep growing across calls to seccion(), and some expected counts include reports
// from an earlier section.
class SeccionPsicologicaTest : public ConVentanaDeSeccion {
protected:
    SeccionPsicologicaTest() : ConVentanaDeSeccion(QSize(1100, 1000)) {}

    // The section in a scrolling page, as tall as it needs, as in the consultation editor.
    SeccionPsicologica* seccion(MapaDeTextos valores, std::optional<QString> nota = std::nullopt,
                                bool editable = true, std::optional<int> edad = 35) {
        // Created without a parent because setWidget below hands it to the scroll area, which is
        // itself a child of the window. The tests therefore never delete what seccion() returns.
        auto* vista = new SeccionPsicologica(
            std::move(valores), std::move(nota), editable, edad,
            [this](MapaDeTextos mapa) { cambios.push_back(std::move(mapa)); },
            [this](QString texto) { notas.push_back(std::move(texto)); });
        auto* pagina = new QScrollArea(ventana.get());
        // Lets the section take the width of the page and grow in height; without it the scroll
        // area would leave the widget at its own size.
        pagina->setWidgetResizable(true);
        pagina->setWidget(vista);
        ventana->layout()->addWidget(pagina);
        // A layout shows a widget added to a visible window through a queued call, so one pass of
        // the event loop is needed before a test can click on the section or ask whether a part is
        // visible.
        QTest::qWait(0);
        return vista;
    }

    // Opens the dialog of `escala` from its row.
    AppSheet* abrirEscala(SeccionPsicologica* vista, const char* escala) {
        // For "phq9" this gives psicologia-escala-phq9-abrir, while the dialog it opens is looked
        // up as escala-phq9, without the section's prefix.
        const QString boton = u"psicologia-escala-"_qs + QString::fromLatin1(escala) + u"-abrir"_qs;
        QTest::mouseClick(findByName<QPushButton>(vista, boton), Qt::LeftButton);
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() holds for the whole call. Callers assert that the result is not null before
        // using it.
        return hojaEn(ventana.get(), (std::string("escala-") + escala).c_str());
    }

    // Returns void because ASSERT_NE leaves the function with a plain return. A missing button
    // thus ends this helper and marks the test as failed, but the calling test goes on.
    static void pulsar(QWidget* dentro, const QString& clave) {
        auto* boton = findByName<QPushButton>(dentro, clave);
        ASSERT_NE(boton, nullptr) << clave.toStdString();
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // Waits for the dialog to go and its answer to reach the section.
    static void esperarCierre(AppSheet* hoja) {
        // QPointer turns null if the sheet is deleted during the wait, so the condition can be
        // polled without touching a dead object. Hidden and deleted both count as closed.
        const QPointer<AppSheet> abierta(hoja);
        EXPECT_TRUE(waitFor([&] { return !abierta || !abierta->isVisible(); }));
        // One more pass of the event loop lets anything queued on closing run before the caller
        // looks at cambios.
        QTest::qWait(0);
    }

    // Without the label it returns a null QString, so the comparison in the caller fails with a
    // message instead of reading through a null pointer.
    static QString textoDe(QWidget* vista, const char* clave) {
        auto* label = requerido<QLabel>(vista, clave);
        return label ? label->text() : QString();
    }

    static QStringList textosDe(QWidget* w) {
        QStringList textos;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // isVisibleTo looks only at the widgets between the label and w, so the result does
            // not depend on whether w itself is on screen; hidden or empty labels are left out.
            if (l->isVisibleTo(w) && !l->text().isEmpty()) {
                textos << l->text();
            }
        }
        return textos;
    }

    // One entry per report, and each is the whole map as it then stood, not just the key that
    // changed. That is why tests look at back() for the state and at size() for the number of
    // reports.
    std::vector<MapaDeTextos> cambios;
    // The private note has its own callback and is kept apart from the maps.
    std::vector<QString> notas;
};

// Follows one field through typing and a save. What decides a report is the trimmed map, not the
// raw text of the box.
TEST_F(SeccionPsicologicaTest, ABlankAfterAWrittenTextReportsNothingAndALetterReportsOnce) {
    SeccionPsicologica* vista =
        seccion({{u"apariencia"_qs, u"Cuidada"_qs}, {u"otraCosa"_qs, u"de otra versión"_qs}});
    auto* apariencia = requerido<QPlainTextEdit>(vista, "psicologia-apariencia");
    ASSERT_NE(apariencia, nullptr);
    EXPECT_EQ(apariencia->toPlainText(), u"Cuidada"_qs);
    apariencia->setFocus();
    apariencia->moveCursor(QTextCursor::End);

    // "Cuidada " trims to "Cuidada", so there is nothing to report. The stored otraCosa must not
    // upset this: its absence from the new map does not count as a change.
    QTest::keyClicks(apariencia, u" "_qs);
    EXPECT_TRUE(cambios.empty());
    // The box now holds "Cuidada y". The blank typed before is inside the text and stays, and the
    // two keystrokes have given one report.
    QTest::keyClicks(apariencia, u"y"_qs);
    ASSERT_EQ(cambios.size(), 1u);
    // The key this section does not know goes with the first change.
    EXPECT_EQ(cambios.back(), (MapaDeTextos{{u"apariencia"_qs, u"Cuidada y"_qs}}));
    EXPECT_EQ(vista->valores(), cambios.back());
    EXPECT_TRUE(apariencia->hasFocus()) << "the field typed in stays";
    // The same pointer proves that the box was not rebuilt after the change; a new one would lose
    // the cursor and the focus.
    EXPECT_EQ(findByName<QPlainTextEdit>(vista, u"psicologia-apariencia"_qs), apariencia);

    // While the editor saves nothing takes input; the focus stays where it was.
    vista->setOcupado(true);
    QTest::keyClicks(apariencia, u"z"_qs);
    EXPECT_EQ(apariencia->toPlainText(), u"Cuidada y"_qs);
    EXPECT_FALSE(requerido(vista, "psicologia-nivelRiesgo")->isEnabled());
    EXPECT_FALSE(requerido(vista, "psicologia-escala-phq9-abrir")->isEnabled());
    // Qt takes the focus from a widget that is disabled, so the note's box is made read-only
    // instead, while combo boxes and buttons are disabled.
    EXPECT_TRUE(requerido<QPlainTextEdit>(vista, "psicologia-nota-privada")->isReadOnly());
    EXPECT_TRUE(apariencia->hasFocus());
    vista->setOcupado(false);
    EXPECT_TRUE(requerido(vista, "psicologia-sin-alteraciones")->isEnabled());
}

// Goes through the three ways out of the scale dialog: cancel drops the draft, save with no
// answers removes the key, and delete removes it straight away.
TEST_F(SeccionPsicologicaTest, CancelKeepsTheAnswersAndSavingNoneRemovesThem) {
    SeccionPsicologica* vista = seccion({{u"phq9"_qs, u"111111111"_qs}});
    auto* boton = requerido<QPushButton>(vista, "psicologia-escala-phq9-abrir");
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->text(), u"Revisar"_qs);
    EXPECT_EQ(textoDe(vista, "psicologia-escala-phq9-estado"),
              q("9 de 27 · síntomas depresivos leves"));
    EXPECT_EQ(textoDe(vista, "psicologia-escala-gad7-estado"), u"Sin aplicar"_qs);
    EXPECT_EQ(requerido<QPushButton>(vista, "psicologia-escala-gad7-abrir")->text(), u"Aplicar"_qs);

    AppSheet* hoja = abrirEscala(vista, "phq9");
    ASSERT_NE(hoja, nullptr);
    // Chips are named by scale, item from 0 and value, so this is the first item with answer 1, as
    // stored.
    auto* elegida = requerido<QPushButton>(hoja, "escala-phq9-0-1");
    ASSERT_NE(elegida, nullptr);
    EXPECT_TRUE(elegida->isChecked()) << "the stored answers are read back";
    EXPECT_EQ(elegida->text(), q("Varios días (1)"));
    // The first item goes from 1 to 3, so the total moves from 9 to 9 - 1 + 3 = 11 and the
    // severity changes with it, before anything is saved.
    pulsar(hoja, u"escala-phq9-0-3"_qs);
    EXPECT_EQ(textoDe(hoja, "escala-resultado"), q("11 de 27 · síntomas depresivos moderados"));
    pulsar(hoja, u"escala-cancelar"_qs);
    esperarCierre(hoja);
    EXPECT_TRUE(cambios.empty());
    EXPECT_EQ(vista->valores().value(u"phq9"_qs), u"111111111"_qs);

    hoja = abrirEscala(vista, "phq9");
    ASSERT_NE(hoja, nullptr);
    // The second dialog starts from the stored nine ones; the 3 picked before cancelling has left
    // no trace.
    EXPECT_FALSE(requerido<QPushButton>(hoja, "escala-phq9-0-3")->isChecked());
    // Taking back each chosen chip leaves its item unanswered.
    for (int i = 0; i < 9; ++i) {
        // Clicking a checked chip unchecks it, which an exclusive button group would not allow.
        // The nine clicks run from escala-phq9-0-1 to escala-phq9-8-1.
        pulsar(hoja, u"escala-phq9-"_qs + QString::number(i) + u"-1"_qs);
    }
    EXPECT_FALSE(requerido<QPushButton>(hoja, "escala-phq9-8-1")->isChecked());
    EXPECT_EQ(textoDe(hoja, "escala-resultado"), u"Sin respuestas"_qs);
    pulsar(hoja, u"escala-guardar"_qs);
    esperarCierre(hoja);
    // The nine clicks stay inside the dialog; only saving reports, and it does so once.
    ASSERT_EQ(cambios.size(), 1u);
    // No answers means no key, not a stored string of nine dashes.
    EXPECT_FALSE(cambios.back().contains(u"phq9"_qs));
    EXPECT_EQ(textoDe(vista, "psicologia-escala-phq9-estado"), u"Sin aplicar"_qs);
    EXPECT_EQ(boton->text(), u"Aplicar"_qs);

    // "Borrar" takes the answers away whatever the chips show.
    vista = seccion({{u"gad7"_qs, u"3333333"_qs}});
    hoja = abrirEscala(vista, "gad7");
    ASSERT_NE(hoja, nullptr);
    pulsar(hoja, u"escala-borrar"_qs);
    esperarCierre(hoja);
    // The second report: cambios still holds the one from the first section. Its map is empty
    // because gad7 was the only value this section had.
    ASSERT_EQ(cambios.size(), 2u);
    EXPECT_TRUE(cambios.back().isEmpty());
}

// Covers an incomplete scale: a single answer is stored and raises its warning without waiting for
// the other eight.
TEST_F(SeccionPsicologicaTest, ItemNineAnsweredTwoShowsItsWarningAtOnce) {
    SeccionPsicologica* vista = seccion({});
    auto* avisos = requerido(vista, "psicologia-avisos");
    ASSERT_NE(avisos, nullptr);
    EXPECT_FALSE(avisos->isVisible());

    AppSheet* hoja = abrirEscala(vista, "phq9");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(textoDe(hoja, "escala-resultado"), u"Sin respuestas"_qs);
    pulsar(hoja, u"escala-phq9-8-2"_qs);
    EXPECT_EQ(textoDe(hoja, "escala-resultado"), u"incompleta (1 de 9 respondidas)"_qs);
    pulsar(hoja, u"escala-guardar"_qs);
    esperarCierre(hoja);

    ASSERT_EQ(cambios.size(), 1u);
    // Eight dashes keep the places of the unanswered items, so the 2 stays in the ninth position,
    // where the warning looks for it.
    EXPECT_EQ(cambios.back(), (MapaDeTextos{{u"phq9"_qs, u"--------2"_qs}}));
    EXPECT_TRUE(avisos->isVisible());
    EXPECT_EQ(textosDe(avisos), QStringList{q(kAvisoDeLaNueve)});
    EXPECT_EQ(textoDe(vista, "psicologia-escala-phq9-estado"),
              u"incompleta (1 de 9 respondidas)"_qs);
    EXPECT_EQ(requerido<QPushButton>(vista, "psicologia-escala-phq9-abrir")->text(), u"Revisar"_qs);
}

TEST_F(SeccionPsicologicaTest, TheRiskChoicesReportOnceAndTheWarningsFollowThem) {
    // A plan is in place from the start, so that the high risk chosen first gives no warning and
    // clearing the plan later does.
    SeccionPsicologica* vista = seccion({{u"planSeguridad"_qs, u"Llamar al 024"_qs}});
    auto* nivel = requerido<QComboBox>(vista, "psicologia-nivelRiesgo");
    auto* ideacion = requerido<QComboBox>(vista, "psicologia-ideacion");
    auto* avisos = requerido(vista, "psicologia-avisos");
    ASSERT_TRUE(nivel && ideacion && avisos);
    // An index of -1 means nothing chosen: an unrecorded level must not show as the first option.
    EXPECT_EQ(nivel->currentIndex(), -1);
    EXPECT_EQ(ideacion->count(), 4);
    EXPECT_EQ(ideacion->itemText(1), q("Ideación pasiva (deseos de morir, sin intención)"));
    EXPECT_EQ(ideacion->width(), 300);

    nivel->setFocus();
    // On a closed combo box the End key selects the last item and emits activated, just as a
    // user's choice does.
    QTest::keyClick(nivel, Qt::Key_End);
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios.back().value(u"nivelRiesgo"_qs), u"alto"_qs);
    EXPECT_FALSE(avisos->isVisible()) << "a high risk with a plan";
    // QComboBox emits activated even when the item already selected is picked again, so the
    // section has to compare with the value it holds before reporting.
    Q_EMIT nivel->activated(nivel->currentIndex());
    EXPECT_EQ(cambios.size(), 1u) << "the same choice again changes nothing";

    // Without the plan the high risk warns; an active ideation warns too.
    auto* plan = requerido<QPlainTextEdit>(vista, "psicologia-planSeguridad");
    ASSERT_NE(plan, nullptr);
    // Emptying the box counts as an edit and gives a report of its own, which is why the checks
    // below read the last map and not a count.
    plan->clear();
    ideacion->setFocus();
    QTest::keyClick(ideacion, Qt::Key_End);
    EXPECT_EQ(ideacion->currentText(), q("Ideación activa, con plan"));
    EXPECT_EQ(cambios.back().value(u"ideacion"_qs), u"activa_con_plan"_qs);
    // The order is part of the check: ideation first, then the risk without a plan.
    EXPECT_EQ(textosDe(avisos),
              (QStringList{q("Ideación suicida activa: deja anotado el nivel de riesgo y el plan "
                             "de seguridad."),
                           u"Riesgo alto sin plan de seguridad."_qs}));
}

TEST_F(SeccionPsicologicaTest, TheConsentNoteFollowsTheAge) {
    const std::pair<std::optional<int>, const char*> casos[] = {
        {17, kNotaDeMenor}, {18, kNotaDeAdulto}, {std::nullopt, kNotaDeAdulto}};
    for (const auto& [edad, nota] : casos) {
        SCOPED_TRACE(edad ? *edad : -1);
        // Each turn adds another section to the same window, and the label is looked up inside the
        // new one, so equal keys in the earlier sections do not interfere.
        SeccionPsicologica* vista = seccion({}, std::nullopt, true, edad);
        EXPECT_EQ(textoDe(vista, "psicologia-consentimiento-nota"), q(nota));
    }
}

TEST_F(SeccionPsicologicaTest, NothingAlteredFillsOnlyTheBlankExaminationParts) {
    SeccionPsicologica* vista = seccion(
        {{u"conciencia"_qs, u"Orientado en las tres esferas"_qs}, {u"afecto"_qs, u"Ansioso"_qs}});
    pulsar(vista, u"psicologia-sin-alteraciones"_qs);
    // Walks the section's own list of parts, so a part added there is checked here without
    // touching the loop, though the counts below would need changing.
    for (const ParteDelExamen& parte : examenMental()) {
        auto* caja = findByName<QPlainTextEdit>(vista, u"psicologia-"_qs + parte.clave);
        ASSERT_NE(caja, nullptr) << parte.clave.toStdString();
        const QString esperado = parte.clave == u"conciencia" ? u"Orientado en las tres esferas"_qs
                                 : parte.clave == u"afecto"   ? u"Ansioso"_qs
                                                              : u"Sin alteraciones."_qs;
        EXPECT_EQ(caja->toPlainText(), esperado) << parte.clave.toStdString();
    }
    // Of the seven parts two were already written, which leaves five boxes to fill and one report
    // for each.
    EXPECT_EQ(cambios.size(), 5u) << "each filled part reports as typed";
    // The last map has the five filled parts plus conciencia and afecto, with their own words
    // kept.
    EXPECT_EQ(cambios.back().size(), 7);
    // Nothing left to fill: a second press changes nothing.
    pulsar(vista, u"psicologia-sin-alteraciones"_qs);
    EXPECT_EQ(cambios.size(), 5u);
}

TEST_F(SeccionPsicologicaTest, LimitsCountWhatTheUserSeesAndAStoredLongerTextStaysWhole) {
    // This face is one character to the reader but two UTF-16 units in a QString, so a limit
    // counted with size() would cut too early.
    const QString cara = QString::fromUcs4(U"\U0001F600", 1);
    SeccionPsicologica* vista = seccion({{u"enfoque"_qs, QString(201, u'a')}});
    auto* sesion = requerido<QLineEdit>(vista, "psicologia-sesion");
    auto* proxima = requerido<QPlainTextEdit>(vista, "psicologia-proximaSesion");
    auto* enfoque = requerido<QLineEdit>(vista, "psicologia-enfoque");
    ASSERT_TRUE(sesion && proxima && enfoque);

    sesion->insert(cara.repeated(5));
    // Four of the five faces stay, which is eight units. A plain maximum length of 4 on the line
    // edit would have left only two.
    EXPECT_EQ(sesion->text(), cara.repeated(4));
    proxima->insertPlainText(cara.repeated(1001));
    EXPECT_EQ(proxima->toPlainText(), cara.repeated(1000));
    // The report carries the text after the cut: 1000 faces, not the 1001 inserted.
    EXPECT_EQ(cambios.back().value(u"proximaSesion"_qs), cara.repeated(1000));
    // Limits act on input only. A stored text of 201 letters is loaded unshortened, so opening a
    // consultation loses nothing.
    EXPECT_EQ(enfoque->text().size(), 201);
}

TEST_F(SeccionPsicologicaTest, TheNoteReportsItsFullTextOnlyWhenItChanges) {
    SeccionPsicologica* vista = seccion({}, u"Primera"_qs);
    auto* caja = requerido<QPlainTextEdit>(vista, "psicologia-nota-privada");
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->toPlainText(), u"Primera"_qs);
    EXPECT_EQ(caja->placeholderText(), q("Lo que contó en la sesión, tus hipótesis…"));
    caja->moveCursor(QTextCursor::End);
    QTest::keyClicks(caja, u" "_qs);
    // The note is reported with its closing blank. Unlike the texts of the map it is not trimmed,
    // so a blank alone is a change.
    EXPECT_EQ(notas, std::vector<QString>{u"Primera "_qs});
    // Setting the same text again is no change.
    caja->setPlainText(u"Primera "_qs);
    // setPlainText signals a change even when the text is the same, so the section has to compare
    // before it reports.
    EXPECT_EQ(notas.size(), 1u);
    EXPECT_EQ(vista->nota(), u"Primera "_qs);
    EXPECT_TRUE(cambios.empty()) << "the note is not part of the map";
}

TEST_F(SeccionPsicologicaTest, ReadOnlyShowsTheSummaryAndTheNoteBoxOnlyWithANote) {
    // The high risk comes without planSeguridad, so the summary has to warn as well, and afecto
    // holds markup to check that it is shown as typed.
    const MapaDeTextos valores = {{u"sesion"_qs, u"4"_qs},
                                  {u"modalidad"_qs, u"individual"_qs},
                                  {u"consentimiento"_qs, u"escrito"_qs},
                                  {u"nivelRiesgo"_qs, u"alto"_qs},
                                  {u"afecto"_qs, u"<b>Triste</b>"_qs},
                                  {u"tareas"_qs, u"Registro de pensamientos"_qs}};
    SeccionPsicologica* sinNota = seccion(valores, std::nullopt, false);
    // Without a note the box does not exist at all; being merely hidden would fail this check.
    EXPECT_EQ(findByName(sinNota, u"psicologia-nota"_qs), nullptr);
    const QStringList textos = textosDe(sinNota);
    for (const char* texto :
         {"Psicología", "Sesión: ", "Sesión n.º 4 · Individual", "Consentimiento informado: ",
          "Escrito y firmado", "Nivel de riesgo (valoración clínica): ", "Alto",
          "Riesgo alto sin plan de seguridad.", "Examen del estado mental",
          "Afecto y estado de ánimo: ", "Tareas para casa", "Registro de pensamientos"}) {
        EXPECT_TRUE(textos.contains(q(texto))) << texto;
    }
    EXPECT_TRUE(requerido(sinNota, "psicologia-avisos")->isVisible());
    auto* afecto = requerido<QLabel>(sinNota, "psicologia-afecto");
    EXPECT_EQ(afecto->text(), u"<b>Triste</b>"_qs);
    // QLabel guesses the format by default and would show the word in bold with the tags gone;
    // plain text keeps what was written.
    EXPECT_EQ(afecto->textFormat(), Qt::PlainText);
    EXPECT_TRUE(afecto->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A field with no value leaves no heading behind.
    EXPECT_FALSE(textos.contains(u"Plan de seguridad"_qs));

    SeccionPsicologica* conNota = seccion(valores, u"Habla de su padre."_qs, false);
    EXPECT_TRUE(requerido(conNota, "psicologia-nota")->isVisible());
    auto* nota = requerido<QLabel>(conNota, "psicologia-nota-privada");
    ASSERT_NE(nota, nullptr);
    EXPECT_EQ(nota->text(), u"Habla de su padre."_qs);
    EXPECT_TRUE(nota->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Both modes use the same key for the note, so the type tells them apart: a label here, an
    // editable box in the other mode.
    EXPECT_EQ(findByName<QPlainTextEdit>(conNota, u"psicologia-nota-privada"_qs), nullptr);
    en_pantalla::capturar(conNota, "seccion-psicologia-lectura.png");
}

TEST_F(SeccionPsicologicaTest, ASessionWithEveryWarningAndTheScaleDialog) {
    // Holds the three causes of a warning at once: a ninth answer of 2, an active ideation, and a
    // high risk with no safety plan.
    MapaDeTextos valores = {{u"sesion"_qs, u"6"_qs},
                            {u"modalidad"_qs, u"individual"_qs},
                            {u"enfoque"_qs, u"Cognitivo-conductual"_qs},
                            {u"consentimiento"_qs, u"ya_consta"_qs},
                            {u"consentimientoDe"_qs, u"paciente"_qs},
                            {u"apariencia"_qs, u"Cuidada, colaboradora."_qs},
                            {u"afecto"_qs, u"Hipotímico, llanto fácil."_qs},
                            {u"phq9"_qs, u"232221212"_qs},
                            {u"gad7"_qs, u"2121101"_qs},
                            {u"ideacion"_qs, u"activa_sin_plan"_qs},
                            {u"intentoPrevio"_qs, u"no"_qs},
                            {u"nivelRiesgo"_qs, u"alto"_qs},
                            {u"objetivos"_qs, u"Reducir la rumiación nocturna."_qs}};
    SeccionPsicologica* vista = seccion(std::move(valores), u"Duelo por su hermano."_qs);
    auto* avisos = requerido(vista, "psicologia-avisos");
    ASSERT_NE(avisos, nullptr);
    EXPECT_EQ(textosDe(avisos).size(), 3);
    EXPECT_EQ(requerido<QComboBox>(vista, "psicologia-consentimiento")->currentText(),
              u"Ya consta de una sesión anterior"_qs);
    en_pantalla::capturar(vista, "seccion-psicologia.png");

    AppSheet* hoja = abrirEscala(vista, "phq9");
    ASSERT_NE(hoja, nullptr);
    // The stored digits add up to 2+3+2+2+2+1+2+1+2 = 17.
    EXPECT_EQ(textoDe(hoja, "escala-resultado"), q("17 de 27 · síntomas depresivos moderadamente "
                                                   "graves"));
    en_pantalla::capturar(ventana.get(), "escala-phq9.png");
    // On a phone-wide window it is a bottom sheet whose chips wrap.
    ventana->resize(420, 900);
    // The open sheet changes its form in place, and the resize takes effect through events, so the
    // test waits for it instead of checking at once.
    EXPECT_TRUE(waitFor([hoja] { return hoja->isBottomSheet(); }));
    en_pantalla::capturar(ventana.get(), "escala-phq9-estrecha.png");
    pulsar(hoja, u"escala-cancelar"_qs);
    esperarCierre(hoja);
}

}  // namespace prueba_seccion_psicologia
