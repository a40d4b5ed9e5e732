// The "Áreas de clientes" tab against the loopback server: the list by the holder's state, the
// suggestions and their ticks, the area cards, the members sheet and its removal, the new-area
// dialog, the delete question, what a running write disables; and shots over the demo data.
#include "presentation/screens/campanas/areas_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/campanas_remote_datasource.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/iconos.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;
using en_pantalla::hojaEn;
using en_pantalla::snackDe;
using en_pantalla::snackDeErrorEn;

// Also the prefix of the routes built per area: "/a1" deletes the area, and "/a1/contactos" reads,
// adds or removes its members depending on the method.
constexpr const char* kListasDeAreas = "/api/admin/listas";
constexpr const char* kSugerenciasDeAreas = "/api/admin/listas/sugerencias";

// The gap between the two counts drives the card: with 5 and 2, three people are out of reach and
// the note appears.
Json areaDePrueba(const char* id, const char* nombre, int cuantos, int alcanzables) {
    return {{"id", id}, {"nombre", nombre}, {"cuantos", cuantos}, {"alcanzables", alcanzables}};
}

// Reach and the opt-out request are separate flags, so a test can combine them freely, even a
// reachable person who asked to be left out.
Json miembroDePrueba(const char* id, const char* nombre, const char* canal, bool alcanzable,
                     bool pidioBaja = false) {
    return {{"conversationId", id},
            {"nombre", nombre},
            {"canal", canal},
            {"alcanzable", alcanzable},
            {"pidioBaja", pidioBaja}};
}

// Suggestions "s1", "s2", ...: "Persona N" on WhatsApp, N + 1 days.
Json sugeridosDePrueba(int cuantos) {
    // Starts as an array so that a count of zero still gives [] and not null.
    Json lista = Json::array();
    for (int i = 1; i <= cuantos; ++i) {
        lista.push_back({{"conversationId", "s" + std::to_string(i)},
                         {"nombre", "Persona " + std::to_string(i)},
                         {"canal", "whatsapp"},
                         {"diasDistintos", i + 1}});
    }
    return lista;
}

// Appending one by one keeps a single element as a list of one, and no elements as [].
Json listaDePrueba(std::initializer_list<Json> elementos) {
    Json todos = Json::array();
    for (const Json& e : elementos) {
        todos.push_back(e);
    }
    return todos;
}

// The double braces form one key and value pair, so this builds the object {"data": ...} whatever
// datos holds.
std::string envueltoEnDatos(const Json& datos) {
    return Json{{"data", datos}}.dump();
}

class AreasTabTest : public PantallaConSesion {
protected:
    explicit AreasTabTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The default answers are empty lists. A test that needs data replaces them before calling
    // pestana(), because that is where the holder loads.
    void SetUp() override {
        entrarComo();
        conAreas({});
        conSugeridos(Json::array());
        e.server.on("GET", "/api/admin/campanas", Respuesta{.body = R"({"data":[]})"});
        abrirVentana();
    }

    // Lists, never a braced single object: {x} would stand for x itself.
    void conAreas(std::initializer_list<Json> areas) {
        e.server.on("GET", kListasDeAreas,
                    Respuesta{.body = envueltoEnDatos(listaDePrueba(areas))});
    }
    void conSugeridos(const Json& sugeridos) {
        e.server.on("GET", kSugerenciasDeAreas, Respuesta{.body = envueltoEnDatos(sugeridos)});
    }
    // The answer is served when the sheet of that area is opened, so it can be set after the tab
    // exists.
    void conMiembros(const char* areaId, std::initializer_list<Json> miembros) {
        e.server.on("GET", std::string(kListasDeAreas) + "/" + areaId + "/contactos",
                    Respuesta{.body = envueltoEnDatos(listaDePrueba(miembros))});
    }

