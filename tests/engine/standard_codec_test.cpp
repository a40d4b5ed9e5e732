/*
 * Checks the codec's binary format from both sides: values are encoded and decoded back, fixed hex
 * strings pin the exact bytes, and broken input must come back as a refusal with a reason. Tables
 * of named cases feed the tests, and the round-trip table is used again as the seed for truncated
 * and mutated messages. Bare messages, method calls and envelopes are all covered, since each puts
 * a different number of bytes before the value and so shifts its alignment.
 */
#include "standard_codec.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>

namespace {

// fromHex skips characters that are not hex digits, so a typo shortens the bytes instead of
// failing. The literals split over several lines below are joined by the compiler; the breaks only
// set off headers, padding and payload.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A readable form for failure messages.
std::string describe(const QByteArray& bytes) {
    const QByteArray shown = bytes.left(48).toHex(' ');
    return shown.toStdString() + (bytes.size() > 48 ? " ..." : "");
}

struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// The string lengths sit on the edges of the size encoding: 253 is the largest that fits in one
// byte, 254 and 65535 bound the 16-bit form, and 70000 needs the 32-bit form.
std::vector<RoundTripCase> roundTripCases() {
    // The NaN case passes only if EncodableValue's equality treats a NaN as equal to itself,
    // unlike the built-in comparison of doubles.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"null", EncodableValue()},
        {"true", true},
        {"false", false},
        {"int32_zero", int32_t{0}},
        {"int32_min", std::numeric_limits<int32_t>::min()},
        {"int32_max", std::numeric_limits<int32_t>::max()},
        {"int64_small_stays_int64", int64_t{5}},
        {"int64_min", std::numeric_limits<int64_t>::min()},
        {"int64_max", std::numeric_limits<int64_t>::max()},
        {"double", 3.25},
        {"double_negative_zero", -0.0},
        {"double_nan", nan},
        {"double_infinity", -std::numeric_limits<double>::infinity()},
        {"double_denormal", std::numeric_limits<double>::denorm_min()},
        {"string_empty", ""},
        {"string_non_ascii", "ñandú €"},
        {"string_four_byte_utf8", "🦜"},
        {"string_253_bytes", std::string(253, 'a')},
        {"string_254_bytes", std::string(254, 'b')},
        {"string_300_bytes", std::string(300, 'c')},
        {"string_65535_bytes", std::string(65535, 'd')},
        {"string_70000_bytes", std::string(70000, 'e')},
        {"bytes_empty", EncodableBytes{}},
        {"bytes", EncodableBytes{0x00, 0xff, 0x10, 0x00}},
        {"list_empty", EncodableList{}},
        {"list_mixed_with_misaligned_double",
         EncodableList{"abc", 1.5, EncodableList{int64_t{-1}, 2.5}, EncodableValue()}},
        {"map_empty", EncodableMap{}},
        {"map_nested_non_string_keys",
         EncodableMap{{"alias", "0a1b"},
                      {int32_t{7}, EncodableList{true, false}},
                      {EncodableValue(), EncodableMap{{"cadena", EncodableBytes{1, 2, 3}}}},
                      {2.0, -0.0}}},
        {"list_of_300_items", EncodableList(300, EncodableValue(int32_t{1}))},
    };
}

class StandardCodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(StandardCodecRoundTrip, DecodesToTheSameValueAndBytes) {
    const EncodableValue& value = GetParam().value;
    const QByteArray encoded = encodeMessage(value);

    const Decoded<EncodableValue> decoded = decodeMessage(encoded);
    ASSERT_TRUE(decoded.ok()) << decoded.error() << " in " << describe(encoded);
    EXPECT_EQ(decoded.value(), value);
    // Comparing the bytes as well catches what value equality may let through, such as a lost sign
    // on -0.0 if both zeros compare equal.
    EXPECT_EQ(encodeMessage(decoded.value()), encoded);

    // Behind an envelope byte and as call arguments, alignment shifts; the value survives.
    const MethodResponse response = decodeEnvelope(encodeSuccessEnvelope(value));
    ASSERT_NE(response.result(), nullptr);
    EXPECT_EQ(*response.result(), value);

