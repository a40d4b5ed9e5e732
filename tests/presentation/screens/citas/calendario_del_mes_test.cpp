// The agenda's month calendar and missing-steps card against the loopback server, on a clock
// set by hand: the grid of a month, what a day cell shows, marking with a long press, the
// month's error and arrows, and what the assistant still lacks.
#include "presentation/screens/citas/calendario_del_mes.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/citas/agenda_tab.h"
#include "presentation/widgets/app_card.h"

#include "entorno.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* kMes = "/api/admin/agenda/mes";

// A month starts on Monday here: the blanks are the weekdays before the 1st, and the rows are
// blanks plus days, divided by seven and rounded up. June 2025 has 6 + 30 = 36 cells, one more
// than five rows hold, so it needs a sixth. February 2021 has 0 + 28 and fits in four.
TEST(CuadriculaDelMes, BlanksDaysAndRows) {
    struct Caso {
        QDate mes;
        int blancos;
        int dias;
        int filas;
    };
    const Caso casos[] = {
        {QDate(2025, 9, 1), 0, 30, 5},  // starts on a Monday
        {QDate(2025, 6, 1), 6, 30, 6},  // starts on a Sunday
        {QDate(2024, 2, 1), 3, 29, 5},  // a leap February
        {QDate(2025, 3, 1), 5, 31, 6},  // 31 days from a Saturday
        {QDate(2021, 2, 1), 0, 28, 4},  // four whole weeks
    };
    for (const Caso& c : casos) {
        const CuadriculaDelMes cuadricula = CuadriculaDelMes::de(c.mes);
        EXPECT_EQ(cuadricula.blancos, c.blancos) << c.mes.toString().toStdString();
        EXPECT_EQ(cuadricula.dias, c.dias) << c.mes.toString().toStdString();
        EXPECT_EQ(cuadricula.filas, c.filas) << c.mes.toString().toStdString();
    }
}

// The three functions take a plain state and need no widget, so the precedence can be checked row
// by row: a block replaces the count with a dot, a mark's amber wins over the selected colour, and
// the ring for today appears when the circle has no fill.
TEST(CasillaDelDia, WhatTheCircleAndTheLineShow) {
    using R = CasillaDelDia::Relleno;
    using D = CasillaDelDia::Debajo;
    struct Caso {
        const char* nombre;
        EstadoDeCasilla estado;
        R relleno;
        bool anillo;
        D debajo;
    };
    const Caso casos[] = {
        {"blocked with appointments: the dot, no count",
         {.citas = 3, .bloqueada = true},
         R::ninguno,
         false,
         D::punto},
        {"appointments", {.citas = 2}, R::ninguno, false, D::cuenta},
        {"selected and marked: amber",
         {.seleccionada = true, .marcada = true},
         R::ambar,
         false,
         D::nada},
        {"selected", {.seleccionada = true, .hoy = true}, R::primario, false, D::nada},
        {"today alone: the ring", {.hoy = true}, R::ninguno, true, D::nada},
        {"today marked: no ring", {.hoy = true, .marcada = true}, R::ambar, false, D::nada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(CasillaDelDia::relleno(c.estado), c.relleno);
        EXPECT_EQ(CasillaDelDia::anillo(c.estado), c.anillo);
        EXPECT_EQ(CasillaDelDia::debajo(c.estado), c.debajo);
    }
}

// The first argument says whether opening hours are set, the second lists the sites. The result is
// an empty optional when nothing is lacking, which also holds for a practice with hours and no
// sites.
TEST(LoQueFalta, StepsForTheMissingHoursAndAddresses) {
    const auto sede = [](const char* nombre, std::optional<QString> direccion) {
        return Sede{.id = QString::fromLatin1(nombre),
                    .nombre = QString::fromUtf8(nombre),
                    .direccion = std::move(direccion)};
    };
    EXPECT_FALSE(LoQueFalta::de(true, {sede("Norte", QStringLiteral("Av. 6 de Diciembre"))}));
    EXPECT_FALSE(LoQueFalta::de(true, {}));

    // With a single site the step speaks of "Tu consultorio" and leaves out the site's name, since
    // there is nothing to tell it apart from.
    std::optional<LoQueFalta> f = LoQueFalta::de(true, {sede("Norte", std::nullopt)});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->titulo, QStringLiteral("Al bot le falta un dato para agendar"));
    ASSERT_EQ(f->pasos.size(), 1u);
    EXPECT_EQ(f->pasos[0].texto, QStringLiteral("Tu consultorio: falta la dirección"));
    EXPECT_TRUE(f->pasos[0].aviso);

    // An address made of spaces counts as missing. With two sites the step has to name the one
    // concerned, so "Norte" appears in the text and "Sur", whose address is filled, adds no step.
    f = LoQueFalta::de(true,
                       {sede("Norte", QStringLiteral("   ")), sede("Sur", QStringLiteral("x"))});
    ASSERT_TRUE(f);
    ASSERT_EQ(f->pasos.size(), 1u) << "una dirección en blanco falta";
    EXPECT_EQ(f->pasos[0].texto, QStringLiteral("Sede «Norte»: falta la dirección"));

    // Missing hours change the title as well as the step. This step carries a button text and is
    // not flagged as a warning, unlike the address step above.
    f = LoQueFalta::de(false, {sede("Norte", QStringLiteral("Av. Amazonas"))});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->titulo, QStringLiteral("Aún no tienes horario de atención"));
    ASSERT_EQ(f->pasos.size(), 1u);
    EXPECT_EQ(f->pasos[0].texto, QStringLiteral("Horario de atención: sin poner"));
    EXPECT_EQ(f->pasos[0].boton, QStringLiteral("Poner mi horario"));
    EXPECT_FALSE(f->pasos[0].aviso);
}

