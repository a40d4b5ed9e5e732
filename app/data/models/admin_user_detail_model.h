#pragma once

#include "core/utils/json.h"
#include "domain/entities/admin_user_detail.h"

#include <QString>

#include <optional>

// The JSON form of AdminUserDetail and the bodies the account form sends.
class AdminUserDetailModel {
public:
    AdminUserDetailModel() = delete;

    // Dates are read only from texts that parse as ISO date-times, in local time. "isActive"
    // is false only for JSON false; "especialidades" is read only from a list.
    static AdminUserDetail fromJson(const Json& json);

    // A new account: name, e-mail (lower-cased), password, role and specialities.
    static Json createBody(const QString& passwordInicial, const AdminUserDetail& cuenta);

    // A change: name, e-mail, role, isActive and specialities, plus "confirmoCitas" (the future
    // appointments the editor agreed to cancel by deactivating a doctor) when given.
    static Json updateBody(const AdminUserDetail& cuenta,
                           std::optional<int> confirmoCitas = std::nullopt);
};
