/*
 * Checks picking a file to read and saving bytes to a chosen place, with SelectorDePrueba standing
 * in for the dialogs. A test first sets the selector's answer, in elegidos for picking or destino
 * for saving, and then waits with esperar for the operation to end. It goes on to check the
 * result, the files in the fixture's temporary folder, or the requests the selector recorded in
 * aperturas and guardados. The cleaning of suggested names is checked as a table of inputs and
 * outputs, and once more through the save request itself.
 */
#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"

#include "apoyo.h"
#include "esperar.h"
#include "selector_de_prueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on. The bytes are flushed when archivo is destroyed at the end.
void escribir(const QString& camino, const QByteArray& bytes) {
    QFile archivo(camino);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so the tests compare
// the result with content that is not empty.
QByteArray leer(const QString& camino) {
    QFile archivo(camino);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so the folder starts empty and the selector
// carries no answers or requests from another test.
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
    // The extension is what follows the last dot, in lower case: "informe.final.Pdf" gives "pdf".
    // A name without a dot gives the whole name, "LEEME" becoming "leeme". The extensions passed
    // to pedir do not filter the answer, since that file comes back as well.
    for (const Caso c :
         {Caso{"Foto.JPG", "jpg"}, Caso{"informe.final.Pdf", "pdf"}, Caso{"LEEME", "leeme"}}) {
        SCOPED_TRACE(c.nombre);
        // The length is given because the text holds a zero byte: 9 + 1 + 7 = 17. Without it the
        // array would stop after "contenido", and a reader that cuts at the zero would go
        // unnoticed.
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
    // No chosen file stands for a cancelled dialog and gives nullopt. A chosen path that does not
    // exist throws instead, so callers can tell the two apart.
    selector.elegidos = {};
    EXPECT_EQ(esperar(ElegirArchivo(selector).pedir({QStringLiteral("pdf")})), std::nullopt);
    selector.elegidos = {en("no-existe.pdf")};
    EXPECT_THROW(esperar(ElegirArchivo(selector).pedir({QStringLiteral("pdf")})), ErrorDeArchivo);
}

TEST_F(ArchivosTest, SavingReplacesTheWholeFileAndCancellingWritesNothing) {
    const QString camino = en("receta.pdf");
    // The old content is much longer than the new. Writing 5 bytes over it without truncating
    // would leave 4091 old ones behind, and the comparison below would fail.
    escribir(camino, QByteArray(4096, 'x'));
    const GuardarArchivo guardar(selector);

    // An empty destino is the cancelled dialog: guardar answers false and the old bytes must still
    // be there.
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

TEST(NombreSeguro, OnlyABareFileNameReachesTheSaveDialog) {
    // 304 bytes in all. The stem is cut to 251 so that, with the 4 bytes of ".pdf", the name has
    // exactly 255.
    const QString largo = QString(300, u'a') + QStringLiteral(".pdf");
    // Each of these letters takes two bytes in UTF-8, so 125 of them and the ending make 254; one
    // more would make 256.
    const QString acentos = QString(200, QChar(0x00E9)) + QStringLiteral(".pdf");
    struct Caso {
        QString sugerido;
        QString esperado;
    };
    // Only the last part of a path counts, with either slash, and dots and spaces at its ends go:
    // "../../.bashrc" becomes "bashrc" and then "bashrc.pdf". If nothing is left, the name is
    // "documento". An ending that already matches in any case is kept, as in "RECETA.PDF". The
    // last entry has 130 emoji of four bytes each: 62 of them and the ending make 252 bytes, 63
    // would make 256, and none may be cut in half.
    const Caso casos[] = {
        {QStringLiteral("receta.pdf"), QStringLiteral("receta.pdf")},
        {QStringLiteral("historia clínica de Ana.pdf"),
         QStringLiteral("historia clínica de Ana.pdf")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("bashrc.pdf")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd.pdf")},
        // Whatever ending it brings, the name ends as the file saved.
        {QStringLiteral("factura.exe"), QStringLiteral("factura.exe.pdf")},
        {QStringLiteral("Receta de Ana.lnk"), QStringLiteral("Receta de Ana.lnk.pdf")},
        {QStringLiteral("informe.pdf.exe "), QStringLiteral("informe.pdf.exe.pdf")},
        {QStringLiteral("2025.03.05 historia"), QStringLiteral("2025.03.05 historia.pdf")},
        {QStringLiteral("RECETA.PDF"), QStringLiteral("RECETA.PDF")},
        {QString(300, u'a') + QStringLiteral(".exe"), QString(251, u'a') + QStringLiteral(".pdf")},
        {QStringLiteral("..\\x.pdf"), QStringLiteral("x.pdf")},
        {QStringLiteral("informe.pdf/.."), QStringLiteral("documento.pdf")},
        {QStringLiteral("a\nb.pdf"), QStringLiteral("ab.pdf")},
        {QStringLiteral("..\\..\\Windows\\informe.pdf"), QStringLiteral("informe.pdf")},
        {QStringLiteral("carpeta/"), QStringLiteral("documento.pdf")},
        {QStringLiteral(".."), QStringLiteral("documento.pdf")},
        {QStringLiteral(" . "), QStringLiteral("documento.pdf")},
        {QString(), QStringLiteral("documento.pdf")},
        {QStringLiteral("a:b*c?d\"e<f>g|h.pdf"), QStringLiteral("abcdefgh.pdf")},
        {QStringLiteral("línea\nnueva\t\r.pdf"), QStringLiteral("líneanueva.pdf")},
        {QStringLiteral("nul\0o.pdf"), QStringLiteral("nulo.pdf")},
        // A right-to-left override would show "informe\u202Efdp.exe" as "informeexe.pdf".
        {QStringLiteral("informe\u202Efdp.exe"), QStringLiteral("informefdp.exe.pdf")},
        {QStringLiteral("  receta.pdf.  "), QStringLiteral("receta.pdf")},
        {largo, QString(251, u'a') + QStringLiteral(".pdf")},
        {acentos, QString(125, QChar(0x00E9)) + QStringLiteral(".pdf")},
        {QString(130, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")) +
             QStringLiteral(".pdf"),
         QString(62, QChar(0)).replace(QChar(0), QStringLiteral("\U0001F600")) +
             QStringLiteral(".pdf")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sugerido.toStdString());
        const QString nombre = GuardarArchivo::nombreSeguro(c.sugerido, QStringLiteral("pdf"));
        EXPECT_EQ(nombre, c.esperado);
        // Measured in UTF-8 bytes and not in characters, because the usual file systems limit a
        // name to 255 bytes.
        EXPECT_LE(nombre.toUtf8().size(), 255);
    }
    // With no extension the fallback name stands alone, without a trailing dot.
    EXPECT_EQ(GuardarArchivo::nombreSeguro(QStringLiteral("/"), QString()),
              QStringLiteral("documento"));

    // What the dialog is handed.
    SelectorDePrueba selector;
    // Cancelling is enough here: the selector records the request all the same, and no file is
    // written.
    selector.destino = std::nullopt;
    EXPECT_FALSE(esperar(GuardarArchivo(selector).guardar(
        "x", QStringLiteral("pdf"), QStringLiteral("../../.config/autostart/x.pdf"),
        QStringLiteral("Guardar PDF"))));
    EXPECT_EQ(selector.guardados.back().suggestedName, QStringLiteral("x.pdf"));
}

TEST_F(ArchivosTest, AFailedWriteReachesTheCaller) {
    // The folder in this path does not exist, so the file cannot be created. The failure has to
    // come as an exception, because false already means that the user cancelled.
    selector.destino = en("no-hay-carpeta/receta.pdf");
    EXPECT_THROW(esperar(GuardarArchivo(selector).guardar("x", QStringLiteral("pdf"),
                                                          QStringLiteral("receta.pdf"),
                                                          QStringLiteral("Guardar PDF"))),
                 ErrorDeArchivo);
}

}  // namespace
