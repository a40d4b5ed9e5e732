#include "core/offline/sin_conexion.h"

#include "core/offline/caminos.h"
#include "core/offline/fusion_de_cola.h"
#include "core/offline/rafaga_de_cambios.h"
#include "core/offline/retoques.h"
#include "core/offline/sqlite.h"
#include "core/offline/tareas_del_almacen.h"
#include "core/storage/en_hilo.h"
#include "core/utils/ids.h"
#include "core/utils/registro.h"
#include "core/utils/token_claims.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <exception>
#include <type_traits>

namespace {

constexpr qint64 kSieteDiasMs = 7LL * 24 * 3600 * 1000;
constexpr qint64 kUnaHoraMs = 3600LL * 1000;
constexpr qint64 kMinutoMs = 60LL * 1000;
// A burst runs as one step on the UI thread: this many changes take a few tens of ms.
constexpr std::size_t kCambiosPorRafaga = 100;
// The answers patched by queued changes are written back once the store has been quiet this
// long, or at once after this many changes or bytes of notes: each write-back costs about
// what writing one change's answer did, and a crash leaves at most this much to apply at
// the next open.
constexpr std::chrono::milliseconds kQuietudParaEscribir{1000};
constexpr int kCambiosSinEscribir = 100;
constexpr qsizetype kBytesSinEscribir = 1024 * 1024;

const QString kUltimaConexion = QStringLiteral("ultima_conexion");
const QString kDispositivo = QStringLiteral("dispositivo");

// A stored time: milliseconds since the epoch, in UTC.
std::optional<QDateTime> fechaDe(const std::optional<QString>& texto) {
    bool ok = false;
    const qint64 ms = texto ? texto->toLongLong(&ok) : 0;
    return ok ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC))
              : std::nullopt;
}

// The cached answer under `clave`, decoded: the one kept in memory, else the one on disk
// with its notes.
std::optional<RegistroGuardado> leido(AlmacenLocal& almacen, RespuestasEnMemoria& memoria,
                                      const QString& clave) {
    if (const RespuestasEnMemoria::Respuesta* enMemoria = memoria.buscar(clave)) {
        return RegistroGuardado{enMemoria->datos, enMemoria->guardada};
    }
    std::optional<RespuestasEnMemoria::Respuesta> respuesta = respuestaDelAlmacen(almacen, clave);
    if (!respuesta) {
        return std::nullopt;
    }
    return RegistroGuardado{std::move(respuesta->datos), respuesta->guardada};
}

void anotar(const QString& que, const std::exception& error) {
    qCWarning(lcOffline).noquote() << que + u':' << QString::fromUtf8(error.what());
}

// A failure that a step keeps to itself (`que` says what failed) is logged; any other goes
// on to the caller. Called inside a handler only.
void anotarOSeguir(const std::optional<QString>& que, const std::exception& error) {
    if (!que) {
        throw;
    }
    anotar(*que, error);
}

// Resumes at the next turn of the event loop.
QCoro::Task<void> otraVuelta() {
    CadenaEslabon vuelta;
    vuelta.terminar();
    co_await qCoro(&vuelta, &CadenaEslabon::terminado);
}

// The pending row `id` of `cola`, or null.
OperacionGuardada* filaPendiente(std::vector<OperacionGuardada>& cola, const QString& id) {
    const auto fila = std::find_if(cola.begin(), cola.end(), [&](const OperacionGuardada& op) {
        return op.id == id && op.pendiente();
    });
    return fila == cola.end() ? nullptr : &*fila;
}

// A `sinCopia` for the writes that cannot wait for a copy this device does not keep.
auto falla(const QString& mensaje) {
    return [mensaje] {
        throw ErrorDelAlmacen(mensaje);
    };
}

}  // namespace

// --- The chained step

SinConexion::Apertura SinConexion::Apertura::siTieneClave(QString usuario) {
    Apertura apertura(std::move(usuario));
    apertura.soloConClave = true;
    return apertura;
}

