// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tick.h"

#include <time.h>

namespace norvelo {

// Folds the monotonic clock's seconds and nanoseconds into 64-bit milliseconds and returns the low
// 32 bits, which makes the wrap.
std::uint32_t TickMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

} // namespace norvelo
