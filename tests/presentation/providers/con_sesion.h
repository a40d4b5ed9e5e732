#pragma once

// The session holder wired to the loopback server, for the tests of the holder and of what
// follows it (scopes, router).

#include "presentation/providers/auth_provider.h"

#include "core/huella/entrada_sin_conexion.h"
#include "data/datasources/auth_remote_datasource.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/repositories/auth_repository_impl.h"

#include "entorno.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace con_sesion {

inline QString unico(const char* nombre) {
    return QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('.') +
           QString::fromLatin1(nombre);
}

inline std::string usuarioJson(const std::string& id, const QString& email,
                               const std::string& rol, const std::string& perfil = "general") {
    return Json{{"id", id},
                {"name", "Ana"},
                {"email", email.toStdString()},
                {"role", rol},
                {"perfil", perfil}}
        .dump();
}

// Pumps the event loop until `listo` holds; false on time-out.
inline bool hasta(const std::function<bool()>& listo, int ms = 10000) {
    return bombearHasta(listo, ms);
}

// The session holder wired to the loopback server; the offline entries live in `Almacen`.
template <class Almacen>
class ConSesion : public ::testing::Test {
protected:
    // `otroServidor`: the client talks to that one instead of the loopback server.
    explicit ConSesion(QUrl otroServidor = QUrl()) : e(std::move(otroServidor)) {
        auth.arrancarPrecarga = [this](const AreasDePrecarga& areas) {
            arranques.push_back(areas);
        };
        auth.pararPrecarga = [this] {
            ++paradas;
        };
    }

    void TearDown() override {
        // Pieces a view retired go now, before the data they read: left for a later turn, what
        // they had queued would run in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& email : correos_) {
            almacen.remove(GuardaSegura::nombre(EntradaSinConexion::normalizar(email)));
        }
    }

    QString correo() {
        const QString email = unico("ana@ejemplo.ec");
        correos_ << email;
        return email;
    }

    // The server signs `email` in as `sub` with this role.
    void aceptarLogin(const QString& email, const std::string& sub,
                      const std::string& rol = "owner", const std::string& perfil = "general") {
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt(sub).toStdString() + R"(","user":)" +
                                      usuarioJson(sub, email, rol, perfil) + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuarioJson(sub, email, rol, perfil) + "}"});
    }

    bool entrar(const QString& email, const QString& password = QStringLiteral("secreta")) {
        return esperar(auth.login(QString(), email, password, true));
    }

    std::optional<LlaveDeEntrada> llave(const QString& email) {
        return esperar(guarda.leer(EntradaSinConexion::normalizar(email)));
    }

    Entorno e;
    AuthRemoteDataSource remote{e.api, e.reloj};
    AuthRepositoryImpl repo{remote, e.tokens};
    ClientRemoteDataSource clientes{e.api};
    QTemporaryDir carpeta;
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    Almacen almacen;
    GuardaSegura guarda{almacen};
    // Fewer rounds than the application's: these tests are about the holder, not the KDF.
    EntradaSinConexion entrada{guarda, preferencias, e.reloj, 1000};
    AuthProvider auth{repo, e.api, clientes, entrada, e.sinConexion, e.reloj};
    std::vector<AreasDePrecarga> arranques;
    int paradas = 0;

private:
    QStringList correos_;
};

}  // namespace con_sesion

using con_sesion::ConSesion;
