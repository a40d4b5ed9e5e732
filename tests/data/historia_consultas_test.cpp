// Consultations through the clinical data source, online and queued offline, against the
// loopback server and the real offline store.
#include "data/datasources/historia_remote_datasource.h"

#include "entorno.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fuente = HistoriaRemoteDataSource;

// A file of patient p1 whose identification lacks only the ethnicity.
Json fichaCon(const char* consultas, const char* otros = "") {
    // The pieces are joined as text: consultas must be a whole JSON array, and otros either empty
    // or further members of data starting with a comma, such as ,"recetas":[]. A bad piece makes
    // the parse throw.
    const std::string texto =
        std::string(R"({"data":{"paciente":{"id":"p1","primerNombre":"Ana","primerApellido":"Ruiz",
            "sinSegundoApellido":true,"fechaNacimiento":"1990-01-01","sexo":"mujer",
            "alergiasEstado":"sin_conocidas"},"consultas":)") +
        consultas + otros + "}}";
    return Json::parse(texto);
}

class HistoriaConsultasTest : public ConUsuario {
protected:
    // Storing a file also applies the changes still waiting in the queue to it, which the addendum
    // test below relies on.
    void guardarFicha(const Json& ficha) { esperar(e.api.guardarComo(clave, std::nullopt, ficha)); }

    // A file that was never stored reads as a null value, so callers can index or compare it
    // without a check.
    Json guardada() { return esperar(e.api.leerGuardado(clave)).value_or(Json()); }

    const QString clave = Fuente::claveDeFicha(u"p1"_qs);
    Fuente fuente{e.api};
};

TEST_F(HistoriaConsultasTest, AConsultationOpenedOfflineIsAPendingDraftFirstInTheFile) {
    guardarFicha(fichaCon(R"([{"id":"c0","estado":"finalizada"}])"));
    e.server.bajar();
    const QString id = esperar(fuente.nuevaConsulta(u"p1"_qs, u"Ana Ruiz"_qs));
    // The id is made on the device and has the length of a UUID in text form, 36 characters.
    ASSERT_EQ(id.size(), 36);

    const std::vector<HcConsulta> consultas = esperar(fuente.ficha(u"p1"_qs)).consultas;
    ASSERT_EQ(consultas.size(), 2u);
    // The new draft goes before c0, and its author is the signed-in account, u1.
    EXPECT_EQ(consultas[0].id, id);
    EXPECT_EQ(consultas[0].estado, u"borrador"_qs);
    EXPECT_EQ(consultas[0].revision, 1);
    EXPECT_TRUE(consultas[0].pendiente);
    EXPECT_EQ(consultas[0].autorId, std::optional(u"u1"_qs));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, u"Abrir una consulta sin cita de Ana Ruiz"_qs);
    // The body sends the id made here, so the draft in the stored file and the one asked of the
    // server go by the same id.
    EXPECT_EQ(cuerpoEncolado(enCola[0]), Json({{"id", id.toStdString()}}));
}

TEST_F(HistoriaConsultasTest, AttendingReusesOnlyTheOwnOpenDraftWhileTheServerIsAway) {
    // All three belong to appointment k1, but cf is finalised and co is another author's. Only cm
    // is both open and written by u1, so it is the one to reuse.
    const char* const propia =
        R"([{"id":"cf","citaId":"k1","estado":"finalizada","autorId":"u1"},
            {"id":"co","citaId":"k1","estado":"borrador","autorId":"otro"},
            {"id":"cm","citaId":"k1","estado":"borrador","autorId":"u1"}])";
    guardarFicha(fichaCon(propia));
    e.server.bajar();
    // Besides stopping the server, the offline store is told that there is none: reuse is for that
    // state, and the online test below shows the server being asked despite a matching draft.
    e.sinConexion.noHayServidor();
    const Fuente::ConsultaAtendida reusada = esperar(fuente.atender(u"k1"_qs, u"Ana"_qs, u"p1"_qs));
    EXPECT_EQ(reusada.consultaId, u"cm"_qs);
    EXPECT_EQ(reusada.pacienteId, u"p1"_qs);
    // Reusing a draft changes nothing, so there is nothing to queue.
    EXPECT_TRUE(cola().empty());

    // With cm gone, neither a finalised consultation nor another author's draft will do, and a new
    // one is opened and queued.
    guardarFicha(fichaCon(R"([{"id":"cf","citaId":"k1","estado":"finalizada","autorId":"u1"},
                              {"id":"co","citaId":"k1","estado":"borrador","autorId":"otro"}])"));
    const Fuente::ConsultaAtendida nueva = esperar(fuente.atender(u"k1"_qs, u"Ana"_qs, u"p1"_qs));
    EXPECT_EQ(nueva.consultaId.size(), 36);
    EXPECT_EQ(nueva.pacienteId, u"p1"_qs);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].ruta, u"/api/admin/historia/citas/k1/atender"_qs);
    EXPECT_EQ(enCola[0].descripcion, u"Abrir la consulta de Ana"_qs);
    EXPECT_EQ(esperar(fuente.ficha(u"p1"_qs)).consultas.at(0).citaId, std::optional(u"k1"_qs));

    // Without a patient file it is never queued.
    EXPECT_THROW(esperar(fuente.atender(u"k2"_qs, u"Ana"_qs, std::nullopt)), ApiException);
    EXPECT_EQ(cola().size(), 1u);
}

