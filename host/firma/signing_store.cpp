/*
 * Keeps signature keys and their certificates on a PKCS#11 token and signs with them. The SHA-1 of
 * the certificate ties everything together: written in hexadecimal it is the alias given to
 * callers, and its 20 raw bytes are the CKA_ID that key and certificate share on the token. Each
 * operation opens a TokenSession of its own, finds the objects again by that id and lets the
 * session close on return, so object handles must not be kept between calls. Failures come back as
 * text.
 */
#include "signing_store.h"

#include "openssl_ptr.h"
#include "pkcs12_reader.h"
#include "signing_text.h"

#include <openssl/x509.h>

#include <array>
#include <cstring>

namespace {

constexpr char kNotPkcs12[] = "Ese archivo no es una firma electronica (.p12 o .pfx).";
constexpr char kUnreadable[] = "No se pudo abrir la firma";
constexpr char kNoKey[] = "La firma no trae la llave privada.";
constexpr char kNoStore[] = "No se pudo abrir el almacen de certificados";
constexpr char kNotStored[] = "No se pudo guardar la firma";
constexpr char kGone[] = "La firma ya no esta en este equipo.";
constexpr char kKeyRefused[] = "No se pudo usar la llave de la firma";
constexpr char kSignRefused[] = "No se pudo firmar con la llave";
constexpr char kNotRemoved[] = "No se pudo quitar el certificado";

// A CK_ATTRIBUTE points at its value instead of holding it. At namespace scope these constants
// outlive the templates built from them.
const CK_BBOOL kTrue = CK_TRUE;
const CK_BBOOL kFalse = CK_FALSE;
const CK_OBJECT_CLASS kPrivateKey = CKO_PRIVATE_KEY;
const CK_OBJECT_CLASS kCertificate = CKO_CERTIFICATE;
const CK_CERTIFICATE_TYPE kX509 = CKC_X_509;

using Id = std::array<uint8_t, 20>;

// Matches on the id alone, so the key and the certificate of an alias both come back; replacing
// and removing need the pair.
std::vector<CK_OBJECT_HANDLE> objectsWithId(const TokenSession& token, const Id& id) {
    return token.find({attributeOf(CKA_ID, id.data(), id.size())});
}

std::vector<CK_OBJECT_HANDLE> objectsOf(const TokenSession& token, const Id& id,
                                        const CK_OBJECT_CLASS& kind) {
    return token.find({attributeOf(CKA_CLASS, kind), attributeOf(CKA_ID, id.data(), id.size())});
}

// What every object of ours carries: its kind, on the token, the alias's bytes and our label.
std::vector<CK_ATTRIBUTE> objectAttributes(const CK_OBJECT_CLASS& kind, const CK_BBOOL& secret,
                                           const Id& id) {
    // The entries refer to the caller's values, so the arguments must stay alive and unchanged
    // until the token call made with them has returned.
    return {
        attributeOf(CKA_CLASS, kind),
        attributeOf(CKA_TOKEN, kTrue),
        attributeOf(CKA_PRIVATE, secret),
        attributeOf(CKA_ID, id.data(), id.size()),
        attributeOf(CKA_LABEL, kObjectLabel, std::strlen(kObjectLabel)),
    };
}

CK_RV storeKey(const TokenSession& token, const SignatureFile& file, const Id& id,
               CK_OBJECT_HANDLE* object) {
    const CK_KEY_TYPE type = file.keyType;
    std::vector<CK_ATTRIBUTE> attributes = objectAttributes(kPrivateKey, kTrue, id);
    // Sensitive and never extractable, and good for nothing but signing.
    attributes.insert(attributes.end(), {
                                            attributeOf(CKA_KEY_TYPE, type),
                                            attributeOf(CKA_SENSITIVE, kTrue),
                                            attributeOf(CKA_EXTRACTABLE, kFalse),
                                            attributeOf(CKA_SIGN, kTrue),
                                            attributeOf(CKA_SIGN_RECOVER, kFalse),
                                            attributeOf(CKA_DECRYPT, kFalse),
                                            attributeOf(CKA_UNWRAP, kFalse),
                                            attributeOf(CKA_DERIVE, kFalse),
                                        });
    // The key's bytes are passed by pointer, without another copy of the secret in this function.
    for (const KeyAttribute& part : file.key) {
        attributes.push_back(attributeOf(part.type, part.value.data(), part.value.size()));
    }
    return token.create(std::move(attributes), object);
}

// With a null output pointer an OpenSSL i2d function allocates the buffer itself and returns its
// length, or a negative number on failure. A failure therefore gives an empty vector, and the
// buffer has to go back through OPENSSL_free.
template <class T, class Encode>
std::vector<uint8_t> encoded(const T* value, Encode encode) {
    unsigned char* out = nullptr;
    const int length = encode(value, &out);
    std::vector<uint8_t> der(out, out + (length > 0 ? length : 0));
    OPENSSL_free(out);
    return der;
}

CK_RV storeCertificate(const TokenSession& token, const std::vector<uint8_t>& der, const Id& id,
                       CK_OBJECT_HANDLE* object) {
    // d2i_X509 moves the pointer it is given past what it has read, so it gets a cursor of its
    // own.
    const unsigned char* cursor = der.data();
    const OpenSslPtr<X509, X509_free> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) {
        return CKR_GENERAL_ERROR;
    }
    // These three stay in named variables because the attributes below point into them until
    // create() returns.
    const auto subject = encoded(X509_get_subject_name(certificate.get()), i2d_X509_NAME);
    const auto issuer = encoded(X509_get_issuer_name(certificate.get()), i2d_X509_NAME);
    const auto serial = encoded(X509_get_serialNumber(certificate.get()), i2d_ASN1_INTEGER);
    // Unlike the key, the certificate is not marked private: it holds public data only.
    std::vector<CK_ATTRIBUTE> attributes = objectAttributes(kCertificate, kFalse, id);
    attributes.insert(attributes.end(),
                      {
                          attributeOf(CKA_CERTIFICATE_TYPE, kX509),
                          attributeOf(CKA_SUBJECT, subject.data(), subject.size()),
                          attributeOf(CKA_ISSUER, issuer.data(), issuer.size()),
                          attributeOf(CKA_SERIAL_NUMBER, serial.data(), serial.size()),
                          attributeOf(CKA_VALUE, der.data(), der.size()),
                      });
    return token.create(std::move(attributes), object);
}

}  // namespace

