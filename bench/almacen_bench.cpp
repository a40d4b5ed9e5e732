// The offline store against raw SQLCipher on the same bytes, so the store's own cost shows.
#include "core/offline/almacen_local.h"
#include "core/offline/retoques.h"
#include "core/offline/sqlite.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The store and the raw database are both opened with this one key, so neither side gets a
// different one.
const QString kClave(64, QLatin1Char('a'));

// The JSON around the filler takes 11 characters, 9 before it and 2 after, so the result is
// exactly `bytes` long: 51,200 asked for gives 51,189 of 'x'. `bytes` must be at least 11.
QByteArray respuestaDe(qsizetype bytes) {
    return "{\"data\":\"" + QByteArray(bytes - 11, 'x') + "\"}";
}

// `dir` has to stay above `almacen`: the store's path is made from it, and members are destroyed
// in reverse, so the store goes before its folder is removed.
struct Almacen {
    QTemporaryDir dir;
    std::unique_ptr<AlmacenLocal> almacen = abrirAlmacen(kClave, dir.filePath(u"u.db"_qs));
};

void GuardarRespuesta50KB(benchmark::State& state) {
    Almacen a;
    const QByteArray cuerpo = respuestaDe(50 * 1024);
    qint64 ms = 0;
    for (auto _ : state) {
        a.almacen->guardar(u"/api/admin/historia/pacientes"_qs, cuerpo,
                           QDateTime::fromMSecsSinceEpoch(++ms));
    }
}

void LeerRespuesta50KB(benchmark::State& state) {
    Almacen a;
    a.almacen->guardar(u"/api/admin/historia/pacientes"_qs, respuestaDe(50 * 1024),
                       QDateTime::fromMSecsSinceEpoch(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.almacen->leer(u"/api/admin/historia/pacientes"_qs));
    }
}

// The 200th write, which prunes a store of 4,199 answers to 4,000.
void PodaACuatroMil(benchmark::State& state) {
    // The 4,000 writes before the loop are twenty full rounds of 200, so with 199 untimed writes a
    // pass the timed one falls on write 4,200, then 4,400, and so on.
    Almacen a;
    qint64 ms = 0;
    for (int i = 0; i < 4000; ++i) {
        a.almacen->guardar(u"base/"_qs + QString::number(i), "{}",
                           QDateTime::fromMSecsSinceEpoch(++ms));
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 199; ++i) {
            ++ms;
            // `ms` goes on from 4,000 and never repeats, so each name is new: the first pass
            // writes nueva/4001 to nueva/4199 here and times nueva/4200.
            a.almacen->guardar(u"nueva/"_qs + QString::number(ms), "{}",
                               QDateTime::fromMSecsSinceEpoch(ms));
        }
        state.ResumeTiming();
        ++ms;
        a.almacen->guardar(u"nueva/"_qs + QString::number(ms), "{}",
                           QDateTime::fromMSecsSinceEpoch(ms));
    }
}

void RetoqueSobreCincoMil(benchmark::State& state) {
    Json respuesta = {{"data", Json::array()}};
    for (int i = 0; i < 5000; ++i) {
        respuesta["data"].push_back({{"id", "p" + std::to_string(i)},
                                     {"nombre", "Producto " + std::to_string(i)},
                                     {"stock", i}});
    }
    // The patch aims at p4999, the last of the 5,000 items, so a search from the front has to pass
    // all the others first.
    const ParcheGuardado parche{u"/api/admin/tienda/productos"_qs,
                                u"coleccion.cambio"_qs,
                                {{"camino", "data"}, {"id", "p4999"}, {"campos", {{"stock", 3}}}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(aplicarRetoque(respuesta, parche));
    }
}

struct Directa {
    QTemporaryDir dir;
    BaseSqlite db = BaseSqlite::abrir(dir.filePath(u"raw.db"_qs), std::chrono::milliseconds(0));
    Directa() {
        // SQLCipher needs the key before anything touches the database's contents, so this stays
        // ahead of the journal mode and the table.
        db.ejecutar(("PRAGMA key = '" + kClave.toLatin1() + "'").constData());
        db.ejecutar("PRAGMA journal_mode = WAL");
        db.ejecutar(
            "CREATE TABLE t (clave TEXT PRIMARY KEY, cuerpo TEXT NOT NULL, guardada INTEGER NOT "
            "NULL)");
    }
};

void SqlcipherInsertar50KB(benchmark::State& state) {
    Directa d;
    const QByteArray cuerpo = respuestaDe(50 * 1024);
    qint64 ms = 0;
    for (auto _ : state) {
        // The statement is prepared anew on each pass, so preparing it is part of the time.
        // `clave` is the primary key and the path never changes, so the table stays at one row
        // however many passes run.
        d.db.preparar("INSERT OR REPLACE INTO t VALUES (?, ?, ?)")
            .enlazar(1, u"/api/admin/historia/pacientes"_qs)
            .enlazarUtf8(2, cuerpo)
            .enlazar(3, ++ms)
            .ejecutar();
    }
}

void SqlcipherLeer50KB(benchmark::State& state) {
    Directa d;
    d.db.preparar("INSERT INTO t VALUES (?, ?, 1)")
        .enlazar(1, u"k"_qs)
        .enlazarUtf8(2, respuestaDe(50 * 1024))
        .ejecutar();
    for (auto _ : state) {
        Sentencia st = d.db.preparar("SELECT cuerpo, guardada FROM t WHERE clave = ?");
        st.enlazar(1, u"k"_qs);
        st.paso();
        // Result columns count from 0, so this is `cuerpo`, while the bound parameters above count
        // from 1.
        benchmark::DoNotOptimize(st.textoUtf8(0));
    }
}

}  // namespace

BENCHMARK(GuardarRespuesta50KB)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SqlcipherInsertar50KB)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LeerRespuesta50KB)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SqlcipherLeer50KB)->Repetitions(5)->ReportAggregatesOnly(true);
// The passes are fixed at 20 because the library would otherwise choose their number from the
// timed part alone, while each one also costs 199 untimed writes.
BENCHMARK(PodaACuatroMil)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RetoqueSobreCincoMil)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
