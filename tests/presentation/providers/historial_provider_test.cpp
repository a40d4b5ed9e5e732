// The attendance history's holder against the loopback server and the encrypted offline copy:
// what each load asks for, which answer counts when loads overlap, failures, and marking.
#include "presentation/providers/historial_provider.h"

#include "data/datasources/agenda_remote_datasource.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kHistorial = "/api/admin/agenda/historial";

// The tests below count on these numbers: two visits, more pages to come, and totals of 4, 1, 2
// and 3. Changing one here means changing the expectations that read it.
const char* const kPaginaDelHistorial =
    R"({"data":[{"id":"v1","paciente":"Ana Vera","estado":"cumplida"},)"
    R"({"id":"v2","paciente":"Luis","estado":"reservada"}],)"
    R"("meta":{"hayMas":true,"totales":{"cumplidas":4,"no_vinieron":1,"canceladas":2,)"
    R"("sin_marcar":3}}})";

// One visit whose id is `id`, and nothing else.
std::string paginaDeUna(const std::string& id) {
    // There is no "hayMas" and the totals are empty, so a page built here also shows what the
    // holder makes of missing fields.
    return R"({"data":[{"id":")" + id + R"("}],"meta":{"totales":{}}})";
}

// Gives each test a holder wired to the loopback server, which answers with the two-visit page
// until a test registers another answer for the same path. The helpers read back what was asked
// and what is held.
class HistorialProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kHistorial, Respuesta{.body = kPaginaDelHistorial});
        QObject::connect(&historial, &SessionNotifier::changed,
                         [this] { estados.push_back(historial.estadoDeCarga()); });
    }

    // Queries of the history requests in the order the server lists them, so back() is the latest
    // and the size tells how many were sent. Marking requests are left out by method and path.
    std::vector<std::string> consultas() const {
        std::vector<std::string> v;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kHistorial) {
                v.push_back(p.query);
            }
        }
        return v;
    }

    std::vector<QString> ids() const {
        std::vector<QString> v;
        for (const VisitaDelHistorial& visita : historial.visitas()) {
            v.push_back(visita.id);
        }
        return v;
    }

    // Must stay above the holder, which is built from it: members are initialised in the order
    // they are declared.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    HistorialProvider historial{fuente};
    // The load state at each notification.
    std::vector<LoadState> estados;
};

TEST_F(HistorialProviderTest, TheFirstLoadAsksForAllVisitsFromPageOneWithoutASearch) {
    EXPECT_EQ(historial.estadoDeCarga(), LoadState::idle);
    esperar(historial.load());
    // The filter and the page are sent even at their defaults, while an empty search leaves its
    // parameter out.
    EXPECT_EQ(consultas(), std::vector<std::string>{"estado=todas&pagina=1"});
    // Exactly two notifications: one on starting and one with the page in place.
    EXPECT_EQ(estados, (std::vector<LoadState>{LoadState::loading, LoadState::ready}));
    EXPECT_EQ(ids(), (std::vector<QString>{QStringLiteral("v1"), QStringLiteral("v2")}));
    ASSERT_TRUE(historial.resumen());
    EXPECT_EQ(historial.resumen()->cumplidas, 4);
    EXPECT_EQ(historial.resumen()->sinMarcar, 3);
    EXPECT_TRUE(historial.hayMas());
    EXPECT_FALSE(historial.error());
}

TEST_F(HistorialProviderTest, ChangesStartOverEmptyAndRepeatsSendNothing) {
    esperar(historial.load());
    struct Paso {
        const char* nombre;
        std::function<QCoro::Task<void>()> cambiar;
        // The query of the load it starts; none when it sends nothing.
        std::optional<std::string> consulta;
    };
    HistorialProvider& h = historial;
    // The steps build on each other, so their order matters. Page 3 comes first so that the filter
    // has a page to reset to 1, and page 2 does the same for the search. The search " Ana "
    // travels trimmed as buscar=Ana, and one of blanks drops the parameter but still counts as a
    // change, so it loads again.
    const Paso pasos[] = {
        {"a page", [&] { return h.irA(3); }, "estado=todas&pagina=3"},
        {"the same page", [&] { return h.irA(3); }, std::nullopt},
        {"a page below 1", [&] { return h.irA(0); }, std::nullopt},
        {"a filter on page 3", [&] { return h.cambiarEstado(QStringLiteral("sin_marcar")); },
         "estado=sin_marcar&pagina=1"},
        {"the same filter", [&] { return h.cambiarEstado(QStringLiteral("sin_marcar")); },
         std::nullopt},
        {"a page again", [&] { return h.irA(2); }, "estado=sin_marcar&pagina=2"},
        {"a search", [&] { return h.cambiarBusqueda(QStringLiteral(" Ana ")); },
         "buscar=Ana&estado=sin_marcar&pagina=1"},
        {"the same search", [&] { return h.cambiarBusqueda(QStringLiteral(" Ana ")); },
         std::nullopt},
        {"blanks", [&] { return h.cambiarBusqueda(QStringLiteral("   ")); },
         "estado=sin_marcar&pagina=1"},
    };
    for (const Paso& paso : pasos) {
        SCOPED_TRACE(paso.nombre);
        const std::size_t antes = consultas().size();
        // The task runs up to its first wait before the call returns. The checks that follow
        // therefore see the holder before any answer has been handled.
        QCoro::Task<void> cambio = paso.cambiar();
        if (paso.consulta) {
            EXPECT_EQ(historial.estadoDeCarga(), LoadState::loading);
            EXPECT_TRUE(historial.visitas().empty());
            EXPECT_FALSE(historial.resumen());
        } else {
            // A repeat or a page below 1 must not empty what is on show, since no answer would
            // come to fill it again.
            EXPECT_EQ(historial.visitas().size(), 2u) << "sigue la página de antes";
        }
        esperar(std::move(cambio));
        const std::vector<std::string> hechas = consultas();
        // The count is compared as well as the last query, because a repeated request would carry
        // the same text and go unnoticed.
        ASSERT_EQ(hechas.size(), antes + (paso.consulta ? 1 : 0));
        if (paso.consulta) {
            EXPECT_EQ(hechas.back(), *paso.consulta);
        }
        EXPECT_EQ(historial.estadoDeCarga(), LoadState::ready);
        EXPECT_EQ(historial.visitas().size(), 2u);
    }
    // Trimming applies to the query alone; the holder keeps the text as typed.
    EXPECT_EQ(historial.busqueda(), QStringLiteral("   ")) << "se guarda como se mandó";
    EXPECT_EQ(historial.pagina(), 1);
}

