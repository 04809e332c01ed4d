// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What travels over the relay, without Qt, for the programs that speak it from outside the
// client (the printer's back end): the socket's name in the client's private runtime folder,
// the limits, and the one line each command is. The client's side is relay_channel.h.

#include <cstdint>
#include <string>

namespace norvelo {

inline constexpr const char* kRelaySocketFileName = "relay.sock";
inline constexpr std::uint32_t kMaxRelayPages = 999;
inline constexpr int kRelayTimeoutMs = 5000;
inline constexpr int kMaxRelayLine = 64;

// "PAGES n" with its line end: a printed document of n pages waits in the printed-pages folder.
inline std::string RelayPagesLine(std::uint32_t pages)
{
    return "PAGES " + std::to_string(pages) + "\n";
}

} // namespace norvelo
