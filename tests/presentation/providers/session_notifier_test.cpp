/*
 * Checks the loading rules that holders inherit from SessionNotifier, without any server. A small
 * holder, Muestra, takes scripted answers from a queue, waits as long as each one says, then
 * returns a value or throws; the base class decides whether that outcome is stored, turned into an
 * error text or dropped. A listener records the state at each notice, so the tests can compare
 * whole sequences. The cases cover the spinner, overlapping loads, a reset, a disposal and a
 * holder deleted in the middle of a load.
 */
#include "presentation/providers/session_notifier.h"

#include "esperar.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A holder whose request answers after a wait, like a data source call.
class Muestra : public SessionNotifier {
    Q_OBJECT
public:
    // Every field has a default, so a test writes only what matters to it: {.valor = 6} is an
    // immediate success.
    struct Respuesta {
        int valor = 0;
        std::chrono::milliseconds espera = 0ms;
        enum class Falla { ninguna, api, otra } falla = Falla::ninguna;
    };

    // Hands the base class the request, the step that stores its result and a fixed text. That
    // text is for failures that are not an ApiException, which brings its own message.
    QCoro::Task<std::optional<QString>> cargarDatos(bool showSpinner = true) {
        return cargar(showSpinner, &Muestra::pedir, &Muestra::guardar,
                      "No se pudo cargar la muestra.");
    }

    void reiniciar() { reiniciarCargas(); }

    // Each load that really starts takes one answer from the front, so what is left also tells how
    // many requests were made.
    std::deque<Respuesta> respuestas;
    std::optional<int> datos;

private:
    // The answer is copied into the coroutine's parameter, so it outlives its removal from the
    // queue. With no answer left, at() throws instead of reading past the end.
    QCoro::Task<int> pedir() { return responder(respuestas.at(0), this); }

    // Static: like a data source, it touches nothing of the holder after the wait.
    static QCoro::Task<int> responder(Respuesta r, Muestra* holder) {
        // This has to come before the wait: a second load started meanwhile then gets the next
        // answer, and the holder, which may be gone later, is not used again.
        holder->respuestas.pop_front();
        co_await QCoro::sleepFor(r.espera);
        switch (r.falla) {
            case Respuesta::Falla::api:
                throw ApiException(QStringLiteral("El servidor no respondió."), 503,
                                   ApiErrorType::server);
            case Respuesta::Falla::otra:
                // Stands for any failure that is not an ApiException; its own text must not reach
                // the user.
                throw std::runtime_error("lectura rota");
            case Respuesta::Falla::ninguna:
                break;
        }
        co_return r.valor;
    }

    // Runs only for a result the base class accepts, so datos staying empty proves that a load was
    // dropped or failed.
    void guardar(int valor) { datos = valor; }
};

// What listeners saw: the state at each notification.
struct Oyente {
    explicit Oyente(Muestra& m) {
        // The state is read inside the notice, so the holder must have set it before it notifies.
        QObject::connect(&m, &SessionNotifier::changed,
                         [this, &m] { vistos.push_back(m.loadState()); });
    }
    std::vector<LoadState> vistos;
};

TEST(LoadState, TextFormNamesTheMember) {
    EXPECT_EQ(toString(LoadState::idle), QStringLiteral("LoadState.idle"));
    EXPECT_EQ(toString(LoadState::loading), QStringLiteral("LoadState.loading"));
    EXPECT_EQ(toString(LoadState::ready), QStringLiteral("LoadState.ready"));
    EXPECT_EQ(toString(LoadState::error), QStringLiteral("LoadState.error"));
}

TEST(SessionNotifier, ALoadEndsReadyOrWithTheErrorTextAndOnlyTheSpinnerShowsLoading) {
    using F = Muestra::Respuesta::Falla;
    struct Caso {
        bool spinner;
        F falla;
        LoadState final;
        std::optional<QString> error;
        std::vector<LoadState> vistos;
    };
    const QString servidor = QStringLiteral("El servidor no respondió.");
    const QString fijo = QStringLiteral("No se pudo cargar la muestra.");
    // The spinner only adds the loading notice at the start. An ApiException shows the server's
    // text, and any other exception the fixed one.
    const Caso casos[] = {
        {true, F::ninguna, LoadState::ready, std::nullopt, {LoadState::loading, LoadState::ready}},
        {false, F::ninguna, LoadState::ready, std::nullopt, {LoadState::ready}},
        {true, F::api, LoadState::error, servidor, {LoadState::loading, LoadState::error}},
        {false, F::otra, LoadState::error, fijo, {LoadState::error}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.spinner << ' ' << int(c.falla));
        Muestra m;
        m.respuestas = {{.valor = 7, .espera = 20ms, .falla = c.falla}};
        Oyente oyente(m);
        auto carga = m.cargarDatos(c.spinner);
        // While it runs, the state is loading only with the spinner.
        EXPECT_EQ(m.loadState(), c.spinner ? LoadState::loading : LoadState::idle);
        EXPECT_EQ(esperar(carga), c.error);
        EXPECT_EQ(m.loadState(), c.final);
        EXPECT_EQ(m.errorText(), c.error);
        EXPECT_EQ(oyente.vistos, c.vistos);
        // A failed load must leave the data unset, and a good one stores the 7.
        EXPECT_EQ(m.datos, c.error ? std::nullopt : std::optional(7));
    }
}

