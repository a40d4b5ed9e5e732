/*
 * Decides which page is shown: one base location plus a stack of pages pushed over it. Every
 * location passes the role rules through destino before it is entered, and aplicarReglas tests the
 * current ones again whenever the auth provider changes. A push suspends its caller on a shared
 * closing record, which completar fills when the page is closed or the stack is emptied, so the
 * opener gets a value or an empty one.
 */
#include "presentation/router/app_router.h"

#include "core/utils/registro.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/reglas_de_rol.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Each rule's target is one that the rules keep, so one step settles; the limit only guards
// against a future rule that sends two paths to each other.
constexpr int kLimiteDeRedirecciones = 5;

}  // namespace

AppRouter::AppRouter(AuthProvider& auth, QObject* parent) : QObject(parent), auth_(&auth) {
    connect(&auth, &AuthProvider::changed, this, &AppRouter::aplicarReglas);
    actual_ = emparejar(destino(QStringLiteral("/")).value_or(QStringLiteral("/")));
}

// Gives none when the location may stay, else where the redirections end. If A leads to B and B is
// kept, the first turn stores B and the second returns it. After five redirections without
// settling, the fifth target is used.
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

AppRouter::~AppRouter() {
    vaciarPila();
}

const Coincidencia& AppRouter::arriba() const {
    return pila_.empty() ? actual_ : pila_.back().donde;
}

void AppRouter::go(const QString& ubicacion, QVariant extra) {
    const std::optional<QString> otro = destino(ubicacion);
    vaciarPila();
    // The extra belongs to the location asked for, so a redirection drops it.
    actual_ = otro ? emparejar(*otro) : emparejar(ubicacion, std::move(extra));
    Q_EMIT cambio();
}

QCoro::Task<QVariant> AppRouter::push(QString ubicacion, QVariant extra) {
    // A forbidden page is not stacked: the redirection empties the stack and moves the base, and
    // the caller gets an empty value at once.
    if (const std::optional<QString> otro = destino(ubicacion)) {
        go(*otro);
        co_return QVariant();
    }
    auto cierre = std::make_shared<Cierre>();
    pila_.push_back({emparejar(ubicacion, std::move(extra)), cierre, {}});
    Q_EMIT apilada();
    // The router may be gone when this resumes: only the shared record is read.
    EsperaDeCierre espera{cierre};
    const QVariant valor = co_await espera;
    co_return valor;
}

void AppRouter::cerrar(QVariant valor) {
    if (pila_.empty()) {
        return;
    }
    // Held here because pop_back destroys the stack's own reference before the record is
    // completed.
    const std::shared_ptr<Cierre> cierre = pila_.back().cierre;
    pila_.pop_back();
    completar(cierre, std::move(valor));
    Q_EMIT desapilada();
}

QCoro::Task<bool> AppRouter::atras() {
    if (pila_.empty()) {
        co_return false;
    }
    const std::shared_ptr<Cierre> cierre = pila_.back().cierre;
    // A copy, so the guard and what it captured survive the await even if the page is removed
    // meanwhile.
    if (const std::function<QCoro::Task<bool>()> guardia = pila_.back().guardia) {
        QPointer<AppRouter> vivo(this);
        // The closing record identifies the page: if another one is on top after the answer,
        // nothing is closed.
        const bool puede = co_await guardia();
        // The page may have been closed or left while its question was open.
        if (!puede || !vivo || pila_.empty() || pila_.back().cierre != cierre) {
            co_return false;
        }
    }
    cerrar();
    co_return true;
}

void AppRouter::setGuardia(std::function<QCoro::Task<bool>()> guardia) {
    if (!pila_.empty()) {
        pila_.back().guardia = std::move(guardia);
    }
}

void AppRouter::completar(const std::shared_ptr<Cierre>& cierre, QVariant valor) {
    cierre->hecho = true;
    cierre->valor = std::move(valor);
    // The handle is taken out as it is read, so a record completed twice cannot resume its
    // coroutine twice.
    if (const std::coroutine_handle<> seguir = std::exchange(cierre->seguir, nullptr)) {
        // On a later turn, so the opener never runs inside the closing page's own call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [seguir] { seguir.resume(); }, Qt::QueuedConnection);
    }
}

void AppRouter::vaciarPila() {
    // Swapped out first, so pila_ is already empty while the records are completed, newest first.
    std::vector<Apilada> pila;
    pila.swap(pila_);
    for (auto it = pila.rbegin(); it != pila.rend(); ++it) {
        completar(it->cierre, QVariant());
    }
}

void AppRouter::aplicarReglas() {
    // One page that is no longer allowed, at any depth, empties the whole stack; the base location
    // stays unless the rules redirect it too.
    const bool arribaSeVa = std::any_of(pila_.begin(), pila_.end(), [this](const Apilada& p) {
        return destino(p.donde.ubicacion).has_value();
    });
    const std::optional<QString> otro = destino(actual_.ubicacion);
    if (otro || arribaSeVa) {
        vaciarPila();
        if (otro) {
            actual_ = emparejar(*otro);
        }
        Q_EMIT cambio();
    }
}

std::unique_ptr<AppRouter> createRouter(AuthProvider& auth) {
    return std::make_unique<AppRouter>(auth);
}
