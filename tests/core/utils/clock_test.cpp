/*
 * Checks two clocks: ManualClock, whose timers come due only when a test calls advance(), and
 * SystemClock, whose timers need a running event loop. A timer lasts no longer than the
 * TimerHandle returned for it, so tests keep handles in local variables even when they never read
 * them. In the manual tests a Registro collects the fires through callbacks made by anotar(), and
 * its list is compared after an advance. Where a Registro is used, the clock is declared first,
 * then the Registro that refers to it, then the handles.
 */
#include "manual_clock.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QDateTime kInicio = QDateTime(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC);

// Each fire is recorded as (name, clock reading in ms after kInicio).
struct Registro {
    // Held by reference, so the clock must outlive the Registro.
    ManualClock& reloj;
    std::vector<std::pair<QString, qint64>> disparos;

    // The callback captures this, so the Registro must neither move nor die while a timer can
    // still fire. It reads the clock at the moment of firing, which proves that advance() sets the
    // time to the timer's due instant before calling it, not to the end of the span.
    std::function<void()> anotar(QString nombre) {
        return [this, nombre] {
            disparos.emplace_back(nombre, reloj.ahoraMs() - kInicio.toMSecsSinceEpoch());
        };
    }
};

using Disparos = std::vector<std::pair<QString, qint64>>;

TEST(ManualClockTest, ReadsTheInstantItWasGiven) {
    ManualClock reloj(kInicio);
    EXPECT_EQ(reloj.ahora(), kInicio);
    EXPECT_EQ(reloj.ahora().timeSpec(), Qt::UTC);
    EXPECT_EQ(reloj.ahoraMs(), kInicio.toMSecsSinceEpoch());
    reloj.advance(1500ms);
    EXPECT_EQ(reloj.ahora(), kInicio.addMSecs(1500));
}

TEST(ManualClockTest, FiresDueTimersInDueOrder) {
    ManualClock reloj(kInicio);
    Registro r{reloj, {}};
    auto tarde = reloj.singleShot(900ms, nullptr, r.anotar("tarde"));
    auto cada = reloj.periodic(350ms, nullptr, r.anotar("cada"));
    auto pronto = reloj.singleShot(100ms, nullptr, r.anotar("pronto"));
    auto empate = reloj.singleShot(700ms, nullptr, r.anotar("empate"));

    // One millisecond short of the first period, so only the timer due at 100 has fired.
    reloj.advance(349ms);
    EXPECT_EQ(r.disparos, (Disparos{{"pronto", 100}}));

    reloj.advance(1000ms - 349ms);
    // The periodic one fires once per period crossed. At 700 "empate" goes first: the periodic
    // one was scheduled again, for 700, only when it fired at 350 (as QTimer orders them).
    EXPECT_EQ(
        r.disparos,
        (Disparos{{"pronto", 100}, {"cada", 350}, {"empate", 700}, {"cada", 700}, {"tarde", 900}}));
    EXPECT_EQ(reloj.ahoraMs() - kInicio.toMSecsSinceEpoch(), 1000);

    // Over a long span only the periodic one fires again: at every multiple of 350 in
    // (1000, 1801000].
    r.disparos.clear();
    reloj.advance(30min);
    // 1801000 / 350 is 5145.7 and 1000 / 350 is 2.9, so 5145 - 2 = 5143 multiples fall in the
    // span, from 3 × 350 = 1050 to 5145 × 350 = 1800750.
    EXPECT_EQ(r.disparos.size(), 5143u);
    EXPECT_EQ(r.disparos.front(), std::pair(QString("cada"), qint64(1050)));
    EXPECT_EQ(r.disparos.back(), std::pair(QString("cada"), qint64(1800750)));
}

TEST(ManualClockTest, TimersScheduledFromACallbackFireWithinTheSpan) {
    ManualClock reloj(kInicio);
    Registro r{reloj, {}};
    // Declared outside the callbacks that fill them: a handle local to a callback would cancel its
    // timer on return.
    TimerHandle segundo;
    TimerHandle tercero;
    auto primero = reloj.singleShot(200ms, nullptr, [&] {
        r.anotar("primero")();
        segundo = reloj.singleShot(300ms, nullptr, [&] {
            r.anotar("segundo")();
            tercero = reloj.singleShot(0ms, nullptr, r.anotar("tercero"));
        });
    });
    // The 300 ms count from the instant the first callback ran, 200, not from the end of the span:
    // 499 leaves the second timer pending and 500 fires it. The 0 ms timer it creates is due at
    // once and fires in the same advance.
    reloj.advance(499ms);
    EXPECT_EQ(r.disparos, (Disparos{{"primero", 200}}));
    reloj.advance(1ms);
    EXPECT_EQ(r.disparos, (Disparos{{"primero", 200}, {"segundo", 500}, {"tercero", 500}}));
}

