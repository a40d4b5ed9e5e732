#pragma once

#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "manual_clock.h"
#include "esperar.h"
#include "fallo.h"
#include "fake_server.h"
#include "memory_secure_storage.h"
#include "token_de_prueba.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// What a read of a screen never opened online on this device answers offline.
inline const QString kNuncaAbierta = QStringLiteral(
    "Sin conexión con el servidor, y esta pantalla todavía no se había abierto con conexión en "
    "este aparato. Se cargará cuando vuelva la conexión.");

// The client against a loopback server, with the real offline store (SQLCipher) in a
// temporary folder and a clock that only moves when told. Timers of that clock never fire
// unless a test advances it, so the store's 20-second watch stays out of the way.
class ClienteConCopia : public ::testing::Test {
public:
    inline static const QString kUsuario = QStringLiteral("t1_u1");
    inline static const QDateTime kInicio{QDate(2024, 5, 6), QTime(9, 0), Qt::UTC};

    ClienteConCopia() { abrir(); }

    void SetUp() override { esperar(tokens.saveSession(jwtDePrueba("u1"))); }

    void TearDown() override { terminarPendientes(); }

    ApiClient& api() { return *client_; }
    SinConexion& copia() { return *sinConexion_; }

    // Drops client and store and opens them again on the same folder and keys, as after a
    // restart of the program. The server is left down.
    void reabrir() {
        terminarPendientes();
        client_.reset();
        sinConexion_.reset();
        abrir();
    }

    // Drops client and store at once, with whatever they are doing; reabrir() brings them back.
    void destruir() {
        client_.reset();
        sinConexion_.reset();
    }

    // The own user's database file and its key.
    QString rutaDeLaCopia() const {
        return carpeta.path() + QStringLiteral("/sin-conexion/") + kUsuario + QStringLiteral(".db");
    }
    QString claveDeLaCopia() {
        return llaves.read(ClavesSeguras::nombre(kUsuario)).value.value_or(QString());
    }

    // From now on the store finds no folder: this device keeps no offline copy.
    void sinCarpeta() {
        conCarpeta_ = false;
        reabrir();
    }

    // Queues the write while the server is down; the server stays down.
    Json encolarSinServidor(CambioSinConexion cambio, const char* method, const QString& path,
                            std::optional<Json> cuerpo = {}) {
        server.bajar();
        const ApiClient::Resultado r = esperar(api().escribirOEncolar(
            std::move(cambio), QString::fromLatin1(method), path, std::move(cuerpo)));
        EXPECT_TRUE(r.enCola);
        return r.datos;
    }

    std::vector<OperacionGuardada> cola() { return esperar(copia().cola(kUsuario)); }

    template <class T>
    ApiException fallo(QCoro::Task<T> task) {
        return falloDe(std::move(task));
    }

    FakeServer server;
    QTemporaryDir carpeta;
    MemorySecureStorage llaves;
    MemorySecureStorage llavero;
    SecureTokenStorage tokens{llavero};
    ClavesSeguras seguras{llaves};
    ManualClock reloj{kInicio};

private:
    void abrir() {
        const std::optional<QString> ruta =
            conCarpeta_ ? std::optional<QString>(carpeta.path()) : std::nullopt;
        sinConexion_ = std::make_unique<SinConexion>([ruta] { return ruta; }, seguras, reloj);
        client_ = std::make_unique<ApiClient>(*sinConexion_, tokens, reloj, server.baseUrl());
    }

    // Lets the uploads and store steps started without waiting end before anything goes.
    void terminarPendientes() {
        if (client_ && !client_->tokenDeSoporte()) {
            try {
                server.bajar();
                esperar(client_->subirLaCola());
                esperar(sinConexion_->hayPendientes(kUsuario));
            } catch (const std::exception&) {
            }
        }
    }

    bool conCarpeta_ = true;
    std::unique_ptr<SinConexion> sinConexion_;
    std::unique_ptr<ApiClient> client_;
};

// A pending write as the store keeps it.
inline OperacionGuardada operacionGuardada(QString id, QString metodo, QString ruta,
                                           std::optional<QString> cuerpo = {}) {
    OperacionGuardada operacion;
    operacion.id = std::move(id);
    operacion.metodo = std::move(metodo);
    operacion.ruta = std::move(ruta);
    operacion.cuerpo = std::move(cuerpo);
    operacion.descripcion = QStringLiteral("Cambio");
    operacion.creada = ClienteConCopia::kInicio;
    return operacion;
}
