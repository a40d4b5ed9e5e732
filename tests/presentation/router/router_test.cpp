/*
 * Checks who may open which page, from the bare rules up to a running router. The first tests hand
 * made-up users to redirigir, which answers with another path or with nothing, and the next ones
 * check the route table, the parser emparejar and the AppRoutes builders against each other. The
 * AppRouterTest cases then drive an AppRouter over the fixture's auth object, where each sign-in,
 * sign-out and go() passes through the same rules. Their order matters: the router exists before
 * checkSession, so it starts on the splash address, and aceptarLogin comes before entrar.
 */
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/router/reglas_de_rol.h"

#include "con_sesion.h"

#include <gtest/gtest.h>

namespace {

// The text of the role is kept letter for letter, which the mixed-case rows rely on. Flags such as
// historiaClinica and facturacion stay at the defaults of AdminUser; a row that needs one uses a
// user with the flag set by hand.
AdminUser usuario(const char* rol, const char* perfil = "general") {
    AdminUser u;
    u.id = QStringLiteral("u1");
    u.role = QString::fromLatin1(rol);
    u.perfil = QString::fromLatin1(perfil);
    return u;
}

// Where the router ends for this request: the requested path when the rules keep it.
QString final(AuthStatus status, const std::optional<AdminUser>& u, const char* camino) {
    // redirigir gives an empty optional when the request stands, so value_or turns both outcomes
    // into one path that a table row can name.
    const QString pedido = QString::fromLatin1(camino);
    return redirigir(status, u, pedido).value_or(pedido);
}

TEST(ReglasDeRol, RoleAndProfileDecideWhereARequestEnds) {
    // Same role and profile as the plain doctor, so the two "/historia" rows differ by this flag
    // alone: without it the request ends at "/citas", with it the page opens.
    AdminUser medicoConHistoria = usuario("medico", "medicina");
    medicoConHistoria.historiaClinica = true;
    // The pair of "/facturacion" rows works the same way for an owner.
    AdminUser ownerConFacturacion = usuario("owner");
    ownerConFacturacion.facturacion = true;
    struct Caso {
        AdminUser u;
        const char* pedido;
        const char* final;
    };
    // Each row is user, requested path, final path. For example an owner with profile "general"
    // asking for "/productos" is sent to "/dashboard", while the same role with "tienda" gets no
    // redirect and stays. Role and profile count together: in a "tienda" the admin keeps
    // "/cuentas" but the agent does not. Letter case is not treated alike for every role:
    // "SuperAdmin" still lands on "/clients", whereas "Medico" gets the business home.
    const Caso casos[] = {
        // A doctor: the agenda, the record, invoicing and own pages only.
        {usuario("medico", "medicina"), "/conversations", "/citas"},
        {usuario("medico", "medicina"), "/historia", "/citas"},
        {medicoConHistoria, "/historia", "/historia"},
        {usuario("medico", "medicina"), "/settings", "/settings"},
        {usuario("medico", "medicina"), "/", "/citas"},
        // The platform's operators: no business pages.
        {usuario("superadmin"), "/faqs/new", "/clients"},
        {usuario("superadmin"), "/dashboard", "/clients"},
        {usuario("superadmin"), "/supervisores", "/supervisores"},
        {usuario("superadmin"), "/pagos", "/pagos"},
        {usuario("superadmin"), "/precios", "/precios"},
        {usuario("superadmin"), "/settings", "/settings"},
        {usuario("superadmin"), "/red", "/clients"},
        {usuario("SuperAdmin"), "/login", "/clients"},
        // A reseller: its network and own pages.
        {usuario("supervisor"), "/red/pagos", "/red/pagos"},
        {usuario("supervisor"), "/perfil", "/perfil"},
        {usuario("supervisor"), "/clients", "/red"},
        {usuario("supervisor"), "/dashboard", "/red"},
        // Business accounts by profile.
        {usuario("owner"), "/productos", "/dashboard"},
        {usuario("owner", "tienda"), "/productos", "/productos"},
        {usuario("agent", "tienda"), "/cuentas", "/dashboard"},
        {usuario("agent", "tienda"), "/vender", "/vender"},
        {usuario("admin", "tienda"), "/cuentas", "/cuentas"},
        {usuario("owner"), "/carros", "/dashboard"},
        {usuario("owner", "flotas"), "/carros", "/carros"},
        {usuario("owner"), "/facturacion", "/dashboard"},
        {ownerConFacturacion, "/facturacion", "/facturacion"},
        {usuario("owner"), "/red/comisiones", "/dashboard"},
        {usuario("owner"), "/clients", "/dashboard"},
        {usuario("owner"), "/supervisores", "/dashboard"},
        {usuario("owner"), "/clientes", "/dashboard"},
        {usuario("owner"), "/saldo", "/saldo"},
        {usuario("agent"), "/conversations", "/conversations"},
        // "Medico" is not a doctor: the rules take the text as written.
        {usuario("Medico"), "/conversations", "/conversations"},
        {usuario("Medico"), "/", "/dashboard"},
        // An address no route matches stays, to show the not-found page.
        {usuario("owner"), "/nada", "/nada"},
    };
    for (const Caso& c : casos) {
        // EXPECT_EQ lets the loop run on after a failure, so the trace has to say which row it
        // came from.
        SCOPED_TRACE(testing::Message() << c.u.role.toStdString() << ' ' << c.u.perfil.toStdString()
                                        << ' ' << c.pedido);
        EXPECT_EQ(final(AuthStatus::authenticated, c.u, c.pedido), QString::fromLatin1(c.final));
    }
}

// Walks the real table, so a route added later is covered without touching this test.
TEST(ReglasDeRol, WithoutASessionEveryAddressShowsTheSplashOrTheLoginPage) {
    for (const RutaDelPanel& ruta : tablaDeRutas()) {
        // Turns a pattern into an address that can be asked for: "/faqs/:id/edit" becomes
        // "/faqs/7/edit", and a pattern without ":id" stays as it is.
        const QString camino =
            QString(ruta.patron).replace(QStringLiteral(":id"), QStringLiteral("7"));
        SCOPED_TRACE(camino.toStdString());
        // Runs once with no user and once with an owner, to show that the status decides here even
        // if a user is still at hand.
        for (const auto& u : {std::optional<AdminUser>(), std::optional(usuario("owner"))}) {
            // For "/login" itself it makes no difference whether the rules answer "/login" or
            // nothing, because value_or falls back to the same path. The same holds for "/" below.
            EXPECT_EQ(redirigir(AuthStatus::unauthenticated, u, camino).value_or(camino),
                      QStringLiteral("/login"));
            EXPECT_EQ(redirigir(AuthStatus::checking, u, camino).value_or(camino),
                      QStringLiteral("/"));
        }
    }
    // An unknown address is no exception without a session, although a signed-in owner stays on it
    // to see the not-found page.
    EXPECT_EQ(final(AuthStatus::unauthenticated, std::nullopt, "/nada"), QStringLiteral("/login"));
}

// Of the 33 routes 29 lie in the frame, which leaves the four outer ones. Two positions are pinned
// as well, so adding, removing or reordering routes means updating these numbers.
TEST(Rutas, TheTableHoldsTheFourOuterRoutesAndTheFramesPages) {
    const auto& rutas = tablaDeRutas();
    EXPECT_EQ(rutas.size(), 33u);
    EXPECT_EQ(std::count_if(rutas.begin(), rutas.end(), [](const auto& r) { return r.enMarco; }),
              29);
    EXPECT_EQ(rutas[4].patron, QStringLiteral("/dashboard"));
    EXPECT_EQ(rutas.back().patron, QStringLiteral("/perfil"));
}

TEST(Rutas, AnAddressGivesItsScreenParametersAndQuery) {
    // The segment in the place of ":id" is handed over decoded: "a%20b" arrives as "a b".
    const Coincidencia editar = emparejar(QStringLiteral("/faqs/a%20b/edit"));
    ASSERT_TRUE(editar.ruta);
    EXPECT_EQ(editar.ruta->pantalla, Pantalla::faqForm);
    EXPECT_FALSE(editar.ruta->enMarco);
    EXPECT_EQ(editar.parametros.value(QStringLiteral("id")), QStringLiteral("a b"));

    const Coincidencia ficha =
        emparejar(QStringLiteral("/historia?paciente=Ana+Mar%C3%ADa&otro=1&consulta=c%2F2"));
    ASSERT_TRUE(ficha.ruta);
    // The path is kept without its query. In the query "+" becomes a space and "%C3%AD" becomes
    // "í", and the key "otro" is dropped because the result holds just the two keys compared
    // below.
    EXPECT_EQ(ficha.camino, QStringLiteral("/historia"));
    EXPECT_EQ(ficha.consulta,
              (QHash<QString, QString>{{QStringLiteral("paciente"), QStringLiteral("Ana María")},
                                       {QStringLiteral("consulta"), QStringLiteral("c/2")}}));

    // The two payment addresses are told apart by the revisor flag of their route: set for
    // "/pagos", clear for "/red/pagos".
    EXPECT_TRUE(emparejar(QStringLiteral("/pagos")).ruta->revisor);
    EXPECT_FALSE(emparejar(QStringLiteral("/red/pagos")).ruta->revisor);
    EXPECT_EQ(emparejar(QStringLiteral("/red/pagos")).ruta->pantalla, Pantalla::pagos);

    // "/faqs/7/ver" fits no pattern, so ruta is null and must not be followed. The message quotes
    // the address with its query, as it was asked for.
    const Coincidencia nada = emparejar(QStringLiteral("/faqs/7/ver?x=1"));
    EXPECT_EQ(nada.ruta, nullptr);
    EXPECT_EQ(nada.textoNoEncontrada(), QStringLiteral("Ruta no encontrada: /faqs/7/ver?x=1"));
}

TEST(AppRoutes, DeepLinksEncodeTheirQueryValues) {
    // A space is written as "+" and "&" as "%26", so "c 1&2" ends in "%262": the escape followed
    // by the plain digit 2.
    EXPECT_EQ(AppRoutes::conversacion(u"c 1&2"), QStringLiteral("/conversations?abrir=c+1%262"));
    EXPECT_EQ(AppRoutes::faqEdit(u"f1"), QStringLiteral("/faqs/f1/edit"));
    EXPECT_EQ(AppRoutes::fichaClinica(u"p 1"), QStringLiteral("/historia?paciente=p+1"));
    // The second argument is optional; without it, as in the line above, the address has no
    // "consulta" key at all.
    EXPECT_EQ(AppRoutes::fichaClinica(u"p1", QStringLiteral("c/9")),
              QStringLiteral("/historia?paciente=p1&consulta=c%2F9"));
    // What the builders make, the router reads back.
    const Coincidencia c = emparejar(AppRoutes::fichaClinica(u"p 1", QStringLiteral("c/9")));
    EXPECT_EQ(c.consulta.value(QStringLiteral("paciente")), QStringLiteral("p 1"));
    EXPECT_EQ(c.consulta.value(QStringLiteral("consulta")), QStringLiteral("c/9"));
}

TEST(AppRoutes, EveryBuilderGivesBackItsIdsAsTheyWere) {
    // Each id holds something that would change the address if written raw: "a/b" would add a path
    // segment, "#1" would start a fragment, "?x=1" would start a query, and "%41" would come back
    // as "A" unless its percent sign is escaped too.
    for (const QString& id :
         {QStringLiteral(" "), QStringLiteral("a/b"), QStringLiteral("#1"), QStringLiteral("?x=1"),
          QStringLiteral("%41"), QStringLiteral("é"), QStringLiteral("a+b&c=d")}) {
        SCOPED_TRACE(id.toStdString());
        const Coincidencia faq = emparejar(AppRoutes::faqEdit(id));
        // ASSERT, because the next line follows the pointer.
        ASSERT_TRUE(faq.ruta);
        EXPECT_EQ(faq.ruta->pantalla, Pantalla::faqForm);
        EXPECT_EQ(faq.parametros.value(QStringLiteral("id")), id);
        const Coincidencia chat = emparejar(AppRoutes::conversacion(id));
        ASSERT_TRUE(chat.ruta);
        EXPECT_EQ(chat.consulta.value(QStringLiteral("abrir")), id);
        const Coincidencia ficha = emparejar(AppRoutes::fichaClinica(id, id));
        ASSERT_TRUE(ficha.ruta);
        EXPECT_EQ(ficha.consulta.value(QStringLiteral("paciente")), id);
        EXPECT_EQ(ficha.consulta.value(QStringLiteral("consulta")), id);
    }
}

using AppRouterTest = ConSesion<MemorySecureStorage>;

TEST_F(AppRouterTest, TheRulesRunAgainOnEverySessionChange) {
    // Built before checkSession, so the session is still being checked and the router waits at
    // "/".
    AppRouter router(auth);
    std::vector<QString> visitas;
    QObject::connect(&router, &AppRouter::cambio, [&] { visitas.push_back(router.ubicacion()); });
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/"));
    // While the check is pending the rules answer "/" for this address too, so go() does not get
    // past the splash.
    router.go(QStringLiteral("/citas"));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/"));

    esperar(auth.checkSession());
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/login"));

    const QString email = correo();
    // The arguments are the e-mail, the user's id and the role the session will have after entrar.
    aceptarLogin(email, "d1", "medico");
    ASSERT_TRUE(entrar(email));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/citas"));
    // The query does not change the verdict: the rules refuse the page to a doctor and the router
    // stays on "/citas".
    router.go(QStringLiteral("/conversations?abrir=1"));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/citas"));
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.actual().ruta->pantalla, Pantalla::settings);

