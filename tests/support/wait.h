// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace norvelo::test {

// Waits until `condition` holds or `timeout` has passed, checking every few milliseconds; the
// result is the condition's last value. `between` runs before each check (e.g. to serve the
// windows of this thread, where the engines' messages to them are delivered).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               const std::function<void()>& between = {});

// waitUntil that serves this thread's Qt events while it waits.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace norvelo::test
