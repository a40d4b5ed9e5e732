#include "core/offline/sin_conexion.h"

#include "core/utils/token_claims.h"
#include "core/offline/caminos.h"
#include "core/offline/retoques.h"
#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"
#include "core/utils/ids.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

namespace {

constexpr std::chrono::seconds kVigia{20};
constexpr qint64 kSieteDiasMs = 7LL * 24 * 3600 * 1000;
constexpr qint64 kUnaHoraMs = 3600LL * 1000;
constexpr qint64 kMinutoMs = 60LL * 1000;

const QString kUltimaConexion = QStringLiteral("ultima_conexion");

bool claveDeUsuarioValida(const QString& usuario) {
    static const QRegularExpression valida(QStringLiteral("^[A-Za-z0-9_-]{1,120}$"));
    return valida.match(usuario).hasMatch();
}

QString textoDeJson(const Json& valor) {
    return QString::fromStdString(valor.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json decodificar(const QString& texto) {
    return Json::parse(texto.toStdString());
}

// 32 bytes from the system's secure generator, as 64 lower-case hexadecimal digits.
QString nuevaClaveDeBase() {
    quint32 palabras[8];
    QRandomGenerator::system()->fillRange(palabras);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(palabras), sizeof(palabras)).toHex());
}

std::optional<qint64> milisegundosDe(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 ms = texto->toLongLong(&ok);
    return ok ? std::optional<qint64>(ms) : std::nullopt;
}

QString mensajeDe(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

void anotar(const QString& que, const std::exception& error) {
    qDebug().noquote() << u"[sin conexión] "_qs + que + u": "_qs + mensajeDe(error);
}

// A body without its conflict stamps, for comparing what was uploaded with what is queued.
std::optional<QString> sinMarcas(const std::optional<QString>& texto) {
    if (!texto) {
        return std::nullopt;
    }
    const std::optional<Json> json = parsear(texto->toUtf8());
    if (!json || !json->is_object()) {
        return texto;
    }
    Json limpio = *json;
    limpio.erase("_base");
    limpio.erase("revision");
    return textoDeJson(limpio);
}

// The merged body keeps the conflict stamps of the change queued first.
std::optional<QString> conRevisionDe(const std::optional<QString>& anterior,
                                     const std::optional<QString>& nuevo) {
    if (!anterior || !nuevo) {
        return nuevo;
    }
    const std::optional<Json> viejo = parsear(anterior->toUtf8());
    std::optional<Json> actual = parsear(nuevo->toUtf8());
    if (!viejo || !actual || !viejo->is_object() || !actual->is_object()) {
        return nuevo;
    }
    bool copiada = false;
    for (const char* marca : {"revision", "_base"}) {
        if (viejo->contains(marca)) {
            (*actual)[marca] = (*viejo)[marca];
            copiada = true;
        }
    }
    return copiada ? textoDeJson(*actual) : nuevo;
}

// Runs one store call on a worker thread: blobs can be hundreds of MiB. The chain keeps
// every other use of the connection out meanwhile.
template <class F>
QCoro::Task<std::invoke_result_t<F>> enTrabajador(F llamada) {
    using R = std::invoke_result_t<F>;
    struct Resultado {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> valor{};
        std::exception_ptr error;
    };
    QFuture<std::shared_ptr<Resultado>> futuro = QtConcurrent::run([llamada] {
        auto resultado = std::make_shared<Resultado>();
        try {
            if constexpr (std::is_void_v<R>) {
                llamada();
            } else {
                resultado->valor = llamada();
            }
        } catch (...) {
            resultado->error = std::current_exception();
        }
        return resultado;
    });
    std::shared_ptr<Resultado> resultado = co_await futuro;
    if (resultado->error) {
        std::rethrow_exception(resultado->error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*resultado->valor);
    }
}

// What a chained step gives when the store was destroyed before its turn came.
template <class TaskT>
TaskT sinResultado() {
    if constexpr (std::is_void_v<typename TaskT::value_type>) {
        co_return;
    } else {
        co_return typename TaskT::value_type{};
    }
}

}  // namespace

// --- ClavesSeguras

QString ClavesSeguras::nombre(const QString& usuario) {
    return u"sin_conexion."_qs + usuario;
}

// Every argument of a store call is a named local: see enHilo.
QCoro::Task<std::optional<QString>> ClavesSeguras::leer(QString usuario) {
    const QString entrada = nombre(usuario);
    const auto respuesta = co_await enHilo(&SecureStorage::read, store_, entrada);
    exigir(respuesta);
    co_return std::optional<QString>(respuesta.value);
}

QCoro::Task<void> ClavesSeguras::guardar(QString usuario, QString clave) {
    const QString entrada = nombre(usuario);
    const auto respuesta = co_await enHilo(&SecureStorage::write, store_, entrada, clave);
    exigir(respuesta);
}

QCoro::Task<void> ClavesSeguras::borrar(QString usuario) {
    const QString entrada = nombre(usuario);
    const auto respuesta = co_await enHilo(&SecureStorage::remove, store_, entrada);
    exigir(respuesta);
}

// --- SinConexion

SinConexion::SinConexion(Carpeta carpeta, ClavesSeguras& seguras, Clock& reloj, QObject* parent)
    : QObject(parent), carpeta_(std::move(carpeta)), seguras_(seguras), reloj_(reloj) {}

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

// --- Opening

QString SinConexion::ruta(const QString& carpeta, const QString& usuario) const {
    return carpeta + u"/sin-conexion/"_qs + usuario + u".db"_qs;
}

void SinConexion::cerrar() {
    if (almacen_) {
        try {
            almacen_->cerrar();
        } catch (const std::exception& error) {
            anotar(u"no se pudo cerrar la copia"_qs, error);
        }
    }
    almacen_.reset();
    usuarioAbierto_.reset();
    ultimaNota_.reset();
    cola_.clear();
}

QCoro::Task<AlmacenLocal*> SinConexion::abrir(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    if (almacen_ && usuarioAbierto_ == usuario) {
        co_return almacen_.get();
    }
    cerrar();
    const std::optional<QString> carpeta = carpeta_ ? carpeta_() : std::nullopt;
    // The key becomes a file name: anything but a well-formed user key has no copy.
    if (!carpeta || cerrado_ || !claveDeUsuarioValida(usuario)) {
        co_return nullptr;
    }
    std::optional<QString> clave = co_await seguras_.leer(usuario);
    if (!vivo) {
        co_return nullptr;
    }
    OrigenDeLaClave origen = OrigenDeLaClave::guardada;
    if (!clave) {
        clave = nuevaClaveDeBase();
        co_await seguras_.guardar(usuario, *clave);
        if (!vivo) {
            co_return nullptr;
        }
        origen = OrigenDeLaClave::nueva;
    }
    const QString donde = ruta(*carpeta, usuario);
    std::unique_ptr<AlmacenLocal> almacen = co_await abrirAlmacenAsync(*clave, donde, origen);
    if (!vivo) {
        co_return nullptr;
    }
    if (cerrado_) {
        almacen->cerrar();
        co_return nullptr;
    }
    usuarioAbierto_ = usuario;
    almacen_ = std::move(almacen);

    const std::optional<qint64> guardadaMs = milisegundosDe(almacen_->meta(kUltimaConexion));
    std::optional<QDateTime> guardada;
    if (guardadaMs) {
        guardada = QDateTime::fromMSecsSinceEpoch(*guardadaMs, Qt::UTC);
    }
    if (usuarioDeLaConexion_ == usuario && ultimaConexion_ && guardada) {
        ultimaConexion_ = std::max(*ultimaConexion_, *guardada);
    } else if (usuarioDeLaConexion_ != usuario || !ultimaConexion_) {
        ultimaConexion_ = guardada;
    }
    usuarioDeLaConexion_ = usuario;
    cola_ = almacen_->cola();
    vigilar();
    notificar();
    co_return almacen_.get();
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

// --- Chained operations

QCoro::Task<std::optional<RegistroGuardado>> SinConexion::leer(QString usuario, QString clave) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, clave] {
        return vivo ? pasoLeer(usuario, clave) : sinResultado<decltype(pasoLeer(usuario, clave))>();
    });
}

