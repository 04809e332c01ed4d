// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace norvelo {

// A wait does not use up a manual event: both waits after set succeed, and only reset makes the
// next one time out.
TEST(Event, ManualResetStaysSignalledForEveryWaiter)
{
    Event e(Event::Reset::Manual);
    EXPECT_FALSE(e.wait(10ms));
    e.set();
    EXPECT_TRUE(e.wait(0ms));
    EXPECT_TRUE(e.wait(0ms));
    e.reset();
    EXPECT_FALSE(e.wait(5ms));
}

// The first successful wait takes the signal with it, so the second times out.
TEST(Event, AutoResetReleasesOneWaitAndClears)
{
    Event e(Event::Reset::Auto);
    e.set();
    EXPECT_TRUE(e.wait(0ms));
    EXPECT_FALSE(e.wait(5ms));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    Event e;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        e.set();
    });
    // Five seconds is only an upper limit that turns a lost wake-up into a failure instead of a
    // hang.
    EXPECT_TRUE(e.wait(5s));
    t.join();
}

} // namespace norvelo