    // The tab in the window over a loaded holder; the request log starts after the load.
    AreasTab* pestana() {
        // The load is finished before the tab is built, so the tab starts from a settled state, an
        // error included. Clearing the log afterwards leaves the loading requests out of the
        // tests' counts.
        esperar(campanas.load());
        e.server.limpiar();
        // The window owns the tab. A test that calls this more than once must delete the previous
        // tab itself, or two with the same widget names would share the window.
        auto* tab = new AreasTab(campanas, ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        // The condition is never true, so this pumps events for the whole time allowed and lets
        // the layout settle. The same idiom is used throughout the tests.
        bombearHasta([] { return false; }, 50);
        return tab;
    }

    // Without the suggestions card the result is empty. isHidden looks only at the row's own flag,
    // so rows hidden on purpose are skipped even though the window's state plays no part.
    std::vector<FilaDeMarca*> filasDeSugerencias(AreasTab* tab) {
        std::vector<FilaDeMarca*> filas;
        if (auto* tarjeta = findByName(tab, QStringLiteral("sugerencias"))) {
            for (FilaDeMarca* fila : tarjeta->findChildren<FilaDeMarca*>()) {
                if (!fila->isHidden()) {
                    filas.push_back(fila);
                }
            }
        }
        return filas;
    }

    // A click toggles, so calling this twice for the same person removes the tick again.
    void marcar(AreasTab* tab, const char* conversationId) {
        auto* fila =
            requerido<FilaDeMarca>(tab, (std::string("sugerencia-") + conversationId).c_str());
        ASSERT_NE(fila, nullptr);
        fila->casilla()->click();
    }

    // Opens the members sheet of that area and gives its list (null without members).
    AppListView* abrirGente(AreasTab* tab, const char* areaId) {
        auto* ver = requerido<QPushButton>(tab, (std::string("area-") + areaId + "-ver").c_str());
        if (!ver) {
            return nullptr;
        }
        ver->click();
        hoja = hojaEn(ventana.get(), "gente-del-area");
        // EXPECT rather than ASSERT, because this function returns a value and ASSERT only works
        // in void ones. The null case is handled right below.
        EXPECT_NE(hoja, nullptr);
        return hoja ? findByName<AppListView>(hoja, QStringLiteral("gente-del-area-lista"))
                    : nullptr;
    }

    // Clicks the remove button at the end of that row.
    static void pulsarSacar(AppListView* lista, int fila) {
        // The remove button is not a widget of its own: the delegate works out its rectangle from
        // the row's. visualRect gives viewport coordinates, so the click goes to the viewport, and
        // the row has to be in view.
        const QRect caja = lista->visualRect(lista->model()->index(fila, 0));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          RowDelegate::actionRect(caja).center());
    }

    // Leaves out the reads, so the reloads around a change do not disturb the exact counts. It
    // returns copies, which stay valid when the log is cleared.
    std::vector<Peticion> escrituras() const {
        std::vector<Peticion> hechas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method != "GET") {
                hechas.push_back(p);
            }
        }
        return hechas;
    }

    // The source uses the environment's API and the holder uses the source, so the order of these
    // members matters.
    CampanasRemoteDataSource fuente{e.api};
    CampanasProvider campanas{fuente};
    // The sheet can be destroyed while a test still watches it. The guarded pointer then turns
    // null, which is how the removal test knows that the sheet has gone.
    QPointer<AppSheet> hoja;
};

// The load succeeds with nothing in it, which must look different from a failed one: an
// explanation, the empty view below it and a visible button to create an area.
TEST_F(AreasTabTest, WithNoAreaNorSuggestionTheExplanationIsFollowedByTheEmptyView) {
    AreasTab* tab = pestana();
    QWidget* explicacion = requerido(tab, "areas-explicacion");
    auto* vacio = requerido<EmptyState>(tab, "areas-vacio");
    ASSERT_TRUE(explicacion && vacio);
    EXPECT_TRUE(vacio->isVisible());
    // Both positions are translated to the tab's coordinates, because the two widgets may have
    // different parents. The smaller y is the higher one.
    EXPECT_LT(explicacion->mapTo(tab, QPoint()).y(), vacio->mapTo(tab, QPoint()).y());
    bool conTitulo = false;
    for (QLabel* l : vacio->findChildren<QLabel*>()) {
        conTitulo = conTitulo || l->text() == u"Todavía no hay ninguna área";
    }
    EXPECT_TRUE(conTitulo);
    EXPECT_EQ(findByName(tab, QStringLiteral("sugerencias")), nullptr);
    EXPECT_TRUE(requerido<QPushButton>(tab, "areas-nueva")->isVisible());
}

