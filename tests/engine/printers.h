/*
 * Gives GoogleTest PrintTo overloads for codec values, responses and calls. The response and call
 * overloads hand their nested values to the EncodableValue one.
 */
#pragma once

#include "standard_codec.h"

#include <ostream>

// Readable failure messages: values print as their encoded bytes.
inline void PrintTo(const EncodableValue& value, std::ostream* os) {
    // Only the first 48 bytes are shown, so a 70000-byte string does not flood the output.
    const QByteArray bytes = encodeMessage(value);
    *os << "<" << bytes.left(48).toHex(' ').toStdString() << (bytes.size() > 48 ? " ..." : "")
        << ">";
}

inline void PrintTo(const MethodResponse& response, std::ostream* os) {
    // Null from all three accessors is what identifies a not-implemented response.
    if (const EncodableValue* result = response.result()) {
        *os << "success ";
        PrintTo(*result, os);
    } else if (const MethodResponse::Error* error = response.error()) {
        *os << "error " << error->code << " \"" << error->message << "\" ";
        PrintTo(error->details, os);
    } else if (const MethodResponse::Malformed* malformed = response.malformed()) {
        *os << "malformed: " << malformed->reason;
    } else {
        *os << "not implemented";
    }
}

inline void PrintTo(const MethodCall& call, std::ostream* os) {
    *os << call.method << " ";
    PrintTo(call.arguments, os);
}
