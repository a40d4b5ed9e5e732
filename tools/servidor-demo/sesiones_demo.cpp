/*
 * Issues and checks the demo's session tokens. Access and refresh tokens come out of the same
 * signing step and differ in their "uso" and lifetime. Every check goes through titularDe, which
 * tests the signature, the closed list, the kind, the end and the account's cut-off in that order
 * and gives nothing at the first failure. The key is settled once, in the constructor, while
 * closed tokens and cut-offs live in memory behind the mutex.
 */
#include "sesiones_demo.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kLargoDeClave = 32;
constexpr const char* kAcceso = "acceso";
constexpr const char* kRefresco = "refresco";
constexpr std::chrono::seconds kVigenciaDeRefresco{30 * 24 * 3600};

QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Decodes strictly: with the abort flag one foreign character gives nullopt, where Qt would
// otherwise skip it and decode the rest.
std::optional<QByteArray> deBase64url(const std::string& texto) {
    const auto decodificado = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(texto),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) {
        return std::nullopt;
    }
    return *decodificado;
}

QByteArray hmac(const std::string& clave, const QByteArray& mensaje) {
    return QMessageAuthenticationCode::hash(mensaje, QByteArray::fromStdString(clave),
                                            QCryptographicHash::Sha256);
}

// Compares in time that does not depend on where the two first differ.
bool iguales(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the result is zero only
    // when all bytes match. The size check above also keeps b[i] in range.
    unsigned char diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diferencia == 0;
}

