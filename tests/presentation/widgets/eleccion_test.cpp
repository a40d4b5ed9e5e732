// A choice's card and its own button, and a screen's file from the scripted open dialog.
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_archivo.h"
#include "presentation/widgets/tarjeta_de_eleccion.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Checks which widget gets a click on a choice card, and what asking for a file gives. The first
// test counts clicks with signal spies, on the card and on the button inside it. The second feeds
// a scripted selector with paths and awaits each request: a real file, an empty list, a path that
// does not exist. The selector is shared by the three requests, so its list is set before each
// one.
TEST(TarjetaDeEleccion, TheCardTakesItsClicksAndItsButtonKeepsOwn) {
    const std::unique_ptr<QWidget> ventana = ventanaConColumna(QSize(600, 400));
    auto* ver = new QPushButton(QStringLiteral("Ver"));
    auto* tarjeta =
        new TarjetaDeEleccion(Icono::libro, QStringLiteral("Editorial"),
                              QStringLiteral("Como una revista."), true, ver, ventana.get());
    auto* otra = new TarjetaDeEleccion(Icono::lista, QStringLiteral("Lista"),
                                       QStringLiteral("Compacta."), false, nullptr, ventana.get());
    ventana->layout()->addWidget(tarjeta);
    ventana->layout()->addWidget(otra);
    // The clicks below use positions inside the card, so the layout must have given it its size
    // first.
    QTest::qWait(20);
    EXPECT_TRUE(tarjeta->findChild<QRadioButton*>()->isChecked());
    EXPECT_FALSE(otra->findChild<QRadioButton*>()->isChecked());

    QSignalSpy pulsada(tarjeta, &QAbstractButton::clicked);
    QSignalSpy vista(ver, &QAbstractButton::clicked);
    QTest::mouseClick(ver, Qt::LeftButton);
    EXPECT_EQ(vista.size(), 1);
    EXPECT_EQ(pulsada.size(), 0);
    // On the name, the mark or the padding alike.
    for (const QPoint punto :
         {QPoint(80, 20), tarjeta->findChild<QRadioButton*>()->geometry().center(), QPoint(4, 4)}) {
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, punto);
    }
    // The counts add up over the test: three clicks on the card, and still only the earlier one on
    // its button.
    EXPECT_EQ(pulsada.size(), 3);
    EXPECT_EQ(vista.size(), 1);
    // The text wraps to the width: a narrow card is taller.
    EXPECT_GT(tarjeta->heightForWidth(200), tarjeta->heightForWidth(560));
}

TEST(PedirArchivo, AFileItsCancelAndOneThatCannotBeRead) {
    const std::unique_ptr<QWidget> ventana = ventanaConColumna(QSize(600, 400));
    QTemporaryDir carpeta;
    // The upper-case ending is on purpose: the list of allowed endings has "png", and "png" is
    // also what must come back.
    const QString ruta = carpeta.filePath(QStringLiteral("Logo.PNG"));
    {
        // The inner block closes the file, so its bytes are on disk before they are asked for.
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write("png");
    }
    SelectorDePrueba selector;
    const QStringList png{QStringLiteral("png")};
    selector.elegidos = {ruta};
    const std::optional<ArchivoElegido> elegido =
        esperar(pedirArchivo(ventana.get(), selector, png));
    ASSERT_TRUE(elegido);
    EXPECT_EQ(elegido->bytes, "png");
    EXPECT_EQ(elegido->extension, "png");

    selector.elegidos.clear();
    // A cancel and a failed read both give an empty result. The notice tells them apart: none
    // after a cancel, some text after a file that could not be read.
    EXPECT_FALSE(esperar(pedirArchivo(ventana.get(), selector, png)));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "");

    selector.elegidos = {carpeta.filePath(QStringLiteral("no-esta.png"))};
    EXPECT_FALSE(esperar(pedirArchivo(ventana.get(), selector, png)));
    EXPECT_FALSE(en_pantalla::snackDe(ventana.get()).isEmpty());
}

}  // namespace
