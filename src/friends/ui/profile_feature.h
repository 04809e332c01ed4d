// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/profile_record.h"
#include "shell/main_window_feature.h"

#include <optional>

namespace norvelo {

class CNorveloDlg;
class Client;
class Engine;

// The profile view of the user selected on the phone page, from the friend list's menu.
class ProfileFeature final : public MainWindowFeature {
public:
    ProfileFeature(CNorveloDlg& window, Client& client);

    std::vector<UiMsg> handledMessages() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;

    // UI thread. The record of the selected user; nothing when none is selected or his
    // record is not in the friend table.
    std::optional<ProfileRecord> SelectedProfile();
    void OnViewProfile();

private:
    CNorveloDlg& m_window;
    Engine& m_engine;
};

} // namespace norvelo
