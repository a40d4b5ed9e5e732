#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class SecureStorageStatus { ok, locked, unavailable, failed };

struct SecureStorageResult {
    SecureStorageStatus status = SecureStorageStatus::ok;
    // For the user, in Spanish; empty when ok. Never holds a stored value.
    QString message;

    bool ok() const { return status == SecureStorageStatus::ok; }

    static SecureStorageResult locked() {
        return {SecureStorageStatus::locked,
                QStringLiteral("El llavero del sistema está bloqueado.")};
    }
    static SecureStorageResult unavailable() {
        return {SecureStorageStatus::unavailable,
                QStringLiteral("No hay un llavero del sistema disponible (Secret Service).")};
    }
    static SecureStorageResult failed(const QString& reason) {
        return {SecureStorageStatus::failed,
                QStringLiteral("No se pudo usar el llavero del sistema: %1").arg(reason)};
    }
};

// A result that carries a value when ok.
template <class T>
struct SecureStorageAnswer : SecureStorageResult {
    T value{};
};

// The operating system's secure key-value store, holding UTF-8 texts under keys of this
// application. Every call blocks the calling thread until the store answers. A locked or
// missing store is reported as such, never as an empty answer.
class SecureStorage {
public:
    static constexpr const char* kInterface = "velarix.secure_storage";

    virtual ~SecureStorage() = default;

    // Ok with no value when the key is not stored.
    virtual SecureStorageAnswer<std::optional<QString>> read(const QString& key) = 0;
    // Replaces any earlier value of the key.
    virtual SecureStorageResult write(const QString& key, const QString& value) = 0;
    // Ok also when the key was not stored.
    virtual SecureStorageResult remove(const QString& key) = 0;
    // Every key of this application, sorted.
    virtual SecureStorageAnswer<QStringList> keys() = 0;
};
