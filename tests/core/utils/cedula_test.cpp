#include "core/utils/cedula.h"

#include "apoyo.h"

#include <gtest/gtest.h>

namespace {

TEST(CedulaTest, ChecksProvinceThirdDigitAndCheckDigit) {
    const struct {
        const char* numero;
        bool valida;
    } casos[] = {
        {"1710034065", true},
        {"0912345675", true},
        {"2400000002", true},  // province 24, the last one
        {"3005123454", true},  // 30: born abroad
        {"0100000009", true},
        {"1100000080", true},    // the sum ends in 0, so the check digit is 0
        {"1755555552", true},    // products of 10 or more lose 9
        {"171-003406-5", true},  // only digits count
        {" 17 1003 4065 ", true},
        {"1710034064", false},  // wrong check digit
        {"1710034066", false},
        {"0000000000", false},  // province 00
        {"2500000000", false},  // 25 to 29 do not exist
        {"2900000008", false},
        {"3100000000", false},
        {"1760000002", false},   // third digit 6 or more
        {"171003406", false},    // nine digits
        {"17100340650", false},  // eleven
        {"", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(esCedulaValida(QString::fromUtf8(c.numero)), c.valida) << c.numero;
    }
}

TEST(CedulaTest, ErrorUnderTheField) {
    const struct {
        const char* texto;
        std::optional<QString> error;
    } casos[] = {
        {"", std::nullopt},
        {"abc -", std::nullopt},  // no digits: an empty field is not an error
        {"1710034065", std::nullopt},
        {"1710034", QStringLiteral("Son 10 dígitos (van 7).")},
        {"17-10-03", QStringLiteral("Son 10 dígitos (van 6).")},
        {"17100340651", QStringLiteral("Son 10 dígitos (van 11).")},
        {"2500000000", QStringLiteral("Esa cédula no es válida. Revisa los dígitos.")},
        {"1710034064", QStringLiteral("Esa cédula no es válida. Revisa los dígitos.")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(errorDeCedula(QString::fromUtf8(c.texto)), c.error) << c.texto;
    }
}

}  // namespace
