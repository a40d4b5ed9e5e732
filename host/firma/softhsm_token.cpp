/*
 * Opens a logged-in session on a SoftHSM token in the user's data folder, creating the token on
 * demand, and wraps the PKCS#11 calls made on that session. prepareSigningEnvironment has to run
 * beforehand, since open() goes no further unless SOFTHSM2_CONF names the host's own
 * configuration. open() then writes that file, loads and initialises the module, finds the token
 * by its label, gets the user PIN from the keyring and logs in. The resulting TokenSession owns
 * both the session and the initialised module, and its destructor undoes them in reverse order.
 */
#include "softhsm_token.h"

#include "interfaces/secure_storage.h"
#include "secret_bytes.h"
#include "signing_text.h"

#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

QString dataHome() {
    // Only an absolute XDG_DATA_HOME counts; otherwise the XDG default.
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not an absolute path, so it falls
    // through to the default as well.
    if (QDir::isAbsolutePath(configured)) {
        return configured;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The execute bit is what lets the owner enter a folder; read and write alone would not do.
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// mkpath also succeeds on a folder that is already there, so the permissions are set again on each
// call, even if the folder was made with wider ones.
bool ownerOnlyFolder(const QString& path) {
    return QDir().mkpath(path) && QFile::setPermissions(path, kOwnerOnly);
}

// The module reads its configuration at C_Initialize: the token folder is ours alone.
bool writeConfig(const TokenPlace& place) {
    if (!ownerOnlyFolder(place.folder) || !ownerOnlyFolder(place.tokens)) {
        return false;
    }
    const QByteArray text = QStringLiteral(
                                "directories.tokendir = %1\n"
                                "objectstore.backend = file\n"
                                "log.level = ERROR\n"
                                "slots.removable = false\n"
                                "slots.mechanisms = ALL\n"
                                "library.reset_on_fork = false\n")
                                .arg(place.tokens)
                                .toUtf8();
    QFile current(place.config);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text) {
        return true;
    }
    // QSaveFile writes to a temporary file and renames it in commit(), so a reader finds either
    // the old text or the complete new one. A failed write makes commit() return false, which is
    // why write() is not tested by itself.
    QSaveFile file(place.config);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text);
    return file.commit();
}

// Loaded once and kept: unloading a library that shares OpenSSL with the process is not safe.
CK_FUNCTION_LIST* moduleFunctions(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, CK_FUNCTION_LIST*> loaded;
    // The lock spans lookup and loading, so two threads cannot load the same path at once. Only
    // successes enter the map; a module that failed to load is tried again at the next call.
    const std::lock_guard lock(mutex);
    if (const auto it = loaded.find(path); it != loaded.end()) {
        return it->second;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    auto* getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    if (!getFunctionList || getFunctionList(&functions) != CKR_OK || !functions) {
        dlclose(library);
        return nullptr;
    }
    loaded.emplace(path, functions);
    return functions;
}

// PKCS#11 labels fill 32 bytes, padded with blanks and without a terminator. The same form serves
// to create the token and to compare it in findSlots; kTokenLabel must not be longer than 32
// bytes.
std::array<CK_UTF8CHAR, 32> paddedLabel() {
    std::array<CK_UTF8CHAR, 32> label{};
    label.fill(' ');
    std::memcpy(label.data(), kTokenLabel, std::strlen(kTokenLabel));
    return label;
}

struct Slots {
    CK_RV code = CKR_OK;
    std::optional<CK_SLOT_ID> token;  // initialised, with our label
    std::optional<CK_SLOT_ID> free;   // a token not yet initialised
};

// Takes the first token with our label and the first uninitialised one. A slot that gives no token
// information is passed over, and an initialised token with another label counts as neither.
Slots findSlots(CK_FUNCTION_LIST* f) {
    Slots found;
    CK_ULONG count = 0;
    // The call without a buffer asks for the number of slots; the second one fills the list and
    // corrects the count, hence the resize after it.
    if ((found.code = f->C_GetSlotList(CK_TRUE, nullptr, &count)) != CKR_OK) {
        return found;
    }
    std::vector<CK_SLOT_ID> ids(count);
    if ((found.code = f->C_GetSlotList(CK_TRUE, ids.data(), &count)) != CKR_OK) {
        return found;
    }
    ids.resize(count);
    const auto label = paddedLabel();
    for (const CK_SLOT_ID id : ids) {
        CK_TOKEN_INFO info{};
        if (f->C_GetTokenInfo(id, &info) != CKR_OK) {
            continue;
        }
        if (!(info.flags & CKF_TOKEN_INITIALIZED)) {
            if (!found.free) {
                found.free = id;
            }
        } else if (!found.token && std::memcmp(info.label, label.data(), label.size()) == 0) {
            found.token = id;
        }
    }
    return found;
}

// A PIN of 24 random bytes written in hexadecimal.
std::string newPin() {
    SecretBytes random(24);
    // An empty PIN tells the caller that the random generator failed; open() tests for it before
    // it writes to the keyring.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        return {};
    }
    std::string pin = thumbprintHex(std::vector<uint8_t>(random.data(), random.data() + 24));
    return pin;
}