    // The name "m" takes three bytes (07 01 6d), so the value starts at offset 3, against 0 in a
    // bare message and 1 behind an envelope byte.
    const MethodCall call{"m", value};
    const Decoded<MethodCall> decodedCall = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(decodedCall.ok()) << decodedCall.error();
    EXPECT_EQ(decodedCall.value(), call);
}

// The case name becomes part of the test name, so names in this table must be unique and use only
// letters, digits and underscores. The tables that are only traced or printed may use spaces.
INSTANTIATE_TEST_SUITE_P(Values, StandardCodecRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct KnownBytesCase {
    const char* name;
    QByteArray encoded;
    QByteArray expected;
};

// Fixed bytes catch an encoder and a decoder that are wrong in the same way, which a round trip
// cannot. Integers are little-endian, so the int32 -2 is fe ff ff ff after its type byte. A
// double's payload starts at a multiple of 8 counted from the start of the whole message: with
// type byte 06 at offset 0 it takes seven padding bytes, and in the list, where 06 is at offset 5,
// it takes two.
TEST(StandardCodecTest, WritesTheKnownWireFormat) {
    // Sizes up to 253 take one byte, fe announces a 16-bit size and ff a 32-bit one: 254 is fe fe
    // 00 and 65536 is ff 00 00 01 00. For the long strings only the type byte and the size are
    // compared, hence the calls to left().
    const KnownBytesCase cases[] = {
        {"null", encodeMessage({}), hex("00")},
        {"true", encodeMessage(true), hex("01")},
        {"false", encodeMessage(false), hex("02")},
        {"int32", encodeMessage(int32_t{-2}), hex("03feffffff")},
        {"int64", encodeMessage(int64_t{1}), hex("040100000000000000")},
        {"double at start", encodeMessage(1.0),
         hex("06"
             "00000000000000"
             "000000000000f03f")},
        {"string", encodeMessage("ñ"), hex("0702c3b1")},
        {"bytes", encodeMessage(EncodableBytes{1, 2}), hex("08020102")},
        {"double after an odd prefix", encodeMessage(EncodableList{"a", 1.0}),
         hex("0c0207016106"
             "0000"
             "000000000000f03f")},
        {"map", encodeMessage(EncodableMap{{"k", true}}), hex("0d0107016b01")},
        {"size 253", encodeMessage(std::string(253, 'x')).left(2), hex("07fd")},
        {"size 254", encodeMessage(std::string(254, 'x')).left(4), hex("07fefe00")},
        {"size 65535", encodeMessage(std::string(65535, 'x')).left(4), hex("07feffff")},
        {"size 65536", encodeMessage(std::string(65536, 'x')).left(6), hex("07ff00000100")},
        {"method call", encodeMethodCall({"m", 1.0}),
         hex("07016d06"
             "00000000"
             "000000000000f03f")},
        {"success envelope", encodeSuccessEnvelope(int32_t{1}), hex("000301000000")},
        {"success envelope, double", encodeSuccessEnvelope(1.0),
         hex("0006"
             "000000000000"
             "000000000000f03f")},
        {"error envelope", encodeErrorEnvelope("c", "", int32_t{1}),
         hex("010701630700"
             "0301000000")},
    };
    for (const KnownBytesCase& c : cases) {
        // The hex text is compared so that a failure prints it. It is cut at 48 bytes, so the tail
        // of a longer case would not be checked; the present ones are at most 16 bytes.
        EXPECT_EQ(describe(c.encoded), describe(c.expected)) << c.name;
    }
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    EncodableValue expected;
};

TEST(StandardCodecTest, ReadsTypedListsAndLenientForms) {
    // A typed list states its element type once, pads to the element size and decodes to a plain
    // EncodableList: after 09 02, two padding bytes put the first int32 at offset 4. The padding
    // is there even when the list is empty. Readers ignore what the padding holds and accept a
    // size in a longer form than needed, such as fe 01 00 for 1.
    const DecodeCase cases[] = {
        {"int32 list",
         hex("0902"
             "0000"
             "01000000"
             "feffffff"),
         EncodableList{int32_t{1}, int32_t{-2}}},
        {"int64 list",
         hex("0a01"
             "000000000000"
             "0200000000000000"),
         EncodableList{int64_t{2}}},
        {"float64 list",
         hex("0b02"
             "000000000000"
             "000000000000f03f"
             "0000000000000040"),
         EncodableList{1.0, 2.0}},
        {"empty typed list",
         hex("0900"
             "0000"),
         EncodableList{}},
        {"non-minimal size",
         hex("07fe0100"
             "61"),
         "a"},
        {"padding that is not zero",
         hex("06ffffffffffffff"
             "000000000000f03f"),
         1.0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded<EncodableValue> decoded = decodeMessage(c.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded.value(), c.expected);
    }
}

// Each 0c 01 is a list of one item, and the closing 00 is the null inside the innermost: depth 2
// gives 0c 01 0c 01 00. The last byte is appended as a char because a string literal would end at
// its zero byte and add nothing.
QByteArray nestedLists(int depth) {
    return QByteArray("\x0c\x01").repeated(depth).append('\x00');
}

// `header` (a list or map with its count) at every level allowed, then nulls up to 1 MiB:
// each level claims nearly the whole message, and only the innermost can be filled.
QByteArray claimingTheWholeMessage(const QByteArray& header) {
    QByteArray bytes = header.repeated(kMaxNesting);
    // Every filler byte reads as a null. In the callers' headers the count 40420f00 is 1000000
    // list items, and 20a10700 is 500000 map entries of at least two bytes each, so each claim is
    // below the message's 1048576 bytes and a check against that size alone lets it through. The
    // innermost list eats 1000000 bytes of filler, and the one around it then runs out.
    return bytes.append(QByteArray((1 << 20) - bytes.size(), '\0'));
}

// Reserving costs nothing under the kernel's overcommit until the memory is touched; a cap on
// the address space is what makes reserving for claims that the bytes cannot back fail here.
class AddressSpaceCap {
public:
    // Any failure here leaves the limit as it was and active_ false, so a test has to check
    // active() before it relies on the cap.
    explicit AddressSpaceCap(rlim_t headroom) {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        if (getrlimit(RLIMIT_AS, &saved_) != 0 || !(statm >> pages)) {
            return;
        }
        rlimit cap = saved_;
        // The first field of statm is the program's total size in pages. With 50000 pages of 4096
        // bytes and a headroom of 256 MiB the cap is 204800000 + 268435456 = 473235456 bytes. The
        // minimum is needed because a soft limit above the hard one is rejected.
        cap.rlim_cur = std::min(pages * rlim_t(sysconf(_SC_PAGESIZE)) + headroom, saved_.rlim_max);
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, which is what lets the destructor restore it.
        active_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() {
        if (active_) {
            setrlimit(RLIMIT_AS, &saved_);
        }
    }
    // A copy would restore the saved limit a second time, possibly while another object still
    // counts on its own cap.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

struct RefusalCase {
    const char* name;
    QByteArray bytes;
};

TEST(StandardCodecTest, RefusesBrokenInputWithAReason) {
    // The huge counts ffffff7f are 2147483647 and the huge string size ffffffff is 4294967295,
    // each with only a few bytes behind it. Among the UTF-8 cases, c0 80 is a two-byte form of
    // U+0000, ed a0 80 is U+D800 and f4 90 80 80 is U+110000, one past the last code point.
    const RefusalCase cases[] = {
        {"empty", {}},
        {"large integer type", hex("0501"
                                   "31")},
        {"float32 list type", hex("0e01"
                                  "0000"
                                  "0000803f")},
        {"unknown type", hex("0f")},
        {"type 255", hex("ff")},
        {"truncated int32", hex("030100")},
        {"truncated int64", hex("0401000000")},
        {"double without its padding", hex("060000")},
        {"double without its payload", hex("0600000000000000"
                                           "0000f03f")},
        {"string past the end", hex("070561")},
        {"truncated 16-bit size", hex("07fe01")},
        {"truncated 32-bit size", hex("07ff0100")},
        {"huge string size", hex("07ffffffffff"
                                 "61")},
        {"huge list count", hex("0cffffffff7f"
                                "00")},
        {"huge map count", hex("0dffffffff7f"
                               "0000")},
        {"huge int32 list", hex("09ffffffff7f"
                                "00"
                                "01000000")},
        {"map key without value", hex("0d01"
                                      "00")},
        {"list short of items", hex("0c02"
                                    "00")},
        {"invalid utf-8 byte", hex("0701ff")},
        {"overlong utf-8", hex("0702c080")},
        {"utf-16 surrogate in utf-8", hex("0703eda080")},
        {"utf-8 past U+10FFFF", hex("0704f4908080")},
        {"cut utf-8 sequence", hex("0702e282")},
        {"trailing garbage", hex("0000")},
        {"too deep", nestedLists(kMaxNesting + 1)},
        {"lists claiming the whole message", claimingTheWholeMessage(hex("0cff40420f00"))},
        {"maps claiming the whole message", claimingTheWholeMessage(hex("0dff20a10700"))},
    };
    // Made after the table, so the two 1 MiB messages count as present use and not against the
    // headroom. The destructor lifts the cap on every way out, including the early return of a
    // failed ASSERT.
    const AddressSpaceCap cap(256 << 20);
    ASSERT_TRUE(cap.active());
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded<EncodableValue> decoded = decodeMessage(c.bytes);
        EXPECT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().empty());
    }
}

// Pairs with the "too deep" refusal to pin the limit from both sides: kMaxNesting lists decode,
// one more does not. The null in the innermost list does not count as a level.
TEST(StandardCodecTest, NestingUpToTheLimitDecodes) {
    const Decoded<EncodableValue> decoded = decodeMessage(nestedLists(kMaxNesting));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const EncodableValue* inner = &decoded.value();
    for (int level = 0; level < kMaxNesting; ++level) {
        const EncodableList* list = inner->as<EncodableList>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), 1u);
        inner = &list->front();
    }
    EXPECT_TRUE(inner->isNull());
}

