// The document editor's rules: line money, totals, the save body and the signing texts.
#include "domain/entities/borrador_de_factura.h"

#include "core/utils/numeros.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a line from texts as a person would type them, decimal comma included. The description is
// filled in so that armar gets past it to the field a test is about; by default there is no
// discount and the VAT code is "0".
Linea linea(const char* cantidad, const char* precio, const char* descuento = "",
            const char* iva = "0") {
    return {.descripcion = QStringLiteral("Consulta"),
            .cantidad = QString::fromUtf8(cantidad),
            .precio = QString::fromUtf8(precio),
            .descuento = QString::fromUtf8(descuento),
            .iva = QString::fromUtf8(iva)};
}

// Each text is rounded before the arithmetic: the quantity to hundredths, the price and the
// discount to cents. The product is then divided by 100 and rounded with halves away from zero,
// the discount is taken off, and a negative result becomes 0. For "2" × "10" − "1,50" that is 200
// × 1000 / 100 = 2000, less 150, 1850.
TEST(LineaDeFactura, SubtotalRoundsTheProductAndStopsAtZero) {
    const struct {
        Linea linea;
        // In cents. Unreadable or oversized input gives a number here too, never an error: this is
        // the running figure, while armar is what refuses a bad line.
        qint64 subtotal;
    } casos[] = {
        {linea("1,5", "10,01"), 1502},  // 1001 × 150 / 100 = 1501.5
        {linea("2", ""), 0},            // no price
        {linea("1", "5", "7"), 0},      // 500 − 700
        {linea("5", "5", "7"), 1800},
        {linea("2", "10", "1,50"), 1850},
        {linea("0,333", "3"), 99},  // 33.3 units round to 33
        {linea("x", "10"), 0},      // a quantity that is no number counts as 0
        {linea("1", "diez"), 0},
        {linea("1", "10", "mucho"), 1000},  // an unreadable discount counts as 0
        {linea("-1", "10"), 0},
        // Read as binary doubles these lay just below their halves and rounded down.
        {linea("1,005", "100"), 10100},  // 1.01 units × 10000
        {linea("2,675", "100"), 26800},  // 2.68 units
        {linea("1", "1,015"), 102},      // the price rounds to 102 cents
        {linea("1", "0,285"), 29},
        {linea("0,285", "1"), 29},
        {linea("1", "10", "0,005"), 999},  // the discount rounds to 1 cent
        {linea("0,5", "0,01"), 1},         // 0.5 cents, away from zero
        {linea("0,333", "0,015"), 1},      // 33 units × 2 cents = 0.66 cents
        {linea("1e2", "1,5"), 15000},
        {linea("99999999999999999999", "1"), 0},  // too large: counts as nothing here
        {linea("1", "1", "99999999999999999999"), 100},
        {linea("1000000000000", "1000000000"), 0},  // the product passes the largest amount
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linea.cantidad.toStdString() + " × " + c.linea.precio.toStdString() + " − " +
                     c.linea.descuento.toStdString());
        EXPECT_EQ(c.linea.subtotalCents(), c.subtotal);
    }
    // The same 1502 cents as in the table, written with a decimal comma.
    EXPECT_EQ(dinero(linea("1,5", "10,01").subtotalCents()), QStringLiteral("$15,02"));
    // precioCents tells a missing, negative or oversized price apart from a price of 0, which the
    // subtotal does not: there a blank price simply counts as 0.
    EXPECT_EQ(linea("2", " ").precioCents(), std::nullopt);
    EXPECT_EQ(linea("2", "-1").precioCents(), std::nullopt);
    EXPECT_EQ(linea("2", "1e400").precioCents(), std::nullopt);

    // A stored quantity reads back as its decimal text, and rounds like the typed one.
    Linea guardada = Linea::de({.cantidad = 1.005, .precioCents = 10000});
    // The double nearest to 1.005 lies slightly below it. Going back through the short decimal
    // text gives 1.01 units, and so 10100 cents; rounding the double directly would give 1.00 and
    // 10000.
    EXPECT_EQ(guardada.cantidad, QStringLiteral("1,005"));
    EXPECT_EQ(guardada.subtotalCents(), 10100);
}

