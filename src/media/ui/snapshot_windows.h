// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The snapshot windows opened by Capture Image: one still of the own camera (CVideoFrame) or a
// copy of the contact's current frame (CVideoHisFame), each of which can be saved as a bitmap.

#include "media/ui/video_ids.h"
#include "media/video_views.h"
#include "res/ui_language.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace norvelo {

class VideoPicture;

class SnapshotWindow : public QWidget {
    Q_OBJECT
public:
    const std::shared_ptr<const RgbImage>& picture() const;
    bool isLarge() const;
    void setLarge(bool large);
    UiLanguage language() const { return m_language; }
    // The main window switched its language: the title and the menu follow.
    void Retranslate(UiLanguage lang);

    void onCommand(VideoCommand command);
    // Save as: asks for a file and writes the picture there as a 24-bit bitmap.
    void SaveSnapshotBmp();

    // Where to save (empty: the user cancelled) and how a failure is shown; the file dialog
    // (with its overwrite question) and a message box unless a test replaces them.
    std::function<QString(QWidget* parent)> askPath;
    std::function<void(QWidget* parent, const QString& text)> showError;

signals:
    // The window was closed; its video window destroys it.
    void closed();

protected:
    SnapshotWindow(VideoWindowKind kind, UiLanguage lang, bool large, QWidget* parent);
    void setPicture(std::shared_ptr<const RgbImage> picture);
    void closeEvent(QCloseEvent* event) override;

private:
    VideoWindowKind m_kind;
    UiLanguage m_language;
    QMenu* m_fileMenu = nullptr;
    VideoPicture* m_picture = nullptr;
};

// One still of the own camera, grabbed when the window first shows.
class CVideoFrame final : public SnapshotWindow {
    Q_OBJECT
public:
    CVideoFrame(CameraView& camera, UiLanguage lang, bool large, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CameraView& m_camera;
    bool m_grabbed = false;
};

// The contact's frame as it was when the window opened; empty before any frame arrived.
class CVideoHisFame final : public SnapshotWindow {
    Q_OBJECT
public:
    CVideoHisFame(std::shared_ptr<const RgbImage> frame, UiLanguage lang, bool large,
                  QWidget* parent);
};

} // namespace norvelo
