/*
 * Checks how a shop's JSON and a catalogue's settings become the data that gets printed: sections,
 * offers, price bands, combos, written prices, cleaned texts and links. The helpers build small
 * shops as JSON, and armadoCon sends them with the settings, also JSON, through armarCatalogo on
 * one fixed day. A test changes the JSON of a product before the shop is parsed from it, because
 * the parsed shop is what armarCatalogo reads. seccionesDe flattens the result to one line per
 * section, so titles, membership and order are compared together. The last test calls the text and
 * date functions directly.
 */
#include "core/catalogo/catalogo_datos.h"

#include "apoyo.h"
#include "catalogo_de_prueba.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Fixed so that the results don't depend on the day of the run. The year counts: an end date in
// 2025 is written without its year ("15-mar"), one in 2026 with it ("5-ene-2026").
const QDateTime kDiaDelCatalogo(QDate(2025, 3, 1), QTime(10, 0));

// The base is available, with no photos, axes, variants or earlier price. A test sets just the
// keys it is about on the returned Json.
Json productoDeLuna(const char* id, const char* categoria, double precio) {
    return {{"id", id},
            {"nombre", std::string("Producto ") + id},
            {"precio", precio},
            {"categoriaId", categoria},
            {"disponible", true},
            {"fotos", Json::array()},
            {"ejes", Json::array()},
            {"variantes", Json::array()}};
}

// The photo's name carries the variant's id, so a test can tell which variant a row took its photo
// from.
Json varianteDeLuna(const char* id, double precio, bool disponible) {
    return {{"id", id},
            {"valores", Json::array({id})},
            {"precio", precio},
            {"disponible", disponible},
            {"fotos", Json::array({std::string("foto-") + id})}};
}

// Products keep the order of the vector, which is the order the sections fall back on for products
// the settings don't list.
CatalogoDeLaTienda catalogoDeLuna(const std::vector<Json>& productos,
                                  const Json& combos = Json::array()) {
    Json datos = Json::object();
    datos["tienda"] = tiendaDeLuna();
    // Only c4 has an emoji in its name, so a title of "Novedades" shows that section titles are
    // cleaned too.
    datos["categorias"] = Json::parse(R"([{"id":"c1","nombre":"Aretes"},
        {"id":"c2","nombre":"Collares"},{"id":"c3","nombre":"Pulseras"},
        {"id":"c4","nombre":"✨ Novedades"}])");
    datos["combos"] = combos;
    datos["productos"] = Json(productos);
    return CatalogoDeLaTienda::de(datos);
}

DatosCatalogo armadoCon(const CatalogoDeLaTienda& datos, const char* ajustes) {
    // The settings go through the server's parser, so the keys left out of a test's JSON get the
    // defaults a real catalogue would get.
    return armarCatalogo(datos, ajustesDesdeServidor(Json::parse(ajustes)), kDiaDelCatalogo);
}

// Each section as its title and its rows' ids: "Aretes: p3 p1".
std::vector<std::string> seccionesDe(const DatosCatalogo& d) {
    std::vector<std::string> r;
    for (const Seccion& s : d.secciones) {
        // The colon is written before any row, so a section left with no rows would still show up
        // as "Aretes:" and fail the comparison.
        std::string linea = s.titulo.toStdString() + ":";
        for (const FilaProducto& f : s.filas) {
            linea += " " + f.id.toStdString();
        }
        r.push_back(linea);
    }
    return r;
}

using Lineas = std::vector<std::string>;

