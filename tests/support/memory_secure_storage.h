/*
 * Keeps values in an ordered map and puts one check, failing(), in front of each read, write,
 * removal and listing. While the status is anything but ok, that check's result goes back and the
 * map is neither read nor changed. Values written earlier are therefore still there once
 * setStatus() returns to ok.
 */
#pragma once

#include "interfaces/secure_storage.h"

#include <map>

// An in-memory secure store for tests where the keyring is not the subject. Set a failing
// status to make every call answer like a locked or missing keyring.
class MemorySecureStorage final : public SecureStorage {
public:
    void setStatus(SecureStorageStatus status) { status_ = status; }

    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        if (SecureStorageResult failure = failing(); !failure.ok()) {
            return {failure};
        }
        const auto it = values_.find(key);
        // A missing key is a successful answer holding nullopt, while a stored empty string comes
        // back as a value.
        return {{}, it == values_.end() ? std::nullopt : std::optional<QString>(it->second)};
    }

    SecureStorageResult write(const QString& key, const QString& value) override {
        if (SecureStorageResult failure = failing(); !failure.ok()) {
            return failure;
        }
        values_[key] = value;
        return {};
    }

    SecureStorageResult remove(const QString& key) override {
        if (SecureStorageResult failure = failing(); !failure.ok()) {
            return failure;
        }
        // Erasing an absent key does nothing, so removing the same key twice succeeds both times.
        values_.erase(key);
        return {};
    }

    SecureStorageAnswer<QStringList> keys() override {
        if (SecureStorageResult failure = failing(); !failure.ok()) {
            return {failure};
        }
        QStringList keys;
        // Keys come out in the map's order, not the order written: "b" then "a" lists as a, b.
        for (const auto& [key, value] : values_) {
            keys.append(key);
        }
        return {{}, keys};
    }

private:
    SecureStorageResult failing() const {
        switch (status_) {
            case SecureStorageStatus::ok:
                return {};
            case SecureStorageStatus::locked:
                return SecureStorageResult::locked();
            case SecureStorageStatus::unavailable:
                return SecureStorageResult::unavailable();
            case SecureStorageStatus::failed:
                break;
        }
        return SecureStorageResult::failed(QStringLiteral("fallo simulado"));
    }

    SecureStorageStatus status_ = SecureStorageStatus::ok;
    std::map<QString, QString> values_;
};
