/*
 * Checks how an identity number typed by a customer is cleaned, classified and judged. The message
 * function works on the cleaned text and tells a cédula, a RUC and a passport apart by length and
 * content, while the validators judge their text exactly as written. A caller that uses a
 * validator directly therefore has to clean first.
 */
#include "core/tienda/identificacion.h"

#include "apoyo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace identificacion;

namespace {

// Written out in full, so that a change of wording in the tested code shows up here.
const char* const kCedulaMala = "Esa cédula no es válida: revisa los números.";
const char* const kRucMalo = "Ese RUC no es válido: revisa los números.";
const char* const kNiUnoNiOtro = "Escribe la cédula (10 números), el RUC (13) o el pasaporte.";

TEST(IdentificacionTest, CleaningKeepsLettersAndDigitsInUpperCase) {
    // A no-break space, as pasted text often carries, goes like the ordinary ones.
    EXPECT_EQ(limpiarIdentificacion(u" ab-12.3\t4\u00A0"_s), u"AB1234"_s);
    EXPECT_EQ(limpiarIdentificacion(u"17 1234-567.5"_s), u"1712345675"_s);
    EXPECT_EQ(limpiarIdentificacion(u"ab123"_s), u"AB123"_s);
}

TEST(IdentificacionTest, EachKindOfNumberHasItsMessage) {
    // Nothing left after cleaning counts as not filled in and is accepted. Ten digits are judged
    // as a cédula and thirteen as a RUC; digits of other lengths pass as a passport, which takes 5
    // to 20 characters.
    const struct {
        const char* numero;
        const char* mensaje;  // nullptr: accepted
    } casos[] = {
        {"", nullptr},
        {" .- ", nullptr},
        {"17 1234-567.5", nullptr},
        {"1712345678", kCedulaMala},  // check digit
        {"2512345675", kCedulaMala},  // province
        {"1760000008", kCedulaMala},  // third digit
        {"3005123454", nullptr},      // province 30
        {"1712345675001", nullptr},
        {"1712345675000", kRucMalo},
        {"1712345678001", kRucMalo},  // its cédula fails
        {"1790012345000", kRucMalo},
        {"ab123", nullptr},  // a passport
        {"AB12", kNiUnoNiOtro},
        {"ABCDEFGHIJ0123456789K", kNiUnoNiOtro},  // 21
        {"ABCDEFGHIJ0123456789", nullptr},        // 20
        {"Ñ1234", kNiUnoNiOtro},
        {"12345678", nullptr},
        {"123456789012", nullptr},
        {"12345678901234", nullptr},
    };
    for (const auto& c : casos) {
        const std::optional<QString> problema =
            problemaDeIdentificacion(QString::fromUtf8(c.numero));
        // Accepted means an empty optional, which is not equal to an optional holding an empty
        // text, so the two outcomes need separate comparisons.
        if (c.mensaje == nullptr) {
            EXPECT_EQ(problema, std::nullopt) << c.numero;
        } else {
            EXPECT_EQ(problema, QString::fromUtf8(c.mensaje)) << c.numero;
        }
    }
}

TEST(IdentificacionTest, CedulasNeedTenDigitsAProvinceAndTheThirdBelowSix) {
    // The numbers with third digit 6 to 9 end in a correct check digit, so only the third digit
    // can reject them. For 1712345675, doubling every other digit from the first and taking 9 from
    // results above 9 gives a sum of 35, and 5 more reach 40.
    const struct {
        const char* numero;
        bool valida;
    } casos[] = {
        {"1712345675", true},     {"3005123454", true},  {"1790000002", false},
        {"1770000006", false},    {"1780000004", false}, {"1760000008", false},
        {"17 1234-567.5", false},  // judged as written: only the cleaned text passes
        {"171234567", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(esCedulaValida(QString::fromUtf8(c.numero)), c.valida) << c.numero;
    }
    // Only the first two characters count, so "17123" passes below. Valid are 01 to 24 and, apart
    // from them, 30.
    for (const char* p : {"00", "25", "26", "27", "28", "29", "31", "99", "1", "A1"}) {
        EXPECT_FALSE(provincia_(QString::fromUtf8(p))) << p;
    }
    for (const char* p : {"01", "24", "30", "17123"}) {
        EXPECT_TRUE(provincia_(QString::fromUtf8(p))) << p;
    }
}

TEST(IdentificacionTest, RucsAreJudgedByTheirThirdDigit) {
    // The pairs differ only in their ending: after a 9 the last three digits may not be 000, after
    // a 6 the last four may not be 0000. A third digit of 7 or 8 fits no kind.
    const struct {
        const char* numero;
        bool valido;
    } casos[] = {
        {"1790012345001", true},  {"1790012345000", false},  // a company
        {"1760012341000", true},  {"1760012340000", false},  // a public body
        {"1770012345001", false}, {"1780012345001", false}, {"2590012345001", false},  // province
        {"171234567500", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(esRucValido(QString::fromUtf8(c.numero)), c.valido) << c.numero;
    }
}

}  // namespace