TEST(ArmarCatalogoTest, SectionsListTheirProductsThenTheCategorysOthers) {
    const Json movido = productoDeLuna("p4", "c2", 4);  // listed in c1, now in c2
    const CatalogoDeLaTienda datos =
        catalogoDeLuna({productoDeLuna("p1", "c1", 1), productoDeLuna("p2", "c1", 2),
                        productoDeLuna("p3", "c1", 3), movido, productoDeLuna("p5", "c1", 5),
                        productoDeLuna("p6", "c3", 6)});
    // From c1's list p3 and p1 keep their order, while p4 (now in c2) and "nadie" (no such
    // product) are skipped. Then p2 follows as an unlisted product of c1, and p5 stays out because
    // "fuera" names it. A category that doesn't exist gives no section, and "nombre" replaces the
    // category's own name.
    EXPECT_EQ(seccionesDe(armadoCon(datos, R"({"secciones":[
        {"categoriaId":"c1","productos":["p3","p4","p1","nadie"],"fuera":["p5"]},
        {"categoriaId":"borrada"},{"categoriaId":"c3","nombre":"Para ti"}]})")),
              (Lineas{"Aretes: p3 p1 p2", "Para ti: p6"}));
    // With nuevosEntran false the list is final: p2 and p5 belong to c1 but are not added behind
    // it.
    EXPECT_EQ(seccionesDe(armadoCon(datos, R"({"secciones":[
        {"categoriaId":"c1","productos":["p3","p1"],"nuevosEntran":false}]})")),
              (Lineas{"Aretes: p3 p1"}));
}

TEST(ArmarCatalogoTest, HiddenSoldOutProductsCanEmptyASection) {
    Json agotado = productoDeLuna("p2", "c2", 2);
    agotado["disponible"] = false;
    const CatalogoDeLaTienda datos = catalogoDeLuna({productoDeLuna("p1", "c1", 1), agotado});
    // The only product of c2 is sold out, so hiding it leaves the section without rows and the
    // section itself goes.
    EXPECT_EQ(seccionesDe(armadoCon(datos, R"({"agotados":"ocultar",
        "secciones":[{"categoriaId":"c1"},{"categoriaId":"c2"}]})")),
              (Lineas{"Aretes: p1"}));
    const DatosCatalogo marcados = armadoCon(datos, R"({"agotados":"marcar",
        "secciones":[{"categoriaId":"c1"},{"categoriaId":"c2"}]})");
    // An ASSERT, because the next line indexes the second section and must not run if it isn't
    // there.
    ASSERT_EQ(seccionesDe(marcados), (Lineas{"Aretes: p1", "Collares: p2"}));
    EXPECT_TRUE(marcados.secciones[1].filas[0].agotado);
}

TEST(ArmarCatalogoTest, OffersFirstTakeTheirRowsOutOfTheirSections) {
    // An offer here is a price below precioAntes: 8 against 10. The label and the end date come
    // with it but are written separately.
    Json oferta = productoDeLuna("p2", "c2", 8);
    oferta["precioAntes"] = 10;
    oferta["rebaja"] = "−20 %";
    oferta["promoHasta"] = "2025-03-15";
    Json ofertaSola = productoDeLuna("p5", "c3", 8);
    ofertaSola["precioAntes"] = 9;
    ofertaSola["promoHasta"] = "mañana";  // a bad date drops only that price's end
    const CatalogoDeLaTienda datos =
        catalogoDeLuna({productoDeLuna("p1", "c1", 1), oferta, productoDeLuna("p3", "c2", 3),
                        productoDeLuna("p4", "c4", 4)});
    const char* tres =
        R"({"orden":"ofertas","secciones":[{"categoriaId":"c1"},{"categoriaId":"c2"},{"categoriaId":"c4"}]})";
    const DatosCatalogo d = armadoCon(datos, tres);
    // p2 moves rather than being repeated: it leads in "Las ofertas" and Collares keeps only p3.
    EXPECT_EQ(seccionesDe(d),
              (Lineas{"Las ofertas: p2", "Aretes: p1", "Collares: p3", "Novedades: p4"}));
    // A row taken out of its section still carries that section's title, so its origin isn't lost
    // under "Las ofertas".
    EXPECT_EQ(d.secciones[0].filas[0].seccion, u"Collares"_s);
    EXPECT_EQ(d.ofertasHasta(), u"hasta el 15-mar"_s);
    // The row's price is optional, as prices can be hidden, so it has to be dereferenced.
    const PrecioEscrito& precio = *d.secciones[0].filas[0].precio;
    EXPECT_EQ(precio.precio, u"$8,00"_s);
    EXPECT_EQ(precio.antes, u"$10,00"_s);
    EXPECT_EQ(precio.rebaja, u"−20 %"_s);

    // No offers at all: the sections stay; prices hidden: no offers either.
    EXPECT_EQ(seccionesDe(armadoCon(catalogoDeLuna({productoDeLuna("p1", "c1", 1)}),
                                    R"({"orden":"ofertas","secciones":[{"categoriaId":"c1"}]})")),
              (Lineas{"Aretes: p1"}));
    // With prices hidden p2 can't be shown as an offer, so it stays in Collares ahead of p3,
    // although "orden" still asks for offers first.
    EXPECT_EQ(seccionesDe(armadoCon(datos, R"({"orden":"ofertas","mostrarPrecios":false,
        "secciones":[{"categoriaId":"c2"}]})")),
              (Lineas{"Collares: p2 p3"}));

    // This catalogue holds just the offer with the unreadable date. The earlier price survives and
    // only the end is missing.
    const DatosCatalogo sinFin =
        armadoCon(catalogoDeLuna({ofertaSola}), R"({"secciones":[{"categoriaId":"c3"}]})");
    EXPECT_EQ(sinFin.secciones[0].filas[0].precio->antes, u"$9,00"_s);
    EXPECT_FALSE(sinFin.secciones[0].filas[0].precio->hasta);
}

