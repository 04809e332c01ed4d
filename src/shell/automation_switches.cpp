// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/automation_switches.h"

namespace norvelo {

// Walks the arguments after the program name and overwrites the result at each match, so
// "/regserver -Embedding" gives Embedding.
AutomationSwitch ParseAutomationSwitch(const QStringList& arguments)
{
    AutomationSwitch result = AutomationSwitch::None;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // The length is tested first, so an empty argument is never indexed.
        if (arg.size() < 2 || (arg[0] != QLatin1Char('/') && arg[0] != QLatin1Char('-')))
            continue;
        // One leading character is removed, so "--register" becomes "-register" and matches
        // nothing.
        const QString word = arg.mid(1).toLower();
        if (word == QLatin1String("embedding") || word == QLatin1String("automation"))
            result = AutomationSwitch::Embedding;
        else if (word == QLatin1String("unregserver") || word == QLatin1String("unregister"))
            result = AutomationSwitch::Unregister;
        else if (word == QLatin1String("regserver") || word == QLatin1String("register"))
            result = AutomationSwitch::Register;
    }
    return result;
}

} // namespace norvelo
