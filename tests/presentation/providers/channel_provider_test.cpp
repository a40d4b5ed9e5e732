// The channels holder against the loopback server and the real offline store.
#include "presentation/providers/channel_provider.h"

#include "data/datasources/channel_remote_datasource.h"

#include "entorno.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Doubles as the prefix for the per-channel and login paths, which the tests build by appending to
// it.
const std::string kLista = "/api/admin/channels";
const char* const kCanales =
    R"({"data":[{"id":"whatsapp","configurable":true,"isConnected":true,"isEnabled":true},
                {"id":"facebook","configurable":true,"isConnected":true}],
        "meta":{"tenantSlug":"luz"}})";

// Records state and busy flag together at each notification, so a test can check the order of the
// steps and not just the final state.
class ChannelProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // The default list answer. A test that needs another registers the same method and path
        // again, and the later answer takes over.
        e.server.on("GET", kLista, Respuesta{.body = kCanales});
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            vistos.push_back({provider.state(), provider.ocupado()});
        });
    }

    // Counts reads of the list itself. The path must match exactly, so a GET on a login path below
    // it adds nothing; the comparison is a bool and adds 0 or 1.
    std::size_t lecturas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "GET" && p.path == kLista;
        }
        return n;
    }

    // Declared before the provider, which is constructed from it; members are initialised in
    // declaration order.
    ChannelRemoteDataSource fuente{e.api};
    ChannelProvider provider{fuente};
    std::vector<std::pair<LoadState, bool>> vistos;
};

// A write and the reload that follows it are reported separately: the returned optional speaks for
// the write, while state() and error() speak for the list.
TEST_F(ChannelProviderTest, AWriteThatWentThroughIsNoFailureWhenItsReloadFails) {
    esperar(provider.load());
    ASSERT_EQ(provider.state(), LoadState::ready);
    e.server.on("PATCH", kLista + "/whatsapp", Respuesta{.body = "{}"});
    e.server.on("GET", kLista, Respuesta{.status = 500, .body = R"({"message":"Algo falló."})"});
    // Drops the notifications of the first load, so the sequence compared below belongs to the
    // write alone.
    vistos.clear();

    EXPECT_EQ(esperar(provider.setEnabled(QStringLiteral("whatsapp"), false)), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), t("Algo falló."));
    // The failed reload leaves the earlier list and its meta in place, so both channels and the
    // tenant slug can still be read in the error state.
    EXPECT_EQ(provider.channels().size(), 2u);
    EXPECT_EQ(provider.info().tenantSlug, t("luz"));
    EXPECT_FALSE(provider.ocupado());
    // Busy goes up while the old list is still ready, the reload fails with busy still up, and
    // only then does busy come down. No loading state appears in between, so the reload is silent.
    EXPECT_EQ(vistos,
              (std::vector<std::pair<LoadState, bool>>{
                  {LoadState::ready, true}, {LoadState::error, true}, {LoadState::error, false}}));
}

