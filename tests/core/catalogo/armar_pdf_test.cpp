/*
 * Checks the steps around writing a catalogue's PDF: shrinking photos, fetching them, loading the
 * fonts, keeping the last PDF of each catalogue and naming the file. Photos come from a fake
 * server and are kept twice, in memory and as files in a folder of the account, and the tests
 * count requests to tell which source answered. The caches outlive a single test, so the fixture
 * clears them before and after, and clearing them midway stands for a new run of the program. The
 * last tests are plain checks of file names and of copying a section's settings.
 */
#include "core/catalogo/armar_pdf.h"
#include "core/archivos/error_de_archivo.h"
#include "core/pdf/maqueta/imagen_pdf.h"
#include "core/utils/recursos.h"

#include "entorno.h"
#include "imagen_de_prueba.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// Bytes that are not a picture give a null image with an empty size, so the size checks fail on
// them without a separate test.
QImage imagenDeBytesArmar(const QByteArray& bytes) {
    return QImage::fromData(bytes);
}

// A JPEG of baseline frames has SOF0 and no progressive SOF2.
bool esJpegBasico(const QByteArray& b) {
    // The lengths are explicit because these are raw bytes, not text. Searching the whole file
    // works since compressed JPEG data writes a zero after each FF byte, so FF C0 and FF C2 don't
    // turn up there by chance.
    return b.startsWith("\xFF\xD8") && b.contains(QByteArray("\xFF\xC0", 2)) &&
           !b.contains(QByteArray("\xFF\xC2", 2));
}

// The quantisation tables of a JPEG (its DQT segments), which its quality sets.
QByteArray tablasDeJpeg(const QByteArray& b) {
    QByteArray tablas;
    // Starts at 2 to skip the opening marker. Each segment has a four-byte head, FF, marker and
    // length, which must fit before it is read. The casts matter, as a signed char would never
    // equal 0xFF.
    for (qsizetype i = 2; i + 4 <= b.size() && uchar(b[i]) == 0xFF;) {
        const uchar marca = uchar(b[i + 1]);
        // Big-endian, and it counts its own two bytes but not the marker's. A segment with one
        // 8-bit table has length 67: 65 bytes of content, and the next segment 69 bytes further
        // on.
        const int largo = (uchar(b[i + 2]) << 8) | uchar(b[i + 3]);
        if (marca == 0xDB) {
            tablas += b.mid(i + 4, largo - 2);
        }
        // After this marker comes compressed data, which has no lengths to follow, so the walk has
        // to stop here.
        if (marca == 0xDA) {
            break;
        }
        i += 2 + largo;
    }
    return tablas;
}

// Only the permission bits, to compare with values such as 0600. A path that can't be read gives
// −1, which matches no mode.
int modoDe(const QString& ruta) {
    struct stat s {};
    return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? int(s.st_mode & 0777) : -1;
}

