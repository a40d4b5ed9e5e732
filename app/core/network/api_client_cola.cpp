// Writes that wait in the offline queue when the server cannot take them, and the upload of
// that queue.
#include "core/network/api_client.h"
#include "core/network/api_client_partes.h"
#include "core/offline/caminos.h"
#include "core/offline/sin_conexion.h"
#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

constexpr int kPasadas = 3;
// The rows of a pass go in batches of this many: the attempts of a batch are marked in doubt
// together before the first of them leaves, and the rows the server answered go from the
// queue together with the marks of the next batch, one commit a batch. A crash in between
// sends those rows again under the same keys, which the server answers once.
constexpr std::size_t kFilasPorLote = 100;

const char* const kArchivoPerdido = "El archivo ya no está en este aparato: vuelve a subirlo.";

void noSeSubio(const std::exception& error) {
    qCWarning(lcOffline).noquote() << "no se pudo subir la cola:" << error.what();
}

// The path is left out: it may name a patient.
void noSeRecargo(const std::exception& error) {
    qCWarning(lcNetwork).noquote()
        << "no se volvió a leer lo que cambió la subida:" << error.what();
}

QCoro::Task<ResultadoDeEscritura> sinCliente() {
    throw ApiException::fromTransport(TransportFailure(TransportFailure::Kind::cancelled));
    co_return ResultadoDeEscritura{};
}

// The key a queued change goes up with; rows read from the store always carry one.
QString claveDeEnvio(const OperacionGuardada& operacion) {
    return operacion.claveDeEnvio.isEmpty() ? operacion.id : operacion.claveDeEnvio;
}

QCoro::Task<void> antesDeEncolar(const CambioSinConexion& cambio) {
    if (!cambio.antesDeEncolar()) {
        co_return;
    }
    const std::optional<ApiException> rechazo = co_await cambio.antesDeEncolar()();
    if (rechazo) {
        throw *rechazo;
    }
}

// Where an uploaded file is kept: under the document id its path names, else under the change.
QString claveDelArchivoSubido(const OperacionGuardada& operacion) {
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-fA-F-]{36}$"));
    const qsizetype consulta = operacion.ruta.indexOf(QLatin1Char('?'));
    if (consulta >= 0) {
        const QString id =
            QUrlQuery(operacion.ruta.mid(consulta + 1)).queryItemValue(QStringLiteral("id"));
        if (uuid.match(id).hasMatch()) {
            return QStringLiteral("documento/") + id;
        }
    }
    return QStringLiteral("subido/") + operacion.id;
}

// The conflict stamp after the ones earlier changes of this upload moved; none when the
// record no longer has one.
std::optional<QString> baseAlDia(const QHash<QString, std::optional<QString>>& movidas,
                                 QString base) {
    std::optional<QString> actual = std::move(base);
    QSet<QString> vistas;
    while (actual && movidas.contains(*actual) && !vistas.contains(*actual)) {
        vistas.insert(*actual);
        actual = movidas.value(*actual);
    }
    return actual;
}

// Starts the batch of the pass's queue `cola` at row `desde`: its next pending rows of JSON
// are marked in doubt in the coming commit, but those already in doubt under their own key
// and those whose attempt in doubt has another key (which goes again first, on its own).
void abrirLote(const std::vector<OperacionGuardada>& cola, std::size_t desde,
               AsientoDeSubida& asiento, QHash<QString, EnvioDeLaCola>& marcadas,
               std::size_t& fin) {
    for (const EnvioDeLaCola& envio : std::as_const(marcadas)) {
        asiento.sinLlegar.push_back(envio);
    }
    marcadas.clear();
    std::size_t filas = 0;
    fin = desde;
    for (; fin < cola.size() && filas < kFilasPorLote; ++fin) {
        const OperacionGuardada& op = cola[fin];
        if (!op.pendiente() || op.archivo) {
            continue;
        }
        ++filas;
        const QString clave = claveDeEnvio(op);
        if (op.claveEnDuda == clave || op.otroEnvioEnDuda()) {
            continue;
        }
        EnvioDeLaCola envio{op.id, clave, op.cuerpo};
        asiento.porSalir.push_back(envio);
        marcadas.insert(op.id, std::move(envio));
    }
}

}  // namespace

