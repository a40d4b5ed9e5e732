/*
 * Opens a password-protected PKCS #12 file with OpenSSL and turns its private key into PKCS #11
 * attributes, with the certificates as DER. The entry function parses the bytes, checks the
 * password against the MAC, has every safe unpacked into one Contents, picks the certificate that
 * belongs to the key and then writes out the key and the chain. A failed step ends the read with
 * its own failure value. OpenSSL's error queue is shared by all the steps, so it is emptied at set
 * points to keep old errors out of the reported code.
 */
#include "pkcs12_reader.h"

#include "openssl_ptr.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

using Pkcs12Ptr = OpenSslPtr<PKCS12, PKCS12_free>;
using PkeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using X509Ptr = OpenSslPtr<X509, X509_free>;
using P8Ptr = OpenSslPtr<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using BignumPtr = OpenSslPtr<BIGNUM, BN_clear_free>;

// Frees the stack and each element in it. sk_PKCS7_pop_free takes two arguments, while FreeWith
// passes only the pointer, hence this wrapper.
void freeAuthSafes(STACK_OF(PKCS7) * safes) {
    sk_PKCS7_pop_free(safes, PKCS7_free);
}
void freeBags(STACK_OF(PKCS12_SAFEBAG) * bags) {
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}
using AuthSafesPtr = OpenSslPtr<STACK_OF(PKCS7), freeAuthSafes>;
using BagsPtr = OpenSslPtr<STACK_OF(PKCS12_SAFEBAG), freeBags>;

// Files made by older tools encrypt with RC2 or 3DES, which only the legacy provider has.
// Loading it by hand stops the default one from loading by itself, so both are loaded.
void loadProviders() {
    // Threads that arrive during the first load wait for it, so none goes on with only one
    // provider loaded.
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        // A provider that does not load is tolerated here; its error must not turn up later as the
        // reason a file was refused.
        ERR_clear_error();
    });
}

// Returns the most recent error, not the first, and empties the queue. Zero means that OpenSSL
// recorded nothing.
unsigned long lastOpenSslError() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    return code;
}

// Owns what it holds, so keys and certificates outlive the bags they came from. When ok is false
// the lists may be partly filled.
struct Contents {
    std::vector<PkeyPtr> keys;
    std::vector<X509Ptr> certificates;
    bool ok = true;
};

// Borrows the password, which must outlive the walker. The pointer may be null, which OpenSSL
// treats differently from an empty string.
class BagWalker {
public:
    BagWalker(const char* password, int length) : password_(password), length_(length) {}

    bool walk(const STACK_OF(PKCS12_SAFEBAG) * bags, Contents& out) const {
        for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
            if (!bag(sk_PKCS12_SAFEBAG_value(bags, i), out)) {
                return false;
            }
        }
        return true;
    }

private:
    // False means that a key or certificate could not be read, and it stops the whole walk. Kinds
    // of bag that are not handled here count as success and are skipped.
    bool bag(const PKCS12_SAFEBAG* bag, Contents& out) const {
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
            case NID_keyBag: {
                PkeyPtr key(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag)));
                if (!key) {
                    return false;
                }
                out.keys.push_back(std::move(key));
                return true;
            }
            case NID_pkcs8ShroudedKeyBag: {
                // The decrypted key info wipes itself when freed.
                const P8Ptr info(PKCS12_decrypt_skey(bag, password_, length_));
                PkeyPtr key(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
                if (!key) {
                    return false;
                }
                out.keys.push_back(std::move(key));
                return true;
            }
            case NID_certBag: {
                if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) {
                    return true;
                }
                X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
                if (!certificate) {
                    return false;
                }
                out.certificates.push_back(std::move(certificate));
                return true;
            }
            case NID_safeContentsBag:
                // A bag may hold further bags; they go through the same walk into the same lists,
                // which keeps file order.
                return walk(PKCS12_SAFEBAG_get0_safes(bag), out);
            default:
                return true;
        }
    }

    const char* password_;
    int length_;
};