TEST(ManualClockTest, CancelledOrOrphanedTimersNeverFire) {
    ManualClock reloj(kInicio);
    Registro r{reloj, {}};
    auto contexto = std::make_unique<QObject>();

    auto cancelado = reloj.singleShot(10ms, nullptr, r.anotar("cancelado"));
    cancelado.cancel();
    EXPECT_FALSE(cancelado);
    { auto soltado = reloj.periodic(10ms, nullptr, r.anotar("soltado")); }
    // Fires at 10, then its context is deleted at 15, so the fires due from 20 on never come.
    auto huerfano = reloj.periodic(10ms, contexto.get(), r.anotar("huerfano"));
    auto movido = reloj.singleShot(10ms, nullptr, r.anotar("movido"));
    // Moving the handle passes the timer on without cancelling it.
    TimerHandle destino = std::move(movido);
    TimerHandle reemplazado = reloj.singleShot(10ms, nullptr, r.anotar("reemplazado"));
    // Assigning over a handle cancels the timer it held, so "reemplazado" never shows up in the
    // list.
    reemplazado = reloj.singleShot(10ms, nullptr, r.anotar("nuevo"));
    // A periodic timer that stops itself from its own callback.
    TimerHandle seDetiene;
    // The callback captures the handle by reference, because the handle gets its value only after
    // the callback has been built.
    seDetiene = reloj.periodic(10ms, nullptr, [&] {
        r.anotar("seDetiene")();
        seDetiene.cancel();
    });

    reloj.advance(15ms);
    contexto.reset();
    reloj.advance(100ms);
    EXPECT_EQ(r.disparos,
              (Disparos{{"huerfano", 10}, {"movido", 10}, {"nuevo", 10}, {"seDetiene", 10}}));
}

TEST(ManualClockTest, HandlesOutlivingTheClockAreHarmless) {
    TimerHandle handle;
    {
        // The clock dies at the end of this block with a timer still pending, while the handle
        // lives on.
        ManualClock reloj(kInicio);
        handle = reloj.singleShot(10ms, nullptr, [] {});
    }
    handle.cancel();
}

TEST(ManualClockTest, SetNowMovesWallTimeOnly) {
    ManualClock reloj(kInicio);
    Registro r{reloj, {}};
    auto t = reloj.singleShot(1000ms, nullptr, r.anotar("t"));
    reloj.advance(400ms);

    const QDateTime antes = kInicio.addDays(-1);
    reloj.setNow(antes);
    EXPECT_EQ(reloj.ahora(), antes);
    reloj.setNow(kInicio.addDays(1));
    EXPECT_TRUE(r.disparos.empty());  // wall jumps neither fire nor delay timers

    reloj.setNow(antes);
    // 400 + 599 = 999 ms have elapsed for the timer, one short of its delay, whatever the wall
    // time says.
    reloj.advance(599ms);
    EXPECT_TRUE(r.disparos.empty());
    reloj.advance(1ms);
    ASSERT_EQ(r.disparos.size(), 1u);
    // The wall time was put back to antes after the first 400 ms, so only the later 599 + 1 count
    // on it.
    EXPECT_EQ(reloj.ahora(), antes.addMSecs(600));
}

TEST(SystemClockTest, ReadsTheSystemTimeInUtc) {
    SystemClock reloj;
    const qint64 antes = QDateTime::currentMSecsSinceEpoch();
    const QDateTime ahora = reloj.ahora();
    EXPECT_EQ(ahora.timeSpec(), Qt::UTC);
    EXPECT_GE(ahora.toMSecsSinceEpoch(), antes);
    EXPECT_GE(reloj.ahoraMs(), ahora.toMSecsSinceEpoch());
    EXPECT_LE(reloj.ahoraMs() - antes, 1000);
}

TEST(SystemClockTest, TimersRunOnTheEventLoop) {
    // Nothing fires until the waits below run the event loop, so c and d are disposed of before
    // their timers can go off, and e has its handle before its first callback.
    SystemClock reloj;
    int unaVez = 0, periodico = 0, cancelado = 0, huerfano = 0, seSuelta = 0;
    auto contexto = std::make_unique<QObject>();

    auto a = reloj.singleShot(10ms, nullptr, [&] { ++unaVez; });
    auto b = reloj.periodic(10ms, nullptr, [&] { ++periodico; });
    auto c = reloj.singleShot(10ms, nullptr, [&] { ++cancelado; });
    auto d = reloj.singleShot(10ms, contexto.get(), [&] { ++huerfano; });
    TimerHandle e;
    e = reloj.periodic(10ms, nullptr, [&] {
        ++seSuelta;
        e = TimerHandle();  // dropping the handle inside its own callback
    });
    c.cancel();
    contexto.reset();
    d.cancel();  // its timer went with the context

    EXPECT_TRUE(QTest::qWaitFor([&] { return periodico >= 3; }, 2000));
    // Extra time for a cancelled, orphaned or dropped timer to fire if it were still alive.
    QTest::qWait(30);
    EXPECT_EQ(unaVez, 1);
    EXPECT_EQ(cancelado, 0);
    EXPECT_EQ(huerfano, 0);
    EXPECT_EQ(seSuelta, 1);

    b.cancel();
    const int visto = periodico;
    QTest::qWait(40);
    EXPECT_EQ(periodico, visto);
}

}  // namespace
