/*
 * Checks the number and money helpers, which round in two different ways. redondear, truncar and
 * conComa work on the binary value of a double, while Decimal, Dinero, SumaDeDinero and
 * leerCentavos work on the decimal as written, so 1.005 to two places is 1.00 in the first group
 * and 1.01 in the second. Halves go away from zero in both. Decimal throws NumeroFueraDeRango past
 * its limits; Dinero and SumaDeDinero fall back to binary arithmetic instead. The last tests cover
 * the text forms of amounts.
 */
#include "core/utils/numeros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(NumerosTest, RedondearScalesRoundsHalfAwayAndScalesBack) {
    // The result depends on the binary product, not on the digits written: 1.45 × 10 gives 14.5
    // and rounds up to 1.5, while 9.995 × 100 falls just under 999.5 and rounds down to 9.99.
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
    // -0.001 × 100 rounds to negative zero. It compares equal to 0.0, so only the sign bit can
    // show whether the sign was dropped.
    EXPECT_FALSE(std::signbit(redondear(-0.001, 2)));
    EXPECT_TRUE(std::isinf(redondear(std::numeric_limits<double>::infinity(), 2)));
    // NaN is not equal to itself, so this case cannot go in the table above.
    EXPECT_TRUE(std::isnan(redondear(std::nan(""), 2)));
}

