// The colours card of the "Tu tienda" tab: themes, codes, advice and preview, over the
// loopback server with its down switch, and over the demo's shop.
#include "presentation/screens/tienda/tu_tienda.h"

#include "core/theme/colores.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Opens the settings tab in a window, types and clicks in it, and checks the widgets, the tab's
// state and the bodies of the PUT requests. Over the loopback server, abrir sets the GET answer
// and builds the tab; only then can fields and chips be found by object name. Typed codes reach
// the swatches, the advice and the preview through EstadoDeTuTienda and wait for the save button,
// while own themes are sent at once and alone. The last test uses the demo's shop, where a second
// tab reads back what the first saved. This one route serves both reading and saving.
constexpr const char* kRutaDeColoresDeTienda = "/api/admin/tienda/ajustes";

// `n` own themes "T1" … "Tn", each with its principal colour only.
Json temasPropiosDePrueba(int n) {
    Json temas = Json::array();
    for (int i = 1; i <= n; ++i) {
        // The last digit is i % 10, so the code keeps six digits at T10, which gets "#334450";
        // from T11 on the colours would repeat.
        temas.push_back({{"nombre", "T" + std::to_string(i)},
                         {"colores", {{"principal", "#33445" + std::to_string(i % 10)}}}});
    }
    return temas;
}

// The tab in `ventana`, once its settings are read.
AjustesTiendaTab* pestanaDeColores(QWidget* ventana, ProductosRemoteDataSource& fuente,
                                   Clock& reloj) {
    auto* tab =
        new AjustesTiendaTab(ServiciosDeTuTienda{.productos = fuente, .reloj = reloj}, ventana);
    ventana->layout()->addWidget(tab);
    tab->show();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function must return the tab. The short wait afterwards lets the event loop handle what
    // loading left pending.
    EXPECT_TRUE(waitFor([&] { return tab->estado().cargados().has_value(); }));
    QTest::qWait(30);
    return tab;
}

class ColoresDeTuTiendaTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        // The server keeps what it is sent and answers with all it holds.
        e.server.on("PUT", kRutaDeColoresDeTienda, [this](const Peticion& p) {
            // update() merges only the top level: a body holding just "temas" replaces that whole
            // list and leaves the other settings as they were. The answer therefore carries the
            // full settings, not only what was sent.
            guardadoAqui.update(Json::parse(p.body));
            return Respuesta{.body = Json{{"data", guardadoAqui}}.dump()};
        });
    }

    // The GET answer is fixed to `datos` when the tab opens. Later PUTs change guardadoAqui but
    // not this answer, so tests look for a saved change in the tab's state or in the request, not
    // by opening the tab again.
    AjustesTiendaTab* abrir(Json datos) {
        guardadoAqui = datos;
        e.server.on("GET", kRutaDeColoresDeTienda, Respuesta{.body = Json{{"data", datos}}.dump()});
        return pestanaDeColores(ventana.get(), fuente, e.reloj);
    }

    // The search starts at the window and not at the tab, so the same call also reaches the fields
    // of the dialogs opened over it.
    template <class W = QWidget>
    W* w(const char* clave) {
        return requerido<W>(ventana.get(), clave);
    }
    void pulsar(const char* clave) { QTest::mouseClick(w(clave), Qt::LeftButton); }
    QLineEdit* campo(const char* rol) {
        // The joined string is a temporary that lives until the end of this full expression, so
        // the pointer from c_str() stays valid during the lookup.
        return w<QLineEdit>((std::string("color-") + rol).c_str());
    }
    // Several labels share this object name and hidden ones remain in the window, so only those
    // that would be visible within it count as advice.
    QStringList avisos() {
        QStringList textos;
        for (QLabel* l : ventana->findChildren<QLabel*>(QStringLiteral("tienda-aviso-contraste"))) {
            if (l->isVisibleTo(ventana.get())) {
                textos << l->text();
            }
        }
        return textos;
    }
    QString snack() { return en_pantalla::snackDe(ventana.get()); }
    // Hides the snack after reading it; otherwise a text left on screen could satisfy the next
    // wait. The result is returned so that callers can stop with ASSERT, which the EXPECT here
    // does not do.
    bool esperarSnack(const QString& texto) {
        const bool visto = waitFor([&] { return snack() == texto; });
        EXPECT_TRUE(visto) << snack().toStdString();
        hideAppSnack(ventana.get());
        return visto;
    }
    std::size_t guardados() {
        return en_pantalla::pedidasA(e.server, "PUT", kRutaDeColoresDeTienda);
    }
    // Keeps the last match, since requests are walked in the order the server lists them. With no
    // PUT at all the result is a null Json, whose size is 0.
    Json ultimoGuardado() {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kRutaDeColoresDeTienda) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }
    // Saves the written colours as a theme named `nombre` through the dialog.
    void comoTema(const char* nombre) {
        pulsar("tema-guardar");
        // A failed ASSERT leaves only this helper, not the test that called it; the caller stops
        // at its own check of the snack.
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "tema-nombre-hoja"), nullptr);
        escribirEn(w<QLineEdit>("tema-nombre"), QString::fromUtf8(nombre));
        pulsar("tema-nombre-listo");
    }
    QStringList nombresDeTemas(AjustesTiendaTab* tab) {
        QStringList nombres;
        for (const TemaTienda& t : tab->estado().temas()) {
            nombres << t.nombre;
        }
        return nombres;
    }
    VistaPreviaDeTuTienda* vista() { return w<VistaPreviaDeTuTienda>("tienda-vista-previa"); }

    ProductosRemoteDataSource fuente{e.api};
    Json guardadoAqui;
};

