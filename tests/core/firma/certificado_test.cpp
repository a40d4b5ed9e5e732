/*
 * Checks how CertificadoFirma::leer turns DER bytes into names, serial, dates, key and key usages,
 * and which DerNoValido message it raises on bad structure. Well-formed input comes from
 * certificadoDePrueba, which has OpenSSL write a certificate from a PedidoDeCertificado, usually
 * basico() with one field changed. Encodings OpenSSL would not write are spliced into such a
 * certificate with conElementoDeTbs, which leaves the old signature in place, so those that are
 * expected to read also show that leer does not verify it. Most groups are tables of cases, with
 * SCOPED_TRACE naming the one that failed.
 */
#include "core/firma/certificado.h"

#include "apoyo_de_firma.h"
#include "certificados_de_prueba.h"

#include <openssl/asn1.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kImprimible = V_ASN1_PRINTABLESTRING;

const char* const kSn = "2.5.4.4";
const char* const kSerie = "2.5.4.5";
const char* const kPais = "2.5.4.6";
const char* const kGn = "2.5.4.42";

// Children of the TBSCertificate of a version-3 certificate.
constexpr qsizetype kSerieEnTbs = 1;
// These positions hold only while the version element is present as child 0; a version 1
// certificate omits it and each field moves down by one.
constexpr qsizetype kEmisorEnTbs = 3;
constexpr qsizetype kVigenciaEnTbs = 4;
constexpr qsizetype kSujetoEnTbs = 5;
constexpr qsizetype kLlaveEnTbs = 6;
constexpr qsizetype kExtensionesEnTbs = 7;

// Starting point that the tests alter one field at a time. The usage 03 02 06 C0 is a BIT STRING
// of two bytes: 6 unused bits, then 1100 0000, which sets digitalSignature and nonRepudiation.
PedidoDeCertificado basico() {
    PedidoDeCertificado p;
    p.emisor = {{kPais, kImprimible, "EC"}, utf8(kOrg, "Autoridad"), utf8(kCn, "AC Raiz")};
    p.sujeto = {utf8(kCn, "Ana Pérez"), {kSerie, kImprimible, "0912345678"}};
    p.usoDeLlave = hex("030206C0");
    return p;
}

// The message of the DerNoValido that reading raises; empty when it reads.
std::string fallaAlLeer(const QByteArray& der) {
    try {
        CertificadoFirma::leer(der);
    } catch (const DerNoValido& e) {
        return e.mensaje().toStdString();
    }
    return {};
}

QByteArray utcTime(const char* texto) {
    return derTlv(0x17, QByteArray(texto));
}

QByteArray atributo(const char* oid, int tipo, const QByteArray& valor) {
    return derSecuencia({derOid(oid), derTlv(tipo, valor)});
}

// Wraps the list as the TBSCertificate carries it: a SEQUENCE of extensions inside the explicit
// context tag [3], byte 0xA3.
QByteArray extensiones(const QList<QByteArray>& lista) {
    return derTlv(0xA3, derSecuencia(lista));
}

// Takes the value as a complete element, not as bytes to wrap, so a case can put something other
// than an OCTET STRING there. The optional critical flag is left out.
QByteArray usoDeLlave(const QByteArray& valor) {
    return derSecuencia({derOid("2.5.29.15"), valor});
}

}  // namespace