qint64 ApiClient::revisionVigente(const QString& path, qint64 revision) const {
    const auto remapeo = revisiones_.constFind(path);
    if (remapeo != revisiones_.constEnd() && remapeo->desde == revision) {
        return remapeo->hasta;
    }
    return revision;
}

// A "finalizar" or "emitir" queued after an offline edit goes with the revision the server
// gave to that edit.
Json ApiClient::revisionAlDia(const QString& path, Json cuerpo) const {
    if (!cuerpo.is_object() || !miembro(cuerpo, "revision").is_number()) {
        return cuerpo;
    }
    QString registro = path;
    for (const QLatin1String fin : {QLatin1String("/finalizar"), QLatin1String("/emitir")}) {
        if (registro.endsWith(fin)) {
            registro.chop(fin.size());
            break;
        }
    }
    cuerpo["revision"] = revisionVigente(registro, cuerpo["revision"].get<qint64>());
    return cuerpo;
}

QCoro::Task<ApiClient::Resultado> ApiClient::escribirOEncolar(CambioSinConexion cambio,
                                                              QString method, QString path,
                                                              std::optional<Json> cuerpo) {
    Peticion peticion;
    peticion.verbo = method.toUtf8();
    peticion.ruta = std::move(path);
    if (cuerpo) {
        peticion.cuerpo = cuerpoJson(*cuerpo);
    }
    Resultado resultado =
        co_await enviarOEncolar(std::move(cambio), std::move(peticion), std::move(cuerpo), {});
    co_return resultado;
}

QCoro::Task<ApiClient::Resultado> ApiClient::escribirArchivoOEncolar(QByteArray bytes,
                                                                     CambioSinConexion cambio,
                                                                     QString path,
                                                                     QString contentType,
                                                                     OpcionesDeArchivo opciones) {
    Peticion peticion;
    peticion.verbo = QByteArrayLiteral("POST");
    peticion.ruta = std::move(path);
    peticion.tipo = contentType.toUtf8();
    peticion.cuerpo = std::move(bytes);
    Resultado resultado =
        co_await enviarOEncolar(std::move(cambio), std::move(peticion), {}, std::move(opciones));
    co_return resultado;
}

// A write waits for the ones before it: one that times out is queued only once its time is
// up, and a later one refused at once must not get ahead of it in the queue. It belongs to the
// user and session of the call, whatever is signed in once its turn comes.
QCoro::Task<ApiClient::Resultado> ApiClient::enviarOEncolar(
    CambioSinConexion cambio, Peticion peticion, std::optional<Json> cuerpo,
    std::optional<OpcionesDeArchivo> archivo) {
    const int generacion = generacionDeSesion_;
    QCoro::Task<std::optional<QString>> usuario = usuarioPropio();
    return escrituras_.encadenar([this, vivo = QPointer<ApiClient>(this), generacion,
                                  usuario = std::move(usuario), cambio = std::move(cambio),
                                  peticion = std::move(peticion), cuerpo = std::move(cuerpo),
                                  archivo = std::move(archivo)]() mutable {
        return vivo ? enviarOEncolarEnSuTurno(generacion, std::move(usuario), std::move(cambio),
                                              std::move(peticion), std::move(cuerpo),
                                              std::move(archivo))
                    : sinCliente();
    });
}

