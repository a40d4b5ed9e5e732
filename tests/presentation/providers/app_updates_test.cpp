// The application updates against the loopback server: the version file, the automatic check's
// pace, the download into the private folder and its checks.
#include "presentation/providers/app_updates.h"

#include "esperar.h"
#include "fake_server.h"
#include "manual_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr const char* kManifiesto = "/descargas/version-windows.json";
// The manifest names this path and the fake server serves the installer at it; a manifest that
// names another path must be refused.
constexpr const char* kInstalador = "/descargas/velarix-windows.exe";
const QString kNoSeConsulto = QStringLiteral(
    "No se pudo consultar la actualización. Comprueba la conexión y que el servidor esté "
    "encendido.");
const QString kNoSeCompleto = QStringLiteral(
    "La descarga no se completó. Comprueba la conexión y el espacio disponible y vuelve a "
    "intentarlo.");
const QString kNoSeVerifico = QStringLiteral(
    "No se pudo verificar o abrir el instalador. Vuelve a intentarlo; se descarga otra vez.");

// 200,003 bytes. The manifest takes its size and hash from this string, so both follow a change
// here, but the chunked body of the cancelling test must stay shorter than it.
const std::string kInstaladorBytes = std::string(200'000, 'v') + "fin";

// Gives 64 lowercase hex digits, two for each byte of the 32-byte digest.
std::string sha(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Size and hash describe kInstaladorBytes whatever the server later sends, so a test gets a
// mismatch by changing the served bytes alone. The default build 41 is one above the build 40 that
// crear() gives the installed package.
Json manifiesto(Json build = 41, std::int64_t minimo = 0) {
    return Json{{"version", "1.2.0"},
                {"buildNumber", build},
                {"installerPath", kInstalador},
                {"sha256", sha(kInstaladorBytes)},
                {"size", kInstaladorBytes.size()},
                {"minimo", minimo}};
}

class AppUpdatesTest : public ::testing::Test {
protected:
    AppUpdatesTest() { servidor = server.baseUrl().toString(); }

    // The lambda reads servidor each time it is called, so a test can point an existing object at
    // another server by assigning that member. Objects made in one test share the settings and the
    // clock.
    std::unique_ptr<AppUpdates> crear(QString paquete = QStringLiteral("1.1.4+40"),
                                      bool permitirHttpLocal = true) {
        return std::make_unique<AppUpdates>(
            preferencias, reloj,
            AppUpdates::Opciones{.servidor = [this] { return servidor; },
                                 .versionDelPaquete = paquete,
                                 .permitirHttpLocal = permitirHttpLocal});
    }

    // Tests call this again to change the answer, relying on the later registration for a path
    // replacing the earlier one.
    void publicar(const Json& m) { server.on("GET", kManifiesto, Respuesta{.body = m.dump()}); }

    void servirInstalador(std::string bytes) {
        server.on("GET", kInstalador,
                  Respuesta{.body = std::move(bytes), .contentType = "application/octet-stream"});
    }

    // The path is compared without its query, so a request counts whatever its t or v value; the
    // comparison adds 1 or 0.
    std::size_t pedidas(const char* ruta) const {
        std::size_t n = 0;
        for (const Peticion& p : server.peticiones()) {
            n += p.path == ruta;
        }
        return n;
    }

    FakeServer server;
    QString servidor;
    // Declared before the settings stored in it: members are destroyed in reverse order, so the
    // settings are closed before the folder is removed.
    QTemporaryDir carpeta;
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    // A fixed start, so that a time sent in a request can be compared exactly.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
};

TEST_F(AppUpdatesTest, InitializeReadsThePackageAndThePreference) {
    auto u = crear();
    esperar(u->initialize());
    EXPECT_TRUE(u->ready());
    EXPECT_EQ(u->installedBuild(), 40);
    EXPECT_EQ(u->installedVersion(), QStringLiteral("1.1.4 (40)"));
    EXPECT_TRUE(u->automatic()) << "absent preference";

    // No build part, a letter after the build digits, and no version before the plus sign. check()
    // is called without initialize(), so it has to find the package unreadable by itself and stop
    // before making a request.
    for (const char* paquete : {"1.1.4", "1.1.4+4x", "+40"}) {
        auto malo = crear(QString::fromLatin1(paquete));
        esperar(malo->check());
        EXPECT_FALSE(malo->ready()) << paquete;
        EXPECT_FALSE(malo->automatic());
        EXPECT_EQ(malo->statusText(),
                  QStringLiteral("No se pudo leer la versión instalada. Reinicia la aplicación."));
    }
    EXPECT_EQ(pedidas(kManifiesto), 0u);
}

TEST_F(AppUpdatesTest, CheckComparesOnlyBuildNumbersAndRefusesABadManifest) {
    auto u = crear();
    publicar(manifiesto(40));
    esperar(u->check());
    EXPECT_EQ(u->statusText(), QStringLiteral("Ya tienes la versión más reciente."));
    EXPECT_FALSE(u->available());

    Json mayor = manifiesto(41);
    // A name lower than the installed 1.1.4 must not matter: the offer follows from build 41 being
    // above build 40.
    mayor["version"] = "0.0.1";
    publicar(mayor);
    esperar(u->check());
    ASSERT_TRUE(u->available());
    EXPECT_EQ(u->available()->buildNumber, 41);
    EXPECT_EQ(u->availableFrom(), servidor);
    EXPECT_EQ(u->statusText(), QStringLiteral("Disponible: 0.0.1. Al instalarla, Velarix se "
                                              "cierra un momento y se vuelve a abrir."));
    const Peticion pedido = server.peticiones().back();
    EXPECT_EQ(pedido.header("Cache-Control"), "no-cache");
    EXPECT_FALSE(pedido.header("Authorization").has_value());
    const QUrlQuery consulta(QString::fromStdString(pedido.query));
    EXPECT_EQ(consulta.queryItems().size(), 1);
    // The clock has not moved since the check, so t must match to the millisecond: 1800000000000.
    EXPECT_EQ(consulta.queryItemValue(QStringLiteral("t")), QString::number(reloj.ahoraMs()));

    struct Caso {
        const char* nombre;
        Respuesta respuesta;
    };
    Json decimal = manifiesto();
    // Stays a floating-point number in the JSON text. Accepted as 12 it would be older than build
    // 40 and give the up-to-date message, so the expected error shows that the type itself is
    // refused.
    decimal["buildNumber"] = 12.0;
    Json corto = manifiesto();
    // Valid hex digits, but one short of the 64 of a SHA-256.
    corto["sha256"] = std::string(63, 'a');
    Json otraRuta = manifiesto();
    otraRuta["installerPath"] = "/descargas/otro.exe";
    // The redirect and the server error carry a valid manifest as their body, so the status alone
    // has to cause the refusal.
    const Caso casos[] = {
        {"buildNumber 12.0", Respuesta{.body = decimal.dump()}},
        {"hash of 63", Respuesta{.body = corto.dump()}},
        {"another installer path", Respuesta{.body = otraRuta.dump()}},
        {"not JSON", Respuesta{.body = "<html>"}},
        {"a redirect", Respuesta{.status = 302,
                                 .body = manifiesto().dump(),
                                 .headers = {{"Location", "https://otro.ec/v.json"}}}},
        {"a server error", Respuesta{.status = 500, .body = manifiesto().dump()}},
    };
    // The same object still holds the offer of build 41 when the first case runs, so a failed
    // check must also drop an offer found earlier.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        server.on("GET", kManifiesto, c.respuesta);
        esperar(u->check());
        EXPECT_EQ(u->statusText(), kNoSeConsulto);
        EXPECT_FALSE(u->available());
        EXPECT_FALSE(u->checking());
    }
}

TEST_F(AppUpdatesTest, AVersionFileTooLargeOrTrickledIsGivenUp) {
    const std::string valido = manifiesto(41).dump();
    // Spaces after a JSON document leave it valid, so the oversized bodies can be refused for
    // their length but not for their syntax.
    const std::string relleno(4096, ' ');
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
    };
    // The chunk functions receive the bytes sent so far, and an empty string ends the body. The
    // endless case sends a space every 100 ms, well inside the 300 ms receive time-out, so a limit
    // on silence alone would never stop it; at ten bytes a second the 1024-byte limit would take
    // over a minute.
    const Caso casos[] = {
        {"past the limit", Respuesta{.body = valido + relleno}},
        {"past the limit without a declared length",
         Respuesta{.contentType = "application/x-prueba",
                   .trozos =
                       [valido, relleno](std::size_t enviados) {
                           return enviados == 0 ? valido : enviados < 8192 ? relleno : "";
                       }}},
        {"a byte every 100 ms without end",
         Respuesta{
             .contentType = "application/x-prueba",
             .trozos = [valido](std::size_t enviados) { return enviados == 0 ? valido : " "; },
             .entreTrozos = 100ms}},
        {"within the limits", Respuesta{.body = valido}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Built directly because crear() does not set the time-outs or the size limit. A new
        // object for each case also starts without an offer from the case before.
        AppUpdates u(preferencias, reloj,
                     {.servidor = [this] { return servidor; },
                      .versionDelPaquete = QStringLiteral("1.1.4+40"),
                      .permitirHttpLocal = true,
                      .tiemposDelManifiesto = {.conexion = 1s, .recepcion = 300ms},
                      .limiteDelManifiesto = 1024});
        server.on("GET", kManifiesto, c.respuesta);
        QElapsedTimer cronometro;
        cronometro.start();
        esperar(u.check(), 10000);
        // The readable case is recognised by its position, so it must stay last in the table.
        const bool leido = &c == &casos[std::size(casos) - 1];
        EXPECT_EQ(u.available().has_value(), leido);
        if (!leido) {
            EXPECT_EQ(u.statusText(), kNoSeConsulto);
        }
        // Four receive time-outs at most.
        EXPECT_LT(cronometro.elapsed(), 3000);
    }
}

TEST_F(AppUpdatesTest, OnlyHttpsOrThisMachineWhenAllowed) {
    publicar(manifiesto());
    auto sinPermiso = crear(QStringLiteral("1.1.4+40"), false);
    // The address is the loopback server with a good manifest published, so the zero requests
    // counted at the end show that the refusal comes before the network.
    esperar(sinPermiso->check());
    EXPECT_EQ(sinPermiso->statusText(), kNoSeConsulto);

    auto conPermiso = crear();
    // Takes effect on the object already created, because its lambda reads servidor when the check
    // runs.
    servidor = QStringLiteral("http://ejemplo.invalid");
    esperar(conPermiso->check());
    EXPECT_EQ(conPermiso->statusText(), kNoSeConsulto) << "plain http to another machine";
    EXPECT_EQ(pedidas(kManifiesto), 0u);
}

TEST_F(AppUpdatesTest, AutomaticCheckWaitsSixHoursPerServerAndAsks) {
    auto u = crear();
    publicar(manifiesto(41));
    esperar(u->checkAutomatically());
    EXPECT_EQ(pedidas(kManifiesto), 1u);
    EXPECT_TRUE(u->showQuestion());

    // One minute short of the six hours.
    reloj.advance(5h + 59min);
    esperar(u->resume());
    EXPECT_EQ(pedidas(kManifiesto), 1u) << "same server, under six hours";

    FakeServer otro;
    otro.on("GET", kManifiesto, Respuesta{.body = manifiesto(41).dump()});
    servidor = otro.baseUrl().toString();
    esperar(u->resume());
    EXPECT_EQ(otro.peticiones().size(), 1u) << "another server checks at once";

    servidor = server.baseUrl().toString();
    // Now six hours after the first check of this server and one minute after the check of the
    // other one.
    reloj.advance(1min);
    esperar(u->resume());
    EXPECT_EQ(pedidas(kManifiesto), 2u) << "the last check was against the other server";

    esperar(u->setAutomatic(false));
    EXPECT_FALSE(preferencias.value(QLatin1String(AppUpdates::kPreferencia)).toBool());
    // Seven hours would make a check due, so the stored preference is what holds it back.
    reloj.advance(7h);
    esperar(u->resume());
    EXPECT_EQ(pedidas(kManifiesto), 2u) << "automatic updates off";
}

TEST_F(AppUpdatesTest, AVerifiedDownloadIsReportedAndNeverRun) {
    auto u = crear();
    publicar(manifiesto(41));
    servirInstalador(kInstaladorBytes);
    esperar(u->check());
    // Attached before the download starts, since a spy records only the signals sent after its
    // creation.
    QSignalSpy verificado(u.get(), &AppUpdates::instaladorVerificado);
    std::vector<double> avances;
    QObject::connect(u.get(), &SessionNotifier::changed, [&] {
        // Other changes are notified through the same signal, so progress is kept only while a
        // download runs.
        if (u->downloading()) {
            avances.push_back(u->progress());
        }
    });
    esperar(u->download());
    ASSERT_EQ(verificado.size(), 1);
    const QString ruta = verificado.at(0).at(0).toString();
    EXPECT_EQ(ruta, u->rutaDeDescarga(41));
    EXPECT_FALSE(QFileInfo::exists(ruta)) << "nothing fetched stays on this system";
    // The signal shows that size and hash were accepted, so here the text reports that the
    // installer was not opened.
    EXPECT_EQ(u->statusText(), kNoSeVerifico);
    EXPECT_FALSE(u->downloaded());
    // Whole percents from 0 to 100 make 101 values, which leaves room for one more notification.
    EXPECT_LE(avances.size(), 102u) << "at most once per whole percent";
    const Peticion pedido = server.peticiones().back();
    EXPECT_EQ(pedido.path, kInstalador);
    EXPECT_EQ(pedido.query, "v=41");
}

TEST_F(AppUpdatesTest, TooManyOrTooFewBytesOrAnotherHashAreDeleted) {
    struct Caso {
        const char* nombre;
        std::string bytes;
        QString estado;
    };
    std::string otros = kInstaladorBytes;
    // Same length with one byte changed, so the size check passes and the hash has to catch it.
    otros[10] = 'w';
    // Sizes of 200,004 and 200,002 against the declared 200,003. Their hashes differ too, yet they
    // must report an incomplete download, so the size is judged before the hash.
    const Caso casos[] = {
        {"one byte too many", kInstaladorBytes + "x", kNoSeCompleto},
        {"one byte too few", kInstaladorBytes.substr(1), kNoSeCompleto},
        {"another hash", otros, kNoSeVerifico},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto u = crear();
        publicar(manifiesto(41));
        servirInstalador(c.bytes);
        esperar(u->check());
        QSignalSpy verificado(u.get(), &AppUpdates::instaladorVerificado);
        esperar(u->download());
        EXPECT_EQ(u->statusText(), c.estado);
        EXPECT_TRUE(u->failed());
        EXPECT_FALSE(u->downloading());
        EXPECT_FALSE(u->downloaded());
        EXPECT_EQ(verificado.size(), 0);
        const QString ruta = u->rutaDeDescarga(41);
        EXPECT_FALSE(QFileInfo::exists(ruta));
        // The whole folder is checked, so a partial file left under another name would also be
        // noticed.
        EXPECT_TRUE(QDir(QFileInfo(ruta).absolutePath()).isEmpty());
    }
}

TEST_F(AppUpdatesTest, CancellingSaysSoWithoutAFailure) {
    auto u = crear();
    publicar(manifiesto(41));
    // 150 chunks of 1000 bytes, 5 ms apart, keep the transfer open for about 750 ms. The body ends
    // at 150,000 of 200,003 bytes, so a cancellation that had no effect would end as a failed
    // download instead.
    server.on("GET", kInstalador,
              Respuesta{.contentType = "application/octet-stream",
                        .trozos =
                            [](std::size_t enviados) {
                                return enviados < 150'000 ? std::string(1000, 'v') : std::string();
                            },
                        .entreTrozos = 5ms});
    esperar(u->check());
    auto descarga = u->download();
    // Cancels only after some bytes have arrived, so that a transfer in progress is interrupted
    // and not one still to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return u->progress() > 0; }, 10000));
    u->cancelDownload();
    esperar(std::move(descarga));
    EXPECT_EQ(u->statusText(), QStringLiteral("Descarga cancelada."));
    EXPECT_FALSE(u->failed());
    EXPECT_FALSE(QFileInfo::exists(u->rutaDeDescarga(41)));
}

TEST_F(AppUpdatesTest, AForcedUpdateCannotBePutOff) {
    struct Caso {
        std::int64_t minimo;
        bool forzada;
    };
    // The installed build is 40: a minimum of 41 is above it and forces the update, while a
    // minimum of 40 is already met. The clock stands still between the cases, so the second
    // automatic check relies on a new object not being held to the six hours of the first.
    for (const Caso& c : {Caso{41, true}, Caso{40, false}}) {
        SCOPED_TRACE(c.minimo);
        auto u = crear();
        publicar(manifiesto(41, c.minimo));
        esperar(u->checkAutomatically());
        ASSERT_TRUE(u->showQuestion());
        EXPECT_EQ(u->forced(), c.forzada);
        // Puts the question off; a forced update has to keep showing it.
        u->despues();
        EXPECT_EQ(u->showQuestion(), c.forzada);
    }
}

}  // namespace
