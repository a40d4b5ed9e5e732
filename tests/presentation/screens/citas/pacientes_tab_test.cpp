// The patients tab and the patient's file against the loopback server and the encrypted
// offline copy, on a clock set by hand: the search's pause, Enter and late answers, the rows,
// the empty and failed views, adding a patient, the file's parts by what it holds, the way to
// the patient's WhatsApp conversation; and shots over the demo data.
#include "presentation/screens/citas/pacientes_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/citas/ficha_paciente_sheet.h"
#include "presentation/screens/citas/historial_tab.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "respuestas_por_consulta.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// Drives the patients tab and the file sheet with key presses and clicks, then judges them by the
// text they show and by the requests the loopback server logged. The fixture signs in, routes list
// reads to answers scripted per query, and builds the router and the window that will own the
// widgets. Tests script answers before the action that asks for them, then wait on a condition.
// Two kinds of time are in play: the search pause runs on e.reloj, which a test moves by hand,
// while hasta() and pausa() let real time pass for the network and the event loop.
constexpr const char* kListaDePacientes = "/api/admin/pacientes";

// Gives the user as JSON text, because SetUp splices it unquoted into both the login and the "me"
// answers. Using one function for both keeps the two from disagreeing on the role, and the id
// matches the "u1" that SetUp puts in the token.
std::string usuarioDePacientes(const char* rol) {
    return Json{{"id", "u1"},  {"name", "Ana"},        {"email", "ana@ejemplo.ec"},
                {"role", rol}, {"perfil", "medicina"}, {"historiaClinica", false}}
        .dump();
}

// A list answer with one file per name, ids "pac-<n>" from 1.
std::string pacientesLlamados(std::initializer_list<const char*> nombres) {
    // Starts as an explicit array so that an empty `nombres` dumps as [] and not as null.
    Json datos = Json::array();
    int n = 0;
    for (const char* nombre : nombres) {
        // The counter is raised before it is used, so {"Ana Vera", "Ana Mora"} gives pac-1 and
        // pac-2. The rows share one cedula and one visit count, so only the name tells them apart
        // in a test.
        datos.push_back({{"id", "pac-" + std::to_string(++n)},
                         {"nombre", nombre},
                         {"cedula", "1710034065"},
                         {"visitas", 1}});
    }
    return Json{{"data", datos}}.dump();
}

// A file with a phone, as most tests want it; `cambios` replaces members of its "data".
std::string fichaDePaciente(const Json& cambios = Json::object()) {
    Json ficha = {{"nombre", "Rosa Quispe"},
                  {"cedula", "1710034065"},
                  {"contacto", "0991234567"},
                  {"otrosNombres", Json::array()},
                  {"resumen", {{"vino", 3}, {"noVino", 1}, {"canceladas", 0}, {"sinMarcar", 0}}},
                  {"citas", Json::array()}};
    // The replacement is shallow: passing {"resumen": {"sinMarcar": "1"}} drops the default
    // "vino", "noVino" and "canceladas" with the old object. A null in `cambios` is stored as null
    // and does not remove the member, which lets a test send "contacto": null.
    ficha.update(cambios);
    return Json{{"data", ficha}}.dump();
}

// Fixture with a signed-in user, a router and an empty window. The order of its steps matters:
// constructors fix the theme and the role, SetUp reads the role and opens the session, and only
// then can a test build the tab through pestana() or a file through abrirFicha(). Both get their
// collaborators from servicios().
class PacientesTabTest : public ConSesion<MemorySecureStorage> {
protected:
    PacientesTabTest() { AppTheme::light().apply(*qApp); }

