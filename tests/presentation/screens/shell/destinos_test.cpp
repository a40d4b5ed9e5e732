// What the menu offers by role and business, and which entry the location selects.
#include "presentation/screens/shell/destinos.h"

#include <gtest/gtest.h>

namespace {

// Sets only the fields these tests vary: role, business profile and the two practice flags. The
// texts are read as Latin-1, which is enough for the plain identifiers used here.
AdminUser usuario(const char* rol, const char* perfil, bool historia = false,
                  bool facturacion = false) {
    AdminUser u;
    u.role = QString::fromLatin1(rol);
    u.perfil = QString::fromLatin1(perfil);
    u.historiaClinica = historia;
    u.facturacion = facturacion;
    return u;
}

QStringList etiquetas(const std::vector<Destino>& destinos) {
    QStringList l;
    for (const Destino& d : destinos) {
        l << d.label;
    }
    return l;
}

// Turns positions into labels. The positions make sense only with the list they were computed
// from, and -1, which elsewhere means no match, must not be passed, as it would index far outside
// the vector.
QStringList etiquetas(const std::vector<Destino>& destinos, const std::vector<int>& indices) {
    QStringList l;
    for (int i : indices) {
        l << destinos[size_t(i)].label;
    }
    return l;
}

TEST(Destinos, TheMenuFollowsTheRoleThenTheBusinessProfile) {
    struct Caso {
        const char* nombre;
        std::optional<AdminUser> usuario;
        QStringList esperadas;
    };
    // Taken together, the cases fix the precedence. Doctor, superadmin and supervisor get the menu
    // of their role whatever the profile. For the others the profile adds its own entries, and an
    // agent goes without "Cuentas", "Campañas" and "Equipo". The practice flags count only for a
    // doctor or with the "medicina" profile, and the role is matched without regard to case.
    const Caso casos[] = {
        {"shop owner",
         usuario("owner", "tienda"),
         {"Inicio", "Chats", "Vender", "Productos", "Clientes", "Cuentas", "Conocimiento",
          "Automatización", "Campañas", "Canales", "Equipo", "Saldo", "Ajustes"}},
        {"agent of the shop",
         usuario("agent", "tienda"),
         {"Inicio", "Chats", "Vender", "Productos", "Clientes", "Conocimiento", "Automatización",
          "Canales", "Saldo", "Ajustes"}},
        {"practice without record or invoicing",
         usuario("owner", "medicina"),
         {"Inicio", "Chats", "Citas", "Conocimiento", "Automatización", "Campañas", "Canales",
          "Equipo", "Saldo", "Ajustes"}},
        {"practice flags without the practice profile",
         usuario("admin", "general", true, true),
         {"Inicio", "Chats", "Conocimiento", "Automatización", "Campañas", "Canales", "Equipo",
          "Saldo", "Ajustes"}},
        {"doctor with both flags, whatever the profile",
         usuario("medico", "tienda", true, true),
         {"Citas", "Historial clínico", "Facturación", "Ajustes"}},
        {"doctor without flags, role text in capitals",
         usuario("Medico", "medicina"),
         {"Citas", "Ajustes"}},
        {"direct sales admin",
         usuario("admin", "venta_directa"),
         {"Inicio", "Chats", "Interesados", "Pedidos", "Conocimiento", "Automatización", "Campañas",
          "Canales", "Equipo", "Saldo", "Ajustes"}},
        {"fleet agent",
         usuario("agent", "flotas"),
         {"Inicio", "Chats", "Mis carros", "Conocimiento", "Automatización", "Canales", "Saldo",
          "Ajustes"}},
        {"superadmin, any profile",
         usuario("SuperAdmin", "medicina", true, true),
         {"Clientes", "Supervisores", "Historial de pagos", "Precios", "Ajustes"}},
        {"supervisor",
         usuario("supervisor", "general"),
         {"Mi red", "Comisiones", "Pagos de mis empresas", "Simulador", "Ajustes"}},
        {"no user: an agent of no business",
         std::nullopt,
         {"Inicio", "Chats", "Conocimiento", "Automatización", "Canales", "Saldo", "Ajustes"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(etiquetas(destinationsFor(c.usuario)), c.esperadas);
    }
}

TEST(Destinos, RoutesGroupsAndShortLabelsOfAFullPractice) {
    const std::vector<Destino> d = destinationsFor(usuario("owner", "medicina", true, true));
    using G = Grupo;
    // Each row holds the route, the group and the short label, in menu order. The dashboard
    // belongs to no group, and only the clinical history has a short label.
    const std::vector<std::tuple<QString, G, std::optional<QString>>> esperados = {
        {"/dashboard", G::ninguno, std::nullopt},
        {"/conversations", G::atender, std::nullopt},
        {"/citas", G::atender, std::nullopt},
        {"/historia", G::atender, QStringLiteral("Historial")},
        {"/facturacion", G::atender, std::nullopt},
        {"/faqs", G::negocio, std::nullopt},
        {"/automations", G::negocio, std::nullopt},
        {"/campanas", G::negocio, std::nullopt},
        {"/channels", G::negocio, std::nullopt},
        {"/users", G::administracion, std::nullopt},
        {"/saldo", G::administracion, std::nullopt},
        {"/settings", G::administracion, std::nullopt},
    };
    // Has to stop the test on a mismatch, because the loop uses the same index on both lists.
    ASSERT_EQ(d.size(), esperados.size());
    for (size_t i = 0; i < d.size(); ++i) {
        SCOPED_TRACE(d[i].label.toStdString());
        EXPECT_EQ(d[i].ruta, std::get<0>(esperados[i]));
        EXPECT_EQ(d[i].grupo, std::get<1>(esperados[i]));
        EXPECT_EQ(d[i].shortLabel, std::get<2>(esperados[i]));
    }
    // The caption is compared in capitals, as the frame displays it. toUpper() handles accented
    // letters, so "ó" becomes "Ó".
    EXPECT_EQ(captionDe(G::administracion).toUpper(), QStringLiteral("ADMINISTRACIÓN"));
}

TEST(Destinos, TheLongestMatchingRouteIsTheCurrentOne) {
    const std::vector<Destino> red = destinationsFor(usuario("supervisor", "general"));
    const std::vector<Destino> tienda = destinationsFor(usuario("owner", "tienda"));
    struct Caso {
        const std::vector<Destino>* destinos;
        const char* ubicacion;
        int indice;
    };
    // The number is the position in the menu. "/red/comisiones" starts with both "/red" (0) and
    // "/red/comisiones" (1), and the longer one wins. "/red/pagos/2024" is no entry itself but
    // falls under the one at 2. A location that no route begins, the empty one included, gives -1.
    const Caso casos[] = {
        {&red, "/red/comisiones", 1},
        {&red, "/red", 0},
        {&red, "/red/pagos/2024", 2},
        {&red, "/settings", 4},
        {&red, "/perfil", -1},
        {&tienda, "/clientes", 4},
        // Plain text prefixes: "/clients" is not under "/clientes".
        {&tienda, "/clients", -1},
        {&tienda, "/estados", -1},
        {&tienda, "", -1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ubicacion);
        EXPECT_EQ(indiceActual(*c.destinos, QString::fromLatin1(c.ubicacion)), c.indice);
    }
}

TEST(Destinos, ThePhoneKeepsFourOfTheDailyWorkOnTheBarAndTheRestInTheSheet) {
    const std::vector<Destino> consultorio =
        destinationsFor(usuario("owner", "medicina", true, true));
    // The result holds two lists of positions in `consultorio`, not copies of the entries, so it
    // has to be used together with that same vector.
    const RepartoDelTelefono r = repartoDelTelefono(consultorio);
    EXPECT_EQ(etiquetas(consultorio, r.barra),
              (QStringList{"Inicio", "Chats", "Citas", "Historial clínico"}));
    // "Facturación" is in the same group as "Chats" and "Citas", but it is the fifth entry and the
    // bar already has its four, so it opens the sheet.
    EXPECT_EQ(etiquetas(consultorio, r.hoja),
              (QStringList{"Facturación", "Conocimiento", "Automatización", "Campañas", "Canales",
                           "Equipo", "Saldo", "Ajustes"}));
    // The first group appears here too, because "Facturación" brings it into the sheet.
    EXPECT_EQ(gruposEnOrden(consultorio, r.hoja),
              (std::vector<Grupo>{Grupo::atender, Grupo::negocio, Grupo::administracion}));

    struct Caso {
        const char* ubicacion;
        int seleccion;
        const char* titulo;
    };
    // A query does not get in the way: "/historia?paciente=7" still begins with "/historia" and
    // selects item 3. The 4 is the place after the four bar items, not a position in the menu,
    // even though "Facturación" happens to be at 4 there as well.
    const Caso casos[] = {
        {"/citas", 2, "Citas"},
        {"/historia?paciente=7", 3, "Historial clínico"},
        // Off the bar, the own account and no match all select "Más" (4).
        {"/facturacion", 4, "Facturación"},
        {"/perfil", 4, "Mi perfil"},
        {"/perfil/seguridad", 4, "Mi perfil"},
        {"/estados", 4, "Velarix Console"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ubicacion);
        const QString ubicacion = QString::fromLatin1(c.ubicacion);
        // The location is passed along with the index because the index alone can't tell the own
        // account from an unknown route: neither has a menu entry, so both give -1.
        EXPECT_EQ(seleccionDeLaBarra(r, indiceActual(consultorio, ubicacion), ubicacion),
                  c.seleccion);
        EXPECT_EQ(tituloDelTelefono(consultorio, ubicacion), QString::fromUtf8(c.titulo));
    }

    // A menu of five still keeps four on the bar, which leaves the sheet with a single entry.
    const std::vector<Destino> plataforma = destinationsFor(usuario("superadmin", "general"));
    const RepartoDelTelefono p = repartoDelTelefono(plataforma);
    EXPECT_EQ(etiquetas(plataforma, p.barra),
              (QStringList{"Clientes", "Supervisores", "Historial de pagos", "Precios"}));
    EXPECT_EQ(etiquetas(plataforma, p.hoja), QStringList{"Ajustes"});
}

}  // namespace