TokenSession::Opened SigningStore::openToken(TokenSession::Mode mode) const {
    return TokenSession::open(keyring_, mode, module_);
}

// The file is read and checked before the token is opened, because opening in create mode may make
// a new token and new PINs, which a bad file or a mistyped password should not cause.
ImportResult SigningStore::importPfx(const std::vector<uint8_t>& bytes,
                                     std::string_view password) const {
    ImportResult result;
    SignatureFile file = readSignatureFile(bytes, password);
    switch (file.failure) {
        case SignatureFile::Failure::none:
            break;
        case SignatureFile::Failure::notPkcs12:
            result.error = kNotPkcs12;
            return result;
        case SignatureFile::Failure::wrongPassword:
            result.error = kWrongPassword;
            return result;
        case SignatureFile::Failure::unreadable:
            result.error = formatSigningError(kUnreadable, file.code);
            return result;
        case SignatureFile::Failure::noPrivateKey:
            result.error = kNoKey;
            return result;
        case SignatureFile::Failure::keyType:
            // The PKCS#11 code for an unsuitable key is shown here instead of file.code, so the
            // message ends in "(0x00000063)".
            result.error = formatSigningError(kNotStored, CKR_KEY_TYPE_INCONSISTENT);
            return result;
    }

    const TokenSession::Opened opened = openToken(TokenSession::Mode::create);
    if (!opened.session) {
        result.error = formatSigningError(kNoStore, opened.code);
        return result;
    }
    const TokenSession& token = *opened.session;

    // The reader puts the certificate that matches the key first. Its 20-byte digest becomes 40
    // characters, the one length thumbprintBytes accepts, and the unchecked dereference below
    // relies on that.
    const std::string alias = thumbprintHex(sha1Of(file.chain.front()));
    const Id id = *thumbprintBytes(alias);
    // Listed before anything is stored: the new objects get the same id, so a later search would
    // return them too and the cleanup below would destroy them.
    const std::vector<CK_OBJECT_HANDLE> earlier = objectsWithId(token, id);

    CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE certificate = CK_INVALID_HANDLE;
    CK_RV rv = storeKey(token, file, id, &key);
    // Destroying the parts wipes them, so the key's bytes leave memory as soon as the token has
    // taken or refused them.
    file.key.clear();
    if (rv == CKR_OK) {
        rv = storeCertificate(token, file.chain.front(), id, &certificate);
        if (rv != CKR_OK) {
            // A key without its certificate would be half an entry: aliasHasKey would deny it
            // while signWithAlias could still use it. rv keeps the certificate's error for the
            // message, and the earlier copy has not been touched.
            token.destroy(key);
        }
    }
    if (rv != CKR_OK) {
        result.error = formatSigningError(kNotStored, rv);
        return result;
    }
    // The new copy is in place: only now does the earlier one go.
    for (const CK_OBJECT_HANDLE old : earlier) {
        token.destroy(old);
    }
    result.alias = alias;
    result.chain = std::move(file.chain);
    return result;
}

