/*
 * Signs invoices with a test certificate chain and checks the result from outside and from inside.
 * The fixture holds the chain and a manual clock; firmar runs firmarFacturaXades with a signer
 * that remembers the bytes it was given, and verificar hands the signed text to the xmlsec1
 * program. Other tests take the signature out again to compare the rest of the invoice, read
 * single elements from it, or check that a refused invoice never reaches the signer.
 */
#include "cadena_de_prueba.h"
#include "firmante_de_prueba.h"

#include "core/firma/certificado.h"
#include "core/firma/xades.h"
#include "esperar.h"
#include "manual_clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Already in Canonical XML.
const QString kFactura = QStringLiteral(
    "<factura id=\"comprobante\" version=\"1.1.0\"><infoTributaria><ambiente>1</ambiente>"
    "<razonSocial>Clínica Añez &amp; Hijos</razonSocial></infoTributaria>\n"
    "<detalles><detalle><descripcion>Consulta</descripcion></detalle></detalles></factura>");

std::string texto(const QString& s) {
    return s.toStdString();
}

// The text between the first <nombre> and its </nombre>.
QString contenidoDe(const QString& xml, const QString& nombre) {
    // Finds only a tag written without attributes. In "<a>bc</a>" the opening is at 0 and the
    // closing at 5: the text starts at 0 + 1 + 2 = 3 and is 5 - 0 - 1 - 2 = 2 long, "bc". A
    // missing tag gives a null string.
    const qsizetype inicio = xml.indexOf(u'<' + nombre + u'>');
    const qsizetype fin = xml.indexOf(QStringLiteral("</") + nombre + u'>');
    return inicio < 0 || fin < 0
               ? QString()
               : xml.mid(inicio + nombre.size() + 2, fin - inicio - nombre.size() - 2);
}

// Signatures over a certificate whose issuer needs escaping and whose serial is 00 FF.
class Xades : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test's body, so the tests can count on a
    // complete chain.
    void SetUp() override { ASSERT_TRUE(cadena_.lista()) << cadena_.error().toStdString(); }

    // The private key is the same whatever chain is passed, which lets a test pair it with no
    // certificate or with one of another kind.
    FirmanteDePrueba firmante(QList<QByteArray> cadena) const {
        return FirmanteDePrueba(std::move(cadena), cadena_.leer(QStringLiteral("firmante.key")));
    }

    // What the signing throws comes out of here; the test of refusals catches it.
    QString firmar(const FirmanteDePrueba& yo, const QString& factura) {
        return esperar(firmarFacturaXades(yo, factura, reloj_));
    }

    // xmlsec1 accepts the signature against the root authority.
    void verificar(const QString& firmada) {
        ASSERT_TRUE(cadena_.escribir("firmada.xml", firmada.toUtf8()));
        QByteArray salida;
        // Without a DTD, xmlsec1 does not know that the root's "id" is an identifier, and the
        // reference to the invoice would not resolve. The --id-attr option declares it.
        EXPECT_TRUE(cadena_.correr(
            "xmlsec1",
            {"--verify", "--trusted-pem", "raiz.pem", "--id-attr:id", "factura", "firmada.xml"},
            &salida))
            << salida.toStdString();
    }

    // The issuer has characters that XML escapes (&, <, >) and others that a distinguished name
    // escapes (the comma, < and >). 255 is FF with its high bit set, so DER puts a 00 before it to
    // keep the number positive.
    CadenaDePrueba cadena_{{.emisor = QStringLiteral("/CN=Entidad & <Prueba>, S.A./O=Pruebas"),
                            .serie = QStringLiteral("255"),
                            .intermedia = false}};
    // Expected times are worked out from this clock after signing, so it must stay still until a
    // test advances it.
    ManualClock reloj_{QDateTime::currentDateTimeUtc()};
};

// The signed text without its (last) signature element.
QString sinFirma(const QString& firmada) {
    // The space after the name matters: without it the search would also find <ds:SignatureValue
    // and other longer names. Searching from the end takes the newest signature when there are
    // several.
    const qsizetype inicio = firmada.lastIndexOf(QStringLiteral("<ds:Signature "));
    const QString cierre = QStringLiteral("</ds:Signature>");
    const qsizetype fin = firmada.indexOf(cierre, inicio);
    return inicio < 0 || fin < 0 ? firmada
                                 : firmada.left(inicio) + firmada.mid(fin + cierre.size());
}

