// The specialities view against the loopback server and the real offline store: the cards by
// what each speciality holds, the writes online and queued, and who attends one.
#include "presentation/screens/citas/especialidades_tab.h"

#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/pildora_tenida.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using con_sesion::hasta;

// The list is read and a new speciality is created at this same path, so the method is what tells
// the two apart. That is why `cuerpoDe` takes a method as well as a path.
constexpr const char* kListaDeEspecialidades = "/api/admin/especialidades";
constexpr const char* kAgendaDeEspecialidades = "/api/admin/agenda";

// One speciality for each state of a card: e1 with nobody, e2 with nobody now but two former
// attendees, e3 with one person, e4 with two, e5 switched off. The first four leave out "activa"
// and their cards are expected to read as on. `abrir` waits for e5, the last of them.
const char* const kCinco =
    R"({"data":[)"
    R"({"id":"e1","nombre":"Nutrición"},)"
    R"({"id":"e2","nombre":"Pediatría","antiguos":[{"id":"p7","nombre":"Rita"},{"id":"p8","nombre":"Juan"}]},)"
    R"({"id":"e3","nombre":"Dermatología","profesionales":[{"id":"p1","nombre":"Dra. Vera"}]},)"
    R"({"id":"e4","nombre":"Medicina general","profesionales":[{"id":"p1","nombre":"Dra. Vera"},{"id":"p2","nombre":"Dr. Paz"}]},)"
    R"({"id":"e5","nombre":"Psicología","activa":false,"profesionales":[{"id":"p2","nombre":"Dr. Paz"}]}]})";

// p1 and p2 attend Pediatría; p9 left the agenda's active list.
const char* const kTresYUnoInactivo =
    R"({"data":{"profesionales":[)"
    R"({"id":"p1","nombre":"Dra. Vera","especialidades":["Pediatría","Nutrición"]},)"
    R"({"id":"p2","nombre":"Dr. Paz"},)"
    R"({"id":"p3","nombre":"Dra. Loor","especialidades":["Pediatría"]},)"
    R"({"id":"p9","nombre":"Dr. Ríos","activo":false}]}})";

// Canned answers feed the two providers, the tab draws from both, and each test then works the
// cards or their dialogs and checks three places: the requests the server recorded, the notice in
// the window, and the card or the offline queue. The providers belong to the fixture and not to
// the tab, so a test can load them before the tab exists or read their state after a write. A test
// that needs other answers must register them before it opens the tab.
class EspecialidadesTabTest : public PantallaConSesion {
protected:
    // The answers are registered before anything can ask for them. Clearing the server afterwards
    // drops the recorded requests but keeps the answers, since `abrir` still gets its cards from
    // them.
    void SetUp() override {
        entrarComo("owner", "medicina");
        e.server.on("GET", kListaDeEspecialidades, Respuesta{.body = kCinco});
        e.server.on("GET", kAgendaDeEspecialidades, Respuesta{.body = kTresYUnoInactivo});
        abrirVentana();
        // Only what the screen asks counts.
        e.server.limpiar();
    }

    // Adding the tab to the layout gives it the window as parent, so no test has to delete it. The
    // wait ends when the card of e5 is visible, so a test that swaps the list must keep an e5 in
    // it or open the tab by hand. It does not wait for the agenda, which may still be loading on
    // return.
    EspecialidadesTab* abrir() {
        auto* tab = new EspecialidadesTab(agenda, especialidades);
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(hasta([&] { return tarjeta("e5") != nullptr; }));
        return tab;
    }

    // Finds the card by its object name, for instance "especialidad-tarjeta-e3", and looks it up
    // afresh at each call. Tests ask again after a write instead of keeping a pointer to a card
    // that a refresh might have replaced.
    TarjetaDeEspecialidad* tarjeta(const std::string& id) {
        return visibleEn<TarjetaDeEspecialidad>(ventana.get(),
                                                ("especialidad-tarjeta-" + id).c_str());
    }

    // Menu entries are found by object name and not by their text, because the text of
    // "especialidad-apagar" changes with the state of the speciality.
    QAction* entrada(const std::string& id, const char* clave) {
        TarjetaDeEspecialidad* t = tarjeta(id);
        return t ? t->findChild<QAction*>(QString::fromLatin1(clave)) : nullptr;
    }