QCoro::Task<std::optional<RegistroGuardado>> SinConexion::pasoLeer(QString usuario, QString clave) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!almacen || permisoVencido()) {
            co_return std::nullopt;
        }
        const std::optional<RespuestaGuardada> fila = almacen->leer(clave);
        if (!fila) {
            co_return std::nullopt;
        }
        co_return RegistroGuardado{decodificar(fila->cuerpo), fila->guardada};
    } catch (const std::exception& error) {
        anotar(u"no se pudo leer "_qs + clave, error);
    }
    co_return std::nullopt;
}

QCoro::Task<void> SinConexion::guardar(QString usuario, QString clave, Json datos) {
    return cadena_.encadenar(
        [this, vivo = QPointer<SinConexion>(this), usuario, clave, datos = std::move(datos)] {
            return vivo ? pasoGuardar(usuario, clave, datos)
                        : sinResultado<decltype(pasoGuardar(usuario, clave, datos))>();
        });
}

QCoro::Task<void> SinConexion::pasoGuardar(QString usuario, QString clave, Json datos) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return;
        }
        if (almacen) {
            almacen->guardar(clave, textoDeJson(conRetoques(clave, datos)), reloj_.ahora());
        }
    } catch (const std::exception& error) {
        anotar(u"no se pudo guardar "_qs + clave, error);
    }
}

