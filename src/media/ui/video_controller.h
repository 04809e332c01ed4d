// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The video windows on the main window: the own-video and contact's-video buttons open them,
// their closed messages destroy them and wind the engine's side down, the video poll restarts a
// camera that stopped by itself, and each decoded frame reaches the contact's window on the
// UI thread. UI thread unless said.

#include "media/ui/video_windows.h"
#include "platform/qt/call_queue.h"
#include "res/ui_language.h"

#include <QObject>
#include <QPointer>

namespace norvelo {

class UiSink;
class VideoEngine;

// What the feature needs of the main window.
class VideoControllerHost {
public:
    virtual ~VideoControllerHost() = default;
    virtual QWidget* window() = 0;
    virtual UiLanguage language() = 0;
    // Checks or unchecks the own-video (11485) or the contact's-video (11800) tool-bar button.
    virtual void setVideoButtonChecked(int command, bool checked) = 0;
    // Starts (unless it runs) or kills the 5-second video poll.
    virtual void setVideoPoll(bool running) = 0;
};

class VideoController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowMyVideo = 11485;
    static constexpr int kViewContactVideo = 11800;

    // `mainWindow` receives the windows' closed messages; they come back through onMessage.
    VideoController(VideoEngine& video, UiSink& mainWindow, VideoControllerHost& host);
    ~VideoController() override;

    // The two tool-bar buttons; false for another command.
    bool onCommand(int command);
    // WM_MY_VIDEO_CLOSED and WM_HIS_VIDEO_CLOSED; false for another message.
    bool onMessage(unsigned message);
    // The video poll's tick.
    void pollVideo();
    // Shut-down: both windows go.
    void CloseVideoWindows();

    void OpenMyVideoWindow();
    void OpenPeerVideoWindow();

    // The main window switched its language: the open windows follow.
    void setLanguage(UiLanguage lang);
    CMyVideoDlg* myVideoWindow() const { return m_myVideo; }
    CHisVideoDlg* hisVideoWindow() const { return m_hisVideo; }

private:
    void onMyVideoClosed();
    void onHisVideoClosed();

    VideoEngine& m_video;
    UiSink& m_mainWindow;
    VideoControllerHost& m_host;
    QPointer<CMyVideoDlg> m_myVideo;
    QPointer<CHisVideoDlg> m_hisVideo;
    CallQueue m_frameCalls; // from the decoding thread
};

} // namespace norvelo
