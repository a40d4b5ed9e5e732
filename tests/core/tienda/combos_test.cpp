/*
 * Runs small baskets through the combo calculation and checks which combos apply, how many times
 * and how much they save. The calculation goes in passes: the combo with the greatest saving takes
 * its units out of the pool, and the next pass works with what is left until nothing saves any
 * more. Other tests cover the price of a single combo, its rounding to cents and the reading of a
 * combo from JSON.
 */
#include "core/tienda/combos.h"

#include "apoyo.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// The name is built from the id because results carry the name, and the tests recognise a combo by
// it.
ComboVigente comboDe(const char* id, const char* tipo, double valor,
                     std::initializer_list<ItemDeCombo> items) {
    return {QString::fromUtf8(id), u"Combo "_s + QString::fromUtf8(id), QString::fromUtf8(tipo),
            valor, items};
}

LineaParaCombo lineaDe(const char* producto, qint64 cantidad, double precio) {
    // The price goes in twice, as the one paid and as the base one, which means a line without a
    // promotion of its own.
    return {QString::fromUtf8(producto), cantidad, precio, precio};
}

TEST(CombosTest, EachPassAppliesTheBestComboOnTheDearestFreeUnits) {
    const ComboVigente dosA = comboDe("x", "precio", 10, {{2, u"A"_s}});
    const ComboVigente dosANueve = comboDe("y", "precio", 9, {{2, u"A"_s}});
    // Same terms as `dosANueve` with a later id, so listing it first shows that position breaks a
    // tie and not the id.
    const ComboVigente otroANueve = comboDe("z", "precio", 9, {{2, u"A"_s}});
    const struct {
        const char* caso;
        std::vector<LineaParaCombo> lineas;
        std::vector<ComboVigente> combos;
        std::vector<const char*> aplicados;  // ids, as the result lists them
        double ahorro;
    } casos[] = {
        // 12 - 10 once; the third A is paid in full.
        {"one line of three", {lineaDe("A", 3, 6)}, {dosA}, {"x"}, 2},
        // The unit at 7 and the first at 6: lines of one product share one pool.
        {"dearest units first", {lineaDe("A", 1, 7), lineaDe("A", 2, 6)}, {dosA}, {"x"}, 3},
        {"the greater saving wins", {lineaDe("A", 2, 6)}, {dosA, dosANueve}, {"y"}, 3},
        {"a tie goes to the first listed", {lineaDe("A", 2, 6)}, {otroANueve, dosANueve}, {"z"}, 3},
        // Another product's units stay out of the pool.
        {"too few units", {lineaDe("A", 1, 6), lineaDe("B", 1, 6)}, {dosA}, {}, 0},
        {"no combos", {lineaDe("A", 3, 6)}, {}, {}, 0},
        {"no lines", {}, {dosA}, {}, 0},
        // With a negative price it would save on every pass and never end.
        {"a combo without items", {lineaDe("A", 3, 6)}, {comboDe("v", "precio", -5, {})}, {}, 0},
        {"an item below one unit",
         {lineaDe("A", 3, 6)},
         {comboDe("c", "precio", -5, {{0, u"A"_s}})},
         {},
         0},
        // Units named twice in one combo are taken once each.
        {"one product named twice",
         {lineaDe("A", 3, 6)},
         {comboDe("d", "precio", 10, {{2, u"A"_s}, {2, u"A"_s}})},
         {},
         0},
    };
    for (const auto& c : casos) {
        const ResultadoCombos r = aplicarCombos(c.lineas, c.combos);
        // Sizes must agree before the loop indexes the expected ids.
        ASSERT_EQ(r.combos.size(), c.aplicados.size()) << c.caso;
        for (size_t i = 0; i < r.combos.size(); ++i) {
            EXPECT_EQ(r.combos[i].nombre, u"Combo "_s + QString::fromUtf8(c.aplicados[i]))
                << c.caso;
        }
        EXPECT_EQ(r.ahorro, c.ahorro) << c.caso;
    }
}

TEST(CombosTest, AComboThatSavesNothingNeverApplies) {
    // A promotion already runs: 2 × 9 paid on a base of 2 × 10; 10 % off 20 is 18.
    const std::vector<LineaParaCombo> lineas = {{u"A"_s, 2, 9, 10}};
    // The combo price comes from the base, 20 less 10 % = 18, but the saving is measured against
    // the 18 already paid, which leaves 0.
    const ResultadoCombos r =
        aplicarCombos(lineas, {comboDe("p", "porcentaje", 10, {{2, u"A"_s}})});
    EXPECT_TRUE(r.combos.empty());
    EXPECT_EQ(r.ahorro, 0);
}

