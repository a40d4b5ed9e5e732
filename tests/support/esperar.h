#pragma once

#include "bombear.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs the event loop until `task` ends and gives its result, or rethrows its exception.
// (QCoro::waitFor never returns when the task throws.)
template <class T>
T esperar(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                result = co_await task;
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!bombearHasta([&done] { return done; }, timeoutMs)) {
        throw std::runtime_error("la tarea no terminó a tiempo");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

template <class T>
T esperar(QCoro::Task<T>& task, int timeoutMs = 30000) {
    return esperar(std::move(task), timeoutMs);
}