    // Runs after the constructors of the whole fixture hierarchy, which is why a derived fixture
    // can still change rol_ in its own constructor and have it reach the answers below.
    void SetUp() override {
        const QString email = correo();
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                      usuarioDePacientes(rol_) + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuarioDePacientes(rol_) + "}"});
        // A fatal failure here makes the framework skip the test body but still run TearDown, with
        // `router` and `ventana` null; resetting an empty unique_ptr does nothing, so that path
        // works.
        ASSERT_TRUE(entrar(email));
        // The handler looks into lista_ on each request and copies nothing, so responder() can
        // script answers at any later moment of the test. It holds `this`, so the server has to
        // stop before the fixture's members go.
        e.server.on("GET", kListaDePacientes, [this](const Peticion& p) { return lista_(p); });
        router = std::make_unique<AppRouter>(auth);
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // Undoes SetUp from the users down to what they use: the window takes the tab and the sheets
    // with it while the router they were handed still exists, then the router goes, then the
    // server stops calling into lista_, and the base cleans up last.
    void TearDown() override {
        ventana.reset();
        router.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // The answers to a list read with that raw query, in turn; the last one repeats.
    void responder(const std::string& consulta, std::vector<Respuesta> respuestas) {
        lista_.responder(consulta, std::move(respuestas));
    }

    // Builds a new bundle on each call over the same fixture objects, so the tab and a sheet
    // opened directly share source, clock, session and router. It dereferences `router`, so it can
    // be called only between SetUp and TearDown.
    ServiciosDePacientes servicios() {
        return {.agenda = fuente, .reloj = e.reloj, .auth = auth, .router = *router};
    }

    // The tab in the window, its first load answered.
    PacientesTab* pestana() {
        // Adding the tab to the layout gives it to the window, which deletes it in TearDown. A
        // test that needs a second, fresh tab has to delete the first itself.
        auto* tab = new PacientesTab(servicios());
        ventana->layout()->addWidget(tab);
        tab->show();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. After a timeout the test goes on with a tab that is still loading.
        EXPECT_TRUE(hasta([&] { return !tab->cargando(); }));
        return tab;
    }

    // Searches `texto` with Enter and waits for the answer.
    void buscarYa(PacientesTab* tab, const char* texto) {
        escribirEn(tab->buscar(), QString::fromUtf8(texto));
        // The key is delivered before keyClick returns, and the wait below relies on the tab
        // reporting cargando() by then; otherwise it would pass at once on the previous answer.
        // The manual clock does not move here, so the pause started by the typing stays pending
        // and adds no search of its own.
        QTest::keyClick(tab->buscar(), Qt::Key_Return);
        EXPECT_TRUE(hasta([&] { return !tab->cargando(); }));
    }

    // The raw queries of the list reads, in order.
    std::vector<std::string> busquedas() const {
        // Goes through the whole log, so the tab's first load counts too and appears as an empty
        // query: after one search for "anas" the result is {"", "buscar=anas"}.
        std::vector<std::string> consultas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kListaDePacientes) {
                consultas.push_back(p.query);
            }
        }
        return consultas;
    }

    static QStringList nombres(const PacientesTab* tab) {
        // Reads the model and not the painted rows, so rows scrolled out of view are included.
        QStringList todos;
        const QAbstractItemModel* modelo = tab->lista()->model();
        for (int i = 0; i < modelo->rowCount(); ++i) {
            todos << modelo->index(i, 0).data().toString();
        }
        return todos;
    }

    // The file of `id` open over the window, read.
    AppSheet* abrirFicha(const char* id) {
        // Opens the sheet without going through the tab, so tests of the file need no list. The
        // file's route must be scripted before the call, because the wait below is for the name
        // label that a successful read shows.
        verFichaDelPaciente(ventana.get(), servicios(), QString::fromUtf8(id));
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-paciente");
        EXPECT_NE(hoja, nullptr);
        // The sheet may be null here, as the check above does not stop the function; callers
        // repeat the check with ASSERT before using it.
        if (hoja) {
            EXPECT_NE(esperarVisible(hoja, "ficha-nombre"), nullptr);
        }
        return hoja;
    }

    static QString texto(const QObject* raiz, const char* clave) {
        // A missing label and a label without text both give an empty string. The tables below use
        // this to expect "" for a line that is not there, so the result alone does not prove that
        // a label exists.
        const auto* etiqueta = findByName<QLabel>(raiz, QString::fromLatin1(clave));
        return etiqueta ? etiqueta->text() : QString();
    }

    // No sheet named `clave` shows (one that closed goes on a later turn of the event loop).
    bool sinHoja(const char* clave) const {
        // The search is recursive and may find sheets that are closed but not yet deleted, hence
        // the test on visibility. With no sheet found the answer is true as well.
        const QList<AppSheet*> hojas = ventana->findChildren<AppSheet*>(QString::fromLatin1(clave));
        return std::none_of(hojas.begin(), hojas.end(), [](AppSheet* h) { return h->isVisible(); });
    }

    static void pausa(int ms) {
        // The condition never holds, so events are processed for the whole time. It serves to give
        // an unwanted request or answer the chance to show up; it does not move e.reloj.
        bombearHasta([] { return false; }, ms);
    }

    // A pointer that can be reassigned, to be set in a constructor: a change made in a test body
    // comes after SetUp has already sent the role to the session.
    const char* rol_ = "owner";
    // Built from the environment in the base class, which is constructed before the members of
    // this one.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<QWidget> ventana;

private:
    RespuestasPorConsulta lista_;
};

// Same fixture with the doctor's role. The role is set in the constructor because by then the
// base's default has been assigned and SetUp has not yet read it.
class PacientesTabMedicoTest : public PacientesTabTest {
protected:
    PacientesTabMedicoTest() { rol_ = "medico"; }
};

