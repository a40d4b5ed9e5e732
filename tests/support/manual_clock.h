#pragma once

#include "core/utils/clock.h"

// A clock that only moves when told to. Timers follow elapsed time, not the wall time:
// advance() moves both, setNow() only moves the wall time (also backwards) and leaves every
// pending timer as it was, like a system clock being changed under a running QTimer.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime& inicio);
    ~ManualClock() override;

    QDateTime ahora() const override;
    qint64 ahoraMs() const override;
    TimerHandle singleShot(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> fn) override;
    TimerHandle periodic(std::chrono::milliseconds period, QObject* context,
                         std::function<void()> fn) override;

    // Moves time forward by `span` and fires every timer that falls due on the way, in due
    // order (ties in the order they were scheduled), with the clock reading each one's due
    // time while it runs. A periodic timer fires once per period crossed; timers scheduled
    // by a callback fire too when they fall within the span.
    void advance(std::chrono::milliseconds span);

    // Sets the wall time; pending timers keep their remaining delays.
    void setNow(const QDateTime& instante);

private:
    struct Estado;
    TimerHandle programar(std::chrono::milliseconds espera, std::chrono::milliseconds periodo,
                          QObject* context, std::function<void()> fn);

    std::shared_ptr<Estado> estado_;
};
