#pragma once

#include <QString>

#include <optional>

class AuthProvider;

// The keys of the session scopes: texts joined by ":", a missing value written as null and a
// flag as true or false. `servidor` is the base address the client talks to.
//
// Business key: server, signed in, user id, role, password change pending, second factor
// due, account ("cuenta", or during a support visit a digest of the visit's token).
QString claveDeNegocio(const AuthProvider& auth, const QString& servidor);
// The same without the role.
QString claveMedica(const AuthProvider& auth, const QString& servidor);

// The keys the session-bound watchers follow; none while they must stay still.
//
// Business watch key: server and user id, only signed in, outside a support visit, with no
// obligation pending and for a user with a business.
std::optional<QString> claveDeVigilanciaDeNegocio(const AuthProvider& auth,
                                                  const QString& servidor);
// Conversation watch key: server, user id and account, signed in with no obligation pending.
std::optional<QString> claveDeVigilanciaDeConversaciones(const AuthProvider& auth,
                                                         const QString& servidor);

// The session states the root view and the frame decide on.
bool conSesion(const AuthProvider& auth);
bool enVisita(const AuthProvider& auth);
bool obligacionPendiente(const AuthProvider& auth);