TEST_F(AreasTabTest, TheBodyFollowsTheHolderStateAndRetryLoadsWithTheSpinner) {
    // Set before pestana(), so the tab opens over a holder whose load has already failed.
    e.server.on("GET", kListasDeAreas,
                Respuesta{.status = 500, .body = R"({"message":"El servidor se cayó."})"});
    AreasTab* tab = pestana();
    auto* error = requerido<ErrorState>(tab, "areas-error");
    ASSERT_NE(error, nullptr);
    bool conMensaje = false;
    for (QLabel* l : error->findChildren<QLabel*>()) {
        // The error view must show the server's own text, not a general one.
        conMensaje = conMensaje || l->text() == u"El servidor se cayó.";
    }
    EXPECT_TRUE(conMensaje);
    EXPECT_FALSE(requerido<QPushButton>(tab, "areas-nueva")->isVisible());

    // The delay keeps the retry running long enough to see the spinner, with the list and the
    // new-area button out of sight.
    e.server.on(
        "GET", kListasDeAreas,
        Respuesta{.body = envueltoEnDatos(Json::array({areaDePrueba("a1", "Mayoristas", 2, 2)})),
                  .delay = 300ms});
    error->retryButton()->click();
    EXPECT_NE(esperarVisible(tab, "areas-cargando"), nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("areas-lista")), nullptr);
    EXPECT_FALSE(requerido<QPushButton>(tab, "areas-nueva")->isVisible());
    // The card of the area is the sign that the reload is over; only then does the button come
    // back.
    EXPECT_NE(esperarVisible(tab, "area-a1"), nullptr);
    EXPECT_TRUE(requerido<QPushButton>(tab, "areas-nueva")->isVisible());
}

TEST_F(AreasTabTest, SuggestionsShowTheFirstTwelveAndTheButtonCountsTheTicks) {
    // Twenty are offered and twelve shown, so the last visible row must be "s12".
    conSugeridos(sugeridosDePrueba(20));
    AreasTab* tab = pestana();
    const std::vector<FilaDeMarca*> filas = filasDeSugerencias(tab);
    ASSERT_EQ(filas.size(), 12u);
    EXPECT_EQ(filas.front()->titulo(), u"Persona 1");
    // The first suggestion is made with 1 + 1 = 2 distinct days, and the channel "whatsapp" is
    // shown by its proper name.
    EXPECT_EQ(filas.front()->subtitulo(), u"WhatsApp · ha escrito en 2 días distintos");
    EXPECT_EQ(filas.back()->objectName(), u"sugerencia-s12");

    auto* meter = requerido<QPushButton>(tab, "sugerencias-meter");
    EXPECT_FALSE(meter->isVisible());
    // The button appears with the first tick and its text follows the count, here 3.
    for (const char* id : {"s2", "s5", "s9"}) {
        marcar(tab, id);
    }
    EXPECT_TRUE(meter->isVisible());
    EXPECT_EQ(meter->text(), u"Meter 3 en un área");

    // Without areas there is nowhere to put them: the ticks stay.
    meter->click();
    EXPECT_EQ(snackDe(ventana.get()), u"Crea primero un área.");
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
    EXPECT_EQ(findByName(ventana.get(), QStringLiteral("elegir-area")), nullptr);
    EXPECT_EQ(meter->text(), u"Meter 3 en un área");
    EXPECT_TRUE(requerido<FilaDeMarca>(tab, "sugerencia-s5")->isChecked());

    // Clicking the same three again takes the count back to zero, which hides the button.
    for (const char* id : {"s2", "s5", "s9"}) {
        marcar(tab, id);
    }
    EXPECT_FALSE(meter->isVisible());
    // Covers the whole test: the refused attempt without areas did not reach the server either.
    EXPECT_TRUE(escrituras().empty());
}