TEST_F(HistorialProviderTest, OnlyTheNewestLoadCountsWhicheverAnswerComesLast) {
    struct Caso {
        const char* nombre;
        std::chrono::milliseconds primera;
        std::chrono::milliseconds segunda;
    };
    const Caso casos[] = {{"the older one comes last", 400ms, 0ms},
                          {"the older one comes first", 0ms, 400ms}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new holder for each case starts from the default filter, so the first change is a real
        // one and sends its request.
        HistorialProvider h(fuente);
        // Answers by filter instead of by turn, so each request gets its own page and delay
        // whichever arrives first. The case is captured by copy because the server keeps this
        // handler after the loop moves on.
        e.server.on("GET", kHistorial, [c](const Peticion& p) {
            const bool primera = p.query.starts_with("estado=cumplida");
            return Respuesta{.body = paginaDeUna(primera ? "de-vinieron" : "de-no-vinieron"),
                             .delay = primera ? c.primera : c.segunda};
        });
        // Both loads are started before either is awaited, which is what makes them overlap.
        QCoro::Task<void> vinieron = h.cambiarEstado(QStringLiteral("cumplida"));
        QCoro::Task<void> noVinieron = h.cambiarEstado(QStringLiteral("no_vino"));
        // Both tasks are waited for, so the slower answer has also been handled by the time the
        // page is checked.
        esperar(std::move(vinieron));
        esperar(std::move(noVinieron));
        ASSERT_EQ(h.visitas().size(), 1u);
        EXPECT_EQ(h.visitas()[0].id, QStringLiteral("de-no-vinieron"));
        EXPECT_EQ(h.estado(), QStringLiteral("no_vino"));
        EXPECT_EQ(h.estadoDeCarga(), LoadState::ready);
    }
}

TEST_F(HistorialProviderTest, AFailedLoadKeepsThePageAndSaysWhy) {
    esperar(historial.load());
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        std::function<bool(const QString&)> esElTexto;
    };
    // The first case shows the server's own message untouched. In the second the status is fine
    // but a total arrives as the string "2" instead of a number, so the reading fails and the
    // holder writes its own text.
    const Caso casos[] = {
        {"the server refuses",
         Respuesta{.status = 500, .body = R"({"message":"El historial está en mantenimiento."})"},
         [](const QString& t) {
             return t == QStringLiteral("El historial está en mantenimiento.");
         }},
        {"an answer that breaks a strict rule",
         Respuesta{.body = R"({"data":[],"meta":{"totales":{"canceladas":"2"}}})"},
         [](const QString& t) {
             // The opening has 32 characters and the ending 2, so a text longer than 36 has at
             // least 3 characters of detail between the parentheses.
             return t.startsWith(QStringLiteral("No se pudo cargar el historial (")) &&
                    t.endsWith(QStringLiteral(").")) && t.size() > 36;
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kHistorial, c.respuesta);
        estados.clear();
        // With false the load goes without the loading state, so the failure is the one
        // notification recorded.
        esperar(historial.load(false));
        EXPECT_EQ(estados, std::vector<LoadState>{LoadState::error}) << "sin pasar por cargando";
        ASSERT_TRUE(historial.error());
        EXPECT_TRUE(c.esElTexto(*historial.error())) << historial.error()->toStdString();
        // Visits, totals and the sign of more pages still come from the load before the loop;
        // neither failure clears them.
        EXPECT_EQ(ids(), (std::vector<QString>{QStringLiteral("v1"), QStringLiteral("v2")}));
        ASSERT_TRUE(historial.resumen());
        EXPECT_EQ(historial.resumen()->canceladas, 2);
        EXPECT_TRUE(historial.hayMas());
    }
    // A good answer after the failures must clear the error and replace the whole page, including
    // hayMas, which this body lacks and so becomes false.
    e.server.on("GET", kHistorial, Respuesta{.body = paginaDeUna("v3")});
    esperar(historial.load(false));
    EXPECT_EQ(historial.estadoDeCarga(), LoadState::ready);
    EXPECT_FALSE(historial.error());
    EXPECT_FALSE(historial.hayMas());
}

