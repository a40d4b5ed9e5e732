/*
 * Checks numeroEnLetras, which writes whole numbers from 1 to 999999 as Spanish words, against a
 * table of irregular forms and limits.
 */
#include "core/utils/numeros_en_letras.h"

#include "apoyo.h"

#include <gtest/gtest.h>

namespace {

// "Uno" shortens before "mil", so 21021 is "veintiún mil veintiuno", and 1000 is plain "mil" with
// no "uno". 100 alone is "cien" but 101 is "ciento uno". Zero, negatives and 1000000 lie outside
// the range and give an empty text.
TEST(NumeroEnLetrasTest, SpanishWords) {
    const std::pair<qint64, const char*> casos[] = {
        {1, "uno"},
        {16, "dieciséis"},
        {21, "veintiuno"},
        {22, "veintidós"},
        {30, "treinta"},
        {31, "treinta y uno"},
        {99, "noventa y nueve"},
        {100, "cien"},
        {101, "ciento uno"},
        {115, "ciento quince"},
        {500, "quinientos"},
        {999, "novecientos noventa y nueve"},
        {1000, "mil"},
        {1001, "mil uno"},
        {1100, "mil cien"},
        {2000, "dos mil"},
        {21000, "veintiún mil"},
        {21021, "veintiún mil veintiuno"},
        {31000, "treinta y un mil"},
        {100000, "cien mil"},
        {101000, "ciento un mil"},
        {200300, "doscientos mil trescientos"},
        {999999, "novecientos noventa y nueve mil novecientos noventa y nueve"},
        {0, ""},
        {-5, ""},
        {1000000, ""},
    };
    for (const auto& [numero, letras] : casos) {
        EXPECT_EQ(numeroEnLetras(numero), QString::fromUtf8(letras)) << numero;
    }
}

}  // namespace
