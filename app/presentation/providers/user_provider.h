#pragma once

#include "core/utils/clock.h"
#include "domain/entities/admin_user_detail.h"
#include "domain/entities/baja_de_cuenta.h"
#include "domain/entities/paged_result.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class UserRepositoryImpl;

// The business's staff accounts and the own-password change. One per business session.
// Loads keep no counter: of two that overlap, the one that ends last wins.
class UserProvider : public SessionNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kEsperaDeBusqueda{400};

    UserProvider(UserRepositoryImpl& repository, Clock& reloj, QObject* parent = nullptr);

    void dispose() override;

    // The accounts matching search(); failures end in errorText(): the server's message, or
    // "No se pudieron cargar las cuentas.".
    QCoro::Task<void> loadUsers(bool showSpinner = true);
    // A copy of the loaded accounts.
    std::vector<AdminUserDetail> users() const { return users_; }
    // The search as typed.
    const QString& search() const { return search_; }
    // Keeps the text and reloads quietly kEsperaDeBusqueda after the last change.
    void onSearchChanged(QString text);

    // A save, password reset or own-password change is running.
    bool saving() const { return saving_; }
    // The session token the last successful own-password change handed back, if any.
    const std::optional<QString>& newToken() const { return newToken_; }
    // What the last successful removal did.
    const std::optional<ResumenDeLaBaja>& ultimaBaja() const { return ultimaBaja_; }

    // An account with an id is updated (its row replaced by the answer), one without is
    // created with `password` (first in the list); a new one without a password sends nothing.
    // None on success, else the server's field errors one per line, its message, or "No se pudo
    // guardar la cuenta.". A failure leaves the list as it was.
    QCoro::Task<std::optional<QString>> save(AdminUserDetail account,
                                             std::optional<int> confirmoCitas = std::nullopt,
                                             std::optional<QString> password = std::nullopt);
    // The row leaves the list at once and comes back at its place when the server refuses.
    // Success keeps the answer in ultimaBaja() and starts a quiet reload.
    QCoro::Task<std::optional<QString>> del(QString id, std::optional<int> confirmoCitas,
                                            Traspasos traspasos);
    // None for any failure.
    QCoro::Task<std::optional<BajaPrevista>> consecuenciasDeLaBaja(QString id);
    QCoro::Task<std::optional<QString>> cerrarSesiones(QString id);
    // A refusal gives the server's first field error, else its message; any other failure
    // reaches the caller. `saving` is set while it runs.
    QCoro::Task<std::optional<QString>> resetPassword(QString id, QString password);

    // None on success; a refusal gives the server's first field error, else its message. Any
    // other failure reaches the caller. `saving` is set while it runs and listeners hear both
    // ends.
    QCoro::Task<std::optional<QString>> changeOwnPassword(QString currentPassword,
                                                          QString newPassword);

private:
    struct FinDelGuardado;

    QCoro::Task<PagedResult<AdminUserDetail>> pedirCuentas();
    void guardarCuentas(PagedResult<AdminUserDetail> pagina);
    void ponerGuardado(const AdminUserDetail& guardada, bool nueva);

    UserRepositoryImpl& repository_;
    Clock& reloj_;
    std::vector<AdminUserDetail> users_;
    QString search_;
    TimerHandle busqueda_;
    bool saving_ = false;
    std::optional<QString> newToken_;
    std::optional<ResumenDeLaBaja> ultimaBaja_;
};
