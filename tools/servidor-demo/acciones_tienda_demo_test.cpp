/*
 * Signs in to the demo server as a shop user and drives its admin endpoints over HTTP, mostly by
 * writing something and then reading it back through another request. The fixture loads the sample
 * data and signs in before each test, and its helpers add the route prefix and the token. Raw file
 * uploads pass the token themselves, while stored files are fetched with no token in the call. The
 * expected ids, stocks, counts and positions come from the sample data, so a change there has to
 * be matched here. Within a test the steps build on each other: later numbers assume the earlier
 * writes took effect.
 */
#include "servidor_demo_prueba.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {

// The shop's stock and variant writes, each followed by the read that shows it.
class TiendaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("tienda@marvessa.ec");
    }

    // The route is relative to /api/admin/ and may carry its own query string. Leaving out the
    // body passes null, which is how the reads, the deletes and the duplicate call use it.
    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/" + ruta, cuerpo, token_);
    }
    // Asks for the whole list again on each call, so the result reflects the writes made so far.
    // An id that is not in the list gives a null Json. The status check is an EXPECT because
    // ASSERT macros cannot be used in a function that returns a value.
    Json producto(const std::string& id) {
        // The reply needs a name: looping straight over con(...).cuerpo["data"] would let the
        // temporary reply die before the loop reads it, under the range-for rules before C++23.
        const Recibida lista = con("GET", "productos");
        EXPECT_EQ(lista.status, 200);
        for (const Json& p : lista.cuerpo["data"]) {
            if (p.value("id", "") == id) {
                return p;
            }
        }
        return nullptr;
    }

    // Filled anew for each test by SetUp. con sends it by itself; the subirBytes and enviar calls
    // that bypass con must pass it.
    QByteArray token_;
};

TEST_F(TiendaDemoTest, TheWebPageSaveShowsOnTheNextReadAndAMapLinkGivesItsPoint) {
    // Sends only three settings. The shop's name is not among them, and the read below expects it
    // unchanged, so a save must leave alone what it was not given.
    const Recibida guardado =
        con("PUT", "tienda/ajustes",
            {{"subdominio", "luna-cuenca"}, {"whatsapp", "0987654321"}, {"punto", nullptr}});
    ASSERT_EQ(guardado.status, 200);
    EXPECT_EQ(guardado.cuerpo["data"]["direccion"], "https://luna-cuenca.tienda.marvessa.ec");
    const Json leido = con("GET", "tienda/ajustes").cuerpo["data"];
    EXPECT_EQ(leido["subdominio"], "luna-cuenca");
    EXPECT_EQ(leido["whatsappBonito"], "0987654321");
    EXPECT_EQ(leido["punto"], nullptr);
    EXPECT_EQ(leido["nombre"], "Bisutería Luna");
    // The pair after q= is read as latitude, then longitude. Comparing doubles exactly works
    // because the reply's text and the literals parse to the same values.
    const Json punto = con("POST", "tienda/punto-desde-enlace",
                           {{"enlace", "https://maps.google.com/?q=-2.9,-79.01"}})
                           .cuerpo["data"];
    EXPECT_EQ(punto["latitud"], -2.9);
    EXPECT_EQ(punto["longitud"], -79.01);
}