class CalendarioTest : public ConUsuario {
protected:
    // The answers are registered before the calendar is built and the month is read, so the first
    // read already finds them. An offset of 0 reads the month on view again, and waiting for it
    // means a test body starts with the counts in place.
    void SetUp() override {
        ConUsuario::SetUp();
        AppTheme::light().apply(*qApp);
        // Weekdays are numbered from Sunday as 0, so [0,2] means Sundays and Tuesdays. The 4th and
        // the 11th are both Tuesdays; the 11th has an appointment and a block at once.
        e.server.on("GET", kMes,
                    Respuesta{.body = R"({"data":{"diasQueAtiende":[0,2],)"
                                      R"("citasPorDia":{"2025-03-04":2,"2025-03-11":1},)"
                                      R"("diasBloqueados":["2025-03-11"]}})"});
        // Choosing a day can ask for its agenda, so an empty one is ready for the tests that open
        // a day.
        e.server.on("GET", "/api/admin/agenda/dia", Respuesta{.body = R"({"data":{"agenda":[]}})"});
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->addWidget(new CalendarioDelMes(agenda, e.reloj));
        showWidget(ventana.get(), QSize(700, 700));
        esperar(agenda.cambiarMes(0));
    }

    // The calendar was given the provider and the clock, so it is destroyed while both still
    // exist, before the base class takes down its part.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Finds a cell by its ISO date and gives null when the grid has no such day. Tests call it
    // again after each change instead of keeping the pointer, because the cells may have been
    // replaced.
    CasillaDelDia* casilla(const char* dia) {
        return findByName<CasillaDelDia>(ventana.get(),
                                         QStringLiteral("casilla-") + QString::fromLatin1(dia));
    }

    // Presses a cell with the mouse for `cuanto` on the clock.
    void pulsar(const char* dia, std::chrono::milliseconds cuanto = 0ms) {
        CasillaDelDia* c = casilla(dia);
        // A fatal assertion leaves this helper but not the test that called it; the failure is
        // still recorded.
        ASSERT_NE(c, nullptr) << dia;
        // Advancing the clock can run the long press, and what follows from it may delete the
        // cell. The guarded pointer turns null in that case, and the release is then not sent to a
        // dead widget.
        const QPointer<CasillaDelDia> viva(c);
        QTest::mousePress(c, Qt::LeftButton);
        e.reloj.advance(cuanto);
        if (viva) {
            QTest::mouseRelease(c, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
    }

    // Tuesday 4 March 2025 at 15:00 UTC, before the holder reads the time.
    bool enMarzo_ = (e.reloj.setNow(QDateTime(QDate(2025, 3, 4), QTime(15, 0), Qt::UTC)), true);
    // Members are built in the order written: the clock is set first, then the source, then the
    // provider that refers to it. Moving the provider above the clock setting would let it start
    // on another date.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
    std::unique_ptr<QWidget> ventana;
};

TEST_F(CalendarioTest, TheMonthShowsItsNameInitialsAttendedDaysCountsAndBlocks) {
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "mes-nombre")->text(),
              QStringLiteral("marzo de 2025"));
    QStringList iniciales;
    for (int c = 0; c < 7; ++c) {
        iniciales << findByName<QLabel>(ventana.get(), QStringLiteral("inicial-%1").arg(c))->text();
    }
    EXPECT_EQ(iniciales.join(QLatin1Char(' ')), QStringLiteral("L M X J V S D"));
    // March has 31 days, so the cell of the 31st exists and a 32nd must not, which shows that the
    // grid stops at the month's end.
    EXPECT_NE(casilla("2025-03-31"), nullptr);
    EXPECT_EQ(casilla("2025-03-32"), nullptr);
    EXPECT_TRUE(casilla("2025-03-02")->estado().atiende) << "0 es el domingo";
    EXPECT_TRUE(casilla("2025-03-04")->estado().atiende);
    EXPECT_FALSE(casilla("2025-03-05")->estado().atiende);
    // Nobody has picked a day yet, so the selected one is today by the hand-set clock.
    EXPECT_TRUE(casilla("2025-03-04")->estado().seleccionada);
    EXPECT_TRUE(casilla("2025-03-04")->estado().hoy);
    EXPECT_EQ(casilla("2025-03-04")->estado().citas, 2);
    EXPECT_TRUE(casilla("2025-03-11")->estado().bloqueada);

