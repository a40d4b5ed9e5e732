#pragma once

#include "presentation/router/rutas.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class AuthProvider;

// The one router of the panel, without widgets: the current address and the route it leads
// to, after the role rules. It follows the session holder and applies the rules again on
// every notification, so signing in or out, an expired session or a support visit moves the
// person to the right page without any screen navigating by itself. The navigation frame
// shows actual() and calls go(). Over it stands a stack of pages: push() lays a location over
// what is shown and completes with the value that page closes with, and the pages below stay
// as they were. UI thread only.
class AppRouter : public QObject {
    Q_OBJECT
public:
    // Starts at "/" (after the rules for the holder's current state).
    explicit AppRouter(AuthProvider& auth, QObject* parent = nullptr);

    ~AppRouter() override;

    // The location below the stacked pages.
    const Coincidencia& actual() const { return actual_; }
    const QString& ubicacion() const { return actual_.ubicacion; }
    // The page on top: the last one pushed, else actual().
    const Coincidencia& arriba() const;
    // How many pages stand over actual().
    int apiladas() const { return int(pila_.size()); }

    // Goes to `ubicacion` (a path with an optional query) or where the rules send it instead;
    // `extra` reaches the page only when the rules let it open. The stacked pages are left,
    // each closing with none.
    void go(const QString& ubicacion, QVariant extra = {});

    // Lays `ubicacion` over the page on top and gives what it closes with: the value of
    // cerrar(), or none when it is left otherwise (back, go(), a session change). Where the
    // rules send the address elsewhere, that is gone to instead and the result is none.
    QCoro::Task<QVariant> push(QString ubicacion, QVariant extra = {});
    // Closes the page on top with `valor`; nothing when no page is stacked.
    void cerrar(QVariant valor = {});
    // Back from the page on top: it closes with none once its guard lets it go. True when it
    // was closed.
    QCoro::Task<bool> atras();
    // The page on top asks this before atras() closes it (its discard question); a guard that
    // gives false keeps the page.
    void setGuardia(std::function<QCoro::Task<bool>()> guardia);

Q_SIGNALS:
    // actual() now leads elsewhere and no page is stacked.
    void cambio();
    // A page was laid over the one on top: arriba() is the new one.
    void apilada();
    // The page on top was taken away: arriba() is the one below, as it was.
    void desapilada();

private:
    struct Cierre {
        bool hecho = false;
        QVariant valor;
        std::coroutine_handle<> seguir;
    };
    struct Apilada {
        Coincidencia donde;
        std::shared_ptr<Cierre> cierre;
        std::function<QCoro::Task<bool>()> guardia;
    };
    // Awaits the page's close; resumed on a later turn of the event loop.
    struct EsperaDeCierre {
        std::shared_ptr<Cierre> cierre;
        bool await_ready() const noexcept { return cierre->hecho; }
        void await_suspend(std::coroutine_handle<> h) noexcept { cierre->seguir = h; }
        QVariant await_resume() const { return cierre->valor; }
    };

    void aplicarReglas();
    // The address the rules settle on, starting from `ubicacion`; none when they keep it.
    std::optional<QString> destino(const QString& ubicacion) const;
    static void completar(const std::shared_ptr<Cierre>& cierre, QVariant valor);
    // Closes every stacked page with none, without a signal.
    void vaciarPila();

    QPointer<AuthProvider> auth_;
    Coincidencia actual_;
    std::vector<Apilada> pila_;
};

// The router of the root view over the session holder.
std::unique_ptr<AppRouter> createRouter(AuthProvider& auth);
