#pragma once

#include "core/offline/almacen_local.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/claves_seguras.h"
#include "core/offline/copia_abierta.h"
#include "core/offline/respuestas_en_memoria.h"
#include "core/offline/vigia_del_servidor.h"
#include "core/utils/cadena.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct CambioEnRafaga;
struct RetoquesSinEscribir;

// One attempt of an upload: row `id` under the sending key `clave` with `cuerpo`.
struct EnvioDeLaCola {
    QString id;
    QString clave;
    std::optional<QString> cuerpo;
};

// What an upload pass writes down at once: the attempts about to go out, the ones that never
// reached the server, and the rows the server answered.
struct AsientoDeSubida {
    std::vector<EnvioDeLaCola> porSalir;
    std::vector<EnvioDeLaCola> sinLlegar;
    std::vector<EnvioDeLaCola> respondidos;

    bool vacio() const { return porSalir.empty() && sinLlegar.empty() && respondidos.empty(); }
};

// A cached answer read back: the decoded JSON and when it was stored.
struct RegistroGuardado {
    Json datos;
    QDateTime guardada;
};

// The one offline store of the process. Per offline user key it keeps an encrypted copy of
// the server's answers, the queue of writes waiting for the server and file blobs; at most
// one user's database is open at a time. Every store operation, whatever the user, runs
// through one chain, strictly in call order; a failed step never stops the ones behind it.
// Fresh answers get the patches of the user's pending changes again, so screens keep showing
// what was done offline. It also tracks whether the server answers and, every 20 s while the
// server is missing or changes wait, probes it or uploads the queue. UI thread only.
// Its parts: CopiaAbierta (files and keys), fusion_de_cola.h (how changes join the queue),
// rafaga_de_cambios.h (how they go into the copy), RespuestasEnMemoria (the answers their
// patches change, kept decoded) and VigiaDelServidor (the watch).
class SinConexion : public QObject {
    Q_OBJECT
public:
    using Accion = std::function<void()>;
    // The application-support folder, or none when this device keeps no offline copy.
    using Carpeta = std::function<std::optional<QString>()>;

    SinConexion(Carpeta carpeta, ClavesSeguras& seguras, Clock& reloj, QObject* parent = nullptr);
    ~SinConexion() override;

    // The offline user key of an access token ("<tenantId|plataforma>_<sub>"), or none.
    static std::optional<QString> usuarioDelToken(const QString& token);

    // What the views show.
    bool sinServidor() const { return vigia_.sinServidor(); }
    std::optional<QDateTime> ultimaConexion() const { return ultimaConexion_; }
    bool subiendo() const { return subiendo_; }
    void setSubiendo(bool subiendo);
    int pendientes() const;
    std::vector<OperacionGuardada> rechazadas() const;
    // Of the open copy: changes a damaged copy held that could not be read back.
    const std::vector<CambiosPerdidos>& cambiosPerdidos() const { return perdidos_; }
    // The copy may not be shown: the last contact is over 7 days old, or more than an hour
    // in the future (the clock was set back).
    bool permisoVencido() const;

