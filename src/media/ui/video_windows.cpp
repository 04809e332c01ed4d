// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/video_windows.h"

#include "media/ui/camera_select_dlg.h"
#include "media/ui/snapshot_windows.h"
#include "media/ui/video_picture.h"
#include "media/ui/video_texts.h"
#include "platform/ui_sink.h"
#include "res/resource_images.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

namespace norvelo {

namespace {

// How often the own window's preview takes the camera's newest frame.
constexpr int kPreviewMs = 50;

} // namespace

// ---- Both video windows.

VideoWindow::VideoWindow(VideoWindowKind kind, UiLanguage lang, bool cameraItems,
                         UiSink& mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_mainWindow(mainWindow)
    , m_kind(kind)
    , m_language(lang)
{
    setWindowTitle(VideoWindowTitle(kind, lang));
    setWindowIcon(ResourceImages::icon(IconId::Application));
    auto* bar = new QMenuBar(this);
    // The object name, such as ctl_607 for Large, is how action() finds the item again, so both
    // must build it alike. The click calls the virtual onCommand, which lets CMyVideoDlg take its
    // own commands first.
    auto add = [this, lang](QMenu* menu, VideoCommand c) {
        QAction* a = menu->addAction(VideoMenuText(c, lang));
        a->setObjectName(QStringLiteral("ctl_%1").arg(toInt(c)));
        connect(a, &QAction::triggered, this, [this, c] { onCommand(c); });
        return a;
    };
    QMenu* file = bar->addMenu(VideoMenuTitle(0, lang));
    add(file, VideoCommand::CaptureImage);
    add(file, VideoCommand::Close);
    QMenu* camera = bar->addMenu(VideoMenuTitle(1, lang));
    if (cameraItems) {
        add(camera, VideoCommand::SelectCamera);
        // The camera's own settings have no counterpart on this platform's cameras here.
        add(camera, VideoCommand::CameraManage)->setEnabled(false);
    }
    QMenu* size = camera->addMenu(VideoMenuTitle(2, lang));
    m_menus = {file, camera, size};
    // The group is exclusive, so checking one size unchecks the other. Neither is checked yet: the
    // derived constructors do that by calling setLarge.
    auto* sizes = new QActionGroup(this);
    for (const VideoCommand c : {VideoCommand::Large, VideoCommand::Small}) {
        QAction* a = add(size, c);
        a->setCheckable(true);
        sizes->addAction(a);
    }

    m_picture = new VideoPicture(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    layout->addWidget(m_picture);
    // Ties the window's size to its contents, so it shrinks or grows by itself when the picture
    // changes between large and small.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

VideoWindow::~VideoWindow()
{
    // The snapshot goes while this window's members still exist; with none open the pointer is
    // null and delete does nothing.
    delete m_snapshot.data();
}

void VideoWindow::Retranslate(UiLanguage lang)
{
    m_language = lang;
    setWindowTitle(VideoWindowTitle(m_kind, lang));
    // The index serves both as the position in m_menus and as the popup number of VideoMenuTitle,
    // so the order File, Camera, Size must stay.
    for (int i = 0; i < 3; ++i)
        m_menus[static_cast<std::size_t>(i)]->setTitle(VideoMenuTitle(i, lang));
    for (const VideoCommand c :
         {VideoCommand::CaptureImage, VideoCommand::Close, VideoCommand::SelectCamera,
          VideoCommand::CameraManage, VideoCommand::Large, VideoCommand::Small})
        if (QAction* a = action(c))
            a->setText(VideoMenuText(c, lang));
    if (m_snapshot)
        m_snapshot->Retranslate(lang);
}

bool VideoWindow::isLarge() const
{
    return m_picture->isLarge();
}

QAction* VideoWindow::action(VideoCommand command) const
{
    // Searches the menus' children too, since the actions belong to the menus. The result is null
    // for an item this window was built without, such as SelectCamera in the contact's window.
    return findChild<QAction*>(QStringLiteral("ctl_%1").arg(toInt(command)));
}

void VideoWindow::onCommand(VideoCommand command)
{
    switch (command) {
    case VideoCommand::CaptureImage:
        openSnapshot();
        break;
    case VideoCommand::Close:
        close();
        break;
    case VideoCommand::Large:
        setLarge(true);
        break;
    case VideoCommand::Small:
        setLarge(false);
        break;
    // CMyVideoDlg takes SelectCamera before it gets here; other commands without a case are
    // ignored.
    default:
        break;
    }
}

void VideoWindow::setLarge(bool large)
{
    m_picture->setLarge(large);
    // setChecked does not emit triggered, so this does not lead back into onCommand.
    if (QAction* a = action(large ? VideoCommand::Large : VideoCommand::Small))
        a->setChecked(true);
    if (m_snapshot)
        m_snapshot->setLarge(large);
}

void VideoWindow::openSnapshot()
{
    if (m_snapshot)
        return;
    SnapshotWindow* shot = makeSnapshot();
    m_snapshot = shot;
    action(VideoCommand::CaptureImage)->setEnabled(false);
    // Queued, so that onSnapshotClosed runs after the snapshot's own close handling has returned.
    connect(shot, &SnapshotWindow::closed, this, &VideoWindow::onSnapshotClosed,
            Qt::QueuedConnection);
    shot->show();
}

void VideoWindow::onSnapshotClosed()
{
    action(VideoCommand::CaptureImage)->setEnabled(true);
    if (m_snapshot)
        m_snapshot->deleteLater();
    // Cleared at once, because the deferred deletion would otherwise leave the old snapshot in the
    // pointer and openSnapshot would return early.
    m_snapshot = nullptr;
}

void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // Enter does not close a video window
        return;
    case Qt::Key_Escape:
        event->accept();
        // Takes the same way as the menu's Close, so closeEvent runs and the main window is told.
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- The own camera.

CMyVideoDlg::CMyVideoDlg(CameraView& camera, UiSink& mainWindow, UiLanguage lang, QWidget* parent)
    : VideoWindow(VideoWindowKind::MyVideo, lang, true, mainWindow, parent)
    , m_camera(camera)
{
    setLarge(true);
    m_previewTimer = new QTimer(this);
    m_previewTimer->setInterval(kPreviewMs);
    connect(m_previewTimer, &QTimer::timeout, this, &CMyVideoDlg::refreshPreview);
    runCameraSelect = [](CCameraSelect& dialog) { return dialog.exec(); };
}

void CMyVideoDlg::onCommand(VideoCommand command)
{
    if (command == VideoCommand::SelectCamera) {
        selectCamera();
        return;
    }
    VideoWindow::onCommand(command);
}

void CMyVideoDlg::refreshPreview()
{
    picture()->setPicture(m_camera.preview());
}

SnapshotWindow* CMyVideoDlg::makeSnapshot()
{
    return new CVideoFrame(m_camera, language(), isLarge(), this);
}

void CMyVideoDlg::selectCamera()
{
    CCameraSelect dialog(m_camera.cameraNames(), language(), this);
    // A negative index means no camera was picked, so even an accepted dialog then leaves the
    // camera as it is.
    if (runCameraSelect(dialog) == QDialog::Accepted && dialog.index() >= 0)
        m_camera.chooseCamera(dialog.index());
}

void CMyVideoDlg::closeEvent(QCloseEvent* event)
{
    // Closed by the menu, Esc or the close box alike: the camera goes off with its window.
    m_camera.stopCapture();
    // Drops the last frame, so the picture turns black instead of keeping a still of the camera.
    picture()->setPicture(nullptr);
    event->accept();
    m_mainWindow.post(UiMsg::WM_MY_VIDEO_CLOSED, 0, 0);
}

void CMyVideoDlg::showEvent(QShowEvent* event)
{
    VideoWindow::showEvent(event);
    // The timer runs only between show and hide, so a hidden window takes no frames. The first one
    // comes one interval, 50 ms, after showing.
    m_previewTimer->start();
}

void CMyVideoDlg::hideEvent(QHideEvent* event)
{
    m_previewTimer->stop();
    VideoWindow::hideEvent(event);
}

// ---- The contact's video.

bool CHisVideoDlg::s_displayLarge = true;

CHisVideoDlg::CHisVideoDlg(PartnerVideoView& video, UiSink& mainWindow, UiLanguage lang,
                           QWidget* parent)
    : VideoWindow(VideoWindowKind::HisVideo, lang, false, mainWindow, parent)
    , m_video(video)
{
    s_displayLarge = true;
    setLarge(true);
    // Takes a frame that was decoded before the window opened, so the picture need not wait for
    // the next one.
    frameArrived();
}

void CHisVideoDlg::frameArrived()
{
    // Fetches the frame current now, not the one that caused the call. If several queued calls
    // find the same frame, setPicture ignores the repeats.
    picture()->setPicture(m_video.decodedFrame());
}

SnapshotWindow* CHisVideoDlg::makeSnapshot()
{
    // The frame is immutable: holding it is the copy.
    return new CVideoHisFame(m_video.decodedFrame(), language(), s_displayLarge, this);
}

void CHisVideoDlg::setLarge(bool large)
{
    s_displayLarge = large;
    VideoWindow::setLarge(large);
}

void CHisVideoDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Should the message be handled within this call, the controller's deleteLater still keeps the
    // window alive until the event handler has returned.
    m_mainWindow.send(UiMsg::WM_HIS_VIDEO_CLOSED, 0, 0);
}

} // namespace norvelo
