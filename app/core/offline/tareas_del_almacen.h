#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Plain work of the offline store as tasks, so that one chained step can await whatever a
// part of it gives. A part runs where it is called, on the UI thread, and its value becomes a
// finished task; only a call that may block for long (a blob of hundreds of MiB) goes to a
// worker thread. These are function templates, never capturing coroutine lambdas
// (docs/hacking.md, compiler traps).

template <class R>
struct ResultadoDelTrabajador {
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> valor{};
    std::exception_ptr error;
};

template <class R>
QCoro::Task<R> esperarAlTrabajador(QFuture<std::shared_ptr<ResultadoDelTrabajador<R>>> futuro) {
    std::shared_ptr<ResultadoDelTrabajador<R>> resultado = co_await futuro;
    if (resultado->error) {
        std::rethrow_exception(resultado->error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*resultado->valor);
    }
}

// Runs one store call on a worker thread: blobs can be hundreds of MiB. The chain keeps
// every other use of the connection out meanwhile; `enCurso` is the call for whoever must
// wait for it before closing the connection.
template <class F>
QCoro::Task<std::invoke_result_t<F>> enTrabajador(F llamada, QFuture<void>& enCurso) {
    using R = std::invoke_result_t<F>;
    using Resultado = ResultadoDelTrabajador<R>;
    QFuture<std::shared_ptr<Resultado>> futuro = QtConcurrent::run([llamada] {
        auto resultado = std::make_shared<Resultado>();
        try {
            if constexpr (std::is_void_v<R>) {
                llamada();
            } else {
                resultado->valor = llamada();
            }
        } catch (...) {
            resultado->error = std::current_exception();
        }
        return resultado;
    });
    enCurso = futuro;
    return esperarAlTrabajador<R>(std::move(futuro));
}

// What a step gives when it gives nothing: none, an empty list, false.
template <class R>
R vacio() {
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

template <class R>
QCoro::Task<R> vacia() {
    co_return vacio<R>();
}

template <class R>
QCoro::Task<R> hecha(R valor) {
    co_return valor;
}

template <class T>
struct EsTarea : std::false_type {
    using Valor = T;
};
template <class T>
struct EsTarea<QCoro::Task<T>> : std::true_type {
    using Valor = T;
};

// What a step part gives, whether it gives it at once or as a task.
template <class F, class... A>
using ValorDe = typename EsTarea<std::invoke_result_t<F&, A&...>>::Valor;

// A step part's result as a task of R: a task as it is, a value as a finished task; a part
// that gives nothing gives the empty result. Not a coroutine: the part runs right here.
template <class R, class F, class... A>
QCoro::Task<R> comoTarea(F& parte, A&... argumentos) {
    using T = std::invoke_result_t<F&, A&...>;
    if constexpr (EsTarea<T>::value) {
        return parte(argumentos...);
    } else if constexpr (std::is_void_v<T>) {
        parte(argumentos...);
        return vacia<R>();
    } else {
        return hecha<R>(parte(argumentos...));
    }
}
