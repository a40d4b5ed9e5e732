/*
 * EncodableValue is checked for strict equality, ordered maps and lossless exchange with Qt types.
 * Equality is the base of the rest: map lookup follows it, so a key must match in type as well as
 * in value.
 */
#include "encodable_value.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct EqualityCase {
    const char* name;
    EncodableValue a;
    EncodableValue b;
    bool equal;
};

TEST(EncodableValueTest, EqualityKeepsTypesAndBitsApart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero and NaN give the reverse of ordinary double comparison, where 0.0 equals -0.0 and NaN
    // differs from itself. A QString is held as UTF-8 text, so it equals the same plain string;
    // maps with the same entries in another order differ.
    const EqualityCase cases[] = {
        {"int32 and int64 of one number", int32_t{7}, int64_t{7}, false},
        {"int and double of one number", int32_t{7}, 7.0, false},
        {"zero and negative zero", 0.0, -0.0, false},
        {"NaN and itself", nan, nan, true},
        {"text and bytes of one content", "ab", EncodableBytes{'a', 'b'}, false},
        {"null and false", EncodableValue(), false, false},
        {"QString and its UTF-8", QStringLiteral("ñandú €"), "ñandú €", true},
        {"map entry order", EncodableMap{{"a", 1}, {"b", 2}}, EncodableMap{{"b", 2}, {"a", 1}},
         false},
        {"nested lists", EncodableList{EncodableList{1, "x"}}, EncodableList{EncodableList{1, "x"}},
         true},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Checked both ways round, as equality must be symmetric.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(EncodableValueTest, MapKeepsInsertionOrderAndFindsByAnyKey) {
    EncodableMap map;
    map.set("zeta", 1);
    map.set(int32_t{2}, "two");
    map.set("alfa", 3);
    map.set("zeta", 10);  // replaced in place, keeps its position

    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.entries()[0].first, EncodableValue("zeta"));
    // Still last, at index 2: setting "zeta" again neither moved it to the end nor added a fourth
    // entry.
    EXPECT_EQ(map.entries()[2].first, EncodableValue("alfa"));

    // A missing key gives a null pointer, so this must hold before the result is dereferenced.
    ASSERT_NE(map.find("zeta"), nullptr);
    EXPECT_EQ(*map.find("zeta"), EncodableValue(10));
    EXPECT_EQ(*map.find(std::string("alfa")), EncodableValue(3));
    EXPECT_EQ(*map.find(EncodableValue(int32_t{2})), EncodableValue("two"));
    // The key was stored as int32, and an int64 of the same number is another key.
    EXPECT_EQ(map.find(EncodableValue(int64_t{2})), nullptr);
    EXPECT_EQ(map.find("falta"), nullptr);
}

TEST(EncodableValueTest, QtConversionsKeepEveryByte) {
    const QString text = QStringLiteral("ñandú € 🦜");
    const EncodableValue fromQt(text);
    ASSERT_TRUE(fromQt.is<std::string>());
    EXPECT_EQ(*fromQt.as<std::string>(), "ñandú € 🦜");
    EXPECT_EQ(asQString(fromQt), text);

    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    const QByteArray bytes("\x00\xff\x7f\x00", 4);
    const EncodableValue fromBytes(bytes);
    ASSERT_TRUE(fromBytes.is<EncodableBytes>());
    EXPECT_EQ(fromBytes.as<EncodableBytes>()->size(), 4u);
    EXPECT_EQ(asQByteArray(fromBytes), bytes);

    // Asking for the other type gives nothing rather than a conversion.
    EXPECT_EQ(asQString(fromBytes), std::nullopt);
    EXPECT_EQ(asQByteArray(fromQt), std::nullopt);
}

}  // namespace