// The colours of the state set from six codes, and what it advises.
QStringList avisosPara(EstadoDeTuTienda& s, const ColoresTienda& c) {
    // Replaces the six codes together, so nothing from an earlier call affects the advice that is
    // read next.
    s.ponerColores(c);
    return s.avisosDeContraste();
}

// Works on the state alone, without a tab or a request, because the advice depends only on the
// colours. It goes from the presets, which must be silent, to a sweep of greys around the limits,
// and ends with the one role that must change nothing.
TEST_F(ColoresDeTuTiendaTest, PresetsGiveNoAdviceAndEachAdviceStartsBelowItsRatio) {
    const auto& serie = EstadoDeTuTienda::temasDeSerie();
    QStringList nombres;
    for (const TemaTienda& t : serie) {
        nombres << t.nombre;
    }
    EXPECT_EQ(nombres,
              (QStringList{"Marfil y ciruela", "Clásico", "Natural", "Elegante", "Rosa", "Mar"}));
    // The second preset equals a default ColoresTienda. The cases below start from those defaults
    // and change one role, so the advice they look for comes from that role.
    EXPECT_TRUE(serie[1].colores == ColoresTienda{});
    // Compared as text on purpose: this fixes the order of the roles and the capital letters of
    // the codes, besides their values.
    EXPECT_EQ(serie[0].colores.toJson().dump(),
              R"({"fondo":"#F7F5F2","principal":"#665865","secundario":"#A79CB8",)"
              R"("acento":"#D4B483","bordes":"#B7A9A0","disponible":"#A7B3A4"})");
    EstadoDeTuTienda s(fuente, e.reloj);
    for (const TemaTienda& t : serie) {
        EXPECT_EQ(avisosPara(s, t.colores), QStringList()) << t.nombre.toStdString();
    }

    const QString claro = QStringLiteral(
        "El color principal es muy claro: los precios casi no se leerán sobre las tarjetas "
        "blancas.");
    const QString aviso = QStringLiteral(
        "El aviso de arriba se leerá con dificultad sobre el "
        "secundario.");
    const QString texto = QStringLiteral("El texto se leerá con dificultad sobre el fondo.");
    ColoresTienda blanco;
    blanco.principal = QStringLiteral("#ffffff");
    EXPECT_EQ(avisosPara(s, blanco), QStringList{claro});

    // Over the greys: a ratio that reaches the limit gives nothing, one just under it the advice.
    const auto gris = [](int v) {
        return hexDe(QColor(v, v, v));
    };
    // One row per role: the member to change, the lowest ratio without advice and the text
    // expected below it. contraBlanco measures against the white of the cards, for the principal;
    // the other two are measured against the text colour that textoSobre picks for that same grey.
    struct Limite {
        QString ColoresTienda::*rol;
        double ratio;
        QString texto;
        bool contraBlanco;
    };
    for (const Limite& l : {Limite{&ColoresTienda::principal, 3.0, claro, true},
                            Limite{&ColoresTienda::secundario, 4.5, aviso, false},
                            Limite{&ColoresTienda::fondo, 4.5, texto, false}}) {
        SCOPED_TRACE(l.texto.toStdString());
        int vistos = 0;
        for (int v = 0; v < 256; ++v) {
            const QColor c(v, v, v);
            const double r = contraste(c, l.contraBlanco ? QColor(Qt::white) : textoSobre(c));
            ColoresTienda colores;
            // `.*` binds more loosely than `.`, so this reads as colores.*(l.rol) and writes the
            // role that the row names.
            colores.*l.rol = gris(v);
            const bool avisa = avisosPara(s, colores).contains(l.texto);
            EXPECT_EQ(avisa, r < l.ratio) << v << " " << r;
            vistos += avisa ? 1 : 0;
        }
        // The comparison above would also hold if no grey fell below the limit and no advice came.
        // At least one advice must have been seen for the sweep to prove anything.
        EXPECT_GT(vistos, 0);
    }

    // "disponible" changes no advice and nothing drawn.
    ColoresTienda otro;
    otro.disponible = QStringLiteral("#FFFFFF");
    EXPECT_EQ(avisosPara(s, otro), QStringList());
    VistaPreviaDeTuTienda a;
    VistaPreviaDeTuTienda b;
    // Two images are equal only if their sizes match too, so both previews get the same width and
    // the height they ask for. grab() paints them although neither is shown.
    a.resize(420, a.sizeHint().height());
    b.resize(420, b.sizeHint().height());
    a.poner({ColoresTienda{}, QStringLiteral("Luna"), QStringLiteral("Hola")});
    b.poner({otro, QStringLiteral("Luna"), QStringLiteral("Hola")});
    EXPECT_EQ(a.grab().toImage(), b.grab().toImage());
}

TEST_F(ColoresDeTuTiendaTest, TypedCodesThePaletteAndTheChipsFillTheFieldsAndThePreview) {
    // There is a business name but no shop name or notice, so the preview's header has to start
    // from its fallbacks. The own theme sets just two roles, which the chip checks further down
    // rely on.
    AjustesTiendaTab* tab = abrir(Json::parse(R"({"nombreEmpresa":"Bisutería Luna",
        "temas":[{"nombre":"Propio","colores":{"principal":"#123456","fondo":"#FAFAFA"}}]})"));
    const EstadoDeTuTienda& s = tab->estado();
    EXPECT_EQ(avisos(), QStringList());
    ASSERT_TRUE(vista()->isVisible());
    EXPECT_EQ(vista()->entrada().nombre, "Bisutería Luna");
    EXPECT_EQ(vista()->entrada().aviso, "El aviso de arriba");

    // Only "#", digits and a–f, up to seven.
    QLineEdit* principal = campo("principal");
    // The letters z and g and the dash are dropped, leaving "#123456789", and the cut at seven
    // characters gives "#123456".
    escribirEn(principal, QStringLiteral("#zz12g-3456789"));
    EXPECT_EQ(principal->text(), "#123456");
    // Typed without "#" or in small letters, a code still counts: "a1b2c3" is sent as "#A1B2C3".
    escribirEn(principal, QStringLiteral("665865"));
    escribirEn(campo("secundario"), QStringLiteral("a1b2c3"));
    EXPECT_EQ(vista()->entrada().colores.principal, "#665865");
    QWidget* cuadro = w("color-cuadro-principal");
    EXPECT_EQ(cuadro->grab().toImage().pixelColor(10, 10), QColor(0x66, 0x58, 0x65));
    w<QPushButton>("tienda-guardar")->click();
    ASSERT_TRUE(esperarSnack(QStringLiteral("Guardado.")));
    EXPECT_EQ(ultimoGuardado()["colores"]["principal"], "#665865");
    EXPECT_EQ(ultimoGuardado()["colores"]["secundario"], "#A1B2C3");

    // Five digits: no colour in the swatch, no advice, no preview; chips and palette still work.
    escribirEn(principal, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(avisos().size(), 1);
    escribirEn(principal, QStringLiteral("#66586"));
    EXPECT_NE(cuadro->grab().toImage().pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(avisos(), QStringList());
    EXPECT_FALSE(vista()->isVisible());
    EXPECT_FALSE(s.coloresEscritos().has_value());
    w<QPushButton>("tienda-guardar")->click();
    QTest::qWait(50);
    EXPECT_EQ(w<QLabel>("tienda-colores-error")->text(), "Cada color, como #665865.");
    EXPECT_TRUE(w("tienda-colores-error")->isVisible());

    pulsar("color-cuadro-principal");
    AppSheet* paleta = en_pantalla::hojaEn(ventana.get(), "paleta");
    ASSERT_NE(paleta, nullptr);
    EXPECT_EQ(w<TituloRecortado>("paleta-titulo")->completo(), "Principal");
    escribirEn(w<QLineEdit>("paleta-hex"), QStringLiteral("#abcdef"));
    pulsar("paleta-listo");
    ASSERT_TRUE(waitFor([&] { return principal->text() == "#ABCDEF"; }));
    EXPECT_TRUE(vista()->isVisible());
    // Cancelling must leave the field as it was. The settings held no colours, so the background
    // is still the default white.
    pulsar("color-cuadro-fondo");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "paleta"), nullptr);
    pulsar("paleta-cancelar");
    QTest::qWait(50);
    EXPECT_EQ(campo("fondo")->text(), "#FFFFFF");

    // A chip fills all six as stored; an own theme's missing codes are the defaults.
    escribirEn(campo("acento"), QStringLiteral("#12"));
    pulsar("tema-Mar");
    // Listed in the order of rolesDeColor(): background, principal, secondary, accent, borders and
    // "disponible". The same index is used below for the state and for the field.
    const std::vector<QString> mar{"#F5FAFC", "#0E5A7A", "#D3E9F2",
                                   "#F2A541", "#C3DDE8", "#2E8B57"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.color(i), mar[i]);
        EXPECT_EQ(campo(EstadoDeTuTienda::rolesDeColor()[i])->text(), mar[i]);
    }
    EXPECT_TRUE(vista()->isVisible());
    pulsar("tema-propio-Propio");
    EXPECT_EQ(principal->text(), "#123456");
    // The default accent, not the "#F2A541" that the Mar chip had just left in the field: a role
    // missing from a theme is reset, not kept.
    EXPECT_EQ(campo("acento")->text(), "#D97706");
    // Only the first save was sent. The one with five digits was stopped before any request, and
    // chips and palette only fill fields.
    EXPECT_EQ(guardados(), 1u);

    // The header: the typed name, else the business's; the notice while it has text.
    escribirEn(w<QLineEdit>("tienda-nombre"), QStringLiteral("  Luna  "));
    EXPECT_EQ(vista()->entrada().nombre, "Luna");
    // Spaces alone count as no text, for the name here and for the notice below, so both return to
    // their fallbacks.
    escribirEn(w<QLineEdit>("tienda-nombre"), QStringLiteral("   "));
    EXPECT_EQ(vista()->entrada().nombre, "Bisutería Luna");
    w<QPlainTextEdit>("tienda-aviso")->setPlainText(QStringLiteral("  "));
    EXPECT_EQ(vista()->entrada().aviso, "El aviso de arriba");
    w<QPlainTextEdit>("tienda-aviso")->setPlainText(QStringLiteral(" Envíos gratis "));
    EXPECT_EQ(vista()->entrada().aviso, "Envíos gratis");
}