// Checks that each key restarts the 350 ms pause. The "s" comes 200 ms after "ana", so a pause
// counted from the first keys would end at 350 ms, inside the 349 ms step; counted from the last
// key it ends at 200 + 350 = 550 ms, one millisecond after that step.
TEST_F(PacientesTabTest, EditsWithinThePauseSendOneSearchForTheWholeText) {
    PacientesTab* tab = pestana();
    ASSERT_EQ(busquedas(), std::vector<std::string>{""});
    QTest::keyClicks(tab->buscar(), QStringLiteral("ana"));
    e.reloj.advance(200ms);
    QTest::keyClick(tab->buscar(), 's');
    e.reloj.advance(349ms);
    // Moving the clock only makes a request due. This real time lets one that was sent too early
    // reach the log before it is counted.
    pausa(100);
    EXPECT_EQ(busquedas().size(), 1u) << "nada antes de 350 ms tras la última tecla";
    e.reloj.advance(1ms);
    ASSERT_TRUE(hasta([&] { return busquedas().size() == 2 && !tab->cargando(); }));
    // Leaves room for a duplicate of the search before the full list of queries is compared.
    pausa(100);
    EXPECT_EQ(busquedas(), (std::vector<std::string>{"", "buscar=anas"}));
}

// Enter does not cancel the pause that the typing began. The two answers to the same query differ
// on purpose: one name for the Enter search, two for the pause's, so the rows show which answer
// the tab kept.
TEST_F(PacientesTabTest, EnterSearchesAtOnceAndThePauseAgainWhoseAnswerIsKept) {
    responder("buscar=ana", {Respuesta{.body = pacientesLlamados({"Ana Vera"})},
                             Respuesta{.body = pacientesLlamados({"Ana Vera", "Ana Mora"})}});
    PacientesTab* tab = pestana();
    QTest::keyClicks(tab->buscar(), QStringLiteral("ana"));
    QTest::keyClick(tab->buscar(), Qt::Key_Return);
    ASSERT_TRUE(hasta([&] { return busquedas().size() == 2; })) << "Enter no espera la pausa";
    ASSERT_TRUE(hasta([&] { return nombres(tab) == QStringList{QStringLiteral("Ana Vera")}; }));
    // The clock has stood still since the typing, so this completes the pause and the same text is
    // searched a second time.
    e.reloj.advance(350ms);
    ASSERT_TRUE(hasta([&] { return nombres(tab).size() == 2 && !tab->cargando(); }));
    EXPECT_EQ(nombres(tab), (QStringList{QStringLiteral("Ana Vera"), QStringLiteral("Ana Mora")}));
    EXPECT_EQ(busquedas(), (std::vector<std::string>{"", "buscar=ana", "buscar=ana"}));
}

