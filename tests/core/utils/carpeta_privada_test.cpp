// Private folders under a umask that would leave them open to everyone.
#include "core/utils/carpeta_privada.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the permission bits, with setuid, setgid and sticky included by the 07777 mask. A failed
// stat gives -1, which no real mode equals, so a folder that was never made cannot pass for one
// with the right mode.
int modoDeCarpeta(const QString& ruta) {
    struct stat datos {};
    return ::stat(QFile::encodeName(ruta).constData(), &datos) == 0 ? int(datos.st_mode & 07777)
                                                                    : -1;
}

class CarpetaPrivada : public ::testing::Test {
protected:
    // Under 022 a folder made with default permissions would come out 0755, so a 0700 seen below
    // is not owed to the environment. The mask belongs to the whole process, hence the old one is
    // kept and put back in TearDown.
    void SetUp() override { mascaraAnterior_ = ::umask(022); }
    void TearDown() override { ::umask(mascaraAnterior_); }

    QTemporaryDir raiz;

private:
    mode_t mascaraAnterior_ = 0;
};

TEST_F(CarpetaPrivada, MissingFoldersAreMadeForTheOwnerAloneAndAnOpenOneIsNarrowed) {
    const QString arriba = raiz.filePath(QStringLiteral("datos"));
    const QString carpeta = arriba + QStringLiteral("/app/sin-conexion");
    ASSERT_TRUE(crearCarpetaPrivada(carpeta));
    for (const QString& hecha : {arriba, arriba + QStringLiteral("/app"), carpeta}) {
        EXPECT_EQ(modoDeCarpeta(hecha), 0700) << hecha.toStdString();
    }

    // One made before, open to all, is narrowed; the folders above it that exist stay as
    // they are.
    ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(arriba).constData(), 0755), 0);
    ASSERT_TRUE(crearCarpetaPrivada(carpeta));
    EXPECT_EQ(modoDeCarpeta(carpeta), 0700);
    EXPECT_EQ(modoDeCarpeta(arriba), 0755);

    // Whatever the umask.
    ::umask(0777);
    // With every bit masked, a plain mkdir would leave mode 0, so 0700 here means the bits were
    // set apart from the mask.
    const QString cerrada = raiz.filePath(QStringLiteral("otra"));
    ASSERT_TRUE(crearCarpetaPrivada(cerrada));
    EXPECT_EQ(modoDeCarpeta(cerrada), 0700);
}

TEST_F(CarpetaPrivada, AFileInTheWayIsAFailure) {
    const QString archivo = raiz.filePath(QStringLiteral("archivo"));
    // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty file.
    QFile(archivo).open(QIODevice::WriteOnly);
    EXPECT_FALSE(crearCarpetaPrivada(archivo));
    EXPECT_FALSE(crearCarpetaPrivada(archivo + QStringLiteral("/dentro")));
}

}  // namespace
