// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui_messages.h"

#include <cstdint>
#include <span>
#include <vector>

namespace norvelo {

// Socket notification kinds carried in the low word of a WM_SOCKET_EVENT's lParam.
inline constexpr std::uint32_t FD_READ = 1;
inline constexpr std::uint32_t FD_WRITE = 2;

// The engine's way to the windows. post() returns at once; send() waits for the handler on the
// interface thread and returns its result, or 0 once the sink has been shut down. Payloads
// are copied, so callers may pass stack buffers. Never send while holding EngineLock.
class UiSink {
public:
    virtual ~UiSink() = default;
    virtual void post(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                      std::span<const std::uint8_t> payload = {}) = 0;
    virtual std::intptr_t send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                               std::span<const std::uint8_t> payload = {}) = 0;
};

} // namespace norvelo
