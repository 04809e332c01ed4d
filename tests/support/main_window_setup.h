// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/client.h"

#include <QSize>

#include <string>

namespace norvelo {
class CNorveloDlg;
}

namespace norvelo::test {

// A client whose server is a closed loopback port, so it never logs in, bound to any free UDP
// port, with its files in `dataFolder`: the main window's tests add their devices to it.
ClientOptions ClosedServerClientOptions(const std::string& dataFolder);

// Builds the window as the program does, with a tray area, and shows it at `size` (its own when
// empty); false when the window was not exposed in time. The features are registered before.
[[nodiscard]] bool OpenMainWindow(CNorveloDlg& window, QSize size = {});

// Ends the window's run as Quit does and lets its features go, so that they can be destroyed
// before the window.
void CloseMainWindow(CNorveloDlg& window);

} // namespace norvelo::test
