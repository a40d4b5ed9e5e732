/*
 * Messages sent through the messenger are queued, handed to the channel's handler on a later turn
 * of the event loop, and answered on a later turn again. The tests therefore send first, check
 * that nothing has happened yet, and then let the loop run. Each send ends in one answer, empty
 * when no handler gives one, unless the messenger is destroyed first.
 */
#include "in_process_messenger.h"
#include "settle.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString kChannel = QStringLiteral("prueba/canal");

// What one sender received.
struct Answers {
    std::vector<QByteArray> received;

    // The callback points back at this object, so it must stay in place for as long as an answer
    // can arrive.
    BinaryReply collector() {
        return [this](const QByteArray& reply) {
            received.push_back(reply);
        };
    }
};

class InProcessMessengerTest : public ::testing::Test {
protected:
    // Held by pointer so that a test can destroy the messenger halfway through.
    std::unique_ptr<InProcessMessenger> messenger = std::make_unique<InProcessMessenger>();
    Answers answers;
};

TEST_F(InProcessMessengerTest, ChannelWithoutHandlerAnswersEmptyOnALaterTurn) {
    messenger->send(kChannel, "hola", answers.collector());
    // Even with no handler to wait for, the answer does not arrive inside send.
    EXPECT_TRUE(answers.received.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.received.empty(); }, 1000));
    // The wait ends at the first answer; running on gives a second one the chance to show up.
    settle();
    EXPECT_EQ(answers.received, std::vector<QByteArray>{QByteArray()});
}

TEST_F(InProcessMessengerTest, DeliversInOrderAndNeverInsideTheCall) {
    std::vector<QByteArray> delivered;
    // True while the handler runs, so the sender's callback can tell whether it was called from
    // within it.
    bool insideHandler = false;
    messenger->setMessageHandler(kChannel, [&](const QByteArray& message, BinaryReply reply) {
        insideHandler = true;
        delivered.push_back(message);
        reply("re:" + message);  // must not reach the sender from in here
        insideHandler = false;
    });

    for (const char* message : {"uno", "dos", "tres"}) {
        messenger->send(kChannel, message, [&](const QByteArray& reply) {
            EXPECT_FALSE(insideHandler);
            answers.received.push_back(reply);
        });
    }
    // Three messages are queued by now and none has been delivered.
    EXPECT_TRUE(delivered.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.received.size() == 3; }, 1000));
    EXPECT_EQ(delivered, (std::vector<QByteArray>{"uno", "dos", "tres"}));
    EXPECT_EQ(answers.received, (std::vector<QByteArray>{"re:uno", "re:dos", "re:tres"}));
}

// The handler sends to its own channel while it runs, and the new message has to wait until it has
// returned.
TEST_F(InProcessMessengerTest, SendingFromAReplyIsNotReentrant) {
    int depth = 0;
    int deliveries = 0;
    messenger->setMessageHandler(kChannel, [&](const QByteArray&, BinaryReply reply) {
        // A nested delivery would raise this to 2 before the outer call lowers it.
        ++depth;
        EXPECT_EQ(depth, 1);
        ++deliveries;
        // The first and second deliveries send one more each, which makes three: "primera" and
        // then "otra" twice.
        if (deliveries < 3) {
            // Sent without a callback, so these answers go nowhere and just the first "ok" is
            // recorded.
            messenger->send(kChannel, "otra", {});
        }
        reply("ok");
        --depth;
    });
    messenger->send(kChannel, "primera", answers.collector());
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries == 3; }, 1000));
    settle();
    EXPECT_EQ(answers.received, std::vector<QByteArray>{"ok"});
}