// Searches overlap here: the first answer is held back 400 ms while a second search is asked and
// answered. The outcome must be the newer one's, whether the late answer is a list or an error.
TEST_F(PacientesTabTest, AnOlderSearchAnsweringLastChangesNothing) {
    struct Caso {
        const char* nombre;
        Respuesta tardia;
    };
    const Caso casos[] = {
        {"a late list", Respuesta{.body = pacientesLlamados({"Ana Vera"}),
                                  .delay = std::chrono::milliseconds(400)}},
        {"a late failure", Respuesta{.status = 500,
                                     .body = R"({"message":"Falló la búsqueda."})",
                                     .delay = std::chrono::milliseconds(400)}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        responder("buscar=ana", {c.tardia});
        responder("buscar=luis", {Respuesta{.body = pacientesLlamados({"Luis Mora"})}});
        PacientesTab* tab = pestana();
        // Counts requests of any kind, so the wait after Enter is for whatever comes next. Waiting
        // for the "ana" request to arrive before searching "luis" fixes their order; without it,
        // the slow answer might not belong to the older search.
        const std::size_t antes = e.server.peticiones().size();
        escribirEn(tab->buscar(), QStringLiteral("ana"));
        QTest::keyClick(tab->buscar(), Qt::Key_Return);
        ASSERT_TRUE(e.server.esperarPeticiones(antes + 1));
        buscarYa(tab, "luis");
        ASSERT_EQ(nombres(tab), QStringList{QStringLiteral("Luis Mora")});
        // Past the late answer's arrival.
        pausa(900);
        EXPECT_EQ(nombres(tab), QStringList{QStringLiteral("Luis Mora")});
        // These matter for the late failure: the rows could still be right while the error flag,
        // the loading flag or the list's visibility had been changed by it.
        EXPECT_FALSE(tab->error());
        EXPECT_FALSE(tab->cargando());
        EXPECT_TRUE(tab->lista()->isVisible());
        // Takes the tab out of the window so that the next case starts from its own first load,
        // with no second search field around.
        delete tab;
    }
}

TEST_F(PacientesTabTest, RowsReadTheFileCountsAndOpenTheFile) {
    struct Fila {
        Json paciente;
        const char* subtitulo;
    };
    // The rows cover the wording of the subtitle: one visit takes the singular, none or several
    // the plural, a missing "ultima" drops that part, and a value that is no date, like "ayer", is
    // shown as it came. The slash in the first id tests how the file's path is built.
    const Fila filas[] = {
        {{{"id", "pac/1"},
          {"nombre", "Rosa Quispe"},
          {"cedula", "1710034065"},
          {"visitas", 1},
          {"ultima", "2025-03-04"}},
         "CI 1710034065 · 1 cita · última: 2025-03-04"},
        {{{"id", "pac-2"}, {"nombre", "Jorge Andrade"}, {"cedula", "0912345675"}, {"visitas", 0}},
         "CI 0912345675 · 0 citas"},
        {{{"id", "pac-3"},
          {"nombre", "María Torres"},
          {"cedula", "0102030405"},
          {"visitas", 12},
          {"ultima", "ayer"}},
         "CI 0102030405 · 12 citas · última: ayer"},
    };
    Json datos = Json::array();
    for (const Fila& f : filas) {
        datos.push_back(f.paciente);
    }
    // The tab's first read carries no query, so the answer is scripted under the empty string and
    // has to be there before pestana().
    responder("", {Respuesta{.body = Json{{"data", datos}}.dump()}});
    e.server.on("GET", "/api/admin/pacientes/pac%2F1", Respuesta{.body = fichaDePaciente()});
    PacientesTab* tab = pestana();
    const QAbstractItemModel* modelo = tab->lista()->model();
    ASSERT_EQ(modelo->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(modelo->index(i, 0).data().toString().toStdString(),
                  filas[i].paciente["nombre"].get<std::string>());
        EXPECT_EQ(modelo->index(i, 0).data(RowDelegate::SubtitleRole).toString(),
                  QString::fromUtf8(filas[i].subtitulo));
    }
    EXPECT_EQ(texto(tab, "pacientes-nota"),
              QStringLiteral("Quienes dieron su cédula al pedir cita o se agregaron a mano. Con la "
                             "misma cédula, todas sus citas se juntan en una ficha."));

    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the list widget.
    const QRect primera = tab->lista()->visualRect(modelo->index(0, 0));
    QTest::mouseClick(tab->lista()->viewport(), Qt::LeftButton, {}, primera.center());
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-paciente");
    ASSERT_NE(hoja, nullptr);
    ASSERT_NE(esperarVisible(hoja, "ficha-nombre"), nullptr);
    // The id "pac/1" must travel as one path segment, pac%2F1; sent raw it would ask for another
    // route. The count also checks that one click reads the file once.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/api/admin/pacientes/pac%2F1"), 1u);
}

TEST_F(PacientesTabTest, NobodyFoundTitlesTheSearchAndAddingStartsFromItsName) {
    struct Caso {
        const char* buscado;
        // The empty view's action, else the button beside the search.
        bool desdeElVacio;
        const char* titulo;
        const char* nombreInicial;
    };
    // What goes into the new patient's name is the search text when it can be a name: " Ana " is
    // trimmed to "Ana", while "0912" and "Ana 2" contain digits and leave the name empty. The
    // title quotes the trimmed text, and an empty search has a title of its own.
    const Caso casos[] = {
        {"0912", true, "Nadie coincide con «0912»", ""},
        {" Ana ", false, "Nadie coincide con «Ana»", "Ana"},
        {"Ana 2", false, "Nadie coincide con «Ana 2»", ""},
        {"", true, "Todavía no hay pacientes con ficha", ""},
    };
    // One tab serves all the cases, so each search also starts from the empty view that the
    // previous one left.
    PacientesTab* tab = pestana();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.buscado);
        buscarYa(tab, c.buscado);
        auto* vacio = esperarVisible<EmptyState>(tab, "pacientes-vacio");
        ASSERT_NE(vacio, nullptr);
        EXPECT_EQ(texto(vacio, "empty-state-titulo"), QString::fromUtf8(c.titulo));
        EXPECT_FALSE(tab->lista()->isVisible());
        if (c.desdeElVacio) {
            vacio->actionButton()->click();
        } else {
            requerido<QPushButton>(tab, "pacientes-agregar")->click();
        }
        AppSheet* alta = en_pantalla::hojaEn(ventana.get(), "alta-paciente");
        ASSERT_NE(alta, nullptr);
        EXPECT_EQ(requerido<QLineEdit>(alta, "alta-nombre")->text(),
                  QString::fromUtf8(c.nombreInicial));
        requerido<QPushButton>(alta, "alta-cancelar")->click();
        // The closed sheet has to be out of sight before the next case looks for one by the same
        // name.
        ASSERT_TRUE(hasta([&] { return sinHoja("alta-paciente"); }));
    }
}

