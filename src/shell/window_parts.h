// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace norvelo {

class CNorveloDlg;
class ShellEngine;

// The windows and controllers of the later subsystems (login, chat, ...) that the program
// builds on the main window. Made once the main window exists, before its initialisation
// starts the engine; destroyed before the main window.
class WindowParts {
public:
    virtual ~WindowParts() = default;
    // The main window has been initialised: its pages and bars exist now.
    virtual void windowReady() {}
    // The run ended in order with OK: what is remembered between runs is written now.
    virtual void saveAtExit() {}
};

using WindowPartsFactory =
    std::function<std::unique_ptr<WindowParts>(CNorveloDlg& window, ShellEngine& engine)>;

} // namespace norvelo
