/*
 * Declares the staff-account operations as tasks for the caller to await. The class holds no
 * account data, only the reference to its source, so one call leaves nothing behind for the next.
 */
#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/baja_de_cuenta.h"
#include "domain/entities/paged_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// A forward declaration is enough here because only a reference is held; the .cpp includes the
// full class.
class UserRemoteDataSource;

// The staff accounts and the own-password change, forwarded to the data source.
class UserRepositoryImpl {
public:
    // The source must outlive this object.
    explicit UserRepositoryImpl(UserRemoteDataSource& remote) : remote_(remote) {}

    QCoro::Task<PagedResult<AdminUserDetail>> fetchUsers(
        std::optional<QString> search = std::nullopt);
    QCoro::Task<AdminUserDetail> create(AdminUserDetail cuenta, QString passwordInicial);
    // An empty confirmoCitas is not the same as 0, so the two must not be swapped.
    QCoro::Task<AdminUserDetail> update(AdminUserDetail cuenta, std::optional<int> confirmoCitas);
    QCoro::Task<BajaPrevista> consecuenciasDeLaBaja(QString id);
    QCoro::Task<ResumenDeLaBaja> del(QString id, std::optional<int> confirmoCitas,
                                     Traspasos traspasos);
    QCoro::Task<void> cerrarSesiones(QString id);
    QCoro::Task<void> resetPassword(QString id, QString password);
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

private:
    UserRemoteDataSource& remote_;
};
