#include "core/utils/numeros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(NumerosTest, RedondearScalesRoundsHalfAwayAndScalesBack) {
    const struct {
        double valor;
        int decimales;
        double esperado;
    } casos[] = {
        {1.005, 2, 1.0},   // × 100 is 100.4999…
        {2.675, 2, 2.68},  // × 100 is exactly 267.5
        {0.285, 2, 0.28},  {-1.005, 2, -1.0},  {0.125, 2, 0.13},
        {2.5, 0, 3.0},     {-2.5, 0, -3.0},    {0.5, 0, 1.0},
        {1.45, 1, 1.5},    {1.004999, 2, 1.0}, {0.1 + 0.2, 2, 0.3},
        {9.995, 2, 9.99},  {99.5, 0, 100.0},   {123.456, 0, 123.0},
        {12.34, 5, 12.34}, {1e20, 2, 1e20},    {5e-324, 2, 0.0},
        {1e308, 2, 1e308},  // the product overflows; so large a value has no fraction
        {12.5, -1, 13.0},   // negative places count as 0
    };
    for (const auto& c : casos) {
        EXPECT_EQ(redondear(c.valor, c.decimales), c.esperado) << c.valor << " a " << c.decimales;
    }
    EXPECT_FALSE(std::signbit(redondear(-0.001, 2)));
    EXPECT_TRUE(std::isinf(redondear(std::numeric_limits<double>::infinity(), 2)));
    EXPECT_TRUE(std::isnan(redondear(std::nan(""), 2)));
}

TEST(NumerosTest, TruncarClampsBeyondAnyCount) {
    const std::pair<double, qint64> casos[] = {
        {2.9, 2},
        {-2.9, -2},
        {1e300, 9'000'000'000'000'000},
        {-1e300, -9'000'000'000'000'000},
        {std::numeric_limits<double>::infinity(), 9'000'000'000'000'000},
        {std::nan(""), 0},
    };
    for (const auto& [valor, esperado] : casos) {
        EXPECT_EQ(truncar(valor), esperado) << valor;
    }
}

// The server's cents: the amount times 100, halves away from zero. The check, the stored
// amount and the text all take the same side of a half cent.
TEST(NumerosTest, DineroRoundsOnceAsTheServer) {
    const struct {
        const char* caso;
        double monto;
        double enDolares;
        qint64 centavos;
        const char* texto;
    } casos[] = {
        {"1.005, binary below the half", 1.005, 1.0, 100, "1,00"},
        {"2.675: × 100 is the tie 267.5", 2.675, 2.68, 268, "2,68"},
        {"0.125, an exact tie", 0.125, 0.13, 13, "0,13"},
        {"-1.005", -1.005, -1.0, -100, "-1,00"},
        {"0.5025 × 2 is 1.005", 0.5025 * 2, 1.0, 100, "1,00"},
        // 17 digits below the half, yet × 100 rounds to 111.5 in binary: the server says 1.12.
        {"1.1149999999999999", std::stod("1.1149999999999999"), 1.12, 112, "1,12"},
        {"12.5", 12.5, 12.5, 1250, "12,50"},
        {"0.1 + 0.2", 0.1 + 0.2, 0.3, 30, "0,30"},
        {"-2.675", -2.675, -2.68, -268, "-2,68"},
        {"19.99", 19.99, 19.99, 1999, "19,99"},
        {"0.05", 0.05, 0.05, 5, "0,05"},
        {"-0.004 rounds to zero without a sign", -0.004, 0.0, 0, "0,00"},
        {"1e10", 1e10, 1e10, 1'000'000'000'000, "10000000000,00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Dinero dinero(c.monto);
        EXPECT_EQ(dinero.enDolares(), c.enDolares);
        EXPECT_FALSE(dinero.enDolares() == 0.0 && std::signbit(dinero.enDolares()));
        EXPECT_EQ(dinero.centavos(), c.centavos);
        EXPECT_EQ(dinero.texto(), c.texto);
        EXPECT_EQ(plata(c.monto), QString(u'$' + QString::fromLatin1(c.texto)));
    }
}

TEST(NumerosTest, ConComaRoundsTheExactValue) {
    const struct {
        double valor;
        int decimales;
        const char* esperado;
    } casos[] = {
        {24.218, 1, "24,2"},    {0.8571, 2, "0,86"},
        {0.125, 2, "0,13"},  // an exact tie goes away from zero
        {-0.125, 2, "-0,13"},   {0.5, 0, "1"},
        {2.5, 0, "3"},          {1.005, 2, "1,00"},  // the exact value lies below the half
        {1234.5, 2, "1234,50"}, {1234567.0, 2, "1234567,00"},
        {0.1 + 0.2, 2, "0,30"}, {9.999, 2, "10,00"},
        {12.0, 0, "12"},        {-0.001, 2, "0,00"},
        {-0.0, 1, "0,0"},       {1e21, 2, "1000000000000000000000,00"},
        {7.0, 3, "7,000"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(conComa(c.valor, c.decimales), c.esperado) << c.valor << " a " << c.decimales;
    }
}

TEST(NumerosTest, Dolares) {
    const std::pair<double, const char*> casos[] = {
        {12.0, "$12"},      {12.5, "$12,50"},   {0.125, "$0,13"},     {-5.5, "$-5,50"},
        {1500.0, "$1500"},  {-3.0, "$-3"},      {0.1 + 0.2, "$0,30"}, {1234.5, "$1234,50"},
        {12.999, "$13,00"}, {12.001, "$12,00"}, {0.0, "$0"},          {-0.0, "$0"},
        {-2.5, "$-2,50"},
    };
    for (const auto& [monto, texto] : casos) {
        EXPECT_EQ(dolares(monto), texto) << monto;
    }
}

TEST(NumerosTest, TypedMoneyReadsAsWholeCents) {
    const std::pair<const char*, std::optional<qint64>> casos[] = {
        {"10,01", 1001},
        {" 10.01 ", 1001},
        {"5", 500},
        {"0", 0},
        {"0,005", 1},  // halves away from zero
        {"1,5", 150},
        {",5", 50},
        {"1234,56", 123456},
        {"-0", 0},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1,234.5", std::nullopt},
        {"diez", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& [texto, centavos] : casos) {
        EXPECT_EQ(leerCentavos(QString::fromUtf8(texto)), centavos) << texto;
    }
    EXPECT_EQ(decimalTecleado(QStringLiteral(" 1,5 ")), 1.5);
    EXPECT_EQ(decimalTecleado(QStringLiteral("1,5,0")), std::nullopt);
}

TEST(NumerosTest, DineroWritesCentsWithoutThousandsSeparator) {
    const std::pair<qint64, const char*> casos[] = {
        {0, "$0,00"},   {5, "$0,05"},     {123456, "$1234,56"}, {1502, "$15,02"},
        {100, "$1,00"}, {-150, "$-1,50"}, {-5, "$-0,05"},
    };
    for (const auto& [centavos, texto] : casos) {
        EXPECT_EQ(dinero(centavos).toStdString(), texto) << centavos;
    }
}

}  // namespace