// The first line is worth 500 and has a discount of 700: its subtotal stops at 0, but descuentos
// reports the full 700 as entered. The second has VAT code "4", so its 333 cents go to sub15 and
// 15 % of them, 49.95, rounds to 50. The total is 0 + 333 + 50 = 383.
TEST(LineaDeFactura, TotalsKeepTheEnteredDiscountsAndRoundTheVat) {
    const Totales t = totales({linea("1", "5", "7"), linea("1", "3,33", "", "4")});
    EXPECT_EQ(t.descuentos, 700);
    EXPECT_EQ(t.sub0, 0);
    EXPECT_EQ(t.sub15, 333);
    EXPECT_EQ(t.iva, 50);
    EXPECT_EQ(t.total, 383);

    // Small bases show where the rounding turns: 10 cents give 1.5 and so 2, 3 cents give 0.45 and
    // so 0, 4 cents give 0.6 and so 1.
    for (const auto& [sub15, iva] : {std::pair<const char*, qint64>{"3,33", 50},
                                     {"0,10", 2},
                                     {"0,01", 0},
                                     {"0,03", 0},
                                     {"0,04", 1}}) {
        EXPECT_EQ(totales({linea("1", sub15, "", "4")}).iva, iva) << sub15;
    }
    // 15 % rounds once, halves away from zero.
    for (const auto& [sub15, iva] : {std::pair<const char*, qint64>{"0,3", 5},  // 4.5
                                     {"1,005", 15},                             // 101 cents: 15.15
                                     {"3,3", 50}}) {                            // 49.5
        EXPECT_EQ(totales({linea("1", sub15, "", "4")}).iva, iva) << sub15;
    }
    // Code "2" is grouped with sub0 and adds no VAT. The 1000 cents under code "4" bring 150, so
    // the total is 1000 + 200 + 150.
    const Totales mixtos = totales({linea("1", "10", "", "4"), linea("2", "1", "", "2")});
    EXPECT_EQ(mixtos.sub15, 1000);
    EXPECT_EQ(mixtos.sub0, 200);
    EXPECT_EQ(mixtos.total, 1350);
    EXPECT_EQ(totales({}).total, 0);
}

// Stored numbers come back in the form the editor reads: a decimal comma, the quantity without
// trailing zeros, the price with two decimals. A discount of 0 becomes an empty field, but a price
// of 0 becomes "0".
TEST(LineaDeFactura, StoredLinesReadBackAsTheirTexts) {
    const struct {
        FactLinea guardada;
        const char* cantidad;
        const char* precio;
        const char* descuento;
    } casos[] = {
        {{.cantidad = 3, .precioCents = 1234, .descuentoCents = 5}, "3", "12,34", "0,05"},
        {{.cantidad = 2.5, .precioCents = 100000}, "2,5", "1000,00", ""},
        {{.cantidad = 1.5, .precioCents = 0}, "1,5", "0", ""},  // a free line can be saved again
        {{.cantidad = 0.1, .precioCents = 5}, "0,1", "0,05", ""},
    };
    for (const auto& c : casos) {
        const Linea l = Linea::de(c.guardada);
        EXPECT_EQ(l.cantidad.toStdString(), c.cantidad);
        EXPECT_EQ(l.precio.toStdString(), c.precio);
        EXPECT_EQ(l.descuento.toStdString(), c.descuento);
    }
    // No quantity or price is given, so the line relies on the defaults of FactLinea for both;
    // armar has to accept them further down.
    const Linea conServicio = Linea::de({.servicioId = QStringLiteral("s1"),
                                         .descripcion = QStringLiteral("Control"),
                                         .ivaCodigo = QStringLiteral("4")});
    EXPECT_EQ(conServicio.servicioId, QStringLiteral("s1"));
    EXPECT_EQ(conServicio.descripcion, QStringLiteral("Control"));
    EXPECT_EQ(conServicio.iva, QStringLiteral("4"));

    // What a stored line at price 0 reads back as passes the save's checks.
    FormularioDeFactura f{.emisorId = QStringLiteral("e1"), .lineas = {conServicio}};
    const CuerpoArmado armado = armar(f);
    // ASSERT, because the body is dereferenced next; the streamed error is evaluated only on
    // failure, when there is one to show.
    ASSERT_TRUE(armado.cuerpo) << armado.error->toStdString();
    EXPECT_EQ((*armado.cuerpo)["detalles"][0]["precioCents"], 0);

    // aTexto turns 0 into an empty text. Used alone for a price it would leave the field blank,
    // and armar refuses a blank price, so Linea::de has to write "0" for a free line.
    EXPECT_EQ(aTexto(0), QString());
    EXPECT_EQ(aTexto(5), QStringLiteral("0,05"));
    EXPECT_EQ(aTexto(1234), QStringLiteral("12,34"));
}

