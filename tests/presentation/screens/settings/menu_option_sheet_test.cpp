// The option editor over the loopback server: the phrases and fields it sends, its checks, the
// option it goes on editing once created, its titles, its results, the visibility switch, the
// busy buttons, the products section by business and its look at both widths.
#include "presentation/screens/settings/menu_option_sheet.h"

#include "presentation/screens/settings/menu_material.h"
#include "presentation/widgets/opciones.h"

#include "pantallas_del_menu.h"
#include "vistazo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// It is the path a new option is posted to and, with "/<id>" added, the path a change is put to.
// escrituras() also takes it as a prefix, so writes to either form are counted.
const char* const kRutaDeOpciones = "/api/admin/menu/options";

// An option as the server answers it.
Json opcionDelServidor(const std::string& id, const std::string& label,
                       std::optional<std::string> padre = std::nullopt) {
    Json o{{"id", id},
           {"label", label},
           {"reply", "Te cuento: " + label + "."},
           {"position", 0},
           {"isActive", true},
           {"frases", {"lista de precios"}},
           {"productos", {"p1", "p2"}}};
    // The key is present either way, as null for a main option. Both arms are wrapped in Json
    // because a string and nullptr share no common type for the conditional.
    o["parentId"] = padre ? Json(*padre) : Json(nullptr);
    return o;
}

MenuOption opcionDelEditor(const std::string& id, const std::string& label,
                           std::optional<std::string> padre = std::nullopt) {
    // The option goes through the same JSON reader as a server answer, so the editor opens on the
    // values of opcionDelServidor: active, one phrase, and products p1 and p2.
    return MenuOption::fromJson(opcionDelServidor(id, label, std::move(padre)));
}

// The length is measured after trimming: in " a, bc, abc ,  precios " the pieces become "a", "bc",
// "abc" and "precios", and the first two are dropped for having one and two letters. "ab " is
// three characters long as written and still goes. Repeated phrases are kept, and so are spaces
// inside a phrase.
TEST(FrasesEnLista, CortaEnComasRecortaYDejaFueraLasDeMenosDeTresLetras) {
    struct Caso {
        const char* escrito;
        QStringList frases;
    };
    const std::vector<Caso> casos{
        {" a, bc, abc ,  precios ", {QStringLiteral("abc"), QStringLiteral("precios")}},
        {"", {}},
        {" , ,", {}},
        {"precios,precios, lista de precios",
         {QStringLiteral("precios"), QStringLiteral("precios"),
          QStringLiteral("lista de precios")}},
        {"qué venden", {QStringLiteral("qué venden")}},
        {"ab , abc", {QStringLiteral("abc")}},
    };
    for (const Caso& caso : casos) {
        // The literals hold UTF-8 bytes, as in "qué venden", so they are decoded explicitly. The
        // streamed text names the row that failed.
        EXPECT_EQ(frasesEnLista(QString::fromUtf8(caso.escrito)), caso.frases) << caso.escrito;
    }
}

class MenuOptionSheetTest : public ConPantallaDelMenu {
protected:
    void SetUp() override {
        // The base fixture goes first because the server used below belongs to it. An empty menu
        // is then the default answer for reads of the menu, and a test that needs another one
        // registers the same path again, as the length limit test does.
        ConPantallaDelMenu::SetUp();
        e.server.on("GET", MenuRemoteDataSource::kMenu,
                    Respuesta{.body = R"({"data":{"options":[]}})"});
    }

    // A test may end with its editor still open, either on purpose or because an ASSERT cut it
    // short. The order matters: rejecting the sheet lets the pending task finish, the task is then
    // awaited, and the base fixture is taken down last. After resultado() both members are empty
    // and the two steps are skipped.
    void TearDown() override {
        if (sheet) {
            sheet->reject();
        }
        if (tarea) {
            esperar(std::move(*tarea));
            tarea.reset();
        }
        ConPantallaDelMenu::TearDown();
    }

