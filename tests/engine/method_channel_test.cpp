/*
 * Exercises request and answer over an in-process messenger: one MethodChannel installs a handler
 * under a shared channel name, another on the same messenger invokes it, and the outcome is
 * compared with an expected MethodResponse. Answers arrive through the Qt event loop, so the tests
 * pump it before they look at what came back. A table of answer styles drives the parameterised
 * test; the others cover a result kept past the handler, an absent or removed handler, and a call
 * that does not decode.
 */
#include "method_channel.h"
#include "in_process_messenger.h"
#include "printers.h"
#include "settle.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kMethodChannel = QStringLiteral("velarix/prueba");

// Invokes `method` and waits for its one response.
std::vector<MethodResponse> invokeAndWait(MethodChannel& channel, const std::string& method,
                                          const EncodableValue& arguments = {}) {
    std::vector<MethodResponse> responses;
    channel.invokeMethod(method, arguments,
                         [&](const MethodResponse& r) { responses.push_back(r); });
    // Fatal assertions need a function returning void, so a timeout after 1000 ms is only recorded
    // and the caller's comparison still runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !responses.empty(); }, 1000));
    // The wait ends at the first response. Pumping on gives a second one time to arrive, so
    // comparing the whole vector also catches a double answer.
    settle();
    return responses;
}

using R = MethodResponse;

struct AnswerCase {
    const char* name;
    // Takes the handler's own result by reference, so a case can answer it, move out of it or
    // leave it alone.
    std::function<void(MethodResult&)> answer;
    MethodResponse expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

const EncodableValue kArguments =
    EncodableMap{{"alias", "0a1b2c"}, {"datos", EncodableBytes{0, 1, 2, 255}}};
const EncodableValue kDetails = EncodableMap{{"intentos", int32_t{3}}};

const AnswerCase kAnswerCases[] = {
    {"success_with_value",
     [](MethodResult& r) {
         r.success(EncodableList{"cadena", EncodableBytes{9}});
     },
     R{R::Success{EncodableList{"cadena", EncodableBytes{9}}}}},
    {"success_without_value", [](MethodResult& r) { r.success(); }, R{R::Success{}}},
    {"error_with_details",
     [](MethodResult& r) {
         r.error("clave_incorrecta", "La contraseña no es correcta.", kDetails);
     },
     R{R::Error{"clave_incorrecta", "La contraseña no es correcta.", kDetails}}},
    {"not_implemented", [](MethodResult& r) { r.notImplemented(); }, R{R::NotImplemented{}}},
    {"first_answer_counts",
     [](MethodResult& r) {
         // The success with 1 must be all that reaches the caller; the two later answers must
         // leave no trace.
         r.success(int32_t{1});
         r.error("tarde");
         r.notImplemented();
     },
     R{R::Success{int32_t{1}}}},
    {"dropped_unanswered", [](MethodResult&) {},
     R{R::Error{MethodResult::kNoAnswerCode, MethodResult::kNoAnswerMessage, {}}}},
    {"moved_then_answered",
     [](MethodResult& r) {
         // `r` is moved from here but still destroyed when the handler returns, and that must not
         // send a no-answer error on top of "movido".
         MethodResult moved = std::move(r);
         moved.success("movido");
     },
     R{R::Success{"movido"}}},
};

class MethodChannelAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MethodChannelAnswerTest, ReachesTheCallerOnce) {
    InProcessMessenger messenger;
    MethodChannel host(messenger, kMethodChannel);
    std::vector<MethodCall> calls;
    // The handler owns `result`, which dies when the handler returns. In dropped_unanswered
    // nothing else happens that could produce the expected error.
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        calls.push_back(call);
        GetParam().answer(result);
    });

    MethodChannel app(messenger, kMethodChannel);
    EXPECT_EQ(invokeAndWait(app, "firmar", kArguments),
              std::vector<MethodResponse>{GetParam().expected});
    EXPECT_EQ(calls, (std::vector<MethodCall>{{"firmar", kArguments}}));
}

INSTANTIATE_TEST_SUITE_P(Answers, MethodChannelAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MethodChannelTest, AnswersLaterFromAKeptResult) {
    InProcessMessenger messenger;
    MethodChannel host(messenger, kMethodChannel);
    std::shared_ptr<MethodResult> kept;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        // Moving the result out lets it outlive the handler. The emptied parameter is destroyed on
        // return and must not answer by itself, which the empty `responses` below confirms.
        kept = std::make_shared<MethodResult>(std::move(result));
    });

    MethodChannel app(messenger, kMethodChannel);
    std::vector<MethodResponse> responses;
    app.invokeMethod("importar", {}, [&](const MethodResponse& r) { responses.push_back(r); });
    settle();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(responses.empty());

    kept->success("alias");
    // Destroying a result that has already answered must add nothing; the settle() after it gives
    // a stray second response time to show up.
    kept.reset();
    settle();
    EXPECT_EQ(responses, std::vector<MethodResponse>{R{R::Success{"alias"}}});
}

TEST(MethodChannelTest, NoHandlerAnswersNotImplemented) {
    InProcessMessenger messenger;
    MethodChannel app(messenger, kMethodChannel);
    EXPECT_EQ(invokeAndWait(app, "firmar"), std::vector<MethodResponse>{R{R::NotImplemented{}}});
}

TEST(MethodChannelTest, MalformedCallIsRefusedBeforeTheHandler) {
    InProcessMessenger messenger;
    MethodChannel host(messenger, kMethodChannel);
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        called = true;
        result.success();
    });

    std::vector<MethodResponse> responses;
    // 03 01000000 is the int32 1 where the method name should be a string. It goes straight
    // through the messenger because invokeMethod takes the name as a string and could not produce
    // it.
    messenger.send(kMethodChannel, QByteArray::fromHex("0301000000"),
                   [&](const QByteArray& reply) { responses.push_back(decodeEnvelope(reply)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.empty(); }, 1000));
    EXPECT_FALSE(called);
    ASSERT_NE(responses.front().error(), nullptr);
    EXPECT_EQ(responses.front().error()->code, MethodChannel::kInvalidCallCode);
    EXPECT_FALSE(responses.front().error()->message.empty());
}

TEST(MethodChannelTest, OnlyTheChannelThatInstalledTheHandlerRemovesIt) {
    InProcessMessenger messenger;
    auto host = std::make_unique<MethodChannel>(messenger, kMethodChannel);
    host->setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(); });
    MethodChannel app(messenger, kMethodChannel);

    // This channel never set a handler, so destroying it must leave the one `host` registered
    // under the same name in place.
    std::make_unique<MethodChannel>(messenger, kMethodChannel).reset();  // an invoking channel
    EXPECT_EQ(invokeAndWait(app, "m"), std::vector<MethodResponse>{R{R::Success{}}});

    // Destroying the channel that did install the handler removes it, and callers are then
    // answered as if there had never been one.
    host.reset();
    EXPECT_EQ(invokeAndWait(app, "m"), std::vector<MethodResponse>{R{R::NotImplemented{}}});
}

}  // namespace