template <class R, class ConCopia, class SinCopia, class AlFinal>
QCoro::Task<R> SinConexion::paso(std::optional<QString> que, Apertura apertura, ConCopia conCopia,
                                 SinCopia sinCopia, AlFinal alFinal) {
    const QPointer<SinConexion> vivo(this);
    std::conditional_t<std::is_void_v<R>, bool, R> resultado{};
    try {
        AlmacenLocal* almacen = co_await abrir(apertura);
        if (vivo) {
            auto tarea = almacen ? comoTarea<R>(conCopia, *almacen) : comoTarea<R>(sinCopia);
            if constexpr (std::is_void_v<R>) {
                co_await tarea;
            } else {
                resultado = co_await tarea;
            }
        }
    } catch (const ErrorDelAlmacen& error) {
        anotarOSeguir(que, error);
    } catch (const ErrorDeAlmacenSeguro& error) {
        anotarOSeguir(que, error);
    } catch (const Json::exception& error) {
        anotarOSeguir(que, error);
    }
    if (!vivo) {
        co_return vacio<R>();
    }
    alFinal();
    if constexpr (!std::is_void_v<R>) {
        co_return resultado;
    }
}

// The step runs in its turn; a store destroyed before then gives the empty result.
template <class ConCopia, class SinCopia, class AlFinal>
auto SinConexion::encadenar(std::optional<QString> que, Apertura apertura, ConCopia conCopia,
                            SinCopia sinCopia, AlFinal alFinal) {
    using R = ValorDe<ConCopia, AlmacenLocal>;
    // A later change no longer waits right behind the burst.
    rafagaAbierta_.reset();
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), que = std::move(que),
                              apertura = std::move(apertura), conCopia = std::move(conCopia),
                              sinCopia = std::move(sinCopia),
                              alFinal = std::move(alFinal)]() mutable {
        return vivo ? paso<R>(std::move(que), std::move(apertura), std::move(conCopia),
                              std::move(sinCopia), std::move(alFinal))
                    : vacia<R>();
    });
}

template <class ConCopia, class SinCopia, class AlFinal>
auto SinConexion::enCadena(Apertura apertura, ConCopia conCopia, SinCopia sinCopia,
                           AlFinal alFinal) {
    return encadenar(std::nullopt, std::move(apertura), std::move(conCopia), std::move(sinCopia),
                     std::move(alFinal));
}

template <class ConCopia, class SinCopia, class AlFinal>
auto SinConexion::sinFallos(QString que, Apertura apertura, ConCopia conCopia, SinCopia sinCopia,
                            AlFinal alFinal) {
    return encadenar(std::move(que), std::move(apertura), std::move(conCopia), std::move(sinCopia),
                     std::move(alFinal));
}

template <class F>
auto SinConexion::trabajar(F llamada) {
    return enTrabajador(std::move(llamada), trabajo_);
}

// --- SinConexion

SinConexion::SinConexion(Carpeta carpeta, ClavesSeguras& seguras, Clock& reloj, QObject* parent)
    : QObject(parent),
      copia_(std::move(carpeta), seguras),
      reloj_(reloj),
      vigia_(reloj, [this] { return pendientes() > 0; }) {}

SinConexion::~SinConexion() {
    dispose();
}

std::optional<QString> SinConexion::usuarioDelToken(const QString& token) {
    if (token.count(QLatin1Char('.')) != 2) {
        return std::nullopt;
    }
    const std::optional<Json> claims = reclamosDelToken(token);
    if (!claims) {
        return std::nullopt;
    }
    const QString sub = textoDe(*claims, "sub");
    if (sub.isEmpty()) {
        return std::nullopt;
    }
    const Json& tenant = miembro(*claims, "tenantId");
    const QString inquilino = tenant.is_string() ? QString::fromStdString(tenant.get<std::string>())
                                                 : QStringLiteral("plataforma");
    const QString clave = inquilino + QLatin1Char('_') + sub;
    if (!claveDeUsuarioValida(clave)) {
        return std::nullopt;
    }
    return clave;
}

