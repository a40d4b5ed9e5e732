#include "plugin_registrant.h"

#include "in_process_messenger.h"
#include "interfaces/audio_recorder.h"
#include "interfaces/file_selector.h"
#include "interfaces/geolocation.h"
#include "interfaces/local_auth.h"
#include "interfaces/pdf_renderer.h"
#include "interfaces/secure_storage.h"
#include "interfaces/url_launcher.h"
#include "interfaces/webrtc.h"
#include "method_channel.h"
#include "plugin_registrar.h"
#include "printers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

TEST(PluginEntries, ComeInTheHostsOrderUnderTheirNames) {
    std::vector<std::string> names;
    for (const PluginEntry& entry : pluginEntries()) {
        names.emplace_back(entry.registrationName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"file_selector", "secure_storage", "webrtc",
                                               "geolocation", "local_auth", "pdf_render",
                                               "audio_recorder", "share", "url_launcher"}));
}

class RegisteredPlugins : public testing::Test {
protected:
    RegisteredPlugins() {
        attachPlugins([this](const QString& name) -> PluginRegistrar& {
            return *registrars_.emplace_back(
                std::make_unique<PluginRegistrar>(name, messenger_, services_));
        });
    }

    template <class T>
    T* service() const {
        return static_cast<T*>(services_.find(T::kInterface));
    }

    InProcessMessenger messenger_;
    ServiceRegistry services_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

TEST_F(RegisteredPlugins, EachRegistersUnderItsOwnName) {
    ASSERT_EQ(registrars_.size(), pluginEntries().size());
    for (std::size_t i = 0; i < registrars_.size(); ++i) {
        EXPECT_EQ(registrars_[i]->name(), QLatin1String(pluginEntries()[i].registrationName));
    }
}

TEST_F(RegisteredPlugins, PublishTheServicesThisDesktopOffers) {
    EXPECT_NE(service<FileSelector>(), nullptr);
    EXPECT_NE(service<Geolocation>(), nullptr);
    EXPECT_NE(service<SecureStorage>(), nullptr);
    EXPECT_NE(service<LocalAuth>(), nullptr);
    EXPECT_NE(service<PdfRenderer>(), nullptr);
    EXPECT_NE(service<UrlLauncher>(), nullptr);
    EXPECT_NE(service<AudioRecorder>(), nullptr);
    EXPECT_NE(service<WebRtc>(), nullptr);
}

TEST_F(RegisteredPlugins, LocalAuthSendsCallersToTheirPin) {
    LocalAuth* auth = service<LocalAuth>();
    ASSERT_NE(auth, nullptr);
    EXPECT_FALSE(auth->disponible());
    int answers = 0;
    auth->autenticar(QStringLiteral("Desbloquear Velarix"), [&](const LocalAuthResult& result) {
        ++answers;
        EXPECT_EQ(result.status, LocalAuthStatus::no_disponible);
        EXPECT_FALSE(result.verificado());
        EXPECT_EQ(result.message,
                  QStringLiteral("La verificación del sistema no está disponible en este equipo."));
    });
    EXPECT_EQ(answers, 1);
}

TEST_F(RegisteredPlugins, GeolocationIsServedUnderItsInterfaceName) {
    auto* ubicacion = static_cast<Geolocation*>(services_.find("velarix.geolocation"));
    ASSERT_NE(ubicacion, nullptr);
    std::vector<PermisoDeUbicacion> dados;
    ubicacion->permiso([&](PermisoDeUbicacion permiso) { dados.push_back(permiso); });
    EXPECT_EQ(dados, std::vector{PermisoDeUbicacion::concedido});
}

TEST_F(RegisteredPlugins, UnservedPluginsAnswerEveryCallAsUnavailable) {
    const struct {
        const char* channel;
        const char* method;
    } calls[] = {
        {"share", "compartirArchivos"},
        {"share", "otro"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.channel);
        std::optional<MethodResponse> response;
        MethodChannel(messenger_, QString::fromLatin1(call.channel))
            .invokeMethod(call.method, EncodableMap{{"a", 1}},
                          [&](const MethodResponse& answer) { response = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 5'000));
        const MethodResponse::Error* error = response->error();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, "no_disponible");
        EXPECT_EQ(error->message, "No está disponible en este sistema.");
        EXPECT_TRUE(error->details.isNull());
    }
}

}  // namespace
