/*
 * These tests run the offline store against a real database in a temporary folder, with a keyring
 * in memory and a clock moved by hand. A test calls the store, waits for its task with `esperar`,
 * and checks the result through the store or through a second connection to the same file. That
 * second connection also sets up failures: triggers that refuse a write, and a write lock that
 * holds the store's steps back so that several changes arrive together. The key has to exist
 * before that connection can be opened, so the store must have used the copy first.
 */
#include "core/offline/sin_conexion.h"
#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"

#include "conexion_directa.h"
#include "esperar.h"
#include "manual_clock.h"
#include "memory_secure_storage.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

// It also serves as the name of the database file and selects the key in the keyring, which is how
// `rutaDb` and `otraConexion` find the user's copy.
const QString kUsuario = QStringLiteral("t1_u1");
const QString kLista = QStringLiteral("/api/admin/faqs");

// The method and path are the same for each change built here, so two of them can merge unless a
// test sets another `ruta`.
OperacionGuardada operacion(const QString& id, const QString& cuerpo,
                            std::vector<ParcheGuardado> parches = {}) {
    OperacionGuardada op;
    op.id = id;
    op.metodo = u"PUT"_qs;
    op.ruta = u"/api/admin/faqs/f1"_qs;
    op.cuerpo = cuerpo;
    op.descripcion = u"Pregunta "_qs + id;
    // The time depends on the length of the id: "a" gives 1001 and "ccc" gives 1003. The merge
    // test relies on this to tell whose time was kept.
    op.creada = QDateTime::fromMSecsSinceEpoch(1000 + id.size());
    op.parches = std::move(parches);
    op.refrescar = {kLista};
    return op;
}

// It targets f1 in the list that `lista` returns, whose `respuesta` starts as "vieja", so a read
// shows at once whether the patch was applied.
ParcheGuardado cambioDeRespuesta(const QString& texto) {
    return ParcheGuardado{
        kLista,
        u"coleccion.cambio"_qs,
        {{"camino", "data"}, {"id", "f1"}, {"campos", {{"respuesta", texto.toStdString()}}}}};
}

// The warnings of the offline category while it lives.
class AvisosSinConexion {
public:
    // Qt has one message handler for the whole process, so the previous one is kept and put back
    // at the end. One object of this class may live at a time, as a second would take over
    // `activo_`.
    AvisosSinConexion() : anterior_(qInstallMessageHandler(&recoger)) { activo_ = this; }
    ~AvisosSinConexion() {
        // The handler is restored before the pointer is cleared. In the other order, a message
        // arriving in between would be passed to a null object.
        qInstallMessageHandler(anterior_);
        activo_ = nullptr;
    }

    QStringList avisos;

private:
    static void recoger(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        // Both conditions must hold, so a debug line or a warning of another category does not
        // count. Messages are not passed on to the previous handler, so they do not show while the
        // object lives.
        if (tipo == QtWarningMsg && contexto.category == std::string_view("marvessa.offline")) {
            activo_->avisos.append(texto);
        }
    }

    // The handler is a plain function pointer with no room for an object, so `recoger` reaches the
    // current one through this static member.
    static inline AvisosSinConexion* activo_ = nullptr;
    QtMessageHandler anterior_;
};

Json lista() {
    return Json::parse(R"({"data":[{"id":"f1","respuesta":"vieja"}]})");
}

// It writes the field `r` of the element with the given id. A burst can thus touch f1, f2 and f3
// separately, and the final list shows which of the patches arrived.
ParcheGuardado cambioDe(const char* id, const char* texto, const QString& clave = kLista) {
    return ParcheGuardado{clave,
                          u"coleccion.cambio"_qs,
                          {{"camino", "data"}, {"id", id}, {"campos", {{"r", texto}}}}};
}

Json tresPreguntas() {
    return Json::parse(R"({"data":[{"id":"f1"},{"id":"f2"},{"id":"f3"}]})");
}

// Holds the store's chain: a blob write waits on its worker for the lock held here on a
// second connection, so the changes handed over meanwhile wait in the chain together.
class CadenaRetenida {
public:
    // The order matters: the lock is taken first and only then is the blob write started, so the
    // write cannot finish before `soltar`. BEGIN IMMEDIATE takes SQLite's write lock at once,
    // where a plain BEGIN would wait for the first write.
    CadenaRetenida(SinConexion& sin, BaseSqlite otra) : otra_(std::move(otra)) {
        otra_.ejecutar("BEGIN IMMEDIATE");
        escritura_.emplace(
            sin.guardarArchivo(kUsuario, u"documento/reten"_qs, "x", std::nullopt, std::nullopt));
    }
    void soltar() {
        // The lock has to go before the wait, since the write being waited for is itself waiting
        // for that lock. Call this once: the task is moved out and cannot be awaited again.
        otra_.ejecutar("COMMIT");
        esperar(std::move(*escritura_));
    }

private:
    BaseSqlite otra_;
    // It is optional because the write may start only inside the constructor, once the lock is
    // held, and not while the members are being initialised.
    std::optional<QCoro::Task<void>> escritura_;
};

// The outcome of each task, in order: its id, or "error".
QStringList desenlaces(std::vector<QCoro::Task<QString>>& tareas) {
    // Waiting in the order of the calls keeps each result at the index of its change. Only
    // `ErrorDelAlmacen` becomes "error"; another exception leaves the function and fails the test.
    QStringList ids;
    for (QCoro::Task<QString>& tarea : tareas) {
        try {
            ids << esperar(std::move(tarea));
        } catch (const ErrorDelAlmacen&) {
            ids << u"error"_qs;
        }
    }
    return ids;
}

// The order of the members matters: `sin` is built from the keyring and the clock, so it is
// declared last and, as C++ destroys members in reverse order, goes first. The temporary folder is
// declared before them and is removed last.
class SinConexionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MemorySecureStorage memoria;
    ClavesSeguras claves{memoria};
    // A fixed instant makes the limits exact: nothing expires and no timer of the store runs until
    // a test moves this clock.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    // The lambda given to `sin` reads this flag when it is called, so a test can take the folder
    // away, or give it back, after the store has been built.
    bool conCarpeta = true;
    SinConexion sin{
        [this] { return conCarpeta ? std::optional<QString>(dir.path()) : std::nullopt; }, claves,
        reloj};

    QString rutaDb() const { return dir.filePath(u"sin-conexion/"_qs + kUsuario + u".db"_qs); }
    // A second connection to the user's open copy.
    BaseSqlite otraConexion() {
        // The key is dereferenced without a check, so the store must already have created this
        // user's copy. What is run here goes into the file itself, so a trigger made through this
        // connection also acts on the store's own writes.
        return conexionDirecta(rutaDb(), *memoria.read(ClavesSeguras::nombre(kUsuario)).value);
    }
    // An answer that is missing, expired or unreadable gives nullopt, so tests of those cases
    // cannot tell them apart by this value alone and look at the warnings or the clock as well.
    std::optional<Json> leido(const QString& clave) {
        auto r = esperar(sin.leer(kUsuario, clave));
        return r ? std::optional<Json>(r->datos) : std::nullopt;
    }
    // The changes handed over together while the chain is held, and the outcome of each.
    QStringList enRafaga(const std::vector<std::pair<OperacionGuardada, bool>>& cambios) {
        // The chain is held before the first change is handed over. Otherwise the first one could
        // be committed on its own and there would be no burst to test.
        CadenaRetenida retenida(sin, otraConexion());
        std::vector<QCoro::Task<QString>> tareas;
        for (const auto& [op, fundir] : cambios) {
            // The tasks are collected and not awaited here: none can finish while the lock is
            // held, so waiting inside the loop would block the burst.
            tareas.push_back(sin.encolar(kUsuario, op, fundir));
        }
        retenida.soltar();
        return desenlaces(tareas);
    }
    // kLista and a second list, both holding `contenido`; no patch of the second can be noted
    // any more, as when the disk fills up.
    QString dosListasYLaSegundaSinSitio(const Json& contenido) {
        const QString otraLista = u"/api/admin/faqs?pagina=2"_qs;
        esperar(sin.guardar(kUsuario, kLista, contenido));
        esperar(sin.guardar(kUsuario, otraLista, contenido));
        // RAISE(ABORT) undoes the one statement but leaves the transaction open, so the store
        // itself has to undo the rows it wrote earlier. The trigger is created after both answers
        // are stored and concerns only notes of the second list, so the first list can still be
        // patched.
        otraConexion().ejecutar(
            "CREATE TRIGGER sin_sitio BEFORE INSERT ON retoques "
            "WHEN NEW.clave = '/api/admin/faqs?pagina=2' "
            "BEGIN SELECT RAISE(ABORT, 'sin sitio'); END");
        return otraLista;
    }
    // How often each answer was written since this was called.
    void contarEscrituras() {
        // The trigger sees inserts, which include an INSERT OR REPLACE over an existing row. It
        // lives in the database, so the store's writes are counted although the table is made from
        // here. Call it after the initial `guardar`, or that write is counted too.
        otraConexion().ejecutar(
            "CREATE TABLE escrituras (clave TEXT);"
            "CREATE TRIGGER contar AFTER INSERT ON respuestas "
            "BEGIN INSERT INTO escrituras VALUES (NEW.clave); END");
    }
    qint64 escrituras(const QString& clave) {
        BaseSqlite db = otraConexion();
        // Parameters are numbered from 1 and result columns from 0. A count returns one row even
        // when nothing was written, so the result of `paso` needs no check here.
        Sentencia st = db.preparar("SELECT count(*) FROM escrituras WHERE clave = ?");
        st.enlazar(1, clave);
        st.paso();
        return st.entero(0);
    }
};

