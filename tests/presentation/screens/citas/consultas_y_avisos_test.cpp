// The lower blocks of a professional's card against the loopback server and the real offline
// store: consultation types and the default consultation, the phone notice, the calendar feed,
// the doctor account and the removal of a professional.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "lo_pedido.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

namespace {

using con_sesion::hasta;

// The path whose answer holds all the cards. The per-professional paths the tests use, such as
// `/profesionales/p1/consulta`, hang below it.
constexpr const char* kAgendaDeLaFicha = "/api/admin/agenda";

// Whether a label under `raiz` reads exactly `texto`.
bool hayRotuloEnLaFicha(const QObject* raiz, const QString& texto) {
    // The search goes through all descendants but leaves out `raiz` itself, and the comparison is
    // exact. Text drawn by a button or a line edit is not found, because neither of them is a
    // QLabel.
    const QList<QLabel*> rotulos = raiz->findChildren<QLabel*>();
    return std::any_of(rotulos.begin(), rotulos.end(),
                       [&](const QLabel* l) { return l->text() == texto; });
}

// A practice whose agenda each test writes, signed in with the role given.
class FichaDeLaAgendaTest : public ConSesion<MemorySecureStorage> {
protected:
    // The theme goes on the application object, so it is already in force when SetUp builds the
    // window.
    FichaDeLaAgendaTest() { AppTheme::light().apply(*qApp); }

    // Signs in as owner and builds an empty window. The tab is not created here: each test first
    // writes its agenda with `servir` and then calls `abrir`. The specialities are answered with
    // an empty list. The layout has no margins, so the tab gets the full 1280 pixels of width.
    void SetUp() override {
        entrarComo("owner");
        e.server.on("GET", "/api/admin/especialidades", Respuesta{.body = R"({"data":[]})"});
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 1000));
    }

    // The window goes first and takes the tab with it as its child, while the providers handed to
    // the tab still exist. The server stops next, and the session's own cleanup comes last.
    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Can be called several times in one test: a session already open is closed first, so the role
    // really changes. The user id follows the role, for example `u-owner`. A failed ASSERT leaves
    // this helper but does not stop the calling test by itself.
    void entrarComo(const std::string& rol) {
        if (auth.user()) {
            esperar(auth.logout());
        }
        const QString email = correo();
        aceptarLogin(email, "u-" + rol, rol, "medicina");
        ASSERT_TRUE(entrar(email));
    }

    // Takes a complete JSON array, brackets included, and wraps it: `[]` becomes
    // `{"data":{"profesionales":[]}}`. A later call takes the place of the earlier answer. The
    // screen does not change until the agenda is loaded again, by the test or after a write.
    void servir(const std::string& profesionales) {
        e.server.on("GET", kAgendaDeLaFicha,
                    Respuesta{.body = R"({"data":{"profesionales":)" + profesionales + "}}"});
    }

    // The tab over the agenda served, once the card of `id` shows.
    QWidget* abrir(const char* id = "p1") {
        // The agenda is loaded before the tab is built, so the tab starts with the professionals
        // already in the provider. Adding the tab to the layout makes the window its parent and
        // owner. The wait matters because the card of `id` need not be there as soon as the tab is
        // shown.
        esperar(agenda.load(false));
        auto* tab = new HorariosTab(
            ServiciosDeHorarios{.agenda = agenda, .especialidades = especialidades, .auth = auth});
        ventana->layout()->addWidget(tab);
        tab->show();
        const QString nombre = QStringLiteral("profesional-") + QString::fromLatin1(id);
        EXPECT_TRUE(hasta([&] { return findByName(tab, nombre) != nullptr; }));
        tab_ = tab;
        return tab;
    }

    // Tests that call `abrir` in a loop close the tab between rounds, so that one tab at a time is
    // in the window. Deleting it takes it out of the layout and sets `tab_` to null, so `ficha`
    // and `en` must not be used until the next `abrir`.
    void cerrarTab() { delete tab_.data(); }

    // The card of `id`, looked up again: the card rebuilds its content after every change.
    QWidget* ficha(const char* id = "p1") {
        return findByName(tab_.data(), QStringLiteral("profesional-") + QString::fromLatin1(id));
    }

    // Searches inside one card, because the cards of p1 and p2 use the same object names. A null
    // result is a valid answer, and many checks use it to prove that something is absent. Do not
    // keep the pointer across a change of the agenda, since the rebuild replaces the widgets.
    template <class W = QWidget>
    W* en(const char* clave, const char* id = "p1") {
        return findByName<W>(ficha(id), QString::fromLatin1(clave));
    }

    // For a button that has to be there: if it is missing, the failure carries its key, which a
    // bare null pointer would not tell. To check for absence use `en`.
    QAbstractButton* boton(const char* clave, const char* id = "p1") {
        auto* b = en<QAbstractButton>(clave, id);
        EXPECT_NE(b, nullptr) << clave;
        return b;
    }

    // Sheets are looked up from the window and not from the card, so this works whichever
    // professional opened them.
    AppSheet* hoja(const char* clave) { return en_pantalla::hojaEn(ventana.get(), clave); }

    // Whether a sheet of that name shows after the events of a short while.
    bool seAbre(const char* clave) {
        // The condition is never true, so the events run for the whole 150 ms. A sheet that opens
        // late is therefore still caught when a test claims that none opens. A sheet that exists
        // but is hidden does not count as open.
        bombearHasta([] { return false; }, 150);
        auto* h = ventana->findChild<AppSheet*>(QString::fromLatin1(clave));
        return h && h->isVisible();
    }

    // Keeps the order of the menu, so comparing the list also checks the order of the entries.
    // With no menu button the list is empty.
    QStringList entradasDelMenu(const char* id = "p1") {
        QStringList textos;
        if (auto* mas = en<QToolButton>("profesional-mas", id)) {
            for (QAction* a : mas->menu()->actions()) {
                textos << a->text();
            }
        }
        return textos;
    }

    // Triggers the action directly and never pops the menu up, so no popup holds the events. The
    // action is found by object name, not by its text, and has to be a descendant of the menu.
    void elegirDelMenu(const char* clave, const char* id = "p1") {
        auto* mas = en<QToolButton>("profesional-mas", id);
        ASSERT_NE(mas, nullptr);
        auto* accion = mas->menu()->findChild<QAction*>(QString::fromLatin1(clave));
        ASSERT_NE(accion, nullptr) << clave;
        accion->trigger();
    }

    std::optional<Json> ultimoCuerpo(const char* metodo, const std::string& ruta) {
        return cuerpoPedido(e.server, metodo, ruta);
    }

    // `veces` counts from the start of the test, not from the last check: after a first PUT, the
    // second one is awaited with 2 and the third with 3.
    bool pedida(const char* metodo, const std::string& ruta, std::size_t veces = 1) {
        return pedidaAlServidor(e.server, metodo, ruta, veces);
    }

    std::size_t pedidas(const char* metodo, const std::string& ruta) {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    // The message bar reads `texto`, in the error colour with `error`.
    void verMensaje(const QString& texto, bool error = false) {
        // The result of the wait is dropped on purpose: after 3 seconds without the text, the
        // comparison below fails and prints what the bar really says.
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == texto; }, 3000);
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), texto);
        EXPECT_EQ(en_pantalla::snackDeErrorEn(ventana.get()), error);
    }

    // Call this before pressing a button after a write. The card's buttons are disabled while
    // `guardando` is true, and a click on a disabled button does nothing. The extra 50 ms let the
    // card finish its rebuild, so the next lookup does not return a widget about to be replaced.
    void esperarQuieta() {
        ASSERT_TRUE(hasta([&] { return !agenda.guardando(); }));
        bombearHasta([] { return false; }, 50);
    }

    // The order of these members matters: each provider keeps using the data source declared
    // before it, and members are destroyed in reverse order.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    std::unique_ptr<QWidget> ventana;
    // A QPointer because the window owns the tab: it turns null by itself when the tab is deleted,
    // whether through `cerrarTab` or with the window.
    QPointer<QWidget> tab_;
};

