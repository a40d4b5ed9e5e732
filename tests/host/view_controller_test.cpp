/*
 * Tests the host from the inside, from resolving library paths up to the window that shows the
 * application. An EngineProject names the libraries, a ViewController loads the application and
 * holds its engine and view, and an EngineWindow adds the plug-ins, the splash and the placing on
 * the screen. The application's entry point runs only from the event loop, so the tests first
 * check the state right after construction or opening and then wait for the application to start.
 * Failures are read from errorString() after a null engine or a false openWindow().
 */
#include "view_controller.h"
#include "engine_window.h"
#include "host_engine.h"
#include "host_splash.h"
#include "marca.h"
#include "title_bar_theme.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The data folder does not exist, so a test that succeeds owes it to the two library paths set
// here. Those replace the paths derived from the folder.
EngineProject projectWith(const QString& library, std::vector<std::string> arguments = {}) {
    EngineProject project = EngineProject::onDataFolder(QStringLiteral("/nonexistent/data"));
    project.applicationLibrary = library;
    project.pluginLibrary = QStringLiteral(PLUGINS_MODULE);
    project.entryPointArguments = std::move(arguments);
    return project;
}

TEST(EngineProject, IsResolvedFromTheExecutableNotTheWorkingDirectory) {
    const QString cwd = QDir::currentPath();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const std::optional<EngineProject> project =
        EngineProject::besideExecutable(executableFolder());
    // The working directory is process-wide. It goes back before the next assertion can return, so
    // later tests do not run in a deleted temporary folder.
    QDir::setCurrent(cwd);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->dataFolder,
              QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    EXPECT_EQ(project->applicationLibrary, project->dataFolder + QStringLiteral("/app.so"));
    EXPECT_EQ(project->pluginLibrary, project->dataFolder + QStringLiteral("/plugins.so"));
    EXPECT_EQ(project->assetsFolder, project->dataFolder + QStringLiteral("/assets"));
}

// An empty library in the table stands for a refusal. The folder must be known, non-empty and
// absolute; one that is absolute but not clean is taken and normalised, so /opt/velarix/bin/..
// gives /opt/velarix/data/app.so.
TEST(EngineProject, NeedsTheExecutablesFolderToBeKnownAndAbsolute) {
    const struct {
        const char* name;
        std::optional<QString> folder;
        QString library;
    } cases[] = {
        {"unknown", std::nullopt, {}},
        {"empty", QString(), {}},
        {"relative", QStringLiteral("bin"), {}},
        {"dot", QStringLiteral("."), {}},
        {"absolute", QStringLiteral("/opt/velarix"), QStringLiteral("/opt/velarix/data/app.so")},
        {"not clean", QStringLiteral("/opt/velarix/bin/.."),
         QStringLiteral("/opt/velarix/data/app.so")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EngineProject> project = EngineProject::besideExecutable(c.folder);
        // A refused project is turned into an empty string, so one comparison covers both the
        // refusals and the resolved paths.
        EXPECT_EQ(project ? project->applicationLibrary : QString(), c.library);
    }
}

TEST(EngineProject, ArgumentsSkipTheProgramNameAndKeepTheirOrder) {
    std::string a0 = "marvessa", a1 = "--servidor", a2 = "", a3 = "ñandú";
    // The pointers lead into the four strings, which must outlive the call. The empty a2 has to
    // come through as an argument of its own: dropping it would shift those after it.
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
    EXPECT_EQ(programArgumentsUtf8(4, argv), (std::vector<std::string>{"--servidor", "", "ñandú"}));
}

// The first library cannot be found, while the second loads but lacks the entry point. Both leave
// engine and view null, and only the message tells them apart.
TEST(ViewController, RefusesAMissingOrForeignLibrary) {
    struct Case {
        QString library;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/data/app.so"),
         QStringLiteral("no se encontró la aplicación")},
        {QStringLiteral(NO_ENTRY_APP), QStringLiteral("no tiene el punto de entrada")},
    };
    for (const Case& c : cases) {
        ViewController controller(projectWith(c.library), 100, 100);
        EXPECT_EQ(controller.engine(), nullptr) << c.library.toStdString();
        EXPECT_EQ(controller.view(), nullptr);
        EXPECT_TRUE(controller.errorString().contains(c.message))
            << controller.errorString().toStdString();
    }
}

