#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class BotSettingsProvider;
class ConversationProvider;
class QLabel;
class QProgressBar;
class SwitchRow;

// The settings card "Chats": how the inbox orders conversations, the assistant setting
// bandejaPorEspera. Owners and administrators change it once the settings have loaded; the
// switch stays locked before that (a save sends the whole record, and one made from the
// defaults would overwrite every other setting), while the settings load or save, and for
// everyone else. After a save the inbox list is read again in the new order.
class ChatsSection : public QWidget {
    Q_OBJECT
public:
    ChatsSection(AuthProvider& auth, BotSettingsProvider& settings,
                 ConversationProvider& conversaciones, QWidget* parent = nullptr);

    bool guardando() const { return guardando_; }

Q_SIGNALS:
    // A save ended, well or not (after its message).
    void guardado();

private:
    void refrescar();
    QCoro::Task<void> cambiar(bool porEspera);

    BotSettingsProvider& settings_;
    ConversationProvider& conversaciones_;
    bool editable_;
    bool guardando_ = false;
    SwitchRow* fila_ = nullptr;
    QProgressBar* barra_ = nullptr;
};
