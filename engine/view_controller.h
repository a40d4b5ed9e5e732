#pragma once

#include "app_entry.h"
#include "engine_project.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class HostEngine;
class QLibrary;

// Loads the application library of a project, runs its entry point on the engine and
// holds the view that shows its root view. When loading fails, engine() and view() are
// empty and errorString() says why.
class ViewController {
public:
    ViewController(EngineProject project, int width, int height);
    ~ViewController();

    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    HostEngine* engine() const { return engine_.get(); }
    QWidget* view() const { return view_.get(); }
    const QString& errorString() const { return error_; }

    // Set once the entry point has run: whether it gave a root view.
    bool applicationStarted() const { return started_; }

private:
    void runApplication();

    EngineProject project_;
    std::unique_ptr<QLibrary> library_;
    std::unique_ptr<HostEngine> engine_;
    std::unique_ptr<QWidget> view_;
    AppEntryPoint entryPoint_ = nullptr;
    QString error_;
    bool started_ = false;
};
