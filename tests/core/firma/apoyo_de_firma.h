#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// The conversions the signing tests write bytes and read messages with.
inline QByteArray hex(const char* texto) {
    return QByteArray::fromHex(texto);
}

inline std::string texto(const QString& s) {
    return s.toStdString();
}
