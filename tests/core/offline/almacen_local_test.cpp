/*
 * Exercises the encrypted SQLite store that keeps cached answers, a queue of unsent changes, file
 * blobs and small meta values. A test usually writes through the store, closes it, looks at or
 * alters the file behind its back, with a direct connection or raw bytes, and opens it again,
 * because opening is where migration, sweeping and rescue happen. The later tests damage chosen
 * pages of a copy and check that the surviving rows come back in order and that losses are
 * announced. A file that cannot be used as it is gets renamed, with the suffix "conservada" when a
 * notice refers to it and "apartada" otherwise.
 */
#include "core/offline/almacen_local.h"
#include "core/offline/paginas_de_sqlite.h"
#include "core/offline/sqlite.h"

#include "conexion_directa.h"
#include "esperar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const QString kClave =
    QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// Also 64 lowercase hex digits, so it passes the format check and fails only because it does not
// match the file.
const QString kOtraClave = QString(64, QLatin1Char('7'));

QDateTime momento(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Gives equal operations for equal arguments, so a test can build the expected row again instead
// of keeping it. The id doubles as the sending key, and the creation time has odd milliseconds so
// that rounding to seconds would show.
OperacionGuardada operacionDeAlta(const QString& id, const QString& cuerpo = u"{\"a\":1}"_qs) {
    OperacionGuardada op;
    op.id = id;
    op.claveDeEnvio = id;
    op.metodo = u"POST"_qs;
    op.ruta = u"/api/admin/faqs?x=1"_qs;
    op.cuerpo = cuerpo;
    op.descripcion = u"Pregunta creada sin conexión"_qs;
    op.creada = momento(1'700'000'000'123);
    op.parches = {ParcheGuardado{u"/api/admin/faqs"_qs, u"coleccion.alta"_qs,
                                 Json::parse(R"({"camino":"data","item":{"id":"f1"}})")}};
    op.refrescar = {u"/api/admin/faqs"_qs};
    return op;
}

// The folder "sin-conexion" does not exist at first; opening the store creates it. The path is
// built from the temporary folder, so that member must be declared first.
class AlmacenLocalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ruta = dir.filePath(u"sin-conexion/plataforma_u1.db"_qs);

    std::unique_ptr<AlmacenLocal> abrir(const QString& clave = kClave) {
        return abrirAlmacen(clave, ruta);
    }
};

TEST_F(AlmacenLocalTest, FileIsUnreadableWithoutTheKey) {
    {
        auto almacen = abrir();
        almacen->guardar(u"/api/admin/me"_qs, "{\"secreto\":\"historia\"}", momento(5));
        // Closed before the raw read so that the row is in the main file and not still in its -wal
        // companion; otherwise the search for the text would prove little.
        almacen->cerrar();
    }
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QByteArray cabecera = archivo.read(16);
    // The length is given because the SQLite header ends in a zero byte, which would otherwise cut
    // the literal at 15.
    EXPECT_NE(cabecera, QByteArray("SQLite format 3\0", 16));
    archivo.seek(0);
    EXPECT_FALSE(archivo.readAll().contains("historia"));

    QProcess sqlite;
    // Needs the sqlite3 command on the machine; if it cannot start, the wait returns false and the
    // test fails.
    sqlite.start(u"sqlite3"_qs, {ruta, u"SELECT count(*) FROM sqlite_master;"_qs});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_NE(sqlite.exitCode(), 0);
    EXPECT_TRUE(sqlite.readAllStandardError().contains("not a database"));

    auto otraVez = abrir();
    const auto leida = otraVez->leer(u"/api/admin/me"_qs);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->cuerpo, QByteArray("{\"secreto\":\"historia\"}"));
    EXPECT_EQ(leida->guardada, momento(5));
}

// The four keys are one too short, one in capitals, one a digit too long and one ending in a
// quote. They are refused before the file is touched, unlike a well-formed key that does not
// match, which sets the file aside. The unchanged size and the value read afterwards show it.
TEST_F(AlmacenLocalTest, MalformedKeyIsRefusedAndDeletesNothing) {
    abrir()->ponerMeta(u"dispositivo"_qs, u"d1"_qs);
    const qint64 tamano = QFileInfo(ruta).size();
    for (const QString& clave :
         {u"ABCDEF"_qs, kClave.toUpper(), kClave + u"0"_qs, kClave.left(63) + u"'"_qs}) {
        try {
            abrir(clave);
            FAIL() << "la clave " << clave.toStdString() << " se aceptó";
        } catch (const ErrorDelAlmacen& error) {
            EXPECT_EQ(error.mensaje(), u"Clave del almacén con formato inesperado."_qs);
        }
    }
    EXPECT_EQ(QFileInfo(ruta).size(), tamano);
    EXPECT_EQ(abrir()->meta(u"dispositivo"_qs), u"d1"_qs);
}

TEST_F(AlmacenLocalTest, WrongStoredKeySetsTheFileAsideStartsEmptyAndSaysChangesMayBeLost) {
    abrir()->ponerMeta(u"dispositivo"_qs, u"d1"_qs);
    auto almacen = abrir(kOtraClave);
    EXPECT_EQ(almacen->meta(u"dispositivo"_qs), std::nullopt);
    // Nothing of it reads back, so how many changes it held is not known.
    const std::vector<CambiosPerdidos> avisos = almacen->cambiosPerdidos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].cuantos, std::nullopt);
    almacen->cerrar();

    const QStringList apartados =
        QDir(QFileInfo(ruta).absolutePath()).entryList({u"plataforma_u1.db.conservada-*"_qs});
    ASSERT_EQ(apartados, QStringList{avisos[0].copia});
    const QString apartado = QFileInfo(ruta).absolutePath() + u"/"_qs + apartados.first();
    // The file set aside is the old one unaltered: its own key still opens it and the value is
    // there.
    BaseSqlite viejo = conexionDirecta(apartado, kClave);
    Sentencia st = viejo.preparar("SELECT valor FROM meta WHERE clave = 'dispositivo'");
    ASSERT_TRUE(st.paso());
    EXPECT_EQ(st.texto(0), u"d1"_qs);
}

// A key just made cannot belong to a file already there, so the store starts with an empty queue
// and the old file is renamed. It gets the suffix "apartada", the kind that is swept after thirty
// days.
TEST_F(AlmacenLocalTest, NewKeyNeverOpensOverAnExistingFile) {
    abrir()->encolar(operacionDeAlta(u"c1"_qs));
    auto almacen = abrirAlmacen(kOtraClave, ruta, OrigenDeLaClave::nueva);
    EXPECT_TRUE(almacen->cola().empty());
    almacen->cerrar();
    const QStringList apartados =
        QDir(QFileInfo(ruta).absolutePath()).entryList({u"plataforma_u1.db.apartada-*"_qs});
    EXPECT_FALSE(apartados.isEmpty());
}

