// Offline reads the client answers from related stored copies when no exact copy fits.
#include "cliente_con_copia.h"

namespace {

const QString kPacientes = QStringLiteral("/api/admin/pacientes");
// The id must match the one in both JSON texts below, because the entry of the export is picked by
// it.
const QString kFaq = QStringLiteral("/api/admin/faqs/0f8fad5b-d9cb-469f-a165-70867728950e");

using RelacionadasSinConexion = ClienteConCopia;

// Just the full list is ever read online. The searches have no copy of their own, so the client
// has to filter the list itself.
TEST_F(RelacionadasSinConexion, ASearchTypedOfflineIsAnsweredFromTheStoredFullList) {
    const Json lista = Json::parse(R"({"data":[
        {"id":"p1","nombre":"José Pérez","cedula":"0912345678"},
        {"id":"p2","nombre":"Ana Mora","cedula":"0102030405"}
    ]})");
    server.on("GET", kPacientes.toStdString(), Respuesta{.body = lista.dump()});
    esperar(api().get(kPacientes, {.queryParameters = Json{{"todos", "1"}}}));
    server.bajar();

    const struct {
        const char* buscar;
        // "JOSE" finds "José", so case and accents do not count. "0102" matches the cedula
        // 0102030405 and not 0912345678. No match gives an empty list, not an error.
        Json esperado;
    } casos[] = {
        {"JOSE", Json{{"data", {lista.at("data").at(0)}}}},
        {"0102", Json{{"data", {lista.at("data").at(1)}}}},
        {"nadie", Json{{"data", Json::array()}}},
    };
    // The first read finds the server gone; the next ones already know it.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.buscar);
        EXPECT_EQ(esperar(api().get(kPacientes, {.queryParameters = Json{{"buscar", c.buscar}}})),
                  c.esperado);
        EXPECT_TRUE(copia().sinServidor());
    }

    // One professional's history is never derived from the stored pages.
    esperar(api().guardarComo(QStringLiteral("/api/admin/agenda/historial"),
                              Json{{"estado", "todas"}, {"pagina", 1}},
                              Json::parse(R"({"data":[{"id":"h1"}],"meta":{}})")));
    // The entry h1 has no "estado", so nothing of the page stored for "todas" fits "reservada".
    // The answer is an empty first page with a meta of its own.
    EXPECT_EQ(esperar(api().get(QStringLiteral("/api/admin/agenda/historial"),
                                {.queryParameters = Json{{"estado", "reservada"}}})),
              Json::parse(R"({"data":[],"meta":{"pagina":1,"hayMas":false,"totales":{}}})"));
    // Same "estado" as the stored page; profesionalId alone turns the answer into a failure.
    const ApiException e =
        fallo(api().get(QStringLiteral("/api/admin/agenda/historial"),
                        {.queryParameters = Json{{"estado", "todas"}, {"profesionalId", "u2"}}}));
    EXPECT_EQ(e.type(), ApiErrorType::network);
    EXPECT_EQ(e.message(), kNuncaAbierta);
}

// Two sources hold the same FAQ with different text, "Antes" in the exact copy and "Ahora" in the
// export, so the answer tells which one was used.
TEST_F(RelacionadasSinConexion, AnFaqComesFromTheExportEvenWithAnExactCopy) {
    const Json vieja = Json::parse(R"({"data":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e",
                                              "question":"Antes"}})");
    const Json exportacion = Json::parse(R"({"data":[
        {"id":"0f8fad5b-d9cb-469f-a165-70867728950e","question":"Ahora"}]})");
    server.on("GET", kFaq.toStdString(), Respuesta{.body = vieja.dump()});
    esperar(api().get(kFaq));
    esperar(api().guardarComo(QStringLiteral("/api/admin/faqs/export"), std::nullopt, exportacion));
    server.bajar();

    // The entry is wrapped in "data" to give the shape of a single FAQ's answer instead of the
    // export's list.
    const Json desdeLaExportacion{{"data", exportacion.at("data").at(0)}};
    // When the read fails, and again once the client knows the server is missing.
    EXPECT_EQ(esperar(api().get(kFaq)), desdeLaExportacion);
    ASSERT_TRUE(copia().sinServidor());
    EXPECT_EQ(esperar(api().get(kFaq)), desdeLaExportacion);

    // Not in the export: the exact copy answers.
    esperar(api().guardarComo(QStringLiteral("/api/admin/faqs/export"), std::nullopt,
                              Json{{"data", Json::array()}}));
    // An empty export overwrites the earlier one, and the older exact copy becomes the fallback.
    EXPECT_EQ(esperar(api().get(kFaq)), vieja);
}

// The fake clock stands at 2024-05-06, between the two appointments, so exactly one of them is
// still ahead.
TEST_F(RelacionadasSinConexion, AStoredAgendaAnswerShowsOnlyTheAppointmentsStillAhead) {
    const QString proximas = QStringLiteral("/api/admin/agenda/proximas");
    const Json guardada = Json::parse(R"({"data":{"citas":[
        {"id":"ayer","inicio":"2024-05-05T09:00:00Z"},
        {"id":"manana","inicio":"2024-05-07T09:00:00Z"}]}})");
    server.on("GET", proximas.toStdString(), Respuesta{.body = guardada.dump()});
    // With the server there, the answer passes through unfiltered, past appointment included.
    EXPECT_EQ(esperar(api().get(proximas)), guardada);
    server.bajar();

    const Json soloManana =
        Json::parse(R"({"data":{"citas":[{"id":"manana","inicio":"2024-05-07T09:00:00Z"}]}})");
    // Filtered on both routes to the copy: after a failed request here, and below when the client
    // already knows the server is missing.
    EXPECT_EQ(esperar(api().get(proximas)), soloManana);
    ASSERT_TRUE(copia().sinServidor());
    EXPECT_EQ(esperar(api().get(proximas)), soloManana);
    // The stored answer itself stays as the server gave it.
    EXPECT_EQ(esperar(api().leerGuardado(proximas)), guardada);
}

}  // namespace
