// The full-window picture page: the wheel's zoom between the fitted size and six times it,
// dragging a zoomed picture within its edges, the save through the scripted dialog and how it
// ended, and bytes that are no picture.
#include "presentation/widgets/visor_de_foto.h"

#include "core/archivos/guardar_archivo.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_snack.h"

#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace prueba_de_visor_de_foto {

// Makes the picture in memory, so the tests need no image file: blue all over, with an orange
// block in the top left quarter. Halving the size halves both sides, so 800 by 600 gets a block of
// 400 by 300.
QByteArray pngDe(QSize tamano) {
    QImage imagen(tamano, QImage::Format_RGB32);
    imagen.fill(QColor(0x3B, 0x82, 0xF6));
    QPainter p(&imagen);
    p.fillRect(QRect(QPoint(0, 0), tamano / 2), QColor(0xF5, 0x9E, 0x0B));
    // The painter has to let go of the image before it is read for encoding.
    p.end();
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    imagen.save(&salida, "PNG");
    return bytes;
}

// Turns the wheel `veces` notches over the middle of the widget; 120 is one notch, positive away
// from the user. The pixel delta is empty and there is no scroll phase, as with a plain mouse
// wheel. sendEvent delivers at once, so the zoom can be read right after the call.
void girar(QWidget* donde, int giro, int veces = 1) {
    const QPointF centro(donde->width() / 2.0, donde->height() / 2.0);
    for (int i = 0; i < veces; ++i) {
        QWheelEvent evento(centro, donde->mapToGlobal(centro), QPoint(), QPoint(0, giro),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(donde, &evento);
    }
}

// A file that can't be opened reads as empty, so a comparison with real bytes fails instead of
// stopping the test.
QByteArray leer(const QString& camino) {
    QFile archivo(camino);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

// Empty when no bar is up, which is how the saving test recognises that nothing was said.
QString snackDe(QWidget* w) {
    AppSnackBar* barra = AppSnackHost::of(w)->current();
    return barra ? barra->message() : QString();
}

class VisorDeFotoTest : public ::testing::Test {
protected:
    VisorDeFotoTest() { AppTheme::light().apply(*qApp); }

    FotoParaVer foto(QByteArray bytes) {
        return FotoParaVer{.titulo = QStringLiteral("Ecografía abdominal de control, tercer "
                                                    "trimestre, con medidas y comentarios"),
                           .bytes = std::move(bytes),
                           .extension = QStringLiteral("png"),
                           .nombre = QStringLiteral("eco control.png"),
                           .tituloDeGuardar = QStringLiteral("Guardar documento")};
    }

    QToolButton* guardar(QWidget* w) {
        return findByName<QToolButton>(w, QStringLiteral("visor-foto-guardar"));
    }

    QTemporaryDir carpeta;
    SelectorDePrueba selector;
    // Built from `selector`, so it has to stay declared after it: members are made in this order
    // and destroyed in reverse.
    GuardarArchivo guardarArchivo{selector};
};

TEST_F(VisorDeFotoTest, TheWheelZoomsFromTheFittedSizeUpToSixTimesAndADragStaysInside) {
    VisorDeFoto visor(foto(pngDe(QSize(800, 600))), guardarArchivo);
    showWidget(&visor, QSize(900, 700));
    LienzoDeFoto* lienzo = visor.lienzo();
    ASSERT_NE(lienzo, nullptr);
    // Kept as the reference: the width at full zoom and the centre after zooming back are both
    // measured against it.
    const QRectF ajustada = lienzo->rectangulo();
    // Fitted and centred: inside the page, touching two of its sides.
    EXPECT_NEAR(std::max(ajustada.width() / lienzo->width(), ajustada.height() / lienzo->height()),
                1.0, 0.01);
    EXPECT_LE(ajustada.width(), lienzo->width() + 0.5);
    EXPECT_LE(ajustada.height(), lienzo->height() + 0.5);
    EXPECT_NEAR(ajustada.center().x(), lienzo->width() / 2.0, 0.5);
    EXPECT_NEAR(ajustada.center().y(), lienzo->height() / 2.0, 0.5);

    // Turning back at the fitted size has nowhere to go: five notches leave the zoom at exactly 1.
    girar(lienzo, -120, 5);
    EXPECT_DOUBLE_EQ(lienzo->zoom(), 1.0);
    girar(lienzo, 120);
    EXPECT_GT(lienzo->zoom(), 1.1);
    // Many more notches than the range needs, so the zoom has to come to rest exactly on its upper
    // limit.
    girar(lienzo, 120, 40);
    EXPECT_DOUBLE_EQ(lienzo->zoom(), LienzoDeFoto::kZoomMaximo);
    // The factor is written as 6 and not as the constant, so changing kZoomMaximo alone fails
    // here.
    EXPECT_NEAR(lienzo->rectangulo().width(), ajustada.width() * 6, 1.0);

    // Dragging far to the right stops where the picture's left edge meets the page's.
    const int y = lienzo->height() / 2;
    // Centred at six times the fitted size, the picture hangs out by at most 2.5 page widths on
    // the left. One drag covers the page's width less 20 pixels, so four of them reach the edge
    // and push on against it.
    for (int vez = 0; vez < 4; ++vez) {
        QTest::mousePress(lienzo, Qt::LeftButton, {}, QPoint(10, y));
        QTest::mouseMove(lienzo, QPoint(lienzo->width() - 10, y));
        QTest::mouseRelease(lienzo, Qt::LeftButton, {}, QPoint(lienzo->width() - 10, y));
    }
    EXPECT_NEAR(lienzo->rectangulo().left(), 0.0, 1.0);
    EXPECT_GT(lienzo->desplazamiento().x(), 0.0);

    // Back down to the fitted size it is centred again.
    girar(lienzo, -120, 60);
    // Sixty notches down outnumber the 41 that went up, so the zoom is back at its lower limit.
    EXPECT_DOUBLE_EQ(lienzo->zoom(), 1.0);
    // The drags had left the picture off centre; at the fitted size nothing of that offset may
    // remain.
    EXPECT_NEAR(lienzo->rectangulo().center().x(), ajustada.center().x(), 1.0);
    EXPECT_NEAR(lienzo->rectangulo().center().y(), ajustada.center().y(), 1.0);
}

TEST_F(VisorDeFotoTest, SavingOffersTheOneExtensionAndTheNameAndSaysHowItEnded) {
    const QByteArray bytes = pngDe(QSize(40, 30));
    VisorDeFoto visor(foto(bytes), guardarArchivo);
    showWidget(&visor, QSize(600, 500));
    EXPECT_EQ(guardar(&visor)->accessibleName(), QStringLiteral("Guardar"));
    auto* titulo = findByName<QLabel>(&visor, QStringLiteral("visor-foto-titulo"));
    EXPECT_EQ(titulo->textFormat(), Qt::PlainText);
    // The long title must not be broken into lines by hand.
    EXPECT_EQ(titulo->text().count(u'\n'), 0);

    // Cancelled: nothing said.
    selector.destino = std::nullopt;
    QTest::mouseClick(guardar(&visor), Qt::LeftButton);
    // The recorded request only shows that the dialog was asked for. The page must also be idle
    // again before the next click.
    ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty() && !visor.ocupado(); }));
    EXPECT_EQ(selector.guardados[0].title, QStringLiteral("Guardar documento"));
    EXPECT_EQ(selector.guardados[0].suggestedName, QStringLiteral("eco control.png"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(selector.guardados[0].nameFilters.isEmpty());
    for (const QString& filtro : selector.guardados[0].nameFilters) {
        EXPECT_TRUE(filtro.contains(u"*.png", Qt::CaseInsensitive)) << filtro.toStdString();
        EXPECT_FALSE(filtro.contains(u"*.jpg", Qt::CaseInsensitive)) << filtro.toStdString();
    }
    EXPECT_TRUE(snackDe(&visor).isEmpty());

    struct Caso {
        const char* destino;
        const char* aviso;
        bool error;
    };
    // The first path lies in the temporary folder itself. The second needs a subfolder that nobody
    // creates, so writing there fails. The two messages differ, so the bar left by the first case
    // can't satisfy the wait of the second.
    for (const Caso& c : {Caso{"copia.png", "Documento guardado.", false},
                          Caso{"no-hay/copia.png", "No se pudo guardar.", true}}) {
        SCOPED_TRACE(c.destino);
        selector.destino = carpeta.filePath(QString::fromLatin1(c.destino));
        QTest::mouseClick(guardar(&visor), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return snackDe(&visor) == QString::fromUtf8(c.aviso); }))
            << snackDe(&visor).toStdString();
        EXPECT_EQ(AppSnackHost::of(&visor)->current()->isError(), c.error);
        ASSERT_TRUE(waitFor([&] { return !visor.ocupado(); }));
    }
    // Byte for byte the original: the picture is not encoded again, and the failed save after it
    // left this file alone.
    EXPECT_EQ(leer(carpeta.filePath(QStringLiteral("copia.png"))), bytes);
}