TEST_F(AlmacenLocalTest, AnotherProcessHoldingTheLockIsAnErrorAndNothingMoves) {
    abrir()->encolar(operacionDeAlta(u"c1"_qs));
    BaseSqlite otro = conexionDirecta(ruta, kClave);
    otro.ejecutar("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
    try {
        abrirAlmacen(kClave, ruta, OrigenDeLaClave::guardada, std::chrono::milliseconds(50));
        FAIL() << "se abrió con el archivo bloqueado";
    } catch (const ErrorDelAlmacen& error) {
        // A locked file must be told apart from an unreadable one: setting it aside here would
        // take the database away from the process using it. Hence the checks that no file was
        // renamed and that the queued row is still there.
        EXPECT_TRUE(error.bloqueada());
        EXPECT_TRUE(error.mensaje().contains(u"Otra ventana"_qs));
    }
    otro.cerrar();
    EXPECT_TRUE(QDir(QFileInfo(ruta).absolutePath())
                    .entryList({u"plataforma_u1.db.apartada-*"_qs})
                    .isEmpty());
    EXPECT_EQ(abrir()->cola().size(), 1u);
}

TEST_F(AlmacenLocalTest, EveryTwoHundredthWriteKeepsTheNewestFourThousand) {
    // Opening once creates the tables that the direct connection fills below.
    abrir()->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        // These rows go in past the store, so its write counter does not see them, and one
        // transaction saves 4,100 separate commits. Their times run from 0 to 4099, older than
        // those of the rows saved later.
        db.enTransaccion([&] {
            for (int i = 0; i < 4100; ++i) {
                db.preparar("INSERT INTO respuestas (clave, cuerpo, guardada) VALUES (?, '{}', ?)")
                    .enlazar(1, u"vieja/"_qs + QString::number(i))
                    .enlazar(2, qint64(i))
                    .ejecutar();
            }
        });
    }
    auto almacen = abrir();
    // One write short of the 200 that trigger the trimming: 4,100 + 199 = 4,299 rows remain.
    for (int i = 0; i < 199; ++i) {
        almacen->guardar(u"nueva/"_qs + QString::number(i), "{}", momento(100'000 + i));
    }
    almacen->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4299);
    }
    // The counter starts again at every open: this is the first write of a new open.
    almacen = abrir();
    almacen->guardar(u"otra"_qs, "{}", momento(200'000));
    almacen->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4300);
    }
    // A third open, so the count is at zero again: 199 writes here and "la-200" make exactly 200,
    // and the last one trims.
    almacen = abrir();
    for (int i = 0; i < 199; ++i) {
        almacen->guardar(u"otra/"_qs + QString::number(i), "{}", momento(300'000 + i));
    }
    almacen->guardar(u"la-200"_qs, "{}", momento(400'000));
    EXPECT_TRUE(almacen->leer(u"la-200"_qs));
    EXPECT_TRUE(almacen->leer(u"nueva/0"_qs));
    // The oldest went: 4,100 + 199 + 1 + 200 = 4,500 written, 4,000 kept.
    EXPECT_FALSE(almacen->leer(u"vieja/499"_qs));
    // 500 rows have to go, and by time those are vieja/0 to vieja/499, so vieja/500 is the oldest
    // one kept.
    EXPECT_TRUE(almacen->leer(u"vieja/500"_qs));
    almacen->cerrar();
    BaseSqlite db = conexionDirecta(ruta, kClave);
    EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4000);
}

TEST_F(AlmacenLocalTest, QueueKeepsItsRowsAndTheirOrder) {
    auto almacen = abrir();
    // A change that carries a file: no body, the key and type of its blob, and the sending key of
    // an attempt whose outcome is unknown. The absent body must come back absent, not as an empty
    // text.
    OperacionGuardada primera = operacionDeAlta(u"c1"_qs);
    primera.archivo = u"subida/c1"_qs;
    primera.tipoArchivo = u"application/pdf"_qs;
    primera.cuerpo.reset();
    primera.claveEnDuda = u"c1"_qs;
    almacen->encolar(primera);
    almacen->encolar(operacionDeAlta(u"c2"_qs));

    // Queueing an id already in the queue changes nothing: the first row stays as it was, in its
    // place.
    OperacionGuardada duplicada = operacionDeAlta(u"c1"_qs, u"{\"otra\":true}"_qs);
    duplicada.descripcion = u"otra"_qs;
    almacen->encolar(duplicada);

    std::vector<OperacionGuardada> cola = almacen->cola();
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0], primera);
    EXPECT_EQ(cola[1], operacionDeAlta(u"c2"_qs));
    EXPECT_TRUE(cola[1].pendiente());

    // Once rejected, a row is no longer open to replacement. The new body for c2 below is ignored,
    // and its state, reason and old body stay.
    almacen->marcarRechazada(u"c2"_qs, u"Ya existe."_qs);
    OperacionGuardada cambio = operacionDeAlta(u"c2"_qs, u"{\"b\":2}"_qs);
    almacen->sustituirEnCola(cambio);
    OperacionGuardada cambioDeC1 = primera;
    cambioDeC1.cuerpo = u"{\"c\":3}"_qs;
    cambioDeC1.descripcion = u"Editada"_qs;
    cambioDeC1.parches.clear();
    cambioDeC1.refrescar = {u"/a"_qs, u"/b"_qs};
    // The route differs on purpose: a replacement writes the body, description, patches, refresh
    // list, sending key and doubtful body, but the route stays the one first queued.
    cambioDeC1.ruta = u"/no/cambia"_qs;
    cambioDeC1.claveDeEnvio = u"k2"_qs;
    cambioDeC1.cuerpoEnDuda = u"{\"c\":2}"_qs;
    almacen->sustituirEnCola(cambioDeC1);

    cola = almacen->cola();
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0].cuerpo, u"{\"c\":3}"_qs);
    EXPECT_EQ(cola[0].descripcion, u"Editada"_qs);
    EXPECT_TRUE(cola[0].parches.empty());
    EXPECT_EQ(cola[0].refrescar, QStringList({u"/a"_qs, u"/b"_qs}));
    EXPECT_EQ(cola[0].ruta, primera.ruta);
    EXPECT_EQ(cola[0].archivo, u"subida/c1"_qs);
    EXPECT_EQ(cola[0].claveDeEnvio, u"k2"_qs);
    EXPECT_EQ(cola[0].claveEnDuda, u"c1"_qs);
    EXPECT_EQ(cola[0].cuerpoEnDuda, u"{\"c\":2}"_qs);
    EXPECT_EQ(cola[1].estado, u"rechazada"_qs);
    EXPECT_EQ(cola[1].motivo, u"Ya existe."_qs);
    EXPECT_EQ(cola[1].cuerpo, u"{\"a\":1}"_qs);
    EXPECT_FALSE(cola[1].pendiente());

    almacen->quitarDeLaCola(u"c1"_qs);
    EXPECT_EQ(almacen->cola().size(), 1u);
}