    // Opens the editor and leaves it running, so the test can work the sheet while the coroutine
    // waits for it to close. ASSERT_NE needs a function that returns void, so the sheet reaches
    // the test through the member.
    void abrir(std::optional<MenuOption> opcion = {}, std::optional<QString> padre = {},
               QSize tamano = QSize(1280, 800)) {
        auto* base = new QWidget;
        mostrar(base, tamano);
        // emplace drops a task that is still held, so a test that opens the editor again first
        // takes the earlier result with resultado().
        tarea.emplace(showMenuOptionSheet(base, servicios(), std::move(opcion), std::move(padre)));
        sheet = hoja("opcion-editor");
        ASSERT_NE(sheet, nullptr);
    }

    // What the editor gave once it closed.
    std::optional<bool> resultado() {
        // The sheet pointer turns null once the sheet is destroyed, and that is the sign of
        // closing. Call this once per opened editor, since it needs a task to be held. The value
        // is true when a save closed the editor, false for the close button or the cross, and
        // empty for the veil or Escape.
        EXPECT_TRUE(waitFor([&] { return !sheet; })) << "el editor sigue abierto";
        std::optional<bool> fin = esperar(std::move(*tarea));
        // Without the reset, TearDown would find the optional still filled and await a task that
        // was already moved from.
        tarea.reset();
        return fin;
    }

    template <class T = QWidget>
    T* de(const char* clave) {
        return requerido<T>(sheet.data(), clave);
    }
    QString titulo() { return de<QLabel>("opcion-titulo")->text(); }
    // The click travels as a Qt mouse event, so a disabled button does not react to it.
    void pulsar(const char* clave) { QTest::mouseClick(de<QPushButton>(clave), Qt::LeftButton); }
    // Replaces the content of the three fields. Leaving out the phrases empties that field, so on
    // an existing option they would be lost at the next save.
    void llenar(const QString& texto, const QString& respuesta, const QString& frases = {}) {
        escribirEn(de<QLineEdit>("opcion-texto"), texto);
        de<QPlainTextEdit>("opcion-respuesta")->setPlainText(respuesta);
        de<QPlainTextEdit>("opcion-frases")->setPlainText(frases);
    }
    // isVisibleTo asks whether the widget would show along with the sheet, whatever the state of
    // the window. A widget that does not exist counts as not visible, so EXPECT_FALSE holds both
    // for a hidden part and for one that was not built.
    bool visible(const char* clave) {
        QWidget* w = sheet->findChild<QWidget*>(QString::fromLatin1(clave));
        return w && w->isVisibleTo(sheet);
    }

    // The bodies sent with this method and path.
    std::vector<Json> cuerpos(const char* metodo, const std::string& ruta) const {
        // The path has to match exactly, so a POST to the collection and a PUT to one of its
        // options are told apart. Bodies come in the order of the requests and must be JSON,
        // because the parse throws on anything else.
        std::vector<Json> todos;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == metodo && p.path == ruta) {
                todos.push_back(Json::parse(p.body));
            }
        }
        return todos;
    }
    // The writes sent to an option's paths.
    std::size_t escrituras() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // rfind with position 0 is a test for the prefix, and the resulting bool adds 0 or 1.
            // A PUT to "/api/admin/menu/options/o1" counts, while a GET below the same path does
            // not.
            n += p.method != "GET" && p.path.rfind(kRutaDeOpciones, 0) == 0;
        }
        return n;
    }

    // A QPointer, so it clears itself when the sheet is deleted; resultado() and TearDown rely on
    // that.
    QPointer<AppSheet> sheet;
    // The outer optional tells whether an editor is pending. The inner one belongs to the result,
    // where empty means the editor was dismissed without an answer.
    std::optional<QCoro::Task<std::optional<bool>>> tarea;
};

