/*
 * Signs small PDFs from several sources and checks the bytes that signing appends. Most tests use
 * a real software signature and let pdfsig and qpdf judge the outcome, while the test of the
 * reserved room uses a dummy signature whose length it can choose. The helpers cut out what the
 * tests compare: pdfsig's lines per signature, the hexadecimal contents and the last index offset.
 * The tests rely on signing being incremental, with the input kept as an untouched prefix and the
 * new objects after it.
 */
#include "core/firma/cms.h"
#include "core/firma/firma_del_aparato.h"
#include "core/firma/pdf_incremental.h"
#include "core/pdf/copia_firmada.h"
#include "core/pdf/maqueta/flujo.h"

#include "certificados_de_prueba.h"
#include "esperar.h"
#include "firmante_de_prueba.h"
#include "manual_clock.h"
#include "pdf_de_prueba.h"

#include <openssl/evp.h>

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray certificado() {
    PedidoDeCertificado p;
    p.emisor = {{kCn, V_ASN1_UTF8STRING, "Entidad de prueba"}};
    p.sujeto = {{kCn, V_ASN1_UTF8STRING, QStringLiteral("María Peña").toUtf8()}};
    p.usoDeLlave = QByteArray::fromHex("03020640");
    return certificadoDePrueba(p);
}

// Signs in software with the test key, as the host signs with the certificate's key.
FirmanteDePrueba firmanteDePrueba() {
    // The certificate has to carry the public half of this same key, or pdfsig would not report
    // the signature as valid.
    return FirmanteDePrueba({certificado()}, llaveRsaDePrueba());
}

// Answers at once with a "signature" of a chosen length.
class FirmanteDeLargo : public FirmanteDelAparato {
public:
    FirmanteDeLargo(QList<QByteArray> cadena, qsizetype largo)
        : FirmanteDelAparato(QStringLiteral("largo"), std::move(cadena)), largo_(largo) {}

    // The data is ignored, so nothing signed this way can verify; it serves only to measure sizes
    // and to find its bytes, which appear as "5a" in the hexadecimal contents.
    QCoro::Task<QByteArray> firmar(QByteArray) const override {
        co_return QByteArray(largo_, '\x5A');
    }

private:
    qsizetype largo_;
};

QByteArray firmar(const QByteArray& pdf, const FirmanteDelAparato& firmante,
                  SelloVisible tipo = SelloVisible::certificado) {
    const ManualClock reloj(kMomento);
    // A refusal to sign comes out of here as an exception, which the test of the reserved room
    // catches.
    return esperar(firmarPdf(pdf, firmante, QStringLiteral("Certificado médico"), tipo, reloj));
}

// pdfsig's lines for each signature, in file order.
QList<QStringList> firmasSegunPdfsig(const QByteArray& pdf) {
    const Salida s = correr(QStringLiteral("pdfsig"), {}, pdf);
    QList<QStringList> firmas;
    for (const QString& linea : s.texto.split('\n')) {
        // A header opens a new list and the dashed lines after it go into that list; whatever
        // precedes the first header is dropped. A line "  - Total document signed" is kept as
        // "Total document signed".
        if (linea.startsWith(QStringLiteral("Signature #"))) {
            firmas.append(QStringList());
        } else if (!firmas.isEmpty() && linea.trimmed().startsWith('-')) {
            firmas.last().append(linea.trimmed().mid(2));
        }
    }
    return firmas;
}

// Compares whole lines, not fragments. A signature covers the file as it stood when it was made,
// so total holds for the last one and turns false for the earlier ones once another is added.
void esperarValida(const QStringList& firma, const QString& campo, bool total) {
    EXPECT_TRUE(firma.contains(QStringLiteral("Signature Field Name: ") + campo))
        << firma.join('\n').toStdString();
    EXPECT_TRUE(firma.contains(QStringLiteral("Signature Validation: Signature is Valid.")))
        << firma.join('\n').toStdString();
    EXPECT_TRUE(firma.contains(total ? QStringLiteral("Total document signed")
                                     : QStringLiteral("Not total document signed")))
        << firma.join('\n').toStdString();
}

// The /Contents hexadecimal digits of the last signature.
QByteArray contenidoDe(const QByteArray& firmado) {
    // Skips the 11 characters of the key and its opening bracket, so the result holds digits only,
    // two for each reserved byte.
    const qsizetype abre = firmado.lastIndexOf("/Contents <") + 11;
    return firmado.mid(abre, firmado.indexOf('>', abre) - abre);
}

// The offset after the last startxref, which is the newest index when the file has been updated
// several times.
qsizetype ultimoIndice(const QByteArray& pdf) {
    const qsizetype s = pdf.lastIndexOf("startxref\n") + 10;
    return pdf.mid(s, pdf.indexOf('\n', s) - s).toLongLong();
}

