// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace norvelo {

// The automation switches of the command line: a word after "/" or "-", in any case.
// Registration has nothing to do on this desktop, but the switches keep their effect on the run.
enum class AutomationSwitch { None, Embedding, Register, Unregister };

// The last recognised switch wins; arguments[0] is the program.
AutomationSwitch ParseAutomationSwitch(const QStringList& arguments);

// Register and Unregister end the run at once.
inline bool EndsRun(AutomationSwitch s)
{
    return s == AutomationSwitch::Register || s == AutomationSwitch::Unregister;
}

} // namespace norvelo
