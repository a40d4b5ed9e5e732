#pragma once

#include "encodable_value.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <variant>

// The outcome of decoding: the value, or a text saying why the bytes were refused.
template <class T>
class Decoded {
public:
    static Decoded success(T value) { return Decoded(std::move(value), {}); }
    static Decoded failure(std::string error) { return Decoded(std::nullopt, std::move(error)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }

    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    Decoded(std::optional<T> value, std::string error)
        : value_(std::move(value)), error_(std::move(error)) {}

    std::optional<T> value_;
    std::string error_;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// How a method call was answered.
struct MethodResponse {
    struct Success {
        EncodableValue result;
        friend bool operator==(const Success&, const Success&) = default;
    };
    struct Error {
        std::string code;
        std::string message;
        EncodableValue details;
        friend bool operator==(const Error&, const Error&) = default;
    };
    struct NotImplemented {
        friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
    };
    // The answer could not be decoded.
    struct Malformed {
        std::string reason;
        friend bool operator==(const Malformed&, const Malformed&) = default;
    };

    std::variant<Success, Error, NotImplemented, Malformed> outcome;

    const EncodableValue* result() const;  // nullptr unless a success
    const Error* error() const;            // nullptr unless an error
    bool isNotImplemented() const { return std::holds_alternative<NotImplemented>(outcome); }
    const Malformed* malformed() const { return std::get_if<Malformed>(&outcome); }

    friend bool operator==(const MethodResponse&, const MethodResponse&) = default;
};

// The standard message codec. Encoding never fails. Decoding never throws and refuses
// truncated input, unknown or unsupported type bytes, invalid UTF-8, nesting deeper than
// kMaxNesting lists and maps, and bytes left over after the value.
inline constexpr int kMaxNesting = 64;

QByteArray encodeMessage(const EncodableValue& value);
Decoded<EncodableValue> decodeMessage(const QByteArray& message);

// The standard method codec: a call is the method name followed by the arguments; an
// answer is an envelope (success with a value, or error with code, message and details),
// and an empty answer means not implemented.
QByteArray encodeMethodCall(const MethodCall& call);
Decoded<MethodCall> decodeMethodCall(const QByteArray& message);

QByteArray encodeSuccessEnvelope(const EncodableValue& result = {});
QByteArray encodeErrorEnvelope(const std::string& code, const std::string& message = {},
                               const EncodableValue& details = {});
// A success envelope that carries no value reads as a null result; an error envelope with
// a null message reads as an empty one.
MethodResponse decodeEnvelope(const QByteArray& reply);