// `ok` separates a keyring that answered from one that failed. An answer without an entry gives ok
// and an empty pin, which open() takes as a lost PIN, not as a keyring error.
struct KeyringPin {
    bool ok = false;
    std::string pin;  // empty when the keyring holds none
    ~KeyringPin() { wipeText(pin); }
};

KeyringPin readPin(SecureStorage& keyring, const char* key) {
    KeyringPin out;
    SecureStorageAnswer<std::optional<QString>> answer = keyring.read(QString::fromLatin1(key));
    if (!answer.ok()) {
        return out;
    }
    out.ok = true;
    if (answer.value) {
        QByteArray utf8 = answer.value->toUtf8();
        out.pin.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
        wipeText(*answer.value);
    }
    return out;
}

bool writePin(SecureStorage& keyring, const char* key, const std::string& pin) {
    QString text = QString::fromStdString(pin);
    const bool written = keyring.write(QString::fromLatin1(key), text).ok();
    wipeText(text);
    return written;
}

// PKCS#11 takes a PIN as a non-const pointer with a length, so the string is passed without its
// terminator being counted.
CK_UTF8CHAR* pinBytes(std::string& pin) {
    return reinterpret_cast<CK_UTF8CHAR*>(pin.data());
}

}  // namespace

TokenPlace tokenPlace() {
    TokenPlace place;
    place.folder = dataHome() + QStringLiteral("/velarix/firma");
    place.tokens = place.folder + QStringLiteral("/tokens");
    place.config = place.folder + QStringLiteral("/softhsm2.conf");
    return place;
}

void prepareSigningEnvironment() {
    const QByteArray config = QFile::encodeName(tokenPlace().config);
    // The last argument replaces a value that is already set, so an inherited configuration does
    // not win. Changing the environment can race with getenv in other threads, so this belongs
    // before they start.
    setenv("SOFTHSM2_CONF", config.constData(), 1);
}

// Goes through its stages in order and returns at the first that fails. The session is handed over
// only at the very end, after the user's login; until then a return destroys it and so finalises
// the module.
TokenSession::Opened TokenSession::open(SecureStorage& keyring, Mode mode,
                                        const std::string& module) {
    Opened opened;
    const TokenPlace place = tokenPlace();
    // Without the host's configuration the module would use the system-wide token folder.
    const char* configured = std::getenv("SOFTHSM2_CONF");
    // writeConfig stands last in the condition, so no folder or file is touched when the variable
    // points elsewhere.
    if (!configured || QFile::decodeName(configured) != place.config || !writeConfig(place)) {
        return opened;
    }
    CK_FUNCTION_LIST* functions = moduleFunctions(module);
    if (!functions) {
        return opened;
    }
    // A second C_Initialize without a C_Finalize between them is refused as already initialised,
    // so one TokenSession has to be gone before the next is opened on the same module.
    if ((opened.code = functions->C_Initialize(nullptr)) != CKR_OK) {
        return opened;
    }
    // From here on the session's destructor finalises the module.
    std::unique_ptr<TokenSession> session(new TokenSession(functions));
    CK_FUNCTION_LIST* f = functions;

    Slots slots = findSlots(f);
    if ((opened.code = slots.code) != CKR_OK) {
        return opened;
    }
    KeyringPin user;
    if (slots.token) {
        user = readPin(keyring, kUserPinKey);
        if (!user.ok) {
            opened.code = CKR_GENERAL_ERROR;
            return opened;
        }
        if (user.pin.empty()) {
            // The token's PIN is lost; the token is left as it is.
            opened.code = CKR_USER_PIN_NOT_INITIALIZED;
            return opened;
        }
    } else {
        // Callers that only use what is stored get "absent", which is not an error: no PIN is made
        // and nothing is written to the keyring.
        if (mode == Mode::existing) {
            opened.status = Status::absent;
            opened.code = CKR_OK;
            return opened;
        }
        if (!slots.free) {
            opened.code = CKR_TOKEN_NOT_PRESENT;
            return opened;
        }
        // The PINs reach the keyring before the token exists: a keyring that refuses them
        // leaves no token that nobody could open.
        std::string so = newPin();
        user.pin = newPin();
        user.ok = true;
        // The chain stops at the first failure: an empty PIN never reaches the keyring, and the
        // user PIN is written only after the security officer's.
        const bool kept = !so.empty() && !user.pin.empty() && writePin(keyring, kSoPinKey, so) &&
                          writePin(keyring, kUserPinKey, user.pin);
        if (!kept) {
            wipeText(so);
            opened.code = CKR_GENERAL_ERROR;
            return opened;
        }
        auto label = paddedLabel();
        opened.code = f->C_InitToken(*slots.free, pinBytes(so), so.size(), label.data());
        if (opened.code == CKR_OK) {
            // The module gives an initialised token a new slot.
            slots = findSlots(f);
            // A search error comes first; a search that worked but did not find our label becomes
            // CKR_TOKEN_NOT_RECOGNIZED. With CKR_OK, slots.token is therefore set and can be
            // dereferenced below.
            opened.code = slots.code != CKR_OK ? slots.code
                          : slots.token        ? CKR_OK
                                               : CKR_TOKEN_NOT_RECOGNIZED;
        }
        // Each step runs only while the code is still CKR_OK, so the first failure falls through
        // to the one place where the security officer's PIN is wiped.
        if (opened.code == CKR_OK) {
            opened.code = f->C_OpenSession(*slots.token, CKF_SERIAL_SESSION | CKF_RW_SESSION,
                                           nullptr, nullptr, &session->session_);
        }
        if (opened.code == CKR_OK) {
            // Only the security officer can give a new token its user PIN.
            opened.code = f->C_Login(session->session_, CKU_SO, pinBytes(so), so.size());
        }
        if (opened.code == CKR_OK) {
            opened.code = f->C_InitPIN(session->session_, pinBytes(user.pin), user.pin.size());
            // The user cannot log in while the security officer is, so this logout, done even if
            // C_InitPIN failed, must come before the login below.
            f->C_Logout(session->session_);
        }
        wipeText(so);
        if (opened.code != CKR_OK) {
            return opened;
        }
    }

    // A token created just now arrives with its session open; one found on the token list gets its
    // session here. It is read-write because storing and destroying token objects requires that.
    if (session->session_ == CK_INVALID_HANDLE) {
        opened.code = f->C_OpenSession(*slots.token, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                       nullptr, &session->session_);
        if (opened.code != CKR_OK) {
            return opened;
        }
    }
    opened.code = f->C_Login(session->session_, CKU_USER, pinBytes(user.pin), user.pin.size());
    if (opened.code != CKR_OK) {
        return opened;
    }
    // Set only after the login has worked, since the destructor decides by it whether to log out.
    session->loggedIn_ = true;
    opened.status = Status::ok;
    opened.session = std::move(session);
    return opened;
}