TEST_F(AreasTabTest, TheTicksGoInTheirOrderToTheChosenArea) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        QString aviso;
        bool quedanMarcas;
    };
    // An empty notice stands for no snack at all. A successful add is silent and clears the ticks;
    // a refusal shows the server's text and keeps them for another try.
    const std::vector<Caso> casos = {
        {"added", Respuesta{.body = R"({"data":{"agregados":2}})"}, QString(), false},
        {"refused", Respuesta{.status = 422, .body = R"({"message":"Esa área ya no existe."})"},
         QStringLiteral("Esa área ya no existe."), true},
    };
    // Two areas are offered and the second is chosen, so a request that always went to the first
    // would fail.
    conAreas({areaDePrueba("a1", "Mayoristas", 2, 2), areaDePrueba("a2", "Curso", 1, 1)});
    conSugeridos(sugeridosDePrueba(3));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Each case gets a new tab, so it starts without ticks from the previous one.
        AreasTab* tab = pestana();
        e.server.on("POST", "/api/admin/listas/a2/contactos", caso.respuesta);
        e.server.limpiar();
        marcar(tab, "s3");
        marcar(tab, "s1");
        requerido<QPushButton>(tab, "sugerencias-meter")->click();
        AppSheet* eleccion = hojaEn(ventana.get(), "elegir-area");
        ASSERT_NE(eleccion, nullptr);
        requerido<QPushButton>(eleccion, "elegir-area-a2")->click();
        // Both conditions are needed: the write must have reached the log, and the holder must
        // have finished with the answer. Either one alone could be true too early.
        ASSERT_TRUE(hasta([&] { return !escrituras().empty() && !campanas.guardando(); }));
        const std::vector<Peticion> hechas = escrituras();
        ASSERT_EQ(hechas.size(), 1u);
        EXPECT_EQ(hechas[0].method + " " + hechas[0].path, "POST /api/admin/listas/a2/contactos");
        // The ids follow the order of the ticks, s3 and then s1, not the order of the list.
        EXPECT_EQ(Json::parse(hechas[0].body), (Json{{"conversationIds", {"s3", "s1"}}}));
        bombearHasta([] { return false; }, 50);
        EXPECT_EQ(snackDe(ventana.get()), caso.aviso);
        auto* meter = requerido<QPushButton>(tab, "sugerencias-meter");
        EXPECT_EQ(meter->isVisible(), caso.quedanMarcas);
        EXPECT_EQ(requerido<FilaDeMarca>(tab, "sugerencia-s3")->isChecked(), caso.quedanMarcas);
        // Deleted at once rather than left to the window, so that the next round finds only its
        // own widgets by name.
        delete tab;
    }
}

TEST_F(AreasTabTest, AreaCardsTellTheirReachAndNoteTheMissingPeople) {
    struct Caso {
        const char* id;
        const char* personas;
        const char* rol;
        bool nota;
    };
    // The three rows are everybody within reach (1 of 1), some missing (2 of 5) and nobody at all
    // (0 of 0). Only the middle one gets the error role and the note, since with 0 of 0 there is
    // no one left out. The singular is used for exactly one.
    const std::vector<Caso> casos = {
        {"a1", "1 persona", "apagado", false},
        {"a2", "5 personas", "error", true},
        {"a3", "0 personas", "apagado", false},
    };
    conAreas({areaDePrueba("a1", "Uno", 1, 1), areaDePrueba("a2", "Cinco", 5, 2),
              areaDePrueba("a3", "Nadie", 0, 0)});
    AreasTab* tab = pestana();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.id);
        const std::string clave = std::string("area-") + caso.id;
        auto* personas = requerido<QLabel>(tab, (clave + "-personas").c_str());
        auto* alcance = requerido<QLabel>(tab, (clave + "-alcance").c_str());
        ASSERT_TRUE(personas && alcance);
        EXPECT_EQ(personas->text(), QString::fromUtf8(caso.personas));
        EXPECT_EQ(alcance->property("rol").toString(), QString::fromLatin1(caso.rol));
        // The note widget must not exist when nobody is missing; it is compared as present or
        // absent.
        EXPECT_EQ(findByName(tab, QString::fromStdString(clave + "-nota")) != nullptr, caso.nota);
        EXPECT_EQ(requerido<QToolButton>(tab, (clave + "-borrar").c_str())
                      ->toolTip()
                      .contains(QStringLiteral("Borrar el área")),
                  true);
    }
    // The two labels read as one sentence when joined, so the separator and its blanks belong to
    // the second one.
    EXPECT_EQ(requerido<QLabel>(tab, "area-a1-personas")->text() +
                  requerido<QLabel>(tab, "area-a1-alcance")->text(),
              u"1 persona  ·  le llega a 1");
    EXPECT_EQ(requerido<QLabel>(tab, "area-a2-nota")->text(),
              u"A los demás no, porque están en Instagram o Messenger —donde Meta no permite "
              u"promociones— o porque pidieron la baja.");
}

