#pragma once

#include "core/network/api_client.h"
#include "core/offline/claves_seguras.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "manual_clock.h"

#include "conexion_directa.h"
#include "esperar.h"
#include "fake_server.h"
#include "fallo.h"
#include "llavero.h"
#include "memory_secure_storage.h"

#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Short forms the data tests write their JSON and optional texts with.
inline Json j(const char* texto) {
    return Json::parse(texto);
}

inline std::optional<QString> t(const char* texto) {
    return QString::fromUtf8(texto);
}

// A queued operation's body as JSON.
inline Json cuerpoEncolado(const OperacionGuardada& op) {
    return Json::parse(op.cuerpo.value_or(QString()).toStdString());
}

// What a write refused for want of a connection says.
inline const char* const kSinConexion =
    "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando vuelva la conexión.";

// A token whose claims give the offline user key "t1_<sub>"; `mas` adds claims, so that two
// sign-ins of one user can get tokens of their own.
inline QString jwt(const std::string& sub, const Json& mas = Json::object()) {
    Json claims = {{"sub", sub}, {"tenantId", "t1"}};
    claims.update(mas);
    const QByteArray carga =
        QByteArray::fromStdString(claims.dump())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}

// The last request the server logged that `cumple` accepts; none when there is none.
inline std::optional<Peticion> ultimaPeticion(const FakeServer& server,
                                              const std::function<bool(const Peticion&)>& cumple) {
    const std::vector<Peticion> peticiones = server.peticiones();
    for (auto it = peticiones.rbegin(); it != peticiones.rend(); ++it) {
        if (cumple(*it)) {
            return *it;
        }
    }
    return std::nullopt;
}

// Entorno's offline database keys go to the desktop's keyring (see llavero.h).
struct EnElLlavero {};

// The client as the application wires it, against the loopback server, with an in-memory
// secure store (or the keyring for the database keys) and a clock that only moves when told.
struct Entorno {
    Entorno() = default;
    explicit Entorno(EnElLlavero) : clavesEnElLlavero(true) {}
    // The client's base address is the server's followed by `finDeLaBase` ("//", say).
    explicit Entorno(QString finDeLaBase) : finDeLaBase(std::move(finDeLaBase)) {}
    // The client talks to `otroServidor` (the demo server, say) instead.
    explicit Entorno(QUrl otroServidor) : otroServidor(std::move(otroServidor)) {}

    QString finDeLaBase;
    QUrl otroServidor;
    FakeServer server;
    QTemporaryDir dir;
    // Two stores: the offline keys and the tokens are read on worker threads by two chains
    // that do not wait for each other, and the in-memory store has no lock.
    const bool clavesEnElLlavero = false;
    MemorySecureStorage memoriaDeClaves;
    SecretServiceStorage llavero;
    MemorySecureStorage memoria;
    ClavesSeguras claves{clavesEnElLlavero ? static_cast<SecureStorage&>(llavero)
                                           : memoriaDeClaves};
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    SinConexion sinConexion{[this] { return std::optional<QString>(dir.path()); }, claves, reloj};
    SecureTokenStorage tokens{memoria};
    // Short enough for a test to see a time-out, long enough for a loaded machine.
    ApiClient api{
        sinConexion, tokens, reloj,
        otroServidor.isEmpty() ? QUrl(server.baseUrl().toString() + finDeLaBase) : otroServidor,
        ApiClient::Tiempos{std::chrono::milliseconds(5000), std::chrono::milliseconds(3000)}};

    std::optional<QString> guardado(const char* clave) {
        return memoria.read(QString::fromLatin1(clave)).value;
    }
};

// The user "u1" (offline key "t1_u1") signed in over an Entorno; uploads still running end
// before it goes. With EnElLlavero, a user of its own whose database key lives in the keyring
// (skipped without one) and is taken out at the end.
class ConUsuario : public ::testing::Test {
protected:
    inline static const QString kUsuario = QStringLiteral("t1_u1");

    ConUsuario() = default;
    explicit ConUsuario(EnElLlavero enElLlavero)
        : e(enElLlavero),
          sub_(sujetoUnico().toStdString()),
          usuario_(QStringLiteral("t1_") + QString::fromStdString(sub_)) {}

    void SetUp() override {
        if (e.clavesEnElLlavero) {
            SALTAR_SIN_LLAVERO();
        }
        esperar(e.tokens.saveSession(jwt(sub_)));
    }

    void TearDown() override {
        e.server.bajar();
        try {
            esperar(e.api.subirLaCola());
        } catch (const std::exception&) {
        }
        if (e.clavesEnElLlavero && hayLlavero()) {
            e.llavero.remove(ClavesSeguras::nombre(usuario_));
        }
    }

    // The user's queued changes, in order.
    std::vector<OperacionGuardada> cola() { return esperar(e.sinConexion.cola(usuario_)); }
    // Drops every queued change, and with it what its patches showed in the stored answers.
    void vaciarCola() {
        for (const OperacionGuardada& op : cola()) {
            esperar(e.sinConexion.quitar(usuario_, op.id));
        }
    }

    // The stored answer under `clave` (a JSON text), and what is stored there; null for none.
    void guardar(const QString& clave, const char* respuesta) {
        esperar(e.api.guardarComo(clave, std::nullopt, Json::parse(respuesta)));
    }
    Json guardado(const QString& clave) {
        return esperar(e.api.leerGuardado(clave)).value_or(Json());
    }

    // The cells of the user's store file that hold `texto`, once the store's chain has run
    // what was handed to it.
    std::vector<std::string> enElAlmacen(const QString& texto) {
        cola();
        const QString ruta =
            e.dir.path() + QStringLiteral("/sin-conexion/") + usuario_ + QStringLiteral(".db");
        const QString clave =
            (e.clavesEnElLlavero ? static_cast<SecureStorage&>(e.llavero) : e.memoriaDeClaves)
                .read(ClavesSeguras::nombre(usuario_))
                .value.value_or(QString());
        EXPECT_FALSE(clave.isEmpty());
        return celdasCon(ruta, clave, texto);
    }

    // The last request of that method to that path.
    std::optional<Peticion> ultima(const std::string& method, const std::string& path) const {
        return ultimaPeticion(
            e.server, [&](const Peticion& p) { return p.method == method && p.path == path; });
    }

    Entorno e;
    std::string sub_ = "u1";
    QString usuario_ = kUsuario;
};
