// The assistant-settings holder against the loopback server and the real store.
#include "presentation/providers/bot_settings_provider.h"

#include "data/models/bot_settings_model.h"

#include "entorno.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Checks how the assistant's settings are loaded, saved and kept through failures, using the real
// repository between the provider and the loopback server. A load replaces the settings only when
// it succeeds. A save puts in place what the write gave back, which offline is the sent body
// merged over the stored copy, and returns an error text or nothing. Disposing the provider
// silences a load that is still running.
constexpr const char* kRutaDeAjustes = "/api/admin/settings";

// Each member is built from the one above it, so the declaration order is also the required
// construction order: source, repository, provider.
class BotSettingsProviderTest : public ConUsuario {
protected:
    SettingsRemoteDataSource fuente{e.api};
    SettingsRepositoryImpl repo{fuente};
    BotSettingsProvider provider{repo};
};

TEST_F(BotSettingsProviderTest, AFailedLoadKeepsTheSettingsAndNothingLoadsAtCreation) {
    EXPECT_EQ(provider.state(), LoadState::idle);
    EXPECT_EQ(provider.settings(), BotSettings{});
    EXPECT_FALSE(provider.saving());
    // Creating the provider must not send anything; the page decides when to load. The defaults
    // are already readable before that.
    EXPECT_TRUE(e.server.peticiones().empty());

    e.server.on("GET", kRutaDeAjustes,
                Respuesta{.body = R"({"data":{"businessName":"Consultorio","soltarMinutos":40}})"});
    esperar(provider.load());
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.settings().businessName, "Consultorio");

    // Replaces the earlier answer with a failure. The value 40 below can then only come from the
    // first load.
    e.server.on("GET", kRutaDeAjustes,
                Respuesta{.status = 500, .body = R"({"message":"Se cayó la base"})"});
    esperar(provider.load());
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Se cayó la base"));
    EXPECT_EQ(provider.settings().soltarMinutos, 40) << "the previous settings stay";
}

// The provider has not loaded anything here, so the stamp can only come from the store. The new
// settings start from defaults, not from the stored copy, which makes it visible which side wins
// for each field.
TEST_F(BotSettingsProviderTest, AnOfflineSaveSucceedsWithTheBodyMergedOverTheStoredSettings) {
    guardar(QString::fromLatin1(kRutaDeAjustes),
            R"({"data":{"businessName":"Guardado","updatedAt":"2026-12-01T10:00:00.000Z",
                "seguimientoMinutos":25}})");
    e.server.bajar();
    QSignalSpy avisos(&provider, &SessionNotifier::changed);
    const BotSettings nuevos = BotSettings{}.copyWith(
        {.businessName = QStringLiteral("  Nuevo  "), .bandejaPorEspera = true});
    EXPECT_EQ(esperar(provider.save(nuevos)), std::nullopt);
    EXPECT_FALSE(provider.saving());
    // At least two, not exactly two, so that an extra notice between both does not break the test.
    EXPECT_GE(avisos.count(), 2) << "saving on, then off";
    EXPECT_EQ(provider.state(), LoadState::ready);
    // What the write gave, not the argument: trimmed, with the stored stamp.
    EXPECT_EQ(provider.settings().businessName, "Nuevo");
    EXPECT_TRUE(provider.settings().bandejaPorEspera);
    // The store holds 25, but the body also carries fields the user did not change, here with the
    // default 10, and the body wins. The stamp is not part of the edit and survives from the
    // stored copy.
    EXPECT_EQ(provider.settings().seguimientoMinutos, 10) << "the body carries every field";
    ASSERT_TRUE(provider.settings().updatedAt);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, "Los ajustes del bot");
    // The stamp of the copy the change was made on travels with the queued body, under _base.
    EXPECT_EQ(cuerpoEncolado(enCola[0])["_base"], "2026-12-01T10:00:00.000Z");
}

// The cases share one loaded state and each must leave it untouched, so the next one starts again
// from "Antes". In the first case persona comes before businessName in the body; picking the field
// by alphabet would give "Falta" instead of "Muy corta".
TEST_F(BotSettingsProviderTest, AFailedSaveGivesItsTextAndChangesNothing) {
    e.server.on("GET", kRutaDeAjustes, Respuesta{.body = R"({"data":{"businessName":"Antes"}})"});
    esperar(provider.load());
    const struct {
        const char* caso;
        Respuesta respuesta;
        bool sesionRota;
        const char* texto;
    } casos[] = {
        {"errores de campo",
         Respuesta{.status = 422,
                   .body = R"({"message":"Datos inválidos","errors":{"persona":"Muy corta",
                              "businessName":"Falta"}})"},
         false, "Muy corta"},
        {"solo el mensaje", Respuesta{.status = 409, .body = R"({"message":"Otro lo cambió"})"},
         false, "Otro lo cambió"},
        {"un fallo que no es del servidor",
         Respuesta{.status = 401, .body = R"({"message":"Sesión vencida"})"}, true,
         "No se pudieron guardar los ajustes."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        e.server.on("PUT", kRutaDeAjustes, c.respuesta);
        // A refused session whose own handling fails: no answer of the server.
        e.api.onSessionExpired =
            c.sesionRota
                ? std::function<void()>([] { throw std::runtime_error("el cierre falló"); })
                : std::function<void()>();
        const BotSettings nuevos =
            provider.settings().copyWith({.businessName = QStringLiteral("Después")});
        EXPECT_EQ(esperar(provider.save(nuevos)), QString::fromUtf8(c.texto));
        EXPECT_FALSE(provider.saving());
        EXPECT_EQ(provider.settings().businessName, "Antes");
        EXPECT_EQ(provider.state(), LoadState::ready);
    }
    // A save the server refused is not kept for later; only one that could not reach the server is
    // queued.
    EXPECT_TRUE(cola().empty());
}

TEST_F(BotSettingsProviderTest, ADisposedHolderNeverNotifies) {
    e.server.on("GET", kRutaDeAjustes,
                Respuesta{.body = R"({"data":{"businessName":"Tarde"}})",
                          .delay = std::chrono::milliseconds(200)});
    QSignalSpy avisos(&provider, &SessionNotifier::changed);
    QCoro::Task<void> carga = provider.load();
    // Counted after the load has started, because starting it may already notify. From here on the
    // number must not move.
    const int antes = avisos.count();
    provider.dispose();
    // The answer arrives about 200 ms later, after the dispose. The load is still awaited so that
    // it finishes while the provider exists.
    esperar(std::move(carga));
    EXPECT_EQ(avisos.count(), antes);
}

}  // namespace