TEST_F(TiendaDemoTest, TheLogoAndTheCoverGoUpAsFilesAndGoAway) {
    // The settings before any upload, kept so that the loop can tell a new file address from the
    // sample one.
    const Json antes = con("GET", "tienda/ajustes").cuerpo["data"];
    ASSERT_TRUE(antes["logo"].is_string());
    // pedir gives status, content type and bytes in that order, so get<1> is the content type. The
    // sample pictures must exist as files, not just as addresses in the settings.
    EXPECT_EQ(std::get<1>(pedir("GET", QString::fromStdString(antes["logo"].get<std::string>()))),
              "image/png");
    EXPECT_EQ(
        std::get<1>(pedir("GET", QString::fromStdString(antes["portada"].get<std::string>()))),
        "image/png");

    QByteArray png;
    QBuffer salida(&png);
    // The buffer has to be open for writing before save can encode into it. What the picture shows
    // does not matter, since the check below compares the served bytes with these encoded ones.
    salida.open(QIODevice::WriteOnly);
    QImage(256, 256, QImage::Format_RGB32).save(&salida, "PNG");
    for (const char* campo : {"logo", "portada"}) {
        // Adds the field's name to a failure message, as both fields run through the same checks.
        SCOPED_TRACE(campo);
        const QString ruta = QStringLiteral("/api/admin/tienda/") + QLatin1String(campo);
        const Recibida subida = subirBytes(ruta, png, "image/png", token_);
        ASSERT_EQ(subida.status, 200);
        const Json leido = con("GET", "tienda/ajustes").cuerpo["data"];
        // The upload's reply and the next read must give the same address, and it must differ from
        // the sample's.
        EXPECT_EQ(leido[campo], subida.cuerpo["data"][campo]);
        EXPECT_NE(leido[campo], antes[campo]);
        EXPECT_EQ(leido["nombre"], "Bisutería Luna");
        const auto [estado, tipo, bytes] =
            pedir("GET", QString::fromStdString(leido[campo].get<std::string>()));
        EXPECT_EQ(estado, 200);
        // Byte for byte, so the server may not re-encode or resize what was uploaded.
        EXPECT_EQ(bytes, png);
        EXPECT_EQ(enviar("DELETE", ruta, nullptr, token_).status, 200);
        // Deleting leaves null; it does not bring the sample picture back.
        EXPECT_EQ(con("GET", "tienda/ajustes").cuerpo["data"][campo], nullptr);
    }
    // Both the bytes and the declared type say GIF here, so this shows the refusal but not which
    // of the two caused it.
    EXPECT_EQ(subirBytes("/api/admin/tienda/logo", "GIF89a", "image/gif", token_).status, 400);
}

TEST_F(TiendaDemoTest, AMovementChangesTheStockAndComesFirstInTheHistory) {
    EXPECT_EQ(producto("bl-p-8")["stock"], 34);
    // Five units go into one variant and the product's total follows: 34 + 5 = 39. The variant
    // itself ends at 5, so it started from 0.
    const Recibida movido = con("POST", "productos/bl-p-8/movimientos",
                                {{"tipo", "entrada"},
                                 {"varianteId", "bl-p-8-v4"},
                                 {"cantidad", 5},
                                 {"costoUnitario", 4.5}});
    ASSERT_EQ(movido.status, 200);
    EXPECT_EQ(movido.cuerpo["data"]["stock"], 39);
    const Json leido = producto("bl-p-8");
    EXPECT_EQ(leido["stock"], 39);
    EXPECT_EQ(leido["variantes"][3]["stock"], 5);
    const Json historial = con("GET", "productos/bl-p-8/movimientos").cuerpo["data"];
    // Four movements from the sample data plus the one just made, newest first.
    ASSERT_EQ(historial.size(), 5u);
    EXPECT_EQ(historial[0]["tipo"], "entrada");
    EXPECT_EQ(historial[0]["cantidad"], 5);
    EXPECT_EQ(historial[0]["variante"], "Dorado / 16 cm");
    // The stock after a movement is that of the variant it touched, 5, and not the product's 39.
    EXPECT_EQ(historial[0]["stockDespues"], 5);

    // A product without axes, counted; more out than there is is refused.
    const Recibida contado =
        con("POST", "productos/bl-p-1/movimientos", {{"tipo", "ajuste"}, {"contado", 0}});
    EXPECT_EQ(contado.cuerpo["data"]["stock"], 0);
    EXPECT_EQ(con("GET", "productos/bl-p-1/movimientos").cuerpo["data"][0]["cantidad"], -12);
    // Relies on the count above having left the product at 0, so taking out even one unit is a
    // conflict.
    EXPECT_EQ(
        con("POST", "productos/bl-p-1/movimientos", {{"tipo", "salida"}, {"cantidad", 1}}).status,
        409);
}