TEST_F(HistoriaConsultasTest, AttendingOnlineAlwaysAsksTheServer) {
    // This is the draft that would be reused offline. Online the server's answer, srv, must win,
    // since the stored file may be behind it.
    guardarFicha(fichaCon(R"([{"id":"cm","citaId":"k1","estado":"borrador","autorId":"u1"}])"));
    e.server.on("POST", "/api/admin/historia/citas/k1/atender",
                Respuesta{.body = R"({"data":{"consultaId":"srv","pacienteId":"p1"}})"});
    const Fuente::ConsultaAtendida atendida =
        esperar(fuente.atender(u"k1"_qs, u"Ana"_qs, u"p1"_qs));
    EXPECT_EQ(atendida.consultaId, u"srv"_qs);
    EXPECT_TRUE(ultima("POST", "/api/admin/historia/citas/k1/atender"));
}

TEST_F(HistoriaConsultasTest, OfflineSavesOfADraftMergeIntoOneChange) {
    guardarFicha(fichaCon(R"([{"id":"c1","revision":2}])"));
    e.server.bajar();
    Fuente::BorradorDeConsulta borrador{.textos = j(R"({"motivo":"fiebre"})"), .revision = 2};
    // No server has confirmed the save, so the revision that comes back is the one sent, 2.
    EXPECT_EQ(esperar(fuente.guardarConsulta(u"c1"_qs, borrador, u"p1"_qs, u"Ana"_qs)), 2);
    borrador.textos = j(R"({"motivo":"fiebre y tos"})");
    EXPECT_EQ(esperar(fuente.guardarConsulta(u"c1"_qs, borrador, u"p1"_qs, u"Ana"_qs)), 2);

    const std::vector<OperacionGuardada> enCola = cola();
    // The second save replaces the contents of the first one waiting in the queue. Both were
    // written on revision 2, so sending them one after the other could make the second clash with
    // the first.
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].metodo, u"PUT"_qs);
    // Parts of the draft that were not set still go out, as an empty object, an empty list or
    // null.
    EXPECT_EQ(cuerpoEncolado(enCola[0]),
              j(R"({"motivo":"fiebre y tos","signos":{},"revision":2,"diagnosticosCie":[],
                    "signosIncompletos":null})"));
    const HcConsulta consulta = esperar(fuente.ficha(u"p1"_qs)).consultas.at(0);
    EXPECT_EQ(consulta.textos.valor(u"motivo"), std::optional(u"fiebre y tos"_qs));
    EXPECT_TRUE(consulta.pendiente);

    // Online, a reply without a numeric revision is refused.
    e.server.subir();
    // The revision is a string here. The next save has to build on this number, so text in its
    // place is refused and not converted.
    e.server.on("PUT", "/api/admin/historia/consultas/c1",
                Respuesta{.body = R"({"data":{"revision":"3"}})"});
    esperar(e.api.subirLaCola());
    // The queued save must be gone first, so that the next call goes straight to the server and
    // has to read the reply itself.
    ASSERT_TRUE(cola().empty());
    try {
        esperar(fuente.guardarConsulta(u"c1"_qs, borrador, u"p1"_qs, u"Ana"_qs));
        FAIL() << "a revision that is no number was taken";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.message(),
                  u"Actualiza el servidor para guardar esta consulta con seguridad."_qs);
    }
}

