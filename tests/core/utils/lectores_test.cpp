/*
 * Checks enteroLeido, which reads a JSON value as a signed 64-bit integer and gives an empty
 * optional when it cannot. Numbers and texts follow different rules: a number is cut or clamped to
 * fit, while a text must be a whole integer within range.
 */
#include "core/utils/lectores.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(LectoresTest, EnteroLeidoTakesWholeNumbersOfTheSigned64BitRangeOnly) {
    // 12.9 as a number loses its fraction and gives 12, but the text "12.0" is refused. Texts may
    // have spaces around them, a sign and a 0x prefix, the sign going before the prefix: "-0x1A"
    // is -26. 9223372036854775808 in quotes is one past the maximum and gives nothing; without
    // quotes it becomes INT64_MAX.
    const struct {
        const char* json;
        std::optional<qint64> esperado;
    } casos[] = {
        {"12", 12},
        {"12.9", 12},
        {"7.9", 7},
        {"-7.9", -7},
        {R"("12")", 12},
        {R"("12.0")", std::nullopt},
        {R"("doce")", std::nullopt},
        {R"(" 0x1A ")", 26},
        {R"("-0x1A")", -26},
        {R"("0xff")", 255},
        {R"("+15")", 15},
        {R"("0x")", std::nullopt},
        {R"("0x-1")", std::nullopt},
        {R"("1A")", std::nullopt},
        {R"("2.5")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("abc")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {R"({"n":1})", std::nullopt},
        {R"("9223372036854775807")", INT64_MAX},
        {R"("-9223372036854775808")", INT64_MIN},
        {R"("9223372036854775808")", std::nullopt},
        {R"("-9223372036854775809")", std::nullopt},
        {R"("0x7fffffffffffffff")", INT64_MAX},
        {R"("-0x8000000000000000")", INT64_MIN},
        {R"("0x8000000000000000")", std::nullopt},
        {R"("0x10000000000000000")", std::nullopt},
        // A number, however large, is truncated and clamped as truncar does.
        {"1e300", 9'000'000'000'000'000},
        {"-1e300", -9'000'000'000'000'000},
        {"9223372036854775808", INT64_MAX},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(enteroLeido(Json::parse(c.json)), c.esperado) << c.json;
    }
}

}  // namespace
