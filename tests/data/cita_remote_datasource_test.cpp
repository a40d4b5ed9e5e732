// The appointment requests' data source against the loopback server, with the real offline
// store.
#include "data/datasources/cita_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "entorno.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reading moment is passed in rather than taken from the clock, so the fallback for an absent
// creation date can be checked exactly: it is that same moment, turned into local time.
TEST(SolicitudCitaTest, ReadersTolerateWhatTheyDoNotTake) {
    const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    // Only the id is given, as a number, and it is kept as the text "7". The state and the type
    // both fall back to "nueva" and the channel to "web".
    const SolicitudCita minima = SolicitudCita::fromJson(j(R"({"id":7})"), ahora);
    EXPECT_EQ(minima.id, QStringLiteral("7"));
    EXPECT_EQ(minima.conversationId, QString());
    EXPECT_EQ(minima.estado, QStringLiteral("nueva"));
    EXPECT_EQ(minima.tipo, QStringLiteral("nueva"));
    EXPECT_EQ(minima.canal, QStringLiteral("web"));
    EXPECT_EQ(minima.createdAt, ahora.toLocalTime());
    // These are optionals, so the condition tests presence. For ventanaAbierta in particular,
    // empty means that nobody said, which is not the same as a window known to be closed.
    EXPECT_FALSE(minima.paciente || minima.propuesta || minima.ventanaAbierta);
    EXPECT_TRUE(minima.pendiente());
    EXPECT_FALSE(minima.sinVentana());

    // ventanaLeida says whether the flag was taken at all, and sinVentana what the request
    // concludes from it together with its channel.
    struct Caso {
        const char* json;
        bool ventanaLeida;
        bool sinVentana;
    };
    // sinVentana needs both the WhatsApp channel and a flag read as false. The text "false" is not
    // a boolean, so it is left unread and concludes nothing; on Telegram the flag is read but does
    // not count.
    const Caso casos[] = {
        {R"({"canal":"whatsapp","ventanaAbierta":"false"})", false, false},
        {R"({"canal":"whatsapp","ventanaAbierta":false})", true, true},
        {R"({"canal":"telegram","ventanaAbierta":false})", true, false},
        {R"({"canal":"whatsapp"})", false, false},
    };
    for (const Caso& c : casos) {
        const SolicitudCita s = SolicitudCita::fromJson(j(c.json), ahora);
        EXPECT_EQ(s.ventanaAbierta.has_value(), c.ventanaLeida) << c.json;
        EXPECT_EQ(s.sinVentana(), c.sinVentana) << c.json;
    }
    // A proposal that is not an object is dropped without failing the request, while an object
    // with only "cuando" is kept, with no acceptance date.
    EXPECT_FALSE(SolicitudCita::fromJson(j(R"({"propuesta":"mañana"})"), ahora).propuesta);
    const SolicitudCita propuesta =
        SolicitudCita::fromJson(j(R"({"propuesta":{"cuando":"lunes"}})"), ahora);
    ASSERT_TRUE(propuesta.propuesta);
    EXPECT_FALSE(propuesta.propuesta->aceptadaAt);

    // Slots are stricter than requests: without "fin" there is no default to fall back on, and the
    // reader throws.
    EXPECT_THROW(HuecoLibre::fromJson(j(R"({"inicio":"2025-03-04T14:00:00Z"})")), ErrorDeFormato);
}

class CitaDataSourceTest : public ConUsuario {
protected:
    // Returns the newest request with this method and path, or null when there is none. The
    // pointer refers to an element of peticiones_, so the next call, which replaces that vector,
    // leaves it dangling. The path is compared in its encoded form, such as "a%2Fb".
    const Peticion* ultima(const std::string& metodo, const std::string& path) {
        peticiones_ = e.server.peticiones();
        // Walking backwards makes the latest of several requests to one path win.
        for (auto it = peticiones_.rbegin(); it != peticiones_.rend(); ++it) {
            if (it->method == metodo && it->path == path) {
                return &*it;
            }
        }
        return nullptr;
    }

