/*
 * Checks the shop rules for customers, discounts, coupons and combos in two steps: first whether a
 * form is refused, and with which field message, then the record built from it. Phone numbers are
 * reduced to digits with the country code, and that form is what identifies a customer. The offer
 * tests share a small copy of the shop made by copiaDePrueba, against which ids, prices and coupon
 * codes are resolved. Dates are passed in as text, so the results do not depend on the day the
 * tests run.
 */
#include "core/offline/reglas_tienda.h"

#include "apoyo.h"

#include <gtest/gtest.h>

namespace {

const QString kRevisa = q("Revisa los campos enviados.");

// A refused form carries status 422, the general message kRevisa and exactly one field error. The
// rules are therefore expected to stop at the first problem, and the order of their checks shows
// in the tables below.
void esperarCampo(const std::optional<ApiException>& rechazo, const char* campo,
                  const QString& mensaje) {
    esperarRechazo(rechazo, 422, kRevisa, FieldErrors{{q(campo), mensaje}});
}

TEST(TiendaTest, PhoneNumbers) {
    // A local number loses its leading 0 and gains 593, so 099 123 4567 becomes 593991234567; nine
    // digits starting with 9 are treated alike. A leading 00 works like "+". The landline is a
    // valid telephone but not a WhatsApp number, and a foreign number is shown without grouping.
    const struct {
        const char* escrito;
        std::optional<QString> telefono;
        std::optional<QString> whatsapp;
        const char* bonito;
    } casos[] = {
        {" 099 123 4567 ", q("593991234567"), q("593991234567"), "+593 99 123 4567"},
        {"991234567", q("593991234567"), q("593991234567"), "+593 99 123 4567"},
        {"02-234-5678", q("59322345678"), std::nullopt, "+593 2 234 5678"},
        {"0059399 123 4567", q("593991234567"), q("593991234567"), "+593 99 123 4567"},
        {"+593 99 123 4567", q("593991234567"), q("593991234567"), "+593 99 123 4567"},
        {"+1 (415) 555-2671", q("14155552671"), q("14155552671"), "+14155552671"},
        {"+022345678", std::nullopt, std::nullopt, nullptr},  // "+" keeps the leading 0
        {"12345", std::nullopt, std::nullopt, nullptr},
        {"0912345678901234", std::nullopt, std::nullopt, nullptr},
        {"teléfono", std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(numeroDeTelefono(q(c.escrito)), c.telefono) << c.escrito;
        EXPECT_EQ(numeroDeWhatsApp(q(c.escrito)), c.whatsapp) << c.escrito;
        // `bonito` is null in exactly the rows where `telefono` is nullopt, so the expected number
        // can be dereferenced inside. A new row must keep the two in step.
        if (c.bonito) {
            EXPECT_EQ(numeroBonito(*c.telefono), q(c.bonito)) << c.escrito;
        }
    }
}

TEST(TiendaTest, CustomerCheck) {
    // The second number is a JSON integer, not text. The duplicate check has to find both kinds,
    // as the last row of the table shows.
    const Json guardados = js(R"([{"numero": "593991234567", "nombre": "Ana"},
                                 {"numero": 593981112222, "nombre": "Eva"}])");
    const QString kCorreo = q("Ese correo no se entiende: escríbelo como ana.torres@gmail.com.");
    const QString correo121 = QString(110, u'a') + q("@correo.com");
    // 110 letters plus the 11 of "@correo.com" make 121. The length is asserted so that the row
    // fails for being too long and not for some other reason.
    ASSERT_EQ(correo121.size(), 121);
    // `editado` is nullopt for a new customer and a number when editing; a null `campo` means the
    // form is accepted. When editing, the telephone is not examined and an absent name is no
    // error, which lets those rows hold a single field. Lengths are counted after trimming: 80
    // letters with a space at each end pass.
    const struct {
        const char* caso;
        Json formulario;
        std::optional<QString> editado;
        const char* campo;
        QString mensaje;
    } casos[] = {
        {"nuevo válido",
         js(R"({"nombre": "Luis", "telefono": "0987654321"})"),
         std::nullopt,
         nullptr,
         {}},
        {"nombre largo",
         {{"nombre", QString(81, u'x').toStdString()}},
         q("1"),
         "nombre",
         q("Como mucho 80 letras.")},
        {"80 letras y blancos",
         {{"nombre", " " + std::string(80, 'x') + " "}},
         q("1"),
         nullptr,
         {}},
        {"notas largas",
         {{"notas", std::string(1001, 'x')}},
         q("1"),
         "notas",
         q("Como mucho 1000 letras.")},
        {"correo sin dominio", js(R"({"correo": "ana@gmail"})"), q("1"), "correo", kCorreo},
        {"correo con dos arrobas", js(R"({"correo": "a@b@c.com"})"), q("1"), "correo", kCorreo},
        {"correo con blancos", js(R"({"correo": "ana torres@gmail.com"})"), q("1"), "correo",
         kCorreo},
        {"punto al final", js(R"({"correo": "ana@gmail."})"), q("1"), "correo", kCorreo},
        {"121 letras", {{"correo", correo121.toStdString()}}, q("1"), "correo", kCorreo},
        {"correo en blanco", js(R"({"correo": "  "})"), q("1"), nullptr, {}},
        {"correo que no es texto", js(R"({"correo": 5})"), q("1"), nullptr, {}},
        {"al editar no se mira el teléfono",
         js(R"({"telefono": "12"})"),
         q("593991234567"),
         nullptr,
         {}},
        {"sin teléfono", js(R"({"nombre": "Luis", "telefono": " "})"), std::nullopt, "telefono",
         q("¿Su teléfono?")},
        {"teléfono que no se entiende", js(R"({"nombre": "Luis", "telefono": "12345"})"),
         std::nullopt, "telefono",
         q("Ese número no se entiende. Escríbelo como 0991234567 o con el código del país.")},
        {"sin nombre", js(R"({"telefono": "0987654321", "nombre": 7})"), std::nullopt, "nombre",
         q("¿Cómo se llama?")},
        {"ya está", js(R"({"nombre": "Ana", "telefono": "+593 99 123 4567"})"), std::nullopt,
         "telefono", q("Ese número ya está en tus clientes.")},
        {"ya está con el número como entero", js(R"({"nombre": "Eva", "telefono": "0981112222"})"),
         std::nullopt, "telefono", q("Ese número ya está en tus clientes.")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The new telephone is compared in its reduced form, so "+593 99 123 4567" collides with
        // the stored 593991234567 although the texts differ.
        const auto rechazo = revisarCliente(c.formulario, guardados, c.editado);
        if (c.campo) {
            esperarCampo(rechazo, c.campo, c.mensaje);
        } else {
            EXPECT_FALSE(rechazo.has_value());
        }
    }
}

TEST(TiendaTest, LocalCustomer) {
    const Json guardado = js(R"({"numero": "593991234567", "nombre": "Ana", "compras": 4,
                                "gastado": 80.5, "identificacion": "1710034065",
                                "desde": "2023-01-10", "etiqueta": "vip"})");
    // Editing keeps what the form does not supply: purchases, label and first date stay, and a
    // blank name leaves "Ana" in place. The address is trimmed and put in lower case.
    // "ticketPromedio" comes out as 0; it is not worked out as 80.5 / 4.
    EXPECT_EQ(
        clienteLocal(q("593991234567"), js(R"({"nombre": " ", "correo": " Ana.Torres@GMAIL.com ",
                                 "notas": " Prefiere plata "})"),
                     guardado, q("2024-05-30")),
        js(R"({"compras": 4, "gastado": 80.5, "ticketPromedio": 0, "desde": "2023-01-10",
                     "numero": "593991234567", "nombre": "Ana", "identificacion": "1710034065",
                     "etiqueta": "vip", "telefono": "+593 99 123 4567",
                     "correo": "ana.torres@gmail.com", "notas": "Prefiere plata"})"));
    // A new customer starts with zero totals and today's date. The blank identification and the
    // absent notes become null, while an address that does not pass as one becomes an empty text.
    EXPECT_EQ(clienteLocal(q("59322345678"),
                           js(R"({"nombre": " Luis ", "identificacion": " ", "correo": "luis@x"})"),
                           std::nullopt, q("2024-05-30")),
              js(R"({"compras": 0, "gastado": 0, "ticketPromedio": 0, "desde": "2024-05-30",
                     "numero": "59322345678", "telefono": "+593 2 234 5678", "nombre": "Luis",
                     "identificacion": null, "correo": "", "notas": null})"));
}

