// The knowledge base's model and data source, against the loopback server and the real store.
#include "data/datasources/faq_remote_datasource.h"
#include "data/models/faq_model.h"
#include "data/repositories/faq_repository_impl.h"

#include "entorno.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses one entry with no wrapper, so the samples below show the model's own rules and not those
// of the data source.
Faq leida(const char* json) {
    return FaqModel::fromJson(Json::parse(json));
}

// The model is lenient where the invoicing one throws: a value of an unexpected type is converted
// when it can be, and otherwise falls back to a default or to no value.
TEST(FaqModelTest, ValuesAreReadByTheirTypes) {
    // Text is compared without regard to case, and "1" also counts as true, while another word
    // such as "yes" is false. An object says nothing, so the default of true holds.
    EXPECT_TRUE(leida(R"({"isActive":"TRUE"})").isActive);
    EXPECT_FALSE(leida(R"({"isActive":"yes"})").isActive);
    EXPECT_TRUE(leida(R"({"isActive":"1"})").isActive);
    EXPECT_FALSE(leida(R"({"isActive":0})").isActive);
    EXPECT_FALSE(leida(R"({"active":false})").isActive);
    EXPECT_TRUE(leida(R"({"isActive":{}})").isActive);
    EXPECT_TRUE(leida("{}").isActive);
    // "_id" is read only when "id" is missing. An "id" that is present but empty ends the search
    // and leaves the entry without one.
    EXPECT_FALSE(leida(R"({"id":"","_id":"x"})").id);
    EXPECT_EQ(leida(R"({"_id":"x"})").id, QStringLiteral("x"));
    EXPECT_EQ(leida(R"({"id":7})").id, QStringLiteral("7"));
    // A number is taken as milliseconds since the epoch, while text that is not a date gives no
    // value.
    EXPECT_EQ(leida(R"({"createdAt":1700000000000})").createdAt,
              QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    EXPECT_FALSE(leida(R"({"createdAt":"ayer"})").createdAt);
    {
        // A time without a zone is the device's wall time, at that date's own offset.
        const ZonaDelEquipo madrid("Europe/Madrid");
        // Madrid is two hours ahead of UTC in July and one in December, so 10:00 becomes 08:00 and
        // 09:00. The third text carries its own offset and must not be shifted again by the
        // device's zone.
        const struct {
            const char* texto;
            const char* utc;
        } fechas[] = {{"2025-07-01T10:00:00", "2025-07-01T08:00:00Z"},
                      {"2025-12-01T10:00:00", "2025-12-01T09:00:00Z"},
                      {"2025-07-01T10:00:00+02:00", "2025-07-01T08:00:00Z"}};
        for (const auto& f : fechas) {
            const Json json = {{"updatedAt", f.texto}};
            const std::optional<QDateTime> leidaSinZona = FaqModel::fromJson(json).updatedAt;
            ASSERT_TRUE(leidaSinZona) << f.texto;
            // Both sides are compared as UTC text, so the result does not depend on the zone the
            // value is held in.
            EXPECT_EQ(leidaSinZona->toUTC().toString(Qt::ISODate), QString::fromLatin1(f.utc))
                << f.texto;
        }
    }
    // Text is split at the commas, each piece is trimmed and the empty ones are dropped: "a, ,b,"
    // leaves a and b. A list gets the same trimming, and its numbers become text.
    EXPECT_EQ(leida(R"({"keywords":"a, ,b,"})").keywords, (QStringList{"a", "b"}));
    EXPECT_EQ(leida(R"({"keywords":["  Uno ",2,""]})").keywords, (QStringList{"Uno", "2"}));
    EXPECT_EQ(leida(R"({"priority":"3"})").priority, 3);
    EXPECT_EQ(leida(R"({"priority":2.9})").priority, 2);
    EXPECT_FALSE(leida(R"({"category":""})").category);

    // Question and answer are trimmed on the way out. A category of blanks drops its key
    // altogether, while empty lists are still written.
    const Faq faq{.question = QStringLiteral(" ¿Hola? "),
                  .answer = QStringLiteral(" Sí "),
                  .category = QStringLiteral("  ")};
    EXPECT_EQ(FaqModel::toJson(faq).dump(),
              R"({"question":"¿Hola?","answer":"Sí","keywords":[],"channels":[],)"
              R"("isActive":true,"priority":0})");
}

class FaqDataSourceTest : public ConUsuario {
protected:
    // An operation stored without a body is parsed as the text "null", so callers get a null Json
    // instead of an exception.
    Json cuerpoDe(const OperacionGuardada& operacion) {
        return Json::parse(operacion.cuerpo.value_or(QStringLiteral("null")).toStdString());
    }

    // The stored full export, as the preload keeps it.
    void exportacion(const char* json) {
        esperar(e.api.guardarComo(QString::fromLatin1(FaqRemoteDataSource::kExport), std::nullopt,
                                  Json::parse(json)));
    }

    // Reads back the copy that exportacion() wrote, under the same key, to show how queued writes
    // changed it.
    std::optional<Json> guardada() {
        return esperar(e.api.leerGuardado(QString::fromLatin1(FaqRemoteDataSource::kExport)));
    }

    FaqRemoteDataSource fuente{e.api};
    // Declared after fuente because it is built from it, and members are initialized in order of
    // declaration.
    FaqRepositoryImpl repo{fuente};
};

TEST_F(FaqDataSourceTest, TheListTakesItsEntriesAndTotalFromEveryShape) {
    // Three elements, of which "x" is no object. It is dropped, so the expected count is 2, unlike
    // the invoicing issuers, where such an element becomes an empty entry.
    const std::string dos = R"([{"id":"a","question":"Uno"},{"id":"b"},"x"])";
    // The total comes from "meta" or from the top level, also as text. Without one it is the
    // number of entries kept, 2 and not 3. In the third case "data" wins over "faqs" although it
    // holds no list, so nothing is read.
    const struct {
        std::string cuerpo;
        std::size_t items;
        qint64 total;
    } casos[] = {
        {R"({"data":)" + dos + R"(,"meta":{"total":57}})", 2, 57},
        {R"({"faqs":)" + dos + "}", 2, 2},
        {R"({"data":{"a":1},"faqs":)" + dos + "}", 0, 0},
        {dos, 2, 2},
        {R"({"items":)" + dos + R"(,"total":"12","page":"2"})", 2, 12},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        e.server.on("GET", "/api/admin/faqs", Respuesta{.body = c.cuerpo});
        // A search made only of blanks counts as none: the first recorded query has no search
        // parameter.
        const ListaDeFaqs lista = esperar(fuente.list(std::nullopt, QStringLiteral("  ")));
        EXPECT_EQ(lista.items.size(), c.items);
        EXPECT_EQ(lista.total, c.total);
        EXPECT_EQ(lista.limit, 20);
    }
    // The channel is the first argument and the search the second, and the search is trimmed
    // before it goes into the query.
    esperar(repo.fetchFaqs(QStringLiteral("whatsapp"), QStringLiteral(" precio ")));
    const std::vector<Peticion> peticiones = e.server.peticiones();
    EXPECT_EQ(peticiones.front().query, "page=1&limit=20");
    EXPECT_EQ(peticiones.back().query, "page=1&limit=20&search=precio&channel=whatsapp");

    // Unlike the list, these two do not accept a bare array and read it as empty.
    for (const char* ruta : {"/api/admin/faqs/categories", "/api/admin/faqs/export"}) {
        e.server.on("GET", ruta, Respuesta{.body = R"([{"category":"a","total":1}])"});
    }
    EXPECT_TRUE(esperar(fuente.categories()).empty());
    EXPECT_TRUE(esperar(fuente.exportAll()).empty());
    e.server.on("GET", "/api/admin/faqs/categories",
                Respuesta{.body = R"({"data":[{"category":"Horario","total":"3"},{"total":1}]})"});
    // The total sent as the text "3" becomes a number, and a group without a category is kept
    // under an empty name.
    EXPECT_EQ(esperar(fuente.categories()),
              (std::vector<CategoriaDeFaqs>{{QStringLiteral("Horario"), 3}, {QString(), 1}}));
}

// Four writes in a row with the server down. Each must change the stored export at once, so the
// next one builds on its result, and each must leave one operation in the queue.
TEST_F(FaqDataSourceTest, WritesWithoutAServerAreQueuedAndShowInTheStoredExport) {
    exportacion(R"({"data":[{"id":"f1","question":"¿Abren hoy?","category":"Horario",)"
                R"("isActive":true,"updatedAt":"2026-12-01T10:00:00.000Z"}]})");
    e.server.bajar();

    // 61 characters, long enough for the description in the queue to be shortened.
    const QString larga = QString(61, u'¿');
    // The entry gets its id on the device, with no server to assign one, and has no creation date
    // yet.
    const Faq creada = esperar(repo.create({.question = larga,
                                            .answer = QStringLiteral("Sí, claro."),
                                            .category = QStringLiteral(" ")}));
    ASSERT_TRUE(creada.id);
    EXPECT_FALSE(creada.createdAt);
    std::optional<Json> copia = guardada();
    ASSERT_TRUE(copia);
    // The new entry goes to the front of the stored list, ahead of f1.
    EXPECT_EQ((*copia)["data"][0]["id"], creada.id->toStdString());
    EXPECT_EQ((*copia)["data"][0]["source"], "manual");
    EXPECT_TRUE((*copia)["data"][0]["category"].is_null());

    // Leaving the category out of an update removes the stored "Horario" instead of keeping it.
    const Faq cambiada = esperar(repo.update({.id = QStringLiteral("f1"),
                                              .question = QStringLiteral("¿Abren hoy?"),
                                              .answer = QStringLiteral("De 9 a 18.")}));
    EXPECT_FALSE(cambiada.category);
    const Faq apagada = esperar(repo.toggleActive(QStringLiteral("f1"), false));
    EXPECT_FALSE(apagada.isActive);
    // The toggle was given only an id. The answer it returns is the one the queued update wrote
    // into the stored export.
    EXPECT_EQ(apagada.answer, "De 9 a 18.");
    esperar(repo.borrar(QStringLiteral("f1")));
    copia = guardada();
    ASSERT_TRUE(copia);
    // The stored list had two entries after the create. Deleting f1 leaves the new one.
    EXPECT_EQ((*copia)["data"].size(), 1u);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 4u);
    // The question is cut to 57 characters plus three dots, 60 in all.
    EXPECT_EQ(enCola[0].descripcion, "Nueva respuesta: «" + larga.left(57) + "...»");
    const Json alta = cuerpoDe(enCola[0]);
    // The body carries the id already shown on the device, so the queued create and the local copy
    // refer to the same entry.
    EXPECT_EQ(alta["_id"], creada.id->toStdString());
    // A create leaves a blank category out; an update sends null so the server clears it.
    EXPECT_FALSE(alta.contains("category"));
    // The operation has an id of its own and cannot be looked up by that of the entry.
    EXPECT_NE(enCola[0].id, *creada.id);
    const Json cambio = cuerpoDe(enCola[1]);
    EXPECT_TRUE(cambio.contains("category") && cambio["category"].is_null());
    EXPECT_EQ(enCola[1].metodo, "PUT");
    // Toggle and delete receive no question, so the text in their descriptions has to come from
    // the stored export.
    EXPECT_EQ(enCola[2].descripcion, "Apagar la respuesta «¿Abren hoy?»");
    EXPECT_EQ(enCola[2].ruta, "/api/admin/faqs/f1/status");
    EXPECT_EQ(enCola[3].descripcion, "Borrar la respuesta «¿Abren hoy?»");
    // All three changes to f1 carry the updatedAt it had when the export was stored. The earlier
    // queued edits must not move that base, and each operation names the export as what to
    // refresh.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(cuerpoDe(enCola[i])["_base"], "2026-12-01T10:00:00.000Z") << i;
        EXPECT_EQ(enCola[i].refrescar, QStringList{"/api/admin/faqs/export"});
    }
}