    // A missing card or label gives an empty string, so a comparison with the expected name fails
    // with a readable message instead of crashing.
    QString nombreEn(const std::string& id) {
        TarjetaDeEspecialidad* t = tarjeta(id);
        auto* nombre = t ? visibleEn<QLabel>(t, "especialidad-nombre") : nullptr;
        return nombre ? nombre->text() : QString();
    }

    // Types `nombre` into the name dialog and presses "Guardar".
    void nombrar(const QString& nombre) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pedir-nombre");
        // A failed ASSERT returns from this helper alone, not from the test that called it.
        ASSERT_NE(hoja, nullptr);
        auto* campo = requerido<QLineEdit>(hoja, "pedir-nombre-campo");
        campo->setText(nombre);
        requerido<QPushButton>(hoja, "pedir-nombre-guardar")->click();
    }

    // Counts the recorded requests that are not GET since the server was last cleared; each
    // comparison adds 0 or 1. Reloads of the list therefore do not disturb a check that nothing
    // was written.
    std::size_t escrituras() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method != "GET";
        }
        return n;
    }

    // Gives the body of the latest request that matches, which matters where one test sends
    // several PUTs to the same speciality. Without a match it gives a default Json, which differs
    // from any object a test expects. Comparing parsed bodies makes key order and spacing
    // irrelevant.
    Json cuerpoDe(const std::string& metodo, const std::string& ruta) {
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& q) { return q.method == metodo && q.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }

    // Members are built in the order they are declared, so each data source has to stand above the
    // provider that takes it.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
};

