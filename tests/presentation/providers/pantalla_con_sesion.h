#pragma once

// A screen's tests: the session holder over the loopback server (or the demo server), the
// light theme and an empty window with a column to put the screen in.

#include "core/theme/app_theme.h"

#include "con_sesion.h"
#include "memory_secure_storage.h"
#include "widgets.h"

#include <QApplication>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>

class PantallaConSesion : public ConSesion<MemorySecureStorage> {
protected:
    explicit PantallaConSesion(QUrl otroServidor = QUrl())
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // A new user signed in with this role and profile; the user's id is "u-" + rol.
    void entrarComo(const std::string& rol = "owner", const std::string& perfil = "general") {
        const QString email = correo();
        aceptarLogin(email, "u-" + rol, rol, perfil);
        ASSERT_TRUE(entrar(email));
    }

    // A sample account of the demo server (tools/servidor-demo/README.md), its first by default.
    void entrarEnLaDemo(const QString& correo = QStringLiteral("demo@marvessa.ec"),
                        const QString& clave = QStringLiteral("demo1234")) {
        ASSERT_TRUE(entrar(correo, clave)) << correo.toStdString();
    }

    void abrirVentana(QSize tamano = QSize(1280, 900)) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        showWidget(ventana.get(), tamano);
    }

    std::unique_ptr<QWidget> ventana;
};

#ifdef SERVIDOR_DEMO
#include "demo_en_marcha.h"

#include <QDateTime>

// The fixture `Fixture` (a PantallaConSesion) over the demo server with its sample data, signed
// in at the real time as the sample account `correo` (the first one by default), in a window of
// `tamano`.
template <class Fixture>
class ConLaDemo : private DemoEnMarcha, public Fixture {
protected:
    explicit ConLaDemo(QSize tamano = QSize(1280, 900),
                       QString correo = QStringLiteral("demo@marvessa.ec"),
                       QString clave = QStringLiteral("demo1234"))
        : Fixture(DemoEnMarcha::base()),
          tamano_(tamano),
          correo_(std::move(correo)),
          clave_(std::move(clave)) {}

    void SetUp() override {
        this->e.reloj.setNow(QDateTime::currentDateTime());
        this->entrarEnLaDemo(correo_, clave_);
        this->abrirVentana(tamano_);
    }

private:
    QSize tamano_;
    QString correo_;
    QString clave_;
};
#endif
