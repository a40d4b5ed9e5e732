// The version file's rules and the installer check.
#include "core/actualizaciones/app_release.h"
#include "core/actualizaciones/instalador_windows.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sixty-four lower-case hex digits, the length of a SHA-256 written in hex. The cases below go
// wrong by one digit more, one digit less or one digit that is not hex.
const std::string kHash(64, 'a');

// A manifest that parse accepts as it stands. Each refusal case changes one thing in a fresh copy,
// so the error can only come from that change. The unknown key "otra" stays in, which shows that
// extra keys do not matter.
Json manifiesto() {
    return Json{{"version", "1.2.0"},
                {"buildNumber", 41},
                {"installerPath", "/descargas/velarix-windows.exe"},
                {"sha256", kHash},
                {"size", 1000},
                {"minimo", 40},
                {"otra", "se ignora"}};
}

TEST(AppRelease, ReadsTheFieldsAndKeepsTheHashInLowerCase) {
    Json j = manifiesto();
    // The digits go in as upper case and must come out equal to kHash, so later comparisons can
    // count on one form.
    j["sha256"] = std::string(64, 'A');
    const AppRelease r = AppRelease::parse(j);
    EXPECT_EQ(r.version, QStringLiteral("1.2.0"));
    EXPECT_EQ(r.buildNumber, 41);
    EXPECT_EQ(r.sha256, QString::fromStdString(kHash));
    EXPECT_EQ(r.size, 1000);
    EXPECT_EQ(r.minimo, 40);
    // A missing minimo reads as 0, whereas a minimo that is present must still be a valid integer:
    // -1 and 1.0 are refused in the next test.
    j.erase("minimo");
    EXPECT_EQ(AppRelease::parse(j).minimo, 0);
}