// Seconds are cut, not rounded: 07:04:59 shows as 07:04. A moment held in UTC is converted to
// local time first, so both forms of the same instant print alike. Day and month are padded to two
// digits, a year below 1000 is not padded.
TEST(LineaDeFactura, FechaHoraWritesLocalDayAndTime) {
    const QDateTime momento(QDate(2026, 3, 5), QTime(7, 4, 59), Qt::LocalTime);
    EXPECT_EQ(fechaHora(momento), QStringLiteral("05/03/2026 07:04"));
    EXPECT_EQ(fechaHora(momento.toUTC()), QStringLiteral("05/03/2026 07:04"));
    EXPECT_EQ(fechaHora(QDateTime(QDate(987, 12, 31), QTime(23, 0), Qt::LocalTime)),
              QStringLiteral("31/12/987 23:00"));
}

// The form armar accepts, from which the tests below start. Its fields are padded, and the phone
// is all blanks, so that building the body also exercises trimming and the turn from blank to
// null. Keep it valid: every row of the fault table depends on its own change being the only
// reason for refusal.
FormularioDeFactura formularioValido() {
    return {.tipo = QStringLiteral("factura"),
            .emisorId = QStringLiteral("e1"),
            .tipoId = QStringLiteral("05"),
            .ident = QStringLiteral(" 1712345678 "),
            .nombre = QStringLiteral(" ANA PÉREZ "),
            .correo = QStringLiteral(" ana@correo.ec "),
            .telefono = QStringLiteral("  "),
            .formaPago = QStringLiteral("20"),
            .observacion = QString(),
            .lineas = {linea("1,5", "10,01", "", "4")}};
}

