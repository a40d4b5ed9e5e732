#pragma once

#include "data/repositories/settings_repository_impl.h"
#include "domain/entities/bot_settings.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The assistant settings of one business session, for the behaviour card and the inbox-order
// card. Holds the defaults until a load succeeds; nothing loads at creation. A save sends the
// whole record and keeps what the write gives back (the merged settings when it was queued).
class BotSettingsProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit BotSettingsProvider(SettingsRepositoryImpl& repository, QObject* parent = nullptr);

    LoadState state() const { return loadState(); }
    const BotSettings& settings() const { return settings_; }
    // Meaningful only while the state is error.
    const std::optional<QString>& error() const { return errorText(); }
    bool saving() const { return saving_; }

    // A failure keeps the settings and leaves its text in error(): the server's message, or
    // "No se pudieron cargar los ajustes del bot.".
    QCoro::Task<void> load();
    // The failure's text (the first field error, else the message, else "No se pudieron
    // guardar los ajustes."), or none; on failure settings and state stay as they were.
    QCoro::Task<std::optional<QString>> save(BotSettings settings);

private:
    QCoro::Task<BotSettings> pedir();
    void guardar(BotSettings settings);
    void ponerSaving(bool saving);

    SettingsRepositoryImpl& repository_;
    BotSettings settings_;
    bool saving_ = false;
};
