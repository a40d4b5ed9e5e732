// The open day of the agenda against the loopback server and the encrypted offline copy, on a
// clock set by hand: its cards and rows, the booking form with its contact search and checks,
// booking and cancelling online and offline, attending; and shots over the demo data.
#include "presentation/screens/citas/agenda_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/citas/apuntar_cita.h"
#include "presentation/screens/citas/dialogo_bloqueo.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/texto_en_partes.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "lanzador_de_prueba.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// These routes are answered or counted in more than one place. SetUp registers a default answer
// for the day and the contact search, and tests call `on` again for the same method and path,
// relying on the later answer taking the place of the earlier one.
constexpr const char* kDia = "/api/admin/agenda/dia";
constexpr const char* kCitas = "/api/admin/agenda/citas";
constexpr const char* kContactos = "/api/admin/agenda/contactos";

// The first professional has a range, two appointments, a block and three free hours; the second
// has no range at all, so the card reads as a day off. Appointment c1 carries a patient id with a
// slash, which the attending test expects escaped in the route, while c2 has no patient id and so
// tests the request without a body.
const char* const kUnDia =
    R"({"data":{"agenda":[{"profesional":{"id":"p1","nombre":"Dra. Vera"},)"
    R"("tramos":[{"desde":"08:00","hasta":"12:00"}],)"
    R"("citas":[{"id":"c1","desde":"08:30","hasta":"09:00","paciente":"Luis Mora",)"
    R"("pacienteId":"pac/1"},{"id":"c2","desde":"10:00","hasta":"10:30","paciente":"Ana"}],)"
    R"("bloqueos":[{"desde":"11:30","hasta":"12:00","motivo":"Reunión"}],)"
    R"("libres":["08:00","09:00","09:30"]},)"
    R"({"profesional":{"id":"p2","nombre":"Dr. Paz"},"citas":[],"libres":[]}]}})";

// The lengths differ on purpose: p1's default is 40, the first type lasts 20 and the second 45, so
// a posted 45 can come from no choice but the second type. Two types also make the booking form
// offer types in place of durations.
const char* const kProfesionales =
    R"({"data":{"profesionales":[)"
    R"({"id":"p1","nombre":"Dra. Vera","consulta":{"duracionMin":40},)"
    R"("servicios":[{"id":"s1","nombre":"Control","duracionMin":20},)"
    R"({"id":"s2","nombre":"Primera vez","duracionMin":45}]},)"
    R"({"id":"p2","nombre":"Dr. Paz","consulta":{"duracionMin":30}}]}})";

// Builds the user object that both the login and the `me` answers embed, so the role and the
// clinical-records flag agree however the session is read.
std::string usuario(const char* rol, bool historias) {
    return Json{{"id", "u1"},  {"name", "Ana"},        {"email", "ana@ejemplo.ec"},
                {"role", rol}, {"perfil", "medicina"}, {"historiaClinica", historias}}
        .dump();
}

// Signs in, answers the agenda's routes with defaults and shows an empty window for a test to
// fill. The role, the records flag and the launcher are plain fields: derived fixtures set the
// first two in their constructor, which gtest runs before SetUp reads them.
class AgendaTabTest : public ConSesion<MemorySecureStorage> {
protected:
    // `deHoy`: the clock reads the current time before the holder is made.
    explicit AgendaTabTest(QUrl otroServidor = QUrl(), bool deHoy = false)
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)), deHoy_(deHoy) {
        AppTheme::light().apply(*qApp);
    }

    // The sign-in comes first because the router is built over `auth`. The answers after it are
    // defaults: one filled day, two professionals, and an empty month, block list, call list and
    // contact search, so a test registers again just the part it is about.
    void SetUp() override {
        entrarComo(rol_, historias_);
        e.server.on("GET", kDia, Respuesta{.body = kUnDia});
        e.server.on("GET", "/api/admin/agenda", Respuesta{.body = kProfesionales});
        e.server.on("GET", "/api/admin/agenda/mes", Respuesta{.body = R"({"data":{}})"});
        e.server.on("GET", "/api/admin/agenda/bloqueos", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/agenda/sin-avisar", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", kContactos, Respuesta{.body = R"({"data":[]})"});
        router = std::make_unique<AppRouter>(auth);
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        // Without margins the widget under test gets the full width of the window, which the
        // narrow screenshots depend on.
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The widgets were handed `*router` and the provider, so the window goes first and takes its
    // children with it; then the router, then the server, and the session's own teardown last.
    void TearDown() override {
        ventana.reset();
        router.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Registers the login and `me` answers for the same user before signing in. The token is made
    // for `u1`, the id that `usuario` writes, so the token and the user object name the same
    // account.
    void entrarComo(const char* rol, bool historias) {
        const QString email = correo();
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                      usuario(rol, historias) + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuario(rol, historias) + "}"});
        ASSERT_TRUE(entrar(email));
    }

    // Bundles the fixture's objects for the widgets. `lanzador_` and `*router` are read at the
    // moment of the call, so a test that wants its own launcher has to set the field before it
    // builds a widget through `dia()` or `servicios()`.
    ServiciosDeLaAgenda servicios() {
        return ServiciosDeLaAgenda{.agenda = agenda,
                                   .fuente = fuente,
                                   .historia = historia,
                                   .auth = auth,
                                   .router = *router,
                                   .reloj = e.reloj,
                                   .lanzador = lanzador_};
    }

    // The open day, loaded.
    DiaAbierto* dia() {
        // The provider is loaded to the end before the widget exists, so the cards are there from
        // the first build and tests can look rows up at once without polling.
        esperar(agenda.load(false));
        esperar(agenda.abrirCalendario(true));
        auto* d = new DiaAbierto(servicios());
        // Adding the widget to the layout gives it to the window, which deletes it in TearDown;
        // the returned pointer is not the caller's to free.
        ventana->layout()->addWidget(d);
        d->show();
        return d;
    }

    // The rows of a day card, in their order.
    static QStringList filasDe(QWidget* tarjeta) {
        QStringList filas;
        // The argument has to be an AppCard, since the result of the cast is used straight away;
        // the rows hang from the card's inner child, not from the card itself.
        const QWidget* cuerpo = qobject_cast<AppCard*>(tarjeta)->child();
        // Direct children only: widgets inside a row, such as `cita-texto` or `cita-cancelar`,
        // share the `cita-` prefix and would otherwise be listed as rows. The result follows the
        // order of the child list, which is what the order checks compare.
        for (const QWidget* w :
             cuerpo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->objectName().startsWith(u"libre-") || w->objectName().startsWith(u"cita-")) {
                filas << w->objectName();
            }
        }
        return filas;
    }

    // Looks for the card first and then for the row inside it, because two professionals can have
    // a free hour with the same name, such as `libre-09:00`. Gives null when either is absent.
    QWidget* fila(QWidget* raiz, const char* ficha, const char* clave) {
        QWidget* f = findByName(raiz, QString::fromLatin1(ficha));
        return f ? findByName(f, QString::fromLatin1(clave)) : nullptr;
    }

    // The booking form of 09:00 of the first professional, open.
    AppSheet* abrirApuntar(DiaAbierto* d, const char* hora = "libre-09:00") {
        auto* libre = qobject_cast<QPushButton*>(fila(d, "dia-p1", hora));
        // gtest's ASSERT macros need a function that returns void, so the failure is recorded with
        // EXPECT and the function leaves by hand with null. Callers assert on the returned sheet,
        // which stops the test there.
        EXPECT_NE(libre, nullptr);
        if (!libre) {
            return nullptr;
        }
        libre->click();
        // The sheet is looked up from the window and not from the day, because it opens over the
        // window.
        return en_pantalla::hojaEn(ventana.get(), "apuntar");
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    // Counts what the loopback server received since its last `limpiar`, so a test that needs an
    // exact number clears the log first.
    std::size_t pedidas(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    // Read by SetUp when it signs in; changing it later has no effect on the session already
    // opened.
    const char* rol_ = "owner";
    UrlLauncher* lanzador_ = nullptr;
    bool historias_ = false;
    bool deHoy_ = false;
    // Exists for its side effect during construction. Members are initialised in the order they
    // are declared, so the clock is set after `deHoy_` is known and before the data source and the
    // provider below receive it. With `deHoy_` false the `&&` stops early and the clock is left
    // alone; the comma makes the set expression yield true.
    bool relojPuesto_ = deHoy_ && (e.reloj.setNow(QDateTime::currentDateTime()), true);
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    HistoriaRemoteDataSource historia{e.api};
    // Built from `fuente`, so it has to stay declared below it.
    AgendaProvider agenda{fuente, e.reloj};
    std::unique_ptr<AppRouter> router;
    // Declared last, so that even without TearDown it would be destroyed before the router, the
    // provider and the data sources that its widgets use.
    std::unique_ptr<QWidget> ventana;
};

TEST(DuracionDeLaCita, ChoicesFollowTheProfessional) {
    // Makes a professional with `tipos` consultation types of 25, 35, 45... minutes. The first
    // length, 25, is not among the standard choices, so it can be told apart from a default when
    // it turns up as the chosen duration.
    const auto profesional = [](const char* id, qint64 minutos, int tipos) {
        ProfesionalAgenda p;
        p.id = QString::fromLatin1(id);
        p.consulta.duracionMin = minutos;
        for (int i = 0; i < tipos; ++i) {
            p.servicios.push_back({.id = QStringLiteral("s%1").arg(i),
                                   .nombre = QStringLiteral("T%1").arg(i),
                                   .duracionMin = 25 + i * 10});
        }
        return p;
    };
    struct Caso {
        const char* nombre;
        std::vector<ProfesionalAgenda> profesionales;
        std::vector<qint64> duraciones;
        qint64 duracion;
        std::optional<std::size_t> tipo;
    };
    // The base choices are 20, 30, 45 and 60. A default of 40 is inserted in its place between 30
    // and 45, while 30 is already there and adds nothing. A single type of 25 minutes changes
    // neither the length nor the type; with two, the first is chosen and its 25 becomes the
    // duration without joining the list. An unknown professional falls back to 30, not to the
    // loaded one's 40.
    const Caso casos[] = {
        {"default 30, no types", {profesional("p1", 30, 0)}, {20, 30, 45, 60}, 30, std::nullopt},
        {"default 40 adds a choice",
         {profesional("p1", 40, 0)},
         {20, 30, 40, 45, 60},
         40,
         std::nullopt},
        {"a lone type is not offered",
         {profesional("p1", 30, 1)},
         {20, 30, 45, 60},
         30,
         std::nullopt},
        {"two types: the first, with its length",
         {profesional("p1", 30, 2)},
         {20, 30, 45, 60},
         25,
         0},
        {"not among the loaded ones",
         {profesional("p2", 40, 2)},
         {20, 30, 45, 60},
         30,
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case asks for p1, so the last one, which loads just p2, exercises the lookup that
        // finds nobody.
        const DuracionDeLaCita d = DuracionDeLaCita::para(c.profesionales, QStringLiteral("p1"));
        EXPECT_EQ(d.duraciones, c.duraciones);
        EXPECT_EQ(d.duracion, c.duracion);
        EXPECT_EQ(d.tipo, c.tipo);
    }

    // A contact with both a phone and a conversation; the channel `facebook` is shown to the user
    // as Messenger in both texts.
    Conocido chat{.nombre = QStringLiteral("Rosa"),
                  .contacto = QStringLiteral("0991"),
                  .canal = QStringLiteral("facebook"),
                  .conversacion = QStringLiteral("c9"),
                  .de = QStringLiteral("chat")};
    EXPECT_EQ(ApuntarCita::lineaDelElegido(chat),
              QStringLiteral("Con su teléfono y su chat de Messenger: el recordatorio le llega por "
                             "ahí."));
    EXPECT_EQ(ApuntarCita::detalleDe(chat), QStringLiteral("0991 · Messenger"));
    // Taking away the conversation alone turns the sentence into the one about reminding by hand,
    // although a channel is still set: the sentence depends on the conversation, while the detail
    // line keeps naming the channel. The identity number goes between the phone and the channel.
    chat.conversacion.reset();
    chat.canal = QStringLiteral("tiktok");
    chat.cedula = QStringLiteral("1710034065");
    EXPECT_EQ(ApuntarCita::lineaDelElegido(chat),
              QStringLiteral("Con su teléfono. Sin chat: el recordatorio habrá que mandarlo por "
                             "WhatsApp a mano."));
    EXPECT_EQ(ApuntarCita::detalleDe(chat),
              QStringLiteral("0991 · CI 1710034065 · el chat de la web"));
}

// The rows of the card come from two separate lists of the answer, the free hours and the
// appointments, and have to appear merged by time.
TEST_F(AgendaTabTest, TheDayShowsOneCardPerProfessionalWithItsRowsByTime) {
    DiaAbierto* d = dia();
    // `section(' ', 1)` drops the first word of the title, so the check covers the month of the
    // open day and leaves that first word out.
    EXPECT_EQ(requerido<QLabel>(d, "dia-titulo")->text().section(' ', 1),
              QStringLiteral("de ") + formatearFecha(agenda.diaElegido().date(), u"MMMM"));
    QWidget* vera = requerido(d, "dia-p1");
    ASSERT_NE(vera, nullptr);
    EXPECT_EQ(requerido<PildoraTenida>(vera, "dia-cuenta")->etiqueta(), QStringLiteral("2 citas"));
    EXPECT_EQ(requerido<QLabel>(vera, "dia-horario")->text(), QStringLiteral("08:00–12:00"));
    EXPECT_TRUE(requerido<QLabel>(vera, "dia-bloqueo")->text().contains(u"Reunión"));
    // Merged by start: free 08:00, c1 at 08:30, free 09:00 and 09:30, c2 at 10:00. The block at
    // 11:30 has its own label and is not a row.
    EXPECT_EQ(filasDe(vera),
              (QStringList{"libre-08:00", "cita-c1", "libre-09:00", "libre-09:30", "cita-c2"}));
    EXPECT_EQ(requerido<QLabel>(requerido(d, "dia-p2"), "dia-horario")->text(),
              QStringLiteral("No atiende este día"));
    // The fixture signs in as an owner without clinical records, and then no row of the whole day
    // has the attend button. AtenderTest covers the opposite.
    EXPECT_EQ(findByName(d, QStringLiteral("cita-atender")), nullptr)
        << "sin historia clínica no se atiende";
}

TEST_F(AgendaTabTest, AFailedDayKeepsItsCardsDisabledUntilRetryLoadsIt) {
    DiaAbierto* d = dia();
    // Opening the same day again with a failing answer is what leaves a day with an error and its
    // old cards still on screen. The cards must remain readable, but nothing can be written from
    // them.
    e.server.on("GET", kDia, Respuesta{.status = 500});
    esperar(agenda.abrirDia(agenda.diaElegido()));
    auto* error = esperarVisible<QLabel>(d, "dia-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(),
              QStringLiteral("No se pudo actualizar este día. Reintenta antes de apuntar citas."));
    // Cancelling is checked through the button's state, and booking below through its effect:
    // pressing the free hour must not open the form.
    auto* cancelar = qobject_cast<QToolButton*>(
        fila(d, "dia-p1", "cita-c1")->findChild<QToolButton*>(QStringLiteral("cita-cancelar")));
    ASSERT_NE(cancelar, nullptr);
    EXPECT_FALSE(cancelar->isEnabled());
    qobject_cast<QPushButton*>(fila(d, "dia-p1", "libre-09:00"))->click();
    // Gives the event loop time to open a sheet, since looking right after the click would also
    // find nothing if the sheet came a turn later.
    QTest::qWait(50);
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("apuntar")), nullptr)
        << "un día con error no apunta";

    e.server.on("GET", kDia, Respuesta{.body = kUnDia});
    requerido<QPushButton>(d, "dia-reintentar")->click();
    // The retry is asynchronous and redraws the day, so the test polls for both signs together:
    // the error label gone and the card present.
    ASSERT_TRUE(hasta([&] {
        return findByName(d, QStringLiteral("dia-error")) == nullptr &&
               findByName(d, QStringLiteral("dia-p1")) != nullptr;
    }));
    EXPECT_FALSE(agenda.errorDelDia());
}

