// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace norvelo {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the tick counts it stands in for.
// Callers compare ticks by unsigned difference, never by order.
std::uint32_t TickMs();

// Injectable time source, so schedulers and state machines run in virtual time under test.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickMs() const = 0;
};

class SystemClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return TickMs(); }
};

} // namespace norvelo
