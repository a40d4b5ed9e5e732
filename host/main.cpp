#include "engine_project.h"
#include "engine_window.h"

#include "host_engine.h"
#include "momentos_de_inicio.h"
#include "softhsm_token.h"
#include "view_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>

#include <dlfcn.h>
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

    // app.so's and the plug-ins' relocations, most of what their loads cost, run on a thread of
    // their own while the window and its D-Bus connection are made; the window's loads then find
    // the libraries loaded (or wait for them) and get the same handles. Not before QApplication:
    // the loader's lock would hold up its platform plug-in (measured: QApplication then takes
    // 9 ms longer). Both stay loaded for the process, as the window leaves them.
    const std::jthread bibliotecas([aplicacion = QFile::encodeName(project->applicationLibrary),
                                    plugins = QFile::encodeName(project->pluginLibrary)] {
        dlopen(aplicacion.constData(), RTLD_NOW | RTLD_LOCAL);
        dlopen(plugins.constData(), RTLD_NOW | RTLD_LOCAL);
    });
    // The session bus, which the title bar asks for the desktop's colour scheme, is reached on a
    // thread of its own as well: its first connection waits on the bus daemon. The window's
    // call then finds it made, or waits for it.
    const std::jthread bus([] { QDBusConnection::sessionBus(); });

    EngineWindow window(std::move(*project));
    if (!window.openWindow(QStringLiteral("Velarix"), QPoint(10, 10), QSize(1280, 720))) {
        std::fprintf(stderr, "marvessa: %s\n", qUtf8Printable(window.errorString()));
        return 1;
    }
    if (qEnvironmentVariableIsSet("MARVESSA_MEDIR_INICIO")) {
        // scripts/bench-inicio: the first frame, and the first one the shown window paints.
        HostEngine* engine = window.viewController()->engine();
        engine->onNextFrame([engine] {
            marcarMomentoDeInicio("primer-cuadro");
            engine->onNextFrame([] { marcarMomentoDeInicio("en-pantalla"); });
            engine->scheduleFrame();
        });
    }
    return application.exec();
}
