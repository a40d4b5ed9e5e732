// The product editor over the loopback server and the real store: the number rules, what a save
// sends, the promotion's checks and last day, the photos, the refusals, the delete question and
// the work done without a connection.
#include "presentation/screens/productos/editor_de_producto.h"

#include "core/utils/fechas.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "editor_abierto.h"
#include "en_pantalla.h"
#include "imagen_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kRutaDeProductosDelEditor = "/api/admin/productos";

// Wraps any JSON in the `data` envelope of the server's replies. It is mostly given one product,
// but the offline case passes an empty array to answer the list.
Respuesta productoRespondido(const Json& producto) {
    return Respuesta{.body = Json{{"data", producto}}.dump()};
}

// These rules are static functions of the editor, so they are checked without a window, a session
// or a server.
TEST(ReglasDelEditorDeProducto, NumbersPricesAndPercentages) {
    using E = EditorDeProducto;
    EXPECT_EQ(E::leer(u"12,5"_qs), 12.5);
    EXPECT_EQ(E::leer(u" 3 "_qs), 3.0);
    // A point for thousands is refused outright and not guessed at. Empty text also gives no
    // value, which keeps it apart from a typed zero.
    EXPECT_FALSE(E::leer(u"1.234,5"_qs));
    EXPECT_FALSE(E::leer(QString()));
    EXPECT_EQ(E::numero(12), u"12"_qs);
    EXPECT_EQ(E::numero(12.5), u"12,50"_qs);

    struct Pct {
        const char* precio;
        const char* pct;
        std::optional<double> da;
    };
    // The result is the price left after the discount: 10 less 20 % is 8, and 10 less 0,5 % is
    // 9.95. Percentages of 0 and 100 give no price, nor does a missing price or an unreadable
    // percentage. Half a cent rounds up, as 2,01 at 50 % shows.
    const Pct pcts[] = {{"10", "20", 8.0},
                        {"10", "0", std::nullopt},
                        {"10", "100", std::nullopt},
                        {"10", "0,5", 9.95},
                        // 1.005 exactly: a binary product would give 1.00.
                        {"2,01", "50", 1.01},
                        {"", "20", std::nullopt},
                        {"10", "x", std::nullopt}};
    for (const Pct& c : pcts) {
        EXPECT_EQ(E::precioConPorcentaje(QString::fromUtf8(c.precio), QString::fromUtf8(c.pct)),
                  c.da)
            << c.precio << " " << c.pct;
    }

    // `promo` says which of the two prices `texto` is, and `precio` is the normal price a
    // promotion is compared with. The comparison is strict: against 10, 10 is refused and 9,99
    // passes. A normal price of 0 is valid, and unreadable text gets the same message as an empty
    // field.
    struct Valido {
        const char* texto;
        bool promo;
        const char* precio;
        const char* error;  // none: valid
    };
    const Valido validos[] = {
        {"", false, "", "Escribe el precio."},
        {"1.234,5", false, "", "Escribe el precio."},
        {"-1", false, "", "No puede ser negativo."},
        {"0", false, "", nullptr},
        {"", true, "10", "Escribe el precio de promoción."},
        {"10", true, "10", "Tiene que ser menor que el precio normal."},
        {"9,99", true, "10", nullptr},
        // Without a price only the sign counts.
        {"50", true, "", nullptr},
        {"-1", true, "", "No puede ser negativo."},
    };
    for (const Valido& c : validos) {
        const std::optional<QString> error =
            E::precioValido(QString::fromUtf8(c.texto), c.promo, QString::fromUtf8(c.precio));
        EXPECT_EQ(error,
                  c.error ? std::optional<QString>(QString::fromUtf8(c.error)) : std::nullopt)
            << c.texto;
    }
}

