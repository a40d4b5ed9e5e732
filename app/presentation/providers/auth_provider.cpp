/*
 * Moves the panel between checking, signed in and signed out, and tells listeners after the state
 * is whole again. Signing in, restoring, visiting and signing out raise generacion_, and what they
 * await is applied only if vigente still accepts the number they took; changes within a session
 * compare the number without raising it. A support visit parks the own session in sesionPropia_
 * and puts the visited one in session_, and volverALaCuentaPropia swaps them back. Sessions reach
 * the preload through prepararPrecarga, and the client reports expiry through two handlers
 * installed here.
 */
#include "presentation/providers/auth_provider.h"

#include "core/errors/api_exception.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/network/api_client.h"
#include "core/offline/sqlite.h"
#include "core/storage/en_hilo.h"
#include "core/utils/registro.h"
#include "domain/entities/user_role.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/repositories/auth_repository_impl.h"
#include "momentos_de_inicio.h"

#include <exception>

namespace {

const QString kSesionCambio = QStringLiteral("La sesión cambió.");
// Also the answer when nobody is signed in or another visit is still being opened.
const QString kOtraVisita = QStringLiteral("Vuelve a tu cuenta antes de abrir otra visita.");

}  // namespace

AuthProvider::AuthProvider(AuthRepositoryImpl& repository, ApiClient& client,
                           ClientRemoteDataSource& clientes, EntradaSinConexion& entrada,
                           SinConexion& sinConexion, Clock& reloj, QObject* parent)
    : SessionNotifier(parent),
      repository_(repository),
      client_(client),
      clientes_(clientes),
      entrada_(entrada),
      inicioSinConexion_(repository, entrada, sinConexion),
      ganchos_(reloj) {
    // The handlers hold a QPointer instead of this, so a report that arrives after the holder is
    // destroyed does nothing.
    QPointer<AuthProvider> self(this);
    client_.onSessionExpired = [self] {
        if (self) {
            self->alExpirarSesion();
        }
    };
    client_.onSoporteExpirado = [self] {
        if (self) {
            self->alExpirarSoporte();
        }
    };
}

AuthProvider::~AuthProvider() {
    // After dispose() the handlers are already gone; clearing them again could wipe those another
    // holder has since put on the same client.
    if (!disposed()) {
        soltarCliente();
    }
}

std::optional<AdminUser> AuthProvider::user() const {
    if (!session_) {
        return std::nullopt;
    }
    return session_->user;
}

// During a visit session_ belongs to the visited business, so its pending flag says nothing about
// the person at the screen.
bool AuthProvider::debeActivarSegundoFactor() const {
    return !clienteEnVisita_ && session_ && session_->user.segundoFactorPendiente;
}

// Static, with the pointer tested first: after a wait the object may be gone, and reading
// generacion_ through this would then be invalid. An operation that took 4 stops once another has
// made it 5.
bool AuthProvider::vigente(const QPointer<AuthProvider>& self, int g) {
    return self && !self->disposed() && self->generacion_ == g;
}

// Packs the same test as a callable, so that inicioSinConexion_ can ask between its own waits
// whether the attempt still counts.
InicioSinConexion::Vigente AuthProvider::vigenteEn(int g) {
    return [self = QPointer<AuthProvider>(this), g] {
        return vigente(self, g);
    };
}

