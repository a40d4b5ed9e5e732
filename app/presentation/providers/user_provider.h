#pragma once

#include "domain/entities/admin_user_detail.h"
#include "domain/entities/paged_result.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class UserRepositoryImpl;

// The business's staff accounts and the own-password change. One per business session.
class UserProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit UserProvider(UserRepositoryImpl& repository, QObject* parent = nullptr);

    // Failures end in errorText(): the server's message, or "No se pudieron cargar las
    // cuentas.".
    QCoro::Task<void> loadUsers(bool showSpinner = true);
    // A copy of the loaded accounts.
    std::vector<AdminUserDetail> users() const { return users_; }

    // A save or password change is running.
    bool saving() const { return saving_; }
    // The session token the last successful own-password change handed back, if any.
    const std::optional<QString>& newToken() const { return newToken_; }

    // None on success; a refusal gives the server's first field error, else its message. Any
    // other failure reaches the caller. `saving` is set while it runs and listeners hear both
    // ends.
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

private:
    struct FinDelGuardado;

    QCoro::Task<PagedResult<AdminUserDetail>> pedirCuentas();
    void guardarCuentas(PagedResult<AdminUserDetail> pagina);

    UserRepositoryImpl& repository_;
    std::vector<AdminUserDetail> users_;
    bool saving_ = false;
    std::optional<QString> newToken_;
};
