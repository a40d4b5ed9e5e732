// Reading a 10 MB PDF of 20,000 objects and signing it with a signer that answers at once, next
// to one SHA-256 pass over the same bytes: the reader's and the update's cost over the digest's.
#include "core/firma/firma_del_aparato.h"
#include "core/firma/pdf_incremental.h"
#include "core/utils/clock.h"

#include "certificados_de_prueba.h"
#include "esperar.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <benchmark/benchmark.h>

namespace {

// A signer without a key: it takes the cryptography out of the measurement, so that what remains
// is reading the PDF and writing the update.
class FirmanteInmediato : public FirmanteDelAparato {
public:
    FirmanteInmediato()
        : FirmanteDelAparato(QStringLiteral("inmediato"), {[] {
                                 // A lambda called on the spot, because the request needs several
                                 // statements and the base class wants the certificate in the
                                 // initialiser list. Issuer and subject are the same name.
                                 PedidoDeCertificado p;
                                 p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, "Banco de pruebas"}};
                                 p.emisor = p.sujeto;
                                 return certificadoDePrueba(p);
                             }()}) {}

    // Ignores what it is asked to sign and finishes without suspending. 256 bytes is the length of
    // an RSA signature with a 2,048-bit key.
    QCoro::Task<QByteArray> firmar(QByteArray) const override { co_return QByteArray(256, '\x01'); }
};

// One A4 page and 20,000 stream objects of about 500 bytes each.
const QByteArray& archivo() {
    // Built on the first call and kept, so both benchmarks read the very same bytes and neither
    // builds them inside its loop.
    static const QByteArray pdf = [] {
        QByteArray t = "%PDF-1.7\n";
        QList<qsizetype> posiciones;
        const auto objeto = [&](const QByteArray& cuerpo) {
            // The offset is noted before the text is added, and the list's new size is then the
            // object's number. The header takes 9 bytes, so object 1 is noted at offset 9.
            posiciones.append(t.size());
            t += QByteArray::number(posiciones.size()) + " 0 obj\n" + cuerpo + "\nendobj\n";
        };
        // These three must come first and in this order, as they refer to each other by the
        // numbers 1, 2 and 3.
        objeto("<< /Type /Catalog /Pages 2 0 R >>");
        objeto("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        objeto("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] >>");
        const QByteArray datos(440, 'x');
        // The three objects above plus 20,000 streams.
        while (posiciones.size() < 20003) {
            objeto("<< /Length 440 /Filter /FlateDecode >>\nstream\n" + datos + "\nendstream");
        }
        // Taken before the table is written, since startxref must give the offset of the word
        // "xref".
        const qsizetype xref = t.size();
        // One entry more than there are objects, for the free entry 0. Each entry takes exactly 20
        // bytes, line ending included, as the format demands.
        t += "xref\n0 " + QByteArray::number(posiciones.size() + 1) + "\n0000000000 65535 f\r\n";
        for (const qsizetype p : posiciones) {
            t += QByteArray::number(p).rightJustified(10, '0') + " 00000 n\r\n";
        }
        t += "trailer\n<< /Size " + QByteArray::number(posiciones.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return t;
    }();
    return pdf;
}

void leerYFirmar(benchmark::State& estado) {
    const FirmanteInmediato firmante;
    const SystemClock reloj;
    const QByteArray& pdf = archivo();
    for (auto _ : estado) {
        QByteArray firmado = esperar(
            firmarPdf(pdf, firmante, QStringLiteral("Prueba"), SelloVisible::certificado, reloj));
        benchmark::DoNotOptimize(firmado);
    }
    // Counts the input's bytes, as sha256 does, so the two throughputs compare directly.
    estado.SetBytesProcessed(estado.iterations() * pdf.size());
}

void sha256(benchmark::State& estado) {
    const QByteArray& pdf = archivo();
    for (auto _ : estado) {
        QByteArray resumen = QCryptographicHash::hash(pdf, QCryptographicHash::Sha256);
        benchmark::DoNotOptimize(resumen);
    }
    estado.SetBytesProcessed(estado.iterations() * pdf.size());
}

}  // namespace

BENCHMARK(leerYFirmar)->Unit(benchmark::kMillisecond);
BENCHMARK(sha256)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
