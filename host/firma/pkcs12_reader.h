#pragma once

#include "secret_bytes.h"

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One attribute of the private key as the token takes it.
struct KeyAttribute {
    CK_ATTRIBUTE_TYPE type;
    SecretBytes value;
};

// What a signature file (PKCS#12) holds, read with OpenSSL.
struct SignatureFile {
    enum class Failure { none, notPkcs12, wrongPassword, unreadable, noPrivateKey, keyType };

    Failure failure = Failure::none;
    // The OpenSSL error of an unreadable file or an unsupported key.
    unsigned long code = 0;

    CK_KEY_TYPE keyType = CKK_RSA;
    // The private key's values (CKA_MODULUS ... or CKA_EC_PARAMS, CKA_VALUE); wiped on
    // destruction.
    std::vector<KeyAttribute> key;
    // The certificate that matches the key, then every other certificate in file order (DER).
    std::vector<std::vector<uint8_t>> chain;
};

// Reads the file. An empty password is tried as "" and as none, as writers differ there.
// The password is only borrowed; every copy made of it or of the key is wiped.
SignatureFile readSignatureFile(const std::vector<uint8_t>& bytes, std::string_view password);

// The certificate's SHA-1 digest.
std::vector<uint8_t> sha1Of(const std::vector<uint8_t>& der);