// Also runs when open() gives up halfway, hence the tests: there may be no session yet, or one
// without a user login. The module is finalised in either case.
TokenSession::~TokenSession() {
    if (session_ != CK_INVALID_HANDLE) {
        if (loggedIn_) {
            f_->C_Logout(session_);
        }
        f_->C_CloseSession(session_);
    }
    f_->C_Finalize(nullptr);
}

// Collects the handles in batches of 16 until one comes back empty: 20 matches arrive as 16, 4 and
// 0. A search that cannot start gives an empty list, just like one without matches.
std::vector<CK_OBJECT_HANDLE> TokenSession::find(std::vector<CK_ATTRIBUTE> match) const {
    std::vector<CK_OBJECT_HANDLE> found;
    if (f_->C_FindObjectsInit(session_, match.data(), match.size()) != CKR_OK) {
        return found;
    }
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG count = 0;
    while (f_->C_FindObjects(session_, batch, std::size(batch), &count) == CKR_OK && count > 0) {
        found.insert(found.end(), batch, batch + count);
    }
    // A session holds one active search at a time; without this call the next C_FindObjectsInit
    // would be refused.
    f_->C_FindObjectsFinal(session_);
    return found;
}

CK_RV TokenSession::create(std::vector<CK_ATTRIBUTE> attributes, CK_OBJECT_HANDLE* object) const {
    return f_->C_CreateObject(session_, attributes.data(), attributes.size(), object);
}

CK_RV TokenSession::destroy(CK_OBJECT_HANDLE object) const {
    return f_->C_DestroyObject(session_, object);
}

CK_RV TokenSession::signInit(CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism) const {
    CK_MECHANISM chosen{mechanism, nullptr, 0};
    return f_->C_SignInit(session_, &chosen, key);
}

// Needs a signInit before each signature. The first C_Sign, without a buffer, only asks for the
// length and leaves the operation active, so the second can still sign; it also sets the final
// length, to which the vector is cut.
CK_RV TokenSession::sign(const std::vector<uint8_t>& data, std::vector<uint8_t>& signature) const {
    auto* input = const_cast<CK_BYTE*>(data.data());
    CK_ULONG length = 0;
    if (const CK_RV rv = f_->C_Sign(session_, input, data.size(), nullptr, &length); rv != CKR_OK) {
        return rv;
    }
    signature.assign(length, 0);
    const CK_RV rv = f_->C_Sign(session_, input, data.size(), signature.data(), &length);
    signature.resize(rv == CKR_OK ? length : 0);
    return rv;
}

// Asks for the length first and then fetches the value into a buffer of that size. The raw bytes
// are returned, so the caller has to check the size before reading them as a number.
CK_RV TokenSession::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                              std::vector<uint8_t>& value) const {
    CK_ATTRIBUTE wanted{type, nullptr, 0};
    if (const CK_RV rv = f_->C_GetAttributeValue(session_, object, &wanted, 1); rv != CKR_OK) {
        return rv;
    }
    value.assign(wanted.ulValueLen, 0);
    wanted.pValue = value.data();
    return f_->C_GetAttributeValue(session_, object, &wanted, 1);
}
