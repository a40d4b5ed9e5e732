// Every sample account of the demo server signs in through the whole panel, reaches its role's
// home and opens each destination of its frame at a phone's and a desktop's width: the demo
// answers every path the panel reads on the way, no text shows cut, and each frame is kept as a
// screenshot.
#include "marvessa_app.h"

#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/reglas_de_rol.h"
#include "presentation/screens/shell/destinos.h"

#include "demo_en_marcha.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "widgets.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

namespace {

struct CuentaDeMuestra {
    const char* correo;
    const char* clave;
    const char* rol;
    const char* perfil;
    // The account must change its password before anything else.
    bool obligada = false;
};

// As tools/servidor-demo/README.md lists them.
const CuentaDeMuestra kCuentas[] = {
    {"demo@marvessa.ec", "demo1234", "owner", "medicina"},
    {"cambio@marvessa.ec", "temporal1", "owner", "general", true},
    {"tienda@marvessa.ec", "demo1234", "owner", "tienda"},
    {"ventas@marvessa.ec", "demo1234", "owner", "venta_directa"},
    {"flota@marvessa.ec", "demo1234", "owner", "flotas"},
    {"plataforma@marvessa.ec", "demo1234", "superadmin", "general"},
    {"red@marvessa.ec", "demo1234", "supervisor", "general"},
    {"admin@marvessa.ec", "demo1234", "admin", "medicina"},
    {"agente@marvessa.ec", "demo1234", "agent", "medicina"},
    {"medico@marvessa.ec", "demo1234", "medico", "medicina"},
};

void PrintTo(const CuentaDeMuestra& cuenta, std::ostream* os) {
    *os << cuenta.correo;
}

// The demo server with a log of the requests it answered.
class DemoConRegistro {
public:
    DemoConRegistro() : demo_({QStringLiteral("--registro"), registro()}) {}

    QUrl base() const { return demo_.base(); }

    // The GETs it answered 404, each once.
    std::set<std::string> leidasSinRespuesta() const {
        std::set<std::string> faltan;
        QFile archivo(registro());
        if (!archivo.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no hay registro del servidor de demostración";
            return faltan;
        }
        while (!archivo.atEnd()) {
            const QList<QByteArray> partes = archivo.readLine().trimmed().split(' ');
            if (partes.size() == 3 && partes[0] == "GET" && partes[2] == "404") {
                faltan.insert(partes[1].toStdString());
            }
        }
        return faltan;
    }

private:
    QString registro() const { return carpeta_.filePath(QStringLiteral("peticiones.log")); }

    QTemporaryDir carpeta_;
    DemoEnMarcha demo_;
};

class MarcosDeMuestraTest : public ::testing::TestWithParam<CuentaDeMuestra> {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        QStandardPaths::setTestModeEnabled(true);
    }

    void TearDown() override {
        app.reset();
        AppConfig::cargarServidorGuardado(vacias);
    }

    // Lets the page's reads come back and the layouts settle.
    static void dejarQueCargue(int ms = 400) {
        QElapsedTimer reloj;
        reloj.start();
        while (reloj.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    void entrarComo(const CuentaDeMuestra& cuenta) {
        app = panelDePrueba(demo.base(), carpeta, llavero);
        app->resize(1280, 800);
        ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
        QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
        ASSERT_TRUE(esperar(app->auth().login(QString(), QString::fromLatin1(cuenta.correo),
                                              QString::fromLatin1(cuenta.clave), true)));
        ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1; }));
    }

    QString ubicacion() const { return app->vista()->router().ubicacion(); }

    DemoConRegistro demo;
    QTemporaryDir carpeta;
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    MemorySecureStorage llavero;
    std::unique_ptr<MarvessaApp> app;
};

