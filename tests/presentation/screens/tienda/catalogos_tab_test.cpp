// The catalogues tab over the loopback server and the real store: the menu by role and state,
// the card actions with their reloads, the PDF with its last copy, and the failures.
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"

#include "core/catalogo/armar_pdf.h"
#include "core/network/api_client.h"
#include "core/utils/fechas.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pildora_tenida.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Drives the catalogues tab against a local server with prepared answers and checks what the user
// sees together with what was requested. A test logs in with a role, registers its answers, opens
// the tab and then works its menus and buttons. Most checks on reloading take the number of list
// requests before an action and compare it afterwards. The PDF test also uses the real folder of
// kept copies, so it cleans up its own file first. The last tests try the message bar and the
// notice box without the tab.
constexpr const char* kListaDeCatalogosTab = "/api/admin/tienda/catalogos";

// Builds one catalogue as the server would send it; `mas` is a JSON object with the fields a test
// wants different.
Json catalogoDelTab(const char* id, const char* nombre, const char* mas = "{}") {
    Json c = {{"id", id},
              {"nombre", nombre},
              {"modelo", "cuadricula"},
              {"secciones", {{{"categoriaId", "c1"}, {"nuevosEntran", true}}}},
              {"comboIds", Json::array()},
              {"mostrarPrecios", true},
              {"precios", "normal"},
              {"principal", false},
              {"enlace", "navidad"},
              {"updatedAt", "2025-12-01T10:00:00-05:00"},
              {"creadoPor", "Ana"},
              {"cambiadoPor", nullptr}};
    // The merge is by top-level key: {"principal": true} changes that one value, a new key such as
    // "paraElBot" is added, and a nested value like "secciones" would be replaced whole.
    c.update(Json::parse(mas));
    return c;
}

// The shop's catalogue data on 5 December 2025, two products without photos.
const char* const kDatosDelTab = R"({"data": {"fecha": "2025-12-05T10:00:00",
    "tienda": {"nombre": "Bisutería Luna", "colores": {"fondo": "#FFFFFF",
      "principal": "#3B2F4A", "secundario": "#F1E4F3", "acento": "#C8A24A",
      "bordes": "#E7D8EA", "disponible": "#16A34A"}, "whatsapp": "593991234560",
      "direccion": "https://luna.example", "contacto": {"whatsapp": {"bonito": "099 123 4560"}}, "entrega": {}},
    "categorias": [{"id": "c1", "nombre": "Aretes"}], "combos": [],
    "productos": [
      {"id": "p1", "nombre": "Aretes Luna 🌙", "precio": 18, "categoriaId": "c1",
       "disponible": true, "fotos": [], "ejes": [], "variantes": []},
      {"id": "p2", "nombre": "Aretes de perla", "precio": 22, "categoriaId": "c1",
       "disponible": true, "fotos": [], "ejes": [], "variantes": []}]}})";

// The answers carry their payload under "data", so each list or catalogue is wrapped here.
Respuesta datosDelTab(const Json& data) {
    return Respuesta{.body = Json{{"data", data}}.dump()};
}

class CatalogosTabTest : public PantallaConSesion {
protected:
    void TearDown() override {
        // The tab in this window writes to `selector`, which belongs to this class. Members of a
        // derived class are destroyed before those of its base, so without this line the window
        // would outlive the selector.
        ventana.reset();
        PantallaConSesion::TearDown();
    }

    void entrarYServir(const std::string& rol, const Json& lista) {
        entrarComo(rol, "tienda");
        abrirVentana(QSize(1280, 900));
        // The bar measures its time on the test clock, which is not moved in these tests, so a
        // message does not expire before it is read.
        AppSnackHost::of(ventana.get())->setClock(&e.reloj);
        e.server.on("GET", kListaDeCatalogosTab, datosDelTab(lista));
        e.server.on("GET", std::string(kListaDeCatalogosTab) + "/datos",
                    Respuesta{.body = kDatosDelTab});
    }