// Runs three attempts per channel, in an order that matters: one that stores a name, a refused one
// that must wipe it, and an accepted one whose answer carries no name.
TEST_F(ChannelProviderTest, EachConnectionKeepsTheNameItGaveBackUntilTheNextTry) {
    using Campo = const std::optional<QString>& (ChannelProvider::*)() const;
    // The table lets one loop body drive three different connect methods. The last field is a
    // pointer to the getter, called below on the fixture's provider.
    struct Caso {
        std::string canal;
        const char* respuesta;
        // A function rather than a ready task, because every attempt needs a fresh request and a
        // task stands for a single run.
        std::function<QCoro::Task<std::optional<QString>>()> conectar;
        Campo campo;
    };
    // The JSON key holding the name differs by channel: pageName, usuario and username. The
    // lambdas are not coroutines themselves; they just hand on the provider's task.
    const Caso casos[] = {
        {"facebook", R"({"data":{"pageName":"Luz Estética"}})",
         [&] {
             return provider.connectFacebook(QStringLiteral("s"), QStringLiteral("p"),
                                             QStringLiteral("t"));
         },
         &ChannelProvider::paginaFacebook},
        {"instagram", R"({"data":{"usuario":"luz.ec"}})",
         [&] { return provider.connectInstagram(); }, &ChannelProvider::usuarioInstagram},
        {"telegram", R"({"data":{"username":"luz_bot"}})",
         [&] { return provider.connectTelegram(QStringLiteral("1:a")); },
         &ChannelProvider::usuarioTelegram},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.canal);
        const std::string path = kLista + "/" + caso.canal;
        e.server.on("PUT", path, Respuesta{.body = caso.respuesta});
        // Forgets the recorded requests but keeps the registered answers, which is why it can
        // follow the call that sets the PUT answer.
        e.server.limpiar();
        EXPECT_EQ(esperar(caso.conectar()), std::nullopt);
        EXPECT_TRUE((provider.*caso.campo)());
        // An accepted connection reads the list again exactly once.
        EXPECT_EQ(lecturas(), 1u);

        e.server.on("PUT", path,
                    Respuesta{.status = 422, .body = R"({"message":"El token no es válido."})"});
        e.server.limpiar();
        EXPECT_EQ(esperar(caso.conectar()), t("El token no es válido."));
        // The name from the successful attempt above is gone, so a refused retry never shows the
        // earlier account.
        EXPECT_EQ((provider.*caso.campo)(), std::nullopt);
        // A refused write changed nothing on the server, so the list is not read again.
        EXPECT_EQ(lecturas(), 0u);
        EXPECT_FALSE(provider.ocupado());

        // The answer is a success without the expected key. That is no error for the caller; the
        // name just stays empty.
        e.server.on("PUT", path, Respuesta{.body = R"({"data":{"otro":"x"}})"});
        EXPECT_EQ(esperar(caso.conectar()), std::nullopt);
        EXPECT_EQ((provider.*caso.campo)(), std::nullopt);
    }
    // Facebook's last attempt gave no name, and connecting the other two channels did not fill it
    // in.
    EXPECT_EQ(provider.paginaFacebook(), std::nullopt);
    // Stores a page name again, so that the disconnection below has something to clear.
    e.server.on("PUT", kLista + "/facebook", Respuesta{.body = casos[0].respuesta});
    esperar(casos[0].conectar());
    e.server.on("DELETE", kLista + "/facebook", Respuesta{.status = 500, .body = "{}"});
    // The 500 carries no message, so the test asks only that some error comes back. The page name
    // is dropped even though the disconnection failed.
    EXPECT_TRUE(esperar(provider.disconnectFacebook()));
    EXPECT_EQ(provider.paginaFacebook(), std::nullopt);
}

// Checks lookup and connection separately, since a channel can be listed without being connected.
TEST_F(ChannelProviderTest, FindsChannelsByIdAndTellsWhetherFacebookIsConnected) {
    struct Caso {
        const char* lista;
        bool hayFacebook;
        bool conectado;
    };
    // With no Facebook entry both answers are false. With two, the first one decides: false then
    // true gives not connected. The text "true" is not the boolean and also counts as not
    // connected. Position does not matter, as the last row shows.
    const Caso casos[] = {
        {R"({"data":[{"id":"whatsapp","isConnected":true}]})", false, false},
        {R"({"data":[{"id":"facebook","isConnected":false},{"id":"facebook","isConnected":true}]})",
         true, false},
        {R"({"data":[{"id":"facebook","isConnected":"true"}]})", true, false},
        {R"({"data":[{"id":"web"},{"id":"facebook","isConnected":true}]})", true, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.lista);
        e.server.on("GET", kLista, Respuesta{.body = caso.lista});
        esperar(provider.load());
        EXPECT_EQ(provider.porId(QStringLiteral("facebook")).has_value(), caso.hayFacebook);
        EXPECT_EQ(provider.facebookConectado(), caso.conectado);
    }
    // The last list loaded does hold "facebook", so the miss comes from the capital letter: ids
    // are compared case-sensitively.
    EXPECT_EQ(provider.porId(QStringLiteral("Facebook")), std::nullopt);
}

