#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

TimerHandle::TimerHandle(std::function<void()> cancelar) : cancelar_(std::move(cancelar)) {}

TimerHandle::~TimerHandle() {
    cancel();
}

TimerHandle::TimerHandle(TimerHandle&& other) noexcept
    : cancelar_(std::exchange(other.cancelar_, nullptr)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        cancelar_ = std::exchange(other.cancelar_, nullptr);
    }
    return *this;
}

void TimerHandle::cancel() {
    if (auto cancelar = std::exchange(cancelar_, nullptr)) {
        cancelar();
    }
}

// --- SystemClock

namespace {

TimerHandle iniciarQTimer(std::chrono::milliseconds interval, bool repetir, QObject* context,
                          std::function<void()> fn) {
    // The timer lives under its context, so it goes when the context goes; without one it
    // lives under the application until the handle lets it go.
    auto* timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(!repetir);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fn));
    timer->start();
    // deleteLater: the handle may be dropped from inside the timer's own callback.
    return TimerHandle([timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    });
}

}  // namespace

QDateTime SystemClock::ahora() const {
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::ahoraMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

TimerHandle SystemClock::singleShot(std::chrono::milliseconds delay, QObject* context,
                                    std::function<void()> fn) {
    return iniciarQTimer(delay, false, context, std::move(fn));
}

TimerHandle SystemClock::periodic(std::chrono::milliseconds period, QObject* context,
                                  std::function<void()> fn) {
    return iniciarQTimer(period, true, context, std::move(fn));
}
