#include "core/offline/claves_seguras.h"
#include "core/storage/guarda_segura.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/presencia.h"
#include "esperar.h"
#include "memory_secure_storage.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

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

// A store whose reads wait on a worker thread for `soltar`; `terminadas` counts the reads
// that returned.
class StoreLento final : public SecureStorage {
public:
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        empezadas.fetch_add(1);
        while (!soltar.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto respuesta = memoria.read(key);
        terminadas.fetch_add(1);
        return respuesta;
    }
    SecureStorageResult write(const QString& k, const QString& v) override {
        return memoria.write(k, v);
    }
    SecureStorageResult remove(const QString& k) override { return memoria.remove(k); }
    SecureStorageAnswer<QStringList> keys() override { return memoria.keys(); }

    MemorySecureStorage memoria;
    std::atomic<int> empezadas = 0;
    std::atomic<int> terminadas = 0;
    std::atomic<bool> soltar = false;
};

// Whoever holds the store by reference waits for its calls still on a worker before it goes,
// so the store may go right after it.
TEST(LlamadasEnHilo, TheOwnerGoesOnlyAfterItsCallsOnAWorkerEnded) {
    const auto caso = [](const char* nombre, auto crear, auto leer) {
        SCOPED_TRACE(nombre);
        auto store = std::make_unique<StoreLento>();
        auto duenio = crear(*store);
        auto lectura = leer(*duenio);
        while (store->empezadas.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::thread liberador([&store] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            store->soltar = true;
        });
        duenio.reset();
        EXPECT_EQ(store->terminadas.load(), 1);
        liberador.join();
        store.reset();
    };
    caso(
        "ClavesSeguras", [](SecureStorage& s) { return std::make_unique<ClavesSeguras>(s); },
        [](ClavesSeguras& c) { return c.leer(QStringLiteral("t1_u1")); });
    caso(
        "SecureTokenStorage",
        [](SecureStorage& s) { return std::make_unique<SecureTokenStorage>(s); },
        [](SecureTokenStorage& t) { return t.readAccessToken(); });
    caso(
        "GuardaSegura", [](SecureStorage& s) { return std::make_unique<GuardaSegura>(s); },
        [](GuardaSegura& g) { return g.leer(QStringLiteral("ana@example.com")); });
}

// A store whose removes wait on a worker thread for `soltar`, and that counts the calls that
// reach it once `cerrado` is set.
class StoreQueAnotaTardias final : public SecureStorage {
public:
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        anotar();
        return memoria.read(key);
    }
    SecureStorageResult write(const QString& k, const QString& v) override {
        anotar();
        return memoria.write(k, v);
    }
    SecureStorageResult remove(const QString& k) override {
        anotar();
        borrados.fetch_add(1);
        while (!soltar.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return memoria.remove(k);
    }
    SecureStorageAnswer<QStringList> keys() override {
        anotar();
        return memoria.keys();
    }

    MemorySecureStorage memoria;
    std::atomic<int> borrados = 0;
    std::atomic<int> tardias = 0;
    std::atomic<bool> soltar = false;
    std::atomic<bool> cerrado = false;

private:
    void anotar() {
        if (cerrado.load()) {
            tardias.fetch_add(1);
        }
    }
};

// The owner goes while its first remove runs: the remove's answer comes back through the event
// loop after that, and neither the second remove of the same clear nor the save queued behind
// it may reach the store (which could be gone by then too).
TEST(LlamadasEnHilo, NothingOfAnOwnerThatWentRunsOnceItsCallOnAWorkerEnds) {
    StoreQueAnotaTardias store;
    std::optional<SecureTokenStorage> tokens(std::in_place, store);
    esperar(tokens->saveSession(QStringLiteral("a1"), QStringLiteral("r1")));
    QCoro::Task<void> borrado = tokens->clear();
    QCoro::Task<void> guardado = tokens->saveSession(QStringLiteral("a2"));
    ASSERT_TRUE(bombearHasta([&] { return store.borrados.load() == 1; }, 5000));
    store.soltar = true;
    tokens.reset();
    store.cerrado = true;
    EXPECT_THROW(esperar(borrado), OperacionAbandonada);
    EXPECT_THROW(esperar(guardado), OperacionAbandonada);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(store.tardias.load(), 0);
    EXPECT_EQ(store.borrados.load(), 1);
}

}  // namespace
