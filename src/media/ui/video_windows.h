// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two video windows: the own camera (CMyVideoDlg) and the contact's video (CHisVideoDlg).
// Each has a File and a Camera menu, a large or small picture, and at most one snapshot window.
// They tell the main window when they close; the main window destroys them. UI thread.

#include "media/ui/snapshot_windows.h"
#include "media/ui/video_ids.h"
#include "media/video_views.h"
#include "res/ui_language.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QTimer;

namespace norvelo {

class CCameraSelect;
class UiSink;
class VideoPicture;

class VideoWindow : public QWidget {
    Q_OBJECT
public:
    ~VideoWindow() override;

    UiLanguage language() const { return m_language; }
    // The main window switched its language: the title, the menus and an open snapshot follow.
    void Retranslate(UiLanguage lang);
    bool isLarge() const;
    SnapshotWindow* snapshot() const { return m_snapshot; }
    QAction* action(VideoCommand command) const;
    VideoPicture* picture() const { return m_picture; }

    virtual void onCommand(VideoCommand command);

protected:
    VideoWindow(VideoWindowKind kind, UiLanguage lang, bool cameraItems, UiSink& mainWindow,
                QWidget* parent);
    virtual SnapshotWindow* makeSnapshot() = 0;
    virtual void setLarge(bool large);
    void keyPressEvent(QKeyEvent* event) override;

    UiSink& m_mainWindow;

private:
    void openSnapshot();
    void onSnapshotClosed();

    VideoWindowKind m_kind;
    UiLanguage m_language;
    // File, Camera and its Size popup.
    std::array<QMenu*, 3> m_menus{};
    VideoPicture* m_picture = nullptr;
    QPointer<SnapshotWindow> m_snapshot;
};

class CMyVideoDlg final : public VideoWindow {
    Q_OBJECT
public:
    CMyVideoDlg(CameraView& camera, UiSink& mainWindow, UiLanguage lang, QWidget* parent);

    void onCommand(VideoCommand command) override;
    // Takes the camera's newest frame; the window does it on its own while shown.
    void refreshPreview();

    // How the camera choice runs: modal unless a test replaces it. Returns the dialog's result.
    std::function<int(CCameraSelect&)> runCameraSelect;

protected:
    SnapshotWindow* makeSnapshot() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void selectCamera();

    CameraView& m_camera;
    QTimer* m_previewTimer = nullptr;
};

class CHisVideoDlg final : public VideoWindow {
    Q_OBJECT
public:
    CHisVideoDlg(PartnerVideoView& video, UiSink& mainWindow, UiLanguage lang, QWidget* parent);

    // A new frame was decoded.
    void frameArrived();
    // The display size of every contact's video window, large again for each new window.
    static bool displayLarge() { return s_displayLarge; }

protected:
    SnapshotWindow* makeSnapshot() override;
    void setLarge(bool large) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PartnerVideoView& m_video;
    static bool s_displayLarge;
};

} // namespace norvelo