TEST(StandardCodecTest, MethodCallRefusals) {
    // After the name 07 01 6d exactly one value must follow, so nothing at all, a second value and
    // the unknown type 0f are each refused. The first case has valid null arguments, which leaves
    // the int32 in place of the name as the sole reason to refuse it.
    const RefusalCase cases[] = {
        {"method name not a text", hex("0301000000"
                                       "00")},
        {"arguments missing", hex("07016d")},
        {"trailing garbage", hex("07016d"
                                 "00"
                                 "00")},
        {"broken arguments", hex("07016d"
                                 "0f")},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded<MethodCall> decoded = decodeMethodCall(c.bytes);
        EXPECT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().empty());
    }
}

struct EnvelopeCase {
    const char* name;
    QByteArray bytes;
    MethodResponse expected;
};

TEST(StandardCodecTest, DecodesEnvelopes) {
    using R = MethodResponse;
    const EncodableValue details = EncodableMap{{"campo", EncodableList{1, "x"}}};
    // The first byte is 00 for success and 01 for an error, while an empty reply means not
    // implemented. Reading is lenient in two places: a lone 00 is a success holding null, and a
    // null error message becomes an empty string.
    const EnvelopeCase cases[] = {
        {"success", encodeSuccessEnvelope("ok"), R{R::Success{"ok"}}},
        {"success without value", encodeSuccessEnvelope(), R{R::Success{}}},
        {"bare success byte", hex("00"), R{R::Success{}}},
        {"error", encodeErrorEnvelope("codigo", "Algo falló.", details),
         R{R::Error{"codigo", "Algo falló.", details}}},
        {"error with null message",
         hex("0107016300"
             "00"),
         R{R::Error{"c", "", {}}}},
        {"empty means not implemented", {}, R{R::NotImplemented{}}},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeEnvelope(c.bytes), c.expected);
    }

    // An envelope that cannot be read is still a MethodResponse, with malformed() set. In 00 01 01
    // the first 01 is the value true and the second is left over. An error needs code, message and
    // details: 07 00 is an empty but present message, so with nothing after it the details are
    // what is missing.
    const RefusalCase malformed[] = {
        {"unknown envelope", hex("02")},
        {"success with trailing garbage", hex("00"
                                              "01"
                                              "01")},
        {"success with a broken value", hex("00"
                                            "0701")},
        {"error code not a text", hex("01"
                                      "00"
                                      "00"
                                      "00")},
        {"error message not a text", hex("01"
                                         "070163"
                                         "01"
                                         "00")},
        {"error without details", hex("01"
                                      "070163"
                                      "0700")},
        {"error with trailing garbage", hex("01"
                                            "070163"
                                            "0700"
                                            "00"
                                            "00")},
    };
    for (const RefusalCase& c : malformed) {
        SCOPED_TRACE(c.name);
        const MethodResponse response = decodeEnvelope(c.bytes);
        ASSERT_NE(response.malformed(), nullptr);
        EXPECT_FALSE(response.malformed()->reason.empty());
    }
}

