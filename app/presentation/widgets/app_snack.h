#pragma once

#include "core/utils/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

// The bar that showAppSnack floats at the foot of a window.
class AppSnackBar : public QWidget {
    Q_OBJECT
public:
    AppSnackBar(const QString& message, bool isError, QWidget* window);

    QString message() const;
    bool isError() const { return error_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* texto_;
    bool error_;
    QColor fondo_;
};

// The message-bar host of one window: at most one bar at a time, each shown for 3 seconds.
// It lives as a child of the window and is made on the first message.
class AppSnackHost : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuracion{3000};

    // The host of the window that holds `context`.
    static AppSnackHost* of(QWidget* context);

    // Tests move time with their own clock; the host keeps to the system's otherwise.
    void setClock(Clock* clock);

    void show(const QString& message, bool isError, std::chrono::milliseconds duracion = kDuracion);
    // Takes the bar on screen away at once.
    void hide();
    // The bar on screen, or nothing.
    AppSnackBar* current() const { return actual_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppSnackHost(QWidget* window);
    void colocar();

    QWidget* ventana_;
    std::unique_ptr<SystemClock> sistema_;
    Clock* clock_;
    QPointer<AppSnackBar> actual_;
    TimerHandle vence_;
};

// Hides the bar showing in the context's window, if any, and shows `message` for 3 seconds
// (or `duracion`).
void showAppSnack(QWidget* context, const QString& message, bool isError = false,
                  std::chrono::milliseconds duracion = AppSnackHost::kDuracion);
// Hides the bar showing in the context's window, if any.
void hideAppSnack(QWidget* context);