// Three types with long names: the form keeps inside the sheet's 520 pixels, its chips wrap
// onto more lines, and the sheet is as tall as the form.
TEST_F(AgendaTabTest, TheBookingSheetFitsItsWidthAndWrapsItsChips) {
    // The form is opened directly with hand-made types, so neither the provider nor a server
    // answer takes part in the measurements.
    DuracionDeLaCita duracion;
    duracion.tipos = {
        {.id = QStringLiteral("s1"), .nombre = QStringLiteral("Consulta general"), .duracionMin = 30},
        {.id = QStringLiteral("s2"),
         .nombre = QStringLiteral("Control por videollamada"),
         .duracionMin = 20},
        {.id = QStringLiteral("s3"),
         .nombre = QStringLiteral("Revisión de exámenes"),
         .duracionMin = 15}};
    // The chosen type is an index into `tipos`, and the duration is set to agree with it: type 0
    // lasts 30 minutes.
    duracion.tipo = 0;
    duracion.duracion = 30;
    DiaDeAgenda dia;
    dia.nombre = QStringLiteral("Dra. Ana Salazar");
    // The pending result is kept so that it can be awaited at the end, after the sheet has been
    // rejected.
    auto abierta = pedirDatosDeLaCita(ventana.get(), ApuntarCita::Servicios{fuente, e.reloj}, dia,
                                      QStringLiteral("09:00"), duracion);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "apuntar");
    ASSERT_NE(hoja, nullptr);
    // Runs the layout events that are still queued; before that the sizes and positions read below
    // may not be the final ones.
    QCoreApplication::processEvents();
    EXPECT_LE(hoja->width(), 520);
    auto* formulario = hoja->findChild<ApuntarCita*>();
    ASSERT_NE(formulario, nullptr);
    auto* desplazable = hoja->findChild<QScrollArea*>();
    ASSERT_NE(desplazable, nullptr);
    const QRect vista = desplazable->viewport()->rect();
    EXPECT_LE(formulario->width(), vista.width());
    // Maps each visible descendant into the viewport's coordinates, since positions relative to
    // different parents cannot be compared. Hidden ones, such as the error labels, are skipped
    // because their geometry says nothing about what is on screen.
    for (const QWidget* w : formulario->findChildren<QWidget*>()) {
        if (w->isVisibleTo(formulario)) {
            const QRect donde(w->mapTo(desplazable->viewport(), QPoint()), w->size());
            EXPECT_LE(donde.right(), vista.right()) << w->objectName().toStdString();
        }
    }
    // Chips are named by the index of their type. The third one lying lower than the first is the
    // proof that they wrapped onto another line.
    auto* chips = requerido<ChoiceChips>(hoja, "apuntar-tipos");
    EXPECT_GT(chips->chip(QStringLiteral("2"))->mapTo(chips, QPoint()).y(),
              chips->chip(QStringLiteral("0"))->mapTo(chips, QPoint()).y());
    // A maximum of zero means that there is nothing to scroll, so the sheet grew to the height of
    // the form.
    EXPECT_EQ(desplazable->verticalScrollBar()->maximum(), 0) << "the window has room for it";
    hoja->reject();
    // A rejected sheet completes its task with an empty result, which is how the caller tells a
    // cancelled form from a filled one.
    EXPECT_FALSE(esperar(std::move(abierta)));
}

