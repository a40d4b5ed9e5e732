/*
 * Builds small PNG, JPEG and WebP headers byte by byte and checks what the image rules make of
 * them: the format, the size in pixels, and the refusal of a logo or a cover photo. The builders
 * write the header fields that carry the size and put zeros or filler elsewhere, so their results
 * are headers rather than pictures that could be displayed. Each test walks a table of such byte
 * arrays and compares the rule's answer with the row's expectation, where nullopt stands for an
 * unknown format, an unreadable size or an accepted file.
 */
#include "core/offline/reglas_imagenes.h"

#include "apoyo.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

QByteArray bytes(std::initializer_list<int> valores) {
    QByteArray salida;
    for (int v : valores) {
        salida.append(char(v));
    }
    return salida;
}

// `tamano` must not be smaller than what `datos` already holds, since the number of zeros is the
// difference: 25 bytes padded to 30 get 5.
QByteArray rellenoHasta(QByteArray datos, qsizetype tamano) {
    datos.append(QByteArray(tamano - datos.size(), '\0'));
    return datos;
}

void grande32(QByteArray& b, quint32 v) {
    b.append(bytes({int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}));
}

void pequeno(QByteArray& b, quint32 v, int cuantos) {
    for (int i = 0; i < cuantos; ++i) {
        b.append(char(v >> (8 * i) & 0xFF));
    }
}

// Signature and IHDR chunk, padded with zeros to `tamano` bytes.
QByteArray png(quint32 ancho, quint32 alto, qsizetype tamano = 64) {
    QByteArray b = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    grande32(b, 13);
    b.append("IHDR");
    grande32(b, ancho);
    grande32(b, alto);
    // These five bytes complete the 13 declared for IHDR (4 + 4 + 5). The width starts at offset
    // 16 and the height fills 20 to 23, so a file cut to 23 bytes lacks the last byte of its
    // height.
    b.append(bytes({8, 6, 0, 0, 0}));
    return rellenoHasta(b, tamano);
}

// Start marker, an APP1 block of `exif` bytes, a fill byte when asked, then the frame header.
QByteArray jpeg(int ancho, int alto, int exif = 16, int marcaDeCuadro = 0xC0,
                bool relleno = false) {
    // The block length counts its own two bytes, hence exif + 2. With 16 the block ends at offset
    // 22, where the next marker starts; with 6000 it ends at 6006.
    QByteArray b = bytes({0xFF, 0xD8, 0xFF, 0xE1, (exif + 2) >> 8, (exif + 2) & 0xFF});
    b.append(QByteArray(exif, 'E'));
    if (relleno) {
        b.append(char(0xFF));
    }
    // A frame header stores the height before the width, the reverse of the parameters.
    b.append(bytes({0xFF, marcaDeCuadro, 0x00, 0x11, 0x08, alto >> 8, alto & 0xFF, ancho >> 8,
                    ancho & 0xFF, 0x03, 0x01, 0x22, 0x00}));
    return b;
}

QByteArray riff(const char* trozo) {
    QByteArray b("RIFF");
    pequeno(b, 1000, 4);
    b.append("WEBP");
    b.append(trozo);
    pequeno(b, 10, 4);
    return b;
}

QByteArray webpVp8x(quint32 ancho, quint32 alto) {
    QByteArray b = riff("VP8X");
    pequeno(b, 0, 4);
    // Each side is stored minus one in three bytes: 4000 becomes 3999, written 9F 0F 00. The
    // height ends at byte 30 of the file, so left(29) cuts it.
    pequeno(b, ancho - 1, 3);
    pequeno(b, alto - 1, 3);
    return b;
}

QByteArray webpVp8l(quint32 ancho, quint32 alto) {
    QByteArray b = riff("VP8L");
    b.append(char(0x2F));
    // Width and height, each minus one, take 14 bits apiece with the width lowest. 16384 becomes
    // 16383, which sets all 14 bits, so it is the largest side this form can hold.
    pequeno(b, (ancho - 1) | (alto - 1) << 14, 4);
    return rellenoHasta(b, 30);
}

QByteArray webpVp8(quint32 ancho, quint32 alto) {
    QByteArray b = riff("VP8 ");
    b.append(bytes({0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A}));
    // The top two bits of each field are the scale, not part of the size.
    pequeno(b, ancho | 0xC000, 2);
    pequeno(b, alto | 0x4000, 2);
    return b;
}