QCoro::Task<QString> SinConexion::encolar(QString usuario, OperacionGuardada operacion,
                                          bool fundir) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario,
                              operacion = std::move(operacion), fundir] {
        return vivo ? pasoEncolar(usuario, operacion, fundir)
                    : sinResultado<decltype(pasoEncolar(usuario, operacion, fundir))>();
    });
}

QCoro::Task<QString> SinConexion::pasoEncolar(QString usuario, OperacionGuardada operacion,
                                              bool fundir) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return QString();
    }
    if (!almacen) {
        throw ErrorDelAlmacen(QStringLiteral("Este aparato no guarda cambios sin conexión."));
    }
    std::optional<OperacionGuardada> previa;
    if (fundir) {
        for (auto it = cola_.rbegin(); it != cola_.rend(); ++it) {
            if (it->pendiente() && it->metodo == operacion.metodo && it->ruta == operacion.ruta) {
                previa = *it;
                break;
            }
        }
    }
    QString id = operacion.id;
    if (!previa) {
        const bool nueva =
            std::none_of(cola_.begin(), cola_.end(),
                         [&](const OperacionGuardada& op) { return op.id == operacion.id; });
        almacen->encolar(operacion);
        // `cola_` mirrors the queue; a row already there stays as it was.
        if (nueva) {
            cola_.push_back(operacion);
        }
    } else {
        OperacionGuardada fundida = *previa;
        fundida.cuerpo = conRevisionDe(previa->cuerpo, operacion.cuerpo);
        fundida.descripcion = operacion.descripcion;
        fundida.parches = operacion.parches;
        for (const QString& camino : operacion.refrescar) {
            if (!fundida.refrescar.contains(camino)) {
                fundida.refrescar.append(camino);
            }
        }
        fundida.estado = QStringLiteral("pendiente");
        almacen->sustituirEnCola(fundida);
        id = previa->id;
        for (OperacionGuardada& op : cola_) {
            if (op.id == id) {
                op = fundida;
            }
        }
    }
    // The change is queued now: a copy that cannot take a patch must not make it look lost.
    co_await aplicarParches(*almacen, operacion.parches);
    vigilar();
    notificar();
    co_return QString(id);
}