TEST_F(AreasTabTest, MembersSheetRowsFollowReachAndRequest) {
    conAreas({areaDePrueba("a1", "Mayoristas", 5, 2)});
    // The members mix channel, reach and opt-out so that each rule of the subtitle and the icon
    // shows up on its own.
    conMiembros("a1", {miembroDePrueba("c1", "Jorge", "instagram", false),
                       miembroDePrueba("c2", "Lía", "line", true),
                       miembroDePrueba("c3", "Elena", "whatsapp", true, true),
                       miembroDePrueba("c4", "Mario", "facebook", true),
                       miembroDePrueba("c5", "Sara", "web", false, true)});
    AreasTab* tab = pestana();
    AppListView* lista = abrirGente(tab, "a1");
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "gente-del-area-titulo")->text(), u"Mayoristas");

    const AppTheme& tema = AppTheme::of(lista);
    // QIcon has no equality, so icons are rendered at one fixed size and compared as images. The
    // expected ones use the theme's own colours.
    auto imagen = [](const QIcon& i) {
        return i.pixmap(24, 24).toImage();
    };
    const QImage dentro = imagen(icono(Icono::checkContorno, tema.primary));
    const QImage fuera = imagen(icono(Icono::prohibido, tema.error));
    struct Fila {
        const char* nombre;
        const char* subtitulo;
        bool alcanzable;
    };
    // The subtitle has an order: an opt-out comes first, then the reason for being out of reach,
    // then the plain channel. "facebook" reads Messenger, and a channel without a known name, such
    // as "line", is shown as it came. The icon follows reach alone, so Elena keeps the reachable
    // one although she asked not to be written to.
    const std::vector<Fila> filas = {
        {"Jorge", "Instagram · Meta no permite promociones por aquí", false},
        {"Lía", "line", true},
        {"Elena", "Pidió no recibir promociones", true},
        {"Mario", "Messenger", true},
        {"Sara", "Pidió no recibir promociones", false},
    };
    QAbstractItemModel* modelo = lista->model();
    // Must hold before the loop, which uses the model's row number as an index into filas.
    ASSERT_EQ(modelo->rowCount(), int(filas.size()));
    for (int i = 0; i < modelo->rowCount(); ++i) {
        SCOPED_TRACE(i);
        const QModelIndex fila = modelo->index(i, 0);
        EXPECT_EQ(fila.data().toString(), QString::fromUtf8(filas[i].nombre));
        EXPECT_EQ(fila.data(RowDelegate::SubtitleRole).toString(),
                  QString::fromUtf8(filas[i].subtitulo));
        EXPECT_EQ(imagen(fila.data(Qt::DecorationRole).value<QIcon>()),
                  filas[i].alcanzable ? dentro : fuera);
        EXPECT_EQ(fila.data(RowDelegate::ActionToolTipRole).toString(), u"Sacar del área");
    }
    // Sized to its five rows, not to the window.
    EXPECT_LT(hoja->height(), 600);
    EXPECT_TRUE(filasSolapadas(hoja).isEmpty()) << filasSolapadas(hoja).join(u',').toStdString();
}

TEST_F(AreasTabTest, AFailedMembersReadOpensTheSheetWithNobody) {
    conAreas({areaDePrueba("a1", "Mayoristas", 5, 2)});
    // Answers without a message. The failure is not told apart from an area with no members: the
    // sheet opens with the same sentence.
    e.server.on("GET", "/api/admin/listas/a1/contactos", Respuesta{.status = 500});
    AreasTab* tab = pestana();
    // Null here means that the sheet has no list, not that it failed to open; the next check on
    // hoja tells the two apart.
    EXPECT_EQ(abrirGente(tab, "a1"), nullptr);
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "gente-del-area-nadie")->text(),
              u"Todavía no hay nadie. Se mete gente desde cada chat, con el botón «Añadir a un "
              u"área».");
}