// `usuarioDelLlamado`: the own user as of the call. `archivo` set: the request's body is a file,
// queued as a blob.
QCoro::Task<ApiClient::Resultado> ApiClient::enviarOEncolarEnSuTurno(
    int generacion, QCoro::Task<std::optional<QString>> usuarioDelLlamado, CambioSinConexion cambio,
    Peticion peticion, std::optional<Json> cuerpo, std::optional<OpcionesDeArchivo> archivo) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioDelLlamado;
    if (!self) {
        throw ApiException::fromTransport(TransportFailure(TransportFailure::Kind::cancelled));
    }
    const std::optional<QString> usuarioAhora = co_await usuarioPropio();
    if (!self) {
        throw ApiException::fromTransport(TransportFailure(TransportFailure::Kind::cancelled));
    }
    // A sign-out, or another user, while this write waited: it goes neither to the server nor
    // into a queue.
    if (generacion != generacionDeSesion_ || usuarioAhora != usuario) {
        throw ApiException::sesionTerminada();
    }
    peticion.idempotencia = cambio.id();
    if (usuario) {
        peticion.dueno = Dueno{*usuario, generacion};
    }

    // Behind changes still waiting, so that the server sees the user's order.
    if (usuario) {
        const bool conPendientes = co_await sinConexion_.hayPendientes(*usuario);
        if (!self) {
            throw ApiException::sinConexionNoGuardado();
        }
        if (conPendientes) {
            co_await encolar(*usuario, cambio, peticion, cuerpo, archivo, false);
            // With the server missing an upload would only find it missing again, for every
            // change queued meanwhile: the store's watch probes it and uploads once it answers.
            if (self && !sinConexion_.sinServidor()) {
                subirEnSegundoPlano();
            }
            co_return Resultado{cambio.respuestaLocal().value_or(Json()), true};
        }
    }

    std::optional<FalloDeTransporte> fallo;
    try {
        const Respuesta respuesta = co_await enviar(peticion);
        std::optional<Json> datos = decodificarRespuesta(respuesta.cuerpo, respuesta.tipo);
        if (!datos) {
            throw respuestaIlegible(respuesta.status);
        }
        co_return Resultado{std::move(*datos), false};
    } catch (const FalloDeTransporte& e) {
        fallo.emplace(e);
    } catch (const ApiException&) {
        throw;
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    } catch (const Json::exception& e) {
        throw ApiException::unexpected(QString::fromUtf8(e.what()));
    }
    if (self && fallo->inalcanzable && usuario) {
        co_await encolar(*usuario, cambio, peticion, cuerpo, archivo, !fallo->sinLlegar);
        co_return Resultado{cambio.respuestaLocal().value_or(Json()), true};
    }
    if (fallo->inalcanzable && fallo->marcas.usuario) {
        throw ApiException::sinConexionNoGuardado();
    }
    // Cancelled before it left: the session or the token's user changed meanwhile.
    if (fallo->fallo.kind == TransportFailure::Kind::cancelled && peticion.dueno) {
        throw ApiException::sesionTerminada();
    }
    throw ApiException::fromTransport(fallo->fallo);
}

