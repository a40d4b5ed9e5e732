// The agenda's configuration against the loopback server: its views by role, the working-hours
// list with its empty view, and the professional form's checks, locked name and failed save.
#include "presentation/screens/citas/horarios_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/screens/citas/ficha_profesional_sheet.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "lo_pedido.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using con_sesion::hasta;

// The route each test reads the agenda from. Registering it again on the server replaces the
// reply, which is how a test changes the agenda under a tab that is already open.
constexpr const char* kAgenda = "/api/admin/agenda";

// Two professionals at the two extremes the tests need. The first has a panel account, a
// speciality and two ranges on the same day; the second carries only an id and a name, so the
// fields left out must read as no account, no specialities and no hours.
const char* const kDos =
    R"({"data":{"profesionales":[)"
    R"({"id":"p1","nombre":"Dra. Vera","especialidades":["Pediatría"],"tieneCuenta":true,)"
    R"("horarios":[{"id":"h1","diaSemana":1,"desde":"08:00","hasta":"12:00"},)"
    R"({"id":"h2","diaSemana":1,"desde":"14:00","hasta":"18:00"}]},)"
    R"({"id":"p2","nombre":"Dr. Paz"}]}})";

// Signs in as an owner against the loopback server and gives each test a visible window with the
// agenda and speciality providers behind it. A test puts its widget in with mostrar(), and may
// drive the same providers directly to see the widget follow. Replies registered in SetUp are
// defaults that a test may replace.
class HorariosTest : public ConSesion<MemorySecureStorage> {
protected:
    // The theme goes on the application before any widget of the test exists, so fonts and colours
    // are settled when the widgets are built.
    HorariosTest() { AppTheme::light().apply(*qApp); }

