#include "core/offline/almacen_local.h"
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

namespace {

const QString kClave =
    QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString kOtraClave = QString(64, QLatin1Char('7'));

QDateTime momento(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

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
        almacen->guardar(u"/api/admin/me"_qs, u"{\"secreto\":\"historia\"}"_qs, momento(5));
        almacen->cerrar();
    }
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QByteArray cabecera = archivo.read(16);
    EXPECT_NE(cabecera, QByteArray("SQLite format 3\0", 16));
    archivo.seek(0);
    EXPECT_FALSE(archivo.readAll().contains("historia"));

    QProcess sqlite;
    sqlite.start(u"sqlite3"_qs, {ruta, u"SELECT count(*) FROM sqlite_master;"_qs});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_NE(sqlite.exitCode(), 0);
    EXPECT_TRUE(sqlite.readAllStandardError().contains("not a database"));

    auto otraVez = abrir();
    const auto leida = otraVez->leer(u"/api/admin/me"_qs);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->cuerpo, u"{\"secreto\":\"historia\"}"_qs);
    EXPECT_EQ(leida->guardada, momento(5));
}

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

TEST_F(AlmacenLocalTest, WrongStoredKeySetsTheFileAsideAndStartsEmpty) {
    abrir()->ponerMeta(u"dispositivo"_qs, u"d1"_qs);
    auto almacen = abrir(kOtraClave);
    EXPECT_EQ(almacen->meta(u"dispositivo"_qs), std::nullopt);
    almacen->cerrar();

    const QStringList apartados =
        QDir(QFileInfo(ruta).absolutePath()).entryList({u"plataforma_u1.db.apartada-*"_qs});
    ASSERT_FALSE(apartados.isEmpty());
    const QString apartado = QFileInfo(ruta).absolutePath() + u"/"_qs + apartados.first();
    BaseSqlite viejo = conexionDirecta(apartado, kClave);
    Sentencia st = viejo.preparar("SELECT valor FROM meta WHERE clave = 'dispositivo'");
    ASSERT_TRUE(st.paso());
    EXPECT_EQ(st.texto(0), u"d1"_qs);
}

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
    abrir()->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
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
    for (int i = 0; i < 199; ++i) {
        almacen->guardar(u"nueva/"_qs + QString::number(i), u"{}"_qs, momento(100'000 + i));
    }
    almacen->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4299);
    }
    // The counter starts again at every open: this is the first write of a new open.
    almacen = abrir();
    almacen->guardar(u"otra"_qs, u"{}"_qs, momento(200'000));
    almacen->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4300);
    }
    almacen = abrir();
    for (int i = 0; i < 199; ++i) {
        almacen->guardar(u"otra/"_qs + QString::number(i), u"{}"_qs, momento(300'000 + i));
    }
    almacen->guardar(u"la-200"_qs, u"{}"_qs, momento(400'000));
    EXPECT_TRUE(almacen->leer(u"la-200"_qs));
    EXPECT_TRUE(almacen->leer(u"nueva/0"_qs));
    // The oldest went: 4,100 + 199 + 1 + 200 = 4,500 written, 4,000 kept.
    EXPECT_FALSE(almacen->leer(u"vieja/499"_qs));
    EXPECT_TRUE(almacen->leer(u"vieja/500"_qs));
    almacen->cerrar();
    BaseSqlite db = conexionDirecta(ruta, kClave);
    EXPECT_EQ(contar(db, "SELECT count(*) FROM respuestas"), 4000);
}

TEST_F(AlmacenLocalTest, QueueKeepsItsRowsAndTheirOrder) {
    auto almacen = abrir();
    OperacionGuardada primera = operacionDeAlta(u"c1"_qs);
    primera.archivo = u"subida/c1"_qs;
    primera.tipoArchivo = u"application/pdf"_qs;
    primera.cuerpo.reset();
    almacen->encolar(primera);
    almacen->encolar(operacionDeAlta(u"c2"_qs));

    OperacionGuardada duplicada = operacionDeAlta(u"c1"_qs, u"{\"otra\":true}"_qs);
    duplicada.descripcion = u"otra"_qs;
    almacen->encolar(duplicada);

    std::vector<OperacionGuardada> cola = almacen->cola();
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0], primera);
    EXPECT_EQ(cola[1], operacionDeAlta(u"c2"_qs));
    EXPECT_TRUE(cola[1].pendiente());

    almacen->marcarRechazada(u"c2"_qs, u"Ya existe."_qs);
    OperacionGuardada cambio = operacionDeAlta(u"c2"_qs, u"{\"b\":2}"_qs);
    almacen->sustituirEnCola(cambio);
    OperacionGuardada cambioDeC1 = primera;
    cambioDeC1.cuerpo = u"{\"c\":3}"_qs;
    cambioDeC1.descripcion = u"Editada"_qs;
    cambioDeC1.parches.clear();
    cambioDeC1.refrescar = {u"/a"_qs, u"/b"_qs};
    cambioDeC1.ruta = u"/no/cambia"_qs;
    almacen->sustituirEnCola(cambioDeC1);

    cola = almacen->cola();
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0].cuerpo, u"{\"c\":3}"_qs);
    EXPECT_EQ(cola[0].descripcion, u"Editada"_qs);
    EXPECT_TRUE(cola[0].parches.empty());
    EXPECT_EQ(cola[0].refrescar, QStringList({u"/a"_qs, u"/b"_qs}));
    EXPECT_EQ(cola[0].ruta, primera.ruta);
    EXPECT_EQ(cola[0].archivo, u"subida/c1"_qs);
    EXPECT_EQ(cola[1].estado, u"rechazada"_qs);
    EXPECT_EQ(cola[1].motivo, u"Ya existe."_qs);
    EXPECT_EQ(cola[1].cuerpo, u"{\"a\":1}"_qs);
    EXPECT_FALSE(cola[1].pendiente());

    almacen->quitarDeLaCola(u"c1"_qs);
    EXPECT_EQ(almacen->cola().size(), 1u);
}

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
    EXPECT_TRUE(cola[0].parches.empty());
    EXPECT_TRUE(cola[0].refrescar.isEmpty());
    EXPECT_EQ(cola[0].cuerpo, std::nullopt);
    ASSERT_EQ(cola[1].parches.size(), 1u);
    EXPECT_EQ(cola[1].parches[0], (ParcheGuardado{u"k"_qs, u"7"_qs, Json::object()}));
    EXPECT_EQ(cola[1].refrescar, QStringList({u"/p"_qs, u"3"_qs}));
}