// Names the stored copy of a photo, from its path and side joined as "/f/a.png@600".
QString sha1Hex(const QString& texto) {
    return QString::fromLatin1(
        QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Names an account's folder, so the account's id is not visible on disk and can't bring odd
// characters into the path.
QString sha256Hex(const QString& texto) {
    return QString::fromLatin1(
        QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Accounts of their own, so that each test has its own folders below the (test-mode)
// application-support folder, and empty memory caches, as a fresh run.
class ArmarPdf : public ::testing::Test {
protected:
    void SetUp() override { _olvidarCaches(); }
    void TearDown() override {
        _olvidarCaches();
        for (const QString& c : {cuenta, otra}) {
            QDir(carpetaDeCuenta(c)).removeRecursively();
            // One test puts a plain file where this folder should be. removeRecursively does
            // nothing with a file, and remove does nothing with a folder, so both are needed.
            QFile::remove(carpetaDeCuenta(c));
        }
    }
    // Repeats the layout the tested code uses. The tests look for files here, so the two have to
    // change together.
    static QString carpetaDeCuenta(const QString& c) {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/catalogos/" +
               sha256Hex(c);
    }
    int pedidosA(const std::string& ruta) const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The comparison adds 0 or 1. The path must match exactly.
            n += p.path == ruta;
        }
        return n;
    }
    void servirFoto(const std::string& ruta, QSize tamano) {
        e.server.on("GET", ruta,
                    Respuesta{.body = pngDePrueba(tamano, QColor("#C9A24A")).toStdString(),
                              .contentType = "image/png"});
    }

    // A random id per test object, so leftovers of an interrupted run can't pass for copies made
    // by this one.
    const QString cuenta = "t1_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString otra = "t1_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Entorno e;
};

// One section with one row per photo, the rows' ids being their positions. A path may appear both
// as logo and as photo.
DatosCatalogo datosConFotos(const QString& logo, const QStringList& fotos) {
    DatosCatalogo d;
    d.tienda.nombre = "Bisutería Luna";
    d.tienda.logo = logo;
    Seccion s;
    s.titulo = "Aretes";
    for (int i = 0; i < fotos.size(); ++i) {
        FilaProducto f;
        f.id = QString::number(i);
        f.nombre = "Producto";
        f.fotos = {fotos[i]};
        s.filas.push_back(f);
    }
    d.secciones.push_back(s);
    return d;
}

TEST(ReducirFoto, LadoMayorAlLadoPedidoComoJpegBasico) {
    // The longer side becomes 600 and the other follows the proportion: 1200×800 gives 600×400,
    // whichever way the picture is turned.
    const struct {
        QSize origen;
        QSize esperado;
    } casos[] = {{{1200, 800}, {600, 400}}, {{800, 1200}, {400, 600}}, {{900, 900}, {600, 600}}};
    for (const auto& c : casos) {
        const QByteArray salida = reducirFoto({pngDePrueba(c.origen, Qt::red), 600});
        EXPECT_TRUE(esJpegBasico(salida)) << c.origen.width();
        EXPECT_EQ(imagenDeBytesArmar(salida).size(), c.esperado) << c.origen.width();
    }
    // Quality 80: the tables of the same picture written at 80, and not those of 75 or 90.
    const auto tablasA = [](int calidad) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The pixels are left unset because the tables depend on the quality alone, not on the
        // picture.
        QImage(QSize(600, 400), QImage::Format_RGB32).save(&buffer, "JPEG", calidad);
        return tablasDeJpeg(bytes);
    };
    const QByteArray tablas = tablasDeJpeg(reducirFoto({pngDePrueba({1200, 800}, Qt::red), 600}));
    // Guards the comparison: output that isn't a JPEG would yield no tables at all.
    ASSERT_FALSE(tablas.isEmpty());
    EXPECT_EQ(tablas, tablasA(80));
    EXPECT_NE(tablas, tablasA(75));
    EXPECT_NE(tablas, tablasA(90));
    // Within the side, or no picture at all: the bytes as they came.
    const QByteArray pequena = pngDePrueba({500, 300}, Qt::red);
    // Not even re-encoded: a small PNG stays a PNG, byte for byte.
    EXPECT_EQ(reducirFoto({pequena, 600}), pequena);
    EXPECT_EQ(reducirFoto({"no es una foto", 600}), QByteArray("no es una foto"));
}

TEST(LadoDeLasFotos, SeisCientosONovecientos) {
    for (Modelo m : {Modelo::cuadricula, Modelo::lista, Modelo::minimalista, Modelo::blackFriday,
                     Modelo::album}) {
        EXPECT_EQ(ladoDeLasFotos(m), 600);
    }
    // The side is part of a stored copy's name, so moving a model to the other group makes its
    // photos be fetched again.
    for (Modelo m : {Modelo::destacado, Modelo::navidad, Modelo::sanValentin, Modelo::diaDeLaMadre,
                     Modelo::revista}) {
        EXPECT_EQ(ladoDeLasFotos(m), 900);
    }
}

TEST_F(ArmarPdf, LogoSinReducirFotoDelLogoUnaVezYBytesIlegiblesFuera) {
    servirFoto("/f/logo.png", {1200, 800});
    servirFoto("/f/grande.png", {1200, 800});
    // The request succeeds, but the body isn't a picture. It must be dropped just like
    // /f/falta.png, which the server doesn't have.
    e.server.on("GET", "/f/rota.jpg", Respuesta{.body = "basura", .contentType = "image/jpeg"});
    const DatosCatalogo d = datosConFotos(
        "/f/logo.png", {"/f/logo.png", "/f/grande.png", "/f/rota.jpg", "/f/falta.png"});
    // The logo is also the first product's photo, but it is listed once.
    EXPECT_EQ(fotosQueUsa(d),
              QStringList({"/f/logo.png", "/f/grande.png", "/f/rota.jpg", "/f/falta.png"}));
    const auto fotos = esperar(_fotosDe(e.api, cuenta, d, 600));
    // Four paths are asked for and two come back. A photo that fails is left out without making
    // the others fail.
    ASSERT_EQ(fotos.size(), 2u);
    // The logo keeps its 1200×800 although the side is 600, while the other photo of the same size
    // is reduced.
    EXPECT_EQ(fotos.at("/f/logo.png")->tamano(), QSizeF(1200, 800));
    EXPECT_TRUE(fotos.at("/f/grande.png")->esJpeg());
    EXPECT_EQ(fotos.at("/f/grande.png")->tamano(), QSizeF(600, 400));
    EXPECT_EQ(pedidosA("/f/logo.png"), 1);
}

TEST_F(ArmarPdf, OtroServidorSinElTokenYHttpSoloALaMaquina) {
    // A session is needed for the check to mean something: without a token, no request would carry
    // the header anyway.
    esperar(e.tokens.saveSession(jwt("u1")));
    FakeServer otro;
    otro.on("GET", "/f/a.png",
            Respuesta{.body = pngDePrueba({1200, 800}, Qt::blue).toStdString(),
                      .contentType = "image/png"});
    servirFoto("/f/propia.png", {100, 100});
    const QString ajena = otro.baseUrl().toString() + "/f/a.png";
    const QByteArray bytes = esperar(_foto(e.api, cuenta, ajena, 600, false));
    EXPECT_EQ(imagenDeBytesArmar(bytes).size(), QSize(600, 400));
    ASSERT_EQ(otro.peticiones().size(), 1u);
    EXPECT_FALSE(otro.peticiones()[0].header("Authorization"));
    // The server's own photos go with the client, token included.
    esperar(_foto(e.api, cuenta, "/f/propia.png", 600, false));
    const auto propia =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.path == "/f/propia.png"; });
    ASSERT_TRUE(propia);
    EXPECT_TRUE(propia->header("Authorization"));
    // Plain http to another machine is never asked.
    EXPECT_ANY_THROW(esperar(_foto(e.api, cuenta, "http://192.0.2.7/f/a.png", 600, false)));
    // The machine is the local one here, so it is the scheme alone that gets refused.
    EXPECT_ANY_THROW(esperar(_foto(e.api, cuenta, "ftp://127.0.0.1/f/a.png", 600, false)));
}

