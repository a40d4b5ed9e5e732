// The ringtone over a manual clock and a counting player, and the desktop's call sound through
// ALSA over a silent device and over none.
#include "core/llamadas/timbre.h"

#include "manual_clock.h"
#include "vistazo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class TimbreContado : public ::testing::Test {
protected:
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    int sonidos = 0;
    Timbre timbre{reloj, [this] {
                      ++sonidos;
                  }};
};

TEST_F(TimbreContado, RingsAtOnceThenEveryTwoSecondsAndASecondSonarAddsNoRepeat) {
    timbre.sonar();
    EXPECT_TRUE(timbre.sonando());
    EXPECT_EQ(sonidos, 1);

    timbre.sonar();
    EXPECT_EQ(sonidos, 1);
    reloj.advance(1999ms);
    EXPECT_EQ(sonidos, 1);
    reloj.advance(1ms);
    EXPECT_EQ(sonidos, 2);
    reloj.advance(4s);
    EXPECT_EQ(sonidos, 4);
}

TEST_F(TimbreContado, CallarStopsTheRepeatsAndDoesNothingWhileSilent) {
    timbre.callar();
    EXPECT_FALSE(timbre.sonando());
    reloj.advance(10s);
    EXPECT_EQ(sonidos, 0);

    timbre.sonar();
    reloj.advance(2s);
    EXPECT_EQ(sonidos, 2);
    timbre.callar();
    EXPECT_FALSE(timbre.sonando());
    timbre.callar();
    reloj.advance(10s);
    EXPECT_EQ(sonidos, 2);
}

TEST_F(TimbreContado, SonarAfterCallarStartsAgainAtOnceOnItsOwnBeat) {
    timbre.sonar();
    reloj.advance(1500ms);
    timbre.callar();

    timbre.sonar();
    EXPECT_TRUE(timbre.sonando());
    EXPECT_EQ(sonidos, 2);
    // The first ring's beat would have fallen here.
    reloj.advance(500ms);
    EXPECT_EQ(sonidos, 2);
    reloj.advance(1500ms);
    EXPECT_EQ(sonidos, 3);
}

// libcanberra through ALSA alone, over an ALSA configuration of the test's own, so that no
// test plays through the machine's speakers.
class SonidoPorAlsa : public ::testing::Test {
protected:
    void usarAlsa(const QByteArray& configuracion) {
        ASSERT_TRUE(carpeta_.isValid());
        QFile archivo(carpeta_.filePath(QStringLiteral("asound.conf")));
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(configuracion);
        archivo.close();
        qputenv("CANBERRA_DRIVER", "alsa");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(archivo.fileName()));
    }

    void TearDown() override {
        for (const auto& [nombre, valor] : antes_) {
            if (valor.isNull()) {
                qunsetenv(nombre);
            } else {
                qputenv(nombre, valor);
            }
        }
    }

private:
    QTemporaryDir carpeta_;
    const std::pair<const char*, QByteArray> antes_[2] = {
        {"CANBERRA_DRIVER", qgetenv("CANBERRA_DRIVER")},
        {"ALSA_CONFIG_PATH", qgetenv("ALSA_CONFIG_PATH")},
    };
};

TEST_F(SonidoPorAlsa, ThePhoneCallSoundOfTheThemePlays) {
    // A device that takes every sample: only a sound the theme lacks can fail.
    usarAlsa("pcm.!default { type null }\n");
    const AvisosDeQt avisos;

    SonidoDeLlamada sonido;
    EXPECT_TRUE(sonido.reproducir());
    EXPECT_TRUE(avisos.con(QStringLiteral("El timbre no suena")).isEmpty());
}

TEST_F(SonidoPorAlsa, WithoutASoundDeviceTheRingtoneRingsOnAndLogsOnce) {
    usarAlsa("");
    const AvisosDeQt avisos;
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};

    Timbre timbre(reloj);
    timbre.sonar();
    reloj.advance(4s);
    EXPECT_TRUE(timbre.sonando());
    timbre.callar();

    EXPECT_EQ(avisos.con(QStringLiteral("El timbre no suena")).size(), 1);
    SonidoDeLlamada sonido;
    EXPECT_FALSE(sonido.reproducir());
}

}  // namespace
