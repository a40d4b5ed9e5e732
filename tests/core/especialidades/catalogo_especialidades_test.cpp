// The speciality catalogue and the classifier over free-text names.
#include "core/especialidades/catalogo_especialidades.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Decodes as UTF-8 because the table's literals contain accents, which must arrive as whole
// characters for the folding to see them.
std::optional<QString> tipo(const char* texto) {
    return tipoDeEspecialidad(QString::fromUtf8(texto));
}

TEST(CatalogoEspecialidades, ClassifiesFreeTextNames) {
    struct Caso {
        const char* texto;
        const char* clave;  // nullptr: nothing
    };
    const Caso casos[] = {
        {"MEDICINA  GENERAL!", "medicina_general"},
        {"medicina_general", "medicina_general"},
        {"Medicina", "medicina_general"},
        // Whole texts first: row 1's synonym "medicina" does not capture it.
        {"Medicina interna", "medicina_interna"},
        {"Pediatra", "pediatria"},
        // "odonto" (row 2) is tried before "pediatr" (row 5).
        {"Odontopediatría", "odontologia"},
        {"Gineco-obstetricia", "ginecologia"},
        {"Obstetra", "obstetricia"},
        // Within the prefix pass the earlier row wins, whichever word matched.
        {"Ginecóloga y pediatra", "pediatria"},
        {"Estética", "medicina_estetica"},
        {"Cirugía estética", "cirugia_plastica"},
        {"Psicóloga clínica", "psicologia"},
        {"Nutrióloga", "nutricion"},
        {"Rehabilitación física", "fisioterapia"},
        {"Terapia de lenguaje", "fonoaudiologia"},
        {"ÚROLOGO", "urologia"},
        // A prefix starts a word, never its middle.
        {"neuropediatra", nullptr},
        // Synonyms are whole texts, and rows 12 and 13 have no prefixes.
        {"cirujano plastico", nullptr},
        {"Terapeuta ocupacional", nullptr},
        {"Ortopedista", nullptr},
        {"enfermera jefe", nullptr},
        {"Medicina deportiva", nullptr},
        // Only the 16 folded letters become plain ones: "â" breaks the word.
        {"pediâtra", nullptr},
        {"¿?", nullptr},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const Caso& caso : casos) {
        // Turns the nullptr of a row into nullopt, so a single comparison covers both matches and
        // texts that must stay unclassified.
        const std::optional<QString> esperado =
            caso.clave ? std::optional<QString>(QString::fromLatin1(caso.clave)) : std::nullopt;
        EXPECT_EQ(tipo(caso.texto), esperado) << caso.texto;
    }
    // An absent text gives an absent type, just as an empty one does.
    EXPECT_EQ(tipoDeEspecialidad(std::nullopt), std::nullopt);
    // Case is folded, the "!" dropped, the double space reduced to one and the ends trimmed.
    EXPECT_EQ(normalizarEspecialidad(QStringLiteral(" MEDICINA  GENERAL!\t")),
              QStringLiteral("medicina general"));
    // "Ñ" and "ú" fold to plain letters, but "Ç" does not and acts as a break. Together with the
    // underscore it leaves one space, hence "nandu a".
    EXPECT_EQ(normalizarEspecialidad(QStringLiteral("Ñandú_Ça")), QStringLiteral("nandu a"));
}

TEST(CatalogoEspecialidades, SectionTestsLookAtEveryElement) {
    const std::optional<QString> nada;
    // The absent first element is skipped and the second one decides.
    EXPECT_TRUE(esDePsicologia({nada, QStringLiteral("Psiquiatra")}));
    EXPECT_TRUE(esDePsicologia({QStringLiteral("psicoterapeuta")}));
    EXPECT_FALSE(esDePsicologia({QStringLiteral("Pediatra")}));
    EXPECT_TRUE(esDePediatria({QStringLiteral("Cardiología"), QStringLiteral("Pediatría")}));
    // "neuropediatra" has no type, as the table above shows, so it doesn't count as paediatrics
    // either.
    EXPECT_FALSE(esDePediatria({QStringLiteral("neuropediatra"), nada}));
    EXPECT_TRUE(esDeNutricion({QStringLiteral("Nutriología")}));
    EXPECT_FALSE(esDeNutricion({}));
}

TEST(CatalogoEspecialidades, EveryRowHoldsItsInvariants) {
    const std::vector<EspecialidadDelCatalogo>& catalogo = catalogoDeEspecialidades();
    // ASSERT rather than EXPECT, because front(), back() and the access to index 33 below need the
    // rows to exist.
    ASSERT_EQ(catalogo.size(), 36u);
    EXPECT_EQ(catalogo.front().clave, QStringLiteral("medicina_general"));
    EXPECT_EQ(catalogo.back().clave, QStringLiteral("urologia"));
    for (const EspecialidadDelCatalogo& fila : catalogo) {
        const std::optional<QString> clave = fila.clave;
        // Ties each name to its key: "Medicina general" normalizes to "medicina general", which is
        // "medicina_general" with spaces. replace() changes the string it is called on, so it
        // works on a copy of the key.
        EXPECT_EQ(normalizarEspecialidad(fila.nombre), QString(fila.clave).replace(u'_', u' '))
            << fila.clave.toStdString();
        // Name and key must both lead back to their own row, so no earlier row may capture them.
        EXPECT_EQ(tipoDeEspecialidad(fila.nombre), clave) << fila.nombre.toStdString();
        EXPECT_EQ(tipoDeEspecialidad(fila.clave), clave) << fila.clave.toStdString();
        for (const QStringList* textos : {&fila.sinonimos, &fila.prefijos}) {
            for (const QString& t : *textos) {
                // Synonyms and prefixes are stored already normalized; one with an accent or a
                // capital fails here.
                EXPECT_EQ(normalizarEspecialidad(t), t) << t.toStdString();
                // A prefix taken as a whole text must also reach its own row. A new one that
                // starts with an earlier row's prefix would be captured there and fail.
                EXPECT_EQ(tipoDeEspecialidad(t), clave) << t.toStdString();
            }
        }
    }
    // Index 33 is row 34. With both lists empty, only its name and key classify, which is why
    // "Terapeuta ocupacional" gives nothing above.
    const EspecialidadDelCatalogo& ocupacional = catalogo[33];
    EXPECT_EQ(ocupacional.clave, QStringLiteral("terapia_ocupacional"));
    EXPECT_TRUE(ocupacional.sinonimos.isEmpty() && ocupacional.prefijos.isEmpty());
}

TEST(CatalogoEspecialidades, TheBasicOnesAreTheFirstEightInAFreshList) {
    std::vector<const EspecialidadDelCatalogo*> basicas = especialidadesBasicas();
    QStringList nombres;
    for (const EspecialidadDelCatalogo* e : basicas) {
        nombres.append(e->nombre);
    }
    // The order is checked too, not just which specialities are in the list.
    EXPECT_EQ(nombres,
              (QStringList{QStringLiteral("Medicina general"), QStringLiteral("Odontología"),
                           QStringLiteral("Nutrición"), QStringLiteral("Psicología"),
                           QStringLiteral("Pediatría"), QStringLiteral("Ginecología"),
                           QStringLiteral("Fisioterapia"), QStringLiteral("Dermatología")}));
    // The rows themselves, not copies.
    EXPECT_EQ(basicas[0], &catalogoDeEspecialidades()[0]);
    // Emptying the caller's list must not affect the next call, which still returns eight.
    basicas.clear();
    EXPECT_EQ(especialidadesBasicas().size(), 8u);
}

}  // namespace
