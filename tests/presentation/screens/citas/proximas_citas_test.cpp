// The upcoming strip against the loopback server on a clock set by hand: the wording of its
// cards, the server's clock deciding what has ended, the redraw and reload timers, failures
// with and without cards, the professionals' names; and shots over the demo data.
#include "presentation/screens/citas/proximas_citas.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"

#include "bombear.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The stubs and lecturas() share this path, so the requests that get counted are the ones the
// tests answer.
constexpr const char* kSiguientes = "/api/admin/agenda/siguientes";

// Ecuador's wall time: "2027-01-15 10:00" (a Friday) or with seconds.
QDateTime enQuito(const char* cuando) {
    // The blank becomes the T of an ISO date. Sixteen characters mean a time without seconds, so
    // ":00" is added: "2027-01-15 10:00" ends up as "2027-01-15T10:00:00-05:00", while "2027-01-15
    // 10:28:30" only gains the offset.
    const QString texto = QString::fromLatin1(cuando).replace(u' ', u'T');
    const QString completo = texto.size() == 16 ? texto + QStringLiteral(":00") : texto;
    // The offset is written into the text, so the instant does not depend on the zone of the
    // machine. Two of these compare by instant, whatever zone each is expressed in.
    return QDateTime::fromString(completo + QStringLiteral("-05:00"), Qt::ISODate);
}

struct Proxima {
    const char* id;
    const char* paciente;
    const char* inicio;
    const char* fin;
    // With the defaults, rows that give no professional all belong to the same one. A row that
    // needs a second professional must give both the id and the name.
    const char* profesionalId = "p1";
    const char* profesional = "Dra. Vera";
};

// The answer of "siguientes": the server's `ahora` (left out when null) and the appointments.
std::string siguientes(const char* ahora, std::initializer_list<Proxima> citas) {
    // Made an array from the start, so that with no appointments "citas" goes out as an empty list
    // and not as null.
    Json lista = Json::array();
    for (const Proxima& c : citas) {
        lista.push_back({{"id", c.id},
                         {"paciente", c.paciente},
                         {"inicio", enQuito(c.inicio).toString(Qt::ISODate).toStdString()},
                         {"fin", enQuito(c.fin).toString(Qt::ISODate).toStdString()},
                         {"profesionalId", c.profesionalId},
                         {"profesional", c.profesional}});
    }
    Json data = {{"citas", lista}};
    // A null leaves the key out of the answer altogether, which is how a test makes the strip fall
    // back on the device's clock.
    if (ahora) {
        data["ahora"] = enQuito(ahora).toString(Qt::ISODate).toStdString();
    }
    return Json{{"data", data}}.dump();
}

