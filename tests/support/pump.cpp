// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wait.h"

#include <QCoreApplication>

namespace norvelo::test {

// Waits on the GUI thread without starving it, giving Qt's events up to 5 ms before each check.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return waitUntil(condition, timeout,
                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

} // namespace norvelo::test