TEST_F(TiendaDemoTest, SavingTheAxesKeepsTheStockOfTheCombinationsThatStay) {
    // The nested braces matter: the outer pair makes the list and the next pair each object in it.
    // With one pair fewer, the single axis would be sent as an object instead of a list of one.
    const Json cuerpo = {
        {"ejes", {{{"nombre", "Talla"}, {"valores", {"6", "10"}}}}},
        {"variantes",
         {{{"valores", {"6"}}, {"precio", 24}, {"codigo", nullptr}, {"stockMinimo", nullptr}},
          {{"valores", {"10"}},
           {"precio", nullptr},
           {"codigo", "AN-007-10"},
           {"stockMinimo", 2}}}}};
    const Recibida guardado = con("PUT", "productos/bl-p-7/variantes", cuerpo);
    ASSERT_EQ(guardado.status, 200);
    const Json leido = producto("bl-p-7");
    EXPECT_EQ(leido["ejes"][0]["valores"], Json({"6", "10"}));
    // Size 6 was there before, so it keeps its id and its 8 units while its price changes to 24.
    // Size 10 is new and starts with no stock, even though its code and minimum are saved.
    EXPECT_EQ(leido["variantes"][0]["id"], "bl-p-7-v1");
    EXPECT_EQ(leido["variantes"][0]["stock"], 8);
    EXPECT_EQ(leido["variantes"][0]["precio"], 24);
    EXPECT_EQ(leido["variantes"][1]["codigo"], "AN-007-10");
    EXPECT_EQ(leido["variantes"][1]["stock"], 0);
    // 7 and 8 stop counting: only size 6's 8.
    EXPECT_EQ(leido["stock"], 8);

    // Two empty lists take the variants off the product. Json::array() is spelled out because
    // empty braces would not make an empty array.
    const Recibida quitadas = con("PUT", "productos/bl-p-7/variantes",
                                  {{"ejes", Json::array()}, {"variantes", Json::array()}});
    ASSERT_EQ(quitadas.status, 200);
    EXPECT_TRUE(producto("bl-p-7")["variantes"].empty());
}

TEST_F(TiendaDemoTest, AVariantAddedChangedNamedAndRemovedShowsInTheProduct) {
    // bl-p-1 holds 12 of its own: the first variant asks where they go.
    const Json dorado = {{"nombre", "Dorado"}, {"precio", nullptr},
                         {"costo", nullptr},   {"precioMayorista", nullptr},
                         {"codigo", nullptr},  {"stockMinimo", nullptr}};
    // The refusal carries the amount as text under the field the client must fill in, so the same
    // body can be sent again with an answer added.
    const Recibida pregunta = con("POST", "productos/bl-p-1/variantes", dorado);
    EXPECT_EQ(pregunta.status, 409);
    EXPECT_EQ(pregunta.cuerpo["errors"]["stockDelProducto"], "12");
    Json conDestino = dorado;
    // With "mover" the product's 12 units pass to the new variant, so the total stays 12 instead
    // of dropping to 0 or doubling.
    conDestino["stockDelProducto"] = "mover";
    const Recibida creada = con("POST", "productos/bl-p-1/variantes", conDestino);
    ASSERT_EQ(creada.status, 200);
    Json leido = producto("bl-p-1");
    ASSERT_EQ(leido["variantes"].size(), 1u);
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Dorado"}));
    EXPECT_EQ(leido["stock"], 12);
    // The server chose this id, so the routes below have to be built from the read.
    const std::string id = leido["variantes"][0]["id"].get<std::string>();

    // A single-axis variant takes its name from its axis value, so renaming it changes valores
    // from Dorado to Oro. The fields left out of this body are not needed for the save.
    ASSERT_EQ(con("PUT", QString::fromStdString("productos/bl-p-1/variantes/" + id),
                  {{"nombre", "Oro"}, {"precio", 9.5}})
                  .status,
              200);
    // Renames the axis itself and leaves the variant's value alone.
    ASSERT_EQ(con("PUT", "productos/bl-p-1/opcion", {{"nombre", "Tono"}}).status, 200);
    leido = producto("bl-p-1");
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Oro"}));
    EXPECT_EQ(leido["variantes"][0]["precio"], 9.5);
    EXPECT_EQ(leido["ejes"][0]["nombre"], "Tono");

    // Deleting a variant only switches it off: it is still listed, with activo false, and its 12
    // units no longer count towards the product.
    ASSERT_EQ(con("DELETE", QString::fromStdString("productos/bl-p-1/variantes/" + id)).status,
              200);
    leido = producto("bl-p-1");
    EXPECT_FALSE(leido["variantes"][0]["activo"].get<bool>());
    EXPECT_EQ(leido["stock"], 0);
}