    esperar(auth.logout());
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/login"));

    // A new sign-in lands on the role's home, not on the page open before.
    aceptarLogin(email, "o1", "owner");
    ASSERT_TRUE(entrar(email));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/dashboard"));
    // The second argument travels beside the address, not in it, and is read back from
    // actual().extra.
    router.go(QStringLiteral("/faqs/new"), QVariant(42));
    EXPECT_EQ(router.actual().extra, QVariant(42));
    EXPECT_EQ(visitas.back(), QStringLiteral("/faqs/new"));
    // The visit to "/settings" came before the sign-out, so the signal also fired for a plain
    // go(), not just for session changes.
    EXPECT_TRUE(std::find(visitas.begin(), visitas.end(), QStringLiteral("/settings")) !=
                visitas.end());
}

// Stacked pages close with what they hand back; anything that moves the base leaves them with
// none, and a guard may keep the page on top.
TEST_F(AppRouterTest, StackedPagesCloseWithTheirValueOrWithNoneWhenLeft) {
    AppRouter router(auth);
    esperar(auth.checkSession());
    const QString email = correo();
    aceptarLogin(email, "o1", "owner");
    ASSERT_TRUE(entrar(email));
    router.go(QStringLiteral("/settings"));
    // The counters are connected after the sign-in and the move to "/settings", so those moves are
    // not in them.
    int cambios = 0;
    int apiladas = 0;
    int desapiladas = 0;
    QObject::connect(&router, &AppRouter::cambio, [&] { ++cambios; });
    QObject::connect(&router, &AppRouter::apilada, [&] { ++apiladas; });
    QObject::connect(&router, &AppRouter::desapilada, [&] { ++desapiladas; });

    // Closed with a value: the opener gets it and the base never moved.
    auto nueva = router.push(QStringLiteral("/faqs/new"), QVariant(7));
    // The page is stacked as soon as push returns, before its task is awaited; the task ends when
    // the page closes.
    EXPECT_EQ(router.apiladas(), 1);
    EXPECT_EQ(router.arriba().ruta->pantalla, Pantalla::faqForm);
    EXPECT_EQ(router.arriba().extra, QVariant(7));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/settings"));
    router.cerrar(QVariant(true));
    EXPECT_EQ(esperar(std::move(nueva)), QVariant(true));
    EXPECT_EQ(router.apiladas(), 0);
    // With nothing stacked the top is the base itself, so this compares addresses, not contents.
    EXPECT_EQ(&router.arriba(), &router.actual());

    // Back asks the guard: a refusal keeps the page, a yes closes it with none.
    auto editar = router.push(AppRoutes::faqEdit(u"f1"));
    EXPECT_EQ(router.arriba().parametros.value(QStringLiteral("id")), QStringLiteral("f1"));
    bool dejar = false;
    int preguntas = 0;
    // The guard is a coroutine that atras waits for. It answers false first, so the page stays,
    // then true, so it closes; the count of 2 shows one question for each call.
    router.setGuardia([&]() -> QCoro::Task<bool> {
        ++preguntas;
        co_return dejar;
    });
    EXPECT_FALSE(esperar(router.atras()));
    EXPECT_EQ(router.apiladas(), 1);
    dejar = true;
    EXPECT_TRUE(esperar(router.atras()));
    EXPECT_EQ(preguntas, 2);
    EXPECT_FALSE(esperar(std::move(editar)).isValid());
    // False means that nothing was closed, whether a guard refused or the stack was empty.
    EXPECT_FALSE(esperar(router.atras())) << "nothing stacked";

    // Two pages, then go(): both close with none, the top first, and the base moves once.
    auto abajo = router.push(QStringLiteral("/faqs/new"));
    auto encima = router.push(AppRoutes::faqEdit(u"f2"));
    EXPECT_EQ(router.apiladas(), 2);
    // A snapshot, since the test needs the difference: two pages close but the base moves once.
    const int antes = cambios;
    router.go(QStringLiteral("/dashboard"));
    EXPECT_EQ(cambios, antes + 1);
    EXPECT_EQ(router.apiladas(), 0);
    EXPECT_FALSE(esperar(std::move(encima)).isValid());
    EXPECT_FALSE(esperar(std::move(abajo)).isValid());

    // Signing out leaves the stacked page for the login page.
    auto dejada = router.push(QStringLiteral("/faqs/new"), QVariant(1));
    esperar(auth.logout());
    EXPECT_EQ(router.apiladas(), 0);
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/login"));
    EXPECT_FALSE(esperar(std::move(dejada)).isValid());
    // Five pages were stacked: nueva, editar, abajo, encima and dejada. Just two of them, closed
    // by cerrar and atras, count as desapilada; those swept away by go() or the sign-out do not
    // raise it.
    EXPECT_EQ(apiladas, 5);
    EXPECT_EQ(desapiladas, 2);

    // A push the rules refuse goes where they send it, stacks nothing, and gives none.
    aceptarLogin(email, "s1", "superadmin");
    ASSERT_TRUE(entrar(email));
    // For a superadmin "/faqs/new" leads to "/clients", so the push acts as a move of the base and
    // its task ends with an invalid QVariant.
    EXPECT_FALSE(esperar(router.push(QStringLiteral("/faqs/new"))).isValid());
    EXPECT_EQ(router.apiladas(), 0);
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/clients"));
}

// An opener whose router went first still ends, with none.
TEST_F(AppRouterTest, APageLeftOpenWhenTheRouterGoesClosesWithNone) {
    // On the heap, so the router can be destroyed while the task of its page is still open.
    auto router = std::make_unique<AppRouter>(auth);
    esperar(auth.checkSession());
    const QString email = correo();
    aceptarLogin(email, "o1", "owner");
    ASSERT_TRUE(entrar(email));
    auto abierta = router->push(QStringLiteral("/faqs/new"));
    // After this nobody is left to call cerrar, so the destruction itself has to end the task
    // awaited below.
    router.reset();
    EXPECT_FALSE(esperar(std::move(abierta)).isValid());
}

}  // namespace