TEST(TiendaTest, OfferState) {
    const QString hoy = q("2024-05-30");
    // Being switched off outranks the dates, and a start still to come outranks `extra`, as the
    // last row shows. Both ends are inclusive: an offer whose last or first day is today is in
    // force.
    const struct {
        bool activo;
        std::optional<QString> desde;
        std::optional<QString> hasta;
        std::optional<QString> extra;
        const char* estado;
    } casos[] = {
        {false, std::nullopt, std::nullopt, std::nullopt, "apagado"},
        {false, q("2024-01-01"), q("2024-01-02"), std::nullopt, "apagado"},
        {true, std::nullopt, q("2024-05-29"), std::nullopt, "vencido"},
        {true, std::nullopt, q("2024-05-30"), std::nullopt, "vigente"},
        {true, q("2024-05-30"), std::nullopt, std::nullopt, "vigente"},
        {true, q("2024-05-31"), q("2024-06-30"), std::nullopt, "programado"},
        {true, std::nullopt, std::nullopt, q("agotado"), "agotado"},
        {true, q("2024-05-31"), std::nullopt, q("agotado"), "programado"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(estadoDeOferta(c.activo, c.desde, c.hasta, c.extra, hoy), q(c.estado))
            << c.estado;
    }
}

// The data covers the cases the checks need: p3 is switched off, the others have no "activo" key
// and count as on, and p4 has a price whose double ends in half a cent. The entry that is plain
// text must not upset the loading.
CopiaDeLaTienda copiaDePrueba() {
    return CopiaDeLaTienda::deLasRespuestas(
        js(R"({"data": [{"id": "cat1", "nombre": "Aretes"}]})"),
        js(R"({"data": [{"id": "p1", "nombre": "Pulsera", "precio": 7.5},
                        {"id": "p2", "nombre": "Earcuff", "precio": 5},
                        {"id": "p3", "nombre": "Anillo", "precio": 4.25, "activo": false},
                        {"id": "p4", "nombre": "Dije", "precio": 0.5025},
                        "no es un producto"]})"),
        js(R"({"data": {"descuentos": [], "cupones": [{"id": "k1", "codigo": "MAMA20"}]}})"));
}