TEST_F(TiendaDemoTest, OffersSavedAndRemovedShowInTheNextRead) {
    // Counts taken before any write, so the checks below measure the change and not a fixed number
    // of sample offers.
    const Json alEmpezar = con("GET", "tienda/descuentos").cuerpo["data"];
    const std::size_t antes = alEmpezar["descuentos"].size();
    const std::size_t combosAntes = alEmpezar["combos"].size();
    // The name's outer spaces are trimmed, and the _id sent by the client is kept as the offer's
    // id. The new offer goes to the front of the list.
    const Recibida nuevo = con("POST", "tienda/descuentos",
                               {{"nombre", " Verano "},
                                {"tipo", "porcentaje"},
                                {"valor", 15},
                                {"alcance", "productos"},
                                {"categoriaId", nullptr},
                                {"productoIds", {"bl-p-1", "bl-p-3"}},
                                {"desde", nullptr},
                                {"hasta", "2099-03-05"},
                                {"activo", true},
                                {"_id", "d-del-aparato"}});
    ASSERT_EQ(nuevo.status, 200);
    Json ofertas = con("GET", "tienda/descuentos").cuerpo["data"];
    ASSERT_EQ(ofertas["descuentos"].size(), antes + 1);
    EXPECT_EQ(ofertas["descuentos"][0]["id"], "d-del-aparato");
    EXPECT_EQ(ofertas["descuentos"][0]["nombre"], "Verano");
    EXPECT_EQ(ofertas["descuentos"][0]["hasta"], "2099-03-05");
    // Only ids were sent; the read adds each product's name and keeps the order, so index 1 is
    // bl-p-3.
    EXPECT_EQ(ofertas["descuentos"][0]["productos"][1]["nombre"], "Pulsera tejida con dije");
    EXPECT_EQ(con("POST", "tienda/descuentos", {{"nombre", "Sin fin"}, {"valor", 5}}).status, 422);

    // The code is normalised by dropping spaces, inner ones too, and raising the case: " luna 15 "
    // becomes "LUNA15". The coupon keeps its 7 uses through the save, so a limit of 7 makes it
    // used up even though activo is true.
    const Recibida cupon = con("PUT", "tienda/cupones/bl-cu-1",
                               {{"codigo", " luna 15 "},
                                {"tipo", "porcentaje"},
                                {"valor", 15},
                                {"alcance", "todo"},
                                {"limiteUsos", 7},
                                {"activo", true}});
    ASSERT_EQ(cupon.status, 200);
    EXPECT_EQ(cupon.cuerpo["data"]["codigo"], "LUNA15");
    EXPECT_EQ(cupon.cuerpo["data"]["usos"], 7);
    EXPECT_EQ(cupon.cuerpo["data"]["estado"], "agotado");
    EXPECT_EQ(con("POST", "tienda/cupones", {{"codigo", "luna15"}, {"valor", 5}}).status, 422)
        << "a code another coupon has";
    // A coupon with uses on it stays: the delete answers 409.
    EXPECT_EQ(con("DELETE", "tienda/cupones/bl-cu-1").status, 409);

    // The server works out normal itself: two units come to 36, or 18 each, next to the combo
    // price of 30 that was sent.
    const Recibida combo = con("POST", "tienda/combos",
                               {{"nombre", "Dos aretes"},
                                {"tipo", "precio"},
                                {"valor", 30},
                                {"productos", {{{"id", "bl-p-1"}, {"cantidad", 2}}}},
                                {"hasta", "2099-01-01"}});
    ASSERT_EQ(combo.status, 200);
    EXPECT_EQ(combo.cuerpo["data"]["normal"], 36.0);
    const std::string comboId = combo.cuerpo["data"]["id"].get<std::string>();
    ASSERT_EQ(con("DELETE", QString::fromStdString("tienda/combos/" + comboId)).status, 200);
    ASSERT_EQ(con("DELETE", "tienda/descuentos/bl-d-1").status, 200);
    ofertas = con("GET", "tienda/descuentos").cuerpo["data"];
    EXPECT_EQ(ofertas["combos"].size(), combosAntes);
    // One discount was added and a different one removed, so the count is back at its start: antes
    // + 1 - 1. The combo was created and deleted, which leaves that count unchanged too.
    EXPECT_EQ(ofertas["descuentos"].size(), antes);
    // The same delete a second time finds nothing, which shows the first one really removed it.
    EXPECT_EQ(con("DELETE", "tienda/descuentos/bl-d-1").status, 404);
}

