// The scheduled statuses' records and data source, against the loopback server and the real
// store.
#include "data/datasources/status_remote_datasource.h"

#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Serves both as the route on the server and as the key of the stored board, so the two must stay
// equal.
constexpr const char* kTablero = "/api/admin/status";

// A fixed present, passed to the reader, so that a reminder without a usable due time gives a
// value that can be compared exactly.
const QDateTime kAhoraDelTablero = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

// Builds an expected board with the three targets that are used when the answer names none. The
// size limit is left at the default of the type, so a row that expects another limit or other
// targets spells out its board.
StatusBoard tableroCon(std::vector<StatusPost> posts, std::vector<StatusReminder> pending = {}) {
    return {.posts = std::move(posts),
            .pending = std::move(pending),
            .targets = {"whatsapp", "instagram", "facebook"}};
}

TEST(StatusBoardLecturaTest, EachFieldFallsBackToItsDefaultAndOnlyTheRightTypeCounts) {
    // The expected result of the "every field" row. Its input mixes types on purpose: the target 7
    // becomes "7", minute 5.9 is cut to 5, and the weekdays [1,"x",5.2] give {1, 5} because the
    // text is dropped. The entries "p2" and null beside it in the data list are skipped.
    const StatusPost completo{
        .id = "p1",
        .title = "Promo",
        .caption = "Hola",
        .url = "/archivos/estados/promo.jpg",
        .isVideo = true,
        .targets = {"whatsapp", "tiktok", "7"},
        .frequency = "weekly",
        .hour = 9,
        .minute = 5,
        .weekday = 1,
        .weekdays = {1, 5},
        .isActive = false,
        .schedule = "Lunes y viernes, 09:05",
        .lastRunAt = QDateTime::fromString("2026-03-04T14:30:00Z", Qt::ISODate)};
    // Fields that an expected value does not name keep the defaults of their type, so each row
    // also checks that nothing else was read. In the isActive 0 row the whole status equals a
    // default one, which is active: 0 does not switch it off, while a real false does, as in the
    // "every field" row. In the last row, "ayer" is no date and counts as due now, just like a
    // missing dueAt, and 09:30 at -05:00 equals 14:30 UTC.
    const struct {
        const char* caso;
        const char* respuesta;
        StatusBoard board;
    } casos[] = {
        {"no meta", R"({"data":[]})", tableroCon({})},
        {"an answer that is no object", R"([{"id":"p1"}])", tableroCon({})},
        {"a fractional size limit is cut to whole bytes",
         R"({"meta":{"maxBytes":1048576.9}})",
         {.targets = {"whatsapp", "instagram", "facebook"}, .maxBytes = 1'048'576}},
        {"a size limit as a text is the default; targets as texts",
         R"({"meta":{"maxBytes":"1048576","targets":["tiktok",7],"pending":{"id":"r1"}}})",
         {.targets = {"tiktok", "7"}}},
        {"every field",
         R"({"data":[{"id":"p1","title":"Promo","caption":"Hola",)"
         R"("url":"/archivos/estados/promo.jpg","isVideo":true,)"
         R"("targets":["whatsapp","tiktok",7],"frequency":"weekly","hour":9,)"
         R"("minute":5.9,"weekday":1,"weekdays":[1,"x",5.2],"isActive":false,)"
         R"("schedule":"Lunes y viernes, 09:05",)"
         R"("lastRunAt":"2026-03-04T14:30:00Z"},"p2",null]})",
         tableroCon({completo})},
        {"isActive missing; frequency missing; hour a text",
         R"({"data":[{"id":1,"hour":"10","minute":null,"targets":"whatsapp"}]})",
         tableroCon({{.id = "1"}})},
        {"isActive 0 and other values that are not true",
         R"({"data":[{"isActive":0,"isVideo":"true","caption":null,"lastRunAt":1700000000}]})",
         tableroCon({{}})},
        {"no weekday list", R"({"data":[{"weekdays":null,"weekday":3.0,"caption":5}]})",
         tableroCon({{.caption = "5", .weekday = 3}})},
        {"a reminder without dueAt is due now",
         R"({"meta":{"pending":[{"id":"r1","postId":7,"title":"Promo","url":"/a.jpg"},"r2",)"
         R"({"id":"r3","dueAt":"ayer"},{"id":"r4","dueAt":"2026-03-04T09:30:00-05:00"}]}})",
         tableroCon({}, {{.id = "r1",
                          .postId = "7",
                          .title = "Promo",
                          .dueAt = kAhoraDelTablero,
                          .url = "/a.jpg"},
                         {.id = "r3", .dueAt = kAhoraDelTablero},
                         {.id = "r4",
                          .dueAt = QDateTime::fromString("2026-03-04T14:30:00Z", Qt::ISODate)}})},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The whole boards are compared, so a new field needs to take part in the equality for
        // these rows to cover it.
        EXPECT_EQ(StatusBoard::fromJson(j(c.respuesta), kAhoraDelTablero), c.board);
    }
    // A weekday list of another type makes the whole answer unreadable.
    EXPECT_THROW(StatusBoard::fromJson(j(R"({"data":[{"weekdays":"1,5"}]})"), kAhoraDelTablero),
                 ErrorDeFormato);
}

