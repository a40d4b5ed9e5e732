#pragma once

#include "core/offline/almacen_local.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/cadena.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SecureStorage;

// The database keys of the offline copies, one secure-store entry per user key
// ("sin_conexion." + usuario). The store is called on a worker thread; a locked or missing
// keyring throws ErrorDeAlmacenSeguro.
class ClavesSeguras {
public:
    explicit ClavesSeguras(SecureStorage& store) : store_(store) {}

    static QString nombre(const QString& usuario);

    QCoro::Task<std::optional<QString>> leer(QString usuario);
    QCoro::Task<void> guardar(QString usuario, QString clave);
    QCoro::Task<void> borrar(QString usuario);

private:
    SecureStorage& store_;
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
    bool sinServidor() const { return sinServidor_; }
    std::optional<QDateTime> ultimaConexion() const { return ultimaConexion_; }
    bool subiendo() const { return subiendo_; }
    void setSubiendo(bool subiendo);
    int pendientes() const;
    std::vector<OperacionGuardada> rechazadas() const;
    // The copy may not be shown: the last contact is over 7 days old, or more than an hour
    // in the future (the clock was set back).
    bool permisoVencido() const;

    // Chained operations. Reads give none (or empty) without a store; the comments name the
    // ones that throw.
    QCoro::Task<std::optional<RegistroGuardado>> leer(QString usuario, QString clave);
    QCoro::Task<void> guardar(QString usuario, QString clave, Json datos);
    // The id of the row that now holds the change. Throws ErrorDelAlmacen, "Este aparato no
    // guarda cambios sin conexión." without a store.
    QCoro::Task<QString> encolar(QString usuario, OperacionGuardada operacion, bool fundir = false);
    // Throws ErrorDelAlmacen.
    QCoro::Task<std::vector<OperacionGuardada>> cola(QString usuario);
    QCoro::Task<bool> hayPendientes(QString usuario);
    // Throws ErrorDelAlmacen.
    QCoro::Task<void> quitar(QString usuario, QString id);
    // Removes an uploaded row unless a change was merged into it meanwhile (false then).
    // Throws ErrorDelAlmacen.
    QCoro::Task<bool> quitarSiSigueIgual(QString usuario, QString id,
                                         std::optional<QString> cuerpo);
    // Throws ErrorDelAlmacen.
    QCoro::Task<void> rechazar(QString usuario, QString id, QString motivo);
    // Moves the "_base" stamp of the pending rows of one record from `base` to `nuevaBase`.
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
    // Forgets the user's copy. With queued changes only the cached answers go; the database
    // and its key stay for the next sign-in. Nothing queued is lost on an error.
    QCoro::Task<void> olvidar(QString usuario);
    // Drops a (rejected) row of the open database.
    void descartar(QString id);

    // The server answered a request made for `usuario`.
    void hayServidor(const QString& usuario);
    // A request found no server.
    void noHayServidor();

    void setProbar(Accion probar) { probar_ = std::move(probar); }
    void setSubir(Accion subir) { subir_ = std::move(subir); }

    // Stops the watch, closes the database and notifies no more.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    AlmacenLocal* abrirHecho() const { return almacen_.get(); }
    QCoro::Task<AlmacenLocal*> abrir(QString usuario);
    void cerrar();
    QString ruta(const QString& carpeta, const QString& usuario) const;
    Json conRetoques(const QString& clave, Json respuesta) const;
    void vigilar();
    void notificar();

    // Chained steps. `sinFallos` chains a step whose failures are swallowed.
    template <class F>
    auto sinFallos(QString usuario, F operacion);
    template <class R, class F>
    QCoro::Task<R> pasoSinFallos(QString usuario, F operacion);
    QCoro::Task<std::optional<RegistroGuardado>> pasoLeer(QString usuario, QString clave);
    QCoro::Task<void> pasoGuardar(QString usuario, QString clave, Json datos);
    QCoro::Task<QString> pasoEncolar(QString usuario, OperacionGuardada operacion, bool fundir);
    QCoro::Task<std::vector<OperacionGuardada>> pasoCola(QString usuario);
    QCoro::Task<bool> pasoHayPendientes(QString usuario);
    QCoro::Task<void> pasoQuitar(QString usuario, QString id);
    QCoro::Task<bool> pasoQuitarSiSigueIgual(QString usuario, QString id,
                                             std::optional<QString> cuerpo);
    QCoro::Task<void> pasoRechazar(QString usuario, QString id, QString motivo);
    QCoro::Task<void> pasoRebasar(QString usuario, QString registro, QString base,
                                  std::optional<QString> nuevaBase);
    QCoro::Task<std::optional<QString>> pasoHora(QString usuario, DondeEsta donde);
    QCoro::Task<std::optional<ArchivoGuardado>> pasoLeerArchivo(QString usuario, QString clave);
    QCoro::Task<void> pasoGuardarArchivo(QString usuario, QString clave, QByteArray datos,
                                         std::optional<QString> nombre,
                                         std::optional<QString> tipo);
    QCoro::Task<std::optional<QString>> pasoDispositivo(QString usuario);
    QCoro::Task<std::optional<QDateTime>> pasoUltimaConexion(QString usuario);
    QCoro::Task<void> pasoOlvidar(QString usuario);
    QCoro::Task<void> pasoNotaDeConexion(QString usuario, qint64 ahora);
    QCoro::Task<void> aplicarParches(AlmacenLocal& almacen, std::vector<ParcheGuardado> parches);

    Carpeta carpeta_;
    ClavesSeguras& seguras_;
    Clock& reloj_;
    CadenaSerial cadena_;

    bool sinServidor_ = false;
    std::optional<QDateTime> ultimaConexion_;
    std::optional<QString> usuarioDeLaConexion_;
    std::optional<qint64> ultimaNota_;
    std::vector<OperacionGuardada> cola_;
    bool subiendo_ = false;
    Accion probar_;
    Accion subir_;
    TimerHandle vigia_;
    std::optional<QString> usuarioAbierto_;
    std::unique_ptr<AlmacenLocal> almacen_;
    bool cerrado_ = false;
};