TEST_F(ArmarPdf, CacheEnMemoriaLadoNuevoYCopiaSinConexionPorCuenta) {
    servirFoto("/f/a.png", {1200, 800});
    // /f/nueva.png is never served, so each call has one photo that works and one that fails.
    const DatosCatalogo d = datosConFotos("", {"/f/a.png", "/f/nueva.png"});
    esperar(_fotosDe(e.api, cuenta, d, 600));
    const size_t primera = e.server.peticiones().size();
    esperar(_fotosDe(e.api, cuenta, d, 600));
    // The one that failed is asked again; the other comes from memory.
    EXPECT_EQ(pedidosA("/f/a.png"), 1);
    // Just one more request than after the first call: failures are not remembered, so a photo
    // that appears later is found.
    EXPECT_EQ(e.server.peticiones().size(), primera + 1);
    // Another side is another entry: the 600 version in memory can't serve 900, so the original is
    // fetched again.
    esperar(_fotosDe(e.api, cuenta, d, 900));
    EXPECT_EQ(pedidosA("/f/a.png"), 2);

    const QString copia = carpetaDeCuenta(cuenta) + "/fotos/" + sha1Hex("/f/a.png@600");
    ASSERT_TRUE(QFile::exists(copia));
    // Copies are readable only by the user who owns them, and so is the folder that holds them.
    EXPECT_EQ(modoDe(copia), 0600);
    EXPECT_EQ(modoDe(carpetaDeCuenta(cuenta) + "/fotos"), 0700);

    // A new run without the server: the copy at that side, nothing for the one never seen.
    _olvidarCaches();
    // With memory cleared and the server down, only the files on disk can answer.
    e.server.bajar();
    auto fotos = esperar(_fotosDe(e.api, cuenta, d, 600));
    ASSERT_EQ(fotos.size(), 1u);
    EXPECT_EQ(fotos.at("/f/a.png")->tamano(), QSizeF(600, 400));
    // Another account never reads the first one's copies.
    fotos = esperar(_fotosDe(e.api, otra, d, 600));
    EXPECT_TRUE(fotos.empty());
}