TEST(ImagenesTest, FormatAndSizeFromTheHeader) {
    const QByteArray jpegLargo = jpeg(1600, 1200, 6000);
    // Format and size are expected separately because a truncated file can still show its format.
    // The JPEG rows depend on the offsets of the builder: replace(22, ...) overwrites the 0xFF
    // that should open the marker after the 16-byte block, and left(6000) ends inside the large
    // block, before any frame.
    const struct {
        const char* caso;
        QByteArray archivo;
        std::optional<QString> formato;
        std::optional<MedidasDeImagen> medidas;
    } casos[] = {
        {"png", png(640, 480), q("png"), MedidasDeImagen{640, 480}},
        {"png enorme", png(0x80000000u, 1), q("png"), MedidasDeImagen{0x80000000LL, 1}},
        {"png sin IHDR entero", png(640, 480).left(23), q("png"), std::nullopt},
        {"png de 7 bytes", png(640, 480).left(7), std::nullopt, std::nullopt},
        {"jpeg", jpeg(1024, 768), q("jpeg"), MedidasDeImagen{1024, 768}},
        {"jpeg con EXIF grande", jpegLargo, q("jpeg"), MedidasDeImagen{1600, 1200}},
        {"jpeg progresivo con relleno", jpeg(800, 600, 16, 0xC2, true), q("jpeg"),
         MedidasDeImagen{800, 600}},
        {"jpeg: DHT no es un cuadro", jpeg(800, 600, 16, 0xC4), q("jpeg"), std::nullopt},
        {"jpeg cortado antes del cuadro", jpegLargo.left(6000), q("jpeg"), std::nullopt},
        {"jpeg sin marca tras el bloque", jpeg(800, 600).replace(22, 1, "\x00", 1), q("jpeg"),
         std::nullopt},
        {"jpeg de 3 bytes", bytes({0xFF, 0xD8, 0xFF}), q("jpeg"), std::nullopt},
        {"webp VP8X", webpVp8x(4000, 3000), q("webp"), MedidasDeImagen{4000, 3000}},
        {"webp VP8L", webpVp8l(16384, 1), q("webp"), MedidasDeImagen{16384, 1}},
        {"webp VP8", webpVp8(1200, 900), q("webp"), MedidasDeImagen{1200, 900}},
        {"webp de 29 bytes", webpVp8x(4000, 3000).left(29), q("webp"), std::nullopt},
        {"webp de otro trozo", rellenoHasta(riff("ALPH"), 30), q("webp"), std::nullopt},
        {"riff que no es webp", rellenoHasta(QByteArray("RIFF\0\0\0\0WAVE", 12), 40), std::nullopt,
         std::nullopt},
        {"gif", rellenoHasta("GIF89a", 40), std::nullopt, std::nullopt},
        {"vacío", QByteArray(), std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(formatoDeImagen(c.archivo), c.formato);
        const auto medidas = medidasDeImagen(c.archivo);
        // The fatal check comes first because the lines below read c.medidas, which holds a value
        // only if both sides agree. A mismatch also ends the test, leaving later rows unchecked.
        ASSERT_EQ(medidas.has_value(), c.medidas.has_value());
        if (medidas) {
            EXPECT_EQ(medidas->ancho, c.medidas->ancho);
            EXPECT_EQ(medidas->alto, c.medidas->alto);
        }
    }
}

TEST(ImagenesTest, LogoCheck) {
    const QString kNoPng = q("Ese archivo no es un PNG que se pueda abrir.");
    const QString kPequeno =
        q("El logo es muy pequeño: al menos 128 × 128 píxeles (mejor 256 o más).");
    // The limits are tested on both sides: 2 × 1024 × 1024 = 2,097,152 bytes pass and one more is
    // refused; 128 pixels pass and 127 on either side alone is refused.
    const struct {
        const char* caso;
        QByteArray archivo;
        std::optional<QString> mensaje;
    } casos[] = {
        {"128 × 128", png(128, 128), std::nullopt},
        {"justo 2 MiB", png(512, 512, 2'097'152), std::nullopt},
        {"un byte más", png(512, 512, 2'097'153), q("El logo pesa demasiado: hasta 2 MB.")},
        {"vacío", QByteArray(), q("El logo llegó vacío.")},
        {"127 × 512", png(127, 512), kPequeno},
        {"512 × 127", png(512, 127), kPequeno},
        {"jpeg", jpeg(512, 512), kNoPng},
        {"png cortado", png(512, 512).left(20), kNoPng},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto rechazo = revisarLogo(c.archivo);
        if (c.mensaje) {
            esperarRechazo(rechazo, 400, *c.mensaje);
        } else {
            EXPECT_FALSE(rechazo.has_value());
        }
    }
}

TEST(ImagenesTest, CoverCheck) {
    const QString kPequena =
        q("La foto es muy pequeña: al menos 800 píxeles de ancho (mejor 1600).");
    const QString kNoAbre = q("Esa foto no se puede abrir. Prueba a guardarla otra vez como JPG.");
    // Width alone does not decide: 600 × 900 and 800 × 10 pass while 799 × 799 is refused, which
    // fits a minimum of 800 on the longer side. A known format with an unreadable size gets
    // kNoAbre, whereas a GIF gets the message about formats.
    const struct {
        const char* caso;
        QByteArray archivo;
        std::optional<QString> mensaje;
    } casos[] = {
        {"retrato 600 × 900", jpeg(600, 900), std::nullopt},
        {"png 1600 × 1200", png(1600, 1200), std::nullopt},
        {"webp 800 × 10", webpVp8(800, 10), std::nullopt},
        {"799 × 799", jpeg(799, 799), kPequena},
        {"justo 8 MiB", png(1600, 900, 8'388'608), std::nullopt},
        {"un byte más", png(1600, 900, 8'388'609), q("La foto pesa demasiado: hasta 8 MB.")},
        {"vacía", QByteArray(), q("La foto llegó vacía.")},
        {"gif", rellenoHasta("GIF89a", 40), q("Súbela en JPG, PNG o WEBP.")},
        {"cuadro más allá de los bytes", jpeg(1600, 1200, 6000).left(6004), kNoAbre},
        {"webp de 29 bytes", webpVp8x(4000, 3000).left(29), kNoAbre},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto rechazo = revisarPortada(c.archivo);
        if (c.mensaje) {
            esperarRechazo(rechazo, 400, *c.mensaje);
        } else {
            EXPECT_FALSE(rechazo.has_value());
        }
    }
}

}  // namespace
