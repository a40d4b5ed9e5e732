#include "isolated_run.h"
#include "memory_secure_storage.h"
#include "printers.h"
#include "secure_storage/secret_service_storage.h"

#include "common/glib_ptr.h"

#include <QTemporaryDir>
#include <QUuid>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The scripts that run the suite start a throwaway unlocked gnome-keyring and say so here.
bool keyringProvided() {
    return qEnvironmentVariableIsSet("MARVESSA_KEYRING");
}

constexpr char kNoKeyringReason[] =
    "MARVESSA_KEYRING no está definido: hace falta un gnome-keyring de prueba en una sesión "
    "D-Bus propia (scripts/test lo prepara)";

struct StoreCase {
    const char* name;
    std::function<std::unique_ptr<SecureStorage>()> make;
    bool needsKeyring;
};

void PrintTo(const StoreCase& store, std::ostream* os) {
    *os << store.name;
}

// The same contract holds for the real keyring and for the in-memory stand-in the other
// tests use, so the stand-in cannot drift from what the keyring does.
class SecureStorageContract : public testing::TestWithParam<StoreCase> {
protected:
    void SetUp() override {
        if (GetParam().needsKeyring && !keyringProvided()) {
            GTEST_SKIP() << kNoKeyringReason;
        }
        store_ = GetParam().make();
    }

    void TearDown() override {
        for (const QString& key : written_) {
            store_->remove(key);
        }
    }

    // Unique per run, so that leftovers of an aborted run never answer for this one.
    QString freshKey(const QString& name) {
        const QString key = QStringLiteral("prueba.%1.%2")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), name);
        written_.append(key);
        return key;
    }

    std::unique_ptr<SecureStorage> store_;
    QStringList written_;
};

TEST_P(SecureStorageContract, RoundTripsOverwritesListsAndRemoves) {
    const QString token = freshKey(QStringLiteral("token"));
    const QString pin = freshKey(QStringLiteral("pin"));

    const auto missing = store_->read(token);
    ASSERT_TRUE(missing.ok()) << missing.message.toStdString();
    EXPECT_EQ(missing.value, std::nullopt);

    ASSERT_TRUE(store_->write(token, QStringLiteral("primero")).ok());
    EXPECT_EQ(store_->read(token).value, QStringLiteral("primero"));

    const QString unicode = QStringLiteral("señal ✓ — {\"vueltas\":120000}");
    ASSERT_TRUE(store_->write(token, unicode).ok());
    ASSERT_TRUE(store_->write(pin, QString()).ok());
    EXPECT_EQ(store_->read(token).value, unicode);
    EXPECT_EQ(store_->read(pin).value, QString());

    const auto listed = store_->keys();
    ASSERT_TRUE(listed.ok()) << listed.message.toStdString();
    EXPECT_EQ(listed.value.count(token), 1);
    EXPECT_EQ(listed.value.count(pin), 1);
    QStringList sorted = listed.value;
    sorted.sort();
    EXPECT_EQ(listed.value, sorted);

    ASSERT_TRUE(store_->remove(token).ok());
    const auto removed = store_->read(token);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed.value, std::nullopt);
    EXPECT_FALSE(store_->keys().value.contains(token));
    EXPECT_TRUE(store_->keys().value.contains(pin));
    EXPECT_TRUE(store_->remove(token).ok()) << "removing a missing key is not an error";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SecureStorageContract,
    testing::Values(
        StoreCase{"memoria", [] { return std::make_unique<MemorySecureStorage>(); }, false},
        StoreCase{"llavero", [] { return std::make_unique<SecretServiceStorage>(); }, true}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(MemorySecureStorage, AnswersLikeAFailingKeyring) {
    const struct {
        SecureStorageStatus status;
        SecureStorageResult expected;
    } cases[] = {
        {SecureStorageStatus::locked, SecureStorageResult::locked()},
        {SecureStorageStatus::unavailable, SecureStorageResult::unavailable()},
    };
    for (const auto& c : cases) {
        MemorySecureStorage store;
        ASSERT_TRUE(store.write(QStringLiteral("clave"), QStringLiteral("valor")).ok());
        store.setStatus(c.status);
        const auto read = store.read(QStringLiteral("clave"));
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.message, c.expected.message);
        EXPECT_EQ(read.value, std::nullopt);
        EXPECT_EQ(store.keys().status, c.status);
        EXPECT_EQ(store.write(QStringLiteral("otra"), QString()).status, c.status);
        EXPECT_EQ(store.remove(QStringLiteral("clave")).status, c.status);
    }
}