// A copy may be shown for seven days after the last contact, and a clock that went back is
// tolerated up to an hour. The four cases lie just inside and just outside each limit.
TEST_F(SinConexionTest, CopyIsHiddenWhenTooOldOrTheClockWentBack) {
    sin.hayServidor(kUsuario);
    esperar(sin.guardar(kUsuario, kLista, lista()));
    struct Caso {
        const char* nombre;
        qint64 desplazamientoMs;
        bool visible;
    };
    const qint64 dia = 24LL * 3600 * 1000;
    for (const Caso& caso : {Caso{"6 días 23 horas", 7 * dia - 3600 * 1000, true},
                             Caso{"7 días y 1 segundo", 7 * dia + 1000, false},
                             Caso{"59 minutos atrás", -59 * 60 * 1000, true},
                             Caso{"61 minutos atrás", -61 * 60 * 1000, false}}) {
        // Each case is measured from the same starting instant and not from the previous case, so
        // the last contact stays where it was and the order of the cases does not matter.
        reloj.setNow(
            QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + caso.desplazamientoMs, Qt::UTC));
        // The flag and the read are checked together, so what the store says about its permission
        // cannot drift from what it really shows.
        EXPECT_EQ(sin.permisoVencido(), !caso.visible) << caso.nombre;
        EXPECT_EQ(leido(kLista).has_value(), caso.visible) << caso.nombre;
    }
    // Writes keep working while the copy may not be shown.
    esperar(sin.guardar(kUsuario, u"/otra"_qs, Json::object()));
    // The clock still stands 61 minutes back at this point. The new contact is recorded at that
    // time, which makes the copy readable again and brings out the answer written while it was
    // hidden.
    sin.hayServidor(kUsuario);
    EXPECT_TRUE(leido(u"/otra"_qs));
}

TEST_F(SinConexionTest, AnAnswerOutsideAsciiIsStoredAsItsTextAndReadBackTheSame) {
    sin.hayServidor(kUsuario);
    // The values need two, three and four bytes per character in UTF-8, so a conversion that only
    // handles some of these lengths would show up in the comparison.
    const Json respuesta = {{"nombre", "Ñandú Peñafiel"}, {"precio", "€ 12,50"}, {"nota", "😀"}};
    esperar(sin.guardar(kUsuario, kLista, respuesta));
    EXPECT_EQ(leido(kLista), std::optional<Json>(respuesta));
    // Text, not bytes, as every other statement of the copy reads it.
    BaseSqlite db = otraConexion();
    // `typeof` returns the storage class SQLite kept: a body bound as bytes would give "blob",
    // even if its content were the same.
    Sentencia st = db.preparar("SELECT typeof(cuerpo), cuerpo FROM respuestas WHERE clave = ?");
    st.enlazar(1, kLista);
    ASSERT_TRUE(st.paso());
    EXPECT_EQ(st.texto(0), u"text"_qs);
    EXPECT_TRUE(st.texto(1).contains(u"Ñandú Peñafiel"_qs)) << qPrintable(st.texto(1));
}

TEST_F(SinConexionTest, QueuedPatchesApplyNowAndToEveryFreshAnswer) {
    esperar(sin.guardar(kUsuario, kLista, lista()));
    // The spy is made after the first `guardar`, so the signals it counts come from queueing the
    // change and not from storing the answer.
    QSignalSpy cambios(&sin, &SinConexion::changed);
    esperar(sin.encolar(kUsuario, operacion(u"c1"_qs, u"{}"_qs, {cambioDeRespuesta(u"nueva"_qs)})));
    EXPECT_GE(cambios.count(), 1);
    EXPECT_EQ(sin.pendientes(), 1);
    // The original answer said "vieja". The read shows the patched text before anything has been
    // sent, and the `pendiente` mark tells the screen that the change is still waiting.
    EXPECT_EQ(leido(kLista)->at("data")[0]["respuesta"], "nueva");
    EXPECT_EQ(leido(kLista)->at("data")[0]["pendiente"], true);

    // A fresh answer from the server gets the pending patch again, a rejected one's never.
    esperar(sin.guardar(kUsuario, kLista, lista()));
    EXPECT_EQ(leido(kLista)->at("data")[0]["respuesta"], "nueva");
    esperar(sin.rechazar(kUsuario, u"c1"_qs, u"No."_qs));
    esperar(sin.guardar(kUsuario, kLista, lista()));
    // Rejecting takes the patch out of later answers, so the fresh answer is stored exactly as it
    // came, without the new text and without the mark.
    EXPECT_EQ(*leido(kLista), lista());
    EXPECT_EQ(sin.pendientes(), 0);
    // The rejected change leaves the pending count but is not lost: it remains listed with its
    // reason until it is discarded.
    ASSERT_EQ(sin.rechazadas().size(), 1u);
    EXPECT_EQ(sin.rechazadas()[0].motivo, u"No."_qs);
}

// Most patches need an answer to work on, and this test pins down the exceptions. A whole answer
// can create its row, as can an addition to a conversation's attachments, while the same addition
// under another key creates nothing.
TEST_F(SinConexionTest, PatchesOnMissingAnswers) {
    const ParcheGuardado entera{u"/api/admin/settings"_qs,
                                u"respuesta.entera"_qs,
                                {{"respuesta", {{"data", {{"pausa", true}}}}}}};
    // This kind only fills a gap. The list is already stored when the change is queued, so the
    // empty list in the patch must not replace it.
    const ParcheGuardado nueva{
        kLista, u"respuesta.nueva"_qs, {{"respuesta", {{"data", Json::array()}}}}};
    const ParcheGuardado adjunto{u"/api/admin/conversations/c9/attachments"_qs,
                                 u"coleccion.alta"_qs,
                                 {{"camino", "data"}, {"item", {{"id", "a1"}}}}};
    const ParcheGuardado nada{u"/api/admin/nada"_qs,
                              u"coleccion.alta"_qs,
                              {{"camino", "data"}, {"item", {{"id", "a1"}}}}};
    esperar(sin.guardar(kUsuario, kLista, lista()));
    esperar(sin.encolar(kUsuario, operacion(u"c1"_qs, u"{}"_qs, {entera, nueva, adjunto, nada})));

    EXPECT_EQ(*leido(u"/api/admin/settings"_qs), Json::parse(R"({"data":{"pausa":true}})"));
    EXPECT_EQ(*leido(kLista), lista());
    EXPECT_EQ(*leido(u"/api/admin/conversations/c9/attachments"_qs),
              Json::parse(R"({"data":[{"id":"a1","pendiente":true}]})"));
    EXPECT_FALSE(leido(u"/api/admin/nada"_qs));
}