// Rows whose JSON columns do not hold what is expected must not keep the queue from being read;
// the unusable pieces are skipped and the row stays.
TEST_F(AlmacenLocalTest, QueueRowsWithOddPatchesAndPaths) {
    abrir()->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        db.ejecutar(
            "INSERT INTO cola (id, metodo, ruta, descripcion, creada, parches, refrescar) VALUES "
            "('a', 'PUT', '/x', 'd', 1, '{\"no\":\"lista\"}', 'no es json'),"
            "('b', 'PUT', '/y', 'd', 2, '[1, {\"clave\":\"k\",\"tipo\":7}, \"t\"]', '[\"/p\", "
            "3]')");
    }
    const std::vector<OperacionGuardada> cola = abrir()->cola();
    ASSERT_EQ(cola.size(), 2u);
    // An object where a list belongs gives no patches, and a text that is not JSON gives no
    // refresh paths.
    EXPECT_TRUE(cola[0].parches.empty());
    EXPECT_TRUE(cola[0].refrescar.isEmpty());
    EXPECT_EQ(cola[0].cuerpo, std::nullopt);
    ASSERT_EQ(cola[1].parches.size(), 1u);
    // Of the three entries only the object is a patch. Its number 7 is read as the text "7", and
    // the data it does not have becomes an empty object; the refresh list turns its 3 into text
    // the same way.
    EXPECT_EQ(cola[1].parches[0], (ParcheGuardado{u"k"_qs, u"7"_qs, Json::object()}));
    EXPECT_EQ(cola[1].refrescar, QStringList({u"/p"_qs, u"3"_qs}));
}

TEST_F(AlmacenLocalTest, OldQueueTableGetsTheFileColumns) {
    // The direct connection comes before any open of the store here, so the folder has to be made
    // by hand.
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        db.ejecutar(
            "CREATE TABLE cola (orden INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
            "metodo TEXT NOT NULL, ruta TEXT NOT NULL, cuerpo TEXT, descripcion TEXT NOT NULL, "
            "creada INTEGER NOT NULL, estado TEXT NOT NULL DEFAULT 'pendiente', motivo TEXT, "
            "parches TEXT NOT NULL DEFAULT '[]', refrescar TEXT NOT NULL DEFAULT '[]');"
            "INSERT INTO cola (id, metodo, ruta, cuerpo, descripcion, creada) "
            "VALUES ('v', 'DELETE', '/z', NULL, 'vieja', 3);");
    }
    auto almacen = abrir();
    const std::vector<OperacionGuardada> cola = almacen->cola();
    ASSERT_EQ(cola.size(), 1u);
    EXPECT_EQ(cola[0].archivo, std::nullopt);
    EXPECT_EQ(cola[0].tipoArchivo, std::nullopt);
    // A row queued before the sending key existed goes up under its id.
    EXPECT_EQ(cola[0].claveDeEnvio, u"v"_qs);
    EXPECT_EQ(cola[0].claveEnDuda, std::nullopt);
    almacen->cerrar();
    {
        // The sending key was written into the row at open, not just filled in while reading, so
        // it stays the same from then on.
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM cola WHERE clave_de_envio = 'v'"), 1);
    }
    // Opening a file that already has the new columns must not add them again, and new rows go in
    // beside the old one.
    almacen = abrir();
    almacen->encolar(operacionDeAlta(u"nueva"_qs));
    EXPECT_EQ(almacen->cola().size(), 2u);
}

TEST_F(AlmacenLocalTest, FileBlobs) {
    auto almacen = abrir();
    // The length is given because of the zero byte inside: 8 characters, the zero and 7 more make
    // 16.
    const QByteArray pdf("%PDF-1.7\0binario", 16);
    almacen->guardarArchivo(u"documento/d1"_qs, pdf, u"a.pdf"_qs, u"application/pdf"_qs,
                            momento(1));
    almacen->guardarArchivo(u"documento/d2"_qs, QByteArray(), std::nullopt, std::nullopt,
                            momento(1));
    almacen->guardarArchivo(u"subida/c1"_qs, "abc", u"b.txt"_qs, u"text/plain"_qs, momento(1));
    almacen->guardarArchivo(u"subido/c0"_qs, "xyz", std::nullopt, std::nullopt, momento(1));

    const auto leido = almacen->leerArchivo(u"documento/d1"_qs);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->datos, pdf);
    EXPECT_EQ(leido->tipo, u"application/pdf"_qs);
    // An empty blob is still a blob: it reads back as empty data, not as an absent file.
    EXPECT_EQ(almacen->leerArchivo(u"documento/d2"_qs)->datos, QByteArray());
    EXPECT_EQ(almacen->leerArchivo(u"documento/d2"_qs)->tipo, std::nullopt);
    // Only keys under "documento/" are listed, with their size in bytes; the blobs under "subida/"
    // and "subido/" are left out.
    EXPECT_EQ(almacen->archivos(),
              (QMap<QString, qint64>{{u"documento/d1"_qs, 16}, {u"documento/d2"_qs, 0}}));

    // Moving onto a taken key replaces that blob; moving a missing key only clears the target.
    almacen->moverArchivo(u"subido/c0"_qs, u"documento/d1"_qs);
    EXPECT_EQ(almacen->leerArchivo(u"documento/d1"_qs)->datos, QByteArray("xyz"));
    EXPECT_FALSE(almacen->leerArchivo(u"subido/c0"_qs));
    almacen->moverArchivo(u"no-existe"_qs, u"documento/d2"_qs);
    EXPECT_FALSE(almacen->leerArchivo(u"documento/d2"_qs));

    almacen->borrarArchivo(u"documento/d1"_qs);
    // d1 was just deleted and d2 was cleared by the move above. The blob subida/c1 is still
    // stored, but this list does not show it.
    EXPECT_TRUE(almacen->archivos().isEmpty());
}

