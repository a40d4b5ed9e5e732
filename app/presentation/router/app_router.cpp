#include "presentation/router/app_router.h"

#include "core/utils/registro.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/reglas_de_rol.h"

namespace {

// Each rule's target is one that the rules keep, so one step settles; the limit only guards
// against a future rule that sends two paths to each other.
constexpr int kLimiteDeRedirecciones = 5;

}  // namespace

AppRouter::AppRouter(AuthProvider& auth, QObject* parent) : QObject(parent), auth_(&auth) {
    connect(&auth, &AuthProvider::changed, this, &AppRouter::aplicarReglas);
    actual_ = emparejar(destino(QStringLiteral("/")).value_or(QStringLiteral("/")));
}

std::optional<QString> AppRouter::destino(const QString& ubicacion) const {
    if (!auth_) {
        return std::nullopt;
    }
    std::optional<QString> ultimo;
    QString camino = caminoDe(ubicacion);
    for (int i = 0; i < kLimiteDeRedirecciones; ++i) {
        const std::optional<QString> otro = redirigir(auth_->status(), auth_->user(), camino);
        if (!otro) {
            return ultimo;
        }
        ultimo = *otro;
        camino = caminoDe(*otro);
    }
    qCWarning(lcSession) << "Las reglas de rutas no se asientan desde" << caminoDe(ubicacion)
                         << "; queda" << *ultimo;
    return ultimo;
}

void AppRouter::go(const QString& ubicacion, QVariant extra) {
    const std::optional<QString> otro = destino(ubicacion);
    actual_ = otro ? emparejar(*otro) : emparejar(ubicacion, std::move(extra));
    Q_EMIT cambio();
}

void AppRouter::aplicarReglas() {
    if (const std::optional<QString> otro = destino(actual_.ubicacion)) {
        actual_ = emparejar(*otro);
        Q_EMIT cambio();
    }
}

std::unique_ptr<AppRouter> createRouter(AuthProvider& auth) {
    return std::make_unique<AppRouter>(auth);
}
