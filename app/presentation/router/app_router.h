#pragma once

#include "presentation/router/rutas.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class AuthProvider;

// The one router of the panel, without widgets: the current address and the route it leads
// to, after the role rules. It follows the session holder and applies the rules again on
// every notification, so signing in or out, an expired session or a support visit moves the
// person to the right page without any screen navigating by itself. The navigation frame
// shows actual() and calls go(). UI thread only.
class AppRouter : public QObject {
    Q_OBJECT
public:
    // Starts at "/" (after the rules for the holder's current state).
    explicit AppRouter(AuthProvider& auth, QObject* parent = nullptr);

    const Coincidencia& actual() const { return actual_; }
    const QString& ubicacion() const { return actual_.ubicacion; }

    // Goes to `ubicacion` (a path with an optional query) or where the rules send it instead;
    // `extra` reaches the page only when the rules let it open.
    void go(const QString& ubicacion, QVariant extra = {});

Q_SIGNALS:
    // actual() now leads elsewhere.
    void cambio();

private:
    void aplicarReglas();
    // The address the rules settle on, starting from `ubicacion`; none when they keep it.
    std::optional<QString> destino(const QString& ubicacion) const;

    QPointer<AuthProvider> auth_;
    Coincidencia actual_;
};

// The router of the root view over the session holder.
std::unique_ptr<AppRouter> createRouter(AuthProvider& auth);