// Runs the change's own check, then stores it behind the user's queue with its patches. A
// client gone after the store took the change leaves it queued: it goes up at the next start.
QCoro::Task<void> ApiClient::encolar(QString usuario, const CambioSinConexion& cambio,
                                     const Peticion& peticion, std::optional<Json> cuerpo,
                                     std::optional<OpcionesDeArchivo> archivo, bool enviada) {
    // Refused now rather than at every upload.
    rechazarSiLaRedCambiaLaRuta(peticion);
    QPointer<ApiClient> self(this);
    co_await antesDeEncolar(cambio);
    if (!self) {
        throw ApiException::sinConexionNoGuardado();
    }
    SinConexion& store = sinConexion_;
    OperacionGuardada operacion;
    operacion.id = cambio.id();
    operacion.metodo = QString::fromUtf8(peticion.verbo);
    operacion.ruta = peticion.ruta;
    operacion.descripcion = cambio.descripcion();
    operacion.creada = reloj_.ahora();
    operacion.parches = cambio.parches();
    operacion.refrescar = cambio.refrescar();
    try {
        if (archivo) {
            operacion.ruta = archivo->rutaSinConexion.value_or(peticion.ruta);
            operacion.archivo = QStringLiteral("subida/") + cambio.id();
            operacion.tipoArchivo = QString::fromUtf8(peticion.tipo);
            const QByteArray datos = peticion.cuerpo.value_or(QByteArray());
            const std::optional<QString> nombre = archivo->nombre;
            co_await store.encolarConArchivo(usuario, operacion, datos, nombre);
            co_return;
        }
        std::optional<Json> enCola =
            cambio.cuerpoSinConexion() ? cambio.cuerpoSinConexion() : std::move(cuerpo);
        if (cambio.base() && (!enCola || enCola->is_object())) {
            const DondeEsta donde = *cambio.base();
            const std::optional<QString> hora = co_await store.horaEnCopia(usuario, donde);
            if (!self) {
                throw ApiException::sinConexionNoGuardado();
            }
            if (hora) {
                Json conBase = enCola.value_or(Json::object());
                conBase["_base"] = hora->toStdString();
                enCola = std::move(conBase);
            }
        }
        if (enCola) {
            operacion.cuerpo = QString::fromUtf8(cuerpoJson(*enCola));
        }
        if (enviada) {
            // The server may have applied it under this key.
            operacion.claveEnDuda = operacion.id;
            operacion.cuerpoEnDuda = operacion.cuerpo;
        }
        const bool fundir = cambio.fundir();
        const QString fila = co_await store.encolar(usuario, operacion, fundir);
        Q_UNUSED(fila);
    } catch (const ErrorDelAlmacen& e) {
        throw errorDeLaCopia(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw errorDeLaCopia(e);
    }
}

QCoro::Task<void> ApiClient::subirLaCola() {
    QPointer<ApiClient> self(this);
    const quint64 empezadasAlLlamar = subidasEmpezadas_;
    while (subida_) {
        const std::shared_ptr<SubidaEnCurso> otra = subida_;
        if (!otra->fin.hecho) {
            co_await qCoro(&otra->fin, &CadenaEslabon::terminado);
        }
        if (!self) {
            co_return;
        }
        if (otra->error) {
            std::rethrow_exception(otra->error);
        }
        // An upload that started after this call already did its work: calls made during
        // one upload share the next instead of piling up one each.
        if (otra->numero > empezadasAlLlamar) {
            co_return;
        }
    }
    const auto propia = std::make_shared<SubidaEnCurso>();
    propia->numero = ++subidasEmpezadas_;
    subida_ = propia;
    std::exception_ptr error;
    try {
        co_await subir();
    } catch (...) {
        error = std::current_exception();
    }
    if (self && subida_ == propia) {
        subida_.reset();
    }
    propia->error = error;
    propia->fin.terminar();
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ApiClient::subirEnSegundoPlano() {
    try {
        co_await subirLaCola();
    } catch (const ApiException& e) {
        noSeSubio(e);
    } catch (const ErrorDelAlmacen& e) {
        noSeSubio(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        noSeSubio(e);
    } catch (const Json::exception& e) {
        noSeSubio(e);
    }
}

// One upload: up to three passes over the queue, then the reload of the paths it named.
QCoro::Task<void> ApiClient::subir() {
    QPointer<ApiClient> self(this);
    const int generacion = generacionDeSesion_;
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario || generacion != generacionDeSesion_) {
        co_return;
    }
    // The store may go with the client while the upload waits.
    const QPointer<SinConexion> store(&sinConexion_);
    store->setSubiendo(true);
    EstadoDeSubida estado;
    estado.dueno = Dueno{*usuario, generacion};
    std::exception_ptr error;
    try {
        for (int pasada = 0; pasada < kPasadas && self; ++pasada) {
            const bool otra = co_await unPase(*usuario, estado);
            if (!otra) {
                break;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && self) {
        co_await recargar(estado.dueno, estado.recargar);
    }
    if (store) {
        store->setSubiendo(false);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// True when a change merged during the pass needs another one.
QCoro::Task<bool> ApiClient::unPase(QString usuario, EstadoDeSubida& estado) {
    QPointer<ApiClient> self(this);
    // The answers the queued changes patched go to disk before their rows start to go.
    co_await sinConexion_.escribirRetoques(usuario);
    if (!self) {
        co_return false;
    }
    const std::vector<OperacionGuardada> cola = co_await sinConexion_.cola(usuario);
    if (!self) {
        co_return false;
    }
    estado.asiento = {};
    estado.marcadas.clear();
    estado.finDelLote = 0;
    bool otra = false;
    bool detenida = false;
    std::exception_ptr error;
    try {
        for (std::size_t i = 0; i < cola.size() && !detenida; ++i) {
            const OperacionGuardada& operacion = cola[i];
            if (!self) {
                co_return false;
            }
            if (generacionDeSesion_ != estado.dueno.generacion) {
                detenida = true;
                break;
            }
            if (!operacion.pendiente()) {
                continue;
            }
            if (i >= estado.finDelLote && !operacion.archivo) {
                abrirLote(cola, i, estado.asiento, estado.marcadas, estado.finDelLote);
                if (!estado.asiento.vacio()) {
                    const bool siguen = co_await asentar(usuario, estado);
                    if (!self) {
                        co_return false;
                    }
                    otra = otra || siguen;
                }
            }
            Desenlace desenlace = Desenlace::siguiente;
            if (operacion.archivo) {
                const Desenlace delArchivo = co_await subirArchivo(usuario, operacion, estado);
                desenlace = delArchivo;
            } else {
                const Desenlace delJson = co_await subirJson(usuario, operacion, estado);
                desenlace = delJson;
            }
            detenida = desenlace == Desenlace::detener;
            otra = otra || desenlace == Desenlace::otraPasada;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    // Also after a sign-out: the rows the server answered leave the user's queue. Those marked
    // and never sent are no longer in doubt.
    abrirLote({}, 0, estado.asiento, estado.marcadas, estado.finDelLote);
    std::exception_ptr alAsentar;
    if (!estado.asiento.vacio()) {
        try {
            const bool siguen = co_await asentar(usuario, estado);
            otra = otra || siguen;
        } catch (...) {
            alAsentar = std::current_exception();
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if (alAsentar) {
        std::rethrow_exception(alAsentar);
    }
    co_return !detenida && otra;
}

QCoro::Task<bool> ApiClient::asentar(QString usuario, EstadoDeSubida& estado) {
    AsientoDeSubida asiento = std::exchange(estado.asiento, {});
    const std::vector<QString> siguen = co_await sinConexion_.asentarSubida(usuario, asiento);
    co_return !siguen.empty();
}

QCoro::Task<ApiClient::Desenlace> ApiClient::subirJson(QString usuario, OperacionGuardada operacion,
                                                       EstadoDeSubida& estado) {
    QPointer<ApiClient> self(this);
    SinConexion& store = sinConexion_;
    if (operacion.otroEnvioEnDuda()) {
        const Desenlace previo = co_await reenviarEnDuda(usuario, operacion, estado);
        if (previo == Desenlace::detener) {
            co_return previo;
        }
    }
    // From here until its answer the server may have applied it. A key that went out before
    // without an answer stays in doubt whatever this attempt meets. The batch marked most
    // rows already.
    const QString clave = claveDeEnvio(operacion);
    const bool nuevaDuda = operacion.claveEnDuda != clave;
    const bool marcada = estado.marcadas.remove(operacion.id) > 0;
    if (nuevaDuda && !marcada) {
        co_await store.anotarEnvio(usuario, operacion.id, clave, operacion.cuerpo);
        if (!self) {
            co_return Desenlace::detener;
        }
    }
    Envio envio = co_await enviarDeLaCola(operacion, operacion.cuerpo, clave, estado);
    if (!self) {
        co_return Desenlace::detener;
    }
    if (envio.fallo && envio.fallo->sinLlegar && nuevaDuda) {
        estado.asiento.sinLlegar.push_back({operacion.id, clave, operacion.cuerpo});
    }
    if (envio.fallo) {
        const Desenlace desenlace =
            co_await alFallarLaSubida(usuario, operacion, *envio.fallo, estado);
        co_return desenlace;
    }
    if (!envio.respuesta) {
        // An answer that cannot be read confirms nothing: the change is refused like a bad one.
        const QString motivo = respuestaIlegible(envio.status).message();
        co_await store.rechazar(usuario, operacion.id, motivo);
        if (!self) {
            co_return Desenlace::detener;
        }
        estado.recargarTambien(operacion.refrescar);
        co_return Desenlace::siguiente;
    }
    const bool tomado = co_await tomarAceptado(usuario, operacion.ruta, std::move(envio), estado);
    if (!tomado) {
        co_return Desenlace::detener;
    }
    // Goes from the queue with the batch, unless a change is merged into it meanwhile.
    estado.asiento.respondidos.push_back({operacion.id, clave, operacion.cuerpo});
    estado.recargarTambien(operacion.refrescar);
    co_return Desenlace::siguiente;
}

// An attempt in doubt goes again under its own key before the text merged into its row: a
// server that saw it answers it again, one that did not applies it now, and either way the
// merged text goes with the revision and "updatedAt" it answers. A refusal leaves the merged
// text to go on its own.
QCoro::Task<ApiClient::Desenlace> ApiClient::reenviarEnDuda(QString usuario,
                                                            OperacionGuardada operacion,
                                                            EstadoDeSubida& estado) {
    QPointer<ApiClient> self(this);
    const QString clave = operacion.claveEnDuda.value_or(QString());
    Envio envio = co_await enviarDeLaCola(operacion, operacion.cuerpoEnDuda, clave, estado);
    if (!self || (envio.fallo && detieneLaSubida(*envio.fallo))) {
        co_return Desenlace::detener;
    }
    if (!envio.fallo && envio.respuesta) {
        const bool tomado =
            co_await tomarAceptado(usuario, operacion.ruta, std::move(envio), estado);
        if (!tomado) {
            co_return Desenlace::detener;
        }
    }
    co_await sinConexion_.envioRespondido(usuario, operacion.id, clave);
    co_return self ? Desenlace::siguiente : Desenlace::detener;
}

// Sends `texto` as the queued change's body under the sending key `clave`, with the stamps the
// changes uploaded before it moved.
QCoro::Task<ApiClient::Envio> ApiClient::enviarDeLaCola(OperacionGuardada operacion,
                                                        std::optional<QString> texto, QString clave,
                                                        EstadoDeSubida& estado) {
    std::optional<Json> cuerpo;
    if (texto) {
        cuerpo = parsear(texto->toUtf8());
    }
    if (cuerpo) {
        cuerpo = revisionAlDia(operacion.ruta, std::move(*cuerpo));
        const Json& base = miembro(*cuerpo, "_base");
        const auto movidas = estado.bases.constFind(registroDe(operacion.ruta));
        if (base.is_string() && movidas != estado.bases.constEnd()) {
            const std::optional<QString> alDia =
                baseAlDia(*movidas, QString::fromStdString(base.get<std::string>()));
            if (alDia) {
                (*cuerpo)["_base"] = alDia->toStdString();
            } else {
                cuerpo->erase("_base");
            }
        }
    }

    Peticion peticion;
    peticion.verbo = operacion.metodo.toUtf8();
    peticion.ruta = operacion.ruta;
    if (cuerpo) {
        peticion.cuerpo = cuerpoJson(*cuerpo);
    }
    peticion.idempotencia = std::move(clave);
    peticion.dueno = estado.dueno;
    Envio envio;
    envio.cuerpo = std::move(cuerpo);
    try {
        const Respuesta enviada = co_await enviar(peticion);
        envio.respuesta = decodificarRespuesta(enviada.cuerpo, enviada.tipo);
        envio.status = enviada.status;
    } catch (const FalloDeTransporte& e) {
        envio.fallo.emplace(e);
    }
    co_return envio;
}

// What an accepted change answered moves the stamps of the changes of its record still
// queued: the revision it got, and its "updatedAt" as their "_base". False once the client is
// gone.
QCoro::Task<bool> ApiClient::tomarAceptado(QString usuario, QString ruta, Envio envio,
                                           EstadoDeSubida& estado) {
    QPointer<ApiClient> self(this);
    const Json respuesta = envio.respuesta.value_or(Json());
    const Json& datos = objeto(respuesta, "data");
    const std::optional<Json>& cuerpo = envio.cuerpo;
    if (cuerpo && miembro(*cuerpo, "revision").is_number() &&
        miembro(datos, "revision").is_number()) {
        revisiones_.insert(ruta, Remapeo{miembro(*cuerpo, "revision").get<qint64>(),
                                         miembro(datos, "revision").get<qint64>()});
    }
    if (cuerpo && miembro(*cuerpo, "_base").is_string()) {
        const QString registro = registroDe(ruta);
        const QString base = QString::fromStdString(miembro(*cuerpo, "_base").get<std::string>());
        const QString hora = textoDe(datos, "updatedAt");
        const std::optional<QString> nueva =
            hora.isEmpty() ? std::nullopt : std::optional<QString>(hora);
        estado.bases[registro].insert(base, nueva);
        co_await sinConexion_.rebasarCola(usuario, registro, base, nueva);
    }
    co_return bool(self);
}

QCoro::Task<ApiClient::Desenlace> ApiClient::subirArchivo(QString usuario,
                                                          OperacionGuardada operacion,
                                                          EstadoDeSubida& estado) {
    QPointer<ApiClient> self(this);
    SinConexion& store = sinConexion_;
    const QString clave = *operacion.archivo;
    const std::optional<ArchivoGuardado> archivo = co_await store.leerArchivo(usuario, clave);
    if (!self) {
        co_return Desenlace::detener;
    }
    if (!archivo) {
        co_await store.rechazar(usuario, operacion.id, QString::fromUtf8(kArchivoPerdido));
        co_return Desenlace::siguiente;
    }
    Peticion peticion;
    peticion.verbo = operacion.metodo.toUtf8();
    peticion.ruta = operacion.ruta;
    peticion.cuerpo = archivo->datos;
    peticion.dueno = estado.dueno;
    peticion.tipo =
        operacion.tipoArchivo
            .value_or(archivo->tipo.value_or(QStringLiteral("application/octet-stream")))
            .toUtf8();
    peticion.idempotencia = claveDeEnvio(operacion);
    std::optional<FalloDeTransporte> fallo;
    try {
        const Respuesta enviada = co_await enviar(peticion);
        Q_UNUSED(enviada);
    } catch (const FalloDeTransporte& e) {
        fallo.emplace(e);
    }
    if (!self) {
        co_return Desenlace::detener;
    }
    if (fallo) {
        const Desenlace desenlace = co_await alFallarLaSubida(usuario, operacion, *fallo, estado);
        co_return desenlace;
    }
    co_await store.quitar(usuario, operacion.id);
    if (!self) {
        co_return Desenlace::detener;
    }
    const QString subido = claveDelArchivoSubido(operacion);
    co_await store.moverArchivo(usuario, clave, subido);
    estado.recargarTambien(operacion.refrescar);
    co_return Desenlace::siguiente;
}

bool ApiClient::detieneLaSubida(const FalloDeTransporte& fallo) {
    using Kind = TransportFailure::Kind;
    const int status = fallo.fallo.status.value_or(0);
    return fallo.inalcanzable || fallo.fallo.kind == Kind::cancelled || status == 401 ||
           status == 429 || status >= 500 || (status == 409 && fallo.pideEsperar);
}

// A missing or busy server keeps the change for a later upload; a refusal is final for it,
// and the rest of the queue goes on.
QCoro::Task<ApiClient::Desenlace> ApiClient::alFallarLaSubida(QString usuario,
                                                              const OperacionGuardada& operacion,
                                                              const FalloDeTransporte& fallo,
                                                              EstadoDeSubida& estado) {
    if (detieneLaSubida(fallo)) {
        co_return Desenlace::detener;
    }
    QPointer<ApiClient> self(this);
    const QString motivo = ApiException::fromTransport(fallo.fallo).message();
    co_await sinConexion_.rechazar(usuario, operacion.id, motivo);
    if (!self) {
        co_return Desenlace::detener;
    }
    estado.recargarTambien(operacion.refrescar);
    co_return Desenlace::siguiente;
}

// Reads again what the uploaded changes name, so that the copy drops their local patches.
QCoro::Task<void> ApiClient::recargar(Dueno dueno, QStringList rutas) {
    QPointer<ApiClient> self(this);
    SinConexion& store = sinConexion_;
    for (const QString& ruta : rutas) {
        if (!self || generacionDeSesion_ != dueno.generacion) {
            co_return;
        }
        Peticion peticion;
        peticion.verbo = QByteArrayLiteral("GET");
        peticion.ruta = ruta;
        if (esFichaClinica(ruta)) {
            peticion.query = Json{{"copia", "1"}};
        }
        // Only an answer read with this user's token goes into this user's copy.
        peticion.dueno = dueno;
        try {
            const Respuesta respuesta = co_await enviar(peticion);
            std::optional<Json> datos = decodificarRespuesta(respuesta.cuerpo, respuesta.tipo);
            // After a sign-out meanwhile the copy keeps nothing new.
            if (self && datos && generacionDeSesion_ == dueno.generacion) {
                co_await store.guardar(dueno.usuario, ruta, std::move(*datos));
            }
        } catch (const FalloDeTransporte& e) {
            if (e.fallo.kind == TransportFailure::Kind::cancelled) {
                co_return;
            }
            // The next path may still answer.
            noSeRecargo(ApiException::fromTransport(e.fallo));
        } catch (const ApiException& e) {
            noSeRecargo(e);
        } catch (const ErrorDeAlmacenSeguro& e) {
            noSeRecargo(e);
        }
    }
}