// Follows one addition through the form, the POST, the cleared search, the reload and the new
// patient's file. The name is never typed into the form: it comes from the search "Rosa Vera", and
// the check on the POST body shows that it was sent.
TEST_F(PacientesTabTest, AnAddedPatientClearsTheSearchReloadsAndOpensTheFile) {
    e.server.on("POST", kListaDePacientes, Respuesta{.body = R"({"data":{"id":"pac/nuevo"}})"});
    e.server.on("GET", "/api/admin/pacientes/pac%2Fnuevo",
                Respuesta{.body = fichaDePaciente({{"nombre", "Rosa Vera"}})});
    PacientesTab* tab = pestana();
    buscarYa(tab, "Rosa Vera");
    auto* vacio = esperarVisible<EmptyState>(tab, "pacientes-vacio");
    ASSERT_NE(vacio, nullptr);
    vacio->actionButton()->click();
    AppSheet* alta = en_pantalla::hojaEn(ventana.get(), "alta-paciente");
    ASSERT_NE(alta, nullptr);
    escribirEn(requerido<QLineEdit>(alta, "alta-cedula"), QStringLiteral("1710034065"));
    escribirEn(requerido<QLineEdit>(alta, "alta-telefono"), QStringLiteral("0991234567"));
    requerido<QPushButton>(alta, "alta-agregar")->click();

    AppSheet* ficha = en_pantalla::hojaEn(ventana.get(), "ficha-paciente");
    ASSERT_NE(ficha, nullptr);
    ASSERT_NE(esperarVisible(ficha, "ficha-nombre"), nullptr);
    EXPECT_EQ(texto(ficha, "ficha-nombre"), QStringLiteral("Rosa Vera"));
    EXPECT_TRUE(tab->buscar()->text().isEmpty());
    // The three reads are the first load, the search and the reload. The third can still be under
    // way when the file is already open, so it is waited for.
    ASSERT_TRUE(hasta([&] { return busquedas().size() == 3 && !tab->cargando(); }));
    EXPECT_EQ(busquedas().back(), "") << "se recarga sin búsqueda";
    // The method is part of the test because reads of the list use the same path and come after
    // the POST.
    const std::optional<Peticion> alAgregar = ultimaPeticion(e.server, [](const Peticion& p) {
        return p.method == "POST" && p.path == kListaDePacientes;
    });
    ASSERT_TRUE(alAgregar);
    const Json cuerpo = Json::parse(alAgregar->body);
    // value() with a default turns a missing member into a failed comparison, where get() on it
    // would throw.
    EXPECT_EQ(cuerpo.value("nombre", ""), "Rosa Vera");
    EXPECT_EQ(cuerpo.value("cedula", ""), "1710034065");
    EXPECT_EQ(cuerpo.value("contacto", ""), "0991234567");
}

