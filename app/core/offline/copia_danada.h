#pragma once

#include "core/offline/paginas_de_sqlite.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// What the pages of a damaged copy still hold of the queue and the meta values.
struct LecturaPorPaginas {
    // Queued rows by their place in the queue ("orden"): the record's values, column by
    // column, as many as the row was written with.
    std::map<qint64, std::vector<ValorGuardado>> cola;
    std::map<QString, QString> meta;
    // Queued rows that were in the copy and are not read back, neither here nor by SQL: 0 when
    // none, none when some may be missing and how many is not known.
    std::optional<int> perdidas = 0;
};

// The store's own tables read off the pages of a damaged copy (PaginasDeSqlite), for the rows
// SQL no longer reaches. A row's table is told by its record's shape, since the tables' roots
// may be among the damaged pages. Freed pages hold no old rows (the store deletes securely),
// so every row found is one the copy held when it was last written. The queue's index (id and
// place of every queued row) says which rows are missing when it reads back whole; when it
// does not, the damaged pages are accounted for one by one: a page of another table, an
// interior page of the queue or an overflow page of a known row hides no queued row.
class CopiaDanada {
public:
    // None when no page reads back under `clave`.
    static std::unique_ptr<CopiaDanada> abrir(const QString& ruta, const QString& clave);

    // Reads every page. `leidas`: the places of the queued rows SQL read already. Nothing is
    // taken while a write-ahead log beside the file still holds pages the file may lack (SQLite
    // moves them into the file when it closes it): how many rows are missing is not known then.
    LecturaPorPaginas leer(const std::set<qint64>& leidas);
    // After leer: the values of the "archivos" row of `clave`, when it reads back.
    std::optional<std::vector<ValorGuardado>> archivo(const QString& clave);

private:
    explicit CopiaDanada(std::unique_ptr<PaginasDeSqlite> paginas);

    std::unique_ptr<PaginasDeSqlite> paginas_;
    bool conRegistro_ = false;
    std::map<QString, CeldaDePagina> archivos_;
};