TEST_F(EspecialidadesTabTest, EachCardShowsWhoAttendsIt) {
    abrir();
    struct Caso {
        const char* id;
        const char* sinNadie;  // nullptr: the people's chips
        int personas;
        const char* mezcladas;
        bool tachada;
        const char* apagar;
    };
    // For e2, "antiguos" holds Rita and then Juan, and nobody attends it now: the notice names
    // Rita, the first, and there are no chips. For e4 two people attend, so there are two chips
    // and the sentence counts "los 2". With a single person, as in e3, that sentence is absent.
    const Caso casos[] = {
        {"e1", "No la atiende nadie. El bot no la ofrece.", 0, nullptr, false,
         "Dejar de ofrecerla"},
        {"e2",
         "No la atiende nadie desde que se fue Rita. Asígnasela a alguien y el bot vuelve a "
         "ofrecerla.",
         0, nullptr, false, "Dejar de ofrecerla"},
        {"e3", nullptr, 1, nullptr, false, "Dejar de ofrecerla"},
        {"e4", nullptr, 2, "El paciente ve un solo botón y las horas de los 2 mezcladas.", false,
         "Dejar de ofrecerla"},
        {"e5", nullptr, 1, nullptr, true, "Volver a ofrecerla"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        TarjetaDeEspecialidad* t = tarjeta(c.id);
        ASSERT_NE(t, nullptr);
        // The lookup may find nothing, and a missing label counts as empty text. A null `sinNadie`
        // in the table thus asks that no such notice be shown, and the same reading serves
        // `mezcladas` below.
        auto* aviso = findByName<QLabel>(t, QStringLiteral("especialidad-sin-nadie-texto"));
        EXPECT_EQ(aviso ? aviso->text() : QString(),
                  c.sinNadie ? QString::fromUtf8(c.sinNadie) : QString());
        // The chips are counted over the whole card, so a chip for a former attendee of e2 would
        // break its expected 0.
        EXPECT_EQ(t->findChildren<PildoraTenida*>().size(), c.personas);
        auto* mezcladas = findByName<QLabel>(t, QStringLiteral("especialidad-mezcladas"));
        EXPECT_EQ(mezcladas ? mezcladas->text() : QString(),
                  c.mezcladas ? QString::fromUtf8(c.mezcladas) : QString());
        auto* nombre = requerido<QLabel>(t, "especialidad-nombre");
        EXPECT_EQ(nombre->font().strikeOut(), c.tachada);
        // The strike-through and the "rol" property are checked apart, because both have to follow
        // the switched-off state: true for e5, false for the others.
        EXPECT_EQ(nombre->property("rol").toString() == u"apagado", c.tachada);
        EXPECT_EQ(entrada(c.id, "especialidad-apagar")->text(), QString::fromUtf8(c.apagar));
    }
    EXPECT_EQ(requerido<PildoraTenida>(tarjeta("e4"), "persona-p2")->etiqueta(),
              QStringLiteral("Dr. Paz"));
}

TEST_F(EspecialidadesTabTest, ItLoadsWhatWasNeverLoadedAndShowsTheHoldersState) {
    // Both holders already loaded: opening asks for nothing.
    esperar(especialidades.load());
    // Both providers are loaded by hand and the record is cleared after that, so any request seen
    // from here on comes from opening the tab.
    esperar(agenda.load());
    e.server.limpiar();
    EspecialidadesTab* tab = abrir();
    // The predicate never holds, so the event loop runs for the whole time given. Checking at once
    // would miss a request that is sent a moment later.
    bombearHasta([] { return false; }, 50);
    EXPECT_TRUE(e.server.peticiones().empty());
    // Deleting the tab takes it out of the window, so the second part starts with one tab and not
    // two.
    delete tab;

    // A failed load: the error with the holder's text; "Reintentar" loads again.
    e.server.on("GET", kListaDeEspecialidades,
                Respuesta{.status = 500, .body = R"({"message":"Algo falló."})"});
    // The load fails before the new tab exists, so the tab has to show an error the provider
    // already holds. `abrir` cannot be used here, as it would wait for a card that does not come.
    esperar(especialidades.load());
    tab = new EspecialidadesTab(agenda, especialidades);
    ventana->layout()->addWidget(tab);
    tab->show();
    auto* error = esperarVisible<EmptyState>(tab, "especialidades-error");
    ASSERT_NE(error, nullptr);
    bool conTexto = false;
    for (QLabel* l : error->findChildren<QLabel*>()) {
        conTexto |= l->text() == u"Algo falló.";
    }
    EXPECT_TRUE(conTexto);
    // The answer is swapped before the click, so the retry gets an empty list. The view must then
    // pass from the error to the empty state, with the button for a new speciality still visible.
    e.server.on("GET", kListaDeEspecialidades, Respuesta{.body = R"({"data":[]})"});
    ASSERT_NE(error->actionButton(), nullptr);
    EXPECT_EQ(error->actionButton()->text(), QStringLiteral("Reintentar"));
    error->actionButton()->click();
    EXPECT_NE(esperarVisible(tab, "especialidades-vacio"), nullptr);
    EXPECT_NE(visibleEn<QPushButton>(tab, "especialidades-nueva"), nullptr);
}

TEST_F(EspecialidadesTabTest, CreatingTrimsTheNameAndABlankOneSendsNothing) {
    e.server.on("POST", kListaDeEspecialidades,
                Respuesta{.body = R"({"data":{"id":"e6","nombre":"Nutriología"}})"});
    EspecialidadesTab* tab = abrir();

    for (const char* vacio : {"", "   "}) {
        // `crear` opens the dialog and finishes only once it is answered, so the task is kept, the
        // dialog filled in, and the task awaited last. Awaiting it first would wait on a dialog
        // nobody answers. The other dialog tests follow the same order.
        auto tarea = tab->crear();
        nombrar(QString::fromLatin1(vacio));
        esperar(tarea);
        EXPECT_EQ(escrituras(), 0u) << '"' << vacio << '"';
    }
    // Enter in the field saves too.
    auto tarea = tab->crear();
    // The dialog is worked by hand here because `nombrar` presses the button, while this case
    // checks the placeholder and submits with the Return key.
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pedir-nombre");
    ASSERT_NE(hoja, nullptr);
    auto* campo = requerido<QLineEdit>(hoja, "pedir-nombre-campo");
    EXPECT_EQ(campo->placeholderText(), QStringLiteral("Nutriología"));
    campo->setText(QStringLiteral("  Nutriología  "));
    QTest::keyClick(campo, Qt::Key_Return);
    esperar(tarea);
    // The field held two spaces on each side of the name, and the body carries the name without
    // them.
    EXPECT_EQ(cuerpoDe("POST", kListaDeEspecialidades), Json::parse(R"({"nombre":"Nutriología"})"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Especialidad creada"));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));

    // Creating is never queued: without the server it says so.
    e.server.bajar();
    tarea = tab->crear();
    nombrar(QStringLiteral("Cardiología"));
    esperar(tarea);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(EspecialidadesTabTest, SwitchingAndRenamingSendTheirBodiesAndSayWhatHappened) {
    e.server.on("PUT", "/api/admin/especialidades/e1", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/especialidades/e5", Respuesta{.body = "{}"});
    abrir();
    struct Caso {
        const char* id;
        const char* nombre;
        const char* cuerpo;
        const char* mensaje;
    };
    for (const Caso& c : {Caso{"e1", "Nutrición", R"({"nombre":"Nutrición","activa":false})",
                               "El bot deja de ofrecerla. Nadie pierde sus citas."},
                          Caso{"e5", "Psicología", R"({"nombre":"Psicología","activa":true})",
                               "El bot vuelve a ofrecerla"}}) {
        SCOPED_TRACE(c.id);
        // The id is compared as a std::string because two `const char*` would compare addresses.
        // It gives false for e1, which is on, and true for e5, which is off, so each case flips
        // the state it was loaded with.
        auto tarea = tarjeta(c.id)->encender(c.id == std::string("e5"));
        esperar(tarea);
        EXPECT_EQ(cuerpoDe("PUT", std::string("/api/admin/especialidades/") + c.id),
                  Json::parse(c.cuerpo));
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString::fromUtf8(c.mensaje));
    }
    // The menu's entry runs the same.
    e.server.limpiar();
    // The list still answers `kCinco`, where e1 is on, so the entry switches it off again and
    // sends "activa" false. Triggering an action returns no task, hence the cleared record and the
    // wait for one request.
    entrada("e1", "especialidad-apagar")->trigger();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    EXPECT_EQ(cuerpoDe("PUT", "/api/admin/especialidades/e1"),
              Json::parse(R"({"nombre":"Nutrición","activa":false})"));

    // Renaming to the same name still sends it.
    ASSERT_TRUE(hasta([&] { return !especialidades.ocupado(); }));
    auto tarea = tarjeta("e1")->renombrar();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pedir-nombre");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "pedir-nombre-campo")->text(),
              QStringLiteral("Nutrición"));
    requerido<QPushButton>(hoja, "pedir-nombre-guardar")->click();
    esperar(tarea);
    // A rename sends the name alone. The exact comparison also proves that "activa" is left out,
    // unlike in the switching bodies above.
    EXPECT_EQ(cuerpoDe("PUT", "/api/admin/especialidades/e1"),
              Json::parse(R"({"nombre":"Nutrición"})"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Renombrada"));

    // A refusal shows the server's text.
    e.server.on("PUT", "/api/admin/especialidades/e1",
                Respuesta{.status = 422, .body = R"({"message":"Ese nombre ya está."})"});
    tarea = tarjeta("e1")->renombrar();
    nombrar(QStringLiteral("Pediatría"));
    esperar(tarea);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Ese nombre ya está."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(EspecialidadesTabTest, QueuedOfflineEachSaysItsSuccessAndTheCardShowsThePatchedCopy) {
    abrir();
    // The server goes down after the cards are loaded, so what they show from here on comes from
    // the local copy.
    e.server.bajar();
    auto tarea = tarjeta("e3")->encender(false);
    esperar(tarea);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("El bot deja de ofrecerla. Nadie pierde sus citas."));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_TRUE(requerido<QLabel>(tarjeta("e3"), "especialidad-nombre")->font().strikeOut());
    EXPECT_EQ(entrada("e3", "especialidad-apagar")->text(), QStringLiteral("Volver a ofrecerla"));

    tarea = tarjeta("e3")->renombrar();
    nombrar(QStringLiteral("Dermatología clínica"));
    esperar(tarea);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Renombrada"));
    EXPECT_EQ(nombreEn("e3"), QStringLiteral("Dermatología clínica"));
    // Switching off and renaming the same speciality leave two entries in the queue; they are not
    // merged into one.
    EXPECT_EQ(esperar(e.sinConexion.cola(QStringLiteral("t1_u-owner"))).size(), 2u);
}

TEST_F(EspecialidadesTabTest, NuevaRestsWhileAWriteRunsButTheMenusDoNot) {
    // The delayed answer keeps the write in flight while the buttons are checked. Without it the
    // write could be over before the checks.
    e.server.on("PUT", "/api/admin/especialidades/e1",
                Respuesta{.body = "{}", .delay = std::chrono::milliseconds(400)});
    EspecialidadesTab* tab = abrir();
    auto* nueva = visibleEn<QPushButton>(tab, "especialidades-nueva");
    ASSERT_NE(nueva, nullptr);
    EXPECT_TRUE(nueva->isEnabled());
    auto tarea = tarjeta("e1")->encender(false);
    // The provider is busy as soon as `encender` returns, before the event loop is run, and the
    // button for a new speciality is already disabled by then.
    ASSERT_TRUE(especialidades.ocupado());
    EXPECT_FALSE(nueva->isEnabled());
    // Checks both the speciality being written, e1, and one that is not involved, e2: neither menu
    // is disabled by the write.
    for (const char* id : {"e1", "e2"}) {
        auto* menu = visibleEn<QToolButton>(tarjeta(id), "especialidad-menu");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isEnabled());
        EXPECT_TRUE(entrada(id, "especialidad-renombrar")->isEnabled());
    }
    esperar(tarea);
    EXPECT_TRUE(nueva->isEnabled());
}

TEST_F(EspecialidadesTabTest, WithoutAnActiveProfessionalOnlyTheErrorShows) {
    // The agenda answers late, so the cards are up while it is still loading. The first pass below
    // starts in that state and the second starts with the agenda loaded and empty; both must end
    // in the same message.
    e.server.on("GET", kAgendaDeEspecialidades,
                Respuesta{.body = R"({"data":{"profesionales":[]}})",
                          .delay = std::chrono::milliseconds(1500)});
    abrir();
    // The agenda has not loaded yet.
    ASSERT_EQ(agenda.estado(), LoadState::loading);
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        SCOPED_TRACE(vuelta);
        auto tarea = tarjeta("e2")->asignar();
        esperar(tarea);
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
                  QStringLiteral("Todavía no hay nadie que atienda pacientes. Ponle una "
                                 "especialidad a alguien en Equipo."));
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        // Looks for the sheet in the whole window, hidden ones included, to make sure it was not
        // opened behind the message.
        EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("quien-la-atiende")), nullptr);
        ASSERT_TRUE(hasta([&] { return agenda.estado() == LoadState::ready; }));
    }
}