// Checking stops at the first fault. The issuer comes before the lines, an earlier line before a
// later one, and within a line the description before the quantity.
TEST(ArmarFactura, TheFirstFaultIsNamed) {
    const struct {
        // Applied to a fresh valid form for each row, so no change leaks into the next.
        std::function<void(FormularioDeFactura&)> cambio;
        const char* error;
    } casos[] = {
        {[](FormularioDeFactura& f) {
             // Two faults at once: with neither issuer nor lines, the issuer is the one named.
             f.emisorId.reset();
             f.lineas.clear();
         },
         "Elige con qué RUC se emite."},
        {[](FormularioDeFactura& f) { f.lineas.clear(); }, "Agrega al menos una línea."},
        // The second of two faulty lines is not named; a blank description comes before a bad
        // quantity of the same line.
        {[](FormularioDeFactura& f) {
             f.lineas = {linea("1", "5"), linea("0", "5"), linea("x", "")};
             // Index 1 is "línea 2" in the message, which counts from one.
             f.lineas[1].descripcion = QStringLiteral("  ");
         },
         "La línea 2 necesita su descripción."},
        {[](FormularioDeFactura& f) {
             f.lineas = {linea("0", "5"), linea("1", "")};
         },
         "Revisa la cantidad de la línea 1."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("-2", "5")}; },
         "Revisa la cantidad de la línea 1."},
        {[](FormularioDeFactura& f) {
             // The subtotal lets a blank price count as 0, but saving does not: a free line has to
             // say "0".
             f.lineas = {linea("1", "5"), linea("1", " ")};
         },
         "Revisa el precio de la línea 2."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("1", "-5")}; },
         "Revisa el precio de la línea 1."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("1", "5", "-1")}; },
         "Revisa el descuento de la línea 1."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("1", "5", "uno")}; },
         "Revisa el descuento de la línea 1."},
        // Absurd amounts are refused with their reason, before any arithmetic can overflow.
        {[](FormularioDeFactura& f) { f.lineas = {linea("1e20", "5")}; },
         "Revisa la cantidad de la línea 1. El número es demasiado grande."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("1", "99999999999999999999")}; },
         "Revisa el precio de la línea 1. El número es demasiado grande."},
        {[](FormularioDeFactura& f) {
             // The value would round to no discount at all, yet it is refused for its number of
             // digits instead of being quietly dropped. In the row after it, quantity and price
             // are each accepted alone and only their product is too large, so the message speaks
             // of the importe.
             f.lineas = {linea("1", "5", "0,0000000000000000000000000000000000001")};
         },
         "Revisa el descuento de la línea 1. El número tiene demasiadas cifras."},
        {[](FormularioDeFactura& f) { f.lineas = {linea("1000000000000", "1000000000")}; },
         "Revisa el importe de la línea 1. El número es demasiado grande."},
        {[](FormularioDeFactura& f) {
             // Each line passes its own checks with 9×10^14 cents; it is their sum, 1.8×10^15,
             // that is refused, and the message therefore names no line.
             f.lineas = {linea("1", "9000000000000"), linea("1", "9000000000000")};
         },
         "El total pasa del máximo que se puede facturar."},
    };
    for (const auto& c : casos) {
        FormularioDeFactura f = formularioValido();
        c.cambio(f);
        const CuerpoArmado armado = armar(f);
        // The result carries a body or an error, not both: a refusal leaves the body empty, and a
        // built body comes with no error.
        EXPECT_FALSE(armado.cuerpo);
        EXPECT_EQ(armado.error, QString::fromUtf8(c.error));
    }
}

// Compares the serialized text, so the order of the keys, the nulls and the form of the numbers
// are all fixed by this test.
TEST(ArmarFactura, BuildsTheBodyInItsOrder) {
    FormularioDeFactura f = formularioValido();
    // A padded quantity is still read, as 2.0 in the body, and a discount of blanks counts as 0
    // instead of being refused like an unreadable one.
    f.lineas.push_back(linea(" 2 ", "3", "  "));
    f.lineas.back().servicioId = QStringLiteral("s9");
    f.lineas.back().descripcion = QStringLiteral("  Control ");
    const CuerpoArmado armado = armar(f);
    ASSERT_TRUE(armado.cuerpo);
    EXPECT_FALSE(armado.error);
    // Quantities travel as decimal numbers and money as whole cents: "10,01" becomes 1001. Blank
    // buyer fields and the empty observation are written as null, while servicioId is left out of
    // a line that has none.
    EXPECT_EQ(armado.cuerpo->dump(),
              R"({"tipo":"factura","emisorId":"e1","comprador":{"tipoId":"05","id":"1712345678",)"
              R"("nombre":"ANA PÉREZ","direccion":null,"correo":"ana@correo.ec","telefono":null},)"
              R"("formaPago":"20","observacion":null,"detalles":[{"descripcion":"Consulta",)"
              R"("cantidad":1.5,"precioCents":1001,"descuentoCents":0,"ivaCodigo":"4"},)"
              R"({"servicioId":"s9","descripcion":"Control","cantidad":2.0,"precioCents":300,)"
              R"("descuentoCents":0,"ivaCodigo":"0"}]})");

    // The final consumer is sent as such whatever the fields hold.
    f.tipoId = QStringLiteral("07");
    // Dereferenced without a check because the same form was accepted above and only its tipoId
    // has changed since.
    const Json consumidor = *armar(f).cuerpo;
    EXPECT_EQ(consumidor["comprador"]["id"], "9999999999999");
    EXPECT_EQ(consumidor["comprador"]["nombre"], "CONSUMIDOR FINAL");
    // The helper has to agree with the body: both replace the typed 1712345678 for this buyer
    // type.
    EXPECT_EQ(identificacionDelComprador(f), QStringLiteral("9999999999999"));

    // A sales note has no VAT and no payment form.
    f.tipo = QStringLiteral("nota_venta");
    // The form still holds payment form "20" and a line with VAT code "4", so the null and the "0"
    // expected here show that the document type overrides what was entered.
    const Json nota = *armar(f).cuerpo;
    EXPECT_TRUE(nota["formaPago"].is_null());
    for (const Json& detalle : nota["detalles"]) {
        EXPECT_EQ(detalle["ivaCodigo"], "0");
    }
}