    // The number 7 must be neither taken as Sunday, as ISO weekdays would have it, nor wrapped
    // round to 0. The 2nd and the 9th are Sundays and the 3rd is a Monday; none may show as
    // attended.
    e.server.on("GET", kMes, Respuesta{.body = R"({"data":{"diasQueAtiende":[7]}})"});
    esperar(agenda.cambiarMes(0));
    for (const char* dia : {"2025-03-02", "2025-03-03", "2025-03-09"}) {
        EXPECT_FALSE(casilla(dia)->estado().atiende) << "7 no es ningún día: " << dia;
    }
}

TEST_F(CalendarioTest, ALongPressMarksAndWhileMarkingAClickMarksInsteadOfOpening) {
    // The press lasts exactly the threshold, which is already enough to mark.
    pulsar("2025-03-10", CasillaDelDia::kLargo);
    EXPECT_EQ(agenda.diasMarcados(), QStringList{QStringLiteral("2025-03-10")});
    EXPECT_EQ(AgendaProvider::clave(agenda.diaElegido().date()), QStringLiteral("2025-03-04"))
        << "la pulsación larga no abre el día";

    // Once a day is marked, a press of no duration adds a second mark and leaves the chosen day
    // where it was.
    pulsar("2025-03-12");
    EXPECT_EQ(agenda.diasMarcados(),
              (QStringList{QStringLiteral("2025-03-10"), QStringLiteral("2025-03-12")}));
    EXPECT_EQ(AgendaProvider::clave(agenda.diaElegido().date()), QStringLiteral("2025-03-04"));
    EXPECT_TRUE(casilla("2025-03-12")->estado().marcada);

    // A tap on a marked day removes its mark, and removing the last one ends the marking mode. The
    // next tap can then open a day again.
    pulsar("2025-03-12");
    pulsar("2025-03-10");
    EXPECT_FALSE(agenda.marcando());
    // A press of 200 ms falls short of the long press, so it counts as a tap.
    pulsar("2025-03-20", 200ms);
    EXPECT_EQ(AgendaProvider::clave(agenda.diaElegido().date()), QStringLiteral("2025-03-20"))
        << "sin marcas, un toque abre el día";
    EXPECT_FALSE(agenda.marcando());
}

TEST_F(CalendarioTest, RetryReloadsTheSameMonthAndTheArrowsEmptyItUntilTheNextArrives) {
    // The month was loaded in the set-up, so this refusal arrives with good data on screen. The
    // message and the retry button appear, while the earlier counts stay.
    e.server.on("GET", kMes, Respuesta{.status = 400, .body = R"({"message":"x"})"});
    esperar(agenda.cambiarMes(0));
    auto* reintentar = esperarVisible<QPushButton>(ventana.get(), "mes-reintentar");
    ASSERT_NE(reintentar, nullptr);
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "mes-error")->text(),
              QStringLiteral("No se pudo actualizar el mes. Reintenta."));
    EXPECT_EQ(casilla("2025-03-04")->estado().citas, 2) << "lo de antes se queda";

    // The delay leaves a gap between the click and the answer in which the old count can be
    // observed.
    e.server.on("GET", kMes,
                Respuesta{.body = R"({"data":{"citasPorDia":{"2025-03-04":5}}})", .delay = 200ms});
    reintentar->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(agenda.mesVisible(), QDate(2025, 3, 1));
    EXPECT_EQ(casilla("2025-03-04")->estado().citas, 2) << "reintentar no vacía";
    // The cell is looked up on each poll, so the wait still works if the answer rebuilds the grid.
    ASSERT_TRUE(waitFor([&] { return casilla("2025-03-04")->estado().citas == 5; }));

    e.server.on("GET", kMes,
                Respuesta{.body = R"({"data":{"citasPorDia":{"2025-04-01":3}}})", .delay = 200ms});
    // Unlike a retry, an arrow changes the name at once and clears the counts, because March's
    // figures would be wrong under April's heading.
    requerido<QToolButton>(ventana.get(), "mes-siguiente")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "mes-nombre")->text(),
              QStringLiteral("abril de 2025"));
    EXPECT_EQ(casilla("2025-04-01")->estado().citas, 0) << "vacío hasta que llegue";
    // The selection belongs to a full date: 4 March is chosen, so 4 April must not look selected
    // just because the day number matches.
    EXPECT_FALSE(casilla("2025-04-04")->estado().seleccionada);
    ASSERT_TRUE(waitFor([&] { return casilla("2025-04-01")->estado().citas == 3; }));
}

}  // namespace