TEST(CuandoEs, WordsTheTimeLeftAsThePatientsDayReadsIt) {
    // The wording contains wall times and calendar days, which are read in the device's zone.
    // Fixing it keeps "2027-01-18 09:30" reading "lun 18, 09:30" on a machine set to another zone.
    const ZonaDelEquipo zona("America/Guayaquil");
    struct Caso {
        const char* inicio;
        const char* fin;
        const char* ahora;
        const char* dice;
    };
    // Minutes left are rounded up: 90 seconds to the end read "2 min", though the last 50 read
    // "termina ya", and 59 min 5 s to the start already read "En 1 h". After an hour, up to four
    // odd minutes are dropped (1 h 4 min is "En 1 h") and five are kept. From three hours on only
    // whole hours show, so 3 h 30 min is "En 4 h". Another day changes the form when it is far
    // enough: 20:00 to 03:00 is "Mañana 03:00", but 23:00 to 01:00 stays "En 2 h".
    const Caso casos[] = {
        {"2027-01-15 10:00", "2027-01-15 10:30", "2027-01-15 10:28:30", "Ahora · termina en 2 min"},
        {"2027-01-15 10:00", "2027-01-15 10:30", "2027-01-15 10:29:10", "Ahora · termina ya"},
        {"2027-01-15 10:00", "2027-01-15 10:30", "2027-01-15 10:00", "Ahora · termina en 30 min"},
        {"2027-01-15 10:45", "2027-01-15 11:00", "2027-01-15 10:00", "En 45 min"},
        {"2027-01-15 10:59", "2027-01-15 11:30", "2027-01-15 10:00", "En 59 min"},
        {"2027-01-15 10:59:05", "2027-01-15 11:30", "2027-01-15 10:00", "En 1 h"},
        {"2027-01-15 11:04", "2027-01-15 11:30", "2027-01-15 10:00", "En 1 h"},
        {"2027-01-15 11:05", "2027-01-15 11:30", "2027-01-15 10:00", "En 1 h 5 min"},
        {"2027-01-15 12:59", "2027-01-15 13:30", "2027-01-15 10:00", "En 2 h 59 min"},
        {"2027-01-15 13:00", "2027-01-15 13:30", "2027-01-15 10:00", "En 3 h"},
        {"2027-01-15 13:30", "2027-01-15 14:00", "2027-01-15 10:00", "En 4 h"},
        {"2027-01-15 17:00", "2027-01-15 17:30", "2027-01-15 10:00", "En 7 h"},
        {"2027-01-16 03:00", "2027-01-16 03:30", "2027-01-15 20:00", "Mañana 03:00"},
        {"2027-01-16 01:00", "2027-01-16 01:30", "2027-01-15 23:00", "En 2 h"},
        {"2027-01-18 09:30", "2027-01-18 10:00", "2027-01-15 10:00", "lun 18, 09:30"},
        {"2027-01-20 16:20", "2027-01-20 17:00", "2027-01-15 10:00", "mié 20, 16:20"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.inicio) + " from " + c.ahora);
        // The expected texts hold "·", "ñ" and "é", so they are read as UTF-8; the dates are plain
        // ASCII.
        EXPECT_EQ(cuandoEs(enQuito(c.inicio), enQuito(c.fin), enQuito(c.ahora)),
                  QString::fromUtf8(c.dice));
    }
}

