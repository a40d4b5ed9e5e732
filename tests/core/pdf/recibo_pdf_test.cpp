/*
 * Checks the receipts for counter sales and for shop orders. venta() and pedido() give the sample
 * data, and armar() builds the PDF of a sale. An order is first turned into a sale by
 * ventaDelPedido, and it can also come out as a text message or as a PDF of its own. The tests
 * follow the amounts through rounding, discounts and combos, and check which lines disappear when
 * their data is missing.
 */
#include "core/pdf/recibo_pdf.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "esperar.h"
#include "herramientas_pdf.h"

#include <gtest/gtest.h>

namespace {

VentaCaja venta() {
    // The sums agree: 3 × 2.50 + 1 × 1 is 8.50, and 10 received leaves 1.50 in change. Number 0
    // means that the sale has no number yet.
    VentaCaja v = VentaCaja::fromJson(Json::parse(R"({
        "id": "v1", "numero": 0, "total": 8.5, "formaPago": "efectivo", "recibido": 10,
        "vuelto": 1.5,
        "lineas": [{"nombre": "Café pasado", "variante": "grande", "cantidad": 3, "precio": 2.5},
                   {"nombre": "Pan de yuca", "cantidad": 1, "precio": 1}]
    })"));
    // The date is set as local time, so 14:07 is printed whatever the zone of the machine.
    v.fecha = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    return v;
}

QByteArray armar(const VentaCaja& v, std::optional<QString> titulo = std::nullopt,
                 QStringList notas = {}) {
    return esperar(reciboPdf(fuenteDejaVu(true), fuenteDejaVu(false), QStringLiteral("Tienda Sol"),
                             v, titulo, notas));
}

PedidoTienda pedido() {
    // Two cups at 4.25 and a plate at 3 make 11.50; less 0.50 for the combo and 1 for the coupon,
    // the total is 10. "Mesa" has no "veces" and saves nothing, which tests both edge cases.
    return PedidoTienda::fromJson(Json::parse(R"({
        "id": "p9", "numero": 42, "estado": "confirmado", "cliente": "Marta", "entrega": "retiro",
        "lineas": [{"nombre": "Taza", "variante": "azul", "cantidad": 2, "precio": 4.25},
                   {"nombre": "Plato", "cantidad": 1, "precio": 3}],
        "total": 10, "cupon": "SOL10", "descuento": 1, "fecha": "2025-03-05T10:00:00-05:00",
        "combos": [{"nombre": "Dúo", "veces": 2, "ahorro": 0.5}, {"nombre": "Mesa", "ahorro": 0}]
    })"));
}

TEST(ReciboPdf, UnaVentaSinNumeroEnElRollo) {
    const PdfEnDisco pdf(armar(venta()));
    ASSERT_EQ(pdf.paginas(), 1);
    // 226.77 points is 80 mm, the width of the paper roll.
    EXPECT_NEAR(pdf.tamanos()[0].width(), 226.77, 0.01);
    EXPECT_EQ(pdf.info("Title").trimmed(), "Recibo");
    // Together with the trimmed check above, this pins the title of an unnumbered sale to "Recibo"
    // and a blank, with nothing where the number would go.
    EXPECT_TRUE(pdf.info("Title").startsWith("Recibo "));
    EXPECT_EQ(pdf.info("Author"), "Tienda Sol");
    const QString texto = pdf.texto().simplified();
    // Whole amounts are printed without decimals, "$10", and the others with two, "$8,50".
    for (const char* esperado :
         {"Tienda Sol Venta · pendiente de número 5 de marzo de 2025, 14:07 3 × Café",
          "3 × Café pasado (grande)", "$7,50", "1 × Pan de yuca", "TOTAL", "$8,50", "Pago",
          "Efectivo", "Recibido", "$10", "Vuelto", "$1,50", "¡Gracias por tu compra!",
          "Constancia de la venta. No es un comprobante electrónico del SRI."}) {
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    }
    EXPECT_FALSE(texto.contains("Subtotal"));
    EXPECT_FALSE(texto.contains("Cliente"));
    EXPECT_FALSE(texto.contains("ANULADA"));
    // Only the line with three units shows its unit price; for a single unit it would repeat the
    // amount.
    EXPECT_EQ(texto.count("c/u"), 1);

    // The unit price stands three blanks in from the margin, under the label.
    const auto palabras = pdf.palabras();
    const auto precio = std::find_if(palabras.begin(), palabras.end(),
                                     [](const auto& p) { return p.texto == "$2,50"; });
    ASSERT_NE(precio, palabras.end());
    // anchoEnEm gives the width of a blank in ems, so times 7, the type size, it is in points.
    const double blanco = FuenteTrueType::desdeBytes(fuenteDejaVu(false))->anchoEnEm(u" ") * 7;
    EXPECT_NEAR(precio->xMin, 11.34 + 3 * blanco, 0.2);
}

TEST(ReciboPdf, DescuentosCombosYPago) {
    // Each row changes a few fields of one sale and lists texts that must and must not appear. A
    // discount takes its label from the coupon, else from the note, else the plain "Descuento". A
    // combo shows its count only when "veces" is given. Change of 0 is hidden while 0 received is
    // printed, and an unknown way of paying appears as written.
    const struct {
        const char* cambios;
        QStringList con;
        QStringList sin;
    } casos[] = {
        {R"({"descuento": 1, "cupon": "SOL", "descuentoNota": "A mano", "subtotal": 9.5})",
         {"Subtotal", "$9,50", "Cupón SOL", "-$1"},
         {"A mano"}},
        {R"({"descuento": 0.5, "descuentoNota": "A mano: 5 %"})", {"Subtotal", "A mano: 5 %"}, {}},
        {R"({"descuento": 0.5})", {"Descuento", "-$0,50"}, {}},
        {R"({"combos": [{"nombre": "Dúo", "veces": 2, "ahorro": 1}]})",
         {"Subtotal", "Combo Dúo (×2)", "-$1", "TOTAL"},
         {"Descuento"}},
        {R"({"combos": [{"nombre": "Dúo", "ahorro": 1}]})", {"Combo Dúo"}, {"(×"}},
        {R"({"vuelto": 0, "recibido": 0, "formaPago": "cheque"})",
         {"Recibido", "$0", "cheque"},
         {"Vuelto"}},
        {R"({"estado": "cancelado", "cliente": "Marta", "numero": 17})",
         {"ANULADA", "Cliente: Marta", "Venta n.º 17"},
         {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cambios);
        Json j = Json::parse(R"({"total": 8.5, "recibido": 10, "vuelto": 1.5,
            "lineas": [{"nombre": "Pan", "cantidad": 1, "precio": 8.5}]})");
        // update replaces whole fields at the top level, so the fields a row does not name keep
        // the values above.
        j.update(Json::parse(caso.cambios));
        const QString texto = PdfEnDisco(armar(VentaCaja::fromJson(j))).texto().simplified();
        for (const QString& t : caso.con) {
            EXPECT_TRUE(texto.contains(t)) << t.toStdString() << "\n" << texto.toStdString();
        }
        for (const QString& t : caso.sin) {
            EXPECT_FALSE(texto.contains(t)) << t.toStdString();
        }
    }
}

TEST(ReciboPdf, UnNombreLargoSeParteYElImporteQuedaEnSuPrimeraLinea) {
    Json j = Json::parse(R"({"total": 12, "lineas": [{"cantidad": 1, "precio": 12,
        "nombre": "Canasta navideña con chocolates, galletas, vino tinto y queso maduro"}]})");
    const PdfEnDisco pdf(armar(VentaCaja::fromJson(j)));
    const auto palabras = pdf.palabras();
    auto buscar = [&](const QString& t) {
        return *std::find_if(palabras.begin(), palabras.end(),
                             [&](const auto& p) { return p.texto == t; });
    };
    const auto importe = buscar("$12");
    // Vertical positions grow downwards. The amount shares the top line with "Canasta", and
    // "maduro", the last word of the name, stands below it.
    EXPECT_NEAR(importe.yMin, buscar("Canasta").yMin, 0.5);
    EXPECT_GT(buscar("maduro").yMin, importe.yMax);
    // The right edge of the amount sits on the margin: 226.77 - 11.34 is 215.43.
    EXPECT_NEAR(importe.xMax, 226.77 - 11.34, 0.5);
}