TEST_F(ChannelProviderTest, ALoadAfterDisposeSendsAndTellsNothing) {
    provider.dispose();
    // Discards requests made during set-up, so the emptiness check below covers only what follows
    // dispose().
    e.server.limpiar();
    // Both forms of load are tried, with the default argument and with false; awaiting them shows
    // that they still finish.
    esperar(provider.load());
    esperar(provider.load(false));
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(vistos.empty());
    // The state stays at its initial value: the load gives up before marking itself as started.
    EXPECT_EQ(provider.state(), LoadState::idle);
    EXPECT_TRUE(provider.channels().empty());
}

// These reads hand their result straight to the caller. They must not notify, raise the busy flag
// or read the list, whether they succeed or fail.
TEST_F(ChannelProviderTest, TheLoginAddressesLeaveTheBusyFlagAlone) {
    using Leer = std::function<QCoro::Task<ChannelProvider::Direccion>()>;
    struct Caso {
        std::string path;
        Leer leer;
    };
    const Caso casos[] = {
        {"/meta/inicio",
         [&] {
             return provider.inicioDeSesionMeta();
         }},
        {"/whatsapp/registro",
         [&] {
             return provider.registroWhatsApp();
         }},
        {"/tiktok/inicio",
         [&] {
             return provider.inicioDeSesionTikTok();
         }},
    };
    using D = ChannelProvider::Direccion;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.path);
        const std::string path = kLista + caso.path;
        e.server.on("GET", path, Respuesta{.body = R"({"data":{"url":"https://www.example/a"}})"});
        // The first half of the pair is the error and the second the address.
        EXPECT_EQ(esperar(caso.leer()), D(std::nullopt, t("https://www.example/a")));
        e.server.on("GET", path, Respuesta{.body = R"({"data":null})"});
        // A null data field is neither an error nor an address, so both halves are empty and a
        // caller has to handle that third outcome.
        EXPECT_EQ(esperar(caso.leer()), D(std::nullopt, std::nullopt));
        e.server.on("GET", path,
                    Respuesta{.status = 500, .body = R"({"message":"Meta no responde."})"});
        EXPECT_EQ(esperar(caso.leer()), D(t("Meta no responde."), std::nullopt));
    }
    // Covers all nine calls of the loop, as the recorder is not cleared between them.
    EXPECT_TRUE(vistos.empty());
    EXPECT_FALSE(provider.ocupado());
    EXPECT_EQ(lecturas(), 0u);
}

// Offline changes to channels must fail at once and not be kept for later sending.
TEST_F(ChannelProviderTest, WritesWithoutAServerAreRefusedNotQueued) {
    // Loading first gives a ready state and two channels, which the refused writes must leave
    // untouched.
    esperar(provider.load());
    e.server.bajar();
    using Escribir = std::function<QCoro::Task<std::optional<QString>>()>;
    // A sample across the kinds of write: switching a channel, connecting with and without
    // credentials, disconnecting, and the shop chat setting.
    const Escribir escrituras[] = {
        [&] { return provider.setEnabled(QStringLiteral("whatsapp"), true); },
        [&] {
            return provider.connectWhatsApp(QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("c"), QString());
        },
        [&] { return provider.connectInstagram(); },
        [&] { return provider.disconnectTikTok(); },
        [&] { return provider.disconnectTelegram(); },
        [&] { return provider.chatEnLaTienda(false); },
    };
    for (const Escribir& escribir : escrituras) {
        vistos.clear();
        EXPECT_EQ(esperar(escribir()), t(kSinConexion));
        // Busy goes up and down again with the state ready throughout, so a refused write neither
        // reloads nor puts the list in error.
        EXPECT_EQ(vistos, (std::vector<std::pair<LoadState, bool>>{{LoadState::ready, true},
                                                                   {LoadState::ready, false}}));
    }
    // Checked after all six writes: none of them left an entry in the offline queue.
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(provider.channels().size(), 2u);
}

}  // namespace