    // The session comes first: a failed sign-in ends the set-up at the assertion, before there is
    // a window to fill.
    void SetUp() override {
        const QString email = correo();
        aceptarLogin(email, "o1", "owner", "medicina");
        ASSERT_TRUE(entrar(email));
        e.server.on("GET", kAgenda, Respuesta{.body = kDos});
        // Two active specialities. The professional's form offers them as buttons, and one of
        // them, Nutrición, belongs to nobody in kDos.
        e.server.on("GET", "/api/admin/especialidades",
                    Respuesta{.body = R"({"data":[{"id":"e1","nombre":"Pediatría","activa":true},)"
                                      R"({"id":"e2","nombre":"Nutrición","activa":true}]})"});
        // The window is the parent of the widget under test and the place where sheets and snacks
        // are looked for. Its layout has no margins, so the widget gets the full width, which
        // matters to the screenshots.
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The order matters: the window goes first, taking its widgets with it while the providers and
    // the server still exist; then the server goes down, and the session is taken apart last.
    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Built from the fixture's own providers, so an agenda.load() called by the test reaches the
    // widget that was given this bundle.
    ServiciosDeHorarios servicios() {
        return ServiciosDeHorarios{
            .agenda = agenda, .especialidades = especialidades, .auth = auth};
    }

    // Puts the widget in the window and returns it with its own type. The layout makes the window
    // its parent, so the window deletes it at the end; a test that builds several in a loop
    // deletes each one itself. The explicit show() is needed because the window is already visible
    // and a child added later would not show until the event loop ran.
    template <class W>
    W* mostrar(W* w) {
        ventana->layout()->addWidget(w);
        w->show();
        return w;
    }

    // Members are built in the order they are declared, so each data source must stay above the
    // provider constructed from it.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    std::unique_ptr<QWidget> ventana;
};

// Walks the flag combinations and counts the views offered, checking that the hours are the
// starting view in each.
TEST_F(HorariosTest, TheViewsFollowTheFlagsAndStartOnTheHours) {
    struct Caso {
        const char* nombre;
        bool todas;
        bool pagina;
        // Zero stands for no segmented control at all, not for a control without segments.
        int segmentos;
    };
    for (const Caso& c : {Caso{"a doctor: the hours alone", false, false, 0},
                          Caso{"others: hours and specialities", true, false, 2},
                          Caso{"a practice: the booking page too", true, true, 3}}) {
        SCOPED_TRACE(c.nombre);
        auto* configuracion = mostrar(new Configuracion(servicios(), c.todas, c.pagina));
        auto* control =
            findByName<SegmentedButton>(configuracion, QStringLiteral("configuracion-vistas"));
        // A missing control counts as 0, so the doctor's case and the others share one check.
        EXPECT_EQ(control ? control->count() : 0, c.segmentos);
        EXPECT_NE(qobject_cast<HorariosTab*>(configuracion->contenido()), nullptr);
        // Segments count from 0, so the booking page is number 2 and exists only in the case with
        // three. The content is told apart by its object name.
        if (control && c.pagina) {
            control->segmento(2)->click();
            EXPECT_EQ(configuracion->contenido()->objectName(),
                      QStringLiteral("lugar:PaginaCitasTab"));
        }
        // Removed by hand so that the next pass has the window to itself.
        delete configuracion;
    }
}

// The test opens the tab without loading the agenda first, so the list has to arrive by the tab's
// own doing. Later the same tab must swap the list for the empty view when the agenda comes back
// with nobody.
TEST_F(HorariosTest, TheListShowsEachProfessionalAndNobodyShowsTheEmptyView) {
    auto* tab = mostrar(new HorariosTab(servicios()));
    ASSERT_TRUE(
        hasta([&] { return findByName(tab, QStringLiteral("profesional-p1")) != nullptr; }));
    QWidget* vera = findByName(tab, QStringLiteral("profesional-p1"));
    EXPECT_EQ(requerido<QPushButton>(vera, "tramo-h1-horas")->text(),
              QStringLiteral("08:00 – 12:00"));
    EXPECT_EQ(requerido<QPushButton>(vera, "tramo-h2-horas")->text(),
              QStringLiteral("14:00 – 18:00"));
    // The second professional came without a "horarios" field, and all seven days, 0 to 6, must
    // say so instead of being left blank.
    for (int dia = 0; dia < 7; ++dia) {
        EXPECT_NE(findByName(findByName(tab, QStringLiteral("profesional-p2")),
                             QStringLiteral("dia-%1-no-atiende").arg(dia)),
                  nullptr);
    }
    // The warning about missing hours stays away as soon as one professional has some, even though
    // the second has none.
    EXPECT_EQ(findByName(tab, QStringLiteral("explicacion-sin-horario")), nullptr);
    EXPECT_NE(findByName<QToolButton>(vera, QStringLiteral("profesional-mas")), nullptr)
        << "un dueño cambia la ficha";

    // Same tab, new reply: the reload alone must bring the empty view, with its add button, and
    // take the explanation of the hours away.
    e.server.on("GET", kAgenda, Respuesta{.body = R"({"data":{"profesionales":[]}})"});
    esperar(agenda.load(false));
    auto* vacio = esperarVisible(tab, "horarios-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_NE(findByName<QPushButton>(vacio, QStringLiteral("horarios-anadir")), nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("explicacion-de-horarios")), nullptr);
}

// Covers creating a professional: the form checks the name before it asks the server anything, and
// the task it returns gives true once the save has gone through.
TEST_F(HorariosTest, AShortNameIsRefusedAndANewFileIsCreated) {
    e.server.on("POST", "/api/admin/agenda/profesionales",
                Respuesta{.body = R"({"data":{"id":"p9","nombre":"Dra. Luna"}})"});
    esperar(agenda.load());
    // Passing no professional opens the form for a new one, as its title shows. The task stays
    // pending while the sheet is open, so the test keeps it and waits for it at the end.
    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades, std::nullopt);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-profesional-titulo")->text(),
              QStringLiteral("Quién más pasa consulta"));
    auto* nombre = requerido<QLineEdit>(hoja, "ficha-profesional-nombre");
    // Three characters but a single letter once the blanks are off, so a check on the raw length
    // would not be enough here.
    nombre->setText(QStringLiteral(" a "));
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    auto* error = requerido<QLabel>(hoja, "ficha-profesional-nombre-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Ponle el nombre"));
    // The refusal is local: the error shows and no request has left.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/agenda/profesionales"), 0u);

    nombre->setText(QStringLiteral("Dra. Luna"));
    // The speciality buttons depend on a list fetched from the server, so they may appear some
    // time after the sheet does.
    ASSERT_TRUE(hasta([&] {
        return findByName<QPushButton>(hoja, QStringLiteral("especialidad-Nutrición")) != nullptr;
    }));
    findByName<QPushButton>(hoja, QStringLiteral("especialidad-Nutrición"))->click();
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    EXPECT_EQ(esperar(tarea), true);
    // Specialities travel by name, not by id: the body carries "Nutrición" and not "e2", and only
    // the one that was marked.
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; })->body);
    EXPECT_EQ(cuerpo.value("nombre", ""), "Dra. Luna");
    EXPECT_EQ(cuerpo["especialidades"], Json::parse(R"(["Nutrición"])"));
}

// Opens the form on the professional with an account, whose name field is disabled, and has the
// server refuse the save. The sheet must stay open with the server's message and let the user try
// again or leave.
TEST_F(HorariosTest, AnAccountsNameIsLockedAndAFailedSaveKeepsTheForm) {
    esperar(agenda.load());
    // A copy, the first in kDos: "Dra. Vera", with "tieneCuenta" true.
    const ProfesionalAgenda vera = agenda.profesionales().front();
    // The message in the body is what the form has to show word for word.
    e.server.on("PUT", "/api/admin/agenda/profesionales/p1/ficha",
                Respuesta{.status = 422, .body = R"({"message":"Esa especialidad no existe."})"});
    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades, vera);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    auto* nombre = requerido<QLineEdit>(hoja, "ficha-profesional-nombre");
    EXPECT_FALSE(nombre->isEnabled());
    EXPECT_EQ(requerido<QLabel>(hoja, "ficha-profesional-ayuda")->text(),
              QStringLiteral("Tiene cuenta del panel: su nombre se cambia en Equipo, para que no "
                             "haya dos."));
    EXPECT_EQ(requerido<QPushButton>(hoja, "ficha-profesional-guardar")->text(),
              QStringLiteral("Guardar"));
    // Nothing was edited, yet saving still sends the request.
    requerido<QPushButton>(hoja, "ficha-profesional-guardar")->click();
    // The reply arrives through the event loop, so the error label is waited for and not read
    // straight after the click.
    auto* error = esperarVisible<QLabel>(hoja, "ficha-profesional-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Esa especialidad no existe."));
    EXPECT_TRUE(hoja->isVisible());
    // Saving has to be possible again after the failure, or the form would be stuck with only the
    // way out.
    EXPECT_TRUE(requerido<QPushButton>(hoja, "ficha-profesional-guardar")->isEnabled());
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "PUT"; })->body);
    // The locked field is still part of the body: the name is sent as it was, not dropped.
    EXPECT_EQ(cuerpo.value("nombre", ""), "Dra. Vera") << "el nombre va sin cambios";
    requerido<QPushButton>(hoja, "ficha-profesional-cancelar")->click();
    // Cancelling ends the task with false, also after a failed attempt to save.
    EXPECT_EQ(esperar(tarea), false);
}

