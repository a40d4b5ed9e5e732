// The slot sheet against the loopback server, on a clock set by hand in Ecuador's zone: its
// weeks, day cells and slot groups, late and failed reads, and what proposing and booking give.
#include "presentation/screens/citas/proponer_hora_sheet.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/cita_remote_datasource.h"
#include "presentation/providers/cita_provider.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using en_pantalla::snackDe;

// The path carries the id s1 that solicitud() sets, so a sheet opened for that request reads its
// weeks here.
constexpr const char* kHuecos = "/api/admin/citas/s1/huecos";

// Builds one free slot as JSON text. The end is worked out from the start, 1800 seconds later, and
// written with the same offset: 2025-03-09T18:00:00-05:00 gives an end of
// 2025-03-09T18:30:00-05:00. The start must be ISO text with its offset, as it is both parsed and
// sent as it stands.
std::string hueco(const char* inicio, const char* pid = "p1", const char* nombre = "Ana") {
    const QDateTime desde = QDateTime::fromString(QString::fromLatin1(inicio), Qt::ISODate);
    return Json{{"profesionalId", pid},
                {"profesional", nombre},
                {"inicio", inicio},
                {"fin", desde.addSecs(1800).toString(Qt::ISODate).toStdString()}}
        .dump();
}

// Wraps slots made by hueco() in the body of a week's answer. Without a last bookable day (`tope`)
// the key is left out of `meta` altogether, which is how the tests say that there is no limit.
std::string semanaCon(const std::vector<std::string>& huecos, const char* tope = nullptr) {
    std::string lista = "[";
    for (const std::string& h : huecos) {
        // The list starts as "[", so a size above 1 means that a slot is already in it and a comma
        // must come first.
        lista += (lista.size() > 1 ? "," : "") + h;
    }
    lista += "]";
    // This text opens the `meta` object but does not close it, so that the last day can still be
    // added. The "}}" of the return closes `meta` and then the whole body.
    std::string meta = R"({"hoy":"2025-03-09T00:00:00-05:00")";
    if (tope) {
        meta += std::string(R"(,"tope":")") + tope + "\"";
    }
    return R"({"data":)" + lista + R"(,"meta":)" + meta + "}}";
}

// With sinVentana the request came by WhatsApp and its window is closed, the case where the sheet
// warns before booking and the patient may not be told. Otherwise channel and window keep the
// defaults of SolicitudCita.
SolicitudCita solicitud(bool sinVentana = false) {
    SolicitudCita s;
    s.id = QStringLiteral("s1");
    s.paciente = QStringLiteral("Rosa Quispe");
    s.preferencia = QStringLiteral("martes por la mañana");
    if (sinVentana) {
        s.canal = QStringLiteral("whatsapp");
        s.ventanaAbierta = false;
    }
    return s;
}

// The three lines of a day cell.
QStringList lineasDe(QAbstractButton* celda) {
    return celda->text().split(QLatin1Char('\n'));
}

class ProponerHoraTest : public ConUsuario {
protected:
    // The zone member is built with the fixture, before this runs, so the local date and time
    // given to the clock below are read as Guayaquil time whatever the zone of the machine.
    void SetUp() override {
        ConUsuario::SetUp();
        AppTheme::light().apply(*qApp);
        // Sunday 9 March 2025, 10:00 in Guayaquil.
        e.reloj.setNow(QDateTime(QDate(2025, 3, 9), QTime(10, 0)));
        e.server.on("GET", "/api/admin/citas", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/citas/pendientes",
                    Respuesta{.body = R"({"data":{"pendientes":0}})"});
        // Answers by the Monday asked for and logs each query. The entry is looked up at the time
        // of the request, so a test can change a week's answer between two reads.
        e.server.on("GET", kHuecos, [this](const Peticion& p) {
            // The same lock covers `consultas` and `semanas`, which the test body also reaches
            // through semana() and leidas() while the server is answering.
            const std::lock_guard lock(mutex);
            consultas.push_back(p.query);
            // From "desde=2025-03-03&hasta=2025-03-09" this keeps "desde=2025-03-03", and the
            // search below uses what follows the equals sign, "2025-03-03".
            const std::string desde = p.query.substr(0, p.query.find('&'));
            const auto it = semanas.find(desde.substr(desde.find('=') + 1));
            // A Monday that no test registered answers with an empty week and no last day, not
            // with an error. Tests rely on this to make the sheet move on from the week of 3
            // March.
            return it == semanas.end() ? Respuesta{.body = semanaCon({})} : it->second;
        });
        ventana = std::make_unique<QWidget>();
        showWidget(ventana.get(), QSize(1280, 800));
    }

