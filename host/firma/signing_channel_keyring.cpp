#include "secure_storage/secret_service_storage.h"
#include "signing_channel.h"
#include "signing_store.h"

namespace {

// The channel's store together with the keyring it reads the PINs from.
struct KeyringStore {
    SecretServiceStorage keyring;
    SigningStore store{keyring};
};

}  // namespace

std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger) {
    auto owner = std::make_shared<KeyringStore>();
    return openSigningChannel(messenger, std::shared_ptr<const SigningStore>(owner, &owner->store));
}