void SinConexion::setSubiendo(bool subiendo) {
    if (subiendo_ != subiendo) {
        subiendo_ = subiendo;
        notificar();
    }
}

int SinConexion::pendientes() const {
    return int(std::count_if(cola_.begin(), cola_.end(),
                             [](const OperacionGuardada& op) { return op.pendiente(); }));
}

std::vector<OperacionGuardada> SinConexion::rechazadas() const {
    std::vector<OperacionGuardada> filas;
    std::copy_if(cola_.begin(), cola_.end(), std::back_inserter(filas),
                 [](const OperacionGuardada& op) { return !op.pendiente(); });
    return filas;
}

bool SinConexion::permisoVencido() const {
    if (!ultimaConexion_) {
        return false;
    }
    const qint64 ahora = reloj_.ahoraMs();
    const qint64 ultima = ultimaConexion_->toMSecsSinceEpoch();
    return ahora > ultima + kSieteDiasMs || ahora < ultima - kUnaHoraMs;
}

// --- Chained operations

QCoro::Task<std::optional<RegistroGuardado>> SinConexion::leer(QString usuario, QString clave) {
    return sinFallos(u"no se pudo leer "_qs + clave, usuario, [this, clave](AlmacenLocal& almacen) {
        return permisoVencido() ? std::nullopt : leido(almacen, memoria_, clave);
    });
}

QCoro::Task<void> SinConexion::guardar(QString usuario, QString clave, Json datos) {
    return sinFallos(u"no se pudo guardar "_qs + clave, usuario,
                     [this, clave, datos = std::move(datos)](AlmacenLocal& almacen) mutable {
                         // The step runs once: the answer is patched where it lies, not copied.
                         Json retocada = conRetoques(clave, std::move(datos));
                         const QByteArray texto = textoDeRespuesta(retocada);
                         const QDateTime ahora = reloj_.ahora();
                         if (almacen.guardar(clave, texto, ahora)) {
                             memoria_.vaciar();
                         } else if (auto* guardada = memoria_.buscar(clave)) {
                             *guardada = {std::move(retocada), ahora, texto.size(), false};
                         }
                     });
}

QCoro::Task<QString> SinConexion::encolar(QString usuario, OperacionGuardada operacion,
                                          bool fundir) {
    auto cambio = std::make_shared<CambioEnRafaga>();
    cambio->operacion = std::move(operacion);
    cambio->fundir = fundir;
    if (!rafagaAbierta_ || rafagaAbierta_->usuario != usuario ||
        rafagaAbierta_->cambios.size() >= kCambiosPorRafaga) {
        rafagaAbierta_ = std::make_shared<Rafaga>(Rafaga{usuario, {}});
    }
    rafagaAbierta_->cambios.push_back(cambio);
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), rafaga = rafagaAbierta_,
                              cambio = std::move(cambio)]() mutable {
        return vivo ? encolarEnSuTurno(std::move(rafaga), std::move(cambio)) : vacia<QString>();
    });
}

QCoro::Task<void> SinConexion::encolarConArchivo(QString usuario, OperacionGuardada operacion,
                                                 QByteArray datos, std::optional<QString> nombre) {
    if (operacion.claveDeEnvio.isEmpty()) {
        operacion.claveDeEnvio = operacion.id;
    }
    return enCadena(
        usuario,
        [this, operacion, datos, nombre](AlmacenLocal& almacen) {
            // Patched on disk, off this thread: the copies kept here would be stale.
            for (const ParcheGuardado& parche : operacion.parches) {
                memoria_.quitar(parche.clave);
            }
            return trabajar([almacen = &almacen, operacion, datos, nombre, ahora = reloj_.ahora()] {
                almacen->enTransaccion([&] {
                    almacen->guardarArchivo(operacion.archivo.value_or(QString()), datos, nombre,
                                            operacion.tipoArchivo, ahora);
                    almacen->encolar(operacion);
                    aplicarParches(*almacen, operacion.parches, ahora);
                });
            });
        },
        falla(u"Este aparato no guarda archivos sin conexión."_qs),
        [this, operacion] { reflejarEnCola(operacion, false); });
}