// The helpers reach the fields by object name inside `hoja`, the sheet that shows the editor. The
// cases then compare the bodies the server received, the messages on screen and `resultado`, which
// tells whether anything was written while the sheet was open, even when it is dismissed
// afterwards.
class EditorDeProductoTest : public EditorAbierto {
protected:
    // The file the next photo dialog picks, written into the test's folder.
    void elegirFoto(const QString& nombre) {
        const QString camino = e.dir.path() + u'/' + nombre;
        QFile archivo(camino);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        // The same small image is written whatever extension `nombre` has.
        archivo.write(pngDePrueba(QSize(8, 8), Qt::blue));
        archivo.close();
        // Call this before pressing `producto-foto`: the path has to be waiting when the editor
        // asks for a file.
        selector.elegidos = {camino};
    }

    // For the multi-line fields, which are `QPlainTextEdit` and not `QLineEdit`.
    void escribirTexto(const char* clave, const QString& texto) {
        requerido<QPlainTextEdit>(hoja.data(), clave)->setPlainText(texto);
    }

    // Relies on each field's message label being named after the field plus "-error". A label that
    // is missing or hidden gives an empty string, so "no error" can be compared with `QString()`.
    QString error(const char* clave) {
        auto* l = findByName<QLabel>(hoja.data(), QString::fromLatin1(clave) + u"-error"_qs);
        return l && l->isVisible() ? l->text() : QString();
    }

    // Pending events run before returning, so the fields that depend on the switch are ready for
    // the next step.
    void promocion(bool on) {
        requerido<SwitchRow>(hoja.data(), "producto-promo")->setChecked(on);
        QCoreApplication::processEvents();
    }

    // Picks `dia` in the last-day picker, checking the days it offers.
    void elegirDia(const QDate& dia, const QDate& inicial) {
        pulsar("producto-promo-hasta");
        AppSheet* fecha = en_pantalla::hojaEn(ventana.get(), "producto-fecha");
        ASSERT_NE(fecha, nullptr);
        auto* calendario = requerido<QCalendarWidget>(fecha, "producto-fecha-calendario");
        // Today comes from the test's clock and in local time, as the picker offers calendar days.
        // Near midnight the UTC date could be a day off.
        const QDate hoy = e.reloj.ahora().toLocalTime().date();
        EXPECT_EQ(calendario->minimumDate(), hoy);
        // The same day three months on.
        EXPECT_EQ(calendario->maximumDate(), hoy.addMonths(3));
        EXPECT_EQ(calendario->selectedDate(), inicial);
        calendario->setSelectedDate(dia);
        requerido<QPushButton>(fecha, "producto-fecha-aceptar")->click();
        QTest::qWait(30);
    }
};

