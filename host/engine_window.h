#pragma once

#include "engine_project.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class HostSplash;
class MethodChannel;
class TitleBarTheme;
class ViewController;

// The one top-level window of the host. It hosts the engine's view, registers the
// plug-ins and the signing channel. It shows the host's splash (HostSplash) before it loads the
// application, and the application's view in its place once the application has given its root
// view.
// Where a window of at most `size` (its contents) goes with its frame's corner at `origin` from
// the top-left of `available`, the screen's work area: the frame's top-left corner and the
// contents' size, shrunk and moved in until contents and `frame` fit the area.
QRect fitToScreen(QPoint origin, QSize size, const QRect& available, const QMargins& frame);

class EngineWindow : public QWidget {
    Q_OBJECT
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

    // Origin (of the frame, from the top-left corner of the screen's work area) and size (of
    // the contents, at most) are in logical pixels; the window is made smaller and moved in
    // where the work area is too small for it. False when the window or the view could not be
    // made; errorString() then says why, and the window is hidden again.
    bool openWindow(const QString& title, QPoint origin, QSize size);

    // Shows the window; answers whether it was visible before.
    bool reveal();

    const QString& errorString() const { return error_; }
    ViewController* viewController() const { return controller_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Shows the window with the splash and waits (a short while at most) for its first paint.
    void showSplash();
    bool afterCreate();
    void embedChild(QWidget* child);
    // The application has given its root view: its view takes the splash's place, and its first
    // frame is painted on screen in the splash's stead.
    void showApplication();
    void beforeDestroy();

    EngineProject project_;
    std::unique_ptr<ViewController> controller_;
    // Served on the engine's messenger, so it goes before the controller.
    std::unique_ptr<MethodChannel> signingChannel_;
    TitleBarTheme* titleBarTheme_ = nullptr;
    HostSplash* splash_ = nullptr;
    QString error_;
};
