// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/tick.h"

#include <atomic>

namespace norvelo::test {

// Virtual time: moves only when a test advances it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::uint32_t start = 1000)
        : m_now(start)
    {}
    std::uint32_t tickMs() const override { return m_now.load(); }
    void advance(std::uint32_t ms) { m_now += ms; }
    void set(std::uint32_t t) { m_now = t; }

private:
    std::atomic<std::uint32_t> m_now;
};

} // namespace norvelo::test
