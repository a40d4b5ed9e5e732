#pragma once

#include <memory>
#include <stdexcept>

// What a coroutine ends with when the object it works for went while it waited: the rest of
// it would use that object.
class OperacionAbandonada : public std::runtime_error {
public:
    OperacionAbandonada() : std::runtime_error("El objeto de la operación ya no está") {}
};

// Lets the coroutines of an object that is no QObject tell, after a wait, whether the object
// is still there (a QObject's coroutines hold a QPointer instead). The object keeps one as a
// member; a coroutine takes a testigo() before it waits and calls exigir() after each wait.
// UI thread only.
class Presencia {
public:
    class Testigo {
    public:
        bool sigue() const { return !vida_.expired(); }
        // Throws OperacionAbandonada once the object has gone.
        void exigir() const {
            if (!sigue()) {
                throw OperacionAbandonada();
            }
        }

    private:
        friend class Presencia;
        explicit Testigo(std::weak_ptr<const char> vida) : vida_(std::move(vida)) {}
        std::weak_ptr<const char> vida_;
    };

    Presencia() = default;
    Presencia(const Presencia&) = delete;
    Presencia& operator=(const Presencia&) = delete;

    Testigo testigo() const { return Testigo(vida_); }

private:
    std::shared_ptr<const char> vida_ = std::make_shared<const char>('\0');
};