TEST_F(TiendaDemoTest, TheCustomerBookTakesNewCustomersEditsAndPartners) {
    EXPECT_EQ(con("GET", "tienda/clientes").cuerpo["data"].size(), 5u);
    // The query is percent-encoded UTF-8 for "sofía". The next search uses part of a phone number
    // in its local form with the leading 0, while the numbers in the routes below start with 593.
    EXPECT_EQ(con("GET", "tienda/clientes?buscar=sof%C3%ADa").cuerpo["data"].size(), 1u);
    EXPECT_EQ(con("GET", "tienda/clientes?buscar=0994561").cuerpo["data"].size(), 1u);

    const Recibida nuevo = con("POST", "tienda/clientes",
                               {{"nombre", " Luis Peña "},
                                {"identificacion", nullptr},
                                {"correo", nullptr},
                                {"notas", nullptr},
                                {"telefono", "099 111 2233"}});
    ASSERT_EQ(nuevo.status, 200);
    // The spaces go and the leading 0 becomes the country code 593: "099 111 2233" turns into
    // 593991112233. That form is also the customer's key in the routes.
    EXPECT_EQ(nuevo.cuerpo["data"]["numero"], "593991112233");
    Json libro = con("GET", "tienda/clientes").cuerpo["data"];
    ASSERT_EQ(libro.size(), 6u);
    EXPECT_EQ(libro[0]["nombre"], "Luis Peña");
    // The same phone written without spaces. Duplicates are found on the normalised number, so the
    // spelling makes no difference.
    EXPECT_EQ(con("POST", "tienda/clientes", {{"nombre", "Otro"}, {"telefono", "0991112233"}})
                  .cuerpo["errors"]["telefono"],
              "Ese número ya está en tus clientes.");
    EXPECT_EQ(con("POST", "tienda/clientes", {{"nombre", "Otro"}, {"telefono", "12"}}).status, 422);

    // Only the notes are sent, and the read below must still have the name.
    ASSERT_EQ(con("PUT", "tienda/clientes/593991112233", {{"notas", "Paga con tarjeta"}}).status,
              200);
    Json ficha = con("GET", "tienda/clientes/593991112233").cuerpo["data"];
    EXPECT_EQ(ficha["notas"], "Paga con tarjeta");
    EXPECT_EQ(ficha["nombre"], "Luis Peña");
    EXPECT_TRUE(ficha["historial"].empty());

    ficha = con("GET", "tienda/clientes/593994561122").cuerpo["data"];
    EXPECT_EQ(ficha["nombre"], "María José Crespo");
    EXPECT_EQ(ficha["historial"].size(), 2u);
    EXPECT_EQ(ficha["conversacionId"], "bl-302");
    // The demo shop has its partner programme on.
    EXPECT_EQ(ficha["sociosActivos"], true);

    ASSERT_EQ(con("POST", "tienda/clientes/593994561122/socia", {{"activa", true}}).status, 200);
    ficha = con("GET", "tienda/clientes/593994561122").cuerpo["data"];
    EXPECT_EQ(ficha["socia"], true);
    const std::string enlace = ficha["sociaEnlace"].get<std::string>();
    // rfind with position 0 can only match at the very start, so this is a starts-with check. The
    // code after the prefix is left open.
    EXPECT_EQ(enlace.rfind("https://bisuteria-luna.tienda.marvessa.ec/?socia=", 0), 0u);
    // Asking for a new code while the customer is already a partner replaces the link, so the old
    // one must not come back.
    con("POST", "tienda/clientes/593994561122/socia", {{"activa", true}, {"nuevoCodigo", true}});
    EXPECT_NE(con("GET", "tienda/clientes/593994561122").cuerpo["data"]["sociaEnlace"], enlace);
    // Leaving the programme clears the link as well as the flag.
    con("POST", "tienda/clientes/593994561122/socia", {{"activa", false}});
    ficha = con("GET", "tienda/clientes/593994561122").cuerpo["data"];
    EXPECT_EQ(ficha["socia"], false);
    EXPECT_TRUE(ficha["sociaEnlace"].is_null());
    EXPECT_EQ(con("GET", "tienda/clientes/593000000000").status, 404);
}

}  // namespace