    // Chained operations. Reads give none (or empty) without a store; the comments name the
    // ones that throw.
    QCoro::Task<std::optional<RegistroGuardado>> leer(QString usuario, QString clave);
    QCoro::Task<void> guardar(QString usuario, QString clave, Json datos);
    // The id of the row that now holds the change. The row and the change's patches are
    // written in one transaction: a failure (or a crash) leaves neither, and the call ends
    // once they are on disk. Changes handed over one after another, with no other operation
    // between them, in the same turn of the event loop or while the chain is busy, go in
    // together in one step (a burst): each answer they patch is decoded and written back once,
    // and a change that fails leaves the others.
    // Throws ErrorDelAlmacen, "Este aparato no guarda cambios sin conexión." without a store.
    QCoro::Task<QString> encolar(QString usuario, OperacionGuardada operacion, bool fundir = false);
    // The same for a change that uploads a file: the bytes go under `operacion.archivo`, in
    // the same transaction, on a worker. Never merged. Throws like encolar.
    QCoro::Task<void> encolarConArchivo(QString usuario, OperacionGuardada operacion,
                                        QByteArray datos, std::optional<QString> nombre);
    // Writes back into the open copy of `usuario` the answers its changes patched that are
    // kept in memory only (with their patches noted on disk); the store also does it once it
    // is quiet, after many changes, and before it closes. A failure is logged and leaves them
    // for the next time.
    QCoro::Task<void> escribirRetoques(QString usuario);
    // Throws ErrorDelAlmacen.
    QCoro::Task<std::vector<OperacionGuardada>> cola(QString usuario);
    QCoro::Task<bool> hayPendientes(QString usuario);
    // Throws ErrorDelAlmacen.
    QCoro::Task<void> quitar(QString usuario, QString id);
    // In one transaction: each answered row goes unless a change was merged into it meanwhile
    // (its answered attempt is then no longer in doubt); each attempt that never reached the
    // server is no longer in doubt; and each pending row about to go out keeps that attempt
    // as its attempt in doubt, as anotarEnvio does. Gives the ids of the answered rows that
    // stay. Throws ErrorDelAlmacen; nothing of the batch is written then.
    QCoro::Task<std::vector<QString>> asentarSubida(QString usuario, AsientoDeSubida asiento);
    // The attempt of row `id` under the sending key `clave` with `cuerpo` is about to go out:
    // until its answer comes the pending row keeps it as its attempt in doubt, also through
    // merges. Throws ErrorDelAlmacen.
    QCoro::Task<void> anotarEnvio(QString usuario, QString id, QString clave,
                                  std::optional<QString> cuerpo);
    // The attempt under `clave` was answered: the row, if still pending, forgets it. Throws
    // ErrorDelAlmacen.
    QCoro::Task<void> envioRespondido(QString usuario, QString id, QString clave);
    // Throws ErrorDelAlmacen.
    QCoro::Task<void> rechazar(QString usuario, QString id, QString motivo);
    // Moves the "_base" stamp of the pending rows of one record from `base` to `nuevaBase`,
    // all of them or (on a failure) none.
    QCoro::Task<void> rebasarCola(QString usuario, QString registro, QString base,
                                  std::optional<QString> nuevaBase);
    // The "updatedAt" of the record at `donde` in the stored copy.
    QCoro::Task<std::optional<QString>> horaEnCopia(QString usuario, DondeEsta donde);
    QCoro::Task<std::optional<ArchivoGuardado>> leerArchivo(QString usuario, QString clave);
    // Throws ErrorDelAlmacen, "Este aparato no guarda archivos sin conexión." without a store.
    QCoro::Task<void> guardarArchivo(QString usuario, QString clave, QByteArray datos,
                                     std::optional<QString> nombre, std::optional<QString> tipo);
    QCoro::Task<void> borrarArchivo(QString usuario, QString clave);
    QCoro::Task<void> moverArchivo(QString usuario, QString de, QString a);
    QCoro::Task<QMap<QString, qint64>> archivos(QString usuario);
    QCoro::Task<std::optional<QString>> meta(QString usuario, QString clave);
    QCoro::Task<void> ponerMeta(QString usuario, QString clave, QString valor);
    // The device id of the copy, made on first use.
    QCoro::Task<std::optional<QString>> dispositivo(QString usuario);
    // The stored last contact; none (and nothing created) when the user has no key yet.
    QCoro::Task<std::optional<QDateTime>> ultimaConexionDe(QString usuario);
    // The user has seen the notice of changes lost with `copia`: it goes, with that copy.
    QCoro::Task<void> olvidarCambiosPerdidos(QString usuario, QString copia);
    // Forgets the user's copy. With queued changes, or a notice of lost ones, only the cached
    // answers go; the database and its key stay for the next sign-in. Nothing queued is lost on an
    // error, and nothing at all is deleted once the store is disposed.
    QCoro::Task<void> olvidar(QString usuario);
    // Drops a (rejected) row of the open database.
    void descartar(QString id);
    // The same for a notice of changes lost with `copia`.
    void descartarCambiosPerdidos(QString copia);

    // The server answered a request made for `usuario`: it is there, and the user's copy notes
    // the contact.
    void hayServidor(const QString& usuario);
    // The server answered a request of no user, or of a session that has ended: it is there,
    // and no copy notes anything.
    void hayServidor();
    // A request found no server.
    void noHayServidor();

    void setProbar(Accion probar) { vigia_.setProbar(std::move(probar)); }
    void setSubir(Accion subir) { vigia_.setSubir(std::move(subir)); }

