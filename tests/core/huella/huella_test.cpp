/*
 * Checks the password and byte helpers behind offline login: PBKDF2 against fixed vectors, its
 * asynchronous form against the direct one, the hexadecimal conversions and the byte comparison.
 * The direct PBKDF2 is pinned first to outside values, which lets the asynchronous test use it as
 * its reference.
 */
#include "core/huella/huella.h"

#include "esperar.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(Pbkdf2Sha256, MatchesPublishedVectors) {
    struct Caso {
        const char* password;
        const char* sal;
        int vueltas;
        const char* clave;
    };
    // RFC 7914 section 11 (first 32 bytes) and the common PBKDF2-HMAC-SHA256 vectors.
    const Caso casos[] = {
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.vueltas);
        EXPECT_EQ(aHex(pbkdf2Sha256(c.password, c.sal, c.vueltas)), QLatin1String(c.clave));
    }
}

// The accented letters take two bytes each in UTF-8, so another encoding would give a different
// key. The 200000 rounds keep the worker busy long enough for the check just after the start to
// find the task unfinished.
TEST(HuellaLenta, DerivesTheUtf8TextOffTheCallingThread) {
    const QByteArray sal = bytesAlAzar(16);
    const QString texto = QStringLiteral("contraseña ñandú");
    auto tarea = huellaLenta(texto, sal, 200000);
    // Had it run on this thread, the task would already be done.
    EXPECT_FALSE(tarea.isReady());
    EXPECT_EQ(esperar(tarea), pbkdf2Sha256(texto.toUtf8(), sal, 200000));
}

TEST(Hex, RoundTripsLowerCaseAndRefusesWhatIsNotHex) {
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray bytes("\x00\x0f\xa0\xff", 4);
    EXPECT_EQ(aHex(bytes), QStringLiteral("000fa0ff"));
    EXPECT_EQ(deHex(QStringLiteral("000FA0ff")), bytes);
    // Nine digits: the first eight make the four bytes and the final 7 is dropped.
    EXPECT_EQ(deHex(QStringLiteral("000fa0ff7")), bytes) << "a trailing odd digit is ignored";
    EXPECT_TRUE(deHex(QString()).isEmpty());
    EXPECT_THROW(deHex(QStringLiteral("00zz")), ErrorDeFormato);
    EXPECT_THROW(deHex(QStringLiteral("0x10")), ErrorDeFormato);
}

TEST(IgualesSinPrisa, EqualOnlyForTheSameBytesAndLength) {
    struct Caso {
        QByteArray a;
        QByteArray b;
        bool iguales;
    };
    // The unequal pairs differ in the last byte, in the first byte, and in length alone, where one
    // is a prefix of the other.
    const Caso casos[] = {
        {"abc", "abc", true},  {"", "", true},         {"abc", "abd", false},
        {"xbc", "abc", false}, {"abc", "abcd", false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(igualesSinPrisa(c.a, c.b), c.iguales)
            << c.a.constData() << " / " << c.b.constData();
    }
}

}  // namespace