TEST_F(ArmarPdf, CopiaQueNoSePuedeEscribirNoPierdeLaFotoNiElPdf) {
    servirFoto("/f/a.png", {1200, 800});
    // A folder where the copy should go makes every write of it fail.
    const QString fotos = *_carpeta(cuenta, "fotos");
    ASSERT_TRUE(QDir().mkpath(fotos + "/" + sha1Hex("/f/a.png@600")));
    // The copy can't be stored, but that must not cost the photo already fetched.
    const QByteArray bytes = esperar(_foto(e.api, cuenta, "/f/a.png", 600, false));
    EXPECT_EQ(imagenDeBytesArmar(bytes).size(), QSize(600, 400));
    const QString pdf = *_carpeta(cuenta, "pdf");
    ASSERT_TRUE(QDir().mkpath(pdf + "/c1.pdf"));
    // Keeping the last PDF is an extra, so a failure to write it is swallowed instead of reaching
    // the caller.
    EXPECT_NO_THROW(guardarUltimoPdf(cuenta, "c1", "%PDF"));

    // A folder that cannot be made (a file in its way): photos stay in memory only.
    _olvidarCaches();
    // A plain file with the name of the account's folder, so no folder can be created below it.
    // TearDown removes it.
    QFile estorbo(carpetaDeCuenta(otra));
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    const auto sinCarpeta = _carpeta(otra, "fotos");
    const QByteArray enMemoria = esperar(_foto(e.api, otra, "/f/a.png", 600, false));
    EXPECT_FALSE(sinCarpeta);
    EXPECT_EQ(imagenDeBytesArmar(enMemoria).size(), QSize(600, 400));
}

TEST_F(ArmarPdf, UltimoPdfPorIdYNadaParaUnIdQueNoEsNombre) {
    guardarUltimoPdf(cuenta, "c1", "%PDF-uno");
    guardarUltimoPdf(cuenta, "c2", "%PDF-dos");
    // Saving c1 again replaces its file: two files remain after three saves, and c1 holds the last
    // bytes.
    guardarUltimoPdf(cuenta, "c1", "%PDF-otra vez");
    const QString pdf = carpetaDeCuenta(cuenta) + "/pdf";
    EXPECT_EQ(QDir(pdf).entryList(QDir::Files), QStringList({"c1.pdf", "c2.pdf"}));
    QFile uno(pdf + "/c1.pdf");
    ASSERT_TRUE(uno.open(QIODevice::ReadOnly));
    EXPECT_EQ(uno.readAll(), QByteArray("%PDF-otra vez"));
    EXPECT_EQ(modoDe(pdf), 0700);
    EXPECT_EQ(modoDe(pdf + "/c1.pdf"), 0600);

    // Ids that could leave the folder, or that aren't a plain file name, are ignored without an
    // error.
    for (const char* malo : {"../x", "", "a/b", "a\\b", ".."}) {
        guardarUltimoPdf(cuenta, malo, "%PDF");
        EXPECT_TRUE(idDeArchivoValido(malo) == false) << malo;
    }
    // Built from a QChar because a C string would end at the null character and the id would be
    // just "a".
    guardarUltimoPdf(cuenta, QString("a") + QChar(u'\0') + "b", "%PDF");
    EXPECT_EQ(QDir(pdf).entryList(QDir::Files).size(), 2);
    // This is where "../x" would have ended up, one level above the pdf folder.
    EXPECT_FALSE(QFile::exists(carpetaDeCuenta(cuenta) + "/x.pdf"));
    // Without an account nothing is written at all.
    guardarUltimoPdf(std::nullopt, "c3", "%PDF");
    EXPECT_FALSE(_carpeta(std::nullopt, "pdf"));
}