TEST(CuandoEs, CountsCalendarDaysInTheDevicesZone) {
    struct Caso {
        const char* zona;
        const char* inicio;
        const char* ahora;
        const char* dice;
    };
    // Local wall times of the zone, without offset.
    const Caso casos[] = {
        {"America/Guayaquil", "2025-03-05T05:00:00", "2025-03-04T22:00:00", "Mañana 05:00"},
        {"America/Guayaquil", "2025-03-05T01:30:00", "2025-03-04T23:30:00", "En 2 h"},
        {"America/Guayaquil", "2025-03-07T09:30:00", "2025-03-04T10:00:00", "vie 7, 09:30"},
        // The clocks go forward that night: midnight to midnight is 47 hours.
        {"Europe/Madrid", "2025-03-31T09:00:00", "2025-03-29T22:00:00", "lun 31, 09:00"},
        {"Europe/Madrid", "2025-03-30T09:00:00", "2025-03-29T22:00:00", "Mañana 09:00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.zona) + " " + c.inicio + " from " + c.ahora);
        // Set for each row before its dates are parsed: a text without offset becomes local time,
        // so it takes whichever zone is in force at that moment.
        const ZonaDelEquipo zona(c.zona);
        const QDateTime inicio = QDateTime::fromString(QString::fromLatin1(c.inicio), Qt::ISODate);
        const QDateTime ahora = QDateTime::fromString(QString::fromLatin1(c.ahora), Qt::ISODate);
        // No row has started yet, so the end, half an hour after the start, does not affect the
        // wording.
        EXPECT_EQ(cuandoEs(inicio, inicio.addSecs(1800), ahora), QString::fromUtf8(c.dice));
    }
}

// A window stays open for the whole test and strips are put into it. The clock, the server and the
// API client come from the base through `e`; the strip reads through `fuente` and takes its time
// and its timers from `e.reloj`, so nothing here waits for real minutes.
class ProximasCitasTest : public ConUsuario {
protected:
    ProximasCitasTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        // The device's clock starts every test on Friday at 10:00, and the times in the tests are
        // counted from there unless the answer brings an `ahora`.
        e.reloj.setNow(enQuito("2027-01-15 10:00"));
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height below, so a strip inserted at position 0 stays at the
        // top with its own height.
        columna->addStretch();
        showWidget(ventana.get(), QSize(1280, 240));
    }

    void TearDown() override {
        // The window goes before the base is torn down, and takes with it any strip still inside,
        // while the clock and the data source that strip refers to exist.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Inserting the strip makes it a child of the window, which deletes it if the test does not. A
    // test may also delete it earlier or hold it in a unique_ptr, because a destroyed child leaves
    // its parent and is not deleted twice.
    ProximasCitas* tira() {
        auto* t = new ProximasCitas(fuente, e.reloj);
        static_cast<QVBoxLayout*>(ventana->layout())->insertWidget(0, t);
        // The window is already on screen, so a child added now has to be shown explicitly; the
        // tests ask isVisible() straight away.
        t->show();
        return t;
    }

    // The strip with its first answer on screen.
    ProximasCitas* cargada() {
        ProximasCitas* t = tira();
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(waitFor([&] { return t->cargada(); }));
        // The condition is never true, so this simply runs the event loop for 20 ms and lets the
        // layout place the new cards before they are sorted by position.
        bombearHasta([] { return false; }, 20);
        return t;
    }

    // The cards on screen, from left to right.
    static std::vector<TarjetaDeCita*> tarjetas(const QWidget* t) {
        std::vector<TarjetaDeCita*> vistas;
        for (TarjetaDeCita* c : t->findChildren<TarjetaDeCita*>()) {
            // A card that is still a child but hidden is not on screen and must not count.
            if (c->isVisible()) {
                vistas.push_back(c);
            }
        }
        // findChildren follows the object tree, which need not match the layout, so the order
        // comes from the horizontal position.
        std::sort(vistas.begin(), vistas.end(),
                  [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        return vistas;
    }
    static QStringList claves(const QWidget* t) {
        QStringList nombres;
        for (const TarjetaDeCita* c : tarjetas(t)) {
            nombres << c->objectName();
        }
        return nombres;
    }
    static TarjetaDeCita* tarjeta(const QWidget* t, const char* id) {
        for (TarjetaDeCita* c : tarjetas(t)) {
            if (c->objectName() == QStringLiteral("proxima-") + QString::fromLatin1(id)) {
                return c;
            }
        }
        // The failure is recorded and the test goes on with null. linea() accepts that null;
        // calling property() on the result needs the card to exist.
        ADD_FAILURE() << "no card " << id;
        return nullptr;
    }
    static QString linea(const QWidget* tarjeta, const char* clave) {
        const auto* l = tarjeta ? findByName<QLabel>(tarjeta, QString::fromLatin1(clave)) : nullptr;
        // A marker text stands for a missing label, which tells it apart from a label that is
        // there but empty.
        return l ? l->text() : QStringLiteral("<none>");
    }
    static QWidget* aLaVista(const QWidget* raiz, const char* clave) {
        // Returns null both for a widget that does not exist and for one that is hidden; the tests
        // treat the two alike.
        for (QWidget* w : raiz->findChildren<QWidget*>(QString::fromLatin1(clave))) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }

    std::size_t lecturas() const { return en_pantalla::pedidasA(e.server, "GET", kSiguientes); }

    // Declared first, so the zone is in force before the other members are built and until they
    // are gone.
    const ZonaDelEquipo zona_{"America/Guayaquil"};
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    std::unique_ptr<QWidget> ventana;
};

TEST_F(ProximasCitasTest, TheServersClockDecidesWhenAnAppointmentHasEndedAtTheNextRedraw) {
    // The device's clock is ten minutes slow.
    e.server.on(
        "GET", kSiguientes,
        Respuesta{.body = siguientes("2027-01-15 10:10",
                                     {{"c1", "Ana", "2027-01-15 09:40", "2027-01-15 10:10:20"},
                                      {"c2", "Luis", "2027-01-15 11:00", "2027-01-15 11:30"}})});
    ProximasCitas* t = cargada();
    // The strip's time is the server's 10:10 although the device says 10:00. The ten minutes of
    // difference are kept as the device's clock moves on.
    EXPECT_EQ(t->ahora(), enQuito("2027-01-15 10:10"));
    EXPECT_EQ(claves(t), (QStringList{"proxima-c1", "proxima-c2"}));
    // Twenty seconds are left until 10:10:20, too few to be worded in minutes.
    EXPECT_EQ(linea(tarjeta(t, "c1"), "proxima-cuando"), QStringLiteral("Ahora · termina ya"));
    // Counted from the server's time: by the device's it would be an hour.
    EXPECT_EQ(linea(tarjeta(t, "c2"), "proxima-cuando"), QStringLiteral("En 50 min"));
    EXPECT_TRUE(tarjeta(t, "c1")->property("primera").toBool());
    EXPECT_FALSE(tarjeta(t, "c2")->property("primera").toBool());

    // c1 ends after 20 seconds, yet at 29 it is still drawn: an ended card goes at the next
    // redraw, which comes every 30 seconds. The cards are read right after advance(), with no
    // event loop in between, so the redraw happens within that call.
    e.reloj.advance(29s);
    EXPECT_EQ(claves(t), (QStringList{"proxima-c1", "proxima-c2"}));
    e.reloj.advance(1s);
    EXPECT_EQ(claves(t), QStringList{"proxima-c2"});
    EXPECT_TRUE(tarjeta(t, "c2")->property("primera").toBool());
    // Still a single request: the card left through the redraw, without asking the server again.
    EXPECT_EQ(lecturas(), 1u);
}

TEST_F(ProximasCitasTest, ReloadsEveryTwoMinutesAndKeepsItsCardsWhenAReloadFails) {
    e.server.on("GET", kSiguientes,
                Respuesta{.body = siguientes(
                              nullptr, {{"c2", "Luis", "2027-01-15 11:00", "2027-01-15 11:30"}})});
    ProximasCitas* t = cargada();
    EXPECT_EQ(claves(t), QStringList{"proxima-c2"});

    // The new answer is in place before the clock moves, so the reload finds c3 and a changed card
    // proves that it happened.
    e.server.on("GET", kSiguientes,
                Respuesta{.body = siguientes(
                              nullptr, {{"c3", "Eva", "2027-01-15 12:00", "2027-01-15 12:30"}})});
    e.reloj.advance(119s);
    // A request sent too early would need a moment to reach the server; counting at once could
    // miss it.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(lecturas(), 1u);
    e.reloj.advance(1s);
    ASSERT_TRUE(waitFor([&] { return claves(t) == QStringList{"proxima-c3"}; }));
    EXPECT_EQ(lecturas(), 2u);

    e.server.on("GET", kSiguientes, Respuesta{.status = 500, .body = R"({"message":"Caído."})"});
    e.reloj.advance(120s);
    ASSERT_TRUE(waitFor([&] { return t->error().has_value(); }));
    bombearHasta([] { return false; }, 20);
    EXPECT_EQ(lecturas(), 3u);
    // A failed reload sets error() but touches nothing on screen: the old card stays, with neither
    // message nor retry button.
    EXPECT_EQ(claves(t), QStringList{"proxima-c3"});
    EXPECT_EQ(aLaVista(t, "proximas-vacio"), nullptr);
    EXPECT_EQ(aLaVista(t, "proximas-reintentar"), nullptr);

    // Once the last card has ended, the error shows with its retry.
    e.reloj.setNow(enQuito("2027-01-15 12:30"));
    // The jump to 12:30 is followed by the 30 seconds that bring a redraw. c3 ends at 12:30, so it
    // goes, and with no card left the stored error can show.
    e.reloj.advance(30s);
    ASSERT_NE(aLaVista(t, "proximas-vacio"), nullptr);
    auto* vacio = qobject_cast<QLabel*>(aLaVista(t, "proximas-vacio"));
    EXPECT_EQ(vacio->text(), QStringLiteral("No se pudieron cargar las próximas citas."));
    EXPECT_EQ(vacio->property("rol").toString(), QStringLiteral("error"));
    auto* reintentar = qobject_cast<QPushButton*>(aLaVista(t, "proximas-reintentar"));
    ASSERT_NE(reintentar, nullptr);
    e.server.on("GET", kSiguientes,
                Respuesta{.body = siguientes(
                              nullptr, {{"c4", "Rosa", "2027-01-15 13:00", "2027-01-15 13:30"}})});
    QTest::mouseClick(reintentar, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return claves(t) == QStringList{"proxima-c4"}; }));
    // A good answer clears the error, so the message cannot come back when the new card ends.
    EXPECT_FALSE(t->error());
    EXPECT_EQ(aLaVista(t, "proximas-vacio"), nullptr);

    // Gone, it reads no more.
    const std::size_t antes = lecturas();
    // Deleting the strip also takes it out of the window, so TearDown does not delete it again.
    delete t;
    // Three reload periods pass: a timer left behind on the clock would fire and raise the count.
    e.reloj.advance(360s);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(lecturas(), antes);
}

TEST_F(ProximasCitasTest, BeforeTheFirstAnswerASpaceThenTheEmptyLineOrTheErrorWithRetry) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        const char* dice;
        const char* rol;
        bool reintentar;
    };
    // The second row ends at 10:00 exactly, which is also the server's time: an appointment is
    // over at its end, not after it. It therefore gives the same line as an empty list.
    const Caso casos[] = {
        {"nothing ahead", Respuesta{.body = siguientes("2027-01-15 10:00", {})},
         "No hay más citas en los próximos 7 días.", "apagado", false},
        {"only one that has ended",
         Respuesta{.body = siguientes("2027-01-15 10:00",
                                      {{"c1", "Ana", "2027-01-15 09:00", "2027-01-15 10:00"}})},
         "No hay más citas en los próximos 7 días.", "apagado", false},
        {"the first load fails", Respuesta{.status = 500, .body = R"({"message":"Caído."})"},
         "No se pudieron cargar las próximas citas.", "error", true},
    };
    // Taken by value, because the delay is set on the row and the table is const.
    for (Caso c : casos) {
        SCOPED_TRACE(c.nombre);
        // Holds the answer back long enough for the waiting space to be seen first.
        c.respuesta.delay = 200ms;
        e.server.on("GET", kSiguientes, c.respuesta);
        // Destroyed at the end of each turn, so the next row begins with a strip that has had no
        // answer.
        auto t = std::unique_ptr<ProximasCitas>(tira());
        EXPECT_EQ(t->objectName(), QStringLiteral("proximas-citas"));
        QWidget* espera = aLaVista(t.get(), "proximas-espera");
        ASSERT_NE(espera, nullptr);
        // The space has a fixed height while there is nothing to draw, and no message shows until
        // the outcome is known.
        EXPECT_EQ(espera->height(), 56);
        EXPECT_EQ(aLaVista(t.get(), "proximas-vacio"), nullptr);

        // Both outcomes use this same label, so waiting for it serves the three rows.
        ASSERT_TRUE(waitFor([&] { return aLaVista(t.get(), "proximas-vacio") != nullptr; }));
        auto* vacio = qobject_cast<QLabel*>(aLaVista(t.get(), "proximas-vacio"));
        EXPECT_EQ(vacio->text(), QString::fromUtf8(c.dice));
        EXPECT_EQ(vacio->property("rol").toString(), QString::fromLatin1(c.rol));
        EXPECT_EQ(aLaVista(t.get(), "proximas-reintentar") != nullptr, c.reintentar);
        EXPECT_EQ(aLaVista(t.get(), "proximas-espera"), nullptr);
        EXPECT_TRUE(tarjetas(t.get()).empty());
    }
}

