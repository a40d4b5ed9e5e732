#pragma once

#include "binary_messenger.h"

#include <QHash>
#include <QObject>

#include <memory>

// A messenger whose two ends live in the same process and on the same (UI) thread.
//
// - One handler per channel; setting another replaces it, an empty one removes it.
// - send() never runs the handler itself: the message reaches the handler on a later turn
//   of the event loop, in the order sent, and the reply reaches the sender on a later turn
//   too, so neither side is ever re-entered from inside its own call.
// - Every message is answered once. A channel without a handler answers empty (not
//   implemented). A handler may keep its reply callback and answer later; copies of it
//   share one answer, so only the first reply counts. When the last copy is dropped
//   unanswered (the handler forgot it, or was removed or replaced while holding it), the
//   sender gets one empty answer.
// - Once the messenger is destroyed no reply callback runs any more: messages still on
//   their way and answers still queued are dropped, and replying later is a harmless no-op.
//   The callbacks belong to objects torn down with the engine, so none is called into.
//
// All calls, including the reply callbacks, must happen on the thread that owns it.
class InProcessMessenger : public QObject, public BinaryMessenger {
    Q_OBJECT

public:
    explicit InProcessMessenger(QObject* parent = nullptr);
    ~InProcessMessenger() override;

    void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) override;
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override;

private:
    class PendingReply;
    struct Link {
        InProcessMessenger* messenger;
    };

    void deliver(const QString& channel, const QByteArray& message,
                 const std::shared_ptr<PendingReply>& pending);

    // Shared handlers, so that a handler that replaces itself while it runs stays alive
    // until it returns.
    QHash<QString, std::shared_ptr<const BinaryMessageHandler>> handlers_;
    // Pending replies hold it weakly: once it is gone, they know the messenger is.
    std::shared_ptr<Link> link_;
};