TEST(ArmarCatalogoTest, PriceBandsGoByTheLowestSellingPrice) {
    Json conVariantes = productoDeLuna("pv", "c2", 30);
    // The cheapest variant, at 6, is sold out, so the price that counts is 8: neither 6 nor the
    // product's own 30.
    conVariantes["variantes"] =
        Json::array({varianteDeLuna("v8", 8, true), varianteDeLuna("v6", 6, false),
                     varianteDeLuna("v9", 9, true)});
    Json sinDisponibles = productoDeLuna("px", "c2", 12);
    // With no variant on sale, the product's own 12 decides the band, not the sold-out variant's
    // 1.
    sinDisponibles["variantes"] = Json::array({varianteDeLuna("v1", 1, false)});
    const CatalogoDeLaTienda datos =
        catalogoDeLuna({productoDeLuna("p5", "c1", 5), productoDeLuna("p10", "c1", 10),
                        productoDeLuna("p25", "c1", 25), conVariantes, sinDisponibles});
    // The cuts come in descending order on purpose: the bands must still run upwards, from below
    // 10 to 20 and above.
    const DatosCatalogo d = armadoCon(datos, R"({"orden":"presupuesto","cortes":[20,10],
        "secciones":[{"categoriaId":"c1"},{"categoriaId":"c2"}]})");
    // A price equal to a cut belongs to the band that starts there: p10 opens the second band and
    // p20 would open the third. pv lands in the first with its 8, px in the second with its 12.
    EXPECT_EQ(seccionesDe(d), (Lineas{"Menos de $10,00: p5 pv", "De $10,00 a $20,00: p10 px",
                                      "Desde $20,00: p25"}));
    // "desde" is written from the cheapest variant on sale. px has none on sale, so its row has no
    // "desde".
    EXPECT_EQ(d.secciones[0].filas[1].desde, u"$8,00"_s);
    EXPECT_FALSE(d.secciones[1].filas[1].desde);
    ASSERT_EQ(d.secciones[0].filas[1].variantes.size(), 3U);
    // Sold-out variants stay in the row, in their original order and marked, even though they
    // don't count for the price.
    EXPECT_TRUE(d.secciones[0].filas[1].variantes[1].agotado);
    EXPECT_EQ(d.secciones[0].filas[1].fotos, QStringList{u"foto-v8"_s});  // none of its own

    const DatosCatalogo ocultas = armadoCon(datos, R"({"agotados":"ocultar","verVariantes":false,
        "secciones":[{"categoriaId":"c2"}]})");
    // Turning variants off empties the list but keeps the row.
    EXPECT_TRUE(ocultas.secciones[0].filas[0].variantes.empty());
}