TEST_F(AreasTabTest, RemovingAMemberClosesTheSheetWhateverTheOutcome) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        QString aviso;
    };
    // An empty notice means success without a snack. The refusal must also close the sheet, but
    // leaves the server's text in the window.
    const std::vector<Caso> casos = {
        {"removed", Respuesta{.body = R"({"data":{}})"}, QString()},
        {"refused", Respuesta{.status = 403, .body = R"({"message":"No puedes tocar esta área."})"},
         QStringLiteral("No puedes tocar esta área.")},
    };
    conAreas({areaDePrueba("a1", "Mayoristas", 2, 2)});
    conMiembros("a1", {miembroDePrueba("c1", "Jorge", "whatsapp", true),
                       miembroDePrueba("c2", "Lía", "telegram", true)});
    // One tab is enough for both cases, because each round ends with the sheet closed and the
    // scripted answers still list both members.
    AreasTab* tab = pestana();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        e.server.on("DELETE", "/api/admin/listas/a1/contactos", caso.respuesta);
        AppListView* lista = abrirGente(tab, "a1");
        ASSERT_NE(lista, nullptr);
        e.server.limpiar();
        // Rows count from zero, so this is Lía, whose id c2 must be the only one in the body.
        pulsarSacar(lista, 1);
        // Waits for the sheet to be destroyed, not just hidden. The write is expected in the log
        // by then, so it is read without another wait.
        ASSERT_TRUE(hasta([&] { return !hoja; }));
        const std::vector<Peticion> hechas = escrituras();
        ASSERT_EQ(hechas.size(), 1u);
        EXPECT_EQ(hechas[0].method + " " + hechas[0].path, "DELETE /api/admin/listas/a1/contactos");
        EXPECT_EQ(Json::parse(hechas[0].body), (Json{{"conversationIds", {"c2"}}}));
        EXPECT_EQ(snackDe(ventana.get()), caso.aviso);
        // The error look must go together with having a message: neither without the other.
        EXPECT_EQ(snackDeErrorEn(ventana.get()), !caso.aviso.isEmpty());
    }
}

TEST_F(AreasTabTest, NewAreaSendsTheTrimmedNameAndBlanksSendNothing) {
    enum class Cierre { crear, enter, cancelar };
    struct Caso {
        const char* texto;
        Cierre cierre;
        std::optional<std::string> enviado;
    };
    // nullopt means that no request may leave. Three blanks trim to nothing, so that case closes
    // the dialog just like a cancel, and Enter must do the same as the create button.
    const std::vector<Caso> casos = {
        {"  Mayoristas  ", Cierre::crear, "Mayoristas"},
        {"Interesados en el curso", Cierre::enter, "Interesados en el curso"},
        {"   ", Cierre::crear, std::nullopt},
        {"Mayoristas", Cierre::cancelar, std::nullopt},
    };
    e.server.on("POST", kListasDeAreas, Respuesta{.body = R"({"data":{"id":"a9"}})"});
    AreasTab* tab = pestana();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.texto);
        e.server.limpiar();
        requerido<QPushButton>(tab, "areas-nueva")->click();
        AppSheet* dialogo = hojaEn(ventana.get(), "nueva-area");
        ASSERT_NE(dialogo, nullptr);
        auto* campo = requerido<QLineEdit>(dialogo, "nueva-area-nombre");
        // The dialog has to give the focus to the field by itself; the test does not click on it.
        ASSERT_TRUE(hasta([&] { return campo->hasFocus(); }));
        EXPECT_EQ(campo->placeholderText(), u"Clientes habituales");
        QTest::keyClicks(campo, QString::fromUtf8(caso.texto));
        switch (caso.cierre) {
            case Cierre::crear:
                requerido<QPushButton>(dialogo, "nueva-area-crear")->click();
                break;
            case Cierre::enter:
                QTest::keyClick(campo, Qt::Key_Return);
                break;
            case Cierre::cancelar:
                requerido<QPushButton>(dialogo, "nueva-area-cancelar")->click();
                break;
        }
        const QPointer<AppSheet> cerrado(dialogo);
        // A closed dialog may already be destroyed or only hidden, and either one counts.
        ASSERT_TRUE(hasta([&] { return !cerrado || !cerrado->isVisible(); }));
        // Ends early once a write is done. In the silent cases it runs its full time, which gives
        // an unwanted request the chance to show up before the log is checked.
        bombearHasta([&] { return !escrituras().empty() && !campanas.guardando(); }, 500);
        const std::vector<Peticion> hechas = escrituras();
        if (!caso.enviado) {
            EXPECT_TRUE(hechas.empty());
            continue;
        }
        ASSERT_EQ(hechas.size(), 1u);
        EXPECT_EQ(hechas[0].method + " " + hechas[0].path, "POST /api/admin/listas");
        EXPECT_EQ(Json::parse(hechas[0].body), (Json{{"nombre", *caso.enviado}}));
    }

    // After the accepted names, the same route now refuses, and the server's reason must reach the
    // window as an error.
    e.server.on("POST", kListasDeAreas,
                Respuesta{.status = 409, .body = R"({"message":"Ya tienes un área así."})"});
    requerido<QPushButton>(tab, "areas-nueva")->click();
    AppSheet* dialogo = hojaEn(ventana.get(), "nueva-area");
    ASSERT_NE(dialogo, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(dialogo, "nueva-area-nombre"), QStringLiteral("Curso"));
    requerido<QPushButton>(dialogo, "nueva-area-crear")->click();
    ASSERT_TRUE(hasta([&] { return snackDe(ventana.get()) == u"Ya tienes un área así."; }));
    EXPECT_TRUE(snackDeErrorEn(ventana.get()));
}