TEST(SecretServiceStorage, ListsOnlyItsOwnKeys) {
    if (!keyringProvided()) {
        GTEST_SKIP() << kNoKeyringReason;
    }
    // Another program's item with the same attribute name must not show up as ours.
    SecretSchema foreign{};
    foreign.name = "com.ejemplo.otro";
    foreign.attributes[0] = {"clave", SECRET_SCHEMA_ATTRIBUTE_STRING};
    const QByteArray key =
        QStringLiteral("prueba.ajena.%1").arg(QUuid::createUuid().toString()).toUtf8();
    GErrorSlot error;
    ASSERT_TRUE(secret_password_store_sync(&foreign, SECRET_COLLECTION_DEFAULT, "ajena", "x",
                                           nullptr, error.out(), "clave", key.constData(), nullptr))
        << error.message().toStdString();

    SecretServiceStorage store;
    const auto listed = store.keys();
    secret_password_clear_sync(&foreign, nullptr, nullptr, "clave", key.constData(), nullptr);
    ASSERT_TRUE(listed.ok()) << listed.message.toStdString();
    EXPECT_FALSE(listed.value.contains(QString::fromUtf8(key)));
    const auto read = store.read(QString::fromUtf8(key));
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.value, std::nullopt);
}

TEST(SecretServiceStorage, WithoutSecretServiceReportsUnavailable) {
    if (!isIsolatedRun()) {
        // libsecret keeps its first connection for the whole process.
        const IsolatedRun run =
            rerunIsolated({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            QStringLiteral("unix:path=/nonexistent/marvessa-bus")}});
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        return;
    }
    SecretServiceStorage store;
    const SecureStorageResult expected = SecureStorageResult::unavailable();
    const SecureStorageResult answers[] = {
        store.read(QStringLiteral("token")),
        store.write(QStringLiteral("token"), QStringLiteral("valor")),
        store.remove(QStringLiteral("token")),
        store.keys(),
    };
    for (const SecureStorageResult& answer : answers) {
        EXPECT_EQ(answer.status, SecureStorageStatus::unavailable);
        EXPECT_EQ(answer.message, expected.message);
    }
    EXPECT_EQ(store.read(QStringLiteral("token")).value, std::nullopt);
}

void lockDefaultCollection() {
    GErrorSlot error;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    ASSERT_TRUE(service) << error.message().toStdString();
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    ASSERT_TRUE(collection) << error.message().toStdString();
    GList objects{collection.get(), nullptr, nullptr};
    ASSERT_GT(secret_service_lock_sync(service.get(), &objects, nullptr, nullptr, error.out()), 0)
        << error.message().toStdString();
}

TEST(SecretServiceStorage, LockedKeyringIsAnErrorNotAnEmptyAnswer) {
    if (!keyringProvided()) {
        GTEST_SKIP() << kNoKeyringReason;
    }
    if (!isIsolatedRun()) {
        // A locked keyring cannot be unlocked again without a prompt, so this case locks a
        // keyring of its own, in a D-Bus session of its own.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const IsolatedRun run = rerunIsolated(
            {{QStringLiteral("HOME"), home.path()},
             {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
             {QStringLiteral("XDG_RUNTIME_DIR"), home.path()}},
            {QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"),
             QStringLiteral("-c"),
             QStringLiteral("echo -n pw | gnome-keyring-daemon --unlock --components=secrets "
                            ">/dev/null && exec \"$@\""),
             QStringLiteral("sh")});
        EXPECT_TRUE(run.passed) << run.output.toStdString();
        return;
    }
    SecretServiceStorage store;
    ASSERT_TRUE(store.write(QStringLiteral("guardada"), QStringLiteral("valor")).ok());
    lockDefaultCollection();

    const SecureStorageResult expected = SecureStorageResult::locked();
    const auto stored = store.read(QStringLiteral("guardada"));
    const auto missing = store.read(QStringLiteral("nunca-guardada"));
    const auto listed = store.keys();
    EXPECT_EQ(stored.value, std::nullopt);
    EXPECT_TRUE(listed.value.isEmpty());
    const SecureStorageResult answers[] = {
        stored,
        missing,
        listed,
        store.write(QStringLiteral("nueva"), QStringLiteral("valor")),
        store.remove(QStringLiteral("guardada")),
    };
    for (const SecureStorageResult& answer : answers) {
        EXPECT_EQ(answer.status, SecureStorageStatus::locked);
        EXPECT_EQ(answer.message, expected.message);
    }
}

}  // namespace