TEST(SessionNotifier, ALoadWithoutSpinnerKeepsThePreviousErrorUntilItEnds) {
    Muestra m;
    m.respuestas = {{.falla = Muestra::Respuesta::Falla::api}, {.valor = 3, .espera = 20ms}};
    esperar(m.cargarDatos());
    ASSERT_EQ(m.loadState(), LoadState::error);
    // Without the spinner, the old error and its text stay visible until the new answer arrives.
    auto otra = m.cargarDatos(false);
    EXPECT_EQ(m.loadState(), LoadState::error);
    EXPECT_TRUE(m.errorText().has_value());
    EXPECT_EQ(esperar(otra), std::nullopt);
    EXPECT_EQ(m.loadState(), LoadState::ready);
    EXPECT_EQ(m.errorText(), std::nullopt);
}

TEST(SessionNotifier, AnOlderLoadThatEndsLastIsDropped) {
    Muestra m;
    // The first load waits 150 ms and the second 10, so the older one ends last.
    m.respuestas = {{.valor = 1, .espera = 150ms}, {.valor = 2, .espera = 10ms}};
    Oyente oyente(m);
    auto lenta = m.cargarDatos();
    auto rapida = m.cargarDatos();
    esperar(rapida);
    esperar(lenta);
    EXPECT_EQ(m.datos, 2);
    // One loading for each start, but a single ready: the dropped load neither stores its 1 nor
    // notifies.
    EXPECT_EQ(oyente.vistos,
              (std::vector{LoadState::loading, LoadState::loading, LoadState::ready}));
}

TEST(SessionNotifier, AResetDropsLoadsInFlightAndLeavesTheStateIdle) {
    Muestra m;
    m.respuestas = {{.valor = 1, .espera = 50ms}};
    auto carga = m.cargarDatos();
    m.reiniciar();
    // A load dropped by a reset returns no text, so its caller does not take it for a failure.
    EXPECT_EQ(esperar(carga), std::nullopt);
    EXPECT_EQ(m.loadState(), LoadState::idle);
    EXPECT_EQ(m.datos, std::nullopt);
}

TEST(SessionNotifier, ADisposedHolderNeverNotifiesAgainNorStoresLateResults) {
    using F = Muestra::Respuesta::Falla;
    for (const F falla : {F::ninguna, F::api}) {
        SCOPED_TRACE(int(falla));
        Muestra m;
        // The second answer is there to stay unused: it would be taken if a load started after the
        // disposal.
        m.respuestas = {{.valor = 5, .espera = 50ms, .falla = falla}, {.valor = 6}};
        auto carga = m.cargarDatos();
        int avisos = 0;
        // Connected after the load began, so its loading notice is not in the count.
        QObject::connect(&m, &SessionNotifier::changed, [&] { ++avisos; });
        m.dispose();
        EXPECT_EQ(esperar(carga), std::nullopt);
        // A load asked for after disposal does not even start.
        EXPECT_EQ(esperar(m.cargarDatos()), std::nullopt);
        // The first load took one answer and the second never made its request.
        EXPECT_EQ(m.respuestas.size(), 1u);
        EXPECT_EQ(avisos, 0);
        EXPECT_EQ(m.datos, std::nullopt);
    }
}

TEST(SessionNotifier, AHolderDeletedWhileItsLoadWaitsLetsTheLoadEndQuietly) {
    auto* m = new Muestra;
    m->respuestas = {{.valor = 5, .espera = 50ms}};
    auto carga = m->cargarDatos();
    // The disposal comes before the deletion while the load is still waiting; when the wait ends,
    // the load must finish without touching the deleted holder.
    m->dispose();
    delete m;
    EXPECT_EQ(esperar(carga), std::nullopt);
}

}  // namespace

#include "session_notifier_test.moc"
