/*
 * Loads and saves the bot's settings through the repository. load goes through the inherited
 * cargar, with pedir to fetch and guardar to store, while save awaits the repository itself, keeps
 * what comes back and returns an error text or none.
 */
#include "presentation/providers/bot_settings_provider.h"

#include "core/errors/api_exception.h"

#include <QPointer>

#include <utility>

BotSettingsProvider::BotSettingsProvider(SettingsRepositoryImpl& repository, QObject* parent)
    : SessionNotifier(parent), repository_(repository) {}

QCoro::Task<BotSettings> BotSettingsProvider::pedir() {
    return repository_.fetchSettings();
}

void BotSettingsProvider::guardar(BotSettings settings) {
    settings_ = std::move(settings);
}

QCoro::Task<void> BotSettingsProvider::load() {
    const std::optional<QString> error =
        co_await cargar(true, &BotSettingsProvider::pedir, &BotSettingsProvider::guardar,
                        "No se pudieron cargar los ajustes del bot.");
    Q_UNUSED(error);
}

void BotSettingsProvider::ponerSaving(bool saving) {
    saving_ = saving;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> BotSettingsProvider::save(BotSettings settings) {
    const QPointer<BotSettingsProvider> vivo(this);
    ponerSaving(true);
    std::optional<QString> error;
    try {
        BotSettings guardados = co_await repository_.updateSettings(std::move(settings));
        if (!vivo) {
            co_return std::nullopt;
        }
        // What updateSettings returned is kept, not what was sent, since the argument was moved
        // away and the two may differ.
        settings_ = std::move(guardados);
        marcarListo();
    } catch (const ApiException& e) {
        error = e.firstError().value_or(e.message());
    } catch (const std::exception& e) {
        anotar("No se guardaron los ajustes del bot:", e);
        error = QStringLiteral("No se pudieron guardar los ajustes.");
    }
    if (vivo) {
        // Reached on success and on a caught failure alike, so the flag does not stay set after a
        // failed save.
        ponerSaving(false);
    }
    co_return error;
}