TEST(ReciboPdf, UnCaracterSinGlifoDetieneElArmado) {
    try {
        // The character comes in through a note, so the notes are checked for missing glyphs as
        // well as the sale.
        armar(venta(), std::nullopt, {QStringLiteral("Gracias 🧾")});
        ADD_FAILURE() << "se esperaba el error";
    } catch (const CaracterNoRepresentable& e) {
        EXPECT_EQ(e.mensaje(), "El PDF no puede representar el carácter U+1F9FE.");
    }
}

TEST(ReciboDelPedido, LaVentaDelPedido) {
    Json j = Json::parse(R"({"id": "p1", "numero": 3, "estado": "cancelado", "total": 2.83,
        "lineas": [{"nombre": "A", "cantidad": 2, "precio": 1.25},
                   {"nombre": "B", "variante": "x", "cantidad": 1, "precio": 0.333}],
        "combos": [{"nombre": "C", "ahorro": 0.25}, {"nombre": "D", "ahorro": 0.5}]})");
    const VentaCaja v = ventaDelPedido(PedidoTienda::fromJson(j));
    EXPECT_EQ(v.id, "p1");
    EXPECT_EQ(v.numero, 3);
    EXPECT_TRUE(v.anulada());
    // 2 × 1.25 + 0.333 is 2.833, rounded to cents.
    EXPECT_EQ(v.subtotal, 2.83);
    // The savings of all combos are added: 0.25 + 0.50.
    EXPECT_EQ(v.descuentoCombos, 0.75);
    EXPECT_EQ(v.formaPago, QString());
    // An order says nothing of how it was paid, so these fields stay empty instead of becoming 0.
    EXPECT_FALSE(v.recibido || v.vuelto || v.descuentoNota);
    ASSERT_EQ(v.lineas.size(), 2u);
    EXPECT_EQ(v.lineas[1].productoId, QString());
    // A missing product id becomes an empty text, a missing variant id an empty optional.
    EXPECT_FALSE(v.lineas[1].varianteId);
    EXPECT_EQ(v.lineas[1].variante, "x");

    j["estado"] = "nuevo";
    // Only two states come out of these conversions: a cancelled order gives an annulled sale, and
    // "nuevo" is taken as delivered.
    EXPECT_EQ(ventaDelPedido(PedidoTienda::fromJson(j)).estado, "entregado");

    // 2 × 0.5025 is exactly 1.005, a half: the line and the subtotal round it up, once.
    j["lineas"] = Json::parse(R"([{"nombre": "Dije", "cantidad": 2, "precio": 0.5025}])");
    EXPECT_EQ(ventaDelPedido(PedidoTienda::fromJson(j)).subtotal, 1.01);
    const QString texto = reciboDelPedidoEnTexto(PedidoTienda::fromJson(j), std::nullopt, {});
    EXPECT_TRUE(texto.contains(QStringLiteral("• 2 × Dije: $1,01\n"))) << texto.toStdString();
}

