#include "core/utils/numeros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumerosTest, RedondearGoesHalfAwayFromZeroOnTheWrittenValue) {
    const struct {
        double valor;
        int decimales;
        double esperado;
    } casos[] = {
        {1.005, 2, 1.01},  // binary 1.00499999...
        {2.675, 2, 2.68},  // binary 2.67499999...
        {0.285, 2, 0.29},  {-1.005, 2, -1.01}, {0.125, 2, 0.13},
        {2.5, 0, 3.0},     {-2.5, 0, -3.0},    {0.5, 0, 1.0},
        {1.45, 1, 1.5},    {1.004999, 2, 1.0}, {0.1 + 0.2, 2, 0.3},
        {9.995, 2, 10.0},  {99.5, 0, 100.0},   {123.456, 0, 123.0},
        {12.34, 5, 12.34}, {1e20, 2, 1e20},    {5e-324, 2, 0.0},
        {12.5, -1, 13.0},  // negative places count as 0
    };
    for (const auto& c : casos) {
        EXPECT_EQ(redondear(c.valor, c.decimales), c.esperado) << c.valor << " a " << c.decimales;
    }
    EXPECT_FALSE(std::signbit(redondear(-0.001, 2)));
    EXPECT_TRUE(std::isinf(redondear(std::numeric_limits<double>::infinity(), 2)));
    EXPECT_TRUE(std::isnan(redondear(std::nan(""), 2)));
}

TEST(NumerosTest, Centavos) {
    const std::pair<double, qint64> casos[] = {
        {12.5, 1250},  {1.005, 101}, {0.1 + 0.2, 30}, {-2.675, -268},
        {19.99, 1999}, {0.0, 0},     {0.004, 0},      {1e10, 1'000'000'000'000},
    };
    for (const auto& [dolares, centavosEsperados] : casos) {
        EXPECT_EQ(centavos(dolares), centavosEsperados) << dolares;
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

}  // namespace