// Follows one editor through two saves. The first sends a POST, and the sheet stays open and moves
// on to the option in the answer; the second sends a PUT to that option's id and closes the sheet
// with true.
TEST_F(MenuOptionSheetTest, UnaOpcionNuevaSeCreaYSigueAbiertaSobreLaCreadaHastaQueSeGuardaOtraVez) {
    Json creada = opcionDelServidor("n1", "Precios");
    creada["frases"] = {"abc", "precios"};
    e.server.on("POST", kRutaDeOpciones,
                Respuesta{.status = 201, .body = Json{{"data", creada}}.dump()});
    e.server.on("PUT", std::string(kRutaDeOpciones) + "/n1", Respuesta{.body = "{}"});
    abrir();
    EXPECT_EQ(titulo(), QStringLiteral("Nueva opción"));
    // The focus is waited for because it may arrive only after some turns of the event loop.
    EXPECT_TRUE(waitFor([&] { return ventana->focusWidget() == de<QLineEdit>("opcion-texto"); }));
    EXPECT_TRUE(visible("opcion-aviso-material"));
    EXPECT_FALSE(visible("opcion-visible"));
    // While the button has no text, the note speaks of «el nombre del botón»; once the field holds
    // "Precios ", it names «Precios», trimmed.
    EXPECT_EQ(de<QLabel>("opcion-frases-nota")->text(),
              QStringLiteral("El bot ya reconoce «el nombre del botón» por sí solo. Esto es por si "
                             "tu gente lo pide de otra manera. Sepáralas con comas."));

    llenar(QStringLiteral("Precios "), QStringLiteral("Desde $10."),
           QStringLiteral(" a, bc, abc ,  precios "));
    EXPECT_TRUE(
        de<QLabel>("opcion-frases-nota")->text().startsWith(u"El bot ya reconoce «Precios»"));
    pulsar("opcion-guardar");
    // The change of title shows that the answer has arrived and the editor has switched to the
    // created option. The checks that follow depend on it.
    ASSERT_TRUE(waitFor([&] { return titulo() == u"Editar opción"; }));
    EXPECT_EQ(snack(), QStringLiteral("Opción creada. Ya puedes añadirle material aquí abajo."));
    EXPECT_FALSE(snackDeError());
    const std::vector<Json> altas = cuerpos("POST", kRutaDeOpciones);
    ASSERT_EQ(altas.size(), 1u);
    EXPECT_EQ(altas[0]["frases"], Json::parse(R"(["abc","precios"])"));
    EXPECT_EQ(altas[0]["label"], "Precios");
    // For a main option the key is left out of the request, not sent as null.
    EXPECT_FALSE(altas[0].contains("parentId"));
    // It now edits the created option: its switch and material in place of the note.
    EXPECT_TRUE(waitFor([&] { return visible("opcion-visible"); }));
    EXPECT_NE(sheet->findChild<MaterialDeOpcion*>(), nullptr);
    EXPECT_FALSE(visible("opcion-aviso-material"));
    // The space at the end is still there: trimming applies to what is sent, and the field is not
    // rewritten with the label from the answer.
    EXPECT_EQ(de<QLineEdit>("opcion-texto")->text(), QStringLiteral("Precios "));

    de<QPlainTextEdit>("opcion-respuesta")->setPlainText(QStringLiteral("Desde $12."));
    pulsar("opcion-guardar");
    EXPECT_EQ(resultado(), true);
    // There is still a single POST, so the second save changed the created option and did not add
    // another one.
    EXPECT_EQ(cuerpos("POST", kRutaDeOpciones).size(), 1u);
    const std::vector<Json> cambios = cuerpos("PUT", std::string(kRutaDeOpciones) + "/n1");
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios[0]["reply"], "Desde $12.");
    EXPECT_EQ(cambios[0]["isActive"], true);
    EXPECT_EQ(cambios[0]["frases"], Json::parse(R"(["abc","precios"])"));
}