TEST(ViewController, RunsTheEntryPointWithTheArgumentsAndHoldsTheRootView) {
    ViewController controller(projectWith(QStringLiteral(FAKE_APP), {"-platform", "", "ñ €"}), 640,
                              480);
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);
    // The entry point waits for the event loop, so plug-ins can register first.
    EXPECT_FALSE(controller.applicationStarted());
    // Waiting runs the event loop, which is what lets the entry point run. The root view is looked
    // up only after this.
    ASSERT_TRUE(waitFor([&] { return controller.applicationStarted(); }));

    auto* root = findByName<QLabel>(controller.view(), QStringLiteral("app-falsa"));
    ASSERT_NE(root, nullptr);
    // The label shows each argument in brackets, so an empty one is visible as [] and the
    // non-ASCII one proves that UTF-8 survives the way into the library.
    EXPECT_EQ(root->text(), QStringLiteral("[-platform] [] [ñ €]"));
    // The property holds a bare void*, so the engine is first converted to its Engine base: a
    // base's address may differ from that of the whole object.
    EXPECT_EQ(root->property("engine").value<void*>(), static_cast<Engine*>(controller.engine()));
    EXPECT_EQ(controller.engine()->rootView(), root);
}

TEST(HostEngine, NextFrameCallbacksRunOnceEvenWhileTheWindowIsHidden) {
    ViewController controller(projectWith(QStringLiteral(FAKE_APP)), 320, 200);
    ASSERT_NE(controller.engine(), nullptr);
    int frames = 0;
    controller.engine()->onNextFrame([&] { ++frames; });
    controller.engine()->scheduleFrame();
    ASSERT_TRUE(waitFor([&] { return frames == 1; }));
    EXPECT_FALSE(controller.view()->isVisible());
    // A second frame with no new callback shows that the first one was removed after running. The
    // wait gives a wrong repeat time to happen.
    controller.engine()->scheduleFrame();
    QTest::qWait(50);
    EXPECT_EQ(frames, 1);
}

TEST(EngineWindow, ShowsTheSplashUntilTheApplicationsViewAndRegistersThePlugins) {
    EngineWindow window(projectWith(QStringLiteral(FAKE_APP)));
    // No event loop turn is left to the test between this call and the checks on the splash, so
    // openWindow() itself must have the splash painted before it returns.
    ASSERT_TRUE(window.openWindow(QStringLiteral("Velarix"), QPoint(10, 10), QSize(1280, 720)));
    // The splash is painted before the application runs; the application's view stays hidden.
    EXPECT_TRUE(window.isVisible());
    auto* splash = findByName<HostSplash>(&window, QStringLiteral("velarix-portada"));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->painted());
    EXPECT_TRUE(splash->isVisible());
    // The page's background all round, the brand's blue on the mark's left side.
    const QImage portada = splash->grab().toImage();
    EXPECT_EQ(portada.pixelColor(2, 2), splash->background());
    const QColor enLaMarca = portada.pixelColor(portada.rect().center() - QPoint(20, 0));
    // The margin of 80 asks for a clear blue without fixing the shade: with a red of 30, the blue
    // must be at least 111.
    EXPECT_GT(enLaMarca.blue(), enLaMarca.red() + 80) << qPrintable(enLaMarca.name());
    QWidget* view = window.viewController()->view();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(window.viewController()->applicationStarted());
    // Once the application gives its root view, its view takes the splash's place.
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    EXPECT_TRUE(window.viewController()->applicationStarted());
    // From here on the splash pointer taken above must not be used, since the window no longer
    // holds that widget.
    EXPECT_EQ(findByName<HostSplash>(&window, QStringLiteral("velarix-portada")), nullptr);
    // The geometry is polled because the layout may settle only on a later turn of the event loop.
    EXPECT_TRUE(waitFor([&] { return view->geometry() == window.contentsRect(); }));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velarix"));
    // The offscreen screen is smaller than the window asked for: the window fits it.
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << area.width() << "×" << area.height();
    EXPECT_LE(window.width(), 1280);
    EXPECT_LE(window.height(), 720);
    // The lower bound leaves up to 40 pixels for the frame, so a window far smaller than the
    // screen fails. On an area 800 wide, widths from 760 to 800 can pass.
    EXPECT_GE(window.width(), area.width() - 40);
    EXPECT_NE(window.viewController()->engine()->findService("velarix.secure_storage"), nullptr);
    EXPECT_TRUE(window.reveal());
}

