/*
 * Wraps SQLite connections and statements in owning types and turns failed calls into
 * ErrorDelAlmacen, whose messages are written for the user. BaseSqlite opens the connection and
 * hands out Sentencia objects, either owned outright or lent from a cache keyed by SQL text. A
 * Sentencia is bound, stepped with paso and read column by column while a row is ready. Lent ones
 * point to a statement and a flag inside the cache, so they must be gone before their connection
 * closes.
 */
#include "core/offline/sqlite.h"

#include <sqlcipher/sqlite3.h>

namespace {

// The message describes the connection's latest failed call, so it must be read before another
// call on db replaces it. With no connection, only the generic text for the code is available.
QString mensajeDe(sqlite3* db, int resultado) {
    if (db) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return QString::fromUtf8(sqlite3_errstr(resultado));
}

[[noreturn]] void fallar(sqlite3* db, int resultado) {
    throw ErrorDelAlmacen::deSqlite(resultado, mensajeDe(db, resultado));
}

}  // namespace

// The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff gives 10,
// SQLITE_IOERR. That lets the predicates below compare with primary codes alone.
ErrorDelAlmacen::ErrorDelAlmacen(const QString& mensaje, int codigo)
    : std::runtime_error(mensaje.toStdString()), codigo_(codigo & 0xff) {}

ErrorDelAlmacen ErrorDelAlmacen::deSqlite(int codigo, const QString& detalle) {
    switch (codigo & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorDelAlmacen(
                u"Otra ventana de Velarix está usando la copia sin conexión. "
                u"Ciérrala e inténtalo de nuevo."_qs,
                codigo);
        case SQLITE_FULL:
            return ErrorDelAlmacen(
                u"El disco está lleno: no se pudo guardar en la copia sin conexión."_qs, codigo);
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return ErrorDelAlmacen(
                u"No se pudo leer o escribir la copia sin conexión en el disco ("_qs + detalle +
                    u")."_qs,
                codigo);
        case SQLITE_NOTADB:
            return ErrorDelAlmacen(u"La copia sin conexión no se puede abrir con su clave."_qs,
                                   codigo);
        default:
            return ErrorDelAlmacen(u"Error de la copia sin conexión: "_qs + detalle, codigo);
    }
}

bool ErrorDelAlmacen::noEsBaseDeDatos() const {
    return codigo_ == SQLITE_NOTADB;
}
bool ErrorDelAlmacen::danada() const {
    return codigo_ == SQLITE_CORRUPT;
}
bool ErrorDelAlmacen::bloqueada() const {
    return codigo_ == SQLITE_BUSY || codigo_ == SQLITE_LOCKED;
}
bool ErrorDelAlmacen::discoLleno() const {
    return codigo_ == SQLITE_FULL;
}
bool ErrorDelAlmacen::errorDeDisco() const {
    return codigo_ == SQLITE_IOERR || codigo_ == SQLITE_CANTOPEN || codigo_ == SQLITE_READONLY ||
           codigo_ == SQLITE_PERM;
}

// Accepts a connection that still has statements: an owned Sentencia that outlives it keeps it
// half-closed until that statement is finalized.
void BaseSqlite::Cerrar::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

BaseSqlite BaseSqlite::abrir(const QString& ruta, std::chrono::milliseconds espera) {
    sqlite3* db = nullptr;
    const int resultado =
        sqlite3_open_v2(ruta.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the check, since SQLite usually hands back a connection even when
    // opening fails; it is closed on unwinding, after fallar has copied its message.
    BaseSqlite base(db);
    if (resultado != SQLITE_OK) {
        fallar(db, resultado);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(espera.count()));
    return base;
}

BaseSqlite::~BaseSqlite() {
    // Every statement goes before the connection, which would otherwise stay open for them.
    guardadas_.clear();
}

void BaseSqlite::ejecutar(const char* sql) {
    char* error = nullptr;
    const int resultado = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error);
    if (resultado != SQLITE_OK) {
        const QString mensaje = error ? QString::fromUtf8(error) : mensajeDe(db_.get(), resultado);
        sqlite3_free(error);
        throw ErrorDelAlmacen::deSqlite(resultado, mensaje);
    }
}

Sentencia BaseSqlite::preparar(const char* sql) {
    sqlite3_stmt* st = nullptr;
    const int resultado = sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr);
    if (resultado != SQLITE_OK) {
        sqlite3_finalize(st);
        fallar(db_.get(), resultado);
    }
    return Sentencia(st, db_.get());
}

Sentencia BaseSqlite::preparada(const char* sql) {
    Guardada& guardada = guardadas_[sql];
    // Sharing the statement would rebind and restart the query still using it, so a nested use
    // compiles its own.
    if (guardada.enUso) {
        return preparar(sql);
    }
    if (!guardada.st) {
        sqlite3_stmt* st = nullptr;
        const int resultado = sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr);
        if (resultado != SQLITE_OK) {
            sqlite3_finalize(st);
            // Drops the entry left without a statement; `guardada` dangles from here on.
            guardadas_.erase(sql);
            fallar(db_.get(), resultado);
        }
        guardada.st.reset(st);
    }
    guardada.enUso = true;
    return Sentencia(guardada.st.get(), db_.get(), &guardada.enUso);
}