TEST_F(SinConexionTest, MergingKeepsTheFirstChangesPlaceTimeAndStamps) {
    // The third argument allows merging. This first change finds nothing to merge into and is
    // queued as it is, with the `revision` and `_base` that the later merge has to preserve.
    esperar(sin.encolar(kUsuario,
                        operacion(u"a"_qs, u"{\"revision\":4,\"_base\":\"t0\",\"x\":1}"_qs), true));
    OperacionGuardada otra = operacion(u"otra"_qs, u"{}"_qs);
    otra.ruta = u"/api/admin/otra"_qs;
    esperar(sin.encolar(kUsuario, otra, true));
    // Without the third argument the change gets a row of its own, although "a" has the same
    // method and path. Once rejected, it is the nearest match but no longer a valid target.
    esperar(sin.encolar(kUsuario, operacion(u"b"_qs, u"{\"x\":1}"_qs)));
    esperar(sin.rechazar(kUsuario, u"b"_qs, u"no"_qs));
    // The later of the two pending rows with this method and path: "a" (b is rejected).
    OperacionGuardada tercera =
        operacion(u"ccc"_qs, u"{\"revision\":9,\"x\":2}"_qs, {cambioDeRespuesta(u"z"_qs)});
    tercera.refrescar = {kLista, u"/api/admin/faqs/f1"_qs};
    // The returned id is that of the row that holds the change from now on, so after a merge it
    // differs from the id that was passed in.
    const QString id = esperar(sin.encolar(kUsuario, tercera, true));
    EXPECT_EQ(id, u"a"_qs);

    const std::vector<OperacionGuardada> cola = esperar(sin.cola(kUsuario));
    ASSERT_EQ(cola.size(), 3u);
    EXPECT_EQ(cola[0].id, u"a"_qs);
    // The time is 1001, from the id "a", and not the 1003 of "ccc", so the merged change keeps its
    // place in the queue.
    EXPECT_EQ(cola[0].creada, operacion(u"a"_qs, {}).creada);
    // The new text wins for `x`, while the stamps come from the first change: `revision` stays 4
    // and not 9, and `_base` survives although the later body has none. They describe the version
    // on which the editing began.
    EXPECT_EQ(Json::parse(cola[0].cuerpo->toStdString()),
              Json::parse(R"({"revision":4,"x":2,"_base":"t0"})"));
    EXPECT_EQ(cola[0].descripcion, u"Pregunta ccc"_qs);
    // Description and patches are those of the later change and replace the earlier ones, whereas
    // the keys to refresh end up containing `kLista` just once, although both changes name it.
    EXPECT_EQ(cola[0].parches, tercera.parches);
    EXPECT_EQ(cola[0].refrescar, QStringList({kLista, u"/api/admin/faqs/f1"_qs}));
    EXPECT_EQ(cola[2].cuerpo, u"{\"x\":1}"_qs);
}

// One commit for a batch of an upload: answered rows go unless merged into meanwhile, attempts
// that never arrived are no longer in doubt, and the next attempts are.
TEST_F(SinConexionTest, AnUploadBatchIsWrittenDownAtOnce) {
    esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{\"revision\":4,\"x\":1}"_qs)));
    esperar(sin.encolar(kUsuario, operacion(u"b"_qs, u"{\"x\":2}"_qs)));
    esperar(sin.encolar(kUsuario, operacion(u"c"_qs, u"{\"x\":3}"_qs)));
    esperar(sin.encolar(kUsuario, operacion(u"d"_qs, u"{\"x\":4}"_qs)));
    // The arguments are the row, the key that was sent and the body that was sent. For b the
    // recorded body says 1 while the row says 2, as if a change had been merged in after the
    // upload left.
    esperar(sin.anotarEnvio(kUsuario, u"b"_qs, u"b"_qs, u"{\"x\":1}"_qs));
    esperar(sin.anotarEnvio(kUsuario, u"c"_qs, u"c"_qs, u"{\"x\":3}"_qs));

    AsientoDeSubida asiento;
    // A row goes when the body that was sent matches the one it holds, leaving the stamps aside: a
    // sent {"x":1} with revision 5 and the row has revision 4, so it is removed. An id that is not
    // in the queue is ignored.
    asiento.respondidos = {
        // The same change, its stamps moved by the upload meanwhile.
        {u"a"_qs, u"a"_qs, u"{\"x\":1,\"revision\":5,\"_base\":\"t\"}"_qs},
        // Another text went out: one was merged in since.
        {u"b"_qs, u"b"_qs, u"{\"x\":1}"_qs},
        {u"no-está"_qs, u"no-está"_qs, std::nullopt}};
    asiento.sinLlegar = {{u"c"_qs, u"c"_qs, u"{\"x\":3}"_qs}};
    asiento.porSalir = {{u"d"_qs, u"d"_qs, u"{\"x\":4}"_qs}};
    // The result names the rows that were answered but must stay because their content has changed
    // since. Here that is b, so of the four rows three remain.
    EXPECT_EQ(esperar(sin.asentarSubida(kUsuario, asiento)), std::vector<QString>{u"b"_qs});
    EXPECT_EQ(sin.pendientes(), 3);

    const std::vector<OperacionGuardada> cola = esperar(sin.cola(kUsuario));
    ASSERT_EQ(cola.size(), 3u);
    EXPECT_EQ(cola[0].id, u"b"_qs);
    // The answer for b did settle the attempt, so its doubt ends even though the row stays to be
    // sent again with its newer text.
    EXPECT_EQ(cola[0].claveEnDuda, std::nullopt);
    EXPECT_EQ(cola[1].id, u"c"_qs);
    EXPECT_EQ(cola[1].claveEnDuda, std::nullopt);
    EXPECT_EQ(cola[2].id, u"d"_qs);
    // The next attempt is recorded in the same step, with its key and its exact body. If its
    // answer never comes, the row still says what may have reached the server.
    EXPECT_EQ(cola[2].claveEnDuda, u"d"_qs);
    EXPECT_EQ(cola[2].cuerpoEnDuda, u"{\"x\":4}"_qs);

    // A key that is no longer the one in doubt leaves the doubt alone.
    AsientoDeSubida otro;
    otro.sinLlegar = {{u"d"_qs, u"otra"_qs, u"{\"x\":4}"_qs}};
    EXPECT_TRUE(esperar(sin.asentarSubida(kUsuario, otro)).empty());
    EXPECT_EQ(esperar(sin.cola(kUsuario))[2].claveEnDuda, u"d"_qs);
}