TEST_F(VisorDeFotoTest, BytesThatAreNoPictureShowAMessageAndThePageClosesFromItsBar) {
    auto* sobre = new QWidget;
    showWidget(sobre, QSize(700, 500));
    // The task stays pending while the page is open, so it is kept and waited for at the end.
    auto tarea = verFoto(sobre, foto(QByteArray("no es una imagen")), guardarArchivo);
    QDialog* pagina = nullptr;
    ASSERT_TRUE(waitFor([&] {
        pagina = sobre->findChild<QDialog*>(QStringLiteral("visor-foto-pagina"));
        return pagina && pagina->isVisible();
    }));
    EXPECT_EQ(pagina->geometry(), sobre->geometry());
    auto* error = findByName<QLabel>(pagina, QStringLiteral("visor-foto-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("No se pudo mostrar la imagen."));
    // The message takes the place of the canvas; the two are not shown together.
    EXPECT_EQ(findByName<LienzoDeFoto>(pagina, QStringLiteral("visor-foto-lienzo")), nullptr);
    QTest::mouseClick(findByName<QToolButton>(pagina, QStringLiteral("visor-foto-cerrar")),
                      Qt::LeftButton);
    // Closing the page is what lets the task finish. It has to be over before `sobre`, the widget
    // it was given, is deleted.
    esperar(tarea);
    delete sobre;
}

}  // namespace prueba_de_visor_de_foto