    std::optional<Json> guardado(const QString& clave) {
        return esperar(e.api.leerGuardado(clave));
    }

    // The stored pending list and summary, each with requests "s1" and "s2".
    void guardarLaCola() {
        // The list is stored under its "estado=nueva" filter and the summary without a query. Both
        // are filled because an offline change has to keep the two in step, and the summary's
        // count of 2 matches its two requests.
        const Json dos = j(R"([{"id":"s1"},{"id":"s2"}])");
        esperar(e.api.guardarComo(QStringLiteral("/api/admin/citas"), Json{{"estado", "nueva"}},
                                  Json{{"data", dos}}));
        esperar(e.api.guardarComo(
            QStringLiteral("/api/admin/citas/pendientes"), std::nullopt,
            Json{{"data", {{"solicitudes", dos}, {"pendientes", 2}, {"masAntiguaMinutos", 90}}}}));
    }

    CitaRemoteDataSource fuente{e.api, e.reloj};

private:
    // Keeps the copied requests alive for the pointer that ultima returns.
    std::vector<Peticion> peticiones_;
};

TEST_F(CitaDataSourceTest, SummariesAndSlotsReadTheirShapes) {
    // A list where the summary object is expected reads as an empty summary, not as an error.
    e.server.on("GET", "/api/admin/citas/pendientes", Respuesta{.body = R"({"data":[]})"});
    SolicitudesPendientes resumen = esperar(fuente.pendientes());
    EXPECT_EQ(resumen.total, 0);
    EXPECT_EQ(resumen.masAntiguaMinutos, 0);
    EXPECT_TRUE(resumen.primeras.empty());
    // The total comes from the server's count, not from the length of the list: 3.9 is cut to 3,
    // while only one request is read because the bare 1 is skipped.
    e.server.on("GET", "/api/admin/citas/pendientes",
                Respuesta{.body = R"({"data":{"pendientes":3.9,"solicitudes":[{"id":"a"},1]}})"});
    resumen = esperar(fuente.pendientes());
    EXPECT_EQ(resumen.total, 3);
    EXPECT_EQ(resumen.primeras.size(), 1u);

    e.server.on("GET", "/api/admin/citas", Respuesta{.body = R"({"data":{"id":"x"}})"});
    EXPECT_TRUE(esperar(fuente.listar(QStringLiteral("todas"))).empty());
    EXPECT_EQ(ultima("GET", "/api/admin/citas")->query, "estado=todas");

    // The id "a/b" has to travel as "a%2Fb"; a plain slash would split it into two path segments.
    e.server.on("GET", "/api/admin/citas/a%2Fb/huecos",
                Respuesta{.body = R"({"data":[{"profesional":"Vera","inicio":"2025-03-04T14:00:00Z",
                                      "fin":"2025-03-04T14:30:00Z"}],"meta":{"hoy":"2025-03-03"}})"});
    const HorasLibres horas =
        esperar(fuente.huecos(QStringLiteral("a/b"), QDate(2025, 3, 3), QDate(2025, 3, 9)));
    EXPECT_EQ(ultima("GET", "/api/admin/citas/a%2Fb/huecos")->query,
              "desde=2025-03-03&hasta=2025-03-09");
    ASSERT_EQ(horas.huecos.size(), 1u);
    EXPECT_EQ(horas.huecos[0].fin.toUTC(), QDateTime(QDate(2025, 3, 4), QTime(14, 30), Qt::UTC));
    EXPECT_TRUE(horas.hoy);
    EXPECT_FALSE(horas.tope);

    // One slot without its end fails the whole read.
    e.server.on(
        "GET", "/api/admin/citas/s1/huecos",
        Respuesta{.body = R"([{"inicio":"2025-03-04T14:00:00Z","fin":"2025-03-04T14:30:00Z"},
                                      {"inicio":"2025-03-04T15:00:00Z"}])"});
    EXPECT_THROW(esperar(fuente.huecos(QStringLiteral("s1"), QDate(2025, 3, 3), QDate(2025, 3, 9))),
                 ErrorDeFormato);
}

