// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/call_queue.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace norvelo {
namespace {

TEST(CallQueue, CallsFromManyThreadsRunOnTheOwnThreadEachInItsOrder)
{
    CallQueue calls;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    // These lists and the flag need no lock, since the posted calls that touch them are expected
    // to run on one thread.
    std::array<std::vector<int>, kThreads> seen;
    bool onOwnThread = true;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                calls.post([&, t, i] {
                    onOwnThread = onOwnThread && QThread::currentThread() == qApp->thread();
                    seen[t].push_back(i);
                });
        });
    // The posters are joined before events are pumped, so all 800 calls are posted by the time the
    // wait begins.
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            for (const auto& s : seen)
                if (s.size() != kEach)
                    return false;
            return true;
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(onOwnThread);
    // Order is promised per poster only, so each list is checked by itself.
    for (const auto& s : seen)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(s[i], i);
}

TEST(CallQueue, CallsNotRunWhenTheQueueGoesAreDroppedWithWhatTheyHold)
{
    auto held = std::make_shared<int>(7);
    bool ran = false;
    {
        CallQueue calls;
        calls.post([&ran, held] { ran = true; });
    }
    // Events are processed after the queue is gone, to show that no call left behind still runs.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    // Back to one owner, the local pointer: the copy inside the dropped call was released.
    EXPECT_EQ(held.use_count(), 1);
}

} // namespace
} // namespace norvelo