TEST_F(AgendaTabTest, TheBookingFormSearchesAndChecksBeforeItCloses) {
    e.server.on("GET", kContactos,
                Respuesta{.body = R"({"data":[{"nombre":"Rosa Vega","contacto":"0991",)"
                                  R"("canal":"facebook","conversacion":"c9","de":"chat"}]})"});
    e.server.on("POST", kCitas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
    DiaAbierto* d = dia();
    AppSheet* hoja = abrirApuntar(d);
    ASSERT_NE(hoja, nullptr);
    auto* formulario = hoja->findChild<ApuntarCita*>();
    auto* nombre = requerido<QLineEdit>(hoja, "apuntar-nombre");
    // The focus arrives after the sheet is shown, so it is polled and not read once.
    EXPECT_TRUE(hasta([&] { return nombre->hasFocus(); }));
    EXPECT_NE(requerido(hoja, "apuntar-tipos"), nullptr) << "dos tipos: se elige el tipo";
    EXPECT_EQ(findByName(hoja, QStringLiteral("apuntar-duraciones")), nullptr);

    // Clears the log so that the counts below start from zero and no longer include the login and
    // the loading of the day.
    e.server.limpiar();
    // The search needs three letters and a pause. Two letters and 400 ms send nothing. The third
    // letter starts the wait: at 300 ms there is still no request, and at 360 ms there is exactly
    // one. The clock is moved by hand, while the short real waits let the event loop deliver what
    // the clock released.
    QTest::keyClicks(nombre, QStringLiteral("Ro"));
    e.reloj.advance(400ms);
    QTest::qWait(50);
    EXPECT_EQ(pedidas("GET", kContactos), 0u) << "con dos letras no se busca";
    QTest::keyClicks(nombre, QStringLiteral("s"));
    e.reloj.advance(300ms);
    QTest::qWait(30);
    EXPECT_EQ(pedidas("GET", kContactos), 0u);
    e.reloj.advance(60ms);
    ASSERT_TRUE(hasta([&] { return !formulario->sugerencias().empty(); }));
    EXPECT_EQ(pedidas("GET", kContactos), 1u);

    // Choosing a suggestion fills the name and the phone and explains in a line how the reminder
    // will reach the patient.
    requerido<QPushButton>(hoja, "sugerencia-0")->click();
    EXPECT_EQ(nombre->text(), QStringLiteral("Rosa Vega"));
    EXPECT_EQ(requerido<QLineEdit>(hoja, "apuntar-telefono")->text(), QStringLiteral("0991"));
    EXPECT_EQ(requerido<QLabel>(hoja, "apuntar-elegido")->text(),
              QStringLiteral("Con su teléfono y su chat de Messenger: el recordatorio le llega por "
                             "ahí."));
    // The typed letter lands at the end and makes the name `Rosa Vegas`, which is no longer the
    // chosen contact, so the link to it is dropped.
    QTest::keyClicks(nombre, QStringLiteral("s"));
    EXPECT_FALSE(formulario->elegido()) << "editar el nombre suelta el contacto";

    // One attempt to confirm with bad data. A null error means that the label of that field has to
    // be hidden, not merely blank.
    struct Paso {
        const char* nombre;
        const char* cedula;
        const char* errorDelNombre;
        const char* errorDeCedula;
    };
    // A one-letter name counts as no name. An empty identity number is accepted, as the first case
    // expects no error there, but one that is begun needs its ten digits: `171003406` has nine.
    const Paso pasos[] = {
        {"R", "", "Falta el nombre del paciente.", nullptr},
        {"Rosa Vega", "171003406", nullptr, "Son 10 dígitos (van 9)."},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.nombre);
        // Both fields are set again in each round, so the error of one case cannot come from what
        // the case before it left behind.
        nombre->setText(QString::fromLatin1(p.nombre));
        requerido<QLineEdit>(hoja, "apuntar-cedula")->setText(QString::fromLatin1(p.cedula));
        requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
        QTest::qWait(20);
        EXPECT_TRUE(hoja->isVisible()) << "el formulario sigue abierto";
        auto* errorNombre = requerido<QLabel>(hoja, "apuntar-nombre-error");
        EXPECT_EQ(errorNombre->isVisible(), p.errorDelNombre != nullptr);
        if (p.errorDelNombre) {
            EXPECT_EQ(errorNombre->text(), QString::fromUtf8(p.errorDelNombre));
        }
        auto* errorCedula = requerido<QLabel>(hoja, "apuntar-cedula-error");
        EXPECT_EQ(errorCedula->isVisible(), p.errorDeCedula != nullptr);
        if (p.errorDeCedula) {
            EXPECT_EQ(errorCedula->text(), QString::fromUtf8(p.errorDeCedula));
        }
    }
    // Neither attempt reached the server: the form checks its fields before it closes, and the
    // request is sent after that.
    EXPECT_EQ(pedidas("POST", kCitas), 0u);
    requerido<QLineEdit>(hoja, "apuntar-cedula")->setText(QStringLiteral("1710034065"));
    // Changes the type away from the preselected first one, so the type and the length in the body
    // must come from this choice.
    requerido<QPushButton>(hoja, "tipo-s2")->click();
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Cita apuntada a las 09:00."); }));
    const std::optional<Peticion> enviada =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; });
    ASSERT_TRUE(enviada);
    const Json cuerpo = Json::parse(enviada->body);
    EXPECT_EQ(cuerpo.value("cedula", ""), "1710034065");
    EXPECT_EQ(cuerpo.value("servicioId", ""), "s2");
    // 45 is the length of the chosen type s2, neither the 20 of s1 nor the professional's default
    // of 40.
    EXPECT_EQ(cuerpo.value("duracionMin", 0), 45);
    EXPECT_EQ(cuerpo.value("profesionalId", ""), "p1");
    // The loop above wrote `Rosa Vega` into the field again, the very name of the contact.
    // Matching text does not bring the link back; that takes another press on a suggestion.
    EXPECT_FALSE(cuerpo.contains("conversationId")) << "el contacto se soltó al editar";
}

TEST_F(AgendaTabTest, AChosenSuggestionGoesWithItsConversation) {
    // This contact has a conversation but no phone, the reverse of what a walk-in patient gives,
    // so the body has to carry the one and leave the other key out altogether.
    e.server.on("GET", kContactos,
                Respuesta{.body = R"({"data":[{"nombre":"Rosa Vega","conversacion":"c9",)"
                                  R"("canal":"whatsapp","de":"chat"}]})"});
    e.server.on("POST", kCitas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
    DiaAbierto* d = dia();
    AppSheet* hoja = abrirApuntar(d, "libre-09:30");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Rosa"));
    // Moves the clock past the pause that the search waits for after the last key, without waiting
    // in real time.
    e.reloj.advance(400ms);
    auto* sugerencia = esperarVisible<QPushButton>(hoja, "sugerencia-0");
    ASSERT_NE(sugerencia, nullptr);
    sugerencia->click();
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Cita apuntada a las 09:30."); }));
    const Json cuerpo = Json::parse(
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "POST"; })->body);
    EXPECT_EQ(cuerpo.value("conversationId", ""), "c9");
    EXPECT_FALSE(cuerpo.contains("contacto")) << "sin teléfono no se manda";
}

TEST_F(AgendaTabTest, OfflineBookingAndCancellingAreKeptOnTheDevice) {
    // The day is loaded while the server is up; the cards that remain once it goes down come from
    // that load.
    DiaAbierto* d = dia();
    e.server.bajar();
    AppSheet* hoja = abrirApuntar(d);
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Marta Leon"));
    requerido<QPushButton>(hoja, "apuntar-confirmar")->click();
    ASSERT_TRUE(hasta([&] {
        return snack() ==
               QStringLiteral(
                   "Cita apuntada en este aparato. Se subirá sola cuando vuelva la conexión.");
    }));
    // Booking triggers a reload that replaces the rows. Looking for the new one before both flags
    // are down could return a widget about to be deleted.
    ASSERT_TRUE(hasta([&] { return !agenda.cargandoDia() && !agenda.guardando(); }));
    QWidget* nueva = nullptr;
    // The row's id is made on the device and the test cannot know it, so the row is recognised by
    // its name prefix together with the patient's name at the start of its text.
    ASSERT_TRUE(hasta([&] {
        for (QWidget* w : d->findChildren<QWidget*>()) {
            auto* texto = w->findChild<TextoEnPartes*>();
            if (w->objectName().startsWith(u"cita-") && texto && w->isVisible() &&
                texto->texto().startsWith(u"Marta Leon")) {
                nueva = w;
                return true;
            }
        }
        return false;
    }));
    // `mid(5)` strips the five characters of `cita-` to get the id: a row named `cita-x7` has its
    // text under `cita-pendiente-x7`.
    auto* texto = findByName<TextoEnPartes>(
        nueva, QStringLiteral("cita-pendiente-") + nueva->objectName().mid(5));
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->texto(), QStringLiteral("Marta Leon · pendiente de subir"));
    EXPECT_EQ(findByName(nueva, QStringLiteral("cita-atender")), nullptr);

    // c2 came from the server before it went down, so this covers cancelling an uploaded
    // appointment offline, not the one just booked on the device.
    requerido<QToolButton>(requerido(d, "cita-c2"), "cita-cancelar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cancelar-cita");
    ASSERT_NE(pregunta, nullptr);
    // Compares the first line of the question alone, the one that says who and when.
    EXPECT_EQ(requerido<QLabel>(pregunta, "cancelar-cita-texto")->text().section('\n', 0, 0),
              QStringLiteral("Ana, a las 10:00."));
    requerido<QPushButton>(pregunta, "cancelar-cita-si")->click();
    ASSERT_TRUE(hasta([&] {
        return snack() ==
               QStringLiteral(
                   "Cancelada en este aparato. Se subirá sola cuando vuelva la conexión.");
    }));
    // The row has to disappear although no server confirmed anything: the day is redrawn from what
    // is kept on the device.
    EXPECT_TRUE(hasta([&] {
        return !agenda.cargandoDia() && findByName(d, QStringLiteral("cita-c2")) == nullptr;
    }));
}

TEST_F(AgendaTabTest, CancellingOnlineFreesTheHour) {
    // The day's answer is left unchanged and still lists c2 after the reload, so this test checks
    // the message and not the rows.
    e.server.on("DELETE", "/api/admin/agenda/citas/c2", Respuesta{.body = R"({"data":{}})"});
    DiaAbierto* d = dia();
    requerido<QToolButton>(requerido(d, "cita-c2"), "cita-cancelar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cancelar-cita");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "cancelar-cita-si")->click();
    EXPECT_TRUE(hasta([&] {
        return snack() == QStringLiteral("Cita cancelada. Esa hora vuelve a estar libre.");
    }));
}

