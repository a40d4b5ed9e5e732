/*
 * Checks the text helpers under the invoice signature one at a time, without certificates or
 * signing: the signing time, removing the XML declaration, escaping text, adding the namespace
 * declarations and the digest. Each works on plain strings, and a slip of a single byte in the
 * last three would change what is hashed or signed.
 */
#include "core/firma/xades.h"

#include "apoyo_de_firma.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

const QString kDs = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
const QString kEtsi = QStringLiteral("http://uri.etsi.org/01903/v1.3.2#");

// The offset is fixed at -05:00 whatever the device's zone. The first case crosses a year: 03:00
// UTC on 1 January is 22:00 on 31 December.
TEST(HoraDeFirma, EnLaHoraDeEcuadorEnCualquierZona) {
    struct Caso {
        QDateTime utc;
        const char* hora;
    };
    const Caso casos[] = {
        {QDateTime(QDate(2025, 1, 1), QTime(3, 0), Qt::UTC), "2024-12-31T22:00:00-05:00"},
        {QDateTime(QDate(2025, 7, 9), QTime(12, 0), Qt::UTC), "2025-07-09T07:00:00-05:00"},
        {QDateTime(QDate(2026, 3, 5), QTime(4, 59, 7), Qt::UTC), "2026-03-04T23:59:07-05:00"},
    };
    const QByteArray antes = qgetenv("TZ");
    for (const char* zona : {"UTC", "Asia/Tokyo", "America/Guayaquil"}) {
        SCOPED_TRACE(zona);
        qputenv("TZ", zona);
        // The C library rereads TZ here; changing the variable alone may leave the former zone in
        // use.
        tzset();
        for (const Caso& caso : casos) {
            EXPECT_EQ(texto(horaDeFirma(caso.utc)), caso.hora);
            // The same instant held in the device's local time.
            EXPECT_EQ(texto(horaDeFirma(caso.utc.toLocalTime())), caso.hora);
        }
    }
    // A null value means that TZ was not set, which is different from set but empty. It is put
    // back because later tests share the process.
    if (antes.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", antes);
    }
    tzset();
}

// The declaration counts only at the very first character. A leading space keeps it, a line break
// after it stays, and of two in a row only the first goes.
TEST(SinDeclaracion, SoloLaDelPrincipio) {
    const char* const casos[][2] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><factura id=\"a\"/>", "<factura id=\"a\"/>"},
        {"<?xml version=\"1.0\"?>\n<factura/>", "\n<factura/>"},
        {"<factura/>", "<factura/>"},
        {" <?xml version=\"1.0\"?><factura/>", " <?xml version=\"1.0\"?><factura/>"},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto(sinDeclaracion(QString::fromUtf8(caso[0]))), caso[1]);
    }
}

// Quotes stay as they are in text, and a carriage return becomes a character reference. Input is
// taken as plain text, so an "&amp;" already in it is escaped again.
TEST(EscTexto, LoQueCanonicalXmlEscapa) {
    EXPECT_EQ(texto(_escTexto(QStringLiteral("A&B <C> \"d\" 'e'\r\nf &amp;"))),
              "A&amp;B &lt;C&gt; \"d\" 'e'&#xD;\nf &amp;amp;");
}

TEST(Canonico, LasDosDeclaracionesVanAntesDeLosAtributos) {
    const QString declaraciones =
        QStringLiteral(" xmlns:ds=\"%1\" xmlns:etsi=\"%2\" ").arg(kDs, kEtsi);
    EXPECT_EQ(_canonico(QStringLiteral("<ds:KeyInfo Id=\"Certificate1\"><ds:X509Data>")),
              QStringLiteral("<ds:KeyInfo") + declaraciones + "Id=\"Certificate1\"><ds:X509Data>");
    // These come back unchanged: a first tag without attributes, a tag without the ds prefix, and
    // one that is not at the start of the text.
    for (const char* igual : {"<ds:X509Data><ds:X509Certificate>", "<factura id=\"comprobante\">",
                              " <ds:KeyInfo Id=\"x\">"}) {
        EXPECT_EQ(texto(_canonico(QString::fromUtf8(igual))), igual);
    }
}

TEST(Resumen, Sha256DeLosBytesUtf8EnBase64) {
    EXPECT_EQ(texto(_resumen(QString())), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    // The letter is hashed as its two UTF-8 bytes, C3 B1.
    EXPECT_EQ(texto(_resumen(QStringLiteral("ñ"))), "Aku5CIjKiaFaGem92McSv7BwRl/OHvJeQ8Fw6kT8Xl8=");
}

}  // namespace
