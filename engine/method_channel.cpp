/*
 * Carries method calls and their answers as byte messages on a named channel. invokeMethod encodes
 * a call and sends it; the closure that setMethodCallHandler installs decodes it and gives the
 * handler a MethodResult around the reply. The envelope passed to that reply is what onResponse
 * receives decoded.
 */
#include "method_channel.h"

#include <utility>

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
    if (!answered()) {
        error(kNoAnswerCode, kNoAnswerMessage);
    }
}

// The exchange leaves `other` without a reply, so it counts as answered and its destructor sends
// nothing.
MethodResult::MethodResult(MethodResult&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)) {}

MethodResult& MethodResult::operator=(MethodResult&& other) noexcept {
    if (this != &other) {
        // The result about to be overwritten still owes its own sender an answer, which must go
        // out before its reply is replaced.
        if (!answered()) {
            error(kNoAnswerCode, kNoAnswerMessage);
        }
        reply_ = std::exchange(other.reply_, nullptr);
    }
    return *this;
}

void MethodResult::success(const EncodableValue& result) {
    answer(encodeSuccessEnvelope(result));
}

void MethodResult::error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
    answer(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    answer({});
}

void MethodResult::answer(const QByteArray& envelope) {
    // Emptied before the call, so a second answer, even one made from inside the reply, finds
    // nothing to send.
    if (BinaryReply reply = std::exchange(reply_, nullptr)) {
        reply(envelope);
    }
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // Without this check, a channel used only for invoking would remove a handler that another
    // channel installed under the same name.
    if (ownsHandler_) {
        messenger_.setMessageHandler(name_, {});
    }
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    ownsHandler_ = static_cast<bool>(handler);
    if (!handler) {
        messenger_.setMessageHandler(name_, {});
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            Decoded<MethodCall> call = decodeMethodCall(message);
            if (!call) {
                reply(encodeErrorEnvelope(kInvalidCallCode,
                                          "La llamada no es válida: " + call.error()));
                return;
            }
            handler(call.value(), MethodResult(std::move(reply)));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 MethodResponseCallback onResponse) {
    BinaryReply reply;
    if (onResponse) {
        reply = [onResponse = std::move(onResponse)](const QByteArray& envelope) {
            onResponse(decodeEnvelope(envelope));
        };
    }
    messenger_.send(name_, encodeMethodCall(MethodCall{method, arguments}), std::move(reply));
}
