/*
 * Translates values, method calls and reply envelopes to bytes and back. Writer appends each value
 * as a tag byte followed by its content, and Reader walks the same layout with a position that
 * never passes the end of the message. Both recurse through value() for lists and maps. A Reader
 * method that returns false has recorded the reason, and its callers stop at once and pass that
 * reason on as a failed Decoded or a Malformed response. The layouts of Writer and Reader must
 * change together, or messages stop surviving the round trip.
 */
#include "standard_codec.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

// These numbers go on the wire as the first byte of a value, so renumbering them breaks the
// exchange with any end that keeps the old ones. Writer emits no typed-list tag: it writes every
// list as kList, while Reader also accepts the three typed forms and turns them into ordinary
// lists.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
};

// Sizes up to 253 are their own single byte; these two values instead announce a 16-bit or a
// 32-bit size.
constexpr uint8_t kSize16 = 254;
constexpr uint8_t kSize32 = 255;

constexpr uint8_t kEnvelopeSuccess = 0;
constexpr uint8_t kEnvelopeError = 1;

// Appends to a buffer that must start empty, because align() takes the buffer's length as the
// offset in the message.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void byte(uint8_t b) { out_.append(static_cast<char>(b)); }

    template <class T>
    void little(T v) {
        const T le = qToLittleEndian(v);
        out_.append(reinterpret_cast<const char*>(&le), sizeof le);
    }

    // Picks the shortest form: 253 is the byte FD, 300 becomes FE 2C 01 and 70000 becomes FF 70 11
    // 01 00.
    void size(std::size_t n) {
        Q_ASSERT(n <= 0xFFFFFFFFu);
        if (n < kSize16) {
            byte(static_cast<uint8_t>(n));
        } else if (n <= 0xFFFF) {
            byte(kSize16);
            little(static_cast<uint16_t>(n));
        } else {
            byte(kSize32);
            little(static_cast<uint32_t>(n));
        }
    }

    // Offsets count from the start of the whole message, envelope byte included.
    void align(int alignment) {
        while (out_.size() % alignment != 0) {
            byte(0);
        }
    }

    void raw(const void* data, std::size_t n) {
        out_.append(static_cast<const char*>(data), static_cast<qsizetype>(n));
    }

    // std::visit compiles only if a write() accepts each alternative of the variant, so a new kind
    // of value needs an overload here and a case in Reader::value().
    void value(const EncodableValue& v) {
        std::visit([this](const auto& x) { write(x); }, v.value);
    }

private:
    void write(std::monostate) { byte(kNull); }
    void write(bool b) { byte(b ? kTrue : kFalse); }
    void write(int32_t i) {
        byte(kInt32);
        little(i);
    }
    void write(int64_t i) {
        byte(kInt64);
        little(i);
    }
    void write(double d) {
        byte(kFloat64);
        // The padding goes between the tag and the number. In a success envelope the tag is at
        // offset 1, zeros fill 2 to 7 and the number takes 8 to 15.
        align(8);
        // Going through the integer with the same bits lets the byte order change without touching
        // the number as a double.
        little(std::bit_cast<uint64_t>(d));
    }
    void write(const std::string& s) {
        byte(kString);
        size(s.size());
        raw(s.data(), s.size());
    }
    void write(const EncodableBytes& b) {
        byte(kBytes);
        size(b.size());
        raw(b.data(), b.size());
    }
    void write(const EncodableList& list) {
        byte(kList);
        size(list.size());
        for (const EncodableValue& item : list) {
            value(item);
        }
    }
    void write(const EncodableMap& map) {
        byte(kMap);
        size(map.size());
        // Keys are full values with their own tag, so they need not be strings; each one goes
        // right before its item.
        for (const auto& [key, item] : map) {
            value(key);
            value(item);
        }
    }

    QByteArray& out_;
};

