// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeping the friend records' Blocked flags and the block list in step. Both are read by the
// engine's threads, so they change together under EngineLock; the file is saved afterwards by
// the caller, outside it.

#include <string_view>

namespace norvelo {

class BlockList;
class Engine;

enum class BlockToggle { Blocked, Unblocked, NoRecord };

// Blocks the user of `id` when his record is not blocked, unblocks him when it is. A user
// without a record is left as he is. Takes EngineLock.
BlockToggle ToggleBlockedUser(Engine& engine, BlockList& list, std::u16string_view id);

// Every record's Blocked flag set from the list, so that a change takes effect at once, also
// for a call already ringing in. Takes EngineLock.
void ApplyBlockList(Engine& engine, const BlockList& list);

} // namespace norvelo