TEST_F(ArmarPdf, LetrasUnaVezYUnaQueFaltaSeReintenta) {
    // Stands in for the resource reader and returns no bytes for a single font, leaving the rest
    // as they are.
    const auto sinGelasioBold = [](const QString& ruta) {
        return ruta.endsWith("Gelasio-Bold.ttf") ? QByteArray() : leerRecurso(ruta);
    };
    try {
        _cargarLetras(sinGelasioBold);
        // Reached only if nothing was thrown. A missing font stops the catalogue instead of being
        // replaced by another.
        FAIL() << "sin la letra no hay catálogo";
    } catch (const ErrorDeCatalogo& error) {
        EXPECT_EQ(error.mensaje(),
                  "No se pudo leer la letra «Gelasio-Bold» del catálogo. "
                  "Reinstala el panel e inténtalo de nuevo.");
    }
    // The failed load above must not be remembered: this one starts again and finds all seven
    // families, each with its normal and bold faces.
    const auto& letras = cargarLetras();
    EXPECT_EQ(letras.size(), 7u);
    for (const char* f : {"Gelasio", "Playfair Display", "Montserrat", "Inter", "Nunito", "Caveat",
                          "DejaVu Sans"}) {
        EXPECT_TRUE(letras.count(f) && letras.at(f).normal && letras.at(f).negrita) << f;
    }
    // Comparing addresses shows that the second call returns the stored set rather than an equal
    // one loaded again.
    EXPECT_EQ(&cargarLetras(), &letras);
    EXPECT_EQ(cargarLetras().at("Inter").normal, letras.at("Inter").normal);
}

