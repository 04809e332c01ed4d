// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"

namespace norvelo {

// The features of the program's main window: the subsystems' windows built on the shell.
std::vector<std::unique_ptr<MainWindowFeature>> MakeAppFeatures(CNorveloDlg& window,
                                                                Client& client);

} // namespace norvelo
