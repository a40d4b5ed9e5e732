#pragma once

#include "method_channel.h"

#include <memory>

class BinaryMessenger;
class SecureStorage;
class SigningStore;

inline constexpr char kSigningChannel[] = "velarix/firma";

// Answers one call of the signing channel ("importar", "firmar", "existe", "quitar")
// synchronously over the store.
void handleSigningCall(const SigningStore& store, const MethodCall& call, MethodResult result);

// The channel "velarix/firma" on the messenger, its calls served by the user's token and the
// keyring, which outlives the channel. The caller owns it and releases it before the messenger
// goes.
std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger,
                                                  SecureStorage& keyring);
// The same over a keyring of its own (host_firma_keyring, which links the plug-ins).
std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger);
// The same over a given store (which the channel keeps alive).
std::unique_ptr<MethodChannel> openSigningChannel(BinaryMessenger& messenger,
                                                  std::shared_ptr<const SigningStore> store);