TEST_F(ColoresDeTuTiendaTest, TheHeaderTextFollowsTheColourUnderIt) {
    // Wide capitals have thick strokes, which leave enough pixels of pure ink. The blended edges
    // of the letters match neither colour and are not counted.
    abrir(Json::parse(R"({"nombre":"MMMMMMMMMM"})"));
    // Grey 130 is light enough for the dark text; the default principal takes white.
    for (const auto& [codigo, tinta, otra] :
         {std::tuple{"#828282", QColor(0x11, 0x11, 0x11), QColor(Qt::white)},
          std::tuple{"#1F2937", QColor(Qt::white), QColor(0x11, 0x11, 0x11)}}) {
        SCOPED_TRACE(codigo);
        escribirEn(campo("principal"), QString::fromLatin1(codigo));
        const QImage imagen = vista()->grab().toImage();
        const qreal escala = imagen.devicePixelRatio();
        int deTinta = 0;
        int deOtra = 0;
        // The band is in logical pixels and is scaled to those of the image. It has to stay inside
        // the header: for the grey case the other ink is white, and white from outside the header
        // would be counted as text.
        for (int y = 4; y < 44; ++y) {
            for (int x = 16; x < 200; ++x) {
                const QColor c = imagen.pixelColor(int(x * escala), int(y * escala));
                deTinta += c == tinta ? 1 : 0;
                deOtra += c == otra ? 1 : 0;
            }
        }
        EXPECT_GT(deTinta, 20);
        EXPECT_EQ(deOtra, 0);
    }
}