TEST(CertificadoFirma, LeeLoQueOpenSslEscribio) {
    const QByteArray der = certificadoDePrueba(basico());
    const CertificadoFirma c = CertificadoFirma::leer(der);

    EXPECT_EQ(c.der(), der);
    EXPECT_EQ(c.titular().toStdString(), "Ana Pérez");
    EXPECT_EQ(c.documento(), QStringLiteral("0912345678"));
    EXPECT_EQ(c.entidad().toStdString(), "AC Raiz");
    // RFC 4514 writes the name from the last RDN to the first, so the encoded order C, O, CN comes
    // out as CN, O, C.
    EXPECT_EQ(c.emisorRfc4514().toStdString(), "CN=AC Raiz,O=Autoridad,C=EC");
    EXPECT_EQ(c.emisor().value("C"), "EC");
    EXPECT_EQ(c.sujeto().size(), 2);
    EXPECT_EQ(c.desde(), desdeSegunOpenSsl(der));
    EXPECT_EQ(c.hasta(), hastaSegunOpenSsl(der));
    // Comparing QDateTime values compares instants, so a local time for the same moment would pass
    // the two checks above; the time spec needs its own check.
    EXPECT_EQ(c.desde().timeSpec(), Qt::UTC);
    EXPECT_TRUE(c.esRsa());
    EXPECT_EQ(c.usos(), (UsosDeLaLlave{true, true}));
    EXPECT_FALSE(c.hechoPorCualquiera());

    ASSERT_TRUE(c.modulo() && c.exponente());
    EXPECT_EQ(c.modulo()->toHex(), moduloDe(llaveRsaDePrueba()).toHex());
    EXPECT_EQ(c.exponente()->toHex(), "010001");
    EXPECT_EQ(c.exponente()->toHex(), exponenteDe(llaveRsaDePrueba()).toHex());
    // The issuer and subject are kept whole, as encoded.
    const QList<Tlv> tbs = derHijos(der, derHijos(der, derLeer(der, 0))[0]);
    EXPECT_EQ(c.emisorDer(), derEntero(der, tbs[kEmisorEnTbs]).toByteArray());
    EXPECT_EQ(c.sujetoDer(), derEntero(der, tbs[kSujetoEnTbs]).toByteArray());
}

// Covers three shapes basico() doesn't give: a version 1 certificate without extensions, an
// elliptic curve key, and bytes after the end of the certificate.
TEST(CertificadoFirma, VersionUnoCurvaElipticaYBytesDeMas) {
    PedidoDeCertificado v1 = basico();
    v1.version1 = true;
    v1.usoDeLlave.reset();
    const QByteArray derV1 = certificadoDePrueba(v1);
    // Confirms the premise of the case: version 1 is the default and is not encoded, so the first
    // child is the serial's INTEGER (0x02) and not the [0] version.
    ASSERT_EQ(derHijos(derV1, derHijos(derV1, derLeer(derV1, 0))[0])[0].etiqueta(), 0x02);
    const CertificadoFirma primero = CertificadoFirma::leer(derV1);
    EXPECT_EQ(primero.serie().toHex(), "01");
    EXPECT_EQ(primero.titular().toStdString(), "Ana Pérez");
    EXPECT_FALSE(primero.usos());

    PedidoDeCertificado ec = basico();
    ec.llave = PedidoDeCertificado::Llave::ec;
    const CertificadoFirma curva = CertificadoFirma::leer(certificadoDePrueba(ec));
    // An EC key is not an error: the certificate reads, and only the RSA numbers are absent.
    EXPECT_FALSE(curva.esRsa());
    EXPECT_FALSE(curva.modulo());
    EXPECT_FALSE(curva.exponente());
    EXPECT_EQ(curva.usos(), (UsosDeLaLlave{true, true}));

    const QByteArray conCola = certificadoDePrueba(basico()) + hex("0500FFFF");
    const CertificadoFirma leido = CertificadoFirma::leer(conCola);
    // The four extra bytes don't disturb reading, and der() returns the input whole, tail
    // included, not just the certificate's own span.
    EXPECT_EQ(leido.der(), conCola);
    EXPECT_EQ(leido.entidad().toStdString(), "AC Raiz");
}