    void TearDown() override {
        // The window goes first, and with it any sheet still inside, while the provider and the
        // base fixture that the sheet works with are still in place.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Sets or replaces the answer for the week that starts on `lunes`, written as yyyy-MM-dd to
    // match the key cut from the query. A sheet that has already read the week does not see the
    // change until it asks again.
    void semana(const char* lunes, Respuesta respuesta) {
        const std::lock_guard lock(mutex);
        semanas[lunes] = std::move(respuesta);
    }
    // Returns a copy taken under the lock, so the caller can compare it while further requests
    // arrive.
    std::vector<std::string> leidas() {
        const std::lock_guard lock(mutex);
        return consultas;
    }

    // Opens the sheet and hands back its pending task. With `agendar` a chosen slot asks for
    // confirmation and books; without it the slot is proposed. The caller keeps the task, closes
    // the sheet and then waits for the task to get the result.
    QCoro::Task<CierreDeLaHoja> abrir(bool agendar, SolicitudCita s = solicitud(),
                                      std::optional<QString> aviso = std::nullopt) {
        return abrirHojaDeHoras(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, std::move(s),
                                agendar, std::move(aviso));
    }

    // Waits until the sheet is in the window's tree and visible, without waiting for its week.
    // Tests that must act while a read is still under way use this instead of cargada().
    ProponerHoraSheet* hoja() {
        ProponerHoraSheet* h = nullptr;
        waitFor([&] {
            h = ventana->findChild<ProponerHoraSheet*>();
            return h && h->isVisible();
        });
        return h;
    }
    // The sheet once its week is shown.
    ProponerHoraSheet* cargada() {
        // The checks here are EXPECT because ASSERT cannot be used in a function that returns a
        // value. A null sheet is therefore passed on, and callers stop on it with their own
        // ASSERT_NE.
        ProponerHoraSheet* h = hoja();
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(waitFor([&] { return h && !h->cargando(); }));
        return h;
    }

    // Declaration order matters from here to `citas`: the provider is given both data sources, so
    // they are built before it and destroyed after it.
    CitaRemoteDataSource fuente{e.api, e.reloj};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
    CitaProvider citas{fuente, agenda, e.reloj};
    std::unique_ptr<QWidget> ventana;
    std::mutex mutex;
    std::map<std::string, Respuesta> semanas;
    std::vector<std::string> consultas;

private:
    ZonaDelEquipo zona_{"America/Guayaquil"};
};

// Runs without the fixture, so it sets the zone itself. The functions under test are static and
// need no sheet, window or server.
TEST(ProponerHoraCalendario, WeeksMondaysAndPartsOfTheDay) {
    const ZonaDelEquipo zona("America/Guayaquil");
    // Weeks start on Monday, so a Sunday belongs to the week that began six days earlier and a
    // Monday is its own start. The Thursday 1 January 2026 goes back over the year's end to 29
    // December 2025.
    EXPECT_EQ(ProponerHoraSheet::lunesDe(QDate(2025, 3, 9)), QDate(2025, 3, 3));
    EXPECT_EQ(ProponerHoraSheet::lunesDe(QDate(2025, 3, 3)), QDate(2025, 3, 3));
    EXPECT_EQ(ProponerHoraSheet::lunesDe(QDate(2026, 1, 1)), QDate(2025, 12, 29));
    EXPECT_EQ(ProponerHoraSheet::mas(QDate(2025, 2, 24), 7), QDate(2025, 3, 3));
    EXPECT_EQ(ProponerHoraSheet::mas(QDate(2025, 3, 3), -7), QDate(2025, 2, 24));

    // The year is added when the week ends in another year than today's. Seen from March 2025, the
    // week of 29 December ends on 4 January 2026 and shows 2026; seen from January 2026, the week
    // of 22 December shows 2025.
    const QDate hoy(2025, 3, 9);
    EXPECT_EQ(ProponerHoraSheet::nombreDeLaSemana(QDate(2025, 3, 3), hoy),
              QStringLiteral("3 mar – 9 mar"));
    EXPECT_EQ(ProponerHoraSheet::nombreDeLaSemana(QDate(2025, 9, 1), hoy),
              QStringLiteral("1 sep – 7 sep"));
    EXPECT_EQ(ProponerHoraSheet::nombreDeLaSemana(QDate(2025, 12, 29), hoy),
              QStringLiteral("29 dic – 4 ene 2026"));
    EXPECT_EQ(ProponerHoraSheet::nombreDeLaSemana(QDate(2025, 12, 22), QDate(2026, 1, 2)),
              QStringLiteral("22 dic – 28 dic 2025"));

    std::vector<HuecoLibre> huecos;
    // Two pairs of times sit on either side of the limits: 11:59 is still morning and 12:00
    // afternoon, 18:59 is still afternoon and 19:00 night. That gives groups of one, two and one
    // slots.
    for (const char* inicio : {"2025-03-10T11:59:00-05:00", "2025-03-10T12:00:00-05:00",
                               "2025-03-10T18:59:00-05:00", "2025-03-10T19:00:00-05:00"}) {
        huecos.push_back(HuecoLibre::fromJson(Json::parse(hueco(inicio))));
    }
    const std::vector<FranjaDeHoras> franjas = ProponerHoraSheet::porFranja(huecos);
    ASSERT_EQ(franjas.size(), 3u);
    EXPECT_EQ(franjas[0].nombre, QStringLiteral("Mañana"));
    EXPECT_EQ(franjas[0].huecos.size(), 1u);
    EXPECT_EQ(franjas[1].nombre, QStringLiteral("Tarde"));
    EXPECT_EQ(franjas[1].huecos.size(), 2u);
    EXPECT_EQ(franjas[2].nombre, QStringLiteral("Noche"));
    // The only night slot is the last one put in, which shows that grouping keeps the slot itself
    // and not just the count.
    EXPECT_EQ(franjas[2].huecos[0].inicio, huecos[3].inicio);
    EXPECT_TRUE(ProponerHoraSheet::porFranja({}).empty());
}

TEST_F(ProponerHoraTest, OpenedOnASundayShowsItsWeekWithThePastDaysFadedAndShut) {
    // The slot on the Sunday keeps the sheet on this week. With no free slot at all it would go on
    // to the week of 10 March and the past days could not be checked.
    semana("2025-03-03", Respuesta{.body = semanaCon({hueco("2025-03-09T18:00:00-05:00")})});
    auto tarea = abrir(false);
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(leidas(), std::vector<std::string>{"desde=2025-03-03&hasta=2025-03-09"});
    EXPECT_EQ(requerido<QPushButton>(h, "elegir-fecha")->text(), QStringLiteral("3 mar – 9 mar"));
    // The week before lies wholly in the past, so there is no way back. The way forward stays open
    // because this answer sets no last day.
    EXPECT_FALSE(requerido<QToolButton>(h, "semana-anterior")->isEnabled());
    EXPECT_TRUE(requerido<QToolButton>(h, "semana-siguiente")->isEnabled());
    for (const char* pasado : {"dia-2025-03-03", "dia-2025-03-05", "dia-2025-03-08"}) {
        auto* celda = requerido<QAbstractButton>(h, pasado);
        // The third line of a cell is its count of free slots. A past day has a blank there,
        // unlike the dash of a coming day without slots.
        EXPECT_EQ(lineasDe(celda).value(2), QStringLiteral(" ")) << pasado;
        EXPECT_TRUE(celda->property("apagada").toBool()) << pasado;
        EXPECT_FALSE(celda->isEnabled()) << pasado;
    }
    auto* domingo = requerido<QAbstractButton>(h, "dia-2025-03-09");
    // Today's cell has "hoy" in place of the weekday's short name, then the day of the month and
    // the number of free slots.
    EXPECT_EQ(lineasDe(domingo),
              (QStringList{QStringLiteral("hoy"), QStringLiteral("9"), QStringLiteral("1")}));
    EXPECT_TRUE(domingo->isChecked()) << "el primer día con horas queda elegido";
    EXPECT_EQ(requerido<QLabel>(h, "dia-elegido")->text(), QStringLiteral("Domingo 9 de marzo"));
    EXPECT_EQ(requerido<QLabel>(h, "horas-del-dia")->text(), QStringLiteral("1 hora libre"));
    EXPECT_NE(requerido<QLabel>(h, "franja-Tarde"), nullptr);
    EXPECT_EQ(lineasDe(requerido<QAbstractButton>(h, "dia-2025-03-04")).value(0),
              QStringLiteral("mar"));
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    // Closing with the cross is no choice: the result holds neither a proposal nor an outcome.
    const CierreDeLaHoja cierre = esperar(tarea);
    EXPECT_FALSE(cierre.propuesta);
    EXPECT_FALSE(cierre.desenlace);
}

TEST_F(ProponerHoraTest, AnEmptyWeekOpensTheNextOnceAndTheLastBookableDayStopsTheWay) {
    // `leidas` holds the queries expected in order, `siguiente` whether the arrow to the next week
    // is enabled, and `botonDeSiguiente` whether the notice about the empty week has its own
    // button.
    struct Caso {
        const char* nombre;
        const char* tope;
        std::vector<std::string> leidas;
        QString semana;
        bool siguiente;
        bool botonDeSiguiente;
    };
    // The next week may be opened when its Monday is not after the last day. With 10 March as the
    // last day the sheet moves on once, and then 17 March is too late; with 9 March it cannot
    // leave the first week. Without a limit it still moves by itself just once, though the second
    // week is empty too, and leaves the rest to the user.
    const Caso casos[] = {
        {"next Monday not after the last day: the next week, and no further",
         "2025-03-10T00:00:00-05:00",
         {"desde=2025-03-03&hasta=2025-03-09", "desde=2025-03-10&hasta=2025-03-16"},
         QStringLiteral("10 mar – 16 mar"),
         false,
         false},
        {"no last day: the next week, and no further",
         nullptr,
         {"desde=2025-03-03&hasta=2025-03-09", "desde=2025-03-10&hasta=2025-03-16"},
         QStringLiteral("10 mar – 16 mar"),
         true,
         true},
        {"next Monday after the last day: it stays",
         "2025-03-09T00:00:00-05:00",
         {"desde=2025-03-03&hasta=2025-03-09"},
         QStringLiteral("3 mar – 9 mar"),
         false,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        {
            // The fixture outlives the cases of the loop, so the queries and answers of the case
            // before must go or the exact comparison of reads would fail.
            const std::lock_guard lock(mutex);
            consultas.clear();
            semanas.clear();
        }
        semana("2025-03-03", Respuesta{.body = semanaCon({}, c.tope)});
        semana("2025-03-10", Respuesta{.body = semanaCon({}, c.tope)});
        auto tarea = abrir(false);
        ProponerHoraSheet* h = cargada();
        ASSERT_NE(h, nullptr);
        // The sheet can be seen as loaded between the first week and the second, so the number of
        // reads is awaited along with the end of loading.
        ASSERT_TRUE(waitFor([&] { return leidas().size() == c.leidas.size() && !h->cargando(); }));
        // Leaves time for a read too many to reach the server. Without the pause the comparison
        // below could pass before an unwanted third week was asked for.
        QTest::qWait(50);
        EXPECT_EQ(leidas(), c.leidas);
        EXPECT_EQ(requerido<QPushButton>(h, "elegir-fecha")->text(), c.semana);
        EXPECT_EQ(requerido<QToolButton>(h, "semana-siguiente")->isEnabled(), c.siguiente);
        EXPECT_TRUE(requerido<QLabel>(h, "aviso-de-horas-texto")
                        ->text()
                        .startsWith(QStringLiteral("No hay horas libres esta semana.")));
        EXPECT_EQ(findByName<QPushButton>(h, QStringLiteral("aviso-de-horas-accion")) != nullptr,
                  c.botonDeSiguiente);
        requerido<QToolButton>(h, "cerrar-hoja")->click();
        esperar(tarea);
    }
}

TEST_F(ProponerHoraTest, ChipsNameTheProfessionalOnlyWhenTheWeekHasSeveral) {
    // The week of 3 March has no registered answer and so comes back empty, which takes the sheet
    // to this one without a click.
    semana("2025-03-10", Respuesta{.body = semanaCon({hueco("2025-03-10T09:30:00-05:00")})});
    // The first slot keeps the default name Ana but has the id p2, and the second is Luis with p1.
    // Two professionals in one week are what put names on the chips.
    semana("2025-03-17",
           Respuesta{.body = semanaCon({hueco("2025-03-18T09:30:00-05:00", "p2"),
                                        hueco("2025-03-18T10:00:00-05:00", "p1", "Luis")})});
    auto tarea = abrir(true);
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitFor([&] { return h->lunes() == QDate(2025, 3, 10) && !h->cargando(); }));
    // With a single professional the chip's object name ends at the time. With several, the id is
    // added, as in hora-09:30-p2, so that two people free at the same time have different names.
    // The object name keeps the leading zero that the visible text drops.
    auto* sola = requerido<QPushButton>(h, "hora-09:30");
    ASSERT_NE(sola, nullptr);
    EXPECT_EQ(sola->text(), QStringLiteral("9:30"));

    requerido<QToolButton>(h, "semana-siguiente")->click();
    ASSERT_TRUE(waitFor([&] { return h->lunes() == QDate(2025, 3, 17) && !h->cargando(); }));
    auto* deAna = esperarVisible<QPushButton>(h, "hora-09:30-p2");
    ASSERT_NE(deAna, nullptr);
    EXPECT_EQ(deAna->text(), QStringLiteral("9:30 · Ana"));
    EXPECT_EQ(requerido<QPushButton>(h, "hora-10:00-p1")->text(), QStringLiteral("10:00 · Luis"));
    deAna->click();
    AppSheet* confirmar = en_pantalla::hojaEn(ventana.get(), "agendar");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_EQ(requerido<QLabel>(confirmar, "agendar-linea")->text(),
              QStringLiteral("Rosa Quispe: el martes 18 de marzo a las 09:30 con Ana."));
    // The button promises a notice because this request does not have its WhatsApp window closed;
    // for the same reason the warning label is absent.
    EXPECT_EQ(requerido<QPushButton>(confirmar, "agendar-confirmar")->text(),
              QStringLiteral("Agendar y avisarle"));
    EXPECT_EQ(findByName<QLabel>(confirmar, QStringLiteral("agendar-sin-ventana")), nullptr);
    requerido<QPushButton>(confirmar, "agendar-cancelar")->click();
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    esperar(tarea);
}

TEST_F(ProponerHoraTest, ALateAnswerOfAnOlderWeekIsDroppedAndEachWeekIsReadOnce) {
    // The delay keeps this answer on its way while the user moves on. Its slot matters later: when
    // the test comes back to this week, it keeps the sheet from leaving it again.
    semana("2025-03-03",
           Respuesta{.body = semanaCon({hueco("2025-03-09T18:00:00-05:00")}), .delay = 400ms});
    semana("2025-03-10", Respuesta{.body = semanaCon({hueco("2025-03-11T08:00:00-05:00")})});
    auto tarea = abrir(false);
    ProponerHoraSheet* h = hoja();
    ASSERT_NE(h, nullptr);
    // Makes sure the first request has reached the server before the click, so that there really
    // is an older read under way to be overtaken.
    ASSERT_TRUE(waitFor([&] { return leidas().size() == 1; }));
    requerido<QToolButton>(h, "semana-siguiente")->click();
    ASSERT_TRUE(waitFor([&] { return h->lunes() == QDate(2025, 3, 10) && !h->cargando(); }));
    // The wait is longer than the 400 ms delay, so the late answer has had time to arrive when the
    // week and the day are checked.
    QTest::qWait(600);
    EXPECT_EQ(h->lunes(), QDate(2025, 3, 10)) << "la respuesta tardía no mueve la semana";
    EXPECT_EQ(h->diaElegido(), QDate(2025, 3, 11));
    EXPECT_NE(findByName(h, QStringLiteral("hora-08:00")), nullptr);

    // The dropped answer was not kept either, so going back reads the week of 3 March again. The
    // week of 10 March was shown, so the step forward after it takes its slots from memory.
    requerido<QToolButton>(h, "semana-anterior")->click();
    ASSERT_TRUE(waitFor([&] { return h->lunes() == QDate(2025, 3, 3) && !h->cargando(); }));
    requerido<QToolButton>(h, "semana-siguiente")->click();
    // Checked right after the click without waiting: a week already held must not pass through the
    // loading state at all.
    EXPECT_FALSE(h->cargando()) << "una semana leída se muestra al instante";
    EXPECT_EQ(h->diaElegido(), QDate(2025, 3, 11));
    EXPECT_EQ(leidas(), (std::vector<std::string>{"desde=2025-03-03&hasta=2025-03-09",
                                                  "desde=2025-03-10&hasta=2025-03-16",
                                                  "desde=2025-03-03&hasta=2025-03-09"}))
        << "la semana cuya respuesta se descartó se vuelve a leer; la otra no";
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    esperar(tarea);
}

TEST_F(ProponerHoraTest, AFailedReadShowsItsErrorAndRetryReadsTheWeekAgain) {
    semana("2025-03-03", Respuesta{.status = 500, .body = R"({"message":"Se cayó la agenda."})"});
    auto tarea = abrir(false);
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    auto* texto = esperarVisible<QLabel>(h, "aviso-de-horas-texto");
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(),
              QStringLiteral("No se pudieron cargar las horas.\n\nSe cayó la agenda."));
    // After a failed read the count is blank even for today. A dash would say that the day has no
    // free slots, which is not known.
    EXPECT_EQ(lineasDe(requerido<QAbstractButton>(h, "dia-2025-03-09")).value(2),
              QStringLiteral(" "));
    // An error is not an empty week. If the two were treated alike, the sheet would skip to 10
    // March and hide both the error and its retry button.
    EXPECT_EQ(leidas().size(), 1u) << "tras un error no pasa sola a la semana siguiente";

