#include "presentation/providers/user_provider.h"

#include "data/repositories/user_repository_impl.h"

#include <QPointer>

// Clears the saving flag and notifies when the change ends, however it ends.
struct UserProvider::FinDelGuardado {
    QPointer<UserProvider> holder;

    ~FinDelGuardado() {
        if (holder) {
            holder->saving_ = false;
            holder->notifyListeners();
        }
    }
};

UserProvider::UserProvider(UserRepositoryImpl& repository, QObject* parent)
    : SessionNotifier(parent), repository_(repository) {}

QCoro::Task<void> UserProvider::loadUsers(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &UserProvider::pedirCuentas, &UserProvider::guardarCuentas,
                        "No se pudieron cargar las cuentas.");
    Q_UNUSED(error);
}

QCoro::Task<PagedResult<AdminUserDetail>> UserProvider::pedirCuentas() {
    return repository_.fetchUsers();
}

void UserProvider::guardarCuentas(PagedResult<AdminUserDetail> pagina) {
    users_ = std::move(pagina.items);
}

QCoro::Task<std::optional<QString>> UserProvider::changeOwnPassword(QString currentPassword,
                                                                    QString newPassword) {
    newToken_.reset();
    saving_ = true;
    notifyListeners();
    const QPointer<UserProvider> vivo(this);
    const FinDelGuardado fin{vivo};
    try {
        const std::optional<QString> token =
            co_await repository_.changeOwnPassword(currentPassword, newPassword);
        if (vivo) {
            newToken_ = token;
        }
    } catch (const ApiException& e) {
        co_return e.firstError().value_or(e.message());
    }
    co_return std::nullopt;
}
