#pragma once

#include "respuesta_demo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SesionesDemo;

// The sample accounts and the calls about them under "/api/admin/auth/": sign-in (with the code
// once the second factor is on), sign-out, the own user, the password change and the second
// factor (state, set-up with a TOTP secret, confirmation with backup codes, switching it off).
// Everything stays in memory. Safe to use from several threads.
class CuentasDemo {
public:
    // Seconds since the epoch, for the one-time codes.
    using Reloj = std::function<std::int64_t()>;

    explicit CuentasDemo(SesionesDemo& sesiones, Reloj reloj = {});

    // The answer for one of these calls, with the request's bearer token and body; none when
    // `ruta` is not one of them.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& token, const std::string& cuerpo);

    // The name of the account with that id.
    std::optional<std::string> nombreDe(const std::string& id);

    // A sample account as the README lists it.
    struct Muestra {
        std::string correo;
        std::string clave;
        std::string rol;
        std::string perfil;
        std::string negocio;
    };
    std::vector<Muestra> muestras() const;

    static constexpr int kCodigosDeRespaldo = 8;

private:
    // Every member has an initializer, so designated initializers may leave any of them out.
    struct Cuenta {
        std::string id{};
        std::string nombre{};
        std::string correo{};
        std::string rol{};
        std::string perfil{};
        // The business and its name; none for the platform's own users.
        std::optional<std::string> negocioId{};
        std::string negocio{};
        bool historiaClinica = false;
        bool facturacion = false;
        std::string clave{};
        bool debeCambiarClave = false;
        // The secret's bytes: the one being set up, and the one in use once confirmed.
        std::optional<std::string> secretoNuevo{};
        std::optional<std::string> secreto{};
        std::vector<std::string> respaldos{};
    };

    RespuestaDemo entrar(const std::string& cuerpo);
    // A new access token for the account.
    std::string abrirSesion(const Cuenta& cuenta);
    static nlohmann::ordered_json usuario(const Cuenta& cuenta);
    RespuestaDemo cambiarClave(Cuenta& cuenta, const std::string& cuerpo);
    RespuestaDemo estado(const Cuenta& cuenta) const;
    RespuestaDemo empezar(Cuenta& cuenta);
    RespuestaDemo activar(Cuenta& cuenta, const std::string& cuerpo);
    RespuestaDemo apagar(Cuenta& cuenta, const std::string& cuerpo);
    // A support token for a business, for the platform's operators only.
    RespuestaDemo visita(const Cuenta& cuenta, const std::string& negocio);
    // Whether `codigo` opens the account now: a one-time code, or a backup code, which is spent.
    bool codigoValido(Cuenta& cuenta, const std::string& codigo);

    SesionesDemo& sesiones_;
    Reloj reloj_;
    std::mutex mutex_;
    // By id, in the order they were made.
    std::map<std::string, Cuenta> cuentas_;
    std::vector<std::string> orden_;
};