TEST(FirmarPdf, UnCertificadoFirmadoEsValidoYCubreTodoElArchivo) {
    const FirmanteDePrueba firmante = firmanteDePrueba();
    const QByteArray entrada = pdfDePodofo({kA4, kA4});
    const QByteArray firmado = firmar(entrada, firmante);

    ASSERT_TRUE(firmado.startsWith(entrada));
    const QList<QStringList> firmas = firmasSegunPdfsig(firmado);
    ASSERT_EQ(firmas.size(), 1);
    esperarValida(firmas[0], QStringLiteral("Firma Velarix 1"), true);
    esperarQpdfLimpio(firmado);

    // The byte range, padded to its 45 characters, leaves out exactly the hexadecimal string.
    const qsizetype i = firmado.lastIndexOf("/ByteRange ") + 11;
    static const QRegularExpression rango(QStringLiteral("^\\[0 (\\d+) (\\d+) (\\d+)\\] *$"));
    const auto m = rango.match(QString::fromLatin1(firmado.mid(i, 45)));
    ASSERT_TRUE(m.hasMatch()) << firmado.mid(i, 45).toStdString();
    // The 45 characters are a fixed width, so the key that follows stands at the same place
    // however many digits the numbers take.
    EXPECT_EQ(firmado.mid(i + 45, 11), " /Contents ");
    // c is the length of the first range and so the offset of '<'; d is where the second range
    // starts, just past '>'.
    const qint64 c = m.captured(1).toLongLong();
    const qint64 d = m.captured(2).toLongLong();
    EXPECT_EQ(firmado[c], '<');
    EXPECT_EQ(firmado[d - 1], '>');
    EXPECT_EQ(d + m.captured(3).toLongLong(), firmado.size());
    // Two digits per reserved byte plus the two brackets: a room of 14,336 bytes leaves a gap of
    // 28,674.
    EXPECT_EQ(d - c, 2 * _espacioDeFirma(firmante.cadena) + 2);
}

TEST(FirmarPdf, UnaSegundaFirmaSeEncadenaALaPrimera) {
    const FirmanteDePrueba firmante = firmanteDePrueba();
    const QByteArray una = firmar(pdfDePodofo({kA4}), firmante);
    const QByteArray dos = firmar(una, firmante);

    ASSERT_TRUE(dos.startsWith(una));
    const QByteArray segunda = dos.mid(una.size());
    // The new index must point back to the first signature's, or readers would lose the objects
    // listed there. The closing space keeps an offset such as 123 from matching 1234.
    EXPECT_TRUE(segunda.contains("/Prev " + QByteArray::number(ultimoIndice(una)) + ' '));
    const QList<QStringList> firmas = firmasSegunPdfsig(dos);
    ASSERT_EQ(firmas.size(), 2);
    // The first signature stays valid but no longer reaches the end of the file, which now holds
    // the second one.
    esperarValida(firmas[0], QStringLiteral("Firma Velarix 1"), false);
    esperarValida(firmas[1], QStringLiteral("Firma Velarix 2"), true);
    esperarQpdfLimpio(dos);
}

TEST(FirmarPdf, LasFormasDelIndiceYDelFinalDelArchivo) {
    const FirmanteDePrueba firmante = firmanteDePrueba();
    const struct {
        const char* caso;
        bool conFlujo;
        bool conSaltoFinal;
    } casos[] = {
        {"flujo de índice", true, true},
        {"sin salto final", false, false},
        {"flujo sin salto final", true, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        PdfAMano a = paginasAMano({kA4});
        a.conFlujo = caso.conFlujo;
        a.conSaltoFinal = caso.conSaltoFinal;
        const QByteArray firmado = firmar(a.bytes(), firmante);
        // /W belongs to an index written as a stream, so it must appear for those inputs and be
        // absent when the input has a classic table.
        EXPECT_EQ(firmado.contains("/W [1 4 2]"), caso.conFlujo);
        const QList<QStringList> firmas = firmasSegunPdfsig(firmado);
        ASSERT_EQ(firmas.size(), 1);
        esperarValida(firmas[0], QStringLiteral("Firma Velarix 1"), true);
        esperarQpdfLimpio(firmado);
    }
    // Both stamps of a prescription belong to the one signature.
    const QByteArray receta = firmar(pdfDePodofo({kA4Apaisado}), firmante, SelloVisible::receta);
    EXPECT_EQ(receta.count("/Subtype /Widget /Parent "), 2);
    esperarQpdfLimpio(receta);
}

TEST(FirmarPdf, LaFirmaCabeEnElEspacioReservadoONoHayResultado) {
    // A chain of 10,000 bytes: the signer's certificate and filler.
    const QByteArray propio = certificado();
    // Only the first element is a real certificate. The filler brings the chain to exactly 10,000
    // bytes whatever the certificate measures, which keeps the expected room constant.
    const QList<QByteArray> cadena = {propio, QByteArray(10000 - propio.size(), '\x30')};
    const qint64 espacio = 14336;
    const QByteArray entrada = paginasAMano({kCarta}).bytes();

    // The signature length that makes the CMS exactly as long as the room.
    const auto largoDelCms = [&](qsizetype firma) {
        // Only the size matters here, so any 32 bytes, the length of a SHA-256 digest, will do.
        const FirmanteDeLargo f(cadena, firma);
        return esperar(armarCms(f, QByteArray(32, '\0'))).size();
    };
    // Each extra signature byte adds one byte to the CMS as long as no DER length field grows. If
    // 4,000 bytes gave a CMS of 14,300, the exact fit would be 4,036. The assertion below confirms
    // the assumption for the real numbers.
    const qsizetype justa = 4000 + (espacio - largoDelCms(4000));
    ASSERT_EQ(largoDelCms(justa), espacio);

    const FirmanteDeLargo cabe(cadena, justa);
    const QByteArray firmado = firmar(entrada, cabe);
    const QByteArray contenido = contenidoDe(firmado);
    // The whole room is used: 14,332 content bytes plus the 4 of the SEQUENCE header make 14,336.
    EXPECT_EQ(contenido.size(), 2 * espacio);
    // The CMS (a SEQUENCE of 14,332 content bytes) ends with the signature: no filler.
    EXPECT_TRUE(contenido.startsWith("308237fc"));
    EXPECT_TRUE(contenido.endsWith(QByteArray("5a").repeated(justa)));

    // One byte more must be refused outright: a CMS cut short to fit would be unreadable.
    const FirmanteDeLargo noCabe(cadena, justa + 1);
    try {
        firmar(entrada, noCabe);
        ADD_FAILURE() << "se esperaba el rechazo";
    } catch (const PdfNoAdmitido& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("La firma ocupa más de lo previsto (14337 de 14336 "
                                              "bytes)."));
    }
}

