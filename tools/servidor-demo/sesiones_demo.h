#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// The tokens handed out by the demo's sign-in: JSON Web Tokens signed with HMAC-SHA256 and
// carrying the account ("sub"), its business ("tenantId", absent for the platform's own users)
// and their end ("exp"). The signing key is made at first start and kept in a file of its own,
// so a restarted demo still takes the tokens it gave. Safe to use from several threads.
class SesionesDemo {
public:
    using Reloj = std::function<std::chrono::system_clock::time_point()>;

    // What a token says of its holder.
    struct Titular {
        std::string cuenta{};
        std::optional<std::string> negocio{};
        // A support visit of the platform to that business: it only reads.
        bool soporte = false;
    };

    // Reads the key from `archivoDeClave`, or makes one and writes it there (mode 0600, its
    // folder 0700). Throws std::runtime_error when neither can be done.
    explicit SesionesDemo(const std::filesystem::path& archivoDeClave, Reloj reloj = {});

    // A new access token for the account, good for kVigencia.
    std::string abrir(const Titular& titular);
    // A refresh token for the same account: never taken as an access token.
    std::string refresco(const Titular& titular);
    bool valida(const std::string& token) const;
    // The holder of a valid access token.
    std::optional<Titular> titularDe(const std::string& token) const;
    std::optional<std::string> cuentaDe(const std::string& token) const;
    // Refuses that token from now on (until the demo stops).
    void cerrar(const std::string& token);
    // Refuses every token of the account given before now (until the demo stops).
    void cerrarTodas(const std::string& cuenta);

    static constexpr std::chrono::seconds kVigencia{12 * 3600};

private:
    std::string firmado(const Titular& titular, const char* uso, std::chrono::seconds vigencia);

    std::string clave_;
    Reloj reloj_;
    mutable std::mutex mutex_;
    std::set<std::string> cerrados_;
    // Per account, the second before which its tokens are refused.
    std::map<std::string, std::int64_t> desde_;
};

// A random text of 64 hexadecimal digits.
std::string textoAleatorio();
