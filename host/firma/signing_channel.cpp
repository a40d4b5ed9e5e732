/*
 * Turns calls arriving on a method channel into operations on a SigningStore and answers each one
 * before returning. The arguments are checked first, then the method name picks the operation, and
 * an error text from the store becomes a channel error. The channel's handler holds a shared
 * pointer to the store, so the store lives at least as long as the handler.
 */
#include "signing_channel.h"

#include "signing_store.h"

namespace {

// A missing key gives null and otherwise as<T>() decides, so callers need a single null check. The
// pointer leads into the map and must not outlive it.
template <class T>
const T* argument(const EncodableMap& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    return value ? value->as<T>() : nullptr;
}

}  // namespace

void handleSigningCall(const SigningStore& store, const MethodCall& call, MethodResult result) {
    const auto* arguments = call.arguments.as<EncodableMap>();
    if (!arguments) {
        result.error("argumentos", "Faltan los datos.");
        return;
    }
    if (call.method == "importar") {
        const auto* p12 = argument<EncodableBytes>(*arguments, "p12");
        const auto* password = argument<std::string>(*arguments, "clave");
        if (!p12 || !password) {
            result.error("argumentos", "Faltan el archivo o la clave.");
            return;
        }
        ImportResult imported = store.importPfx(*p12, *password);
        // The store marks a wrong password with a fixed text, compared here by content. It gets
        // its own error code, so the receiver can ask for the password again without parsing a
        // message.
        if (imported.error == kWrongPassword) {
            result.error("clave", "La clave no es la de esta firma.");
        } else if (!imported.error.empty()) {
            result.error("importar", imported.error);
        } else {
            EncodableList chain;
            for (std::vector<uint8_t>& der : imported.chain) {
                chain.emplace_back(EncodableBytes(std::move(der)));
            }
            result.success(EncodableMap{{"alias", imported.alias}, {"cadena", std::move(chain)}});
        }
        return;
    }
    // The methods from here on need an alias, so even an unknown method is answered with
    // "argumentos" when the alias is missing, and with notImplemented only when it is there.
    const auto* alias = argument<std::string>(*arguments, "alias");
    if (!alias) {
        result.error("argumentos", "Falta el alias.");
        return;
    }
    if (call.method == "firmar") {
        const auto* data = argument<EncodableBytes>(*arguments, "datos");
        if (!data) {
            result.error("argumentos", "Faltan los datos.");
            return;
        }
        SignResult signature = store.signWithAlias(*alias, *data);
        if (!signature.error.empty()) {
            result.error("firmar", signature.error);
        } else {
            result.success(EncodableBytes(std::move(signature.signature)));
        }
    } else if (call.method == "existe") {
        result.success(store.aliasHasKey(*alias));
    } else if (call.method == "quitar") {
        const std::string error = store.removeByAlias(*alias);
        if (!error.empty()) {
            result.error("quitar", error);
        } else {
            result.success();
        }
    } else {
        result.notImplemented();
    }
}

std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger,
                                                  std::shared_ptr<const SigningStore> store) {
    auto channel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(kSigningChannel));
    channel->setMethodCallHandler([store](const MethodCall& call, MethodResult result) {
        handleSigningCall(*store, call, std::move(result));
    });
    return channel;
}

std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger,
                                                  SecureStorage& keyring) {
    return openSigningChannel(messenger, std::make_shared<const SigningStore>(keyring));
}