TEST_F(AlmacenLocalTest, OldQueueTableGetsTheFileColumns) {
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
    almacen->cerrar();
    {
        BaseSqlite db = conexionDirecta(ruta, kClave);
        EXPECT_EQ(contar(db, "SELECT count(*) FROM cola WHERE clave_de_envio = 'v'"), 1);
    }
    almacen = abrir();
    almacen->encolar(operacionDeAlta(u"nueva"_qs));
    EXPECT_EQ(almacen->cola().size(), 2u);
}

TEST_F(AlmacenLocalTest, FileBlobs) {
    auto almacen = abrir();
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
    EXPECT_EQ(almacen->leerArchivo(u"documento/d2"_qs)->datos, QByteArray());
    EXPECT_EQ(almacen->leerArchivo(u"documento/d2"_qs)->tipo, std::nullopt);
    EXPECT_EQ(almacen->archivos(),
              (QMap<QString, qint64>{{u"documento/d1"_qs, 16}, {u"documento/d2"_qs, 0}}));

    // Moving onto a taken key replaces that blob; moving a missing key only clears the target.
    almacen->moverArchivo(u"subido/c0"_qs, u"documento/d1"_qs);
    EXPECT_EQ(almacen->leerArchivo(u"documento/d1"_qs)->datos, QByteArray("xyz"));
    EXPECT_FALSE(almacen->leerArchivo(u"subido/c0"_qs));
    almacen->moverArchivo(u"no-existe"_qs, u"documento/d2"_qs);
    EXPECT_FALSE(almacen->leerArchivo(u"documento/d2"_qs));

    almacen->borrarArchivo(u"documento/d1"_qs);
    EXPECT_TRUE(almacen->archivos().isEmpty());
}

TEST_F(AlmacenLocalTest, ForgettingAnswersKeepsQueueMetaAndPendingUploads) {
    auto almacen = abrir();
    almacen->guardar(u"/api/admin/me"_qs, u"{}"_qs, momento(1));
    almacen->ponerMeta(u"ultima_conexion"_qs, u"17"_qs);
    almacen->ponerMeta(u"ultima_conexion"_qs, u"18"_qs);
    almacen->encolar(operacionDeAlta(u"c1"_qs));
    almacen->guardarArchivo(u"subida/c1"_qs, "a", std::nullopt, std::nullopt, momento(1));
    almacen->guardarArchivo(u"subido/c0"_qs, "b", std::nullopt, std::nullopt, momento(1));
    almacen->guardarArchivo(u"documento/d"_qs, "c", std::nullopt, std::nullopt, momento(1));

    almacen->borrarRespuestas();

    EXPECT_FALSE(almacen->leer(u"/api/admin/me"_qs));
    EXPECT_EQ(almacen->meta(u"ultima_conexion"_qs), u"18"_qs);
    EXPECT_EQ(almacen->cola().size(), 1u);
    EXPECT_TRUE(almacen->leerArchivo(u"subida/c1"_qs));
    EXPECT_FALSE(almacen->leerArchivo(u"subido/c0"_qs));
    EXPECT_FALSE(almacen->leerArchivo(u"documento/d"_qs));
}

