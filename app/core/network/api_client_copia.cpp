// The client's offline reads and the own user's copy.
#include "core/network/api_client.h"
#include "core/network/api_client_partes.h"
#include "core/network/talonarios.h"
#include "core/offline/respuestas_relacionadas.h"
#include "core/offline/sin_conexion.h"
#include "core/offline/sqlite.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "core/utils/ids.h"
#include "core/utils/registro.h"

#include <QLatin1String>
#include <QRegularExpression>

namespace {

using namespace std::chrono_literals;

// At most one background probe this often while the server is missing.
constexpr qint64 kEntrePruebasMs = 10'000;
// At most one report per clinical file this often.
constexpr qint64 kEntreVistasMs = 10 * 60'000;

// Answers that change too fast, or are too personal, to be kept.
constexpr const char* kNuncaSeGuardan[] = {
    "/api/admin/channels/meta/",
    "/api/admin/channels/whatsapp/registro",
    "/api/admin/llamadas",
    "/api/admin/agenda/dias",
    "/api/admin/pacientes/fichas",
    "/api/admin/historia/pacientes/copias",
    "/api/admin/conversations/copias",
};

// Shared by leerGuardado and relacionadas: reduces a stored record to its JSON, and nullopt means
// nothing is stored under that key. The two strings are taken by value because the coroutine keeps
// them in its frame while suspended. The store is held by reference, so it must outlive the task.
QCoro::Task<std::optional<Json>> leerCopiaDe(SinConexion& store, QString usuario, QString clave) {
    const std::optional<RegistroGuardado> guardado = co_await store.leer(usuario, clave);
    if (!guardado) {
        co_return std::nullopt;
    }
    co_return guardado->datos;
}

}  // namespace

bool esFichaClinica(const QString& path) {
    // Accepts exactly 36 characters, hex digits or hyphens in any arrangement, after the last
    // slash. Deeper paths such as a file's "/vista-sin-conexion" do not match, and neither does
    // ".../pacientes/copias", so lists and reports are not counted as an opened file.
    static const QRegularExpression ficha(
        QStringLiteral("^/api/admin/historia/pacientes/[0-9a-fA-F-]{36}$"));
    return ficha.match(path).hasMatch();
}

// Compares by prefix, so "/api/admin/llamadas" also rules out "/api/admin/llamadas/7". The entry
// "/api/admin/channels/meta/" ends in a slash and therefore covers only what lies below it.
bool seGuardaLaRuta(const QString& path) {
    for (const char* prefijo : kNuncaSeGuardan) {
        if (path.startsWith(QLatin1String(prefijo))) {
            return false;
        }
    }
    return true;
}

// Both overloads wrap a storage failure in an ApiException of type unknown, so callers of
// guardarArchivoEnCopia and colaPropia meet one exception type for either cause.
ApiException errorDeLaCopia(const ErrorDelAlmacen& error) {
    return ApiException(error.mensaje(), std::nullopt, ApiErrorType::unknown);
}

// A keyring locked when the copy is first opened: its key cannot be read.
ApiException errorDeLaCopia(const ErrorDeAlmacenSeguro& error) {
    return ApiException(QString::fromUtf8(error.what()), std::nullopt, ApiErrorType::unknown);
}

// Used instead of usuarioPropio where the copy is about to be changed. The session generation is
// noted before the token is read and compared afterwards: if it was 4 and is now 5, the id may
// belong to a session that has ended, so nullopt makes the caller write nothing.
QCoro::Task<std::optional<QString>> ApiClient::usuarioParaEscribir() {
    QPointer<ApiClient> self(this);
    const int generacion = generacionDeSesion_;
    std::optional<QString> usuario = co_await usuarioPropio();
    // The order matters: the generation is a member and may be read only once self shows that the
    // client still exists.
    if (!self || generacion != generacionDeSesion_) {
        co_return std::nullopt;
    }
    co_return usuario;
}

