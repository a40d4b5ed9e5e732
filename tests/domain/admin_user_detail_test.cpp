/*
 * Checks how a team account is read from JSON, compared, copied and written into request bodies.
 * Tables of JSON texts go through AdminUserDetailModel::fromJson and the results are compared as
 * whole entities. Equality leaves the dates out, so dates have a table of their own and are
 * asserted field by field. The body checks go the other way, from an entity to the JSON of a
 * create or an update, and look at key order as well as content.
 */
#include "domain/entities/admin_user_detail.h"
#include "data/models/admin_user_detail_model.h"
#include "printers.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// Values of the wrong type or unknown to the reader fall back to the default of their field
// instead of failing the whole account.
TEST(AdminUserDetailModelTest, FromJsonReadsEveryFieldWithItsDefault) {
    struct Caso {
        const char* nombre;
        const char* json;
        AdminUserDetail esperado;
    };
    // Fields a row does not name keep the entity's defaults, so each row also checks that one odd
    // value leaves the others alone. Text "false" is not a boolean and leaves the account active,
    // a single text is not a list and gives no especialidades, but a number inside the list
    // becomes text: 2 reads as "2".
    const Caso casos[] = {
        {"empty object is a new account",
         "{}",
         {.id = std::nullopt,
          .name = "",
          .email = "",
          .role = UserRole::agent,
          .isActive = true,
          .especialidades = {}}},
        {"every field",
         R"({"id":"d1","name":"Luis","email":"l@x.ec","role":"medico","isActive":false,
             "especialidades":["Pediatría","Nutrición"]})",
         {.id = "d1",
          .name = "Luis",
          .email = "l@x.ec",
          .role = UserRole::medico,
          .isActive = false,
          .especialidades = {"Pediatría", "Nutrición"}}},
        {"numeric _id", R"({"_id":7})", {.id = "7"}},
        {"role through fromString", R"({"role":"ADMIN"})", {.role = UserRole::admin}},
        {"unknown role", R"({"role":"superusuario"})", AdminUserDetail{}},
        {"isActive as text stays active", R"({"isActive":"false"})", AdminUserDetail{}},
        {"especialidades as a single text", R"({"especialidades":"Pediatría"})", AdminUserDetail{}},
        {"especialidades elements take their text form",
         R"({"especialidades":["a",2]})",
         {.especialidades = {"a", "2"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(AdminUserDetailModel::fromJson(Json::parse(c.json)), c.esperado);
    }
}

// A readable text gives the same instant whatever offset it was written with, expressed in local
// time; a number, null or unreadable text gives no date.
TEST(AdminUserDetailModelTest, DatesAreLocalDateTimesFromTextOnly) {
    struct Caso {
        const char* valor;
        std::optional<QDateTime> esperada;
        // The device's zone, when the case is about it.
        const char* zona = nullptr;
    };
    // The first three rows all mean this instant: 05:00 at -05:00 is 10:00 UTC, and so is 11:00 in
    // Madrid, one hour ahead in January.
    const QDateTime instante(QDate(2024, 1, 5), QTime(10, 0, 0, 250), QTimeZone::utc());
    // For the skipped hours, 02:30 in New York is read at -05:00 and gives 07:30 UTC; 02:30 in
    // Madrid is read at +01:00 and gives 01:30 UTC.
    const Caso casos[] = {
        {R"("2024-01-05T10:00:00.250Z")", instante},
        {R"("2024-01-05T05:00:00.250-05:00")", instante},
        // Without a zone it is the device's wall time; an hour the device skips is read with
        // the offset of before the change.
        {R"("2024-01-05T11:00:00.250")", instante, "Europe/Madrid"},
        {R"("2024-03-10T02:30:00")", QDateTime(QDate(2024, 3, 10), QTime(7, 30), QTimeZone::utc()),
         "America/New_York"},
        {R"("2024-03-31T02:30:00.000")",
         QDateTime(QDate(2024, 3, 31), QTime(1, 30), QTimeZone::utc()), "Europe/Madrid"},
        {R"("ayer")", std::nullopt},
        {"1704448800000", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        // Lives until the end of the iteration, so the zone covers both the reading and the
        // checks; it has to be set before fromJson, which interprets zoneless texts.
        std::optional<ZonaDelEquipo> zona;
        if (c.zona) {
            zona.emplace(c.zona);
        }
        // The value is spliced in raw, which is why the table's texts carry their own quotes while
        // the number and null do not.
        const Json json = Json::parse(std::string(R"({"createdAt":)") + c.valor +
                                      R"(,"updatedAt":)" + c.valor + "}");
        const AdminUserDetail d = AdminUserDetailModel::fromJson(json);
        EXPECT_EQ(d.createdAt, c.esperada);
        EXPECT_EQ(d.updatedAt, c.esperada);
        // QDateTime equality compares instants and would accept a UTC result, so the local form
        // needs its own check. Rows without a date have nothing to inspect.
        if (d.createdAt) {
            EXPECT_EQ(d.createdAt->timeSpec(), Qt::LocalTime);
        }
    }
}

// Two accounts that differ only in their dates are equal, which means equality cannot be used to
// notice a changed date.
TEST(AdminUserDetailTest, EqualityAndCopyKeepIdAndDates) {
    const QDateTime creada(QDate(2024, 1, 5), QTime(10, 0), QTimeZone::utc());
    const AdminUserDetail cuenta{.id = "d1",
                                 .name = "Luis",
                                 .email = "l@x.ec",
                                 .role = UserRole::medico,
                                 .especialidades = {"Pediatría"},
                                 .createdAt = creada};

    AdminUserDetail otraFecha = cuenta;
    otraFecha.createdAt = std::nullopt;
    otraFecha.updatedAt = creada;
    EXPECT_EQ(otraFecha, cuenta);
    // An empty list given to copyWith replaces the old one; only a field left out keeps its value.
    EXPECT_NE(cuenta.copyWith({.especialidades = QStringList{}}), cuenta);

    const AdminUserDetail copia =
        cuenta.copyWith({.name = "Luisa", .role = UserRole::admin, .isActive = false});
    EXPECT_EQ(copia, (AdminUserDetail{.id = "d1",
                                      .name = "Luisa",
                                      .email = "l@x.ec",
                                      .role = UserRole::admin,
                                      .isActive = false,
                                      .especialidades = {"Pediatría"}}));
    // Asserted apart because the comparison above would pass even if the copy had lost its date.
    EXPECT_EQ(copia.createdAt, creada);
    EXPECT_EQ(cuenta.copyWith({}), cuenta);
    EXPECT_EQ(copia.initials(), "L");
}

TEST(AdminUserDetailModelTest, Bodies) {
    // The padding and capitals are deliberate: name and email go out trimmed and the email in
    // lower case, while the initial password keeps its blanks.
    const AdminUserDetail cuenta{.id = "d1",
                                 .name = "  Luis Paz ",
                                 .email = " Luis@X.EC ",
                                 .role = UserRole::medico,
                                 .isActive = false,
                                 .especialidades = {"Pediatría", "Nutrición"}};
    struct Caso {
        const char* nombre;
        Json body;
        const char* json;
    };
    // A confirmation of 0 is still a confirmation and is written, last; leaving the argument out
    // leaves the key out.
    const Caso casos[] = {
        {"create", AdminUserDetailModel::createBody(" Inicial1 ", cuenta),
         R"({"name":"Luis Paz","email":"luis@x.ec","password":" Inicial1 ","role":"medico",)"
         R"("especialidades":["Pediatría","Nutrición"]})"},
        {"update without confirmation", AdminUserDetailModel::updateBody(cuenta),
         R"({"name":"Luis Paz","email":"luis@x.ec","role":"medico","isActive":false,)"
         R"("especialidades":["Pediatría","Nutrición"]})"},
        {"update with confirmation", AdminUserDetailModel::updateBody(cuenta, 0),
         R"({"name":"Luis Paz","email":"luis@x.ec","role":"medico","isActive":false,)"
         R"("especialidades":["Pediatría","Nutrición"],"confirmoCitas":0})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.body, Json::parse(c.json));
        // Compared as text too, because the order of the keys is part of what is checked.
        EXPECT_EQ(c.body.dump(), Json::parse(c.json).dump()) << "key order";
    }
    // name, email, role, isActive and especialidades; the id is not part of the body.
    EXPECT_EQ(AdminUserDetailModel::updateBody(cuenta).size(), 5u);
}

}  // namespace
