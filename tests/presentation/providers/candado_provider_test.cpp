/*
 * Checks when the device lock closes, what opens it and how wrong PINs are counted. A session
 * change tells the lock which user it guards and whether that session was restored at start; after
 * that, time spent out of sight can close it, and a PIN or the system check opens it. Most tests
 * keep the PIN in memory and move time with a manual clock, while those on the stored record use
 * the real keyring. The failure count is part of that record, so each check of a PIN may read and
 * rewrite it.
 */
#include "presentation/providers/candado_provider.h"

#include "core/huella/huella.h"
#include "core/huella/huella_del_sistema.h"
#include "core/utils/json.h"
#include "interfaces/local_auth.h"
#include "presentation/widgets/app_lifecycle.h"

#include "esperar.h"
#include "llavero.h"
#include "manual_clock.h"
#include "memory_secure_storage.h"
#include "verificacion_de_prueba.h"
#include "widgets.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The device lock over a store of its own; a few rounds only, the derivation is tested apart.
template <class Almacen>
struct Candado {
    // The order of the members matters: each one is built from those above it. The folder also
    // comes before the settings, so on destruction the settings file is closed before its folder
    // is removed.
    Almacen almacen;
    PinesSeguros pines{almacen};
    PinDelAparato pin{pines, 1000};
    std::shared_ptr<VerificacionDePrueba> sistema = std::make_shared<VerificacionDePrueba>();
    HuellaDelSistema huella{sistema};
    QTemporaryDir carpeta;
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    // A fixed starting time that moves only through advance(), so a test can pass an hour without
    // waiting.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    CandadoProvider candado{pin, huella, preferencias, reloj};
};

// Keeps the event loop running until the condition holds, which pending tasks need in order to
// finish, and gives false after 10 s so a lock that never comes fails the test and doesn't hang
// it.
bool hastaQue(const std::function<bool()>& listo) {
    return QTest::qWaitFor(listo, 10000);
}