TEST(HostSplash, TakesThePagesBackgroundForTheDesktopsBrightness) {
    const QPalette delEscritorio = QGuiApplication::palette();
    for (const bool oscuro : {false, true}) {
        SCOPED_TRACE(oscuro ? "dark desktop" : "light desktop");
        QPalette paleta = delEscritorio;
        paleta.setColor(QPalette::Window, oscuro ? QColor(0x202124) : QColor(0xEFEFEF));
        // The palette belongs to the whole application. It is set before the splash is built and
        // put back after the loop; the checks in between are EXPECTs, which do not return early.
        QGuiApplication::setPalette(paleta);
        const HostSplash splash;
        EXPECT_EQ(splash.background(), QColor(oscuro ? marca::kFondoOscuro : marca::kFondoClaro));
    }
    QGuiApplication::setPalette(delEscritorio);
}

// The place joins the frame's top left corner with the size of the contents, without the frame.
// This frame adds 4 + 4 = 8 to the width and 36 + 4 = 40 to the height, so a 1280 × 720 screen
// leaves 1272 × 680. At 1290 wide the framed window takes 1288, and the origin moves from 10 to 2.
// The origin asked for counts from the work area, so a screen starting at 1920 gives 1930.
TEST(EngineWindow, TheFirstPlaceFitsTheWorkAreaFrameIncluded) {
    const QMargins frame(4, 36, 4, 4);
    const struct {
        const char* name;
        QRect available;
        QRect place;
    } cases[] = {
        {"room to spare: the size and origin asked for", QRect(0, 0, 1920, 1080),
         QRect(10, 10, 1280, 720)},
        {"a second screen to the right", QRect(1920, 0, 1920, 1080), QRect(1930, 10, 1280, 720)},
        {"a 1280 × 720 screen: smaller by the frame, at the corner", QRect(0, 0, 1280, 720),
         QRect(0, 0, 1272, 680)},
        {"1920 × 1080 at 2× scaling, below a top panel", QRect(0, 27, 960, 513),
         QRect(0, 27, 952, 473)},
        {"just wide enough: moved in", QRect(0, 0, 1290, 800), QRect(2, 10, 1280, 720)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect place = fitToScreen(QPoint(10, 10), QSize(1280, 720), c.available, frame);
        EXPECT_EQ(place, c.place);
        // Rebuilds the framed rectangle from the place and checks it against the work area, a rule
        // that holds for each row whatever its expected numbers.
        EXPECT_TRUE(c.available.contains(QRect(place.topLeft(), place.size().grownBy(frame))));
    }
}

// Each row breaks one library and keeps the other usable, so the error has to come from the broken
// one. A failed opening must also leave the window hidden, without even the splash.
TEST(EngineWindow, FailsToOpenWithoutTheApplicationOrThePlugins) {
    const struct {
        const char* name;
        QString application;
        QString plugins;
        QString error;
    } cases[] = {
        {"no application", QStringLiteral("/nonexistent/data/app.so"),
         QStringLiteral(PLUGINS_MODULE), QStringLiteral("/nonexistent/data/app.so")},
        {"no plug-ins", QStringLiteral(FAKE_APP), QStringLiteral("/nonexistent/data/plugins.so"),
         QStringLiteral("no se pudieron cargar los complementos")},
        {"plug-ins without their entry point", QStringLiteral(FAKE_APP),
         QStringLiteral(NO_ENTRY_APP), QStringLiteral("no tienen el punto de entrada")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProject project = projectWith(c.application);
        project.pluginLibrary = c.plugins;
        EngineWindow window(std::move(project));
        EXPECT_FALSE(
            window.openWindow(QStringLiteral("Velarix"), QPoint(10, 10), QSize(1280, 720)));
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.errorString().contains(c.error)) << qPrintable(window.errorString());
    }
}

// 1 answers dark and 2 answers not dark. 0 and the unknown 7 answer nothing, so a caller can tell
// a desktop without a preference from a light one.
TEST(TitleBarTheme, FollowsOnlyWhatTheDesktopSays) {
    EXPECT_EQ(TitleBarTheme::darkFromColorScheme(1), std::optional<bool>(true));
    EXPECT_EQ(TitleBarTheme::darkFromColorScheme(2), std::optional<bool>(false));
    EXPECT_EQ(TitleBarTheme::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(TitleBarTheme::darkFromColorScheme(7), std::nullopt);
}

}  // namespace