// Every key and certificate of the file, in file order.
Contents unpack(PKCS12* file, const char* password, int length) {
    Contents out;
    const AuthSafesPtr safes(PKCS12_unpack_authsafes(file));
    if (!safes) {
        out.ok = false;
        return out;
    }
    const BagWalker walker(password, length);
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        BagsPtr bags;
        // A safe is either plain or encrypted with the password; other kinds are passed over
        // without an error.
        switch (OBJ_obj2nid(safe->type)) {
            case NID_pkcs7_data:
                bags.reset(PKCS12_unpack_p7data(safe));
                break;
            case NID_pkcs7_encrypted:
                bags.reset(PKCS12_unpack_p7encdata(safe, password, length));
                break;
            default:
                continue;
        }
        // Null bags mean that the safe could not be parsed or decrypted. A safe with no bags is
        // fine and adds nothing.
        if (!bags || !walker.walk(bags.get(), out)) {
            out.ok = false;
            return out;
        }
    }
    return out;
}

// Big-endian bytes. With width 0 the result is as short as the number allows: 65537 gives the
// three bytes 01 00 01. A positive width pads with zeros on the left.
SecretBytes bytesOf(const BIGNUM* number, int width = 0) {
    SecretBytes bytes(static_cast<std::size_t>(width > 0 ? width : BN_num_bytes(number)));
    if (width > 0) {
        BN_bn2binpad(number, bytes.data(), width);
    } else {
        BN_bn2bin(number, bytes.data());
    }
    return bytes;
}

bool addNumber(const EVP_PKEY* key, const char* name, CK_ATTRIBUTE_TYPE type,
               std::vector<KeyAttribute>& out, int width = 0) {
    // Starts as null so that OpenSSL allocates the number; BignumPtr then owns it and wipes it
    // when freed.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        return false;
    }
    const BignumPtr number(raw);
    out.push_back({type, bytesOf(number.get(), width)});
    return true;
}

// Stops at the first number the key does not give, leaving the earlier ones in the list for the
// caller to clear.
bool rsaAttributes(const EVP_PKEY* key, std::vector<KeyAttribute>& out) {
    return addNumber(key, OSSL_PKEY_PARAM_RSA_N, CKA_MODULUS, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_E, CKA_PUBLIC_EXPONENT, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_D, CKA_PRIVATE_EXPONENT, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1, CKA_PRIME_1, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2, CKA_PRIME_2, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, CKA_EXPONENT_1, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, CKA_EXPONENT_2, out) &&
           addNumber(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, CKA_COEFFICIENT, out);
}

// Named curves only: the token takes the curve as its object identifier.
bool ecAttributes(const EVP_PKEY* key, std::vector<KeyAttribute>& out) {
    char group[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                       nullptr) != 1) {
        return false;
    }
    const int nid = OBJ_txt2nid(group);
    const ASN1_OBJECT* curve = nid == NID_undef ? nullptr : OBJ_nid2obj(nid);
    const int length = curve ? i2d_ASN1_OBJECT(curve, nullptr) : 0;
    if (length <= 0) {
        return false;
    }
    SecretBytes params(static_cast<std::size_t>(length));
    // i2d_ASN1_OBJECT moves the pointer it is given past the written bytes, so it gets a copy. The
    // earlier call with null only measured the length.
    unsigned char* cursor = params.data();
    i2d_ASN1_OBJECT(curve, &cursor);
    out.push_back({CKA_EC_PARAMS, std::move(params)});
    // Padded to the full size of the curve, so a private value with leading zero bytes keeps them:
    // 256 bits give 32 bytes, and 521 bits give (521 + 7) / 8 = 66.
    return addNumber(key, OSSL_PKEY_PARAM_PRIV_KEY, CKA_VALUE, out,
                     (EVP_PKEY_get_bits(key) + 7) / 8);
}

