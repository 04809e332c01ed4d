// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"

#include <functional>
#include <string>

namespace norvelo {

class CNorveloDlg;
class Client;

// The recording of the call partner's voice as the main window drives it: the polling step's
// record and stop requests, and the stop the call's end sends. A folder that cannot be made
// or a recording that cannot be written is shown to the user.
class RecordingFeature final : public MainWindowFeature {
public:
    // Shows an error text; a modeless message box on the window unless a test replaces it.
    using ErrorSink = std::function<void(const std::string&)>;

    RecordingFeature(CNorveloDlg& window, Client& client, ErrorSink errors = {});

    std::vector<UiMsg> handledMessages() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void recordingRequested(int state) override;

private:
    void startRecording();
    void stopRecording();
    void showError(const std::string& text);

    CNorveloDlg& m_window;
    Client& m_client;
    ErrorSink m_errors;
};

} // namespace norvelo
