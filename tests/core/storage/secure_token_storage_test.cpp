#include "core/storage/secure_token_storage.h"
#include "esperar.h"
#include "memory_secure_storage.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// A store whose writes of one value fail, to show that a failure does not stop the chain.
class StoreQueFalla final : public SecureStorage {
public:
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        ++lecturas;
        return memoria.read(key);
    }
    SecureStorageResult write(const QString& key, const QString& value) override {
        if (value == QStringLiteral("falla")) {
            return SecureStorageResult::failed(QStringLiteral("prueba"));
        }
        return memoria.write(key, value);
    }
    SecureStorageResult remove(const QString& key) override { return memoria.remove(key); }
    SecureStorageAnswer<QStringList> keys() override { return memoria.keys(); }

    MemorySecureStorage memoria;
    int lecturas = 0;
};

std::optional<QString> stored(SecureStorage& store, const char* key) {
    return store.read(QString::fromLatin1(key)).value;
}

TEST(SecureTokenStorage, AnEmptyRefreshTokenDeletesTheOneLeftBefore) {
    MemorySecureStorage store;
    SecureTokenStorage tokens(store);
    esperar(tokens.saveSession(QStringLiteral("a1"), QStringLiteral("r1")));
    EXPECT_EQ(stored(store, SecureTokenStorage::kRefreshToken), QStringLiteral("r1"));
    esperar(tokens.saveSession(QStringLiteral("a2"), QStringLiteral("")));
    EXPECT_EQ(stored(store, SecureTokenStorage::kAccessToken), QStringLiteral("a2"));
    EXPECT_EQ(stored(store, SecureTokenStorage::kRefreshToken), std::nullopt);
}

TEST(SecureTokenStorage, ClearIfAccessTokenLeavesANewerSessionAlone) {
    MemorySecureStorage store;
    SecureTokenStorage tokens(store);
    esperar(tokens.saveSession(QStringLiteral("viejo")));
    esperar(tokens.saveSession(QStringLiteral("nuevo"), QStringLiteral("r")));
    EXPECT_FALSE(esperar(tokens.clearIfAccessToken(QStringLiteral("viejo"))));
    EXPECT_EQ(esperar(tokens.readAccessToken()), QStringLiteral("nuevo"));
    EXPECT_TRUE(esperar(tokens.clearIfAccessToken(QStringLiteral("nuevo"))));
    EXPECT_EQ(stored(store, SecureTokenStorage::kAccessToken), std::nullopt);
    EXPECT_EQ(stored(store, SecureTokenStorage::kRefreshToken), std::nullopt);
}

TEST(SecureTokenStorage, OperationsRunInCallOrderAndAFailureDoesNotBlockTheNext) {
    StoreQueFalla store;
    SecureTokenStorage tokens(store);
    // Started together, without waiting: each sees the ones called before it.
    auto primera = tokens.saveSession(QStringLiteral("uno"));
    auto lectura1 = tokens.readAccessToken();
    auto fallida = tokens.saveSession(QStringLiteral("falla"));
    auto lectura2 = tokens.readAccessToken();
    auto segunda = tokens.saveSession(QStringLiteral("dos"));
    auto lectura3 = tokens.readAccessToken();

    esperar(primera);
    EXPECT_EQ(esperar(lectura1), QStringLiteral("uno"));
    EXPECT_THROW(esperar(fallida), ErrorDeAlmacenSeguro);
    // The failed write left the cache cleared, so this read asks the store again.
    EXPECT_EQ(esperar(lectura2), QStringLiteral("uno"));
    esperar(segunda);
    EXPECT_EQ(esperar(lectura3), QStringLiteral("dos"));
}

TEST(SecureTokenStorage, AReadAfterClearDoesNotTouchTheStore) {
    StoreQueFalla store;
    SecureTokenStorage tokens(store);
    esperar(tokens.saveSession(QStringLiteral("t")));
    esperar(tokens.clear());
    const int antes = store.lecturas;
    EXPECT_EQ(esperar(tokens.readAccessToken()), std::nullopt);
    EXPECT_EQ(store.lecturas, antes);
}

TEST(SecureTokenStorage, ALockedStoreIsAnErrorNotAMissingToken) {
    MemorySecureStorage store;
    store.setStatus(SecureStorageStatus::locked);
    SecureTokenStorage tokens(store);
    try {
        esperar(tokens.readAccessToken());
        FAIL() << "a locked store must not read as no token";
    } catch (const ErrorDeAlmacenSeguro& e) {
        EXPECT_STREQ(e.what(), "El llavero del sistema está bloqueado.");
    }
}

}  // namespace
