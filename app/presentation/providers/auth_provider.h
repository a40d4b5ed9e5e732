#pragma once

#include "domain/entities/auth_session.h"
#include "presentation/providers/areas_de_precarga.h"
#include "presentation/providers/ganchos_al_cerrar_sesion.h"
#include "presentation/providers/inicio_sin_conexion.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;
class AuthRepositoryImpl;
class ClientRemoteDataSource;
class Clock;
class EntradaSinConexion;
class SinConexion;

enum class AuthStatus { checking, authenticated, unauthenticated };

// The session of the whole process: whether the panel is checking, signed in or signed out,
// and who is signed in. It signs in with the password (and the second-factor code), falls back
// to the offline login entry when the server cannot be reached, opens and closes a
// superadministrator's support visit, reacts to an expired session or support token reported
// by the client, takes new tokens after a password or second-factor change, and runs the
// logout hooks before signing out.
//
// Each operation remembers a counter of session operations and, after each wait, continues
// only while nothing newer started and the holder is not disposed; a stale sign-in gives false
// and a stale visit "La sesión cambió.", touching nothing. UI thread only.
class AuthProvider : public SessionNotifier {
    Q_OBJECT
public:
    using GanchoAlCerrarSesion = GanchosAlCerrarSesion::Gancho;
    using IdDeGancho = GanchosAlCerrarSesion::Id;

    static constexpr std::chrono::milliseconds kLimiteDeGancho = GanchosAlCerrarSesion::kLimite;

    // Installs itself as the client's onSessionExpired and onSoporteExpirado; dispose() and
    // the destructor remove both.
    AuthProvider(AuthRepositoryImpl& repository, ApiClient& client,
                 ClientRemoteDataSource& clientes, EntradaSinConexion& entrada,
                 SinConexion& sinConexion, Clock& reloj, QObject* parent = nullptr);
    ~AuthProvider() override;

    AuthStatus status() const { return status_; }
    const std::optional<AuthSession>& session() const { return session_; }
    std::optional<AdminUser> user() const;
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isLoading() const { return isLoading_; }
    // The current session was opened from the offline login entry.
    bool entroSinConexion() const { return entroSinConexion_; }
    bool necesitaSegundoFactor() const { return necesitaSegundoFactor_; }
    bool abriendoVisita() const { return abriendoVisita_; }
    // The visited client business's name, exactly while a support visit is open.
    const std::optional<QString>& clienteEnVisita() const { return clienteEnVisita_; }
    // The signed-in user's own id; none signed out or during a support visit.
    std::optional<QString> idDelUsuarioPropio() const;
    // The user owes the second-factor set-up; never during a visit.
    bool debeActivarSegundoFactor() const;

    // Restores the stored session, or ends signed out.
    QCoro::Task<void> checkSession();
    // True when signed in, with the server or from the offline entry. Failures end in
    // errorMessage; only a failure of the offline entry's own store reaches the caller.
    QCoro::Task<bool> login(QString codigo, QString email, QString password, bool recordar);
    // Signs in from the offline entry after the device lock confirmed the person.
    QCoro::Task<bool> entrarSinConexionVerificado(QString email);
    // Runs the logout hooks (each cut after kLimiteDeGancho), forgets the own copy and offline
    // entry unless an entry lets the account come back offline (or always with borrarCopia),
    // then signs out locally and on the server.
    QCoro::Task<void> logout(bool borrarCopia = false);
    // None on success, else the error text.
    QCoro::Task<std::optional<QString>> cerrarTodasLasSesiones();
    // Opens a support visit of a client business; none on success, else the error text.
    QCoro::Task<std::optional<QString>> entrarEnCliente(QString id);
    // Back to the own account.
    void salirDelCliente();
    // After the forced or own password change.
    QCoro::Task<void> contrasenaTemporalCambiada(std::optional<QString> tokenNuevo,
                                                 QString password);
    // After the second factor was switched on or off; `tokenAnterior` is the session token
    // when the change began.
    QCoro::Task<void> segundoFactorCambiado(QString tokenNuevo, QString tokenAnterior);
    // Reads the user again; a failure of the read reaches the caller.
    QCoro::Task<void> refrescarUsuario();

    QCoro::Task<void> cambiarEntradaSinConexion(bool activa);
    // None without a user or during a visit.
    std::optional<bool> entradaSinConexionActiva() const;
    QCoro::Task<bool> puedeVolverSinConexion();
    // The account id of the offline entry stored for that e-mail.
    QCoro::Task<std::optional<QString>> cuentaSinConexion(QString email);
    QCoro::Task<bool> hayServidor();

    // Hooks run one after another, in the order added, before a sign-out.
    IdDeGancho alCerrarSesion(GanchoAlCerrarSesion gancho);
    void quitarAlCerrarSesion(IdDeGancho id);

    // Set by the root view; empty until the preload exists.
    std::function<void(const AreasDePrecarga&)> arrancarPrecarga;
    std::function<void()> pararPrecarga;

    void dispose() override;

private:
    static bool vigente(const QPointer<AuthProvider>& self, int g);
    InicioSinConexion::Vigente vigenteEn(int g);
    void comenzarEntrada();
    void limpiarVisita();
    void volverALaCuentaPropia();
    void prepararPrecarga();
    void detenerPrecarga();
    void alExpirarSesion();
    void alExpirarSoporte();
    void soltarCliente();
    bool tomarSesionSinConexion(const InicioSinConexion::Resultado& resultado);

    // Takes what the offline sign-in gives and stops loading, also when it throws.
    QCoro::Task<bool> entrarSinServidor(QCoro::Task<InicioSinConexion::Resultado> inicio, int g);

    AuthRepositoryImpl& repository_;
    ApiClient& client_;
    ClientRemoteDataSource& clientes_;
    EntradaSinConexion& entrada_;
    InicioSinConexion inicioSinConexion_;
    GanchosAlCerrarSesion ganchos_;

    bool entroSinConexion_ = false;
    AuthStatus status_ = AuthStatus::checking;
    std::optional<AuthSession> session_;
    std::optional<QString> errorMessage_;
    bool isLoading_ = false;
    int generacion_ = 0;
    std::optional<AuthSession> sesionPropia_;
    bool abriendoVisita_ = false;
    std::optional<QString> clienteEnVisita_;
    bool necesitaSegundoFactor_ = false;
};

// The signed-in user is an owner or an administrator of the business: who manages what the
// assistant says and how it behaves. Anyone else, nobody signed in included, reads it only.
bool gestionaElNegocio(const AuthProvider& auth);
