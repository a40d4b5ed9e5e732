#include "host_engine.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>

HostEngine::HostEngine(QObject* parent) : QObject(parent) {}

HostEngine::~HostEngine() {
    if (rootView_) {
        rootView_->removeEventFilter(this);
    }
}

void* HostEngine::findService(std::string_view interfaceName) const {
    return services_.find(interfaceName);
}

PluginRegistrar& HostEngine::registrar(const QString& pluginName) {
    auto& slot = registrars_[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(pluginName, messenger_, services_);
    }
    return *slot;
}

void HostEngine::onNextFrame(std::function<void()> callback) {
    nextFrame_.push_back(std::move(callback));
}

void HostEngine::scheduleFrame() {
    if (framePending_) {
        return;
    }
    framePending_ = true;
    QTimer::singleShot(0, this, &HostEngine::drawFrame);
}

void HostEngine::reloadSystemFonts() {
    if (rootView_) {
        rootView_->updateGeometry();
        rootView_->update();
    }
    scheduleFrame();
}

void HostEngine::setRootView(QWidget* view) {
    if (rootView_) {
        rootView_->removeEventFilter(this);
    }
    rootView_ = view;
    if (rootView_) {
        rootView_->installEventFilter(this);
        Q_EMIT rootViewSet(rootView_);
    }
}

bool HostEngine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rootView_ && event->type() == QEvent::Paint && !nextFrame_.empty()) {
        // The callbacks run once this paint has been delivered.
        QTimer::singleShot(0, this, &HostEngine::frameDrawn);
    }
    return QObject::eventFilter(watched, event);
}

void HostEngine::drawFrame() {
    framePending_ = false;
    if (!rootView_) {
        return;  // No application view yet: the frame comes once it is set.
    }
    if (rootView_->isVisible()) {
        rootView_->update();
        return;  // The window system paints it; the event filter sees that frame.
    }
    // A hidden window is never painted by the window system, so its first frame is drawn
    // off screen.
    const QSize size = rootView_->size().expandedTo(QSize(1, 1));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    rootView_->render(&frame);
    frameDrawn();
}

void HostEngine::frameDrawn() {
    auto callbacks = std::exchange(nextFrame_, {});
    for (auto& callback : callbacks) {
        callback();
    }
}
