#pragma once

#include "core/offline/sqlite.h"

#include <QString>

#include <chrono>

// A raw connection to a store file under its key, for what the store itself never does:
// damaging it, holding its lock, looking at rows the store keeps to itself.
inline BaseSqlite conexionDirecta(const QString& ruta, const QString& clave) {
    BaseSqlite db = BaseSqlite::abrir(ruta, std::chrono::milliseconds(100));
    db.ejecutar(("PRAGMA key = '" + clave.toLatin1() + "'").constData());
    return db;
}

// The first column of the first row of `sql`.
inline qint64 contar(BaseSqlite& db, const char* sql) {
    Sentencia st = db.preparar(sql);
    st.paso();
    return st.entero(0);
}
