#include "presentation/providers/auth_provider.h"

#include "core/huella/entrada_sin_conexion.h"
#include "core/network/api_client.h"
#include "core/errors/api_exception.h"
#include "core/offline/sin_conexion.h"
#include "core/utils/clock.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/repositories/auth_repository_impl.h"

#include <QCoro/QCoroSignal>
#include <QDebug>

#include <exception>
#include <memory>

namespace {

const QString kSesionCambio = QStringLiteral("La sesión cambió.");
const QString kOtraVisita = QStringLiteral("Vuelve a tu cuenta antes de abrir otra visita.");
const QString kSinCopia = QStringLiteral(
    "No hay conexión, y en este aparato no queda copia de esta cuenta con la que entrar. "
    "Conéctate a internet.");

bool faltaServidor(const ApiException& e) {
    const std::optional<int> status = e.statusCode();
    return e.type() == ApiErrorType::network || e.type() == ApiErrorType::timeout ||
           status == 502 || status == 503 || status == 504;
}

// Ends once, by whichever comes first: the hook or its time limit.
class Meta : public QObject {
    Q_OBJECT
public:
    bool alcanzada = false;
    void alcanzar() {
        if (!alcanzada) {
            alcanzada = true;
            // Queued: the waiting sign-out never resumes inside a timer's or a hook's callback.
            QMetaObject::invokeMethod(this, &Meta::llegada, Qt::QueuedConnection);
        }
    }
Q_SIGNALS:
    void llegada();
};

QCoro::Task<void> correrGancho(std::shared_ptr<Meta> meta,
                               AuthProvider::GanchoAlCerrarSesion gancho) {
    try {
        QCoro::Task<void> tarea = gancho();
        co_await tarea;
    } catch (...) {
        // A failed hook does not stop the sign-out.
    }
    meta->alcanzar();
}

// In the background: the sign-in does not wait for the slow derivation, and a failure only
// means there is no offline entry.
QCoro::Task<void> recordarEnSegundoPlano(EntradaSinConexion& entrada, QString email, QString cuenta,
                                         QString password, QString token) {
    try {
        if (entrada.apagada(email)) {
            co_return;
        }
        co_await entrada.recordar(email, cuenta, password, token);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[sin conexión] no se guardó la entrada: ") +
                                  QString::fromUtf8(e.what());
    }
}

// The last server contact of a user key, as the offline store keeps it.
EntradaSinConexion::UltimaConexionDe contactoDe(SinConexion& sin) {
    return [&sin](QString usuario) {
        return sin.ultimaConexionDe(std::move(usuario));
    };
}

QCoro::Task<void> olvidarEntradasDe(EntradaSinConexion& entrada, QString usuario) {
    try {
        co_await entrada.olvidarUsuario(usuario);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[sin conexión] no se borraron las entradas: ") +
                                  QString::fromUtf8(e.what());
    }
}

}  // namespace

AuthProvider::AuthProvider(AuthRepositoryImpl& repository, ApiClient& client,
                           ClientRemoteDataSource& clientes, EntradaSinConexion& entrada,
                           SinConexion& sinConexion, Clock& reloj, QObject* parent)
    : SessionNotifier(parent),
      repository_(repository),
      client_(client),
      clientes_(clientes),
      entrada_(entrada),
      sinConexion_(sinConexion),
      reloj_(reloj) {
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

bool AuthProvider::debeActivarSegundoFactor() const {
    return !clienteEnVisita_ && session_ && session_->user.segundoFactorPendiente;
}

bool AuthProvider::vigente(const QPointer<AuthProvider>& self, int g) {
    return self && !self->disposed() && self->generacion_ == g;
}

QCoro::Task<void> AuthProvider::checkSession() {
    QPointer<AuthProvider> self(this);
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
    } catch (...) {
        fallo = true;
    }
    if (!vigente(self, g)) {
        co_return;
    }
    session_ = fallo ? std::nullopt : restaurada;
    status_ = session_ ? AuthStatus::authenticated : AuthStatus::unauthenticated;
    prepararPrecarga();
    notifyListeners();
}

void AuthProvider::comenzarEntrada() {
    client_.invalidarPeticionesDeSesion();
    limpiarVisita();
    session_.reset();
    status_ = AuthStatus::unauthenticated;
    isLoading_ = true;
    errorMessage_.reset();
    notifyListeners();
}