// Three types that differ on purpose: a video call with a round price, one with price 0, and one
// whose cents are not zero and which carries instructions. `v2` and `v3` leave out `modalidad`, so
// they also show how a missing one is treated.
const char* const kAnaConTres =
    R"([{"id":"p1","nombre":"Ana","tieneCuenta":true,"consulta":{"duracionMin":30,"precioCents":2500},)"
    R"("servicios":[)"
    R"({"id":"v1","nombre":"Videollamada","duracionMin":45,"precioCents":2500,"modalidad":"virtual"},)"
    R"({"id":"v2","nombre":"Revisión","duracionMin":30,"precioCents":0},)"
    R"({"id":"v3","nombre":"Control","duracionMin":20,"precioCents":1550,)"
    R"("indicaciones":"Trae la receta."}]}])";

TEST_F(FichaDeLaAgendaTest, TheBlockShowsTheDefaultConsultationOneTypeOrTheList) {
    struct Caso {
        const char* nombre;
        const char* profesionales;
        // The rows, each with its title and line.
        std::vector<std::tuple<const char*, const char*, const char*>> filas;
        // What the first row's tap opens: the consultation sheet's title.
        const char* abre;
        // True when the block is drawn as a list, with a heading over it and a remove button on
        // the rows. In the other two cases neither of them may exist.
        bool lista;
    };
    // Prices arrive in cents and are read with a comma: 2500 is `$25,00` and 1550 is `$15,50`,
    // while 0 reads as no price. In the second case the type has 45 minutes and 900 cents but the
    // default has 30 and 2500, so the line shows which of the two was used. With no stored
    // consultation at all the row still says 30 minutes.
    const Caso casos[] = {
        {"no type",
         R"([{"id":"p1","nombre":"Ana","tieneCuenta":true}])",
         {{"consulta-unica", "Consulta", "30 minutos · sin precio, el bot no lo menciona"}},
         "Consulta de Ana",
         false},
        {"one type: its name over the default's line",
         R"([{"id":"p1","nombre":"Ana","consulta":{"duracionMin":30,"precioCents":2500},)"
         R"("servicios":[{"id":"v1","nombre":"Control","duracionMin":45,"precioCents":900}]}])",
         {{"consulta-unica", "Control", "30 minutos · $25,00"}},
         "Control",
         false},
        {"three types",
         kAnaConTres,
         {{"servicio-v1", "Videollamada", "45 minutos · $25,00 · videollamada"},
          {"servicio-v2", "Revisión", "30 minutos · sin precio"},
          {"servicio-v3", "Control", "20 minutos · $15,50"}},
         "Videollamada",
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servir(c.profesionales);
        abrir();
        for (const auto& [clave, titulo, linea] : c.filas) {
            // The names of the parts are built from the row's name, for example
            // `servicio-v1-linea`. The temporary string lives until the end of the whole
            // expression, so its `c_str()` is valid during the lookup.
            const std::string k(clave);
            EXPECT_EQ(en<QLabel>((k + "-titulo").c_str())->text(), QString::fromUtf8(titulo));
            EXPECT_EQ(en<QLabel>((k + "-linea").c_str())->text(), QString::fromUtf8(linea));
            EXPECT_EQ(en<QToolButton>((k + "-quitar").c_str()) != nullptr, c.lista);
        }
        EXPECT_EQ(en("consultas-titulo") != nullptr, c.lista);
        if (c.lista) {
            EXPECT_EQ(en<QLabel>("consultas-titulo")->text(), QStringLiteral("Tipos de consulta"));
            EXPECT_EQ(en<QToolButton>("servicio-v1-quitar")->accessibleName(),
                      QStringLiteral("Quitar"));
        }
        EXPECT_EQ(en<QPushButton>("consultas-anadir")->text(),
                  QStringLiteral("Añadir tipo de consulta"));
        // The first row stands for the others. Its click has to open the sheet of that same row,
        // which the title proves.
        boton(std::get<0>(c.filas.front()))->click();
        AppSheet* h = hoja("consulta");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(requerido<QLabel>(h, "consulta-titulo")->text(), QString::fromUtf8(c.abre));
        // The type's sheet asks for its name; the default consultation's does not.
        EXPECT_EQ(findByName(h, QStringLiteral("consulta-nombre")) != nullptr,
                  std::string(c.abre) != "Consulta de Ana");
        // The sheet is dismissed and its events are run before the tab is deleted, so the next
        // case does not find this sheet in the window.
        h->reject();
        bombearHasta([] { return false; }, 50);
        cerrarTab();
    }
    // Three sheets were opened and dismissed, and none of that may write the default consultation.
    EXPECT_EQ(pedidas("PUT", "/api/admin/agenda/profesionales/p1/consulta"), 0u);
}

// With no types yet, the add button first sends a PUT with the default consultation and opens the
// dialog only if that succeeds. Once types exist it opens at once. The stored duration is 40 and
// not 30, so the body shows that the saved values were sent and not the initial ones.
TEST_F(FichaDeLaAgendaTest, AddingATypeFirstSavesTheDefaultConsultationAndEachSaveSaysWhatItDid) {
    const std::string consulta = "/api/admin/agenda/profesionales/p1/consulta";
    servir(R"([{"id":"p1","nombre":"Ana","consulta":{"duracionMin":40,"precioCents":2500,)"
           R"("indicaciones":"Ven en ayunas."}}])");
    // The server refuses with a message of its own, and the bar has to show that text as an error.
    e.server.on("PUT", consulta,
                Respuesta{.status = 422, .body = R"({"message":"La agenda está cerrada."})"});
    abrir();

    // A refused preliminary save ends it before the dialog.
    boton("consultas-anadir")->click();
    verMensaje(QStringLiteral("La agenda está cerrada."), true);
    EXPECT_FALSE(seAbre("consulta"));
    // The key `indicaciones` is absent here, which is not the same as null: the consultation's
    // sheet sends null when the field has been emptied.
    EXPECT_EQ(ultimoCuerpo("PUT", consulta), j(R"({"duracionMin":40,"precioCents":2500})"))
        << "sin tocar las indicaciones";

    e.server.on("PUT", consulta, Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/servicios", Respuesta{.body = "{}"});
    // The refused write has to be over first, since the add button is locked while it runs.
    esperarQuieta();
    boton("consultas-anadir")->click();
    AppSheet* h = hoja("consulta");
    ASSERT_NE(h, nullptr);
    // One refused PUT and one accepted PUT. The dialog is checked first, so the second save had
    // already gone through.
    EXPECT_EQ(pedidas("PUT", consulta), 2u);
    EXPECT_EQ(requerido<QLabel>(h, "consulta-titulo")->text(),
              QStringLiteral("Nuevo tipo de consulta"));
    escribirEn(requerido<QLineEdit>(h, "consulta-nombre"), QStringLiteral("Primera vez"));
    requerido<QPushButton>(h, "consulta-guardar")->click();
    ASSERT_TRUE(pedida("POST", "/api/admin/servicios"));
    // Only the name was typed, so the rest shows what the sheet starts with: 30 minutes, not the
    // 40 of the default consultation, price 0, in person, and null for the empty texts.
    EXPECT_EQ(ultimoCuerpo("POST", "/api/admin/servicios"),
              j(R"({"profesionalId":"p1","nombre":"Primera vez","duracionMin":30,)"
                R"("precioCents":0,"indicaciones":null,"modalidad":"presencial",)"
                R"("enlaceVirtual":null})"));
    verMensaje(
        QStringLiteral("Añadido. Ahora el bot le pregunta al paciente qué tipo de "
                       "consulta necesita antes de ofrecerle horas."));

    // With types the dialog opens at once; a change of a type says so.
    servir(kAnaConTres);
    // Changing the served answer does not touch the screen, so the agenda is loaded again to bring
    // the three types into the card.
    esperar(agenda.load(false));
    e.server.on("PUT", "/api/admin/servicios/v3", Respuesta{.body = "{}"});
    boton("consultas-anadir")->click();
    h = hoja("consulta");
    ASSERT_NE(h, nullptr);
    h->reject();
    bombearHasta([] { return false; }, 50);
    // Still the two from before: with types present there is no preliminary save.
    EXPECT_EQ(pedidas("PUT", consulta), 2u);
    boton("servicio-v3")->click();
    h = hoja("consulta");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(requerido<QPlainTextEdit>(h, "consulta-indicaciones")->toPlainText(),
              QStringLiteral("Trae la receta."));
    requerido<QPushButton>(h, "consulta-guardar")->click();
    ASSERT_TRUE(pedida("PUT", "/api/admin/servicios/v3"));
    // A change does not send `profesionalId`, as the type is already named in the path. `v3` was
    // served without `modalidad` and goes back as `presencial`, and its instructions survive
    // although nobody touched them.
    EXPECT_EQ(
        ultimoCuerpo("PUT", "/api/admin/servicios/v3"),
        j(R"({"nombre":"Control","duracionMin":20,"precioCents":1550,)"
          R"("indicaciones":"Trae la receta.","modalidad":"presencial","enlaceVirtual":null})"));
    verMensaje(QStringLiteral("Guardado. Las citas que ya estaban dadas no se tocan."));
}

// The sheet writes all its fields at once, so a change of price alone must carry the stored
// instructions along. The PUT is answered with an empty object and the served agenda never
// changes, so both steps start again from 30 minutes and the same instructions.
TEST_F(FichaDeLaAgendaTest, TheDefaultConsultationKeepsItsStoredInstructions) {
    const std::string consulta = "/api/admin/agenda/profesionales/p1/consulta";
    servir(R"([{"id":"p1","nombre":"Ana","consulta":{"duracionMin":30,"precioCents":0,)"
           R"("indicaciones":"Ven en ayunas."}}])");
    e.server.on("PUT", consulta, Respuesta{.body = "{}"});
    abrir();
    struct Paso {
        const char* nombre;
        int duracion;
        const char* precio;
        // Typed over the instructions; none keeps them.
        std::optional<const char*> indicaciones;
        const char* cuerpo;
        const char* mensaje;
    };
    // The price is typed in whole units and sent in cents: "25" gives 2500 and an empty field
    // gives 0. The message depends on the duration: 30 is what was stored, so the first step just
    // says it was saved, while 45 is new and is named in the second message.
    const Paso pasos[] = {
        {"a price change sends them back unchanged", 30, "25", std::nullopt,
         R"({"duracionMin":30,"precioCents":2500,"indicaciones":"Ven en ayunas."})", "Guardado."},
        {"an emptied field sends null", 45, "", "",
         R"({"duracionMin":45,"precioCents":0,"indicaciones":null})",
         "Guardado. Las horas que ofrezca el bot a partir de ahora van de 45 en 45 minutos."},
    };
    std::size_t veces = 0;
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        esperarQuieta();
        boton("consulta-unica")->click();
        AppSheet* h = hoja("consulta");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(requerido<QLabel>(h, "consulta-titulo")->text(),
                  QStringLiteral("Consulta de Ana"));
        auto* indicaciones = requerido<QPlainTextEdit>(h, "consulta-indicaciones");
        EXPECT_EQ(indicaciones->toPlainText(), QStringLiteral("Ven en ayunas."));
        // No value and an empty string are different here: the first leaves the field alone, the
        // second clears it.
        if (p.indicaciones) {
            indicaciones->setPlainText(QString::fromUtf8(*p.indicaciones));
        }
        auto* duracion = requerido<QComboBox>(h, "consulta-duracion");
        // The data is looked up as a qint64, not by the visible text. A duration that is not
        // offered gives -1, which the check below stops.
        const int indice = duracion->findData(qint64(p.duracion));
        ASSERT_GE(indice, 0);
        duracion->setCurrentIndex(indice);
        // Qt emits `activated` only for a choice made by the user, not for `setCurrentIndex`, so
        // the test emits it to act as one.
        Q_EMIT duracion->activated(indice);
        escribirEn(requerido<QLineEdit>(h, "consulta-precio"), QString::fromUtf8(p.precio));
        requerido<QPushButton>(h, "consulta-guardar")->click();
        // `veces` is raised before the call, so the first step waits for one PUT in total and the
        // second for two.
        ASSERT_TRUE(pedida("PUT", consulta, ++veces));
        EXPECT_EQ(ultimoCuerpo("PUT", consulta), j(p.cuerpo));
        verMensaje(QString::fromUtf8(p.mensaje));
    }
}

TEST_F(FichaDeLaAgendaTest, ATypeIsRemovedOnlyAfterQuitar) {
    servir(kAnaConTres);
    e.server.on("DELETE", "/api/admin/servicios/v3", Respuesta{.body = "{}"});
    abrir();
    // The order matters: the two answers that must send nothing come first, so the count is still
    // 0 when the last one raises it to 1. `descartar` is not the name of a button but stands for
    // dismissing the sheet.
    for (const char* respuesta : {"quitar-servicio-no", "descartar", "quitar-servicio-si"}) {
        SCOPED_TRACE(respuesta);
        esperarQuieta();
        boton("servicio-v3-quitar")->click();
        AppSheet* h = hoja("quitar-servicio");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(requerido<QLabel>(h, "quitar-servicio-texto")->text(),
                  QStringLiteral("El bot deja de ofrecerlo. Las citas que ya estaban dadas se "
                                 "quedan como están."));
        EXPECT_TRUE(hayRotuloEnLaFicha(h, QStringLiteral("Quitar «Control»")));
        EXPECT_EQ(requerido<QPushButton>(h, "quitar-servicio-no")->text(),
                  QStringLiteral("Dejarlo"));
        if (std::string(respuesta) == "descartar") {
            h->reject();
        } else {
            requerido<QPushButton>(h, respuesta)->click();
        }
        // Gives a request time to reach the server, both the one expected and one that should not
        // have been sent.
        bombearHasta([] { return false; }, 100);
        EXPECT_EQ(pedidas("DELETE", "/api/admin/servicios/v3"),
                  std::string(respuesta) == "quitar-servicio-si" ? 1u : 0u);
    }
    // The remove button sits in a row that opens the consultation's sheet when clicked, so one
    // click must not do both.
    EXPECT_FALSE(seAbre("consulta")) << "la papelera no abre la fila";
}

TEST_F(FichaDeLaAgendaTest, TheRoleAndTheBusyFlagLockTheConsultationBlock) {
    // Two cards, so that both shapes of the block are checked: p1 has two types and shows the
    // list, while p2 has none and shows the single row. p1 is also marked as the user's own file,
    // which still does not unlock it for a `medico`.
    const char* const dos =
        R"([{"id":"p1","nombre":"Ana","esMiFicha":true,"tieneCuenta":true,"servicios":[)"
        R"({"id":"v1","nombre":"A"},{"id":"v2","nombre":"B"}]},)"
        R"({"id":"p2","nombre":"Luis"}])";
    struct Caso {
        const char* rol;
        bool activos;
    };
    for (const Caso& c :
         {Caso{"medico", false}, Caso{"agent", false}, Caso{"owner", true}, Caso{"admin", true}}) {
        SCOPED_TRACE(c.rol);
        entrarComo(c.rol);
        servir(dos);
        abrir();
        for (const auto& [id, clave] :
             {std::pair{"p1", "servicio-v1"}, std::pair{"p1", "servicio-v2-quitar"},
              std::pair{"p1", "consultas-anadir"}, std::pair{"p2", "consulta-unica"},
              std::pair{"p2", "consultas-anadir"}}) {
            EXPECT_EQ(boton(clave, id)->isEnabled(), c.activos) << id << " " << clave;
        }
        cerrarTab();
    }

    // The 300 ms delay keeps the write in progress long enough to look at the buttons. The last
    // role of the loop, `admin`, is still signed in, so these buttons would be enabled if nothing
    // were being saved.
    e.server.on("PUT", "/api/admin/agenda/recordatorio",
                Respuesta{.body = "{}", .delay = std::chrono::milliseconds(300)});
    abrir();
    // The coroutine runs up to its first wait as soon as it is called, so `guardando` is already
    // true on the next line. This write has nothing to do with consultations: the flag belongs to
    // the whole agenda and locks this block too. The task is kept so that its end can be awaited
    // below.
    QCoro::Task<std::optional<QString>> escritura = agenda.cambiarRecordatorio(24);
    ASSERT_TRUE(agenda.guardando());
    EXPECT_FALSE(boton("servicio-v1")->isEnabled());
    EXPECT_FALSE(boton("consultas-anadir")->isEnabled());
    esperar(std::move(escritura));
    EXPECT_TRUE(boton("consultas-anadir")->isEnabled());
}

TEST(EnPalabrasDeLaFicha, MinutesReadAsTheCardSaysThem) {
    // Below an hour the minutes are read as they are. From 60 on only whole hours count: 90 / 60
    // is 1, so it reads the same as 60, and 120 reads as 2 hours.
    const std::pair<qint64, const char*> casos[] = {
        {5, "5 minutos"}, {45, "45 minutos"}, {60, "una hora"}, {90, "una hora"}, {120, "2 horas"}};
    for (const auto& [minutos, texto] : casos) {
        EXPECT_EQ(FichaProfesional::enPalabras(minutos), QString::fromUtf8(texto)) << minutos;
    }
}

TEST_F(FichaDeLaAgendaTest, TheNoticeNeedsAnAccountAndTheMenuFollowsIt) {
    struct Caso {
        const char* nombre;
        const char* profesional;
        // The switch's title; none: the note instead.
        const char* titulo;
        // The entries in their order. An account takes away both the offer of an account and the
        // removal, leaving only the name and specialities.
        QStringList menu;
    };
    const QString ficha = QStringLiteral("Nombre y especialidades");
    const Caso casos[] = {
        {"no account",
         R"({"id":"p1","nombre":"Ana"})",
         nullptr,
         {ficha, QStringLiteral("Darle cuenta de médico"), QStringLiteral("Dar de baja")}},
        {"someone else's account",
         R"({"id":"p1","nombre":"Ana","tieneCuenta":true})",
         "Avisarle antes de cada cita",
         {ficha}},
        {"the own file",
         R"({"id":"p1","nombre":"Ana","tieneCuenta":true,"esMiFicha":true})",
         "Avisarme antes de cada cita",
         {ficha}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        servir(std::string("[") + c.profesional + "]");
        abrir();
        // Both are looked up in all cases, because the switch and the note exclude each other.
        auto* interruptor = en<SwitchRow>("aviso-interruptor");
        auto* nota = en<QLabel>("aviso-sin-cuenta");
        if (c.titulo) {
            ASSERT_NE(interruptor, nullptr);
            EXPECT_EQ(nota, nullptr);
            EXPECT_TRUE(hayRotuloEnLaFicha(interruptor, QString::fromUtf8(c.titulo)));
            EXPECT_FALSE(interruptor->isChecked());
            EXPECT_EQ(interruptor->subtitulo(),
                      QStringLiteral("Sin aviso. Se puede encender cuando quieras."));
            // None of these professionals has a stored notice, so the switch is off and there is
            // no time to change.
            EXPECT_EQ(en("aviso-cambiar"), nullptr);
        } else {
            EXPECT_EQ(interruptor, nullptr);
            ASSERT_NE(nota, nullptr);
            EXPECT_EQ(nota->text(),
                      QStringLiteral("No usa el panel, así que no se le puede avisar al teléfono. "
                                     "Su agenda funciona igual: la lleva recepción."));
        }
        EXPECT_EQ(entradasDelMenu(), c.menu);
        cerrarTab();
    }
}

TEST_F(FichaDeLaAgendaTest, TheNoticeGoesOnAtFifteenAndItsChoiceReadsInHours) {
    const std::string ruta = "/api/admin/agenda/profesionales/p1";
    // `minutos` goes into the JSON without quotes, so "null" becomes a real null and "15" a
    // number.
    const auto conAviso = [](const char* minutos) {
        return std::string(R"([{"id":"p1","nombre":"Ana","tieneCuenta":true,"avisoMin":)") +
               minutos + "}]";
    };
    servir(conAviso("null"));
    e.server.on("PUT", ruta, Respuesta{.body = "{}"});
    abrir();
    // The new agenda is in place before the click, so that a reload following the write already
    // reads 15. Set after the click, it could come too late.
    servir(conAviso("15"));
    en<SwitchRow>("aviso-interruptor")->interruptor()->click();
    ASSERT_TRUE(pedida("PUT", ruta));
    EXPECT_EQ(ultimoCuerpo("PUT", ruta), j(R"({"avisoMin":15})"));
    // The row is looked up again on each try, because the card may be rebuilt meanwhile and an
    // earlier pointer would be stale.
    ASSERT_TRUE(hasta([&] {
        auto* s = en<SwitchRow>("aviso-interruptor");
        return s && s->isChecked();
    }));
    EXPECT_EQ(en<SwitchRow>("aviso-interruptor")->subtitulo(),
              QStringLiteral("Suena en el teléfono 15 minutos antes de que llegue el paciente."));
    esperarQuieta();

    // These values come from the server and are not chosen on the screen. 90 is not among the
    // choices offered below, yet the card has to read it, and it does so in whole hours.
    for (const auto& [guardados, texto] :
         {std::pair{"60", "una hora"}, std::pair{"90", "una hora"}, std::pair{"120", "2 horas"}}) {
        SCOPED_TRACE(guardados);
        servir(conAviso(guardados));
        esperar(agenda.load(false));
        EXPECT_EQ(en<QPushButton>("aviso-cambiar")->text(),
                  QStringLiteral("Cambiar: ahora son ") + QString::fromUtf8(texto));
        EXPECT_EQ(en<SwitchRow>("aviso-interruptor")->subtitulo(),
                  QStringLiteral("Suena en el teléfono ") + QString::fromUtf8(texto) +
                      QStringLiteral(" antes de que llegue el paciente."));
    }

    boton("aviso-cambiar")->click();
    AppSheet* h = hoja("aviso-elegir");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(hayRotuloEnLaFicha(h, QStringLiteral("¿Cuánto antes te aviso?")));
    QStringList opciones;
    // The choices have their own wording: 60 is "1 hora antes" here, while the card says "una
    // hora".
    for (const int m : {5, 10, 15, 30, 60, 120}) {
        opciones << requerido<QPushButton>(h, ("aviso-" + std::to_string(m)).c_str())->text();
    }
    EXPECT_EQ(opciones, (QStringList{"5 minutos antes", "10 minutos antes", "15 minutos antes",
                                     "30 minutos antes", "1 hora antes", "2 horas antes"}));
    h->reject();
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(pedidas("PUT", ruta), 1u) << "descartar no envía nada";

    boton("aviso-cambiar")->click();
    h = hoja("aviso-elegir");
    ASSERT_NE(h, nullptr);
    requerido<QPushButton>(h, "aviso-30")->click();
    ASSERT_TRUE(pedida("PUT", ruta, 2));
    EXPECT_EQ(ultimoCuerpo("PUT", ruta), j(R"({"avisoMin":30})"));
    // The served agenda still says 120 and not 30, so after a reload the switch is still on and
    // the click below turns it off. Changing the notice shows no message, unlike saving a
    // consultation.
    esperarQuieta();
    EXPECT_TRUE(en_pantalla::snackDe(ventana.get()).isEmpty());

    // Off sends null.
    en<SwitchRow>("aviso-interruptor")->interruptor()->click();
    ASSERT_TRUE(pedida("PUT", ruta, 3));
    EXPECT_EQ(ultimoCuerpo("PUT", ruta), j(R"({"avisoMin":null})"));
}

TEST_F(FichaDeLaAgendaTest, TheFeedShowsOnTheOwnFileAndToManagers) {
    const char* const dos = R"([{"id":"p1","nombre":"Ana","esMiFicha":true,"tieneCuenta":true},)"
                            R"({"id":"p2","nombre":"Luis","tieneCuenta":true}])";
    struct Caso {
        const char* rol;
        bool propia;
        bool ajena;
    };
    // The first flag is the card marked as the user's own, the second the other one. The mark
    // comes from the served agenda and not from the signed-in user, so p1 counts as own for all
    // three roles.
    for (const Caso& c :
         {Caso{"medico", true, false}, Caso{"agent", true, false}, Caso{"owner", true, true}}) {
        SCOPED_TRACE(c.rol);
        entrarComo(c.rol);
        servir(dos);
        abrir();
        EXPECT_EQ(en("calendario-interruptor", "p1") != nullptr, c.propia);
        EXPECT_EQ(en("calendario-interruptor", "p2") != nullptr, c.ajena);
        // A missing row is already reported by the checks above, so here it is just skipped. The
        // title changes with the owner of the card: "mis citas" on the own file, "sus citas" on
        // the other.
        if (auto* propio = en<SwitchRow>("calendario-interruptor", "p1")) {
            EXPECT_TRUE(hayRotuloEnLaFicha(
                propio, QStringLiteral("Ver mis citas en Google o en el iPhone")));
            EXPECT_EQ(propio->subtitulo(),
                      QStringLiteral("Apagado. Es la única forma de enterarse de una cita si la "
                                     "aplicación falla."));
        }
        if (auto* suyo = en<SwitchRow>("calendario-interruptor", "p2")) {
            EXPECT_TRUE(
                hayRotuloEnLaFicha(suyo, QStringLiteral("Ver sus citas en Google o en el iPhone")));
        }
        cerrarTab();
    }
}

TEST_F(FichaDeLaAgendaTest, SwitchingTheFeedOnShowsTheLinkOnlyOnceThereIsOne) {
    const std::string ruta = "/api/admin/agenda/profesionales/p1/calendario";
    const char* const apagado = R"([{"id":"p1","nombre":"Ana","esMiFicha":true}])";
    const char* const direccion = "https://citas.velarix.ec/calendario/p1-secreto.ics";
    servir(apagado);
    abrir();
    // A known text in the clipboard, so that the test can later tell whether closing the dialog
    // left it alone.
    QApplication::clipboard()->setText(QStringLiteral("antes"));

    struct Caso {
        const char* nombre;
        const char* respuesta;
        // The agenda after it; "Ver el enlace" shows only with an address.
        const char* despues;
        bool ver;
    };
    // Switched on but with no address yet: the switch has to read as on, and the button for the
    // link must not appear.
    const std::string encendidoSin =
        R"([{"id":"p1","nombre":"Ana","esMiFicha":true,"tieneCalendario":true}])";
    const std::string encendidoCon =
        R"([{"id":"p1","nombre":"Ana","esMiFicha":true,"tieneCalendario":true,"calendario":")" +
        std::string(direccion) + R"("}])";
    // The link needs both things in the answer: the first case has an address but is not ready,
    // the second is ready but has no address. Either one alone gives the message and no dialog.
    const Caso casos[] = {
        {"not ready", R"({"data":{"listo":false,"calendario":"https://x/y.ics"}})",
         encendidoSin.c_str(), false},
        {"no address", R"({"data":{"listo":true}})", encendidoSin.c_str(), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Puts the switch back to off, since the case before left it on and a click would then
        // switch it off.
        servir(apagado);
        esperar(agenda.load(false));
        e.server.on("POST", ruta, Respuesta{.body = c.respuesta});
        // Served before the click, so the card rebuilt after the POST already reads the feed as
        // on.
        servir(c.despues);
        en<SwitchRow>("calendario-interruptor")->interruptor()->click();
        verMensaje(
            QStringLiteral("Queda encendido, pero todavía no hay una dirección "
                           "pública desde la que Google pueda leerlo. En cuanto la "
                           "haya, el enlace aparece aquí."));
        EXPECT_FALSE(seAbre("enlace-calendario"));
        esperarQuieta();
        EXPECT_EQ(en("calendario-ver-enlace") != nullptr, c.ver);
        EXPECT_EQ(en<SwitchRow>("calendario-interruptor")->subtitulo(),
                  QStringLiteral("Encendido. El calendario del teléfono avisa aunque la "
                                 "aplicación falle."));
    }

    // Ready with an address: the dialog; "Cerrar" copies nothing.
    servir(apagado);
    esperar(agenda.load(false));
    e.server.on("POST", ruta,
                Respuesta{.body = std::string(R"({"data":{"listo":true,"calendario":")") +
                                  direccion + R"("}})"});
    servir(encendidoCon);
    en<SwitchRow>("calendario-interruptor")->interruptor()->click();
    // A QPointer because a closed sheet may be deleted. The waits below accept both outcomes, gone
    // or just hidden.
    QPointer<AppSheet> h = hoja("enlace-calendario");
    ASSERT_TRUE(h);
    EXPECT_EQ(requerido<QPlainTextEdit>(h, "enlace-direccion")->toPlainText(),
              QString::fromLatin1(direccion));
    EXPECT_TRUE(requerido<QPlainTextEdit>(h, "enlace-direccion")->isReadOnly());
    // QFontInfo describes the font really in use, whereas the QFont holds what was asked for.
    EXPECT_TRUE(QFontInfo(requerido<QPlainTextEdit>(h, "enlace-direccion")->font()).fixedPitch());
    requerido<QPushButton>(h, "enlace-cerrar")->click();
    ASSERT_TRUE(hasta([&] { return !h || !h->isVisible(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("antes"));

    // "Ver el enlace" opens it again; "Copiar" copies and closes.
    esperarQuieta();
    boton("calendario-ver-enlace")->click();
    h = hoja("enlace-calendario");
    ASSERT_TRUE(h);
    requerido<QPushButton>(h, "enlace-copiar")->click();
    // Read right after the click, with no events in between: the copy is made within the click
    // itself.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(direccion));
    ASSERT_TRUE(hasta([&] { return !h || !h->isVisible(); }));

    // Off.
    e.server.on("DELETE", ruta, Respuesta{.body = "{}"});
    // The agenda served last has the feed on, so this click switches it off, which is a DELETE on
    // the same path that the POST used.
    en<SwitchRow>("calendario-interruptor")->interruptor()->click();
    EXPECT_TRUE(pedida("DELETE", ruta));
}

TEST_F(FichaDeLaAgendaTest, TheDoctorAccountSendsOneRequestPerPressAndKeepsWhatWasTyped) {
    const std::string ruta = "/api/admin/users/para-ficha";
    servir(R"([{"id":"p1","nombre":"Ana"}])");
    // The 400 ms delay keeps the first request unanswered while the test presses again, and the
    // refusal then checks that the sheet stays open with its fields.
    e.server.on("POST", ruta,
                Respuesta{.status = 422,
                          .body = R"({"message":"Ese correo ya tiene una cuenta."})",
                          .delay = std::chrono::milliseconds(400)});
    abrir();
    elegirDelMenu("profesional-cuenta");
    QPointer<AppSheet> h = hoja("cuenta-de-medico");
    ASSERT_TRUE(h);
    EXPECT_EQ(requerido<QLabel>(h, "cuenta-titulo")->text(), QStringLiteral("Cuenta de Ana"));
    // QPointers, because the fields go away if the sheet is deleted after the success below. In
    // this test the name hides the inherited `correo()`.
    QPointer<QLineEdit> correo = requerido<QLineEdit>(h, "cuenta-correo");
    QPointer<QLineEdit> contrasena = requerido<QLineEdit>(h, "cuenta-contrasena");
    EXPECT_EQ(contrasena->echoMode(), QLineEdit::Password);
    EXPECT_NE(h->findChild<QAction*>(QStringLiteral("cuenta-contrasena-ver")), nullptr);
    // Spaces around both texts, to tell the two treatments apart: the body below carries the
    // address trimmed and the password exactly as typed. The fields themselves keep their spaces.
    escribirEn(correo, QStringLiteral("  luis@consultorio.ec "));
    escribirEn(contrasena, QStringLiteral(" temporal1 "));
    auto* crear = requerido<QPushButton>(h, "cuenta-crear");
    crear->click();
    ASSERT_TRUE(pedida("POST", ruta));
    EXPECT_FALSE(crear->isEnabled()) << "una pulsación, una petición";
    EXPECT_TRUE(requerido<QPushButton>(h, "cuenta-cancelar")->isEnabled());
    // Two more attempts while the first is pending, with the mouse and with Return. The disabled
    // button stops the click, but Return comes through the field and needs its own guard. The
    // count below has to stay at 1.
    crear->click();
    QTest::keyClick(contrasena.data(), Qt::Key_Return);
    auto* error = esperarVisible<QLabel>(h, "cuenta-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Ese correo ya tiene una cuenta."));
    EXPECT_EQ(pedidas("POST", ruta), 1u);
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(correo->text(), QStringLiteral("  luis@consultorio.ec "));
    EXPECT_EQ(contrasena->text(), QStringLiteral(" temporal1 "));
    EXPECT_EQ(
        ultimoCuerpo("POST", ruta),
        j(R"({"profesionalId":"p1","email":"luis@consultorio.ec","password":" temporal1 "})"));
    EXPECT_TRUE(crear->isEnabled());

    // Both answers change before the press: the POST now succeeds, and the agenda then shows Ana
    // with an account.
    e.server.on("POST", ruta, Respuesta{.body = "{}"});
    servir(R"([{"id":"p1","nombre":"Ana","tieneCuenta":true}])");
    crear->click();
    ASSERT_TRUE(hasta([&] { return !h || !h->isVisible(); }));
    // The typed texts must not outlive the sheet: either the fields are destroyed or they have
    // been emptied.
    EXPECT_TRUE(!correo || correo->text().isEmpty());
    EXPECT_TRUE(!contrasena || contrasena->text().isEmpty());
    verMensaje(
        QStringLiteral("Cuenta creada. Dale su correo y la contraseña temporal: la "
                       "cambiará al entrar."));
    // The card follows the new account: the notice's switch takes the place of the note, and the
    // menu loses the entries for the account and the removal.
    ASSERT_TRUE(hasta([&] { return en("aviso-interruptor") != nullptr; }));
    EXPECT_EQ(entradasDelMenu(), QStringList{QStringLiteral("Nombre y especialidades")});
}

// Choosing the removal first asks the server how many future appointments would fall, then shows
// the question with that number, and only a yes sends the POST. The served agenda never changes,
// so Ana is still there for the next case.
TEST_F(FichaDeLaAgendaTest, TheRemovalCountsFirstAsksAndSaysWhatHappened) {
    const std::string cuenta = "/api/admin/agenda/profesionales/p1/lo-que-se-cae";
    const std::string baja = "/api/admin/agenda/profesionales/p1/baja";
    servir(R"([{"id":"p1","nombre":"Ana"},{"id":"p2","nombre":"Luis"}])");
    abrir();
    struct Caso {
        const char* nombre;
        int citas;
        const char* texto;
        const char* resumen;
        const char* mensaje;
    };
    // `citas` sets the question, and `resumen` the message after it. With nothing cancelled the
    // message just names her. The part about calling appears only if `hayQueLlamar` has entries:
    // it is empty in the second case, and in the third it has one, so one patient has to be
    // called.
    const Caso casos[] = {
        {"none", 0,
         "No tiene ninguna cita futura. Deja de ofrecerse y su horario se queda guardado.",
         R"({"data":{"canceladas":0}})", "Ana ya no atiende"},
        {"one", 1,
         "Tiene 1 cita futura. Se cancela y se le avisa al paciente, ofreciéndole cambiarla con "
         "otra persona.",
         R"({"data":{"canceladas":1,"avisados":1,"hayQueLlamar":[]}})",
         "Se cancelaron 1 citas · avisados 1"},
        {"two", 2,
         "Tiene 2 citas futuras. Se cancelan y se avisa a cada paciente, ofreciéndoles cambiarla "
         "con otra persona.",
         R"({"data":{"canceladas":2,"avisados":1,"hayQueLlamar":[{"id":"c1"}]}})",
         "Se cancelaron 2 citas · avisados 1 · hay que llamar a 1"},
    };
    std::size_t enviadas = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        esperarQuieta();
        e.server.on("GET", cuenta,
                    Respuesta{.body = R"({"data":{"citas":)" + std::to_string(c.citas) + "}}"});
        e.server.on("POST", baja, Respuesta{.body = c.resumen});
        elegirDelMenu("profesional-baja");
        AppSheet* h = hoja("baja");
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(hayRotuloEnLaFicha(h, QStringLiteral("¿Dar de baja a Ana?")));
        EXPECT_EQ(requerido<QLabel>(h, "baja-texto")->text(), QString::fromUtf8(c.texto));
        auto* aviso = findByName(h, QStringLiteral("baja-aviso"));
        // The warning about messages belongs to a removal that cancels something, so with 0
        // appointments it must not exist.
        EXPECT_EQ(aviso != nullptr, c.citas > 0);
        if (aviso) {
            EXPECT_TRUE(hayRotuloEnLaFicha(
                aviso, QStringLiteral("Los mensajes salen ahora y no se pueden recoger.")));
        }
        EXPECT_EQ(requerido<QPushButton>(h, "baja-no")->text(), QStringLiteral("No"));
        requerido<QPushButton>(h, "baja-si")->click();
        ASSERT_TRUE(pedida("POST", baja, ++enviadas));
        // The yes sends back the number that was shown, for example `{"confirmoCitas":2}`, and it
        // is sent for 0 as well.
        EXPECT_EQ(ultimoCuerpo("POST", baja),
                  j(("{\"confirmoCitas\":" + std::to_string(c.citas) + "}").c_str()));
        verMensaje(QString::fromUtf8(c.mensaje));
        bombearHasta([] { return false; }, 50);
    }

    // "No" and a dismissal send nothing.
    for (const bool descartar : {false, true}) {
        elegirDelMenu("profesional-baja");
        AppSheet* h = hoja("baja");
        ASSERT_NE(h, nullptr);
        if (descartar) {
            h->reject();
        } else {
            requerido<QPushButton>(h, "baja-no")->click();
        }
        bombearHasta([] { return false; }, 100);
        // `enviadas` stays at the 3 of the loop above.
        EXPECT_EQ(pedidas("POST", baja), enviadas);
    }

    // A count that cannot be had stops it before any question.
    for (const Respuesta& r : {Respuesta{.body = R"({"data":{"citas":"3"}})"},
                               Respuesta{.status = 500, .body = R"({"message":"Fallo."})"}}) {
        SCOPED_TRACE(r.body);
        // The first answer arrives well but its count is the text "3" and not a number, the second
        // is a server error. Both end in the same message, so the server's own "Fallo." is not
        // shown.
        e.server.on("GET", cuenta, r);
        elegirDelMenu("profesional-baja");
        verMensaje(QStringLiteral("No se pudieron verificar las citas. Reintenta antes de "
                                  "dar de baja."),
                   true);
        EXPECT_FALSE(seAbre("baja"));
    }
}

