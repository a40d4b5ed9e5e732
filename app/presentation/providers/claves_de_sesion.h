#pragma once

#include <QString>

class AuthProvider;

// The keys of the session scopes: texts joined by ":", a missing value written as null and a
// flag as true or false. `servidor` is the base address the client talks to.
//
// Business key: server, signed in, user id, role, password change pending, second factor
// due, account ("cuenta", or during a support visit a digest of the visit's token).
QString claveDeNegocio(const AuthProvider& auth, const QString& servidor);
// The same without the role.
QString claveMedica(const AuthProvider& auth, const QString& servidor);