// A practice whose agenda the test writes: the professionals and venues given, with every
// write the cards make answered at once.
class HorariosEscritosTest : public HorariosTest {
protected:
    // Writes the agenda reply by joining raw JSON: the first two arguments must be whole arrays,
    // and the third a number or null. servir(kAnaSinHoras) gives "recordatorioHoras":null and
    // "sedes":[]. It only changes what the server will answer, so an open tab shows it after the
    // next load.
    void servir(const std::string& profesionales, const std::string& sedes = "[]",
                const char* recordatorio = "null") {
        e.server.on("GET", kAgenda,
                    Respuesta{.body = R"({"data":{"recordatorioHoras":)" +
                                      std::string(recordatorio) + R"(,"profesionales":)" +
                                      profesionales + R"(,"sedes":)" + sedes + "}}"});
    }

    // Opens the tab and waits for the list, so servir() has to come first with at least one
    // professional. It uses EXPECT because the ASSERT macros cannot be used in a function that
    // returns a value; on a timeout the tab is returned all the same.
    HorariosTab* abrir() {
        auto* tab = mostrar(new HorariosTab(servicios()));
        EXPECT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("horarios-lista")); }));
        return tab;
    }

    // Sets the time picker named `clave` to `hora` and accepts it; false when it never showed.
    bool responderHora(const char* clave, QTime hora) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), clave);
        if (!hoja) {
            return false;
        }
        // The names inside the sheet derive from its own: "horas-desde" holds "horas-desde-hora"
        // and "horas-desde-aceptar".
        const std::string campo = std::string(clave) + "-hora";
        requerido<QTimeEdit>(hoja, campo.c_str())->setTime(hora);
        const std::string aceptar = std::string(clave) + "-aceptar";
        requerido<QPushButton>(hoja, aceptar.c_str())->click();
        return true;
    }

    // Reads the time the picker offers and leaves the sheet open, so responderHora() or
    // cerrarHoja() can follow. Without a sheet it returns an empty string, which fails the
    // comparison in the caller.
    QString horaPropuesta(const char* clave) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), clave);
        const std::string campo = std::string(clave) + "-hora";
        return hoja ? requerido<QTimeEdit>(hoja, campo.c_str())->text() : QString();
    }

    // Dismisses the sheet without accepting. The assertion leaves only this helper: the test that
    // called it goes on, though marked as failed.
    void cerrarHoja(const char* clave) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), clave);
        ASSERT_NE(hoja, nullptr) << clave;
        hoja->reject();
    }

    // An empty optional is unequal to any value, so a test can compare the result directly with
    // the body it expects.
    std::optional<Json> ultimoCuerpo(const char* metodo, const std::string& ruta) {
        return cuerpoPedido(e.server, metodo, ruta);
    }

    // Requests add up over the whole test. One that repeats the same write in a loop has to pass
    // the earlier count plus one in `veces`, or an old request would satisfy it.
    bool pedida(const char* metodo, const std::string& ruta, std::size_t veces = 1) {
        return pedidaAlServidor(e.server, metodo, ruta, veces);
    }
};

// No "horarios" field at all, which is the state that brings up the warning about missing hours.
const char* const kAnaSinHoras = R"([{"id":"p1","nombre":"Ana","separacionMin":10}])";
// The second venue has an empty address, so its option must read "Sur" alone, without the
// separator that "Norte · Av. Amazonas 123" has.
const char* const kDosSedes = R"([{"id":"s1","nombre":"Norte","direccion":"Av. Amazonas 123"},)"
                              R"({"id":"s2","nombre":"Sur","direccion":""}])";

