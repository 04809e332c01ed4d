// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ids of the texts that code outside the windows reads from the string table as well.

namespace norvelo::string_id {

// The call box's hint; the engine tells it from a typed name.
inline constexpr int kCallBoxHint = 103;

} // namespace norvelo::string_id