QCoro::Task<void> AuthProvider::checkSession() {
    QPointer<AuthProvider> self(this);
    // Raised before anything else, so a sign-in or visit still waiting finds itself stale when it
    // resumes.
    const int g = ++generacion_;
    client_.invalidarPeticionesDeSesion();
    limpiarVisita();
    status_ = AuthStatus::checking;
    notifyListeners();
    std::optional<AuthSession> restaurada;
    bool fallo = false;
    try {
        std::optional<AuthSession> leida = co_await repository_.restoreSession();
        restaurada = std::move(leida);
    } catch (const ApiException& e) {
        qCWarning(lcSession) << "No se restauró la sesión guardada:" << e.what();
        fallo = true;
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "El llavero no dio la sesión guardada:" << e.what();
        fallo = true;
    }
    // Comes before any member is touched, since self may be null here; a newer operation has
    // already set its own state.
    if (!vigente(self, g)) {
        co_return;
    }
    // A failed read ends like an absent session: signed out, with no error message.
    session_ = fallo ? std::nullopt : restaurada;
    status_ = session_ ? AuthStatus::authenticated : AuthStatus::unauthenticated;
    marcarMomentoDeInicio("sesion-comprobada");
    prepararPrecarga();
    notifyListeners();
}

// Common start of both sign-ins. The caller raises generacion_ first. necesitaSegundoFactor_ is
// left as it was, because login reads the code typed in answer to it and only a result changes it.
void AuthProvider::comenzarEntrada() {
    client_.invalidarPeticionesDeSesion();
    limpiarVisita();
    session_.reset();
    status_ = AuthStatus::unauthenticated;
    isLoading_ = true;
    errorMessage_.reset();
    notifyListeners();
}

// Tries the server first and sorts the outcome into four: a session, a keychain failure, no server
// (which goes on to the offline entry) and a refusal by the server. The caught error is kept in a
// local and handled after the try, because a co_await is not allowed inside a catch block.
QCoro::Task<bool> AuthProvider::login(QString codigo, QString email, QString password,
                                      bool recordar) {
    QPointer<AuthProvider> self(this);
    const int g = ++generacion_;
    comenzarEntrada();
    std::optional<AuthSession> abierta;
    std::optional<ApiException> rechazo;
    try {
        AuthSession sesion = co_await repository_.login(codigo, email, password, recordar);
        abierta = std::move(sesion);
    } catch (const ApiException& e) {
        rechazo.emplace(e);
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "El llavero no guardó la sesión nueva:" << e.what();
    }
    if (!vigente(self, g)) {
        co_return false;
    }
    if (abierta) {
        session_ = abierta;
        status_ = AuthStatus::authenticated;
        necesitaSegundoFactor_ = false;
        entroSinConexion_ = false;
        // Hands over the password just accepted by the server, while it is still at hand, for
        // later sign-ins without connection.
        inicioSinConexion_.recordar(*abierta, email, password);
        prepararPrecarga();
        isLoading_ = false;
        notifyListeners();
        co_return true;
    }
    // Neither a session nor a refusal means that the keychain threw; that cause is only logged and
    // the person gets a general text.
    if (!rechazo) {
        errorMessage_ = QStringLiteral("Error inesperado al iniciar sesión.");
    } else if (InicioSinConexion::faltaServidor(*rechazo)) {
        const QString mensaje = rechazo->message();
        const InicioSinConexion::Vigente sigue = vigenteEn(g);
        // The server's message goes along for the offline attempt to use. From here
        // entrarSinServidor ends the loading state, so this branch must not fall through to the
        // lines below.
        QCoro::Task<InicioSinConexion::Resultado> inicio =
            inicioSinConexion_.conContrasena(email, password, mensaje, sigue);
        const bool entro = co_await entrarSinServidor(std::move(inicio), g);
        co_return entro;
    } else {
        // With a blank code, a refusal that asks for the second factor only raises the flag; with
        // "123456" typed, the same refusal also shows its message.
        necesitaSegundoFactor_ = rechazo->necesitaSegundoFactor();
        // The server now asks for a code the person has not typed yet: no error to show.
        if (!necesitaSegundoFactor_ || !codigo.trimmed().isEmpty()) {
            errorMessage_ = rechazo->message();
        }
    }
    status_ = AuthStatus::unauthenticated;
    isLoading_ = false;
    notifyListeners();
    co_return false;
}

