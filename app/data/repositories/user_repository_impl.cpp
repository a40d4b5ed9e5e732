#include "data/repositories/user_repository_impl.h"

#include "data/datasources/user_remote_datasource.h"

QCoro::Task<PagedResult<AdminUserDetail>> UserRepositoryImpl::fetchUsers() {
    return remote_.list();
}

QCoro::Task<std::optional<QString>> UserRepositoryImpl::changeOwnPassword(QString currentPassword,
                                                                          QString newPassword) {
    return remote_.changeOwnPassword(std::move(currentPassword), std::move(newPassword));
}