// Every proper prefix of a valid message is refused; random and mutated bytes never crash,
// and whatever does decode survives a second round.
TEST(StandardCodecTest, SurvivesPrefixesAndRandomBytes) {
    std::vector<QByteArray> messages;
    for (const RoundTripCase& c : roundTripCases()) {
        const QByteArray message = encodeMessage(c.value);
        // Each prefix is decoded separately, so the work grows with the square of the length. The
        // limit drops the 65535- and 70000-byte strings, among others.
        if (message.size() > 1024) {
            continue;
        }
        messages.push_back(message);
        const QByteArray call = encodeMethodCall({"m", c.value});
        const QByteArray success = encodeSuccessEnvelope(c.value);
        const QByteArray error = encodeErrorEnvelope("c", "m", c.value);
        for (qsizetype n = 0; n < message.size(); ++n) {
            EXPECT_FALSE(decodeMessage(message.left(n)).ok()) << describe(message.left(n));
        }
        for (qsizetype n = 0; n < call.size(); ++n) {
            EXPECT_FALSE(decodeMethodCall(call.left(n)).ok()) << describe(call.left(n));
        }
        // A lone success byte is a success without a value.
        for (qsizetype n = 2; n < success.size(); ++n) {
            EXPECT_NE(decodeEnvelope(success.left(n)).malformed(), nullptr)
                << describe(success.left(n));
        }
        // Starts at 1 because an empty envelope is a valid "not implemented"; the success loop
        // starts at 2 for that reason and for the lone success byte.
        for (qsizetype n = 1; n < error.size(); ++n) {
            EXPECT_NE(decodeEnvelope(error.left(n)).malformed(), nullptr)
                << describe(error.left(n));
        }
    }

    // The fixed seed gives the same inputs on every run with a given standard library, so a
    // failure can be repeated.
    std::mt19937 random(20240611);
    // Only values are compared after the second round, because accepted bytes need not be what the
    // encoder writes: 07 fe 01 00 61 decodes to "a", which encodes as 07 01 61.
    const auto check = [](const QByteArray& bytes) {
        const Decoded<EncodableValue> decoded = decodeMessage(bytes);
        if (decoded.ok()) {
            const Decoded<EncodableValue> again = decodeMessage(encodeMessage(decoded.value()));
            // Inside a lambda a failed ASSERT returns from the lambda alone, so the loops go on
            // with the next input.
            ASSERT_TRUE(again.ok()) << describe(bytes);
            EXPECT_EQ(again.value(), decoded.value()) << describe(bytes);
        }
        // The results are dropped on purpose: for these two it is enough that they return on
        // arbitrary bytes.
        decodeMethodCall(bytes);
        decodeEnvelope(bytes);
    };
    for (int round = 0; round < 4000; ++round) {
        // At most 48 bytes, which is also as much as describe() shows, so a failure message holds
        // the whole input.
        QByteArray bytes(std::uniform_int_distribution<int>(0, 48)(random), '\0');
        for (char& b : bytes) {
            // Small type bytes are the interesting ones: bias towards them.
            const int v = std::uniform_int_distribution<int>(0, 511)(random);
            // Half of the draws land in 0 to 15, the other half anywhere in a byte: 29 gives 13,
            // the map type 0d, and 300 gives 44.
            b = static_cast<char>(v < 256 ? v % 16 : v - 256);
        }
        check(bytes);
    }
    for (const QByteArray& message : messages) {
        for (int round = 0; round < 50; ++round) {
            QByteArray mutated = message;
            const int flips = std::uniform_int_distribution<int>(1, 3)(random);
            for (int i = 0; i < flips; ++i) {
                // An encoded message has at least its type byte, so the upper bound is never
                // negative. Two changes may hit the same position, or write the value already
                // there.
                auto at = std::uniform_int_distribution<qsizetype>(0, mutated.size() - 1);
                mutated[at(random)] = static_cast<char>(random() & 0xff);
            }
            check(mutated);
        }
    }
}

}  // namespace
