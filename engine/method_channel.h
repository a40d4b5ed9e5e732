#pragma once

#include "binary_messenger.h"
#include "encodable_value.h"
#include "standard_codec.h"

#include <QString>

#include <functional>
#include <string>

// The answer a method-call handler owes. Only the first answer counts; later ones are
// ignored. A result destroyed unanswered answers the error "sin_respuesta" ("El canal no
// respondió."), so that a forgotten answer is not mistaken for a method that does not
// exist (which is what notImplemented() says).
class MethodResult {
public:
    static constexpr char kNoAnswerCode[] = "sin_respuesta";
    static constexpr char kNoAnswerMessage[] = "El canal no respondió.";

    explicit MethodResult(BinaryReply reply);
    ~MethodResult();

    MethodResult(MethodResult&& other) noexcept;
    MethodResult& operator=(MethodResult&& other) noexcept;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {});
    void notImplemented();

    // True once answered, and for a result that nobody waits for (or that was moved from).
    bool answered() const { return !reply_; }

private:
    void answer(const QByteArray& envelope);

    BinaryReply reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

// A named channel of method calls over a messenger, encoded with the standard method codec.
//
// The channel that installs a handler owns it: destroying that channel removes the
// channel's handler from the messenger, so it must go before the messenger does. A channel
// used only to invoke methods leaves the messenger alone.
class MethodChannel {
public:
    static constexpr char kInvalidCallCode[] = "llamada_no_valida";

    MethodChannel(BinaryMessenger& messenger, QString name);
    ~MethodChannel();

    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return name_; }

    // An empty handler removes it. A message that does not decode as a call is answered
    // with the error kInvalidCallCode and never reaches the handler.
    void setMethodCallHandler(MethodCallHandler handler);

    // `onResponse` gets exactly one response (none once the messenger is gone); without
    // it the answer is dropped.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      MethodResponseCallback onResponse = {});

private:
    BinaryMessenger& messenger_;
    QString name_;
    bool ownsHandler_ = false;
};
