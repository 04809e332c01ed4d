// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/window_parts.h"

#include <memory>

namespace norvelo {

// Builds the windows of the accounts (and later subsystems) on the main window and connects
// them to its seams.
std::unique_ptr<WindowParts> MakeAppParts(CNorveloDlg& window, ShellEngine& engine);

} // namespace norvelo
