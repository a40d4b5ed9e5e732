/*
 * Drives a VigiaDelServidor with a hand-moved clock and checks when it probes for a missing
 * server, when it uploads waiting changes and when it falls quiet. The watch gets a clock and a
 * question about pending changes, then two callbacks, which here only raise counters. Two things
 * move it: clock advances that reach its 20-second beat, and turns of the Qt event loop, which
 * deliver the upload queued when the server returns. The tests therefore call processEvents() for
 * the queued upload and advance() for the beats, and compare the counters after each step.
 */
#include "core/offline/vigia_del_servidor.h"

#include "manual_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QDateTime kInicio = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// A watch that counts its probes and uploads; `cambios` says whether changes wait.
struct Vigilada {
    // The lambdas hold this and read cambios when called, so a test can flip the flag midway; a
    // copy or move of the struct would leave them pointing at the old object. vigia stays the last
    // member so that the flag and counters are initialised before it and outlive it.
    explicit Vigilada(Clock& reloj) : vigia(reloj, [this] { return cambios; }) {
        vigia.setProbar([this] { ++pruebas; });
        vigia.setSubir([this] { ++subidas; });
    }

    bool cambios = false;
    int pruebas = 0;
    int subidas = 0;
    VigiaDelServidor vigia;
};

TEST(VigiaDelServidorTest, ProbesWhileTheServerIsMissingAndUploadsWhileChangesWait) {
    struct Caso {
        const char* nombre;
        bool sinServidor;
        bool cambios;
        int pruebas;
        int subidas;
    };
    for (const Caso& caso : {Caso{"missing", true, false, 3, 0},
                             Caso{"missing with changes: only probes", true, true, 3, 0},
                             Caso{"answering with changes", false, true, 0, 3},
                             Caso{"answering, nothing waits", false, false, 0, 0}}) {
        ManualClock reloj(kInicio);
        Vigilada v(reloj);
        v.cambios = caso.cambios;
        // Either call starts the beat: noHayServidor() by marking the server missing, revisar() by
        // asking the watch to look at the queue.
        if (caso.sinServidor) {
            v.vigia.noHayServidor();
        } else {
            v.vigia.revisar();
        }
        // One second short of the first beat nothing may have run. The next 41 s bring the total
        // to 60 s, so beats at 20, 40 and 60 s give the count of 3.
        reloj.advance(19s);
        EXPECT_EQ(v.pruebas + v.subidas, 0) << caso.nombre;
        reloj.advance(41s);
        EXPECT_EQ(v.pruebas, caso.pruebas) << caso.nombre;
        EXPECT_EQ(v.subidas, caso.subidas) << caso.nombre;
        EXPECT_EQ(v.vigia.sinServidor(), caso.sinServidor) << caso.nombre;
    }
}

TEST(VigiaDelServidorTest, StopsOnceTheServerAnswersAndNothingWaits) {
    ManualClock reloj(kInicio);
    Vigilada v(reloj);
    v.vigia.noHayServidor();
    reloj.advance(20s);
    EXPECT_EQ(v.pruebas, 1);
    v.cambios = true;
    v.vigia.hayServidor();
    QCoreApplication::processEvents();
    EXPECT_EQ(v.subidas, 1);
    // Two more beats add two uploads to the immediate one: 1 + 2 = 3.
    reloj.advance(40s);
    EXPECT_EQ(v.subidas, 3);
    // The queue drains: the next beat finds nothing and the watch stops, so changes that
    // come without revisar() start nothing.
    v.cambios = false;
    reloj.advance(20s);
    v.cambios = true;
    // Three beat lengths pass with changes waiting, yet both counters stay put because the
    // previous beat ended the watch.
    reloj.advance(60s);
    EXPECT_EQ(v.subidas, 3);
    EXPECT_EQ(v.pruebas, 1);
    v.vigia.revisar();
    reloj.advance(20s);
    EXPECT_EQ(v.subidas, 4);
}

TEST(VigiaDelServidorTest, UploadsOnceAtOnceWhenTheServerComesBackWithChangesWaiting) {
    struct Caso {
        const char* nombre;
        bool faltaba;
        bool cambios;
        int subidas;
    };
    for (const Caso& caso : {Caso{"back with changes", true, true, 1},
                             Caso{"back with nothing waiting", true, false, 0},
                             Caso{"was answering already", false, true, 0}}) {
        ManualClock reloj(kInicio);
        Vigilada v(reloj);
        v.cambios = caso.cambios;
        if (caso.faltaba) {
            v.vigia.noHayServidor();
        }
        // The return value tells whether the state changed, so it is true just where the server
        // was missing before.
        EXPECT_EQ(v.vigia.hayServidor(), caso.faltaba) << caso.nombre;
        EXPECT_EQ(v.subidas, 0) << caso.nombre << ": not inside the caller's request";
        QCoreApplication::processEvents();
        EXPECT_EQ(v.subidas, caso.subidas) << caso.nombre;
        EXPECT_FALSE(v.vigia.sinServidor()) << caso.nombre;
    }
}

TEST(VigiaDelServidorTest, ReportsOnlyChangesOfReachability) {
    ManualClock reloj(kInicio);
    Vigilada v(reloj);
    EXPECT_TRUE(v.vigia.noHayServidor());
    EXPECT_FALSE(v.vigia.noHayServidor());
    EXPECT_TRUE(v.vigia.hayServidor());
    EXPECT_FALSE(v.vigia.hayServidor());
}

TEST(VigiaDelServidorTest, ForgettingTheServerUploadsNothingAndKeepsTheQueueWatched) {
    ManualClock reloj(kInicio);
    Vigilada v(reloj);
    v.cambios = true;
    v.vigia.noHayServidor();
    // Clears the missing mark without counting as a return, so no upload is queued; the beat goes
    // on, and at 20 s it uploads instead of probing.
    v.vigia.olvidar();
    EXPECT_FALSE(v.vigia.sinServidor());
    QCoreApplication::processEvents();
    EXPECT_EQ(v.subidas, 0);
    reloj.advance(20s);
    EXPECT_EQ(v.subidas, 1);
    EXPECT_EQ(v.pruebas, 0);
}

TEST(VigiaDelServidorTest, StoppedWatchDoesNothingMore) {
    ManualClock reloj(kInicio);
    Vigilada v(reloj);
    v.cambios = true;
    v.vigia.noHayServidor();
    v.vigia.hayServidor();  // an upload is due on the next turn of the event loop
    // Stopping also cancels the upload already queued, and it is final: the later noHayServidor()
    // and revisar() do not start the beat again.
    v.vigia.parar();
    QCoreApplication::processEvents();
    v.vigia.noHayServidor();
    v.vigia.revisar();
    reloj.advance(60s);
    EXPECT_EQ(v.subidas, 0);
    EXPECT_EQ(v.pruebas, 0);
}

}  // namespace
