// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/received_name.h"

namespace norvelo {

std::u16string SanitiseReceivedName(std::u16string_view offered)
{
    // Both separators: the sender may run on a system that uses either.
    const auto cut = offered.find_last_of(u"/\\");
    if (cut != std::u16string_view::npos)
        offered.remove_prefix(cut + 1);
    std::u16string name;
    for (const char16_t c : offered) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            continue;
        name.push_back(c);
    }
    const auto first = name.find_first_not_of(u'.');
    if (first == std::u16string::npos)
        return {};
    name.erase(0, first);
    while (!name.empty() && (name.back() == u' '))
        name.pop_back();
    return name;
}

} // namespace norvelo
