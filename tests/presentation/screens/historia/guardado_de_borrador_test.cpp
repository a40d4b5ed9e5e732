/*
 * Tests a draft saver that waits for a pause in editing before it sends, using a clock set by hand
 * and a save function whose answers the test gives. A test marks edits, advances the clock, looks
 * at the recorded calls, then answers the waiting one and pumps the event loop until the saver has
 * taken the answer in. Failures travel as values in the answer and turn back into exceptions
 * inside the coroutine the saver awaits. The clock and the scripted save have to outlive the
 * saver.
 */
#include "presentation/screens/historia/guardado_de_borrador.h"

#include "core/errors/api_exception.h"

#include "bombear.h"
#include "esperar.h"
#include "manual_clock.h"

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

// A named namespace: the file shares a unity batch with the other screen tests.
namespace guardado_de_borrador_test {

// When `fallo` is set it decides the outcome and `revision` is ignored.
struct Respuesta {
    qint64 revision = 0;
    std::exception_ptr fallo;
};

// The future comes by value so that the coroutine's frame keeps its own handle while suspended; a
// reference could dangle once the calling lambda has returned.
QCoro::Task<qint64> responder(QFuture<Respuesta> futuro) {
    const Respuesta respuesta = co_await futuro;
    if (respuesta.fallo) {
        std::rethrow_exception(respuesta.fallo);
    }
    co_return respuesta.revision;
}

// The editor's save as a test scripts it: each call notes the revision it was given and the
// editor's text at that moment, and waits until the test answers it.
class GuardadoGuionado {
public:
    struct Llamada {
        qint64 revision;
        QString texto;
    };

    // Copied at the moment of a call, so a text set after the edit but before the save is the one
    // recorded.
    QString texto;
    std::vector<Llamada> llamadas;

    // The returned function holds `this`, so the script must stay at its address for as long as
    // the function can be called.
    GuardadoDeBorrador::Guardar funcion() {
        return [this](qint64 revision) {
            llamadas.push_back({revision, texto});
            auto promesa = std::make_unique<QPromise<Respuesta>>();
            // Started but not finished, the future makes the co_await in `responder` suspend until
            // `dar` finishes it.
            promesa->start();
            QFuture<Respuesta> futuro = promesa->future();
            promesas_.push_back(std::move(promesa));
            return responder(futuro);
        };
    }

    // Answers the oldest call still waiting.
    void contestar(qint64 revision) { dar({revision, nullptr}); }
    // Keeps an exception_ptr as it is; the template alone would wrap the pointer in a second one,
    // and the original exception type could no longer be caught.
    void fallar(std::exception_ptr fallo) { dar({0, std::move(fallo)}); }
    template <class E>
    void fallar(E error) {
        dar({0, std::make_exception_ptr(std::move(error))});
    }

private:
    void dar(Respuesta respuesta) {
        // The assertion returns from this function alone: the test is marked as failed, but its
        // body runs on after the call.
        ASSERT_LT(contestadas_, promesas_.size()) << "no call is waiting";
        QPromise<Respuesta>& promesa = *promesas_[contestadas_++];
        promesa.addResult(std::move(respuesta));
        promesa.finish();
    }

    // Answered promises stay here too, so an index into this vector matches the same index in
    // `llamadas`. A QPromise destroyed before it finishes would cancel its future.
    std::vector<std::unique_ptr<QPromise<Respuesta>>> promesas_;
    // Index of the oldest unanswered call; equal to the number of promises when nothing waits.
    size_t contestadas_ = 0;
};

bool hastaQue(const std::function<bool()>& listo) {
    return bombearHasta(listo, 5000);
}

// Differs from the 8 and 9 the tests answer with, so a recorded revision shows whether it came
// from the start or from an answer.
constexpr qint64 kRevisionInicial = 7;

struct Borrador {
    explicit Borrador(std::chrono::milliseconds espera = 2000ms)
        : guardado(reloj, espera, kRevisionInicial, guion.funcion()) {
        // Connected once the saver is built, so `estados` holds changes and not the initial state.
        QObject::connect(&guardado, &GuardadoDeBorrador::estadoCambiado,
                         [this](EstadoDeGuardado e) { estados.push_back(textoDeEstado(e)); });
    }