QCoro::Task<void> SinConexion::escribirRetoques(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        if (vivo && copia_.esDe(usuario)) {
            escribirSucias();
        }
        return vacia<void>();
    });
}

QCoro::Task<std::vector<OperacionGuardada>> SinConexion::cola(QString usuario) {
    return enCadena(usuario, [](AlmacenLocal& almacen) { return almacen.cola(); });
}

QCoro::Task<bool> SinConexion::hayPendientes(QString usuario) {
    return sinFallos(u"no se pudo abrir la copia"_qs, usuario,
                     [this](AlmacenLocal&) { return pendientes() > 0; });
}

QCoro::Task<void> SinConexion::quitar(QString usuario, QString id) {
    return enCadena(
        usuario, [this, id](AlmacenLocal& almacen) { quitarFila(almacen, id); },
        [this] {
            vigilar();
            notificar();
        });
}

QCoro::Task<std::vector<QString>> SinConexion::asentarSubida(QString usuario,
                                                             AsientoDeSubida asiento) {
    return enCadena(usuario, [this, asiento](AlmacenLocal& almacen) {
        // `cola_` mirrors the open database's queue, so no row is read back here; it takes
        // the batch once the batch is on disk.
        std::vector<OperacionGuardada> cola = cola_;
        std::vector<QString> siguen;
        almacen.enTransaccion([&] {
            for (const EnvioDeLaCola& envio : asiento.respondidos) {
                const auto fila =
                    std::find_if(cola.begin(), cola.end(),
                                 [&](const OperacionGuardada& op) { return op.id == envio.id; });
                if (fila == cola.end() || mismoCambio(fila->cuerpo, envio.cuerpo)) {
                    almacen.quitarDeLaCola(envio.id);
                    if (fila != cola.end()) {
                        cola.erase(fila);
                    }
                    continue;
                }
                siguen.push_back(envio.id);
                if (fila->pendiente() && fila->claveEnDuda == envio.clave) {
                    ponerEnDuda(almacen, cola, envio.id, std::nullopt, std::nullopt);
                }
            }
            for (const EnvioDeLaCola& envio : asiento.sinLlegar) {
                const OperacionGuardada* fila = filaPendiente(cola, envio.id);
                if (fila && fila->claveEnDuda == envio.clave) {
                    ponerEnDuda(almacen, cola, envio.id, std::nullopt, std::nullopt);
                }
            }
            for (const EnvioDeLaCola& envio : asiento.porSalir) {
                ponerEnDuda(almacen, cola, envio.id, envio.clave, envio.cuerpo);
            }
        });
        cola_ = std::move(cola);
        vigilar();
        notificar();
        return siguen;
    });
}

QCoro::Task<void> SinConexion::anotarEnvio(QString usuario, QString id, QString clave,
                                           std::optional<QString> cuerpo) {
    return enCadena(usuario, [this, id, clave, cuerpo](AlmacenLocal& almacen) {
        ponerEnDuda(almacen, cola_, id, clave, cuerpo);
    });
}

QCoro::Task<void> SinConexion::envioRespondido(QString usuario, QString id, QString clave) {
    return enCadena(usuario, [this, id, clave](AlmacenLocal& almacen) {
        const OperacionGuardada* fila = filaPendiente(cola_, id);
        if (fila && fila->claveEnDuda == clave) {
            ponerEnDuda(almacen, cola_, id, std::nullopt, std::nullopt);
        }
    });
}

QCoro::Task<void> SinConexion::rechazar(QString usuario, QString id, QString motivo) {
    return enCadena(
        usuario,
        [this, id, motivo](AlmacenLocal& almacen) {
            almacen.marcarRechazada(id, motivo);
            cola_ = almacen.cola();
        },
        Nada{}, [this] { notificar(); });
}