TEST_F(HistorialProviderTest, MarkingIsBusyUntilTheSilentReloadAndARefusalReloadsNothing) {
    esperar(historial.load());
    // The delay keeps the save in flight long enough to see the busy flag on.
    e.server.on("PATCH", "/api/admin/agenda/citas/v2/asistencia",
                Respuesta{.body = R"({"data":{}})", .delay = 200ms});
    estados.clear();
    QCoro::Task<std::optional<QString>> marcando = historial.marcar(QStringLiteral("v2"), true);
    EXPECT_TRUE(historial.marcando());
    // No value means no error text to show. The reload is part of the same task, which is why the
    // count below can be checked straight away: one request from the first load and one from the
    // reload.
    EXPECT_EQ(esperar(std::move(marcando)), std::nullopt);
    EXPECT_FALSE(historial.marcando());
    EXPECT_EQ(consultas().size(), 2u) << "recargó después de guardar";
    EXPECT_EQ(std::count(estados.begin(), estados.end(), LoadState::loading), 0)
        << "sin el indicador";
    EXPECT_EQ(Json::parse(ultima("PATCH", "/api/admin/agenda/citas/v2/asistencia")->body),
              j(R"({"vino":true})"));

    // The server did answer here, so its message is returned, the visit keeps its state and
    // nothing is queued for later, unlike a marking made with the server down.
    e.server.on("PATCH", "/api/admin/agenda/citas/v1/asistencia",
                Respuesta{.status = 422, .body = R"({"message":"Esa cita todavía no pasa."})"});
    EXPECT_EQ(esperar(historial.marcar(QStringLiteral("v1"), false)),
              QStringLiteral("Esa cita todavía no pasa."));
    EXPECT_FALSE(historial.marcando());
    EXPECT_EQ(consultas().size(), 2u) << "un rechazo no recarga";
    EXPECT_EQ(historial.visitas()[0].estado, QStringLiteral("cumplida"));
    EXPECT_TRUE(cola().empty());
}

TEST_F(HistorialProviderTest, MarkingOfflineShowsOnTheStoredPageWithItsTotals) {
    esperar(historial.load());
    e.server.bajar();
    // With the server down the marking is queued and still reported as a success. The page shown
    // has it applied: v1 goes from cumplida to no_vino, so cumplidas drops from 4 to 3 and
    // noVinieron rises from 1 to 2.
    EXPECT_EQ(esperar(historial.marcar(QStringLiteral("v1"), false)), std::nullopt);
    ASSERT_EQ(historial.visitas().size(), 2u);
    EXPECT_EQ(historial.visitas()[0].estado, QStringLiteral("no_vino"));
    EXPECT_EQ(historial.resumen()->cumplidas, 3);
    EXPECT_EQ(historial.resumen()->noVinieron, 2);
    EXPECT_EQ(historial.estadoDeCarga(), LoadState::ready);

    // One that left the page goes too, without a name and moving no total.
    EXPECT_EQ(esperar(historial.marcar(QStringLiteral("v8"), true)), std::nullopt);
    EXPECT_EQ(historial.resumen()->cumplidas, 3);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Marcar que Ana Vera no vino"));
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Marcar que vino"));
}

TEST_F(HistorialProviderTest, ADisposedHolderTakesNoLateAnswerAndLoadsNoMore) {
    e.server.on("GET", kHistorial, Respuesta{.body = kPaginaDelHistorial, .delay = 200ms});
    // The request is already on its way when the holder is disposed of, so its answer arrives 200
    // ms later to a holder that must ignore it.
    QCoro::Task<void> carga = historial.load();
    historial.dispose();
    // A listener that comes after the disposal hears nothing either.
    int avisos = 0;
    QObject::connect(&historial, &SessionNotifier::changed, [&] { ++avisos; });
    // The task still has to finish after the disposal, or whoever awaits it would hang.
    esperar(std::move(carga));
    EXPECT_TRUE(historial.visitas().empty());
    EXPECT_FALSE(historial.resumen());
    esperar(historial.load());
    esperar(historial.irA(2));
    // The one request is the load from before the disposal; the later load and page change finish
    // without sending anything.
    EXPECT_EQ(consultas().size(), 1u);
    EXPECT_EQ(avisos, 0);
}

}  // namespace
