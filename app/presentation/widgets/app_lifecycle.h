#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The application's life cycle as the screens see it, from the top-level window that holds a
// widget and from the application state. The states are ordered; a change walks through every
// state between, in order (resumed → inactive → hidden → paused and back), so a listener of
// one state never misses it. Losing focus alone is only "inactive"; minimising or hiding the
// window is "paused".
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { resumed, inactive, hidden, paused };
    Q_ENUM(State)

    // Follows the window of `widget` (the widget itself while it is one), also after the
    // widget is moved into another window, as the host does with the application's view.
    explicit AppLifecycle(QWidget* widget, QObject* parent = nullptr);

    State state() const { return estado_; }

    // What the application state alone says (the window being shown and not minimised).
    void setApplicationState(Qt::ApplicationState estado);

Q_SIGNALS:
    void stateChanged(AppLifecycle::State state);
    void resumed();
    void inactive();
    // The window left the screen.
    void hidden();
    void paused();
    // The window came back on the screen (after hidden, before resumed).
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    State destino() const;
    void seguirVentana();
    void seguir();
    void entrar(State estado, bool subiendo);

    QPointer<QWidget> widget_;
    QPointer<QWidget> ventana_;
    Qt::ApplicationState app_;
    State estado_;
};