// The question appears when four things hold: the RUC has 13 characters, its third digit is below
// 6, the signature has a document, and that document does not contain the RUC's first ten digits.
// For 1712345678001 those are 1712345678, so the document 0912345678 raises it.
TEST(FirmaDeFactura, HolderQuestionOnlyForANaturalPersonsRucOfAnotherCard) {
    const QString titular = QStringLiteral("ANA PEREZ");
    const struct {
        const char* ruc;
        // Without a document there is nothing to compare, and no question is asked.
        std::optional<QString> documento;
        bool pregunta;
    } casos[] = {
        {"1712345678001", QStringLiteral("0912345678"), true},
        {"1712345678001", QStringLiteral("1712345678"), false},
        {"1712345678001", QStringLiteral("EC-1712345678-01"), false},  // contains the card
        {"1762345678001", QStringLiteral("0912345678"), false},        // third digit 6
        {"1792345678001", QStringLiteral("0912345678"), false},
        {"17A2345678001", QStringLiteral("0912345678"), false},  // a non-digit counts as 9
        {"171234567800", QStringLiteral("0912345678"), false},   // not 13 characters
        {"1712345678001", std::nullopt, false},
        {"1752345678001", QStringLiteral("0912345678"), true},  // 5 is still a person
    };
    for (const auto& c : casos) {
        // The table looks only at whether there is a question; its wording is checked once, below.
        EXPECT_EQ(preguntaDeTitular(QString::fromUtf8(c.ruc), titular, c.documento).has_value(),
                  c.pregunta)
            << c.ruc;
    }
    // The text names the holder, the document and the full RUC, so the person can see which two do
    // not match.
    EXPECT_EQ(
        preguntaDeTitular(QStringLiteral("1712345678001"), titular, QStringLiteral("0912345678")),
        QStringLiteral("La firma de este aparato es de ANA PEREZ (0912345678), y el RUC "
                       "1712345678001 es de otra cédula. El SRI puede no autorizarla."));
}

// The sentence is chosen by estado alone. Among these states the authorised one puts the number in
// its text; a document sent but unanswered is described as signed and still being retried.
TEST(FirmaDeFactura, OutcomeSentenceFollowsTheState) {
    const std::pair<FactComprobante, const char*> casos[] = {
        {{.estado = QStringLiteral("autorizado"), .numero = QStringLiteral("001-001-000000007")},
         "Factura 001-001-000000007 autorizada por el SRI."},
        {{.estado = QStringLiteral("autorizado")}, "Factura  autorizada por el SRI."},
        {{.estado = QStringLiteral("no_autorizado")},
         "El SRI no autorizó la factura: mira el motivo."},
        {{.estado = QStringLiteral("enviado")},
         "Factura firmada. El SRI todavía no contesta: se reintenta sola."},
    };
    for (const auto& [comprobante, texto] : casos) {
        EXPECT_EQ(textoDelSri(comprobante), QString::fromUtf8(texto));
    }
}

}  // namespace
