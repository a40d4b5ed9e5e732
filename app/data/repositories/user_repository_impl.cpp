/*
 * Forwards each account operation to the remote source, moving texts and accounts along. The
 * methods are plain functions that return the source's task, not coroutines, so they add no error
 * handling or state of their own.
 */
#include "data/repositories/user_repository_impl.h"

#include "data/datasources/user_remote_datasource.h"

QCoro::Task<PagedResult<AdminUserDetail>> UserRepositoryImpl::fetchUsers(
    std::optional<QString> search) {
    return remote_.list(std::move(search));
}

QCoro::Task<AdminUserDetail> UserRepositoryImpl::create(AdminUserDetail cuenta,
                                                        QString passwordInicial) {
    return remote_.create(std::move(cuenta), std::move(passwordInicial));
}

// confirmoCitas is passed on as it came, empty or not; nothing is checked at this level.
QCoro::Task<AdminUserDetail> UserRepositoryImpl::update(AdminUserDetail cuenta,
                                                        std::optional<int> confirmoCitas) {
    return remote_.update(std::move(cuenta), confirmoCitas);
}

QCoro::Task<BajaPrevista> UserRepositoryImpl::consecuenciasDeLaBaja(QString id) {
    return remote_.consecuenciasDeLaBaja(std::move(id));
}

// Does not ask for consecuenciasDeLaBaja itself: a caller that wants to show the consequences must
// request them before deleting.
QCoro::Task<ResumenDeLaBaja> UserRepositoryImpl::del(QString id, std::optional<int> confirmoCitas,
                                                     Traspasos traspasos) {
    return remote_.del(std::move(id), confirmoCitas, std::move(traspasos));
}

QCoro::Task<void> UserRepositoryImpl::cerrarSesiones(QString id) {
    return remote_.cerrarSesiones(std::move(id));
}

QCoro::Task<void> UserRepositoryImpl::resetPassword(QString id, QString password) {
    return remote_.resetPassword(std::move(id), std::move(password));
}

// The optional text in the result is handed back without being stored, so using it is left to the
// caller.
QCoro::Task<std::optional<QString>> UserRepositoryImpl::changeOwnPassword(QString currentPassword,
                                                                          QString newPassword) {
    return remote_.changeOwnPassword(std::move(currentPassword), std::move(newPassword));
}