QCoro::Task<void> SinConexion::aplicarParches(AlmacenLocal& almacen,
                                              std::vector<ParcheGuardado> parches) {
    for (const ParcheGuardado& parche : parches) {
        try {
            const std::optional<RespuestaGuardada> guardada = almacen.leer(parche.clave);
            if (!guardada) {
                if (parche.tipo == u"respuesta.nueva" || parche.tipo == u"respuesta.entera") {
                    const Json& respuesta = miembro(parche.datos, "respuesta");
                    if (!respuesta.is_null()) {
                        almacen.guardar(parche.clave, textoDeJson(respuesta), reloj_.ahora());
                    }
                } else if (parche.tipo == u"coleccion.alta" &&
                           miembro(parche.datos, "camino") == "data" &&
                           parche.clave.endsWith(u"/attachments")) {
                    const Json vacia = {{"data", Json::array()}};
                    almacen.guardar(parche.clave, textoDeJson(aplicarRetoque(vacia, parche)),
                                    reloj_.ahora());
                }
                continue;
            }
            // The stored time stays, so a patch never makes an answer look newer to pruning.
            const Json retocada = aplicarRetoque(decodificar(guardada->cuerpo), parche);
            almacen.guardar(parche.clave, textoDeJson(retocada), guardada->guardada);
        } catch (const std::exception& error) {
            anotar(u"no se pudo aplicar un cambio local a "_qs + parche.clave, error);
        }
    }
    co_return;
}

QCoro::Task<std::vector<OperacionGuardada>> SinConexion::cola(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        return vivo ? pasoCola(usuario) : sinResultado<decltype(pasoCola(usuario))>();
    });
}

QCoro::Task<std::vector<OperacionGuardada>> SinConexion::pasoCola(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return std::vector<OperacionGuardada>{};
    }
    if (!almacen) {
        co_return std::vector<OperacionGuardada>{};
    }
    co_return almacen->cola();
}

QCoro::Task<bool> SinConexion::hayPendientes(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        return vivo ? pasoHayPendientes(usuario)
                    : sinResultado<decltype(pasoHayPendientes(usuario))>();
    });
}

QCoro::Task<bool> SinConexion::pasoHayPendientes(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    try {
        co_await abrir(usuario);
        if (!vivo) {
            co_return false;
        }
    } catch (const std::exception& error) {
        anotar(u"no se pudo abrir la copia"_qs, error);
    }
    co_return pendientes() > 0;
}

QCoro::Task<void> SinConexion::quitar(QString usuario, QString id) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, id] {
        return vivo ? pasoQuitar(usuario, id) : sinResultado<decltype(pasoQuitar(usuario, id))>();
    });
}

QCoro::Task<void> SinConexion::pasoQuitar(QString usuario, QString id) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return;
    }
    if (almacen) {
        almacen->quitarDeLaCola(id);
        std::erase_if(cola_, [&](const OperacionGuardada& op) { return op.id == id; });
    } else {
        cola_.clear();
    }
    vigilar();
    notificar();
}

QCoro::Task<bool> SinConexion::quitarSiSigueIgual(QString usuario, QString id,
                                                  std::optional<QString> cuerpo) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, id, cuerpo] {
        return vivo ? pasoQuitarSiSigueIgual(usuario, id, cuerpo)
                    : sinResultado<decltype(pasoQuitarSiSigueIgual(usuario, id, cuerpo))>();
    });
}

QCoro::Task<bool> SinConexion::pasoQuitarSiSigueIgual(QString usuario, QString id,
                                                      std::optional<QString> cuerpo) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return false;
    }
    if (!almacen) {
        co_return true;
    }
    // `cola_` mirrors the open database's queue, so no row is read back here.
    const auto esLaFila = [&](const OperacionGuardada& op) {
        return op.id == id;
    };
    const auto fila = std::find_if(cola_.begin(), cola_.end(), esLaFila);
    if (fila != cola_.end() && sinMarcas(fila->cuerpo) != sinMarcas(cuerpo)) {
        co_return false;
    }
    almacen->quitarDeLaCola(id);
    std::erase_if(cola_, esLaFila);
    vigilar();
    notificar();
    co_return true;
}

QCoro::Task<void> SinConexion::rechazar(QString usuario, QString id, QString motivo) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, id, motivo] {
        return vivo ? pasoRechazar(usuario, id, motivo)
                    : sinResultado<decltype(pasoRechazar(usuario, id, motivo))>();
    });
}

QCoro::Task<void> SinConexion::pasoRechazar(QString usuario, QString id, QString motivo) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return;
    }
    if (almacen) {
        almacen->marcarRechazada(id, motivo);
        cola_ = almacen->cola();
    }
    notificar();
}

