#pragma once

#include "interfaces/pdf_renderer.h"

// Opens documents with QtPdf, straight from the given bytes.
class QtPdfRenderer final : public PdfRenderer {
public:
    PdfOpenResult open(const QByteArray& bytes) const override;
};