TEST_F(SinConexionTest, AnAttemptInDoubtStaysThroughMergesUntilItIsAnswered) {
    esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{\"x\":1}"_qs), true));
    // From here on the server may or may not have received {"x":1}, and that has to be remembered
    // whatever happens to the row afterwards.
    esperar(sin.anotarEnvio(kUsuario, u"a"_qs, u"a"_qs, u"{\"x\":1}"_qs));
    EXPECT_EQ(esperar(sin.encolar(kUsuario, operacion(u"b"_qs, u"{\"x\":2}"_qs), true)), u"a"_qs);
    // A change that went out itself is not merged: its own attempt stays in doubt.
    OperacionGuardada enviada = operacion(u"c"_qs, u"{\"x\":3}"_qs);
    // Key and body are set by hand to stand for a change that was sent before it was queued. It is
    // passed with merging allowed, and still has to get a row of its own.
    enviada.claveEnDuda = enviada.id;
    enviada.cuerpoEnDuda = enviada.cuerpo;
    EXPECT_EQ(esperar(sin.encolar(kUsuario, enviada, true)), u"c"_qs);

    std::vector<OperacionGuardada> cola = esperar(sin.cola(kUsuario));
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0].cuerpo, u"{\"x\":2}"_qs);
    // The merged body is no longer the one that was sent under the key "a", so the row gets a new
    // key. Reusing the old one would let the server take the new text for a repeat of the first.
    EXPECT_NE(cola[0].claveDeEnvio, u"a"_qs);
    EXPECT_EQ(cola[0].claveEnDuda, u"a"_qs);
    EXPECT_EQ(cola[0].cuerpoEnDuda, u"{\"x\":1}"_qs);
    // The attempt in doubt belongs to an earlier text than the one now waiting. For c the two are
    // the same attempt, so the answer is false there.
    EXPECT_TRUE(cola[0].otroEnvioEnDuda());
    EXPECT_EQ(cola[1].claveEnDuda, u"c"_qs);
    EXPECT_FALSE(cola[1].otroEnvioEnDuda());

    // Only the answer to that key ends the doubt.
    esperar(sin.envioRespondido(kUsuario, u"a"_qs, cola[0].claveDeEnvio));
    // The call above passed the row's new key, which is not the one in doubt. Had that cleared it,
    // the store would have forgotten an attempt that nobody answered.
    EXPECT_EQ(esperar(sin.cola(kUsuario))[0].claveEnDuda, u"a"_qs);
    esperar(sin.envioRespondido(kUsuario, u"a"_qs, u"a"_qs));
    cola = esperar(sin.cola(kUsuario));
    EXPECT_EQ(cola[0].claveEnDuda, std::nullopt);
    EXPECT_EQ(cola[0].cuerpoEnDuda, std::nullopt);
    // Only the doubt is cleared. The text merged in later has not been sent yet and remains
    // queued.
    EXPECT_EQ(cola[0].cuerpo, u"{\"x\":2}"_qs);
}

// The record is matched by its path: a continues it with "/finalizar" and c with a query, and both
// belong to it, while b ends in another id and must stay as it is.
TEST_F(SinConexionTest, StampsMoveForwardOnTheSameRecordOnly) {
    const QString uuid = u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs;
    OperacionGuardada a = operacion(u"a"_qs, u"{\"_base\":\"t1\"}"_qs);
    a.ruta = u"/api/admin/historia/consultas/"_qs + uuid + u"/finalizar"_qs;
    OperacionGuardada b = operacion(u"b"_qs, u"{\"_base\":\"t1\"}"_qs);
    b.ruta = u"/api/admin/historia/consultas/otro"_qs;
    OperacionGuardada c = operacion(u"c"_qs, u"{\"_base\":\"t0\"}"_qs);
    c.ruta = u"/api/admin/historia/consultas/"_qs + uuid + u"?x=1"_qs;
    for (const auto& op : {a, b, c}) {
        esperar(sin.encolar(kUsuario, op));
    }
    const QString registro = u"/api/admin/historia/consultas/"_qs + uuid;
    // This moves "t1" to "t2" on the record. a has that stamp and changes, c is on the same record
    // but has "t0", and b has "t1" but is another record.
    esperar(sin.rebasarCola(kUsuario, registro, u"t1"_qs, u"t2"_qs));
    // With no new stamp to give, `_base` is taken out of the body instead of being set to null,
    // which leaves c with an empty object.
    esperar(sin.rebasarCola(kUsuario, registro, u"t0"_qs, std::nullopt));
    const auto cola = esperar(sin.cola(kUsuario));
    EXPECT_EQ(cola[0].cuerpo, u"{\"_base\":\"t2\"}"_qs);
    EXPECT_EQ(cola[1].cuerpo, u"{\"_base\":\"t1\"}"_qs);
    EXPECT_EQ(cola[2].cuerpo, u"{}"_qs);
}

TEST_F(SinConexionTest, LastContactIsWrittenAtMostOnceAMinute) {
    // This opens the copy first, so that the contact reported next has an open database to be
    // written to.
    esperar(sin.cola(kUsuario));
    const auto ultima = [&] {
        return esperar(sin.meta(kUsuario, u"ultima_conexion"_qs));
    };
    sin.hayServidor(kUsuario);
    const QString primera = QString::number(reloj.ahoraMs());
    EXPECT_EQ(ultima(), primera);
    // At 59 seconds the stored value must still be the first one, and one second later, at exactly
    // 60, it is written again.
    reloj.advance(59s);
    sin.hayServidor(kUsuario);
    EXPECT_EQ(ultima(), primera);
    reloj.advance(1s);
    sin.hayServidor(kUsuario);
    EXPECT_EQ(ultima(), QString::number(reloj.ahoraMs()));
    EXPECT_EQ(esperar(sin.ultimaConexionDe(kUsuario))->toMSecsSinceEpoch(), reloj.ahoraMs());
    EXPECT_EQ(esperar(sin.ultimaConexionDe(u"t1_nadie"_qs)), std::nullopt);
    // Asking about a user without a copy must not create one, and the absence of a key in the
    // keyring proves that nothing was opened on the way.
    EXPECT_FALSE(memoria.read(ClavesSeguras::nombre(u"t1_nadie"_qs)).value);
}

TEST_F(SinConexionTest, WithoutAFolderNothingIsKept) {
    conCarpeta = false;
    try {
        esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{}"_qs)));
        // Reaching this line means that the call returned although nothing was kept. For a change
        // or a file the user has to be told, so an error is required.
        FAIL();
    } catch (const ErrorDelAlmacen& error) {
        EXPECT_EQ(error.mensaje(), u"Este aparato no guarda cambios sin conexión."_qs);
    }
    try {
        esperar(sin.guardarArchivo(kUsuario, u"subida/a"_qs, "x", std::nullopt, std::nullopt));
        FAIL();
    } catch (const ErrorDelAlmacen& error) {
        EXPECT_EQ(error.mensaje(), u"Este aparato no guarda archivos sin conexión."_qs);
    }
    // A copy of an answer is only a convenience, so without a folder it is skipped silently, in
    // contrast to the two calls above.
    esperar(sin.guardar(kUsuario, kLista, lista()));
    EXPECT_FALSE(leido(kLista));
    EXPECT_TRUE(esperar(sin.cola(kUsuario)).empty());
    EXPECT_FALSE(QDir(dir.filePath(u"sin-conexion"_qs)).exists());
    // A key that is no file name never reaches the disk.
    conCarpeta = true;
    // The user key becomes part of a file name, and this one would climb out of the folder. The
    // folder is available again here, so the key alone is what keeps the store from creating
    // anything.
    esperar(sin.guardar(u"../fuera"_qs, kLista, lista()));
    EXPECT_FALSE(QDir(dir.filePath(u"sin-conexion"_qs)).exists());
}

