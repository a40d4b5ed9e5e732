#pragma once

#include <QString>

#include <stdexcept>

// A file that could not be read or written; what() and mensaje() say so in Spanish, with the
// file system's reason.
class ErrorDeArchivo : public std::runtime_error {
public:
    explicit ErrorDeArchivo(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}

    const QString& mensaje() const { return mensaje_; }

private:
    QString mensaje_;
};