TEST(ArmarCatalogoTest, WholesalePricesHaveNoOffersAndNoCombos) {
    // Both the product and its variant have an earlier price, so the missing offer below can only
    // come from the wholesale setting.
    Json p = productoDeLuna("p1", "c1", 10);
    p["precioAntes"] = 12;
    p["precioMayorista"] = 7;
    Json variante = varianteDeLuna("v", 10, true);
    variante["precioMayorista"] = 6.5;
    variante["precioAntes"] = 12;
    p["variantes"] = Json::array({variante});
    const Json combos = Json::parse(
        R"([{"id":"k","nombre":"Dúo","precio":15,"precioAntes":20,"items":[{"cantidad":2,"productoId":"p1"}]}])");
    // Offers first and a valid combo are both asked for, yet the wholesale list keeps the ordinary
    // section and drops the combo.
    const DatosCatalogo d = armadoCon(catalogoDeLuna({p}, combos), R"({"precios":"mayorista",
        "orden":"ofertas","comboIds":["k"],"secciones":[{"categoriaId":"c1"}]})");
    EXPECT_TRUE(d.combos.empty());
    EXPECT_EQ(seccionesDe(d), (Lineas{"Aretes: p1"}));
    const FilaProducto& f = d.secciones[0].filas[0];
    EXPECT_EQ(f.precio->precio, u"$7,00"_s);
    EXPECT_FALSE(f.precio->antes);
    EXPECT_EQ(f.variantes[0].precio->precio, u"$6,50"_s);
    EXPECT_FALSE(f.variantes[0].precio->antes);
    // The variant's wholesale 6.50 is used here, not its retail 10 nor the product's wholesale 7.
    EXPECT_EQ(f.desde, u"$6,50"_s);
}

TEST(ArmarCatalogoTest, CombosWriteTheirContentsAndSaving) {
    Json a = productoDeLuna("a", "c1", 5);
    a["nombre"] = "Aretes";
    a["fotos"] = Json::array({"foto-a", "foto-a2"});
    Json b = productoDeLuna("b", "c1", 7);
    b["nombre"] = "Collar 💎";
    const Json combos = Json::parse(R"([
        {"id":"k1","nombre":"Dúo","precio":14.5,"precioAntes":17,"hasta":"2026-01-05",
         "items":[{"cantidad":2,"productoId":"a"},{"cantidad":1,"productoId":"b"}]},
        {"id":"fuera","nombre":"Otro","precio":1,"precioAntes":2,"items":[]},
        {"id":"k2","nombre":"Trío","precio":1,"precioAntes":2,"hasta":"pronto",
         "items":[{"cantidad":3,"productoId":"nadie"}]}])");
    // The ids are given as k2, k1, but the combos come out in the shop's order, k1 first. The one
    // called "fuera" isn't among the ids and is left out.
    const DatosCatalogo d =
        armadoCon(catalogoDeLuna({a, b}, combos), R"({"comboIds":["k2","k1"]})");
    ASSERT_EQ(d.combos.size(), 2U);
    const FilaCombo& duo = d.combos[0];
    // A quantity of one is not written: two of a and one of b read "2 × Aretes + Collar".
    EXPECT_EQ(duo.contenido, u"2 × Aretes + Collar"_s);
    // Each product gives its first photo at most: foto-a2 is not used, and b has none to give.
    EXPECT_EQ(duo.fotos, QStringList{u"foto-a"_s});
    EXPECT_EQ(duo.precio->precio, u"$14,50"_s);
    EXPECT_EQ(duo.precio->antes, u"$17,00"_s);
    EXPECT_EQ(duo.precio->hasta, u"hasta el 5-ene-2026"_s);
    // The saving is the earlier price less the current one: 17 − 14.50 = 2.50.
    EXPECT_EQ(duo.ahorro, u"Ahorras $2,50"_s);
    // A product that no longer exists leaves its quantity with an empty name instead of making the
    // whole combo fail.
    EXPECT_EQ(d.combos[1].contenido, u"3 × "_s);
    EXPECT_FALSE(d.combos[1].precio->hasta);
    // The product's name lost its emoji inside the combo's contents, under the combo's label.
    EXPECT_EQ(d.avisos, QStringList{u"Se quitaron los emojis (el combo «Dúo»): en el PDF saldrían "
                                    u"como cuadritos."_s});

    // Without prices the combo itself stays, but the saving must go with the price, since it would
    // reveal part of it.
    const DatosCatalogo sinPrecios =
        armadoCon(catalogoDeLuna({a, b}, combos), R"({"comboIds":["k1"],"mostrarPrecios":false})");
    EXPECT_FALSE(sinPrecios.combos[0].precio);
    EXPECT_FALSE(sinPrecios.combos[0].ahorro);
}