    bool guardadoYa() {
        return hastaQue([this] { return guardado.estado() == EstadoDeGuardado::guardado; });
    }

    // The declaration order matters: `guardado` is built from `reloj` and `guion`, so both must
    // come before it, and they are destroyed after it.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    GuardadoGuionado guion;
    GuardadoDeBorrador guardado;
    std::vector<QString> estados;
};

TEST(GuardadoDeBorrador, TypingSavesOnlyOnceTheDelayPassesWithoutAnEdit) {
    for (const std::chrono::milliseconds espera : {2000ms, 1500ms, 1200ms}) {
        SCOPED_TRACE(espera.count());
        Borrador b(espera);
        // Five seconds of typing, a keystroke every 500 ms.
        for (int i = 0; i < 11; ++i) {
            b.guardado.editado();
            // Ten steps of 500 ms make the five seconds, each shorter than the smallest delay,
            // 1200 ms. The eleventh edit is followed by the delay less 1 ms, for example 1999 ms
            // of 2000, so the save is still one millisecond away.
            b.reloj.advance(i < 10 ? 500ms : espera - 1ms);
        }
        EXPECT_TRUE(b.guion.llamadas.empty());
        EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("Sin guardar…"));

        b.reloj.advance(1ms);
        ASSERT_EQ(b.guion.llamadas.size(), 1u);
        EXPECT_EQ(b.guion.llamadas[0].revision, kRevisionInicial);
        EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("Guardando…"));
        EXPECT_TRUE(b.guardado.enCurso());

        b.guion.contestar(8);
        ASSERT_TRUE(b.guardadoYa());
        EXPECT_EQ(b.guardado.revision(), 8);
        EXPECT_EQ(b.guardado.ediciones(), 11);
        EXPECT_EQ(b.guardado.guardadas(), 11);
        // True even with both counts at 11, so it does not mean that edits are waiting; a draft
        // that was not edited at all gives false.
        EXPECT_TRUE(b.guardado.hayCambios());
        EXPECT_FALSE(b.guardado.enCurso());
        // Eleven edits leave a single "Sin guardar…", since the signal is expected on a change of
        // state and not on each edit.
        EXPECT_EQ(b.estados, (std::vector<QString>{"Sin guardar…", "Guardando…", "Guardado"}));
    }
}

TEST(GuardadoDeBorrador, AnEditDuringTheRequestIsSentNextWithTheAnswersRevision) {
    Borrador b;
    b.guion.texto = QStringLiteral("Dolor");
    b.guardado.editado();
    b.reloj.advance(2s);
    ASSERT_EQ(b.guion.llamadas.size(), 1u);

    b.guion.texto = QStringLiteral("Dolor de garganta");
    b.guardado.editado();
    EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("Sin guardar…"));

    b.guion.contestar(8);
    // The clock has not moved since the second edit, so this call comes from the running loop and
    // not from the timer.
    ASSERT_TRUE(hastaQue([&] { return b.guion.llamadas.size() == 2; }));
    EXPECT_EQ(b.guion.llamadas[1].revision, 8);
    EXPECT_EQ(b.guion.llamadas[1].texto, QStringLiteral("Dolor de garganta"));
    // The loop covers the newer edit; the status still says it is not saved.
    EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("Sin guardar…"));
    EXPECT_EQ(b.guardado.guardadas(), 1);

    b.guion.contestar(9);
    ASSERT_TRUE(b.guardadoYa());
    EXPECT_EQ(b.guardado.revision(), 9);
    EXPECT_EQ(b.guardado.guardadas(), 2);
    // The second request adds no "Guardando…" of its own: the state stays at "Sin guardar…" until
    // the newer edit is saved.
    EXPECT_EQ(b.estados,
              (std::vector<QString>{"Sin guardar…", "Guardando…", "Sin guardar…", "Guardado"}));

    // The timer the second edit started finds nothing left to send.
    b.reloj.advance(5s);
    EXPECT_TRUE(esperar(b.guardado.guardar()));
    EXPECT_EQ(b.guion.llamadas.size(), 2u);
    EXPECT_EQ(b.estados.size(), 4u);
}