namespace {

TEST_F(TiendaDemoTest, TheAssistantMaterialUploadedShowsOnTheCardAndIsServed) {
    // Reads the catalogues again on each call and returns a copy, or null when the id is not
    // there. Both returns have to be of type Json for the lambda's return type to be deduced.
    const auto catalogo = [&](const std::string& id) {
        const Recibida lista = con("GET", "tienda/catalogos");
        for (const Json& c : lista.cuerpo["data"]) {
            if (c.value("id", "") == id) {
                return c;
            }
        }
        return Json();
    };
    EXPECT_EQ(catalogo("bl-cat-navidad")["paraElBot"]["tipo"], "pdf");
    const auto [vista, tipo, muestra] =
        pedir("GET", QStringLiteral("/archivos/tienda/catalogo-navidad-para-el-bot.pdf"));
    EXPECT_EQ(vista, 200);
    EXPECT_TRUE(muestra.startsWith("%PDF-"));

    // Two PNG files joined end to end in one body. The server has to find where the second begins,
    // and the different colours make the two files distinguishable.
    QByteArray dos;
    for (const char* color : {"#C9A24A", "#0E3B2E"}) {
        QImage imagen(8, 8, QImage::Format_RGB32);
        imagen.fill(QColor(color));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        imagen.save(&b, "png");
        dos += png;
    }
    // The choices travel in the query because the body is only image bytes. The si and no given
    // for combos and alta come back as true and false under como.
    const QString ruta =
        "/api/admin/tienda/catalogos/bl-cat-cotizar/bot/imagenes?huella=7be2d310"
        "&alta=no&que=unProducto&combos=si";
    const Recibida subidas = subirBytes(ruta, dos, "application/octet-stream", token_);
    ASSERT_EQ(subidas.status, 200);
    const Json material = catalogo("bl-cat-cotizar")["paraElBot"];
    EXPECT_EQ(material["tipo"], "imagenes");
    EXPECT_EQ(material["cuantas"], 2);
    EXPECT_EQ(material["estado"], "alDia");
    // Compares the whole object, so an extra key would fail too; the order of the keys does not
    // count.
    EXPECT_EQ(material["como"], Json::parse(R"({"alta":false,"combos":true,"que":"unProducto"})"));
    ASSERT_EQ(material["archivos"].size(), 2u);
    const auto [leida, tipoDeLaSegunda, segunda] =
        pedir("GET", QString::fromStdString(material["archivos"][1].get<std::string>()));
    EXPECT_EQ(leida, 200);
    // The search starts at 1 to pass over the first file's signature at 0, so it finds the second
    // one. The served file must be exactly the rest of the bytes from there.
    EXPECT_EQ(segunda, dos.mid(dos.indexOf("\x89PNG", 1)));

    EXPECT_EQ(subirBytes(ruta, "no es png", "application/octet-stream", token_).status, 400);
    // Replaces the PDF this catalogue already had in the sample data. A body that just begins like
    // a PDF is enough for the upload, and it counts as one file.
    EXPECT_EQ(subirBytes("/api/admin/tienda/catalogos/bl-cat-navidad/bot/pdf?huella=a41f09c2",
                         "%PDF-1.4 x", "application/pdf", token_)
                  .status,
              200);
    EXPECT_EQ(catalogo("bl-cat-navidad")["paraElBot"]["cuantas"], 1);
}

TEST_F(TiendaDemoTest, ACataloguesOwnCoverIsServedAndRemovedAndAThemeSavedShowsInTheSettings) {
    // Gives null both when the catalogue has no cover and when it is not in the list, which is why
    // the upload is checked with is_string first.
    const auto portada = [&] {
        const Recibida lista = con("GET", "tienda/catalogos");
        for (const Json& c : lista.cuerpo["data"]) {
            if (c.value("id", "") == "bl-cat-mayoristas") {
                return c.value("portada", Json());
            }
        }
        return Json();
    };
    const QString ruta = QStringLiteral("/api/admin/tienda/catalogos/bl-cat-mayoristas/portada");
    // Twelve bytes with the RIFF and WEBP marks where a WebP header has them, and no picture
    // behind. The upload accepts that, and the stored file's extension follows the format.
    const Recibida subida = subirBytes(ruta, "RIFF....WEBP", "image/webp", token_);
    ASSERT_EQ(subida.status, 200);
    const Json guardada = portada();
    ASSERT_TRUE(guardada.is_string());
    EXPECT_EQ(subida.cuerpo["data"]["portada"], guardada);
    EXPECT_TRUE(guardada.get<std::string>().ends_with(".webp"));
    const auto [vista, tipo, bytes] =
        pedir("GET", QString::fromStdString(guardada.get<std::string>()));
    EXPECT_EQ(vista, 200);
    EXPECT_EQ(bytes, "RIFF....WEBP");
    EXPECT_EQ(con("DELETE", "tienda/catalogos/bl-cat-mayoristas/portada").status, 200);
    EXPECT_TRUE(portada().is_null());

    // Sends the themes alone and expects the same list back unchanged, down to the case of the
    // colour codes.
    const Json temas = Json::parse(R"({"temas": [{"nombre": "Mar de tarde", "colores": {
        "fondo": "#FFFFFF", "principal": "#0E5A7A", "secundario": "#D3E9F2",
        "acento": "#F2A541", "bordes": "#C3DDE8", "disponible": "#2E8B57"}}]})");
    EXPECT_EQ(con("PUT", "tienda/ajustes", temas).status, 200);
    EXPECT_EQ(con("GET", "tienda/ajustes").cuerpo["data"]["temas"], temas["temas"]);
}