TEST_F(SinConexionTest, StoredAnswerNestedTooDeepIsTakenAsMissing) {
    esperar(sin.guardar(kUsuario, kLista, lista()));
    const std::optional<QString> clave = esperar(claves.leer(kUsuario));
    ASSERT_TRUE(clave);
    {
        // The inner block closes this connection before the store is used again. The key must be
        // given as its first statement, because an encrypted file cannot be read until then.
        BaseSqlite db = BaseSqlite::abrir(rutaDb(), std::chrono::milliseconds(2000));
        db.ejecutar(("PRAGMA key = '" + clave->toLatin1() + "'").constData());
        // The body is 100,000 opening brackets followed by as many closing ones. That is correct
        // JSON, so what has to be caught is its depth and not a syntax error.
        const int niveles = 100'000;
        db.preparar("INSERT OR REPLACE INTO respuestas (clave, cuerpo, guardada) VALUES (?, ?, 1)")
            .enlazar(1, u"/honda"_qs)
            .enlazar(2, QString(niveles, u'[') + QString(niveles, u']'))
            .ejecutar();
    }
    AvisosSinConexion avisos;
    EXPECT_FALSE(leido(u"/honda"_qs));
    ParcheGuardado sobreLaHonda = cambioDeRespuesta(u"nueva"_qs);
    sobreLaHonda.clave = u"/honda"_qs;
    esperar(sin.encolar(
        kUsuario, operacion(u"c1"_qs, u"{}"_qs, {sobreLaHonda, cambioDeRespuesta(u"nueva"_qs)})));
    // The patch on the unusable answer comes first in the change, yet the second one is still
    // applied and the change is queued. The warnings collected meanwhile show that the skipped
    // answer did not go unnoticed.
    EXPECT_EQ(leido(kLista)->at("data")[0]["respuesta"], "nueva");
    EXPECT_FALSE(avisos.avisos.isEmpty());
}

TEST_F(SinConexionTest, ForgettingKeepsQueuedChangesAndTheirKey) {
    esperar(sin.guardar(kUsuario, kLista, lista()));
    esperar(
        sin.guardarArchivo(kUsuario, u"subida/a"_qs, "pdf", u"a.pdf"_qs, u"application/pdf"_qs));
    esperar(sin.guardarArchivo(kUsuario, u"documento/d"_qs, "pdf", std::nullopt, std::nullopt));
    OperacionGuardada conArchivo = operacion(u"a"_qs, u"{}"_qs);
    // The change refers to the blob by its key, which ties the file to the queue. The document
    // stored beside it has no such change and can be fetched again.
    conArchivo.archivo = u"subida/a"_qs;
    esperar(sin.encolar(kUsuario, conArchivo));
    // The change is rejected before the sign-out, so the test also covers that a rejected change
    // still protects the copy, just like a pending one.
    esperar(sin.rechazar(kUsuario, u"a"_qs, u"no"_qs));
    sin.hayServidor(kUsuario);

    esperar(sin.olvidar(kUsuario));
    EXPECT_EQ(sin.ultimaConexion(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(rutaDb()));
    EXPECT_TRUE(memoria.read(ClavesSeguras::nombre(kUsuario)).value);
    // The cached answers are gone although the database stays: what remains is the user's own
    // unsent work, the change and the file it needs, together with the key to open them.
    EXPECT_FALSE(leido(kLista));
    EXPECT_EQ(esperar(sin.cola(kUsuario)).size(), 1u);
    EXPECT_TRUE(esperar(sin.leerArchivo(kUsuario, u"subida/a"_qs)));
    EXPECT_FALSE(esperar(sin.leerArchivo(kUsuario, u"documento/d"_qs)));

    // With nothing queued the copy and its key go.
    sin.descartar(u"a"_qs);
    // `descartar` returns nothing to wait for. The outcome of this second call shows that it
    // already counts the discarded change as gone, since the queue is now empty and the files can
    // be deleted.
    esperar(sin.olvidar(kUsuario));
    EXPECT_FALSE(QFileInfo::exists(rutaDb()));
    EXPECT_FALSE(memoria.read(ClavesSeguras::nombre(kUsuario)).value);
}

TEST_F(SinConexionTest, ANoticeOfChangesADamagedCopyLostKeepsItUntilItIsSeen) {
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs}) {
        esperar(sin.encolar(kUsuario, operacion(id, u"{}"_qs)));
    }
    esperar(sin.cola(u"t1_otro"_qs));  // closes the first user's copy
    // Three rows fit in the queue's root page: that page goes.
    const QString clave = *memoria.read(ClavesSeguras::nombre(kUsuario)).value;
    // The root page is looked up by table name, since its number depends on how the database was
    // laid out. Only the queue is hit, so the rest of the file still opens.
    ASSERT_TRUE(danarPagina(rutaDb(), raicesDe(rutaDb(), clave).at(u"cola"_qs)));

    QSignalSpy cambios(&sin, &SinConexion::changed);
    // Opening the damaged copy does not fail: the store goes on with an empty queue and turns the
    // loss into a notice with the number of changes that were in it.
    EXPECT_TRUE(esperar(sin.cola(kUsuario)).empty());
    ASSERT_EQ(sin.cambiosPerdidos().size(), 1u);
    const CambiosPerdidos aviso = sin.cambiosPerdidos()[0];
    EXPECT_EQ(aviso.cuantos, 3);
    EXPECT_GE(cambios.count(), 1);
    // The notice holds a file name without a folder, so it is resolved beside the database, where
    // the damaged file was set aside.
    const QString guardada = QFileInfo(rutaDb()).dir().filePath(aviso.copia);
    EXPECT_TRUE(QFileInfo::exists(guardada));

    // Signing out keeps the copy and its key, which alone opens the one kept.
    esperar(sin.olvidar(kUsuario));
    EXPECT_TRUE(QFileInfo::exists(rutaDb()));
    EXPECT_TRUE(memoria.read(ClavesSeguras::nombre(kUsuario)).value);
    EXPECT_TRUE(sin.cambiosPerdidos().empty()) << "of no open copy";
    esperar(sin.cola(kUsuario));
    // The notice comes back equal after the copy is opened again, so it is stored on disk and does
    // not depend on the object that first found the damage.
    EXPECT_EQ(sin.cambiosPerdidos(), std::vector<CambiosPerdidos>{aviso});

    cambios.clear();
    sin.descartarCambiosPerdidos(aviso.copia);
    // Discarding returns no task. Waiting for another step of the same user gives it time to
    // finish before the notice and the file are checked.
    esperar(sin.cola(kUsuario));
    EXPECT_TRUE(sin.cambiosPerdidos().empty());
    EXPECT_GE(cambios.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(guardada));
    esperar(sin.olvidar(kUsuario));
    // With the queue empty and the notice gone, nothing holds the copy any longer, so the same
    // call that kept it before now deletes it.
    EXPECT_FALSE(QFileInfo::exists(rutaDb()));
}

TEST_F(SinConexionTest, ForgettingWithALockedKeyringDeletesNothing) {
    esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{}"_qs)));
    esperar(sin.cola(u"t1_otro"_qs));  // closes the first user's copy
    // The copy is closed at this point, so it takes the keyring to see whether changes are queued.
    // While that cannot be answered, deleting might lose them, so both the file and the row must
    // still be there afterwards.
    memoria.setStatus(SecureStorageStatus::locked);
    esperar(sin.olvidar(kUsuario));
    memoria.setStatus(SecureStorageStatus::ok);
    EXPECT_TRUE(QFileInfo::exists(rutaDb()));
    EXPECT_EQ(esperar(sin.cola(kUsuario)).size(), 1u);
}

TEST_F(SinConexionTest, ExpiredCopyStillGivesFilesWaitingForUpload) {
    sin.hayServidor(kUsuario);
    esperar(sin.guardarArchivo(kUsuario, u"subida/a"_qs, "a", std::nullopt, std::nullopt));
    esperar(sin.guardarArchivo(kUsuario, u"documento/d"_qs, "d", std::nullopt, std::nullopt));
    // Eight days exceed the seven for which a copy may be shown. The document is then withheld,
    // but the file for upload is needed to send the change and has to remain readable.
    reloj.advance(std::chrono::hours(24 * 8));
    EXPECT_TRUE(esperar(sin.leerArchivo(kUsuario, u"subida/a"_qs)));
    EXPECT_FALSE(esperar(sin.leerArchivo(kUsuario, u"documento/d"_qs)));
}

