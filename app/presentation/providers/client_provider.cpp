/*
 * Keeps the operator's list of businesses and works out the filtered view and the counts on
 * demand, so nothing derived can go stale. Loading goes through the base class, which is handed
 * one method that fetches and one that stores. Creating and updating edit the list in memory under
 * the busy flag, while the single-setting changes write first and then load the list again.
 * Requests outlast the call that started them, so code that resumes after one checks that the
 * provider still exists before touching members.
 */
#include "presentation/providers/client_provider.h"

#include "core/utils/clock.h"

#include <QPointer>

#include <algorithm>
#include <functional>

ClientProvider::ClientProvider(ClientRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

std::vector<Client> ClientProvider::clients() const {
    // A search of blanks alone trims to empty and filters nothing out.
    const QString buscado = search_.trimmed().toLower();
    std::vector<Client> vistos;
    for (const Client& c : clientes_) {
        if (onlyActive_ && !c.isActive) {
            continue;
        }
        if (!buscado.isEmpty() && !c.name.toLower().contains(buscado) &&
            !c.slug.contains(buscado) &&
            !(c.contactEmail && c.contactEmail->toLower().contains(buscado))) {
            continue;
        }
        vistos.push_back(c);
    }
    return vistos;
}

int ClientProvider::activos() const {
    return int(std::count_if(clientes_.begin(), clientes_.end(),
                             [](const Client& c) { return c.isActive; }));
}

int ClientProvider::dormidos() const {
    // One reading of the clock judges the whole list by the same instant.
    const QDateTime ahora = source_.reloj().ahora();
    return int(std::count_if(clientes_.begin(), clientes_.end(), [&](const Client& c) {
        // The message test leaves out a business whose bot has no messages yet, whatever isDormant
        // says of it.
        return c.isActive && c.botMessages > 0 && c.isDormant(ahora);
    }));
}

int ClientProvider::sinPonerEnMarcha() const {
    return int(std::count_if(clientes_.begin(), clientes_.end(),
                             [](const Client& c) { return c.isActive && c.faqs == 0; }));
}

QCoro::Task<void> ClientProvider::load(bool showSpinner) {
    // The base class gets the fetching and the storing as two steps, so that an answer overtaken
    // by a newer load can be dropped between them.
    const std::optional<QString> error =
        co_await cargar(showSpinner, &ClientProvider::pedir, &ClientProvider::guardar,
                        "No se pudieron cargar los clientes.");
    Q_UNUSED(error);
}

QCoro::Task<std::vector<Client>> ClientProvider::pedir() {
    return source_.list();
}

void ClientProvider::guardar(std::vector<Client> clientes) {
    clientes_ = std::move(clientes);
}

void ClientProvider::setSearch(const QString& texto) {
    if (texto != search_) {
        search_ = texto;
        notifyListeners();
    }
}

void ClientProvider::toggleOnlyActive(bool solo) {
    if (solo != onlyActive_) {
        onlyActive_ = solo;
        notifyListeners();
    }
}

void ClientProvider::ponerGuardando(bool guardando) {
    saving_ = guardando;
    notifyListeners();
}

QCoro::Task<NewClient> ClientProvider::create(QString contactEmail, QString name, QString notes,
                                              QString perfil, QString slug) {
    // Turns null if the provider is destroyed during the request; members may be touched after the
    // await only while it is set.
    const QPointer<ClientProvider> vivo(this);
    ponerGuardando(true);
    try {
        NewClient nuevo = co_await source_.create(contactEmail, name, notes, perfil, slug);
        if (vivo) {
            // The entry goes in before the busy flag drops, since that call notifies: listeners
            // see both changes at once.
            clientes_.push_back(nuevo.client);
            ponerGuardando(false);
        }
        // The server has created the business even if the provider is gone, so the caller still
        // gets it.
        co_return nuevo;
    } catch (...) {
        if (vivo) {
            ponerGuardando(false);
        }
        // The busy flag is down again before the exception reaches the caller; otherwise saving()
        // would stay true.
        throw;
    }
}

QCoro::Task<std::optional<QString>> ClientProvider::update(Client cliente) {
    const QPointer<ClientProvider> vivo(this);
    ponerGuardando(true);
    std::optional<QString> error;
    try {
        const Client guardado = co_await source_.update(cliente);
        // The change was accepted, so a vanished provider is no error.
        if (!vivo) {
            co_return std::nullopt;
        }
        // The edit works on a copy that replaces the list in one move. An id that is no longer
        // listed changes nothing and adds no entry.
        std::vector<Client> nuevos = clientes_;
        for (Client& c : nuevos) {
            if (c.id == guardado.id) {
                c = guardado;
            }
        }
        clientes_ = std::move(nuevos);
    } catch (const ApiException& e) {
        // This handler must come first, or the general one would catch the server's refusal and
        // replace its message with the fixed text.
        error = e.message();
    } catch (const std::exception& e) {
        anotar("Un cliente no se guardó:", e);
        error = QStringLiteral("No se pudo guardar el cliente.");
    }
    if (vivo) {
        ponerGuardando(false);
    }
    co_return error;
}

QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
ClientProvider::restablecerContrasena(QString tenantId, QString userId) {
    using Par = std::pair<std::optional<QString>, std::optional<QString>>;
    // Neither the list nor the busy flag is involved; a failure fills the first side of the pair
    // and a success the second.
    try {
        const ContrasenaRestablecida nueva =
            co_await source_.restablecerContrasena(tenantId, userId);
        co_return Par(std::nullopt, nueva.password);
    } catch (const ApiException& e) {
        co_return Par(e.message(), std::nullopt);
    } catch (const std::exception& e) {
        anotar("Una contraseña no se restableció:", e);
        co_return Par(QStringLiteral("No se pudo restablecer la contraseña."), std::nullopt);
    }
}

QCoro::Task<std::vector<PropietarioDelCliente>> ClientProvider::propietarios(QString tenantId) {
    return source_.propietarios(std::move(tenantId));
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiar(
    std::function<QCoro::Task<void>()> cambio, const char* siFalla) {
    // sinOcupar fills the place of the busy switch, and load that of the reload, which runs
    // without spinner.
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(cambio), &ClientProvider::sinOcupar, &ClientProvider::load, siFalla,
        "Un cambio de un cliente falló:");
    co_return error;
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarModoDePago(QString tenantId,
                                                                      QString mode) {
    // The lambda holds copies because the write runs on after this method has returned its task.
    return cambiar([this, tenantId, mode] { return source_.cambiarModoDePago(tenantId, mode); },
                   "No se pudo cambiar quién paga.");
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarPerfil(QString tenantId,
                                                                  QString perfil) {
    return cambiar([this, tenantId, perfil] { return source_.cambiarPerfil(tenantId, perfil); },
                   "No se pudo cambiar el perfil.");
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarHistoriaClinica(QString tenantId,
                                                                           bool activa) {
    return cambiar(
        [this, tenantId, activa] { return source_.cambiarHistoriaClinica(tenantId, activa); },
        "No se pudo cambiar la historia clínica.");
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarFacturacion(QString tenantId,
                                                                       bool activa) {
    return cambiar(
        [this, tenantId, activa] { return source_.cambiarFacturacion(tenantId, activa); },
        "No se pudo cambiar la facturación.");
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarTamano(QString tenantId,
                                                                  QString tamano) {
    return cambiar([this, tenantId, tamano] { return source_.cambiarTamano(tenantId, tamano); },
                   "No se pudo cambiar el tamaño.");
}

QCoro::Task<std::optional<QString>> ClientProvider::cambiarPlan(QString tenantId, QString plan) {
    return cambiar([this, tenantId, plan] { return source_.cambiarPlan(tenantId, plan); },
                   "No se pudo cambiar el plan.");
}

QCoro::Task<std::optional<QString>> ClientProvider::desbloquearCanal(QString tenantId,
                                                                     QString canal, bool unlocked) {
    // Sends the wanted state, not a toggle, so repeating the call asks for the same thing.
    return cambiar([this, tenantId, canal,
                    unlocked] { return source_.desbloquearCanal(tenantId, canal, unlocked); },
                   "No se pudo cambiar el canal.");
}

QCoro::Task<std::optional<QString>> ClientProvider::regalarPlazas(QString tenantId, int seats,
                                                                  std::optional<QDateTime> until) {
    return cambiar(
        [this, tenantId, seats, until] { return source_.regalarPlazas(tenantId, seats, until); },
        "No se pudieron cambiar las plazas.");
}