// The temporary Sentencia dies before this returns, even when ejecutar throws, so the cached
// statement is already reset and free for its next use.
void BaseSqlite::ejecutarPreparada(const char* sql) {
    preparada(sql).ejecutar();
}

void BaseSqlite::cerrar() {
    guardadas_.clear();
    db_.reset();
}

void BaseSqlite::Finalizar::operator()(sqlite3_stmt* st) const {
    sqlite3_finalize(st);
}

bool BaseSqlite::dentroDeTransaccion() const {
    return sqlite3_get_autocommit(db_.get()) == 0;
}

// The result is ignored because SQLite may already have rolled back by itself, and ROLLBACK then
// fails with nothing left to undo.
void BaseSqlite::deshacer() noexcept {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// ROLLBACK TO undoes the writes but leaves the savepoint on the stack, so RELEASE must follow to
// remove it. Autocommit is tested first: once SQLite has ended the transaction, there is no
// savepoint to return to.
bool BaseSqlite::volverAlPunto() noexcept {
    return sqlite3_get_autocommit(db_.get()) == 0 &&
           sqlite3_exec(db_.get(), "ROLLBACK TO aparte; RELEASE aparte", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
}

void Sentencia::Soltar::operator()(sqlite3_stmt* st) const {
    if (!enUso) {
        sqlite3_finalize(st);
        return;
    }
    // Reset also ends the read a half-stepped query keeps open.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    *enUso = false;
}

void Sentencia::comprobar(int resultado) const {
    if (resultado != SQLITE_OK) {
        fallar(db_, resultado);
    }
}

Sentencia& Sentencia::enlazar(int indice, const QString& texto) {
    return enlazarUtf8(indice, texto.toUtf8());
}

// SQLITE_STATIC makes SQLite read the buffer in place, so the entry in enlazados_ must outlive
// every step. Growing the vector moves the QByteArray handles, not their heap buffers, so earlier
// pointers stay valid. Empty text is bound as '' and not NULL, because constData() is never null.
Sentencia& Sentencia::enlazarUtf8(int indice, const QByteArray& texto) {
    const QByteArray& utf8 = enlazados_.emplace_back(texto);
    comprobar(sqlite3_bind_text64(st_.get(), indice, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Sentencia& Sentencia::enlazar(int indice, const std::optional<QString>& texto) {
    if (!texto) {
        comprobar(sqlite3_bind_null(st_.get(), indice));
        return *this;
    }
    return enlazar(indice, *texto);
}

Sentencia& Sentencia::enlazar(int indice, qint64 numero) {
    comprobar(sqlite3_bind_int64(st_.get(), indice, numero));
    return *this;
}

Sentencia& Sentencia::enlazarBytes(int indice, const QByteArray& datos) {
    // SQLite copies the bytes; an empty array must still be a blob, not NULL.
    static const char vacio = 0;
    comprobar(sqlite3_bind_blob64(st_.get(), indice, datos.isEmpty() ? &vacio : datos.constData(),
                                  sqlite3_uint64(datos.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Sentencia::paso() {
    const int resultado = sqlite3_step(st_.get());
    if (resultado == SQLITE_ROW) {
        return true;
    }
    if (resultado == SQLITE_DONE) {
        return false;
    }
    fallar(db_, resultado);
}

// Discards any rows. The final reset lets the same Sentencia run again with its bindings kept.
void Sentencia::ejecutar() {
    while (paso()) {
    }
    sqlite3_reset(st_.get());
}

bool Sentencia::esNulo(int columna) const {
    return sqlite3_column_type(st_.get(), columna) == SQLITE_NULL;
}

// The text is fetched before its length because that call may convert the value to UTF-8, and the
// length must count the converted bytes. NULL gives a null QString.
QString Sentencia::texto(int columna) const {
    const auto* datos = reinterpret_cast<const char*>(sqlite3_column_text(st_.get(), columna));
    const int largo = sqlite3_column_bytes(st_.get(), columna);
    return datos ? QString::fromUtf8(datos, largo) : QString();
}

QByteArray Sentencia::textoUtf8(int columna) const {
    const auto* datos = reinterpret_cast<const char*>(sqlite3_column_text(st_.get(), columna));
    const int largo = sqlite3_column_bytes(st_.get(), columna);
    return datos ? QByteArray(datos, largo) : QByteArray();
}

std::optional<QString> Sentencia::textoOpcional(int columna) const {
    if (esNulo(columna)) {
        return std::nullopt;
    }
    return texto(columna);
}

qint64 Sentencia::entero(int columna) const {
    return sqlite3_column_int64(st_.get(), columna);
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an empty
// array; esNulo tells them apart.
QByteArray Sentencia::bytes(int columna) const {
    const void* datos = sqlite3_column_blob(st_.get(), columna);
    const int largo = sqlite3_column_bytes(st_.get(), columna);
    return datos ? QByteArray(static_cast<const char*>(datos), largo) : QByteArray();
}
