// The reminders of the next 24 hours: how an item is read and what it allows, and the data
// source against the loopback server with the real offline store.
#include "data/datasources/recordatorios_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kRutaDeRecordatorios = "/api/admin/agenda/recordatorios";

// Reading falls back field by field and does not throw on a wrong type. What an item allows is
// then derived from the fields read, which the table below checks one rule at a time.
TEST(ParaRecordar, ReadsTolerantlyAndDerivesWhatItAllows) {
    // An empty object pins the defaults: an empty id, the state "pendiente", and optionals without
    // a value for the channel, the phone and the error.
    const ParaRecordar vacio = ParaRecordar::fromJson(j("{}"));
    EXPECT_EQ(vacio.id, QString());
    EXPECT_EQ(vacio.estadoEnvio, QStringLiteral("pendiente"));
    EXPECT_FALSE(vacio.canal);
    EXPECT_FALSE(vacio.telefono);
    EXPECT_FALSE(vacio.errorEnvio);

    // Numbers are accepted where a text is expected, so id 7 reads as "7". The phone 593991234567
    // does not fit in 32 bits, so it must pass through a wider integer to keep its digits. The
    // flags are strict the other way: "true" as a text and the number 1 both read as false. A null
    // estadoEnvio counts as missing and gives "pendiente".
    const ParaRecordar leido = ParaRecordar::fromJson(
        j(R"({"id":7,"paciente":"Ana","cuando":"mañana 09:00","profesional":"Dra. Vera",
              "texto":"Hola","canal":"whatsapp","telefono":593991234567,"ventana":"true",
              "yaAvisado":1,"yaAMano":"true","estadoEnvio":null,"errorEnvio":"Bloqueado",
              "inicio":"2025-03-04T09:00:00-05:00","profesionalId":"p1"})"));
    EXPECT_EQ(leido.id, QStringLiteral("7"));
    EXPECT_EQ(leido.telefono, QStringLiteral("593991234567"));
    EXPECT_FALSE(leido.ventana) << "el texto true no es true";
    EXPECT_FALSE(leido.yaAvisado);
    EXPECT_FALSE(leido.yaAMano);
    EXPECT_EQ(leido.estadoEnvio, QStringLiteral("pendiente"));
    EXPECT_EQ(leido.errorEnvio, QStringLiteral("Bloqueado"));

    // The five expectations follow the order hecho, enviando, requiereRevision,
    // puedeAbrirWhatsApp, puedeEnviarse, so a row's booleans must be read in that order.
    struct Caso {
        const char* nombre;
        const char* json;
        bool hecho, enviando, revision, whatsapp, enviable;
    };
    // A send needs a channel, an open window if that channel is whatsapp, and no earlier send that
    // is done, under way or in doubt. Opening WhatsApp by hand needs a phone that is not empty and
    // an item not yet done, whatever the channel: the row in doubt cannot be sent but can still be
    // opened. With yaAvisado true, the phone "5" no longer opens anything.
    const Caso casos[] = {
        {"WhatsApp inside the window", R"({"canal":"whatsapp","ventana":true,"telefono":"5939"})",
         false, false, false, true, true},
        {"WhatsApp outside the window", R"({"canal":"whatsapp","ventana":false,"telefono":"5939"})",
         false, false, false, true, false},
        {"an empty phone", R"({"canal":"whatsapp","ventana":true,"telefono":""})", false, false,
         false, false, true},
        {"Telegram needs no window", R"({"canal":"telegram","ventana":false})", false, false, false,
         false, true},
        {"entered by hand", R"({"telefono":"5939"})", false, false, false, true, false},
        {"a send in doubt", R"({"canal":"telegram","estadoEnvio":"incierto","telefono":"5939"})",
         false, false, true, true, false},
        {"a send under way", R"({"canal":"telegram","estadoEnvio":"enviando"})", false, true, false,
         false, false},
        {"sent through the assistant", R"({"canal":"telegram","yaAvisado":true,"telefono":"5"})",
         true, false, false, false, false},
        {"sent by hand", R"({"canal":"telegram","yaAMano":true})", true, false, false, false,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const ParaRecordar r = ParaRecordar::fromJson(j(c.json));
        EXPECT_EQ(r.hecho(), c.hecho);
        EXPECT_EQ(r.enviando(), c.enviando);
        EXPECT_EQ(r.requiereRevision(), c.revision);
        EXPECT_EQ(r.puedeAbrirWhatsApp(), c.whatsapp);
        EXPECT_EQ(r.puedeEnviarse(), c.enviable);
    }
}

// Works on the signed-in user's environment, so the tests can look at the requests the server got,
// the stored answers and the queue of writes.
class RecordatoriosDataSourceTest : public ConUsuario {
protected:
    // Gives the query of each GET of the list, in the order the server recorded them. The path is
    // compared without its query, so a read with other hours would show up here as a wrong value
    // instead of being missed.
    std::vector<std::string> lecturas() const {
        std::vector<std::string> v;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kRutaDeRecordatorios) {
                v.push_back(p.query);
            }
        }
        return v;
    }

    // The environment belongs to the base class and is therefore built before this member, which
    // makes it valid to take e.api here.
    RecordatoriosRemoteDataSource fuente{e.api};
    const QString clave = QString::fromLatin1(RecordatoriosRemoteDataSource::kClave);
};