    // Replacing the answer before the retry lets the second read of the same Monday succeed.
    semana("2025-03-03", Respuesta{.body = semanaCon({hueco("2025-03-09T19:15:00-05:00")})});
    auto* reintentar = requerido<QPushButton>(h, "aviso-de-horas-accion");
    ASSERT_NE(reintentar, nullptr);
    EXPECT_EQ(reintentar->text(), QStringLiteral("Reintentar"));
    reintentar->click();
    auto* chip = esperarVisible<QPushButton>(h, "hora-19:15");
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(requerido<QLabel>(h, "franja-Noche"), nullptr);
    EXPECT_EQ(leidas().size(), 2u);
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    esperar(tarea);
}

TEST_F(ProponerHoraTest, TheDatePickerOffersTodayToTheLastBookableDayAndOpensThatWeekOnThatDay) {
    // The last bookable day comes with this first answer. The answer for the week of 14 April
    // leaves it out, so the checks on that week depend on the sheet keeping the limit it already
    // has.
    semana("2025-03-03", Respuesta{.body = semanaCon({hueco("2025-03-09T18:00:00-05:00")},
                                                     "2025-04-20T00:00:00-05:00")});
    semana("2025-04-14", Respuesta{.body = semanaCon({hueco("2025-04-15T08:00:00-05:00")})});
    auto tarea = abrir(false);
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    requerido<QPushButton>(h, "elegir-fecha")->click();
    AppSheet* selector = en_pantalla::hojaEn(ventana.get(), "ir-a-un-dia");
    ASSERT_NE(selector, nullptr);
    auto* calendario = requerido<QCalendarWidget>(selector, "ir-a-un-dia-calendario");
    // The picker runs from the clock's today to the last day the server gave, and starts on the
    // day chosen in the sheet, which is the Sunday with the slot.
    EXPECT_EQ(calendario->minimumDate(), QDate(2025, 3, 9));
    EXPECT_EQ(calendario->maximumDate(), QDate(2025, 4, 20));
    EXPECT_EQ(calendario->selectedDate(), QDate(2025, 3, 9));
    // 17 April 2025 is a Thursday, so the sheet has to open the week of Monday 14 April. Its only
    // slot is on Tuesday 15, which tells the picked day apart from the first day with slots.
    calendario->setSelectedDate(QDate(2025, 4, 17));
    requerido<QPushButton>(selector, "ir-a-un-dia-aceptar")->click();
    ASSERT_TRUE(waitFor([&] { return h->lunes() == QDate(2025, 4, 14) && !h->cargando(); }));
    EXPECT_EQ(h->diaElegido(), QDate(2025, 4, 17)) << "el día elegido gana al primero con horas";
    EXPECT_EQ(requerido<QLabel>(h, "horas-del-dia")->text(),
              QStringLiteral("Sin horas libres este día."));
    // The next Monday would be 21 April, one day after the last bookable day.
    EXPECT_FALSE(requerido<QToolButton>(h, "semana-siguiente")->isEnabled());
    auto* sinHoras = requerido<QAbstractButton>(h, "dia-2025-04-18");
    // A coming day without slots has a dash and looks faded like a past one, but it stays enabled.
    // Only the past shuts a cell.
    EXPECT_EQ(lineasDe(sinHoras).value(2), QStringLiteral("—"));
    EXPECT_TRUE(sinHoras->property("apagada").toBool());
    EXPECT_TRUE(sinHoras->isEnabled()) << "un día sin horas se puede elegir igual";
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    esperar(tarea);
}