// Closing after the first save gives false although the option was created by then, because the
// result tells whether a save closed the editor. An answer without an option leaves no id to go on
// editing, so that save closes it.
TEST_F(MenuOptionSheetTest, CerrarTrasCrearDaNoYUnaRespuestaSinOpcionCierraConSi) {
    e.server.on("POST", kRutaDeOpciones,
                Respuesta{.status = 201,
                          .body = Json{{"data", opcionDelServidor("n1", "Precios")}}.dump()});
    abrir();
    llenar(QStringLiteral("Precios"), QStringLiteral("Desde $10."));
    pulsar("opcion-guardar");
    ASSERT_TRUE(waitFor([&] { return titulo() == u"Editar opción"; }));
    pulsar("opcion-cerrar");
    EXPECT_EQ(resultado(), false);

    // An answer that holds no option ends the editor as saved.
    e.server.on("POST", kRutaDeOpciones, Respuesta{.status = 201, .body = "{}"});
    abrir();
    llenar(QStringLiteral("Horario"), QStringLiteral("De 9 a 18."));
    pulsar("opcion-guardar");
    EXPECT_EQ(resultado(), true);
}

TEST_F(MenuOptionSheetTest, SinTextoNiRespuestaNoSeEnviaYElTextoNoPasaDelLimite) {
    e.server.on("GET", MenuRemoteDataSource::kMenu,
                Respuesta{.body = R"({"data":{"options":[]},"meta":{"maxLabelLength":12}})"});
    // The limit travels in the menu's meta, so the menu is loaded before the editor opens; the
    // answer from SetUp carries no limit.
    esperar(provider.load());
    abrir();
    // Spaces and line breaks alone count as empty in both fields.
    llenar(QStringLiteral("   "), QStringLiteral(" \n "));
    pulsar("opcion-guardar");
    EXPECT_EQ(de<QLabel>("opcion-texto-error")->text(), QStringLiteral("Ponle un texto al botón"));
    EXPECT_EQ(de<QLabel>("opcion-respuesta-error")->text(),
              QStringLiteral("Escribe qué responde esta opción"));
    EXPECT_TRUE(visible("opcion-texto-error"));
    // A request sent by mistake would reach the server a little later, so the count is read after
    // a pause.
    QTest::qWait(50);
    EXPECT_EQ(escrituras(), 0u);
    EXPECT_EQ(titulo(), QStringLiteral("Nueva opción"));

    // Typing past the menu's limit stops at it; the messages go once the fields are filled.
    auto* texto = de<QLineEdit>("opcion-texto");
    escribirEn(texto, QStringLiteral("Catalogo de temporada"));
    // The typed text has 21 characters. The first 12 are "Catalogo", a space, "de" and another
    // space, so the cut leaves a trailing space, and the counter includes it: 12/12.
    EXPECT_EQ(texto->text(), QStringLiteral("Catalogo de "));
    EXPECT_EQ(de<QLabel>("opcion-texto-contador")->text(), QStringLiteral("12/12"));
    EXPECT_EQ(de<QLabel>("opcion-texto-nota")->text(),
              QStringLiteral("Máximo 12 caracteres. En WhatsApp el texto se acorta según el tipo "
                             "de botón."));
    EXPECT_FALSE(visible("opcion-texto-error"));
    // Each message depends on its own field: the text has been filled in, while the reply is still
    // blank.
    EXPECT_TRUE(visible("opcion-respuesta-error"));
}

// The parent matters for the title and the request while the sub-option is new. Once it exists,
// the title is the same as for a main option, whether it was just created or was opened from the
// menu.
TEST_F(MenuOptionSheetTest, LasSubopcionesNuevasVanConSuPadreYLasQueExistenSeEditan) {
    e.server.on("POST", kRutaDeOpciones,
                Respuesta{.status = 201,
                          .body = Json{{"data", opcionDelServidor("s1", "Tallas", "m0")}}.dump()});
    abrir(std::nullopt, QStringLiteral("m0"));
    EXPECT_EQ(titulo(), QStringLiteral("Nueva subopción"));
    llenar(QStringLiteral("Tallas"), QStringLiteral("De la S a la XL."));
    pulsar("opcion-guardar");
    ASSERT_TRUE(waitFor([&] { return titulo() == u"Editar opción"; }));
    const std::vector<Json> altas = cuerpos("POST", kRutaDeOpciones);
    ASSERT_EQ(altas.size(), 1u);
    EXPECT_EQ(altas[0]["parentId"], "m0");
    pulsar("opcion-cerrar-icono");
    EXPECT_EQ(resultado(), false);

    abrir(opcionDelEditor("s2", "Colores", "m0"));
    EXPECT_EQ(titulo(), QStringLiteral("Editar opción"));
}