TEST_F(SinConexionTest, WatchProbesWhileTheServerIsMissingAndUploadsWhileChangesWait) {
    int pruebas = 0;
    int subidas = 0;
    sin.setProbar([&] { ++pruebas; });
    sin.setSubir([&] { ++subidas; });
    // The watch starts here. Forty seconds give two probes, so it ticks every 20 seconds, and no
    // upload is tried while the server is missing.
    sin.noHayServidor();
    reloj.advance(40s);
    EXPECT_EQ(pruebas, 2);
    esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{}"_qs)));
    sin.hayServidor(kUsuario);
    // Back from unreachable with changes pending: one upload at once, then one per tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(subidas, 1);
    reloj.advance(20s);
    EXPECT_EQ(subidas, 2);
    esperar(sin.quitar(kUsuario, u"a"_qs));
    reloj.advance(60s);
    // With the queue empty and the server present, three more ticks' worth of time causes neither
    // an upload nor a probe.
    EXPECT_EQ(subidas, 2);
    EXPECT_EQ(pruebas, 2);
}

TEST_F(SinConexionTest, DeviceIdIsMadeOnce) {
    const auto id = esperar(sin.dispositivo(kUsuario));
    ASSERT_TRUE(id);
    // A length of 36 is that of a UUID in text without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(id->size(), 36);
    EXPECT_EQ(esperar(sin.dispositivo(kUsuario)), id);
}

TEST_F(SinConexionTest, AfterDisposeALateStepDoesNotNotify) {
    // The task is started before `dispose` and awaited after it, so its remaining steps meet a
    // store that has already been shut down. They must end normally and give an empty queue.
    auto tarea = sin.cola(kUsuario);
    QSignalSpy cambios(&sin, &SinConexion::changed);
    sin.dispose();
    EXPECT_TRUE(esperar(std::move(tarea)).empty());
    EXPECT_EQ(cambios.count(), 0);
}

TEST_F(SinConexionTest, FailuresKeptFromTheCallerAreLoggedOnceAndTheOthersReachIt) {
    esperar(sin.guardar(kUsuario, kLista, lista()));
    esperar(sin.cola(u"t1_otro"_qs));  // closes the copy: the next step reads the keyring
    // The lock is set after the copy was closed. Had it stayed open, the next read would not need
    // the key and nothing would fail.
    memoria.setStatus(SecureStorageStatus::locked);
    AvisosSinConexion registro;
    // `leer` hides the failure and returns nothing, as for a missing answer, so a single warning
    // naming the answer is the only trace of it.
    EXPECT_FALSE(leido(kLista));
    ASSERT_EQ(registro.avisos.size(), 1);
    EXPECT_TRUE(registro.avisos[0].startsWith(u"no se pudo leer /api/admin/faqs:"_qs))
        << registro.avisos[0].toStdString();
    // The queue cannot be hidden in the same way, since an empty result would look as if no
    // changes were waiting. The caller gets the error, and the count of warnings stays at 1
    // because it is not logged as well.
    EXPECT_THROW(esperar(sin.cola(kUsuario)), ErrorDeAlmacenSeguro);
    EXPECT_EQ(registro.avisos.size(), 1);
    memoria.setStatus(SecureStorageStatus::ok);
    EXPECT_TRUE(leido(kLista));
}

TEST_F(SinConexionTest, AChangeIsQueuedWithAllItsPatchesOrNotAtAll) {
    // The second patch cannot be written, as when the disk fills up halfway.
    const QString otraLista = dosListasYLaSegundaSinSitio(lista());
    ParcheGuardado segundo = cambioDeRespuesta(u"nueva"_qs);
    segundo.clave = otraLista;
    // The first patch can be written and the second cannot. The list must then still equal the
    // original, which shows that the row and the first note were undone together with the failed
    // one.
    EXPECT_THROW(
        esperar(sin.encolar(
            kUsuario, operacion(u"c1"_qs, u"{}"_qs, {cambioDeRespuesta(u"nueva"_qs), segundo}))),
        ErrorDelAlmacen);
    EXPECT_EQ(sin.pendientes(), 0);
    EXPECT_TRUE(esperar(sin.cola(kUsuario)).empty());
    EXPECT_EQ(*leido(kLista), lista());
}

TEST_F(SinConexionTest, StampsMoveForwardOnEveryRowOrOnNone) {
    const QString registro = u"/api/admin/faqs/f1"_qs;
    for (const QString& id : {u"a"_qs, u"b"_qs}) {
        esperar(sin.encolar(kUsuario, operacion(id, u"{\"_base\":\"t1\"}"_qs)));
    }
    // Both rows match the record and the stamp, but the update of b is refused. If the rows were
    // committed one by one, a would be left with "t2".
    otraConexion().ejecutar(
        "CREATE TRIGGER sin_sitio BEFORE UPDATE ON cola WHEN NEW.id = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'sin sitio'); END");
    // The call does not throw, so the failure stays inside the store and shows only in the rows
    // that kept their old stamp.
    esperar(sin.rebasarCola(kUsuario, registro, u"t1"_qs, u"t2"_qs));
    for (const OperacionGuardada& fila : esperar(sin.cola(kUsuario))) {
        EXPECT_EQ(fila.cuerpo, u"{\"_base\":\"t1\"}"_qs) << fila.id.toStdString();
    }
}

TEST_F(SinConexionTest, ForgettingAfterDisposeDeletesNothing) {
    esperar(sin.encolar(kUsuario, operacion(u"a"_qs, u"{}"_qs)));
    sin.dispose();
    // The queue is checked in the test above with the store alive; here the store is already
    // disposed of, so this call must return without touching the file or its key.
    esperar(sin.olvidar(kUsuario));
    EXPECT_TRUE(QFileInfo::exists(rutaDb()));
    EXPECT_TRUE(memoria.read(ClavesSeguras::nombre(kUsuario)).value);
}

TEST_F(SinConexionTest, DestroyingTheStoreWaitsForTheBlobWriteOnItsWorker) {
    // This test needs a store it can destroy at a chosen moment, which the member `sin` does not
    // allow. It uses the same folder and keyring, so `otraConexion` opens its file.
    auto propia = std::make_unique<SinConexion>(
        [this] { return std::optional<QString>(dir.path()); }, claves, reloj);
    esperar(propia->cola(kUsuario));
    BaseSqlite otra = otraConexion();
    otra.ejecutar("BEGIN IMMEDIATE");
    auto escritura =
        propia->guardarArchivo(kUsuario, u"documento/d"_qs, "pdf", std::nullopt, std::nullopt);
    // The write now waits on its worker for the lock held here.
    QTest::qWait(150);
    // Two threads use this flag, hence the atomic. It is set before the COMMIT because the
    // destructor may return as soon as the lock is free, and the check after it would otherwise
    // depend on chance.
    std::atomic<bool> soltado = false;
    std::thread soltar([&otra, &soltado] {
        std::this_thread::sleep_for(300ms);
        soltado = true;
        // An exception that leaves a thread's function ends the whole program, so a failed COMMIT
        // is swallowed here. The count at the end would then show that the write is missing.
        try {
            otra.ejecutar("COMMIT");
        } catch (const ErrorDelAlmacen&) {
        }
    });
    // The destructor has to block until the worker is done. If it returned at once, `soltado`
    // would still be false, as the thread sleeps for 300 ms first.
    propia.reset();
    // This is an EXPECT and not an ASSERT on purpose of the join below: returning from the test
    // with a thread that is still joinable would end the program.
    EXPECT_TRUE(soltado);
    soltar.join();
    esperar(std::move(escritura));
    BaseSqlite despues = otraConexion();
    // The task had been started by a store that no longer exists, yet its row is there, so waiting
    // in the destructor really finished the write instead of dropping it.
    EXPECT_EQ(contar(despues, "SELECT count(*) FROM archivos WHERE clave = 'documento/d'"), 1);
}

