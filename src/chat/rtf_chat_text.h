// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ChatText, the body of a chat message: one RTF document with every byte widened to a 16-bit
// little-endian unit (the RTF byte low, zero high).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

// The widened body of an RTF document; its length is twice the document's.
std::vector<std::uint8_t> widenChatText(std::string_view rtf);

// The RTF document of a body: the low byte of every unit. A last odd byte is no unit and is
// left out.
std::string narrowChatText(std::span<const std::uint8_t> body);

} // namespace norvelo