// The switch changes the form and its subtitle at once, but the server hears of it only through a
// save. Closing drops the change, and the second editor starts again from an active option.
TEST_F(MenuOptionSheetTest, ApagarLaVisibilidadSinGuardarNoEnviaNadaYGuardarLaEnviaApagada) {
    const std::string ruta = std::string(kRutaDeOpciones) + "/o1";
    e.server.on("PUT", ruta, Respuesta{.body = "{}"});
    abrir(opcionDelEditor("o1", "Horario"));
    EXPECT_EQ(de<QLineEdit>("opcion-texto")->text(), QStringLiteral("Horario"));
    EXPECT_EQ(de<QPlainTextEdit>("opcion-respuesta")->toPlainText(),
              QStringLiteral("Te cuento: Horario."));
    EXPECT_EQ(de<QPlainTextEdit>("opcion-frases")->toPlainText(),
              QStringLiteral("lista de precios"));
    auto* interruptor = de<SwitchRow>("opcion-visible");
    EXPECT_TRUE(interruptor->isChecked());
    EXPECT_EQ(interruptor->subtitulo(), QStringLiteral("Sale en el menú."));
    QTest::mouseClick(interruptor, Qt::LeftButton);
    EXPECT_FALSE(interruptor->isChecked());
    EXPECT_EQ(interruptor->subtitulo(), QStringLiteral("Oculta. Se conserva por si la recuperas."));
    pulsar("opcion-cerrar");
    EXPECT_EQ(resultado(), false);
    QTest::qWait(50);
    EXPECT_EQ(escrituras(), 0u);

    abrir(opcionDelEditor("o1", "Horario"));
    QTest::mouseClick(de<SwitchRow>("opcion-visible"), Qt::LeftButton);
    pulsar("opcion-guardar");
    EXPECT_EQ(resultado(), true);
    const std::vector<Json> cambios = cuerpos("PUT", ruta);
    ASSERT_EQ(cambios.size(), 1u);
    // The whole body is compared, so this also fixes what a change leaves out: id, parentId,
    // position and products. A field added to the request has to be added here too.
    EXPECT_EQ(cambios[0],
              Json::parse(R"({"label":"Horario","reply":"Te cuento: Horario.","isActive":false,)"
                          R"("frases":["lista de precios"]})"));
}