TEST_F(AlmacenLocalTest, OpensOnAWorkerAndDeletesWithCompanions) {
    auto almacen = esperar(abrirAlmacenAsync(kClave, ruta, OrigenDeLaClave::nueva));
    ASSERT_TRUE(almacen);
    almacen->guardar(u"k"_qs, u"{}"_qs, momento(1));
    almacen->cerrar();
    QFile(ruta + u"-journal"_qs).open(QIODevice::WriteOnly);
    borrarAlmacen(ruta);
    for (const char* sufijo : {"", "-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(QFileInfo::exists(ruta + QLatin1String(sufijo))) << sufijo;
    }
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
        pagina = contar(db, "PRAGMA page_size");
    }
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
    const qint64 paginas = archivo.size() / pagina;
    ASSERT_GT(paginas, 12);
    // Past the schema pages, well inside the queue's rows.
    ASSERT_TRUE(archivo.seek(paginas * 2 / 3 * pagina + pagina / 2));
    archivo.write(QByteArray(64, '\xff'));
    archivo.close();

    auto almacen = abrir();
    const std::vector<OperacionGuardada> cola = almacen->cola();
    EXPECT_GE(cola.size(), 30u);
    EXPECT_LT(cola.size(), filas.size());
    // What is left is the rows as they were, in their order.
    auto siguiente = filas.begin();
    for (const OperacionGuardada& fila : cola) {
        siguiente = std::find(siguiente, filas.end(), fila);
        ASSERT_NE(siguiente, filas.end()) << fila.id.toStdString();
    }
    EXPECT_EQ(almacen->meta(u"dispositivo"_qs), u"d1"_qs);
    almacen->encolar(operacionDeAlta(u"nueva"_qs));
    EXPECT_EQ(almacen->cola().size(), cola.size() + 1);
    EXPECT_FALSE(QDir(QFileInfo(ruta).absolutePath())
                     .entryList({u"plataforma_u1.db.apartada-*"_qs})
                     .isEmpty());
}

TEST_F(AlmacenLocalTest, AtOpenAFileWhoseChangeNeverGotQueuedGoes) {
    {
        auto almacen = abrir();
        OperacionGuardada conArchivo = operacionDeAlta(u"c1"_qs);
        conArchivo.archivo = u"subida/c1"_qs;
        almacen->guardarArchivo(u"subida/c1"_qs, "a", std::nullopt, std::nullopt, momento(1));
        almacen->encolar(conArchivo);
        almacen->guardarArchivo(u"subida/c2"_qs, "b", std::nullopt, std::nullopt, momento(1));
        almacen->guardarArchivo(u"documento/d"_qs, "c", std::nullopt, std::nullopt, momento(1));
        almacen->guardarArchivo(u"subido/c0"_qs, "d", std::nullopt, std::nullopt, momento(1));
        almacen->cerrar();
    }
    auto almacen = abrir();
    EXPECT_FALSE(almacen->leerArchivo(u"subida/c2"_qs));
    for (const QString& queda : {u"subida/c1"_qs, u"documento/d"_qs, u"subido/c0"_qs}) {
        EXPECT_TRUE(almacen->leerArchivo(queda)) << queda.toStdString();
    }
}

TEST_F(AlmacenLocalTest, AtOpenFilesSetAsideOverThirtyDaysAgoGo) {
    const QString carpeta = QFileInfo(ruta).absolutePath();
    QDir().mkpath(carpeta);
    const qint64 dia = 24LL * 3600 * 1000;
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    const auto apartada = [](const QString& base, qint64 cuando) {
        return base + u".apartada-"_qs + QString::number(cuando);
    };
    const QString otroUsuario = carpeta + u"/plataforma_u2.db"_qs;
    const QStringList van = {apartada(ruta, ahora - 31 * dia),
                             apartada(ruta, ahora - 31 * dia) + u"-wal"_qs,
                             apartada(otroUsuario, ahora - 40 * dia)};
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

int modoEnDisco(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 0777)
                                                                       : -1;
}

TEST_F(AlmacenLocalTest, TheDatabaseAndItsCompanionsAreTheOwnersAlone) {
    {
        auto almacen = abrir();
        almacen->guardar(u"k"_qs, u"{}"_qs, momento(1));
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
    const auto restaurar = qScopeGuard([mascara] { ::umask(mascara); });
    const QString carpeta = QFileInfo(ruta).absolutePath();
    abrir()->cerrar();
    EXPECT_EQ(modoEnDisco(carpeta), 0700);
    // A folder made before this rule gets it at the next open.
    ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0755), 0);
    abrir()->cerrar();
    EXPECT_EQ(modoEnDisco(carpeta), 0700);
}

}  // namespace