// PKCS#11 signs in two steps, and the messages follow them: trouble up to signInit is reported as
// a key that cannot be used, trouble in sign as a refused signature.
SignResult SigningStore::signWithAlias(std::string_view alias,
                                       const std::vector<uint8_t>& bytes) const {
    SignResult result;
    const TokenSession::Opened opened = openToken(TokenSession::Mode::existing);
    if (opened.status == TokenSession::Status::failed) {
        result.error = formatSigningError(kNoStore, opened.code);
        return result;
    }
    const std::optional<Id> id = thumbprintBytes(alias);
    // An absent token, a malformed alias and an id without a private key all end in the same
    // answer, that the signature is gone. An empty list also guards the dereference of the session
    // further down.
    const std::vector<CK_OBJECT_HANDLE> keys = opened.session && id
                                                   ? objectsOf(*opened.session, *id, kPrivateKey)
                                                   : std::vector<CK_OBJECT_HANDLE>{};
    if (keys.empty()) {
        result.error = kGone;
        return result;
    }
    const TokenSession& token = *opened.session;
    // The module would start an RSA operation on a key of another type and sign nothing.
    std::vector<uint8_t> type;
    CK_RV rv = token.attribute(keys.front(), CKA_KEY_TYPE, type);
    // The size is compared before the cast, so a value of another length is never read as a
    // CK_KEY_TYPE.
    if (rv == CKR_OK && (type.size() != sizeof(CK_KEY_TYPE) ||
                         *reinterpret_cast<const CK_KEY_TYPE*>(type.data()) != CKK_RSA)) {
        rv = CKR_KEY_TYPE_INCONSISTENT;
    }
    if (rv == CKR_OK) {
        // This mechanism hashes inside the module, so sign() below gets the whole data and not a
        // digest.
        rv = token.signInit(keys.front(), CKM_SHA256_RSA_PKCS);
    }
    if (rv != CKR_OK) {
        result.error = formatSigningError(kKeyRefused, rv);
        return result;
    }
    rv = token.sign(bytes, result.signature);
    // Success without bytes would reach the caller as a signature, so it is turned into an error.
    if (rv == CKR_OK && result.signature.empty()) {
        rv = CKR_GENERAL_ERROR;
    }
    if (rv != CKR_OK) {
        result.error = formatSigningError(kSignRefused, rv);
        result.signature.clear();
    }
    return result;
}

// The alias is parsed first, so a malformed one costs no access to token or keyring.
// Mode::existing keeps a mere question from creating a token.
bool SigningStore::aliasHasKey(std::string_view alias) const {
    const std::optional<Id> id = thumbprintBytes(alias);
    if (!id) {
        return false;
    }
    const TokenSession::Opened opened = openToken(TokenSession::Mode::existing);
    if (!opened.session) {
        return false;
    }
    return !objectsOf(*opened.session, *id, kCertificate).empty() &&
           !objectsOf(*opened.session, *id, kPrivateKey).empty();
}

std::string SigningStore::removeByAlias(std::string_view alias) const {
    const TokenSession::Opened opened = openToken(TokenSession::Mode::existing);
    if (opened.status == TokenSession::Status::failed) {
        return formatSigningError(kNoStore, opened.code);
    }
    const std::optional<Id> id = thumbprintBytes(alias);
    // Without a token, or with text that cannot be an id, there is nothing to remove, and that
    // counts as success.
    if (!opened.session || !id) {
        return {};
    }
    // The search is complete before the first object goes. The loop stops at the first refusal; a
    // repeated call searches again and takes up whatever is left.
    for (const CK_OBJECT_HANDLE object : objectsWithId(*opened.session, *id)) {
        if (const CK_RV rv = opened.session->destroy(object); rv != CKR_OK) {
            return formatSigningError(kNotRemoved, rv);
        }
    }
    return {};
}