QCoro::Task<void> SinConexion::rebasarCola(QString usuario, QString registro, QString base,
                                           std::optional<QString> nuevaBase) {
    return sinFallos(u"no se pudo poner al día la cola"_qs, usuario,
                     [this, registro, base, nuevaBase](AlmacenLocal& almacen) {
                         almacen.enTransaccion([&] {
                             for (OperacionGuardada op : almacen.cola()) {
                                 if (auto cuerpo = cuerpoRebasado(op, registro, base, nuevaBase)) {
                                     op.cuerpo = std::move(cuerpo);
                                     almacen.sustituirEnCola(op);
                                 }
                             }
                         });
                         cola_ = almacen.cola();
                     });
}

QCoro::Task<std::optional<QString>> SinConexion::horaEnCopia(QString usuario, DondeEsta donde) {
    return sinFallos(u"no se pudo leer la hora de "_qs + donde.clave, usuario,
                     [this, donde](AlmacenLocal& almacen) -> std::optional<QString> {
                         // The change it stamps patches this answer next.
                         const auto* copia = respuestaEnMemoria(almacen, memoria_, donde.clave);
                         std::optional<QString> hora =
                             copia ? horaEnLaCopia(copia->datos, donde) : std::nullopt;
                         hacerSitio(almacen, memoria_);
                         return hora;
                     });
}

QCoro::Task<std::optional<ArchivoGuardado>> SinConexion::leerArchivo(QString usuario,
                                                                     QString clave) {
    return sinFallos(
        u"no se pudo leer el archivo "_qs + clave, usuario,
        [this, clave](AlmacenLocal& almacen) -> QCoro::Task<std::optional<ArchivoGuardado>> {
            // Files waiting for upload are the user's own work: they stay however old the copy.
            if (permisoVencido() && !clave.startsWith(u"subida/")) {
                return vacia<std::optional<ArchivoGuardado>>();
            }
            return trabajar([almacen = &almacen, clave] { return almacen->leerArchivo(clave); });
        });
}

QCoro::Task<void> SinConexion::guardarArchivo(QString usuario, QString clave, QByteArray datos,
                                              std::optional<QString> nombre,
                                              std::optional<QString> tipo) {
    return enCadena(
        usuario,
        [this, clave, datos, nombre, tipo](AlmacenLocal& almacen) {
            return trabajar(
                [almacen = &almacen, clave, datos, nombre, tipo, ahora = reloj_.ahora()] {
                    almacen->guardarArchivo(clave, datos, nombre, tipo, ahora);
                });
        },
        falla(u"Este aparato no guarda archivos sin conexión."_qs));
}

QCoro::Task<void> SinConexion::borrarArchivo(QString usuario, QString clave) {
    return sinFallos(u"no se pudo borrar el archivo "_qs + clave, usuario,
                     [clave](AlmacenLocal& almacen) { almacen.borrarArchivo(clave); });
}

QCoro::Task<void> SinConexion::moverArchivo(QString usuario, QString de, QString a) {
    return sinFallos(u"no se pudo mover el archivo "_qs + de, usuario,
                     [de, a](AlmacenLocal& almacen) { almacen.moverArchivo(de, a); });
}

QCoro::Task<QMap<QString, qint64>> SinConexion::archivos(QString usuario) {
    return sinFallos(u"no se pudo leer la lista de archivos"_qs, usuario,
                     [](AlmacenLocal& almacen) { return almacen.archivos(); });
}

QCoro::Task<std::optional<QString>> SinConexion::meta(QString usuario, QString clave) {
    return sinFallos(u"no se pudo leer el dato "_qs + clave, usuario,
                     [clave](AlmacenLocal& almacen) { return almacen.meta(clave); });
}

QCoro::Task<void> SinConexion::ponerMeta(QString usuario, QString clave, QString valor) {
    return sinFallos(u"no se pudo guardar el dato "_qs + clave, usuario,
                     [clave, valor](AlmacenLocal& almacen) { almacen.ponerMeta(clave, valor); });
}

