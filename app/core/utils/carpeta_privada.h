#pragma once

class QString;

// Makes the folder `ruta` for this account alone: it and every missing folder above it are made
// with mode 0700 (never wider for a moment, whatever the umask), and an existing `ruta` is
// narrowed to 0700. Folders above it that already exist are left as they are. False when it
// cannot be made or narrowed, or something other than a folder is in the way.
bool crearCarpetaPrivada(const QString& ruta);
