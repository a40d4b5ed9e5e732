#pragma once

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct EncodableValue;

using EncodableBytes = std::vector<uint8_t>;
using EncodableList = std::vector<EncodableValue>;

// A map that keeps its entries in insertion order (and, once decoded, in the sender's
// order). Keys are values of any type; lookups compare them with EncodableValue's equality.
class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // The value stored under `key`, or nullptr.
    const EncodableValue* find(const EncodableValue& key) const;
    const EncodableValue* find(std::string_view key) const;
    const EncodableValue* find(const std::string& key) const { return find(std::string_view(key)); }
    const EncodableValue* find(const char* key) const { return find(std::string_view(key)); }

    // Replaces the value of an existing key in place, or appends a new entry.
    void set(EncodableValue key, EncodableValue value);
    // Appends without looking for the key: a map built this way may hold a key twice, and
    // find() then answers the first one.
    void append(EncodableValue key, EncodableValue value);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void reserve(std::size_t count) { entries_.reserve(count); }

    // Equal when both hold the same entries in the same order.
    friend bool operator==(const EncodableMap& a, const EncodableMap& b);

private:
    std::vector<Entry> entries_;
};

// One value carried by the standard codec: null, a boolean, a 32- or 64-bit integer (the
// width is kept as given), a double, a UTF-8 text, bytes, a list or a map.
struct EncodableValue {
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 EncodableBytes, EncodableList, EncodableMap>;

    Variant value;

    EncodableValue() = default;
    EncodableValue(std::monostate) {}
    EncodableValue(bool b) : value(b) {}
    EncodableValue(int32_t i) : value(i) {}
    EncodableValue(int64_t i) : value(i) {}
    EncodableValue(double d) : value(d) {}
    EncodableValue(const char* text) : value(std::string(text)) {}
    EncodableValue(std::string_view text) : value(std::string(text)) {}
    EncodableValue(std::string text) : value(std::move(text)) {}
    EncodableValue(const QString& text) : value(text.toStdString()) {}
    EncodableValue(EncodableBytes bytes) : value(std::move(bytes)) {}
    EncodableValue(const QByteArray& bytes) : value(EncodableBytes(bytes.cbegin(), bytes.cend())) {}
    EncodableValue(EncodableList list) : value(std::move(list)) {}
    EncodableValue(EncodableMap map) : value(std::move(map)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }

    // The held value when it is a `T`, or nullptr.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&value);
    }

    // Same type and same value. Doubles compare by their bits, so 0.0 and -0.0 differ and
    // a NaN equals itself: two values are equal exactly when they encode alike.
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        if (a.value.index() != b.value.index()) {
            return false;
        }
        if (const double* x = a.as<double>()) {
            return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(*b.as<double>());
        }
        return a.value == b.value;
    }
};

inline EncodableMap::EncodableMap(std::initializer_list<Entry> entries) : entries_(entries) {}

inline const EncodableValue* EncodableMap::find(const EncodableValue& key) const {
    for (const auto& [k, v] : entries_) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

inline const EncodableValue* EncodableMap::find(std::string_view key) const {
    for (const auto& [k, v] : entries_) {
        if (const std::string* text = k.as<std::string>(); text && *text == key) {
            return &v;
        }
    }
    return nullptr;
}

inline void EncodableMap::set(EncodableValue key, EncodableValue value) {
    for (auto& [k, v] : entries_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    append(std::move(key), std::move(value));
}

inline void EncodableMap::append(EncodableValue key, EncodableValue value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

inline bool operator==(const EncodableMap& a, const EncodableMap& b) {
    return a.entries_ == b.entries_;
}

// Conversions between the codec's types and Qt's.
inline std::string toUtf8String(const QString& text) {
    return text.toStdString();
}
inline QString fromUtf8String(const std::string& text) {
    return QString::fromStdString(text);
}
inline EncodableBytes toEncodableBytes(const QByteArray& bytes) {
    return EncodableBytes(bytes.cbegin(), bytes.cend());
}
inline QByteArray toQByteArray(const EncodableBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The text or the bytes a value holds, or nothing when it holds another type.
inline std::optional<QString> asQString(const EncodableValue& value) {
    if (const std::string* text = value.as<std::string>()) {
        return fromUtf8String(*text);
    }
    return std::nullopt;
}
inline std::optional<QByteArray> asQByteArray(const EncodableValue& value) {
    if (const EncodableBytes* bytes = value.as<EncodableBytes>()) {
        return toQByteArray(*bytes);
    }
    return std::nullopt;
}
