#pragma once

#include "core/pdf/maqueta/pagina_pdf.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct DatosDelDocumento {
    QString titulo;
    QString autor;
    QString asunto;
    QString palabrasClave;
};

// A PDF made on the device: pages of any exact size, TrueType faces embedded as CID subsets
// (Identity-H, with ToUnicode), creator "Velarix". Written with a classic cross-reference
// table, no object streams and no encryption, which the device signer needs.
class DocumentoPdf {
public:
    explicit DocumentoPdf(const DatosDelDocumento& datos = {});
    ~DocumentoPdf();
    DocumentoPdf(const DocumentoPdf&) = delete;
    DocumentoPdf& operator=(const DocumentoPdf&) = delete;

    // The page lives as long as the document.
    PaginaPdf& nuevaPagina(double ancho, double alto);
    int paginas() const;

    // Embeds the fonts and writes the document. Nothing can be drawn afterwards; a second
    // call gives the same bytes.
    QByteArray bytes();

private:
    struct Partes;
    std::unique_ptr<Partes> partes_;
};