TEST_F(AlmacenLocalTest, ForgettingAnswersKeepsQueueMetaAndPendingUploads) {
    auto almacen = abrir();
    almacen->guardar(u"/api/admin/me"_qs, "{}", momento(1));
    almacen->ponerMeta(u"ultima_conexion"_qs, u"17"_qs);
    // Setting a value again replaces it, so 18 is the one that must survive.
    almacen->ponerMeta(u"ultima_conexion"_qs, u"18"_qs);
    almacen->encolar(operacionDeAlta(u"c1"_qs));
    almacen->guardarArchivo(u"subida/c1"_qs, "a", std::nullopt, std::nullopt, momento(1));
    almacen->guardarArchivo(u"subido/c0"_qs, "b", std::nullopt, std::nullopt, momento(1));
    almacen->guardarArchivo(u"documento/d"_qs, "c", std::nullopt, std::nullopt, momento(1));

    almacen->borrarRespuestas();

    EXPECT_FALSE(almacen->leer(u"/api/admin/me"_qs));
    EXPECT_EQ(almacen->meta(u"ultima_conexion"_qs), u"18"_qs);
    EXPECT_EQ(almacen->cola().size(), 1u);
    // A blob under "subida/" still has to go up with its queued change, so it stays. Those under
    // "subido/" and "documento/" are dropped with the cached answers.
    EXPECT_TRUE(almacen->leerArchivo(u"subida/c1"_qs));
    EXPECT_FALSE(almacen->leerArchivo(u"subido/c0"_qs));
    EXPECT_FALSE(almacen->leerArchivo(u"documento/d"_qs));
}

TEST_F(AlmacenLocalTest, OpensOnAWorkerAndDeletesWithCompanions) {
    auto almacen = esperar(abrirAlmacenAsync(kClave, ruta, OrigenDeLaClave::nueva));
    ASSERT_TRUE(almacen);
    almacen->guardar(u"k"_qs, "{}", momento(1));
    almacen->cerrar();
    // Made by hand so that there is a companion of this kind for the deletion to remove.
    QFile(ruta + u"-journal"_qs).open(QIODevice::WriteOnly);
    borrarAlmacen(ruta);
    for (const char* sufijo : {"", "-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(QFileInfo::exists(ruta + QLatin1String(sufijo))) << sufijo;
    }
    // The error raised for a malformed key on the worker must reach the caller that waits for the
    // result.
    EXPECT_THROW(esperar(abrirAlmacenAsync(u"corta"_qs, ruta, OrigenDeLaClave::nueva)),
                 ErrorDelAlmacen);
}

TEST_F(AlmacenLocalTest, DamagePastTheFirstPageSetsTheFileAsideAndKeepsTheRowsThatCanBeRead) {
    std::vector<OperacionGuardada> filas;
    {
        auto almacen = abrir();
        almacen->ponerMeta(u"dispositivo"_qs, u"d1"_qs);
        // A few rows to a page, so that one damaged page takes only those.
        for (int i = 0; i < 40; ++i) {
            const QString cuerpo = u"{\"texto\":\""_qs + QString(400, u'x') + u"\"}"_qs;
            filas.push_back(operacionDeAlta(u"c"_qs + QString::number(i), cuerpo));
            almacen->encolar(filas.back());
        }
        almacen->cerrar();
    }
    qint64 pagina = 0;
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        // The page size is asked through SQL because the header that holds it is encrypted in the
        // file.
        pagina = contar(db, "PRAGMA page_size");
    }
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
    const qint64 paginas = archivo.size() / pagina;
    ASSERT_GT(paginas, 12);
    // Past the schema pages, well inside the queue's rows.
    ASSERT_TRUE(archivo.seek(paginas * 2 / 3 * pagina + pagina / 2));
    // 64 bytes in the middle of one page are enough to make the whole page unreadable. With 48
    // pages, for instance, the offset is that of the page 32 pages in, plus half a page.
    archivo.write(QByteArray(64, '\xff'));
    archivo.close();

    auto almacen = abrir();
    const std::vector<OperacionGuardada> cola = almacen->cola();
    // At most ten of the 40 rows may be lost, and at least one must be, or the damage missed the
    // queue.
    EXPECT_GE(cola.size(), 30u);
    EXPECT_LT(cola.size(), filas.size());
    // What is left is the rows as they were, in their order.
    auto siguiente = filas.begin();
    // The search goes on from the last match, so a row that came back altered or out of order is
    // not found.
    for (const OperacionGuardada& fila : cola) {
        siguiente = std::find(siguiente, filas.end(), fila);
        ASSERT_NE(siguiente, filas.end()) << fila.id.toStdString();
    }
    EXPECT_EQ(almacen->meta(u"dispositivo"_qs), u"d1"_qs);
    // After the rescue the store takes new changes like any other.
    almacen->encolar(operacionDeAlta(u"nueva"_qs));
    EXPECT_EQ(almacen->cola().size(), cola.size() + 1);
    // The rows lost are said, and the file stays for that.
    const std::vector<CambiosPerdidos> avisos = almacen->cambiosPerdidos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].cuantos, int(filas.size() - cola.size()));
    EXPECT_EQ(QDir(QFileInfo(ruta).absolutePath())
                  .entryList({u"plataforma_u1.db.conservada-*"_qs})
                  .value(0),
              avisos[0].copia);
}

// Must equal the page size the store writes, since the tests turn file sizes into page counts with
// it; SetUp checks that it does.
constexpr qint64 kPagina = 1024;

// The pages of the b-tree at `raiz` whose rows (or entries) are on them, and the others.
struct ArbolDePaginas {
    std::vector<quint32> interiores;
    std::vector<quint32> hojas;
};

// Walks the tree level by level from its root. Children are queued in their order and the leaves
// of an SQLite tree share one depth, so the leaves come out in key order. A root with no children
// is itself a leaf. An unreadable page records a failure and ends the walk with what was found so
// far.
ArbolDePaginas arbolDe(PaginasDeSqlite& paginas, quint32 raiz) {
    ArbolDePaginas arbol;
    std::vector<quint32> pendientes = {raiz};
    while (!pendientes.empty()) {
        const quint32 pagina = pendientes.front();
        pendientes.erase(pendientes.begin());
        const std::optional<PaginaLeida> leida = paginas.leer(pagina);
        if (!leida) {
            ADD_FAILURE() << "la página " << pagina << " no se lee";
            break;
        }
        (leida->interior() ? arbol.interiores : arbol.hojas).push_back(pagina);
        const std::vector<quint32> hijas = leida->hijas();
        pendientes.insert(pendientes.end(), hijas.begin(), hijas.end());
    }
    return arbol;
}

// An unreadable page records a failure and gives no cells, so the caller's loop just does nothing.
std::vector<CeldaDePagina> celdasDe(PaginasDeSqlite& paginas, quint32 pagina) {
    const std::optional<PaginaLeida> leida = paginas.leer(pagina);
    EXPECT_TRUE(leida) << "la página " << pagina << " no se lee";
    return leida ? leida->celdas : std::vector<CeldaDePagina>{};
}