TEST_F(EspecialidadesTabTest, WhoAttendsKeepsTheOrderOfTicksAndUnknownAttendees) {
    // p9 attends Pediatría here while the agenda marks that person as inactive, which is the
    // unknown attendee of the test's name. The speciality e5 is there so that `abrir` finds the
    // card it waits for.
    e.server.on(
        "GET", kListaDeEspecialidades,
        Respuesta{.body = R"({"data":[{"id":"e2","nombre":"Pediatría","profesionales":[)"
                          R"({"id":"p1","nombre":"Dra. Vera"},{"id":"p3","nombre":"Dra. Loor"},)"
                          R"({"id":"p9","nombre":"Dr. Ríos"}]},{"id":"e5","nombre":"X"}]})"});
    e.server.on("PUT", "/api/admin/especialidades/e2/profesionales", Respuesta{.body = "{}"});
    abrir();
    // The rows of the sheet come from the agenda, which `abrir` does not wait for.
    ASSERT_TRUE(hasta([&] { return agenda.estado() == LoadState::ready; }));

    // "Cancelar" sends nothing.
    auto tarea = tarjeta("e2")->asignar();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "quien-la-atiende");
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "quien-la-atiende-cancelar")->click();
    esperar(tarea);
    EXPECT_EQ(escrituras(), 0u);

    tarea = tarjeta("e2")->asignar();
    hoja = en_pantalla::hojaEn(ventana.get(), "quien-la-atiende");
    ASSERT_NE(hoja, nullptr);
    bool conTitulo = false;
    for (QLabel* l : hoja->findChildren<QLabel*>()) {
        conTitulo |= l->text() == u"Quién atiende Pediatría";
    }
    EXPECT_TRUE(conTitulo);
    // The active professionals only, with their specialities.
    const QList<FilaDeMarca*> filas = hoja->findChildren<FilaDeMarca*>();
    // Three rows for p1, p2 and p3. p9 gets none, although the speciality lists that person.
    ASSERT_EQ(filas.size(), 3);
    struct Fila {
        const char* clave;
        const char* subtitulo;
        bool marcada;
    };
    for (const Fila& f : {Fila{"quien-p1", "Pediatría · Nutrición", true},
                          Fila{"quien-p2", "", false}, Fila{"quien-p3", "Pediatría", true}}) {
        auto* fila = requerido<FilaDeMarca>(hoja, f.clave);
        EXPECT_EQ(fila->subtitulo(), QString::fromUtf8(f.subtitulo)) << f.clave;
        EXPECT_EQ(fila->isChecked(), f.marcada) << f.clave;
    }
    // The order is traced from p1, p3, p9: unticking p1 leaves p3, p9; ticking p2 gives p3, p9,
    // p2; ticking p1 again puts it last, p3, p9, p2, p1. p9 stays in the body although the sheet
    // has no row for it, so saving does not drop someone the user could not see.
    requerido<FilaDeMarca>(hoja, "quien-p1")->casilla()->click();
    requerido<FilaDeMarca>(hoja, "quien-p2")->casilla()->click();
    requerido<FilaDeMarca>(hoja, "quien-p1")->casilla()->click();
    requerido<QPushButton>(hoja, "quien-la-atiende-guardar")->click();
    esperar(tarea);
    EXPECT_EQ(cuerpoDe("PUT", "/api/admin/especialidades/e2/profesionales"),
              Json::parse(R"({"profesionalIds":["p3","p9","p2","p1"]})"));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Guardado"));

    // Queued, the stored copy gets the people whose names the agenda knows, and nobody else.
    e.server.bajar();
    tarea = tarjeta("e2")->asignar();
    hoja = en_pantalla::hojaEn(ventana.get(), "quien-la-atiende");
    ASSERT_NE(hoja, nullptr);
    // Saved without touching a tick. The list answer has not changed, so the sheet starts again
    // from p1, p3, p9.
    requerido<QPushButton>(hoja, "quien-la-atiende-guardar")->click();
    esperar(tarea);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Guardado"));
    QStringList personas;
    const std::vector<Especialidad> guardadas = especialidades.especialidades();
    ASSERT_FALSE(guardadas.empty());
    for (const PersonaQueAtiende& p : guardadas.front().profesionales) {
        personas << p.id + QLatin1Char(':') + p.nombre;
    }
    EXPECT_EQ(personas,
              (QStringList{QStringLiteral("p1:Dra. Vera"), QStringLiteral("p3:Dra. Loor")}));
    const std::vector<OperacionGuardada> cola =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u-owner")));
    // One entry, since the earlier save reached the server. Its body keeps p9, while the local
    // copy checked above leaves that person out: what is sent and what is shown differ on purpose
    // here.
    ASSERT_EQ(cola.size(), 1u);
    EXPECT_EQ(cuerpoEncolado(cola.front()), Json::parse(R"({"profesionalIds":["p1","p3","p9"]})"));
}

