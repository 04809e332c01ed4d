// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/main_window_setup.h"

#include "engine/server_addresses.h"
#include "shell/norvelo_dlg.h"

#include <QTest>

namespace norvelo::test {

// Opens and closes a main window for tests that need no server. The window goes through its normal
// initialisation, and closing ends the application's run before the features are released.
ClientOptions ClosedServerClientOptions(const std::string& dataFolder)
{
    ClientOptions options;
    options.config.servers = *LoadServerAddresses("127.0.0.1:1", "127.0.0.1:1");
    options.config.nPort = 0;
    options.dataFolder = dataFolder;
    return options;
}

bool OpenMainWindow(CNorveloDlg& window, QSize size)
{
    window.setTrayAvailable(true);
    window.OnInitDialog();
    // A default QSize is -1 by -1 and so invalid; 0 by 0 would count as valid.
    if (size.isValid())
        window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void CloseMainWindow(CNorveloDlg& window)
{
    window.ShutdownApplication();
    window.clearFeatures();
}

} // namespace norvelo::test