// A store with 61 queued changes, a couple to a 1 KiB page (two long enough to go on in
// overflow pages, one with a file), some cached answers and a meta value: the queue is an
// interior page over leaves, and the schema runs past the first page. Each case damages a
// copy of it.
class CopiaDanadaTest : public ::testing::Test {
protected:
    // Builds the undamaged store once per test. It is closed at the end so that the file alone
    // holds everything and can be copied; the root page of each table and index is then looked up
    // by name.
    void SetUp() override {
        auto almacen = abrirAlmacen(kClave, original);
        almacen->ponerMeta(u"dispositivo"_qs, u"d1"_qs);
        for (int i = 0; i < 5; ++i) {
            almacen->guardar(u"/api/admin/faqs/"_qs + QString::number(i), "{\"data\":[]}",
                             momento(i));
        }
        almacen->enTransaccion([&] { llenar(*almacen); });
        almacen->cerrar();
        BaseSqlite db = conexionDirecta(original, kClave);
        ASSERT_EQ(contar(db, "PRAGMA page_size"), kPagina);
        raices = raicesDe(original, kClave);
    }

    void llenar(AlmacenLocal& almacen) {
        for (int i = 0; i < 61; ++i) {
            // A body of 2,500 letters cannot fit in a page of 1,024 bytes, so rows c7 and c50
            // continue in overflow pages.
            const int largo = i == 7 || i == 50 ? 2500 : 150;
            OperacionGuardada op = operacionDeAlta(
                u"c"_qs + QString::number(i),
                u"{\"texto\":\""_qs + QString(largo, QChar(u'a' + i % 26)) + u"\"}"_qs);
            if (i == 12) {
                // An attempt that went out unanswered is rescued with its row.
                op.claveEnDuda = u"k12"_qs;
                op.cuerpoEnDuda = u"{\"texto\":\"antes\"}"_qs;
            }
            if (i == 45) {
                op.archivo = u"subida/c45"_qs;
                op.tipoArchivo = u"image/png"_qs;
                almacen.guardarArchivo(*op.archivo, kFoto, u"foto.png"_qs, op.tipoArchivo,
                                       momento(9));
            }
            almacen.encolar(op);
            // Kept in the order queued, which the tests rely on: row c0 has place 1 in the queue
            // table, so c7 is at place 8 and c45 at place 46.
            filas.push_back(op);
        }
    }

    // A fresh copy of the store with `paginas` damaged (and whatever `danar` does to it),
    // opened.
    std::unique_ptr<AlmacenLocal> abrirDanada(
        const std::vector<quint32>& paginas,
        const std::function<bool(const QString&)>& danar = nullptr) {
        // A new folder for each copy, so that files set aside in one case are not found by the
        // next.
        carpeta = dir.filePath(u"copia-"_qs + QString::number(++copias_));
        QDir().mkpath(carpeta);
        ruta = carpeta + u"/plataforma_u1.db"_qs;
        EXPECT_TRUE(QFile::copy(original, ruta));
        for (const quint32 pagina : paginas) {
            EXPECT_TRUE(danarPagina(ruta, pagina));
        }
        if (danar) {
            EXPECT_TRUE(danar(ruta));
        }
        return abrirAlmacen(kClave, ruta);
    }

    QStringList apartadas(const QString& como) const {
        return QDir(carpeta).entryList({u"plataforma_u1.db."_qs + como + u"-*"_qs}, QDir::Files);
    }

    // The queued change in place `orden` (from 1, as queued).
    const OperacionGuardada& enOrden(qint64 orden) const { return filas.at(orden - 1); }

    // Longer than a page, so rescuing this blob also means following its overflow pages.
    const QByteArray kFoto = QByteArray(3000, 'p');
    QTemporaryDir dir;
    QString original = dir.filePath(u"original/plataforma_u1.db"_qs);
    QString carpeta;
    QString ruta;
    std::vector<OperacionGuardada> filas;
    std::map<QString, quint32> raices;

private:
    int copias_ = 0;
};

TEST_F(CopiaDanadaTest, ReaderTellsEveryPageSqlcipherWroteFromADamagedOne) {
    auto paginas = PaginasDeSqlite::abrir(original, kClave);
    ASSERT_TRUE(paginas);
    // Page count times page size must be the whole file, or the loop below would leave its end
    // unchecked.
    ASSERT_EQ(qint64(paginas->cuantas()), QFileInfo(original).size() / kPagina);
    for (quint32 n = 1; n <= paginas->cuantas(); ++n) {
        EXPECT_TRUE(paginas->bytes(n)) << n;
    }
    // Once decrypted, page 1 shows the plain SQLite header, which is not what stands at the start
    // of the file on disk.
    EXPECT_EQ(paginas->bytes(1)->left(16), QByteArray("SQLite format 3\0", 16));
    // The queue's leaves hold its rows, in order, as SQL reads them.
    std::vector<OperacionGuardada> leidas;
    for (const quint32 hoja : arbolDe(*paginas, raices.at(u"cola"_qs)).hojas) {
        for (const CeldaDePagina& celda : celdasDe(*paginas, hoja)) {
            const auto valores = paginas->valores(celda);
            ASSERT_TRUE(valores);
            // Values follow the table's columns from 0: the id is column 1 and the body column 4.
            // The cell's row number is the place in the queue, which leads to the expected row.
            EXPECT_EQ(std::get<QString>(valores->at(1)), enOrden(celda.rowid).id);
            EXPECT_EQ(valores->at(4), ValorGuardado(*enOrden(celda.rowid).cuerpo));
            leidas.push_back(enOrden(celda.rowid));
        }
    }
    EXPECT_EQ(leidas, filas);

    // Neither a key that does not match nor an empty file gives a reader.
    EXPECT_FALSE(PaginasDeSqlite::abrir(original, kOtraClave));
    QFile(dir.filePath(u"texto"_qs)).open(QIODevice::WriteOnly);
    EXPECT_FALSE(PaginasDeSqlite::abrir(dir.filePath(u"texto"_qs), kClave));

    const QString copia = dir.filePath(u"danada.db"_qs);
    ASSERT_TRUE(QFile::copy(original, copia));
    // This damage to page 1 leaves the salt at the start of the file intact, so the remaining
    // pages still decrypt and the reader opens.
    ASSERT_TRUE(danarPagina(copia, 1));
    ASSERT_TRUE(danarPagina(copia, 5));
    auto danadas = PaginasDeSqlite::abrir(copia, kClave);
    ASSERT_TRUE(danadas) << "the other pages still tell the key is right";
    EXPECT_FALSE(danadas->bytes(1));
    EXPECT_FALSE(danadas->leer(5));
    // The pages on either side of page 5 read as before: damage stays within its page.
    EXPECT_EQ(danadas->bytes(4), paginas->bytes(4));
    EXPECT_EQ(danadas->bytes(6), paginas->bytes(6));
}