TEST(ReciboDelPedido, ComoSeEntrega) {
    PedidoTienda p = pedido();
    EXPECT_EQ(entregaDelPedido(p, std::nullopt), "Retiro en el local");
    // A name made of blanks counts as no name, and the one below loses its outer blanks.
    EXPECT_EQ(entregaDelPedido(p, QStringLiteral("   ")), "Retiro en el local");
    EXPECT_EQ(entregaDelPedido(p, QStringLiteral(" Local Centro ")), "Retiro en Local Centro");
    p.entrega = QStringLiteral("envio");
    // For a delivery the name of the shop is ignored. An empty address leaves the phrase open,
    // with its trailing blank.
    EXPECT_EQ(entregaDelPedido(p, QStringLiteral("Local")), "Envío a ");
    p.direccion = QStringLiteral("Av. Sol 1");
    p.envioGratis = true;
    EXPECT_EQ(entregaDelPedido(p, std::nullopt), "Envío a Av. Sol 1 (envío gratis)");
}

TEST(ReciboDelPedido, EnTexto) {
    PedidoTienda p = pedido();
    // The text message marks discounts with the minus sign U+2212, while the PDF is expected to
    // show a hyphen. A combo that saves 0 still has its line.
    EXPECT_EQ(reciboDelPedidoEnTexto(p, std::nullopt, QStringLiteral("Tienda Sol")),
              QStringLiteral("Hola Marta 👋 Tu pedido n.º 42 en Tienda Sol está confirmado ✅\n"
                             "\n"
                             "• 2 × Taza (azul): $8,50\n"
                             "• 1 × Plato: $3\n"
                             "\n"
                             "Subtotal: $11,50\n"
                             "Combo Dúo (×2): \u2212$0,50\n"
                             "Combo Mesa: \u2212$0\n"
                             "Cupón SOL10: \u2212$1\n"
                             "Total: $10\n"
                             "Retiro en el local\n"
                             "\n"
                             "Gracias por tu compra 🧾"));

    p.estado = QStringLiteral("entregado");
    // With combos, coupon and discount gone, the subtotal line goes too. The total stays at 10
    // although the lines add up to 11.50: it is the order's own figure and is not added up again.
    p.combos.clear();
    p.cupon.reset();
    p.descuento = 0;
    const QString entregado = reciboDelPedidoEnTexto(p, QStringLiteral("Local"), QString());
    // The empty shop name leaves two blanks in a row in the greeting.
    EXPECT_TRUE(entregado.startsWith("Hola Marta 👋 Tu pedido n.º 42 en  ya fue entregado ✅\n"));
    EXPECT_FALSE(entregado.contains("Subtotal"));
    EXPECT_TRUE(entregado.contains("Total: $10\nRetiro en Local\n"));
}

TEST(ReciboDelPedido, EnPdf) {
    PedidoTienda p = pedido();
    p.entrega = QStringLiteral("envio");
    p.direccion = QStringLiteral("Av. Sol 1");
    p.envioGratis = true;
    // This function takes the two faces in the opposite order to reciboPdf. Both have the same
    // type, so the compiler would accept a swap.
    const PdfEnDisco pdf(esperar(reciboDelPedidoPdf(p, fuenteDejaVu(false), fuenteDejaVu(true),
                                                    std::nullopt, QStringLiteral("Tienda Sol"))));
    EXPECT_EQ(pdf.info("Title"), "Recibo 42");
    const QString texto = pdf.texto().simplified();
    for (const char* esperado :
         {"Tienda Sol Pedido n.º 42 ", "Cliente: Marta", "Subtotal", "$11,50", "Combo Dúo (×2)",
          "-$0,50", "Cupón SOL10", "-$1", "Envío a Av. Sol 1 (envío gratis)"}) {
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado;
    }
    // The order carries no payment data, so the payment lines must be absent and not show 0.
    EXPECT_FALSE(texto.contains("Pago"));
    EXPECT_FALSE(texto.contains("Recibido"));
    EXPECT_FALSE(texto.contains("ANULADA"));
}

}  // namespace
