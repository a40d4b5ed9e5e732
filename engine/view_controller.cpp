#include "view_controller.h"

#include "host_engine.h"
#include "momentos_de_inicio.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QVBoxLayout>

ViewController::ViewController(EngineProject project, int width, int height)
    : project_(std::move(project)) {
    const QFileInfo file(project_.applicationLibrary);
    if (!file.isFile()) {
        error_ = QStringLiteral("no se encontró la aplicación en %1").arg(file.absoluteFilePath());
        return;
    }
    library_ = std::make_unique<QLibrary>(file.absoluteFilePath());
    library_->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    marcarMomentoDeInicio("carga-app");
    const bool cargada = library_->load();
    marcarMomentoDeInicio("app-cargada");
    if (!cargada) {
        error_ = QStringLiteral("no se pudo cargar la aplicación: %1").arg(library_->errorString());
        library_.reset();
        return;
    }
    entryPoint_ = reinterpret_cast<AppEntryPoint>(library_->resolve(kAppEntryPointSymbol));
    if (!entryPoint_) {
        error_ = QStringLiteral("la aplicación %1 no tiene el punto de entrada %2")
                     .arg(file.absoluteFilePath(), QLatin1String(kAppEntryPointSymbol));
        return;
    }

    engine_ = std::make_unique<HostEngine>();
    view_ = std::make_unique<QWidget>();
    view_->setObjectName(QStringLiteral("velarix-vista"));
    view_->resize(width, height);
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Like an engine that starts the application on its own task runner: the entry point
    // runs on the next turn of the event loop, after the host has registered its plug-ins.
    QTimer::singleShot(0, engine_.get(), [this] { runApplication(); });
}

ViewController::~ViewController() {
    // The application's widgets go before the engine they talk to. The library itself
    // stays loaded: its code may still be referenced by Qt's type registry at exit.
    view_.reset();
    engine_.reset();
}

void ViewController::runApplication() {
    marcarMomentoDeInicio("entrada-app");
    QWidget* root = entryPoint_(*engine_, project_.entryPointArguments);
    marcarMomentoDeInicio("vista-raiz");
    if (!root) {
        error_ = QStringLiteral("la aplicación no entregó su vista principal");
        qCritical("marvessa: %s", qUtf8Printable(error_));
        QCoreApplication::exit(1);
        return;
    }
    started_ = true;
    view_->layout()->addWidget(root);
    engine_->setRootView(root);
    engine_->scheduleFrame();
}
