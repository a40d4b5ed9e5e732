#include "engine_project.h"
#include "engine_window.h"

#include "host_engine.h"
#include "momentos_de_inicio.h"
#include "softhsm_token.h"
#include "view_controller.h"

#include <QApplication>
#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    // The loader has mapped and relocated the host's libraries and run their initialisers.
    marcarMomentoDeInicio("main");
    // Before any thread: the signing token's module reads its configuration from here.
    prepareSigningEnvironment();
    // QApplication takes its own options out of argv; the application gets them all.
    const std::vector<std::string> arguments = programArgumentsUtf8(argc, argv);
    // fontconfig reads its configuration and the system's font caches while the application
    // loads, so the theme's first font finds them read. FcInit may run on any thread; a caller
    // that comes while it is still reading reads them once more itself and keeps one copy.
    const std::jthread fonts([] { FcInit(); });

    std::optional<EngineProject> project = EngineProject::besideExecutable(executableFolder());
    if (!project) {
        std::fprintf(stderr, "marvessa: no se pudo saber en qué carpeta está el programa\n");
        return 1;
    }
    project->entryPointArguments = arguments;

    QCoreApplication::setOrganizationName(QStringLiteral("com.zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("velarix"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.4+104"));
    QApplication application(argc, argv);
    marcarMomentoDeInicio("qapplication");

    // The session bus, which the title bar asks for the desktop's colour scheme once the splash
    // is on screen, is reached on a thread of its own: its first connection waits on the bus
    // daemon. The window's call then finds it made, or waits for it. app.so and the plug-ins
    // load on the UI thread, after the splash's first frame: loading them on a thread of their
    // own while the window was made held that frame up (measured: 1.4 times as long).
    const std::jthread bus([] { QDBusConnection::sessionBus(); });

    EngineWindow window(std::move(*project));
    if (!window.openWindow(QStringLiteral("Velarix"), QPoint(10, 10), QSize(1280, 720))) {
        std::fprintf(stderr, "marvessa: %s\n", qUtf8Printable(window.errorString()));
        return 1;
    }
    if (qEnvironmentVariableIsSet("MARVESSA_MEDIR_INICIO")) {
        // scripts/bench-inicio: the application's first frame, painted on screen where the
        // splash was; the window's first frame, the splash's, is marked as it opens.
        window.viewController()->engine()->onNextFrame(
            [] { marcarMomentoDeInicio("en-pantalla"); });
    }
    return application.exec();
}