    // Needs `entrarYServir` first, because it uses the window and the prepared list. It waits
    // until a list has been loaded, so it does not suit a test whose first load fails. The window
    // is the tab's parent and owns it.
    CatalogosTab* abrirTab() {
        tab = new CatalogosTab(
            ServiciosDeCatalogos{.api = e.api, .auth = &auth, .selector = selector}, ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return tab->provider().lista().has_value(); }));
        return tab;
    }

    // The count includes the first load, so tests compare it with an earlier value and not with a
    // fixed number.
    std::size_t lecturas() const {
        return en_pantalla::pedidasA(e.server, "GET", kListaDeCatalogosTab);
    }

    QMenu* menuDe(const QString& id) {
        auto* boton = requerido<QToolButton>(tab, ("catalogo-menu-" + id).toUtf8().constData());
        return boton ? boton->menu() : nullptr;
    }
    QStringList entradasDe(const QString& id) {
        QStringList nombres;
        // Separators are actions too, without being something the user can choose.
        for (QAction* a : menuDe(id)->actions()) {
            if (!a->isSeparator()) {
                nombres << a->text();
            }
        }
        return nombres;
    }
    QAction* entrada(const QString& id, const char* pieza) {
        // Joins the parts into the action's name: "borrar" and "c1" give "catalogo-borrar-c1".
        return menuDe(id)->findChild<QAction*>(QStringLiteral("catalogo-") + QLatin1String(pieza) +
                                               u'-' + id);
    }
    // Runs a menu entry, then waits for the message bar.
    QString correr(const QString& id, const char* pieza) {
        // Clears the earlier message first; otherwise the wait below would end at once and return
        // the old text.
        hideAppSnack(ventana.get());
        entrada(id, pieza)->trigger();
        // The result is not checked here: if no message comes, the returned text is empty and the
        // caller's comparison fails.
        waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); });
        return en_pantalla::snackDe(ventana.get());
    }

    SelectorDePrueba selector;
    CatalogosTab* tab = nullptr;
};

TEST_F(CatalogosTabTest, TheMenuOffersWhatTheRoleAndTheCatalogueAllow) {
    // Four cases: a normal main catalogue, one that has no update date yet, a wholesale one, and a
    // wholesale one that is already the main one.
    const Json lista =
        Json::array({catalogoDelTab("c-main", "Navidad", R"({"principal": true})"),
                     catalogoDelTab("c-cola", "<b>En cola</b>", R"({"updatedAt": null})"),
                     catalogoDelTab("c-may", "Mayoristas", R"({"precios": "mayorista"})"),
                     catalogoDelTab("c-may-main", "Mayor principal",
                                    R"({"precios": "mayorista", "principal": true})")});
    entrarYServir("owner", lista);
    abrirTab();
    EXPECT_TRUE(tab->mandan());

    const QStringList soloDuplicar{QStringLiteral("Duplicar")};
    // Without an update date even the owner gets just this entry.
    EXPECT_EQ(entradasDe(QStringLiteral("c-cola")), soloDuplicar);
    EXPECT_EQ(entradasDe(QStringLiteral("c-main")),
              (QStringList{"Duplicar", "Que ya no sea el principal", "Borrar"}));

    // The entry stays in the menu but disabled, and its tooltip gives the reason, so the owner can
    // see why it is not available.
    QAction* bloqueado = entrada(QStringLiteral("c-may"), "principal");
    ASSERT_NE(bloqueado, nullptr);
    EXPECT_FALSE(bloqueado->isEnabled());
    EXPECT_EQ(bloqueado->text(), "Hacerlo el principal");
    EXPECT_EQ(bloqueado->toolTip(), "Uno de mayorista no puede serlo");
    // Having wholesale prices blocks making a catalogue the main one, not undoing it. A test on
    // the prices alone would lock this one in.
    QAction* deshacer = entrada(QStringLiteral("c-may-main"), "principal");
    EXPECT_TRUE(deshacer->isEnabled());
    EXPECT_EQ(deshacer->text(), "Que ya no sea el principal");
    EXPECT_EQ(deshacer->toolTip(), "El que mandará el bot");

    // The card shows the chips of its state and who changed it; the name as it came.
    auto* cola = requerido<AppCard>(tab, "catalogo-c-cola");
    auto* nombre = requerido<QLabel>(cola, "catalogo-nombre-c-cola");
    // The name is user text with tags in it. As plain text the label shows them as typed instead
    // of drawing bold letters.
    EXPECT_EQ(nombre->textFormat(), Qt::PlainText);
    EXPECT_EQ(nombre->text(), "<b>En cola</b>");
    QStringList chips;
    for (const PildoraTenida* chip : cola->findChildren<PildoraTenida*>()) {
        chips << chip->etiqueta();
    }
    // Compares the order as well: first the model, then the state that follows from the missing
    // date.
    EXPECT_EQ(chips, (QStringList{"Cuadrícula", "Sin subir todavía"}));
    // "cambiadoPor" is null in this data, so the line falls back on "creadoPor", which is Ana.
    EXPECT_TRUE(en_pantalla::textosDe(cola).contains(u"Lo cambió Ana"));
    EXPECT_NE(requerido<QWidget>(tab, "catalogo-principal-chip-c-main"), nullptr);
    // Uses `findChild` directly, since here the right result is that nothing is found.
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("catalogo-principal-chip-c-cola")), nullptr);
}

