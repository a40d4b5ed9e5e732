/*
 * Checks how the catalogue's settings and its shop data are read from JSON. ajustesDesdeServidor
 * is lenient: many irregular values fall back to a default, and only some members throw.
 * CatalogoDeLaTienda::de is stricter, with a few tolerated exceptions. For the refusals,
 * errorDeFormatoAl runs the reader and gives the error's text, empty if there was none, and the
 * test looks for the name of the offending key in it. tiendaDeLuna supplies a valid shop block,
 * which the tests use whole or damage in one place.
 */
#include "core/catalogo/catalogo_datos.h"

#include "apoyo.h"
#include "catalogo_de_prueba.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The text must be valid JSON, since the parser's own errors are not what these tests are about.
AjustesCatalogo ajustesLeidos(const char* guardado) {
    return ajustesDesdeServidor(Json::parse(guardado));
}

TEST(AjustesCatalogoTest, AnEmptyMapTakesEveryDefault) {
    const AjustesCatalogo a = ajustesLeidos("{}");
    EXPECT_EQ(a.modelo, Modelo::cuadricula);
    EXPECT_EQ(a.nombre, u"Catálogo"_s);
    EXPECT_EQ(a.enlace, u"catalogo"_s);
    EXPECT_TRUE(a.mostrarPrecios);
    EXPECT_FALSE(a.ocultarAgotados);
    EXPECT_TRUE(a.verDescripcion);
    EXPECT_TRUE(a.verVariantes);
    EXPECT_FALSE(a.verCodigo);
    EXPECT_FALSE(a.conLista);
    // cortes and colores are optional values, so false here means that they are not set at all,
    // not that they are empty.
    EXPECT_FALSE(a.cortes);
    EXPECT_FALSE(a.ofertasPrimero);
    EXPECT_FALSE(a.mayorista);
    EXPECT_FALSE(a.colores);
    EXPECT_EQ(a.letraTitulos, u"Gelasio"_s);
    EXPECT_EQ(a.letraTexto, u"Inter"_s);
    EXPECT_TRUE(a.secciones.empty());
    EXPECT_FALSE(a.titulo);
}

TEST(AjustesCatalogoTest, SeasonalModelsBringTheirColoursAndFonts) {
    // Only the model is given, so the colours and both fonts checked below come from the model
    // itself.
    const AjustesCatalogo bf = ajustesLeidos(R"({"modelo":"blackFriday"})");
    EXPECT_EQ(bf.modelo, Modelo::blackFriday);
    ASSERT_TRUE(bf.colores);
    EXPECT_EQ(bf.colores->fondo, u"#0B0B0C"_s);
    EXPECT_EQ(bf.colores->principal, u"#F2FF3D"_s);
    EXPECT_EQ(bf.colores->disponible, u"#3DDC84"_s);
    EXPECT_EQ(bf.letraTitulos, u"Montserrat"_s);
    EXPECT_EQ(bf.letraTexto, u"Montserrat"_s);

    Json conColores = Json::parse(R"({"modelo":"blackFriday"})");
    // Colours stored in the settings win over those of the model: the background is the shop's
    // #FFFFFF and not #0B0B0C.
    conColores["colores"] = miembro(tiendaDeLuna(), "colores");
    EXPECT_EQ(ajustesDesdeServidor(conColores).colores->fondo, u"#FFFFFF"_s);

    // Each font is settled on its own. The title font comes from the settings, the missing text
    // font from the model, and this model brings no colours.
    const AjustesCatalogo lista = ajustesLeidos(R"({"modelo":"lista","letraTitulos":"Nunito"})");
    EXPECT_EQ(lista.letraTitulos, u"Nunito"_s);
    EXPECT_EQ(lista.letraTexto, u"Montserrat"_s);
    EXPECT_FALSE(lista.colores);
    // A model that is not text reads as the default one instead of throwing.
    EXPECT_EQ(ajustesLeidos(R"({"modelo":7})").modelo, Modelo::cuadricula);
    EXPECT_EQ(nombreDeModelo(Modelo::diaDeLaMadre), u"diaDeLaMadre"_s);
}

