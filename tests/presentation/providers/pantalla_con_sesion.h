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

    // The sample user of the demo server.
    void entrarEnLaDemo() {
        ASSERT_TRUE(entrar(QStringLiteral("demo@marvessa.ec"), QStringLiteral("demo1234")));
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
// in as the sample user at the real time, in a window of `tamano`.
template <class Fixture>
class ConLaDemo : private DemoEnMarcha, public Fixture {
protected:
    explicit ConLaDemo(QSize tamano = QSize(1280, 900))
        : Fixture(DemoEnMarcha::base()), tamano_(tamano) {}

    void SetUp() override {
        this->e.reloj.setNow(QDateTime::currentDateTime());
        this->entrarEnLaDemo();
        this->abrirVentana(tamano_);
    }

private:
    QSize tamano_;
};
#endif
