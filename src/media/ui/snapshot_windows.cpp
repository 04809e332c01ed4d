// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/snapshot_windows.h"

#include "media/bmp_file.h"
#include "media/ui/video_picture.h"
#include "media/ui/video_texts.h"
#include "res/resource_images.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

namespace norvelo {

// Builds a top-level window with a File menu above one picture; the subclasses supply that
// picture, on first show or at construction. Both menu actions go through onCommand, to the save
// or to close().
SnapshotWindow::SnapshotWindow(VideoWindowKind kind, UiLanguage lang, bool large, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_kind(kind)
    , m_language(lang)
{
    setWindowTitle(VideoWindowTitle(kind, lang));
    setWindowIcon(ResourceImages::icon(IconId::Application));
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(VideoMenuTitle(0, lang));
    m_fileMenu = file;
    for (const VideoCommand c : {VideoCommand::SaveAs, VideoCommand::Exit}) {
        QAction* a = file->addAction(VideoMenuText(c, lang));
        // Retranslate finds the actions again by these names, so both places must build them
        // alike.
        a->setObjectName(QStringLiteral("ctl_%1").arg(toInt(c)));
        connect(a, &QAction::triggered, this, [this, c] { onCommand(c); });
    }
    m_picture = new VideoPicture(this);
    m_picture->setLarge(large);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    layout->addWidget(m_picture);
    // Ties the window to the size its content asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // askPath and showError are replaceable members and these are their defaults. An empty path
    // means the user cancelled.
    askPath = [](QWidget* p) {
        QFileDialog dialog(p);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(SnapshotSaveFilter());
        // Added when the typed name has no suffix: "shot" becomes "shot.BMP".
        dialog.setDefaultSuffix(QStringLiteral("BMP"));
        // The dialog asks before an existing file is replaced.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    };
    showError = [](QWidget* p, const QString& text) {
        QMessageBox::warning(p, p->windowTitle(), text);
    };
}

// The language is stored as well, because SaveSnapshotBmp words its error text with it later.
void SnapshotWindow::Retranslate(UiLanguage lang)
{
    m_language = lang;
    setWindowTitle(VideoWindowTitle(m_kind, lang));
    m_fileMenu->setTitle(VideoMenuTitle(0, lang));
    for (const VideoCommand c : {VideoCommand::SaveAs, VideoCommand::Exit})
        if (auto* a = findChild<QAction*>(QStringLiteral("ctl_%1").arg(toInt(c))))
            a->setText(VideoMenuText(c, lang));
}

const std::shared_ptr<const RgbImage>& SnapshotWindow::picture() const
{
    return m_picture->picture();
}

bool SnapshotWindow::isLarge() const
{
    return m_picture->isLarge();
}

void SnapshotWindow::setLarge(bool large)
{
    m_picture->setLarge(large);
}

void SnapshotWindow::setPicture(std::shared_ptr<const RgbImage> picture)
{
    m_picture->setPicture(std::move(picture));
}

void SnapshotWindow::onCommand(VideoCommand command)
{
    switch (command) {
    case VideoCommand::SaveAs:
        SaveSnapshotBmp();
        break;
    case VideoCommand::Exit:
        close();
        break;
    default:
        break;
    }
}

// A cancelled dialog ends silently. With no picture nothing is written and an error without a
// message stands in, so the user sees the general failure text alone; a write error adds its
// message on a second line.
void SnapshotWindow::SaveSnapshotBmp()
{
    const QString path = askPath ? askPath(this) : QString();
    if (path.isEmpty())
        return;
    const auto& shown = picture();
    const auto written =
        shown ? writeBmpFile(path.toStdString(), *shown) : Result<BmpWritten>(Error{0, {}});
    if (!written && showError) {
        QString text = SnapshotSaveFailedText(m_language);
        if (!written.error().message.empty())
            text += QStringLiteral("\n") + QString::fromStdString(written.error().message);
        showError(this, text);
    }
}

void SnapshotWindow::closeEvent(QCloseEvent* event)
{
    // Without a video window to destroy it, the window closes by itself.
    if (parentWidget()) {
        // With a parent, closing is reported through closed() and the receiver disposes of the
        // window. Exit comes this way too, through close().
        event->accept();
        emit closed();
    } else {
        QWidget::closeEvent(event);
    }
}

// Keeps a reference to the camera view, which must still exist when the window is first shown, as
// the picture is taken then.
CVideoFrame::CVideoFrame(CameraView& camera, UiLanguage lang, bool large, QWidget* parent)
    : SnapshotWindow(VideoWindowKind::MySnapshot, lang, large, parent)
    , m_camera(camera)
{}

void CVideoFrame::showEvent(QShowEvent* event)
{
    SnapshotWindow::showEvent(event);
    // A window can be shown again after being hidden; the flag keeps the first picture. It is set
    // before the grab, and a grab that yields no picture is not repeated.
    if (m_grabbed)
        return;
    m_grabbed = true;
    setPicture(m_camera.grabSnapshot());
}

// The frame is handed over ready-made and shared rather than copied, so this window needs no
// camera and has its picture before it is shown.
CVideoHisFame::CVideoHisFame(std::shared_ptr<const RgbImage> frame, UiLanguage lang, bool large,
                             QWidget* parent)
    : SnapshotWindow(VideoWindowKind::HisSnapshot, lang, large, parent)
{
    setPicture(std::move(frame));
}

} // namespace norvelo