QCoro::Task<void> SinConexion::rebasarCola(QString usuario, QString registro, QString base,
                                           std::optional<QString> nuevaBase) {
    return cadena_.encadenar(
        [this, vivo = QPointer<SinConexion>(this), usuario, registro, base, nuevaBase] {
            return vivo ? pasoRebasar(usuario, registro, base, nuevaBase)
                        : sinResultado<decltype(pasoRebasar(usuario, registro, base, nuevaBase))>();
        });
}

QCoro::Task<void> SinConexion::pasoRebasar(QString usuario, QString registro, QString base,
                                           std::optional<QString> nuevaBase) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return;
        }
        if (!almacen) {
            co_return;
        }
        for (OperacionGuardada op : almacen->cola()) {
            if (!op.pendiente() || !op.cuerpo || registroDe(op.ruta) != registro) {
                continue;
            }
            const std::optional<Json> cuerpo = parsear(op.cuerpo->toUtf8());
            if (!cuerpo || !cuerpo->is_object() ||
                miembro(*cuerpo, "_base") != Json(base.toStdString())) {
                continue;
            }
            Json nuevo = *cuerpo;
            if (nuevaBase) {
                nuevo["_base"] = nuevaBase->toStdString();
            } else {
                nuevo.erase("_base");
            }
            op.cuerpo = textoDeJson(nuevo);
            almacen->sustituirEnCola(op);
        }
        cola_ = almacen->cola();
    } catch (const std::exception& error) {
        anotar(u"no se pudo poner al día la cola"_qs, error);
    }
}

QCoro::Task<std::optional<QString>> SinConexion::horaEnCopia(QString usuario, DondeEsta donde) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, donde] {
        return vivo ? pasoHora(usuario, donde) : sinResultado<decltype(pasoHora(usuario, donde))>();
    });
}

QCoro::Task<std::optional<QString>> SinConexion::pasoHora(QString usuario, DondeEsta donde) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!almacen) {
            co_return std::nullopt;
        }
        const std::optional<RespuestaGuardada> fila = almacen->leer(donde.clave);
        if (!fila) {
            co_return std::nullopt;
        }
        co_return horaEnLaCopia(decodificar(fila->cuerpo), donde);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ArchivoGuardado>> SinConexion::leerArchivo(QString usuario,
                                                                     QString clave) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, clave] {
        return vivo ? pasoLeerArchivo(usuario, clave)
                    : sinResultado<decltype(pasoLeerArchivo(usuario, clave))>();
    });
}

QCoro::Task<std::optional<ArchivoGuardado>> SinConexion::pasoLeerArchivo(QString usuario,
                                                                         QString clave) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!almacen || (permisoVencido() && !clave.startsWith(u"subida/"))) {
            co_return std::nullopt;
        }
        auto leerlo = [almacen, clave] {
            return almacen->leerArchivo(clave);
        };
        std::optional<ArchivoGuardado> archivo = co_await enTrabajador(std::move(leerlo));
        if (!vivo) {
            co_return std::nullopt;
        }
        co_return archivo;
    } catch (const std::exception& error) {
        anotar(u"no se pudo leer el archivo "_qs + clave, error);
    }
    co_return std::nullopt;
}

QCoro::Task<void> SinConexion::guardarArchivo(QString usuario, QString clave, QByteArray datos,
                                              std::optional<QString> nombre,
                                              std::optional<QString> tipo) {
    return cadena_.encadenar(
        [this, vivo = QPointer<SinConexion>(this), usuario, clave, datos, nombre, tipo] {
            return vivo ? pasoGuardarArchivo(usuario, clave, datos, nombre, tipo)
                        : sinResultado<decltype(pasoGuardarArchivo(usuario, clave, datos, nombre,
                                                                   tipo))>();
        });
}

QCoro::Task<void> SinConexion::pasoGuardarArchivo(QString usuario, QString clave, QByteArray datos,
                                                  std::optional<QString> nombre,
                                                  std::optional<QString> tipo) {
    const QPointer<SinConexion> vivo(this);
    AlmacenLocal* almacen = co_await abrir(usuario);
    if (!vivo) {
        co_return;
    }
    if (!almacen) {
        throw ErrorDelAlmacen(QStringLiteral("Este aparato no guarda archivos sin conexión."));
    }
    const QDateTime ahora = reloj_.ahora();
    auto escribirlo = [almacen, clave, datos, nombre, tipo, ahora] {
        almacen->guardarArchivo(clave, datos, nombre, tipo, ahora);
    };
    co_await enTrabajador(std::move(escribirlo));
    if (!vivo) {
        co_return;
    }
}