TEST(CandadoProvider, LocksAfterExactlyFiveMinutesOutOfSightNeverOnALostFocus) {
    struct Caso {
        const char* nombre;
        std::chrono::seconds fuera;
        bool conPin;
        bool bloquea;
    };
    // The first two rows sit on either side of the limit: 299 s is still open and 300 s already
    // locks. The last shows that no length of time locks a user who would have no way back in.
    const Caso casos[] = {
        {"299 s", 299s, true, false},
        {"300 s", 300s, true, true},
        {"an hour without a lock method", 3600s, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Candado<MemorySecureStorage> k;
        if (c.conPin) {
            esperar(k.pin.poner(QStringLiteral("u1"), QStringLiteral("123456")));
        }
        // The session counts as fresh, so the lock starts open even with a PIN set; only the time
        // out of sight can close it in this test.
        esperar(k.candado.alCambiarSesion(QStringLiteral("u1"), false));
        ASSERT_FALSE(k.candado.bloqueado());

        QWidget ventana;
        showWidget(&ventana, QSize(600, 400));
        AppLifecycle ciclo(&ventana);
        ciclo.setApplicationState(Qt::ApplicationActive);
        k.candado.seguirCicloDeVida(ciclo);

        // A lost focus is only "inactive": however long, the lock is not due.
        ciclo.setApplicationState(Qt::ApplicationInactive);
        k.reloj.advance(1h);
        ciclo.setApplicationState(Qt::ApplicationActive);
        // Gives a lock wrongly triggered by the return to active a chance to show before the
        // check.
        QTest::qWait(50);
        EXPECT_FALSE(k.candado.bloqueado());

        ventana.hide();
        // The clock moves only while the window is hidden. The hour of lost focus above must not
        // count, or the 299 s row would lock.
        k.reloj.advance(c.fuera);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
        if (c.bloquea) {
            EXPECT_TRUE(hastaQue([&] { return k.candado.bloqueado(); }));
        } else {
            // That nothing happens can't be waited for, so this pauses for a fixed time and then
            // checks.
            QTest::qWait(100);
            EXPECT_FALSE(k.candado.bloqueado());
        }
    }
}

TEST(CandadoProvider, ASessionRestoredAtStartLocksAndAFreshOneMayOffer) {
    Candado<MemorySecureStorage> k;
    esperar(k.pin.poner(QStringLiteral("conPin"), QStringLiteral("123456")));

    // true marks a session restored at start. Together with a stored PIN it locks at once, while
    // the same user with a fresh session stays open and isn't offered a lock, having one already.
    esperar(k.candado.alCambiarSesion(QStringLiteral("conPin"), true));
    EXPECT_TRUE(k.candado.bloqueado());
    EXPECT_FALSE(k.candado.ofrecer());
    esperar(k.candado.alCambiarSesion(QStringLiteral("conPin"), false));
    EXPECT_FALSE(k.candado.bloqueado());
    EXPECT_FALSE(k.candado.ofrecer());

    esperar(k.candado.alCambiarSesion(QStringLiteral("sinNada"), true));
    EXPECT_FALSE(k.candado.bloqueado()) << "nothing to unlock with";
    esperar(k.candado.alCambiarSesion(QStringLiteral("sinNada"), false));
    // The offer appears although this bundle has no system check to give, so it doesn't depend on
    // one being available.
    EXPECT_TRUE(k.candado.ofrecer());
    k.candado.noOfrecerMas();
    esperar(k.candado.alCambiarSesion(QStringLiteral("sinNada"), false));
    EXPECT_FALSE(k.candado.ofrecer()) << "asked once per user and device";

    esperar(k.candado.alCambiarSesion(std::nullopt, false));
    EXPECT_FALSE(k.candado.bloqueado());
    EXPECT_EQ(k.candado.usuario(), std::nullopt);
}

TEST(CandadoProvider, TheSystemCheckIsOnlyOfferedWhereThereIsOneAndACancelStillEndsTheOffer) {
    Candado<MemorySecureStorage> k;
    esperar(k.candado.alCambiarSesion(QStringLiteral("u1"), false));
    EXPECT_FALSE(k.candado.disponible());
    // Without a system check, activating fails but doesn't use up the offer: it is still made
    // further down, once a check exists.
    EXPECT_FALSE(esperar(k.candado.activar()));
    EXPECT_EQ(esperar(k.candado.metodoPara(QStringLiteral("u1"))), std::nullopt);

    k.sistema->hay = true;
    k.sistema->respuesta = LocalAuthStatus::cancelado;
    esperar(k.candado.alCambiarSesion(QStringLiteral("u1"), false));
    ASSERT_TRUE(k.candado.ofrecer());
    EXPECT_FALSE(esperar(k.candado.activar()));
    EXPECT_FALSE(k.candado.huellaActiva());
    // Cancelling counts as an answer to the offer, so it is withdrawn although nothing was
    // activated.
    EXPECT_FALSE(k.candado.ofrecer());
    EXPECT_EQ(k.sistema->motivos.last(), QStringLiteral("Confirma tu huella para entrar con ella"));

    k.sistema->respuesta = LocalAuthStatus::verificado;
    // The end of the offer doesn't prevent activating later; it only stops the question from being
    // asked.
    EXPECT_TRUE(esperar(k.candado.activar()));
    EXPECT_EQ(esperar(k.candado.metodoPara(QStringLiteral("u1"))), MetodoDelCandado::huella);
    // No PIN was ever set here, so the system check alone is enough for a restored session to
    // lock.
    esperar(k.candado.alCambiarSesion(QStringLiteral("u1"), true));
    EXPECT_TRUE(k.candado.bloqueado());
    EXPECT_TRUE(esperar(k.candado.desbloquear()));
    EXPECT_FALSE(k.candado.bloqueado());
    EXPECT_EQ(k.sistema->motivos.last(), QStringLiteral("Desbloquea Velarix"));
}

// The PIN store is the subject: the real keyring.
class PinEnElLlavero : public ::testing::Test {
protected:
    void SetUp() override { SALTAR_SIN_LLAVERO(); }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped the test, so the keyring has to be
        // checked again before touching it.
        if (hayLlavero()) {
            k.almacen.remove(PinesSeguros::nombre(usuario));
        }
    }

    // Reads the store afresh on each call, so tests see what was really written and not what the
    // lock remembers. nullopt means there is no entry.
    std::optional<QString> guardado() {
        return k.almacen.read(PinesSeguros::nombre(usuario)).value;
    }

    Candado<SecretServiceStorage> k;
    // A name of its own for each test keeps entries in the real keyring from mixing with those of
    // other runs.
    QString usuario = unico(QStringLiteral("u"));
};

