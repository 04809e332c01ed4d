// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/ui/video_controller.h"
#include "shell/main_window_feature.h"

namespace norvelo {

class CNorveloDlg;
class Client;

// The video windows as the main window sees them: the own-video and contact's-video buttons,
// the windows' closed messages, the video poll, and the windows' step of the shut-down.
class VideoFeature final : public MainWindowFeature, private VideoControllerHost {
public:
    VideoFeature(CNorveloDlg& window, Client& client);
    ~VideoFeature() override;

    VideoController& controller() { return m_controller; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void stalledCameraFound() override;
    void languageChanged(UiLanguage lang) override;

private:
    // VideoControllerHost.
    QWidget* window() override;
    UiLanguage language() override;
    void setVideoButtonChecked(int command, bool checked) override;
    void setVideoPoll(bool running) override;

    CNorveloDlg& m_window;
    Client& m_client;
    VideoController m_controller;
};

} // namespace norvelo
