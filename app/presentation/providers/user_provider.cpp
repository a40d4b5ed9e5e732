/*
 * Keeps the staff accounts in memory and carries out changes to them through the repository. Loads
 * and searches replace the whole list, while a save or a removal edits it in place around the
 * server's answer. Operations that touch members after an await hold a QPointer to the provider,
 * since it may be destroyed while the server is answering. Saving and both password changes share
 * one flag, lowered by a scope guard.
 */
#include "presentation/providers/user_provider.h"

#include "data/repositories/user_repository_impl.h"

#include <QPointer>

#include <algorithm>

// Clears the saving flag and notifies when the change ends, however it ends.
struct UserProvider::FinDelGuardado {
    // A QPointer, because the guard lives in the coroutine's frame, which can outlast the
    // provider.
    QPointer<UserProvider> holder;

    // Runs as the coroutine body is left, before the awaiting caller resumes, so the caller
    // already finds the flag down and the listeners told.
    ~FinDelGuardado() {
        if (holder) {
            holder->saving_ = false;
            holder->notifyListeners();
        }
    }
};

namespace {

// Field errors take precedence over the general message. Two of them give two lines; the field
// names are left out.
QString textoDelGuardado(const ApiException& e) {
    if (e.errors().empty()) {
        return e.message();
    }
    QStringList lineas;
    for (const auto& [campo, mensaje] : e.errors()) {
        lineas.append(mensaje);
    }
    return lineas.join(u'\n');
}

}  // namespace

UserProvider::UserProvider(UserRepositoryImpl& repository, Clock& reloj, QObject* parent)
    : SessionNotifier(parent), repository_(repository), reloj_(reloj) {}

void UserProvider::dispose() {
    // Stops a search still waiting for its delay from starting a load after disposal.
    busqueda_.cancel();
    SessionNotifier::dispose();
}

QCoro::Task<void> UserProvider::loadUsers(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &UserProvider::pedirCuentas, &UserProvider::guardarCuentas,
                        "No se pudieron cargar las cuentas.");
    Q_UNUSED(error);
}

QCoro::Task<PagedResult<AdminUserDetail>> UserProvider::pedirCuentas() {
    std::optional<QString> busqueda;
    // An empty search is sent as no filter rather than as an empty text.
    if (!search_.isEmpty()) {
        busqueda = search_;
    }
    return repository_.fetchUsers(std::move(busqueda));
}

void UserProvider::guardarCuentas(PagedResult<AdminUserDetail> pagina) {
    users_ = std::move(pagina.items);
}

void UserProvider::onSearchChanged(QString text) {
    if (disposed()) {
        return;
    }
    search_ = std::move(text);
    notifyListeners();
    // Each change restarts the wait, so typing "ana" quickly gives one load with the final text,
    // not three. The load reads search_ when the timer fires.
    busqueda_.cancel();
    busqueda_ = reloj_.singleShot(kEsperaDeBusqueda, this, [this] { loadUsers(false); });
}

void UserProvider::ponerGuardado(const AdminUserDetail& guardada, bool nueva) {
    if (nueva) {
        users_.insert(users_.begin(), guardada);
        return;
    }
    for (AdminUserDetail& cuenta : users_) {
        // The first test matters because two missing ids compare equal: without it, an answer
        // lacking an id would overwrite every row that lacks one.
        if (cuenta.id && cuenta.id == guardada.id) {
            cuenta = guardada;
        }
    }
}

