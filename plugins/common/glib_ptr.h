#pragma once

#include <glib-object.h>

#include <QString>

#include <memory>

// Owning handles for the GLib objects the plug-ins receive.

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// A string GLib hands over.
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A list that owns a reference to each of its GObject elements.
struct GObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

// Connects `callback` to `signal` of `instance` with a reference to `shared` as its data. The
// reference goes with the handler, after any call of it still running on another thread.
template <class T>
gulong gConnectShared(gpointer instance, const char* signal, GCallback callback,
                      const std::shared_ptr<T>& shared) {
    return g_signal_connect_data(
        instance, signal, callback, new std::shared_ptr<T>(shared),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<T>*>(data); },
        GConnectFlags(0));
}

// What a callback connected by gConnectShared gets as its data.
template <class T>
T& gSharedData(gpointer data) {
    return **static_cast<std::shared_ptr<T>*>(data);
}

// Collects a GError from a C call: `call(..., error.out())`.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() {
        if (raw_ != nullptr) {
            g_error_free(raw_);
        }
    }

    GError** out() { return &raw_; }

    const GError* get() const { return raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    QString message() const {
        return raw_ != nullptr ? QString::fromUtf8(raw_->message) : QString();
    }

private:
    GError* raw_ = nullptr;
};