// Writes over the whole first page of a store file, its salt included.
bool danarPrimeraPaginaEntera(const QString& ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadWrite) &&
           archivo.write(QByteArray(kPagina, '\x5a')) == kPagina;
}

// Flips one bit of the first byte of a store file, the salt's.
bool voltearElPrimerBit(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadWrite)) {
        return false;
    }
    const char primero = archivo.read(1).at(0);
    // Reading the byte moved the position on by one, so it goes back to the start before writing.
    return archivo.seek(0) && archivo.write(QByteArray(1, char(primero ^ 1))) == 1;
}

// Tries each page of the file in turn, then two kinds of damage that reach the salt. Each outcome
// must be either the full queue with no notice, or a shorter queue with one notice; a shorter
// queue without a notice is the failure looked for.
TEST_F(CopiaDanadaTest, EachDamagedPageGivesBackTheQueueOrSaysHowManyChangesAreMissing) {
    const auto paginas = quint32(QFileInfo(original).size() / kPagina);
    // Limits on the size of the sample: enough pages for a queue spread over many leaves, few
    // enough to open one damaged copy for each.
    ASSERT_GT(paginas, 40u);
    ASSERT_LT(paginas, 70u);
    struct Caso {
        std::string nombre;
        std::function<bool(const QString&)> danar;
        // Nothing of the file reads back: the count of lost changes cannot be known.
        bool nadaSeLee = false;
    };
    std::vector<Caso> casos;
    for (quint32 pagina = 1; pagina <= paginas; ++pagina) {
        casos.push_back({"page " + std::to_string(pagina), [pagina](const QString& r) {
                             return danarPagina(r, pagina);
                         }});
    }
    // The first 16 bytes are the cipher's salt, without which no page decrypts.
    casos.push_back({"the whole first page", danarPrimeraPaginaEntera, true});
    casos.push_back({"one bit of the first byte", voltearElPrimerBit, true});
    // Tallies for the line printed at the end; they decide nothing in the test.
    int completas = 0, avisadas = 0, exactas = 0, calladas = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto almacen = abrirDanada({}, caso.danar);
        const std::vector<OperacionGuardada> cola = almacen->cola();
        // The rows as they were, in their order, none twice.
        auto siguiente = filas.begin();
        for (const OperacionGuardada& fila : cola) {
            siguiente = std::find(siguiente, filas.end(), fila);
            ASSERT_NE(siguiente, filas.end()) << fila.id.toStdString();
            // Stepping past the match means a row that came back twice is not found the second
            // time.
            ++siguiente;
        }
        const std::vector<CambiosPerdidos> avisos = almacen->cambiosPerdidos();
        if (cola.size() == filas.size()) {
            EXPECT_TRUE(avisos.empty());
            ++completas;
        } else if (avisos.empty()) {
            ADD_FAILURE() << "lost " << filas.size() - cola.size() << " changes in silence";
            ++calladas;
        } else {
            ASSERT_EQ(avisos.size(), 1u) << cola.size() << " de " << filas.size();
            // Damage to a single page must give the exact number of lost changes. Only when
            // nothing reads back may the number be absent.
            EXPECT_EQ(avisos[0].cuantos, caso.nadaSeLee
                                             ? std::nullopt
                                             : std::optional<int>(int(filas.size() - cola.size())));
            // Kept, not swept as a file set aside is.
            EXPECT_EQ(apartadas(u"conservada"_qs), QStringList{avisos[0].copia});
            EXPECT_TRUE(apartadas(u"apartada"_qs).isEmpty());
            ++avisadas;
            exactas += avisos[0].cuantos.has_value();
        }
        // One damaged page never empties the queue, while a changed salt always does.
        EXPECT_EQ(caso.nadaSeLee, cola.empty());
        almacen->cerrar();
    }
    std::printf(
        "%zu daños: %d copias completas, %d con aviso (%d con la cuenta exacta), %d en "
        "silencio\n",
        casos.size(), completas, avisadas, exactas, calladas);
}

