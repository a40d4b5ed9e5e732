#include "core/offline/almacen_local.h"

#include "core/offline/copia_danada.h"
#include "core/offline/sqlite.h"
#include "core/utils/carpeta_privada.h"
#include "core/utils/registro.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

namespace {

constexpr int kPodarCada = 200;
constexpr qint64 kRespuestasQueQuedan = 4000;
constexpr qint64 kApartadasDuranMs = 30LL * 24 * 3600 * 1000;
constexpr const char* kSufijos[] = {"", "-wal", "-shm", "-journal"};
const QString kCambiosPerdidos = QStringLiteral("cambios_sin_recuperar");

// The columns filaDeCola reads, `orden` being the 14th.
QByteArray consultaDeCola(const char* orden) {
    return QByteArrayLiteral(
               "SELECT id, COALESCE(clave_de_envio, id), metodo, ruta, cuerpo, archivo, "
               "tipo_archivo, descripcion, creada, estado, motivo, parches, refrescar, orden, "
               "clave_en_duda, cuerpo_en_duda FROM cola ORDER BY orden ") +
           orden;
}

QString aTexto(const Json& valor) {
    return QString::fromStdString(valor.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::vector<ParcheGuardado> parchesDe(const QString& texto) {
    std::vector<ParcheGuardado> parches;
    const std::optional<Json> json = parsear(texto.toUtf8());
    if (json && json->is_array()) {
        for (const Json& elemento : *json) {
            if (elemento.is_object()) {
                parches.push_back(ParcheGuardado::fromJson(elemento));
            }
        }
    }
    return parches;
}

QString textoDeParches(const std::vector<ParcheGuardado>& parches) {
    Json lista = Json::array();
    for (const ParcheGuardado& parche : parches) {
        lista.push_back(parche.toJson());
    }
    return aTexto(lista);
}

QStringList rutasDe(const QString& texto) {
    QStringList rutas;
    const std::optional<Json> json = parsear(texto.toUtf8());
    if (json && json->is_array()) {
        for (const Json& elemento : *json) {
            rutas.append(textoDeValor(elemento));
        }
    }
    return rutas;
}

QString textoDeRutas(const QStringList& rutas) {
    Json lista = Json::array();
    for (const QString& ruta : rutas) {
        lista.push_back(ruta.toStdString());
    }
    return aTexto(lista);
}

QDateTime fechaDe(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

OperacionGuardada filaDeCola(const Sentencia& st) {
    OperacionGuardada op;
    op.id = st.texto(0);
    op.claveDeEnvio = st.texto(1);
    op.metodo = st.texto(2);
    op.ruta = st.texto(3);
    op.cuerpo = st.textoOpcional(4);
    op.archivo = st.textoOpcional(5);
    op.tipoArchivo = st.textoOpcional(6);
    op.descripcion = st.texto(7);
    op.creada = fechaDe(st.entero(8));
    op.estado = st.texto(9);
    op.motivo = st.textoOpcional(10);
    op.parches = parchesDe(st.texto(11));
    op.refrescar = rutasDe(st.texto(12));
    op.claveEnDuda = st.textoOpcional(14);
    op.cuerpoEnDuda = st.textoOpcional(15);
    return op;
}

// A queued row as a page holds it (CopiaDanada): the columns in the table's order, the
// rowid "orden" first, and fewer of them in rows written before the last ones were added.
OperacionGuardada filaDeValores(const std::vector<ValorGuardado>& valores) {
    const auto opcional = [&](std::size_t i) -> std::optional<QString> {
        const QString* texto = i < valores.size() ? std::get_if<QString>(&valores[i]) : nullptr;
        return texto ? std::optional<QString>(*texto) : std::nullopt;
    };
    const auto texto = [&](std::size_t i) {
        return opcional(i).value_or(QString());
    };
    OperacionGuardada op;
    op.id = texto(1);
    op.metodo = texto(2);
    op.ruta = texto(3);
    op.cuerpo = opcional(4);
    op.descripcion = texto(5);
    const qint64* creada = std::get_if<qint64>(&valores.at(6));
    op.creada = fechaDe(creada ? *creada : 0);
    op.estado = texto(7);
    op.motivo = opcional(8);
    op.parches = parchesDe(texto(9));
    op.refrescar = rutasDe(texto(10));
    op.archivo = opcional(11);
    op.tipoArchivo = opcional(12);
    op.claveDeEnvio = opcional(13).value_or(op.id);
    op.claveEnDuda = opcional(14);
    op.cuerpoEnDuda = opcional(15);
    return op;
}

// Gives each row of `sql` to `porFila` up to the end or the first page that cannot be read;
// true when it reached the end.
template <class F>
bool leerHastaElDano(BaseSqlite& db, const char* sql, F porFila) {
    try {
        Sentencia st = db.preparar(sql);
        while (st.paso()) {
            porFila(st);
        }
        return true;
    } catch (const ErrorDelAlmacen& error) {
        qCWarning(lcOffline).noquote()
            << "una parte de la copia dañada no se pudo leer:" << error.mensaje();
        return false;
    }
}

// SQLite gives the companions the mode of the database file, so a file made here for the
// owner alone keeps them so too; files made before this rule get it now.
void soloDelDueno(const QString& ruta) {
    const int archivo = ::open(QFile::encodeName(ruta).constData(), O_WRONLY | O_CREAT | O_CLOEXEC,
                               S_IRUSR | S_IWUSR);
    if (archivo >= 0) {
        ::close(archivo);
    }
    for (const char* sufijo : kSufijos) {
        const QString nombre = ruta + QLatin1String(sufijo);
        if (QFileInfo::exists(nombre) &&
            ::chmod(QFile::encodeName(nombre).constData(), S_IRUSR | S_IWUSR) != 0) {
            qCWarning(lcOffline).noquote()
                << "no se pudo dejar la copia solo para su dueño:" << nombre;
        }
    }
}

// Files set aside are kept a while for whoever wants to look into them, then go.
void borrarApartadasViejas(const QString& carpeta) {
    static const QRegularExpression apartada(
        QStringLiteral("\\.apartada-(\\d+)(?:-wal|-shm|-journal)?$"));
    const qint64 limite = QDateTime::currentMSecsSinceEpoch() - kApartadasDuranMs;
    const QDir dir(carpeta);
    for (const QString& nombre : dir.entryList({QStringLiteral("*.apartada-*")}, QDir::Files)) {
        const QRegularExpressionMatch fecha = apartada.match(nombre);
        bool ok = false;
        const qint64 cuando = fecha.hasMatch() ? fecha.captured(1).toLongLong(&ok) : 0;
        if (ok && cuando < limite && !QFile::remove(dir.filePath(nombre))) {
            qCWarning(lcOffline).noquote() << "no se pudo borrar la copia apartada" << nombre;
        }
    }
}

void borrarConCompanias(const QString& ruta) {
    for (const char* sufijo : kSufijos) {
        const QString archivo = ruta + QLatin1String(sufijo);
        if (QFileInfo::exists(archivo) && !QFile::remove(archivo)) {
            throw ErrorDelAlmacen(u"No se pudo borrar "_qs + archivo + u"."_qs);
        }
    }
}

// Renames the database file and its companions to `ruta` + "." + `como` + "-<ms since
// epoch>" (+ suffix) and returns that new path, or an empty text when there was no file.
QString apartarComo(const QString& ruta, QStringView como) {
    if (!QFileInfo::exists(ruta)) {
        return {};
    }
    const QString destino =
        ruta + u'.' + como.toString() + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch());
    for (const char* sufijo : kSufijos) {
        const QString archivo = ruta + QLatin1String(sufijo);
        if (QFileInfo::exists(archivo) &&
            !QFile::rename(archivo, destino + QLatin1String(sufijo))) {
            throw ErrorDelAlmacen(u"No se pudo apartar "_qs + archivo + u"."_qs);
        }
    }
    return destino;
}

// The row `sql` finds for the key `clave`, read by `leerFila`, or none.
template <class F>
auto filaDe(BaseSqlite& db, const char* sql, const QString& clave, F leerFila)
    -> std::optional<std::invoke_result_t<F, const Sentencia&>> {
    Sentencia st = db.preparada(sql);
    st.enlazar(1, clave);
    if (!st.paso()) {
        return std::nullopt;
    }
    return leerFila(st);
}

// What a damaged copy still gave: queued rows by their place in the queue, their files, meta
// values, and how many queued rows it held that were not read back.
struct Rescate {
    struct Archivo {
        QByteArray datos;
        std::optional<QString> tipo;
        std::optional<QString> nombre;
        QDateTime guardado;
    };
    std::map<qint64, OperacionGuardada> cola;
    std::map<QString, Archivo> archivos;
    std::map<QString, QString> meta;
    // SQL read every queued row, every meta value.
    bool colaEntera = false;
    bool metaEntera = false;
    // 0 when none is missing, none when some may be and how many is not known.
    std::optional<int> perdidas = 0;
};

class AlmacenSqlite final : public AlmacenLocal {
public:
    static std::unique_ptr<AlmacenSqlite> abrir(const QString& ruta, const QString& clave,
                                                std::chrono::milliseconds espera);

    // Whether every page reads back (PRAGMA quick_check).
    bool sana();
    // What SQL still reads.
    Rescate rescatar();
    // Writes what a damaged copy gave, and the notice of what it lost when `copia` (the file
    // name it was set aside under) is kept for one.
    void restaurar(const Rescate& rescate, const std::optional<QString>& copia);
    // Gives rows queued before the sending key existed their id as key, and drops the files
    // waiting for a change that never got queued (a crash in between).
    void ponerAlDia();

    bool guardar(const QString& clave, const QByteArray& cuerpo,
                 const QDateTime& guardada) override;
    std::optional<RespuestaGuardada> leer(const QString& clave) override;
    qsizetype anotarRetoque(const ParcheGuardado& parche, const QDateTime& hecho) override;
    std::vector<RetoqueAnotado> retoquesDe(const QString& clave) override;
    QStringList clavesConRetoques() override;
    std::optional<QString> meta(const QString& clave) override;
    void ponerMeta(const QString& clave, const QString& valor) override;
    void encolar(const OperacionGuardada& operacion) override;
    void sustituirEnCola(const OperacionGuardada& operacion) override;
    std::vector<OperacionGuardada> cola() override;
    void quitarDeLaCola(const QString& id) override;
    void marcarRechazada(const QString& id, const QString& motivo) override;
    void guardarArchivo(const QString& clave, const QByteArray& datos,
                        const std::optional<QString>& nombre, const std::optional<QString>& tipo,
                        const QDateTime& guardado) override;
    std::optional<ArchivoGuardado> leerArchivo(const QString& clave) override;
    void borrarArchivo(const QString& clave) override;
    void moverArchivo(const QString& de, const QString& a) override;
    QMap<QString, qint64> archivos() override;
    std::vector<CambiosPerdidos> cambiosPerdidos() override;
    void olvidarCambiosPerdidos(const QString& copia) override;
    void borrarRespuestas() override;
    void enTransaccion(const std::function<void()>& pasos) override;
    void aparte(const std::function<void()>& pasos) override;
    void cerrar() override;

private:
    AlmacenSqlite(BaseSqlite db, QString ruta) : db_(std::move(db)), ruta_(std::move(ruta)) {}
    void crearTablas();
    std::optional<Rescate::Archivo> rescatarArchivo(const QString& clave);
    void ponerCambiosPerdidos(const std::vector<CambiosPerdidos>& avisos);
    bool escribirRespuesta(const QString& clave, const QByteArray& cuerpo,
                           const QDateTime& guardada);

    BaseSqlite db_;
    QString ruta_;
    // Answers written since this open; pruning runs on every 200th.
    qint64 escrituras_ = 0;
};

std::unique_ptr<AlmacenSqlite> AlmacenSqlite::abrir(const QString& ruta, const QString& clave,
                                                    std::chrono::milliseconds espera) {
    // Checked before the file is touched; the key goes into the statement text below, so it
    // must be nothing but hexadecimal digits.
    static const QRegularExpression forma(QStringLiteral("^[0-9a-f]{64}$"));
    if (!forma.match(clave).hasMatch()) {
        throw ErrorDelAlmacen(QStringLiteral("Clave del almacén con formato inesperado."));
    }
    soloDelDueno(ruta);
    BaseSqlite db = BaseSqlite::abrir(ruta, espera);
    const QByteArray pragma = "PRAGMA key = '" + clave.toLatin1() + "'";
    db.ejecutar(pragma.constData());
    db.ejecutar("SELECT count(*) FROM sqlite_master");
    db.ejecutar("PRAGMA journal_mode = WAL");
    // Freed pages are zeroed: a page-by-page rescue (CopiaDanada) never finds a row deleted
    // long ago, such as a change already uploaded. The library's build default, made explicit.
    db.ejecutar("PRAGMA secure_delete = ON");
    std::unique_ptr<AlmacenSqlite> almacen(new AlmacenSqlite(std::move(db), ruta));
    almacen->crearTablas();
    return almacen;
}

void AlmacenSqlite::crearTablas() {
    db_.ejecutar(
        "CREATE TABLE IF NOT EXISTS respuestas ("
        "clave TEXT PRIMARY KEY, cuerpo TEXT NOT NULL, guardada INTEGER NOT NULL)");
    db_.ejecutar("CREATE INDEX IF NOT EXISTS respuestas_por_fecha ON respuestas (guardada)");
    db_.ejecutar("CREATE TABLE IF NOT EXISTS meta (clave TEXT PRIMARY KEY, valor TEXT NOT NULL)");
    db_.ejecutar(
        "CREATE TABLE IF NOT EXISTS cola ("
        "orden INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, metodo TEXT NOT NULL, "
        "ruta TEXT NOT NULL, cuerpo TEXT, descripcion TEXT NOT NULL, creada INTEGER NOT NULL, "
        "estado TEXT NOT NULL DEFAULT 'pendiente', motivo TEXT, "
        "parches TEXT NOT NULL DEFAULT '[]', refrescar TEXT NOT NULL DEFAULT '[]')");
    // Databases made before the later columns existed get them now.
    QStringList columnas;
    {
        Sentencia info = db_.preparar("PRAGMA table_info(cola)");
        while (info.paso()) {
            columnas.append(info.texto(1));
        }
    }
    if (!columnas.contains(u"archivo"_qs)) {
        db_.ejecutar("ALTER TABLE cola ADD COLUMN archivo TEXT");
    }
    if (!columnas.contains(u"tipo_archivo"_qs)) {
        db_.ejecutar("ALTER TABLE cola ADD COLUMN tipo_archivo TEXT");
    }
    if (!columnas.contains(u"clave_de_envio"_qs)) {
        db_.ejecutar("ALTER TABLE cola ADD COLUMN clave_de_envio TEXT");
    }
    if (!columnas.contains(u"clave_en_duda"_qs)) {
        db_.ejecutar("ALTER TABLE cola ADD COLUMN clave_en_duda TEXT");
    }
    if (!columnas.contains(u"cuerpo_en_duda"_qs)) {
        db_.ejecutar("ALTER TABLE cola ADD COLUMN cuerpo_en_duda TEXT");
    }
    db_.ejecutar(
        "CREATE TABLE IF NOT EXISTS archivos ("
        "clave TEXT PRIMARY KEY, datos BLOB NOT NULL, tipo TEXT, nombre TEXT, "
        "tamano INTEGER NOT NULL, guardado INTEGER NOT NULL)");
    db_.ejecutar(
        "CREATE TABLE IF NOT EXISTS retoques ("
        "orden INTEGER PRIMARY KEY AUTOINCREMENT, clave TEXT NOT NULL, parche TEXT NOT NULL, "
        "hecho INTEGER NOT NULL)");
    db_.ejecutar("CREATE INDEX IF NOT EXISTS retoques_por_clave ON retoques (clave, orden)");
}

bool AlmacenSqlite::sana() {
    try {
        Sentencia st = db_.preparar("PRAGMA quick_check");
        return st.paso() && st.texto(0) == u"ok";
    } catch (const ErrorDelAlmacen& error) {
        if (error.danada() || error.noEsBaseDeDatos()) {
            return false;
        }
        throw;
    }
}

// A damaged page ends a scan in key order: the rows past it are read from the other end.
Rescate AlmacenSqlite::rescatar() {
    Rescate rescate;
    for (const bool alReves : {false, true}) {
        const bool cola = leerHastaElDano(
            db_, consultaDeCola(alReves ? "DESC" : "ASC").constData(),
            [&](const Sentencia& st) { rescate.cola.emplace(st.entero(13), filaDeCola(st)); });
        const bool meta = leerHastaElDano(
            db_,
            alReves ? "SELECT clave, valor FROM meta ORDER BY clave DESC"
                    : "SELECT clave, valor FROM meta ORDER BY clave",
            [&](const Sentencia& st) { rescate.meta.emplace(st.texto(0), st.texto(1)); });
        rescate.colaEntera = rescate.colaEntera || cola;
        rescate.metaEntera = rescate.metaEntera || meta;
    }
    for (const auto& [orden, op] : rescate.cola) {
        if (op.archivo) {
            if (std::optional<Rescate::Archivo> archivo = rescatarArchivo(*op.archivo)) {
                rescate.archivos.emplace(*op.archivo, std::move(*archivo));
            }
        }
    }
    return rescate;
}

std::optional<Rescate::Archivo> AlmacenSqlite::rescatarArchivo(const QString& clave) {
    try {
        return filaDe(db_, "SELECT datos, tipo, nombre, guardado FROM archivos WHERE clave = ?",
                      clave, [&](const Sentencia& st) {
                          return Rescate::Archivo{st.bytes(0), st.textoOpcional(1),
                                                  st.textoOpcional(2), fechaDe(st.entero(3))};
                      });
    } catch (const ErrorDelAlmacen& error) {
        qCWarning(lcOffline).noquote()
            << "un archivo de la copia dañada no se pudo leer:" << error.mensaje();
        return std::nullopt;
    }
}

void AlmacenSqlite::restaurar(const Rescate& rescate, const std::optional<QString>& copia) {
    db_.enTransaccion([&] {
        for (const auto& [orden, op] : rescate.cola) {
            encolar(op);
        }
        for (const auto& [clave, archivo] : rescate.archivos) {
            guardarArchivo(clave, archivo.datos, archivo.nombre, archivo.tipo, archivo.guardado);
        }
        for (const auto& [clave, valor] : rescate.meta) {
            ponerMeta(clave, valor);
        }
        // Notices the damaged copy carried stay, with the copies they keep.
        if (copia) {
            std::vector<CambiosPerdidos> avisos = cambiosPerdidos();
            avisos.push_back({*copia, rescate.perdidas});
            ponerCambiosPerdidos(avisos);
        }
    });
}

void AlmacenSqlite::ponerAlDia() {
    db_.enTransaccion([&] {
        db_.ejecutar("UPDATE cola SET clave_de_envio = id WHERE clave_de_envio IS NULL");
        db_.ejecutar(
            "DELETE FROM archivos WHERE substr(clave, 1, 7) = 'subida/' AND clave NOT IN "
            "(SELECT archivo FROM cola WHERE archivo IS NOT NULL)");
    });
}

bool AlmacenSqlite::guardar(const QString& clave, const QByteArray& cuerpo,
                            const QDateTime& guardada) {
    if (db_.dentroDeTransaccion()) {
        return escribirRespuesta(clave, cuerpo, guardada);
    }
    bool podo = false;
    db_.enTransaccion([&] { podo = escribirRespuesta(clave, cuerpo, guardada); });
    return podo;
}

bool AlmacenSqlite::escribirRespuesta(const QString& clave, const QByteArray& cuerpo,
                                      const QDateTime& guardada) {
    // A delete and a plain insert rather than INSERT OR REPLACE: inside a transaction, SQLite
    // keeps a statement journal of every page a REPLACE may undo, the old answer's included,
    // which once cost as much as the write itself.
    db_.preparada("DELETE FROM respuestas WHERE clave = ?").enlazar(1, clave).ejecutar();
    db_.preparada("INSERT INTO respuestas (clave, cuerpo, guardada) VALUES (?, ?, ?)")
        .enlazar(1, clave)
        .enlazarUtf8(2, cuerpo)
        .enlazar(3, guardada.toMSecsSinceEpoch())
        .ejecutar();
    db_.preparada("DELETE FROM retoques WHERE clave = ?").enlazar(1, clave).ejecutar();
    ++escrituras_;
    if (escrituras_ % kPodarCada == 0) {
        // An answer with notes is still being patched: its text is kept however old.
        db_.preparar(
               "DELETE FROM respuestas WHERE clave NOT IN "
               "(SELECT clave FROM respuestas ORDER BY guardada DESC LIMIT ?) "
               "AND clave NOT IN (SELECT clave FROM retoques)")
            .enlazar(1, kRespuestasQueQuedan)
            .ejecutar();
        return true;
    }
    return false;
}

std::optional<RespuestaGuardada> AlmacenSqlite::leer(const QString& clave) {
    // The moment in UTC: a local time asks the C library for the zone, which looks at the zone
    // file on disk at every call.
    return filaDe(db_, "SELECT cuerpo, guardada FROM respuestas WHERE clave = ?", clave,
                  [](const Sentencia& st) {
                      return RespuestaGuardada{
                          st.textoUtf8(0), QDateTime::fromMSecsSinceEpoch(st.entero(1), Qt::UTC)};
                  });
}

qsizetype AlmacenSqlite::anotarRetoque(const ParcheGuardado& parche, const QDateTime& hecho) {
    const QString texto = aTexto(parche.toJson());
    db_.preparada("INSERT INTO retoques (clave, parche, hecho) VALUES (?, ?, ?)")
        .enlazar(1, parche.clave)
        .enlazar(2, texto)
        .enlazar(3, hecho.toMSecsSinceEpoch())
        .ejecutar();
    return texto.size();
}

std::vector<RetoqueAnotado> AlmacenSqlite::retoquesDe(const QString& clave) {
    Sentencia st =
        db_.preparada("SELECT parche, hecho FROM retoques WHERE clave = ? ORDER BY orden");
    st.enlazar(1, clave);
    std::vector<RetoqueAnotado> notas;
    while (st.paso()) {
        const std::optional<Json> parche = parsear(st.texto(0).toUtf8());
        if (parche && parche->is_object()) {
            notas.push_back({ParcheGuardado::fromJson(*parche), fechaDe(st.entero(1))});
        }
    }
    return notas;
}

QStringList AlmacenSqlite::clavesConRetoques() {
    Sentencia st = db_.preparar("SELECT DISTINCT clave FROM retoques ORDER BY clave");
    QStringList claves;
    while (st.paso()) {
        claves.append(st.texto(0));
    }
    return claves;
}

std::optional<QString> AlmacenSqlite::meta(const QString& clave) {
    return filaDe(db_, "SELECT valor FROM meta WHERE clave = ?", clave,
                  [](const Sentencia& st) { return st.texto(0); });
}

void AlmacenSqlite::ponerMeta(const QString& clave, const QString& valor) {
    db_.preparada("INSERT OR REPLACE INTO meta (clave, valor) VALUES (?, ?)")
        .enlazar(1, clave)
        .enlazar(2, valor)
        .ejecutar();
}

void AlmacenSqlite::encolar(const OperacionGuardada& op) {
    // Not "OR IGNORE": that would also swallow a row that breaks a NOT NULL constraint.
    db_.preparada(
           "INSERT INTO cola (id, metodo, ruta, cuerpo, descripcion, creada, estado, motivo, "
           "parches, refrescar, archivo, tipo_archivo, clave_de_envio, clave_en_duda, "
           "cuerpo_en_duda) "
           "SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? "
           "WHERE NOT EXISTS (SELECT 1 FROM cola WHERE id = ?)")
        .enlazar(1, op.id)
        .enlazar(2, op.metodo)
        .enlazar(3, op.ruta)
        .enlazar(4, op.cuerpo)
        .enlazar(5, op.descripcion)
        .enlazar(6, op.creada.toMSecsSinceEpoch())
        .enlazar(7, op.estado)
        .enlazar(8, op.motivo)
        .enlazar(9, textoDeParches(op.parches))
        .enlazar(10, textoDeRutas(op.refrescar))
        .enlazar(11, op.archivo)
        .enlazar(12, op.tipoArchivo)
        .enlazar(13, op.claveDeEnvio.isEmpty() ? op.id : op.claveDeEnvio)
        .enlazar(14, op.claveEnDuda)
        .enlazar(15, op.cuerpoEnDuda)
        .enlazar(16, op.id)
        .ejecutar();
}

void AlmacenSqlite::sustituirEnCola(const OperacionGuardada& op) {
    db_.preparada(
           "UPDATE cola SET cuerpo = ?, descripcion = ?, parches = ?, refrescar = ?, "
           "clave_de_envio = ?, clave_en_duda = ?, cuerpo_en_duda = ? "
           "WHERE id = ? AND estado = 'pendiente'")
        .enlazar(1, op.cuerpo)
        .enlazar(2, op.descripcion)
        .enlazar(3, textoDeParches(op.parches))
        .enlazar(4, textoDeRutas(op.refrescar))
        .enlazar(5, op.claveDeEnvio.isEmpty() ? op.id : op.claveDeEnvio)
        .enlazar(6, op.claveEnDuda)
        .enlazar(7, op.cuerpoEnDuda)
        .enlazar(8, op.id)
        .ejecutar();
}

std::vector<OperacionGuardada> AlmacenSqlite::cola() {
    Sentencia st = db_.preparada(consultaDeCola("ASC").constData());
    std::vector<OperacionGuardada> filas;
    while (st.paso()) {
        filas.push_back(filaDeCola(st));
    }
    return filas;
}

void AlmacenSqlite::quitarDeLaCola(const QString& id) {
    db_.preparada("DELETE FROM cola WHERE id = ?").enlazar(1, id).ejecutar();
}

void AlmacenSqlite::marcarRechazada(const QString& id, const QString& motivo) {
    db_.preparada("UPDATE cola SET estado = 'rechazada', motivo = ? WHERE id = ?")
        .enlazar(1, motivo)
        .enlazar(2, id)
        .ejecutar();
}

void AlmacenSqlite::guardarArchivo(const QString& clave, const QByteArray& datos,
                                   const std::optional<QString>& nombre,
                                   const std::optional<QString>& tipo, const QDateTime& guardado) {
    db_.preparada(
           "INSERT OR REPLACE INTO archivos (clave, datos, tipo, nombre, tamano, guardado) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .enlazar(1, clave)
        .enlazarBytes(2, datos)
        .enlazar(3, tipo)
        .enlazar(4, nombre)
        .enlazar(5, qint64(datos.size()))
        .enlazar(6, guardado.toMSecsSinceEpoch())
        .ejecutar();
}

std::optional<ArchivoGuardado> AlmacenSqlite::leerArchivo(const QString& clave) {
    return filaDe(db_, "SELECT datos, tipo, nombre FROM archivos WHERE clave = ?", clave,
                  [](const Sentencia& st) {
                      return ArchivoGuardado{st.bytes(0), st.textoOpcional(1), st.textoOpcional(2)};
                  });
}

void AlmacenSqlite::borrarArchivo(const QString& clave) {
    db_.preparar("DELETE FROM archivos WHERE clave = ?").enlazar(1, clave).ejecutar();
}

void AlmacenSqlite::moverArchivo(const QString& de, const QString& a) {
    db_.enTransaccion([&] {
        db_.preparar("DELETE FROM archivos WHERE clave = ?").enlazar(1, a).ejecutar();
        db_.preparar("UPDATE archivos SET clave = ? WHERE clave = ?")
            .enlazar(1, a)
            .enlazar(2, de)
            .ejecutar();
    });
}

QMap<QString, qint64> AlmacenSqlite::archivos() {
    const QString prefijo = QStringLiteral("documento/");
    Sentencia st = db_.preparar("SELECT clave, tamano FROM archivos WHERE substr(clave, 1, ?) = ?");
    st.enlazar(1, qint64(prefijo.size())).enlazar(2, prefijo);
    QMap<QString, qint64> tamanos;
    while (st.paso()) {
        tamanos.insert(st.texto(0), st.entero(1));
    }
    return tamanos;
}

std::vector<CambiosPerdidos> AlmacenSqlite::cambiosPerdidos() {
    std::vector<CambiosPerdidos> avisos;
    const std::optional<Json> json = parsear(meta(kCambiosPerdidos).value_or(QString()).toUtf8());
    if (!json || !json->is_array()) {
        return avisos;
    }
    for (const Json& aviso : *json) {
        const Json& copia = miembro(aviso, "copia");
        const Json& cuantos = miembro(aviso, "cuantos");
        if (copia.is_string()) {
            avisos.push_back({textoDeValor(copia), cuantos.is_number_integer()
                                                       ? std::optional<int>(cuantos.get<int>())
                                                       : std::nullopt});
        }
    }
    return avisos;
}

void AlmacenSqlite::ponerCambiosPerdidos(const std::vector<CambiosPerdidos>& avisos) {
    Json lista = Json::array();
    for (const CambiosPerdidos& aviso : avisos) {
        Json json = {{"copia", aviso.copia.toStdString()}};
        if (aviso.cuantos) {
            json["cuantos"] = *aviso.cuantos;
        }
        lista.push_back(std::move(json));
    }
    ponerMeta(kCambiosPerdidos, aTexto(lista));
}

void AlmacenSqlite::olvidarCambiosPerdidos(const QString& copia) {
    std::vector<CambiosPerdidos> avisos = cambiosPerdidos();
    std::erase_if(avisos, [&](const CambiosPerdidos& aviso) { return aviso.copia == copia; });
    // The name comes from this database, yet only a copy of this file is ever deleted here.
    const QFileInfo base(ruta_);
    if (copia.startsWith(base.fileName() + u".conservada-"_qs) && !copia.contains(u'/')) {
        borrarConCompanias(base.dir().filePath(copia));
    }
    ponerCambiosPerdidos(avisos);
}

void AlmacenSqlite::borrarRespuestas() {
    db_.enTransaccion([&] {
        db_.ejecutar("DELETE FROM respuestas");
        db_.ejecutar("DELETE FROM retoques");
        db_.ejecutar("DELETE FROM archivos WHERE clave NOT LIKE 'subida/%'");
    });
}

void AlmacenSqlite::enTransaccion(const std::function<void()>& pasos) {
    db_.enTransaccion(pasos);
}

void AlmacenSqlite::aparte(const std::function<void()>& pasos) {
    db_.aparte(pasos);
}

void AlmacenSqlite::cerrar() {
    db_.cerrar();
}

void crearCarpetaDe(const QString& ruta) {
    const QString carpeta = QFileInfo(ruta).absolutePath();
    if (!crearCarpetaPrivada(carpeta)) {
        throw ErrorDelAlmacen(u"No se pudo crear la carpeta de la copia sin conexión ("_qs +
                              carpeta + u")."_qs);
    }
}

Rescate::Archivo archivoDeValores(const std::vector<ValorGuardado>& valores) {
    const auto opcional = [&](std::size_t i) -> std::optional<QString> {
        const QString* texto = std::get_if<QString>(&valores.at(i));
        return texto ? std::optional<QString>(*texto) : std::nullopt;
    };
    const QByteArray* datos = std::get_if<QByteArray>(&valores.at(1));
    const qint64* guardado = std::get_if<qint64>(&valores.at(5));
    return {datos ? *datos : QByteArray(), opcional(2), opcional(3),
            fechaDe(guardado ? *guardado : 0)};
}

// Adds what the pages of the damaged file hold that SQL did not reach, and how many queued
// rows are missing. False when no page reads back under the key.
bool completarPorPaginas(Rescate& rescate, const QString& ruta, const QString& clave) {
    const std::unique_ptr<CopiaDanada> copia = CopiaDanada::abrir(ruta, clave);
    if (!copia) {
        return false;
    }
    std::set<qint64> leidas;
    for (const auto& [orden, op] : rescate.cola) {
        leidas.insert(orden);
    }
    const LecturaPorPaginas lectura = copia->leer(leidas);
    for (const auto& [orden, valores] : lectura.cola) {
        rescate.cola.try_emplace(orden, filaDeValores(valores));
    }
    if (!rescate.metaEntera) {
        for (const auto& [nombre, valor] : lectura.meta) {
            rescate.meta.try_emplace(nombre, valor);
        }
    }
    for (const auto& [orden, op] : rescate.cola) {
        if (op.archivo && !rescate.archivos.contains(*op.archivo)) {
            if (const auto valores = copia->archivo(*op.archivo)) {
                rescate.archivos.emplace(*op.archivo, archivoDeValores(*valores));
            }
        }
    }
    if (!rescate.colaEntera) {
        rescate.perdidas = lectura.perdidas;
    }
    return true;
}

// Opens the file; one that is damaged, or that the stored key does not open, is set aside
// once what can still be read of it is taken, and a new one gets that.
std::unique_ptr<AlmacenSqlite> abrirORescatar(const QString& clave, const QString& ruta,
                                              OrigenDeLaClave origen,
                                              std::chrono::milliseconds espera) {
    Rescate rescate;
    bool abierta = false;
    try {
        std::unique_ptr<AlmacenSqlite> almacen = AlmacenSqlite::abrir(ruta, clave, espera);
        abierta = true;
        // Checked before anyone uses it: a damaged page would otherwise fail every read and
        // write of the queue behind an empty-looking store.
        if (almacen->sana()) {
            return almacen;
        }
        rescate = almacen->rescatar();
        almacen->cerrar();
    } catch (const ErrorDelAlmacen& error) {
        // Only a file that SQLCipher cannot read under the stored key (or damaged before its
        // tables can be read) is set aside and rebuilt. Locks, disk errors and the like leave
        // it where it is.
        if (abierta || !(error.noEsBaseDeDatos() || error.danada()) ||
            origen != OrigenDeLaClave::guardada) {
            throw;
        }
    }
    // When neither SQL nor the pages read the queue back (no page decrypts once the cipher's
    // salt at the head of the first page is gone, nor under another key), the copy may have
    // held changes that never went up, and how many is not known.
    if ((!rescate.colaEntera || !rescate.metaEntera) &&
        !completarPorPaginas(rescate, ruta, clave) && !rescate.colaEntera) {
        rescate.perdidas = std::nullopt;
    }
    // A copy that may have held more changes than came back is kept until the user knows.
    const bool conAviso = rescate.perdidas != 0;
    const QString apartada = apartarComo(ruta, conAviso ? u"conservada" : u"apartada");
    qCWarning(lcOffline).noquote()
        << (abierta ? "la copia está dañada; queda en" : "la copia no se pudo abrir; queda en")
        << apartada << "y" << rescate.cola.size() << "cambios en cola pasan a una copia nueva"
        << (conAviso ? "(puede que falten otros)" : "");
    std::unique_ptr<AlmacenSqlite> almacen = AlmacenSqlite::abrir(ruta, clave, espera);
    almacen->restaurar(
        rescate, conAviso ? std::optional<QString>(QFileInfo(apartada).fileName()) : std::nullopt);
    return almacen;
}

}  // namespace

std::unique_ptr<AlmacenLocal> abrirAlmacen(const QString& clave, const QString& ruta,
                                           OrigenDeLaClave origen,
                                           std::chrono::milliseconds espera) {
    crearCarpetaDe(ruta);
    borrarApartadasViejas(QFileInfo(ruta).absolutePath());
    if (origen == OrigenDeLaClave::nueva && QFileInfo::exists(ruta)) {
        apartarAlmacen(ruta);
    }
    std::unique_ptr<AlmacenSqlite> almacen = abrirORescatar(clave, ruta, origen, espera);
    almacen->ponerAlDia();
    return almacen;
}

QCoro::Task<std::unique_ptr<AlmacenLocal>> abrirAlmacenAsync(QString clave, QString ruta,
                                                             OrigenDeLaClave origen) {
    struct Resultado {
        std::unique_ptr<AlmacenLocal> almacen;
        std::optional<ErrorDelAlmacen> error;
    };
    QFuture<std::shared_ptr<Resultado>> futuro = QtConcurrent::run([clave, ruta, origen] {
        auto resultado = std::make_shared<Resultado>();
        try {
            resultado->almacen = abrirAlmacen(clave, ruta, origen);
        } catch (const ErrorDelAlmacen& error) {
            resultado->error = error;
        }
        return resultado;
    });
    std::shared_ptr<Resultado> resultado = co_await futuro;
    if (resultado->error) {
        throw ErrorDelAlmacen(*resultado->error);
    }
    co_return std::move(resultado->almacen);
}

void borrarAlmacen(const QString& ruta) {
    borrarConCompanias(ruta);
    const QFileInfo base(ruta);
    const QDir carpeta = base.dir();
    for (const QString& nombre :
         carpeta.entryList({base.fileName() + u".conservada-*"_qs}, QDir::Files)) {
        if (!QFile::remove(carpeta.filePath(nombre))) {
            throw ErrorDelAlmacen(u"No se pudo borrar "_qs + nombre + u"."_qs);
        }
    }
}

QString apartarAlmacen(const QString& ruta) {
    return apartarComo(ruta, u"apartada");
}