// Same path as login's offline branch, but without a password or a call to the server: the caller
// must have confirmed the person beforehand.
QCoro::Task<bool> AuthProvider::entrarSinConexionVerificado(QString email) {
    const int g = ++generacion_;
    comenzarEntrada();
    const InicioSinConexion::Vigente sigue = vigenteEn(g);
    QCoro::Task<InicioSinConexion::Resultado> inicio = inicioSinConexion_.verificado(email, sigue);
    const bool entro = co_await entrarSinServidor(std::move(inicio), g);
    co_return entro;
}

QCoro::Task<bool> AuthProvider::entrarSinServidor(QCoro::Task<InicioSinConexion::Resultado> inicio,
                                                  int g) {
    QPointer<AuthProvider> self(this);
    std::optional<InicioSinConexion::Resultado> resultado;
    try {
        InicioSinConexion::Resultado dado = co_await inicio;
        resultado = std::move(dado);
    } catch (const std::exception&) {
        // Whatever the entry throws (its store, a malformed entry, the derivation) reaches the
        // caller; the holder only stops loading first.
        if (vigente(self, g)) {
            isLoading_ = false;
            notifyListeners();
        }
        throw;
    }
    // A stale attempt leaves isLoading_ alone, since it now belongs to the newer operation.
    if (!vigente(self, g)) {
        co_return false;
    }
    const bool entro = tomarSesionSinConexion(*resultado);
    isLoading_ = false;
    notifyListeners();
    co_return entro;
}

// Without a session, status_ stays unauthenticated as comenzarEntrada left it, and errorMessage_
// changes only if the result carries a text.
bool AuthProvider::tomarSesionSinConexion(const InicioSinConexion::Resultado& resultado) {
    if (!resultado.sesion) {
        if (resultado.error) {
            errorMessage_ = resultado.error;
        }
        return false;
    }
    session_ = resultado.sesion;
    status_ = AuthStatus::authenticated;
    entroSinConexion_ = true;
    necesitaSegundoFactor_ = false;
    prepararPrecarga();
    return true;
}

std::optional<QString> AuthProvider::idDelUsuarioPropio() const {
    if (clienteEnVisita_ || !session_ || session_->user.id.isEmpty()) {
        return std::nullopt;
    }
    return session_->user.id;
}

// The hooks run first, while the session is still in place. The checks after each wait look at
// self alone, not at generacion_, so an operation begun meanwhile does not stop the sign-out.
QCoro::Task<void> AuthProvider::logout(bool borrarCopia) {
    QPointer<AuthProvider> self(this);
    co_await ganchos_.correr();
    if (!self) {
        co_return;
    }
    // Copied before session_ is reset, and empty during a visit so that the visited user's e-mail
    // is never used to delete an offline entry.
    const std::optional<QString> email =
        clienteEnVisita_ || !session_ ? std::nullopt : std::optional<QString>(session_->user.email);
    bool conservar = false;
    if (!borrarCopia) {
        const bool hayEntrada = co_await puedeVolverSinConexion();
        conservar = hayEntrada;
        if (!self) {
            co_return;
        }
    }
    // Nothing of this session may write to the copy once it is being forgotten: the preload
    // stops and the answers still on their way are dropped instead of stored.
    detenerPrecarga();
    client_.invalidarPeticionesDeSesion();
    if (!conservar) {
        // Each failure to forget is logged and passed over, so that a broken store or keychain
        // cannot keep the person signed in.
        try {
            co_await client_.olvidarCopiaLocal();
        } catch (const ApiException& e) {
            qCWarning(lcSession) << "No se olvidó la copia sin conexión:" << e.what();
        } catch (const ErrorDelAlmacen& e) {
            qCWarning(lcSession) << "El almacén no olvidó la copia sin conexión:" << e.what();
        } catch (const ErrorDeAlmacenSeguro& e) {
            qCWarning(lcSession) << "El llavero no olvidó la copia sin conexión:" << e.what();
        }
        if (!self) {
            co_return;
        }
        if (email) {
            try {
                co_await entrada_.olvidar(*email);
            } catch (const ErrorDeAlmacenSeguro& e) {
                qCWarning(lcSession) << "No se borró la entrada sin conexión:" << e.what();
            }
            if (!self) {
                co_return;
            }
        }
    }
    entroSinConexion_ = false;
    // Raised only now, so operations begun during the waits above become stale too.
    ++generacion_;
    // Also what started while the copy was being forgotten.
    client_.invalidarPeticionesDeSesion();
    limpiarVisita();
    session_.reset();
    status_ = AuthStatus::unauthenticated;
    isLoading_ = false;
    necesitaSegundoFactor_ = false;
    // A QCoro task starts running when it is called, so the repository's sign-out is under way
    // before listeners hear of it. Nothing after the last wait touches a member, which is why self
    // is not tested again.
    QCoro::Task<void> salida = repository_.logout();
    notifyListeners();
    try {
        co_await salida;
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "No se borraron los tokens de este aparato:" << e.what();
    }
}