TEST_F(ColoresDeTuTiendaTest, OwnThemesAreSavedReplacedLimitedAndRemovedOnTheirOwn) {
    // Ten numbered themes and Rosa at index 2 make eleven, one short of the limit, so a single new
    // theme still fits further on.
    Json temas = temasPropiosDePrueba(10);
    temas.insert(temas.begin() + 2,
                 Json::parse(R"({"nombre":"Rosa","colores":{"principal":"#9D3C5B"}})"));
    AjustesTiendaTab* tab = abrir(Json{{"temas", temas}, {"nombre", "Sin tocar"}});
    ASSERT_EQ(tab->estado().temas().size(), 11u);
    // This typed name is never saved. It has to stay in its field after the theme requests and
    // must not travel in them.
    escribirEn(w<QLineEdit>("tienda-nombre"), QStringLiteral("Escrito sin guardar"));

    // Another letter case replaces it in its place, with the name as typed.
    pulsar("tema-Natural");
    comoTema("rosa");
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «rosa» actualizado.")));
    Json cuerpo = ultimoGuardado();
    // The body holds "temas" and nothing else, so the unsaved name above cannot slip in with a
    // theme.
    ASSERT_EQ(cuerpo.size(), 1u);
    ASSERT_EQ(cuerpo["temas"].size(), 11u);
    EXPECT_EQ(cuerpo["temas"][2].dump(),
              R"({"nombre":"rosa","colores":{"fondo":"#F6F7F2","principal":"#3F5B3A",)"
              R"("secundario":"#DCE5D3","acento":"#C08A3E","bordes":"#CBD5C0",)"
              R"("disponible":"#4E8A3E"}})");
    EXPECT_EQ(nombresDeTemas(tab)[2], "rosa");
    EXPECT_NE(ventana->findChild<QWidget*>(QStringLiteral("tema-propio-rosa")), nullptr);
    EXPECT_EQ(w<QLineEdit>("tienda-nombre")->text(), "Escrito sin guardar");

    // A preset's name is a new own theme at the end; the presets stay as they are.
    comoTema("Mar");
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «Mar» guardado: ya está con los demás.")));
    ASSERT_EQ(tab->estado().temas().size(), 12u);
    EXPECT_EQ(nombresDeTemas(tab).back(), "Mar");
    EXPECT_EQ(tab->estado().temas().back().colores.principal, "#3F5B3A");
    EXPECT_EQ(EstadoDeTuTienda::temasDeSerie()[5].colores.principal, "#0E5A7A");
    // Own chips are called "tema-propio-…", so this is the preset although an own Mar now exists.
    // The click also puts the preset's colours in the fields, which is why t1 is later saved with
    // "#0E5A7A".
    pulsar("tema-Mar");
    EXPECT_EQ(campo("principal")->text(), "#0E5A7A");

    // Twelve: a new name is refused without a request, a known one still replaced.
    const std::size_t antes = guardados();
    comoTema("Nuevo");
    ASSERT_TRUE(esperarSnack(QStringLiteral("Como mucho 12 temas tuyos: quita alguno.")));
    EXPECT_EQ(guardados(), antes);
    comoTema("t1");
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «t1» actualizado.")));
    EXPECT_EQ(nombresDeTemas(tab)[0], "t1");
    EXPECT_EQ(tab->estado().temas()[0].colores.principal, "#0E5A7A");

    // Removing sends the rest alone, its colours in role order.
    QTest::mouseClick(w<QToolButton>("tema-quitar-Mar"), Qt::LeftButton);
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «Mar» quitado.")));
    cuerpo = ultimoGuardado();
    ASSERT_EQ(cuerpo.size(), 1u);
    ASSERT_EQ(cuerpo["temas"].size(), 11u);
    std::vector<std::string> claves;
    // Index 3 is T3, which arrived with its principal alone. It is sent back with six roles, so
    // the missing ones are filled with defaults and written too.
    for (const auto& [clave, valor] : cuerpo["temas"][3]["colores"].items()) {
        claves.push_back(clave);
    }
    EXPECT_EQ(claves, (std::vector<std::string>{"fondo", "principal", "secundario", "acento",
                                                "bordes", "disponible"}));
    EXPECT_EQ(ventana->findChild<QWidget*>(QStringLiteral("tema-propio-Mar")), nullptr);

    // Refused: the "temas" error, else the message; the list as it was.
    const QStringList lista = nombresDeTemas(tab);
    for (const auto& [respuesta, texto] :
         {std::pair{R"({"message":"Revisa.","errors":{"temas":["Un nombre se repite."]}})",
                    "Un nombre se repite."},
          std::pair{R"({"message":"No se pudo guardar."})", "No se pudo guardar."}}) {
        // Takes the place of the handler that accepted saves, and stays for the rest of the test.
        // The last case is not affected, since it must not send anything.
        e.server.on("PUT", kRutaDeColoresDeTienda, Respuesta{.status = 422, .body = respuesta});
        QTest::mouseClick(w<QToolButton>("tema-quitar-T3"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return snack() == QString::fromUtf8(texto); })) << texto;
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        hideAppSnack(ventana.get());
        EXPECT_EQ(nombresDeTemas(tab), lista);
        EXPECT_TRUE(w("tema-quitar-T3")->isEnabled());
    }

    // An invalid code: the advice, and no dialog.
    const std::size_t intentos = guardados();
    escribirEn(campo("bordes"), QStringLiteral("#12345"));
    pulsar("tema-guardar");
    ASSERT_TRUE(esperarSnack(QStringLiteral("Revisa los colores: cada uno como #665865.")));
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("tema-nombre-hoja")), nullptr);
    EXPECT_EQ(guardados(), intentos);
}