QCoro::Task<bool> AuthProvider::login(QString codigo, QString email, QString password,
                                      bool recordar) {
    QPointer<AuthProvider> self(this);
    const int g = ++generacion_;
    comenzarEntrada();
    std::optional<ApiException> rechazo;
    try {
        const AuthSession sesion = co_await repository_.login(codigo, email, password, recordar);
        if (!vigente(self, g)) {
            co_return false;
        }
        session_ = sesion;
        status_ = AuthStatus::authenticated;
        necesitaSegundoFactor_ = false;
        entroSinConexion_ = false;
        recordarContrasena(sesion, email, password);
        prepararPrecarga();
        isLoading_ = false;
        notifyListeners();
        co_return true;
    } catch (const ApiException& e) {
        rechazo.emplace(e);
    } catch (...) {
    }
    if (!vigente(self, g)) {
        co_return false;
    }
    if (!rechazo) {
        errorMessage_ = QStringLiteral("Error inesperado al iniciar sesión.");
    } else if (faltaServidor(*rechazo)) {
        bool entro = false;
        try {
            const QString mensaje = rechazo->message();
            const bool abierta = co_await entrarSinServidor(email, password, mensaje, g);
            entro = abierta;
        } catch (...) {
            if (vigente(self, g)) {
                isLoading_ = false;
                notifyListeners();
            }
            throw;
        }
        if (!vigente(self, g)) {
            co_return false;
        }
        if (!entro) {
            status_ = AuthStatus::unauthenticated;
        }
        isLoading_ = false;
        notifyListeners();
        co_return entro;
    } else {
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

QCoro::Task<bool> AuthProvider::entrarSinServidor(QString email, QString password,
                                                  QString mensajeDeRed, int g) {
    QPointer<AuthProvider> self(this);
    const EntradaSinConexion::UltimaConexionDe ultima = contactoDe(sinConexion_);
    const ResultadoDeEntrada resultado = co_await entrada_.entrar(email, password, ultima);
    if (!vigente(self, g)) {
        co_return false;
    }
    if (resultado.tipo == TipoDeEntrada::ok) {
        const QString token = resultado.token.value_or(QString());
        const bool abierta = co_await abrirSesionSinConexion(token, g);
        co_return abierta;
    }
    errorMessage_ = resultado.tipo == TipoDeEntrada::noHay
                        ? mensajeDeRed + QStringLiteral("\n\n") + resultado.mensaje()
                        : resultado.mensaje();
    co_return false;
}

QCoro::Task<bool> AuthProvider::abrirSesionSinConexion(QString token, int g) {
    QPointer<AuthProvider> self(this);
    try {
        co_await repository_.guardarToken(token);
        if (!vigente(self, g)) {
            co_return false;
        }
        // The "me" read is answered from the offline copy.
        const std::optional<AuthSession> sesion = co_await repository_.restoreSession();
        if (!vigente(self, g)) {
            co_return false;
        }
        if (sesion) {
            session_ = sesion;
            status_ = AuthStatus::authenticated;
            entroSinConexion_ = true;
            necesitaSegundoFactor_ = false;
            prepararPrecarga();
            co_return true;
        }
    } catch (...) {
    }
    if (!vigente(self, g)) {
        co_return false;
    }
    try {
        co_await repository_.olvidarToken(token);
    } catch (...) {
    }
    if (!vigente(self, g)) {
        co_return false;
    }
    errorMessage_ = kSinCopia;
    co_return false;
}

QCoro::Task<bool> AuthProvider::entrarSinConexionVerificado(QString email) {
    QPointer<AuthProvider> self(this);
    const int g = ++generacion_;
    comenzarEntrada();
    bool entro = false;
    try {
        const EntradaSinConexion::UltimaConexionDe ultima = contactoDe(sinConexion_);
        const ResultadoDeEntrada resultado = co_await entrada_.entrarSinContrasena(email, ultima);
        if (!vigente(self, g)) {
            co_return false;
        }
        if (resultado.tipo == TipoDeEntrada::ok) {
            const QString token = resultado.token.value_or(QString());
            const bool abierta = co_await abrirSesionSinConexion(token, g);
            entro = abierta;
        } else {
            errorMessage_ = resultado.mensaje();
        }
    } catch (...) {
        if (vigente(self, g)) {
            isLoading_ = false;
            notifyListeners();
        }
        throw;
    }
    if (!vigente(self, g)) {
        co_return false;
    }
    isLoading_ = false;
    notifyListeners();
    co_return entro;
}

QCoro::Task<void> AuthProvider::logout(bool borrarCopia) {
    QPointer<AuthProvider> self(this);
    co_await correrGanchos();
    if (!self) {
        co_return;
    }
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
    if (!conservar) {
        try {
            co_await client_.olvidarCopiaLocal();
        } catch (...) {
        }
        if (!self) {
            co_return;
        }
        if (email) {
            try {
                co_await entrada_.olvidar(*email);
            } catch (...) {
            }
            if (!self) {
                co_return;
            }
        }
    }
    entroSinConexion_ = false;
    detenerPrecarga();
    ++generacion_;
    client_.invalidarPeticionesDeSesion();
    limpiarVisita();
    session_.reset();
    status_ = AuthStatus::unauthenticated;
    isLoading_ = false;
    necesitaSegundoFactor_ = false;
    QCoro::Task<void> salida = repository_.logout();
    notifyListeners();
    try {
        co_await salida;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("No se borraron los tokens de este aparato: ") +
                                  QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> AuthProvider::correrGanchos() {
    QPointer<AuthProvider> self(this);
    const std::vector<Gancho> copia = ganchos_;
    for (const Gancho& gancho : copia) {
        auto meta = std::make_shared<Meta>();
        Meta* destino = meta.get();
        TimerHandle limite =
            reloj_.singleShot(kLimiteDeGancho, destino, [destino] { destino->alcanzar(); });
        // Not awaited: a hook that outlives its limit goes on alone.
        QCoro::Task<void> corriendo = correrGancho(meta, gancho.correr);
        if (!meta->alcanzada) {
            co_await qCoro(destino, &Meta::llegada);
        }
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<std::optional<QString>> AuthProvider::cerrarTodasLasSesiones() {
    std::optional<QString> error;
    try {
        co_await repository_.cerrarTodasLasSesiones();
    } catch (const ApiException& e) {
        error = e.message();
    } catch (...) {
        error = QStringLiteral("No se pudieron cerrar las sesiones.");
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> AuthProvider::entrarEnCliente(QString id) {
    if (status_ != AuthStatus::authenticated || clienteEnVisita_ || abriendoVisita_) {
        co_return kOtraVisita;
    }
    QPointer<AuthProvider> self(this);
    const int g = ++generacion_;
    const std::optional<AuthSession> propia = session_;
    abriendoVisita_ = true;
    std::optional<QString> error;
    try {
        const AccesoDeSoporte acceso = co_await clientes_.entrarEnCliente(id);
        if (!vigente(self, g)) {
            co_return kSesionCambio;
        }
        if (acceso.token.isEmpty()) {
            abriendoVisita_ = false;
            co_return QStringLiteral("El servidor no devolvió la sesión.");
        }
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
    } catch (...) {
        error = QStringLiteral("No se pudo entrar en el espacio de ese cliente.");
    }
    if (!vigente(self, g)) {
        co_return kSesionCambio;
    }
    volverALaCuentaPropia();
    co_return error;
}

void AuthProvider::salirDelCliente() {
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
    const std::optional<AuthSession> restaurar = sesionPropia_ ? sesionPropia_ : session_;
    limpiarVisita();
    session_ = restaurar;
    status_ = session_ ? AuthStatus::authenticated : AuthStatus::unauthenticated;
    notifyListeners();
}

void AuthProvider::alExpirarSoporte() {
    if (!clienteEnVisita_) {
        return;
    }
    ++generacion_;
    volverALaCuentaPropia();
}

void AuthProvider::alExpirarSesion() {
    detenerPrecarga();
    ++generacion_;
    repository_.cancelarOperacionesPendientes();
    if (session_) {
        if (const std::optional<QString> usuario = SinConexion::usuarioDelToken(session_->token)) {
            QCoro::Task<void> olvido = olvidarEntradasDe(entrada_, *usuario);
        }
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
    const int g = generacion_;
    const bool conToken = tokenNuevo && !tokenNuevo->isEmpty();
    if (conToken) {
        const QString token = *tokenNuevo;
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
    recordarContrasena(nueva, nueva.user.email, password);
    notifyListeners();
}

QCoro::Task<void> AuthProvider::segundoFactorCambiado(QString tokenNuevo, QString tokenAnterior) {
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
    } catch (...) {
    }
    if (!llave || llave->cuenta.isEmpty()) {
        co_return std::nullopt;
    }
    co_return llave->cuenta;
}

QCoro::Task<bool> AuthProvider::hayServidor() {
    return client_.hayServidor();
}

AuthProvider::IdDeGancho AuthProvider::alCerrarSesion(GanchoAlCerrarSesion gancho) {
    const IdDeGancho id = siguienteGancho_++;
    ganchos_.push_back({id, std::move(gancho)});
    return id;
}

void AuthProvider::quitarAlCerrarSesion(IdDeGancho id) {
    std::erase_if(ganchos_, [id](const Gancho& gancho) { return gancho.id == id; });
}

void AuthProvider::recordarContrasena(const AuthSession& session, const QString& email,
                                      const QString& password) {
    if (session.mustChangePassword || session.user.segundoFactorPendiente) {
        return;
    }
    QCoro::Task<void> recuerdo =
        recordarEnSegundoPlano(entrada_, email, session.user.id, password, session.token);
}

void AuthProvider::prepararPrecarga() {
    if (!session_ || clienteEnVisita_ || session_->user.segundoFactorPendiente) {
        return;
    }
    const AdminUser& u = session_->user;
    const bool personal = !u.esMedico() && !u.sinEmpresa();
    const AreasDePrecarga areas{.agenda = u.esConsultorio(),
                                .historiaClinica = u.historiaClinica,
                                .conversaciones = personal,
                                .configuracion = personal,
                                .loDemas = personal,
                                .plataforma = u.sinEmpresa(),
                                .tienda = u.esTienda() && personal};
    if (arrancarPrecarga) {
        arrancarPrecarga(areas);
    }
}

void AuthProvider::detenerPrecarga() {
    if (pararPrecarga) {
        pararPrecarga();
    }
}

void AuthProvider::soltarCliente() {
    client_.onSessionExpired = {};
    client_.onSoporteExpirado = {};
}

void AuthProvider::dispose() {
    detenerPrecarga();
    ++generacion_;
    repository_.cancelarOperacionesPendientes();
    soltarCliente();
    SessionNotifier::dispose();
}

#include "auth_provider.moc"