QCoro::Task<std::optional<QString>> AuthProvider::cerrarTodasLasSesiones() {
    std::optional<QString> error;
    try {
        co_await repository_.cerrarTodasLasSesiones();
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "El llavero no guardó el token tras cerrar las sesiones:"
                             << e.what();
        error = QStringLiteral("No se pudieron cerrar las sesiones.");
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> AuthProvider::entrarEnCliente(QString id) {
    // Visits do not nest: a second one would overwrite sesionPropia_ with a visited session and
    // lose the way back.
    if (status_ != AuthStatus::authenticated || clienteEnVisita_ || abriendoVisita_) {
        co_return kOtraVisita;
    }
    QPointer<AuthProvider> self(this);
    const int g = ++generacion_;
    // A copy taken before the wait; session_ is emptied further down, and this is what the person
    // returns to.
    const std::optional<AuthSession> propia = session_;
    abriendoVisita_ = true;
    std::optional<QString> error;
    try {
        const AccesoDeSoporte acceso = co_await clientes_.entrarEnCliente(id);
        if (!vigente(self, g)) {
            co_return kSesionCambio;
        }
        // Nothing has been swapped yet, so dropping the opening flag is enough and the own session
        // goes on.
        if (acceso.token.isEmpty()) {
            abriendoVisita_ = false;
            co_return QStringLiteral("El servidor no devolvió la sesión.");
        }
        // The own session is parked before the client changes token, so an expiry or failure from
        // here on can restore it. session_ stays empty and status_ checking until the visited user
        // is read, so the own user is never shown under the support token.
        sesionPropia_ = propia;
        client_.setTokenDeSoporte(acceso.token);
        clienteEnVisita_ = acceso.tenantName;
        session_.reset();
        status_ = AuthStatus::checking;
        notifyListeners();

        const AdminUser visitado = co_await repository_.usuarioActual();
        if (!vigente(self, g)) {
            co_return kSesionCambio;
        }
        AuthSession visita;
        visita.token = acceso.token;
        visita.user = visitado;
        visita.mustChangePassword = false;
        session_ = visita;
        status_ = AuthStatus::authenticated;
        notifyListeners();
        abriendoVisita_ = false;
        co_return std::nullopt;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        // The client fails with ApiException only; anything else still ends the visit.
        qCWarning(lcSession) << "No se abrió la visita de soporte:" << e.what();
        error = QStringLiteral("No se pudo entrar en el espacio de ese cliente.");
    }
    // The failure may belong to a visit that was already left or replaced; restoring then would
    // overwrite the newer state.
    if (!vigente(self, g)) {
        co_return kSesionCambio;
    }
    volverALaCuentaPropia();
    co_return error;
}

void AuthProvider::salirDelCliente() {
    // Makes a visit that is still opening stale, so its late answer cannot bring it back.
    ++generacion_;
    volverALaCuentaPropia();
}

void AuthProvider::limpiarVisita() {
    client_.setTokenDeSoporte(std::nullopt);
    clienteEnVisita_.reset();
    sesionPropia_.reset();
    abriendoVisita_ = false;
}

void AuthProvider::volverALaCuentaPropia() {
    // Chosen before limpiarVisita empties sesionPropia_. If the visit failed before the swap,
    // sesionPropia_ is empty and session_ is still the own one, so it is kept.
    const std::optional<AuthSession> restaurar = sesionPropia_ ? sesionPropia_ : session_;
    limpiarVisita();
    session_ = restaurar;
    status_ = session_ ? AuthStatus::authenticated : AuthStatus::unauthenticated;
    notifyListeners();
}

void AuthProvider::alExpirarSoporte() {
    // A report that comes after the visit was closed must not disturb the own session.
    if (!clienteEnVisita_) {
        return;
    }
    ++generacion_;
    volverALaCuentaPropia();
}

// Unlike the end of a support token, this drops the own session too, even during a visit. The
// token and entroSinConexion_ are read before they are cleared, because the cleanup and the
// message depend on them.
void AuthProvider::alExpirarSesion() {
    detenerPrecarga();
    ++generacion_;
    repository_.cancelarOperacionesPendientes();
    if (session_) {
        inicioSinConexion_.olvidarUsuarioDe(session_->token);
    }
    const bool eraSinConexion = entroSinConexion_;
    entroSinConexion_ = false;
    limpiarVisita();
    isLoading_ = false;
    session_.reset();
    status_ = AuthStatus::unauthenticated;
    errorMessage_ = eraSinConexion ? QStringLiteral(
                                         "Volvió la conexión. Entra con tu contraseña para seguir: "
                                         "lo que hiciste sin conexión se sube al entrar.")
                                   : QStringLiteral("Tu sesión expiró. Vuelve a iniciar sesión.");
    notifyListeners();
}

QCoro::Task<void> AuthProvider::contrasenaTemporalCambiada(std::optional<QString> tokenNuevo,
                                                           QString password) {
    if (!session_ || clienteEnVisita_) {
        co_return;
    }
    QPointer<AuthProvider> self(this);
    // Taken without raising it: a new token continues the same session and must not cancel other
    // work.
    const int g = generacion_;
    const bool conToken = tokenNuevo && !tokenNuevo->isEmpty();
    if (conToken) {
        const QString token = *tokenNuevo;
        // Stored before session_ changes, so if the store throws, the session in memory keeps its
        // old token.
        co_await repository_.guardarToken(token);
    }
    if (!vigente(self, g) || !session_) {
        co_return;
    }
    AuthSession nueva = *session_;
    if (conToken) {
        nueva.token = *tokenNuevo;
    }
    nueva.mustChangePassword = false;
    session_ = nueva;
    // The offline entry was remembered with the old password, so the new one is handed over under
    // the same e-mail.
    inicioSinConexion_.recordar(nueva, nueva.user.email, password);
    notifyListeners();
}

QCoro::Task<void> AuthProvider::segundoFactorCambiado(QString tokenNuevo, QString tokenAnterior) {
    // A change begun under token A is ignored if the session now holds token B, for example after
    // signing in again meanwhile.
    if (tokenNuevo.isEmpty() || !session_ || session_->token != tokenAnterior || clienteEnVisita_) {
        co_return;
    }
    QPointer<AuthProvider> self(this);
    const int g = generacion_;
    co_await repository_.guardarToken(tokenNuevo);
    if (!vigente(self, g) || !session_) {
        co_return;
    }
    AuthSession nueva;
    nueva.token = tokenNuevo;
    nueva.user = session_->user;
    nueva.mustChangePassword = session_->mustChangePassword;
    session_ = nueva;
    notifyListeners();
}

QCoro::Task<void> AuthProvider::refrescarUsuario() {
    if (!session_) {
        co_return;
    }
    QPointer<AuthProvider> self(this);
    const int g = generacion_;
    const QString token = session_->token;
    const AdminUser leido = co_await repository_.usuarioActual();
    // The token is compared as well because contrasenaTemporalCambiada and segundoFactorCambiado
    // replace it without raising generacion_; a user read under the previous token is dropped.
    if (!vigente(self, g) || !session_ || session_->token != token) {
        co_return;
    }
    session_->user = leido;
    prepararPrecarga();
    notifyListeners();
}

QCoro::Task<void> AuthProvider::cambiarEntradaSinConexion(bool activa) {
    if (!session_ || session_->user.email.isEmpty()) {
        co_return;
    }
    QPointer<AuthProvider> self(this);
    const QString email = session_->user.email;
    // The store keeps the "off" flag, hence the negation: activa = false passes true. It is set
    // before the entry is deleted.
    entrada_.apagar(email, !activa);
    if (!activa) {
        co_await entrada_.olvidar(email);
        if (!self) {
            co_return;
        }
    }
    notifyListeners();
}

std::optional<bool> AuthProvider::entradaSinConexionActiva() const {
    if (!session_ || clienteEnVisita_) {
        return std::nullopt;
    }
    return !entrada_.apagada(session_->user.email);
}

// Tells whether an entry is stored for the own account; logout uses it to decide if the local copy
// is kept.
QCoro::Task<bool> AuthProvider::puedeVolverSinConexion() {
    if (!session_ || clienteEnVisita_) {
        co_return false;
    }
    const QString email = session_->user.email;
    const std::optional<LlaveDeEntrada> llave = co_await entrada_.llaveDe(email);
    co_return llave.has_value();
}

QCoro::Task<std::optional<QString>> AuthProvider::cuentaSinConexion(QString email) {
    std::optional<LlaveDeEntrada> llave;
    try {
        std::optional<LlaveDeEntrada> leida = co_await entrada_.llaveDe(email);
        llave = std::move(leida);
    } catch (const ErrorDeAlmacenSeguro& e) {
        qCWarning(lcSession) << "El llavero no dio la entrada sin conexión:" << e.what();
    }
    // A keychain failure, a missing entry and an entry without an account all give none.
    if (!llave || llave->cuenta.isEmpty()) {
        co_return std::nullopt;
    }
    co_return llave->cuenta;
}

QCoro::Task<bool> AuthProvider::hayServidor() {
    return client_.hayServidor();
}

AuthProvider::IdDeGancho AuthProvider::alCerrarSesion(GanchoAlCerrarSesion gancho) {
    return ganchos_.agregar(std::move(gancho));
}

void AuthProvider::quitarAlCerrarSesion(IdDeGancho id) {
    ganchos_.quitar(id);
}

// Called whenever an own session is set or its user is read again, so arrancarPrecarga may run
// more than once in a session. With the second factor pending nothing starts; refrescarUsuario
// tries again once the flag is cleared.
void AuthProvider::prepararPrecarga() {
    if (!session_ || clienteEnVisita_ || session_->user.segundoFactorPendiente) {
        return;
    }
    if (arrancarPrecarga) {
        arrancarPrecarga(areasDePrecarga(session_->user));
    }
}

void AuthProvider::detenerPrecarga() {
    // Calling an empty std::function throws, and the root view may not have set this one.
    if (pararPrecarga) {
        pararPrecarga();
    }
}

void AuthProvider::soltarCliente() {
    client_.onSessionExpired = {};
    client_.onSoporteExpirado = {};
}

// The raised counter and the cancelled repository work stop operations in flight from changing
// state, and the client loses its handlers before the base class finishes.
void AuthProvider::dispose() {
    detenerPrecarga();
    ++generacion_;
    repository_.cancelarOperacionesPendientes();
    soltarCliente();
    SessionNotifier::dispose();
}

bool gestionaElNegocio(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    // Nobody signed in counts as "agent", which gives false. During a visit the role is the
    // visited user's, since user() reads session_.
    const UserRole rol = UserRole::fromString(usuario ? usuario->role : QStringLiteral("agent"));
    return rol == UserRole::owner || rol == UserRole::admin;
}