TEST_F(ProximasCitasTest, CardsNameTheProfessionalsOnlyWhenThereAreSeveral) {
    struct Caso {
        const char* nombre;
        const char* segundoId;
        const char* segundo;
        const char* quienDeC1;
    };
    // Only c2 changes between the rows; c1 and c3 keep the default professional. With "p1"
    // everywhere there is one and c1 reads just "Ana Vera"; with "p2" there are two and the name
    // is added.
    const Caso casos[] = {
        {"one professional", "p1", "Dra. Vera", "Ana Vera"},
        {"two professionals", "p2", "Dr. Paz", "Ana Vera · Dra. Vera"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kSiguientes,
                    Respuesta{.body = siguientes(
                                  "2027-01-15 10:00",
                                  {{"c1", "Ana Vera", "2027-01-15 11:00", "2027-01-15 11:30"},
                                   {"c2", "Luis Mora", "2027-01-15 09:45", "2027-01-15 10:30",
                                    c.segundoId, c.segundo},
                                   {"c3", "María Fernanda Villavicencio Castro de la Torre",
                                    "2027-01-16 09:00", "2027-01-16 09:30"}})});
        auto t = std::unique_ptr<ProximasCitas>(cargada());
        // c2 started at 09:45, before c1, and still comes second: the cards keep the order of the
        // answer and are not sorted by time.
        ASSERT_EQ(claves(t.get()), (QStringList{"proxima-c1", "proxima-c2", "proxima-c3"}));
        TarjetaDeCita* c1 = tarjeta(t.get(), "c1");
        EXPECT_EQ(linea(c1, "proxima-quien"), QString::fromUtf8(c.quienDeC1));
        // The tooltip names the professional either way.
        EXPECT_TRUE(c1->toolTip().contains(
            QStringLiteral("viernes 15 de enero, 11:00 – 11:30 · con Dra. Vera")))
            << c1->toolTip().toStdString();
        EXPECT_TRUE(c1->property("primera").toBool());
        EXPECT_EQ(c1->property("rol").toString(), QStringLiteral("banda"));

        // Started: in the primary colour, although it is not the first.
        TarjetaDeCita* c2 = tarjeta(t.get(), "c2");
        EXPECT_EQ(linea(c2, "proxima-cuando"), QStringLiteral("Ahora · termina en 30 min"));
        EXPECT_EQ(findByName(c2, QStringLiteral("proxima-cuando"))->property("rol").toString(),
                  QStringLiteral("primario"));
        EXPECT_NE(findByName(c1, QStringLiteral("proxima-cuando"))->property("rol").toString(),
                  QStringLiteral("primario"));
        // "primera" follows the position, not the state: c1 has it without having started, and c2,
        // already running, does not.
        EXPECT_FALSE(c2->property("primera").toBool());

        // A long name is cut to the widest card.
        TarjetaDeCita* c3 = tarjeta(t.get(), "c3");
        EXPECT_EQ(linea(c3, "proxima-cuando"), QStringLiteral("Mañana 09:00"));
        // The cut shows as the single character "…", not as three dots.
        EXPECT_TRUE(linea(c3, "proxima-quien").endsWith(u'…'));
        for (const TarjetaDeCita* card : tarjetas(t.get())) {
            SCOPED_TRACE(card->objectName().toStdString());
            EXPECT_GE(card->width(), TarjetaDeCita::kAnchoMinimo);
            EXPECT_LE(card->width(), TarjetaDeCita::kAnchoMaximo);
        }
    }
}