TEST(CertificadoFirma, NumeroDeSerie) {
    struct Caso {
        QByteArray serie;  // as OpenSSL is asked for it
        const char* contenido;
        const char* decimal;
    };
    // A DER INTEGER is signed, so a number whose top bit is set gets a zero byte in front: FF
    // becomes 00ff, while 7FEE... stays at 20 bytes and 80EE... grows to 21. serie() keeps that
    // padding and serieDecimal() gives the value, beyond what 64 bits can hold.
    const Caso casos[] = {
        {hex("01"), "01", "1"},
        {hex("FF"), "00ff", "255"},
        {hex("0100"), "0100", "256"},
        {hex("7FEEDDCCBBAA99887766554433221100FFEEDDCC"),
         "7feeddccbbaa99887766554433221100ffeeddcc",
         "730368726734123118469632302676385618847016607180"},
        {hex("80EEDDCCBBAA99887766554433221100FFEEDDCC"),
         "0080eeddccbbaa99887766554433221100ffeeddcc",
         "736077717504946957993865446554183599392547593676"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.decimal);
        PedidoDeCertificado p = basico();
        p.serie = c.serie;
        const CertificadoFirma leido = CertificadoFirma::leer(certificadoDePrueba(p));
        EXPECT_EQ(leido.serie().toHex().toStdString(), c.contenido);
        EXPECT_EQ(leido.serieDecimal().toStdString(), c.decimal);
    }

    // Contents OpenSSL would not write: read as unsigned, zero for none.
    const QByteArray base = certificadoDePrueba(basico());
    const std::pair<const char*, const char*> crudos[] = {
        {"FF", "255"}, {"", "0"}, {"0000", "0"}, {"000001", "1"}};
    for (const auto& [contenido, decimal] : crudos) {
        SCOPED_TRACE(contenido);
        // Here FF has no padding zero, so a signed reading would give -1; the expected text is
        // 255. The content bytes still come back from serie() as written, leading zeros included.
        const QByteArray der = conElementoDeTbs(base, kSerieEnTbs, derEnteroCrudo(hex(contenido)));
        const CertificadoFirma leido = CertificadoFirma::leer(der);
        EXPECT_EQ(leido.serie(), hex(contenido));
        EXPECT_EQ(leido.serieDecimal().toStdString(), decimal);
    }
}

TEST(CertificadoFirma, EmisorComoTextoRfc4514) {
    struct Caso {
        QList<AtributoDePrueba> emisor;
        const char* texto;
    };
    // The cases cover order, multi-valued RDNs, types and escapes. Types written as dotted numbers
    // carry the whole DER value in hex: #0c0159 is tag 0C, length 1, byte 59 for "Y". Surname and
    // given name are among them, though they have well-known names. A "#" is escaped only at the
    // start of a value, spaces only at its ends, and "=" not at all; a value of one space gets a
    // single backslash.
    const Caso casos[] = {
        {{{kPais, kImprimible, "EC"}, utf8(kOrg, "Autoridad"), utf8(kCn, "AC Raiz")},
         "CN=AC Raiz,O=Autoridad,C=EC"},
        {{utf8(kCn, "Ana"), {kSerie, kImprimible, "0912345678", true}, {kPais, kImprimible, "EC"}},
         "C=EC,CN=Ana+serialNumber=0912345678"},
        {{utf8("2.5.4.97", "VATES-1")}, "2.5.4.97=#0c0756415445532d31"},
        {{utf8(kGn, "X"), utf8(kSn, "Y")}, "2.5.4.4=#0c0159,2.5.4.42=#0c0158"},
        {{utf8("1.2.840.113549.1.9.1", "a@b.ec"), utf8("2.5.4.7", "Quito")},
         "L=Quito,emailAddress=a@b.ec"},
        {{utf8(kCn, "#1")}, "CN=\\#1"},
        {{utf8(kCn, "A, B")}, "CN=A\\, B"},
        {{utf8(kCn, " a ")}, "CN=\\ a\\ "},
        {{utf8(kCn, " ")}, "CN=\\ "},
        {{utf8(kCn, "a=b")}, "CN=a=b"},
        {{utf8(kCn, "x#+\"\\<>;")}, "CN=x#\\+\\\"\\\\\\<\\>\\;"},
        {{utf8(kCn, "")}, "CN="},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        PedidoDeCertificado p = basico();
        p.emisor = c.emisor;
        EXPECT_EQ(CertificadoFirma::leer(certificadoDePrueba(p)).emisorRfc4514().toStdString(),
                  c.texto);
    }

    // Entries of one RDN keep their encoded order, and an RDN without a usable entry keeps its
    // place.
    const QByteArray nombre = derSecuencia({
        derTlv(0x31, atributo(kSerie, 0x13, "0912") + atributo(kCn, 0x0C, "Ana")),
        derTlv(0x31, derSecuencia({derOid(kCn)})),
        derConjunto({atributo(kPais, 0x13, "EC")}),
    });
    // Reversing the three RDNs gives C=EC, then nothing for the set whose attribute has an OID but
    // no value, then the pair, hence the two commas in a row. Inside the pair the order is not
    // reversed.
    const QByteArray der = conElementoDeTbs(certificadoDePrueba(basico()), kEmisorEnTbs, nombre);
    EXPECT_EQ(CertificadoFirma::leer(der).emisorRfc4514().toStdString(),
              "C=EC,,serialNumber=0912+CN=Ana");
}

