#pragma once

#include "core/firma/pdf_incremental.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

namespace PoDoFo {
class PdfMemDocument;
}

// Input PDFs for the signer's tests, and the outside checkers run over the results.

// The moment the signing tests sign at.
inline const QDateTime kMomento(QDate(2026, 3, 5), QTime(14, 7, 3), Qt::UTC);

// A PDF written by hand: object i + 1 has the body `objetos[i]`, the trailer names object 1 as
// the catalogue, and the file ends in a classic table or an uncompressed cross-reference stream.
struct PdfAMano {
    QList<QByteArray> objetos;
    QByteArray masTrailer;  // entries added to the trailer, e.g. "/Info 5 0 R"
    bool conFlujo = false;
    bool conSaltoFinal = true;

    QByteArray bytes() const;
};

// Catalogue, page tree and pages of the given sizes, each with a short content stream; the
// page dictionaries can be given more entries.
PdfAMano paginasAMano(const QList<QSizeF>& tamanos, const QList<QByteArray>& masDePagina = {});

// A PDF written by PoDoFo with one page per size, each with a drawn frame; `ajustar` may change
// the document before it is written.
QByteArray pdfDePodofo(const QList<QSizeF>& tamanos,
                       const std::function<void(PoDoFo::PdfMemDocument&)>& ajustar = {});

inline const QSizeF kA4(595.2756, 841.8898);
inline const QSizeF kA4Apaisado(841.8898, 595.2756);
inline const QSizeF kCarta(612, 792);

// A program run over the PDF written to a temporary file (its path goes last).
struct Salida {
    int codigo = -1;
    QString texto;  // standard output and error together
};
Salida correr(const QString& programa, QStringList argumentos, const QByteArray& pdf);

// The PDF rewritten by qpdf with the given options.
QByteArray conQpdf(const QStringList& opciones, const QByteArray& pdf);

// qpdf --check finds nothing to say about the file.
void esperarQpdfLimpio(const QByteArray& pdf);

// The file's pages, in page order.
QList<PaginaDelPdf> paginasDe(const _Pdf& pdf);

// A stamp that a signing update added: the page object it stands on and its /Rect.
struct SelloPuesto {
    qint64 pagina = 0;
    CajaDeFirma caja;
};
QList<SelloPuesto> sellosDe(const QByteArray& actualizacion);

// The first object number an update of the file may use.
qint64 baseDe(const _Pdf& pdf);
