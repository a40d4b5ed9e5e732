#pragma once

// The clinical record's screens under test: a doctor with the clinical record ("u-1", Ana,
// owner, medicine) signed in over the loopback server, an empty window, the clinical data
// source and what the screens reach through ServiciosDeHistoria.

#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/historia_screen.h"

#include "pantalla_con_sesion.h"

#include <QDialog>

#include <memory>
#include <string>

// The consultation page over the window, once it shows; null when none shows.
// Closed pages go on a later turn of the loop: only a visible one counts.
inline QDialog* paginaDeConsulta(QWidget* ventana) {
    for (auto* pagina : ventana->findChildren<QDialog*>(QStringLiteral("consulta-pagina"))) {
        if (pagina->isVisible()) {
            return pagina;
        }
    }
    return nullptr;
}

// A file answer for patient "hc-1": `paciente` over a plain patient, `extra` over the file.
inline std::string fichaCon(const Json& paciente, const Json& extra = Json::object()) {
    Json p = {{"id", "hc-1"},
              {"nombre", "Marta Yánez"},
              {"cedula", "1710034065"},
              {"tipoDocumento", "cedula"}};
    p.update(paciente);
    Json ficha = {{"paciente", p}};
    ficha.update(extra);
    return Json{{"data", ficha}}.dump();
}

class ConHistoria : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void SetUp() override {
        entrarConHistoria();
        abrirVentana();
    }

    void TearDown() override {
        ventana.reset();
        router.reset();
        PantallaConSesion::TearDown();
    }

    void entrarConHistoria() {
        const QString email = correo();
        const std::string usuario =
            Json{{"id", "u-1"},     {"name", "Ana"},        {"email", email.toStdString()},
                 {"role", "owner"}, {"perfil", "medicina"}, {"historiaClinica", true}}
                .dump();
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u-1").toStdString() + R"(","user":)" +
                                      usuario + "}"});
        e.server.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + usuario + "}"});
        ASSERT_TRUE(entrar(email));
    }

    // Made for the signed-in session on first use.
    ServiciosDeHistoria servicios() {
        if (!router) {
            router = std::make_unique<AppRouter>(auth);
        }
        return ServiciosDeHistoria{.historia = historia,
                                   .segundoFactor = dosPasos,
                                   .reloj = e.reloj,
                                   .auth = auth,
                                   .router = *router};
    }

    HistoriaRemoteDataSource historia{e.api};
    SegundoFactorRemoteDataSource dosPasos{e.api};
    std::unique_ptr<AppRouter> router;
};