TEST_F(FaqDataSourceTest, AnUpdateSentAtOnceClearsABlankCategoryAndTheImportIsNeverQueued) {
    e.server.on("PUT", "/api/admin/faqs/f%2F1",
                Respuesta{.body = R"({"data":{"id":"f/1","question":"¿Abren?"}})"});
    // The category is present but null, which is a different input from the field left out in the
    // offline update.
    const Faq cambiada = esperar(fuente.update({.id = QStringLiteral("f/1"),
                                                .question = QStringLiteral("¿Abren?"),
                                                .category = QString()}));
    EXPECT_EQ(cambiada.id, QStringLiteral("f/1"));
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), 1u);
    EXPECT_EQ(Json::parse(enviadas[0].body)["category"], nullptr);
    // The key is sent even when the write goes straight to the server and never passes through the
    // queue.
    EXPECT_TRUE(enviadas[0].header("Idempotency-Key"));

    e.server.on("POST", "/api/admin/faqs/import",
                Respuesta{.body = R"({"data":{"created":2,"updated":"1","skipped":1.5}})"});
    const ConteoDeImportacion conteo = esperar(
        repo.importFaqs({{.question = QStringLiteral("¿Uno?"), .answer = QStringLiteral("Sí.")}},
                        QStringLiteral("skip")));
    // The text "1" counts as 1, 1.5 is cut to 1, and the missing total is 0.
    EXPECT_EQ(conteo, (ConteoDeImportacion{.created = 2, .skipped = 1, .total = 0, .updated = 1}));
    EXPECT_EQ(Json::parse(e.server.peticiones().back().body)["onDuplicate"], "skip");
    e.server.bajar();
    // Offline the import fails with a network error instead of waiting in the queue, so the person
    // has to start it again.
    EXPECT_EQ(falloDe(repo.importFaqs({}, QStringLiteral("overwrite"))).type(),
              ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
}