TEST_F(FichaDeLaAgendaTest, OfflineTheStoredCountOpensTheQuestionAndTheRemovalFails) {
    const std::string cuenta = "/api/admin/agenda/profesionales/p1/lo-que-se-cae";
    servir(R"([{"id":"p1","nombre":"Ana"}])");
    e.server.on("GET", cuenta, Respuesta{.body = R"({"data":{"citas":2}})"});
    abrir();
    // Asked once while the server still answers, so that the count of 2 is stored. Without this
    // step there would be nothing to open the question with once offline.
    EXPECT_EQ(esperar(agenda.loQueSeCae(QStringLiteral("p1"))), 2);
    e.server.bajar();
    elegirDelMenu("profesional-baja");
    AppSheet* h = hoja("baja");
    ASSERT_NE(h, nullptr);
    // The warning shows that the stored count was read as more than 0.
    EXPECT_NE(findByName(h, QStringLiteral("baja-aviso")), nullptr);
    // Reading can fall back on the store but the removal cannot: it has to fail and say that
    // nothing was saved, rather than wait for the connection.
    requerido<QPushButton>(h, "baja-si")->click();
    verMensaje(QStringLiteral("Sin conexión con el servidor: esto no se guardó. Inténtalo "
                              "cuando vuelva la conexión."),
               true);
}

