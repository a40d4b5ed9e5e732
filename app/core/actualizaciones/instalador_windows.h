#pragma once

#include <QString>

#include <optional>

// Where the installer is downloaded and how it is checked. The folder is the panel's own:
// made fresh in the system's temporary folder, exclusively and readable by the owner alone
// (0700), so no other account can place or swap a file in it. Nothing downloaded is ever run
// on this system.
class InstaladorWindows {
public:
    InstaladorWindows() = default;
    // Removes the folder with whatever is left in it.
    ~InstaladorWindows();

    InstaladorWindows(const InstaladorWindows&) = delete;
    InstaladorWindows& operator=(const InstaladorWindows&) = delete;

    // "velarix-actualizacion-<build>.exe" in the private folder, made on first use; throws
    // ErrorDeFormato when it cannot be made.
    QString rutaDeDescarga(qint64 buildNumber);
    // A descriptor open for writing on a new, empty file at `ruta` (any earlier file there is
    // removed first), never following a link; -1 on failure.
    static int crearArchivo(const QString& ruta);
    // Throws ErrorDeFormato when the file's length is not `size` ("El instalador no tiene el
    // tamaño anunciado") or its SHA-256 is not `sha256` ("El instalador no es el anunciado").
    static void verificar(const QString& ruta, const QString& sha256, qint64 size);
    // Ignores every failure.
    static void borrar(const QString& ruta);

    // The private folder, when made.
    const std::optional<QString>& carpeta() const { return carpeta_; }

private:
    std::optional<QString> carpeta_;
};