TEST(AjustesCatalogoTest, OrderAndSwitchesReadTheirOwnValues) {
    // The cuts count only when the order is "presupuesto" and the list has something in it;
    // otherwise cortes stays unset.
    EXPECT_FALSE(ajustesLeidos(R"({"orden":"presupuesto","cortes":[]})").cortes);
    EXPECT_FALSE(ajustesLeidos(R"({"orden":"categoria","cortes":[10,20]})").cortes);
    // The cuts keep the order they were stored in, 20 before 10.5, so code that needs them
    // ascending has to sort them.
    EXPECT_EQ(ajustesLeidos(R"({"orden":"presupuesto","cortes":[20,10.5]})").cortes,
              (std::vector<double>{20, 10.5}));
    EXPECT_TRUE(ajustesLeidos(R"({"orden":"ofertas"})").ofertasPrimero);
    // A switch leaves its default only for the exact JSON value. mostrarPrecios starts as true and
    // null or "no" do not turn it off; verCodigo starts as false and the text "true" does not turn
    // it on.
    EXPECT_TRUE(ajustesLeidos(R"({"mostrarPrecios":null})").mostrarPrecios);
    EXPECT_TRUE(ajustesLeidos(R"({"mostrarPrecios":"no"})").mostrarPrecios);
    EXPECT_FALSE(ajustesLeidos(R"({"mostrarPrecios":false})").mostrarPrecios);
    EXPECT_FALSE(ajustesLeidos(R"({"verCodigo":"true"})").verCodigo);
    EXPECT_TRUE(ajustesLeidos(R"({"verCodigo":true,"agotados":"ocultar","precios":"mayorista"})")
                    .ocultarAgotados);

    // Numbers in text members become text, 12 giving "12" and the id 5 giving "5". For
    // nuevosEntran null counts as true, and only false closes a section to new products.
    const AjustesCatalogo a = ajustesLeidos(R"({"nombre":12,"comboIds":[5,"c"],
        "secciones":[{"categoriaId":"c1","productos":[3,"p"],"nuevosEntran":null},
                     {"categoriaId":"c2","nuevosEntran":false,"fuera":["x"]}]})");
    EXPECT_EQ(a.nombre, u"12"_s);
    EXPECT_EQ(a.comboIds, (QStringList{u"5"_s, u"c"_s}));
    ASSERT_EQ(a.secciones.size(), 2U);
    EXPECT_EQ(a.secciones[0].productos, (QStringList{u"3"_s, u"p"_s}));
    EXPECT_TRUE(a.secciones[0].nuevosEntran);
    EXPECT_FALSE(a.secciones[1].nuevosEntran);
    EXPECT_EQ(a.secciones[1].fuera, QStringList{u"x"_s});
}

TEST(AjustesCatalogoTest, MistypedSettingsThrowNamingTheirKey) {
    // The first case has every colour but "acento", and the error must name the missing one. The
    // cases with "cortes" give no order, so the list is checked even when it would not be used.
    const struct {
        const char* guardado;
        const char* clave;
    } casos[] = {
        {R"({"colores":{"fondo":"#000000","principal":"#000000","secundario":"#000000",
             "bordes":"#000000","disponible":"#000000"}})",
         "«acento»"},
        {R"({"cortes":"5"})", "«cortes»"},
        {R"({"cortes":[5,"6"]})", "«cortes»"},
        {R"({"secciones":[1]})", "«secciones»"},
        {R"({"secciones":[{"nombre":"Sin categoría"}]})", "«categoriaId»"},
        {R"({"comboIds":{}})", "«comboIds»"},
        {R"({"titulo":5})", "«titulo»"},
        {R"({"portada":false})", "«portada»"},
    };
    for (const auto& c : casos) {
        // If the settings are accepted, the error is empty, the key is not found in it and the
        // case fails.
        const std::string error = errorDeFormatoAl([&c] { ajustesLeidos(c.guardado); });
        EXPECT_NE(error.find(c.clave), std::string::npos) << c.guardado << " → " << error;
    }
    // Everything else irregular falls back to its default.
    EXPECT_EQ(errorDeFormatoAl(
                  [] { ajustesLeidos(R"({"colores":"rojo","agotados":1,"letraTexto":3})"); }),
              "");
}

