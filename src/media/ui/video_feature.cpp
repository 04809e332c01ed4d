// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/video_feature.h"

#include "client/client.h"
#include "controls/standard_bar_ctrl.h"
#include "shell/main_poller.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"

#include <QAction>

namespace norvelo {

// Connects VideoController to the main window and the client: messages, commands and the poll's
// tick go in, and the controller reaches the window, tool bar and timer through the private host
// interface. The constructor also puts the closing of the video windows into the client's
// shut-down steps.
VideoFeature::VideoFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_client(client)
    , m_controller(client.video(), client.engine().ui(), *this)
{
    m_client.steps.CloseVideoWindows = [this] { m_controller.CloseVideoWindows(); };
}

VideoFeature::~VideoFeature()
{
    // The step captures this, so it must not outlive the feature; the client has to exist still
    // when the feature is destroyed.
    m_client.steps.CloseVideoWindows = {};
}

std::vector<UiMsg> VideoFeature::handledMessages() const
{
    return {UiMsg::WM_MY_VIDEO_CLOSED, UiMsg::WM_HIS_VIDEO_CLOSED};
}

std::vector<int> VideoFeature::handledCommands() const
{
    return {VideoController::kShowMyVideo, VideoController::kViewContactVideo};
}

std::intptr_t VideoFeature::handleUiMessage(const UiMessage& message)
{
    return m_controller.onMessage(static_cast<unsigned>(message.msg)) ? 1 : 0;
}

void VideoFeature::handleCommand(int commandId)
{
    m_controller.onCommand(commandId);
}

void VideoFeature::stalledCameraFound()
{
    m_controller.pollVideo();
}

QWidget* VideoFeature::window()
{
    return &m_window;
}

UiLanguage VideoFeature::language()
{
    return m_window.language();
}

void VideoFeature::setVideoButtonChecked(int command, bool checked)
{
    // With no tool bar, or no such button on it, the call does nothing.
    if (CStandardBarCtrl* bar = m_window.toolBarCtrl()) {
        if (QAction* button = bar->button(command)) {
            // Qt checks only checkable actions, so this comes before setChecked.
            button->setCheckable(true);
            button->setChecked(checked);
        }
    }
}

void VideoFeature::setVideoPoll(bool running)
{
    if (running)
        m_window.startTimerId(IDT_VIDEO_POLL);
    else
        m_window.stopTimerId(IDT_VIDEO_POLL);
}

void VideoFeature::languageChanged(UiLanguage lang)
{
    m_controller.setLanguage(lang);
}

} // namespace norvelo
