#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/paged_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class UserRemoteDataSource;

// The staff accounts and the own-password change, forwarded to the data source.
class UserRepositoryImpl {
public:
    explicit UserRepositoryImpl(UserRemoteDataSource& remote) : remote_(remote) {}

    QCoro::Task<PagedResult<AdminUserDetail>> fetchUsers();
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

private:
    UserRemoteDataSource& remote_;
};