TEST(GuardadoDeBorrador, NothingChangedMeansTrueAndNothingSent) {
    Borrador b;
    EXPECT_TRUE(esperar(b.guardado.guardar()));
    EXPECT_TRUE(b.guion.llamadas.empty());
    EXPECT_TRUE(b.estados.empty());
    EXPECT_FALSE(b.guardado.hayCambios());
    EXPECT_EQ(b.guardado.revision(), kRevisionInicial);
}

TEST(GuardadoDeBorrador, CallersDuringOneLoopShareItsRequestAndItsResult) {
    for (const bool bien : {true, false}) {
        SCOPED_TRACE(bien);
        Borrador b;
        b.guardado.editado();
        // Saves at once, without waiting for the delay. Both tasks are kept in variables because
        // they are awaited after the answer is given.
        QCoro::Task<bool> primera = b.guardado.guardar();
        QCoro::Task<bool> segunda = b.guardado.guardar();
        // The timer runs out during the loop and joins it as well.
        b.guardado.editado();
        b.reloj.advance(2s);
        ASSERT_EQ(b.guion.llamadas.size(), 1u);

        // A success makes the loop go round again for the second edit, and both callers wait for
        // that too. A failure ends it with that edit unsent, hence one call instead of two.
        if (bien) {
            b.guion.contestar(8);
            ASSERT_TRUE(hastaQue([&] { return b.guion.llamadas.size() == 2; }));
            b.guion.contestar(9);
        } else {
            b.guion.fallar(std::runtime_error("sin red"));
        }
        EXPECT_EQ(esperar(primera), bien);
        EXPECT_EQ(esperar(segunda), bien);
        EXPECT_EQ(b.guion.llamadas.size(), bien ? 2u : 1u);
        EXPECT_FALSE(b.guardado.enCurso());
    }
}