TEST(CertificadoFirma, TitularEntidadYDocumento) {
    struct Caso {
        QList<AtributoDePrueba> sujeto;
        QList<AtributoDePrueba> emisor;
        const char* titular;
        const char* entidad;
        std::optional<QString> documento;
    };
    // The holder is the first common name, trimmed; if it is blank, given name and surname are
    // joined in that order however they were encoded. The issuer differs: a common name that is
    // present but empty stays "" and does not fall back to the organization "Aut". An empty
    // serialNumber attribute gives an empty string, while a missing one gives nullopt.
    const Caso casos[] = {
        {{utf8(kCn, "  Ana Pérez \t"), utf8(kCn, "Otra")},
         {utf8(kCn, "AC"), utf8(kOrg, "Aut")},
         "Ana Pérez",
         "AC",
         std::nullopt},
        {{utf8(kGn, "X"), utf8(kSn, "Y"), {kSerie, kImprimible, "0912345678"}},
         {utf8(kCn, ""), utf8(kOrg, "Aut")},
         "X Y",
         "",
         QStringLiteral("0912345678")},
        {{utf8(kSn, "Y"), utf8(kGn, "X")}, {utf8(kOrg, "Aut")}, "X Y", "Aut", std::nullopt},
        {{utf8(kSn, "Y")}, {{kPais, kImprimible, "EC"}}, "Y", "Entidad sin nombre", std::nullopt},
        {{utf8(kCn, "  "), utf8(kGn, "X"), utf8(kSn, "Y")},
         {},
         "X Y",
         "Entidad sin nombre",
         std::nullopt},
        {{utf8(kOrg, "Empresa"), {kSerie, kImprimible, ""}},
         {utf8(kCn, "AC")},
         "Sin nombre",
         "AC",
         QString("")},
        {{}, {}, "Sin nombre", "Entidad sin nombre", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.titular);
        PedidoDeCertificado p = basico();
        p.sujeto = c.sujeto;
        p.emisor = c.emisor;
        const CertificadoFirma leido = CertificadoFirma::leer(certificadoDePrueba(p));
        EXPECT_EQ(leido.titular().toStdString(), c.titular);
        EXPECT_EQ(leido.entidad().toStdString(), c.entidad);
        EXPECT_EQ(leido.documento(), c.documento);
    }
}

