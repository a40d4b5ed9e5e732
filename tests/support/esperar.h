#pragma once

#include "bombear.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace esperar_detalle {

template <class T>
struct Estado {
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> resultado{};
    bool hecha = false;
};

// Holds the task and the state it fills in its own frame: a task that ends after esperar() gave
// up on it (a time-out) then writes into nothing that is gone.
template <class T>
QCoro::Task<void> seguir(QCoro::Task<T> task, std::shared_ptr<Estado<T>> estado) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T valor = co_await task;
            estado->resultado.emplace(std::move(valor));
        }
    } catch (...) {
        estado->error = std::current_exception();
    }
    estado->hecha = true;
}

}  // namespace esperar_detalle

// Runs the event loop until `task` ends and gives its result, or rethrows its exception; throws
// std::runtime_error when `timeoutMs` pass first, leaving the task to run on by itself.
// (QCoro::waitFor never returns when the task throws.)
template <class T>
T esperar(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    const auto estado = std::make_shared<esperar_detalle::Estado<T>>();
    const QCoro::Task<void> siguiendo = esperar_detalle::seguir(std::move(task), estado);
    if (!bombearHasta([&estado] { return estado->hecha; }, timeoutMs)) {
        throw std::runtime_error("la tarea no terminó a tiempo");
    }
    if (estado->error) {
        std::rethrow_exception(estado->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*estado->resultado);
    }
}

template <class T>
T esperar(QCoro::Task<T>& task, int timeoutMs = 30000) {
    return esperar(std::move(task), timeoutMs);
}