TEST(AppRelease, RefusesWhatIsNotExactlyTheRule) {
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambiar;
    };
    const Caso casos[] = {
        {"buildNumber 12.0",
         [](Json& j) {
             // The value is whole, but JSON holds 12.0 as a floating-point number, and the rule
             // asks for an integer type.
             j["buildNumber"] = 12.0;
         }},
        {"buildNumber 0",
         [](Json& j) {
             j["buildNumber"] = 0;
         }},
        {"buildNumber as text",
         [](Json& j) {
             j["buildNumber"] = "41";
         }},
        {"hash of 63",
         [](Json& j) {
             j["sha256"] = std::string(63, 'a');
         }},
        {"hash of 65",
         [](Json& j) {
             j["sha256"] = std::string(65, 'a');
         }},
        {"hash not hex",
         [](Json& j) {
             std::string hash(64, 'a');
             // The length stays 64 and only the last digit leaves the hex range, so a check of the
             // length or of the first digits alone would miss it.
             hash.back() = 'g';
             j["sha256"] = hash;
         }},
        {"size 0",
         [](Json& j) {
             j["size"] = 0;
         }},
        {"size 10.5",
         [](Json& j) {
             j["size"] = 10.5;
         }},
        {"minimo -1",
         [](Json& j) {
             j["minimo"] = -1;
         }},
        {"minimo 1.0",
         [](Json& j) {
             j["minimo"] = 1.0;
         }},
        {"another installer",
         [](Json& j) {
             j["installerPath"] = "/descargas/otro.exe";
         }},
        {"the installer elsewhere",
         [](Json& j) {
             // This address ends exactly like the accepted path, so comparing endings would let it
             // through; the whole value has to match.
             j["installerPath"] = "https://otro.ec/descargas/velarix-windows.exe";
         }},
        {"empty version",
         [](Json& j) {
             j["version"] = "";
         }},
        {"version as number",
         [](Json& j) {
             j["version"] = 12;
         }},
        {"no size",
         [](Json& j) {
             j.erase("size");
         }},
        {"not an object",
         [](Json& j) {
             // Replaces the whole document, so parse meets an array before it can look up any key
             // and must still answer with its own error type.
             j = Json::array({1});
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Json j = manifiesto();
        c.cambiar(j);
        try {
            // Reaching the next line means that parse returned. An exception of another type is
            // not caught here and fails the test too, so every case must end in ErrorDeFormato
            // with the same message.
            AppRelease::parse(j);
            ADD_FAILURE() << "accepted";
        } catch (const ErrorDeFormato& e) {
            EXPECT_STREQ(e.what(), "Información de versión inválida");
        }
    }
}

TEST(InstaladorWindows, PrivateFolderAndTheSizeAndHashCheck) {
    // Declared outside the block because the folder is looked for again once the installer object
    // is gone.
    QString carpeta;
    {
        InstaladorWindows instalador;
        const QString ruta = instalador.rutaDeDescarga(41);
        ASSERT_TRUE(instalador.carpeta().has_value());
        carpeta = *instalador.carpeta();
        EXPECT_TRUE(ruta.endsWith(QStringLiteral("/velarix-actualizacion-41.exe")));
        EXPECT_EQ(QFileInfo(ruta).absolutePath(), carpeta);
        // The owner must be able to enter the folder, and not one permission bit may be set for
        // the group or for others.
        const QFile::Permissions permisos = QFileInfo(carpeta).permissions();
        EXPECT_TRUE(permisos & QFile::ExeOwner);
        EXPECT_FALSE(permisos & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));

        const QByteArray bytes(1000, 'x');
        const int fd = InstaladorWindows::crearArchivo(ruta);
        ASSERT_GE(fd, 0);
        QFile archivo;
        // AutoCloseHandle hands the descriptor over to the QFile; without it close() would leave
        // the descriptor open.
        ASSERT_TRUE(archivo.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        archivo.write(bytes);
        // Closing flushes what QFile still buffers, so verificar, which is given only the path,
        // finds all 1000 bytes.
        archivo.close();
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_NO_THROW(InstaladorWindows::verificar(ruta, hash, 1000));
        // The announced hash may come in either case.
        EXPECT_NO_THROW(InstaladorWindows::verificar(ruta, hash.toUpper(), 1000));
        try {
            // The hash is right and only the size is off by one, so the message must be the one
            // about the size.
            InstaladorWindows::verificar(ruta, hash, 999);
            ADD_FAILURE();
        } catch (const ErrorDeFormato& e) {
            EXPECT_STREQ(e.what(), "El instalador no tiene el tamaño anunciado");
        }
        try {
            // Here the size is right and the hash differs, which gives the other message.
            InstaladorWindows::verificar(ruta, QString(64, QLatin1Char('0')), 1000);
            ADD_FAILURE();
        } catch (const ErrorDeFormato& e) {
            EXPECT_STREQ(e.what(), "El instalador no es el anunciado");
        }

        // A link placed at the path is replaced, never followed.
        QTemporaryDir fuera;
        const QString ajeno = fuera.filePath(QStringLiteral("ajeno"));
        // Opening for writing creates an empty file, and its size of 0 is what the last check of
        // this block relies on.
        QFile(ajeno).open(QIODevice::WriteOnly);
        // The path has to be free first, since QFile::link does not overwrite an existing name.
        InstaladorWindows::borrar(ruta);
        ASSERT_TRUE(QFile::link(ajeno, ruta));
        const int otro = InstaladorWindows::crearArchivo(ruta);
        ASSERT_GE(otro, 0);
        // Three bytes go through the new descriptor. Had the link been followed, they would be in
        // "ajeno" and its size would be 3 instead of 0.
        ASSERT_EQ(::write(otro, "abc", 3), 3);
        ::close(otro);
        EXPECT_FALSE(QFileInfo(ruta).isSymLink());
        EXPECT_EQ(QFileInfo(ajeno).size(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(carpeta)) << "the folder goes with its owner";
}

}  // namespace