TEST_F(PacientesTabTest, AFailedListOffersToTryAgain) {
    // The answers to one query go out in turn, so the first load fails and the retry gets the
    // list.
    responder("", {Respuesta{.status = 500, .body = R"({"message":"El servidor no responde."})"},
                   Respuesta{.body = pacientesLlamados({"Rosa Quispe"})}});
    PacientesTab* tab = pestana();
    auto* error = esperarVisible<EmptyState>(tab, "pacientes-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(texto(error, "empty-state-titulo"), QStringLiteral("No se pudo cargar"));
    EXPECT_EQ(texto(error, "empty-state-mensaje"), QStringLiteral("El servidor no responde."));
    error->actionButton()->click();
    // Waits for the rows themselves, so there is no need to know whether the retry had already
    // begun when the click returned.
    ASSERT_TRUE(hasta([&] { return nombres(tab) == QStringList{QStringLiteral("Rosa Quispe")}; }));
    EXPECT_TRUE(tab->lista()->isVisible());
    EXPECT_FALSE(tab->error());
}

// Each case sends one file and compares the whole sheet with it, including what must be absent:
// the WhatsApp button without a phone, the fourth count with nothing to mark, and rows beyond
// those sent.
TEST_F(PacientesTabTest, TheFileShowsWhatItHolds) {
    struct Caso {
        const char* nombre;
        Json cambios;
        QStringList cuentas;
        QString contacto;
        QString otros;
        QString proxima;
        // Per row: when, who and what (empty: no such line), the state.
        std::vector<std::array<QString, 3>> citas;
    };
    // The states depend on the fixture's clock: a booked visit on 16 January is still ahead and
    // one on 10 January is past, so the clock must stand between the two. In the last case
    // "resumen" holds a single count, sent as the text "1"; the other three pieces are expected to
    // appear all the same.
    const Caso casos[] = {
        {"everything, two to mark",
         {{"otrosNombres", Json::array({"Rosita Quispe", "R. Quispe"})},
          {"resumen", {{"vino", 3}, {"noVino", 1}, {"canceladas", 1}, {"sinMarcar", 2}}},
          {"proxima", {{"cuando", "2027-01-16 09:30"}, {"profesional", "Dra. Ana Salazar"}}},
          {"citas",
           {{{"dia", "2027-01-16"},
             {"hora", "09:30"},
             {"inicio", "2027-01-16T09:30:00-05:00"},
             {"estado", "reservada"},
             {"profesional", "Dra. Ana Salazar"},
             {"especialidad", "Medicina general"}},
            {{"dia", "2027-01-10"},
             {"hora", "10:00"},
             {"inicio", "2027-01-10T10:00:00-05:00"},
             {"estado", "reservada"},
             {"especialidad", "Pediatría"}},
            {{"dia", "2027-01-02"},
             {"hora", "08:00"},
             {"inicio", "2027-01-02T08:00:00-05:00"},
             {"estado", "cumplida"}}}}},
         {"cuenta-vino", "cuenta-no-vino", "cuenta-canceladas", "cuenta-sin-marcar"},
         "0991234567",
         "También aparece como: Rosita Quispe, R. Quispe",
         "Próxima cita: 16 de enero de 2027 · 09:30 · Dra. Ana Salazar",
         {{"16 de enero de 2027 · 09:30", "Dra. Ana Salazar · Medicina general", "Pendiente"},
          {"10 de enero de 2027 · 10:00", "Pediatría", "Sin apuntar"},
          {"2 de enero de 2027 · 08:00", "", "Vino"}}},
        {"an empty phone, nothing to mark",
         {{"contacto", ""}},
         {"cuenta-vino", "cuenta-no-vino", "cuenta-canceladas"},
         "",
         "",
         "",
         {}},
        {"no phone at all, one to mark",
         {{"contacto", nullptr}, {"resumen", {{"sinMarcar", "1"}}}},
         {"cuenta-vino", "cuenta-no-vino", "cuenta-canceladas", "cuenta-sin-marcar"},
         "",
         "",
         "",
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Registered again in each pass with that case's file; the id stays the same, so the sheet
        // has to read it anew each time it opens.
        e.server.on("GET", "/api/admin/pacientes/pac-1",
                    Respuesta{.body = fichaDePaciente(c.cambios)});
        AppSheet* hoja = abrirFicha("pac-1");
        ASSERT_NE(hoja, nullptr);
        QStringList cuentas;
        for (const QWidget* pieza : requerido<FilaQueSeParte>(hoja, "ficha-cuentas")->piezas()) {
            cuentas << pieza->objectName();
        }
        EXPECT_EQ(cuentas, c.cuentas);
        EXPECT_EQ(texto(requerido(hoja, "ficha-cedula"), "linea-texto"),
                  QStringLiteral("CI 1710034065"));
        const QWidget* telefono = findByName(hoja, QStringLiteral("ficha-contacto"));
        EXPECT_EQ(telefono ? texto(telefono, "linea-texto") : QString(), c.contacto);
        EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-whatsapp")) != nullptr,
                  !c.contacto.isEmpty());
        const QWidget* otros = findByName(hoja, QStringLiteral("ficha-otros-nombres"));
        EXPECT_EQ(otros ? texto(otros, "linea-texto") : QString(), c.otros);
        EXPECT_EQ(texto(hoja, "ficha-proxima-texto"), c.proxima);
        // Runs one step past the last expected visit. With three visits, i = 3 must find no row;
        // with none, i = 0 already must not.
        for (std::size_t i = 0; i <= c.citas.size(); ++i) {
            const QString clave = QStringLiteral("ficha-cita-%1").arg(i);
            const QWidget* fila = findByName(hoja, clave);
            if (i == c.citas.size()) {
                EXPECT_EQ(fila, nullptr);
                break;
            }
            ASSERT_NE(fila, nullptr) << i;
            // The labels of a row carry the row's own name plus a suffix, as in
            // ficha-cita-0-cuando. The byte array made by toLatin1() lives until the end of the
            // full expression, so its pointer is valid during the call.
            const auto leer = [&](const char* parte) {
                return texto(fila, (clave + QString::fromLatin1(parte)).toLatin1().constData());
            };
            EXPECT_EQ(leer("-cuando"), c.citas[i][0]);
            EXPECT_EQ(leer("-detalle"), c.citas[i][1]);
            EXPECT_EQ(leer("-estado"), c.citas[i][2]);
        }
        requerido<QToolButton>(hoja, "ficha-cerrar")->click();
        ASSERT_TRUE(hasta([&] { return sinHoja("ficha-paciente"); }));
    }
}

TEST_F(PacientesTabTest, AFailedFileOffersToTryAgain) {
    e.server.enCola("GET", "/api/admin/pacientes/pac-1",
                    {Respuesta{.status = 404, .body = R"({"message":"No existe esa ficha."})"},
                     Respuesta{.body = fichaDePaciente()}});
    // Opened directly, as abrirFicha() would wait for a name label that a failed read does not
    // show.
    verFichaDelPaciente(ventana.get(), servicios(), QStringLiteral("pac-1"));
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-paciente");
    ASSERT_NE(hoja, nullptr);
    ASSERT_NE(esperarVisible(hoja, "ficha-error"), nullptr);
    EXPECT_EQ(texto(hoja, "ficha-error"), QStringLiteral("No existe esa ficha."));
    requerido<QPushButton>(hoja, "ficha-reintentar")->click();
    ASSERT_NE(esperarVisible(hoja, "ficha-nombre"), nullptr);
    // The error label must be gone and not merely hidden, as findByName would still find a hidden
    // one.
    EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-error")), nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/api/admin/pacientes/pac-1"), 2u);
}

