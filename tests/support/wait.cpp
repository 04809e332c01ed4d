// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wait.h"

#include <thread>

namespace norvelo::test {

// Polls a condition against the steady clock, so a change of the system time does not move the
// deadline.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               const std::function<void()>& between)
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (between)
            between();
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline; a zero timeout gets just this one, without between.
    return condition();
}

} // namespace norvelo::test