// Takes the user from the stored access token, not from the server, so it also works offline. A
// support session, an unreadable keyring or a missing token gives nullopt, which callers treat as
// having no copy at all.
QCoro::Task<std::optional<QString>> ApiClient::usuarioPropio() {
    if (tokenDeSoporte_) {
        co_return std::nullopt;
    }
    QPointer<ApiClient> self(this);
    std::optional<QString> token;
    try {
        std::optional<QString> leido = co_await tokens_.readAccessToken();
        token = std::move(leido);
    } catch (const ErrorDeAlmacenSeguro& e) {
        // A keyring that cannot be read leaves no own copy to act on.
        qCWarning(lcOffline).noquote()
            << "sin copia propia: no se pudo leer la sesión:" << e.what();
        co_return std::nullopt;
    }
    // The support token is checked again because it can be set while the keyring is being read;
    // without this, a support session could be given the own user's copy.
    if (!self || !token || tokenDeSoporte_) {
        co_return std::nullopt;
    }
    co_return SinConexion::usuarioDelToken(*token);
}

// While the server is known to be missing, a stored answer spares the wait for it.
QCoro::Task<std::optional<Json>> ApiClient::leerPrimeroLaCopia(QString path, OpcionesGet opciones) {
    // These checks come before the first co_await, so a request that does not qualify costs no
    // keyring or store access. Paths that prefer the whole list are left to contestarSinServidor,
    // which tries related answers for them first.
    if (!opciones.guardar || !sinConexion_.sinServidor() || !seGuardaLaRuta(path) ||
        prefiereLaListaEntera(path) || subida_) {
        co_return std::nullopt;
    }
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::nullopt;
    }
    const QString clave = claveDe(path, opciones.queryParameters);
    const std::optional<RegistroGuardado> copia = co_await sinConexion_.leer(*usuario, clave);
    if (!self || !copia) {
        co_return std::nullopt;
    }
    // Answering from the copy sends no request for the data, so this probe is what looks for the
    // server's return on this path.
    probarDeVezEnCuando();
    anotarVistaSinConexion(*usuario, path);
    co_return ajustarCopia(path, copia->datos, reloj_.ahora());
}

void ApiClient::probarDeVezEnCuando() {
    const qint64 ahora = reloj_.ahoraMs();
    // The first call probes at once, as no earlier time exists. After a probe at 50,000 ms, a call
    // at 59,999 does nothing and one at 60,000 probes again.
    if (!ultimaPrueba_ || ahora - *ultimaPrueba_ >= kEntrePruebasMs) {
        // Set before the probe starts, so calls that arrive while it is still running do not
        // launch another.
        ultimaPrueba_ = ahora;
        // Not awaited: its outcome only feeds the store.
        probarServidor();
    }
}

// Tries sources in order: related answers if the path prefers the whole list, then the exact copy,
// then related answers for the other paths too. When nothing fits it throws instead of returning
// an empty value, so a caller that gets a result has real data.
QCoro::Task<Json> ApiClient::contestarSinServidor(QString usuario, QString path,
                                                  std::optional<Json> query) {
    QPointer<ApiClient> self(this);
    if (prefiereLaListaEntera(path)) {
        const std::optional<Json> relacionada = co_await relacionadas(usuario, path, query);
        if (relacionada) {
            co_return *relacionada;
        }
    }
    if (!self) {
        throw ApiException::sinConexionSinCopia();
    }
    const QString clave = claveDe(path, query);
    const std::optional<RegistroGuardado> exacta = co_await sinConexion_.leer(usuario, clave);
    if (!self) {
        throw ApiException::sinConexionSinCopia();
    }
    if (!exacta) {
        const std::optional<Json> relacionada = co_await relacionadas(usuario, path, query);
        if (relacionada) {
            co_return *relacionada;
        }
        // The expired permit is consulted only after every source has failed; it selects which
        // exception explains the absence.
        if (self && sinConexion_.permisoVencido()) {
            throw ApiException::sinConexionCopiaVencida();
        }
        throw ApiException::sinConexionSinCopia();
    }
    anotarVistaSinConexion(usuario, path);
    co_return ajustarCopia(path, exacta->datos, reloj_.ahora());
}

