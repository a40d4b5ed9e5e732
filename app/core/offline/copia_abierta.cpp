/*
 * Opens, closes and deletes the encrypted database of one user at a time. `abrir` settles the path
 * first, then the key, then the file, and fills `almacen_` and `usuario_` only at the end. Both
 * coroutines that wait and then go on must allow for this object being destroyed, or `terminar`
 * being called, in the meantime.
 */
#include "core/offline/copia_abierta.h"

#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"
#include "core/utils/registro.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// 32 bytes from the system's secure generator, as 64 lower-case hexadecimal digits.
QString nuevaClaveDeBase() {
    quint32 palabras[8];
    QRandomGenerator::system()->fillRange(palabras);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(palabras), sizeof(palabras)).toHex());
}

}  // namespace

bool claveDeUsuarioValida(const QString& usuario) {
    // Neither "/" nor "." is accepted, so the key cannot lead the path out of its folder.
    static const QRegularExpression valida(QStringLiteral("^[A-Za-z0-9_-]{1,120}$"));
    return valida.match(usuario).hasMatch();
}

CopiaAbierta::CopiaAbierta(Carpeta carpeta, ClavesSeguras& seguras)
    : carpeta_(std::move(carpeta)), seguras_(seguras) {}

std::optional<QString> CopiaAbierta::rutaDe(const QString& usuario) const {
    // The folder is asked for on each call; an empty function counts as no folder.
    const std::optional<QString> carpeta = carpeta_ ? carpeta_() : std::nullopt;
    if (!carpeta || !claveDeUsuarioValida(usuario)) {
        return std::nullopt;
    }
    return *carpeta + u"/sin-conexion/"_qs + usuario + u".db"_qs;
}

QCoro::Task<AlmacenLocal*> CopiaAbierta::abrir(QString usuario) {
    // Tested after every wait below, before any member is used again.
    const QPointer<CopiaAbierta> vivo(this);
    const std::optional<QString> ruta = rutaDe(usuario);
    if (!ruta || terminada_) {
        co_return nullptr;
    }
    std::optional<QString> clave = co_await seguras_.leer(usuario);
    if (!vivo) {
        co_return nullptr;
    }
    OrigenDeLaClave origen = OrigenDeLaClave::guardada;
    if (!clave) {
        clave = nuevaClaveDeBase();
        // The key is stored before the file exists: if this throws, no database has been written
        // under a key that nobody kept.
        co_await seguras_.guardar(usuario, *clave);
        if (!vivo) {
            co_return nullptr;
        }
        origen = OrigenDeLaClave::nueva;
    }
    const QString donde = *ruta;
    std::unique_ptr<AlmacenLocal> almacen = co_await abrirAlmacenAsync(*clave, donde, origen);
    if (!vivo) {
        co_return nullptr;
    }
    // `terminar` may have been called during the waits, after the first test passed, so the store
    // just opened is closed instead of kept.
    if (terminada_) {
        almacen->cerrar();
        co_return nullptr;
    }
    // No wait separates these two assignments, so `esDe` cannot see one without the other. The
    // pointer returned stays owned here and ends with `cerrar`.
    usuario_ = usuario;
    almacen_ = std::move(almacen);
    co_return almacen_.get();
}

QCoro::Task<bool> CopiaAbierta::tieneClave(QString usuario) {
    const std::optional<QString> clave = co_await seguras_.leer(usuario);
    co_return clave.has_value();
}

void CopiaAbierta::cerrar() {
    if (almacen_) {
        try {
            almacen_->cerrar();
        } catch (const ErrorDelAlmacen& error) {
            qCWarning(lcOffline).noquote() << "no se pudo cerrar la copia:" << error.mensaje();
        }
    }
    // Reached after a failed close too, so the object is ready for another `abrir`.
    almacen_.reset();
    usuario_.reset();
}

// Nothing of this object is touched after the wait: the store may be gone by then.
QCoro::Task<void> CopiaAbierta::borrar(QString usuario) {
    // Without a path there is no file to delete, and the key is removed all the same.
    if (const std::optional<QString> ruta = rutaDe(usuario)) {
        try {
            borrarAlmacen(*ruta);
        } catch (const ErrorDelAlmacen& error) {
            qCWarning(lcOffline).noquote() << "no se pudo borrar la copia:" << error.mensaje();
            co_return;
        }
    }
    try {
        co_await seguras_.borrar(usuario);
    } catch (const ErrorDeAlmacenSeguro& error) {
        qCWarning(lcOffline).noquote()
            << "no se pudo borrar la clave de la copia:" << QString::fromUtf8(error.what());
    }
}
