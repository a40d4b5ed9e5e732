#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The container of a finished recording, told by its first bytes.
struct TipoDeGrabacion {
    QString extension;  // "m4a"
    QString mime;       // "audio/mp4"

    bool operator==(const TipoDeGrabacion&) const = default;
};

// Ogg, WebM, MP4 ("ftyp" at byte 4), WAV (RIFF) or raw AAC (an ADTS header); none for
// anything else.
std::optional<TipoDeGrabacion> tipoDeGrabacion(const QByteArray& bytes);

// The file at `ruta`, read whole and then deleted (a failed delete is ignored). A file that
// cannot be read throws ErrorDeGrabacion.
QByteArray leerGrabacion(const QString& ruta);
