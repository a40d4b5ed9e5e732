/*
 * Keeps texts in the desktop's keyring through libsecret, as items found by one attribute that
 * holds the key. Each operation opens its own connection, checks that the default collection is
 * unlocked, and then searches, stores or clears with blocking calls. Errors pass through
 * fromError, which separates a locked keyring, an absent service and other failures. The first
 * step that fails ends the operation, and its result goes to the caller as it is.
 */
#include "secret_service_storage.h"

#include "common/glib_ptr.h"

#include <libsecret/secret.h>

namespace {

// Stored with each item and used to find it again, so with another name the items already saved
// would no longer be found.
constexpr char kKeyAttribute[] = "clave";

// The schema is built once and stays for the life of the process, since libsecret receives its
// address. With no flags set, its name takes part in the match, which keeps other applications'
// items out of the results.
const SecretSchema& velarixSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};  // the attribute list ends at the first unnamed entry
        built.name = "com.zorvane.velarix";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Tells an absent or unreachable service from one that answered with an error. SERVICE_UNKNOWN
// counts as absent, for example, while a D-Bus access refusal does not and ends as failed() with
// its own text.
bool meansNoService(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return true;
            default:
                return false;
        }
    }
    return error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED;
}

SecureStorageResult fromError(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return SecureStorageResult::locked();
    }
    if (meansNoService(error)) {
        return SecureStorageResult::unavailable();
    }
    return SecureStorageResult::failed(QString::fromUtf8(error->message));
}

// The service with an open session, ready for the calls below.
struct Connection {
    GObjectPtr<SecretService> service;
    SecureStorageResult result;
};

Connection connectToService() {
    GErrorSlot error;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    // A failed connection counts as unavailable whatever the error says.
    if (!service) {
        return {nullptr, SecureStorageResult::unavailable()};
    }
    return {std::move(service), {}};
}

// Items of a locked collection can still be found, but their secrets cannot be read
// and nothing can be stored; a locked default collection is reported before anything else.
SecureStorageResult checkDefaultCollectionUnlocked(SecretService* service) {
    GErrorSlot error;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    if (error) {
        return fromError(error.get());
    }
    // No collection and no error means that no default collection exists yet; that is not a lock,
    // so the caller goes on.
    if (collection && secret_collection_get_locked(collection.get())) {
        return SecureStorageResult::locked();
    }
    return {};
}

// Attribute tables borrow their texts: keep `utf8Key` alive while the table is in use.
GHashTablePtr attributesFor(const QByteArray& utf8Key) {
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kKeyAttribute),
                        const_cast<char*>(utf8Key.constData()));
    return attributes;
}

// An empty table sets no condition on the key, so a search with it matches each item of the
// schema.
GHashTablePtr everyKey() {
    return GHashTablePtr(g_hash_table_new(g_str_hash, g_str_equal));
}

struct Search {
    GObjectListPtr items;
    SecureStorageResult result;
};

// The flags passed in do not ask for unlocking, so locked items come back as they are. One locked
// item is enough to report the whole search as locked, which keeps a partial list from passing for
// a full one.
Search search(SecretService* service, GHashTable* attributes, SecretSearchFlags flags) {
    if (SecureStorageResult unlocked = checkDefaultCollectionUnlocked(service); !unlocked.ok()) {
        return {nullptr, unlocked};
    }
    GErrorSlot error;
    GObjectListPtr items(secret_service_search_sync(service, &velarixSchema(), attributes, flags,
                                                    nullptr, error.out()));
    if (error) {
        return {nullptr, fromError(error.get())};
    }
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data))) {
            return {nullptr, SecureStorageResult::locked()};
        }
    }
    return {std::move(items), {}};
}

std::optional<QString> textOf(SecretItem* item) {
    // Null when the item's secret has not been loaded, which read() reports as a failure and not
    // as a missing key.
    SecretValuePtr secret(secret_item_get_secret(item));
    if (!secret) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

}  // namespace

