#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <utility>

// The answer of one callback-style call (a plug-in's) as a future to co_await. The callback is
// answered at most once; one that is destroyed without being called (its object was released)
// gives `siFalta`, so no wait is left hanging.
template <class T>
class RespuestaEsperada {
public:
    explicit RespuestaEsperada(T siFalta) : estado_(std::make_shared<Estado>()) {
        estado_->siFalta = std::move(siFalta);
        estado_->promesa.start();
    }

    QFuture<T> futuro() const { return estado_->promesa.future(); }

    // The callback to hand to the call; copies share the one answer.
    std::function<void(T)> respuesta() const {
        auto guardia = std::make_shared<Guardia>(estado_);
        return [guardia](T valor) {
            guardia->dar(std::move(valor));
        };
    }

private:
    struct Estado {
        QPromise<T> promesa;
        T siFalta{};
        bool dada = false;
    };
    struct Guardia {
        explicit Guardia(std::shared_ptr<Estado> e) : estado(std::move(e)) {}
        Guardia(const Guardia&) = delete;
        Guardia& operator=(const Guardia&) = delete;
        ~Guardia() { dar(estado->siFalta); }
        void dar(T valor) {
            if (!estado->dada) {
                estado->dada = true;
                estado->promesa.addResult(std::move(valor));
                estado->promesa.finish();
            }
        }
        std::shared_ptr<Estado> estado;
    };

    std::shared_ptr<Estado> estado_;
};