// How a handler treats its reply callback, and what must happen after delivery.
struct ReplyCase {
    const char* name;
    std::function<void(InProcessMessenger&)> install;
    // Left empty by cases that need no second step.
    std::function<void(InProcessMessenger&)> afterDelivery;
    QByteArray expected;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// A handler that keeps every reply in state only it owns, so that dropping the handler
// drops the replies.
BinaryMessageHandler keepingHandler() {
    // Copies of the handler share this vector, so the replies are released when the last copy
    // goes.
    auto kept = std::make_shared<std::vector<BinaryReply>>();
    return [kept](const QByteArray&, BinaryReply reply) {
        kept->push_back(std::move(reply));
    };
}

class InProcessMessengerReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// The result is compared as a whole list, so a missing answer and a repeated one both fail.
TEST_P(InProcessMessengerReplyTest, SenderGetsExactlyOneAnswer) {
    InProcessMessenger messenger;
    Answers answers;
    GetParam().install(messenger);
    messenger.send(kChannel, "m", answers.collector());
    // The message must be delivered before the next step, so that the handler already holds the
    // reply when it is removed or replaced.
    settle();
    if (GetParam().afterDelivery) {
        GetParam().afterDelivery(messenger);
    }
    settle();
    EXPECT_EQ(answers.received, std::vector<QByteArray>{GetParam().expected});
}

// The first answer wins, even when it comes from a copy of the callback. Once the last copy is
// gone without answering, the sender gets an empty answer, whether the handler ignored the reply
// or was removed while keeping it.
const ReplyCase kReplyCases[] = {
    {"second_answer_ignored",
     [](InProcessMessenger& m) {
         m.setMessageHandler(kChannel, [](const QByteArray&, BinaryReply reply) {
             reply("primera");
             reply("segunda");
         });
     },
     {},
     "primera"},
    {"copies_share_one_answer",
     [](InProcessMessenger& m) {
         m.setMessageHandler(kChannel, [](const QByteArray&, BinaryReply reply) {
             BinaryReply copy = reply;
             copy("copia");
             reply("original");
         });
     },
     {},
     "copia"},
    {"dropped_reply_answers_empty",
     [](InProcessMessenger& m) {
         // The unused reply is destroyed as the call ends, and that is what triggers the empty
         // answer.
         m.setMessageHandler(kChannel, [](const QByteArray&, BinaryReply) {});
     },
     {},
     QByteArray()},
    {"handler_removed_while_holding_reply",
     [](InProcessMessenger& m) { m.setMessageHandler(kChannel, keepingHandler()); },
     [](InProcessMessenger& m) { m.setMessageHandler(kChannel, {}); }, QByteArray()},
    {"handler_replaced_while_holding_reply",
     [](InProcessMessenger& m) { m.setMessageHandler(kChannel, keepingHandler()); },
     [](InProcessMessenger& m) { m.setMessageHandler(kChannel, keepingHandler()); }, QByteArray()},
    {"handler_replaces_itself_and_answers",
     [](InProcessMessenger& m) {
         m.setMessageHandler(kChannel, [&m](const QByteArray&, BinaryReply reply) {
             // This removes the handler that is running at this moment, which must still be able
             // to finish and answer.
             m.setMessageHandler(kChannel, {});
             reply("sigo vivo");
         });
     },
     {},
     "sigo vivo"},
};

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Handlers, InProcessMessengerReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InProcessMessengerTest, ReplyKeptForLaterStillReachesTheSender) {
    std::optional<BinaryReply> kept;
    messenger->setMessageHandler(kChannel,
                                 [&](const QByteArray&, BinaryReply reply) { kept = reply; });
    messenger->send(kChannel, "m", answers.collector());
    settle();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(answers.received.empty());

    (*kept)("tarde");
    // Dropping the last copy after it has answered must not add an empty answer.
    kept.reset();
    settle();
    EXPECT_EQ(answers.received, std::vector<QByteArray>{"tarde"});
}

// Three sends are caught at different stages: one reply held by the test, one answer queued and
// one message still waiting. Destroying the messenger must silence all three.
TEST_F(InProcessMessengerTest, NothingRunsAfterTheMessengerIsGone) {
    std::optional<BinaryReply> kept;
    messenger->setMessageHandler(kChannel, [&](const QByteArray& message, BinaryReply reply) {
        if (message == "guardar") {
            kept = reply;
        } else {
            reply("respondido");
        }
    });
    messenger->send(kChannel, "guardar", answers.collector());
    settle();
    messenger->send(kChannel, "respondido", answers.collector());  // answer queued, not landed
    // A single pass delivers the message but leaves its answer in the queue; running the loop
    // longer would let it land and spoil the case.
    QCoreApplication::processEvents();
    messenger->send(kChannel, "en camino", answers.collector());  // never delivered

    messenger.reset();
    ASSERT_TRUE(kept.has_value());
    (*kept)("tarde");
    // Both using and dropping a reply must be harmless once its messenger is gone.
    kept.reset();
    settle();
    EXPECT_TRUE(answers.received.empty());
}

}  // namespace