// Decodes each sequence to its code point, because the bit patterns alone do not rule out every
// invalid form. C0 80, for one, has a proper lead and continuation byte but yields 0, below the
// minimum of 0x80 for two bytes, and is refused.
bool isValidUtf8(const uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The sequence needs the lead byte and `extra` more: with E2 82 at the end, two bytes are
        // left and `extra` is 2, so it is cut short.
        if (n - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const uint8_t cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past Unicode's range.
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Reads in place without copying, so the byte array must outlive the reader and stay unchanged.
// After a failure the position and the output may be half advanced; only error() is meant to be
// used then.
class Reader {
public:
    explicit Reader(const QByteArray& in)
        : data_(reinterpret_cast<const uint8_t*>(in.constData())),
          size_(static_cast<std::size_t>(in.size())) {}

    const std::string& error() const { return error_; }
    bool atEnd() const { return pos_ == size_; }
    std::size_t remaining() const { return size_ - pos_; }

    bool fail(std::string why) {
        // The first reason is kept, as it is the closest to the cause. Returning false lets
        // callers fail and leave in one expression.
        if (error_.empty()) {
            error_ = std::move(why);
        }
        return false;
    }

    bool truncated() { return fail("El mensaje termina antes de tiempo."); }

    bool byte(uint8_t& b) {
        if (remaining() < 1) {
            return truncated();
        }
        b = data_[pos_++];
        return true;
    }

    template <class T>
    bool little(T& v) {
        if (remaining() < sizeof(T)) {
            return truncated();
        }
        T raw;
        // Copied rather than read through a cast pointer, since the position need not be aligned
        // for T.
        std::memcpy(&raw, data_ + pos_, sizeof raw);
        v = qFromLittleEndian(raw);
        pos_ += sizeof raw;
        return true;
    }

    bool size(std::size_t& n) {
        uint8_t b = 0;
        if (!byte(b)) {
            return false;
        }
        if (b < kSize16) {
            n = b;
        } else if (b == kSize16) {
            uint16_t v = 0;
            if (!little(v)) {
                return false;
            }
            n = v;
        } else {
            uint32_t v = 0;
            if (!little(v)) {
                return false;
            }
            n = v;
        }
        return true;
    }

    bool align(std::size_t alignment) {
        // At position 9 with alignment 8 this skips 7 bytes; at 16 the inner result is 8, and the
        // outer remainder turns it into 0.
        const std::size_t pad = (alignment - pos_ % alignment) % alignment;
        if (remaining() < pad) {
            return truncated();
        }
        pos_ += pad;
        return true;
    }

    // `nesting` counts the lists and maps already open around this value. Only list() and map()
    // check it, so a plain value is still accepted at the deepest level.
    bool value(EncodableValue& out, int nesting) {
        uint8_t type = 0;
        if (!byte(type)) {
            return false;
        }
        switch (type) {
            case kNull:
                out = EncodableValue();
                return true;
            case kTrue:
                out = EncodableValue(true);
                return true;
            case kFalse:
                out = EncodableValue(false);
                return true;
            case kInt32:
                return scalar<int32_t>(out);
            case kInt64:
                return scalar<int64_t>(out);
            case kFloat64:
                return align(8) && scalar<double>(out);
            case kString:
                return string(out);
            case kBytes:
                return bytes(out);
            case kInt32List:
                return typedList<int32_t>(out, 4);
            case kInt64List:
                return typedList<int64_t>(out, 8);
            case kFloat64List:
                return typedList<double>(out, 8);
            case kList:
                return list(out, nesting);
            case kMap:
                return map(out, nesting);
            default:
                return fail("Tipo de valor desconocido: " + std::to_string(type) + ".");
        }
    }

private:
    template <class T>
    bool element(T& v) {
        if constexpr (std::is_same_v<T, double>) {
            uint64_t bits = 0;
            if (!little(bits)) {
                return false;
            }
            v = std::bit_cast<double>(bits);
            return true;
        } else {
            return little(v);
        }
    }

    template <class T>
    bool scalar(EncodableValue& out) {
        T v{};
        if (!element(v)) {
            return false;
        }
        out = EncodableValue(v);
        return true;
    }

    bool sizedRun(std::size_t& n) {
        if (!size(n)) {
            return false;
        }
        // Checked before anyone uses n, so that string() and bytes() can take n bytes from the
        // current position without leaving the message.
        return n <= remaining() || truncated();
    }

    bool string(EncodableValue& out) {
        std::size_t n = 0;
        if (!sizedRun(n)) {
            return false;
        }
        if (!isValidUtf8(data_ + pos_, n)) {
            return fail("El texto no es UTF-8 válido.");
        }
        out = EncodableValue(std::string(reinterpret_cast<const char*>(data_ + pos_), n));
        pos_ += n;
        return true;
    }

    bool bytes(EncodableValue& out) {
        std::size_t n = 0;
        if (!sizedRun(n)) {
            return false;
        }
        out = EncodableValue(EncodableBytes(data_ + pos_, data_ + pos_ + n));
        pos_ += n;
        return true;
    }

    template <class T>
    bool typedList(EncodableValue& out, std::size_t alignment) {
        std::size_t n = 0;
        // The count comes first and the padding after it, and the padding is expected even when
        // the count is 0.
        if (!size(n) || !align(alignment)) {
            return false;
        }
        // Dividing avoids the overflow that n * sizeof(T) could have. With 20 bytes left and
        // 8-byte items at most 2 fit, so a count of 3 is refused. Once this holds, element() below
        // cannot run out of data, and the full reservation is bounded by the length of the
        // message.
        if (n > remaining() / sizeof(T)) {
            return truncated();
        }
        EncodableList list;
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            T v{};
            element(v);
            list.emplace_back(v);
        }
        out = EncodableValue(std::move(list));
        return true;
    }

    // A count is only a claim until its items have been read, and every open list and map
    // on the way down would reserve for its own: reserving a little and growing keeps a short
    // message from asking for gigabytes.
    static std::size_t toReserve(std::size_t count) {
        constexpr std::size_t kMostReserved = 256;
        return std::min(count, kMostReserved);
    }

    bool enter(int nesting) {
        // Bounds the recursion of value(), so a message made of lists within lists ends in an
        // error instead of exhausting the stack.
        return nesting < kMaxNesting || fail("Anidamiento demasiado profundo.");
    }

    bool list(EncodableValue& out, int nesting) {
        std::size_t n = 0;
        // Every element takes at least one byte, which bounds what a short message can claim.
        if (!enter(nesting) || !sizedRun(n)) {
            return false;
        }
        EncodableList list;
        list.reserve(toReserve(n));
        for (std::size_t i = 0; i < n; ++i) {
            EncodableValue item;
            if (!value(item, nesting + 1)) {
                return false;
            }
            list.push_back(std::move(item));
        }
        out = EncodableValue(std::move(list));
        return true;
    }

    bool map(EncodableValue& out, int nesting) {
        std::size_t n = 0;
        if (!enter(nesting) || !size(n)) {
            return false;
        }
        // An entry takes at least two bytes, one for the key and one for the item, so 5 remaining
        // bytes can hold 2 entries at most.
        if (n > remaining() / 2) {
            return truncated();
        }
        EncodableMap map;
        map.reserve(toReserve(n));
        for (std::size_t i = 0; i < n; ++i) {
            EncodableValue key;
            EncodableValue item;
            if (!value(key, nesting + 1) || !value(item, nesting + 1)) {
                return false;
            }
            map.append(std::move(key), std::move(item));
        }
        out = EncodableValue(std::move(map));
        return true;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Call it only after the values were read: bytes left over mean that the message is not what the
// caller took it for, and turn success into failure.
bool finish(Reader& reader) {
    return reader.atEnd() || reader.fail("Sobran bytes al final del mensaje.");
}

}  // namespace

// The pointer leads into this response and is null for the other outcomes; it must not be used
// after the response is gone.
const EncodableValue* MethodResponse::result() const {
    const auto* success = std::get_if<Success>(&outcome);
    return success ? &success->result : nullptr;
}

const MethodResponse::Error* MethodResponse::error() const {
    return std::get_if<Error>(&outcome);
}

QByteArray encodeMessage(const EncodableValue& value) {
    QByteArray out;
    Writer(out).value(value);
    return out;
}

Decoded<EncodableValue> decodeMessage(const QByteArray& message) {
    Reader reader(message);
    EncodableValue value;
    if (!reader.value(value, 0) || !finish(reader)) {
        return Decoded<EncodableValue>::failure(reader.error());
    }
    return Decoded<EncodableValue>::success(std::move(value));
}

// Name and arguments follow each other with no envelope byte. One writer serves both, so the
// alignment of the arguments counts from the start of the name.
QByteArray encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    Writer writer(out);
    writer.value(EncodableValue(call.method));
    writer.value(call.arguments);
    return out;
}

Decoded<MethodCall> decodeMethodCall(const QByteArray& message) {
    Reader reader(message);
    EncodableValue method;
    MethodCall call;
    if (!reader.value(method, 0)) {
        return Decoded<MethodCall>::failure(reader.error());
    }
    // Must come before the dereference below, which relies on the value holding a string.
    if (!method.is<std::string>()) {
        return Decoded<MethodCall>::failure("El nombre del método no es un texto.");
    }
    call.method = std::move(*method.as<std::string>());
    if (!reader.value(call.arguments, 0) || !finish(reader)) {
        return Decoded<MethodCall>::failure(reader.error());
    }
    return Decoded<MethodCall>::success(std::move(call));
}

QByteArray encodeSuccessEnvelope(const EncodableValue& result) {
    QByteArray out;
    Writer writer(out);
    writer.byte(kEnvelopeSuccess);
    writer.value(result);
    return out;
}

QByteArray encodeErrorEnvelope(const std::string& code, const std::string& message,
                               const EncodableValue& details) {
    QByteArray out;
    Writer writer(out);
    writer.byte(kEnvelopeError);
    writer.value(EncodableValue(code));
    writer.value(EncodableValue(message));
    writer.value(details);
    return out;
}

MethodResponse decodeEnvelope(const QByteArray& reply) {
    using R = MethodResponse;
    // An empty reply is what MethodResult::notImplemented() sends; both real envelopes have at
    // least their kind byte, so the two cannot be confused.
    if (reply.isEmpty()) {
        return R{R::NotImplemented{}};
    }
    Reader reader(reply);
    // Reads the reader's error when called, so it serves only after a read or finish() has failed.
    const auto malformed = [&reader] {
        return R{R::Malformed{reader.error()}};
    };
    uint8_t kind = 0;
    // Cannot fail, as the reply is known not to be empty.
    reader.byte(kind);
    if (kind == kEnvelopeSuccess) {
        R::Success success;
        // A lone success byte is accepted too, and leaves the result at its default.
        if (!reader.atEnd() && (!reader.value(success.result, 0) || !finish(reader))) {
            return malformed();
        }
        return R{std::move(success)};
    }
    if (kind != kEnvelopeError) {
        return R{R::Malformed{"Sobre de respuesta desconocido: " + std::to_string(kind) + "."}};
    }
    EncodableValue code;
    EncodableValue message;
    R::Error error;
    // All three values are required: an envelope that ends before the details is malformed, even
    // though the details may be null.
    if (!reader.value(code, 0) || !reader.value(message, 0) || !reader.value(error.details, 0) ||
        !finish(reader)) {
        return malformed();
    }
    if (!code.is<std::string>()) {
        return R{R::Malformed{"El código de error no es un texto."}};
    }
    if (!message.is<std::string>() && !message.isNull()) {
        return R{R::Malformed{"El mensaje de error no es un texto."}};
    }
    error.code = std::move(*code.as<std::string>());
    // A null message passes the check above but holds no string, so error.message stays as it was
    // constructed.
    if (std::string* text = message.as<std::string>()) {
        error.message = std::move(*text);
    }
    return R{std::move(error)};
}
