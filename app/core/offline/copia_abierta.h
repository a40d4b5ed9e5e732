#pragma once

#include "core/offline/almacen_local.h"
#include "core/offline/claves_seguras.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where each user's offline copy lives, with which key, and which one is open: at most one
// at a time. The copy of a user key is "<carpeta>/sin-conexion/<usuario>.db", encrypted
// under a random key kept in the secure store; both are made on first use. The user key
// becomes a file name, so only a well-formed one (claveDeUsuarioValida) has a copy. A key
// and its file go together: the key is deleted only once its file is, since a file whose key
// is gone can never be read. UI thread only.
class CopiaAbierta : public QObject {
    Q_OBJECT
public:
    // The application-support folder, or none when this device keeps no offline copy.
    using Carpeta = std::function<std::optional<QString>()>;

    CopiaAbierta(Carpeta carpeta, ClavesSeguras& seguras);

    AlmacenLocal* almacen() const { return almacen_.get(); }
    const std::optional<QString>& usuario() const { return usuario_; }
    bool esDe(const QString& usuario) const { return almacen_ && usuario_ == usuario; }

    // Opens the copy of `usuario`; any other must be closed first. Null when the device keeps
    // no copy, the user key is no file name, or terminar() came first. Throws ErrorDelAlmacen
    // and ErrorDeAlmacenSeguro.
    QCoro::Task<AlmacenLocal*> abrir(QString usuario);
    // Whether the user has a key, that is, a copy. Throws ErrorDeAlmacenSeguro.
    QCoro::Task<bool> tieneClave(QString usuario);
    // Closes the open copy, if any.
    void cerrar();
    // Deletes the closed copy of `usuario`, then its key. A failure is logged and leaves the
    // key: the next sign-out tries again.
    QCoro::Task<void> borrar(QString usuario);
    // Opens no copy any more (the store is being disposed).
    void terminar() { terminada_ = true; }

private:
    std::optional<QString> rutaDe(const QString& usuario) const;

    Carpeta carpeta_;
    ClavesSeguras& seguras_;
    std::optional<QString> usuario_;
    std::unique_ptr<AlmacenLocal> almacen_;
    bool terminada_ = false;
};

// A user key is "<tenantId|plataforma>_<sub>" made of letters, digits, "_" and "-" (1 to 120).
bool claveDeUsuarioValida(const QString& usuario);