TEST_F(HistoriaConsultasTest, FinalisingAndDiscardingOfflineAreCheckedOnTheDevice) {
    // The consultation has all that finalising asks for except the reason for the visit. Of its
    // documents, r2 and x3 are annulled and r3 belongs to c2, which leaves one prescription and
    // two certificates in the way of discarding it.
    const Json ficha = fichaCon(
        R"([{"id":"c1","enfermedadActual":"tres días","exploracion":"normal","plan":"reposo",
             "signos":{"presionArterial":"120/80","frecuenciaCardiaca":"80",
                       "frecuenciaRespiratoria":"16","temperatura":"37","peso":"60","talla":"160"},
             "diagnosticosCie":[{"codigo":"J03.9","descripcion":"Amigdalitis"}]}])",
        R"(,"recetas":[{"id":"r1","consultaId":"c1","estado":"borrador"},
                       {"id":"r2","consultaId":"c1","estado":"anulada"},
                       {"id":"r3","consultaId":"c2","estado":"emitida"}],
           "certificados":[{"id":"x1","consultaId":"c1","estado":"emitido"},
                           {"id":"x2","consultaId":"c1","estado":"emitido"},
                           {"id":"x3","consultaId":"c1","estado":"anulado"}])");
    guardarFicha(ficha);
    e.server.bajar();
    // Kept for the comparison at the end: a refused action must leave the stored file exactly as
    // it was.
    const Json antes = guardada();

    try {
        esperar(fuente.finalizar(u"c1"_qs, u"Ana"_qs, u"p1"_qs, 2));
        FAIL() << "finalised without the reason for the visit";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), 400);
        EXPECT_EQ(error.message(),
                  u"Para finalizar, falta lo que pide el formulario 002 del MSP."_qs);
        QStringList claves;
        for (const auto& [campo, mensaje] : error.errors()) {
            claves.append(campo);
        }
        // Everything missing is reported at once, not just the first gap. Fields of the patient
        // carry the prefix paciente. to tell them from those of the consultation.
        EXPECT_EQ(claves, (QStringList{u"motivo"_qs, u"paciente.etnia"_qs}));
    }
    try {
        esperar(fuente.descartarConsulta(u"c1"_qs, u"Ana"_qs, u"p1"_qs));
        FAIL() << "discarded with documents hanging on it";
    } catch (const ApiException& error) {
        EXPECT_EQ(error.statusCode(), 409);
        // The message counts what still hangs on the consultation, with a word for one
        // prescription and a figure for two certificates.
        EXPECT_EQ(error.message(),
                  u"Esta consulta tiene una receta y 2 certificados. Descártalos o "
                  u"anúlalos primero, y luego descarta la consulta."_qs);
    }
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(guardada(), antes);
}

TEST_F(HistoriaConsultasTest, AnAddendumIsAddedOnceAndTheIcd10SearchGoesAsTyped) {
    guardarFicha(fichaCon(R"([{"id":"c1","estado":"finalizada","adendas":[]}])"));
    e.server.bajar();
    esperar(fuente.adenda(u"c1"_qs, u"dato"_qs, u"p1"_qs, u"Peso corregido"_qs));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, u"Adenda: dato"_qs);
    const Json enviada = cuerpoEncolado(enCola[0]);
    // The body states when the addendum was written, as it may reach the server much later.
    EXPECT_TRUE(enviada.contains("cuando"));

    const Json adendas = guardada()["data"]["consultas"][0]["adendas"];
    ASSERT_EQ(adendas.size(), 1u);
    EXPECT_EQ(adendas[0]["pendiente"], true);
    // The entry in the file and the queued body share one id, which is how a repeated addendum can
    // be recognised.
    EXPECT_EQ(adendas[0]["id"], enviada["id"]);
    // A fresh copy that already holds it gets the patch again, and keeps one.
    Json fresca = fichaCon(R"([{"id":"c1","estado":"finalizada","adendas":[]}])");
    // This stands for a copy fetched after the server took the addendum while the operation is
    // still queued. Its text differs on purpose, so only the id can match.
    fresca["data"]["consultas"][0]["adendas"].push_back({{"id", enviada["id"]}, {"texto", "x"}});
    guardarFicha(fresca);
    EXPECT_EQ(guardada()["data"]["consultas"][0]["adendas"].size(), 1u);

    e.server.subir();
    e.server.on("GET", "/api/admin/historia/cie10",
                Respuesta{.body = R"({"data":[{"codigo":"J03","descripcion":"Amigdalitis"}]})"});
    const std::vector<HcDiagnostico> encontrados = esperar(fuente.cie10(u" J03 "_qs));
    ASSERT_EQ(encontrados.size(), 1u);
    const std::optional<Peticion> busqueda = ultima("GET", "/api/admin/historia/cie10");
    // Spaces may travel as plus signs, which QUrlQuery does not turn back into spaces, so that is
    // done before reading the value. The spaces around J03 must survive, because the search is
    // sent untrimmed.
    const QUrlQuery query(QString::fromStdString(busqueda->query).replace(u'+', u' '));
    EXPECT_EQ(query.queryItemValue(u"buscar"_qs, QUrl::FullyDecoded), u" J03 "_qs);
}

}  // namespace
