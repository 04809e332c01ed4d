// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_chat_text.h"

namespace norvelo {

// Converts between RTF bytes and 16-bit units, byte by byte and without looking at the RTF itself.
// Narrowing drops the high bytes, so it undoes widening exactly: 'A' becomes 41 00 and then 'A'
// again.
std::vector<std::uint8_t> widenChatText(std::string_view rtf)
{
    std::vector<std::uint8_t> body;
    body.reserve(2 * rtf.size());
    for (char c : rtf) {
        body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(0);
    }
    return body;
}

std::string narrowChatText(std::span<const std::uint8_t> body)
{
    std::string rtf;
    rtf.reserve(body.size() / 2);
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
        rtf.push_back(static_cast<char>(body[i]));
    return rtf;
}

} // namespace norvelo
