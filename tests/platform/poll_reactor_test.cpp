// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"
#include "platform/poll_reactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace norvelo {

// The timers are set up in the order 30, 5 and 10 ms, so the expected {1, 2} shows that they fire
// by due time and not by order of creation.
TEST(PollReactor, RunsPostedWorkAndTimersOnItsThread)
{
    PollReactor reactor;
    reactor.start();
    Event done;
    std::vector<int> order;
    bool onLoopThread = false;
    reactor.post([&] {
        onLoopThread = reactor.isReactorThread();
        reactor.singleShot(30ms, [&] {
            order.push_back(2);
            done.set();
        });
        reactor.singleShot(5ms, [&] { order.push_back(1); });
        // It would fall due between the other two, so a failed cancel would put 99 into order
        // before done is set.
        const auto cancelled = reactor.singleShot(10ms, [&] { order.push_back(99); });
        reactor.cancelTimer(cancelled);
    });
    ASSERT_TRUE(done.wait(5s));
    reactor.stop();
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(reactor.isReactorThread());
}

TEST(PollReactor, CallsAReadWatchUntilUnwatched)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PollReactor reactor;
    reactor.start();
    std::atomic<int> calls{0};
    Event done;
    Reactor::Id id = 0;
    reactor.invoke([&] {
        // The watch is created on the reactor's thread, where the callback runs too, so id is
        // assigned before the callback can use it.
        id = reactor.watchRead(fds[0], [&] {
            // Takes one byte per call. With "ab" waiting in the pipe, the second call comes only
            // if the reactor reports again what is still unread.
            char c;
            (void)!read(fds[0], &c, 1);
            if (++calls == 2) {
                // Removes the watch from inside its own callback, which the reactor has to allow.
                reactor.unwatch(id);
                done.set();
            }
        });
    });
    (void)!write(fds[1], "ab", 2);
    ASSERT_TRUE(done.wait(5s));
    (void)!write(fds[1], "c", 1);
    // An empty task gives the loop a turn after the third byte was written, so a watch that was
    // still active could raise the count to 3.
    reactor.invoke([] {});
    reactor.stop();
    EXPECT_EQ(calls.load(), 2);
    close(fds[0]);
    close(fds[1]);
}

} // namespace norvelo