TEST(CertificadoFirma, HechoPorCualquieraComparaLasCodificaciones) {
    const QList<AtributoDePrueba> imprimible{{kPais, kImprimible, "EC"}, {kCn, kImprimible, "Ana"}};
    const QList<AtributoDePrueba> enUtf8{{kPais, kImprimible, "EC"}, utf8(kCn, "Ana")};
    struct Caso {
        QList<AtributoDePrueba> emisor;
        QList<AtributoDePrueba> sujeto;
        bool mismo;
    };
    // The third pair reads as the same text, but "Ana" is a PrintableString in one name and a
    // UTF8String in the other. The tag bytes differ, so the names don't count as equal.
    const Caso casos[] = {
        {imprimible, imprimible, true},
        {enUtf8, enUtf8, true},
        {imprimible, enUtf8, false},
    };
    for (const Caso& c : casos) {
        PedidoDeCertificado p = basico();
        p.emisor = c.emisor;
        p.sujeto = c.sujeto;
        const CertificadoFirma leido = CertificadoFirma::leer(certificadoDePrueba(p));
        EXPECT_EQ(leido.hechoPorCualquiera(), c.mismo);
        EXPECT_EQ(leido.titular().toStdString(), "Ana");
    }
}

TEST(CertificadoFirma, UsosDeLaLlave) {
    struct Caso {
        const char* valor;  // inside the extension's OCTET STRING
        std::optional<UsosDeLaLlave> usos;
        const char* mensaje;
    };
    // In each BIT STRING the first content byte counts the unused bits and the next holds the
    // flags from the top: 80 is digitalSignature, 40 is nonRepudiation, C0 both. With no flag
    // bytes (030100), or not even the count (0300), the extension is present with both usages
    // false, which is not the same as nullopt. An INTEGER in that place, or nothing at all, makes
    // the whole certificate fail.
    const Caso casos[] = {
        {"03020780", UsosDeLaLlave{true, false}, ""},
        {"030206C0", UsosDeLaLlave{true, true}, ""},
        {"03020640", UsosDeLaLlave{false, true}, ""},
        {"030100", UsosDeLaLlave{false, false}, ""},
        {"0300", UsosDeLaLlave{false, false}, ""},
        {"020100", std::nullopt, "Estructura inesperada."},
        {"", std::nullopt, "Datos incompletos."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        PedidoDeCertificado p = basico();
        p.usoDeLlave = hex(c.valor);
        const QByteArray der = certificadoDePrueba(p);
        EXPECT_EQ(fallaAlLeer(der), c.mensaje);
        // Reading again is only possible when no message is expected; otherwise leer would throw
        // out of the test.
        if (!*c.mensaje) {
            EXPECT_EQ(CertificadoFirma::leer(der).usos(), c.usos);
        }
    }
}

TEST(CertificadoFirma, ExtensionesArmadasAMano) {
    const QByteArray base = certificadoDePrueba(basico());
    struct Caso {
        const char* nombre;
        QByteArray elemento;
        std::optional<UsosDeLaLlave> usos;
        const char* mensaje;
    };
    const QByteArray firma = derOcteto(hex("03020780"));
    const QByteArray ambas = derOcteto(hex("030206C0"));
    const Caso casos[] = {
        {"sin bandera de critica", extensiones({usoDeLlave(ambas)}), UsosDeLaLlave{true, true}, ""},
        {"la ultima reemplaza", extensiones({usoDeLlave(ambas), usoDeLlave(firma)}),
         UsosDeLaLlave{true, false}, ""},
        {"extension vacia y otra",
         extensiones(
             {derSecuencia({}), derSecuencia({derOid("2.5.29.19"), derOcteto(hex("3000"))})}),
         std::nullopt, ""},
        {"valor que no es OCTET STRING", extensiones({usoDeLlave(derTlv(0x03, hex("0780")))}),
         std::nullopt, "Estructura inesperada."},
        {"OCTET STRING con un INTEGER", extensiones({usoDeLlave(derOcteto(hex("020100")))}),
         std::nullopt, "Estructura inesperada."},
        {"tipo que no es OID", extensiones({derSecuencia({derOcteto(hex("551D0F")), ambas})}),
         std::nullopt, "Estructura inesperada."},
        {"[3] vacio", derTlv(0xA3, {}), std::nullopt, "Estructura inesperada."},
        {"[3] sin SEQUENCE", derTlv(0xA3, derConjunto({})), std::nullopt, "Estructura inesperada."},
        {"otra etiqueta se pasa por alto", derTlv(0xA2, hex("0000")), std::nullopt, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // basico() has a key usage, so child 7 exists and is replaced; none of its original
        // extensions remain to affect the result.
        const QByteArray der = conElementoDeTbs(base, kExtensionesEnTbs, c.elemento);
        EXPECT_EQ(fallaAlLeer(der), c.mensaje);
        if (!*c.mensaje) {
            EXPECT_EQ(CertificadoFirma::leer(der).usos(), c.usos);
        }
    }
}

TEST(CertificadoFirma, EstructurasQueNoSeLeen) {
    const QByteArray base = certificadoDePrueba(basico());
    const QByteArray algoritmoRsa = derAlgoritmo("1.2.840.113549.1.1.1");
    // A name whose one attribute has an OCTET STRING where the type OID belongs. The outer
    // SEQUENCE is right, so the failure appears only when the names are read.
    const QByteArray malSujeto =
        derSecuencia({derConjunto({derSecuencia({derOcteto("x"), derNulo()})})});
    struct Caso {
        const char* nombre;
        QList<std::pair<qsizetype, QByteArray>> cambios;
        const char* mensaje;
    };
    // Entries with two changes hold two faults with different messages, and the expected one shows
    // which check runs first. Swapping the order of the checks in leer would change these results.
    const Caso casos[] = {
        {"tres fechas",
         {{kVigenciaEnTbs, derSecuencia({utcTime("250101000000Z"), utcTime("260101000000Z"),
                                         utcTime("270101000000Z")})}},
         "Vigencia no válida."},
        {"una fecha",
         {{kVigenciaEnTbs, derSecuencia({utcTime("250101000000Z")})}},
         "Vigencia no válida."},
        {"fecha que no es hora",
         {{kVigenciaEnTbs, derSecuencia({utcTime("250101000000Z"), derNulo()})}},
         "Fecha no admitida."},
        {"serie que no es INTEGER",
         {{kSerieEnTbs, derOcteto(hex("01"))}},
         "Estructura inesperada."},
        {"sujeto que no es SEQUENCE", {{kSujetoEnTbs, derConjunto({})}}, "Estructura inesperada."},
        // The structure is checked before the number of times.
        {"sujeto malo y tres fechas",
         {{kVigenciaEnTbs, derSecuencia({utcTime("250101000000Z"), utcTime("260101000000Z"),
                                         utcTime("270101000000Z")})},
          {kSujetoEnTbs, derConjunto({})}},
         "Estructura inesperada."},
        // Names are read before the times.
        {"sujeto con tipo que no es OID y fecha mala",
         {{kSujetoEnTbs, malSujeto},
          {kVigenciaEnTbs, derSecuencia({utcTime("250101000000Z"), derNulo()})}},
         "Estructura inesperada."},
        {"llave vacia", {{kLlaveEnTbs, derSecuencia({})}}, "Estructura inesperada."},
        {"algoritmo vacio",
         {{kLlaveEnTbs, derSecuencia({derSecuencia({}), derTlv(0x03, hex("00"))})}},
         "Estructura inesperada."},
        {"algoritmo sin OID",
         {{kLlaveEnTbs, derSecuencia({derSecuencia({derNulo()}), derTlv(0x03, hex("00"))})}},
         "Estructura inesperada."},
        {"llave RSA que no es BIT STRING",
         {{kLlaveEnTbs, derSecuencia({algoritmoRsa, derOcteto(hex("00"))})}},
         "Estructura inesperada."},
        {"BIT STRING vacio",
         {{kLlaveEnTbs, derSecuencia({algoritmoRsa, derTlv(0x03, {})})}},
         "Datos incompletos."},
        {"RSAPublicKey de un numero",
         {{kLlaveEnTbs,
           derSecuencia(
               {algoritmoRsa,
                derTlv(0x03, QByteArray(1, '\0') + derSecuencia({derEnteroCrudo(hex("05"))}))})}},
         "Estructura inesperada."},
        {"llave que no es SEQUENCE", {{kLlaveEnTbs, derNulo()}}, "Estructura inesperada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QByteArray der = base;
        // Each change replaces an existing child, so the positions stay valid for the next change
        // and the order of the list doesn't matter.
        for (const auto& [indice, elemento] : c.cambios) {
            der = conElementoDeTbs(der, indice, elemento);
        }
        EXPECT_EQ(fallaAlLeer(der), c.mensaje);
    }

    PedidoDeCertificado conDesfase = basico();
    // The time has a +0500 offset where DER requires a final Z. OpenSSL writes it into the
    // certificate itself, with no splicing afterwards.
    conDesfase.hastaCrudo = QByteArray("491231235959+0500");
    EXPECT_EQ(fallaAlLeer(certificadoDePrueba(conDesfase)), "Fecha no admitida.");

    // An RSA key with no key bits still reads, without modulus.
    const QByteArray soloAlgoritmo =
        conElementoDeTbs(base, kLlaveEnTbs, derSecuencia({algoritmoRsa}));
    // Leaving out the BIT STRING is accepted, unlike the empty BIT STRING in the table above,
    // which fails with "Datos incompletos."
    const CertificadoFirma sinBits = CertificadoFirma::leer(soloAlgoritmo);
    EXPECT_TRUE(sinBits.esRsa());
    EXPECT_FALSE(sinBits.modulo());

    // A modulus written with leading zeros loses them; zero keeps one byte.
    const QByteArray ceros = conElementoDeTbs(
        base, kLlaveEnTbs,
        derSecuencia({algoritmoRsa, derTlv(0x03, QByteArray(1, '\0') +
                                                     derSecuencia({derEnteroCrudo(hex("0000C1")),
                                                                   derEnteroCrudo(hex("00"))}))}));
    const CertificadoFirma sinCeros = CertificadoFirma::leer(ceros);
    EXPECT_EQ(sinCeros.modulo()->toHex(), "c1");
    EXPECT_EQ(sinCeros.exponente()->toHex(), "00");
}

TEST(CertificadoFirma, TruncadoOAlteradoNuncaRompe) {
    const QByteArray der = certificadoDePrueba(basico());
    // The second loop indexes the first 200 bytes directly, so the certificate has to be longer
    // than that.
    ASSERT_GT(der.size(), 200);
    for (qsizetype largo = 0; largo < der.size(); ++largo) {
        const std::string mensaje = fallaAlLeer(der.first(largo));
        ASSERT_FALSE(mensaje.empty()) << largo;
        // The certificate is over 255 bytes, so its outer header takes four: tag 30, length form
        // 82 and two length bytes. From there on the declared length is known and exceeds what is
        // left, which fixes the message. For shorter prefixes the test only asks for some message.
        if (largo >= 4) {
            EXPECT_EQ(mensaje, "Datos incompletos.") << largo;
        }
    }
    // Tries the 255 other values at each of the 200 positions, 51000 variants, each with one byte
    // changed. Whether a variant reads or is rejected doesn't matter, so the returned message is
    // ignored.
    for (qsizetype posicion = 0; posicion < 200; ++posicion) {
        for (int valor = 0; valor < 256; ++valor) {
            if (char(valor) == der[posicion]) {
                continue;
            }
            QByteArray alterado = der;
            alterado[posicion] = char(valor);
            // Anything but DerNoValido escapes and fails the test.
            fallaAlLeer(alterado);
        }
    }
}
