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
