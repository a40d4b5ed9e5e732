#include "pdf_render/qt_pdf_renderer.h"
#include "printers.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

// Page 1: A4 portrait with a black square in its top-left quarter; page 2: A5 landscape.
QByteArray twoPagePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins({0, 0, 0, 0});
        QPainter painter(&writer);
        painter.fillRect(QRectF(50, 50, 200, 200), Qt::black);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.newPage();
        painter.drawText(QPointF(40, 40), QStringLiteral("Segunda página"));
    }
    return bytes;
}

// A document whose user password is not empty: the reader cannot open it without one.
QByteArray passwordProtectedPdf() {
    const QByteArray hash32(32, '\x5a');
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + hash32.toHex() + "> /U <" + hash32.toHex() +
            "> >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    const QByteArray id = QByteArray(16, '\x11').toHex();
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Encrypt 4 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(QtPdfRenderer, GivesPagesSizesAndRendersFromMemory) {
    const QtPdfRenderer renderer;
    const PdfOpenResult opened = renderer.open(twoPagePdf());
    ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
    const PdfPages& pdf = *opened.document;

    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_NEAR(pdf.pageSize(0).width(), 595.3, 1);
    EXPECT_NEAR(pdf.pageSize(0).height(), 841.9, 1);
    EXPECT_NEAR(pdf.pageSize(1).width(), 595.3, 1);
    EXPECT_NEAR(pdf.pageSize(1).height(), 419.5, 1);

    const QImage page = pdf.render(0, 2.0);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width(), 1191, 2);
    EXPECT_NEAR(page.height(), 1684, 2);
    EXPECT_LT(qGray(page.pixel(300, 300)), 64) << "inside the black square";
    EXPECT_GT(qGray(page.pixel(900, 1400)), 192) << "outside it";

    const QImage narrow = pdf.renderToWidth(1, 300);
    EXPECT_EQ(narrow.width(), 300);
    EXPECT_NEAR(narrow.height(), 211, 1);
}

TEST(QtPdfRenderer, PagesOutsideTheDocumentGiveNothing) {
    const PdfOpenResult opened = QtPdfRenderer().open(twoPagePdf());
    ASSERT_TRUE(opened.ok());
    for (const int page : {-1, 2}) {
        EXPECT_TRUE(opened.document->pageSize(page).isEmpty());
        EXPECT_TRUE(opened.document->render(page, 1.0).isNull());
        EXPECT_TRUE(opened.document->renderToWidth(page, 100).isNull());
    }
}

TEST(QtPdfRenderer, RefusesWhatItCannotOpen) {
    const struct {
        const char* name;
        QByteArray bytes;
        PdfOpenError error;
        QString message;
    } cases[] = {
        {"vacío", QByteArray(), PdfOpenError::notPdf, QStringLiteral("El archivo no es un PDF.")},
        {"basura", QByteArray("\x89PNG\r\n\x1a\n no es un pdf", 20), PdfOpenError::notPdf,
         QStringLiteral("El archivo no es un PDF.")},
        {"dañado", "%PDF-1.7\n" + QByteArray(2000, 'x'), PdfOpenError::damaged,
         QStringLiteral("El PDF está dañado y no se puede abrir.")},
        {"cortado", twoPagePdf().left(40), PdfOpenError::damaged,
         QStringLiteral("El PDF está dañado y no se puede abrir.")},
        {"con contraseña", passwordProtectedPdf(), PdfOpenError::passwordProtected,
         QStringLiteral("El PDF está protegido con contraseña y no se puede abrir.")},
    };
    const QtPdfRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfOpenResult opened = renderer.open(c.bytes);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.message, c.message);
        EXPECT_EQ(opened.document, nullptr);
    }
}

}  // namespace