QCoro::Task<std::optional<Json>> ApiClient::relacionadas(QString usuario, QString path,
                                                         std::optional<Json> query) {
    SinConexion* store = &sinConexion_;
    const std::optional<QString> miId = co_await idPropio();
    // Captures the user by value and hands copies to leerCopiaDe, whose own frame keeps them. The
    // lambda is not a coroutine itself, so a pending read does not depend on its captures staying
    // alive.
    LeerCopia leer = [store, usuario](QString clave) {
        return leerCopiaDe(*store, usuario, std::move(clave));
    };
    std::optional<Json> respuesta = co_await contestarSinCopiaExacta(path, query, leer, miId);
    co_return respuesta;
}

// Tells the server, with the next upload, that a clinical file was opened without it.
void ApiClient::anotarVistaSinConexion(const QString& usuario, const QString& path) {
    if (!esFichaClinica(path)) {
        return;
    }
    const qint64 ahora = reloj_.ahoraMs();
    const auto anterior = vistasSinConexion_.constFind(path);
    // The window is 600,000 ms per path: after a report at 0, opening the file at 599,999 adds
    // nothing, while 600,000 queues a new one.
    if (anterior != vistasSinConexion_.constEnd() && ahora - *anterior < kEntreVistasMs) {
        return;
    }
    // Recorded before queueing, so opening the same file again at once cannot queue a second
    // report.
    vistasSinConexion_.insert(path, ahora);
    OperacionGuardada aviso;
    aviso.id = nuevoId();
    aviso.metodo = QStringLiteral("POST");
    aviso.ruta = path + QStringLiteral("/vista-sin-conexion");
    aviso.descripcion = QStringLiteral("Aviso de que se abrió una ficha clínica sin conexión");
    aviso.creada = reloj_.ahora();
    // The body carries the moment of opening, in UTC with milliseconds, because the upload may
    // happen much later.
    const QString cuando = reloj_.ahora().toUTC().toString(Qt::ISODateWithMs);
    aviso.cuerpo = QString::fromStdString(Json{{"cuando", cuando.toStdString()}}.dump());
    // Not awaited; a report that cannot be queued is simply not made.
    sinConexion_.encolar(usuario, std::move(aviso));
}

// Returns the stored data as it is: no ajustarCopia, no probe and no view report, whatever the
// state of the server. The key is built without a query, so an answer saved with parameters is not
// looked up here.
QCoro::Task<std::optional<Json>> ApiClient::leerGuardado(QString path) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::nullopt;
    }
    SinConexion& store = sinConexion_;
    const QString clave = claveDe(path);
    std::optional<Json> copia = co_await leerCopiaDe(store, *usuario, clave);
    co_return copia;
}

// Files the body under the key claveDe builds for this path and query, the same one the offline
// reads use, so a later read finds it. The list of paths that are never kept is not consulted
// here.
QCoro::Task<void> ApiClient::guardarComo(QString path, std::optional<Json> query, Json body) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioParaEscribir();
    if (!self || !usuario) {
        co_return;
    }
    const QString clave = claveDe(path, query);
    co_await sinConexion_.guardar(*usuario, clave, std::move(body));
}

// With no own user it returns normally and stores nothing, so the absence of an exception does not
// prove that the file was kept. Storage failures do reach the caller, as ApiException.
QCoro::Task<void> ApiClient::guardarArchivoEnCopia(QString clave, QByteArray bytes,
                                                   std::optional<QString> nombre,
                                                   std::optional<QString> tipo) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioParaEscribir();
    if (!self || !usuario) {
        co_return;
    }
    try {
        co_await sinConexion_.guardarArchivo(*usuario, clave, std::move(bytes), std::move(nombre),
                                             std::move(tipo));
    } catch (const ErrorDelAlmacen& e) {
        throw errorDeLaCopia(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw errorDeLaCopia(e);
    }
}