// The delay holds the request open long enough to look at the busy state. The answer names "Del
// servidor", which was never sent, and lacks T3, which was, so the final list shows whether it was
// taken from the server or from the tab.
TEST_F(ColoresDeTuTiendaTest, WhileAThemesSaveRunsNoOtherStartsAndTheAnswerGivesTheList) {
    AjustesTiendaTab* tab = abrir(Json{{"temas", temasPropiosDePrueba(3)}});
    // The server answers late, with a list of its own.
    e.server.on("PUT", kRutaDeColoresDeTienda,
                Respuesta{.body = R"({"data":{"temas":[{"nombre":"T2","colores":{}},
                              {"nombre":"Del servidor","colores":{}}]}})",
                          .delay = 300ms});
    QTest::mouseClick(w<QToolButton>("tema-quitar-T1"), Qt::LeftButton);
    // The request must have arrived before the checks below, which then run while its answer is
    // still held back.
    ASSERT_TRUE(waitFor([&] { return guardados() == 1; }));
    EXPECT_TRUE(tab->estado().guardandoTemas());
    auto* quitarT2 = w<QToolButton>("tema-quitar-T2");
    EXPECT_FALSE(quitarT2->isEnabled());
    EXPECT_FALSE(w("tema-guardar")->isEnabled());
    // Both buttons are disabled, so these clicks must neither send a request nor open the dialog;
    // the count of 1 after the answer confirms it.
    QTest::mouseClick(quitarT2, Qt::LeftButton);
    pulsar("tema-guardar");
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("tema-nombre-hoja")), nullptr);
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «T1» quitado.")));
    EXPECT_EQ(guardados(), 1u);
    EXPECT_EQ(nombresDeTemas(tab), (QStringList{"T2", "Del servidor"}));
    EXPECT_TRUE(w("tema-quitar-T2")->isEnabled());
    EXPECT_TRUE(w("tema-guardar")->isEnabled());

    // The next removal starts from that list.
    e.server.on("PUT", kRutaDeColoresDeTienda, [](const Peticion& p) {
        // Echoes the body, so the list that comes back is the one just sent. With the earlier
        // answer in use, removing T2 leaves one theme; with the tab's old list, T3 would be sent
        // instead.
        return Respuesta{.body = Json{{"data", Json::parse(p.body)}}.dump()};
    });
    QTest::mouseClick(w<QToolButton>("tema-quitar-T2"), Qt::LeftButton);
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «T2» quitado.")));
    EXPECT_EQ(ultimoGuardado()["temas"].size(), 1u);
    EXPECT_EQ(ultimoGuardado()["temas"][0]["nombre"], "Del servidor");

    // Without a connection the themes are kept on the device and shown at once.
    e.server.bajar();
    QTest::mouseClick(w<QToolButton>("tema-quitar-Del servidor"), Qt::LeftButton);
    ASSERT_TRUE(esperarSnack(QStringLiteral("Tema «Del servidor» quitado.")));
    EXPECT_EQ(nombresDeTemas(tab), QStringList());
    const std::vector<OperacionGuardada> enCola =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u-owner")));
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Cambio en «Tu tienda»"));
}

