#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Answers one message. An empty answer means "no handler" (not implemented).
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Carries encoded messages between the application and the host on named channels.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString& channel, const QByteArray& message,
                      BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};
