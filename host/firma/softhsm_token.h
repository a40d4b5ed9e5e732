#pragma once

#include <p11-kit/pkcs11.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SecureStorage;

inline constexpr char kSoftHsmModule[] = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr char kTokenLabel[] = "Velarix";
// The token's PINs live only in the keyring, under these keys.
inline constexpr char kSoPinKey[] = "firma.softhsm.pin_so";
inline constexpr char kUserPinKey[] = "firma.softhsm.pin";

// Where this OS user's token lives: $XDG_DATA_HOME/velarix/firma, with the token folder and
// the host's own configuration for the module inside it.
struct TokenPlace {
    QString folder;
    QString tokens;
    QString config;
};
TokenPlace tokenPlace();

// Points the module at the host's configuration (SOFTHSM2_CONF). Changes the environment,
// so `main` calls it before any thread starts.
void prepareSigningEnvironment();

// One session on the user's token, logged in as the user: the module initialised on open and
// finalised when the session goes.
class TokenSession {
public:
    enum class Mode {
        existing,  // a missing token is reported as absent
        create,    // a missing token is made, with new PINs kept in the keyring
    };
    enum class Status { ok, absent, failed };

    struct Opened {
        Status status = Status::failed;
        CK_RV code = CKR_GENERAL_ERROR;
        std::unique_ptr<TokenSession> session;
    };

    static Opened open(SecureStorage& keyring, Mode mode,
                       const std::string& module = kSoftHsmModule);

    ~TokenSession();
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    // Objects whose attributes match every entry of the template.
    std::vector<CK_OBJECT_HANDLE> find(std::vector<CK_ATTRIBUTE> match) const;
    CK_RV create(std::vector<CK_ATTRIBUTE> attributes, CK_OBJECT_HANDLE* object) const;
    CK_RV destroy(CK_OBJECT_HANDLE object) const;
    CK_RV signInit(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism) const;
    CK_RV sign(const std::vector<uint8_t>& data, std::vector<uint8_t>& signature) const;
    // The attribute's bytes; the module's refusal (CKR_ATTRIBUTE_SENSITIVE, ...) otherwise.
    CK_RV attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                    std::vector<uint8_t>& value) const;

private:
    explicit TokenSession(CK_FUNCTION_LIST* functions) : f_(functions) {}

    CK_FUNCTION_LIST* f_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
    bool loggedIn_ = false;
};

// A template entry over a value the caller keeps alive.
template <class T>
CK_ATTRIBUTE attributeOf(CK_ATTRIBUTE_TYPE type, const T& value) {
    return {type, const_cast<T*>(&value), sizeof value};
}
inline CK_ATTRIBUTE attributeOf(CK_ATTRIBUTE_TYPE type, const void* data, std::size_t size) {
    return {type, const_cast<void*>(data), size};
}