// The open day sits at the foot of the agenda: booking there leaves the agenda where it was,
// on the same day, with the keyboard still in it, while every piece above is drawn again.
TEST_F(AgendaTabTest, BookingKeepsTheAgendaWhereItWas) {
    // The answer is held for 100 ms, so the form has closed and the agenda is in its saving state
    // for a while before the result arrives; the position and the focus have to survive that stage
    // too.
    e.server.on("POST", kCitas, Respuesta{.body = R"({"data":{"id":"c9"}})", .delay = 100ms});
    e.server.on("GET", "/api/admin/agenda/sin-avisar",
                Respuesta{.body = R"({"data":[{"id":"c1","paciente":"Ana","contacto":"0991"}]})"});
    e.server.on("GET", "/api/admin/agenda/bloqueos",
                Respuesta{.body = R"({"data":[{"id":"b1","desde":"2025-03-03",)"
                                  R"("hasta":"2025-03-05","profesionalId":null}]})"});
    e.server.on("GET", "/api/admin/sedes",
                Respuesta{.body = R"({"data":[{"id":"s1","nombre":"Norte","principal":true}]})"});
    e.server.on("GET", "/api/admin/agenda/zonas",
                Respuesta{.body = R"({"data":["America/Guayaquil"]})"});
    // A low window makes the column overflow. Without something to scroll, keeping the position
    // would hold trivially, which is why the range is required to exceed 200 pixels further down.
    ventana->resize(1280, 600);
    ventana->activateWindow();
    // Qt gives no focus widget to an application without an active window, so the focus check at
    // the end needs this window to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    auto* tab = new AgendaTab(servicios(), [] {});
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_NE(esperarVisible<QPushButton>(tab, "libre-09:00"), nullptr);
    ASSERT_TRUE(
        hasta([&] { return agenda.estado() == LoadState::ready && !agenda.cargandoDia(); }));
    // These pieces sit above the open day and are filled by the extra answers. If one were absent,
    // the test would pass without exercising the redraw that could push the day down.
    for (const char* pieza : {"agenda-lo-que-falta", "por-llamar", "dias-no-laborables-tarjeta"}) {
        EXPECT_NE(esperarVisible(tab, pieza), nullptr) << pieza;
    }
    QScrollBar* barra = requerido<QScrollArea>(tab, "agenda-lista")->verticalScrollBar();
    ASSERT_TRUE(hasta([&] { return barra->maximum() > 200; }));
    // Lets the late layout passes finish, so that the maximum read next is the final one and the
    // stored position stays comparable.
    QTest::qWait(50);
    barra->setValue(barra->maximum());
    const int desplazado = barra->value();
    const QDate abierto = agenda.diaElegido().date();

    // Uses real mouse events and not `click()`, because a programmatic click does not move the
    // keyboard focus the way a user's press does.
    QTest::mouseClick(requerido<QPushButton>(tab, "libre-09:00"), Qt::LeftButton);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "apuntar");
    ASSERT_NE(hoja, nullptr);
    // Answered before the form's first turn: its field must not take the focus once it closed.
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Marta Leon"));
    QTest::mouseClick(requerido<QPushButton>(hoja, "apuntar-confirmar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Cita apuntada a las 09:00."); }));
    ASSERT_TRUE(hasta([&] { return !agenda.cargandoDia() && !agenda.guardando(); }));
    QTest::qWait(50);
    // Exact equality is meant: a jump to the top and back, or a shift by the height of one redrawn
    // piece, would show here.
    EXPECT_EQ(barra->value(), desplazado);
    EXPECT_EQ(agenda.diaElegido().date(), abierto);
    EXPECT_NE(visibleEn(tab, "dia-p1"), nullptr);
    // The button that had the focus may have been replaced by the redraw, so any widget within the
    // tab is accepted; what must not happen is the focus being lost or left outside.
    QWidget* foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr);
    EXPECT_TRUE(tab->isAncestorOf(foco)) << qPrintable(foco->objectName());
    en_pantalla::capturar(ventana.get(), "agenda-tras-apuntar.png");
}

TEST_F(AgendaTabTest, WithoutHoursTheTabOffersToSetThemInTheConfiguration) {
    // The professional comes without hours, while the location does have an address. So the notice
    // is about the hours, and the button to add an address has to be absent.
    e.server.on(
        "GET", "/api/admin/agenda",
        Respuesta{.body = R"({"data":{"profesionales":[{"id":"p1","nombre":"Vera"}],)"
                          R"("sedes":[{"id":"s1","nombre":"Norte","direccion":"Av. 10"}]}})"});
    // Captured by reference and counted, which shows both that the button calls the tab's
    // configuration callback and that it does so once.
    int configuracion = 0;
    auto* tab = new AgendaTab(servicios(), [&configuracion] { ++configuracion; });
    ventana->layout()->addWidget(tab);
    tab->show();
    auto* poner = esperarVisible<QPushButton>(tab, "agenda-poner-horario");
    ASSERT_NE(poner, nullptr);
    EXPECT_EQ(requerido<QLabel>(tab, "lo-que-falta-titulo")->text(),
              QStringLiteral("Aún no tienes horario de atención"));
    EXPECT_EQ(findByName(tab, QStringLiteral("agenda-agregar-direccion")), nullptr);
    poner->click();
    EXPECT_EQ(configuracion, 1);
}

TEST_F(AgendaTabTest, TheViewsStartOnTheCalendarAndBuildTheChosenOne) {
    auto* vistas = new AgendaConVistas(servicios(), [] {});
    ventana->layout()->addWidget(vistas);
    vistas->show();
    // The upcoming view is the default and its content is the calendar tab itself. The cast tells
    // which kind of widget was built: non-null here, null once the past view has replaced it.
    EXPECT_EQ(vistas->vista(), VistaDeLaAgenda::proximas);
    EXPECT_NE(qobject_cast<AgendaTab*>(vistas->contenido()), nullptr);
    auto* pasadas = requerido<QPushButton>(vistas, "vista-pasadas");
    ASSERT_NE(pasadas, nullptr);
    pasadas->click();
    EXPECT_EQ(vistas->vista(), VistaDeLaAgenda::pasadas);
    EXPECT_EQ(qobject_cast<AgendaTab*>(vistas->contenido()), nullptr);
    EXPECT_EQ(requerido<QPushButton>(vistas, "vista-avisar")->text(),
              QStringLiteral("Avisar mañana"));
}

// A doctor who keeps clinical records.
class AtenderTest : public AgendaTabTest {
protected:
    // Set in the constructor and not in SetUp, because the inherited SetUp signs in with these
    // values.
    AtenderTest() {
        rol_ = "medico";
        historias_ = true;
    }
};

TEST_F(AtenderTest, AttendingOpensTheConsultationAndGoesToThePatientsFile) {
    // The ids hold a space and a slash on purpose, to show that they are escaped when they become
    // part of the route.
    e.server.on("POST", "/api/admin/historia/citas/c1/atender",
                Respuesta{.body = R"({"data":{"consultaId":"k 1","pacienteId":"pac/1"}})"});
    e.server.on("POST", "/api/admin/historia/citas/c2/atender",
                Respuesta{.status = 409, .body = R"({"message":"Esa cita ya se atendió."})"});
    DiaAbierto* d = dia();
    // c2 has no patient id, so its request goes with an empty body. The 409 message of the server
    // is shown as it came, in the error style, and the failure does not stop the other row from
    // being attended afterwards.
    requerido<QAbstractButton>(requerido(d, "cita-c2"), "cita-atender")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Esa cita ya se atendió."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get())) << "un fallo, no un acierto";
    EXPECT_EQ(ultimaPeticion(e.server,
                             [](const Peticion& p) {
                                 return p.path == "/api/admin/historia/citas/c2/atender";
                             })
                  ->body,
              "")
        << "sin paciente no lleva cuerpo";

    // Success moves the router to the patient's file with both ids in the query: `pac/1` becomes
    // `pac%2F1` and the space of `k 1` becomes a plus sign.
    requerido<QAbstractButton>(requerido(d, "cita-c1"), "cita-atender")->click();
    EXPECT_TRUE(hasta([&] {
        return router->actual().ubicacion ==
               QStringLiteral("/historia?paciente=pac%2F1&consulta=k+1");
    })) << router->actual().ubicacion.toStdString();
}

TEST_F(AtenderTest, ARowWaitingForUploadOffersNoAttending) {
    e.server.on(
        "GET", kDia,
        Respuesta{.body = R"({"data":{"agenda":[{"profesional":{"id":"p1",)"
                          R"("nombre":"Dra. Vera"},"tramos":[{"desde":"08:00","hasta":"12:00"}],)"
                          R"("citas":[{"id":"c1","desde":"08:30",)"
                          R"("hasta":"09:00","paciente":"Luis"},{"id":"c3","desde":)"
                          R"("09:00","hasta":"09:30","paciente":"Eva","pendiente":true}]}]}})"});
    // c1 is the control: it does offer attending, so the absence on c3 is due to its pending mark
    // and not to the role or the session.
    DiaAbierto* d = dia();
    EXPECT_NE(findByName(requerido(d, "cita-c1"), QStringLiteral("cita-atender")), nullptr);
    EXPECT_EQ(findByName(requerido(d, "cita-c3"), QStringLiteral("cita-atender")), nullptr);
}

// A day card built on its own, with every action counted.
struct AccionesContadas {
    // Each list collects the argument of one action, so a check sees both how many times it fired
    // and for which hour, appointment or link.
    QStringList apuntadas;
    QStringList canceladas;
    QStringList atendidas;
    QStringList avisadas;
    QStringList videos;

    // The lambdas capture `this`, so the object has to outlive the cards built with them. With
    // `conAtender` false the attend action stays empty, and the card then draws no attend button.
    AccionesDelDia acciones(bool conAtender = true) {
        AccionesDelDia a{.apuntar = [this](const QString& hora) { apuntadas << hora; },
                         .cancelar = [this](const CitaDelDia& c) { canceladas << c.id; },
                         .atender = {},
                         .videollamada = [this](const QString& enlace) { videos << enlace; },
                         .avisar =
                             [this](const CitaDelDia& c) {
                                 avisadas << c.id;
                             }};
        if (conAtender) {
            a.atender = [this](const CitaDelDia& c) {
                atendidas << c.id;
            };
        }
        return a;
    }
};