std::optional<std::string> leerClave(const std::filesystem::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    std::string clave((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    // A file of any other length counts as no key, just like one that cannot be opened.
    if (clave.size() != kLargoDeClave) {
        return std::nullopt;
    }
    return clave;
}

std::string claveNueva() {
    std::array<std::uint32_t, kLargoDeClave / 4> bloques{};
    QRandomGenerator::system()->fillRange(bloques.data(), bloques.size());
    // The length is passed explicitly because random bytes may include zeros, which would end a C
    // string early.
    return {reinterpret_cast<const char*>(bloques.data()), kLargoDeClave};
}

// Creates the file with the owner's rights only; false when it exists already or cannot be made.
bool escribirClave(const std::filesystem::path& archivo, const std::string& clave) {
    // O_EXCL makes the check and the creation one step, so two demos starting together cannot
    // overwrite each other's key.
    const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool escrita = ::write(fd, clave.data(), clave.size()) == ssize_t(clave.size());
    const bool cerrada = ::close(fd) == 0;
    if (!escrita || !cerrada) {
        // A half-written file left behind would block later starts: leerClave refuses its length
        // and O_EXCL refuses to create over it.
        std::filesystem::remove(archivo);
        return false;
    }
    return true;
}

// Reads, else creates, else reads once more. A file of the wrong length is never replaced: both
// reads refuse it, the creation fails because it exists, and the call ends in the exception.
std::string claveDe(const std::filesystem::path& archivo) {
    if (auto clave = leerClave(archivo)) {
        return *clave;
    }
    std::error_code error;
    // The error code is not looked at: without the folder the write below fails, and that leads to
    // the throw.
    std::filesystem::create_directories(archivo.parent_path(), error);
    ::chmod(archivo.parent_path().c_str(), 0700);
    std::string clave = claveNueva();
    if (escribirClave(archivo, clave)) {
        return clave;
    }
    // Another demo started at the same time may have written it first.
    if (auto escrita = leerClave(archivo)) {
        return *escrita;
    }
    throw std::runtime_error("no se pudo guardar la clave de las sesiones en " + archivo.string());
}

}  // namespace

std::string textoAleatorio() {
    std::array<std::uint32_t, 8> bloques{};
    QRandomGenerator::system()->fillRange(bloques.data(), bloques.size());
    std::string texto;
    for (const auto bloque : bloques) {
        // Eight digits and the closing zero. The padding keeps each block at eight digits, so 0x1f
        // gives "0000001f" and eight blocks always give 64.
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", bloque);
        texto += hex.data();
    }
    return texto;
}

// An empty Reloj is replaced by the system clock, so reloj_ can be called elsewhere without a
// check.
SesionesDemo::SesionesDemo(const std::filesystem::path& archivoDeClave, Reloj reloj)
    : clave_(claveDe(archivoDeClave)),
      reloj_(reloj ? std::move(reloj) : Reloj([] { return std::chrono::system_clock::now(); })) {}

std::string SesionesDemo::firmado(const Titular& titular, const char* uso,
                                  std::chrono::seconds vigencia) {
    const auto ahora = std::chrono::duration_cast<std::chrono::seconds>(
        reloj_().time_since_epoch());
    Json carga = {{"sub", titular.cuenta}};
    if (titular.negocio) {
        carga["tenantId"] = *titular.negocio;
    }
    if (titular.soporte) {
        carga["soporte"] = true;
    }
    carga["uso"] = uso;
    carga["iat"] = ahora.count();
    carga["exp"] = (ahora + vigencia).count();
    // Two tokens of one second must still differ, so that closing one leaves the other.
    carga["jti"] = textoAleatorio().substr(0, 16);
    const QByteArray cabecera = base64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray cuerpo = base64url(QByteArray::fromStdString(carga.dump()));
    // The signature covers the encoded text, not the JSON, so titularDe can verify the characters
    // as received without serializing anything again. Base64url has no dot, which leaves the dots
    // free as separators.
    const QByteArray firmable = cabecera + '.' + cuerpo;
    return (firmable + '.' + base64url(hmac(clave_, firmable))).toStdString();
}

std::string SesionesDemo::abrir(const Titular& titular) {
    return firmado(titular, kAcceso, kVigencia);
}

std::string SesionesDemo::refresco(const Titular& titular) {
    return firmado(titular, kRefresco, kVigenciaDeRefresco);
}

bool SesionesDemo::valida(const std::string& token) const {
    return titularDe(token).has_value();
}

std::optional<SesionesDemo::Titular> SesionesDemo::titularDe(const std::string& token) const {
    const std::size_t primero = token.find('.');
    const std::size_t segundo =
        primero == std::string::npos ? std::string::npos : token.find('.', primero + 1);
    // Exactly two dots are required, that is, three parts.
    if (segundo == std::string::npos || token.find('.', segundo + 1) != std::string::npos) {
        return std::nullopt;
    }
    const auto firma = deBase64url(token.substr(segundo + 1));
    const QByteArray firmable = QByteArray::fromStdString(token.substr(0, segundo));
    // The signature is settled before the payload is decoded, so the JSON below is only parsed
    // when it was signed with this key.
    if (!firma || !iguales(*firma, hmac(clave_, firmable))) {
        return std::nullopt;
    }
    {
        const std::lock_guard lock(mutex_);
        if (cerrados_.contains(token)) {
            return std::nullopt;
        }
    }
    const auto bytes = deBase64url(token.substr(primero + 1, segundo - primero - 1));
    // With exceptions off, broken JSON gives a discarded value; that and the null used for
    // undecodable bytes both fail is_object.
    const Json carga = bytes ? Json::parse(bytes->toStdString(), nullptr, false) : Json();
    if (!carga.is_object() || carga.value("uso", "") != kAcceso) {
        return std::nullopt;
    }
    const auto sub = carga.find("sub");
    const auto exp = carga.find("exp");
    if (sub == carga.end() || !sub->is_string() || exp == carga.end() ||
        !exp->is_number_integer()) {
        return std::nullopt;
    }
    const auto ahora =
        std::chrono::duration_cast<std::chrono::seconds>(reloj_().time_since_epoch()).count();
    // The end itself is already outside: with exp 1000 the token holds at second 999 and is
    // refused at 1000.
    if (exp->get<std::int64_t>() <= ahora) {
        return std::nullopt;
    }
    Titular titular{.cuenta = sub->get<std::string>(), .soporte = carga.value("soporte", false)};
    {
        const std::lock_guard lock(mutex_);
        const auto desde = desde_.find(titular.cuenta);
        // Strictly less: after a cut-off at second 500 a token issued at 499 is refused and one
        // issued at 500 passes, so signing in again straight away works.
        if (desde != desde_.end() && carga.value("iat", std::int64_t{0}) < desde->second) {
            return std::nullopt;
        }
    }
    if (const auto negocio = carga.find("tenantId");
        negocio != carga.end() && negocio->is_string()) {
        titular.negocio = negocio->get<std::string>();
    }
    return titular;
}

std::optional<std::string> SesionesDemo::cuentaDe(const std::string& token) const {
    const auto titular = titularDe(token);
    return titular ? std::optional(titular->cuenta) : std::nullopt;
}

void SesionesDemo::cerrarTodas(const std::string& cuenta) {
    const auto ahora =
        std::chrono::duration_cast<std::chrono::seconds>(reloj_().time_since_epoch()).count();
    const std::lock_guard lock(mutex_);
    desde_[cuenta] = ahora;
}

void SesionesDemo::cerrar(const std::string& token) {
    // Must run before the lock is taken, because valida locks the same non-recursive mutex. Tokens
    // already refused never enter the set.
    if (!valida(token)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    cerrados_.insert(token);
}
