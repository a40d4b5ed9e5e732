// The panel inside a top-level window as the host holds it, on a real X display (Xvfb) with a
// window manager, so that the window can be minimised, hidden and covered for real.
#include "marvessa_app.h"

#include "presentation/widgets/app_lifecycle.h"

#include "entorno.h"
#include "esperar.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "widgets.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs a program on the test's display until destroyed.
class ProgramaEnLaPantalla {
public:
    // Starting is asynchronous: the constructor returns before the program is known to run, so
    // callers check empezo(). The program's error output goes to the test's own, where a failed
    // start can be read.
    explicit ProgramaEnLaPantalla(const QString& programa, const QStringList& argumentos = {}) {
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start(programa, argumentos);
    }
    // Asks the program to end and gives it 5 s before killing it. The second wait matters because
    // a QProcess should not be destroyed while its program still runs.
    ~ProgramaEnLaPantalla() {
        proceso_.terminate();
        if (!proceso_.waitForFinished(5000)) {
            proceso_.kill();
            proceso_.waitForFinished();
        }
    }
    bool empezo() { return proceso_.waitForStarted(); }

private:
    QProcess proceso_;
};

// One window manager serves the whole suite, while each test gets its own window, panel, server
// and clock.
class VentanaDelAnfitrion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            << "falta openbox: scripts/setup lo instala";
        // A window mapped while the manager is still starting is never managed: its startup
        // command tells when it runs.
        listo_ = std::make_unique<QTemporaryDir>();
        // openbox runs the touch command once it is up, so the existence of this file is the
        // signal that SetUpTestSuite waits for.
        const QString marca = listo_->filePath(QStringLiteral("listo"));
        gestor_ = std::make_unique<ProgramaEnLaPantalla>(
            QStringLiteral("openbox"),
            QStringList{QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                        QStringLiteral("touch ") + marca});
        ASSERT_TRUE(gestor_->empezo());
        ASSERT_TRUE(waitFor([marca] { return QFile::exists(marca); }, 10000));
    }
    static void TearDownTestSuite() {
        // The manager stops before the directory holding its marker is deleted.
        gestor_.reset();
        listo_.reset();
    }

    void SetUp() override {
        ventana.setWindowTitle(QStringLiteral("Velarix"));
        app = panelDePrueba(servidor, carpeta, llavero, &reloj, &ventana);
        ventana.activateWindow();
        // The tests start from a focused window, since losing the focus is one of the changes they
        // observe.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        // The panel owns this object, so the pointer is valid only until TearDown resets app.
        ciclo = app->findChild<AppLifecycle*>();
        ASSERT_NE(ciclo, nullptr);
    }

    void TearDown() override {
        // The panel goes while the window, server, clock and storage it was built with still
        // exist. The load from an empty settings file then keeps a saved server from reaching the
        // next test.
        app.reset();
        AppConfig::cargarServidorGuardado(vacias);
    }

    bool enEstado(AppLifecycle::State estado) {
        // Window changes come back from the X server as events, so the state is polled for up to
        // 10 s instead of read once.
        return waitFor([&] { return ciclo->state() == estado; }, 10000);
    }

    void volverAlFrente() {
        // showNormal() brings back a minimised or hidden window; raising and activating it also
        // serves the covered case, where it was never hidden.
        ventana.showNormal();
        ventana.raise();
        ventana.activateWindow();
    }

    inline static std::unique_ptr<QTemporaryDir> listo_;
    inline static std::unique_ptr<ProgramaEnLaPantalla> gestor_;
    FakeServer servidor;
    QTemporaryDir carpeta;
    // Must stay declared after carpeta, whose path its initialiser uses.
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    MemorySecureStorage llavero;
    ManualClock reloj{QDateTime::currentDateTimeUtc()};
    // Before the panel, which leaves it first.
    QWidget ventana;
    std::unique_ptr<MarvessaApp> app;
    AppLifecycle* ciclo = nullptr;
};

TEST_F(VentanaDelAnfitrion, TheLockFollowsTheHostsWindowMinimisedHiddenOrCovered) {
    const std::string usuario =
        R"({"id":"u1","name":"Ana","email":"ana@ejemplo.ec","role":"owner","perfil":"general"})";
    servidor.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() +
                                  R"(","mustChangePassword":false,"user":)" + usuario + "}"});
    servidor.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + usuario + "}"});
    // The panel must first settle on having no session, so that its startup check cannot overlap
    // the login.
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    ASSERT_TRUE(esperar(app->auth().login(QString(), QStringLiteral("ana@ejemplo.ec"),
                                          QStringLiteral("secreta"), true)));
    // The PIN is set only once the lock knows its user, u1.
    ASSERT_TRUE(waitFor([&] { return app->candado().usuario() == QStringLiteral("u1"); }));
    esperar(app->candado().ponerPin(QStringLiteral("123456")));
    ASSERT_TRUE(enEstado(AppLifecycle::State::resumed));

    enum class Fuera { minimizada, oculta, cubierta };
    struct Caso {
        const char* nombre;
        Fuera como;
        // The 299 s and 300 s rows fix the limit: one second short stays open, exactly 300 s
        // locks.
        std::chrono::seconds tiempo;
        bool bloquea;
    };
    const Caso casos[] = {
        {"minimizada 299 s", Fuera::minimizada, 299s, false},
        {"minimizada 300 s", Fuera::minimizada, 300s, true},
        {"oculta 300 s", Fuera::oculta, 300s, true},
        // Another program's window in front only takes the focus: "inactive", however long.
        {"cubierta una hora", Fuera::cubierta, 3600s, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Declared outside the switch so that the covering program lives until the clock has
        // moved; a failed assertion that leaves early also ends it.
        std::unique_ptr<ProgramaEnLaPantalla> encima;
        switch (caso.como) {
            case Fuera::minimizada:
                ventana.showMinimized();
                // The clock may move only after the state has changed, or the time would not count
                // as spent away.
                ASSERT_TRUE(enEstado(AppLifecycle::State::paused));
                break;
            case Fuera::oculta:
                ventana.hide();
                ASSERT_TRUE(enEstado(AppLifecycle::State::paused));
                break;
            case Fuera::cubierta:
                encima = std::make_unique<ProgramaEnLaPantalla>(
                    QStringLiteral("xlogo"),
                    QStringList{QStringLiteral("-geometry"), QStringLiteral("1920x1080+0+0")});
                ASSERT_TRUE(encima->empezo());
                ASSERT_TRUE(enEstado(AppLifecycle::State::inactive));
                break;
        }
        // The hour of the last case passes at once, with the window still away.
        reloj.advance(caso.tiempo);
        // Closes the covering window before the panel asks for the focus; in the other cases the
        // pointer is null and nothing happens.
        encima.reset();
        volverAlFrente();
        ASSERT_TRUE(enEstado(AppLifecycle::State::resumed));
        if (caso.bloquea) {
            ASSERT_TRUE(waitFor([&] { return app->candado().bloqueado(); }));
            // Besides checking the PIN, this leaves the panel unlocked for the next case, which
            // shares it.
            const ResultadoPin abierto =
                esperar(app->candado().desbloquearConPin(QStringLiteral("123456")));
            EXPECT_EQ(abierto.tipo, TipoDePin::ok);
        } else {
            // A lock that must not come gives nothing to wait for, so the event loop gets 200 ms
            // in which a late one would show.
            QTest::qWait(200);
            EXPECT_FALSE(app->candado().bloqueado());
        }
    }
}

}  // namespace
