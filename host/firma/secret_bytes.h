/*
 * Keeps key bytes and PINs in a buffer that is overwritten with zeros before it is freed or
 * shortened, and offers the same clearing for secrets held in ordinary strings. Copying is
 * disabled, so a secret moves from owner to owner instead of multiplying.
 */
#pragma once

#include <openssl/crypto.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Bytes of a key or a PIN: overwritten with zeros before their memory is given back.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    SecretBytes(const void* data, std::size_t size)
        : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
    ~SecretBytes() { wipe(); }

    // The heap buffer itself changes hands, so the move leaves no second copy of the secret
    // behind.
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
        other.bytes_.clear();
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            // The assignment below gives up the old buffer, so it is cleared first.
            wipe();
            bytes_ = std::move(other.bytes_);
            other.bytes_.clear();
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    // Shrinks without reallocating, wiping the tail.
    void truncate(std::size_t size) {
        if (size < bytes_.size()) {
            // resize() keeps the allocation and wipe() covers size() bytes only, so a tail not
            // cleared here would stay in the memory when it is freed.
            OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }

private:
    void wipe() {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
    }

    std::vector<uint8_t> bytes_;
};

// Overwrites a text that held a secret (a PIN read from the keyring).
inline void wipeText(QString& text) {
    if (!text.isEmpty()) {
        text.detach();
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

inline void wipeText(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}
