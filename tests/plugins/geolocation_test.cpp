// The plug-in over Qt Positioning's real sources: a recording replayed by Qt's NMEA source, a
// receiver without a fix, and sources that are not there.
#include "bombear.h"
#include "geolocation/qt_geolocation.h"
#include "printers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(FalloDeUbicacion fallo, std::ostream* os) {
    constexpr const char* nombres[] = {"sinPermiso", "sinFuente", "tiempoAgotado", "error"};
    *os << nombres[static_cast<int>(fallo)];
}

namespace {

using namespace std::chrono_literals;

QString grabacion(const char* nombre) {
    return QStringLiteral(MARVESSA_DATOS_DE_PLUGINS "/") + QString::fromUtf8(nombre);
}

// Qt's NMEA source replays a file named this way at the pace it was recorded.
QtGeolocation::Opciones nmeaDe(const QString& ruta) {
    return {.fuente = QStringLiteral("nmea"),
            .parametros = {{QStringLiteral("nmea.source"), QStringLiteral("file://") + ruta}}};
}

// Every answer one call got, and when (since the call), so that a second one shows.
struct Respuestas {
    std::vector<ResultadoDeUbicacion> dadas;
    std::vector<qint64> alCabo;
    QElapsedTimer desde;
};

std::shared_ptr<Respuestas> pedirPosicion(Geolocation& ubicacion,
                                          std::chrono::milliseconds limite) {
    auto respuestas = std::make_shared<Respuestas>();
    respuestas->desde.start();
    ubicacion.posicion(limite, [respuestas](const ResultadoDeUbicacion& resultado) {
        respuestas->dadas.push_back(resultado);
        respuestas->alCabo.push_back(respuestas->desde.elapsed());
    });
    return respuestas;
}

bool respondida(const std::shared_ptr<Respuestas>& respuestas) {
    return bombearHasta([&] { return !respuestas->dadas.empty(); }, 10'000);
}

// Runs the event loop for a while, past any answer that should not come.
void dejarPasar(std::chrono::milliseconds rato) {
    bombearHasta([] { return false; }, static_cast<int>(rato.count()));
}

// The recording's fixes, one a second.
QString fix(int segundo) {
    return QDateTime(QDate(2024, 3, 15), QTime(15, 30, segundo), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

QString cuando(const ResultadoDeUbicacion& resultado) {
    return resultado.posicion ? resultado.posicion->cuando.toString(Qt::ISODateWithMs) : QString();
}

TEST(QtGeolocation, TheRecordedFixIsThePositionAndTheSourceIsKept) {
    const QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("quito.nmea"));
    // The recording appears only after construction: the source is looked up at the first call.
    QtGeolocation ubicacion(nmeaDe(ruta));
    ASSERT_TRUE(QFile::copy(grabacion("quito.nmea"), ruta));

    const auto primera = pedirPosicion(ubicacion, 5s);
    EXPECT_TRUE(primera->dadas.empty()) << "answered inside the call";
    ASSERT_TRUE(respondida(primera));
    const ResultadoDeUbicacion& resultado = primera->dadas.front();
    ASSERT_TRUE(resultado.ok()) << testing::PrintToString(resultado.fallo);
    EXPECT_NEAR(resultado.posicion->latitud, -0.180653, 1e-6);
    EXPECT_NEAR(resultado.posicion->longitud, -78.467834, 1e-6);
    EXPECT_EQ(cuando(resultado), fix(0));
    // NMEA gives an accuracy only with the receiver's range error, which nobody told the source.
    EXPECT_FALSE(resultado.posicion->precisionMetros.has_value());

    // The same source goes on with the recording: a new one would start over at its first fix.
    const auto segunda = pedirPosicion(ubicacion, 5s);
    ASSERT_TRUE(respondida(segunda));
    EXPECT_EQ(cuando(segunda->dadas.front()), fix(1));
    EXPECT_EQ(primera->dadas.size(), 1u);
}

TEST(QtGeolocation, ASourceThatIsNotThereAnswersSinFuente) {
    const struct {
        const char* fuente;
        const char* nmea;
    } casos[] = {
        {"no-existe", nullptr},
        {"nmea", "file:///no/existe/recorrido.nmea"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.fuente);
        QtGeolocation::Opciones opciones;
        opciones.fuente = QString::fromUtf8(caso.fuente);
        if (caso.nmea) {
            opciones.parametros.insert(QStringLiteral("nmea.source"), QString::fromUtf8(caso.nmea));
        }
        QtGeolocation ubicacion(opciones);
        // Asked twice: the failed look-up is kept and answers each call once.
        const auto primera = pedirPosicion(ubicacion, 1s);
        const auto segunda = pedirPosicion(ubicacion, 1s);
        ASSERT_TRUE(respondida(primera));
        ASSERT_TRUE(respondida(segunda));
        for (const auto& respuestas : {primera, segunda}) {
            ASSERT_EQ(respuestas->dadas.size(), 1u);
            EXPECT_FALSE(respuestas->dadas.front().ok());
            EXPECT_EQ(respuestas->dadas.front().fallo, FalloDeUbicacion::sinFuente);
        }
    }
}

TEST(QtGeolocation, AReceiverWithoutAFixRunsOutOfTimeOnce) {
    const QTemporaryDir carpeta;
    const QString vacio = carpeta.filePath(QStringLiteral("vacio.nmea"));
    ASSERT_TRUE(QFile(vacio).open(QIODevice::WriteOnly));
    for (const QString& ruta : {grabacion("sin_fix.nmea"), vacio}) {
        SCOPED_TRACE(ruta.toStdString());
        QtGeolocation ubicacion(nmeaDe(ruta));
        const auto respuestas = pedirPosicion(ubicacion, 300ms);
        ASSERT_TRUE(respondida(respuestas));
        EXPECT_EQ(respuestas->dadas.front().fallo, FalloDeUbicacion::tiempoAgotado);
        // Qt's coarse timers may end a little early, never much.
        EXPECT_GE(respuestas->alCabo.front(), 250);
        // Past the plug-in's own limit too: the source's time-out and it answer once together.
        dejarPasar(1s);
        EXPECT_EQ(respuestas->dadas.size(), 1u);
    }
}

TEST(QtGeolocation, OverlappingCallsShareOneFix) {
    QtGeolocation ubicacion(nmeaDe(grabacion("quito.nmea")));
    // The first fix is read at once; the next comes a second later and both calls wait for it.
    ASSERT_TRUE(respondida(pedirPosicion(ubicacion, 1s)));
    const auto una = pedirPosicion(ubicacion, 2s);
    const auto otra = pedirPosicion(ubicacion, 2s);
    ASSERT_TRUE(respondida(una));
    ASSERT_TRUE(respondida(otra));
    // Past both calls' own limits, which must not answer them again.
    dejarPasar(2'600ms - std::chrono::milliseconds(una->desde.elapsed()));
    for (const auto& respuestas : {una, otra}) {
        ASSERT_EQ(respuestas->dadas.size(), 1u);
        EXPECT_EQ(cuando(respuestas->dadas.front()), fix(1));
    }
}

TEST(QtGeolocation, OverlappingCallsWithoutAFixEachEndAtTheirOwnLimit) {
    // The source runs one request at a time: on the first call's limit, whichever is shorter.
    const struct {
        std::chrono::milliseconds primero;
        std::chrono::milliseconds segundo;
    } casos[] = {
        {300ms, 2s},
        {2s, 300ms},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.primero.count());
        QtGeolocation ubicacion(nmeaDe(grabacion("sin_fix.nmea")));
        const auto primero = pedirPosicion(ubicacion, caso.primero);
        const auto segundo = pedirPosicion(ubicacion, caso.segundo);
        ASSERT_TRUE(respondida(primero));
        ASSERT_TRUE(respondida(segundo));
        dejarPasar(3s - std::chrono::milliseconds(primero->desde.elapsed()));
        for (const auto& [respuestas, limite] :
             {std::pair{primero, caso.primero}, std::pair{segundo, caso.segundo}}) {
            ASSERT_EQ(respuestas->dadas.size(), 1u);
            EXPECT_EQ(respuestas->dadas.front().fallo, FalloDeUbicacion::tiempoAgotado);
            EXPECT_GE(respuestas->alCabo.front(), limite.count() * 9 / 10);
        }
        // The shorter one ends long before the longer limit, also when the source runs on that.
        const auto& corto = caso.primero < caso.segundo ? primero : segundo;
        EXPECT_LT(corto->alCabo.front(), (std::max(caso.primero, caso.segundo) - 500ms).count());
    }
}

TEST(QtGeolocation, CallsStillWaitingWhenThePlugInGoesAreDropped) {
    auto conFix = std::make_unique<QtGeolocation>(nmeaDe(grabacion("quito.nmea")));
    auto sinFixAun = std::make_unique<QtGeolocation>(nmeaDe(grabacion("sin_fix.nmea")));
    // The recording's fix is read inside the call; its answer would come from the event loop.
    const auto leida = pedirPosicion(*conFix, 1s);
    const auto esperando = pedirPosicion(*sinFixAun, 200ms);
    conFix.reset();
    dejarPasar(100ms);
    sinFixAun.reset();
    dejarPasar(1s);
    EXPECT_TRUE(leida->dadas.empty());
    EXPECT_TRUE(esperando->dadas.empty());
}

TEST(QtGeolocation, PermissionIsGrantedWithoutAQuestion) {
    QtGeolocation ubicacion;
    std::vector<PermisoDeUbicacion> dados;
    ubicacion.permiso([&](PermisoDeUbicacion permiso) { dados.push_back(permiso); });
    ubicacion.pedirPermiso([&](PermisoDeUbicacion permiso) { dados.push_back(permiso); });
    EXPECT_EQ(dados, (std::vector{PermisoDeUbicacion::concedido, PermisoDeUbicacion::concedido}));
}

}  // namespace