TEST_F(AgendaTabTest, ADayCardShowsItsRangesRowsAndMarksAsTheDayHasThem) {
    // The JSON of a case leaves out the professional, which the loop adds. `sinHuecos` says
    // whether the line about having no free hours is expected.
    struct Caso {
        const char* nombre;
        const char* dia;
        const char* horario;
        // None: no chip.
        const char* cuenta;
        QStringList filas;
        bool sinHuecos;
    };
    // Without a range the count pill still says one appointment, but neither rows nor the line
    // about free hours appear. With ranges and no entries that line shows up. In the last case the
    // free hours arrive as 08:15 and 07:45 and come out sorted around the appointments: 07:45, c1
    // at 08:00, 08:15, c2 at 08:30.
    const Caso casos[] = {
        {"no range: no rows, even with appointments",
         R"({"citas":[{"id":"c1","desde":"08:00","hasta":"08:30","paciente":"Ana"}],)"
         R"("libres":["09:00"]})",
         "No atiende este día",
         "1 cita",
         {},
         false},
        {"two ranges without entries",
         R"({"tramos":[{"desde":"09:00","hasta":"13:00"},{"desde":"15:00","hasta":"19:00"}]})",
         "09:00–13:00  ·  15:00–19:00",
         nullptr,
         {},
         true},
        {"an appointment at 08:00 before a free 08:15",
         R"({"tramos":[{"desde":"07:30","hasta":"09:00"}],"libres":["08:15","07:45"],)"
         R"("citas":[{"id":"c1","desde":"08:00","hasta":"08:15","paciente":"Ana"},)"
         R"({"id":"c2","desde":"08:30","hasta":"09:00","paciente":"Luis"}]})",
         "07:30–09:00",
         "2 citas",
         {"libre-07:45", "cita-c1", "libre-08:15", "cita-c2"},
         false},
    };
    AccionesContadas contadas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Json dia = Json::parse(c.dia);
        dia["profesional"] = {{"id", "p1"}, {"nombre", "Dra. Vera"}};
        // The second argument locks the card; it is false here and true in the test of the locked
        // card.
        AppCard* tarjeta =
            fichaDelDia(DiaDeAgenda::fromJson(dia), false, contadas.acciones(), ventana.get());
        EXPECT_EQ(requerido<QLabel>(tarjeta, "dia-horario")->text(), QString::fromUtf8(c.horario));
        auto* cuenta = findByName<PildoraTenida>(tarjeta, QStringLiteral("dia-cuenta"));
        // `fromUtf8` of a null pointer gives an empty string, so a case without a pill compares
        // equal to the empty text used when none is found.
        EXPECT_EQ(cuenta ? cuenta->etiqueta() : QString(), QString::fromUtf8(c.cuenta));
        EXPECT_EQ(filasDe(tarjeta), c.filas);
        auto* lleno = findByName<QLabel>(tarjeta, QStringLiteral("dia-sin-huecos"));
        EXPECT_EQ(lleno != nullptr, c.sinHuecos);
        if (lleno) {
            EXPECT_EQ(lleno->text(),
                      QStringLiteral("Sin huecos libres: el día está completo o ya pasó."));
        }
        // The card is a child of the window, so it would pile up there until TearDown if each
        // round did not delete its own.
        delete tarjeta;
    }

    // One day with the special marks side by side: a block with a reason and one without, an
    // appointment waiting for upload, one from the web page with a number and a location, and one
    // from the page without a number.
    const DiaDeAgenda marcas = DiaDeAgenda::fromJson(Json::parse(
        R"({"profesional":{"id":"p1","nombre":"Dra. Vera"},"tramos":[{"desde":"08:00",)"
        R"("hasta":"12:00"}],"bloqueos":[{"desde":"11:00","hasta":"12:00","motivo":"Junta"},)"
        R"({"desde":"08:00","hasta":"08:30"}],"citas":[)"
        R"({"id":"c3","desde":"09:00","hasta":"09:30","paciente":"Eva","pendiente":true},)"
        R"({"id":"c4","desde":"09:30","hasta":"10:00","paciente":"Ana","sede":"Norte",)"
        R"("pagina":{"numero":12}},)"
        R"({"id":"c5","desde":"10:00","hasta":"10:30","paciente":"Rosa","pagina":{}}]})"));
    AppCard* tarjeta = fichaDelDia(marcas, false, contadas.acciones(), ventana.get());
    QStringList bloqueos;
    for (const QLabel* l : tarjeta->findChildren<QLabel*>(QStringLiteral("dia-bloqueo"))) {
        bloqueos << l->text();
    }
    // Blocks are listed in the order of the answer, not by time, and one without a reason ends
    // after the word with no trailing separator.
    EXPECT_EQ(bloqueos, (QStringList{QStringLiteral("11:00–12:00 bloqueado · Junta"),
                                     QStringLiteral("08:00–08:30 bloqueado")}));
    // An appointment that is waiting for upload can be cancelled but neither attended nor
    // notified, and its text ends in a part painted with the theme's waiting colour.
    QWidget* pendiente = requerido(tarjeta, "cita-c3");
    ASSERT_NE(pendiente, nullptr);
    auto* enEspera = requerido<TextoEnPartes>(pendiente, "cita-pendiente-c3");
    ASSERT_NE(enEspera, nullptr);
    EXPECT_EQ(enEspera->texto(), QStringLiteral("Eva · pendiente de subir"));
    EXPECT_EQ(enEspera->partes().back().color, AppTheme::of(tarjeta).espera);
    EXPECT_EQ(findByName(pendiente, QStringLiteral("cita-atender")), nullptr);
    EXPECT_EQ(findByName(pendiente, QStringLiteral("cita-avisar")), nullptr);
    requerido<QAbstractButton>(pendiente, "cita-cancelar")->click();
    EXPECT_EQ(contadas.canceladas, QStringList{QStringLiteral("c3")});
    EXPECT_EQ(requerido<TextoEnPartes>(requerido(tarjeta, "cita-c4"), "cita-texto")->texto(),
              QStringLiteral("Ana · Norte · Página web N.º 12"));
    // An empty `pagina` object still marks the appointment as coming from the web page; just the
    // number is left out of the text.
    EXPECT_EQ(requerido<TextoEnPartes>(requerido(tarjeta, "cita-c5"), "cita-texto")->texto(),
              QStringLiteral("Rosa · Página web"));
    requerido<QAbstractButton>(requerido(tarjeta, "cita-c4"), "cita-atender")->click();
    EXPECT_EQ(contadas.atendidas, QStringList{QStringLiteral("c4")});
    delete tarjeta;

    // The same day built without the attend action: that button disappears from the whole card,
    // while notifying the patient remains on offer.
    AppCard* sinAtender = fichaDelDia(marcas, false, contadas.acciones(false), ventana.get());
    EXPECT_EQ(findByName(sinAtender, QStringLiteral("cita-atender")), nullptr)
        << "atender solo con la acción";
    EXPECT_NE(findByName(requerido(sinAtender, "cita-c4"), QStringLiteral("cita-avisar")), nullptr);
    delete sinAtender;
}

TEST_F(AgendaTabTest, ALockedCardStillOpensThePageDetailsAndTheVideoCall) {
    const DiaDeAgenda dia = DiaDeAgenda::fromJson(Json::parse(
        R"({"profesional":{"id":"p1","nombre":"Dra. Vera"},"tramos":[{"desde":"08:00",)"
        R"("hasta":"12:00"}],"libres":["08:00"],"citas":[{"id":"c4","desde":"09:30",)"
        R"("hasta":"10:00","paciente":"Ana","videollamada":"https://meet.example.com/a",)"
        R"("pagina":{"numero":12}}]})"));
    AccionesContadas contadas;
    // A locked card blocks what writes, that is booking, attending, notifying and cancelling, and
    // leaves what just reads or opens something: the video call and the details from the page.
    AppCard* tarjeta = fichaDelDia(dia, true, contadas.acciones(), ventana.get());
    ventana->layout()->addWidget(tarjeta);
    tarjeta->show();
    QWidget* cita = requerido(tarjeta, "cita-c4");
    for (const char* boton : {"cita-atender", "cita-avisar", "cita-cancelar"}) {
        auto* b = requerido<QAbstractButton>(cita, boton);
        EXPECT_FALSE(b->isEnabled()) << boton;
        // Sends real mouse events to the disabled button; the counters checked below prove that
        // none of them got through.
        QTest::mouseClick(b, Qt::LeftButton);
    }
    qobject_cast<QAbstractButton*>(requerido(tarjeta, "libre-08:00"))->click();
    requerido<QAbstractButton>(cita, "cita-videollamada")->click();
    EXPECT_TRUE(contadas.apuntadas.isEmpty());
    EXPECT_TRUE(contadas.atendidas.isEmpty());
    EXPECT_TRUE(contadas.avisadas.isEmpty());
    EXPECT_TRUE(contadas.canceladas.isEmpty());
    EXPECT_EQ(contadas.videos, QStringList{QStringLiteral("https://meet.example.com/a")});

    // The row is itself a button because the appointment carries page data; pressing it opens the
    // details even with the card locked.
    qobject_cast<QAbstractButton*>(cita)->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "de-la-pagina");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "de-la-pagina-titulo")->text(),
              QStringLiteral("Ana · N.º 12"));
    requerido<QPushButton>(hoja, "de-la-pagina-cerrar")->click();
    EXPECT_TRUE(hasta([&] { return !hoja->isVisible(); }));
}