// One chained step that runs `operacion` on the user's copy and gives its result; without a
// store, on any failure, or once the store is gone it gives the empty result.
template <class R, class F>
QCoro::Task<R> SinConexion::pasoSinFallos(QString usuario, F operacion) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (vivo && almacen) {
            if constexpr (std::is_void_v<R>) {
                operacion(*almacen);
                co_return;
            } else {
                co_return operacion(*almacen);
            }
        }
    } catch (const std::exception&) {
    }
    if constexpr (!std::is_void_v<R>) {
        co_return R{};
    }
}

template <class F>
auto SinConexion::sinFallos(QString usuario, F operacion) {
    using R = std::invoke_result_t<F, AlmacenLocal&>;
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, operacion] {
        return vivo ? pasoSinFallos<R>(usuario, operacion) : sinResultado<QCoro::Task<R>>();
    });
}

QCoro::Task<void> SinConexion::borrarArchivo(QString usuario, QString clave) {
    return sinFallos(usuario, [clave](AlmacenLocal& almacen) { almacen.borrarArchivo(clave); });
}

QCoro::Task<void> SinConexion::moverArchivo(QString usuario, QString de, QString a) {
    return sinFallos(usuario, [de, a](AlmacenLocal& almacen) { almacen.moverArchivo(de, a); });
}

QCoro::Task<QMap<QString, qint64>> SinConexion::archivos(QString usuario) {
    return sinFallos(usuario, [](AlmacenLocal& almacen) { return almacen.archivos(); });
}

QCoro::Task<std::optional<QString>> SinConexion::meta(QString usuario, QString clave) {
    return sinFallos(usuario, [clave](AlmacenLocal& almacen) { return almacen.meta(clave); });
}

QCoro::Task<void> SinConexion::ponerMeta(QString usuario, QString clave, QString valor) {
    return sinFallos(usuario,
                     [clave, valor](AlmacenLocal& almacen) { almacen.ponerMeta(clave, valor); });
}

QCoro::Task<std::optional<QString>> SinConexion::dispositivo(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        return vivo ? pasoDispositivo(usuario) : sinResultado<decltype(pasoDispositivo(usuario))>();
    });
}

QCoro::Task<std::optional<QString>> SinConexion::pasoDispositivo(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!almacen) {
            co_return std::nullopt;
        }
        if (std::optional<QString> id = almacen->meta(u"dispositivo"_qs)) {
            co_return std::optional<QString>(*id);
        }
        const QString id = nuevoId();
        almacen->ponerMeta(u"dispositivo"_qs, id);
        co_return std::optional<QString>(id);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> SinConexion::ultimaConexionDe(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        return vivo ? pasoUltimaConexion(usuario)
                    : sinResultado<decltype(pasoUltimaConexion(usuario))>();
    });
}

QCoro::Task<std::optional<QDateTime>> SinConexion::pasoUltimaConexion(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    try {
        const std::optional<QString> clave = co_await seguras_.leer(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!clave) {
            co_return std::nullopt;
        }
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return std::nullopt;
        }
        if (!almacen) {
            co_return std::nullopt;
        }
        if (const std::optional<qint64> ms = milisegundosDe(almacen->meta(kUltimaConexion))) {
            co_return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
        }
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<void> SinConexion::olvidar(QString usuario) {
    return cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario] {
        return vivo ? pasoOlvidar(usuario) : sinResultado<decltype(pasoOlvidar(usuario))>();
    });
}