TEST_F(ProponerHoraTest, ProposingSendsTheSlotAndClosesWithTrue) {
    semana("2025-03-03", Respuesta{.body = semanaCon({hueco("2025-03-09T18:00:00-05:00", "p7")})});
    e.server.on("POST", "/api/admin/citas/s1/proponer", Respuesta{.body = R"({"data":{}})"});
    // Goes through proponerHora instead of abrir(), so the value checked is the one its callers
    // get: true once the proposal has been sent.
    auto tarea = proponerHora(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(requerido<QLabel>(h, "titulo-de-la-hoja")->text(),
              QStringLiteral("Proponerle una hora"));
    EXPECT_EQ(requerido<QLabel>(h, "explicacion-de-la-hoja")->text(),
              QStringLiteral("Dijo que le venía bien «martes por la mañana». Elige una hora y se "
                             "la mando; él decide."));
    // Marking the request as handled without an appointment is offered when booking, not when
    // proposing.
    EXPECT_EQ(findByName(h, QStringLiteral("solo-marcar")), nullptr);
    esperarVisible<QPushButton>(h, "hora-18:00")->click();
    EXPECT_EQ(esperar(tarea), true);
    const std::optional<Peticion> enviada = ultima("POST", "/api/admin/citas/s1/proponer");
    ASSERT_TRUE(enviada);
    // Times are sent in UTC with milliseconds: 18:00 at five hours behind UTC is 23:00Z, and the
    // end half an hour later is 23:30Z. A proposal carries the end of the slot; a booking does
    // not.
    EXPECT_EQ(Json::parse(enviada->body),
              Json::parse(R"({"profesionalId":"p7","inicio":"2025-03-09T23:00:00.000Z",)"
                          R"("fin":"2025-03-09T23:30:00.000Z"})"));
}

// Books the 18:00 slot of Sunday through the confirmation, with `mensaje` typed in it.
class AgendarTest : public ProponerHoraTest {
protected:
    void SetUp() override {
        ProponerHoraTest::SetUp();
        // With a free slot on today's date the sheet stays on this week and selects the Sunday, so
        // the 18:00 chip is there without further steps.
        semana("2025-03-03", Respuesta{.body = semanaCon({hueco("2025-03-09T18:00:00-05:00")})});
    }

    // Returns right after the click, before the server has answered, so callers wait for the task
    // or for a change in the sheet. A failed ASSERT in here leaves this helper only, not the test
    // that called it.
    void confirmar(ProponerHoraSheet* h, const QString& mensaje = {}) {
        esperarVisible<QPushButton>(h, "hora-18:00")->click();
        AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "agendar");
        ASSERT_NE(dialogo, nullptr);
        if (!mensaje.isEmpty()) {
            requerido<QPlainTextEdit>(dialogo, "agendar-mensaje")->insertPlainText(mensaje);
        }
        requerido<QPushButton>(dialogo, "agendar-confirmar")->click();
    }

    static constexpr const char* kAgendar = "/api/admin/citas/s1/agendar";
};