TEST_F(AgendaTabTest, WhileTheHolderWritesTheOpenDayIsLocked) {
    // The held answer keeps the provider writing for about 400 ms. The checks and the 30 ms wait
    // below fit within that time, so they see the day while it is locked.
    e.server.on("DELETE", "/api/admin/agenda/citas/c2",
                Respuesta{.body = R"({"data":{}})", .delay = 400ms});
    DiaAbierto* d = dia();
    requerido<QToolButton>(requerido(d, "cita-c2"), "cita-cancelar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "cancelar-cita");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "cancelar-cita-si")->click();
    ASSERT_TRUE(hasta([&] { return agenda.guardando(); }));
    // The card is looked up again after the write began, so the check is made on the widgets that
    // are on screen now.
    QWidget* vera = requerido(d, "dia-p1");
    EXPECT_FALSE(
        requerido<QAbstractButton>(requerido(vera, "cita-c1"), "cita-cancelar")->isEnabled());
    qobject_cast<QAbstractButton*>(requerido(vera, "libre-09:00"))->click();
    QTest::qWait(30);
    EXPECT_EQ(ventana->findChild<AppSheet*>(QStringLiteral("apuntar")), nullptr);
    // Waits for the write to end, so that no request is still on its way when the fixture is torn
    // down.
    EXPECT_TRUE(hasta([&] { return !agenda.guardando(); }));
}

TEST_F(AgendaTabTest, AVideoLinkTheDesktopDoesNotOpenEndsOnTheClipboard) {
    e.server.on(
        "GET", kDia,
        Respuesta{.body =
                      R"({"data":{"agenda":[{"profesional":{"id":"p1","nombre":"V"},)"
                      R"("tramos":[{"desde":"08:00","hasta":"12:00"}],"citas":[)"
                      R"({"id":"c1","desde":"08:00","videollamada":"https://meet.example.com/a"},)"
                      R"({"id":"c2","desde":"09:00","videollamada":"file:///etc/passwd"},)"
                      R"({"id":"c3","desde":"10:00","videollamada":"javascript:x"}]}]}})"});
    LanzadorDePrueba lanzador;
    // The launcher claims a program for the three schemes, so if `file` and `javascript` links are
    // not opened it is because the screen turned them down. Opening `https` is made to fail, which
    // takes the third link down the same clipboard path.
    lanzador.conPrograma =
        QStringList{QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("javascript")};
    lanzador.fallan = QStringList{QStringLiteral("https")};
    // Has to be set before `dia()`, which copies the pointer into the services of the widget.
    lanzador_ = &lanzador;
    DiaAbierto* d = dia();
    struct Caso {
        const char* cita;
        const char* enlace;
    };
    for (const Caso& c : {Caso{"cita-c2", "file:///etc/passwd"}, Caso{"cita-c3", "javascript:x"},
                          Caso{"cita-c1", "https://meet.example.com/a"}}) {
        SCOPED_TRACE(c.cita);
        // Emptied in each round, so that a link left by the previous case cannot satisfy the
        // check.
        QGuiApplication::clipboard()->clear();
        requerido<QAbstractButton>(requerido(d, c.cita), "cita-videollamada")->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.enlace));
        EXPECT_EQ(snack(),
                  QStringLiteral("No se pudo abrir la videollamada. Te copié el enlace: ") +
                      QString::fromLatin1(c.enlace));
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get())) << "un fallo, no un acierto";
    }
    // The launcher was asked about the `https` link alone. The other two were turned down before
    // reaching it, and yet the user gets the same message and the copied text.
    EXPECT_EQ(lanzador.preguntados,
              std::vector<QString>{QStringLiteral("https://meet.example.com/a")})
        << "ni file ni javascript llegan al escritorio";
    // The list records the attempt too: the `https` link is in it although opening it failed.
    EXPECT_EQ(lanzador.abiertos,
              std::vector<QString>{QStringLiteral("https://meet.example.com/a")});

    lanzador.fallan.clear();
    QGuiApplication::clipboard()->clear();
    // Silence is hard to observe directly, so a known message is put on the bar first; if it is
    // still there after the click, nothing was announced.
    showAppSnack(ventana.get(), QStringLiteral("antes"));
    requerido<QAbstractButton>(requerido(d, "cita-c1"), "cita-videollamada")->click();
    EXPECT_EQ(snack(), QStringLiteral("antes")) << "abierto, no se dice nada";
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(DeLaPaginaEnTexto, TheDetailsLeaveOutWhatIsBlank) {
    // Fixes the zone at five hours behind UTC, so the page's 14:05Z of 5 February reads as 09:05
    // on any machine.
    const ZonaDelEquipo zona("America/Guayaquil");
    const CitaDelDia completa = CitaDelDia::fromJson(Json::parse(
        R"({"id":"c1","desde":"08:00","hasta":"08:30","paciente":"Ana","pacienteId":"pac1",)"
        R"("pagina":{"numero":12,"contacto":"593991234567","correo":"ana@correo.ec",)"
        R"("documento":"1712345678","sacadaPor":"María","parentesco":"padre",)"
        R"("motivo":"Control","sacadaEl":"2025-02-05T14:05:00Z"}})"));
    const DeLaPaginaEnTexto texto = DeLaPaginaEnTexto::de(completa);
    EXPECT_EQ(texto.titulo, QStringLiteral("Ana · N.º 12"));
    EXPECT_EQ(texto.frase, QStringLiteral("La sacó en la página de citas el 5/2 a las 09:05 y la "
                                          "confirmó escribiendo por WhatsApp."));
    using Lineas = std::vector<std::pair<QString, QString>>;
    // The phone loses its 593 country prefix and gets the local zero: `593991234567` is shown as
    // `0991234567`. The relation `padre` is put in words that cover both parents.
    EXPECT_EQ(texto.lineas, (Lineas{{"Hora", "08:00 a 08:30"},
                                    {"Documento", "1712345678"},
                                    {"La sacó", "María (su mamá o papá)"},
                                    {"WhatsApp comprobado", "0991234567"},
                                    {"Correo", "ana@correo.ec"},
                                    {"Motivo", "Control"}}));
    // The appointment has a patient id, so the notice that a file is still to be created stays
    // empty.
    EXPECT_TRUE(texto.sinFicha.isEmpty());

    struct Caso {
        const char* parentesco;
        const char* lee;
    };
    // Known relations have their own words; `otro` and one that is not known, such as `tía`, read
    // the same.
    for (const Caso& c :
         {Caso{"hijo", "María (su hijo o hija)"}, Caso{"pareja", "María (su pareja)"},
          Caso{"otro", "María (otra persona)"}, Caso{"tía", "María (otra persona)"}}) {
        // Leaves out the number, the date, the hours, the email, the reason and the patient id,
        // and sends a document made of spaces. The title and the sentence shorten, the blank
        // document gets no line, but the hour line stays with nothing around its ` a `. Without a
        // patient id the notice about the file appears.
        Json cita = Json::parse(R"({"paciente":"Ana","pagina":{"sacadaPor":"María",)"
                                R"("contacto":"0991234567","documento":"  "}})");
        cita["pagina"]["parentesco"] = c.parentesco;
        const DeLaPaginaEnTexto sinFicha = DeLaPaginaEnTexto::de(CitaDelDia::fromJson(cita));
        SCOPED_TRACE(c.parentesco);
        EXPECT_EQ(sinFicha.titulo, QStringLiteral("Ana"));
        EXPECT_EQ(sinFicha.frase, QStringLiteral("La sacó en la página de citas y la confirmó "
                                                 "escribiendo por WhatsApp."));
        EXPECT_EQ(sinFicha.lineas, (Lineas{{"Hora", " a "},
                                           {"La sacó", QString::fromUtf8(c.lee)},
                                           {"WhatsApp comprobado", "0991234567"}}));
        EXPECT_EQ(sinFicha.sinFicha,
                  QStringLiteral("Todavía no tiene ficha: se crea al atenderla."));
    }
}

TEST(PorLlamarTexto, TheTimeOfTheCancelledAppointment) {
    const ZonaDelEquipo zona("America/Guayaquil");
    // Short day and month names in Spanish, no year, and the hour padded to two digits. The two
    // dates also cover a day with one digit and one with two.
    EXPECT_EQ(PorLlamar::cuando(QDateTime(QDate(2023, 2, 5), QTime(9, 5))),
              QStringLiteral("dom 5 feb, 09:05"));
    EXPECT_EQ(PorLlamar::cuando(QDateTime(QDate(2025, 9, 17), QTime(16, 40))),
              QStringLiteral("mié 17 sep, 16:40"));
}

