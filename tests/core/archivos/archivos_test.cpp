#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"

#include "esperar.h"
#include "selector_de_prueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void escribir(const QString& camino, const QByteArray& bytes) {
    QFile archivo(camino);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(bytes);
}

QByteArray leer(const QString& camino) {
    QFile archivo(camino);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

class ArchivosTest : public ::testing::Test {
protected:
    QString en(const char* nombre) const { return carpeta.filePath(QString::fromUtf8(nombre)); }

    QTemporaryDir carpeta;
    SelectorDePrueba selector;
};

TEST_F(ArchivosTest, APickedFileComesWholeWithItsNameAndLowerCaseExtension) {
    struct Caso {
        const char* nombre;
        const char* extension;
    };
    for (const Caso c :
         {Caso{"Foto.JPG", "jpg"}, Caso{"informe.final.Pdf", "pdf"}, Caso{"LEEME", "leeme"}}) {
        SCOPED_TRACE(c.nombre);
        escribir(en(c.nombre), QByteArray("contenido\0binario", 17));
        selector.elegidos = {en(c.nombre)};
        const std::optional<ArchivoElegido> elegido =
            esperar(ElegirArchivo(selector).pedir({QStringLiteral("jpg"), QStringLiteral("pdf")}));
        ASSERT_TRUE(elegido);
        EXPECT_EQ(elegido->nombre, QString::fromUtf8(c.nombre));
        EXPECT_EQ(elegido->extension, QString::fromLatin1(c.extension));
        EXPECT_EQ(elegido->bytes, QByteArray("contenido\0binario", 17));
    }
    // The dialog offers the extensions in either case, one file at a time.
    EXPECT_EQ(selector.aperturas.back().nameFilters,
              QStringList{QStringLiteral("Archivos (*.jpg *.JPG *.pdf *.PDF)")});
    EXPECT_FALSE(selector.aperturas.back().multiple);
}

TEST_F(ArchivosTest, CancellingThePickGivesNothingAndAFileThatCannotBeReadThrows) {
    selector.elegidos = {};
    EXPECT_EQ(esperar(ElegirArchivo(selector).pedir({QStringLiteral("pdf")})), std::nullopt);
    selector.elegidos = {en("no-existe.pdf")};
    EXPECT_THROW(esperar(ElegirArchivo(selector).pedir({QStringLiteral("pdf")})), ErrorDeArchivo);
}

TEST_F(ArchivosTest, SavingReplacesTheWholeFileAndCancellingWritesNothing) {
    const QString camino = en("receta.pdf");
    escribir(camino, QByteArray(4096, 'x'));
    const GuardarArchivo guardar(selector);

    selector.destino = std::nullopt;
    EXPECT_FALSE(
        esperar(guardar.guardar("nuevo", QStringLiteral("pdf"), QStringLiteral("receta.pdf"),
                                QStringLiteral("Guardar PDF"))));
    EXPECT_EQ(leer(camino), QByteArray(4096, 'x'));

    selector.destino = camino;
    EXPECT_TRUE(
        esperar(guardar.guardar("nuevo", QStringLiteral("pdf"), QStringLiteral("receta.pdf"),
                                QStringLiteral("Guardar PDF"))));
    EXPECT_EQ(leer(camino), QByteArray("nuevo"));
    const FileSelector::SaveRequest& pedido = selector.guardados.back();
    EXPECT_EQ(pedido.title, QStringLiteral("Guardar PDF"));
    EXPECT_EQ(pedido.suggestedName, QStringLiteral("receta.pdf"));
    EXPECT_EQ(pedido.nameFilters, QStringList{QStringLiteral("PDF (*.pdf *.PDF)")});
    // Nothing left beside it.
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("receta.pdf")});
}

TEST_F(ArchivosTest, AFailedWriteReachesTheCaller) {
    selector.destino = en("no-hay-carpeta/receta.pdf");
    EXPECT_THROW(esperar(GuardarArchivo(selector).guardar("x", QStringLiteral("pdf"),
                                                          QStringLiteral("receta.pdf"),
                                                          QStringLiteral("Guardar PDF"))),
                 ErrorDeArchivo);
}

}  // namespace
