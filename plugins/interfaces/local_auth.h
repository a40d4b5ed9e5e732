#pragma once

#include <QString>

#include <functional>

enum class LocalAuthStatus { verificado, rechazado, cancelado, no_disponible, error };

struct LocalAuthResult {
    LocalAuthStatus status = LocalAuthStatus::no_disponible;
    // For the user, in Spanish; empty when verified.
    QString message;

    bool verificado() const { return status == LocalAuthStatus::verificado; }
};

// The operating system's own user verification (biometrics or the system PIN).
class LocalAuth {
public:
    static constexpr const char* kInterface = "velarix.local_auth";

    using Callback = std::function<void(const LocalAuthResult& result)>;

    virtual ~LocalAuth() = default;

    // Whether this device can verify the user at all.
    virtual bool disponible() const = 0;
    // Asks the system to verify the user, showing `reason`. The answer comes exactly once on
    // the UI thread, possibly before this call returns.
    virtual void autenticar(const QString& reason, Callback done) = 0;
};