TEST_F(CatalogosTabTest, AnAgentSeesOnlyDuplicar) {
    entrarYServir("agent",
                  Json::array({catalogoDelTab("c-main", "Navidad", R"({"principal": true})")}));
    abrirTab();
    EXPECT_FALSE(tab->mandan());
    // The same catalogue gives the owner three entries in the test above, so the difference comes
    // from the role.
    EXPECT_EQ(entradasDe(QStringLiteral("c-main")), QStringList{QStringLiteral("Duplicar")});
}

TEST_F(CatalogosTabTest, EachActionSaysWhatItDidAndReadsTheListOnce) {
    entrarYServir("owner", Json::array({catalogoDelTab("c1", "Navidad"),
                                        catalogoDelTab("c2", "Mayor", R"({"principal": true})")}));
    // The copy's name in the message comes from this answer, not from the card that was clicked.
    e.server.on("POST", "/api/admin/tienda/catalogos/c1/duplicar",
                datosDelTab(catalogoDelTab("c3", "Navidad (copia)")));
    e.server.on("POST", "/api/admin/tienda/catalogos/c1/principal",
                datosDelTab(catalogoDelTab("c1", "Navidad", R"({"principal": true})")));
    e.server.on("POST", "/api/admin/tienda/catalogos/c2/principal",
                datosDelTab(catalogoDelTab("c2", "Mayor")));
    abrirTab();

    struct Caso {
        const char* id;
        const char* pieza;
        const char* mensaje;
    };
    // The last two cases use the same entry: c1 is not the main catalogue and becomes it, c2 is
    // and stops being it, so the message depends on the state before the click.
    for (const Caso& caso : {Caso{"c1", "duplicar", "Listo: «Navidad (copia)»."},
                             Caso{"c1", "principal", "«Navidad» es el principal."},
                             Caso{"c2", "principal", "Ya no es el principal."}}) {
        const std::size_t antes = lecturas();
        EXPECT_EQ(correr(QString::fromLatin1(caso.id), caso.pieza), caso.mensaje) << caso.pieza;
        EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
        ASSERT_TRUE(waitFor([&] { return lecturas() == antes + 1; }));
        // The wait above ends with the first reload; this pause gives a second one time to arrive,
        // so that the check below would catch it.
        QTest::qWait(50);
        EXPECT_EQ(lecturas(), antes + 1) << caso.pieza;
    }
    const std::vector<Peticion> hechas = e.server.peticiones();
    const auto marcada = std::find_if(hechas.begin(), hechas.end(), [](const Peticion& p) {
        return p.path == "/api/admin/tienda/catalogos/c2/principal";
    });
    ASSERT_NE(marcada, hechas.end());
    // The request carries the wanted state instead of just asking for a switch: c2 was the main
    // one, so false is sent.
    EXPECT_EQ(Json::parse(marcada->body), Json({{"principal", false}}));
}