// The list wins over the single weekday and keeps its order, so {5, 1} is not sorted and the 3 is
// ignored. With neither, the result is 1, never an empty list.
TEST(StatusBoardLecturaTest, TheEffectiveWeekdaysAreTheListElseTheWeekdayElseMonday) {
    const struct {
        StatusPost post;
        std::vector<qint64> dias;
    } casos[] = {
        {{.weekday = 3, .weekdays = {5, 1}}, {5, 1}},
        {{.weekday = 3}, {3}},
        {{}, {1}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.post.effectiveWeekdays(), c.dias);
    }
}

class StatusDataSourceTest : public ConUsuario {
protected:
    // Built after the base class, which owns the environment, so e.api already exists here.
    StatusRemoteDataSource fuente{e.api};
};

TEST_F(StatusDataSourceTest, AnUploadSendsTheBytesWithTheSettingsFormEncodedInTheQuery) {
    e.server.on("POST", kTablero, Respuesta{.body = R"({"data":{"id":"p9"}})"});
    // The length is given because the fourth byte is zero. Without it the array would end there,
    // with 3 bytes instead of 8, and the check of the body would no longer show that binary data
    // survives.
    const QByteArray foto("\xFF\xD8\xFF\x00jpeg", 8);
    // The query is form encoded: a space becomes +, a comma %2C and ñ its two UTF-8 bytes, %C3%B1.
    // The title and the caption are trimmed first. The weekday fields are left out when they have
    // no value, and an empty list counts as none, as the daily row shows.
    const struct {
        const char* frecuencia;
        std::optional<qint64> weekday;
        std::optional<std::vector<qint64>> weekdays;
        std::string query;
    } casos[] = {
        {"weekly", 1, std::vector<qint64>{1, 5},
         "title=Promo+de+los+lunes&targets=whatsapp%2Cinstagram&frequency=weekly&hour=9&minute=5&"
         "caption=Hola+%C3%B1&weekday=1&weekdays=1%2C5"},
        {"once", std::nullopt, std::nullopt,
         "title=Promo+de+los+lunes&targets=whatsapp%2Cinstagram&frequency=once&hour=9&minute=5&"
         "caption=Hola+%C3%B1"},
        {"daily", std::nullopt, std::vector<qint64>{},
         "title=Promo+de+los+lunes&targets=whatsapp%2Cinstagram&frequency=daily&hour=9&minute=5&"
         "caption=Hola+%C3%B1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.frecuencia);
        // Forgets the requests of the previous pass; otherwise the second pass would find two and
        // fail the check for exactly one.
        e.server.limpiar();
        esperar(fuente.create({.bytes = foto,
                               .caption = " Hola ñ ",
                               .mediaType = "image/jpeg",
                               .frequency = QString::fromLatin1(c.frecuencia),
                               .hour = 9,
                               .minute = 5,
                               .targets = {"whatsapp", "instagram"},
                               .title = " Promo de los lunes ",
                               .weekday = c.weekday,
                               .weekdays = c.weekdays}));
        const std::vector<Peticion> enviadas = e.server.peticiones();
        ASSERT_EQ(enviadas.size(), 1u);
        EXPECT_EQ(enviadas[0].method, "POST");
        EXPECT_EQ(enviadas[0].path, kTablero);
        EXPECT_EQ(enviadas[0].query, c.query);
        // The body is the file itself and nothing else, which is why all the settings have to go
        // in the query.
        EXPECT_EQ(enviadas[0].body, foto.toStdString());
        EXPECT_EQ(enviadas[0].header("Content-Type"), "image/jpeg");
        EXPECT_EQ(enviadas[0].header("Content-Length"), "8");
        // The upload goes without the key that the other writes carry, as the next test checks for
        // the update, the removal and the reminder.
        EXPECT_FALSE(enviadas[0].header("Idempotency-Key"));
    }

    // A blank caption stays out.
    esperar(fuente.create({.bytes = foto,
                           .caption = "  ",
                           .mediaType = "video/mp4",
                           .frequency = "once",
                           .hour = 23,
                           .minute = 0,
                           .targets = {"facebook"},
                           .title = "Vídeo"}));
    // A minute of 0 is a real value and is still sent. What has no value, the weekday and the
    // weekday list, is absent from the query.
    EXPECT_EQ(e.server.peticiones().back().query,
              "title=V%C3%ADdeo&targets=facebook&frequency=once&hour=23&minute=0");

    // Never queued: without a server the upload fails with the client's message.
    e.server.bajar();
    const ApiException fallo = falloDe(fuente.create(
        {.bytes = foto, .mediaType = "image/jpeg", .frequency = "once", .title = "Sin red"}));
    EXPECT_EQ(fallo.message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

TEST_F(StatusDataSourceTest, WritesSentAtOnceCarryTheirKeyAndEncodeIdsAsOneSegment) {
    // Both routes answer all three methods, so a write sent with the wrong method would still get
    // an answer and be caught by the checks on the method below.
    for (const char* ruta :
         {"/api/admin/status/p%2F1", "/api/admin/status/reminders/r%201%3F/done"}) {
        e.server.on("PUT", ruta, Respuesta{.body = "{}"});
        e.server.on("POST", ruta, Respuesta{.body = "{}"});
        e.server.on("DELETE", ruta, Respuesta{.body = "{}"});
    }
    // The weekday and its list are filled in on purpose although the status is daily, to show that
    // the frequency decides what is sent and not the fields alone.
    esperar(fuente.update({.id = "p/1",
                           .title = "Diario ",
                           .targets = {"instagram"},
                           .frequency = "daily",
                           .hour = 7,
                           .minute = 30,
                           .weekday = 4,
                           .weekdays = {4},
                           .isActive = false}));
    esperar(fuente.remove("p/1"));
    // In a path the space must be %20, not the + used in the query. The question mark must be %3F,
    // or the rest of the route, /done included, would be read as a query.
    esperar(fuente.markDone("r 1?"));
    // Each write was awaited before the next one, so the requests stand here in the order of the
    // calls.
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), 3u);
    EXPECT_EQ(enviadas[0].method, "PUT");
    EXPECT_EQ(enviadas[0].path, "/api/admin/status/p%2F1");
    // Not weekly: the weekday goes as null and the list stays out.
    EXPECT_EQ(enviadas[0].body,
              R"({"title":"Diario","caption":"","targets":["instagram"],"frequency":"daily",)"
              R"("hour":7,"minute":30,"weekday":null,"isActive":false})");
    EXPECT_EQ(enviadas[1].method, "DELETE");
    EXPECT_EQ(enviadas[1].path, "/api/admin/status/p%2F1");
    EXPECT_EQ(enviadas[1].body, "");
    EXPECT_EQ(enviadas[2].method, "POST");
    EXPECT_EQ(enviadas[2].path, "/api/admin/status/reminders/r%201%3F/done");
    EXPECT_EQ(enviadas[2].body, "");
    // The key lets a repeated send of the same write be told from a new one, so it must be there
    // also when the body is empty.
    for (const Peticion& p : enviadas) {
        EXPECT_TRUE(p.header("Idempotency-Key")) << p.method;
    }
}

TEST_F(StatusDataSourceTest, WithoutAServerWritesAreQueuedAndShowInTheStoredBoard) {
    // Fills the stored board that the offline writes work on. It supplies the titles for the
    // descriptions of the removals and the updatedAt values that become the _base of the queued
    // bodies.
    guardar(kTablero, R"({"data":[{"id":"p1","title":"Promo de los lunes","frequency":"weekly",)"
                      R"("updatedAt":"2026-03-01T10:00:00.000Z"},)"
                      R"({"id":"p2","title":"Desayunos","updatedAt":"2026-03-02T10:00:00.000Z"}],)"
                      R"("meta":{"pending":[{"id":"r1","postId":"p1"},{"id":"r2","postId":"p2"}],)"
                      R"("targets":["whatsapp","instagram"]}})");
    e.server.bajar();

    esperar(fuente.update({.id = "p1",
                           .title = " Promo de los lunes ",
                           .caption = " Hola ñ ",
                           .targets = {"whatsapp", "instagram"},
                           .frequency = "weekly",
                           .hour = 9,
                           .minute = 5,
                           .weekday = 1,
                           .weekdays = {1, 5}}));
    // Takes just the id of the reminder, so the description of its operation is a fixed text
    // without a title.
    esperar(fuente.markDone("r1"));
    // The caller gives only the id; the title "Desayunos" in the queued description is looked up
    // in the stored board.
    esperar(fuente.remove("p2"));

    // The reminder is gone from the stored board at once, and so is the removed status.
    const StatusBoard board = esperar(fuente.load());
    // The size is asserted before the first element is used, since an index into an empty vector
    // would be undefined.
    ASSERT_EQ(board.posts.size(), 1u);
    EXPECT_EQ(board.posts[0].caption, " Hola ñ ");
    EXPECT_EQ(board.posts[0].effectiveWeekdays(), (std::vector<qint64>{1, 5}));
    ASSERT_EQ(board.pending.size(), 1u);
    // The reminder r2 stays although its status p2 was removed: taking out a status does not touch
    // the reminders that point to it.
    EXPECT_EQ(board.pending[0].id, "r2");
    EXPECT_EQ(board.targets, (QStringList{"whatsapp", "instagram"}));

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    // The title is trimmed for the description as well as for the body.
    EXPECT_EQ(enCola[0].descripcion, "Cambio en el estado «Promo de los lunes»");
    EXPECT_EQ(enCola[0].metodo, "PUT");
    EXPECT_EQ(enCola[0].ruta, "/api/admin/status/p1");
    // The caption goes untrimmed; the conflict stamp is the stored status's.
    EXPECT_EQ(cuerpoEncolado(enCola[0]).dump(),
              R"({"title":"Promo de los lunes","caption":" Hola ñ ",)"
              R"("targets":["whatsapp","instagram"],"frequency":"weekly","hour":9,"minute":5,)"
              R"("weekday":1,"weekdays":[1,5],"isActive":true,)"
              R"("_base":"2026-03-01T10:00:00.000Z"})");
    EXPECT_EQ(enCola[1].descripcion, "Estado publicado a mano");
    EXPECT_EQ(enCola[1].metodo, "POST");
    EXPECT_EQ(enCola[1].ruta, "/api/admin/status/reminders/r1/done");
    // The fallback to an empty text lets this hold both for an operation without a body and for
    // one whose body has no stamp.
    EXPECT_FALSE(enCola[1].cuerpo.value_or(QString()).contains(u"_base"));
    EXPECT_EQ(enCola[2].descripcion, "Quitar el estado «Desayunos»");
    EXPECT_EQ(enCola[2].metodo, "DELETE");
    EXPECT_EQ(enCola[2].ruta, "/api/admin/status/p2");
    // A queued removal does have a body, made to carry the stamp of p2, while the removal sent at
    // once went with an empty one.
    EXPECT_EQ(cuerpoEncolado(enCola[2])["_base"], "2026-03-02T10:00:00.000Z");
    for (const OperacionGuardada& op : enCola) {
        // Each operation names the board's key, including the one for a reminder, because statuses
        // and reminders are stored in the same answer.
        EXPECT_EQ(op.refrescar, QStringList{kTablero}) << op.descripcion.toStdString();
    }

    // A status the stored board does not hold is still removed, under an empty title.
    esperar(fuente.remove("p9"));
    // The new operation is the last in the queue, behind the three already waiting.
    EXPECT_EQ(cola().back().descripcion, "Quitar el estado «»");
}

}  // namespace