// Where the previous test only asks for an honest count, this one picks pages by their role in the
// file and names the very rows that must be absent. The roles are read from the undamaged store
// first, since page numbers are not fixed.
TEST_F(CopiaDanadaTest, PagesPastTheDamageGiveBackWhatTheyHold) {
    ArbolDePaginas cola;
    quint32 desborde = 0;
    std::vector<qint64> enLaHoja;
    std::vector<quint32> delEsquema;
    quint32 esquemaDeLaCola = 0;
    {
        auto paginas = PaginasDeSqlite::abrir(original, kClave);
        ASSERT_TRUE(paginas);
        cola = arbolDe(*paginas, raices.at(u"cola"_qs));
        ASSERT_GT(cola.hojas.size(), 20u);
        // A leaf from the middle of the queue; the rows on it are the ones expected to be lost
        // when it is damaged.
        for (const CeldaDePagina& celda : celdasDe(*paginas, cola.hojas[cola.hojas.size() / 2])) {
            enLaHoja.push_back(celda.rowid);
        }
        // Place 46 is c45. If its row were lost, its blob would have no queued change left, and
        // the check of the photo in each case below would not hold.
        ASSERT_EQ(std::count(enLaHoja.begin(), enLaHoja.end(), 46), 0) << "c45 has the file";
        for (const quint32 hoja : cola.hojas) {
            for (const CeldaDePagina& celda : celdasDe(*paginas, hoja)) {
                // Finds the first overflow page of c7, which stands at place 8; a cell that fits
                // in its page has 0 here.
                if (enOrden(celda.rowid).id == u"c7" && celda.desborde) {
                    desborde = celda.desborde;
                }
            }
        }
        ASSERT_NE(desborde, 0u);
        // The schema's pages past the first are the leaves under page 1.
        delEsquema = arbolDe(*paginas, 1).hojas;
        ASSERT_FALSE(delEsquema.empty());
        // The schema has outgrown page 1, which therefore only points to other pages; with a
        // schema on a single page the cases on its leaves would test nothing new.
        ASSERT_NE(delEsquema.front(), 1u);
        for (const quint32 pagina : delEsquema) {
            for (const CeldaDePagina& celda : celdasDe(*paginas, pagina)) {
                // Column 1 of SQLite's schema table is the object's name. The queue's automatic
                // index has a name of its own, so only the row of the table itself matches.
                if (paginas->valores(celda).value().at(1) == ValorGuardado(u"cola"_qs)) {
                    esquemaDeLaCola = pagina;
                }
            }
        }
        ASSERT_NE(esquemaDeLaCola, 0u);
    }

    struct Caso {
        std::string nombre;
        std::vector<quint32> paginas;
        // Places in the queue, from 1, of the rows that cannot come back.
        std::vector<qint64> faltan;
        // Whether a notice stands and how many it says.
        bool aviso;
        std::optional<int> cuantos;
    };
    // Damage to a root or to the schema loses no rows, because the leaves are found without them.
    // A lost leaf is counted exactly while the automatic index on the unique id is whole; with the
    // index's root damaged too, the number becomes unknown though the notice stands.
    std::vector<Caso> casos = {
        {"the queue's root", {raices.at(u"cola"_qs)}, {}, false, std::nullopt},
        {"the first page", {1}, {}, false, std::nullopt},
        {"a leaf of the queue",
         {cola.hojas[cola.hojas.size() / 2]},
         enLaHoja,
         true,
         int(enLaHoja.size())},
        {"an overflow page of one row", {desborde}, {8}, true, 1},
        {"a leaf of the queue and its index's root",
         {cola.hojas[cola.hojas.size() / 2], raices.at(u"sqlite_autoindex_cola_1"_qs)},
         enLaHoja,
         true,
         std::nullopt},
        // Without the index, each damaged page is accounted for: the schema's, the index's own
        // and an overflow page of a row seen hide no other row.
        {"the queue's schema row and its index's root",
         {esquemaDeLaCola, raices.at(u"sqlite_autoindex_cola_1"_qs)},
         {},
         false,
         std::nullopt},
        {"an overflow page of one row and the index's root",
         {desborde, raices.at(u"sqlite_autoindex_cola_1"_qs)},
         {8},
         true,
         1},
    };
    for (const quint32 pagina : delEsquema) {
        casos.push_back(
            {"the schema's page " + std::to_string(pagina), {pagina}, {}, false, std::nullopt});
    }
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto almacen = abrirDanada(caso.paginas);
        std::vector<OperacionGuardada> esperadas;
        for (const OperacionGuardada& fila : filas) {
            // The loop variable refers into the vector, so its distance from the start plus one is
            // its place: c7 gives 7 + 1 = 8.
            if (!std::count(caso.faltan.begin(), caso.faltan.end(), &fila - filas.data() + 1)) {
                esperadas.push_back(fila);
            }
        }
        EXPECT_EQ(almacen->cola(), esperadas);
        EXPECT_EQ(almacen->meta(u"dispositivo"_qs), u"d1"_qs);
        // The photo must come back whole in each case, with its name and type, as no case touches
        // its pages or its row.
        const std::optional<ArchivoGuardado> foto = almacen->leerArchivo(u"subida/c45"_qs);
        ASSERT_TRUE(foto);
        EXPECT_EQ(foto->datos, kFoto);
        EXPECT_EQ(foto->nombre, u"foto.png"_qs);
        EXPECT_EQ(foto->tipo, u"image/png"_qs);
        const std::vector<CambiosPerdidos> avisos = almacen->cambiosPerdidos();
        if (caso.aviso) {
            // With changes lost, the damaged file is kept under the name the notice gives; with
            // nothing lost, it is set aside as an ordinary copy and there is no notice.
            ASSERT_EQ(avisos.size(), 1u);
            EXPECT_EQ(avisos[0].cuantos, caso.cuantos);
            EXPECT_EQ(apartadas(u"conservada"_qs).value(0), avisos[0].copia);
            EXPECT_TRUE(apartadas(u"apartada"_qs).isEmpty());
        } else {
            EXPECT_TRUE(avisos.empty());
            EXPECT_EQ(apartadas(u"apartada"_qs).size(), 1);
            EXPECT_TRUE(apartadas(u"conservada"_qs).isEmpty());
        }
        // The new copy goes on like any other.
        almacen->encolar(operacionDeAlta(u"despues"_qs));
        // New changes go after the rescued ones, so the order of sending is preserved.
        EXPECT_EQ(almacen->cola().back().id, u"despues"_qs);
        almacen->cerrar();
    }
}

TEST_F(CopiaDanadaTest, TheCopyKeptForANoticeStaysUntilTheUserHasSeenIt) {
    const quint32 hoja =
        arbolDe(*PaginasDeSqlite::abrir(original, kClave), raices.at(u"cola"_qs)).hojas.at(10);
    // This open finds the damaged leaf, rescues the rest and leaves one notice with its kept copy.
    abrirDanada({hoja})->cerrar();
    const qint64 dia = 24LL * 3600 * 1000;
    // Forty days, past the thirty after which files set aside are swept. The age is taken from the
    // number in the name, as the files themselves are created just now.
    const qint64 viejo = QDateTime::currentMSecsSinceEpoch() - 40 * dia;
    const QString conservadaVieja = ruta + u".conservada-"_qs + QString::number(viejo);
    const QString apartadaVieja = ruta + u".apartada-"_qs + QString::number(viejo);
    for (const QString& nombre : {conservadaVieja, apartadaVieja}) {
        QFile(nombre).open(QIODevice::WriteOnly);
    }

    auto almacen = abrirAlmacen(kClave, ruta);
    std::vector<CambiosPerdidos> avisos = almacen->cambiosPerdidos();
    // Still one notice after a second open. The old kept file made by hand does not add another,
    // so notices do not come from listing the folder.
    ASSERT_EQ(avisos.size(), 1u);
    const QString guardada = carpeta + u'/' + avisos[0].copia;
    EXPECT_TRUE(QFileInfo::exists(guardada));
    EXPECT_TRUE(QFileInfo::exists(conservadaVieja)) << "not swept";
    EXPECT_FALSE(QFileInfo::exists(apartadaVieja));

    // A name that is not a kept copy of this file deletes nothing.
    const QString ajeno = dir.filePath(u"ajeno.db"_qs);
    QFile(ajeno).open(QIODevice::WriteOnly);
    // Seen from the store's folder this path leads to a file that does exist, so the check shows
    // that the name was refused, not merely that nothing was found.
    almacen->olvidarCambiosPerdidos(u"../ajeno.db"_qs);
    EXPECT_TRUE(QFileInfo::exists(ajeno));
    EXPECT_EQ(almacen->cambiosPerdidos().size(), 1u);

    // A companion of the kept copy has to go with it when the user dismisses the notice.
    QFile(guardada + u"-wal"_qs).open(QIODevice::WriteOnly);
    almacen->olvidarCambiosPerdidos(avisos[0].copia);
    EXPECT_TRUE(almacen->cambiosPerdidos().empty());
    EXPECT_FALSE(QFileInfo::exists(guardada));
    EXPECT_FALSE(QFileInfo::exists(guardada + u"-wal"_qs));
    almacen->cerrar();
    // The dismissal is stored, so the notice does not return at the next open.
    EXPECT_TRUE(abrirAlmacen(kClave, ruta)->cambiosPerdidos().empty());

    // Deleting the copy takes what was kept of it too: its key goes with it.
    borrarAlmacen(ruta);
    EXPECT_FALSE(QFileInfo::exists(conservadaVieja));
}