    // Stops the watch, waits for a file read or write still on its worker, closes the
    // database and notifies no more.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    // Which copy a chained step opens: the user's, made on first use, or only one that exists.
    struct Apertura {
        Apertura(QString usuario) : usuario(std::move(usuario)) {}  // NOLINT: any user key
        static Apertura siTieneClave(QString usuario);
        QString usuario;
        bool soloConClave = false;
    };
    // The changes handed to encolar that wait in the chain together, all for one user.
    struct Rafaga {
        QString usuario;
        std::vector<std::shared_ptr<CambioEnRafaga>> cambios;
    };
    // Nothing to do: the default without a copy and after a step.
    struct Nada {
        void operator()() const {}
    };

    // The chained step every operation runs through: in its turn it opens the copy and gives
    // `conCopia(AlmacenLocal&)`, or `sinCopia()` when the device keeps none (nothing gives the
    // empty result), then runs `alFinal()`. Either may give a value or a task. Once the store
    // is gone after a wait, the step gives the empty result and runs nothing more.
    // `enCadena` lets failures reach the caller; `sinFallos` logs a failure of the copy or
    // the keyring as `que` and gives the empty result (alFinal still runs).
    template <class ConCopia, class SinCopia = Nada, class AlFinal = Nada>
    auto enCadena(Apertura apertura, ConCopia conCopia, SinCopia sinCopia = {},
                  AlFinal alFinal = {});
    template <class ConCopia, class SinCopia = Nada, class AlFinal = Nada>
    auto sinFallos(QString que, Apertura apertura, ConCopia conCopia, SinCopia sinCopia = {},
                   AlFinal alFinal = {});
    template <class ConCopia, class SinCopia, class AlFinal>
    auto encadenar(std::optional<QString> que, Apertura apertura, ConCopia conCopia,
                   SinCopia sinCopia, AlFinal alFinal);
    template <class R, class ConCopia, class SinCopia, class AlFinal>
    QCoro::Task<R> paso(std::optional<QString> que, Apertura apertura, ConCopia conCopia,
                        SinCopia sinCopia, AlFinal alFinal);

    QCoro::Task<AlmacenLocal*> abrir(Apertura apertura);
    void alAbrir(const QString& usuario, AlmacenLocal& almacen);
    void cerrar();
    // Writes back the dirty answers of the open copy, if any.
    void escribirSucias();
    // A burst left `anotados` in notes only: a write-back is due once the store is quiet, or
    // at once over the bounds.
    void alAnotar(RetoquesSinEscribir anotados);
    void pedirEscritura();
    Json conRetoques(const QString& clave, Json respuesta) const;
    QCoro::Task<QString> encolarEnSuTurno(std::shared_ptr<Rafaga> rafaga,
                                          std::shared_ptr<CambioEnRafaga> cambio);
    QCoro::Task<void> encolarJuntos(std::shared_ptr<Rafaga> rafaga);
    void reflejarEnCola(const OperacionGuardada& fila, bool fundida);
    // A blob call on a worker thread, as the one dispose() waits for.
    template <class F>
    auto trabajar(F llamada);
    void quitarFila(AlmacenLocal& almacen, const QString& id);
    // The pending row `id` of `cola` with its attempt in doubt set to `clave` and `cuerpo`
    // (none: no attempt), on disk and in `cola`.
    static void ponerEnDuda(AlmacenLocal& almacen, std::vector<OperacionGuardada>& cola,
                            const QString& id, std::optional<QString> clave,
                            std::optional<QString> cuerpo);
    QCoro::Task<void> olvidarCopia(AlmacenLocal& almacen, QString usuario);
    QCoro::Task<void> borrarCopia(QString usuario);
    void olvidarLaConexion(const QString& usuario);
    void vigilar() { vigia_.revisar(); }
    void notificar();

    CopiaAbierta copia_;
    Clock& reloj_;
    CadenaSerial cadena_;
    VigiaDelServidor vigia_;

    std::optional<QDateTime> ultimaConexion_;
    std::optional<QString> usuarioDeLaConexion_;
    std::optional<qint64> ultimaNota_;
    std::vector<OperacionGuardada> cola_;
    std::vector<CambiosPerdidos> perdidos_;
    // Of the open copy; emptied whenever it closes.
    RespuestasEnMemoria memoria_;
    // The burst that the next encolar joins, while its step has not begun.
    std::shared_ptr<Rafaga> rafagaAbierta_;
    // What the changes since the last write-back left in notes only.
    struct {
        int cambios = 0;
        qsizetype bytes = 0;
    } sinEscribir_;
    TimerHandle escrituraEnEspera_;
    bool escrituraPedida_ = false;
    // The file read or write on its worker, if any; the connection stays open until it ends.
    QFuture<void> trabajo_;
    bool subiendo_ = false;
    bool cerrado_ = false;
};
