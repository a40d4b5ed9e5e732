/*
 * Exercises the PDF viewer: turning pages with the wheel, showing and offering the document's
 * name, saving a copy, and opening over a whole window. The documents are produced in memory, so
 * their page counts are known and the saved file can be compared byte for byte. A save goes from
 * the viewer through GuardarArchivo to a scripted selector, which answers from `destino` or, with
 * `retener` set, when responderGuardado is called. Saving is asynchronous, so tests wait on
 * ocupado() or on the returned task before reading the file.
 */
#include "presentation/screens/visor/visor_pdf.h"

#include "core/archivos/guardar_archivo.h"

#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Expects at least one page, since a painter on a QPdfWriter starts the first page by itself. That
// is why newPage() is skipped for i = 0: three pages take two calls.
QByteArray pdfDePaginas(int paginas) {
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&salida);
    QPainter pintor(&escritor);
    for (int i = 0; i < paginas; ++i) {
        if (i > 0) {
            escritor.newPage();
        }
        pintor.drawText(QPointF(200, 400), QStringLiteral("Página %1").arg(i + 1));
    }
    // Ending the painter is what completes the document in the buffer; returned before that, the
    // bytes would lack the closing part of the PDF.
    pintor.end();
    return bytes;
}

// `giro` is the vertical angle delta: 120 is one notch away from the user and -120 one towards
// them. The pixel delta stays empty, so the angle is all the viewer has to go by. sendEvent
// delivers at once, so pagina() can be read on the next line.
void girar(QWidget* donde, int giro) {
    const QPointF centro(donde->width() / 2.0, donde->height() / 2.0);
    QWheelEvent evento(centro, donde->mapToGlobal(centro), QPoint(), QPoint(0, giro), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(donde, &evento);
}

// A file that cannot be opened gives an empty array, which differs from the non-empty bytes the
// tests compare with, so a missing copy fails the check.
QByteArray leer(const QString& camino) {
    QFile archivo(camino);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

// The order of the members matters. Each one uses those above it, so `selector` must exist before
// `guardarArchivo`, and both that and `bytes` before `visor`; destruction runs the other way and
// the viewer goes first.
class VisorPdfTest : public ::testing::Test {
protected:
    QToolButton* boton() {
        return findByName<QToolButton>(&visor, QStringLiteral("visor-pdf-guardar"));
    }
    QLabel* aviso() { return findByName<QLabel>(&visor, QStringLiteral("visor-pdf-aviso")); }

    QTemporaryDir carpeta;
    SelectorDePrueba selector;
    GuardarArchivo guardarArchivo{selector};
    QByteArray bytes = pdfDePaginas(3);
    VisorPdf visor{bytes, QStringLiteral("historia clínica de Ana María Pérez.pdf"),
                   guardarArchivo};
};

TEST_F(VisorPdfTest, ShowsOnePageAtATimeAndTheWheelTurnsThem) {
    showWidget(&visor, QSize(600, 800));
    // The tooltip is read as HTML and turned back into plain text, so the check is on what the
    // user sees, whether or not the name was escaped or wrapped in tags.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(
                  findByName<QLabel>(&visor, QStringLiteral("visor-pdf-titulo"))->toolTip())
                  .toPlainText(),
              QStringLiteral("historia clínica de Ana María Pérez.pdf"));
    EXPECT_EQ(boton()->toolTip(), QStringLiteral("Guardar"));
    ASSERT_EQ(visor.paginas(), 3);
    QWidget* paginas =
        findByName<QAbstractScrollArea>(&visor, QStringLiteral("visor-pdf-paginas"))->viewport();
    EXPECT_EQ(visor.pagina(), 0);
    // A notch back on the first page stays at 0, two forward reach 2, a third stays there and one
    // back gives 1: the wheel stops at both ends and does not wrap round.
    girar(paginas, 120);
    EXPECT_EQ(visor.pagina(), 0);
    girar(paginas, -120);
    girar(paginas, -120);
    EXPECT_EQ(visor.pagina(), 2);
    girar(paginas, -120);
    EXPECT_EQ(visor.pagina(), 2);
    girar(paginas, 120);
    EXPECT_EQ(visor.pagina(), 1);
    // Pages are drawn on a worker: give it a moment before the picture for review.
    QTest::qWait(300);
    visor.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/visor_pdf.png"));
}

// The name comes from the server: the title shows it as text, and the save dialog is offered
// only the bare file name it ends with.
TEST(VisorPdfConNombreAjeno, TheNameIsShownAsTextAndOfferedOnlyAsAFileName) {
    SelectorDePrueba selector;
    GuardarArchivo guardarArchivo{selector};
    const QString nombre = QStringLiteral("../../.local/<b>receta</b> de Ana.pdf");
    VisorPdf visor{pdfDePaginas(1), nombre, guardarArchivo};
    showWidget(&visor, QSize(1200, 800));
    auto* titulo = findByName<QLabel>(&visor, QStringLiteral("visor-pdf-titulo"));
    EXPECT_EQ(titulo->textFormat(), Qt::PlainText);
    EXPECT_EQ(titulo->text(), nombre);
    // If the tags had gone into the tooltip unescaped, fromHtml would have consumed them and the
    // text would no longer equal the name.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(titulo->toolTip()).toPlainText(), nombre);

    selector.destino = std::nullopt;
    QTest::mouseClick(findByName<QToolButton>(&visor, QStringLiteral("visor-pdf-guardar")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty() && !visor.ocupado(); }));
    // The last slash in the name is the one inside "</b>", so "b> de Ana.pdf" is what follows it;
    // without the ">" that leaves "b de Ana.pdf".
    EXPECT_EQ(selector.guardados[0].suggestedName, QStringLiteral("b de Ana.pdf"));
}