TEST_F(TiendaDemoTest, ARegisterSaleIsNumberedLowersTheStockAndComesFirstToday) {
    const Json antes = con("GET", "tienda/caja").cuerpo["data"];
    // An ASSERT, because the stock checks below use this position and would otherwise look at
    // another product.
    ASSERT_EQ(antes["productos"][1]["id"], "bl-collar");
    EXPECT_EQ(antes["productos"][1]["stock"], 3);
    // Two lines, one product without a variant and one with. The total is 45, so 50 received gives
    // 5 back, and the phone is normalised to its 593 form.
    const Recibida hecha =
        con("POST", "tienda/caja/ventas",
            {{"id", "venta-demo-1"},
             {"lineas",
              {{{"productoId", "bl-collar"}, {"varianteId", nullptr}, {"cantidad", 2}},
               {{"productoId", "bl-aretes"}, {"varianteId", "bl-aretes-dor"}, {"cantidad", 1}}}},
             {"formaPago", "efectivo"},
             {"recibido", 50},
             {"telefono", "099 123 4567"}});
    ASSERT_EQ(hecha.status, 200);
    EXPECT_EQ(hecha.cuerpo["data"]["numero"], 15);
    EXPECT_EQ(hecha.cuerpo["data"]["total"], 45.0);
    EXPECT_EQ(hecha.cuerpo["data"]["vuelto"], 5.0);
    EXPECT_EQ(hecha.cuerpo["data"]["whatsapp"], "593991234567");

    const Json despues = con("GET", "tienda/caja").cuerpo["data"];
    // 3 - 2 = 1 for the necklace. The earring variant loses its one unit and ends at 3.
    EXPECT_EQ(despues["productos"][1]["stock"], 1);
    EXPECT_EQ(despues["productos"][0]["variantes"][0]["stock"], 3);
    EXPECT_EQ(despues["hoy"]["ventas"][0]["id"], "venta-demo-1");

    // The next sale takes the next number; more than there is is refused with its line.
    const Recibida otra = con(
        "POST", "tienda/caja/ventas",
        {{"id", "venta-demo-2"}, {"lineas", {{{"productoId", "bl-empaque"}, {"cantidad", 1}}}}});
    EXPECT_EQ(otra.cuerpo["data"]["numero"], 16);
    // One necklace is left and two are asked for. The register answers 422 with the line's index
    // in the key, unlike a stock movement, which answers 409.
    const Recibida sinStock =
        con("POST", "tienda/caja/ventas",
            {{"id", "venta-demo-3"}, {"lineas", {{{"productoId", "bl-collar"}, {"cantidad", 2}}}}});
    EXPECT_EQ(sinStock.status, 422);
    EXPECT_TRUE(sinStock.cuerpo["errors"].contains("lineas.0"));
}

