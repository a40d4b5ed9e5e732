#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the offline database, with a message the user can read. `codigo` is SQLite's
// primary result code (SQLITE_NOTADB, SQLITE_BUSY, …), or 0 when SQLite did not fail.
class ErrorDelAlmacen : public std::runtime_error {
public:
    explicit ErrorDelAlmacen(const QString& mensaje, int codigo = 0);
    // The message for a failed SQLite call, from its code and SQLite's own text.
    static ErrorDelAlmacen deSqlite(int codigo, const QString& detalle);

    QString mensaje() const { return QString::fromUtf8(what()); }
    int codigo() const { return codigo_; }
    bool noEsBaseDeDatos() const;
    // The file opened but a page further in is damaged (SQLITE_CORRUPT).
    bool danada() const;
    bool bloqueada() const;
    bool discoLleno() const;
    bool errorDeDisco() const;

private:
    int codigo_;
};

// The transaction was rolled back as a whole by SQLite itself: nothing written in it stays.
class TransaccionPerdida : public ErrorDelAlmacen {
public:
    using ErrorDelAlmacen::ErrorDelAlmacen;
};

class Sentencia;

// One open connection, closed on destruction. Not shared between threads at the same time.
class BaseSqlite {
public:
    // Opens or creates the file. `espera` is how long a statement waits for another
    // connection's lock before failing with SQLITE_BUSY.
    static BaseSqlite abrir(const QString& ruta, std::chrono::milliseconds espera);

    BaseSqlite(BaseSqlite&&) noexcept = default;
    BaseSqlite& operator=(BaseSqlite&&) noexcept = default;
    ~BaseSqlite();

    // Runs one or more statements without parameters.
    void ejecutar(const char* sql);
    Sentencia preparar(const char* sql);
    // One statement, prepared on its first use on this connection and kept for the next ones;
    // when the returned one goes it is reset and its parameters cleared. A second use of the
    // same text while the first is still alive gets a statement of its own.
    Sentencia preparada(const char* sql);
    void cerrar();

    // Runs `fn` inside BEGIN IMMEDIATE … COMMIT, rolling back when it or the commit throws.
    template <typename F>
    void enTransaccion(F&& fn) {
        ejecutarPreparada("BEGIN IMMEDIATE");
        try {
            fn();
            ejecutarPreparada("COMMIT");
        } catch (...) {
            deshacer();
            throw;
        }
    }

    // Inside a transaction: runs `fn` under a savepoint, so that when it throws only its own
    // writes are undone and the transaction goes on. A failure after which SQLite ended the
    // whole transaction (a full disk, an I/O error) goes on as TransaccionPerdida.
    template <typename F>
    void aparte(F&& fn) {
        ejecutar("SAVEPOINT aparte");
        try {
            fn();
        } catch (const ErrorDelAlmacen& error) {
            if (!volverAlPunto()) {
                throw TransaccionPerdida(error.mensaje(), error.codigo());
            }
            throw;
        } catch (...) {
            volverAlPunto();
            throw;
        }
        ejecutar("RELEASE aparte");
    }

    // Whether a transaction is open on this connection.
    bool dentroDeTransaccion() const;

    sqlite3* handle() const { return db_.get(); }

private:
    struct Cerrar {
        void operator()(sqlite3* db) const;
    };
    struct Finalizar {
        void operator()(sqlite3_stmt* st) const;
    };
    struct Guardada {
        std::unique_ptr<sqlite3_stmt, Finalizar> st;
        bool enUso = false;
    };
    explicit BaseSqlite(sqlite3* db) : db_(db) {}
    void ejecutarPreparada(const char* sql);
    void deshacer() noexcept;
    // Undoes the writes since the savepoint; false when there is no transaction left.
    bool volverAlPunto() noexcept;

    std::unique_ptr<sqlite3, Cerrar> db_;
    // Finalized before the connection closes. Nodes keep their address, which the statements
    // lent out point to.
    std::unordered_map<std::string, Guardada> guardadas_;
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Sentencia {
public:
    Sentencia(Sentencia&&) noexcept = default;
    Sentencia& operator=(Sentencia&&) noexcept = default;
    ~Sentencia() = default;

    // The statement keeps the bytes it is given until it goes, so SQLite reads them in place.
    Sentencia& enlazar(int indice, const QString& texto);
    Sentencia& enlazar(int indice, const std::optional<QString>& texto);
    Sentencia& enlazar(int indice, qint64 numero);
    // Text already in UTF-8, bound as text.
    Sentencia& enlazarUtf8(int indice, const QByteArray& texto);
    Sentencia& enlazarBytes(int indice, const QByteArray& datos);

    // Steps once: true while a row is ready, false when the statement is done.
    bool paso();
    // Runs a statement that returns no rows.
    void ejecutar();

    bool esNulo(int columna) const;
    QString texto(int columna) const;
    // The column's text as SQLite keeps it, in UTF-8.
    QByteArray textoUtf8(int columna) const;
    std::optional<QString> textoOpcional(int columna) const;
    qint64 entero(int columna) const;
    QByteArray bytes(int columna) const;

private:
    friend class BaseSqlite;
    // Finalizes an own statement; resets a lent one and gives it back to its connection.
    struct Soltar {
        bool* enUso = nullptr;
        void operator()(sqlite3_stmt* st) const;
    };
    Sentencia(sqlite3_stmt* st, sqlite3* db, bool* enUso = nullptr)
        : st_(st, Soltar{enUso}), db_(db) {}
    void comprobar(int resultado) const;

    // Before the statement, so that it lets go of them first.
    std::vector<QByteArray> enlazados_;
    std::unique_ptr<sqlite3_stmt, Soltar> st_;
    sqlite3* db_;
};