TEST_F(Xades, XmlsecAceptaLaFacturaYSuFormaCanonica) {
    const QString declaracion = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    struct Caso {
        const char* nombre;
        QString entrada;
        QString firmadaSinFirma;
    };
    // The last case shows what canonicalising changes: the empty element gets a closing tag,
    // attributes are sorted and take double quotes, &gt; inside an attribute becomes a plain >,
    // and CR LF becomes LF. A declaration, when there is one, stays in the signed document.
    const Caso casos[] = {
        {"canónica", kFactura, kFactura},
        {"con declaración", declaracion + kFactura, declaracion + kFactura},
        {"vacíos y comillas simples",
         QStringLiteral("<factura id='comprobante' version='1.1.0'><campo/>"
                        "<otro b=\"x&gt;\"  a='1'>\r\n</otro></factura>"),
         QStringLiteral("<factura id=\"comprobante\" version=\"1.1.0\"><campo></campo>"
                        "<otro a=\"1\" b=\"x>\">\n</otro></factura>")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const FirmanteDePrueba yo = firmante(cadena_.cadena());
        const QString firmada = firmar(yo, caso.entrada);
        EXPECT_EQ(texto(sinFirma(firmada)), texto(caso.firmadaSinFirma));
        // The signature goes in as the last child of the root, right before its closing tag.
        EXPECT_TRUE(firmada.endsWith(QStringLiteral("</ds:Signature></factura>")));
        verificar(firmada);
    }
}

TEST_F(Xades, LaFirmaPorDentro) {
    const CertificadoFirma hoja = CertificadoFirma::leer(cadena_.cadena().first());
    // The length is given because the first byte is zero and would end a C string.
    ASSERT_EQ(hoja.serie(), QByteArray("\x00\xFF", 2));
    const FirmanteDePrueba yo = firmante(cadena_.cadena());
    const QString firmada = firmar(yo, kFactura);
    verificar(firmada);

    // Case matters here: the invoice's own lowercase id is left out and only the signature's
    // identifiers are collected.
    const QRegularExpression ids(QStringLiteral(" Id=\"([^\"]*)\""));
    QStringList encontrados;
    for (const QRegularExpressionMatch& m : ids.globalMatch(firmada)) {
        encontrados.append(m.captured(1));
    }
    const QRegularExpression numero(QStringLiteral("^Signature([1-9][0-9]{5})$"));
    ASSERT_FALSE(encontrados.isEmpty());
    const QRegularExpressionMatch n = numero.match(encontrados.first());
    ASSERT_TRUE(n.hasMatch()) << texto(encontrados.first());
    // The same six digits run through every identifier, in document order. With 123456 the seventh
    // is "Signature123456-Object123456".
    EXPECT_EQ(encontrados,
              QStringList({"Signature%1", "Signature-SignedInfo%1", "SignedPropertiesID%1",
                           "Reference-ID-%1", "SignatureValue%1", "Certificate%1",
                           "Signature%1-Object%1", "Signature%1-SignedProperties%1"})
                  .replaceInStrings(QStringLiteral("%1"), n.captured(1)));

    // The parts of the name come in the reverse order of the certificate's. Backslashes are added
    // first and XML escaping after, so "<" ends up as a backslash followed by &lt;.
    EXPECT_EQ(texto(contenidoDe(firmada, "ds:X509IssuerName")),
              "O=Pruebas,CN=Entidad &amp; \\&lt;Prueba\\&gt;\\, S.A.");
    // The serial is written in decimal, and the leading 00 byte does not change its value.
    EXPECT_EQ(texto(contenidoDe(firmada, "ds:X509SerialNumber")), "255");
    EXPECT_EQ(texto(contenidoDe(firmada, "etsi:SigningTime")), texto(horaDeFirma(reloj_.ahora())));
    EXPECT_EQ(contenidoDe(firmada, "ds:X509Certificate").toLatin1(),
              cadena_.cadena().first().toBase64());
    QByteArray modulo;
    ASSERT_TRUE(
        cadena_.correr("openssl", {"x509", "-noout", "-modulus", "-in", "firmante.pem"}, &modulo));
    // openssl prints "Modulus=" and then hexadecimal. sizeof counts the literal's final zero,
    // hence the - 1 to skip 8 characters. The comparison also fails if the XML carries a leading
    // 00 byte.
    EXPECT_EQ(
        QByteArray::fromBase64(contenidoDe(firmada, "ds:Modulus").toLatin1()).toHex().toUpper(),
        modulo.trimmed().mid(qsizetype(sizeof "Modulus=") - 1));
    // AQAB is the bytes 01 00 01, the exponent 65537.
    EXPECT_EQ(texto(contenidoDe(firmada, "ds:Exponent")), "AQAB");

    // The signer got the SignedInfo with the declarations it inherits; the document carries
    // it without them.
    const qsizetype inicio = firmada.indexOf(QStringLiteral("<ds:SignedInfo Id="));
    const QString cierre = QStringLiteral("</ds:SignedInfo>");
    ASSERT_GE(inicio, 0);
    const QString info = firmada.mid(inicio, firmada.indexOf(cierre) + cierre.size() - inicio);
    // _canonico puts the inherited namespace declarations back into the first tag, which gives the
    // exact bytes that were signed. If the two forms differed in anything else, the signature
    // would not verify.
    EXPECT_EQ(yo.recibido, _canonico(info).toUtf8());
}

TEST_F(Xades, CadaFirmaTieneSuNumeroYSuHora) {
    const FirmanteDePrueba yo = firmante(cadena_.cadena());
    const QString primera = firmar(yo, kFactura);
    // The signing time has no fractions of a second, so a smaller step could leave both signatures
    // with the same time.
    reloj_.advance(std::chrono::seconds(1));
    const QString segunda = firmar(yo, primera);

    // A signed invoice takes a second signature after the first.
    EXPECT_EQ(sinFirma(segunda), primera);
    EXPECT_EQ(segunda.count(QStringLiteral("<ds:Signature ")), 2);
    const qsizetype otra = segunda.lastIndexOf(QStringLiteral("<ds:Signature "));
    // contenidoDe returns the first match, so the second signature has to be cut out before its
    // time is read.
    const QString ultima = segunda.mid(otra);
    EXPECT_NE(contenidoDe(primera, "etsi:SigningTime"), contenidoDe(ultima, "etsi:SigningTime"));
    const QRegularExpression id(QStringLiteral("<ds:Signature [^>]* Id=\"Signature([0-9]+)\""));
    const QString n1 = id.match(primera).captured(1);
    const QString n2 = id.match(ultima).captured(1);
    EXPECT_EQ(n1.size(), 6);
    EXPECT_EQ(n2.size(), 6);
    EXPECT_NE(n1, n2);
}

// The first two cases carry <nota/>, which is not an invoice either. Their messages therefore show
// the order: first that there is a certificate, then that its key is RSA, and only then the
// document. A change in that order changes the message the user gets.
TEST_F(Xades, LosRechazosEnSuOrdenSinFirmarNada) {
    const CadenaDePrueba curva({.intermedia = false, .ec = true});
    ASSERT_TRUE(curva.lista()) << curva.error().toStdString();
    const QString declaracion = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const QString noEs = QStringLiteral("Eso no es una factura sin firmar.");
    struct Caso {
        const char* nombre;
        QList<QByteArray> cadena;
        QString factura;
        QString mensaje;
    };
    // The cases that are not invoices include some with the right beginning and end: the broken
    // nesting, the undeclared entity and the two roots. Looking only at the opening and closing
    // tags would let them through.
    const Caso casos[] = {
        {"sin cadena",
         {},
         QStringLiteral("<nota/>"),
         QStringLiteral("La firma no trae el certificado.")},
        {"llave EC", curva.cadena(), QStringLiteral("<nota/>"),
         QStringLiteral("La firma no es RSA: el SRI solo admite firmas RSA.")},
        {"salto tras la declaración", cadena_.cadena(), declaracion + u'\n' + kFactura, noEs},
        {"salto tras el cierre", cadena_.cadena(), kFactura + u'\n', noEs},
        {"otra raíz", cadena_.cadena(), QStringLiteral("<nota id=\"comprobante\"></nota>"), noEs},
        {"raíz parecida", cadena_.cadena(),
         QStringLiteral("<facturas id=\"comprobante\"></factura>"), noEs},
        {"tipo de documento", cadena_.cadena(),
         declaracion + QStringLiteral("<!DOCTYPE factura [<!ENTITY e \"x\">]>") + kFactura, noEs},
        {"entidad", cadena_.cadena(), QStringLiteral("<factura id=\"comprobante\">&e;</factura>"),
         noEs},
        {"mal formada", cadena_.cadena(),
         QStringLiteral("<factura id=\"comprobante\"><a></factura>"), noEs},
        {"dos raíces", cadena_.cadena(),
         QStringLiteral("<factura id=\"a\"></factura><factura id=\"b\"></factura>"), noEs},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const FirmanteDePrueba yo = firmante(caso.cadena);
        // Stays empty if nothing is thrown, which fails the comparison, since each case expects a
        // message.
        QString mensaje;
        try {
            firmar(yo, caso.factura);
        } catch (const FacturaNoFirmable& e) {
            mensaje = e.mensaje();
        }
        EXPECT_EQ(texto(mensaje), texto(caso.mensaje));
        // The refusal has to come before the signer is asked for anything.
        EXPECT_FALSE(yo.recibido.has_value());
    }
}

}  // namespace