QCoro::Task<std::optional<QString>> SinConexion::dispositivo(QString usuario) {
    return sinFallos(u"no se pudo leer el id del aparato"_qs, usuario,
                     [](AlmacenLocal& almacen) -> std::optional<QString> {
                         if (std::optional<QString> id = almacen.meta(kDispositivo)) {
                             return id;
                         }
                         const QString id = nuevoId();
                         almacen.ponerMeta(kDispositivo, id);
                         return id;
                     });
}

QCoro::Task<std::optional<QDateTime>> SinConexion::ultimaConexionDe(QString usuario) {
    return sinFallos(u"no se pudo leer la última conexión"_qs, Apertura::siTieneClave(usuario),
                     [](AlmacenLocal& almacen) { return fechaDe(almacen.meta(kUltimaConexion)); });
}

QCoro::Task<void> SinConexion::olvidar(QString usuario) {
    return sinFallos(
        u"no se pudo olvidar la copia; queda para más tarde"_qs, usuario,
        [this, usuario](AlmacenLocal& almacen) { return olvidarCopia(almacen, usuario); },
        // Once disposed there is no copy to open, which says nothing about what is queued in it.
        [this, usuario] { return cerrado_ ? vacia<void>() : borrarCopia(usuario); },
        [this, usuario] { olvidarLaConexion(usuario); });
}

QCoro::Task<void> SinConexion::olvidarCambiosPerdidos(QString usuario, QString copia) {
    return sinFallos(
        u"no se pudo borrar la copia dañada "_qs + copia, usuario,
        [this, copia](AlmacenLocal& almacen) {
            almacen.olvidarCambiosPerdidos(copia);
            perdidos_ = almacen.cambiosPerdidos();
        },
        Nada{}, [this] { notificar(); });
}

void SinConexion::descartar(QString id) {
    if (const std::optional<QString> usuario = copia_.usuario()) {
        // Not awaited: the chain runs it in its turn.
        quitar(*usuario, id);
    }
}

void SinConexion::descartarCambiosPerdidos(QString copia) {
    if (const std::optional<QString> usuario = copia_.usuario()) {
        // Not awaited, as above.
        olvidarCambiosPerdidos(*usuario, copia);
    }
}

// --- Reachability

void SinConexion::hayServidor(const QString& usuario) {
    const qint64 ahora = reloj_.ahoraMs();
    const bool sinContactoConocido = !ultimaConexion_;
    ultimaConexion_ = QDateTime::fromMSecsSinceEpoch(ahora, Qt::UTC);
    usuarioDeLaConexion_ = usuario;
    if (!ultimaNota_ || ahora - *ultimaNota_ >= kMinutoMs) {
        ultimaNota_ = ahora;
        // Not awaited: the chain writes it in its turn.
        sinFallos(u"no se pudo anotar la última conexión"_qs, usuario,
                  [this, ahora](AlmacenLocal& almacen) {
                      // Opening another user's copy forgets the note time; this write is the note.
                      ultimaNota_ = ahora;
                      almacen.ponerMeta(kUltimaConexion, QString::number(ahora));
                  });
    }
    if (vigia_.hayServidor() || sinContactoConocido) {
        notificar();
    }
}

void SinConexion::hayServidor() {
    if (vigia_.hayServidor()) {
        notificar();
    }
}

void SinConexion::noHayServidor() {
    if (vigia_.noHayServidor()) {
        notificar();
    }
}

void SinConexion::dispose() {
    if (cerrado_) {
        return;
    }
    cerrado_ = true;
    vigia_.parar();
    escrituraEnEspera_.cancel();
    copia_.terminar();
    // A blob call on its worker still uses the connection.
    trabajo_.waitForFinished();
    cerrar();
}

// --- What the operations share

// Only the chain opens a copy, so nothing else runs between the close and the open.
QCoro::Task<AlmacenLocal*> SinConexion::abrir(Apertura apertura) {
    const QPointer<SinConexion> vivo(this);
    const QString usuario = apertura.usuario;
    if (apertura.soloConClave) {
        const bool conClave = co_await copia_.tieneClave(usuario);
        if (!vivo || !conClave) {
            co_return nullptr;
        }
    }
    if (copia_.esDe(usuario)) {
        co_return copia_.almacen();
    }
    cerrar();
    AlmacenLocal* almacen = co_await copia_.abrir(usuario);
    if (!vivo || !almacen) {
        co_return nullptr;
    }
    alAbrir(usuario, *almacen);
    co_return almacen;
}

