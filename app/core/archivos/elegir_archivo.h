#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class FileSelector;

// A file the user picked, read whole into memory.
struct ArchivoElegido {
    // The name with its extension, without folder: "Foto.JPG".
    QString nombre;
    QByteArray bytes;
    // After the last dot, lower-cased ("jpg"); the whole name lower-cased when it has no dot.
    QString extension;

    bool operator==(const ArchivoElegido&) const = default;
};

// Picks one file with the desktop's open dialog. Sizes and types are the calling screen's to
// check; nothing is copied anywhere.
class ElegirArchivo {
public:
    explicit ElegirArchivo(FileSelector& selector) : selector_(selector) {}

    // `extensiones` without dots, lower-case ("pdf", "jpg"); the dialog shows only those (in
    // either case). None when the user cancels. A file that cannot be read throws
    // ErrorDeArchivo.
    QCoro::Task<std::optional<ArchivoElegido>> pedir(QStringList extensiones) const;

    // The part of `nombre` that ArchivoElegido::extension holds.
    static QString extensionDe(const QString& nombre);
    // "Archivos (*.pdf *.PDF)"-style filters for the dialog; empty for no extension.
    static QStringList filtros(const QStringList& extensiones, const QString& rotulo);

private:
    FileSelector& selector_;
};
