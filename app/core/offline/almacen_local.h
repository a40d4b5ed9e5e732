#pragma once

#include "core/offline/parche_guardado.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One queued write as stored, in queue order.
struct OperacionGuardada {
    QString id;
    // The "Idempotency-Key" it goes up with: its id, and a new key whenever a change is merged
    // into it. A server that saw a key answers it again without reading the body, so a merged
    // text under the old key would never be applied. A row handed to the store without one
    // gets its id.
    QString claveDeEnvio;
    QString metodo;
    QString ruta;
    std::optional<QString> cuerpo;
    // Key in the file blobs of the file to upload, and its content type.
    std::optional<QString> archivo;
    std::optional<QString> tipoArchivo;
    QString descripcion;
    QDateTime creada;
    QString estado = QStringLiteral("pendiente");
    std::optional<QString> motivo;
    std::vector<ParcheGuardado> parches;
    QStringList refrescar;
    // The last attempt that went out for this row and got no answer back, which the server
    // may have applied: its sending key and body. A merge keeps it, so that once the row's
    // key is another the attempt goes again under its own key first, and what it answers (the
    // new revision or "updatedAt") reaches the merged text.
    std::optional<QString> claveEnDuda;
    std::optional<QString> cuerpoEnDuda;

    bool pendiente() const { return estado == u"pendiente"; }
    // An attempt in doubt went out under a key the row no longer goes with.
    bool otroEnvioEnDuda() const { return claveEnDuda && *claveEnDuda != claveDeEnvio; }
    bool operator==(const OperacionGuardada&) const = default;
};

// A stored file blob.
struct ArchivoGuardado {
    QByteArray datos;
    std::optional<QString> tipo;
    std::optional<QString> nombre{};
};

// A cached answer as stored: its JSON text (UTF-8) and when it was stored (in UTC).
struct RespuestaGuardada {
    QByteArray cuerpo;
    QDateTime guardada;
};

// Queued changes a damaged copy held that could not be read back into the new one. The copy
// set aside (`copia`, a file name beside the database) is kept, not swept after 30 days,
// until the user has seen this; `cuantos` is how many, when that is known.
struct CambiosPerdidos {
    QString copia;
    std::optional<int> cuantos;

    bool operator==(const CambiosPerdidos&) const = default;
};

// A patch that a queued change made to a cached answer and that the answer's stored text does
// not hold yet, with the time it was made.
struct RetoqueAnotado {
    ParcheGuardado parche;
    QDateTime hecho;
};

// The encrypted offline copy of one user: cached answers, meta values, the queue of writes
// waiting for the server, file blobs, and the patches noted for answers whose text does not
// hold them yet (an answer is its stored text with its notes applied in order). Every
// operation is synchronous and throws `ErrorDelAlmacen` (core/offline/sqlite.h). One caller
// at a time, from any one thread.
class AlmacenLocal {
public:
    virtual ~AlmacenLocal() = default;

    // Stores the answer under its cache key, a text that holds every patch noted for it: its
    // notes go in the same transaction (one of its own outside enTransaccion). Every 200th
    // write since the open keeps only the newest 4,000 answers, and those with notes. True when
    // this write pruned.
    virtual bool guardar(const QString& clave, const QByteArray& cuerpo,
                         const QDateTime& guardada) = 0;
    virtual std::optional<RespuestaGuardada> leer(const QString& clave) = 0;

    // Notes a patch made to the answer under `parche.clave` after its stored text; gives the
    // length of the note.
    virtual qsizetype anotarRetoque(const ParcheGuardado& parche, const QDateTime& hecho) = 0;
    // The notes of one answer, in the order they were made.
    virtual std::vector<RetoqueAnotado> retoquesDe(const QString& clave) = 0;
    // The answers with notes.
    virtual QStringList clavesConRetoques() = 0;

    virtual std::optional<QString> meta(const QString& clave) = 0;
    virtual void ponerMeta(const QString& clave, const QString& valor) = 0;

