#pragma once

#include <QDateTime>
#include <QObject>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// A running timer. Destroying the handle or calling cancel() stops it; an empty handle
// (default-constructed, moved from or cancelled) holds nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancelar);
    ~TimerHandle();

    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

    void cancel();
    explicit operator bool() const { return bool(cancelar_); }

private:
    std::function<void()> cancelar_;
};

// The one source of time and timers. Every debounce, poll and autosave goes through it, so
// tests move time forward instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    // The current instant, in UTC.
    virtual QDateTime ahora() const = 0;
    // Milliseconds since the epoch.
    virtual qint64 ahoraMs() const = 0;

    // `fn` runs on the caller's thread after `delay` (or every `period`), as long as the handle
    // lives and `context` (when given) has not been destroyed.
    [[nodiscard]] virtual TimerHandle singleShot(std::chrono::milliseconds delay, QObject* context,
                                                 std::function<void()> fn) = 0;
    [[nodiscard]] virtual TimerHandle periodic(std::chrono::milliseconds period, QObject* context,
                                               std::function<void()> fn) = 0;
};

// Wall time from the system, timers from QTimer (they need the event loop).
class SystemClock final : public Clock {
public:
    QDateTime ahora() const override;
    qint64 ahoraMs() const override;
    TimerHandle singleShot(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> fn) override;
    TimerHandle periodic(std::chrono::milliseconds period, QObject* context,
                         std::function<void()> fn) override;
};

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