// The stored last contact counts unless the server was seen for this same user since, and
// the queue of the copy now open is the one the views count.
void SinConexion::alAbrir(const QString& usuario, AlmacenLocal& almacen) {
    if (const int escritas = escribirLasAnotadas(almacen)) {
        qCInfo(lcOffline) << "respuestas retocadas escritas al abrir la copia:" << escritas;
    }
    const std::optional<QDateTime> guardada = fechaDe(almacen.meta(kUltimaConexion));
    if (usuarioDeLaConexion_ == usuario && ultimaConexion_ && guardada) {
        ultimaConexion_ = std::max(*ultimaConexion_, *guardada);
    } else if (usuarioDeLaConexion_ != usuario || !ultimaConexion_) {
        ultimaConexion_ = guardada;
    }
    usuarioDeLaConexion_ = usuario;
    cola_ = almacen.cola();
    perdidos_ = almacen.cambiosPerdidos();
    vigilar();
    notificar();
}

// What is kept in memory only is written back first; a failure leaves it in the notes.
void SinConexion::cerrar() {
    escribirSucias();
    copia_.cerrar();
    ultimaNota_.reset();
    cola_.clear();
    perdidos_.clear();
    memoria_.vaciar();
}

void SinConexion::escribirSucias() {
    escrituraEnEspera_.cancel();
    escrituraPedida_ = false;
    AlmacenLocal* almacen = copia_.almacen();
    const std::vector<QString> sucias = memoria_.sucias();
    if (almacen && !sucias.empty() && !escribirRetocadas(*almacen, memoria_, sucias)) {
        return;
    }
    sinEscribir_ = {};
    memoria_.recortar();
}

void SinConexion::alAnotar(RetoquesSinEscribir anotados) {
    if (anotados.cambios == 0 || cerrado_) {
        return;
    }
    sinEscribir_.cambios += anotados.cambios;
    sinEscribir_.bytes += anotados.bytes;
    if (sinEscribir_.cambios < kCambiosSinEscribir && sinEscribir_.bytes < kBytesSinEscribir) {
        escrituraEnEspera_ =
            reloj_.singleShot(kQuietudParaEscribir, this, [this] { pedirEscritura(); });
        return;
    }
    pedirEscritura();
}

// A step of its own behind whatever waits in the chain.
void SinConexion::pedirEscritura() {
    escrituraEnEspera_.cancel();
    if (escrituraPedida_ || cerrado_) {
        return;
    }
    escrituraPedida_ = true;
    cadena_.encadenar([this, vivo = QPointer<SinConexion>(this)] {
        if (vivo && escrituraPedida_) {
            escribirSucias();
        }
        return vacia<void>();
    });
}

Json SinConexion::conRetoques(const QString& clave, Json respuesta) const {
    for (const OperacionGuardada& op : cola_) {
        if (!op.pendiente()) {
            continue;
        }
        for (const ParcheGuardado& parche : op.parches) {
            if (parche.clave == clave) {
                respuesta = aplicarRetoque(respuesta, parche);
            }
        }
    }
    return respuesta;
}

// The first change of a burst to get its turn queues the whole burst, with every change that
// joined it meanwhile; the others find their outcome ready.
QCoro::Task<QString> SinConexion::encolarEnSuTurno(std::shared_ptr<Rafaga> rafaga,
                                                   std::shared_ptr<CambioEnRafaga> cambio) {
    if (!cambio->hecho()) {
        co_await encolarJuntos(rafaga);
    }
    if (cambio->error) {
        std::rethrow_exception(cambio->error);
    }
    co_return cambio->id.value_or(QString());
}

