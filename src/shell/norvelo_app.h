// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"

#include <cstdint>

namespace norvelo {

// The application: one per process. Makes sure one instance runs per user, runs the main
// window as the program's loop and writes the remembered login back after an orderly end.
class CNorveloApp {
public:
    static constexpr std::uint16_t ClientVersionCode = 1010; // version 1.0.1.0

    // The whole run; the process's exit code. `features` builds the windows of the other
    // subsystems on the main window.
    int run(int argc, char** argv, const FeatureFactory& features = {});
};

inline std::uint16_t GetClientVersionWord()
{
    return CNorveloApp::ClientVersionCode;
}

} // namespace norvelo
