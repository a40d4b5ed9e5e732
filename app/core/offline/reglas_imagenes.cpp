/*
 * Recognises an image by its leading signature, reads its pixel size from the offsets of that
 * format's header, and refuses a logo or cover photo that breaks a limit. Both reviews test
 * emptiness, weight, format and then measures, and answer with the first refusal only. The byte
 * readers do no bounds check, so the code that calls them must first make sure the bytes exist.
 */
#include "core/offline/reglas_imagenes.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaximoDelLogo = 2 * 1024 * 1024;
constexpr qsizetype kMaximoDeLaPortada = 8 * 1024 * 1024;

// QByteArray yields char, which may be signed; going through quint8 keeps 0xFF as 255, where a
// negative value would fill the upper bits and spoil the shifts.
quint32 byteEn(const QByteArray& bytes, qsizetype i) {
    return quint8(bytes[i]);
}

quint32 grande16(const QByteArray& b, qsizetype i) {
    return byteEn(b, i) << 8 | byteEn(b, i + 1);
}

quint32 grande32(const QByteArray& b, qsizetype i) {
    return grande16(b, i) << 16 | grande16(b, i + 2);
}

quint32 pequeno16(const QByteArray& b, qsizetype i) {
    return byteEn(b, i) | byteEn(b, i + 1) << 8;
}

quint32 pequeno24(const QByteArray& b, qsizetype i) {
    return pequeno16(b, i) | byteEn(b, i + 2) << 16;
}

quint32 pequeno32(const QByteArray& b, qsizetype i) {
    return pequeno24(b, i) | byteEn(b, i + 3) << 24;
}

std::optional<MedidasDeImagen> medidasDeJpeg(const QByteArray& b) {
    qsizetype i = 2;
    // The furthest byte read below is i + 8, so this bound covers each access in the loop.
    while (i + 9 < b.size()) {
        if (byteEn(b, i) != 0xFF) {
            return std::nullopt;
        }
        const quint32 marca = byteEn(b, i + 1);
        // Extra 0xFF bytes may pad a marker, so step one byte and look again.
        if (marca == 0xFF) {
            ++i;
            continue;
        }
        const bool inicioDeCuadro =
            marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 && marca != 0xCC;
        if (inicioDeCuadro) {
            // The frame header stores the height before the width.
            return MedidasDeImagen{grande16(b, i + 7), grande16(b, i + 5)};
        }
        // The segment length counts its own two bytes but not the marker's two: at i = 2 with
        // length 16, the next marker is at 20.
        i += 2 + grande16(b, i + 2);
    }
    return std::nullopt;
}

std::optional<MedidasDeImagen> medidasDeWebp(const QByteArray& b) {
    if (b.size() < 30) {
        return std::nullopt;
    }
    const QByteArray trozo = b.mid(12, 4);
    if (trozo == "VP8X") {
        // VP8X and VP8L store each side minus one, so a stored 799 means 800 pixels.
        return MedidasDeImagen{1 + qint64(pequeno24(b, 24)), 1 + qint64(pequeno24(b, 27))};
    }
    if (trozo == "VP8L") {
        const quint32 bits = pequeno32(b, 21);
        return MedidasDeImagen{1 + qint64(bits & 0x3FFF), 1 + qint64((bits >> 14) & 0x3FFF)};
    }
    if (trozo == "VP8 ") {
        // The top two bits of each field are a scaling hint, not part of the size.
        return MedidasDeImagen{pequeno16(b, 26) & 0x3FFF, pequeno16(b, 28) & 0x3FFF};
    }
    return std::nullopt;
}

ApiException rechazo(const QString& mensaje) {
    return ApiException(mensaje, 400, ApiErrorType::unknown);
}

}  // namespace

std::optional<QString> formatoDeImagen(const QByteArray& bytes) {
    if (bytes.size() >= 8 && bytes.startsWith("\x89PNG")) {
        return u"png"_s;
    }
    if (bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF")) {
        return u"jpeg"_s;
    }
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return u"webp"_s;
    }
    return std::nullopt;
}

std::optional<MedidasDeImagen> medidasDeImagen(const QByteArray& bytes) {
    const std::optional<QString> formato = formatoDeImagen(bytes);
    if (formato == u"png") {
        // A PNG is recognised from 8 bytes on, but its height ends at byte 23, so a cut file can
        // have a format and no measures.
        if (bytes.size() < 24) {
            return std::nullopt;
        }
        return MedidasDeImagen{grande32(bytes, 16), grande32(bytes, 20)};
    }
    if (formato == u"jpeg") {
        return medidasDeJpeg(bytes);
    }
    if (formato == u"webp") {
        return medidasDeWebp(bytes);
    }
    return std::nullopt;
}

std::optional<ApiException> revisarLogo(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return rechazo(u"El logo llegó vacío."_s);
    }
    if (bytes.size() > kMaximoDelLogo) {
        return rechazo(u"El logo pesa demasiado: hasta 2 MB."_s);
    }
    const std::optional<MedidasDeImagen> medidas = medidasDeImagen(bytes);
    if (formatoDeImagen(bytes) != u"png" || !medidas) {
        return rechazo(u"Ese archivo no es un PNG que se pueda abrir."_s);
    }
    if (medidas->ancho < 128 || medidas->alto < 128) {
        return rechazo(u"El logo es muy pequeño: al menos 128 × 128 píxeles (mejor 256 o más)."_s);
    }
    return std::nullopt;
}

std::optional<ApiException> revisarPortada(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return rechazo(u"La foto llegó vacía."_s);
    }
    if (bytes.size() > kMaximoDeLaPortada) {
        return rechazo(u"La foto pesa demasiado: hasta 8 MB."_s);
    }
    if (!formatoDeImagen(bytes)) {
        return rechazo(u"Súbela en JPG, PNG o WEBP."_s);
    }
    const std::optional<MedidasDeImagen> medidas = medidasDeImagen(bytes);
    if (!medidas) {
        return rechazo(u"Esa foto no se puede abrir. Prueba a guardarla otra vez como JPG."_s);
    }
    // The orientation does not matter: 800 × 450 and 450 × 800 both pass.
    if (std::max(medidas->ancho, medidas->alto) < 800) {
        return rechazo(u"La foto es muy pequeña: al menos 800 píxeles de ancho (mejor 1600)."_s);
    }
    return std::nullopt;
}
