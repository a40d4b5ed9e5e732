/*
 * Keeps all values as one JSON object in a file that each call reads afresh and each change
 * rewrites whole, so a later instance on the same path finds them. The public methods take the
 * mutex and then use `cargar` and `guardar`, which do not lock by themselves.
 */
#pragma once

#include "interfaces/secure_storage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <mutex>

// A secure store kept in a plain file, for the one test where the database key must outlive
// the process that made it. Never for anything but tests.
class LlaveroEnArchivo final : public SecureStorage {
public:
    explicit LlaveroEnArchivo(QString ruta) : ruta_(std::move(ruta)) {}

    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        const std::lock_guard lock(mutex_);
        const QJsonObject valores = cargar();
        // An absent key is no error: the answer holds no value, unlike a key stored with an empty
        // string.
        if (!valores.contains(key)) {
            return {{}, std::nullopt};
        }
        return {{}, valores.value(key).toString()};
    }

    SecureStorageResult write(const QString& key, const QString& value) override {
        // Held from loading to saving, so that two threads cannot each save over the other's
        // change.
        const std::lock_guard lock(mutex_);
        QJsonObject valores = cargar();
        valores.insert(key, value);
        return guardar(valores);
    }

    SecureStorageResult remove(const QString& key) override {
        const std::lock_guard lock(mutex_);
        QJsonObject valores = cargar();
        valores.remove(key);
        return guardar(valores);
    }

    SecureStorageAnswer<QStringList> keys() override {
        const std::lock_guard lock(mutex_);
        return {{}, cargar().keys()};
    }

private:
    // A file that is missing or holds no JSON object counts as an empty store.
    QJsonObject cargar() const {
        QFile archivo(ruta_);
        if (!archivo.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(archivo.readAll()).object();
    }

    SecureStorageResult guardar(const QJsonObject& valores) const {
        // QSaveFile replaces the target only on commit, so a failed write leaves the earlier
        // values in place.
        QSaveFile archivo(ruta_);
        if (!archivo.open(QIODevice::WriteOnly) ||
            archivo.write(QJsonDocument(valores).toJson()) < 0 || !archivo.commit()) {
            return SecureStorageResult::failed(archivo.errorString());
        }
        return {};
    }

    QString ruta_;
    std::mutex mutex_;
};
