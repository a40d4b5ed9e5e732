#pragma once

#include "interfaces/secure_storage.h"

// The secure store over the desktop's Secret Service (libsecret): one item per key in the
// default collection, labelled "Velarix: <key>". Calls are synchronous D-Bus round trips on
// the calling thread, so keep them off hot paths.
class SecretServiceStorage final : public SecureStorage {
public:
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override;
    SecureStorageResult write(const QString& key, const QString& value) override;
    SecureStorageResult remove(const QString& key) override;
    SecureStorageAnswer<QStringList> keys() override;
};
