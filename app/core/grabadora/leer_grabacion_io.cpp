/*
 * Identifies a recording's container from its leading bytes and reads a recording file while
 * consuming it. The two functions are independent: the caller reads first and then passes the
 * bytes on to be identified.
 */
#include "core/grabadora/leer_grabacion_io.h"

#include "core/grabadora/grabadora.h"

#include <QFile>

#include <cstring>

namespace {

// The length test comes first so that memcmp stays inside the array: "ftyp" at offset 4 needs at
// least 8 bytes, and shorter input is simply no match.
bool empieza(const QByteArray& bytes, qsizetype desde, QByteArrayView firma) {
    return bytes.size() >= desde + firma.size() &&
           std::memcmp(bytes.constData() + desde, firma.data(), size_t(firma.size())) == 0;
}

}  // namespace

std::optional<TipoDeGrabacion> tipoDeGrabacion(const QByteArray& bytes) {
    if (empieza(bytes, 0, "OggS")) {
        return TipoDeGrabacion{QStringLiteral("ogg"), QStringLiteral("audio/ogg")};
    }
    if (empieza(bytes, 0, QByteArrayView("\x1A\x45\xDF\xA3", 4))) {
        return TipoDeGrabacion{QStringLiteral("webm"), QStringLiteral("audio/webm")};
    }
    if (empieza(bytes, 4, "ftyp")) {
        return TipoDeGrabacion{QStringLiteral("m4a"), QStringLiteral("audio/mp4")};
    }
    if (empieza(bytes, 0, "RIFF")) {
        return TipoDeGrabacion{QStringLiteral("wav"), QStringLiteral("audio/wav")};
    }
    // ADTS: twelve set sync bits, then the MPEG version bit and a layer that must be zero.
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0xFF && (quint8(bytes[1]) & 0xF6) == 0xF0) {
        return TipoDeGrabacion{QStringLiteral("aac"), QStringLiteral("audio/aac")};
    }
    return std::nullopt;
}

QByteArray leerGrabacion(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw ErrorDeGrabacion(QStringLiteral("No se pudo leer la grabación: ") +
                               archivo.errorString());
    }
    const QByteArray bytes = archivo.readAll();
    // Error and message are copied before close() and remove(), which can change the file's error
    // state. The file is deleted even when the read failed.
    const bool leido = archivo.error() == QFileDevice::NoError;
    const QString motivo = archivo.errorString();
    archivo.close();
    archivo.remove();
    if (!leido) {
        throw ErrorDeGrabacion(QStringLiteral("No se pudo leer la grabación: ") + motivo);
    }
    return bytes;
}