// Over the demo's shop: a saved theme shows on the next read; the card at both widths.
class ColoresDeLaDemoBase : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;
};

// No answers are prepared here: reading and saving both go to the demo's shop, so what one tab
// saves is there for the next. With the fixture above, a second tab would read the first settings
// again.
class ColoresDeTuTiendaEnLaDemo : public ConLaDemo<ColoresDeLaDemoBase> {
protected:
    ColoresDeTuTiendaEnLaDemo()
        : ConLaDemo(QSize(1280, 900), QStringLiteral("tienda@marvessa.ec")) {}

    AjustesTiendaTab* abrirLaPestana() {
        return pestanaDeColores(ventana.get(), productos, e.reloj);
    }

    ProductosRemoteDataSource productos{e.api};
};

TEST_F(ColoresDeTuTiendaEnLaDemo, ASavedThemeComesBackAndTheCardShowsAtBothWidths) {
    AjustesTiendaTab* tab = abrirLaPestana();
    // The shop's own themes are counted, not assumed, so the test holds if the demo gets more of
    // them; it needs at least one.
    const std::size_t propios = tab->estado().temas().size();
    ASSERT_GE(propios, 1u);
    QTest::mouseClick(requerido<QWidget>(ventana.get(), "tema-Rosa"), Qt::LeftButton);
    QTest::mouseClick(requerido<QWidget>(ventana.get(), "tema-guardar"), Qt::LeftButton);
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "tema-nombre-hoja"), nullptr);
    escribirEn(requerido<QLineEdit>(ventana.get(), "tema-nombre"), QStringLiteral("Rosa Luna"));
    QTest::mouseClick(requerido<QWidget>(ventana.get(), "tema-nombre-listo"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tab->estado().temas().size() == propios + 1; }));
    // Deleting the tab also takes it out of the window. Otherwise the second tab would sit beside
    // it with the same object names, and a lookup could find a widget of the old one.
    delete tab;

    tab = abrirLaPestana();
    ASSERT_EQ(tab->estado().temas().size(), propios + 1);
    EXPECT_EQ(tab->estado().temas().back().nombre, "Rosa Luna");
    EXPECT_EQ(tab->estado().temas().back().colores.principal, "#9D3C5B");
    // The notice of the save would otherwise still cover part of the captured images.
    hideAppSnack(ventana.get());
    for (const auto& [ancho, nombre] : {std::pair{1280, "tu-tienda-colores.png"},
                                        std::pair{600, "tu-tienda-colores-movil.png"}}) {
        SCOPED_TRACE(nombre);
        // The layout follows the resize through events, so the wait comes before measuring;
        // positions read at once could be those of the former width.
        ventana->resize(ancho, 1100);
        QTest::qWait(150);
        auto* lista = requerido<QScrollArea>(ventana.get(), "tienda-ajustes-lista");
        QWidget* tarjeta = requerido<QWidget>(ventana.get(), "tienda-tarjeta-colores");
        // A maximum of 0 means nothing is left to scroll sideways: the content fits even at 600
        // wide.
        EXPECT_EQ(lista->horizontalScrollBar()->maximum(), 0);
        // mapTo gives the card's place within the scrolled content, whatever the current scroll.
        // Taking off 16 leaves a small margin above it, and the scroll bar limits the value to its
        // own range.
        lista->verticalScrollBar()->setValue(tarjeta->mapTo(lista->widget(), QPoint()).y() - 16);
        QTest::qWait(50);
        en_pantalla::capturar(ventana.get(), nombre);
    }
}

}  // namespace