TEST_F(PacientesTabTest, WhatsAppOpensTheConversationAndOnlyTheSheetClosesFirst) {
    enum class Desde { boton, fichaClinica };
    struct Caso {
        const char* nombre;
        Desde desde;
        Respuesta respuesta;
        bool cerrada;
        bool navega;
        QString snack;
    };
    // Only the sheet's own button closes the sheet; a call from a widget inside it navigates and
    // leaves it open, and a refusal does neither. The refusal comes last because it leaves a
    // message on the window, and the other cases expect none.
    const Caso casos[] = {
        {"the sheet's button",
         Desde::boton,
         Respuesta{.body = R"({"data":{"conversationId":"c/9 x"}})"},
         true,
         true,
         {}},
        {"the clinical file's call",
         Desde::fichaClinica,
         Respuesta{.body = R"({"data":{"conversationId":"c/9 x"}})"},
         false,
         true,
         {}},
        {"a refusal", Desde::boton,
         Respuesta{.status = 422, .body = R"({"message":"Ese número no tiene WhatsApp."})"}, false,
         false, QStringLiteral("Ese número no tiene WhatsApp.")},
    };
    e.server.on("GET", "/api/admin/pacientes/pac%2F1", Respuesta{.body = fichaDePaciente()});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", "/api/admin/pacientes/pac%2F1/whatsapp", c.respuesta);
        // Earlier cases end on the conversation, so the route is put back first; otherwise a case
        // could find the expected location without having navigated.
        router->go(QStringLiteral("/citas"));
        const QString antes = router->ubicacion();
        AppSheet* hoja = abrirFicha("pac/1");
        ASSERT_NE(hoja, nullptr);
        // The sheet may be deleted once it closes. The QPointer then turns null, where the raw
        // pointer would dangle in the checks below.
        QPointer<AppSheet> abierta(hoja);
        // Empty means that the route has not changed. Once it has, the value tells whether the
        // sheet was still visible at that moment, which is how the test sees that closing comes
        // before navigating.
        std::optional<bool> abiertaAlIr;
        const QMetaObject::Connection alIr =
            QObject::connect(router.get(), &AppRouter::cambio,
                             [&] { abiertaAlIr = abierta && abierta->isVisible(); });
        const std::size_t antesDelPedido = e.server.peticiones().size();
        if (c.desde == Desde::boton) {
            requerido<QPushButton>(hoja, "ficha-whatsapp")->click();
        } else {
            QWidget* dentro = requerido(hoja, "ficha-contacto");
            escribirPorWhatsApp(dentro, fuente, *router, QStringLiteral("pac/1"));
        }
        ASSERT_TRUE(e.server.esperarPeticiones(antesDelPedido + 1));
        ASSERT_TRUE(hasta([&] {
            return c.navega ? abiertaAlIr.has_value()
                            : !en_pantalla::snackDe(ventana.get()).isEmpty();
        }));
        // The slot refers to locals of this pass, so it must be disconnected before they go and
        // before the next pass changes the route.
        QObject::disconnect(alIr);
        if (c.navega) {
            // The conversation id "c/9 x" is encoded as a query value: the slash becomes %2F and
            // the space a plus.
            EXPECT_EQ(router->ubicacion(), QStringLiteral("/conversations?abrir=c%2F9+x"));
            EXPECT_EQ(*abiertaAlIr, !c.cerrada);
        } else {
            EXPECT_EQ(router->ubicacion(), antes);
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        }
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), c.snack);
        EXPECT_EQ(abierta && abierta->isVisible(), !c.cerrada);
        if (abierta) {
            abierta->reject();
            ASSERT_TRUE(hasta([&] { return sinHoja("ficha-paciente"); }));
        }
    }
}