TEST(AjustesCatalogoTest, TheCatalogueDataIsReadStrictly) {
    Json datos = Json::object();
    // A date that cannot be read and fingerprints that are not an object are tolerated: the first
    // gives no date, the second an empty map.
    datos["fecha"] = "mañana";
    datos["huellas"] = Json::array({"a"});
    datos["tienda"] = tiendaDeLuna();
    datos["categorias"] = Json::parse(R"([{"id":"c1","nombre":"Aretes"}])");
    datos["combos"] = Json::parse(
        R"([{"id":"k","nombre":"Dúo","precio":10,"precioAntes":12.5,"items":[{"cantidad":2.7,"productoId":"p"}]}])");
    // One variant has a null "codigo" and the other has none; both are accepted, while a number
    // there is refused further down.
    datos["productos"] = Json::parse(R"([{"id":"p","nombre":"Aro","precio":5,"disponible":true,
        "fotos":[],"ejes":[{"nombre":"Talla"},{"nombre":"Color"}],"variantes":[
        {"id":"v1","valores":["M","Rojo"],"precio":5,"disponible":true,"fotos":[],"codigo":null},
        {"id":"v2","valores":[],"precio":6,"disponible":false,"fotos":["f"]}]}])");

    const CatalogoDeLaTienda c = CatalogoDeLaTienda::de(datos);
    EXPECT_FALSE(c.fecha);
    EXPECT_TRUE(c.huellas.isEmpty());
    EXPECT_EQ(c.tienda.nombre, u"Bisutería Luna"_s);
    // The stored quantity is 2.7: the fraction is dropped, where rounding would give 3.
    EXPECT_EQ(c.combos.at(0).items.at(0).cantidad, 2);
    const ProductoCat& p = c.productos.at(0);
    // The product has two axes, and eje takes the name of the first. A variant's name joins its
    // values with " / ", so no values give an empty name.
    EXPECT_EQ(p.eje, u"Talla"_s);
    EXPECT_EQ(p.variantes.at(0).nombre, u"M / Rojo"_s);
    EXPECT_EQ(p.variantes.at(1).nombre, u""_s);

    datos["fecha"] = "2025-03-04T10:00:00";
    // A fingerprint given as a number is kept as text, 7 becoming "7".
    datos["huellas"] = Json::parse(R"({"cat1":"abc","cat2":7})");
    const CatalogoDeLaTienda otra = CatalogoDeLaTienda::de(datos);
    EXPECT_EQ(otra.fecha->date(), QDate(2025, 3, 4));
    EXPECT_EQ(otra.huellas.value(u"cat2"_s), u"7"_s);

    // Each entry is the place to damage, the value to put there and the key the error must name.
    // The null in the first entry is a mark for "remove the key", handled in the loop.
    const struct {
        const char* puntero;
        Json valor;
        const char* clave;
    } malos[] = {
        {"/tienda/whatsapp", nullptr, "«whatsapp»"},
        {"/productos/0/precio", "5", "«precio»"},
        {"/productos/0/disponible", "sí", "«disponible»"},
        {"/productos/0/variantes/0/codigo", 12, "«codigo»"},
        {"/productos/0/descripcion", 12, "«descripcion»"},
        {"/combos/0/items/0/cantidad", "2", "«cantidad»"},
        {"/categorias", Json::object(), "«categorias»"},
    };
    for (const auto& m : malos) {
        // A fresh copy for each case, so that the damage of one does not hide that of the next.
        Json roto = datos;
        // Indexing with a pointer creates a last key that is missing, which is how "descripcion"
        // gets into a product that has none.
        roto[Json::json_pointer(m.puntero)] = m.valor;
        if (m.valor.is_null()) {
            // Takes out the null just written, so the case tests an absent key. The key is fixed
            // here, so another entry with a null value would need its own handling.
            roto[Json::json_pointer("/tienda")].erase("whatsapp");
        }
        const std::string error = errorDeFormatoAl([&roto] { CatalogoDeLaTienda::de(roto); });
        EXPECT_NE(error.find(m.clave), std::string::npos) << m.puntero << " → " << error;
    }
}

TEST(AjustesCatalogoTest, TheShopBlockTakesTheCataloguesImagesAndAShortAddress) {
    TiendaCat t = TiendaCat::de(tiendaDeLuna());
    t.logo = u"logo-tienda"_s;
    // An image that is not given keeps the shop's own, and one that is given replaces it. The
    // result is a separate value, and the other members, such as the name, carry over.
    const TiendaCat otra = t.conImagenes(std::nullopt, u"portada-propia"_s);
    EXPECT_EQ(otra.logo, u"logo-tienda"_s);
    EXPECT_EQ(otra.portada, u"portada-propia"_s);
    EXPECT_EQ(otra.nombre, t.nombre);

    const struct {
        const char* direccion;
        const char* corta;
    } casos[] = {
        {"https://luna.tienda.ec", "luna.tienda.ec"},
        {"http://luna.tienda.ec/x", "luna.tienda.ec/x"},
        {"HTTPS://luna.tienda.ec", "HTTPS://luna.tienda.ec"},
        {"ftp://luna.tienda.ec", "ftp://luna.tienda.ec"},
        {"luna.tienda.ec/https://", "luna.tienda.ec/https://"},
    };
    for (const auto& c : casos) {
        t.direccion = QString::fromUtf8(c.direccion);
        EXPECT_EQ(t.direccionCorta(), QString::fromUtf8(c.corta)) << c.direccion;
    }
}

}  // namespace
