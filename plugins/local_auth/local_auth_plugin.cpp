#include "local_auth_plugin.h"

#include "interfaces/local_auth.h"
#include "plugin_registrar.h"

namespace {

// This desktop offers no system verification, so callers fall back to their own PIN.
class UnavailableLocalAuth final : public LocalAuth {
public:
    bool disponible() const override { return false; }

    void autenticar(const QString& reason, Callback done) override {
        done({LocalAuthStatus::no_disponible,
              QStringLiteral("La verificación del sistema no está disponible en este equipo.")});
    }
};

}  // namespace

void registerLocalAuthPlugin(PluginRegistrar& registrar) {
    registrar.publish<LocalAuth>(std::make_shared<UnavailableLocalAuth>());
}