TEST_F(AlmacenLocalTest, AtOpenAFileWhoseChangeNeverGotQueuedGoes) {
    {
        auto almacen = abrir();
        OperacionGuardada conArchivo = operacionDeAlta(u"c1"_qs);
        conArchivo.archivo = u"subida/c1"_qs;
        // The blob is stored before its change is queued, so stopping between the two steps leaves
        // a blob that nothing will send, as with c2 below.
        almacen->guardarArchivo(u"subida/c1"_qs, "a", std::nullopt, std::nullopt, momento(1));
        almacen->encolar(conArchivo);
        almacen->guardarArchivo(u"subida/c2"_qs, "b", std::nullopt, std::nullopt, momento(1));
        almacen->guardarArchivo(u"documento/d"_qs, "c", std::nullopt, std::nullopt, momento(1));
        almacen->guardarArchivo(u"subido/c0"_qs, "d", std::nullopt, std::nullopt, momento(1));
        almacen->cerrar();
    }
    auto almacen = abrir();
    EXPECT_FALSE(almacen->leerArchivo(u"subida/c2"_qs));
    // The sweep looks only at pending uploads with no row in the queue; c1 has its row, and the
    // other two prefixes are not pending uploads.
    for (const QString& queda : {u"subida/c1"_qs, u"documento/d"_qs, u"subido/c0"_qs}) {
        EXPECT_TRUE(almacen->leerArchivo(queda)) << queda.toStdString();
    }
}

TEST_F(AlmacenLocalTest, AtOpenFilesSetAsideOverThirtyDaysAgoGo) {
    const QString carpeta = QFileInfo(ruta).absolutePath();
    // No store has been opened yet, so the folder does not exist.
    QDir().mkpath(carpeta);
    const qint64 dia = 24LL * 3600 * 1000;
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    // Builds the name a file set aside at that moment would have, in milliseconds since the epoch.
    const auto apartada = [](const QString& base, qint64 cuando) {
        return base + u".apartada-"_qs + QString::number(cuando);
    };
    const QString otroUsuario = carpeta + u"/plataforma_u2.db"_qs;
    // One sweep covers the whole folder: companions go with their file, and old files of another
    // user's store go too.
    const QStringList van = {apartada(ruta, ahora - 31 * dia),
                             apartada(ruta, ahora - 31 * dia) + u"-wal"_qs,
                             apartada(otroUsuario, ahora - 40 * dia)};
    // Twenty-nine days is still within the limit. A suffix that is not a number has no age, so
    // that file stays, as does one with an unrelated name.
    const QStringList quedan = {apartada(ruta, ahora - 29 * dia),
                                apartada(ruta, ahora - 29 * dia) + u"-shm"_qs,
                                ruta + u".apartada-no-es-fecha"_qs, carpeta + u"/otro.txt"_qs};
    for (const QString& nombre : van + quedan) {
        QFile(nombre).open(QIODevice::WriteOnly);
    }
    abrir()->cerrar();
    for (const QString& nombre : van) {
        EXPECT_FALSE(QFileInfo::exists(nombre)) << nombre.toStdString();
    }
    for (const QString& nombre : quedan) {
        EXPECT_TRUE(QFileInfo::exists(nombre)) << nombre.toStdString();
    }
}

// Gives only the permission bits, or -1 when the file cannot be examined, so an absent companion
// fails the comparison instead of passing unnoticed.
int modoEnDisco(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 0777)
                                                                       : -1;
}

TEST_F(AlmacenLocalTest, TheDatabaseAndItsCompanionsAreTheOwnersAlone) {
    {
        auto almacen = abrir();
        almacen->guardar(u"k"_qs, "{}", momento(1));
        // Checked while the store is open, because closing it normally removes the -wal and -shm
        // companions.
        for (const char* sufijo : {"", "-wal", "-shm"}) {
            EXPECT_EQ(modoEnDisco(ruta + QLatin1String(sufijo)), 0600) << sufijo;
        }
        almacen->cerrar();
    }
    // A file made before this rule gets it at the next open.
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), 0644), 0);
    abrir()->cerrar();
    EXPECT_EQ(modoEnDisco(ruta), 0600);
}

TEST_F(AlmacenLocalTest, ItsFolderIsTheOwnersAloneWhateverTheUmask) {
    // The file names carry the tenant and user ids.
    const mode_t mascara = ::umask(022);
    // The mask belongs to the whole process, so it is put back even when an ASSERT leaves the test
    // early.
    const auto restaurar = qScopeGuard([mascara] { ::umask(mascara); });
    const QString carpeta = QFileInfo(ruta).absolutePath();
    abrir()->cerrar();
    EXPECT_EQ(modoEnDisco(carpeta), 0700);
    // A folder made before this rule gets it at the next open.
    ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0755), 0);
    abrir()->cerrar();
    EXPECT_EQ(modoEnDisco(carpeta), 0700);
}

// A kept statement is lent to one user at a time: a second use of its text while the first
// still steps gets a statement of its own, and the kept one starts over at its next use with
// no parameter left bound.
TEST(SentenciaPreparadaTest, ASecondUseWhileTheFirstStepsNeitherResetsItNorKeepsItsParameters) {
    QTemporaryDir dir;
    BaseSqlite db = conexionDirecta(dir.filePath(u"s.db"_qs), kClave);
    db.ejecutar("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    // An unbound parameter is NULL and coalesce turns it into 1, so the query then starts at 1. A
    // value of 2 left over from an earlier use would show as a first row of 2.
    const char* const consulta = "SELECT x FROM t WHERE x >= coalesce(?, 1) ORDER BY x";
    {
        Sentencia primera = db.preparada(consulta);
        primera.enlazar(1, qint64(2));
        ASSERT_TRUE(primera.paso());
        EXPECT_EQ(primera.entero(0), 2);
        {
            Sentencia segunda = db.preparada(consulta);
            // Same text while the first is still stepping: it starts at 1, so it has neither the
            // first one's position nor its parameter.
            ASSERT_TRUE(segunda.paso());
            EXPECT_EQ(segunda.entero(0), 1);
        }
        // The first goes on from 2 to 3, untouched by the second use.
        ASSERT_TRUE(primera.paso());
        EXPECT_EQ(primera.entero(0), 3);
    }
    // Both users are gone, so the kept statement can be lent again. A first row of 1 shows that it
    // was reset and that the 2 bound earlier was cleared.
    Sentencia otraVez = db.preparada(consulta);
    ASSERT_TRUE(otraVez.paso());
    EXPECT_EQ(otraVez.entero(0), 1);
}

}  // namespace