TEST(ArmarCatalogoTest, PrintedTextsLoseTheirEmojiAndTheNoticeNamesThem) {
    Json joya = productoDeLuna("p1", "c4", 5);
    // A name made only of emojis is cleaned to an empty text and the row still stays, so its id is
    // what identifies it below.
    joya["nombre"] = "💎💎";
    joya["descripcion"] = "Brilla ✨ mucho";
    const CatalogoDeLaTienda catalogo = catalogoDeLuna({joya});
    const DatosCatalogo d =
        armadoCon(catalogo, R"({"titulo":"Marzo 🌸","secciones":[{"categoriaId":"c4"}]})");
    ASSERT_EQ(seccionesDe(d), (Lineas{"Novedades: p1"}));
    EXPECT_EQ(d.secciones[0].filas[0].nombre, u""_s);
    EXPECT_EQ(d.secciones[0].filas[0].descripcion, u"Brilla mucho"_s);
    EXPECT_EQ(d.titulo, u"Marzo"_s);
    // The notice quotes the names as they were before cleaning, as a cleaned «💎💎» would be empty.
    // All the places share one notice.
    EXPECT_EQ(
        d.avisos,
        QStringList{u"Se quitaron los emojis (la sección «✨ Novedades», el nombre de «💎💎», "
                    u"la descripción de «💎💎», el título): en el PDF saldrían como cuadritos."_s});

    // Cover text: the catalogue's own, else the shop's notice; a section dropped says nothing.
    Json conAviso = tiendaDeLuna();
    conAviso["aviso"] = "Envíos 🚚 gratis";
    // A copy with only the shop replaced, so the original catalogue is still there for the last
    // check.
    CatalogoDeLaTienda conAvisoDatos = catalogo;
    conAvisoDatos.tienda = TiendaCat::de(conAviso);
    // No section is chosen, so the emojis in c4 and in its product are not printed and the notice
    // names only the shop's text. The title falls back to "Catálogo".
    const DatosCatalogo portada = armadoCon(conAvisoDatos, R"({"agotados":"ocultar"})");
    EXPECT_EQ(portada.texto, u"Envíos gratis"_s);
    EXPECT_EQ(portada.titulo, u"Catálogo"_s);
    EXPECT_EQ(portada.avisos,
              QStringList{u"Se quitaron los emojis (el aviso de la tienda): en el PDF "
                          u"saldrían como cuadritos."_s});
    EXPECT_TRUE(armadoCon(catalogo, R"({"texto":"Hola"})").avisos.isEmpty());
}

TEST(ArmarCatalogoTest, LinksCarryOnlyTheNumbersDigitsAndAnEncodedProductId) {
    // A blank, a slash and a hash in the id would each break the link if they were written as they
    // are.
    Json p = productoDeLuna("a b/#1", "c1", 5);
    p["nombre"] = "Aro";
    const DatosCatalogo d =
        armadoCon(catalogoDeLuna({p}), R"({"secciones":[{"categoriaId":"c1"}]})");
    EXPECT_TRUE(d.whatsapp.startsWith(u"https://wa.me/593991234567?text="_s));
    // The greeting is percent-encoded UTF-8 and keeps its emoji: texts sent by link are not
    // cleaned like the printed ones.
    EXPECT_TRUE(d.whatsapp.endsWith(u"?text=Hola%20Bisuter%C3%ADa%20Luna%20%F0%9F%91%8B"_s));
    EXPECT_EQ(d.enlaceBase, u"https://luna.tienda.ec/"_s);

    const QUrl enlace(d.secciones[0].filas[0].enlace);
    EXPECT_EQ(enlace.host(), u"wa.me"_s);
    EXPECT_EQ(enlace.path(), u"/593991234567"_s);
    // The shop's address contains a "#". Unencoded, it would start a fragment and cut the message
    // off there.
    EXPECT_TRUE(enlace.fragment().isEmpty());
    // After one decoding the id still reads a%20b%2F%231: it is encoded once for the shop's
    // address and again with the whole message.
    EXPECT_EQ(QUrlQuery(enlace).queryItemValue(u"text"_s, QUrl::FullyDecoded),
              u"Hola Bisutería Luna, me interesa: Aro. https://luna.tienda.ec/#p/a%20b%2F%231"_s);
}