TEST_F(EditorDeProductoTest, ANewProductStaysOpenForPhotosThenASecondSaveCloses) {
    Respuesta despacio =
        productoRespondido(Json::parse(R"({"id":"n1","nombre":"Té verde","precio":2.5})"));
    // The delay leaves time to see the busy button. With an immediate reply that state could be
    // over before the checks below.
    despacio.delay = std::chrono::milliseconds(300);
    e.server.on("POST", kRutaDeProductosDelEditor, despacio);
    e.server.on("PUT", "/api/admin/productos/n1",
                productoRespondido(Json::parse(R"({"id":"n1","nombre":"Té verde","precio":3})")));
    EditorDeProducto* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja.data(), "producto-titulo")->text(), u"Nuevo producto"_qs);
    // Photos and deletion both need a product that exists, so neither button shows before the
    // first save.
    EXPECT_FALSE(visibleEn(hoja.data(), "producto-foto"));
    EXPECT_FALSE(visibleEn(hoja.data(), "producto-quitar"));
    // Shop mode carries its inventory.
    EXPECT_NE(findByName<QWidget>(hoja.data(), u"producto-inventario"_qs), nullptr);

    // One press reports both empty fields, so the checks do not stop at the first error.
    pulsar("producto-guardar");
    EXPECT_EQ(error("producto-nombre"), u"Ponle un nombre."_qs);
    EXPECT_EQ(error("producto-precio"), u"Escribe el precio."_qs);
    escribir("producto-nombre", u"  Té verde "_qs);
    escribir("producto-precio", u"12,5"_qs);
    // Phrases are split at the commas and trimmed, and blank pieces are dropped: this text gives
    // "cafe negro" and "cafe".
    escribirTexto("producto-frases", u" cafe negro , , cafe "_qs);
    pulsar("producto-guardar");
    // Busy while the save runs.
    auto* guardar = requerido<QPushButton>(hoja.data(), "producto-guardar");
    EXPECT_EQ(guardar->text(), u"Guardando…"_qs);
    EXPECT_FALSE(guardar->isEnabled());
    // `actual` is empty for a new product and gets its value once the save is answered, which
    // makes it the sign that the reply was handled.
    ASSERT_TRUE(waitFor([&] { return editor->actual().has_value(); }));
    const Json enviado = cuerpo("POST", kRutaDeProductosDelEditor);
    EXPECT_EQ(enviado["nombre"], "Té verde");
    EXPECT_EQ(enviado["precio"], 12.5);
    EXPECT_EQ(enviado["frases"], Json::parse(R"(["cafe negro","cafe"])"));
    EXPECT_TRUE(enviado["precioPromo"].is_null());
    EXPECT_EQ(enviado["activo"], true);
    EXPECT_EQ(requerido<QLabel>(hoja.data(), "producto-titulo")->text(), u"Editar producto"_qs);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              u"Producto guardado. Ya puedes añadirle fotos aquí abajo."_qs);
    EXPECT_TRUE(visibleEn(hoja.data(), "producto-foto"));
    EXPECT_TRUE(visibleEn(hoja.data(), "producto-quitar"));
    EXPECT_TRUE(hoja->isVisible());

    // The product now has the id n1 from the reply, so the same button sends a PUT to it, and this
    // time the sheet closes.
    pulsar("producto-guardar");
    EXPECT_TRUE(resultado());
    EXPECT_EQ(cuerpo("PUT", "/api/admin/productos/n1")["nombre"], "Té verde");
}

TEST_F(EditorDeProductoTest, ThePromotionsChecksAndWhatItSends) {
    e.server.on("POST", kRutaDeProductosDelEditor,
                productoRespondido(Json::parse(R"({"id":"n2","nombre":"Café","precio":10})")));
    abrir();
    escribir("producto-nombre", u"Café"_qs);
    escribir("producto-precio", u"10"_qs);
    promocion(true);
    // Equal to the normal price, which is not low enough. The steps below put right one thing at a
    // time, so each press runs into the next check.
    escribir("producto-precio-promo", u"10"_qs);
    pulsar("producto-guardar");
    EXPECT_EQ(error("producto-precio-promo"), u"Tiene que ser menor que el precio normal."_qs);
    escribir("producto-precio-promo", u"8"_qs);
    pulsar("producto-guardar");
    EXPECT_EQ(error("producto-promo-hasta"), u"Elige hasta cuándo dura."_qs);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kRutaDeProductosDelEditor), 0u);
    // With no price only the promotion price's sign is checked.
    escribir("producto-precio", QString());
    escribir("producto-precio-promo", u"50"_qs);
    pulsar("producto-guardar");
    EXPECT_EQ(error("producto-precio"), u"Escribe el precio."_qs);
    // 50 would be too high against a price of 10, but with the price empty there is nothing to
    // compare it with.
    EXPECT_EQ(error("producto-precio-promo"), QString());

    escribir("producto-precio", u"10"_qs);
    pulsar("producto-promo-en-porcentaje");
    // The two values sit just outside the allowed range of 1 to 99.
    for (const char* fuera : {"0", "100"}) {
        escribir("producto-promo-pct", QString::fromLatin1(fuera));
        pulsar("producto-guardar");
        EXPECT_EQ(error("producto-promo-pct"), u"Entre 1 y 99 %."_qs) << fuera;
    }
    escribir("producto-promo-pct", u"20"_qs);
    // 10 less 20 % is 8, and whole amounts show without decimals.
    EXPECT_EQ(requerido<QLabel>(hoja.data(), "producto-promo-pct-ayuda")->text(),
              u"Queda en $8 (antes $10). Si cambias el precio, la promoción lo sigue."_qs);
    const QDate hoy = e.reloj.ahora().toLocalTime().date();
    // A promotion with no day yet opens the picker a week from today. The day chosen is another
    // one, so the body cannot pass with the proposed day.
    elegirDia(hoy.addDays(30), hoy.addDays(7));
    EXPECT_EQ(requerido<QPushButton>(hoja.data(), "producto-promo-hasta")->text(),
              u"Hasta el "_qs + formatearFecha(hoy.addDays(30), u"d 'de' MMMM") + u", incluido"_qs);
    pulsar("producto-guardar");
    // Exactly one POST: none of the refused presses before this one sent anything.
    ASSERT_TRUE(waitFor(
        [&] { return en_pantalla::pedidasA(e.server, "POST", kRutaDeProductosDelEditor) == 1; }));
    const Json enviado = cuerpo("POST", kRutaDeProductosDelEditor);
    // Both go out: the price worked out from the percentage and the percentage itself.
    EXPECT_EQ(enviado["precioPromo"], 8);
    EXPECT_EQ(enviado["promoPorcentaje"], 20);
    EXPECT_EQ(enviado["promoHasta"], claveDeDia(hoy.addDays(30)).toStdString());
}

