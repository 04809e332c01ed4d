// SPDX-License-Identifier: GPL-3.0-or-later
// The video windows offscreen, against a fake camera and partner.
#include "fakes/recording_ui_sink.h"
#include "media/test_pattern_capture.h"
#include "media/ui/camera_select_dlg.h"
#include "media/ui/snapshot_windows.h"
#include "media/ui/video_picture.h"
#include "media/ui/video_texts.h"
#include "media/ui/video_windows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace norvelo::test {

namespace {

// Runs the own-camera window, the contact's window, their snapshot windows and the camera chooser
// as real Qt widgets, with fakes behind them and a recording sink in place of the main window. A
// frame pointer set in a fake travels to the picture widget and on to a snapshot; commands go in
// through menu actions or onCommand, and their effects are read back from the fakes' counters and
// the sink's messages. The tests build their own fakes and windows, but the contact window's large
// or small choice is static and outlives a window. Results that come through the event loop are
// waited for.
class FakeCamera final : public CameraView {
public:
    std::vector<std::string> cameraNames() override { return names; }
    void chooseCamera(int index) override { chosen.push_back(index); }
    void stopCapture() override { ++stops; }
    std::shared_ptr<const RgbImage> preview() const override { return frame; }
    // Hands out the same pointer as preview(), so a test can tell by comparing pointers that a
    // snapshot holds the grabbed frame itself; the counter shows how often the window asked.
    std::shared_ptr<const RgbImage> grabSnapshot() override
    {
        ++grabs;
        return frame;
    }