TEST_F(AgendaTabTest, ThePatientsToCallLeaveOnceCalledAlsoOffline) {
    // The list below gives its time in UTC and the label shows it in local time, so the zone is
    // fixed: 14:05Z reads 09:05.
    const ZonaDelEquipo zona("America/Guayaquil");
    auto* porLlamar = new PorLlamar(agenda);
    ventana->layout()->addWidget(porLlamar);
    // The widget is built alone over the provider and follows its changes; with an empty list it
    // hides itself.
    esperar(agenda.abrirCalendario(true));
    EXPECT_FALSE(porLlamar->isVisible()) << "sin pacientes no hay aviso";

    // The id c1 comes twice and c2 has neither a phone nor a time, which covers the count, the
    // marking of repeated ids and the text shown for an absent phone.
    e.server.on("GET", "/api/admin/agenda/sin-avisar",
                Respuesta{.body = R"({"data":[{"id":"c1","paciente":"Ana","contacto":"0991",)"
                                  R"("inicio":"2023-02-05T14:05:00Z","profesional":"Dra. Vera"},)"
                                  R"({"id":"c2","paciente":"Luis","profesional":"Dr. Paz"},)"
                                  R"({"id":"c1","paciente":"Ana"}]})"});
    esperar(agenda.abrirCalendario(true));
    ASSERT_TRUE(porLlamar->isVisible());
    // The title counts lines and not people: the repeated c1 makes three.
    EXPECT_EQ(requerido<QLabel>(porLlamar, "por-llamar-titulo")->text(),
              QStringLiteral("Hay 3 pacientes a los que llamar"));
    EXPECT_EQ(requerido<QLabel>(porLlamar, "llamada-c1-cuando")->text(),
              QStringLiteral("dom 5 feb, 09:05 · con Dra. Vera"));
    EXPECT_EQ(requerido<QLabel>(porLlamar, "llamada-c1-telefono")->text(), QStringLiteral("0991"));
    EXPECT_EQ(requerido<QLabel>(porLlamar, "llamada-c2-telefono")->text(),
              QStringLiteral("sin teléfono"));

    // A refusal by the server leaves the list as it was, with its message in the error style.
    e.server.on("POST", "/api/admin/agenda/citas/c2/avisado",
                Respuesta{.status = 403, .body = R"({"message":"No puedes marcarla."})"});
    requerido<QPushButton>(porLlamar, "llamada-c2-hecho")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("No puedes marcarla."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(agenda.porLlamar().size(), 3u) << "rechazada, la línea se queda";

    e.server.on("POST", "/api/admin/agenda/citas/c1/avisado", Respuesta{.body = "{}"});
    requerido<QPushButton>(porLlamar, "llamada-c1-hecho")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Hecho: Ana queda avisado"); }));
    // Marking c1 removes both of its lines, so the list goes from three to one, not to two.
    ASSERT_EQ(agenda.porLlamar().size(), 1u);
    EXPECT_EQ(agenda.porLlamar()[0].id, QStringLiteral("c2"));
    // The redraw of the widget comes after the provider's change, so the title is polled; with one
    // patient left it is in the singular.
    EXPECT_TRUE(hasta([&] {
        auto* titulo = findByName<QLabel>(porLlamar, QStringLiteral("por-llamar-titulo"));
        return titulo && titulo->text() == QStringLiteral("Hay 1 paciente al que llamar");
    }));

    e.server.bajar();
    // Looked up again because the rows were rebuilt when c1 left; a button found earlier could be
    // gone.
    QPushButton* luis = esperarVisible<QPushButton>(porLlamar, "llamada-c2-hecho");
    ASSERT_NE(luis, nullptr);
    luis->click();
    // Without a server the outcome looks the same to the user: the line goes away and the message
    // is the normal one. The difference is the queued operation checked below.
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Hecho: Luis queda avisado"); }));
    EXPECT_TRUE(agenda.porLlamar().empty());
    EXPECT_TRUE(hasta([&] { return !porLlamar->isVisible(); }));
    // c9 is not on the list. It is still accepted with no error and queued, and its description
    // then has no patient's name to show.
    EXPECT_EQ(esperar(agenda.marcarAvisado(QStringLiteral("c9"))), std::nullopt);
    const std::vector<OperacionGuardada> enCola = esperar(e.api.colaPropia());
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Marcar que ya se le avisó a Luis"));
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Marcar que ya se le avisó"));
    // The stored copy of the list is corrected as well; otherwise a patient already called would
    // return when the list is read offline.
    const std::optional<Json> guardada =
        esperar(e.api.leerGuardado(QStringLiteral("/api/admin/agenda/sin-avisar")));
    ASSERT_TRUE(guardada);
    for (const Json& p : (*guardada)["data"]) {
        EXPECT_NE(p.value("id", ""), "c2");
    }
}

// Both ends of a run are included, so a lone day gives a run that starts and ends on itself. A gap
// of one day, such as the 6th between the 5th and the 7th, starts another run, and the end of a
// month does not.
TEST(EnTramos, ConsecutiveCalendarDaysMakeOneRun) {
    struct Caso {
        const char* zona;
        QStringList dias;
        std::vector<TramoDeDias> tramos;
    };
    // The daylight-saving cases hold a day that lasts 23 hours, so stepping by 24 hours would
    // split a run that the calendar shows as consecutive.
    const Caso casos[] = {
        {"America/Guayaquil", {}, {}},
        {"America/Guayaquil",
         {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-07"},
         {{"2025-03-03", "2025-03-05"}, {"2025-03-07", "2025-03-07"}}},
        {"America/Guayaquil", {"2025-01-31", "2025-02-01"}, {{"2025-01-31", "2025-02-01"}}},
        {"America/Guayaquil", {"2025-03-09"}, {{"2025-03-09", "2025-03-09"}}},
        // The clocks spring forward on these nights.
        {"Europe/Madrid",
         {"2025-03-29", "2025-03-30", "2025-03-31"},
         {{"2025-03-29", "2025-03-31"}}},
        {"America/Santiago", {"2025-09-06", "2025-09-07"}, {{"2025-09-06", "2025-09-07"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.zona + (" " + c.dias.join(u',')).toStdString());
        // Made inside the loop, so each case runs under its own zone.
        const ZonaDelEquipo zona(c.zona);
        EXPECT_EQ(enTramos(c.dias), c.tramos);
    }
}

TEST(ResumenDeDiasMarcados, CountsInTheSingularAndPlural) {
    struct Caso {
        ResumenDelBloqueo resumen;
        const char* texto;
    };
    // The figures are cancelled, notified and still to call, in that order. The part about calls
    // is left out at zero, while zero notified is still written. With nothing cancelled there is
    // no summary at all, even though the last case has other figures.
    const Caso casos[] = {
        {{2, 0, 2}, "Días marcados · 2 citas canceladas, 0 pacientes avisados · 2 por llamar"},
        {{1, 1, 0}, "Días marcados · 1 cita cancelada, 1 paciente avisado"},
        {{0, 3, 1}, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.resumen.canceladas);
        const std::optional<QString> texto = resumenDeDiasMarcados(c.resumen);
        EXPECT_EQ(texto, c.texto ? std::optional(QString::fromUtf8(c.texto)) : std::nullopt);
    }
}

// Some label of `raiz` reads `texto`.
bool muestra(const QWidget* raiz, const QString& texto) {
    // Searches by the exact text, for labels of a dialog that the tests do not address by name.
    const QList<QLabel*> etiquetas = raiz->findChildren<QLabel*>();
    return std::any_of(etiquetas.begin(), etiquetas.end(),
                       [&](const QLabel* l) { return l->text() == texto; });
}

// The agenda tab with days marked on the month calendar.
class DiasNoLaborablesTest : public AgendaTabTest {
protected:
    static constexpr const char* kBloqueos = "/api/admin/agenda/bloqueos";

    // Loads the provider before building the tab, as `dia()` does, so that marking days acts on a
    // calendar that is already open.
    AgendaTab* tab() {
        esperar(agenda.load(false));
        esperar(agenda.abrirCalendario(true));
        auto* t = new AgendaTab(servicios(), [] {});
        ventana->layout()->addWidget(t);
        t->show();
        return t;
    }

    void marcar(std::initializer_list<const char*> dias) {
        for (const char* d : dias) {
            // This toggles: a day that is already marked would be unmarked, so tests that repeat
            // days clear the marks first.
            agenda.alternarMarca(QString::fromLatin1(d));
        }
    }

    // Presses "No laborable" and answers the dialog for the whole practice with no reason.
    AppSheet* pedirNoLaborable(AgendaTab* t) {
        auto* boton = esperarVisible<QPushButton>(t, "marcados-no-laborable");
        // Recorded without stopping, since the function returns a value; callers assert on the
        // sheet, which is null when the button did not show up.
        EXPECT_NE(boton, nullptr);
        if (!boton) {
            return nullptr;
        }
        boton->click();
        return en_pantalla::hojaEn(ventana.get(), "bloqueo");
    }

    std::vector<Json> enviados() const {
        std::vector<Json> cuerpos;
        // Gives the bodies of the block requests in the order in which they arrived, which is what
        // the checks on the order of the runs compare.
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "POST" && p.path == kBloqueos) {
                cuerpos.push_back(Json::parse(p.body));
            }
        }
        return cuerpos;
    }
};

TEST_F(DiasNoLaborablesTest, MarkedDaysGoAsOneRequestPerRunInDateOrder) {
    e.server.on("POST", kBloqueos, Respuesta{.body = R"({"data":{}})"});
    AgendaTab* t = tab();
    // Marked out of order on purpose. The days sort into 3 to 5 March and 7 March alone, so four
    // days make two blocks, and the dialog says so before anything is sent.
    marcar({"2025-03-07", "2025-03-04", "2025-03-03", "2025-03-05"});
    EXPECT_EQ(requerido<QLabel>(t, "marcados-titulo")->text(), QStringLiteral("4 días marcados"));
    AppSheet* hoja = pedirNoLaborable(t);
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(requerido<QLabel>(hoja, "bloqueo-titulo")->text(), QStringLiteral("Marcar 4 días"));
    EXPECT_EQ(requerido<QLabel>(hoja, "bloqueo-tramos")->text(),
              QStringLiteral("Los días no son seguidos: se guardarán como 2 bloqueos."));
    EXPECT_EQ(requerido<QComboBox>(hoja, "bloqueo-quien")->currentText(),
              QStringLiteral("Todo el consultorio"));
    // A reason made of spaces counts as none: the bodies below have no key for it.
    requerido<QLineEdit>(hoja, "bloqueo-motivo")->setText(QStringLiteral("   "));
    e.server.limpiar();
    requerido<QPushButton>(hoja, "bloqueo-marcar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Días marcados"); }));
    const std::vector<Json> cuerpos = enviados();
    ASSERT_EQ(cuerpos.size(), 2u);
    // Comparing the whole text also shows that no other key is sent. The whole practice travels as
    // a null professional, not as an absent one.
    EXPECT_EQ(cuerpos[0].dump(),
              R"({"profesionalId":null,"desde":"2025-03-03","hasta":"2025-03-05"})");
    EXPECT_EQ(cuerpos[1].dump(),
              R"({"profesionalId":null,"desde":"2025-03-07","hasta":"2025-03-07"})");
    // Once the runs are accepted the marks are gone and their bar is hidden; the test below on
    // refusals checks that the marks stay in that case.
    EXPECT_FALSE(agenda.marcando());
    EXPECT_FALSE(requerido(t, "marcados")->isVisible());
    EXPECT_GE(pedidas("GET", kBloqueos), 2u) << "cada bloque aceptado recarga el calendario";
}

TEST_F(DiasNoLaborablesTest, ARefusalThatCountsAppointmentsIsConfirmedAndSentAgain) {
    // Refuses a block until it comes with `confirmoCitas`, so each run takes two requests: the
    // plain one and the confirmed one.
    e.server.on("POST", kBloqueos, [](const Peticion& p) {
        const Json cuerpo = Json::parse(p.body);
        if (!cuerpo.contains("confirmoCitas")) {
            return Respuesta{.status = 409, .body = R"({"message":"Hay 3 citas en esos días"})"};
        }
        // The second run waits, so the first one's summary stays on the bar a while.
        const bool segundo = cuerpo["desde"] == "2025-03-10";
        return Respuesta{.body = R"({"data":{"canceladas":2,"avisados":0,)"
                                 R"("hayQueLlamar":[{},{}]}})",
                         .delay = segundo ? 600ms : 0ms};
    });
    AgendaTab* t = tab();
    marcar({"2025-03-03", "2025-03-10"});
    AppSheet* hoja = pedirNoLaborable(t);
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "bloqueo-marcar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "bloqueo-citas");
    ASSERT_NE(pregunta, nullptr);
    // The number is taken out of the server's message, `Hay 3 citas en esos días`, and put into
    // the question; the same number is sent back in the confirmation.
    EXPECT_TRUE(muestra(pregunta, QStringLiteral("Hay 3 citas esos días")));
    EXPECT_TRUE(requerido<QLabel>(pregunta, "bloqueo-citas-texto")
                    ->text()
                    .startsWith(QStringLiteral("Se cancelarán y a cada paciente")));
    requerido<QPushButton>(pregunta, "bloqueo-citas-si")->click();
    // Two cancelled, none notified, and two to call because the `hayQueLlamar` array has two
    // elements. This summary belongs to the first run alone.
    ASSERT_TRUE(hasta([&] {
        return snack() ==
               QStringLiteral(
                   "Días marcados · 2 citas canceladas, 0 pacientes avisados · 2 por llamar");
    }));
    // The confirmation of one run does not carry over to the next, so the second run asks again.
    AppSheet* otra = en_pantalla::hojaEn(ventana.get(), "bloqueo-citas");
    ASSERT_NE(otra, nullptr) << "el segundo bloque también tenía citas";
    requerido<QPushButton>(otra, "bloqueo-citas-si")->click();
    // Allows more time than usual, as the second confirmed answer is held for 600 ms. The last
    // message is the plain one, shown when the whole series has ended.
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Días marcados"); }, 5000));
    const std::vector<Json> cuerpos = enviados();
    // Plain and confirmed for 3 March, then plain and confirmed for 10 March.
    ASSERT_EQ(cuerpos.size(), 4u);
    EXPECT_FALSE(cuerpos[0].contains("confirmoCitas"));
    EXPECT_EQ(cuerpos[1].dump(), R"({"profesionalId":null,"desde":"2025-03-03",)"
                                 R"("hasta":"2025-03-03","confirmoCitas":3})");
    EXPECT_EQ(cuerpos[3].value("desde", ""), "2025-03-10");
}