std::vector<uint8_t> derOf(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    std::vector<uint8_t> der(static_cast<std::size_t>(length > 0 ? length : 0));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    return der;
}

}  // namespace

SignatureFile readSignatureFile(const std::vector<uint8_t>& bytes, std::string_view password) {
    loadProviders();
    // Errors left on this thread by earlier OpenSSL calls would otherwise be taken for this
    // file's.
    ERR_clear_error();
    SignatureFile result;

    const unsigned char* cursor = bytes.data();
    const Pkcs12Ptr file(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (!file) {
        ERR_clear_error();
        result.failure = SignatureFile::Failure::notPkcs12;
        return result;
    }

    // The password as OpenSSL takes it: a copy that ends in a zero, wiped when done.
    SecretBytes copy(password.size() + 1);
    std::copy(password.begin(), password.end(), copy.data());
    const char* pass = reinterpret_cast<const char*>(copy.data());
    // Leaves out the closing zero, which is in the copy but is not part of the password.
    const int length = static_cast<int>(password.size());
    // Without a MAC the password is first tried when a safe or key is decrypted, so a wrong one
    // then ends as unreadable, not as wrongPassword.
    if (PKCS12_mac_present(file.get())) {
        if (PKCS12_verify_mac(file.get(), pass, length) != 1) {
            // PKCS #12 files encode "no password" in two ways, as an empty string or as nothing at
            // all. The MAC shows which one this file uses, and the null must then be kept for
            // decryption as well.
            if (length == 0 && PKCS12_verify_mac(file.get(), nullptr, 0) == 1) {
                pass = nullptr;
            } else {
                ERR_clear_error();
                result.failure = SignatureFile::Failure::wrongPassword;
                return result;
            }
        }
    }

    Contents contents = unpack(file.get(), pass, length);
    if (!contents.ok) {
        result.failure = SignatureFile::Failure::unreadable;
        result.code = lastOpenSslError();
        return result;
    }

    // Only the first key in the file is used. A signer equal to the number of certificates means
    // none was found, which also covers a file without keys.
    EVP_PKEY* key = contents.keys.empty() ? nullptr : contents.keys.front().get();
    std::size_t signer = contents.certificates.size();
    for (std::size_t i = 0; key && i < contents.certificates.size(); ++i) {
        if (X509_check_private_key(contents.certificates[i].get(), key) == 1) {
            signer = i;
            break;
        }
    }
    // Each certificate that does not match the key leaves an error in the queue, even when a later
    // one matches.
    ERR_clear_error();
    if (signer == contents.certificates.size()) {
        result.failure = SignatureFile::Failure::noPrivateKey;
        return result;
    }

    bool read = false;
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
            result.keyType = CKK_RSA;
            read = rsaAttributes(key, result.key);
            break;
        case EVP_PKEY_EC:
            result.keyType = CKK_EC;
            read = ecAttributes(key, result.key);
            break;
        default:
            break;
    }
    if (!read) {
        // Drops attributes gathered before the failure, so no partial key is handed out.
        result.key.clear();
        result.failure = SignatureFile::Failure::keyType;
        result.code = lastOpenSslError();
        return result;
    }

    // The signer's certificate goes first and the others follow in file order, not sorted by
    // issuer: a file with CA, signer, root gives signer, CA, root.
    result.chain.push_back(derOf(contents.certificates[signer].get()));
    for (std::size_t i = 0; i < contents.certificates.size(); ++i) {
        if (i != signer) {
            result.chain.push_back(derOf(contents.certificates[i].get()));
        }
    }
    return result;
}

std::vector<uint8_t> sha1Of(const std::vector<uint8_t>& der) {
    // Sized beforehand because SHA1 writes its 20 bytes straight into the buffer.
    std::vector<uint8_t> digest(SHA_DIGEST_LENGTH);
    SHA1(der.data(), der.size(), digest.data());
    return digest;
}