TEST_F(VisorPdfTest, TheSaveActionWaitsForTheDialogAndSaysHowItEnded) {
    showWidget(&visor, QSize(600, 800));
    // Holds back the dialog's answer, so the busy state can be looked at for as long as needed.
    // Each later click in this test also needs its own responderGuardado.
    selector.retener = true;

    // Cancelled: enabled again, nothing said.
    QTest::mouseClick(boton(), Qt::LeftButton);
    EXPECT_TRUE(visor.ocupado());
    EXPECT_FALSE(boton()->isEnabled());
    // The button is disabled while a save is under way, so this second click must not ask for a
    // path again.
    QTest::mouseClick(boton(), Qt::LeftButton);
    EXPECT_EQ(selector.guardados.size(), 1u);
    selector.responderGuardado(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !visor.ocupado(); }));
    EXPECT_TRUE(boton()->isEnabled());
    EXPECT_TRUE(aviso()->isHidden());
    EXPECT_EQ(selector.guardados[0].title, QStringLiteral("Guardar PDF"));
    EXPECT_EQ(selector.guardados[0].suggestedName,
              QStringLiteral("historia clínica de Ana María Pérez.pdf"));

    const QString camino = carpeta.filePath(QStringLiteral("copia.pdf"));
    QTest::mouseClick(boton(), Qt::LeftButton);
    selector.responderGuardado(camino);
    ASSERT_TRUE(waitFor([&] { return !visor.ocupado(); }));
    EXPECT_EQ(leer(camino), bytes);
    EXPECT_EQ(aviso()->text(), QStringLiteral("PDF guardado."));
    EXPECT_FALSE(aviso()->property("error").toBool());

    QTest::mouseClick(boton(), Qt::LeftButton);
    // The folder "no-hay" was never created, so writing there fails. The notice must change both
    // its text and its "error" property, left false by the save before.
    selector.responderGuardado(carpeta.filePath(QStringLiteral("no-hay/copia.pdf")));
    ASSERT_TRUE(waitFor([&] { return !visor.ocupado(); }));
    EXPECT_EQ(aviso()->text(), QStringLiteral("No se pudo guardar el PDF."));
    EXPECT_TRUE(aviso()->property("error").toBool());
}

TEST_F(VisorPdfTest, ASaveThatEndsAfterThePageClosedTouchesNothing) {
    selector.retener = true;
    // Made on the heap so that it can be deleted while its save is waiting for a path. The file
    // must still be written, so the save cannot depend on the viewer being alive.
    auto* otro = new VisorPdf(bytes, QStringLiteral("a.pdf"), guardarArchivo);
    auto guardado = otro->guardar();
    delete otro;
    selector.responderGuardado(carpeta.filePath(QStringLiteral("a.pdf")));
    esperar(guardado);
    EXPECT_EQ(leer(carpeta.filePath(QStringLiteral("a.pdf"))), bytes);
}

TEST(VisorPdf, ADocumentThatCannotBeReadShowsAnErrorAndStillSavesItsBytes) {
    QTemporaryDir carpeta;
    SelectorDePrueba selector;
    GuardarArchivo guardarArchivo(selector);
    // It has a PDF header but no document behind it: nothing can be shown, yet saving must give
    // back exactly these bytes.
    const QByteArray roto("%PDF-1.4 esto no es un documento");
    VisorPdf visor(roto, QStringLiteral("roto.pdf"), guardarArchivo);
    showWidget(&visor, QSize(600, 800));
    EXPECT_TRUE(findByName(&visor, QStringLiteral("visor-pdf-error"))->isVisible());
    EXPECT_EQ(visor.paginas(), 0);
    selector.destino = carpeta.filePath(QStringLiteral("roto.pdf"));
    esperar(visor.guardar());
    EXPECT_EQ(leer(*selector.destino), roto);
}

TEST(VerPdf, CoversTheWindowAndCompletesWhenClosed) {
    SelectorDePrueba selector;
    GuardarArchivo guardarArchivo(selector);
    QWidget ventana;
    showWidget(&ventana, QSize(1280, 720));
    // The task stays pending while the page is open; pressing the close button is what lets
    // esperar() at the end return.
    auto abierto = verPdf(&ventana, pdfDePaginas(1), QStringLiteral("receta.pdf"), guardarArchivo);
    auto* pagina = findByName<QDialog>(&ventana, QStringLiteral("visor-pdf-pagina"));
    ASSERT_TRUE(pagina);
    ASSERT_TRUE(waitFor([&] { return pagina->isVisible(); }));
    EXPECT_EQ(pagina->size(), ventana.size());
    QTest::mouseClick(findByName<QToolButton>(pagina, QStringLiteral("visor-pdf-cerrar")),
                      Qt::LeftButton);
    esperar(abierto, 5000);
}

}  // namespace
