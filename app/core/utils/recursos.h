#pragma once

#include <QByteArray>
#include <QString>

// The application's own files that the build puts beside its library ("data/assets/..."),
// found from where the library was loaded, never from the working folder.

// The full path of `relativa` ("assets/fuentes/DejaVuSans.ttf") inside the library's folder.
QString rutaDeRecurso(const QString& relativa);
// Its bytes; empty when it cannot be read.
QByteArray leerRecurso(const QString& relativa);