TEST_F(CatalogosTabTest, DeletingAsksFirstAndACancelChangesNothing) {
    entrarYServir("owner", Json::array({catalogoDelTab("c1", "Navidad")}));
    e.server.on("DELETE", "/api/admin/tienda/catalogos/c1", datosDelTab(Json::object()));
    abrirTab();

    const std::size_t antes = lecturas();
    entrada(QStringLiteral("c1"), "borrar")->trigger();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "catalogo-borrar");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains(u"¿Borrar «Navidad»?"));
    requerido<QPushButton>(pregunta, "catalogo-borrar-no")->click();
    // A request sent by mistake would be asynchronous, so it gets some time to arrive before the
    // counts are checked.
    QTest::qWait(100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/tienda/catalogos/c1"), 0u);
    EXPECT_EQ(lecturas(), antes);

    entrada(QStringLiteral("c1"), "borrar")->trigger();
    // The question is looked up again, as the pointer from the first round belongs to a sheet that
    // has been answered.
    pregunta = en_pantalla::hojaEn(ventana.get(), "catalogo-borrar");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "catalogo-borrar-si")->click();
    // The list is read again after the deletion, so once this wait ends the DELETE has already
    // been counted.
    ASSERT_TRUE(waitFor([&] { return lecturas() == antes + 1; }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/tienda/catalogos/c1"), 1u);
}

TEST_F(CatalogosTabTest, AFailedActionShowsItsMessageWithoutAReload) {
    entrarYServir("owner", Json::array({catalogoDelTab("c1", "Navidad")}));
    e.server.on("POST", "/api/admin/tienda/catalogos/c1/duplicar",
                Respuesta{.status = 409, .body = R"({"message": "Ya hay diez catálogos."})"});
    abrirTab();
    const std::size_t antes = lecturas();
    // The text is the "message" of the 409 answer, shown as the server wrote it.
    EXPECT_EQ(correr(QStringLiteral("c1"), "duplicar"), "Ya hay diez catálogos.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // Waits before checking that nothing happened, since a late reload would otherwise go
    // unnoticed.
    QTest::qWait(100);
    EXPECT_EQ(lecturas(), antes);
}

// The card carries the assistant block of the main catalogue; its "Quitar" is the tab's own.
TEST_F(CatalogosTabTest, TheMainCardCarriesTheAssistantBlockWhoseRemovalReloadsOnce) {
    entrarYServir(
        "owner",
        Json::array({catalogoDelTab("c1", "Navidad", R"({"principal": true, "paraElBot": {
                         "tipo": "pdf", "archivos": ["/archivos/c1.pdf"], "estado": "alDia",
                         "subido": "2025-12-05T10:00:00-05:00", "cuantas": 1}})"),
                     catalogoDelTab("c2", "Mayor")}));
    // The answer has no "paraElBot", which is how a catalogue looks once its assistant copy is
    // removed.
    e.server.on("DELETE", "/api/admin/tienda/catalogos/c1/bot",
                datosDelTab(catalogoDelTab("c1", "Navidad", R"({"principal": true})")));
    abrirTab();
    ASSERT_NE(visibleEn<QWidget>(tab, "catalogo-bot-c1"), nullptr);
    // The block depends on the catalogue's own data: c2 has none, so its card has no block.
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("catalogo-bot-c2")), nullptr);

    const std::size_t antes = lecturas();
    // One click is enough: unlike deleting a catalogue, this removal goes ahead without a
    // question.
    requerido<QPushButton>(tab, "catalogo-bot-quitar-c1")->click();
    ASSERT_TRUE(waitFor([&] { return lecturas() == antes + 1; }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/tienda/catalogos/c1/bot"), 1u);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              "Listo: el bot vuelve a mandar la lista de productos.");
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(CatalogosTabTest, AFailedFirstLoadOffersARetryAndAnEmptyListSaysSo) {
    entrarComo("owner", "tienda");
    abrirVentana(QSize(1280, 900));
    // The answers are used in order: the first load fails with 500 and the retry gets an empty
    // list. This is why the tab is built by hand below, as `abrirTab` expects a list at once.
    e.server.enCola("GET", kListaDeCatalogosTab,
                    {Respuesta{.status = 500, .body = R"({"message": "Se cayó la tienda."})"},
                     datosDelTab(Json::array())});
    tab = new CatalogosTab(ServiciosDeCatalogos{.api = e.api, .auth = &auth, .selector = selector},
                           ventana.get());
    ventana->layout()->addWidget(tab);
    auto* error = esperarVisible<ErrorState>(tab, "catalogos-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(error).contains(u"Se cayó la tienda."));
    EXPECT_EQ(error->retryButton()->text(), "Reintentar");
    error->retryButton()->click();
    auto* vacio = esperarVisible<EmptyState>(tab, "catalogos-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(vacio).contains(u"Todavía no hay catálogos"));
}

TEST_F(CatalogosTabTest, OpeningThePdfKeepsItAndTheCardOffersTheLastOne) {
    // An id of its own: the other tests of this account, run at the same time, keep their last
    // PDFs in the same folder.
    entrarYServir("owner", Json::array({catalogoDelTab("c-ultimo", "Navidad")}));
    const std::optional<QString> cuenta = esperar(e.api.usuarioPropio());
    const std::optional<QString> carpeta = catalogo::_carpeta(cuenta, QStringLiteral("pdf"));
    ASSERT_TRUE(carpeta.has_value());
    // The folder outlasts a test run. A copy left by an earlier one would make the card offer the
    // link from the start, and the check after opening the tab would fail.
    QFile::remove(*carpeta + QStringLiteral("/c-ultimo.pdf"));
    abrirTab();
    EXPECT_EQ(tab->findChild<QPushButton*>(QStringLiteral("catalogo-ultimo-c-ultimo")), nullptr);

    // This builds a real PDF from the prepared data, so the viewer gets up to 20 seconds to
    // appear.
    requerido<QPushButton>(tab, "catalogo-pdf-c-ultimo")->click();
    QWidget* visor = esperarVisible<QWidget>(ventana.get(), "visor-pdf", 20000);
    ASSERT_NE(visor, nullptr) << en_pantalla::snackDe(ventana.get()).toStdString();
    requerido<QAbstractButton>(visor, "visor-pdf-cerrar")->click();
    // The builder took the emoji off a name and said so.
    EXPECT_TRUE(en_pantalla::snackDe(ventana.get()).contains(u"emojis"));

    auto* enlace = esperarVisible<QPushButton>(tab, "catalogo-ultimo-c-ultimo");
    ASSERT_NE(enlace, nullptr);
    // Read back from disk under the same account and id, to show that the file was kept and not
    // just that the card has a link.
    const std::optional<catalogo::UltimoPdf> guardado =
        esperar(catalogo::ultimoPdf(cuenta, QStringLiteral("c-ultimo")));
    ASSERT_TRUE(guardado.has_value());
    EXPECT_TRUE(guardado->bytes.startsWith("%PDF-"));
    // The expected text is worked out from the stored time, because the moment of building is
    // different in each run.
    EXPECT_EQ(enlace->text(), QStringLiteral("Abrir el último PDF (") +
                                  formatearFecha(guardado->cuando, u"d 'de' MMM, HH:mm") + u')');

    // Its time as the file's: drawn again, the card says it in words.
    {
        // The inner block closes the file before the tab reads it again.
        QFile archivo(*carpeta + QStringLiteral("/c-ultimo.pdf"));
        ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
        ASSERT_TRUE(archivo.setFileTime(QDateTime(QDate(2025, 12, 5), QTime(14, 30)),
                                        QFileDevice::FileModificationTime));
    }
    const std::size_t antes = lecturas();
    // Pulling to refresh reads the list once more and draws the cards again, which is when the new
    // file time is picked up.
    en_pantalla::tirarParaRefrescar(requerido<QScrollArea>(tab, "catalogos-lista"));
    ASSERT_TRUE(waitFor([&] { return lecturas() == antes + 1; }));
    ASSERT_TRUE(waitFor([&] {
        // The button is looked up in each round because redrawing may replace it, which would
        // leave the old pointer invalid. The time set above, 5 December at 14:30, must come out as
        // "5 de dic, 14:30".
        enlace = visibleEn<QPushButton>(tab, "catalogo-ultimo-c-ultimo");
        return enlace && enlace->text() == u"Abrir el último PDF (5 de dic, 14:30)";
    }));

    // The link opens those bytes under the catalogue's link word.
    enlace->click();
    visor = esperarVisible<QWidget>(ventana.get(), "visor-pdf");
    ASSERT_NE(visor, nullptr);
    // Compares the complete title, not what fits on the bar. The name is made from the catalogue's
    // "enlace": "navidad" gives "catalogo-navidad.pdf".
    EXPECT_EQ(requerido<TituloRecortado>(visor, "visor-pdf-titulo")->completo(),
              "catalogo-navidad.pdf");
    requerido<QAbstractButton>(visor, "visor-pdf-cerrar")->click();
}

TEST_F(CatalogosTabTest, DownloadingOpensTheSaveDialogWithTheCataloguesName) {
    entrarYServir("owner", Json::array({catalogoDelTab("c1", "Navidad")}));
    abrirTab();
    // The dialog will answer without a destination, so the test can look at what was asked for
    // without writing a file.
    selector.destino = std::nullopt;
    requerido<QToolButton>(tab, "catalogo-descargar-c1")->click();
    // The dialog is asked for after the PDF is built, hence the long limit.
    ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty(); }, 20000));
    EXPECT_EQ(selector.guardados[0].title, "Guardar el catálogo");
    // Link word plus day: "navidad" and 5 December 2025, the date in the prepared data. The copy
    // opened in the viewer has no date in its name.
    EXPECT_EQ(selector.guardados[0].suggestedName, "catalogo-navidad-5-dic-2025.pdf");
    // The dialog's answer comes on a later turn.
    EXPECT_TRUE(waitFor([&] { return !selector.guardadoPendiente; }));
}

TEST_F(CatalogosTabTest, ABuildFailureShowsTheServersSentenceOrThatTheCatalogueCouldNotBeMade) {
    entrarComo("owner", "tienda");
    abrirVentana(QSize(1280, 900));
    AppSnackHost::of(ventana.get())->setClock(&e.reloj);
    e.server.on(
        "GET", kListaDeCatalogosTab,
        datosDelTab(Json::array({catalogoDelTab("c1", "Navidad", R"({"modelo": "cuadricula"})")})));
    // A shop without the WhatsApp number its catalogue prints.
    const std::string sinWhatsApp =
        QString::fromUtf8(kDatosDelTab)
            .replace(QStringLiteral(R"("whatsapp": {"bonito": "099 123 4560"})"),
                     QStringLiteral(R"("telefono": {"bonito": "099 123 4560"})"))
            .toStdString();
    // Two answers for two attempts, in this order: the server refuses the first, and the second
    // delivers data from which the catalogue cannot be built.
    e.server.enCola("GET", std::string(kListaDeCatalogosTab) + "/datos",
                    {Respuesta{.status = 403, .body = R"({"message": "La tienda está en pausa."})"},
                     Respuesta{.body = sinWhatsApp}});
    abrirTab();
    const auto armar = [&] {
        // Without this the second attempt would find the first error still on show and return its
        // text.
        hideAppSnack(ventana.get());
        requerido<QPushButton>(tab, "catalogo-pdf-c1")->click();
        EXPECT_TRUE(waitFor([&] { return en_pantalla::snackDeErrorEn(ventana.get()); }, 20000));
        // Waits for the progress sheet to go, so the next click does not meet a sheet that is
        // still open. It is looked up in each round, as it may be deleted meanwhile.
        EXPECT_TRUE(waitFor([&] {
            AppSheet* hoja =
                ventana->findChild<AppSheet*>(QStringLiteral("catalogo-progreso-hoja"));
            return !hoja || !hoja->isVisible();
        }));
        return en_pantalla::snackDe(ventana.get());
    };
    // A refusal shows the server's sentence alone, while a failure in building puts "No se pudo
    // armar el catálogo" before the reason. The two calls must keep the order of the queue.
    EXPECT_EQ(armar(), "La tienda está en pausa.");
    EXPECT_EQ(armar(), "No se pudo armar el catálogo: Falta el número de WhatsApp de la tienda.");
}

TEST_F(CatalogosTabTest, TwoNoticesShowInTurnTheSecondReplacingTheFirst) {
    entrarComo("owner", "tienda");
    abrirVentana(QSize(800, 600));
    AppSnackHost* host = AppSnackHost::of(ventana.get());
    host->setClock(&e.reloj);
    mostrarAvisosDelCatalogo(ventana.get(), {QStringLiteral("Se quitaron los emojis (nombre)."),
                                             QStringLiteral("Otra cosa cambió.")});
    ASSERT_NE(host->current(), nullptr);
    // Both notices are given at once, so the one on show afterwards must be the last.
    EXPECT_EQ(host->current()->message(), "Otra cosa cambió.");
    int vistas = 0;
    for (const AppSnackBar* barra : ventana->findChildren<AppSnackBar*>()) {
        // Adds 1 for each visible bar. The replaced bar may still exist as a hidden child, so
        // counting the objects alone would not do.
        vistas += barra->isVisible();
    }
    EXPECT_EQ(vistas, 1);
}

TEST(AvisoDeCatalogo, ShowsItsTextAsItCameOnTheAmberBox) {
    _Aviso aviso(Icono::candado, QStringLiteral("<b>Solo lectura</b>"));
    // `QLabel` derives from `QFrame`, so a label could match as well. `findChild` tries direct
    // children before deeper ones, which makes this find the box as long as it encloses the
    // labels.
    auto* caja = aviso.findChild<QFrame*>();
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->property("rol").toString(), "caja-ambar");
    QStringList textos;
    for (const QLabel* l : aviso.findChildren<QLabel*>()) {
        // A label without text, such as one that shows a picture, has no wording to compare.
        if (!l->text().isEmpty()) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            textos << l->text();
        }
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("<b>Solo lectura</b>")});
}

}  // namespace
