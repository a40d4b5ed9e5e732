// Spreadsheet text of the knowledge base, both ways.
#include "domain/entities/faq_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes the literal as UTF-8, so an accented letter or an opening question mark counts as one
// QString character. The length limits tested below depend on that.
QString u(const char* texto) {
    return QString::fromUtf8(texto);
}

// Each row as "line: error or OK".
std::vector<std::string> veredictos(const FaqImportPreview& vista) {
    // Flattening each row to one string lets a whole parse be compared with a single EXPECT_EQ,
    // and a failure prints both lists with their line numbers.
    std::vector<std::string> filas;
    for (const FaqImportRow& fila : vista.rows) {
        filas.push_back(std::to_string(fila.line) + ": " +
                        (fila.error ? fila.error->toStdString() : std::string("OK")));
    }
    return filas;
}

TEST(FaqImportParserTest, LinesBecomeRowsWithTheirVerdicts) {
    const QString cinco = u("Hola?");
    // Every case goes through the same four checks in the loop below. The length case sits on both
    // sides of the limits: 4 characters are too short, 5 and 300 pass, 301 is too long. For "abc"
    // with answer "def" the question's error is the one reported, though the answer is short as
    // well.
    const struct {
        const char* caso;
        QString texto;
        // One separator is chosen for the whole text, by how many lines it splits. Three lines
        // with a bar beat two with a tab. On a tie the tab goes before the bar and the bar before
        // the semicolon. Trailing tabs with nothing after them don't count as a split, a line with
        // no separator falls back to the tab, and blank text gives an empty name.
        std::string separador;
        std::vector<std::string> filas;
    } casos[] = {
        {"texto en blanco", u(" \n\t\n"), "", {}},
        {"texto vacío", QString(), "", {}},
        {"encabezado y una entrada",
         u("Pregunta\tRespuesta\n¿Abren hoy?\tSí, de 9 a 18."),
         "tabulador (pegado desde Excel)",
         {"2: OK"}},
        {"dos líneas en blanco antes del encabezado",
         u("\n  \nPregunta\tRespuesta\n¿Abren hoy?\tSí, de 9 a 18.\r\n"),
         "tabulador (pegado desde Excel)",
         {"4: OK"}},
        {"una línea sin separador",
         u("¿Abren hoy?"),
         "tabulador (pegado desde Excel)",
         {"1: Falta la respuesta. Separa pregunta y respuesta con tabulador."}},
        {"solo tabuladores al final",
         u("¿Abren hoy?\t\t\t\n¿Y mañana?|Sí, claro.\n"),
         "barra vertical |",
         {"1: Falta la respuesta. Separa pregunta y respuesta con barra.", "2: OK"}},
        {"tres con barra y dos con tabulador",
         u("aaaaa|bbbbb\naaaaa|bbbbb\naaaaa|bbbbb\ncccc\tddddd\ncccc\tddddd"),
         "barra vertical |",
         {"1: OK", "2: OK", "3: OK",
          "4: Falta la respuesta. Separa pregunta y respuesta con barra.",
          "5: Falta la respuesta. Separa pregunta y respuesta con barra."}},
        {"dos con barra y dos con punto y coma",
         u("aaaaa|bbbbb\naaaaa|bbbbb\naaaaa;bbbbb\naaaaa;bbbbb"),
         "barra vertical |",
         {"1: OK", "2: OK", "3: Falta la respuesta. Separa pregunta y respuesta con barra.",
          "4: Falta la respuesta. Separa pregunta y respuesta con barra."}},
        {"dos con tabulador y dos con barra",
         u("aaaaa\tbbbbb\naaaaa\tbbbbb\naaaaa|bbbbb\naaaaa|bbbbb"),
         "tabulador (pegado desde Excel)",
         {"1: OK", "2: OK", "3: Falta la respuesta. Separa pregunta y respuesta con tabulador.",
          "4: Falta la respuesta. Separa pregunta y respuesta con tabulador."}},
        {"punto y coma", u("aaaaa;bbbbb"), "punto y coma ;", {"1: OK"}},
        {"largos de la pregunta",
         QString(4, u'x') + u("\tRespuesta larga\n") + QString(5, u'x') + u("\tRespuesta larga\n") +
             QString(300, u'x') + u("\tRespuesta larga\n") + QString(301, u'x') +
             u("\tRespuesta larga\nabc\tdef\n\tRespuesta larga\nPregunta buena\tmal"),
         "tabulador (pegado desde Excel)",
         {"1: La pregunta es demasiado corta.", "2: OK", "3: OK",
          "4: La pregunta pasa de 300 caracteres.", "5: La pregunta es demasiado corta.",
          "6: La pregunta es demasiado corta.", "7: La respuesta es demasiado corta."}},
        {"\"Preguntas\" primero y tercero",
         u("PREGUNTAS\tRespuestas\nuno dos\ttres cuatro\nPreguntas\tLas de siempre"),
         "tabulador (pegado desde Excel)",
         {"2: OK", "3: OK"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const FaqImportPreview vista = FaqImportParser::parse(c.texto);
        EXPECT_EQ(vista.separatorName.toStdString(), c.separador);
        EXPECT_EQ(veredictos(vista), c.filas);
        // One good row is enough to import; rows with errors beside it don't block it.
        EXPECT_EQ(vista.canImport(), !vista.valid().empty());
        // A row must land in exactly one of the two lists, so their sizes have to add up to the
        // total.
        EXPECT_EQ(vista.valid().size() + vista.invalid().size(), vista.rows.size());
    }
    // The heading is recognised just on the first line with text, whatever its case. A later line
    // whose question is "Preguntas" is data, and here its cell is checked, not just its verdict.
    EXPECT_EQ(FaqImportParser::parse(u("Preguntas\tx\nuno\tdos\nPreguntas\tLas de siempre"))
                  .rows.back()
                  .question,
              u("Preguntas"));
}

TEST(FaqImportParserTest, CellsGiveKeywordsAndCategory) {
    const FaqImportPreview vista = FaqImportParser::parse(
        u("  ¿Abren hoy?  \t  Sí, de 9 a 18.  \tHorario, ,HORARIO, hoy\tAtención\tignorada\n"
          "¿Hay parqueo?\tSí, \"gratis\".\t\t\n"));
    // Stops the test here if a row is missing, since the lines below index both.
    ASSERT_EQ(vista.rows.size(), 2u);
    const FaqImportRow& primera = vista.rows[0];
    EXPECT_EQ(primera.question, u("¿Abren hoy?"));
    EXPECT_EQ(primera.answer, u("Sí, de 9 a 18."));
    // The cell is split at commas, trimmed and put in lower case, then blanks and repeats go:
    // "Horario, ,HORARIO, hoy" leaves two keywords. The fifth cell of the line is ignored.
    EXPECT_EQ(primera.keywords, (QStringList{u("horario"), u("hoy")}));
    EXPECT_EQ(primera.category, u("Atención"));
    // Quotes inside a cell are kept as text, not taken as spreadsheet quoting.
    EXPECT_EQ(vista.rows[1].answer, u("Sí, \"gratis\"."));
    EXPECT_FALSE(vista.rows[1].category);
    EXPECT_TRUE(vista.rows[1].keywords.isEmpty());
}

TEST(FaqImportParserTest, AnExportReadsBackAsTheSameEntries) {
    const std::vector<Faq> entradas = {
        {.question = u("¿Abren\r\nhoy?"),
         .answer = u("Sí,\tde 9\n\na 18. "),
         .keywords = {u("Horario"), u("hoy"), u("horario")},
         .category = u("Atención\tal\ncliente")},
        {.question = u("¿Hay parqueo?"), .answer = u("Sí, gratis.")},
        {.question = u("Sin respuesta"), .answer = QString()},
    };
    const QString texto = FaqImportParser::toSpreadsheetText(entradas);
    EXPECT_TRUE(texto.startsWith(u("Pregunta\tRespuesta\tPalabras clave\tCategoría\n")));
    EXPECT_TRUE(texto.endsWith(u'\n'));
    const QStringList lineas = texto.split(u'\n');
    // The heading, three entries and the empty piece after the last line break make five. The loop
    // takes the first four, as the last has no tabs.
    ASSERT_EQ(lineas.size(), 5);
    for (const QString& linea : lineas.mid(0, 4)) {
        // Three tabs mean four columns, also for the entries without keywords or category.
        EXPECT_EQ(linea.count(u'\t'), 3) << linea.toStdString();
    }
    EXPECT_EQ(lineas[1],
              u("¿Abren hoy?\tSí, de 9 a 18.\tHorario, hoy, horario\tAtención al cliente"));

    const FaqImportPreview vista = FaqImportParser::parse(texto);
    const std::vector<FaqImportRow> validas = vista.valid();
    // The entry without an answer is exported too, but reads back as a row with an error, so two
    // of the three are valid.
    ASSERT_EQ(validas.size(), 2u);
    EXPECT_EQ(validas[0].question, u("¿Abren hoy?"));
    // The export kept "Horario" and "horario" apart; reading merges them in lower case.
    EXPECT_EQ(validas[0].keywords, (QStringList{u("horario"), u("hoy")}));
    EXPECT_EQ(validas[0].category, u("Atención al cliente"));
    EXPECT_EQ(validas[1].answer, u("Sí, gratis."));
    EXPECT_FALSE(validas[1].category);
}

}  // namespace