TEST(CombosTest, AnAmountOffBeyondTheContentsMakesThemFree) {
    // 25 - 30 would be negative, so the price stops at 0 and the saving below is the 25 of the
    // contents, not the 30 of the combo.
    EXPECT_EQ(precioDelCombo(u"monto"_s, 30, 25), 0);
    const ResultadoCombos r =
        aplicarCombos({lineaDe("A", 1, 25)}, {comboDe("m", "monto", 30, {{1, u"A"_s}})});
    EXPECT_EQ(r.ahorro, 25);
}

TEST(CombosTest, PricesRoundToCentsAsMoneyDoes) {
    // Half of 2.01 is stored slightly under 1.005, so plain rounding of the binary value would
    // lose the cent.
    EXPECT_EQ(precioDelCombo(u"porcentaje"_s, 50, 2.01), 1.01);  // 1.005, not 1.00
    EXPECT_EQ(precioDelCombo(u"porcentaje"_s, 12.5, 8), 7);
    // In binary 0.3 - 0.1 falls just short of 0.2; the exact comparison holds only because the
    // result is rounded.
    EXPECT_EQ(precioDelCombo(u"monto"_s, 0.1, 0.3), 0.2);
    // For "precio" the value is the price itself and the contents do not enter into it.
    EXPECT_EQ(precioDelCombo(u"precio"_s, 7.5, 100), 7.5);
}

TEST(CombosTest, OneComboAppliedTwiceSumsItsSavingToCents) {
    // 2 × 5.05 - 10 is 0.0999… in binary.
    const ResultadoCombos r =
        aplicarCombos({lineaDe("A", 5, 5.05)}, {comboDe("d", "precio", 10, {{2, u"A"_s}})});
    ASSERT_EQ(r.combos.size(), 1U);
    // Five units make two pairs and the fifth is paid in full. Both passes share one entry, each
    // adding 10.10 - 10 = 0.10.
    EXPECT_EQ(r.combos[0].veces, 2);
    EXPECT_EQ(r.combos[0].ahorro, 0.2);
    EXPECT_EQ(r.ahorro, 0.2);
    // Compared as text, which fixes the order of the keys and shows that no binary tail reaches
    // the output.
    EXPECT_EQ(r.combos[0].toJson().dump(), R"({"nombre":"Combo d","veces":2,"ahorro":0.2})");
}

TEST(CombosTest, CombosKeepTheOrderOfTheirFirstApplication) {
    // B's combo saves more, so it goes first; A's applies twice after it.
    const std::vector<LineaParaCombo> lineas = {lineaDe("A", 2, 5), lineaDe("B", 1, 20)};
    // Listed first, yet "a" saves only 5 - 4 = 1 per unit against 20 - 10 = 10 for "b". The total
    // is 10 + 1 + 1 = 12.
    const ResultadoCombos r = aplicarCombos(lineas, {comboDe("a", "precio", 4, {{1, u"A"_s}}),
                                                     comboDe("b", "precio", 10, {{1, u"B"_s}})});
    ASSERT_EQ(r.combos.size(), 2U);
    EXPECT_EQ(r.combos[0].nombre, u"Combo b"_s);
    EXPECT_EQ(r.combos[1].veces, 2);
    EXPECT_EQ(r.ahorro, 12);
}

TEST(CombosTest, TheRegisterReadsItsCombosLeniently) {
    // Numeric ids become text, a missing type falls back to "precio" and 2.9 units are cut to 2.
    // The loose 3 is not an object and is dropped, while the empty object stays as an item with no
    // product and one unit.
    const ComboVigente c = ComboVigente::fromJson(Json::parse(
        R"({"id":42,"nombre":"Dúo","valor":"12.5","items":[{"productoId":7,"cantidad":2.9},3,{}]})"));
    EXPECT_EQ(c.id, u"42"_s);
    EXPECT_EQ(c.nombre, u"Dúo"_s);
    EXPECT_EQ(c.tipo, u"precio"_s);
    EXPECT_EQ(c.valor, 0);  // a text holding digits is no number
    ASSERT_EQ(c.items.size(), 2U);
    EXPECT_EQ(c.items[0].productoId, u"7"_s);
    EXPECT_EQ(c.items[0].cantidad, 2);
    EXPECT_EQ(c.items[1].productoId, u""_s);
    EXPECT_EQ(c.items[1].cantidad, 1);
    EXPECT_EQ(ComboVigente::fromJson(Json::parse(R"({"tipo":"monto","valor":3})")).valor, 3);
}

}  // namespace
