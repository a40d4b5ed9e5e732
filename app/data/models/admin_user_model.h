#pragma once

#include "core/utils/json.h"
#include "domain/entities/admin_user.h"

// The JSON form of AdminUser, as the sign-in and "me" answers carry it.
class AdminUserModel {
public:
    AdminUserModel() = delete;

    // Every field has its default when missing; a present value that is not text is taken in
    // its text form (the id 42 becomes "42"), and a flag is set only by JSON true.
    static AdminUser fromJson(const Json& json);

    // Writes id, name, email, role, avatarUrl, perfil, historiaClinica and facturacion.
    static Json toJson(const AdminUser& user);
};