TEST_F(EditorDeProductoTest, AnEndedPromotionsPickerStartsTodayAndTurningItOffSendsNulls) {
    const QDate hoy = e.reloj.ahora().toLocalTime().date();
    // Worked out from the test's clock, so the promotion has ended whatever day the test runs. The
    // JSON still says `promoVigente`, and the picker has to go by the date all the same.
    const std::string ayer = claveDeDia(hoy.addDays(-1)).toStdString();
    const std::string producto = R"({"id":"p1","nombre":"Collar","precio":10,"precioPromo":8,
        "promoVigente":true,"promoHasta":")" +
                                 ayer + R"(","botones":[{"label":"A"},{"label":"B"}]})";
    e.server.on("PUT", "/api/admin/productos/p1", productoRespondido(Json::parse(producto)));
    abrir(producto.c_str(), false, true);
    // The direct-sales rule under the description.
    EXPECT_TRUE(visibleEn(hoja.data(), "producto-regla-publicidad"));
    EXPECT_EQ(requerido<QLineEdit>(hoja.data(), "producto-precio")->text(), u"10"_qs);
    // Not before today, though the stored promotion ended yesterday.
    elegirDia(hoy.addDays(1), hoy);
    // Turned off after a day was picked, so neither that day nor the stored price may reach the
    // body. The three promotion fields go as nulls and not as missing keys.
    promocion(false);
    pulsar("producto-guardar");
    EXPECT_TRUE(resultado());
    const Json enviado = cuerpo("PUT", "/api/admin/productos/p1");
    EXPECT_TRUE(enviado["precioPromo"].is_null());
    EXPECT_TRUE(enviado["promoPorcentaje"].is_null());
    EXPECT_TRUE(enviado["promoHasta"].is_null());
}

TEST_F(EditorDeProductoTest, PhotosRefusalsAndTheDeleteQuestion) {
    // The last photo has a "local-" id and no address, which is how one still waiting to be
    // uploaded looks. The two buttons are there for the delete question, which names them.
    const char* const conFotos = R"({"id":"p1","nombre":"Collar","precio":10,
        "fotos":[{"id":"f1","url":"/f1.png"},{"id":"f2","url":"/f2.png"},{"id":"f3","url":"/f3.png"},
                 {"id":"local-9","url":""}],
        "botones":[{"label":"A"},{"label":"B"}]})";
    EditorDeProducto* editor = abrir(conFotos);
    ASSERT_NE(editor, nullptr);
    // Four photos: no room for another.
    EXPECT_EQ(findByName<QWidget>(hoja.data(), u"producto-foto"_qs), nullptr);
    // The server does not know this photo yet, so there is nothing to delete there and the press
    // is answered with an error snack.
    pulsar("producto-foto-quitar-local-9");
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              u"Esta foto todavía no se subió: podrás quitarla cuando vuelva la conexión."_qs);
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));

    e.server.on("PUT", "/api/admin/productos/p1",
                Respuesta{.status = 422, .body = R"({"message":"Revisa los datos.",
                    "errors":{"precio":["Demasiado alto."],"nombre":["Ya existe."]}})"});
    pulsar("producto-guardar");
    ASSERT_TRUE(waitFor([&] { return !error("producto-precio").isEmpty(); }));
    EXPECT_EQ(error("producto-precio"), u"Demasiado alto."_qs);
    EXPECT_EQ(error("producto-nombre"), u"Ya existe."_qs);
    // The snack holds one message: the price's, which comes first in the reply, and not the
    // general one. Both fields still show their own.
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), u"Demasiado alto."_qs);
    EXPECT_TRUE(hoja->isVisible());

    pulsar("producto-quitar");
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "producto-borrar");
    ASSERT_NE(pregunta, nullptr);
    // The labels come from the product's `botones`, so the user sees where it will disappear from
    // before agreeing.
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains(
        u"Se borra con sus fotos, y deja de salir en «A», «B»."_qs));
    requerido<QPushButton>(pregunta, "producto-borrar-no")->click();
    QTest::qWait(30);
    // Nothing written: closing says so.
    hoja->reject();
    EXPECT_FALSE(resultado());
}