TEST_F(SinConexionTest, ABurstQueuesEveryChangeWithItsPatchesAndWritesEachAnswerBackOnce) {
    esperar(sin.guardar(kUsuario, kLista, tresPreguntas()));
    // Counting starts after the list was stored, so a later 1 stands for one write-back and not
    // for the initial write.
    contarEscrituras();
    QSignalSpy cambios(&sin, &SinConexion::changed);
    // c3 merges into c2, the last pending row with its method and path, inside the burst.
    const QStringList ids =
        enRafaga({{operacion(u"c1"_qs, u"{}"_qs, {cambioDe("f1", "uno")}), false},
                  {operacion(u"c2"_qs, u"{}"_qs, {cambioDe("f2", "dos")}), false},
                  {operacion(u"c3"_qs, u"{}"_qs, {cambioDe("f3", "tres")}), true}});
    EXPECT_EQ(ids, QStringList({u"c1"_qs, u"c2"_qs, u"c2"_qs}));
    EXPECT_GE(cambios.count(), 1);
    // Acknowledged with their rows and notes; the answer itself is written back later, once.
    EXPECT_EQ(escrituras(kLista), 0);
    esperar(sin.escribirRetoques(kUsuario));
    EXPECT_EQ(escrituras(kLista), 1);
    EXPECT_EQ(*leido(kLista), Json::parse(R"({"data":[{"id":"f1","r":"uno","pendiente":true},
                                                      {"id":"f2","r":"dos","pendiente":true},
                                                      {"id":"f3","r":"tres","pendiente":true}]})"));
    const std::vector<OperacionGuardada> cola = esperar(sin.cola(kUsuario));
    ASSERT_EQ(cola.size(), 2u);
    // The merged row carries only the patch of c3, while the stored list also shows "dos" from c2:
    // patches already applied to the answer stay when a merge replaces those of the row.
    EXPECT_EQ(cola[1].parches, std::vector<ParcheGuardado>({cambioDe("f3", "tres")}));
    EXPECT_EQ(sin.pendientes(), 2);

    // The answer kept in memory goes on from there; once the store is quiet it is written
    // back once more.
    esperar(sin.encolar(kUsuario, operacion(u"c4"_qs, u"{}"_qs, {cambioDe("f1", "cuatro")})));
    // Queueing alone does not rewrite the answer, so the count stays where the last write-back
    // left it until the clock moves on.
    EXPECT_EQ(escrituras(kLista), 1);
    reloj.advance(1s);
    // The write-back is started by the clock and returns nothing to wait for. Asking for the queue
    // waits in the same chain, so once it answers the write is done.
    esperar(sin.cola(kUsuario));
    EXPECT_EQ(escrituras(kLista), 2);
    EXPECT_EQ(leido(kLista)->at("data")[0]["r"], "cuatro");
    EXPECT_EQ(leido(kLista)->at("data")[1]["r"], "dos");
}

TEST_F(SinConexionTest, AChangeThatFailsInsideABurstLeavesTheOthers) {
    esperar(sin.guardar(kUsuario, kLista, tresPreguntas()));
    // The trigger refuses one row of the queue and leaves the transaction open, so the store can
    // undo c2 alone and still commit c1 and c3.
    otraConexion().ejecutar(
        "CREATE TRIGGER sin_sitio BEFORE INSERT ON cola WHEN NEW.id = 'c2' "
        "BEGIN SELECT RAISE(ABORT, 'sin sitio'); END");
    const QStringList ids =
        enRafaga({{operacion(u"c1"_qs, u"{}"_qs, {cambioDe("f1", "uno")}), false},
                  {operacion(u"c2"_qs, u"{}"_qs, {cambioDe("f2", "dos")}), false},
                  {operacion(u"c3"_qs, u"{}"_qs, {cambioDe("f3", "tres")}), false}});
    // Each caller gets its own outcome in spite of the shared commit. The list agrees with it: f2
    // has neither the text nor the mark.
    EXPECT_EQ(ids, QStringList({u"c1"_qs, u"error"_qs, u"c3"_qs}));
    EXPECT_EQ(*leido(kLista), Json::parse(R"({"data":[{"id":"f1","r":"uno","pendiente":true},
                                                      {"id":"f2"},
                                                      {"id":"f3","r":"tres","pendiente":true}]})"));
    const std::vector<OperacionGuardada> cola = esperar(sin.cola(kUsuario));
    ASSERT_EQ(cola.size(), 2u);
    EXPECT_EQ(cola[0].id, u"c1"_qs);
    EXPECT_EQ(cola[1].id, u"c3"_qs);
}

TEST_F(SinConexionTest, ABurstWhoseAnswerCannotBeWrittenKeepsNothingAndTheDiskStaysTheTruth) {
    const QString otraLista = dosListasYLaSegundaSinSitio(tresPreguntas());
    // A failure that ends the whole transaction, as a full disk does.
    otraConexion().ejecutar(
        "DROP TRIGGER sin_sitio;"
        "CREATE TRIGGER sin_sitio BEFORE INSERT ON retoques "
        "WHEN NEW.clave = '/api/admin/faqs?pagina=2' "
        "BEGIN SELECT RAISE(ROLLBACK, 'sin sitio'); END");
    const QStringList ids =
        enRafaga({{operacion(u"c1"_qs, u"{}"_qs, {cambioDe("f1", "uno")}), false},
                  {operacion(u"c2"_qs, u"{}"_qs, {cambioDe("f2", "dos", otraLista)}), false}});
    // The error arises in c2, but c1 had been written in the same transaction and is rolled back
    // with it. Its caller must hear that too, or it would count on a change that does not exist.
    EXPECT_EQ(ids, QStringList({u"error"_qs, u"error"_qs}));
    EXPECT_EQ(sin.pendientes(), 0);
    EXPECT_TRUE(esperar(sin.cola(kUsuario)).empty());
    EXPECT_EQ(*leido(kLista), tresPreguntas());
    // The list patched in memory by the failed burst is gone: the next change starts from disk.
    esperar(sin.encolar(kUsuario, operacion(u"c3"_qs, u"{}"_qs, {cambioDe("f3", "tres")})));
    EXPECT_EQ(*leido(kLista), Json::parse(R"({"data":[{"id":"f1"},{"id":"f2"},
                                                      {"id":"f3","r":"tres","pendiente":true}]})"));
}

// A day whose second row of the same professional is broken: a new appointment for that
// professional fails half-way, after the first row took it.
Json agendaConUnaFilaRota() {
    return Json::parse(R"({"data":{"agenda":[
        {"profesional":{"id":"p1"},"citas":[],"libres":["09:00"]},
        {"profesional":{"id":"p1"},"citas":["rota"],"libres":["09:00"]}]}})");
}

// The appointment starts at the row's free slot, so the first row can take it, and the text "rota"
// among the appointments of the second makes the patch fail there.
ParcheGuardado citaEnLaFilaRota(const QString& clave) {
    return {clave,
            u"agenda.dia.citaNueva"_qs,
            {{"profesionalId", "p1"},
             {"cita", {{"id", "n"}, {"desde", "09:00"}, {"hasta", "09:30"}}}}};
}

// It merges one field into `data` without touching the agenda, so it also works on the answer with
// the broken row and leaves a visible trace of the change that carried it.
ParcheGuardado campoDeLaAgenda(const QString& clave, const char* nombre) {
    return {clave, u"datos.campos"_qs, {{"campos", {{nombre, true}}}}};
}