TEST(TiendaTest, OfferChecks) {
    const CopiaDeLaTienda copia = copiaDePrueba();
    // These three forms are valid as they stand, and nearly all rows change one thing in them. The
    // combo costs 10 against 7.50 + 5 = 12.50 bought separately.
    const Json descuento = js(R"({"nombre": "Día de la madre", "tipo": "porcentaje",
                                 "valor": 20, "hasta": "2024-06-30"})");
    const Json cupon = js(R"({"codigo": "papa10", "tipo": "porcentaje", "valor": 10})");
    const Json combo = js(R"({"nombre": "Earcuff + Pulsera", "tipo": "precio", "valor": 10,
                             "hasta": "2024-06-30",
                             "productos": [{"id": "p1", "cantidad": 1},
                                           {"id": "p2", "cantidad": 1}]})");
    enum Oferta { kDescuento, kCupon, kCombo };
    // A merge patch removes a key whose value is null, so {"valor": null} tests an absent field,
    // not a stored null. Arrays are replaced whole, never joined, so a row with "productos" must
    // list all the lines it wants. The base is taken by value and stays intact.
    const auto con = [](Json base, const char* cambios) {
        base.merge_patch(js(cambios));
        return base;
    };
    const struct {
        const char* caso;
        // Selects which of the three rules examines the form, since they differ in their limits: a
        // discount or combo stops at 99 %, while a coupon may reach 100 %. A coupon also needs no
        // end date.
        Oferta oferta;
        // Forms with several faults show the order of the checks. The one with only a 61-letter
        // name lacks everything else and must still report the name. Two lines without an id must
        // be refused as products no longer for sale, not as the same product twice.
        Json formulario;
        // Null means that the form must be accepted, and then `mensaje` is null too.
        const char* campo;
        // Coupon codes are compared after removing spaces and converting to capitals: " mama 20"
        // becomes MAMA20 and collides with k1, and " p 1 " shrinks to two characters, too few. The
        // hard space has to go as well, leaving MAMA20X, which is valid and free.
        const char* mensaje;
    } casos[] = {
        {"descuento válido", kDescuento, descuento, nullptr, nullptr},
        {"descuento del 99 %", kDescuento, con(descuento, R"({"valor": 99})"), nullptr, nullptr},
        {"descuento del 100 %", kDescuento, con(descuento, R"({"valor": 100})"), "valor",
         "Hasta 99 %."},
        {"sin nombre", kDescuento, con(descuento, R"({"nombre": "  "})"), "nombre",
         "Ponle un nombre (por ejemplo, «Día de la madre»)."},
        {"nombre largo",
         kDescuento,
         {{"nombre", std::string(61, 'n')}},
         "nombre",
         "Como mucho 60 letras."},
        {"valor en texto", kDescuento, con(descuento, R"({"valor": "20"})"), "valor", "Más de 0."},
        {"valor 0", kDescuento, con(descuento, R"({"valor": 0})"), "valor", "Más de 0."},
        {"medio centavo", kDescuento, con(descuento, R"({"tipo": "monto", "valor": 10.005})"),
         "valor", "Hasta los centavos."},
        {"descuento sin fin", kDescuento, con(descuento, R"({"hasta": ""})"), "hasta",
         "¿Hasta cuándo? Un descuento sin fin se olvida puesto."},
        {"fechas al revés", kDescuento, con(descuento, R"({"desde": "2024-07-01"})"), "desde",
         "Empieza después de terminar: revisa las fechas."},
        {"categoría sin elegir", kDescuento, con(descuento, R"({"alcance": "categoria"})"),
         "categoriaId", "Elige la categoría."},
        {"categoría borrada", kDescuento,
         con(descuento, R"({"alcance": "categoria", "categoriaId": "cat9"})"), "categoriaId",
         "Esa categoría ya no existe."},
        {"productos sin elegir", kDescuento,
         con(descuento, R"({"alcance": "productos", "productoIds": []})"), "productoIds",
         "Elige al menos un producto."},
        {"producto borrado", kDescuento,
         con(descuento, R"({"alcance": "productos", "productoIds": ["p1", "p9"]})"), "productoIds",
         "Uno de los productos ya no existe. Vuelve a elegirlos."},
        {"id que no es texto", kDescuento,
         con(descuento, R"({"alcance": "productos", "productoIds": [1]})"), "productoIds",
         "Uno de los productos ya no existe. Vuelve a elegirlos."},

        {"cupón válido", kCupon, cupon, nullptr, nullptr},
        {"cupón del 100 %", kCupon, con(cupon, R"({"valor": 100})"), nullptr, nullptr},
        {"cupón del 100,5 %", kCupon, con(cupon, R"({"valor": 100.5})"), "valor", "Hasta 100 %."},
        {"código corto", kCupon, con(cupon, R"({"codigo": " p 1 "})"), "codigo",
         "De 3 a 20 letras o números, sin espacios (MAMA20)."},
        {"código con signos", kCupon, con(cupon, R"({"codigo": "MAMÁ20"})"), "codigo",
         "De 3 a 20 letras o números, sin espacios (MAMA20)."},
        {"porcentaje sin valor", kCupon, con(cupon, R"({"valor": null})"), "valor",
         "¿Cuánto por ciento?"},
        {"monto sin valor", kCupon, con(cupon, R"({"tipo": "monto", "valor": null})"), "valor",
         "¿Cuánto?"},
        {"envío gratis sin valor", kCupon, con(cupon, R"({"tipo": "envio_gratis", "valor": null})"),
         nullptr, nullptr},
        {"mínimo 0", kCupon, con(cupon, R"({"minimo": 0})"), "minimo", "Más de 0."},
        {"límite 2,5", kCupon, con(cupon, R"({"limiteUsos": 2.5})"), "limiteUsos", "Al menos 1."},
        {"código repetido", kCupon, con(cupon, R"({"codigo": " mama 20"})"), "codigo",
         "Ya tienes un cupón MAMA20."},
        {"código pegado con un espacio duro", kCupon,
         con(cupon, "{\"codigo\": \"mama 20\u00a0x\"}"), nullptr, nullptr},

        {"combo válido", kCombo, combo, nullptr, nullptr},
        {"dos del mismo", kCombo, con(combo, R"({"productos": [{"id": "p1", "cantidad": 2}]})"),
         nullptr, nullptr},
        {"una sola unidad", kCombo, con(combo, R"({"productos": [{"id": "p1", "cantidad": 1}]})"),
         "productos", "Un combo lleva al menos dos unidades: dos productos, o 2 del mismo."},
        {"al precio de la suma", kCombo, con(combo, R"({"valor": 12.5})"), "valor",
         "El combo tiene que costar menos que los productos por separado ($12,50)."},
        {"descuento igual a la suma", kCombo, con(combo, R"({"tipo": "monto", "valor": 12.5})"),
         "valor", "El descuento tiene que ser menos que el precio de los productos ($12,50)."},
        // 2 × 0.5025 is exactly 1.005, a half (binary puts the product below it): $1,01, so
        // $1 costs less and $1,01 does not.
        {"suma redondeada como el servidor", kCombo,
         con(combo, R"({"valor": 1.01, "productos": [{"id": "p4", "cantidad": 2}]})"), "valor",
         "El combo tiene que costar menos que los productos por separado ($1,01)."},
        {"un centavo menos que la suma redondeada", kCombo,
         con(combo, R"({"valor": 1, "productos": [{"id": "p4", "cantidad": 2}]})"), nullptr,
         nullptr},
        {"combo del 100 %", kCombo, con(combo, R"({"tipo": "porcentaje", "valor": 100})"), "valor",
         "Hasta 99 %."},
        {"sin productos", kCombo, con(combo, R"({"productos": []})"), "productos",
         "Elige los productos del combo."},
        {"siete productos", kCombo,
         con(combo, R"({"productos": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"},
                                      {"id": "e"}, {"id": "f"}, {"id": "g"}]})"),
         "productos", "Como mucho 6 productos distintos."},
        {"combo sin fin", kCombo, con(combo, R"({"hasta": null})"), "hasta",
         "¿Hasta cuándo? Un combo sin fin se olvida puesto."},
        {"producto dos veces", kCombo,
         con(combo, R"({"productos": [{"id": "p1", "cantidad": 1}, {"id": "p1", "cantidad": 1}]})"),
         "productos", "Un producto está dos veces: súbele la cantidad."},
        {"dos líneas sin id no son el mismo producto", kCombo,
         con(combo, R"({"productos": [{"cantidad": 1}, {"cantidad": 1}]})"), "productos",
         "Uno de los productos ya no está a la venta. Vuelve a elegirlos."},
        {"cantidad 0", kCombo, con(combo, R"({"productos": [{"id": "p1", "cantidad": 0}]})"),
         "productos", "Al menos 1."},
        {"cantidad 21", kCombo, con(combo, R"({"productos": [{"id": "p1", "cantidad": 21}]})"),
         "productos", "Como mucho 20 de cada uno."},
        {"producto apagado", kCombo,
         con(combo, R"({"productos": [{"id": "p1", "cantidad": 1}, {"id": "p3", "cantidad": 1}]})"),
         "productos", "Uno de los productos ya no está a la venta. Vuelve a elegirlos."},
        {"producto quitado", kCombo,
         con(combo, R"({"productos": [{"id": "p1", "cantidad": 1}, {"id": "p9", "cantidad": 1}]})"),
         "productos", "Uno de los productos ya no está a la venta. Vuelve a elegirlos."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The nullopt given to revisarCupon means a new coupon, so a code already in the copy
        // counts as a duplicate.
        const std::optional<ApiException> rechazo =
            c.oferta == kDescuento ? revisarDescuento(c.formulario, copia)
            : c.oferta == kCupon   ? revisarCupon(c.formulario, copia, std::nullopt)
                                   : revisarCombo(c.formulario, copia);
        if (c.campo) {
            esperarCampo(rechazo, c.campo, q(c.mensaje));
        } else {
            // The text after << is evaluated only when the expectation fails, that is, when there
            // is a refusal to read. Moved out of this statement, the dereference would also run on
            // an empty optional.
            EXPECT_FALSE(rechazo.has_value()) << rechazo->firstError()->toStdString();
        }
    }

    // Editing the coupon that owns the code is no duplicate, whatever the id's JSON type.
    const Json mismoCodigo = con(cupon, R"({"codigo": "mama20"})");
    // The code matches k1 once in capitals, and k1 is the coupon being edited, so it must not
    // collide with itself.
    EXPECT_FALSE(revisarCupon(mismoCodigo, copia, q("k1")).has_value());
    CopiaDeLaTienda conIdNumerico = copia;
    // The id is the number 7 here, while the caller passes the text "7"; both must be recognised
    // as the same coupon.
    conIdNumerico.cupones = js(R"([{"id": 7, "codigo": "MAMA20"}])");
    EXPECT_FALSE(revisarCupon(mismoCodigo, conIdNumerico, q("7")).has_value());
    // The counterpart to the line above: with another id the same code is refused, which proves
    // that the coupon with the numeric id is really compared and not skipped.
    EXPECT_TRUE(revisarCupon(mismoCodigo, conIdNumerico, q("8")).has_value());
}