TEST_F(ArmarPdf, ElUltimoPdfSeLeeConSuHoraYNadaParaLoQueNoEsNombre) {
    const QString pdf = carpetaDeCuenta(cuenta) + "/pdf";
    // An id never saved gives nothing, not an error. Asking already creates the folder with its
    // private mode, which the plants below need.
    EXPECT_FALSE(esperar(ultimoPdf(cuenta, "nunca")));
    EXPECT_EQ(modoDe(pdf), 0700);

    // A file planted where a bad id would point is never opened.
    for (const char* malo : {"", "a/b", "a\\b", "..", "x..y"}) {
        QFile plantado(pdf + "/" + malo + ".pdf");
        // "a/b" can't be created, as there is no folder "a", so a failed open is accepted here.
        // The read must give nothing either way.
        if (plantado.open(QIODevice::WriteOnly)) {
            plantado.write("%PDF-plantado");
            plantado.close();
        }
        EXPECT_FALSE(esperar(ultimoPdf(cuenta, malo))) << malo;
    }

    guardarUltimoPdf(cuenta, "c1", "%PDF-uno");
    const std::optional<UltimoPdf> ultimo = esperar(ultimoPdf(cuenta, "c1"));
    ASSERT_TRUE(ultimo);
    EXPECT_EQ(ultimo->bytes, "%PDF-uno");
    // The time comes from the file itself, in local time, so no separate record of it is needed.
    EXPECT_EQ(ultimo->cuando, QFileInfo(pdf + "/c1.pdf").lastModified().toLocalTime());
    EXPECT_EQ(ultimo->cuando.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(esperar(ultimoPdf(std::nullopt, "c1")));

    // A file that is there but cannot be read fails.
    guardarUltimoPdf(cuenta, "c2", "%PDF-dos");
    ASSERT_EQ(::chmod(QFile::encodeName(pdf + "/c2.pdf").constData(), 0), 0);
    QFile sinPermiso(pdf + "/c2.pdf");
    // A user with full rights can open the file even with mode 0. The failure can't be provoked
    // then, so the check is skipped.
    if (!sinPermiso.open(QIODevice::ReadOnly)) {
        EXPECT_THROW(esperar(ultimoPdf(cuenta, "c2")), ErrorDeArchivo);
    }
    // A folder named like the PDF fails for any user. It exists but can't be read as a file, which
    // is an error and not "nothing saved".
    ASSERT_TRUE(QDir().mkpath(pdf + "/c3.pdf"));
    EXPECT_THROW(esperar(ultimoPdf(cuenta, "c3")), ErrorDeArchivo);
}

TEST(NombreDelPdfTest, LaPalabraDelEnlaceLimpiaYLaFechaSinCeros) {
    struct Caso {
        const char* enlace;
        QDate dia;
        const char* nombre;
    };
    // Slashes and backslashes are removed, so "a/b\c" gives "abc". If nothing usable remains, as
    // with "/..", the word "catalogo" takes its place, as it does for an empty link.
    for (const Caso& caso : {Caso{"promo", QDate(2025, 1, 1), "catalogo-promo-1-ene-2025.pdf"},
                             Caso{"", QDate(2024, 12, 31), "catalogo-catalogo-31-dic-2024.pdf"},
                             Caso{"a/b\\c", QDate(2025, 12, 5), "catalogo-abc-5-dic-2025.pdf"},
                             Caso{"/..", QDate(2025, 12, 5), "catalogo-catalogo-5-dic-2025.pdf"}}) {
        DatosCatalogo datos;
        datos.ajustes.enlace = caso.enlace;
        datos.fecha = QDateTime(caso.dia, QTime(10, 0));
        EXPECT_EQ(nombreDelPdf(datos), caso.nombre) << caso.enlace;
    }
}

TEST(SeccionElegidaTest, CopiarCambiaSoloLoDadoYQuitarNombreGana) {
    SeccionElegida s;
    s.categoriaId = "c1";
    s.nombre = "Aretes";
    s.productos = {"p1", "p2"};
    s.fuera = {"p3"};
    s.nuevosEntran = false;
    // With no arguments every field is carried over.
    const SeccionElegida igual = s.copiar();
    EXPECT_EQ(igual.categoriaId, "c1");
    EXPECT_EQ(igual.nombre, s.nombre);
    EXPECT_EQ(igual.productos, s.productos);
    EXPECT_EQ(igual.fuera, s.fuera);
    EXPECT_FALSE(igual.nuevosEntran);

    // A missing name in the changes means "leave it", so removing one needs its own flag, and that
    // flag wins over a name given with it.
    const SeccionElegida sinNombre = s.copiar({.nombre = "X", .quitarNombre = true});
    EXPECT_FALSE(sinNombre.nombre);
    const SeccionElegida otra =
        s.copiar({.nombre = "Collares", .nuevosEntran = true, .productos = QStringList{"p9"}});
    EXPECT_EQ(otra.nombre, "Collares");
    EXPECT_TRUE(otra.nuevosEntran);
    // The given list replaces the old one, it isn't added to p1 and p2. The fields not given, such
    // as fuera, stay as they were.
    EXPECT_EQ(otra.productos, QStringList{"p9"});
    EXPECT_EQ(otra.fuera, s.fuera);

    EXPECT_EQ(textoDe(Modelo::sanValentin), "Modelo.sanValentin");
    EXPECT_EQ(textoDe(QueLleva::deACuatro), "QueLleva.deACuatro");
}

}  // namespace
