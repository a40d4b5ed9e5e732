#pragma once

#include "softhsm_token.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SecureStorage;

inline constexpr char kObjectLabel[] = "Velarix - firma electronica";
// The error text of a wrong password.
inline constexpr char kWrongPassword[] = "clave";

struct ImportResult {
    std::string error;  // empty on success; kWrongPassword for a wrong password
    std::string alias;
    std::vector<std::vector<uint8_t>> chain;
};

struct SignResult {
    std::string error;  // empty on success
    std::vector<uint8_t> signature;
};

// The user's signature keys on the host's token. Keeps no state between calls: each one
// opens the token, works and closes it. The keyring holds the token's PINs.
class SigningStore {
public:
    explicit SigningStore(SecureStorage& keyring, std::string module = kSoftHsmModule)
        : keyring_(keyring), module_(std::move(module)) {}

    // Stores the file's key (sensitive, not extractable, for signing only) and its
    // certificate under the certificate's SHA-1; an earlier copy goes only once the new one
    // is stored.
    ImportResult importPfx(const std::vector<uint8_t>& bytes, std::string_view password) const;
    // RSA PKCS#1 v1.5 over the SHA-256 digest of `bytes`.
    SignResult signWithAlias(std::string_view alias, const std::vector<uint8_t>& bytes) const;
    // The certificate and its key are both there; any failure reads as false.
    bool aliasHasKey(std::string_view alias) const;
    // Empty on success, also when the alias is not stored.
    std::string removeByAlias(std::string_view alias) const;

    TokenSession::Opened openToken(TokenSession::Mode mode) const;

private:
    SecureStorage& keyring_;
    std::string module_;
};