// Follows the card from off to on, through the wording of several stored values, and then through
// a dismissed and a refused change.
TEST_F(HorariosEscritosTest, TheReminderCardFollowsTheStoredHoursAndSavesItsChanges) {
    servir(kAnaSinHoras);
    e.server.on("PUT", "/api/admin/agenda/recordatorio", Respuesta{.body = "{}"});
    HorariosTab* tab = abrir();
    auto* interruptor = requerido<SwitchRow>(tab, "recordatorio-interruptor");
    // A null reminder reads as off, and then neither the button to change it nor the note exists.
    EXPECT_FALSE(interruptor->isChecked());
    EXPECT_EQ(interruptor->subtitulo(),
              QStringLiteral("Apagado. Quien se olvida de su cita deja un hueco que ya no se "
                             "puede vender."));
    EXPECT_EQ(findByName(tab, QStringLiteral("recordatorio-cambiar")), nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("recordatorio-nota")), nullptr);

    // The next agenda already says 24, because the write itself answers with an empty object.
    // Turning the switch on sends 24 hours as the starting value.
    servir(kAnaSinHoras, "[]", "24");
    interruptor->interruptor()->click();
    ASSERT_TRUE(pedida("PUT", "/api/admin/agenda/recordatorio"));
    EXPECT_EQ(ultimoCuerpo("PUT", "/api/admin/agenda/recordatorio"), j(R"({"horas":24})"));
    // The switch is looked up on each try and not through the pointer taken earlier, which would
    // dangle if the reload rebuilt the card.
    ASSERT_TRUE(hasta([&] {
        auto* ahora = findByName<SwitchRow>(tab, QStringLiteral("recordatorio-interruptor"));
        return ahora && ahora->isChecked();
    }));
    EXPECT_EQ(requerido<SwitchRow>(tab, "recordatorio-interruptor")->subtitulo(),
              QStringLiteral("Le llega un día antes, por donde pidió la cita."));
    EXPECT_TRUE(requerido<QLabel>(tab, "recordatorio-nota")->isVisible());

    struct Caso {
        const char* guardadas;
        const char* boton;
    };
    // Below a day the text counts hours; from 24 on it counts whole days and drops the rest: 36
    // hours is one day and 50 is two.
    for (const Caso& c : {Caso{"12", "Cambiar: ahora es 12 horas antes"},
                          Caso{"36", "Cambiar: ahora es un día antes"},
                          Caso{"50", "Cambiar: ahora es 2 días antes"}}) {
        servir(kAnaSinHoras, "[]", c.guardadas);
        esperar(agenda.load(false));
        EXPECT_EQ(requerido<QPushButton>(tab, "recordatorio-cambiar")->text(),
                  QString::fromUtf8(c.boton));
    }

    // The choices, and a dismissal that sends nothing.
    requerido<QPushButton>(tab, "recordatorio-cambiar")->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "recordatorio-elegir");
    ASSERT_NE(hoja, nullptr);
    QStringList etiquetas;
    // The labels follow the same wording: 24 reads "un día antes", and 48 and 72 become 2 and 3
    // days.
    for (const int horas : {2, 4, 12, 24, 48, 72}) {
        const std::string clave = "recordatorio-" + std::to_string(horas);
        etiquetas << requerido<QPushButton>(hoja, clave.c_str())->text();
    }
    EXPECT_EQ(etiquetas,
              (QStringList{QStringLiteral("2 horas antes"), QStringLiteral("4 horas antes"),
                           QStringLiteral("12 horas antes"), QStringLiteral("un día antes"),
                           QStringLiteral("2 días antes"), QStringLiteral("3 días antes")}));
    cerrarHoja("recordatorio-elegir");
    // The condition is never met, so this just runs the event loop for 100 ms, giving a request
    // sent by mistake time to arrive. The count stays at 1, the one from the switch.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/agenda/recordatorio"), 1u);

    // A refused choice; while it runs the card rests.
    e.server.on("PUT", "/api/admin/agenda/recordatorio",
                Respuesta{.status = 422,
                          .body = R"({"message":"El plan no incluye recordatorios."})",
                          .delay = std::chrono::milliseconds(300)});
    // The 300 ms delay set on the reply keeps the write running long enough to see the card
    // disabled.
    requerido<QPushButton>(tab, "recordatorio-cambiar")->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "recordatorio-elegir");
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "recordatorio-72")->click();
    // The disabled state is only worth checking once the provider reports a write under way.
    ASSERT_TRUE(hasta([&] { return agenda.guardando(); }));
    EXPECT_FALSE(requerido<SwitchRow>(tab, "recordatorio-interruptor")->isEnabled());
    EXPECT_FALSE(requerido<QPushButton>(tab, "recordatorio-cambiar")->isEnabled());
    // A refusal is told in an error snack with the server's own message, while the body shows that
    // the choice of 72 hours was really sent.
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("El plan no incluye recordatorios."));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(ultimoCuerpo("PUT", "/api/admin/agenda/recordatorio"), j(R"({"horas":72})"));
}