TEST_F(MenuOptionSheetTest, UnRechazoSeMuestraComoErrorYElEditorSigueConLoEscrito) {
    e.server.on("POST", kRutaDeOpciones,
                Respuesta{.status = 422, .body = R"({"message":"Ya hay un botón Precios."})"});
    abrir();
    llenar(QStringLiteral("Precios"), QStringLiteral("Desde $10."));
    pulsar("opcion-guardar");
    // Any text will do here, as no message has been shown yet in this test. Further down the wait
    // names the exact text, because the first refusal could still be on screen.
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Ya hay un botón Precios."));
    EXPECT_TRUE(snackDeError());
    EXPECT_EQ(titulo(), QStringLiteral("Nueva opción"));
    EXPECT_EQ(de<QLineEdit>("opcion-texto")->text(), QStringLiteral("Precios"));
    EXPECT_TRUE(sheet->isVisible());

    // The same rule for a change as for a creation: a refused save keeps the sheet open.
    e.server.on("PUT", std::string(kRutaDeOpciones) + "/o1",
                Respuesta{.status = 422, .body = R"({"message":"No se pudo cambiar."})"});
    pulsar("opcion-cerrar");
    EXPECT_EQ(resultado(), false);
    abrir(opcionDelEditor("o1", "Horario"));
    pulsar("opcion-guardar");
    ASSERT_TRUE(waitFor([&] { return snack() == u"No se pudo cambiar."; }));
    EXPECT_TRUE(snackDeError());
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(MenuOptionSheetTest, MientrasGuardaLosBotonesDelPieSeApaganYLaCruzNo) {
    // The delay holds the save in flight long enough to look at the buttons before the answer
    // closes the editor.
    e.server.on("PUT", std::string(kRutaDeOpciones) + "/o1",
                Respuesta{.body = "{}", .delay = std::chrono::milliseconds(400)});
    abrir(opcionDelEditor("o1", "Horario"));
    auto* guardar = de<QPushButton>("opcion-guardar");
    pulsar("opcion-guardar");
    ASSERT_TRUE(waitFor([&] { return provider.busy(); }));
    EXPECT_EQ(guardar->text(), QStringLiteral("Guardando…"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(de<QPushButton>("opcion-cerrar")->isEnabled());
    EXPECT_TRUE(de<QPushButton>("opcion-cerrar-icono")->isEnabled());
    // The wait inside resultado() also covers the rest of the delay. The save then closes the
    // sheet as usual.
    EXPECT_EQ(resultado(), true);
}

// The cross is an explicit no. The veil and Escape give an empty result, so a caller can tell a
// dismissal from a false.
TEST_F(MenuOptionSheetTest, LaCruzDaNoYElVeloOEscapeNada) {
    struct Caso {
        const char* como;
        std::optional<bool> fin;
    };
    for (const Caso& caso :
         {Caso{"cruz", false}, Caso{"velo", std::nullopt}, Caso{"escape", std::nullopt}}) {
        abrir(opcionDelEditor("o1", "Horario"));
        const std::string como = caso.como;
        if (como == "cruz") {
            pulsar("opcion-cerrar-icono");
        } else if (como == "velo") {
            // The point lies close to the veil's corner, outside the sheet, which covers only part
            // of a window of this size.
            QTest::mouseClick(ventana->findChild<QWidget*>(QStringLiteral("app-sheet-velo")),
                              Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // The key is sent to the text field, so Escape has to work while the user is typing.
            QTest::keyClick(de<QLineEdit>("opcion-texto"), Qt::Key_Escape);
        }
        EXPECT_EQ(resultado(), caso.fin) << caso.como;
    }
}

// The section shows when three things hold together: the services bring a builder for it, somebody
// is signed in, and the profile is one that sells, which "medicina" is not. The signed-out row
// stays last because it ends the session the other rows use.
TEST_F(MenuOptionSheetTest, LosProductosSalenSoloParaUnNegocioQueLosVende) {
    struct Caso {
        const char* nombre;
        const char* perfil;  // none: nobody signed in
        bool conSeccion;
        bool sale;
    };
    const std::vector<Caso> casos{{"vende", "general", true, true},
                                  {"tienda", "tienda", true, true},
                                  {"sin la sección", "general", false, false},
                                  {"consultorio", "medicina", true, false},
                                  {"sin usuario", nullptr, true, false}};
    for (const Caso& caso : casos) {
        if (caso.perfil) {
            e.server.on("GET", "/api/admin/auth/me",
                        Respuesta{.body = Json{{"user",
                                                {{"id", "u1"},
                                                 {"name", "Ana"},
                                                 {"email", "ana@ejemplo.ec"},
                                                 {"role", "owner"},
                                                 {"perfil", caso.perfil}}}}
                                              .dump()});
            esperar(auth.refrescarUsuario());
        } else {
            e.server.on("POST", "/api/admin/auth/logout", Respuesta{.body = "{}"});
            esperar(auth.logout());
            ASSERT_FALSE(auth.user());
        }
        QString pedidaPara;
        QStringList productosPedidos;
        ServiciosDelMenu conProductos = servicios();
        if (caso.conSeccion) {
            // The builder writes to variables of this pass of the loop by reference, so the editor
            // must be closed before the pass ends; the resultado() call below sees to that.
            conProductos.productos = [&](const QString& id, const QStringList& productos,
                                         QWidget* parent) {
                pedidaPara = id;
                productosPedidos = productos;
                auto* seccion = new QLabel(QStringLiteral("Productos del catálogo"), parent);
                seccion->setObjectName(QStringLiteral("productos-de-prueba"));
                return seccion;
            };
        }
        auto* base = new QWidget;
        mostrar(base);
        // abrir() passes the plain servicios(), so the editor is opened by hand here with the
        // services of this row.
        tarea.emplace(showMenuOptionSheet(base, conProductos, opcionDelEditor("o1", "Perfumes")));
        sheet = hoja("opcion-editor");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(visible("productos-de-prueba"), caso.sale) << caso.nombre;
        if (caso.sale) {
            EXPECT_EQ(pedidaPara, QStringLiteral("o1"));
            EXPECT_EQ(productosPedidos, QStringList({QStringLiteral("p1"), QStringLiteral("p2")}));
        }
        pulsar("opcion-cerrar");
        EXPECT_EQ(resultado(), false);
    }
}

// Opens the same option in a wide and a narrow window, then a new one, and checks size and
// overlaps before each capture.
TEST_F(MenuOptionSheetTest, CapturaDelEditorDeUnaOpcionConSuMaterial) {
    const std::string material = MenuRemoteDataSource::material(QStringLiteral("o1")).toStdString();
    e.server.on(
        "GET", material,
        Respuesta{.body =
                      R"({"data":[)"
                      R"({"id":"a1","kind":"file","title":"Catálogo 2025.pdf",)"
                      R"("url":"/archivos/catalogo.pdf","mime":"application/pdf","size":1572864},)"
                      R"({"id":"a2","kind":"link","title":"Tienda en línea",)"
                      R"("url":"https://tienda.ejemplo.ec"},)"
                      R"({"id":"a3","kind":"ubicacion","title":"Local del centro",)"
                      R"("latitud":-0.2201,"longitud":-78.5123}]})"});
    MenuOption perfumes = opcionDelEditor("o1", "Perfumes");
    perfumes.reply =
        QStringLiteral("Tenemos perfumes de hombre y mujer desde $15. ¿Cuál te interesa?");
    perfumes.frases = {QStringLiteral("fragancias"), QStringLiteral("colonias"),
                       QStringLiteral("lista de perfumes")};
    abrir(perfumes);
    // The material is read once the editor is on screen.
    ASSERT_TRUE(waitFor([&] { return provider.adjuntosDe(QStringLiteral("o1")).size() == 3; }));
    // A single request: showing the material must not read it again.
    EXPECT_EQ(pedidas("GET", material.c_str()), 1u);
    EXPECT_FALSE(sheet->isBottomSheet());
    EXPECT_LE(sheet->width(), 560);
    EXPECT_LE(sheet->height(), 780);
    QTest::qWait(100);
    // The overlapping rows are joined into one string, so a failure prints which ones they are.
    EXPECT_EQ(filasSolapadas(sheet).join(u'\n').toStdString(), "");
    captura(ventana.get(), "opcion-editor.png");
    pulsar("opcion-cerrar");
    EXPECT_EQ(resultado(), false);

    abrir(perfumes, std::nullopt, QSize(420, 860));
    EXPECT_TRUE(sheet->isBottomSheet());
    // On a narrow window the sheet takes 94% of the height: 860 * 0.94 is 808.4, cut to 808.
    EXPECT_EQ(sheet->height(), int(860 * 0.94));
    QTest::qWait(100);
    EXPECT_EQ(filasSolapadas(sheet).join(u'\n').toStdString(), "");
    captura(ventana.get(), "opcion-editor-estrecho.png");
    pulsar("opcion-cerrar");
    EXPECT_EQ(resultado(), false);

    // A new one: as tall as its form, with the note on the material to come.
    abrir();
    // 780 is the height limit checked above for the wide window. Staying under it shows that the
    // sheet fits its content and does not stretch to the limit.
    EXPECT_LT(sheet->height(), 780);
    QTest::qWait(100);
    EXPECT_EQ(filasSolapadas(sheet).join(u'\n').toStdString(), "");
    captura(ventana.get(), "opcion-editor-nueva.png");
}

}  // namespace
