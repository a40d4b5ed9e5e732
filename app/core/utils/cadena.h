#pragma once

#include "core/utils/presencia.h"

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>
#include <type_traits>

// One operation's place in a CadenaSerial: it says when that operation has ended.
class CadenaEslabon : public QObject {
    Q_OBJECT
public:
    bool hecho = false;
    void terminar() {
        hecho = true;
        // Queued, so the next operation never starts inside this one's unwinding.
        QMetaObject::invokeMethod(this, &CadenaEslabon::terminado, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void terminado();
};

// A chain of asynchronous operations that run one after another, in the order they were
// added. Each caller gets its own operation's result or exception; a failed operation
// never blocks the ones behind it. An operation whose turn comes after the chain (and so the
// object that holds it) has gone never starts: it ends with OperacionAbandonada. UI thread
// only.
class CadenaSerial {
public:
    // `operacion` is a callable returning QCoro::Task<T>; it starts once every operation
    // added before it has ended.
    template <class F>
    auto encadenar(F operacion) -> decltype(operacion()) {
        auto anterior = std::exchange(ultimo_, std::make_shared<Eslabon>());
        return ejecutar<decltype(operacion())>(std::move(anterior), ultimo_, presencia_.testigo(),
                                               std::move(operacion));
    }

private:
    using Eslabon = CadenaEslabon;

    struct AlTerminar {
        std::shared_ptr<Eslabon> eslabon;
        ~AlTerminar() { eslabon->terminar(); }
    };

    template <class TaskT, class F>
    static TaskT ejecutar(std::shared_ptr<Eslabon> anterior, std::shared_ptr<Eslabon> propio,
                          Presencia::Testigo cadena, F operacion) {
        if (anterior && !anterior->hecho) {
            co_await qCoro(anterior.get(), &Eslabon::terminado);
        }
        AlTerminar fin{std::move(propio)};
        // The operation would call into the chain's owner.
        cadena.exigir();
        if constexpr (std::is_void_v<typename TaskT::value_type>) {
            co_await operacion();
        } else {
            auto resultado = co_await operacion();
            co_return resultado;
        }
    }

    std::shared_ptr<Eslabon> ultimo_;
    Presencia presencia_;
};
