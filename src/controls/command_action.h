// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/control_ids.h"

#include <QAction>
#include <QWidget>

namespace norvelo {

// Menu and tool-bar actions carry their command number in QAction::data() (an int); these
// helpers are the one place that knows it.

inline void setCommandId(QAction* action, int id)
{
    action->setData(id);
}

// The action's command number; 0 for an action without one.
int commandIdOf(const QAction* action);

// The first action with this command number in `root` (a QMenu, a QMenuBar or any widget with
// actions) or in any of its submenus; nullptr when there is none.
QAction* findCommandAction(const QWidget* root, int id);

} // namespace norvelo
