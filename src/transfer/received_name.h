// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace norvelo {

// The name a peer offered, made safe to propose as a file name in a folder the user picks:
// the last path element only, no control characters, no leading dots. Empty when nothing
// usable is left ("", "." and ".." among them).
std::u16string SanitiseReceivedName(std::u16string_view offered);

} // namespace norvelo