    std::vector<std::string> names{"Cam A", "Cam B"};
    std::shared_ptr<const RgbImage> frame = std::make_shared<const RgbImage>(RenderTestPattern(12));
    std::vector<int> chosen;
    int stops = 0;
    int grabs = 0;
};

class FakePartner final : public PartnerVideoView {
public:
    std::shared_ptr<const RgbImage> decodedFrame() const override { return frame; }
    // Null until a test sets it, which stands for a contact whose video has not yet delivered a
    // frame.
    std::shared_ptr<const RgbImage> frame;
};

void processEvents()
{
    // Handling one event can post another, so a few rounds are run rather than one.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(VideoWindows, TitlesAndMenusFollowTheWindowsLanguage)
{
    FakeCamera camera;
    FakePartner partner;
    RecordingUiSink main;
    struct Case {
        UiLanguage lang;
        const char* mine;
        const char* his;
        const char* capture;
    };
    const Case cases[] = {
        {UiLanguage::Chinese, "我的图像", "好友的图像", "捕捉图像(&I)"},
        {UiLanguage::English, "My Video", "Contact’s Video", "Capture Image(&I)"},
        {UiLanguage::Japanese, "私の映像", "相手の映像", "ｲﾒｰｼﾞのキャプチャ(&C)"},
    };
    // Both windows are built anew for each language, so the texts come from construction and not
    // from Retranslate, which the next test covers.
    for (const Case& c : cases) {
        CMyVideoDlg mine(camera, main, c.lang, nullptr);
        CHisVideoDlg his(partner, main, c.lang, nullptr);
        EXPECT_EQ(mine.windowTitle(), QString::fromUtf8(c.mine));
        EXPECT_EQ(his.windowTitle(), QString::fromUtf8(c.his));
        EXPECT_EQ(mine.action(VideoCommand::CaptureImage)->text(), QString::fromUtf8(c.capture));
        // The contact's window has no camera items of its own.
        EXPECT_NE(mine.action(VideoCommand::SelectCamera), nullptr);
        // A null action means the command is absent from this window's menu, not merely disabled.
        EXPECT_EQ(his.action(VideoCommand::SelectCamera), nullptr);
        EXPECT_EQ(his.action(VideoCommand::CameraManage), nullptr);
        EXPECT_NE(his.action(VideoCommand::Large), nullptr);
    }
    // The snapshot title is asked for directly, since no snapshot window is open in this test.
    EXPECT_EQ(VideoWindowTitle(VideoWindowKind::HisSnapshot, UiLanguage::English),
              QStringLiteral("Capture Contact’s Image"));
}

TEST(VideoWindows, AnOpenWindowAndItsSnapshotFollowALanguageSwitch)
{
    FakeCamera camera;
    RecordingUiSink main;
    CMyVideoDlg mine(camera, main, UiLanguage::Japanese, nullptr);
    mine.show();
    mine.onCommand(VideoCommand::CaptureImage);
    // Stops here on null, because the lines below dereference the snapshot.
    ASSERT_NE(mine.snapshot(), nullptr);
    // One call on the owner must also reach the open snapshot, whose language and title are
    // checked further down.
    mine.Retranslate(UiLanguage::English);
    EXPECT_EQ(mine.language(), UiLanguage::English);
    EXPECT_EQ(mine.windowTitle(), QStringLiteral("My Video"));
    EXPECT_EQ(mine.action(VideoCommand::CaptureImage)->text(), QStringLiteral("Capture Image(&I)"));
    // Changing the texts must not enable the item again while a snapshot is still open.
    EXPECT_FALSE(mine.action(VideoCommand::CaptureImage)->isEnabled()) << "one snapshot at a time";
    EXPECT_EQ(mine.snapshot()->language(), UiLanguage::English);
    EXPECT_EQ(mine.snapshot()->windowTitle(),
              VideoWindowTitle(VideoWindowKind::MySnapshot, UiLanguage::English));
    // The snapshot closes and its events run while the owning window and the fakes still exist.
    mine.snapshot()->close();
    processEvents();
}

TEST(VideoWindows, LargeAndSmallResizeThePictureAndTheWindow)
{
    FakeCamera camera;
    RecordingUiSink main;
    CMyVideoDlg mine(camera, main, UiLanguage::English, nullptr);
    mine.show();
    processEvents();
    EXPECT_EQ(mine.picture()->size(), QSize(320, 240));
    // The whole window's size, menu and borders included, kept for comparison with the small form.
    const QSize large = mine.size();
    mine.action(VideoCommand::Small)->trigger();
    processEvents();
    EXPECT_FALSE(mine.isLarge());
    EXPECT_TRUE(mine.action(VideoCommand::Small)->isChecked());
    EXPECT_EQ(mine.picture()->size(), QSize(160, 120));
    // The window shrinks by exactly what the picture loses, 320 - 160 by 240 - 120, so the space
    // around the picture stays the same in both sizes.
    EXPECT_EQ(large - mine.size(), QSize(160, 120));
    mine.action(VideoCommand::Large)->trigger();
    processEvents();
    EXPECT_EQ(mine.size(), large);
}

TEST(VideoWindows, TheOwnWindowPreviewsAndStopsTheCameraWhenItCloses)
{
    FakeCamera camera;
    RecordingUiSink main;
    CMyVideoDlg mine(camera, main, UiLanguage::English, nullptr);
    mine.show();
    // The preview arrives through the event loop, so the test waits up to five seconds for it.
    // Equal pointers show that the widget holds the camera's own frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine.picture()->picture() == camera.frame; }, 5000));
    const QImage shown = mine.picture()->grab().toImage();
    // Compares what is painted with the source at the same coordinates; that works because the
    // large picture shows the 320 by 240 frame without scaling.
    EXPECT_EQ(shown.pixelColor(100, 100).rgb(), toQImage(camera.frame).pixelColor(100, 100).rgb());

    // Enter does not close it; Close in the menu does, like the close box, and stops the camera.
    QTest::keyClick(&mine, Qt::Key_Return);
    EXPECT_TRUE(mine.isVisible());
    mine.action(VideoCommand::Close)->trigger();
    EXPECT_FALSE(mine.isVisible());
    // Exactly one stop, so the close path must not stop the capture twice.
    EXPECT_EQ(camera.stops, 1);
    ASSERT_EQ(main.of(UiMsg::WM_MY_VIDEO_CLOSED).size(), 1u);
    // The own window's closing notice is recorded as not sent, while the contact window's, checked
    // in the next test, is recorded as sent.
    EXPECT_FALSE(main.of(UiMsg::WM_MY_VIDEO_CLOSED)[0].sent);
}

TEST(VideoWindows, TheContactsWindowShowsEachFrameAndTellsTheMainWindowItClosed)
{
    FakePartner partner;
    RecordingUiSink main;
    CHisVideoDlg his(partner, main, UiLanguage::English, nullptr);
    his.show();
    EXPECT_EQ(his.picture()->picture(), nullptr);
    partner.frame = std::make_shared<const RgbImage>(RenderTestPattern(3));
    // The picture changes within this call: the check that follows runs no events first.
    his.frameArrived();
    EXPECT_EQ(his.picture()->picture(), partner.frame);

    his.action(VideoCommand::Small)->trigger();
    // Static, so it can be read without a window and keeps its value until something sets it
    // again.
    EXPECT_FALSE(CHisVideoDlg::displayLarge());
    // Escape closes this window and so produces the notice, whereas Enter left the own window open
    // in the test before.
    QTest::keyClick(&his, Qt::Key_Escape);
    ASSERT_EQ(main.of(UiMsg::WM_HIS_VIDEO_CLOSED).size(), 1u);
    EXPECT_TRUE(main.of(UiMsg::WM_HIS_VIDEO_CLOSED)[0].sent);
    // A new window starts large again.
    CHisVideoDlg again(partner, main, UiLanguage::English, nullptr);
    // Construction alone puts the size back to large; the new window is never shown.
    EXPECT_TRUE(CHisVideoDlg::displayLarge());
}

TEST(VideoWindows, OneSnapshotAtATimeAndItsPictureStaysWhenTheVideoMoves)
{
    FakePartner partner;
    partner.frame = std::make_shared<const RgbImage>(RenderTestPattern(1));
    RecordingUiSink main;
    CHisVideoDlg his(partner, main, UiLanguage::English, nullptr);
    his.show();
    his.action(VideoCommand::Small)->trigger();
    his.action(VideoCommand::CaptureImage)->trigger();
    SnapshotWindow* shot = his.snapshot();
    ASSERT_NE(shot, nullptr);
    // The snapshot takes over the size the video window has at the moment of capture, here small.
    EXPECT_FALSE(shot->isLarge());
    EXPECT_FALSE(his.action(VideoCommand::CaptureImage)->isEnabled());
    // Triggering a disabled action does nothing, so the command is given directly to check that
    // the window itself also refuses a second snapshot.
    his.onCommand(VideoCommand::CaptureImage);
    EXPECT_EQ(his.snapshot(), shot);

    partner.frame = std::make_shared<const RgbImage>(RenderTestPattern(2));
    his.frameArrived();
    // The video moved on to pattern 2 by a new frame object, and the snapshot still shows number
    // 1.
    EXPECT_EQ(ReadTestPatternNumber(*shot->picture()), 1u);

    shot->onCommand(VideoCommand::Exit);
    // The owner forgets the snapshot only once events have run, and the capture item is enabled
    // again after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return his.snapshot() == nullptr; }, 5000));
    EXPECT_TRUE(his.action(VideoCommand::CaptureImage)->isEnabled());
}

TEST(VideoWindows, ASnapshotIsSavedAsABitmapAndAFailedSaveIsShown)
{
    FakeCamera camera;
    RecordingUiSink main;
    CMyVideoDlg mine(camera, main, UiLanguage::English, nullptr);
    mine.show();
    mine.action(VideoCommand::CaptureImage)->trigger();
    SnapshotWindow* shot = mine.snapshot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(camera.grabs, 1);
    ASSERT_EQ(shot->picture(), camera.frame);

    const auto file = std::filesystem::path(::testing::TempDir()) / "video_window_shot.bmp";
    std::vector<QString> errors;
    // Replacing both hooks keeps real dialogs from opening and waiting for a user; the errors land
    // in the vector instead.
    shot->showError = [&](QWidget*, const QString& text) { errors.push_back(text); };
    shot->askPath = [&](QWidget*) { return QString::fromStdString(file.string()); };
    shot->onCommand(VideoCommand::SaveAs);
    EXPECT_TRUE(errors.empty());
    // A 24-bit bitmap of 320 by 240: 54 bytes of headers plus 320 * 240 * 3 = 230400 bytes of
    // pixels. A row is 960 bytes, a multiple of four, so it needs no padding.
    EXPECT_EQ(std::filesystem::file_size(file), 230454u);
    std::filesystem::remove(file);

    shot->askPath = [&](QWidget*) { return QStringLiteral("/nonexistent-folder/shot.bmp"); };
    shot->onCommand(VideoCommand::SaveAs);
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("The picture could not be saved.")));

