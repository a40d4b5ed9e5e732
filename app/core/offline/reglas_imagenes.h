#pragma once

#include "core/errors/api_exception.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Checks of the shop's logo and cover photo before they are uploaded or queued. Format and
// pixel size are read from the file's first bytes, without decoding the image. A refusal is
// an ApiException 400 with the message alone.

// "png", "jpeg" or "webp" by the file's signature; nothing for any other file.
std::optional<QString> formatoDeImagen(const QByteArray& bytes);

struct MedidasDeImagen {
    qint64 ancho = 0;
    qint64 alto = 0;
    bool operator==(const MedidasDeImagen&) const = default;
};
// Width and height from the PNG header, the JPEG frame header or the WebP (VP8, VP8L, VP8X)
// header; nothing when they cannot be read from the bytes at hand.
std::optional<MedidasDeImagen> medidasDeImagen(const QByteArray& bytes);

// A PNG of at most 2 MiB and at least 128 × 128 pixels.
std::optional<ApiException> revisarLogo(const QByteArray& bytes);
// JPEG, PNG or WebP of at most 8 MiB whose longer side has at least 800 pixels.
std::optional<ApiException> revisarPortada(const QByteArray& bytes);