TEST(NumerosTest, TruncarClampsBeyondAnyCount) {
    // The fraction is cut towards zero, not floored: -2.9 gives -2. The clamp, 9 × 10^15, lies
    // below 2^53, so a double still holds each whole number up to it exactly. NaN has to be caught
    // before the conversion to an integer, which is undefined for it.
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

// The server's cents: the amount as the decimal it was written as, rounded once to cents with
// halves away from zero. The check, the stored amount and the text all take the same side of a
// half cent.
TEST(NumerosTest, DineroRoundsOnceAsTheServer) {
    // 1.005 is read as the decimal 1.005, that is 100.5 cents, and the half goes up to 101. At
    // 1e20 the three views part: the dollars and the text keep the whole amount, while the count
    // of cents is clamped to 9 × 10^15.
    const struct {
        const char* caso;
        double monto;
        double enDolares;
        qint64 centavos;
        const char* texto;
    } casos[] = {
        {"1.005, a half as written though binary puts it below", 1.005, 1.01, 101, "1,01"},
        {"2.675, a half as written", 2.675, 2.68, 268, "2,68"},
        {"0.285, × 100 is 28.499… in binary", 0.285, 0.29, 29, "0,29"},
        {"0.125, an exact tie", 0.125, 0.13, 13, "0,13"},
        {"-1.005", -1.005, -1.01, -101, "-1,01"},
        {"0.5025 × 2 is the double of 1.005", 0.5025 * 2, 1.01, 101, "1,01"},
        // The same double as 1.115, whose shortest text it is read as: the half goes up.
        {"1.1149999999999999", std::stod("1.1149999999999999"), 1.12, 112, "1,12"},
        {"12.5", 12.5, 12.5, 1250, "12,50"},
        {"0.1 + 0.2", 0.1 + 0.2, 0.3, 30, "0,30"},
        {"-2.675", -2.675, -2.68, -268, "-2,68"},
        {"19.99", 19.99, 19.99, 1999, "19,99"},
        {"0.05", 0.05, 0.05, 5, "0,05"},
        {"-0.004 rounds to zero without a sign", -0.004, 0.0, 0, "0,00"},
        {"1e10", 1e10, 1e10, 1'000'000'000'000, "10000000000,00"},
        // Beyond what Decimal holds, the binary product as before.
        {"1e20", 1e20, 1e20, 9'000'000'000'000'000, "100000000000000000000,00"},
        {"5e-324", 5e-324, 0.0, 0, "0,00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const Dinero dinero(c.monto);
        EXPECT_EQ(dinero.enDolares(), c.enDolares);
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a zero is checked apart.
        EXPECT_FALSE(dinero.enDolares() == 0.0 && std::signbit(dinero.enDolares()));
        EXPECT_EQ(dinero.centavos(), c.centavos);
        EXPECT_EQ(dinero.texto(), c.texto);
        // The dollar sign goes before the minus: -1.005 is written "$-1,01".
        EXPECT_EQ(plata(c.monto), QString(u'$' + QString::fromLatin1(c.texto)));
    }
}

// Whole units of a place, from the exact decimal: every case here rounds the other way, or
// overflows, through a double.
TEST(NumerosTest, DecimalRoundsTheExactValueOnce) {
    // Dereferences the result unchecked, so it is only for well-formed texts. One that is out of
    // range throws inside leer() before the dereference.
    const auto leido = [](const char* texto) {
        return *Decimal::leer(QString::fromUtf8(texto));
    };
    // Decimal(15, 2) is 15 units of the second place, 0.15; times 333 it is 49.95, which rounds to
    // 50. The double 0.1 + 0.2 is written 0.30000000000000004, so taking 0.3 away leaves 4 units
    // of the 17th place. The sum of halves is 0.0149, or 1.49 cents, and gives 1; rounding each
    // term first would give 1 + 1 + 0 = 2.
    const struct {
        const char* caso;
        Decimal valor;
        int lugares;
        qint64 esperado;
    } casos[] = {
        {"1,005 to cents", leido("1,005"), 2, 101},
        {"-1,005 goes away from zero too", leido("-1,005"), 2, -101},
        {"-2,5 to units", leido("-2,5"), 0, -3},
        {"-2,49", leido("-2,49"), 0, -2},
        {"places added", leido("12,3"), 3, 12300},
        {"0,15 × 333 cents is 49.95", Decimal(15, 2) * Decimal(333), 0, 50},
        {"0,15 × 330 cents is the tie 49.5", Decimal(15, 2) * Decimal(330), 0, 50},
        {"0,1 + 0,2 is 0,3 exactly", leido("0,1") + leido("0,2"), 15, 300'000'000'000'000},
        {"the double 0.1 + 0.2 as JSON writes it", *Decimal::deDoble(0.1 + 0.2) + leido("-0,3"), 17,
         4},
        {"2 × 0,5025", Decimal(2) * leido("0,5025"), 2, 101},
        {"a sum of halves", leido("0,005") + leido("0,005") + leido("0,0049"), 2, 1},
        {"36 digits", leido("0,123456789012345678901234567890123456"), 2, 12},
        // 123456789123456.912456789123456789, from units past 64 bits.
        {"a product past 64 bits", leido("123456789,123456789") * leido("1000000,000000001"), 0,
         123456789123457},
        {"half of the 18th place", leido("0,000000000000000001") * leido("0,5"), 18, 1},
        {"negative zero", leido("-0,000"), 2, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(c.valor.redondeado(c.lugares), c.esperado);
    }
    // Zero has no sign: "-0" is not negative, whereas "-0,001" is, although it would round to zero
    // cents.
    EXPECT_FALSE(leido("-0").negativo());
    EXPECT_TRUE(leido("-0,001").negativo());
    EXPECT_TRUE(leido("0e5").cero());
    // Text that is not a number, and a double that is infinite or NaN, give an empty optional.
    // Well-formed numbers that are too big or too long throw instead, as the next table shows.
    EXPECT_EQ(Decimal::leer(u""), std::nullopt);
    EXPECT_EQ(Decimal::leer(u"."), std::nullopt);
    EXPECT_EQ(Decimal::leer(u"1,5,0"), std::nullopt);
    EXPECT_EQ(Decimal::leer(u"1 5"), std::nullopt);
    EXPECT_EQ(Decimal::leer(u"١"), std::nullopt);  // only ASCII digits
    EXPECT_EQ(Decimal::deDoble(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(Decimal::deDoble(std::nan("")), std::nullopt);

    // Past 36 digits or places, or a count past kCuentaMaxima: a sentence, never an overflow.
    const std::pair<std::function<void()>, const char*> fuera[] = {
        {[&] { leido("1234567890123456789012345678901234567"); }, "El número es demasiado grande."},
        {[&] { leido("1,234567890123456789012345678901234567"); },
         "El número tiene demasiadas cifras."},
        {[&] { leido("1e36"); }, "El número es demasiado grande."},
        {[&] { leido("1e-37"); }, "El número tiene demasiadas cifras."},
        {[&] { leido("1e35") * leido("10"); }, "El número es demasiado grande."},
        {[&] { leido("1e35") * leido("1e35"); }, "El número es demasiado grande."},
        {[&] { leido("0,1e-30") * leido("0,1e-5"); }, "El número tiene demasiadas cifras."},
        {[&] { leido("1e35") + leido("0,1"); }, "El número tiene demasiadas cifras."},
        {[&] { leido("1000000000000000").redondeado(0); }, "El número es demasiado grande."},
        {[&] { leido("-9999999999999,995").redondeado(2); }, "El número es demasiado grande."},
        {[&] { Decimal::deDoble(1e300); }, "El número es demasiado grande."},
    };
    // The limit of 36 applies to results as well as to inputs: 1e35 × 10 needs 37 digits, 0.1e-30
    // × 0.1e-5 needs 31 + 6 = 37 places, and 1e35 + 0.1 needs 36 digits and one place. In the
    // rounding cases the Decimal itself is valid and the count is what fails: -9999999999999.995
    // is a half cent past the maximum and rounds away from zero, beyond it.
    for (const auto& [calculo, mensaje] : fuera) {
        SCOPED_TRACE(mensaje);
        try {
            calculo();
            // Reached only when the call returned normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const NumeroFueraDeRango& e) {
            EXPECT_EQ(e.mensaje(), QString::fromUtf8(mensaje));
        }
    }
    // The limit itself is allowed on both sides. -9999999999999.994 is -999999999999999.4 cents
    // and rounds back to exactly -kCuentaMaxima.
    EXPECT_EQ(leido("999999999999999").redondeado(0), kCuentaMaxima);
    EXPECT_EQ(leido("-9999999999999,994").redondeado(2), -kCuentaMaxima);
}

TEST(NumerosTest, SumaDeDineroRoundsOnceAtTheEnd) {
    // A line is a price and a quantity, which is negative for a return. Three lines of 0.005 add
    // up to 1.5 cents and give 2; rounding line by line would give 3. No lines at all give zero.
    const struct {
        const char* caso;
        std::vector<std::pair<double, qint64>> lineas;
        qint64 centavos;
    } casos[] = {
        {"2 × 0.5025 is 1.005", {{0.5025, 2}}, 101},
        {"three halves of a cent", {{0.005, 1}, {0.005, 1}, {0.005, 1}}, 2},
        {"3 × 19.99", {{19.99, 3}}, 5997},
        {"0.1 + 0.2", {{0.1, 1}, {0.2, 1}}, 30},
        {"a return", {{12.5, 2}, {12.5, -1}}, 1250},
        {"none", {}, 0},
        // Past what Decimal holds: the binary sum.
        {"1e20", {{1e20, 1}, {0.5, 1}}, 9'000'000'000'000'000},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        SumaDeDinero suma;
        for (const auto& [precio, cantidad] : c.lineas) {
            suma.sumar(precio, cantidad);
        }
        EXPECT_EQ(suma.total().centavos(), c.centavos);
    }
    // An infinite price is no Decimal, so it goes through the binary sum and stays infinite
    // instead of throwing.
    EXPECT_TRUE(std::isinf(
        SumaDeDinero().sumar(std::numeric_limits<double>::infinity()).total().enDolares()));
    // The whole part of -5 cents is zero and carries no sign, so the minus has to come from the
    // cents.
    EXPECT_EQ(Dinero::deCentavos(-5).texto(), QStringLiteral("-0,05"));
}

TEST(NumerosTest, ConComaRoundsTheExactValue) {
    // The exact binary value decides: 1.005 is stored slightly below the half and gives "1,00",
    // where Dinero gives "1,01". 0.125 is stored exactly, so it is a true tie and goes up. Large
    // values are written out in full, without an exponent, and a result of zero has no minus.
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
    // Cents are left out only when the amount itself is whole, not when it rounds to a whole one:
    // 12.0 is "$12" but 12.001 is "$12,00".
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
    // Either a comma or a point marks the decimals, but only one may appear. The sign is tested
    // before rounding, so "-0,001" is refused though it would round to zero, while "-0" is
    // accepted. Exponents count: "1,005e1" is 10.05, or 1005 cents. A zero is zero however large
    // its exponent.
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
        // Exact decimals: as binary doubles these lay just below their halves.
        {"1,005", 101},
        {"2,675", 268},
        {"1,015", 102},
        {"0,285", 29},
        {"8,325", 833},
        {"0,0049999", 0},
        {"-0,001", std::nullopt},
        {"+1,5", 150},
        {"1.", 100},
        {"1,005e1", 1005},
        {"100e-3", 10},
        {"2E2", 20000},
        {"0e999999999", 0},
    };
    for (const auto& [texto, centavos] : casos) {
        SCOPED_TRACE(texto);
        try {
            EXPECT_EQ(leerCentavos(QString::fromUtf8(texto)), centavos);
        } catch (const NumeroFueraDeRango& e) {
            // In this table a refusal may come as an empty optional or as an exception; a text
            // with an expected amount must not throw.
            EXPECT_EQ(centavos, std::nullopt) << e.what();
        }
    }
    // These are well-formed numbers, so they must throw with a message that can be shown, not come
    // back empty like text that is no number. "9999999999999,995" passes the limit only after
    // rounding up.
    const std::pair<const char*, const char*> absurdos[] = {
        {"99999999999999999999", "El número es demasiado grande."},
        {"1e400", "El número es demasiado grande."},
        {"9999999999999,995", "El número es demasiado grande."},
        {"1e-400", "El número tiene demasiadas cifras."},
        {"1,0000000000000000000000000000000000001", "El número tiene demasiadas cifras."},
    };
    for (const auto& [texto, mensaje] : absurdos) {
        SCOPED_TRACE(texto);
        try {
            leerCentavos(QString::fromUtf8(texto));
            ADD_FAILURE() << "no exception";
        } catch (const NumeroFueraDeRango& e) {
            EXPECT_EQ(e.mensaje(), QString::fromUtf8(mensaje));
        }
    }
    // The largest amount accepted, 999999999999999 cents.
    EXPECT_EQ(leerCentavos(QStringLiteral("9999999999999,99")), kCuentaMaxima);
    EXPECT_EQ(decimalTecleado(QStringLiteral(" 1,5 ")), 1.5);
    EXPECT_EQ(decimalTecleado(QStringLiteral("1,5,0")), std::nullopt);
}

TEST(NumerosTest, DineroWritesCentsWithoutThousandsSeparator) {
    // The two cents digits are written even when zero, and are padded: 1502 is "$15,02". Amounts
    // under a dollar keep their minus: -5 is "$-0,05".
    const std::pair<qint64, const char*> casos[] = {
        {0, "$0,00"},   {5, "$0,05"},     {123456, "$1234,56"}, {1502, "$15,02"},
        {100, "$1,00"}, {-150, "$-1,50"}, {-5, "$-0,05"},
    };
    for (const auto& [centavos, texto] : casos) {
        EXPECT_EQ(dinero(centavos).toStdString(), texto) << centavos;
    }
}

TEST(NumerosTest, CentavosShowsCentsOnlyWhenThereAreAny) {
    // Whole dollars drop the decimals, so 1200 is "$12", but 1250 keeps both digits, "$12,50". The
    // last case is the smallest qint64, whose positive counterpart does not fit the type, so
    // simply negating it would overflow.
    const std::pair<qint64, const char*> casos[] = {
        {0, "$0"},
        {5, "$0,05"},
        {100, "$1"},
        {1200, "$12"},
        {1205, "$12,05"},
        {1250, "$12,50"},
        {123456, "$1234,56"},
        {-1250, "$-12,50"},
        {-5, "$-0,05"},
        {std::numeric_limits<qint64>::min(), "$-92233720368547758,08"},
    };
    // The count is called cantidad because a binding named centavos would hide the function being
    // tested.
    for (const auto& [cantidad, texto] : casos) {
        EXPECT_EQ(centavos(cantidad).toStdString(), texto) << cantidad;
    }
}

TEST(ConPunto, WritesTheUnitsOfTheirPlaceWithAPointAndNoMinusZero) {
    // lugares says which decimal place a unit stands for: 12345 units of the sixth place are
    // 0.012345, with a zero filled in after the point. With 0 places no point is written. The
    // smallest qint64 is here again, for the same overflow on negation.
    const struct {
        qint64 unidades;
        int lugares;
        const char* texto;
    } casos[] = {
        {1234, 2, "12.34"},
        {-5, 2, "-0.05"},
        {0, 2, "0.00"},
        {7, 0, "7"},
        {12345, 6, "0.012345"},
        {-1'000'000, 6, "-1.000000"},
        {std::numeric_limits<qint64>::min(), 2, "-92233720368547758.08"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(conPunto(c.unidades, c.lugares).toStdString(), c.texto) << c.unidades;
    }
}

}  // namespace
