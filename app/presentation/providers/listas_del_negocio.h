#pragma once

#include "domain/entities/channel.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>

#include <vector>

class ChannelRemoteDataSource;

// The business's messaging channels. One per business session.
class ChannelProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit ChannelProvider(ChannelRemoteDataSource& source, QObject* parent = nullptr);

    // Failures end in errorText(): the server's message or "No se pudieron cargar los canales.".
    QCoro::Task<void> load(bool showSpinner = true);
    std::vector<Channel> channels() const { return channels_; }

private:
    QCoro::Task<std::vector<Channel>> pedir();
    void guardar(std::vector<Channel> canales);

    ChannelRemoteDataSource& source_;
    std::vector<Channel> channels_;
};