// A record copy whose closing block falls just short of room at the foot of its first page.
QByteArray copiaDelRegistro() {
    auto cara = [](const char* nombre) {
        QFile f(QStringLiteral(MARVESSA_FUENTES "/") + nombre);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return FuenteTrueType::desdeBytes(f.readAll());
    };
    const Tema tema{cara("DejaVuSans.ttf"), cara("DejaVuSans-Bold.ttf")};
    const Bloque bloque = copiaFirmada(tema);
    GrupoDePaginas g;
    g.ancho = 595;
    g.alto = 842;
    g.margenes = {44, 22, 44, 20};
    // The page has 842 - 22 - 20 = 800 usable points, and the spacer leaves the block one point
    // less than it needs. With a block of 100 the spacer is 701 and 99 remain, so the block moves
    // whole to the second page. The 507 is the width between the side margins, 595 - 44 - 44.
    g.contenido = {std::make_shared<Espacio>(842 - 22 - 20 - bloque->alto(507) + 1), bloque};
    Flujo flujo;
    flujo.anadir(g);
    DocumentoPdf documento;
    flujo.escribirEn(documento);
    return documento.bytes();
}

TEST(FirmarPdf, LaCopiaDelRegistroSeFirmaEnElLugarQueMarcaSuPagina) {
    const QByteArray pdf = copiaDelRegistro();
    const _Pdf leido = _Pdf::leer(pdf);
    const QList<PaginaDelPdf> paginas = paginasDe(leido);
    ASSERT_EQ(paginas.size(), 2);
    const QList<LugarMarcado> lugares = leido._marcados(paginas);
    ASSERT_EQ(lugares.size(), 1);
    EXPECT_EQ(lugares[0].pagina.numero, paginas[1].pagina.numero);
    const CajaDeFirma& c = lugares[0].caja;
    // 44 + (507 - 260) / 2 = 167.5.
    EXPECT_NEAR(c.x1, 167.5, 1e-3);  // centred in the 507 points from 44
    EXPECT_NEAR(c.x2 - c.x1, 260, 1e-3);
    EXPECT_NEAR(c.y2 - c.y1, 62, 1e-3);

    const FirmanteDePrueba firmante = firmanteDePrueba();
    const QByteArray firmado = firmar(pdf, firmante, SelloVisible::historia);
    const QList<QStringList> firmas = firmasSegunPdfsig(firmado);
    ASSERT_EQ(firmas.size(), 1);
    EXPECT_TRUE(firmas[0].contains(QStringLiteral("Signature Validation: Signature is Valid.")))
        << firmas[0].join('\n').toStdString();
    // The stamp stands on the second page, over the place (written to two decimals).
    bool enElLugar = false;
    // One stamp that matches in page and in all four edges is enough. Rounding to two decimals
    // moves an edge by 0.005 at most, within the 0.01 allowed.
    for (const SelloPuesto& s : sellosDe(firmado.mid(pdf.size()))) {
        enElLugar |= s.pagina == paginas[1].pagina.numero && std::abs(s.caja.x1 - c.x1) < 0.01 &&
                     std::abs(s.caja.y1 - c.y1) < 0.01 && std::abs(s.caja.x2 - c.x2) < 0.01 &&
                     std::abs(s.caja.y2 - c.y2) < 0.01;
    }
    EXPECT_TRUE(enElLugar);
}

}  // namespace