// The saved catalogues: a new one comes first, the main flag stays on one, a wholesale one is
// refused, a copy comes under its original, and each read after shows it.
TEST_F(TiendaDemoTest, SavedCataloguesKeepOneMainOneAndShowEachWrite) {
    // Puts a star after the main catalogue's id, so a single comparison checks both the order and
    // which one holds the flag.
    const auto ids = [this] {
        std::vector<std::string> lista;
        const Recibida leida = con("GET", "tienda/catalogos");
        for (const Json& c : leida.cuerpo["data"]) {
            lista.push_back(c.value("id", "") + (c.value("principal", false) ? "*" : ""));
        }
        return lista;
    };
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"bl-cat-navidad*", "bl-cat-mayoristas", "bl-cat-cotizar"}));

    // The _id becomes the catalogue's id but is not echoed under that name. The link is made from
    // the name, without accents or capitals and with hyphens for spaces; author and date are
    // filled in by the server.
    const Recibida nuevo =
        con("POST", "tienda/catalogos",
            {{"nombre", "Día de la Madre"}, {"modelo", "diaDeLaMadre"}, {"_id", "bl-cat-mama"}});
    ASSERT_EQ(nuevo.status, 200);
    EXPECT_EQ(nuevo.cuerpo["data"]["enlace"], "dia-de-la-madre");
    EXPECT_EQ(nuevo.cuerpo["data"]["creadoPor"], "Lucía Andrade");
    EXPECT_TRUE(nuevo.cuerpo["data"]["updatedAt"].is_string());
    EXPECT_FALSE(nuevo.cuerpo["data"].contains("_id"));

    EXPECT_EQ(
        con("POST", "tienda/catalogos/bl-cat-mayoristas/principal", {{"principal", true}}).status,
        409);
    // Moves the flag: the sample's main catalogue loses it without a request of its own, as the
    // list below shows.
    const Recibida principal =
        con("POST", "tienda/catalogos/bl-cat-cotizar/principal", {{"principal", true}});
    EXPECT_EQ(principal.cuerpo["data"]["principal"], true);
    const Recibida copia = con("POST", "tienda/catalogos/bl-cat-navidad/duplicar");
    ASSERT_EQ(copia.status, 200);
    const std::string idCopia = copia.cuerpo["data"]["id"];
    EXPECT_EQ(copia.cuerpo["data"]["nombre"], "Regalos de Navidad (copia)");
    // The copy does not take over the assistant's material, which the original has in the sample
    // data.
    EXPECT_FALSE(copia.cuerpo["data"].contains("paraElBot"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"bl-cat-mama", "bl-cat-navidad", idCopia,
                                               "bl-cat-mayoristas", "bl-cat-cotizar*"}));

    // An ordinary save does not move the main flag: principal is sent as true and comes back
    // false, while the name does change.
    const Recibida guardado =
        con("PUT", "tienda/catalogos/bl-cat-mama", {{"nombre", "Mamá"}, {"principal", true}});
    EXPECT_EQ(guardado.cuerpo["data"]["nombre"], "Mamá");
    EXPECT_EQ(guardado.cuerpo["data"]["principal"], false);
    EXPECT_EQ(guardado.cuerpo["data"]["cambiadoPor"], "Lucía Andrade");
    EXPECT_EQ(con("DELETE", "tienda/catalogos/bl-cat-mama").status, 200);
    // Three from the sample, plus the new one and the copy, less the one just deleted.
    EXPECT_EQ(ids().size(), 4u);
    EXPECT_EQ(con("POST", "tienda/catalogos/no-esta/duplicar").status, 404);
}

}  // namespace

namespace {

TEST_F(TiendaDemoTest, AMenuButtonsProductsShowInTheMenuAndInEachProduct) {
    // The list sent replaces the button's products instead of adding to them, so one that was
    // there before and is not named drops out.
    const Recibida puesto =
        con("PUT", "productos/botones/bl-opt-ofertas", {{"ids", {"bl-p-2", "bl-p-4"}}});
    ASSERT_EQ(puesto.status, 200);
    const Recibida menu = con("GET", "menu");
    for (const Json& o : menu.cuerpo["data"]["options"]) {
        if (o.value("id", "") == "bl-opt-ofertas") {
            EXPECT_EQ(o["productos"], Json::parse(R"(["bl-p-2","bl-p-4"])"));
        }
    }
    // Checks the link from the other side: each product lists the buttons that lead to it, matched
    // here by label and not by id.
    const auto tieneOfertas = [&](const std::string& id) {
        const Json leido = producto(id);
        for (const Json& b : leido["botones"]) {
            if (b.value("label", "") == "Ofertas") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(tieneOfertas("bl-p-2"));
    EXPECT_TRUE(tieneOfertas("bl-p-4"));
    // No longer behind it.
    EXPECT_FALSE(tieneOfertas("bl-p-3"));
    EXPECT_EQ(con("PUT", "productos/botones/no-existe", {{"ids", Json::array()}}).status, 404);
}

}  // namespace
