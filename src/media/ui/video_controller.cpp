// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/video_controller.h"

#include "media/ui/video_windows.h"
#include "media/video_engine.h"
#include "platform/ui_sink.h"

namespace norvelo {

// Opens the two video windows, and destroys them once their closed messages come back through
// onMessage. Opening the own window starts its capture and the poll, opening the contact's starts
// watching, and the closed handlers undo this. Decoded frames are queued through m_frameCalls, so
// m_hisVideo is read only when the queued call runs.
VideoController::VideoController(VideoEngine& video, UiSink& mainWindow, VideoControllerHost& host)
    : m_video(video)
    , m_mainWindow(mainWindow)
    , m_host(host)
{
    // The RB thread decodes; the window repaints on this thread, from the frame as it is when
    // the queued call runs.
    m_video.setFrameListener([this] {
        m_frameCalls.post([this] {
            if (m_hisVideo)
                m_hisVideo->frameArrived();
        });
    });
}

VideoController::~VideoController()
{
    // The listener captures this, so it is removed before the windows and the call queue go.
    m_video.setFrameListener({});
    CloseVideoWindows();
}

bool VideoController::onCommand(int command)
{
    switch (command) {
    case kShowMyVideo:
        OpenMyVideoWindow();
        return true;
    case kViewContactVideo:
        OpenPeerVideoWindow();
        return true;
    default:
        return false;
    }
}

bool VideoController::onMessage(unsigned message)
{
    if (message == static_cast<unsigned>(UiMsg::WM_MY_VIDEO_CLOSED)) {
        onMyVideoClosed();
        return true;
    }
    if (message == static_cast<unsigned>(UiMsg::WM_HIS_VIDEO_CLOSED)) {
        onHisVideoClosed();
        return true;
    }
    return false;
}

void VideoController::OpenMyVideoWindow()
{
    if (m_myVideo) {
        m_myVideo->show();
        m_myVideo->raise();
    } else {
        m_myVideo = new CMyVideoDlg(m_video, m_mainWindow, m_host.language(), m_host.window());
        m_myVideo->show();
        // Only a newly made window starts the camera; one that already exists is just brought to
        // the front.
        m_video.StartMyVideo();
    }
    m_host.setVideoButtonChecked(kShowMyVideo, true);
    m_host.setVideoPoll(true);
}

void VideoController::OpenPeerVideoWindow()
{
    if (!m_hisVideo)
        m_hisVideo = new CHisVideoDlg(m_video, m_mainWindow, m_host.language(), m_host.window());
    m_hisVideo->show();
    m_hisVideo->raise();
    m_host.setVideoButtonChecked(kViewContactVideo, true);
    m_video.WatchPartnerVideo();
}

void VideoController::onMyVideoClosed()
{
    // The message may come from inside the window's own close handling.
    if (m_myVideo)
        m_myVideo->deleteLater();
    // deleteLater leaves the window alive until the event loop runs again, so the QPointer would
    // not clear itself yet. Clearing it here makes the next open build a new window.
    m_myVideo = nullptr;
    m_host.setVideoPoll(false);
    m_host.setVideoButtonChecked(kShowMyVideo, false);
    m_video.MyVideoClosed();
}

void VideoController::onHisVideoClosed()
{
    if (m_hisVideo)
        m_hisVideo->deleteLater();
    m_hisVideo = nullptr;
    m_video.PartnerVideoClosed();
    m_host.setVideoButtonChecked(kViewContactVideo, false);
}

void VideoController::pollVideo()
{
    m_video.RestartCaptureIfStopped();
}

void VideoController::CloseVideoWindows()
{
    // Deleting a widget sends no close event, so no closed message follows from here. The
    // QPointers become null by themselves, and a second call deletes nothing.
    delete m_myVideo.data();
    delete m_hisVideo.data();
}

void VideoController::setLanguage(UiLanguage lang)
{
    if (m_myVideo)
        m_myVideo->Retranslate(lang);
    if (m_hisVideo)
        m_hisVideo->Retranslate(lang);
}

} // namespace norvelo