TEST(TiendaTest, LocalOffers) {
    const CopiaDeLaTienda copia = copiaDePrueba();
    const QString hoy = q("2024-05-30");
    // The repeated p1 and the number 3 are dropped, and the products come out in order of name.
    // The unknown p9 has an empty name and so goes first, before Earcuff and Pulsera. An empty
    // start date becomes null, and the end on 29 May makes the offer expired on the 30th.
    EXPECT_EQ(
        descuentoLocal(q("d1"), js(R"({"nombre": " Verano ", "tipo": "porcentaje", "valor": 15,
                                   "alcance": "productos",
                                   "productoIds": ["p1", "p9", "p2", "p1", 3],
                                   "desde": "", "hasta": "2024-05-29"})"),
                       copia, hoy),
        js(R"({"id": "d1", "nombre": "Verano", "tipo": "porcentaje", "valor": 15.0,
                     "alcance": "productos", "categoria": null,
                     "productos": [{"id": "p9", "nombre": ""}, {"id": "p2", "nombre": "Earcuff"},
                                   {"id": "p1", "nombre": "Pulsera"}],
                     "desde": null, "hasta": "2024-05-29", "activo": true,
                     "estado": "vencido"})"));

    // Free shipping has no amount, so the 5 sent in "valor" becomes null. "unoPorCliente" is text
    // rather than a boolean and counts as false. The uses come from the stored coupon, and 5 of 5
    // make it exhausted.
    const Json cupon = cuponLocal(
        q("k1"), js(R"({"codigo": " mama 20 ", "tipo": "envio_gratis", "valor": 5, "limiteUsos": 5,
              "unoPorCliente": "sí", "alcance": "categoria", "categoriaId": "cat1"})"),
        copia, js(R"({"usos": 5})"), hoy);
    EXPECT_EQ(cupon, js(R"({"id": "k1", "codigo": "MAMA20", "tipo": "envio_gratis",
                           "valor": null, "minimo": null, "limiteUsos": 5,
                           "unoPorCliente": false, "usos": 5, "alcance": "categoria",
                           "categoriaId": "cat1", "categoria": "Aretes", "productos": [],
                           "desde": null, "hasta": null, "activo": true,
                           "estado": "agotado"})"));
    // The limit must be written as an integer: 5.0 is read as a floating-point number and is
    // discarded, although its value is whole.
    EXPECT_EQ(cuponLocal(q("k2"), js(R"({"codigo": "X", "limiteUsos": 5.0, "activo": false})"),
                         copia, std::nullopt, hoy)["limiteUsos"],
              nullptr);
    // A stored count far beyond any integer is clamped, not converted past its range.
    const Json sinFin = cuponLocal(q("k3"), js(R"({"codigo": "X", "limiteUsos": 5})"), copia,
                                   js(R"({"usos": 1e300})"), hoy);
    // The ceiling lies below 2^53 (about 9.007 × 10^15), so a double can still represent it
    // exactly. It also exceeds the limit of 5, which gives the state checked next.
    EXPECT_EQ(sinFin["usos"], 9'000'000'000'000'000);
    EXPECT_EQ(sinFin["estado"], "agotado");

    // The normal price is 2 × 7.50 + 1 × 5 = 20: the line without a quantity counts as one, and
    // the unknown p9 has no price and adds nothing. The entry that is not a line is dropped.
    // Although p9 cannot be sold, the start date in June decides the state.
    EXPECT_EQ(comboLocal(q("m1"), js(R"({"nombre": "Trío", "tipo": "precio", "valor": 12,
                               "desde": "2024-06-01", "activo": true,
                               "productos": [{"id": "p1", "cantidad": 2}, {"id": "p2"},
                                             {"id": "p9", "cantidad": 3}, "no es línea"]})"),
                         copia, hoy),
              js(R"({"id": "m1", "nombre": "Trío", "tipo": "precio", "valor": 12.0,
                     "productos": [
                         {"id": "p1", "cantidad": 2, "nombre": "Pulsera", "precio": 7.5,
                          "aLaVenta": true},
                         {"id": "p2", "cantidad": 1, "nombre": "Earcuff", "precio": 5.0,
                          "aLaVenta": true},
                         {"id": "p9", "cantidad": 3, "nombre": "Producto quitado",
                          "precio": null, "aLaVenta": false}],
                     "normal": 20.0, "desde": "2024-06-01", "hasta": null, "activo": true,
                     "estado": "programado"})"));
    // With no dates to decide the state, the switched-off p3 makes the combo incomplete. The
    // absent "activo" counts as on; otherwise the state would be "apagado".
    EXPECT_EQ(comboLocal(q("m2"), js(R"({"productos": [{"id": "p3"}]})"), copia, hoy)["estado"],
              "incompleto");
}

}  // namespace
