// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"

#include <thread>

namespace norvelo {

// Makes sure, at every start, that the "Norvelo Printer" queue exists on the local CUPS server,
// so that documents printed from any program reach the whiteboard. It asks CUPS from a thread of
// its own, since a CUPS server that is slow to answer must not hold up the window, and shows
// nothing: without CUPS, the back end or the rights, the printer simply stays missing.
class VirtualPrinterFeature final : public MainWindowFeature {
public:
    VirtualPrinterFeature() = default;
    ~VirtualPrinterFeature() override;

    void windowReady() override;

private:
    std::thread m_setup;
};

} // namespace norvelo
