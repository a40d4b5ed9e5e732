#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/baja_de_cuenta.h"
#include "domain/entities/paged_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ApiClient;

// The business's staff accounts under "/api/admin/users" and the own-password change. An
// account's id goes into the path as one encoded segment. Failures arrive as ApiException.
class UserRemoteDataSource {
public:
    explicit UserRemoteDataSource(ApiClient& api) : api_(api) {}

    // The first page of 50 accounts (the same read the offline preload keeps), with "search"
    // only when the trimmed search is not empty. The total is the answer's "meta"."total" when
    // it is a number, else the number of accounts read.
    QCoro::Task<PagedResult<AdminUserDetail>> list(std::optional<QString> search = std::nullopt);
    // The stored account as the server answers it.
    QCoro::Task<AdminUserDetail> create(AdminUserDetail cuenta, QString passwordInicial);
    // `confirmoCitas`: the future appointments the editor saw and accepted to cancel.
    QCoro::Task<AdminUserDetail> update(AdminUserDetail cuenta,
                                        std::optional<int> confirmoCitas = std::nullopt);
    // What removing the account would cause.
    QCoro::Task<BajaPrevista> consecuenciasDeLaBaja(QString id);
    // A DELETE whose body holds "confirmoCitas" when given and "transferirA" always.
    QCoro::Task<ResumenDeLaBaja> del(QString id, std::optional<int> confirmoCitas,
                                     Traspasos traspasos);
    QCoro::Task<void> cerrarSesiones(QString id);
    // The password goes as typed, only in the body.
    QCoro::Task<void> resetPassword(QString id, QString password);
    // The new session token when the answer carries one ("token", a non-empty text).
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

    // The body of a removal.
    static Json cuerpoDeLaBaja(std::optional<int> confirmoCitas, const Traspasos& traspasos);

private:
    ApiClient& api_;
};