// Starts with nobody having hours, cancels one attempt to add a range and completes another. The
// agenda with the new range is served before the clicks, but the open tab keeps the old one until
// the write makes it reload.
TEST_F(HorariosEscritosTest, TheWarningGoesOnceTheFirstRangeIsAdded) {
    servir(kAnaSinHoras);
    HorariosTab* tab = abrir();
    EXPECT_NE(findByName(tab, QStringLiteral("explicacion-sin-horario")), nullptr);
    e.server.on("POST", "/api/admin/agenda/horarios", Respuesta{.body = "{}"});
    servir(R"([{"id":"p1","nombre":"Ana","horarios":[{"id":"h1","diaSemana":1,)"
           R"("desde":"09:00","hasta":"13:00"}]}])");
    // An end four hours on, past midnight too; a cancelled end sends nothing.
    requerido<QToolButton>(tab, "dia-2-anadir")->click();
    // A new range starts from 09:00, as there is no stored time to offer.
    EXPECT_EQ(horaPropuesta("horas-desde"), QStringLiteral("09:00"));
    // 22:30 plus four hours is 26:30, which wraps round to 02:30.
    ASSERT_TRUE(responderHora("horas-desde", QTime(22, 30)));
    EXPECT_EQ(horaPropuesta("horas-hasta"), QStringLiteral("02:30"));
    cerrarHoja("horas-hasta");
    bombearHasta([] { return false; }, 100);
    // Accepting the start is not enough: the request waits for both times.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/agenda/horarios"), 0u);

    requerido<QToolButton>(tab, "dia-1-anadir")->click();
    ASSERT_TRUE(responderHora("horas-desde", QTime(9, 0)));
    EXPECT_EQ(horaPropuesta("horas-hasta"), QStringLiteral("13:00"));
    ASSERT_TRUE(responderHora("horas-hasta", QTime(13, 0)));
    ASSERT_TRUE(pedida("POST", "/api/admin/agenda/horarios"));
    EXPECT_EQ(ultimoCuerpo("POST", "/api/admin/agenda/horarios"),
              j(R"({"profesionalId":"p1","diaSemana":1,"desde":"09:00","hasta":"13:00"})"))
        << "sin sedes no va sedeId";
    // The POST answers with an empty object, so the range "h1" can only come from the agenda read
    // again after it.
    ASSERT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("tramo-h1")) != nullptr; }));
    EXPECT_EQ(findByName(tab, QStringLiteral("explicacion-sin-horario")), nullptr);
    // The new range on screen is the confirmation; adding shows no snack, unlike editing.
    EXPECT_TRUE(en_pantalla::snackDe(ventana.get()).isEmpty());
}

// The ranges are served as h3, h2, h1 and must come out as h1, h2, h3. The order is that of the
// text: "08:00" before "14:00" before "9:00", since "9" sorts after "1". A stored time without its
// leading zero therefore goes last.
TEST_F(HorariosEscritosTest, TheWeekShowsEachDayAndItsRangesInTextOrder) {
    servir(R"([{"id":"p1","nombre":"Ana","especialidades":["Pediatría","Nutrición"],)"
           R"("separacionMin":10,"horarios":[)"
           R"({"id":"h3","diaSemana":1,"desde":"9:00","hasta":"10:00","sedeId":"s2"},)"
           R"({"id":"h2","diaSemana":1,"desde":"14:00","hasta":"18:00","sedeId":"s1"},)"
           R"({"id":"h1","diaSemana":1,"desde":"08:00","hasta":"12:00","sedeId":"s1"}]}])",
           kDosSedes);
    HorariosTab* tab = abrir();
    QWidget* ana = findByName(tab, QStringLiteral("profesional-p1"));
    ASSERT_NE(ana, nullptr);
    EXPECT_EQ(requerido<QLabel>(ana, "profesional-especialidades")->text(),
              QStringLiteral("Pediatría · Nutrición"));
    EXPECT_EQ(requerido<PildoraTenida>(ana, "profesional-separacion")->etiqueta(),
              QStringLiteral("10 min entre citas"));

    // Monday first.
    QStringList dias;
    // The pattern is closed at the end so that it takes only the day rows and not their parts,
    // such as "dia-1-nombre". Sunday is day 0 in the data but the last row of the week.
    for (QWidget* w :
         ana->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^dia-\\d$")))) {
        dias << w->objectName();
    }
    EXPECT_EQ(dias, (QStringList{"dia-1", "dia-2", "dia-3", "dia-4", "dia-5", "dia-6", "dia-0"}));
    auto* lunes = requerido<QLabel>(ana, "dia-1-nombre");
    auto* martes = requerido<QLabel>(ana, "dia-2-nombre");
    EXPECT_EQ(lunes->text(), QStringLiteral("Lunes"));
    // A day without hours is dimmed through the "rol" property and has a lighter font; a day with
    // hours leaves the property unset.
    EXPECT_EQ(martes->property("rol").toString(), QStringLiteral("apagado"));
    EXPECT_FALSE(lunes->property("rol").isValid());
    EXPECT_GT(lunes->font().weight(), martes->font().weight());
    EXPECT_EQ(requerido<QLabel>(ana, "dia-2-no-atiende")->text(), QStringLiteral("no atiende"));
    EXPECT_EQ(findByName(ana, QStringLiteral("dia-1-no-atiende")), nullptr);
    EXPECT_NE(findByName<QToolButton>(ana, QStringLiteral("dia-2-anadir")), nullptr);

    QStringList orden;
    // The pieces are read from the wrapping row in their own order, with the add button after the
    // last range.
    for (QWidget* pieza :
         findByName(ana, QStringLiteral("dia-1"))->findChild<FilaQueSeParte*>()->piezas()) {
        orden << pieza->objectName();
    }
    EXPECT_EQ(orden, (QStringList{"tramo-h1", "tramo-h2", "tramo-h3", "dia-1-anadir"}));
    // The hours are shown as stored, without padding "9:00", and the venue is named because there
    // are two.
    EXPECT_EQ(requerido<QPushButton>(ana, "tramo-h3-horas")->text(),
              QStringLiteral("9:00 – 10:00 · Sur"));
    EXPECT_TRUE(requerido<QPushButton>(ana, "tramo-h1-horas")
                    ->toolTip()
                    .contains(QStringLiteral("Tócalo para cambiar las horas")));
}