TEST_F(ProximasCitasTest, Screenshots) {
    // The demo's marks give today's times; the demo server sends no `ahora`, so the strip keeps
    // to the device's clock.
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    // Today's real date, because the demo's times are laid on the current day. At 09:50 the first
    // card is ten minutes away.
    e.reloj.setNow(QDateTime(QDate::currentDate(), QTime(9, 50)));
    struct Caso {
        QSize tamano;
        const char* captura;
    };
    const Caso casos[] = {
        {QSize(1280, 130), "citas-proximas.png"},
        {QSize(390, 130), "citas-proximas-estrecha.png"},
    };
    auto t = std::unique_ptr<ProximasCitas>(cargada());
    EXPECT_EQ(claves(t.get()),
              (QStringList{"proxima-cita-202", "proxima-cita-204", "proxima-cita-205",
                           "proxima-cita-211", "proxima-cita-212"}));
    EXPECT_EQ(linea(tarjeta(t.get(), "cita-202"), "proxima-cuando"), QStringLiteral("En 10 min"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.captura);
        ventana->resize(c.tamano);
        // Gives the layout time to settle at the new width before it is checked and captured.
        bombearHasta([] { return false; }, 150);
        EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
        EXPECT_EQ(filasVacias(ventana.get()), QStringList());
        // What the strip asks for must fit the height of the shot, also at 390 pixels wide.
        EXPECT_LE(t->sizeHint().height(), c.tamano.height());
        en_pantalla::capturar(ventana.get(), c.captura);
    }
}

}  // namespace
