#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/paged_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ApiClient;

// The business's staff accounts under "/api/admin/users" and the own-password change.
// Failures arrive as ApiException.
class UserRemoteDataSource {
public:
    explicit UserRemoteDataSource(ApiClient& api) : api_(api) {}

    // The first page of 50 accounts (the same read the offline preload keeps). The total is
    // the answer's "meta"."total" when it is a number, else the number of accounts read.
    QCoro::Task<PagedResult<AdminUserDetail>> list();
    // The new session token when the answer carries one ("token", a non-empty text).
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

private:
    ApiClient& api_;
};