// The demo practice's specialities, for review.
class EspecialidadesDemoTest : public EspecialidadesTabTest {
protected:
    void SetUp() override {
        // The base runs first and the sample data is registered after it, so that the sample
        // answers replace `kCinco` and the short agenda.
        EspecialidadesTabTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(EspecialidadesDemoTest, Screenshots) {
    ventana->resize(1100, 900);
    // The tab is opened by hand because the sample cards have ids such as "esp-5", and `abrir`
    // would wait for e5.
    auto* tab = new EspecialidadesTab(agenda, especialidades);
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(
        hasta([&] { return tarjeta("esp-5") != nullptr && agenda.estado() == LoadState::ready; }));
    // Lets the event loop run for a while so that layout and painting settle before the capture.
    // The same pause follows each resize and the opening of the sheet.
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "especialidades.png");
    ventana->resize(420, 1200);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "especialidades-estrecha.png");
    ventana->resize(1100, 900);
    bombearHasta([] { return false; }, 100);

    auto tarea = tarjeta("esp-1")->asignar();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "quien-la-atiende");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "especialidades-quien.png");
    // Closing the sheet lets the task finish before the fixture is torn down.
    requerido<QPushButton>(hoja, "quien-la-atiende-cancelar")->click();
    esperar(tarea);
}

}  // namespace