QCoro::Task<std::optional<ArchivoGuardado>> ApiClient::leerArchivoGuardado(QString clave) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::nullopt;
    }
    std::optional<ArchivoGuardado> archivo = co_await sinConexion_.leerArchivo(*usuario, clave);
    co_return archivo;
}

// Deleting changes the copy, so it goes through usuarioParaEscribir and is dropped if the session
// changes meanwhile.
QCoro::Task<void> ApiClient::borrarArchivoDeCopia(QString clave) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioParaEscribir();
    if (!self || !usuario) {
        co_return;
    }
    co_await sinConexion_.borrarArchivo(*usuario, clave);
}

// An empty map can mean either no files or no own user.
QCoro::Task<QMap<QString, qint64>> ApiClient::archivosEnCopia() {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return QMap<QString, qint64>();
    }
    QMap<QString, qint64> archivos = co_await sinConexion_.archivos(*usuario);
    co_return archivos;
}

QCoro::Task<std::optional<QString>> ApiClient::metaDeCopia(QString clave) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::nullopt;
    }
    std::optional<QString> valor = co_await sinConexion_.meta(*usuario, clave);
    co_return valor;
}

QCoro::Task<void> ApiClient::ponerMetaDeCopia(QString clave, QString valor) {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioParaEscribir();
    if (!self || !usuario) {
        co_return;
    }
    co_await sinConexion_.ponerMeta(*usuario, clave, std::move(valor));
}

QCoro::Task<std::optional<QString>> ApiClient::dispositivo() {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::nullopt;
    }
    std::optional<QString> id = co_await sinConexion_.dispositivo(*usuario);
    co_return id;
}

// An empty queue also stands for no own user, but a queue that cannot be read throws, so a caller
// can tell failure from nothing pending.
QCoro::Task<std::vector<OperacionGuardada>> ApiClient::colaPropia() {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return std::vector<OperacionGuardada>();
    }
    try {
        std::vector<OperacionGuardada> cola = co_await sinConexion_.cola(*usuario);
        co_return cola;
    } catch (const ErrorDelAlmacen& e) {
        throw errorDeLaCopia(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        throw errorDeLaCopia(e);
    }
}

// Releases both talonarios before erasing the copy, since soltarTalonario works on the same store
// that olvidar then clears for this user. The user id is read once at the start, so all three
// steps act on the same user even if the session changes in between.
QCoro::Task<void> ApiClient::olvidarCopiaLocal() {
    QPointer<ApiClient> self(this);
    const std::optional<QString> usuario = co_await usuarioPropio();
    if (!self || !usuario) {
        co_return;
    }
    // Called only while the client is there: soltarTalonario checks `cliente` before sending.
    const QPointer<QObject> cliente(this);
    const EnviarLiberacion enviar = [this](QString ruta, Json cuerpo) {
        Peticion peticion;
        peticion.verbo = QByteArrayLiteral("POST");
        peticion.ruta = std::move(ruta);
        peticion.cuerpo = cuerpoJson(cuerpo);
        // Short limits of 3 s, so an unresponsive server does not hold up the erasing for long.
        peticion.tiempos = Tiempos{3s, 3s};
        return pedirJson(std::move(peticion), true);
    };
    const Talonario recetas = Talonario::recetas();
    co_await soltarTalonario(sinConexion_, cliente, *usuario, recetas, enviar);
    // The client may be destroyed during each release; sinConexion_ is its member, so self is
    // tested before every further use.
    if (!self) {
        co_return;
    }
    const Talonario certificados = Talonario::certificados();
    co_await soltarTalonario(sinConexion_, cliente, *usuario, certificados, enviar);
    if (!self) {
        co_return;
    }
    co_await sinConexion_.olvidar(*usuario);
}