QCoro::Task<std::optional<QString>> UserProvider::save(AdminUserDetail account,
                                                       std::optional<int> confirmoCitas,
                                                       std::optional<QString> password) {
    saving_ = true;
    notifyListeners();
    const QPointer<UserProvider> vivo(this);
    // Built before the password check, so the early return below also lowers the flag and
    // notifies.
    const FinDelGuardado fin{vivo};
    // An empty id counts as missing, so such an account is created rather than updated.
    const bool nueva = !account.id || account.id->isEmpty();
    if (nueva && (!password || password->isEmpty())) {
        co_return QStringLiteral("Hace falta una contraseña inicial.");
    }
    try {
        AdminUserDetail guardada;
        if (nueva) {
            const QString clave = *password;
            guardada = co_await repository_.create(account, clave);
        } else {
            guardada = co_await repository_.update(account, confirmoCitas);
        }
        // With the provider gone the account is still saved on the server, so the result is
        // success; only the list update is skipped.
        if (vivo) {
            ponerGuardado(guardada, nueva);
            marcarListo();
        }
    } catch (const ApiException& e) {
        co_return textoDelGuardado(e);
    } catch (const std::exception& e) {
        anotar("No se guardó una cuenta:", e);
        co_return QStringLiteral("No se pudo guardar la cuenta.");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UserProvider::del(QString id, std::optional<int> confirmoCitas,
                                                      Traspasos traspasos) {
    const QPointer<UserProvider> vivo(this);
    std::optional<std::pair<std::size_t, AdminUserDetail>> quitada;
    const auto hallada = std::find_if(users_.begin(), users_.end(),
                                      [&id](const AdminUserDetail& u) { return u.id == id; });
    if (hallada != users_.end()) {
        // Position and copy are taken before the erase, which invalidates the iterator; both are
        // needed to put the row back.
        quitada.emplace(std::size_t(hallada - users_.begin()), *hallada);
        users_.erase(hallada);
        notifyListeners();
    }
    std::optional<QString> error;
    try {
        const ResumenDeLaBaja resumen = co_await repository_.del(id, confirmoCitas, traspasos);
        // The removal succeeded even though nobody is left to record it, so no error is given.
        if (!vivo) {
            co_return std::nullopt;
        }
        ultimaBaja_ = resumen;
        const bool showSpinner = false;
        // Not awaited: the removal reports success without waiting for the reload.
        loadUsers(showSpinner);
        co_return std::nullopt;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QStringLiteral("No se pudo eliminar la cuenta: ") + QString::fromUtf8(e.what());
    }
    if (vivo && quitada) {
        // The list may have shrunk during the request. A row taken from position 3 goes back at 3
        // if the list still reaches that far, but at the end, position 2, if only two rows remain.
        const std::size_t lugar = std::min(quitada->first, users_.size());
        users_.insert(users_.begin() + std::ptrdiff_t(lugar), quitada->second);
        notifyListeners();
    }
    co_return error;
}

QCoro::Task<std::optional<BajaPrevista>> UserProvider::consecuenciasDeLaBaja(QString id) {
    try {
        const BajaPrevista prevista = co_await repository_.consecuenciasDeLaBaja(id);
        co_return prevista;
    } catch (const std::exception& e) {
        // The reason goes only to the log; the caller just gets no forecast.
        anotar("No se leyó lo que causaría una baja:", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UserProvider::cerrarSesiones(QString id) {
    try {
        co_await repository_.cerrarSesiones(id);
    } catch (const ApiException& e) {
        co_return e.message();
    } catch (const std::exception& e) {
        anotar("No se cerraron las sesiones de una cuenta:", e);
        co_return QStringLiteral("No se pudieron cerrar sus sesiones.");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UserProvider::resetPassword(QString id, QString password) {
    saving_ = true;
    notifyListeners();
    const QPointer<UserProvider> vivo(this);
    // Also lowers the flag when an exception not caught below passes on to the caller.
    const FinDelGuardado fin{vivo};
    try {
        co_await repository_.resetPassword(id, password);
    } catch (const ApiException& e) {
        co_return e.firstError().value_or(e.message());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UserProvider::changeOwnPassword(QString currentPassword,
                                                                    QString newPassword) {
    // Cleared before the request, so after a failed change newToken() does not still offer the
    // token of an earlier one.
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