TEST_P(MarcosDeMuestraTest, TheAccountGetsItsFrameAndEveryPathItReadsIsServed) {
    const CuentaDeMuestra& cuenta = GetParam();
    entrarComo(cuenta);
    const std::optional<AdminUser> usuario = app->auth().user();
    ASSERT_TRUE(usuario);
    EXPECT_EQ(usuario->role, QLatin1String(cuenta.rol));
    EXPECT_EQ(usuario->perfil, QLatin1String(cuenta.perfil));
    // The panel finds the account's offline copy under its business and its id.
    const std::optional<QString> token = esperar(app->dependencies().tokens.readAccessToken());
    ASSERT_TRUE(token);
    const std::optional<QString> clave = SinConexion::usuarioDelToken(*token);
    ASSERT_TRUE(clave);
    EXPECT_TRUE(clave->endsWith(u'_' + usuario->id)) << clave->toStdString();
    EXPECT_EQ(clave->startsWith(u"plataforma_"), usuario->sinEmpresa()) << clave->toStdString();
    const QString inicio = inicioDe(usuario);
    ASSERT_TRUE(waitFor([&] { return app->vista() && ubicacion() == inicio; }))
        << ubicacion().toStdString();
    // The lock's offer after a first sign-in is declined, so the frame shows.
    const auto declinarLaOferta = [] {
        for (QWidget* w : QApplication::allWidgets()) {
            auto* oferta = qobject_cast<QDialog*>(w);
            if (oferta && oferta->isVisible() && w->objectName() == u"oferta-del-candado") {
                oferta->reject();
                return true;
            }
        }
        return false;
    };
    if (!cuenta.obligada) {
        waitFor(declinarLaOferta, 3000);
    }
    // Every destination at a desktop's width, a phone's and the smallest window, each one
    // checked for cut texts and kept as a shot.
    QStringList rutas{inicio};
    if (!cuenta.obligada) {
        rutas.clear();
        for (const Destino& destino : destinationsFor(usuario)) {
            rutas << destino.ruta;
        }
    }
    for (const QSize tamano : {QSize(1280, 800), QSize(600, 800), QSize(300, 300)}) {
        app->resize(tamano);
        // The window goes no smaller than the phone layout needs.
        const int ancho = app->width();
        EXPECT_GE(ancho, std::max(tamano.width(), kAnchoMinimoDeVentana));
        EXPECT_GE(app->height(), std::max(tamano.height(), kAltoMinimoDeVentana));
        for (const QString& ruta : std::as_const(rutas)) {
            SCOPED_TRACE(ruta.toStdString() + " a " + std::to_string(ancho));
            app->vista()->router().go(ruta);
            ASSERT_TRUE(waitFor([&] { return ubicacion() == ruta; }));
            dejarQueCargue();
            const std::string nombre = std::string("marco-") + cuenta.rol + '-' + cuenta.perfil +
                                       QString(ruta).replace(u'/', u'-').toStdString() + '-' +
                                       std::to_string(ancho) + ".png";
            en_pantalla::capturar(app.get(), nombre.c_str());
        }
    }
    app->resize(1280, 800);
    app->vista()->router().go(inicio);
    ASSERT_TRUE(waitFor([&] { return ubicacion() == inicio; }));
    dejarQueCargue(1000);
    declinarLaOferta();
    dejarQueCargue();
    const std::string nombre = std::string("marco-") + cuenta.rol + '-' + cuenta.perfil + ".png";
    en_pantalla::capturar(app.get(), nombre.c_str());
    app.reset();
    for (const std::string& ruta : demo.leidasSinRespuesta()) {
        ADD_FAILURE() << "el servidor de demostración no tiene " << ruta;
    }
}

INSTANTIATE_TEST_SUITE_P(Cuentas, MarcosDeMuestraTest, ::testing::ValuesIn(kCuentas),
                         [](const ::testing::TestParamInfo<CuentaDeMuestra>& info) {
                             std::string nombre = std::string(info.param.rol) + '_' +
                                                  info.param.perfil;
                             return nombre;
                         });

}  // namespace
