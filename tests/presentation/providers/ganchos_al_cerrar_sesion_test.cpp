/*
 * Checks that hooks registered for the close of a session run one after another, and that one
 * which throws or outlasts the time limit gives way to the next. The hooks are coroutines that
 * fail at once or wait for a QObject's name to change, so the test decides when the waiting ones
 * end. Time moves only when the manual clock is advanced, and a message handler installed for the
 * test gathers the warnings it then compares.
 */
#include "presentation/providers/ganchos_al_cerrar_sesion.h"

#include "esperar.h"
#include "manual_clock.h"

#include <QCoro/QCoroSignal>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The session category's warnings while it lives.
class AvisosDeSesion {
public:
    AvisosDeSesion() { anterior_ = qInstallMessageHandler(&AvisosDeSesion::anotar); }
    ~AvisosDeSesion() { qInstallMessageHandler(anterior_); }

    // Static because Qt takes a plain function pointer as handler, with no instance to write to.
    // The list outlives the object, hence the clearing before use.
    static QStringList& lineas() {
        static QStringList todas;
        return todas;
    }

private:
    static void anotar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        if (tipo == QtWarningMsg && qstrcmp(contexto.category, "marvessa.session") == 0) {
            lineas() << texto;
        }
    }

    QtMessageHandler anterior_;
};

void bombear(int ms = 100) {
    bombearHasta([] { return false; }, ms);
}

QCoro::Task<void> hastaQueAvise(QObject* aviso) {
    co_await qCoro(aviso, &QObject::objectNameChanged);
}

QCoro::Task<void> avisaYFalla(QObject* aviso) {
    co_await qCoro(aviso, &QObject::objectNameChanged);
    throw std::runtime_error("tarde y roto");
}

QCoro::Task<void> falla() {
    throw std::runtime_error("gancho roto");
    // Unreachable, but it makes this a coroutine: the exception is kept in the task and comes out
    // when awaited, not from the call.
    co_return;
}

QCoro::Task<void> fallaSinStdException() {
    throw 7;
    co_return;
}

TEST(GanchosAlCerrarSesion, AHookThatFailsOrRunsOverIsLoggedAndNeverHoldsUpTheNext) {
    AvisosDeSesion::lineas().clear();
    const AvisosDeSesion avisos;
    ManualClock reloj(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC));
    GanchosAlCerrarSesion ganchos(reloj);
    QObject aTiempo;
    QObject colgado;
    std::vector<std::string> orden;
    ganchos.agregar([&] {
        orden.push_back("a tiempo");
        return hastaQueAvise(&aTiempo);
    });
    ganchos.agregar([&] {
        orden.push_back("falla");
        return falla();
    });
    ganchos.agregar([&] {
        orden.push_back("ajeno");
        return fallaSinStdException();
    });
    ganchos.agregar([&] {
        orden.push_back("cuelga");
        return avisaYFalla(&colgado);
    });
    const GanchosAlCerrarSesion::Id ultimo = ganchos.agregar([&] {
        orden.push_back("último");
        return falla();
    });

    auto corrida = ganchos.correr();
    // The run is already under way and must still reach this hook.
    ganchos.quitar(ultimo);
    bombear();
    EXPECT_EQ(orden, (std::vector<std::string>{"a tiempo"}));
    // Ending in time starts the next hook at once, with no time gone by.
    aTiempo.setObjectName(QStringLiteral("listo"));
    bombear();
    EXPECT_EQ(orden, (std::vector<std::string>{"a tiempo", "falla", "ajeno", "cuelga"}));
    EXPECT_FALSE(corrida.isReady());

    // Puts the hanging hook at its limit, which lets the last one start.
    reloj.advance(GanchosAlCerrarSesion::kLimite);
    esperar(corrida);
    EXPECT_EQ(orden.back(), "último") << "removed during a run, it still ran in that run";
    // In order: the second hook, the time limit, the last hook. The thrown int adds no line here.
    ASSERT_EQ(AvisosDeSesion::lineas().size(), 3)
        << AvisosDeSesion::lineas().join(u'\n').toStdString();
    EXPECT_TRUE(AvisosDeSesion::lineas()[0].contains(u"gancho roto"));
    EXPECT_TRUE(AvisosDeSesion::lineas()[1].contains(u"3000 ms"));
    EXPECT_TRUE(AvisosDeSesion::lineas()[2].contains(u"gancho roto"));

    // The hook cut off goes on alone; its late failure is still logged, once.
    AvisosDeSesion::lineas().clear();
    colgado.setObjectName(QStringLiteral("tarde"));
    bombear();
    ASSERT_EQ(AvisosDeSesion::lineas().size(), 1);
    EXPECT_TRUE(AvisosDeSesion::lineas()[0].contains(u"tarde y roto"));
}

}  // namespace
