// The update views over a real AppUpdates and the loopback server.
#include "presentation/screens/actualizaciones/vistas_de_actualizacion.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/app_updates.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Only the minimum varies between tests. Build 41 is one above the installed 40, and the size is
// 70 × 1024 × 1024 bytes, which the views show as 70 MB. The 64 characters of sha256 are the
// length of such a hash in hexadecimal.
Json manifiesto(std::int64_t minimo) {
    return Json{{"version", "1.2.0"},
                {"buildNumber", 41},
                {"installerPath", "/descargas/velarix-windows.exe"},
                {"sha256", std::string(64, 'b')},
                {"size", 73'400'320},
                {"minimo", minimo}};
}

class VistasDeActualizacionTest : public ::testing::Test {
protected:
    VistasDeActualizacionTest() { AppTheme::light().apply(*qApp); }

    // Gives back a holder that has already asked: the route is set first and the check is awaited,
    // so the views built on it start from a known answer. The holder's server function captures
    // this fixture, so it must not outlive it.
    std::unique_ptr<AppUpdates> preguntar(std::int64_t minimo) {
        server.on("GET", "/descargas/version-windows.json",
                  Respuesta{.body = manifiesto(minimo).dump()});
        // "1.1.4+40" carries version and build in one text; the card later shows them as "1.1.4
        // (40)".
        auto u = std::make_unique<AppUpdates>(
            preferencias, reloj,
            AppUpdates::Opciones{.servidor = [this] { return server.baseUrl().toString(); },
                                 .versionDelPaquete = QStringLiteral("1.1.4+40"),
                                 .permitirHttpLocal = true});
        esperar(u->checkAutomatically());
        return u;
    }

    void captura(QWidget* w, const char* nombre) { en_pantalla::capturar(w, nombre); }

    FakeServer server;
    QTemporaryDir carpeta;
    // Needs carpeta to be built already, so the order of these two members matters. The file lies
    // in the temporary folder, which keeps the user's own settings out of the test.
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
};

TEST(TextosDeActualizacion, MegabytesAndPercent) {
    // 73,400,320 / 1,048,576 is exactly 70. The fraction 0.425 is 42.5 %, shown rounded up as 43.
    EXPECT_EQ(megas(73'400'320), QStringLiteral("70"));
    EXPECT_EQ(textoDeDescarga(0.425), QStringLiteral("Descargando 43 %"));
}

// The installed build is 40. A minimum of 41 lies above it, so the update is forced and cannot be
// put off; a minimum of 40 is already met, so the question can be postponed.
TEST_F(VistasDeActualizacionTest, AMinimumAboveTheInstalledBuildRemovesDespues) {
    struct Caso {
        std::int64_t minimo;
        bool despues;
        const char* titulo;
        const char* captura;
    };
    for (const Caso& c :
         {Caso{41, false, "Hay que actualizar Velarix", "actualizar-forzada.png"},
          Caso{40, true, "Hay una versión nueva de Velarix", "actualizar-pregunta.png"}}) {
        SCOPED_TRACE(c.minimo);
        auto u = preguntar(c.minimo);
        // Declared after the holder, so the window and the question inside it are destroyed first.
        QWidget ventana;
        ventana.setProperty("rol", QStringLiteral("pagina"));
        auto* pregunta = new AppUpdateQuestion(*u, &ventana);
        // A widget counts as visible only once its window is shown, so the checks have to follow
        // this call.
        showWidget(&ventana, QSize(900, 640));
        EXPECT_TRUE(requerido(&ventana, "pregunta-actualizar")->isVisible());
        EXPECT_EQ(pregunta->geometry(), ventana.rect()) << "the barrier covers the window";
        EXPECT_EQ(requerido<QLabel>(&ventana, "pregunta-actualizar-titulo")->text(),
                  QString::fromUtf8(c.titulo));
        EXPECT_TRUE(requerido<QLabel>(&ventana, "pregunta-actualizar-texto")
                        ->text()
                        .contains(QStringLiteral("(70 MB)")));
        // The button exists in both cases and is merely hidden when the update is forced;
        // requerido must find it either way.
        auto* despues = requerido<QPushButton>(&ventana, "actualizar-despues");
        EXPECT_EQ(despues->isVisible(), c.despues);
        EXPECT_EQ(requerido<QPushButton>(&ventana, "actualizar-ahora")->text(),
                  QStringLiteral("Actualizar ahora"));
        captura(&ventana, c.captura);
        if (c.despues) {
            QTest::mouseClick(despues, Qt::LeftButton);
            EXPECT_FALSE(pregunta->isVisible());
        }
    }
}

TEST_F(VistasDeActualizacionTest, TheCardAndTheBandFollowTheHolder) {
    // A minimum of 0 lies below build 40, so the update is offered but not forced.
    auto u = preguntar(0);
    QWidget ventana;
    ventana.setProperty("rol", QStringLiteral("pagina"));
    auto* capa = new QVBoxLayout(&ventana);
    capa->addWidget(new AppUpdateNotice(*u, &ventana));
    capa->addWidget(new AppUpdateCard(*u, &ventana));
    capa->addStretch();
    showWidget(&ventana, QSize(700, 480));
    EXPECT_EQ(requerido<QLabel>(&ventana, "actualizaciones-version")->text(),
              QStringLiteral("Versión instalada: 1.1.4 (40)"));
    EXPECT_TRUE(requerido(&ventana, "aviso-actualizacion")->isVisible());
    EXPECT_EQ(requerido<QPushButton>(&ventana, "actualizaciones-descargar")->text(),
              QStringLiteral("Descargar e instalar"));
    // Compares just the start, which leaves the rest of the sentence free to change.
    EXPECT_TRUE(requerido<QLabel>(&ventana, "actualizaciones-estado")
                    ->text()
                    .startsWith(QStringLiteral("Disponible: 1.2.0.")));
    captura(&ventana, "actualizaciones-tarjeta.png");

    // Turning the automatic checks off takes the notice away at once, with no new check and
    // without rebuilding the widget.
    esperar(u->setAutomatic(false));
    EXPECT_FALSE(requerido(&ventana, "aviso-actualizacion")->isVisible());
}

}  // namespace
