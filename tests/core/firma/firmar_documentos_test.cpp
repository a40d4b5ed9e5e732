/*
 * Lays out a certificate and a prescription, signs each with a software key and a fixed clock, and
 * checks the result twice. First pdfsig and qpdf judge the whole file; then the stamps found in
 * the appended bytes are compared with the expected page and box. Searching only past the original
 * size keeps the unsigned document's own content out of the comparison.
 */
#include "core/firma/pdf_incremental.h"
#include "core/pdf/certificado_pdf.h"
#include "core/pdf/receta_pdf.h"

#include "certificados_de_prueba.h"
#include "esperar.h"
#include "firmante_de_prueba.h"
#include "manual_clock.h"
#include "pdf_de_prueba.h"

#include <QFile>

#include <gtest/gtest.h>

// The medical documents laid out on the device, signed as their kind.

namespace {

// A font that cannot be opened marks the test as failed but does not stop it: the caller goes on
// with empty bytes.
QByteArray fuente(const char* nombre) {
    QFile f(QStringLiteral(MARVESSA_FUENTES "/") + nombre);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray firmar(const QByteArray& pdf, SelloVisible tipo) {
    PedidoDeCertificado p;
    p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, QStringLiteral("Ana Paz").toUtf8()}};
    p.usoDeLlave = QByteArray::fromHex("03020640");
    const FirmanteDePrueba firmante({certificadoDePrueba(p)}, llaveRsaDePrueba());
    const ManualClock reloj(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 3), Qt::UTC));
    return esperar(firmarPdf(pdf, firmante, QStringLiteral("Documento médico"), tipo, reloj));
}

void esperarFirmaValida(const QByteArray& firmado) {
    const Salida s = correr(QStringLiteral("pdfsig"), {}, firmado);
    EXPECT_TRUE(s.texto.contains("Signature Validation: Signature is Valid."))
        << s.texto.toStdString();
    EXPECT_TRUE(s.texto.contains("Total document signed")) << s.texto.toStdString();
    // Every stamp belongs to the one signature: none shows as a field left unsigned.
    EXPECT_FALSE(s.texto.contains("not signed")) << s.texto.toStdString();
    esperarQpdfLimpio(firmado);
}

const Json kPrescriptor = {{"nombre", "Dra. Ana Paz"}, {"registro", "1234-56"}};

TEST(FirmarDocumentos, ElCertificadoLlevaElSelloSobreSuFirma) {
    const Json datos = {{"tipo", "atencion"}, {"numero", "000123"}, {"prescriptor", kPrescriptor}};
    const QByteArray pdf = esperar(armarCertificadoPdf(datos, fuente("DejaVuSans-Bold.ttf"),
                                                       fuente("DejaVuSans.ttf"), kMomento));
    const QByteArray firmado = firmar(pdf, SelloVisible::certificado);
    esperarFirmaValida(firmado);
    const QList<SelloPuesto> sellos = sellosDe(firmado.mid(pdf.size()));
    ASSERT_EQ(sellos.size(), 1);
    EXPECT_EQ(sellos[0].pagina, paginasDe(_Pdf::leer(pdf)).last().pagina.numero);
    // The box reads x1, x2, y1, y2: 260 points wide and 62 high, centred on x = 297.5, the middle
    // of a page 595 wide.
    EXPECT_EQ(sellos[0].caja, (CajaDeFirma{167.5, 427.5, 120, 182}));
}

TEST(FirmarDocumentos, CadaSelloDeLaRecetaVaSobreLaFirmaDeSuMitad) {
    // The pharmacy's half runs onto a second page; the patient's ends on the first.
    Json datos = {{"numero", "001-000045"}, {"prescriptor", kPrescriptor}};
    for (int i = 0; i < 40; ++i) {
        datos["diagnosticos"].push_back({{"codigo", "Z00"}, {"descripcion", "Control"}});
    }
    const QByteArray pdf = esperar(
        armarRecetaPdf(datos, fuente("DejaVuSans-Bold.ttf"), fuente("DejaVuSans.ttf"), kMomento));
    const QList<PaginaDelPdf> paginas = paginasDe(_Pdf::leer(pdf));
    // Stops here if the forty diagnoses did not spill over, since the checks below index the
    // second page.
    ASSERT_EQ(paginas.size(), 2);

    const QByteArray firmado = firmar(pdf, SelloVisible::receta);
    esperarFirmaValida(firmado);
    const QList<SelloPuesto> sellos = sellosDe(firmado.mid(pdf.size()));
    ASSERT_EQ(sellos.size(), 2);
    EXPECT_EQ(sellos[0].pagina, paginas[0].pagina.numero);
    // The patient's half ends on the first page and has the right-hand box; the pharmacy's ends on
    // the second and has the left. The two mirror each other across 842 points: 95 + 747 and 335 +
    // 507.
    EXPECT_EQ(sellos[0].caja, (CajaDeFirma{507, 747, 82, 124}));
    EXPECT_EQ(sellos[1].pagina, paginas[1].pagina.numero);
    EXPECT_EQ(sellos[1].caja, (CajaDeFirma{95, 335, 82, 124}));
}

}  // namespace