// Each round opens the question from the same bin button. Escape and the no must leave the log
// without writes; only the last round may send the DELETE.
TEST_F(AreasTabTest, OnlyTheYesOfTheQuestionDeletesTheArea) {
    enum class Contesta { escape, no, borrar };
    conAreas({areaDePrueba("a1", "Mayoristas", 2, 2)});
    e.server.on("DELETE", "/api/admin/listas/a1", Respuesta{.body = "{}"});
    AreasTab* tab = pestana();
    for (const Contesta respuesta : {Contesta::escape, Contesta::no, Contesta::borrar}) {
        // A scoped enum cannot be printed directly, so the trace shows its number: 0 escape, 1 no,
        // 2 delete.
        SCOPED_TRACE(int(respuesta));
        e.server.limpiar();
        requerido<QToolButton>(tab, "area-a1-borrar")->click();
        AppSheet* pregunta = hojaEn(ventana.get(), "borrar-area");
        ASSERT_NE(pregunta, nullptr);
        bool conTitulo = false;
        for (QLabel* l : pregunta->findChildren<QLabel*>()) {
            conTitulo = conTitulo || l->text() == u"¿Borrar «Mayoristas»?";
        }
        EXPECT_TRUE(conTitulo);
        // Taken before the answer is given, so the pointer can follow the sheet if closing
        // destroys it.
        const QPointer<AppSheet> abierta(pregunta);
        switch (respuesta) {
            case Contesta::escape:
                QTest::keyClick(pregunta, Qt::Key_Escape);
                break;
            case Contesta::no:
                requerido<QPushButton>(pregunta, "borrar-area-no")->click();
                break;
            case Contesta::borrar:
                requerido<QPushButton>(pregunta, "borrar-area-si")->click();
                break;
        }
        ASSERT_TRUE(hasta([&] { return !abierta || !abierta->isVisible(); }));
        // Waits the full time after a refusal, so that a late request would still be caught.
        bombearHasta([&] { return !escrituras().empty() && !campanas.guardando(); }, 500);
        const std::vector<Peticion> hechas = escrituras();
        if (respuesta != Contesta::borrar) {
            EXPECT_TRUE(hechas.empty());
            continue;
        }
        ASSERT_EQ(hechas.size(), 1u);
        EXPECT_EQ(hechas[0].method + " " + hechas[0].path, "DELETE /api/admin/listas/a1");
    }
}

