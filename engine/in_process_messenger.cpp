#include "in_process_messenger.h"

#include <QThread>

// The one answer owed to a sender. Whoever holds the last reference without having
// answered answers empty by letting it go.
class InProcessMessenger::PendingReply {
public:
    PendingReply(std::weak_ptr<Link> link, BinaryReply reply)
        : link_(std::move(link)), reply_(std::move(reply)) {}
    ~PendingReply() { answer({}); }

    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const QByteArray& message) {
        if (answered_) {
            return;
        }
        answered_ = true;
        BinaryReply reply = std::exchange(reply_, nullptr);
        const std::shared_ptr<Link> link = link_.lock();
        if (!link || !reply) {
            return;
        }
        QMetaObject::invokeMethod(
            link->messenger, [reply = std::move(reply), message] { reply(message); },
            Qt::QueuedConnection);
    }

private:
    std::weak_ptr<Link> link_;
    BinaryReply reply_;
    bool answered_ = false;
};

InProcessMessenger::InProcessMessenger(QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>(Link{this})) {}

InProcessMessenger::~InProcessMessenger() {
    link_.reset();
    // Dropped here rather than as a member, so that replies they hold find the link gone,
    // and a handler that touches the messenger while it dies finds an empty table.
    QHash<QString, std::shared_ptr<const BinaryMessageHandler>> handlers;
    handlers.swap(handlers_);
}

void InProcessMessenger::send(const QString& channel, const QByteArray& message,
                              BinaryReply reply) {
    Q_ASSERT(QThread::currentThread() == thread());
    auto pending = std::make_shared<PendingReply>(link_, std::move(reply));
    QMetaObject::invokeMethod(
        this, [this, channel, message, pending] { deliver(channel, message, pending); },
        Qt::QueuedConnection);
}

void InProcessMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    Q_ASSERT(QThread::currentThread() == thread());
    // The old handler dies after the table is consistent again: its captures may call back.
    const std::shared_ptr<const BinaryMessageHandler> previous = handlers_.take(channel);
    if (handler) {
        handlers_.insert(channel, std::make_shared<const BinaryMessageHandler>(std::move(handler)));
    }
}

void InProcessMessenger::deliver(const QString& channel, const QByteArray& message,
                                 const std::shared_ptr<PendingReply>& pending) {
    const auto it = handlers_.constFind(channel);
    if (it == handlers_.cend()) {
        pending->answer({});
        return;
    }
    const std::shared_ptr<const BinaryMessageHandler> handler = *it;
    (*handler)(message, [pending](const QByteArray& reply) { pending->answer(reply); });
}
