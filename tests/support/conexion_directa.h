#pragma once

#include "core/offline/sqlite.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <map>
#include <string>
#include <vector>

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

// Writes over the middle of page `pagina` (numbered from 1, of SQLCipher's 1 KiB) of a store
// file: that page no longer reads back. False when the file could not be written.
inline bool danarPagina(const QString& ruta, quint32 pagina) {
    constexpr qint64 kPagina = 1024;
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadWrite) &&
           archivo.seek((pagina - 1) * kPagina + kPagina / 2) &&
           archivo.write(QByteArray(64, '\xff')) == 64;
}

// The root page of every table and index of a store file.
inline std::map<QString, quint32> raicesDe(const QString& ruta, const QString& clave) {
    BaseSqlite db = conexionDirecta(ruta, clave);
    Sentencia st = db.preparar("SELECT name, rootpage FROM sqlite_master");
    std::map<QString, quint32> raices;
    while (st.paso()) {
        raices[st.texto(0)] = quint32(st.entero(1));
    }
    return raices;
}

// The cells of every table of a store file that hold `texto` (as "tabla.columna"), read as text
// whatever their type. A file without tables gives "sin tablas": it was not the store.
inline std::vector<std::string> celdasCon(const QString& ruta, const QString& clave,
                                          const QString& texto) {
    BaseSqlite db = conexionDirecta(ruta, clave);
    std::vector<QString> tablas;
    for (Sentencia st = db.preparar("SELECT name FROM sqlite_master WHERE type = 'table'");
         st.paso();) {
        tablas.push_back(st.texto(0));
    }
    std::vector<std::string> celdas;
    if (tablas.empty()) {
        celdas.push_back("sin tablas");
    }
    const QString buscado = QString(texto).replace(QLatin1Char('\''), QStringLiteral("''"));
    for (const QString& tabla : tablas) {
        const QByteArray info = ("PRAGMA table_info(\"" + tabla + "\")").toUtf8();
        for (Sentencia columnas = db.preparar(info.constData()); columnas.paso();) {
            const QString columna = columnas.texto(1);
            const QByteArray busca = ("SELECT count(*) FROM \"" + tabla + "\" WHERE instr(CAST(\"" +
                                      columna + "\" AS TEXT), '" + buscado + "') > 0")
                                         .toUtf8();
            if (contar(db, busca.constData()) > 0) {
                celdas.push_back((tabla + QLatin1Char('.') + columna).toStdString());
            }
        }
    }
    return celdas;
}
