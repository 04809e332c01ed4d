// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Behaviours that make the server's UDP side look, to one client port, as if a NAT of a chosen
// kind stood in front of it, so every NAT type can be reached on loopback.

#include <cstdint>
#include <optional>
#include <string_view>

namespace norvelo::devserver {

struct NatPersonality {
    bool falseEcho = false;           // the echo reports another public address
    bool silentEcho = false;          // 0x2001 unanswered
    bool silentPortTest = false;      // 0x2502 unanswered
    bool silentChangePort = false;    // 0x2503 unanswered
    bool silentChangeAddress = false; // 0x2505 unanswered
    bool symmetric = false;           // 0x2502 reports the port plus one
    bool blocked = false;             // every datagram from the port dropped
};

// "PORT=MODE[+MODE...]" with the modes false-echo, silent-echo, silent-port-test,
// silent-change-port, silent-change-address, symmetric and blocked.
std::optional<std::pair<std::uint16_t, NatPersonality>> ParseNatPersonality(std::string_view text);

} // namespace norvelo::devserver
