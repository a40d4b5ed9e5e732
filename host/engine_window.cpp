#include "engine_window.h"

#include "host_engine.h"
#include "host_splash.h"
#include "interfaces/secure_storage.h"
#include "method_channel.h"
#include "momentos_de_inicio.h"
#include "plugin_module_entry.h"
#include "signing_channel.h"
#include "title_bar_theme.h"
#include "view_controller.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLibrary>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The desktop's title bar and borders; their real size is known only once the window is shown.
constexpr QMargins kFrameAllowance(4, 36, 4, 4);

// How long the window waits for the splash's first paint before it goes on loading the
// application without it.
constexpr int kSplashWaitMs = 200;

// Registers with `engine` every plug-in of the module at `path`, which stays loaded for the
// process: the services it published live in it. The failure's text, if it fails.
std::optional<QString> registerPluginModule(const QString& path, HostEngine& engine) {
    QLibrary module(path);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module.load()) {
        return QStringLiteral("no se pudieron cargar los complementos: %1")
            .arg(module.errorString());
    }
    const auto entryPoint =
        reinterpret_cast<PluginModuleEntryPoint>(module.resolve(kPluginModuleEntrySymbol));
    if (!entryPoint) {
        return QStringLiteral("los complementos %1 no tienen el punto de entrada %2")
            .arg(path, QLatin1String(kPluginModuleEntrySymbol));
    }
    entryPoint(
        [](void* context, const QString& name) -> PluginRegistrar& {
            return static_cast<HostEngine*>(context)->registrar(name);
        },
        &engine);
    return std::nullopt;
}

}  // namespace

QRect fitToScreen(QPoint origin, QSize size, const QRect& available, const QMargins& frame) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize contents = size.boundedTo(room).expandedTo(QSize(0, 0));
    const int frameWidth = contents.width() + frame.left() + frame.right();
    const int frameHeight = contents.height() + frame.top() + frame.bottom();
    const int x = std::clamp(origin.x(), 0, std::max(0, available.width() - frameWidth));
    const int y = std::clamp(origin.y(), 0, std::max(0, available.height() - frameHeight));
    return QRect(available.topLeft() + QPoint(x, y), contents);
}

EngineWindow::EngineWindow(EngineProject project) : project_(std::move(project)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EngineWindow::~EngineWindow() {
    beforeDestroy();
}

bool EngineWindow::openWindow(const QString& title, QPoint origin, QSize size) {
    beforeDestroy();
    error_.clear();
    setWindowTitle(title);
    // Qt scales logical pixels to the screen's device pixels itself, so at 2× scaling the work
    // area is half as wide.
    const QRect place =
        screen() ? fitToScreen(origin, size, screen()->availableGeometry(), kFrameAllowance)
                 : QRect(origin, size);
    resize(place.size());
    // A window's position includes its frame, so the title bar stays on the screen.
    move(place.topLeft());
    winId();  // creates the native window, still hidden
    if (!titleBarTheme_) {
        titleBarTheme_ = new TitleBarTheme(this);
    }
    showSplash();
    // After the splash's first frame: the title bar may change colour when the answer comes.
    titleBarTheme_->apply();
    if (!isVisible()) {
        error_ = QStringLiteral("la ventana se cerró antes de abrir la aplicación");
        beforeDestroy();
        return false;
    }
    if (!afterCreate()) {
        beforeDestroy();
        hide();
        return false;
    }
    return true;
}

void EngineWindow::showSplash() {
    splash_ = new HostSplash(this);
    layout()->addWidget(splash_);
    QEventLoop wait;
    connect(splash_, &HostSplash::firstPainted, &wait, &QEventLoop::quit);
    QTimer::singleShot(kSplashWaitMs, &wait, &QEventLoop::quit);
    reveal();
    // The window system has the splash before app.so's load holds this thread up; input waits
    // for the application.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (splash_ && splash_->painted()) {
        marcarMomentoDeInicio("primer-cuadro");
    }
}

bool EngineWindow::afterCreate() {
    const QSize client = contentsRect().size();
    controller_ = std::make_unique<ViewController>(project_, client.width(), client.height());
    HostEngine* engine = controller_->engine();
    if (!engine || !controller_->view()) {
        error_ = controller_->errorString();
        controller_.reset();
        return false;
    }
    if (std::optional<QString> failure = registerPluginModule(project_.pluginLibrary, *engine)) {
        error_ = std::move(*failure);
        controller_.reset();
        return false;
    }
    auto* keyring = engine->plugin<SecureStorage>();
    if (!keyring) {
        error_ = QStringLiteral("los complementos no ofrecen el llavero");
        controller_.reset();
        return false;
    }
    signingChannel_ = openSigningChannel(engine->messenger(), *keyring);
    embedChild(controller_->view());
    connect(engine, &HostEngine::rootViewSet, this, &EngineWindow::showApplication);
    return true;
}

void EngineWindow::embedChild(QWidget* child) {
    layout()->addWidget(child);
    // Hidden, the splash in its place, until the application gives its root view.
    child->hide();
}

void EngineWindow::showApplication() {
    if (!splash_ || !controller_ || !controller_->view()) {
        return;
    }
    QWidget* view = controller_->view();
    view->show();
    view->setFocus();
    delete splash_;
    splash_ = nullptr;
}

bool EngineWindow::reveal() {
    const bool wasVisible = isVisible();
    showNormal();
    return wasVisible;
}

void EngineWindow::beforeDestroy() {
    delete splash_;
    splash_ = nullptr;
    signingChannel_.reset();
    if (controller_) {
        if (QWidget* view = controller_->view()) {
            layout()->removeWidget(view);
            view->setParent(nullptr);
        }
        controller_.reset();
    }
}

void EngineWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        beforeDestroy();
    }
}

void EngineWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && controller_ && controller_->engine()) {
        controller_->engine()->reloadSystemFonts();
    }
    QWidget::changeEvent(event);
}