// The same steps with no venue, one and two. With one it is sent without asking; with two the
// question comes after both times; with none the field is left out of the body.
TEST_F(HorariosEscritosTest, AddingARangeAsksForTheVenueOnlyAmongSeveral) {
    e.server.on("POST", "/api/admin/agenda/horarios", Respuesta{.body = "{}"});
    struct Caso {
        const char* nombre;
        const char* sedes;
        // Picked in the venue question; none: no question.
        const char* sede;
        // The venue the body must carry; empty means that the field must be absent, not blank.
        std::optional<std::string> sedeId;
    };
    for (const Caso& c : {Caso{"no venue", "[]", nullptr, std::nullopt},
                          Caso{"one venue", R"([{"id":"s1","nombre":"Norte"}])", nullptr, "s1"},
                          Caso{"two venues", kDosSedes, "sede-s2", "s2"}}) {
        SCOPED_TRACE(c.nombre);
        servir(R"([{"id":"p1","nombre":"Ana","horarios":[{"id":"h1","diaSemana":2,)"
               R"("desde":"08:00","hasta":"12:00","sedeId":"s1"}]}])",
               c.sedes);
        // The provider still holds the agenda of the previous pass. Loading before the tab opens
        // keeps abrir() from accepting a list made from the old data.
        esperar(agenda.load(false));
        HorariosTab* tab = abrir();
        // This picks out the case with a single venue: there are venues, but no question is
        // expected. Naming the only one would add nothing to the range.
        if (std::string(c.sedes) != "[]" && !c.sede) {
            EXPECT_EQ(requerido<QPushButton>(tab, "tramo-h1-horas")->text(),
                      QStringLiteral("08:00 – 12:00"))
                << "con una sede no se nombra";
        }
        // The server keeps the requests of earlier passes, so the new one is recognised by the
        // count going up by one.
        const std::size_t antes =
            en_pantalla::pedidasA(e.server, "POST", "/api/admin/agenda/horarios");
        requerido<QToolButton>(tab, "dia-4-anadir")->click();
        ASSERT_TRUE(responderHora("horas-desde", QTime(21, 0)));
        // 21:00 plus four hours wraps to 01:00. It is only a proposal, and the test then answers
        // 23:00.
        EXPECT_EQ(horaPropuesta("horas-hasta"), QStringLiteral("01:00"));
        ASSERT_TRUE(responderHora("horas-hasta", QTime(23, 0)));
        if (c.sede) {
            AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "elegir-sede");
            ASSERT_NE(hoja, nullptr);
            // For a new range no venue is marked beforehand, so the user has to choose. Clicking
            // an option answers the question; there is no accept button to press.
            auto* norte = requerido<QRadioButton>(hoja, "sede-s1");
            EXPECT_EQ(norte->text(), QStringLiteral("Norte · Av. Amazonas 123"));
            EXPECT_FALSE(norte->isChecked());
            EXPECT_EQ(requerido<QRadioButton>(hoja, "sede-s2")->text(), QStringLiteral("Sur"));
            requerido<QRadioButton>(hoja, c.sede)->click();
        }
        ASSERT_TRUE(pedida("POST", "/api/admin/agenda/horarios", antes + 1));
        const Json cuerpo = *ultimoCuerpo("POST", "/api/admin/agenda/horarios");
        EXPECT_EQ(cuerpo["diaSemana"], 4);
        EXPECT_EQ(cuerpo["desde"], "21:00");
        EXPECT_EQ(cuerpo["hasta"], "23:00");
        if (c.sedeId) {
            EXPECT_EQ(cuerpo.value("sedeId", ""), *c.sedeId);
        } else {
            EXPECT_FALSE(cuerpo.contains("sedeId"));
        }
        // The request reaching the server does not mean the write has ended. The tab is deleted
        // only after the provider is idle, so the next pass starts with no write running.
        ASSERT_TRUE(hasta([&] { return !agenda.guardando(); }));
        delete tab;
    }
}