QCoro::Task<void> SinConexion::encolarJuntos(std::shared_ptr<Rafaga> rafaga) {
    const QPointer<SinConexion> vivo(this);
    // Changes handed over in this same turn of the event loop, or while the copy opens, join.
    co_await otraVuelta();
    if (!vivo) {
        co_return;
    }
    AlmacenLocal* almacen = nullptr;
    std::exception_ptr error;
    try {
        const Apertura apertura(rafaga->usuario);
        almacen = co_await abrir(apertura);
    } catch (const ErrorDelAlmacen&) {
        error = std::current_exception();
    } catch (const ErrorDeAlmacenSeguro&) {
        error = std::current_exception();
    }
    if (!vivo) {
        co_return;
    }
    if (rafagaAbierta_ == rafaga) {
        rafagaAbierta_.reset();
    }
    if (!almacen && !error) {
        error = std::make_exception_ptr(
            ErrorDelAlmacen(u"Este aparato no guarda cambios sin conexión."_qs));
    }
    if (error) {
        for (const std::shared_ptr<CambioEnRafaga>& cambio : rafaga->cambios) {
            cambio->error = error;
        }
        co_return;
    }
    const RetoquesSinEscribir anotados =
        encolarRafaga(*almacen, memoria_, cola_, rafaga->cambios, reloj_.ahora());
    alAnotar(anotados);
    const bool alguno = std::any_of(rafaga->cambios.begin(), rafaga->cambios.end(),
                                    [](const auto& cambio) { return cambio->id.has_value(); });
    if (alguno) {
        vigilar();
        notificar();
    }
}

// `cola_` mirrors the queue once the row is written: a merged row takes its new content, a
// row whose id was already queued stays as it was.
void SinConexion::reflejarEnCola(const OperacionGuardada& fila, bool fundida) {
    tomarFila(cola_, fila, fundida);
    vigilar();
    notificar();
}

void SinConexion::quitarFila(AlmacenLocal& almacen, const QString& id) {
    almacen.quitarDeLaCola(id);
    std::erase_if(cola_, [&](const OperacionGuardada& op) { return op.id == id; });
    vigilar();
    notificar();
}

void SinConexion::ponerEnDuda(AlmacenLocal& almacen, std::vector<OperacionGuardada>& cola,
                              const QString& id, std::optional<QString> clave,
                              std::optional<QString> cuerpo) {
    OperacionGuardada* fila = filaPendiente(cola, id);
    if (!fila) {
        return;
    }
    OperacionGuardada cambiada = *fila;
    cambiada.claveEnDuda = std::move(clave);
    cambiada.cuerpoEnDuda = std::move(cuerpo);
    almacen.sustituirEnCola(cambiada);
    *fila = std::move(cambiada);
}

// With queued changes only the cached answers go: the changes wait for the next sign-in of
// the same user, with the database and its key. So does a notice of lost changes, with the
// damaged copy it keeps, which the key alone still opens.
QCoro::Task<void> SinConexion::olvidarCopia(AlmacenLocal& almacen, QString usuario) {
    if (almacen.cola().empty() && almacen.cambiosPerdidos().empty()) {
        return borrarCopia(usuario);
    }
    almacen.borrarRespuestas();
    memoria_.vaciar();
    cerrar();
    return vacia<void>();
}

QCoro::Task<void> SinConexion::borrarCopia(QString usuario) {
    if (copia_.esDe(usuario)) {
        // The file goes: nothing to write back.
        memoria_.vaciar();
        cerrar();
    }
    return copia_.borrar(usuario);
}

// Also after a failure, which deletes nothing (a queued change must never be lost because
// the copy could not be read just now) and may leave the copy open: the next sign-out tries
// again.
void SinConexion::olvidarLaConexion(const QString& usuario) {
    if (copia_.esDe(usuario)) {
        cerrar();
    }
    ultimaConexion_.reset();
    usuarioDeLaConexion_.reset();
    vigia_.olvidar();
    notificar();
}

void SinConexion::notificar() {
    if (!cerrado_) {
        Q_EMIT changed();
    }
}