TEST_F(FaqDataSourceTest, OneEntryIsReadByItsEncodedIdAndOfflineFromTheStoredExport) {
    e.server.on("GET", "/api/admin/faqs/f%2F1",
                Respuesta{.body = R"({"data":{"id":"f/1","question":"¿Abren?",)"
                                  R"("keywords":["hora"],"category":"Horario","priority":2}})"});
    const Faq leida = esperar(fuente.getById(QStringLiteral("f/1")));
    EXPECT_EQ(leida.id, QStringLiteral("f/1"));
    EXPECT_EQ(leida.keywords, QStringList{QStringLiteral("hora")});
    EXPECT_EQ(leida.category, QStringLiteral("Horario"));
    EXPECT_EQ(leida.priority, 2);
    EXPECT_EQ(e.server.peticiones().back().path, "/api/admin/faqs/f%2F1");

    const std::string id = "0b0c2f8e-3f7a-4b59-9d7e-2f1a4c3b5d6e";
    // The entry exists only inside the stored export; it was never requested by its own path.
    // Finding it after the server goes down shows that getById searches the export by id.
    exportacion((R"({"data":[{"id":")" + id + R"(","question":"¿Guardada?","channels":["web"]}]})")
                    .c_str());
    e.server.bajar();
    const Faq sinRed = esperar(fuente.getById(QString::fromStdString(id)));
    EXPECT_EQ(sinRed.question, QStringLiteral("¿Guardada?"));
    EXPECT_EQ(sinRed.channels, QStringList{QStringLiteral("web")});
}

}  // namespace
