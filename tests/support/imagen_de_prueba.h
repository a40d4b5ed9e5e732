#pragma once

// A small picture as the bytes of a PNG file, for a server to answer with.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

inline QByteArray pngDePrueba(QSize tamano, QColor color) {
    QImage imagen(tamano, QImage::Format_RGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    imagen.save(&salida, "PNG");
    return bytes;
}