// The same route is answered three times with different shapes. Entries that are not objects are
// dropped, as the 7 in the first list is, and data that is not a list gives no items instead of an
// error.
TEST_F(RecordatoriosDataSourceTest, TheListIsReadForTheNextDayAndStoredUnderThatKey) {
    struct Caso {
        const char* nombre;
        const char* respuesta;
        std::vector<QString> ids;
    };
    const Caso casos[] = {
        {"the data list, maps only", R"({"data":[{"id":"r1"},7,{"id":"r2"}]})",
         {QStringLiteral("r1"), QStringLiteral("r2")}},
        {"a bare list", R"([{"id":"r3"}])", {QStringLiteral("r3")}},
        {"data that is no list", R"({"data":{"id":"r4"}})", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kRutaDeRecordatorios, Respuesta{.body = c.respuesta});
        std::vector<QString> ids;
        for (const ParaRecordar& r : esperar(fuente.proximos())) {
            ids.push_back(r.id);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // Three copies of the query, one per case: each call went to the server, although an earlier
    // answer was already stored.
    EXPECT_EQ(lecturas(), (std::vector<std::string>(3, "horas=24")));
    EXPECT_EQ(clave, QStringLiteral("/api/admin/agenda/recordatorios?horas=24"));
    // The store holds the last answer as it came, even though no item could be read from it.
    // Turning it into items happens after storing, and the key includes the query.
    EXPECT_EQ(guardado(clave), j(R"({"data":{"id":"r4"}})"));
}

TEST_F(RecordatoriosDataSourceTest, ActionsGoAtOnceWithoutABodyAndTheIdAsOneSegment) {
    // The slash of the id r/1 must travel as %2F. Sent raw, it would split the id into two
    // segments and miss the routes registered here.
    e.server.on("POST", "/api/admin/agenda/recordatorios/r%2F1/enviar",
                Respuesta{.body = R"({"data":{}})"});
    e.server.on("POST", "/api/admin/agenda/recordatorios/r%2F1/a-mano",
                Respuesta{.body = R"({"data":{}})"});
    esperar(fuente.enviar(QStringLiteral("r/1")));
    // The name is not sent, as the empty body below shows. It serves the description of the queued
    // operation, which the offline test checks.
    esperar(fuente.marcarAMano(QStringLiteral("r/1"), QStringLiteral("Ana")));
    for (const char* accion : {"enviar", "a-mano"}) {
        SCOPED_TRACE(accion);
        const std::optional<Peticion> enviada =
            ultima("POST", std::string("/api/admin/agenda/recordatorios/r%2F1/") + accion);
        ASSERT_TRUE(enviada);
        EXPECT_TRUE(enviada->body.empty());
    }
    EXPECT_TRUE(cola().empty());
}

TEST_F(RecordatoriosDataSourceTest, OfflineActionsAreQueuedAndShowInTheStoredList) {
    e.server.on("GET", kRutaDeRecordatorios,
                Respuesta{.body = R"({"data":[{"id":"r1","paciente":"Ana","canal":"telegram"},
                                     {"id":"r2","paciente":"Luis","telefono":"5939"}]})"});
    // This read must come before the server goes down: it leaves the stored copy that the offline
    // actions change and that the later read returns.
    esperar(fuente.proximos());
    e.server.bajar();

    esperar(fuente.enviar(QStringLiteral("r1")));
    esperar(fuente.marcarAMano(QStringLiteral("r2"), QStringLiteral("Luis")));
    // The stored list has no r9. The write is queued all the same and the list keeps its two rows.
    // Without a name, the description drops the "de ..." part.
    esperar(fuente.marcarAMano(QStringLiteral("r9"), std::nullopt));

    // With the server down, this list comes from the stored copy with the queued changes applied.
    const std::vector<ParaRecordar> guardados = esperar(fuente.proximos());
    ASSERT_EQ(guardados.size(), 2u);
    // The send waiting in the queue shows as under way, not as done, while marking r2 by hand sets
    // its flag at once.
    EXPECT_TRUE(guardados[0].enviando());
    EXPECT_FALSE(guardados[0].hecho());
    EXPECT_TRUE(guardados[1].yaAMano);
    // Besides the fields of the change, the stored row gets pendiente, which the patch data
    // checked below does not contain.
    EXPECT_EQ(guardado(clave)["data"][0]["pendiente"], true);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    const char* const descripciones[] = {"Recordatorio al paciente",
                                         "Recordatorio de Luis mandado a mano",
                                         "Recordatorio mandado a mano"};
    const char* const rutas[] = {"/api/admin/agenda/recordatorios/r1/enviar",
                                 "/api/admin/agenda/recordatorios/r2/a-mano",
                                 "/api/admin/agenda/recordatorios/r9/a-mano"};
    for (std::size_t i = 0; i < enCola.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(enCola[i].descripcion, QString::fromUtf8(descripciones[i]));
        EXPECT_EQ(enCola[i].ruta, QString::fromLatin1(rutas[i]));
        EXPECT_FALSE(enCola[i].cuerpo);
        // The refresh list and the patch must name the full key with horas=24. The bare route is a
        // different key and would leave the stored list as it was.
        EXPECT_EQ(enCola[i].refrescar, QStringList{clave});
        ASSERT_EQ(enCola[i].parches.size(), 1u);
        EXPECT_EQ(enCola[i].parches[0].clave, clave);
        EXPECT_EQ(enCola[i].parches[0].tipo, QStringLiteral("lista.marcar"));
    }
    // The patch finds its row by id and carries just the fields to overwrite, so the patient,
    // channel and phone of that row are kept.
    EXPECT_EQ(enCola[0].parches[0].datos, j(R"({"id":"r1","campos":{"estadoEnvio":"enviando"}})"));
    EXPECT_EQ(enCola[1].parches[0].datos, j(R"({"id":"r2","campos":{"yaAMano":true}})"));
}

}  // namespace