// Needs neither server nor window. Text that is not a time, or an hour out of range such as
// "25:00", gives 09:00, so the picker opens on something usable. Each of the odd values ends
// there, while well-formed times are kept as they are.
TEST(HoraDelTramo, StoredTimesThatAreNotQuiteTimesStartThePickerSensibly) {
    const struct {
        const char* guardada;
        QTime leida;
    } casos[] = {
        {"09:30", QTime(9, 30)}, {"14:05", QTime(14, 5)}, {"nueve", QTime(9, 0)},
        {"9", QTime(9, 0)},      {"9:xx", QTime(9, 0)},   {"25:00", QTime(9, 0)},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FichaProfesional::horaDelTramo(QString::fromUtf8(caso.guardada)), caso.leida)
            << caso.guardada;
    }
}

// Edits one range three times: dismissed at the venue, dismissed at the first picker, and
// completed. Only the last may send a request. Removing the range closes the test.
TEST_F(HorariosEscritosTest, EditingReadsTheStoredTimesAndDismissingSendsNothing) {
    e.server.on("PUT", "/api/admin/agenda/horarios/h1", Respuesta{.body = "{}"});
    e.server.on("DELETE", "/api/admin/agenda/horarios/h1", Respuesta{.body = "{}"});
    // The start cannot be read as a time but the end can, so each picker shows where its proposal
    // comes from.
    const char* const tramo = R"([{"id":"p1","nombre":"Ana","horarios":[{"id":"h1",)"
                              R"("diaSemana":3,"desde":"nueve","hasta":"22:30","sedeId":"s1"}]}])";
    servir(tramo, kDosSedes);
    HorariosTab* tab = abrir();

    // Two venues: the current one is marked; a dismissal sends nothing.
    requerido<QPushButton>(tab, "tramo-h1-horas")->click();
    // "nueve" falls back to 09:00.
    EXPECT_EQ(horaPropuesta("horas-desde"), QStringLiteral("09:00"));
    EXPECT_EQ(
        requerido<QLabel>(en_pantalla::hojaEn(ventana.get(), "horas-desde"), "horas-desde-ayuda")
            ->text(),
        QStringLiteral("¿Desde qué hora, el miércoles?"));
    ASSERT_TRUE(responderHora("horas-desde", QTime(9, 0)));
    // When editing, the stored end is offered; four hours after the start would have been 13:00.
    EXPECT_EQ(horaPropuesta("horas-hasta"), QStringLiteral("22:30"));
    ASSERT_TRUE(responderHora("horas-hasta", QTime(22, 30)));
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "elegir-sede");
    ASSERT_NE(hoja, nullptr);
    // An existing range has its venue marked, unlike a new one. Leaving here discards the two
    // times already accepted.
    EXPECT_TRUE(requerido<QRadioButton>(hoja, "sede-s1")->isChecked());
    EXPECT_FALSE(requerido<QRadioButton>(hoja, "sede-s2")->isChecked());
    hoja->reject();
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/agenda/horarios/h1"), 0u);

    // A cancelled picker sends nothing either.
    requerido<QPushButton>(tab, "tramo-h1-horas")->click();
    cerrarHoja("horas-desde");
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/agenda/horarios/h1"), 0u);

    // Fewer than two venues: the hours alone.
    servir(tramo, R"([{"id":"s1","nombre":"Norte"}])");
    // The open tab has to learn that only one venue is left before the range is edited again.
    esperar(agenda.load(false));
    requerido<QPushButton>(tab, "tramo-h1-horas")->click();
    ASSERT_TRUE(responderHora("horas-desde", QTime(10, 0)));
    ASSERT_TRUE(responderHora("horas-hasta", QTime(14, 0)));
    ASSERT_TRUE(pedida("PUT", "/api/admin/agenda/horarios/h1"));
    // Without the venue question the body holds just the two times, although the range has a
    // stored venue.
    EXPECT_EQ(ultimoCuerpo("PUT", "/api/admin/agenda/horarios/h1"),
              j(R"({"desde":"10:00","hasta":"14:00"})"));
    // An edit is confirmed in words, because appointments already given stay where they were.
    ASSERT_TRUE(hasta([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              QStringLiteral("Horario cambiado. Las citas que ya estaban dadas no se tocan."));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));

    // The cross removes at once.
    requerido<QToolButton>(tab, "tramo-h1-quitar")->click();
    EXPECT_TRUE(pedida("DELETE", "/api/admin/agenda/horarios/h1"));
}

