#pragma once

#include <mutex>
#include <set>
#include <string>

// The access tokens handed out by the demo's sign-in. Safe to use from several threads.
class SesionesDemo {
public:
    // A new random token, valid until cerrar().
    std::string abrir();
    bool valida(const std::string& token) const;
    void cerrar(const std::string& token);

private:
    mutable std::mutex mutex_;
    std::set<std::string> tokens_;
};

// A random text of 64 hexadecimal digits.
std::string textoAleatorio();
