/*
 * Gathers pages in a PoDoFo document held in memory and writes it once. The pages share one set of
 * fonts, which is embedded only when the bytes are asked for; then the pages are finished and the
 * result is kept. From that moment new pages are refused.
 */
#include "core/pdf/maqueta/documento_pdf.h"

#include "core/pdf/maqueta/fuentes_del_documento.h"

#include <podofo/podofo.h>

#include <deque>
#include <stdexcept>

using namespace PoDoFo;

// Members are destroyed in reverse order, so the pages go before the fonts and the document whose
// addresses they were given.
struct DocumentoPdf::Partes {
    PdfMemDocument documento;
    FuentesDelDocumento fuentes;
    std::deque<std::unique_ptr<PaginaPdf>> paginas;
    // Holding a value is also what marks the document as closed.
    std::optional<QByteArray> escrito;
};

namespace {

PdfString texto(const QString& t) {
    const QByteArray utf8 = t.toUtf8();
    return PdfString(reinterpret_cast<const pdf_utf8*>(utf8.constData()));
}

}  // namespace

DocumentoPdf::DocumentoPdf(const DatosDelDocumento& datos) : partes_(new Partes) {
    // Opacity (the /ca and /CA of a graphics state) came with PDF 1.4.
    partes_->documento.SetPdfVersion(ePdfVersion_1_4);
    PdfInfo* info = partes_->documento.GetInfo();
    info->SetCreator(PdfString("Velarix"));
    // Fields left empty are skipped, so they add no entry to the document information.
    const std::pair<void (PdfInfo::*)(const PdfString&), const QString*> campos[] = {
        {&PdfInfo::SetTitle, &datos.titulo},
        {&PdfInfo::SetAuthor, &datos.autor},
        {&PdfInfo::SetSubject, &datos.asunto},
        {&PdfInfo::SetKeywords, &datos.palabrasClave}};
    for (const auto& [poner, valor] : campos) {
        if (!valor->isEmpty()) {
            (info->*poner)(texto(*valor));
        }
    }
}

DocumentoPdf::~DocumentoPdf() = default;

PaginaPdf& DocumentoPdf::nuevaPagina(double ancho, double alto) {
    if (partes_->escrito) {
        throw std::logic_error("el documento ya está escrito");
    }
    partes_->documento.CreatePage(PdfRect(0, 0, ancho, alto));
    // The index is the count before this page is added, so it matches the page just created: 0 for
    // the first.
    partes_->paginas.push_back(std::make_unique<PaginaPdf>(
        &partes_->documento, int(partes_->paginas.size()), &partes_->fuentes, ancho, alto));
    return *partes_->paginas.back();
}

int DocumentoPdf::paginas() const {
    return int(partes_->paginas.size());
}

QByteArray DocumentoPdf::bytes() {
    if (partes_->escrito) {
        return *partes_->escrito;
    }
    try {
        partes_->fuentes.incrustar(partes_->documento);
        for (const auto& pagina : partes_->paginas) {
            pagina->terminar();
        }
        // PdfMemDocument writes a classic cross-reference table and, without a password,
        // no encryption; 0.9.8 never writes object streams.
        PdfRefCountedBuffer memoria;
        PdfOutputDevice salida(&memoria);
        partes_->documento.Write(&salida);
        // The bytes are copied, since the buffer ends with this block.
        partes_->escrito = QByteArray(memoria.GetBuffer(), qsizetype(salida.GetLength()));
    } catch (const PdfError& e) {
        // PoDoFo's own exception stops here; callers see a standard one.
        const char* porque = PdfError::ErrorMessage(e.GetError());
        throw std::runtime_error(std::string("PoDoFo no escribe el PDF: ") +
                                 (porque ? porque : PdfError::ErrorName(e.GetError())));
    }
    return *partes_->escrito;
}