    // A row whose id is already queued stays as it is.
    virtual void encolar(const OperacionGuardada& operacion) = 0;
    // Replaces body, description, patches, paths to refresh, sending key and attempt in doubt
    // of a row that is still pending.
    virtual void sustituirEnCola(const OperacionGuardada& operacion) = 0;
    // Every row, pending and rejected, in queue order.
    virtual std::vector<OperacionGuardada> cola() = 0;
    virtual void quitarDeLaCola(const QString& id) = 0;
    virtual void marcarRechazada(const QString& id, const QString& motivo) = 0;

    virtual void guardarArchivo(const QString& clave, const QByteArray& datos,
                                const std::optional<QString>& nombre,
                                const std::optional<QString>& tipo, const QDateTime& guardado) = 0;
    virtual std::optional<ArchivoGuardado> leerArchivo(const QString& clave) = 0;
    virtual void borrarArchivo(const QString& clave) = 0;
    // The blob takes the key `a`, replacing any blob that had it.
    virtual void moverArchivo(const QString& de, const QString& a) = 0;
    // Each "documento/" key with its size; the blobs themselves are not read.
    virtual QMap<QString, qint64> archivos() = 0;

    // Oldest first.
    virtual std::vector<CambiosPerdidos> cambiosPerdidos() = 0;
    // The user has seen the notice: it goes, and the copy kept for it with its companions.
    virtual void olvidarCambiosPerdidos(const QString& copia) = 0;

    // Drops every cached answer with its notes and every blob except those waiting for
    // upload; the queue and the meta values stay.
    virtual void borrarRespuestas() = 0;
    // Runs `pasos` as one transaction: every write they make is kept, or none is (also when
    // the process dies halfway). Not nested, and not around the calls above that say they
    // run in a transaction of their own (moverArchivo, borrarRespuestas).
    virtual void enTransaccion(const std::function<void()>& pasos) = 0;
    // Inside enTransaccion: runs `pasos` so that when they throw only their own writes are
    // undone and the transaction goes on. When SQLite ended the whole transaction instead (a
    // full disk, an I/O error) the failure goes on as TransaccionPerdida.
    virtual void aparte(const std::function<void()>& pasos) = 0;
    virtual void cerrar() = 0;
};

// Whether the key handed to the opener was read from the secure store or made just now.
enum class OrigenDeLaClave { guardada, nueva };

// How long a statement waits for another process's lock on the file.
inline constexpr std::chrono::milliseconds kEsperaPorBloqueo{3000};

// Opens (or creates) the database at `ruta` with `clave`, 64 lower-case hexadecimal digits.
// A file found beside a new key is moved aside before the open, since no key opens it any
// more. A file that a stored key does not open, or that is damaged (checked before it is
// given out), is moved aside and made again: the new one gets the queued changes (with their
// files) and meta values that can still be read, through SQL and then page by page past the
// damaged pages. When queued changes may be missing from it, that is noted for the user
// (cambiosPerdidos) and the file set aside is kept until the user has seen it. A file no page
// of which reads back under the key (its first bytes, the cipher's salt, damaged, or written
// under another key) gives nothing back and is noted so, with how many changes unknown. Any
// other failure (a malformed key, another process holding the lock, a disk error) goes to the
// caller and nothing on disk is touched.
// At every open the database and its companions are made the owner's alone (0600), a file
// waiting for upload whose change never got queued is dropped, and files set aside over 30
// days ago, of any user, are deleted unless a notice keeps them.
std::unique_ptr<AlmacenLocal> abrirAlmacen(const QString& clave, const QString& ruta,
                                           OrigenDeLaClave origen = OrigenDeLaClave::guardada,
                                           std::chrono::milliseconds espera = kEsperaPorBloqueo);

// The same on a worker thread (the key derivation takes a while). Never empty on this platform:
// every device keeps an offline copy.
QCoro::Task<std::unique_ptr<AlmacenLocal>> abrirAlmacenAsync(QString clave, QString ruta,
                                                             OrigenDeLaClave origen);

// Deletes the database file and its "-wal", "-shm" and "-journal" companions, and the damaged
// copies of it kept for a notice (whose key goes with the file).
void borrarAlmacen(const QString& ruta);

// Renames the database file and its companions to `ruta` + ".apartada-<ms since epoch>" (+
// suffix) and returns that new path, or an empty text when there was no file.
QString apartarAlmacen(const QString& ruta);