// The doctor's role changes two things in this test: the note above the list, and the WhatsApp
// button, which is absent although the file has the same phone that gives the owner one.
TEST_F(PacientesTabMedicoTest, ADoctorSeesThePhoneButNoChatAndTheirOwnNote) {
    e.server.on("GET", "/api/admin/pacientes/pac-1", Respuesta{.body = fichaDePaciente()});
    PacientesTab* tab = pestana();
    EXPECT_EQ(
        texto(tab, "pacientes-nota"),
        QStringLiteral("Tus pacientes: los que han tenido alguna cita contigo o que agregaste "
                       "tú."));
    AppSheet* hoja = abrirFicha("pac-1");
    ASSERT_NE(hoja, nullptr);
    const QWidget* telefono = requerido(hoja, "ficha-contacto");
    ASSERT_NE(telefono, nullptr);
    EXPECT_EQ(texto(telefono, "linea-texto"), QStringLiteral("0991234567"));
    EXPECT_EQ(findByName(hoja, QStringLiteral("ficha-whatsapp")), nullptr);
}

// Calls the function with a fixed present, so it needs neither session nor server.
TEST(AspectoDeCitaDeLaFicha, TheStateShowsAsMarkedOrByWhetherItIsAhead) {
    const QDateTime ahora =
        QDateTime::fromString(QStringLiteral("2027-01-15T08:00:00Z"), Qt::ISODate);
    struct Caso {
        const char* estado;
        qint64 segundosDesdeAhora;
        const char* etiqueta;
        QRgb color;
    };
    const AppTheme& tema = AppTheme::light();
    // A state already marked keeps its label whatever the time, as "no_vino" shows on both sides
    // of now. "reservada" and "confirmada" depend on it: a visit has to be strictly later than now
    // to be pending, so 0 seconds counts as past.
    const Caso casos[] = {
        {"reservada", 24 * 3600, "Pendiente", AppColors::kIndigo},
        {"reservada", -60, "Sin apuntar", AppColors::kAmbar},
        {"reservada", 0, "Sin apuntar", AppColors::kAmbar},
        {"confirmada", 3600, "Pendiente", AppColors::kIndigo},
        {"cancelada", 24 * 3600, "Cancelada", tema.onSurfaceVariant.rgba()},
        {"cumplida", -3600, "Vino", AppColors::kVerde},
        {"no_vino", -3600, "No vino", tema.error.rgba()},
        {"no_vino", 3600, "No vino", tema.error.rgba()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.estado) + " " + std::to_string(c.segundosDesdeAhora));
        CitaDeLaFicha cita;
        cita.estado = QString::fromLatin1(c.estado);
        cita.inicio = ahora.addSecs(c.segundosDesdeAhora);
        const AspectoDeAsistencia aspecto = aspectoDeCitaDeLaFicha(cita, ahora, tema);
        EXPECT_EQ(aspecto.etiqueta, QString::fromUtf8(c.etiqueta));
        EXPECT_EQ(aspecto.color.rgba(), c.color);
    }
}

TEST_F(PacientesTabTest, Screenshots) {
    const ZonaDelEquipo zona("America/Guayaquil");
    e.reloj.setNow(QDateTime::currentDateTimeUtc());
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    PacientesTab* tab = pestana();
    // Makes sure the demo list was served before any picture is taken of it.
    ASSERT_GT(tab->lista()->model()->rowCount(), 3);
    for (const auto& [ancho, tabla, ficha] :
         {std::tuple{1280, "citas-pacientes.png", "citas-ficha-paciente.png"},
          std::tuple{420, "citas-pacientes-estrecha.png", "citas-ficha-paciente-estrecha.png"}}) {
        SCOPED_TRACE(ancho);
        ventana->resize(ancho, 900);
        // Real time for the layout to settle at the new width; the overlap checks and the picture
        // would otherwise see the previous one.
        pausa(150);
        EXPECT_EQ(filasSolapadas(tab), QStringList());
        EXPECT_EQ(filasVacias(tab), QStringList());
        en_pantalla::capturar(ventana.get(), tabla);
        AppSheet* hoja = abrirFicha("pac-17");
        ASSERT_NE(hoja, nullptr);
        pausa(150);
        EXPECT_EQ(filasSolapadas(hoja), QStringList());
        EXPECT_EQ(filasVacias(hoja), QStringList());
        en_pantalla::capturar(ventana.get(), ficha);
        hoja->reject();
        // The next width opens the same file again and must not find the sheet that is closing.
        ASSERT_TRUE(hasta([&] { return sinHoja("ficha-paciente"); }));
    }
}

}  // namespace
