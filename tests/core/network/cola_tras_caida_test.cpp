// Queued changes survive a process that is killed outright.
#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "esperar.h"
#include "fake_server.h"
#include "llavero_en_archivo.h"
#include "memory_secure_storage.h"
#include "token_de_prueba.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One by one through the client, or handed to the store at once (one burst).
class ColaTrasCaida : public ::testing::TestWithParam<const char*> {};

TEST_P(ColaTrasCaida, AKilledProcessLosesNothingQueuedAndEachChangeGoesUpOnce) {
    QTemporaryDir carpeta;
    FakeServer server;
    server.bajar();

    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList argumentos = {carpeta.path(), server.baseUrl().toString()};
    if (*GetParam() != '\0') {
        argumentos << QString::fromLatin1(GetParam());
    }
    hijo.start(QStringLiteral(COLA_TRAS_CAIDA_HIJO), argumentos);
    ASSERT_TRUE(hijo.waitForStarted());
    QStringList ids;
    bool encolados = false;
    while (!encolados && hijo.waitForReadyRead(20000)) {
        while (hijo.canReadLine()) {
            const QString linea = QString::fromUtf8(hijo.readLine()).trimmed();
            if (linea == u"queued") {
                encolados = true;
            } else {
                ids << linea;
            }
        }
    }
    ASSERT_TRUE(encolados);
    hijo.kill();
    ASSERT_TRUE(hijo.waitForFinished());
    EXPECT_EQ(hijo.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(ids.size(), 3);

    server.on("POST", "/api/admin/notas", Respuesta{.body = "{}"});
    server.subir();
    LlaveroEnArchivo llaves(QDir(carpeta.path()).filePath(QStringLiteral("llavero.json")));
    MemorySecureStorage llavero;
    SecureTokenStorage tokens(llavero);
    ClavesSeguras seguras(llaves);
    SystemClock reloj;
    const QString ruta = carpeta.path();
    SinConexion sinConexion([ruta] { return std::optional<QString>(ruta); }, seguras, reloj);
    ApiClient api(sinConexion, tokens, reloj, server.baseUrl());
    esperar(tokens.saveSession(jwtDePrueba("u1")));
    esperar(api.subirLaCola());

    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(peticiones[i].header("Idempotency-Key"), ids[i].toStdString());
        EXPECT_EQ(Json::parse(peticiones[i].body), Json({{"n", i + 1}}));
    }
    EXPECT_TRUE(esperar(api.colaPropia()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modos, ColaTrasCaida, ::testing::Values("", "juntos"));

}  // namespace
