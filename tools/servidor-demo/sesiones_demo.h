#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

// The access tokens handed out by the demo's sign-in, each for one account. Safe to use from
// several threads.
class SesionesDemo {
public:
    // A new random token for the account `cuenta`, valid until cerrar().
    std::string abrir(const std::string& cuenta);
    bool valida(const std::string& token) const;
    // The account of a valid token.
    std::optional<std::string> cuentaDe(const std::string& token) const;
    void cerrar(const std::string& token);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> cuentas_;
};

// A random text of 64 hexadecimal digits.
std::string textoAleatorio();
