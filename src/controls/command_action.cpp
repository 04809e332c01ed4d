// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/command_action.h"

#include <QMenu>

namespace norvelo {

// Reads the number an action carries and searches a menu tree for it; 0 means no command and is
// never searched for.
int commandIdOf(const QAction* action)
{
    if (!action)
        return 0;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

QAction* findCommandAction(const QWidget* root, int id)
{
    if (!root || id == 0)
        return nullptr;
    const auto actions = root->actions();
    for (QAction* action : actions) {
        if (commandIdOf(action) == id)
            return action;
    }
    // Submenus come after all direct actions, so a match on this level wins over a deeper one.
    for (QAction* action : actions) {
        if (QMenu* sub = action->menu()) {
            if (sub == root)
                continue;
            if (QAction* found = findCommandAction(sub, id))
                return found;
        }
    }
    return nullptr;
}

} // namespace norvelo