TEST_F(DiasNoLaborablesTest, ACancelledConfirmationOrAnotherRefusalEndsAndKeepsTheMarks) {
    struct Caso {
        const char* nombre;
        int estado;
        const char* mensaje;
        // None: the question is asked and cancelled.
        const char* aviso;
    };
    // A 409 asks for confirmation if its message carries a count. Without a number, or with
    // another status, it is an ordinary refusal and the server's words are shown.
    const Caso casos[] = {
        {"confirmation cancelled", 409, "Hay 1 cita en esos días", nullptr},
        {"not about appointments", 403, "No puedes marcar esos días.",
         "No puedes marcar esos días."},
        {"no count", 409, "Hay citas en esos días", "Hay citas en esos días"},
    };
    AgendaTab* t = tab();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", kBloqueos,
                    Respuesta{.status = c.estado, .body = Json{{"message", c.mensaje}}.dump()});
        // The case before this one ends with its marks kept, and `marcar` toggles, so they have to
        // be cleared or the same days would be unmarked.
        agenda.limpiarMarcas();
        marcar({"2025-03-03", "2025-03-10"});
        // A known message on the bar lets the cancelled case show that nothing was announced.
        showAppSnack(ventana.get(), QStringLiteral("antes"));
        e.server.limpiar();
        AppSheet* hoja = pedirNoLaborable(t);
        ASSERT_NE(hoja, nullptr);
        requerido<QPushButton>(hoja, "bloqueo-marcar")->click();
        if (!c.aviso) {
            AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "bloqueo-citas");
            ASSERT_NE(pregunta, nullptr);
            EXPECT_TRUE(muestra(pregunta, QStringLiteral("Hay 1 cita esos días")));
            EXPECT_TRUE(requerido<QLabel>(pregunta, "bloqueo-citas-texto")
                            ->text()
                            .startsWith(QStringLiteral("Se cancelará y al paciente")));
            requerido<QPushButton>(pregunta, "bloqueo-citas-no")->click();
            ASSERT_TRUE(hasta([&] { return !pregunta->isVisible(); }));
            // Leaves time for a late message or for a request of the second run, either of which
            // would be a failure that an immediate check could miss.
            QTest::qWait(100);
            EXPECT_EQ(snack(), QStringLiteral("antes")) << "sin mensaje";
        } else {
            ASSERT_TRUE(hasta([&] { return snack() == QString::fromUtf8(c.aviso); }));
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
            QTest::qWait(100);
        }
        // The marked days are a week apart and so make two runs; a single request proves that the
        // series stopped at the first one.
        EXPECT_EQ(enviados().size(), 1u) << "los bloques que siguen no se mandan";
        // The marks stay after a failure, so the user can try again without choosing the days
        // anew.
        EXPECT_EQ(agenda.diasMarcados().size(), 2);
    }

    // Unlike booking, cancelling or marking a patient as called, blocking days needs the server:
    // the failure is announced, the marks stay and nothing goes to the upload queue.
    e.server.bajar();
    AppSheet* hoja = pedirNoLaborable(t);
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "bloqueo-marcar")->click();
    ASSERT_TRUE(hasta([&] {
        return snack() == QStringLiteral(
                              "Sin conexión con el servidor: esto no se guardó. "
                              "Inténtalo cuando vuelva la conexión.");
    }));
    EXPECT_TRUE(esperar(e.api.colaPropia()).empty()) << "no se encola";
    EXPECT_EQ(agenda.diasMarcados().size(), 2);
}

TEST_F(DiasNoLaborablesTest, TheCardListsTheRangesAndTakesThemBackAtOnce) {
    // Covers the three ways of saying whose block it is: a named professional, a null one that
    // means the whole practice, and an id without a name, which leaves the line empty.
    e.server.on("GET", kBloqueos,
                Respuesta{.body = R"({"data":[{"id":"b1","desde":"2025-03-03",)"
                                  R"("hasta":"2025-03-05","profesionalId":"p1",)"
                                  R"("profesional":"Dra. Vera","motivo":"Congreso"},)"
                                  R"({"id":"b2","desde":"2025-03-10","hasta":"2025-03-10",)"
                                  R"("profesionalId":null,"motivo":"Vacaciones"},)"
                                  R"({"id":"b3","desde":"2025-04-01","hasta":"2025-04-01",)"
                                  R"("profesionalId":"p2"}]})"});
    AgendaTab* t = tab();
    auto* tarjeta = esperarVisible(t, "dias-no-laborables");
    ASSERT_NE(tarjeta, nullptr);
    struct Linea {
        const char* id;
        const char* dias;
        const char* quien;
    };
    // The server's day keys in words.
    for (const Linea& l : {Linea{"b1", "3 de marzo de 2025 → 5 de marzo de 2025",
                                 "Dra. Vera · Congreso"},
                           Linea{"b2", "10 de marzo de 2025", "Todo el consultorio · Vacaciones"},
                           Linea{"b3", "1 de abril de 2025", ""}}) {
        SCOPED_TRACE(l.id);
        // Kept in a named string because the pointers passed below are taken from temporaries
        // built on it for each label.
        const std::string clave = std::string("no-laborable-") + l.id;
        EXPECT_EQ(requerido<QLabel>(tarjeta, (clave + "-dias").c_str())->text(),
                  QString::fromUtf8(l.dias));
        EXPECT_EQ(requerido<QLabel>(tarjeta, (clave + "-quien").c_str())->text(),
                  QString::fromUtf8(l.quien));
    }

    e.server.on("DELETE", "/api/admin/agenda/bloqueos/b2", Respuesta{.body = "{}"});
    // Taken before the press, so the comparison proves a reload caused by the removal and not by
    // the opening of the tab.
    const std::size_t antes = pedidas("GET", kBloqueos);
    requerido<QAbstractButton>(tarjeta, "no-laborable-b2-quitar")->click();
    ASSERT_TRUE(hasta(
        [&] { return snack() == QStringLiteral("Quitado. El bot vuelve a ofrecer esas horas."); }));
    EXPECT_EQ(pedidas("DELETE", "/api/admin/agenda/bloqueos/b2"), 1u);
    EXPECT_GT(pedidas("GET", kBloqueos), antes) << "se recarga";

    e.server.on("DELETE", "/api/admin/agenda/bloqueos/b1",
                Respuesta{.status = 409, .body = R"({"message":"Ya no existe."})"});
    // The card is looked up again because the reload after the first removal redrew it.
    requerido<QAbstractButton>(esperarVisible(t, "dias-no-laborables"), "no-laborable-b1-quitar")
        ->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Ya no existe."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

// The demo practice's day and the booking form with suggestions, for review.
class AgendaTabDemoTest : public AgendaTabTest {
protected:
    // Today, as the demo data is written for it.
    AgendaTabDemoTest() : AgendaTabTest(QUrl(), true) {}

    void SetUp() override {
        // The inherited setup comes first, since it signs in and registers the small default
        // answers; the demo data is served over them afterwards.
        AgendaTabTest::SetUp();
        servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    }
};

TEST_F(AgendaTabDemoTest, Screenshots) {
    ventana->resize(1280, 1500);
    auto* tab = new AgendaTab(servicios(), [] {});
    ventana->layout()->addWidget(tab);
    tab->show();
    // Waits for a card of the demo day and for the provider to be ready, so the shot does not
    // catch the screen while it is loading.
    ASSERT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("dia-p2")) != nullptr; }));
    ASSERT_TRUE(hasta([&] { return agenda.estado() == LoadState::ready; }));
    // The condition is never met, so this simply runs the event loop for the whole 150 ms and lets
    // animations and layout settle before the shot.
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-dia.png");
    // Marks a day counted from the real date, which matches the fixture's clock because this
    // fixture sets it to the current time.
    agenda.alternarMarca(AgendaProvider::clave(QDate::currentDate().addDays(2)));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-agenda.png");
    agenda.limpiarMarcas();
    ventana->resize(420, 1500);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-dia-estrecha.png");
    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 100);

    qobject_cast<QPushButton*>(fila(tab, "dia-p2", "libre-16:20"))->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "apuntar");
    ASSERT_NE(hoja, nullptr);
    QTest::keyClicks(requerido<QLineEdit>(hoja, "apuntar-nombre"), QStringLiteral("Ros"));
    e.reloj.advance(400ms);
    // Waits for the third suggestion, so the shot shows a list of at least three.
    ASSERT_NE(esperarVisible<QPushButton>(hoja, "sugerencia-2"), nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-apuntar.png");
    requerido<QPushButton>(hoja, "apuntar-cancelar")->click();

    // The first professional's three consultation types, chips on two lines.
    qobject_cast<QPushButton*>(fila(tab, "dia-p1", "libre-16:00"))->click();
    // The sheet cancelled just before has the same name and may still be a child of the window, so
    // the search takes the one that is visible and has the chips of types.
    ASSERT_TRUE(hasta([&] {
        for (AppSheet* s : ventana->findChildren<AppSheet*>(QStringLiteral("apuntar"))) {
            if (s->isVisible() && findByName(s, QStringLiteral("apuntar-tipos"))) {
                hoja = s;
                return true;
            }
        }
        return false;
    }));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-apuntar-tipos.png");
    requerido<QPushButton>(hoja, "apuntar-cancelar")->click();
}

TEST_F(AgendaTabDemoTest, ScreenshotsOfTheDayTheMarksAndThePageDetails) {
    // Tall enough for the whole column: the notice, the calendar, the cards and the day.
    ventana->resize(1280, 2300);
    auto* tab = new AgendaTab(servicios(), [] {});
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("dia-p3")) != nullptr; }));
    ASSERT_NE(esperarVisible(tab, "por-llamar"), nullptr);
    ASSERT_NE(esperarVisible(tab, "dias-no-laborables"), nullptr);
    ASSERT_TRUE(hasta([&] { return agenda.estado() == LoadState::ready; }));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-agenda-dia.png");

    ventana->resize(1280, 1000);
    // Three days in a row and one apart, so the shot shows marks that form two runs.
    for (int dias : {2, 3, 4, 6}) {
        agenda.alternarMarca(AgendaProvider::clave(QDate::currentDate().addDays(dias)));
    }
    ASSERT_NE(esperarVisible(tab, "marcados"), nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-agenda-marcados.png");
    agenda.limpiarMarcas();

    // The name joins the row prefix `cita-` with the demo id `cita-206`, an appointment with page
    // data, whose row therefore opens the details.
    qobject_cast<QAbstractButton*>(requerido(tab, "cita-cita-206"))->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "de-la-pagina");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-de-la-pagina.png");
    requerido<QPushButton>(hoja, "de-la-pagina-cerrar")->click();
    // The sheet has to be gone before the window is resized, or it would appear in the last shot.
    ASSERT_TRUE(hasta([&] { return !hoja->isVisible(); }));

    // At this width the pieces of the column take more height, so the window is made taller than
    // for the wide shot.
    ventana->resize(420, 2700);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-agenda-dia-estrecha.png");
}

}  // namespace