    // A cancelled dialog writes nothing and says nothing.
    shot->askPath = [](QWidget*) { return QString(); };
    shot->onCommand(VideoCommand::SaveAs);
    // Still the one error from the failed save above.
    EXPECT_EQ(errors.size(), 1u);
}

TEST(VideoWindows, ChoosingACameraRestartsTheCaptureOnIt)
{
    FakeCamera camera;
    RecordingUiSink main;
    CMyVideoDlg mine(camera, main, UiLanguage::Japanese, nullptr);
    // Stands in for running the dialog modally: it works the controls and returns the result code
    // that the window then acts on.
    mine.runCameraSelect = [](CCameraSelect& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("カメラの選択"));
        EXPECT_EQ(dialog.cameraList()->count(), 2);
        EXPECT_EQ(dialog.cameraList()->currentIndex(), 0);
        dialog.cameraList()->setCurrentIndex(1);
        // The button is found by its object name, and clicking it accepts the dialog with the
        // second camera selected.
        dialog.findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
        return dialog.result();
    };
    mine.action(VideoCommand::SelectCamera)->trigger();
    // The index counts from zero, so 1 is "Cam B".
    EXPECT_EQ(camera.chosen, std::vector<int>{1});

    mine.runCameraSelect = [](CCameraSelect& dialog) {
        dialog.reject();
        return dialog.result();
    };
    mine.action(VideoCommand::SelectCamera)->trigger();
    // A rejected dialog must not reach the camera, so the list keeps its single entry.
    EXPECT_EQ(camera.chosen, std::vector<int>{1});
}

TEST(CameraSelect, WithoutCamerasTheListIsEmpty)
{
    CCameraSelect dialog({}, UiLanguage::Chinese);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择摄像机"));
    EXPECT_EQ(dialog.cameraList()->count(), 0);
    // An empty list has no current entry, which Qt reports as -1; a caller must not take the index
    // for a camera without checking it.
    EXPECT_EQ(dialog.index(), -1);
}

} // namespace

} // namespace norvelo::test
