/*
 * Opens PDF bytes from memory with QtPdf and draws their pages as opaque images.
 * QtPdfRenderer::open first looks for the header, then loads the document and turns QtPdf's error
 * into a PdfOpenResult, so a caller gets either pages ready to draw or a message. Both drawing
 * methods check the page number, work out a size in pixels and meet in renderAt.
 */
#include "qt_pdf_renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

namespace {

// QPdfDocument reads from the buffer for as long as it lives, so both stay together.
class QtPdfPages final : public PdfPages {
public:
    // The member order matters: bytes_ must exist before buffer_ points at it, and in destruction
    // document_ goes first, while the buffer it reads is still there.
    explicit QtPdfPages(const QByteArray& bytes) : bytes_(bytes), buffer_(&bytes_) {
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
    }

    QPdfDocument::Error error() const { return document_.error(); }

    int pageCount() const override { return document_.pageCount(); }

    QSizeF pageSize(int page) const override {
        return exists(page) ? document_.pagePointSize(page) : QSizeF();
    }

    QImage render(int page, double scale) const override {
        if (!exists(page) || scale <= 0) {
            return {};
        }
        // At scale 2 a page of 595 x 842 points becomes 1190 x 1684 pixels.
        return renderAt(page, (pageSize(page) * scale).toSize());
    }

    QImage renderToWidth(int page, int width) const override {
        if (!exists(page) || width <= 0) {
            return {};
        }
        const QSizeF points = pageSize(page);
        // The height follows the page's proportions: 595 x 842 points at width 1190 gives 842 *
        // 1190 / 595 = 1684 pixels.
        return renderAt(page, QSizeF(width, points.height() * width / points.width()).toSize());
    }

private:
    bool exists(int page) const { return page >= 0 && page < pageCount(); }

    // QtPdf leaves unpainted areas transparent; a page is white paper.
    QImage renderAt(int page, QSize pixels) const {
        // A tiny scale can round a side down to 0, which would give no image, so each side is at
        // least one pixel.
        const QImage drawn = document_.render(page, pixels.expandedTo({1, 1}));
        QImage paper(drawn.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, drawn);
        return paper;
    }

    QByteArray bytes_;
    QBuffer buffer_;
    // Rendering is not const in QtPdf, though it changes nothing this class exposes.
    mutable QPdfDocument document_;
};

bool looksLikePdf(const QByteArray& bytes) {
    // Readers accept the header anywhere in the first kilobyte.
    return bytes.left(1024).contains("%PDF-");
}

PdfOpenResult failure(PdfOpenError error) {
    switch (error) {
        case PdfOpenError::notPdf:
            return {nullptr, error, QStringLiteral("El archivo no es un PDF.")};
        case PdfOpenError::passwordProtected:
            return {nullptr, error,
                    QStringLiteral("El PDF está protegido con contraseña y no se puede abrir.")};
        case PdfOpenError::damaged:
        case PdfOpenError::none:
            break;
    }
    return {nullptr, PdfOpenError::damaged,
            QStringLiteral("El PDF está dañado y no se puede abrir.")};
}

}  // namespace

PdfOpenResult QtPdfRenderer::open(const QByteArray& bytes) const {
    if (!looksLikePdf(bytes)) {
        return failure(PdfOpenError::notPdf);
    }
    auto pages = std::make_unique<QtPdfPages>(bytes);
    switch (pages->error()) {
        case QPdfDocument::Error::None:
            // A document that loads without error but has no pages is reported as damaged.
            if (pages->pageCount() == 0) {
                return failure(PdfOpenError::damaged);
            }
            return {std::move(pages), PdfOpenError::none, {}};
        case QPdfDocument::Error::IncorrectPassword:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return failure(PdfOpenError::passwordProtected);
        default:
            return failure(PdfOpenError::damaged);
    }
}