SecureStorageAnswer<std::optional<QString>> SecretServiceStorage::read(const QString& key) {
    Connection connection = connectToService();
    if (!connection.result.ok()) {
        return {connection.result};
    }
    const QByteArray utf8Key = key.toUtf8();
    const GHashTablePtr attributes = attributesFor(utf8Key);
    // LOAD_SECRETS fetches the secrets along with the items; without it textOf would find none.
    Search found = search(connection.service.get(), attributes.get(),
                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS));
    if (!found.result.ok()) {
        return {found.result};
    }
    // An empty GList is a null pointer: the key is not stored, which is ok without a value.
    if (!found.items) {
        return {};
    }
    std::optional<QString> value = textOf(SECRET_ITEM(found.items->data));
    if (!value) {
        return {SecureStorageResult::failed(QStringLiteral("no se pudo leer el secreto"))};
    }
    return {{}, std::move(value)};
}

SecureStorageResult SecretServiceStorage::write(const QString& key, const QString& value) {
    Connection connection = connectToService();
    if (!connection.result.ok()) {
        return connection.result;
    }
    if (SecureStorageResult unlocked = checkDefaultCollectionUnlocked(connection.service.get());
        !unlocked.ok()) {
        return unlocked;
    }
    // The key's bytes must outlive the table that points at them, so they are a named variable and
    // not a temporary.
    const QByteArray utf8Key = key.toUtf8();
    const GHashTablePtr attributes = attributesFor(utf8Key);
    const QByteArray utf8Value = value.toUtf8();
    const SecretValuePtr secret(
        secret_value_new(utf8Value.constData(), utf8Value.size(), "text/plain"));
    const QByteArray label = QStringLiteral("Velarix: %1").arg(key).toUtf8();
    GErrorSlot error;
    // An item with the same attributes is replaced, which keeps one item per key. The label is
    // what a keyring program shows; lookups do not use it.
    if (!secret_service_store_sync(connection.service.get(), &velarixSchema(), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(),
                                   nullptr, error.out())) {
        return error ? fromError(error.get())
                     : SecureStorageResult::failed(QStringLiteral("no se guardó el secreto"));
    }
    return {};
}

SecureStorageResult SecretServiceStorage::remove(const QString& key) {
    Connection connection = connectToService();
    if (!connection.result.ok()) {
        return connection.result;
    }
    if (SecureStorageResult unlocked = checkDefaultCollectionUnlocked(connection.service.get());
        !unlocked.ok()) {
        return unlocked;
    }
    const QByteArray utf8Key = key.toUtf8();
    const GHashTablePtr attributes = attributesFor(utf8Key);
    GErrorSlot error;
    // False without an error means nothing matched, which is fine.
    secret_service_clear_sync(connection.service.get(), &velarixSchema(), attributes.get(), nullptr,
                              error.out());
    if (error) {
        return fromError(error.get());
    }
    return {};
}

SecureStorageAnswer<QStringList> SecretServiceStorage::keys() {
    Connection connection = connectToService();
    if (!connection.result.ok()) {
        return {connection.result};
    }
    const GHashTablePtr attributes = everyKey();
    // Secrets are not loaded, since the names are in the attributes.
    Search found = search(connection.service.get(), attributes.get(), SECRET_SEARCH_ALL);
    if (!found.result.ok()) {
        return {found.result};
    }
    QStringList keys;
    for (GList* node = found.items.get(); node != nullptr; node = node->next) {
        const GHashTablePtr itemAttributes(secret_item_get_attributes(SECRET_ITEM(node->data)));
        const auto* key =
            static_cast<const gchar*>(g_hash_table_lookup(itemAttributes.get(), kKeyAttribute));
        // An item without the attribute has no key to report and is passed over.
        if (key != nullptr) {
            keys.append(QString::fromUtf8(key));
        }
    }
    keys.sort();
    // Two items can carry the same key, for instance in different collections; the caller gets the
    // key once.
    keys.removeDuplicates();
    return {{}, std::move(keys)};
}