TEST(GuardadoDeBorrador, FailuresShowTheirTextAndOnlyAConflictLocks) {
    // The repeated "X" must appear once in the joined text: X, X, Y becomes "X Y".
    const FieldErrors campos{{"a", "X"}, {"b", "X"}, {"c", "Y"}};
    struct Caso {
        const char* nombre;
        std::exception_ptr fallo;
        // Chooses the exception's own message over the field texts; the two "field errors" cases
        // differ in this alone.
        bool soloMensaje;
        QString error;
        bool bloquea;
    };
    const Caso casos[] = {
        {"409",
         std::make_exception_ptr(ApiException(QStringLiteral("La consulta cambió en otro equipo."),
                                              409, ApiErrorType::server)),
         true, QStringLiteral("La consulta cambió en otro equipo."), true},
        {"field errors",
         std::make_exception_ptr(ApiException(QStringLiteral("Revisa los campos del formulario."),
                                              400, ApiErrorType::server, campos)),
         false, QStringLiteral("X Y"), false},
        {"field errors, message alone",
         std::make_exception_ptr(ApiException(QStringLiteral("Revisa los campos del formulario."),
                                              400, ApiErrorType::server, campos)),
         true, QStringLiteral("Revisa los campos del formulario."), false},
        {"message only",
         std::make_exception_ptr(
             ApiException(QStringLiteral("El servidor falló."), 500, ApiErrorType::server)),
         false, QStringLiteral("El servidor falló."), false},
        {"not from the server", std::make_exception_ptr(std::runtime_error("roto")), false,
         QStringLiteral("No se pudo guardar. Revisa la conexión."), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Borrador b;
        b.guardado.setSoloMensaje(c.soloMensaje);
        int bloqueos = 0;
        QObject::connect(&b.guardado, &GuardadoDeBorrador::bloqueadoCambiado,
                         [&bloqueos] { ++bloqueos; });
        b.guardado.editado();
        QCoro::Task<bool> tarea = b.guardado.guardar();
        b.guion.fallar(c.fallo);
        EXPECT_FALSE(esperar(tarea));
        EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("No se pudo guardar"));
        EXPECT_EQ(b.guardado.error(), c.error);
        EXPECT_EQ(b.guardado.bloqueado(), c.bloquea);
        EXPECT_EQ(bloqueos, c.bloquea ? 1 : 0);
        EXPECT_EQ(b.guardado.revision(), kRevisionInicial);

        // Nothing retries by itself.
        b.reloj.advance(10s);
        // Ten seconds are five times the delay, enough for a timer left over from the edit to have
        // run out.
        EXPECT_EQ(b.guion.llamadas.size(), 1u);

        b.guardado.editado();
        b.reloj.advance(2s);
        if (c.bloquea) {
            // Edits are still counted, nothing is sent, saving now fails at once.
            EXPECT_EQ(b.guardado.ediciones(), 2);
            EXPECT_EQ(textoDeEstado(b.guardado.estado()), QStringLiteral("No se pudo guardar"));
            EXPECT_FALSE(esperar(b.guardado.guardar()));
            EXPECT_EQ(b.guion.llamadas.size(), 1u);
        } else {
            // The next edit tries again, with the revision still unchanged.
            ASSERT_EQ(b.guion.llamadas.size(), 2u);
            EXPECT_EQ(b.guion.llamadas[1].revision, kRevisionInicial);
            b.guion.contestar(8);
            ASSERT_TRUE(b.guardadoYa());
            EXPECT_EQ(b.guardado.error(), std::nullopt);
        }
    }
}

TEST(GuardadoDeBorrador, TheSameTextIsNotShownTwiceInARow) {
    Borrador b;
    // The comparison is with the last text shown, not with all earlier ones: the second "Sin
    // conexión." is refused, but the fourth step passes because "X Y" came between.
    const std::pair<const char*, bool> pasos[] = {
        {"Sin conexión.", true},
        {"Sin conexión.", false},
        {"X Y", true},
        {"Sin conexión.", true},
    };
    for (const auto& [texto, mostrar] : pasos) {
        EXPECT_EQ(b.guardado.mostrarAhora(QString::fromUtf8(texto)), mostrar) << texto;
    }
}

TEST(GuardadoDeBorrador, DestroyedDuringARequestStopsQuietly) {
    for (const bool bien : {true, false}) {
        SCOPED_TRACE(bien);
        // Declared outside the saver's unique_ptr, so the clock and the waiting promise survive
        // its destruction and can still act on what it left behind.
        ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
        GuardadoGuionado guion;
        auto guardado =
            std::make_unique<GuardadoDeBorrador>(reloj, 2000ms, kRevisionInicial, guion.funcion());
        guardado->editado();
        reloj.advance(2s);
        ASSERT_EQ(guion.llamadas.size(), 1u);
        // The saver dies with the most work pending: a request under way, an unsent edit, a caller
        // joined to the loop and a further edit after that.
        guardado->editado();
        QCoro::Task<bool> unida = guardado->guardar();
        guardado->editado();

        guardado.reset();
        reloj.advance(5s);
        if (bien) {
            guion.contestar(8);
        } else {
            guion.fallar(ApiException(QStringLiteral("Conflicto."), 409, ApiErrorType::server));
        }
        // The joined caller gets false even when the request itself succeeded, because the later
        // edits were not sent.
        EXPECT_FALSE(esperar(unida));
        EXPECT_EQ(guion.llamadas.size(), 1u);
    }
}

}  // namespace guardado_de_borrador_test