TEST_F(AreasTabTest, AWriteUnderWayDisablesNewAreaAndBinsButNotRemovalNorSuggestions) {
    conAreas({areaDePrueba("a1", "Mayoristas", 2, 2), areaDePrueba("a2", "Curso", 1, 1)});
    conSugeridos(sugeridosDePrueba(2));
    conMiembros("a1", {miembroDePrueba("c1", "Jorge", "whatsapp", true)});
    // The slow answer of 1500 ms keeps the holder saving during all the checks below, including
    // the removal.
    e.server.on("POST", kListasDeAreas, Respuesta{.body = "{}", .delay = 1500ms});
    e.server.on("DELETE", "/api/admin/listas/a1/contactos", Respuesta{.body = "{}"});
    AreasTab* tab = pestana();
    // The tick and the sheet are prepared before the write starts, so that their controls already
    // exist when it does.
    marcar(tab, "s1");
    AppListView* lista = abrirGente(tab, "a1");
    ASSERT_NE(lista, nullptr);

    // The coroutine runs up to its first suspension as soon as it is called, so guardando() is
    // already true on the next line. The task is kept to be awaited further down.
    QCoro::Task<std::optional<QString>> creando = campanas.crearArea(QStringLiteral("Otra"));
    ASSERT_TRUE(campanas.guardando());
    bombearHasta([] { return false; }, 50);
    EXPECT_FALSE(requerido<QPushButton>(tab, "areas-nueva")->isEnabled());
    EXPECT_FALSE(requerido<QToolButton>(tab, "area-a1-borrar")->isEnabled());
    // The bins of all the areas are disabled, not just the one in use elsewhere on the screen.
    EXPECT_FALSE(requerido<QToolButton>(tab, "area-a2-borrar")->isEnabled());
    EXPECT_TRUE(requerido<QPushButton>(tab, "sugerencias-meter")->isEnabled());

    e.server.limpiar();
    // Checked again right before the click: if the slow write had finished, the removal would
    // prove nothing about running alongside it.
    ASSERT_TRUE(campanas.guardando());
    pulsarSacar(lista, 0);
    // The area's own write may be logged after the removal, once its slow answer is out.
    EXPECT_TRUE(hasta([&] {
        const std::vector<Peticion> hechas = e.server.peticiones();
        return std::any_of(hechas.begin(), hechas.end(), [](const Peticion& p) {
            return p.method == "DELETE" && p.path == "/api/admin/listas/a1/contactos";
        });
    }));

    // No value means no error text. The task is awaited here because it works on the holder, which
    // ends with the test.
    EXPECT_EQ(esperar(std::move(creando)), std::nullopt);
    bombearHasta([] { return false; }, 50);
    EXPECT_TRUE(requerido<QPushButton>(tab, "areas-nueva")->isEnabled());
    EXPECT_TRUE(requerido<QToolButton>(tab, "area-a1-borrar")->isEnabled());
    // The reloads kept the suggestions, and with them the tick.
    EXPECT_TRUE(requerido<FilaDeMarca>(tab, "sugerencia-s1")->isChecked());
}

// The sample business on the demo server: three areas, one with unreachable members, and
// fifteen suggestions.
class AreasTabDemoTest : public ConLaDemo<AreasTabTest> {
protected:
    AreasTabDemoTest() : ConLaDemo(QSize(1280, 1400)) {}
};

TEST_F(AreasTabDemoTest, Screenshots) {
    AreasTab* tab = pestana();
    // These numbers and the ids below belong to the demo data. Both people ticked must be among
    // the twelve suggestions shown, or marcar would not find their rows.
    ASSERT_EQ(campanas.areas().size(), 3u);
    EXPECT_EQ(filasDeSugerencias(tab).size(), 12u);
    marcar(tab, "c-111");
    marcar(tab, "c-126");
    bombearHasta([] { return false; }, 200);
    // The names of the offending rows are printed with the failure, so the culprit is known
    // without opening the image.
    EXPECT_TRUE(filasSolapadas(tab).isEmpty()) << filasSolapadas(tab).join(u',').toStdString();
    EXPECT_TRUE(filasVacias(tab).isEmpty()) << filasVacias(tab).join(u',').toStdString();
    en_pantalla::capturar(ventana.get(), "campanas-areas.png");

    // At a phone's width the texts have less room and rows can grow, so the overlap check is
    // repeated after the layout settles.
    ventana->resize(420, 1500);
    bombearHasta([] { return false; }, 200);
    EXPECT_TRUE(filasSolapadas(tab).isEmpty()) << filasSolapadas(tab).join(u',').toStdString();
    en_pantalla::capturar(ventana.get(), "campanas-areas-movil.png");

    // Back to a wide window before the sheet is opened, so the last shot shows it at desktop size.
    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 200);
    // This area must have members in the demo data, since abrirGente gives null for a sheet
    // without a list.
    ASSERT_NE(abrirGente(tab, "l-3"), nullptr);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "campanas-area-gente.png");
}

}  // namespace
