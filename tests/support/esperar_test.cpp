// The tests' wait itself: a task it gave up on runs on without harm.
#include "bombear.h"
#include "esperar.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

QCoro::Task<int> esperarTestTardia(std::shared_ptr<bool> terminada,
                                   std::chrono::milliseconds espera) {
    co_await QCoro::sleepFor(espera);
    *terminada = true;
    co_return 7;
}

// Gives up on a task that ends later; the frames of the wait are gone once this returns.
[[gnu::noinline]] void esperarTestRendirse(const std::shared_ptr<bool>& terminada) {
    EXPECT_THROW(esperar(esperarTestTardia(terminada, 300ms), 20), std::runtime_error);
}

// Writes over the stack where those frames were, as any later call would.
[[gnu::noinline]] void esperarTestPisarLaPila() {
    volatile unsigned char pila[64 * 1024];
    for (volatile unsigned char& byte : pila) {
        byte = 0xA5;
    }
}

}  // namespace

TEST(Esperar, ATaskThatEndsAfterItsWaitGaveUpTouchesNothingOfThatWait) {
    const auto terminada = std::make_shared<bool>(false);
    esperarTestRendirse(terminada);
    EXPECT_FALSE(*terminada);
    esperarTestPisarLaPila();
    ASSERT_TRUE(bombearHasta([&terminada] { return *terminada; }, 10000));
    // What the abandoned wait does once its task ended runs now too.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(esperar(esperarTestTardia(std::make_shared<bool>(false), 10ms)), 7);
}