// Signs in with each role in turn and checks which cards answer. It then starts a write directly
// on the provider and checks that the week is disabled until it ends.
TEST_F(HorariosEscritosTest, TheRoleAndTheBusyFlagDecideWhatTheRangesDo) {
    // Both have the same hours; only the first is marked as the signed-in user's own file, so any
    // difference between the cards comes from that mark and the role.
    const char* const dos = R"([{"id":"p1","nombre":"Ana","esMiFicha":true,"horarios":[)"
                            R"({"id":"h1","diaSemana":1,"desde":"08:00","hasta":"12:00"}]},)"
                            R"({"id":"p2","nombre":"Luis","horarios":[)"
                            R"({"id":"h2","diaSemana":1,"desde":"08:00","hasta":"12:00"}]}])";
    // What the role may do: change their own ranges, change those of others, and see the menu with
    // more actions.
    struct Caso {
        const char* rol;
        bool propia;
        bool ajena;
        bool mas;
    };
    for (const Caso& c : {Caso{"agent", false, false, false}, Caso{"medico", true, false, false},
                          Caso{"owner", true, true, true}, Caso{"admin", true, true, true}}) {
        SCOPED_TRACE(c.rol);
        // The fixture has already signed in as an owner, and each pass leaves its own session
        // open, so every role begins by signing out.
        esperar(auth.logout());
        const QString email = correo();
        aceptarLogin(email, "u-" + std::string(c.rol), c.rol, "medicina");
        ASSERT_TRUE(entrar(email));
        servir(dos);
        HorariosTab* tab = abrir();
        for (const auto& [ficha, activa] :
             {std::pair{"profesional-p1", c.propia}, std::pair{"profesional-p2", c.ajena}}) {
            QWidget* card = requerido<QWidget>(tab, ficha);
            // The list mixes the ranges of both professionals, and each card holds only its own,
            // so names not found in a card are skipped.
            for (const char* clave : {"tramo-h1-horas", "tramo-h1-quitar", "tramo-h2-horas",
                                      "tramo-h2-quitar", "dia-1-anadir", "dia-0-anadir"}) {
                if (auto* control = findByName<QAbstractButton>(card, QString::fromLatin1(clave))) {
                    EXPECT_EQ(control->isEnabled(), activa) << ficha << " " << clave;
                }
            }
            // The menu is checked by its presence, since it is left out for other roles and not
            // merely disabled.
            EXPECT_EQ(findByName(card, QStringLiteral("profesional-mas")) != nullptr, c.mas);
        }
        delete tab;
    }

    // While any write of the agenda runs, nothing of the week answers.
    e.server.on("PUT", "/api/admin/agenda/recordatorio",
                Respuesta{.body = "{}", .delay = std::chrono::milliseconds(300)});
    // The session is still that of the last role, an admin, for whom these buttons are enabled at
    // rest. Finding them disabled can only be due to the write.
    HorariosTab* tab = abrir();
    // The coroutine runs as soon as it is called, up to its first wait, so the provider is already
    // busy on the next line. The task is kept and waited for below.
    QCoro::Task<std::optional<QString>> escritura = agenda.cambiarRecordatorio(24);
    ASSERT_TRUE(agenda.guardando());
    // The pattern takes the buttons of the ranges and of the days by the start of their names,
    // leaving out the rest of the card.
    for (QAbstractButton* b : requerido<QWidget>(tab, "profesional-p1")
                                  ->findChildren<QAbstractButton*>(
                                      QRegularExpression(QStringLiteral("^(tramo|dia)-")))) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    esperar(std::move(escritura));
    // The card is looked up again after the write, and its buttons must answer once more.
    EXPECT_TRUE(requerido<QToolButton>(tab, "dia-1-anadir")->isEnabled());
}

// The demo practice's configuration and a professional's form, for review.
class HorariosDemoTest : public HorariosTest {
protected:
    // The sample data is registered after the base set-up, so its replies take the place of the
    // small ones set there.
    void SetUp() override {
        HorariosTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(HorariosDemoTest, TheWorkingHoursTabScreenshots) {
    // Tall enough to have the list in one picture. The narrow picture is taller still, because the
    // rows wrap at 420 pixels.
    ventana->resize(1280, 1700);
    auto* tab = mostrar(new HorariosTab(servicios()));
    ASSERT_TRUE(
        hasta([&] { return findByName(tab, QStringLiteral("profesional-p2")) != nullptr; }));
    // Lets layout and painting settle before the capture; nothing is being waited for.
    bombearHasta([] { return false; }, 150);
    // Ties the picture to the data: a range that names its venue shows that the sample agenda, and
    // not the default one, is on screen.
    EXPECT_EQ(requerido<QPushButton>(tab, "tramo-h-6-horas")->text(),
              QStringLiteral("15:00 – 18:00 · Consultorio Valle"));
    en_pantalla::capturar(ventana.get(), "citas-horarios.png");
    ventana->resize(420, 2400);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-horarios-estrecha.png");
}

// Captures the whole configuration with its three views in both widths, then the form of the first
// professional.
TEST_F(HorariosDemoTest, Screenshots) {
    ventana->resize(1280, 1000);
    auto* configuracion = mostrar(new Configuracion(servicios(), true, true));
    ASSERT_TRUE(hasta(
        [&] { return findByName(configuracion, QStringLiteral("profesional-p2")) != nullptr; }));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-configuracion.png");
    ventana->resize(420, 1000);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-configuracion-estrecha.png");
    // Back to the wide window before the sheet opens, so the form is captured at desktop width.
    ventana->resize(1280, 1000);

    auto tarea = mostrarFichaProfesional(ventana.get(), agenda, especialidades,
                                         agenda.profesionales().front());
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ficha-profesional");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "ficha-profesional.png");
    // The sheet is closed and its task waited for, so no coroutine is left pending when the window
    // and the providers go away.
    requerido<QPushButton>(hoja, "ficha-profesional-cancelar")->click();
    esperar(tarea);
}

}  // namespace