TEST(ArmarCatalogoTest, TheLargestDiscountLabel) {
    // Builds one product per label, all priced 5 against an earlier 6. A null leaves the label
    // out, which differs from an empty one.
    const auto mayorDe = [](std::initializer_list<const char*> rebajas) {
        std::vector<Json> productos;
        int n = 0;
        for (const char* rebaja : rebajas) {
            Json p = productoDeLuna(std::to_string(++n).c_str(), "c1", 5);
            p["precioAntes"] = 6;
            if (rebaja != nullptr) {
                p["rebaja"] = rebaja;
            }
            productos.push_back(p);
        }
        return armadoCon(catalogoDeLuna(productos), R"({"secciones":[{"categoriaId":"c1"}]})")
            .rebajaMayor();
    };
    // The comma is read as a decimal mark, so 12,5 beats 10, and the result gets its minus sign
    // even if the label had none.
    EXPECT_EQ(mayorDe({"10 %", "12,5 %", nullptr}), u"−12,5 %"_s);
    // Sizes are compared without the sign, 20 against 5, and the words after the percentage are
    // dropped.
    EXPECT_EQ(mayorDe({"−20 % hoy", "5 %"}), u"−20 %"_s);
    // A label without a number and one of zero both count as no discount.
    EXPECT_EQ(mayorDe({"rebaja", "0 %"}), std::nullopt);
    EXPECT_EQ(mayorDe({}), std::nullopt);
}

TEST(ArmarCatalogoTest, EmojiDatesAndMoneyTexts) {
    // When nothing is removed the text must come back untouched, double blanks included. Blanks
    // are tidied only around a removed emoji. A keycap leaves its digit, and ™ and © are not
    // emojis.
    const struct {
        const char* texto;
        bool cambio;
        const char* resultado;
    } casos[] = {
        {"  dos  blancos ", false, "  dos  blancos "},
        {"Aretes ✨ dorados", true, "Aretes dorados"},
        {"❤️ Amor", true, "Amor"},
        {"🇪🇨 Ecuador", true, "Ecuador"},
        {"1️⃣ uno", true, "1 uno"},
        {"™ ©", false, "™ ©"},
    };
    for (const auto& c : casos) {
        const auto [cambio, texto] = sinEmojis(QString::fromUtf8(c.texto));
        EXPECT_EQ(cambio, c.cambio) << c.texto;
        EXPECT_EQ(texto, QString::fromUtf8(c.resultado)) << c.texto;
    }
    // This form writes the year whatever the catalogue's day is, and the day without a leading
    // zero.
    EXPECT_EQ(fechaCorta(QDate(2024, 12, 5)), u"5-dic-2024"_s);
    EXPECT_EQ(hastaEl(u"2025-03-15"_s, kDiaDelCatalogo), u"hasta el 15-mar"_s);
    // A full timestamp is accepted as well as a plain date.
    EXPECT_EQ(hastaEl(u"2026-01-05T00:00:00Z"_s, kDiaDelCatalogo), u"hasta el 5-ene-2026"_s);
    // Called directly, an unreadable date is an error. In the catalogues above the same kind of
    // date only left the end empty.
    EXPECT_NE(errorDeFormatoAl([] { hastaEl(u"el lunes"_s, kDiaDelCatalogo); }), "");
}

}  // namespace
