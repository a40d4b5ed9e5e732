/*
 * Roles, the JSON form of a user and the properties derived from it are checked by tables.
 * AdminUser keeps role and perfil as the text that arrived, and its properties compare that text
 * exactly. UserRole is the tolerant side: it ignores case and turns unknown text into agent. The
 * same role text can therefore give different answers on the two paths.
 */
#include "data/models/admin_user_model.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/user_role.h"
#include "printers.h"

#include <gtest/gtest.h>

namespace {

// Index, server text and label must stay matched for each role, and the server text must lead back
// to the same role.
TEST(UserRoleTest, TextsAndOrder) {
    struct Caso {
        UserRole role;
        int index;
        const char* server;
        const char* label;
    };
    const Caso casos[] = {
        {UserRole::superadmin, 0, "superadmin", "Plataforma"},
        {UserRole::supervisor, 1, "supervisor", "Supervisor"},
        {UserRole::owner, 2, "owner", "Propietario"},
        {UserRole::admin, 3, "admin", "Administrador"},
        {UserRole::agent, 4, "agent", "Agente"},
        {UserRole::medico, 5, "medico", "Médico"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(c.role.index(), c.index);
        EXPECT_EQ(c.role.serverText(), c.server);
        EXPECT_EQ(c.role.label(), c.label);
        EXPECT_EQ(UserRole::fromString(c.role.serverText()), c.role);
    }
    // The two roles at the top, superadmin and supervisor, are not offered for assignment. The
    // order of the list is part of the check.
    EXPECT_EQ(UserRole::asignables(), (std::vector<UserRole>{UserRole::owner, UserRole::admin,
                                                             UserRole::agent, UserRole::medico}));
    // A default role equals the fallback of fromString.
    EXPECT_EQ(UserRole(), UserRole::agent);
}

// Case is the only thing forgiven. A leading space turns " admin" into agent, and the accented
// "médico", which is the label apart from case, does not match the server's "medico".
TEST(UserRoleTest, FromStringIgnoresCaseAndDefaultsToAgent) {
    const std::pair<const char*, UserRole> casos[] = {
        {"SuperAdmin", UserRole::superadmin},
        {"MEDICO", UserRole::medico},
        {"Owner", UserRole::owner},
        {"Agente", UserRole::agent},
        {"", UserRole::agent},
        {" admin", UserRole::agent},
        {"médico", UserRole::agent},
    };
    for (const auto& [texto, role] : casos) {
        EXPECT_EQ(UserRole::fromString(QString::fromUtf8(texto)), role) << texto;
    }
}

// Omitted members in the expected users take the defaults of AdminUser itself, so these rows also
// hold the model's defaults and the struct's together.
TEST(AdminUserModelTest, FromJsonReadsEveryFieldWithItsDefault) {
    struct Caso {
        const char* nombre;
        const char* json;
        AdminUser esperado;
    };
    // The first row spells out the defaults, and the second gives each member a value that differs
    // from its default, so a field left unread would show. Null moves on to the next key: a null
    // id takes _id, while a null name with no fullName ends at "Usuario". Text forms keep the
    // number as written, so 12.0 becomes "12.0".
    const Caso casos[] = {
        {"empty object is the default user",
         "{}",
         {.id = "",
          .name = "Usuario",
          .email = "",
          .role = "agent",
          .avatarUrl = std::nullopt,
          .perfil = "general",
          .historiaClinica = false,
          .segundoFactorPendiente = false,
          .facturacion = false}},
        {"every field",
         R"({"id":"u1","name":"Ana","email":"ana@x.ec","role":"owner","avatarUrl":"/a.png",
             "perfil":"medicina","historiaClinica":true,"segundoFactorPendiente":true,
             "facturacion":true})",
         {.id = "u1",
          .name = "Ana",
          .email = "ana@x.ec",
          .role = "owner",
          .avatarUrl = "/a.png",
          .perfil = "medicina",
          .historiaClinica = true,
          .segundoFactorPendiente = true,
          .facturacion = true}},
        {"numeric _id and fullName",
         R"({"_id":42,"fullName":"Ana María López"})",
         {.id = "42", .name = "Ana María López"}},
        {"id before _id, name before fullName",
         R"({"id":"a","_id":"b","name":"Uno","fullName":"Dos"})",
         {.id = "a", .name = "Uno"}},
        {"null falls through to the next key", R"({"id":null,"_id":"b","name":null})", {.id = "b"}},
        {"non-text values take their text form",
         R"({"name":5,"email":true,"role":12.0})",
         {.name = "5", .email = "true", .role = "12.0"}},
        {"role kept as sent", R"({"role":"SuperAdmin"})", {.role = "SuperAdmin"}},
        {"flags only from JSON true",
         R"({"historiaClinica":"true","segundoFactorPendiente":1,"facturacion":null})",
         AdminUser{}},
        {"null avatar is none", R"({"avatarUrl":null})", AdminUser{}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(AdminUserModel::fromJson(Json::parse(c.json)), c.esperado);
    }
    // An answer that is no object gives the default user instead of failing.
    EXPECT_EQ(AdminUserModel::fromJson(Json::array()), AdminUser{});
}

// The pending second factor is set to true here to show that it is not written. A missing avatar
// is written as null rather than left out.
TEST(AdminUserModelTest, ToJsonWritesTheKnownKeysInOrder) {
    const AdminUser user{.id = "7",
                         .name = "Ana",
                         .email = "a@x.ec",
                         .role = "admin",
                         .perfil = "tienda",
                         .historiaClinica = true,
                         .segundoFactorPendiente = true,
                         .facturacion = false};
    EXPECT_EQ(AdminUserModel::toJson(user).dump(),
              R"({"id":"7","name":"Ana","email":"a@x.ec","role":"admin","avatarUrl":null,)"
              R"("perfil":"tienda","historiaClinica":true,"facturacion":false})");

    AdminUser conFoto = user;
    conFoto.avatarUrl = "/f.png";
    // Since this flag is not written, it reads back as false; left at true, the round trip could
    // not be equal.
    conFoto.segundoFactorPendiente = false;
    EXPECT_EQ(AdminUserModel::fromJson(AdminUserModel::toJson(conFoto)), conFoto);
}

// The columns of the table follow the order of the members, the first three tied to the role and
// the rest to the perfil.
TEST(AdminUserTest, DerivedPropertiesCompareExactly) {
    struct Caso {
        const char* role;
        const char* perfil;
        bool sinEmpresa, esMedico, canManageKnowledge;
        bool esConsultorio, esTienda, esFlotas, esVentaDirecta, usaProductos;
    };
    // "SuperAdmin" and "Tienda" match nothing because of their capitals. Of the perfiles listed,
    // general, tienda and venta_directa use products; medicina, flotas and the capitalised
    // "Tienda" do not.
    const Caso casos[] = {
        {"superadmin", "general", true, false, false, false, false, false, false, true},
        {"SuperAdmin", "general", false, false, false, false, false, false, false, true},
        {"supervisor", "medicina", true, false, false, true, false, false, false, false},
        {"owner", "tienda", false, false, true, false, true, false, false, true},
        {"admin", "flotas", false, false, true, false, false, true, false, false},
        {"medico", "venta_directa", false, true, false, false, false, false, true, true},
        {"agent", "Tienda", false, false, false, false, false, false, false, false},
    };
    for (const Caso& c : casos) {
        // Role and perfil together name the row, since neither is unique to one property.
        SCOPED_TRACE(std::string(c.role) + "/" + c.perfil);
        const AdminUser u{.role = c.role, .perfil = c.perfil};
        EXPECT_EQ(u.sinEmpresa(), c.sinEmpresa);
        EXPECT_EQ(u.esMedico(), c.esMedico);
        EXPECT_EQ(u.canManageKnowledge(), c.canManageKnowledge);
        EXPECT_EQ(u.esConsultorio(), c.esConsultorio);
        EXPECT_EQ(u.esTienda(), c.esTienda);
        EXPECT_EQ(u.esFlotas(), c.esFlotas);
        EXPECT_EQ(u.esVentaDirecta(), c.esVentaDirecta);
        EXPECT_EQ(u.usaProductos(), c.usaProductos);
    }
}

// Initials come from the first two words, so "ana maría lópez" gives AM and not AL. Runs of spaces
// and tabs count as one gap, and a blank name gives a question mark.
TEST(AdminUserTest, Initials) {
    // The last name starts with a letter that takes two QChars, so cutting after one would leave
    // half a character. Its expected B is a separate literal because B is a hex digit and would
    // otherwise be read as part of the escape before it.
    const std::pair<const char*, const char*> casos[] = {
        {"", "?"},
        {" \t\n ", "?"},
        {"maria", "M"},
        {"ana maría lópez", "AM"},
        {"  josé \t\t pérez  ", "JP"},
        {"élodie", "É"},
        {"\xF0\x9D\x90\x80lfa beta",
         "\xF0\x9D\x90\x80"
         "B"},  // a letter outside the BMP
    };
    for (const auto& [nombre, iniciales] : casos) {
        SCOPED_TRACE(nombre);
        const AdminUser u{.name = QString::fromUtf8(nombre)};
        EXPECT_EQ(u.initials(), QString::fromUtf8(iniciales));
    }
}

}  // namespace