// The steps of confirmar() are written out here because the dialog has to be checked before it is
// accepted.
TEST_F(AgendarTest, ABookingWithoutNoticeSaysSoAndAnEmptyMessageIsNotSent) {
    e.server.on("POST", kAgendar,
                Respuesta{.body = R"({"data":{"cuando":"domingo 9 de marzo a las 18:00",)"
                                  R"("avisado":false}})"});
    auto tarea = darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud(true));
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    esperarVisible<QPushButton>(h, "hora-18:00")->click();
    AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "agendar");
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(requerido<QPushButton>(dialogo, "agendar-confirmar")->text(),
              QStringLiteral("Agendar"));
    EXPECT_TRUE(requerido<QLabel>(dialogo, "agendar-sin-ventana")->isVisible());
    // The sentence names no professional because the week has slots of just one, the same rule as
    // for the chips.
    EXPECT_EQ(requerido<QLabel>(dialogo, "agendar-linea")->text(),
              QStringLiteral("Rosa Quispe: el domingo 9 de marzo a las 18:00."));
    requerido<QPushButton>(dialogo, "agendar-confirmar")->click();
    esperar(tarea);
    EXPECT_EQ(snackDe(ventana.get()),
              QStringLiteral("Cita agendada para el domingo 9 de marzo a las 18:00. No se le pudo "
                             "avisar: llámale."));
    const std::optional<Peticion> enviada = ultima("POST", kAgendar);
    ASSERT_TRUE(enviada);
    // The whole body is compared, so an empty `mensaje` or an added end time would make this fail.
    EXPECT_EQ(Json::parse(enviada->body),
              Json::parse(R"({"profesionalId":"p1","inicio":"2025-03-09T23:00:00.000Z"})"));
}