TEST_F(PinEnElLlavero, FiveWrongPinsInARowCountDownThenDeleteThePin) {
    esperar(k.pin.poner(usuario, QStringLiteral("246810")));
    const std::optional<QString> texto = guardado();
    ASSERT_TRUE(texto);
    const Json registro = Json::parse(texto->toStdString());
    std::vector<std::string> claves;
    for (auto it = registro.begin(); it != registro.end(); ++it) {
        claves.push_back(it.key());
    }
    // Fixes the names and their order in the stored text. The record holds a salt, a derived value
    // and the number of rounds, but not the PIN.
    EXPECT_EQ(claves, (std::vector<std::string>{"sal", "verificador", "vueltas", "fallos"}));
    EXPECT_EQ(registro["vueltas"], 1000);
    EXPECT_FALSE(texto->contains(QStringLiteral("246810")));

    esperar(k.candado.alCambiarSesion(usuario, true));
    ASSERT_TRUE(k.candado.bloqueado());

    // A correct PIN between wrong ones starts the count again.
    EXPECT_EQ(esperar(k.candado.desbloquearConPin(QStringLiteral("000000"))).intentosRestantes, 4);
    // This check and the unlocking share one count: the wrong PIN before it left 4 tries, and the
    // right one puts "fallos" back to 0. It doesn't open the lock, which is still closed after the
    // loop below.
    EXPECT_EQ(esperar(k.candado.comprobarPinDe(usuario, QStringLiteral("246810"))).tipo,
              TipoDePin::ok);
    EXPECT_EQ(Json::parse(guardado()->toStdString())["fallos"], 0);

    QStringList mensajes;
    // Four failures after the reset leave 4, 3, 2 and 1 tries. Without the reset the first would
    // already say 3 and the fourth would delete the PIN. The last message also covers the
    // singular.
    for (int i = 0; i < 4; ++i) {
        const ResultadoPin r = esperar(k.candado.desbloquearConPin(QStringLiteral("111111")));
        EXPECT_EQ(r.tipo, TipoDePin::equivocado);
        mensajes << r.mensaje();
    }
    EXPECT_EQ(mensajes, (QStringList{QStringLiteral("PIN incorrecto. Te quedan 4 intentos."),
                                     QStringLiteral("PIN incorrecto. Te quedan 3 intentos."),
                                     QStringLiteral("PIN incorrecto. Te quedan 2 intentos."),
                                     QStringLiteral("PIN incorrecto. Te queda 1 intento.")}));
    EXPECT_TRUE(k.candado.bloqueado());
    EXPECT_TRUE(k.candado.tienePin());

    const ResultadoPin quinto = esperar(k.candado.desbloquearConPin(QStringLiteral("111111")));
    EXPECT_EQ(quinto.tipo, TipoDePin::borrado);
    EXPECT_EQ(quinto.mensaje(),
              QStringLiteral("Demasiados intentos: el PIN se borró. Entra con tu contraseña."));
    EXPECT_EQ(guardado(), std::nullopt) << "pin.<id> is gone from the keyring";
    EXPECT_FALSE(k.candado.tienePin());
    // Once the record is gone even the right PIN is answered with sinPin, not as a wrong one.
    EXPECT_EQ(esperar(k.candado.comprobarPinDe(usuario, QStringLiteral("246810"))).tipo,
              TipoDePin::sinPin);
}

