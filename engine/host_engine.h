#pragma once

#include "engine.h"
#include "in_process_messenger.h"
#include "plugin_registrar.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

// The engine the host runs: messenger, plug-in registrars and their services, and the
// frames of the application's root view.
class HostEngine final : public QObject, public Engine {
    Q_OBJECT
public:
    explicit HostEngine(QObject* parent = nullptr);
    ~HostEngine() override;

    BinaryMessenger& messenger() override { return messenger_; }
    void* findService(std::string_view interfaceName) const override;
    void onNextFrame(std::function<void()> callback) override;
    void scheduleFrame() override;
    void reloadSystemFonts() override;

    // The registrar for one plug-in name, created on first use.
    PluginRegistrar& registrar(const QString& pluginName);

    // The view whose frames count; set once the application has given it.
    void setRootView(QWidget* view);
    QWidget* rootView() const { return rootView_; }

Q_SIGNALS:
    // The application has given its root view.
    void rootViewSet(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawFrame();
    void frameDrawn();

    InProcessMessenger messenger_;
    ServiceRegistry services_;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
    std::vector<std::function<void()>> nextFrame_;
    QPointer<QWidget> rootView_;
    bool framePending_ = false;
};
