#pragma once

// What the PDF tests of the flowing documents read back: the text in drawing order and the
// colours of a rendered page; and the faces they are made with.

#include "core/pdf/maqueta/fuente_true_type.h"

#include "herramientas_pdf.h"

#include <QColor>
#include <QImage>

#include <memory>

// DejaVu Sans, bold or regular, each read once.
inline std::shared_ptr<const FuenteTrueType> cara(bool negrita) {
    static const auto regular = FuenteTrueType::desdeBytes(fuenteDejaVu(false));
    static const auto bold = FuenteTrueType::desdeBytes(fuenteDejaVu(true));
    return negrita ? bold : regular;
}

// The text as drawn, line by line (pdftotext -raw), with every run of blanks and line breaks
// made one blank; one page (from 1), or all with 0.
inline QString textoPlano(const PdfEnDisco& pdf, int pagina = 0) {
    QStringList argumentos{"-raw", "-enc", "UTF-8"};
    if (pagina > 0) {
        argumentos << "-f" << QString::number(pagina) << "-l" << QString::number(pagina);
    }
    argumentos << pdf.ruta() << "-";
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    return correr(QStringLiteral("pdftotext"), argumentos)
        .salida.replace(blancos, QStringLiteral(" "));
}

// Two pixels per point: a point of the page is (x × 2, y × 2) of the picture.
inline QImage paginaComoImagen(const PdfEnDisco& pdf, int pagina) {
    QTemporaryDir dir;
    const QString n = QString::number(pagina);
    const QString salida = dir.filePath(QStringLiteral("pagina"));
    const Corrida c = correr(QStringLiteral("pdftoppm"), {"-r", "144", "-f", n, "-l", n, "-png",
                                                          "-singlefile", pdf.ruta(), salida});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    return QImage(salida + QStringLiteral(".png"));
}

inline QColor colorEn(const QImage& imagen, double x, double y) {
    return imagen.pixelColor(int(x * 2), int(y * 2));
}