TEST_F(AgendarTest, AMessageGoesWithTheBookingAndANoticeIsConfirmed) {
    e.server.on("POST", kAgendar,
                Respuesta{.body = R"({"data":{"cuando":"domingo 9 de marzo a las 18:00",)"
                                  R"("avisado":true}})"});
    auto tarea = darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    confirmar(h, QStringLiteral("Trae tus exámenes"));
    esperar(tarea);
    EXPECT_EQ(snackDe(ventana.get()),
              QStringLiteral("Cita agendada para el domingo 9 de marzo a las 18:00. Ya se le avisó "
                             "al paciente."));
    // An absent key gives the empty default, so a booking sent without its message fails the
    // comparison instead of throwing.
    EXPECT_EQ(Json::parse(ultima("POST", kAgendar)->body).value("mensaje", ""),
              "Trae tus exámenes");
}

TEST_F(AgendarTest, ATakenSlotReopensTheSheetWithItsWarning) {
    // The status 409 comes with an error under `hora`, which marks the slot itself as taken.
    // Compare the 422 in the test on other refusals, which leaves the first sheet open.
    e.server.on(
        "POST", kAgendar,
        Respuesta{.status = 409,
                  .body = R"({"message":"Ya no está libre.","errors":{"hora":"ocupada"}})"});
    struct Caso {
        const char* nombre;
        bool sinVentana;
        QString titulo;
        QString aviso;
    };
    // The second sheet depends on whether the patient can be written to. With the WhatsApp window
    // closed a proposal could not reach them, so booking is offered again; otherwise the new sheet
    // proposes, and its title and warning change with it.
    const Caso casos[] = {
        {"WhatsApp cannot reach the patient: book again", true, QStringLiteral("Darle cita"),
         QStringLiteral("Esa hora ya estaba ocupada y no se agendó. Elige otra.")},
        {"otherwise: propose another", false, QStringLiteral("Proponerle una hora"),
         QStringLiteral("Esa hora ya estaba ocupada y no se agendó. Propónle otra al paciente.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea =
            darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud(c.sinVentana));
        ProponerHoraSheet* primera = cargada();
        ASSERT_NE(primera, nullptr);
        // Turns null when the first sheet is destroyed. The wait below needs that, since a search
        // by type could otherwise return the old sheet while it is still closing.
        const QPointer<ProponerHoraSheet> vieja(primera);
        confirmar(primera);
        ProponerHoraSheet* otra = nullptr;
        ASSERT_TRUE(waitFor([&] {
            otra = ventana->findChild<ProponerHoraSheet*>();
            return !vieja && otra && otra->isVisible();
        }));
        EXPECT_EQ(requerido<QLabel>(otra, "titulo-de-la-hoja")->text(), c.titulo);
        auto* aviso = requerido<QWidget>(otra, "aviso-de-la-hoja");
        ASSERT_NE(aviso, nullptr);
        EXPECT_EQ(aviso->findChild<QLabel*>()->text(), c.aviso);
        requerido<QToolButton>(otra, "cerrar-hoja")->click();
        // One task spans both sheets: it does not end with the refused booking but when the second
        // sheet is closed.
        esperar(tarea);
    }
}

TEST_F(AgendarTest, AnotherRefusalKeepsTheSheetWithTheServersTextAndAsksAgain) {
    e.server.on("POST", kAgendar,
                Respuesta{.status = 422, .body = R"({"message":"Esa persona ya tiene cita."})"});
    auto tarea = darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    confirmar(h);
    auto* error = esperarVisible<QLabel>(h, "error-de-la-hoja");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Esa persona ya tiene cita."));
    // The sheet must be free again after the refusal, or the second click on the same slot would
    // do nothing.
    EXPECT_FALSE(h->ocupada());
    esperarVisible<QPushButton>(h, "hora-18:00")->click();
    AppSheet* otraVez = en_pantalla::hojaEn(ventana.get(), "agendar");
    ASSERT_NE(otraVez, nullptr) << "el mismo hueco vuelve a pedir confirmación";
    requerido<QPushButton>(otraVez, "agendar-cancelar")->click();
    requerido<QToolButton>(h, "cerrar-hoja")->click();
    esperar(tarea);
    // The refusal was already shown inside the sheet, so closing it afterwards leaves no message
    // on the screen behind.
    EXPECT_EQ(snackDe(ventana.get()), QString());
}

TEST_F(AgendarTest, OnlyMarkingMarksTheRequestHandled) {
    e.server.on("PATCH", "/api/admin/citas/s1", Respuesta{.body = R"({"data":{}})"});
    auto tarea = darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    requerido<QPushButton>(h, "solo-marcar")->click();
    esperar(tarea);
    const std::optional<Peticion> marcada = ultima("PATCH", "/api/admin/citas/s1");
    ASSERT_TRUE(marcada);
    // The request is closed with the state "atendida" and no slot is involved, so nothing is
    // posted to the booking path.
    EXPECT_EQ(Json::parse(marcada->body), Json::parse(R"({"estado":"atendida"})"));
}

TEST_F(AgendarTest, ABookingQueuedOfflineClosesWithTheOfflineReason) {
    auto tarea = darCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    // The server goes down only after the week has loaded, as there would be no slot to choose
    // otherwise.
    e.server.bajar();
    confirmar(h);
    esperar(tarea);
    // No answer came back, so the date in this text cannot be the server's `cuando`; it is made
    // from the chosen slot. The offline reason takes the place of the words about the notice.
    EXPECT_EQ(snackDe(ventana.get()),
              QStringLiteral("Cita agendada para el domingo 9 de marzo a las 18:00. ") +
                  QString::fromUtf8(CitaRemoteDataSource::kSinConexion));
    ASSERT_EQ(cola().size(), 1u);
}

// Calls the step after the sheet directly with each outcome, so no sheet is opened and none may
// appear.
TEST_F(AgendarTest, WhatFollowsTheBookingSheet) {
    e.server.on("PATCH", "/api/admin/citas/s1",
                Respuesta{.status = 422, .body = R"({"message":"Ya estaba cerrada."})"});
    struct Caso {
        const char* nombre;
        std::optional<Desenlace> desenlace;
        QString snack;
        bool error;
    };
    // The dismissed case expects no message and comes first, when nothing has been shown in this
    // window yet. A booking without text falls back to a fixed sentence, and marking is the one
    // outcome here that sends a request, which the server refuses.
    const Caso casos[] = {
        {"dismissed", std::nullopt, QString(), false},
        {"booked, without a text", Desenlace{.tipo = TipoDeDesenlace::agendada},
         QStringLiteral("Cita agendada."), false},
        {"booked, with its text",
         Desenlace{.tipo = TipoDeDesenlace::agendada, .texto = QStringLiteral("Cita agendada.x")},
         QStringLiteral("Cita agendada.x"), false},
        {"only marking, refused", Desenlace{.tipo = TipoDeDesenlace::soloMarcar},
         QStringLiteral("Ya estaba cerrada."), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        esperar(trasDarCita(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, solicitud(),
                            c.desenlace));
        EXPECT_EQ(snackDe(ventana.get()), c.snack);
        EXPECT_EQ(en_pantalla::snackDeErrorEn(ventana.get()), c.error);
        EXPECT_EQ(ventana->findChild<ProponerHoraSheet*>(), nullptr);
    }
    EXPECT_EQ(Json::parse(ultima("PATCH", "/api/admin/citas/s1")->body),
              Json::parse(R"({"estado":"atendida"})"));
}

TEST_F(AgendarTest, WithTheScreenGoneBeforeTheSheetClosesNothingFollows) {
    e.server.on(
        "POST", kAgendar,
        Respuesta{.status = 409,
                  .body = R"({"message":"Ya no está libre.","errors":{"hora":"ocupada"}})"});
    // The screen is a child of the window, so that it can be destroyed by itself while the window,
    // which holds the sheet, lives on.
    auto* pantalla = new QWidget(ventana.get());
    pantalla->show();
    auto tarea = darCita(pantalla, ServiciosDeLaHoja{citas, e.reloj}, solicitud());
    ProponerHoraSheet* h = cargada();
    ASSERT_NE(h, nullptr);
    const QPointer<ProponerHoraSheet> vieja(h);
    // The sheet is still used after this line, so it must belong to the window and not to the
    // screen that opened it.
    delete pantalla;
    // The booking is answered with a 409, which normally opens a second sheet. With the screen
    // gone the task has to end without one and without a message.
    confirmar(h);
    esperar(tarea);
    QTest::qWait(50);
    EXPECT_EQ(ventana->findChild<ProponerHoraSheet*>(), nullptr) << "ninguna hoja más";
    EXPECT_EQ(snackDe(ventana.get()), QString());
}

// The confirmation of an accepted time over the loopback server.
class ConfirmarLaHoraTest : public ProponerHoraTest {
protected:
    static constexpr const char* kConfirmar = "/api/admin/citas/s1/confirmar";

    // Static because it serves as a default argument below, where a non-static member function
    // could not be called. Either part can be given as nullopt, to test a request without a
    // patient's name or without a proposal.
    static SolicitudCita aceptada(std::optional<QString> paciente = QStringLiteral("Rosa Quispe"),
                                  std::optional<PropuestaDeHora> propuesta = PropuestaDeHora{
                                      .cuando = QStringLiteral("martes 11 de marzo a las 10:00"),
                                      .aceptadaAt = QDateTime(QDate(2025, 3, 9), QTime(9, 0))}) {
        SolicitudCita s;
        s.id = QStringLiteral("s1");
        s.paciente = std::move(paciente);
        s.propuesta = std::move(propuesta);
        return s;
    }

    // The result has three values: true when the confirmation was sent or queued, false for the
    // button that puts it off, and none when the dialog is closed in another way.
    QCoro::Task<std::optional<bool>> abrirConfirmacion(SolicitudCita s = aceptada()) {
        return confirmarLaHora(ventana.get(), ServiciosDeLaHoja{citas, e.reloj}, std::move(s));
    }
    AppSheet* dialogo() { return en_pantalla::hojaEn(ventana.get(), "confirmar-la-cita"); }
};

TEST_F(ConfirmarLaHoraTest, TheSentenceSaysWhoAcceptedWhat) {
    struct Caso {
        const char* nombre;
        SolicitudCita solicitud;
        const char* dice;
    };
    // Name and professional appear when they are known. Without a time to quote the sentence falls
    // back as a whole: Rosa is given in the last two cases and still the text says "El paciente".
    const Caso casos[] = {
        {"with the patient", aceptada(), "Rosa Quispe aceptó el martes 11 de marzo a las 10:00."},
        {"without the patient", aceptada(std::nullopt),
         "El paciente aceptó el martes 11 de marzo a las 10:00."},
        {"with the professional",
         aceptada(std::nullopt, PropuestaDeHora{.cuando = QStringLiteral("hoy"),
                                                .profesional = QStringLiteral("Dra. Vera")}),
         "El paciente aceptó el hoy con Dra. Vera."},
        {"without a proposal", aceptada(QStringLiteral("Rosa"), std::nullopt),
         "El paciente aceptó la hora."},
        {"a proposal without its time", aceptada(QStringLiteral("Rosa"), PropuestaDeHora{}),
         "El paciente aceptó la hora."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrirConfirmacion(c.solicitud);
        AppSheet* d = dialogo();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(requerido<QLabel>(d, "confirmar-linea")->text(), QString::fromUtf8(c.dice));
        requerido<QPushButton>(d, "confirmar-ahora-no")->click();
        EXPECT_EQ(esperar(tarea), std::optional<bool>(false));
    }
    auto tarea = abrirConfirmacion();
    ASSERT_NE(dialogo(), nullptr);
    // Rejecting the dialog is not the same as pressing the button that puts it off: the result
    // stays empty instead of false.
    dialogo()->reject();
    EXPECT_FALSE(esperar(tarea).has_value()) << "cerrado de otro modo";
    // Counts over the whole test, so neither the button nor the rejection may have posted
    // anything.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kConfirmar), 0u);
}

TEST_F(ConfirmarLaHoraTest, TheMessageGoesTrimmedUpTo600CharactersAndBlanksSendNothing) {
    e.server.on("POST", kConfirmar, Respuesta{.body = R"({"data":{}})"});
    // The 600th character is a z after 599 letters a, so the expected body shows that the cut
    // falls right after it: the exclamation mark typed as number 601 is lost and the z is kept.
    const QString seiscientos = QString(599, u'a') + QStringLiteral("z");
    struct Caso {
        const char* nombre;
        QString escrito;
        Json cuerpo;
    };
    // A text of blanks leaves the key out, so the body is an empty object and not an empty
    // message. Trimming takes the outer spaces and keeps those between words.
    const Caso casos[] = {
        {"blanks only", QStringLiteral("   \n "), Json::object()},
        {"trimmed", QStringLiteral("  Trae tus exámenes  "), Json{{"mensaje", "Trae tus exámenes"}}},
        {"600 and one more", seiscientos + QStringLiteral("!"),
         Json{{"mensaje", seiscientos.toStdString()}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto tarea = abrirConfirmacion();
        AppSheet* d = dialogo();
        ASSERT_NE(d, nullptr);
        auto* campo = requerido<QPlainTextEdit>(d, "confirmar-mensaje");
        campo->setFocus();
        campo->insertPlainText(c.escrito);
        // Checked before sending, so the limit has to hold in the field itself and not just in the
        // request.
        EXPECT_LE(campo->toPlainText().size(), 600);
        requerido<QPushButton>(d, "confirmar-enviar")->click();
        EXPECT_EQ(esperar(tarea), std::optional<bool>(true));
        EXPECT_EQ(Json::parse(ultima("POST", kConfirmar)->body), c.cuerpo);
    }
}

TEST_F(ConfirmarLaHoraTest, WhileSendingBothButtonsWaitAndARefusalKeepsTheDialog) {
    // The 300 ms delay keeps the request under way long enough to check the dialog while it is
    // sending.
    e.server.on("POST", kConfirmar,
                Respuesta{.status = 422, .body = R"({"message":"La hora ya no está."})",
                          .delay = 300ms});
    auto tarea = abrirConfirmacion();
    AppSheet* d = dialogo();
    ASSERT_NE(d, nullptr);
    auto* campo = requerido<QPlainTextEdit>(d, "confirmar-mensaje");
    campo->insertPlainText(QStringLiteral("Trae tus exámenes"));
    auto* enviar = requerido<QPushButton>(d, "confirmar-enviar");
    auto* ahoraNo = requerido<QPushButton>(d, "confirmar-ahora-no");
    enviar->click();
    // Read straight after the click with no wait, so the new text and the two disabled buttons
    // must be set before the click returns. That is what keeps a second click from sending twice.
    EXPECT_EQ(enviar->text(), QStringLiteral("Enviando…"));
    EXPECT_FALSE(enviar->isEnabled());
    EXPECT_FALSE(ahoraNo->isEnabled());
    auto* error = esperarVisible<QLabel>(d, "confirmar-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("La hora ya no está."));
    EXPECT_TRUE(d->isVisible());
    // The typed message survives the refusal, so the user can try again without writing it anew.
    EXPECT_EQ(campo->toPlainText(), QStringLiteral("Trae tus exámenes"));
    EXPECT_EQ(enviar->text(), QStringLiteral("Confirmar y avisarle"));
    EXPECT_TRUE(enviar->isEnabled());
    EXPECT_TRUE(ahoraNo->isEnabled());
    ahoraNo->click();
    EXPECT_EQ(esperar(tarea), std::optional<bool>(false));
}

TEST_F(ConfirmarLaHoraTest, OfflineItIsQueuedAndTheRequestLeavesTheStoredList) {
    // Takes the place of the empty list set up by the fixture. The second request is there to show
    // that confirming s1 takes away that one entry and not the whole list.
    e.server.on("GET", "/api/admin/citas",
                Respuesta{.body = R"({"data":[{"id":"s1","paciente":"Rosa Quispe"},{"id":"s2"}]})"});
    // Loading while the server is up is what puts the list in the store; without it there would be
    // nothing to remove the request from.
    esperar(citas.load());
    // The stored list is found by its path with the query, so this text must match the request
    // made by load() exactly.
    const QString clave = QStringLiteral("/api/admin/citas?estado=nueva");
    ASSERT_EQ(guardado(clave)["data"].size(), 2u);
    e.server.bajar();
    auto tarea = abrirConfirmacion();
    AppSheet* d = dialogo();
    ASSERT_NE(d, nullptr);
    requerido<QPushButton>(d, "confirmar-enviar")->click();
    // A confirmation that waits in the queue counts as done for the caller, just like one that the
    // server accepted.
    EXPECT_EQ(esperar(tarea), std::optional<bool>(true));
    const Json lista = guardado(clave)["data"];
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].value("id", ""), "s2");
    ASSERT_EQ(cola().size(), 1u);
    // The queued entry keeps the confirmation path, so it is this request that waits to be sent.
    EXPECT_EQ(cola()[0].ruta, QString::fromLatin1(kConfirmar));
}

}  // namespace
