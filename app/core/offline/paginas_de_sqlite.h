#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// One value of a stored record: NULL, an integer, a real, a text or a blob.
using ValorGuardado = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// What a page of the file is, from its first byte.
enum class ClaseDePagina { otra, tablaInterior, tablaHoja, indiceInterior, indiceHoja };

// One cell of a b-tree page. A table leaf's cell is a row (`rowid` and its record); an index
// page's cell (interior ones too) is an entry; an interior page's cell names its left child.
struct CeldaDePagina {
    qint64 rowid = 0;
    quint32 hija = 0;
    // The record's bytes kept on the page, the record's whole size, and the page where the
    // rest begins (0 when it all fits).
    QByteArray local;
    qint64 tamano = 0;
    quint32 desborde = 0;
};

struct PaginaLeida {
    ClaseDePagina clase = ClaseDePagina::otra;
    std::vector<CeldaDePagina> celdas;
    // The right-most child of an interior page.
    quint32 derecha = 0;

    bool interior() const {
        return clase == ClaseDePagina::tablaInterior || clase == ClaseDePagina::indiceInterior;
    }
    // Every child of an interior page, left to right.
    std::vector<quint32> hijas() const;
};

// A SQLCipher 3 database file read page by page in memory, for a copy that SQL can no longer
// read: a damaged page on a table's way down hides every row below it from SQL, while the
// pages below still hold them, and each page's HMAC tells whether that page reads back.
// The library's defaults are assumed (1 KiB pages, PBKDF2-HMAC-SHA1 with 64,000 iterations,
// AES-256-CBC and an HMAC-SHA1 over each page and its number), as the store never changes
// them. Nothing decrypted is written anywhere.
class PaginasDeSqlite {
public:
    // None when the file cannot be read or no page reads back under the passphrase `clave`
    // (a wrong key, or a file that is not such a database).
    static std::unique_ptr<PaginasDeSqlite> abrir(const QString& ruta, const QString& clave);
    ~PaginasDeSqlite();
    PaginasDeSqlite(const PaginasDeSqlite&) = delete;
    PaginasDeSqlite& operator=(const PaginasDeSqlite&) = delete;

    // Pages in the file, numbered from 1.
    quint32 cuantas() const { return cuantas_; }
    // The page decrypted, or none when it does not read back (or is out of range).
    std::optional<QByteArray> bytes(quint32 pagina);
    // The page as a b-tree page; `otra` for a page that is not one (overflow, free list).
    // None when it does not read back or its cells make no sense.
    std::optional<PaginaLeida> leer(quint32 pagina);
    // The first `hasta` values of a cell's record (all of them by default), reading the
    // overflow pages only when they are needed. None when a page it needs does not read back
    // or the record makes no sense.
    std::optional<std::vector<ValorGuardado>> valores(const CeldaDePagina& celda,
                                                      std::size_t hasta = SIZE_MAX);
    // The serial types of a cell's record (its columns' kinds), from the record's header.
    std::optional<std::vector<qint64>> tipos(const CeldaDePagina& celda);
    // The overflow pages of a record whose first overflow page is `primera` and `fuera` of
    // whose bytes are off its page, in order, up to and with the first one that does not read
    // back.
    std::vector<quint32> desbordes(quint32 primera, qint64 fuera);

private:
    PaginasDeSqlite() = default;
    bool leerRegistro(const CeldaDePagina& celda,
                      const std::function<bool(const QByteArray&, bool& corto)>& leer);
    std::optional<QByteArray> cargaEntera(const CeldaDePagina& celda);

    QFile archivo_;
    quint32 cuantas_ = 0;
    unsigned char claveDeCifrado_[32] = {};
    unsigned char claveDeHmac_[32] = {};
};
