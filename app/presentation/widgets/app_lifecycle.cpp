/*
 * Works out one of four ordered states from the application's state and from the window that holds
 * the widget, and announces each change by signals. Window events and application changes both end
 * in seguir, which compares the current state with destino and walks there through entrar.
 * seguirVentana keeps the event filter on the right window and has to run before destino, which
 * reads ventana_.
 */
#include "presentation/widgets/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

AppLifecycle::AppLifecycle(QWidget* widget, QObject* parent)
    : QObject(parent ? parent : widget),
      widget_(widget),
      app_(QGuiApplication::applicationState()) {
    if (widget_) {
        widget_->installEventFilter(this);
    }
    seguirVentana();
    // Set directly, without signals: listeners hear only later changes and read the starting point
    // from state().
    estado_ = destino();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &AppLifecycle::setApplicationState);
}

void AppLifecycle::setApplicationState(Qt::ApplicationState estado) {
    app_ = estado;
    seguir();
}

// The window decides first: hidden or minimised gives paused even while the application is active.
// Only a window on screen lets the application's state count.
AppLifecycle::State AppLifecycle::destino() const {
    const bool enPantalla =
        ventana_ && ventana_->isVisible() && !(ventana_->windowState() & Qt::WindowMinimized);
    if (!enPantalla) {
        return State::paused;
    }
    switch (app_) {
        case Qt::ApplicationActive:
            return State::resumed;
        case Qt::ApplicationInactive:
            return State::inactive;
        case Qt::ApplicationHidden:
            return State::hidden;
        case Qt::ApplicationSuspended:
            break;
    }
    return State::paused;
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    // A widget moved into another window is hidden until it is shown there: either event
    // names the window that holds it now.
    if (watched == widget_ &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        seguirVentana();
        seguir();
    }
    if (watched == ventana_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
                seguir();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppLifecycle::seguirVentana() {
    QWidget* ventana = widget_ ? widget_->window() : nullptr;
    if (ventana != ventana_) {
        // When the widget is its own window, the filter installed in the constructor serves for
        // both. Removing it here would also lose the ParentChange and Show events that tell of a
        // move.
        if (ventana_ && ventana_ != widget_) {
            ventana_->removeEventFilter(this);
        }
        ventana_ = ventana;
        if (ventana_ && ventana_ != widget_) {
            ventana_->installEventFilter(this);
        }
    }
}

void AppLifecycle::seguir() {
    const State meta = destino();
    // One step at a time, so every state on the way is announced.
    while (estado_ != meta) {
        // A lower number is nearer to resumed. From resumed (0) to paused (3) the steps are
        // inactive, hidden, paused; the way back gives hidden, shown, inactive, resumed.
        const bool subiendo = int(meta) < int(estado_);
        const State siguiente = State(int(estado_) + (subiendo ? -1 : 1));
        entrar(siguiente, subiendo);
    }
}

void AppLifecycle::entrar(State estado, bool subiendo) {
    const State antes = estado_;
    // Stored before any signal, so a listener that calls state() already gets the new one.
    estado_ = estado;
    if (subiendo && antes == State::hidden) {
        Q_EMIT shown();
    }
    Q_EMIT stateChanged(estado);
    switch (estado) {
        case State::resumed:
            Q_EMIT resumed();
            break;
        case State::inactive:
            Q_EMIT inactive();
            break;
        case State::hidden:
            Q_EMIT hidden();
            break;
        case State::paused:
            Q_EMIT paused();
            break;
    }
}