QCoro::Task<void> SinConexion::pasoOlvidar(QString usuario) {
    const QPointer<SinConexion> vivo(this);
    const auto olvidarLaConexion = [this] {
        sinServidor_ = false;
        ultimaConexion_.reset();
        usuarioDeLaConexion_.reset();
    };
    bool borrarTodo = false;
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return;
        }
        if (almacen && !almacen->cola().empty()) {
            // Queued changes wait for the next sign-in of the same user: only answers go.
            almacen->borrarRespuestas();
            cerrar();
        } else {
            borrarTodo = true;
        }
    } catch (const std::exception& error) {
        // Nothing is deleted on a failure: a queued change must never be lost because the
        // copy could not be read just now. The next sign-out tries again.
        anotar(u"no se pudo olvidar la copia; queda para más tarde"_qs, error);
        if (usuarioAbierto_ == usuario) {
            cerrar();
        }
    }
    if (borrarTodo) {
        if (usuarioAbierto_ == usuario) {
            cerrar();
        }
        bool borrada = true;
        const std::optional<QString> carpeta = carpeta_ ? carpeta_() : std::nullopt;
        if (carpeta && claveDeUsuarioValida(usuario)) {
            try {
                borrarAlmacen(ruta(*carpeta, usuario));
            } catch (const std::exception& error) {
                borrada = false;
                anotar(u"no se pudo borrar la copia"_qs, error);
            }
        }
        // The key goes only with its file: a file left without its key could never be read.
        if (borrada) {
            try {
                co_await seguras_.borrar(usuario);
                if (!vivo) {
                    co_return;
                }
            } catch (const std::exception&) {
            }
        }
        cola_.clear();
    }
    olvidarLaConexion();
    vigilar();
    notificar();
}

void SinConexion::descartar(QString id) {
    if (almacen_ && usuarioAbierto_) {
        // Not awaited: the chain runs it in its turn.
        quitar(*usuarioAbierto_, id);
    }
}

// --- Reachability and the watch

void SinConexion::hayServidor(const QString& usuario) {
    const qint64 ahora = reloj_.ahoraMs();
    const bool estabaSinServidor = sinServidor_;
    const bool sinContactoConocido = !ultimaConexion_;
    sinServidor_ = false;
    ultimaConexion_ = QDateTime::fromMSecsSinceEpoch(ahora, Qt::UTC);
    usuarioDeLaConexion_ = usuario;
    if (!ultimaNota_ || ahora - *ultimaNota_ >= kMinutoMs) {
        ultimaNota_ = ahora;
        cadena_.encadenar([this, vivo = QPointer<SinConexion>(this), usuario, ahora] {
            return vivo ? pasoNotaDeConexion(usuario, ahora)
                        : sinResultado<decltype(pasoNotaDeConexion(usuario, ahora))>();
        });
    }
    vigilar();
    if (estabaSinServidor && pendientes() > 0 && subir_) {
        QTimer::singleShot(0, this, [this] {
            if (subir_ && !cerrado_) {
                subir_();
            }
        });
    }
    if (estabaSinServidor || sinContactoConocido) {
        notificar();
    }
}

QCoro::Task<void> SinConexion::pasoNotaDeConexion(QString usuario, qint64 ahora) {
    const QPointer<SinConexion> vivo(this);
    try {
        AlmacenLocal* almacen = co_await abrir(usuario);
        if (!vivo) {
            co_return;
        }
        if (almacen) {
            // Opening another user's copy forgets the note time; this write is the note.
            ultimaNota_ = ahora;
            almacen->ponerMeta(kUltimaConexion, QString::number(ahora));
        }
    } catch (const std::exception&) {
    }
}

void SinConexion::noHayServidor() {
    if (!sinServidor_) {
        sinServidor_ = true;
        vigilar();
        notificar();
    }
}

void SinConexion::vigilar() {
    if (cerrado_ || (!sinServidor_ && pendientes() == 0)) {
        vigia_.cancel();
        return;
    }
    if (vigia_) {
        return;
    }
    vigia_ = reloj_.periodic(kVigia, this, [this] {
        if (sinServidor_) {
            if (probar_) {
                probar_();
            }
        } else if (pendientes() == 0) {
            vigia_.cancel();
        } else if (subir_) {
            subir_();
        }
    });
}

void SinConexion::notificar() {
    if (!cerrado_) {
        Q_EMIT changed();
    }
}

void SinConexion::dispose() {
    if (cerrado_) {
        return;
    }
    cerrado_ = true;
    vigia_.cancel();
    cerrar();
}