TEST_F(PinEnElLlavero, ChecksStartedTogetherTakeTurnsSoEachCountsItsOwnFailure) {
    esperar(k.pin.poner(usuario, QStringLiteral("246810")));
    std::vector<QCoro::Task<ResultadoPin>> checks;
    // All five are started before any is awaited. If they overlapped, each could read a count of 0
    // and report 4 tries left, giving more guesses than the limit allows.
    for (int i = 0; i < 5; ++i) {
        checks.push_back(k.pin.comprobar(usuario, QStringLiteral("999999")));
    }
    std::vector<ResultadoPin> resultados;
    for (auto& check : checks) {
        resultados.push_back(esperar(std::move(check)));
    }
    EXPECT_EQ(resultados, (std::vector<ResultadoPin>{{TipoDePin::equivocado, 4},
                                                     {TipoDePin::equivocado, 3},
                                                     {TipoDePin::equivocado, 2},
                                                     {TipoDePin::equivocado, 1},
                                                     {TipoDePin::borrado, 0}}));
    EXPECT_EQ(guardado(), std::nullopt);
}

TEST_F(PinEnElLlavero, RecordsKeepTheirOwnRoundsAndMalformedOnesCountAsNoPin) {
    const QByteArray sal = bytesAlAzar(16);
    // Written by hand with 50000 rounds while the bundle uses 1000. The check succeeds only if it
    // derives with the rounds stored in the record, so changing the default keeps older PINs
    // working.
    const Json propio = {
        {"sal", aHex(sal).toStdString()},
        {"verificador", aHex(pbkdf2Sha256(QByteArrayLiteral("135790"), sal, 50000)).toStdString()},
        {"vueltas", 50000},
        {"fallos", 0}};
    const QString clave = PinesSeguros::nombre(usuario);
    ASSERT_TRUE(k.almacen.write(clave, QString::fromStdString(propio.dump())).ok());
    EXPECT_EQ(esperar(k.pin.comprobar(usuario, QStringLiteral("135790"))).tipo, TipoDePin::ok);
    // The text must be identical, so a right PIN with no failures to clear neither rewrites the
    // record nor moves it to the current number of rounds.
    EXPECT_EQ(guardado(), QString::fromStdString(propio.dump())) << "no failures, nothing written";

    Json fallosDeTexto = propio;
    fallosDeTexto["fallos"] = "0";
    // Three ways to be malformed: valid JSON that isn't an object, a count stored as text, and
    // something that isn't JSON at all. Each is treated as having no PIN, so it raises no error
    // and counts no failure.
    for (const std::string& texto : {std::string("[]"), fallosDeTexto.dump(), std::string("pin")}) {
        SCOPED_TRACE(texto);
        ASSERT_TRUE(k.almacen.write(clave, QString::fromStdString(texto)).ok());
        EXPECT_FALSE(esperar(k.pin.tiene(usuario)));
        EXPECT_EQ(esperar(k.pin.comprobar(usuario, QStringLiteral("135790"))).tipo,
                  TipoDePin::sinPin);
    }
}

TEST(PinDelAparato, OnlySixAsciiDigitsArePins) {
    for (const char* bueno : {"000000", "123456"}) {
        EXPECT_TRUE(PinDelAparato::valido(QString::fromLatin1(bueno))) << bueno;
    }
    // Besides wrong lengths and a letter, the list has six Arabic digits, which a Unicode digit
    // test would accept, a trailing newline, which a pattern ending in $ can let through, and a
    // null string.
    for (const QString& malo :
         {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12345a"),
          QStringLiteral("١٢٣٤٥٦"), QStringLiteral("123456\n"), QString()}) {
        EXPECT_FALSE(PinDelAparato::valido(malo)) << malo.toStdString();
    }
    Candado<MemorySecureStorage> k;
    try {
        // Setting a PIN applies the same rule by itself and throws through the awaited task, so a
        // caller that skipped valido() still can't store a bad one.
        esperar(k.pin.poner(QStringLiteral("u1"), QStringLiteral("12345")));
        ADD_FAILURE() << "a five-digit PIN was stored";
    } catch (const ErrorDeFormato& e) {
        EXPECT_STREQ(e.what(), "El PIN son 6 cifras");
    }
}

}  // namespace