TEST_F(EditorDeProductoTest, OnlyAnAddedPhotoStillReloadsTheList) {
    // The extension is in capitals on purpose: the upload must still be declared as image/png.
    elegirFoto(u"foto.PNG"_qs);
    e.server.on("POST", "/api/admin/productos/p1/fotos",
                productoRespondido(Json::parse(R"({"id":"p1","nombre":"Collar","precio":10,
                    "fotos":[{"id":"f1","url":"/f1.png"}]})")));
    abrir(R"({"id":"p1","nombre":"Collar","precio":10})");
    pulsar("producto-foto");
    // The remove button carries the id f1 from the reply, so finding it means that the upload was
    // answered and the photos redrawn.
    ASSERT_TRUE(waitFor([&] {
        return findByName<QWidget>(hoja.data(), u"producto-foto-quitar-f1"_qs) != nullptr;
    }));
    const std::optional<Peticion> subida = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.path == "/api/admin/productos/p1/fotos"; });
    ASSERT_TRUE(subida.has_value());
    EXPECT_EQ(subida->header("Content-Type"), "image/png");
    pulsar("producto-cerrar");
    // The product itself was never saved here. The uploaded photo alone makes the result true.
    EXPECT_TRUE(resultado());
}

TEST_F(EditorDeProductoTest, OfflineANewProductGetsALocalIdAndTakesAPhotoAtOnce) {
    elegirFoto(u"foto.jpg"_qs);
    e.server.on("GET", kRutaDeProductosDelEditor, productoRespondido(Json::array()));
    ProductosRemoteDataSource fuente(e.api);
    // Listed while the server still answers, as after `bajar` it no longer can. The returned list
    // itself is not used.
    esperar(fuente.listar());
    e.server.bajar();
    EditorDeProducto* editor = abrir();
    escribir("producto-nombre", u"Vela"_qs);
    escribir("producto-precio", u"4"_qs);
    pulsar("producto-guardar");
    // No reply can bring an id now, so `actual` is filled with one made on this side. The wait is
    // longer than usual because the failed connection comes first.
    ASSERT_TRUE(waitFor([&] { return editor->actual().has_value(); }, 10000));
    EXPECT_FALSE(editor->actual()->id.isEmpty());
    EXPECT_EQ(editor->actual()->id.size(), 36);
    // No second save is needed: the local id is enough to hang a photo on.
    pulsar("producto-foto");
    ASSERT_TRUE(waitFor([&] { return editor->actual()->fotos.size() == 1; }, 10000));
    // This prefix is what the remove button goes by when it refuses a photo not yet uploaded, as
    // the photos case shows.
    EXPECT_TRUE(editor->actual()->fotos[0].id.startsWith(u"local-"_qs));
    hoja->reject();
    // The sheet is only dismissed, but the product and photo taken offline count as written, so
    // the result is true.
    EXPECT_TRUE(resultado());
}

}  // namespace