// The patch of c2 fails half-way (the second row of the professional is broken): the answer
// is made again from disk with c1's patch, and c3 goes on from there.
TEST_F(SinConexionTest, APatchThatFailsInsideABurstLeavesTheAnswerAsTheOthersLeftIt) {
    const QString clave = u"/api/admin/agenda/dia"_qs;
    const Json agenda = agendaConUnaFilaRota();
    esperar(sin.guardar(kUsuario, clave, agenda));
    const auto campo = [&](const char* nombre) { return campoDeLaAgenda(clave, nombre); };
    const ParcheGuardado cita = citaEnLaFilaRota(clave);
    AvisosSinConexion avisos;
    const QStringList ids = enRafaga({{operacion(u"c1"_qs, u"{}"_qs, {campo("uno")}), false},
                                      {operacion(u"c2"_qs, u"{}"_qs, {cita}), false},
                                      {operacion(u"c3"_qs, u"{}"_qs, {campo("tres")}), false}});
    // All three are acknowledged, c2 included: a patch that cannot be shown does not stop the
    // change itself from being queued for the server.
    EXPECT_EQ(ids, QStringList({u"c1"_qs, u"c2"_qs, u"c3"_qs}));
    // The expected agenda is the original plus the two fields. The first professional's row must
    // have its slot and no appointment, or part of the failed patch would have remained.
    Json esperada = agenda;
    esperada["data"]["uno"] = true;
    esperada["data"]["tres"] = true;
    EXPECT_EQ(*leido(clave), esperada);
    EXPECT_FALSE(avisos.avisos.isEmpty());
}

TEST_F(SinConexionTest, AnswersKeptInMemoryFollowEveryOtherWriteOfTheCopy) {
    esperar(sin.guardar(kUsuario, kLista, tresPreguntas()));
    esperar(sin.encolar(kUsuario, operacion(u"c1"_qs, u"{}"_qs, {cambioDe("f1", "uno")})));
    // A fresh answer from the server, with the pending patch again.
    esperar(sin.guardar(kUsuario, kLista,
                        Json::parse(R"({"data":[{"id":"f1"},{"id":"f2","r":"server"}]})")));
    esperar(sin.encolar(kUsuario, operacion(u"c2"_qs, u"{}"_qs, {cambioDe("f2", "dos")})));
    EXPECT_EQ(*leido(kLista), Json::parse(R"({"data":[{"id":"f1","r":"uno","pendiente":true},
                                                      {"id":"f2","r":"dos","pendiente":true}]})"));
    // A change with a file patches the disk on its own.
    OperacionGuardada conArchivo = operacion(u"c3"_qs, u"{}"_qs, {cambioDe("f1", "tres")});
    conArchivo.archivo = u"subida/c3"_qs;
    // The patch of c3 has to win over the "uno" held in memory. The following c4 changes another
    // element, so the final read would show "uno" again if it had started from the stale list.
    esperar(sin.encolarConArchivo(kUsuario, conArchivo, "pdf", std::nullopt));
    esperar(sin.encolar(kUsuario, operacion(u"c4"_qs, u"{}"_qs, {cambioDe("f2", "cuatro")})));
    EXPECT_EQ(*leido(kLista), Json::parse(R"({"data":[{"id":"f1","r":"tres","pendiente":true},
                                                      {"id":"f2","r":"cuatro","pendiente":true}]})"));

    // Forgetting the copy of a user with changes queued drops the answers, here too: a patch
    // of a later change finds nothing to change.
    esperar(sin.olvidar(kUsuario));
    esperar(sin.encolar(kUsuario, operacion(u"c5"_qs, u"{}"_qs, {cambioDe("f1", "cinco")})));
    EXPECT_FALSE(leido(kLista));
}

// The answer cannot be written back: the change is acknowledged once its row and notes are on
// disk, reads show it, and a store opened after a crash applies each note once.
TEST_F(SinConexionTest, AChangeQueuedWhileTheWriteBackFailsIsKeptInItsNotes) {
    esperar(sin.guardar(kUsuario, kLista, tresPreguntas()));
    // A sum shows repeated work that an assignment would hide: two changes of 1 give 2, and any
    // note applied twice would give more.
    const ParcheGuardado suma{kLista,
                              u"coleccion.sumar"_qs,
                              {{"camino", "data"}, {"id", "f1"}, {"campo", "n"}, {"cuanto", 1}}};
    otraConexion().ejecutar(
        "CREATE TRIGGER sin_sitio BEFORE INSERT ON respuestas "
        "BEGIN SELECT RAISE(ABORT, 'sin sitio'); END");
    for (const QString& id : {u"c1"_qs, u"c2"_qs}) {
        OperacionGuardada op = operacion(id, u"{}"_qs, {suma});
        op.ruta += id;
        EXPECT_EQ(esperar(sin.encolar(kUsuario, op)), id);
    }
    // The call does not report the failed write. The read that follows still gives 2, so the store
    // shows the answer with its notes and not the row as it is on disk.
    esperar(sin.escribirRetoques(kUsuario));
    EXPECT_EQ(leido(kLista)->at("data")[0]["n"], 2);
    EXPECT_EQ(sin.pendientes(), 2);
    sin.dispose();

    // The trigger goes before the new stores open, since they are the ones that have to write the
    // answer with the pending notes.
    otraConexion().ejecutar("DROP TRIGGER sin_sitio");
    // The first round applies the notes. The second opens the copy again and must still read 2,
    // which proves that the notes were removed in the same step that wrote the answer.
    for (int vez = 0; vez < 2; ++vez) {
        SinConexion otra([this] { return std::optional<QString>(dir.path()); }, claves, reloj);
        const auto leida = esperar(otra.leer(kUsuario, kLista));
        ASSERT_TRUE(leida);
        EXPECT_EQ(leida->datos["data"][0]["n"], 2) << vez;
        EXPECT_EQ(esperar(otra.cola(kUsuario)).size(), 2u);
    }
    BaseSqlite despues = otraConexion();
    EXPECT_EQ(contar(despues, "SELECT count(*) FROM retoques"), 0);
}

// What a crash left in notes is applied at the next open, in place; a note whose rewrite fails
// half-way (the second row of the professional is broken) is left out, and only that one.
TEST_F(SinConexionTest, NotesLeftOnDiskAreAppliedAtOpenAndOneThatFailsHalfWayIsLeftOut) {
    const QString clave = u"/api/admin/agenda/dia"_qs;
    const Json agenda = agendaConUnaFilaRota();
    esperar(sin.guardar(kUsuario, clave, agenda));
    // The first store is shut down before the notes are inserted, so they can only be picked up by
    // the store that opens the copy later.
    sin.dispose();
    const auto campo = [&](const char* nombre) { return campoDeLaAgenda(clave, nombre); };
    const ParcheGuardado cita = citaEnLaFilaRota(clave);
    {
        BaseSqlite db = otraConexion();
        // The failing note stands between two good ones, so the test shows both that the earlier
        // result survives it and that the later note is still reached.
        for (const ParcheGuardado& parche : {campo("uno"), cita, campo("tres")}) {
            db.preparar("INSERT INTO retoques (clave, parche, hecho) VALUES (?, ?, 0)")
                .enlazar(1, clave)
                .enlazar(2, QString::fromStdString(parche.toJson().dump()))
                .ejecutar();
        }
    }
    Json esperada = agenda;
    esperada["data"]["uno"] = true;
    esperada["data"]["tres"] = true;
    SinConexion otra([this] { return std::optional<QString>(dir.path()); }, claves, reloj);
    const auto leida = esperar(otra.leer(kUsuario, clave));
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->datos, esperada);
    otra.dispose();
    BaseSqlite despues = otraConexion();
    // The note that failed is gone as well. If it stayed, each later opening would try it again.
    EXPECT_EQ(contar(despues, "SELECT count(*) FROM retoques"), 0);
    Sentencia escrita = despues.preparar("SELECT cuerpo FROM respuestas WHERE clave = ?");
    escrita.enlazar(1, clave);
    ASSERT_TRUE(escrita.paso());
    // The body is read from the table and not through the store, so this proves that the patched
    // answer reached the disk and was not only patched in memory for the read.
    EXPECT_EQ(Json::parse(escrita.texto(0).toStdString()), esperada);
}

}  // namespace