TEST_F(CitaDataSourceTest, MarkingAndBookingGoAtOnceOrLeaveTheStoredQueue) {
    // The texts expected below depend on the zone: Guayaquil is five hours behind UTC, so 14:30
    // UTC is written as 09:30.
    const ZonaDelEquipo ecuador("America/Guayaquil");
    e.server.on("PATCH", "/api/admin/citas/s1", Respuesta{.body = "{}"});
    esperar(fuente.cambiarEstado(QStringLiteral("s1"), QStringLiteral("atendida")));
    const Peticion* marcada = ultima("PATCH", "/api/admin/citas/s1");
    ASSERT_NE(marcada, nullptr);
    EXPECT_EQ(Json::parse(marcada->body), j(R"({"estado":"atendida"})"));
    EXPECT_TRUE(marcada->header("Idempotency-Key"));

    // A message made only of blanks is left out of the body altogether instead of being sent as an
    // empty text.
    e.server.on("POST", "/api/admin/citas/s1/agendar",
                Respuesta{.body = R"({"data":{"cuando":"martes","avisado":true}})"});
    const CitaAgendada hecha = esperar(fuente.agendar(QStringLiteral("s1"), e.reloj.ahora(),
                                                      QStringLiteral("   "), QStringLiteral("p1")));
    EXPECT_TRUE(hecha.avisado);
    EXPECT_FALSE(
        Json::parse(ultima("POST", "/api/admin/citas/s1/agendar")->body).contains("mensaje"));

    // The stored copies must exist before the server goes down, since the offline changes are
    // checked by what they remove from them.
    guardarLaCola();
    e.server.bajar();
    // Offline this call completes without an error. Discarding s1 takes it out of both the list
    // and the summary, and the summary's count drops from 2 to 1.
    esperar(fuente.cambiarEstado(QStringLiteral("s1"), QStringLiteral("descartada")));
    const Json lista = *guardado(CitaRemoteDataSource::laCola());
    EXPECT_EQ(lista["data"], j(R"([{"id":"s2"}])"));
    const Json resumen = *guardado(QStringLiteral("/api/admin/citas/pendientes"));
    EXPECT_EQ(resumen["data"]["solicitudes"], j(R"([{"id":"s2"}])"));
    EXPECT_EQ(resumen["data"]["pendientes"], 1);

    // Setting s2 to "nueva" leaves it pending, so nothing is removed here; it is the booking that
    // follows that empties the stored list.
    esperar(fuente.cambiarEstado(QStringLiteral("s2"), QStringLiteral("nueva")));
    const CitaAgendada sinRed = esperar(
        fuente.agendar(QStringLiteral("s2"), QDateTime(QDate(2025, 3, 4), QTime(14, 30), Qt::UTC),
                       QStringLiteral("Le esperamos"), QStringLiteral("p1")));
    // Without a connection the booking still returns a result: the patient counts as not notified,
    // the reason says why, and the wording of the date is made on the device from the chosen slot.
    EXPECT_FALSE(sinRed.avisado);
    EXPECT_EQ(sinRed.motivo, QString::fromUtf8(CitaRemoteDataSource::kSinConexion));
    EXPECT_EQ(sinRed.cuando, QStringLiteral("martes 4 de marzo a las 09:30"));
    EXPECT_TRUE((*guardado(CitaRemoteDataSource::laCola()))["data"].empty());

    // Only the three offline calls are queued, in the order they were made; the two that reached
    // the server earlier leave nothing here.
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Descartar una solicitud"));
    // One patch for the stored list and one for the summary.
    EXPECT_EQ(enCola[0].parches.size(), 2u);
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Cambiar una solicitud"));
    EXPECT_TRUE(enCola[1].parches.empty()) << "de vuelta a pendientes no se quita de la cola";
    EXPECT_EQ(enCola[2].descripcion,
              QStringLiteral("Cita dada al paciente (martes 4 de marzo a las 09:30)"));
}

}  // namespace
