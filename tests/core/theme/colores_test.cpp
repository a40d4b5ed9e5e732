// The colour texts and the readable-text rule, as tables.
#include "core/theme/colores.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The accepted spellings share one answer, opaque because the expected values carry alpha 0xFF.
// Outer spaces go and a single mark may stand even in the middle, but a second mark, an inner
// space, a sign or eight digits makes the text unreadable.
TEST(ColorDeHex, ReadsSixDigitsWithOrWithoutTheMarkAndNothingElse) {
    struct Caso {
        const char* texto;
        std::optional<QRgb> color;
    };
    const Caso casos[] = {
        {" #1d5fa8 ", 0xFF1D5FA8}, {"1D5FA8", 0xFF1D5FA8}, {"1D#5FA8", 0xFF1D5FA8},
        {"#1D5FA", std::nullopt},  {"#1D5FA8FF", std::nullopt}, {"", std::nullopt},
        {"##1D5FA8", std::nullopt}, {"#1D5FAG", std::nullopt},  {"#+1D5FA", std::nullopt},
        {"# 1D5FA", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const std::optional<QColor> leido = colorDeHex(QString::fromLatin1(c.texto));
        // Asserted rather than expected: if a colour came back where none was due, the comparison
        // below would dereference an empty optional.
        ASSERT_EQ(leido.has_value(), c.color.has_value());
        if (leido) {
            EXPECT_EQ(leido->rgba(), *c.color);
        }
    }
}

TEST(HexDe, WritesUpperCaseRoundingHalfUpAndIgnoresTransparency) {
    // Half of 255 is 127.5, which must come out as 128, hence 80 and not 7F.
    EXPECT_EQ(hexDe(QColor::fromRgbF(1, 0.5, 0)), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexDe(QColor(0x0b, 0x72, 0x85, 10)), QStringLiteral("#0B7285"));
    EXPECT_EQ(hexDe(QColor(Qt::black)), QStringLiteral("#000000"));
    EXPECT_EQ(hexDe(*colorDeHex(QStringLiteral("#665865"))), QStringLiteral("#665865"));
}

TEST(TextoSobre, DarkTextOnlyAboveTheThreshold) {
    const QColor oscuro(0x11, 0x11, 0x11);
    const QColor blanco(Qt::white);
    struct Caso {
        QColor fondo;
        QColor texto;
    };
    // Greys 117 and 118 stand on either side of the threshold, which therefore lies between
    // luminances 0.1779 and 0.1812.
    const Caso casos[] = {
        {QColor(118, 118, 118), oscuro}, {QColor(117, 117, 117), blanco},
        {QColor(Qt::white), oscuro},     {QColor(Qt::black), blanco},
        {QColor(0x66, 0x58, 0x65), blanco}, {QColor(0xFB, 0xF6, 0xEF), oscuro},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fondo.name().toStdString());
        EXPECT_EQ(textoSobre(c.fondo), c.texto);
    }
    EXPECT_NEAR(luminancia(QColor(118, 118, 118)), 0.1812, 1e-4);
    EXPECT_NEAR(luminancia(QColor(117, 117, 117)), 0.1779, 1e-4);
    // The extreme ratio is (1 + 0.05) / (0 + 0.05) = 21, whichever colour is passed first.
    EXPECT_DOUBLE_EQ(contraste(QColor(Qt::white), QColor(Qt::black)), 21.0);
    EXPECT_DOUBLE_EQ(contraste(QColor(Qt::black), QColor(Qt::white)), 21.0);
    EXPECT_DOUBLE_EQ(contraste(QColor(0x66, 0x58, 0x65), QColor(0x66, 0x58, 0x65)), 1.0);
}

}  // namespace
