#pragma once

#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"

#include <QString>
#include <QStringView>

#include <optional>

// Where a navigation to `camino` (a path without query) ends for this session: none to stay,
// else the path to go to instead. Checking shows the splash, signed out the login page, and a
// signed-in account only what its role and business profile allow. Prefix tests compare plain
// text: "/red/pagos" starts with "/red", "/clientes" does not start with "/clients".
std::optional<QString> redirigir(AuthStatus status, const std::optional<AdminUser>& usuario,
                                 QStringView camino);

// "/clients" for a superadministrator (its role text in any case), "/red" for a supervisor,
// "/citas" for a doctor (role texts exactly as written), "/dashboard" for everyone else.
QString inicioDe(const std::optional<AdminUser>& usuario);