// The demo practice's cards and dialogs, for review.
class FichaDeLaAgendaDemoTest : public FichaDeLaAgendaTest {
protected:
    // The base comes first because it signs in and builds the window. The sample data is served
    // after it and before any `abrir`. The macro has to be a string literal, as QStringLiteral
    // accepts nothing else.
    void SetUp() override {
        FichaDeLaAgendaTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(FichaDeLaAgendaDemoTest, Screenshots) {
    // Taller than in the other tests, to give the long card room in the picture.
    ventana->resize(1280, 1500);
    // Waits for the card of p2, but `ficha()` and `en` without an id still mean p1. Both cards are
    // used below.
    abrir("p2");
    bombearHasta([] { return false; }, 150);
    // These checks make sure that the sample data still has what the pictures are meant to show:
    // types with and without a price, a feed with its link, and a professional without an account.
    EXPECT_EQ(en<QLabel>("servicio-s-2-linea")->text(),
              QStringLiteral("20 minutos · $20,00 · videollamada"));
    EXPECT_EQ(en<QLabel>("servicio-s-3-linea")->text(), QStringLiteral("15 minutos · sin precio"));
    EXPECT_NE(en("calendario-ver-enlace"), nullptr);
    EXPECT_NE(en("aviso-sin-cuenta", "p2"), nullptr);
    en_pantalla::capturar(ficha(), "citas-ficha-profesional.png");
    // The same card at the width of a phone, with the height raised because the narrow lines wrap
    // and take more room.
    ventana->resize(420, 2400);
    // The new size has to be laid out and painted before the capture.
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ficha(), "citas-ficha-profesional-estrecha.png");

    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 100);
    boton("calendario-ver-enlace")->click();
    AppSheet* h = hoja("enlace-calendario");
    ASSERT_NE(h, nullptr);
    bombearHasta([] { return false; }, 150);
    // From here on the whole window is captured and not the card, since the sheet lies over the
    // window.
    en_pantalla::capturar(ventana.get(), "citas-enlace-calendario.png");
    h->reject();
    bombearHasta([] { return false; }, 100);

    // p2 has no account, which is why its menu still offers both the account and the removal
    // below.
    elegirDelMenu("profesional-cuenta", "p2");
    h = hoja("cuenta-de-medico");
    ASSERT_NE(h, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-cuenta-de-medico.png");
    h->reject();
    bombearHasta([] { return false; }, 100);

    elegirDelMenu("profesional-baja", "p2");
    h = hoja("baja");
    ASSERT_NE(h, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-baja.png");
    // The window shrinks with the sheet still open, so the picture shows the same question laid
    // out again and not a new one.
    ventana->resize(420, 900);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-baja-estrecha.png");
    h->reject();
    bombearHasta([] { return false; }, 100);
}

}  // namespace
