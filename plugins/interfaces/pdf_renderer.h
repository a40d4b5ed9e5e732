#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

// One opened PDF document.
class PdfPages {
public:
    virtual ~PdfPages() = default;

    virtual int pageCount() const = 0;
    // In points (1/72 inch); empty for a page that does not exist.
    virtual QSizeF pageSize(int page) const = 0;
    // `scale` is pixels per point. A null image for a page that does not exist.
    virtual QImage render(int page, double scale) const = 0;
    // Scaled to `width` pixels, keeping the page's proportions.
    virtual QImage renderToWidth(int page, int width) const = 0;
};

enum class PdfOpenError { none, notPdf, damaged, passwordProtected };

struct PdfOpenResult {
    std::unique_ptr<PdfPages> document;  // set when error is none
    PdfOpenError error = PdfOpenError::none;
    QString message;  // for the user, in Spanish

    bool ok() const { return error == PdfOpenError::none; }
};

// Rasterises PDF documents held in memory; nothing is written to disk.
class PdfRenderer {
public:
    static constexpr const char* kInterface = "velarix.pdf_render";

    virtual ~PdfRenderer() = default;

    virtual PdfOpenResult open(const QByteArray& bytes) const = 0;
};
