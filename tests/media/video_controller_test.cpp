// SPDX-License-Identifier: GPL-3.0-or-later
// The video windows opened and closed through the main window's buttons and messages, on an
// engine whose threads are stepped by hand.
#include "engine/call_fixture.h"
#include "media/fake_video_capture.h"
#include "media/jpeg_image.h"
#include "media/ui/video_controller.h"
#include "media/ui/video_picture.h"
#include "media/ui/video_windows.h"
#include "media/video_engine.h"
#include "media/video_sender.h"
#include "platform/qt/call_queue.h"

#include <QApplication>
#include <QTest>

#include <map>
#include <thread>

namespace norvelo::test {

namespace {

// The main window's part: messages go back to the feature, posted ones later, sent ones at once.
class MainWindowSink final : public UiSink {
public:
    VideoController* feature = nullptr;
    CallQueue calls;
    void post(UiMsg msg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override
    {
        calls.post([this, msg] { feature->onMessage(static_cast<unsigned>(msg)); });
    }
    std::intptr_t send(UiMsg msg, std::uintptr_t, std::intptr_t,
                       std::span<const std::uint8_t>) override
    {
        return feature->onMessage(static_cast<unsigned>(msg)) ? 1 : 0;
    }
};

class Host final : public VideoControllerHost {
public:
    QWidget* window() override { return &main; }
    UiLanguage language() override { return UiLanguage::English; }
    void setVideoButtonChecked(int command, bool on) override { checked[command] = on; }
    void setVideoPoll(bool running) override { poll = running; }
    QWidget main;
    std::map<int, bool> checked;
    bool poll = false;
};

class VideoControllerTest : public CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        video = std::make_unique<VideoEngine>(*engine, *calls, capture);
        video->install();
        video->AllocVideoBuffer();
        feature = std::make_unique<VideoController>(*video, sink, host);
        sink.feature = feature.get();
    }
    void TearDown() override
    {
        feature.reset();
        CallFixture::TearDown();
    }
    // The partner's frame, piece by piece from his socket.
    void deliverFrame(const std::vector<std::uint8_t>& bytes, std::uint32_t firstSerial)
    {
        VideoSender s;
        s.PieceSerial = firstSerial - 1;
        s.setFrame(bytes);
        while (s.pending())
            deliver(s.nextPiece());
    }

    FakeVideoCapture capture;
    std::unique_ptr<VideoEngine> video;
    MainWindowSink sink;
    Host host;
    std::unique_ptr<VideoController> feature;
};

TEST_F(VideoControllerTest, TheOwnVideoButtonOpensTheWindowAndClosingItEndsTheCamera)
{
    EXPECT_TRUE(feature->onCommand(VideoController::kShowMyVideo));
    ASSERT_NE(feature->myVideoWindow(), nullptr);
    EXPECT_TRUE(feature->myVideoWindow()->isVisible());
    EXPECT_EQ(capture.state(), CaptureState::Running);
    EXPECT_EQ(engine->MyVideoOn.load(), 1);
    EXPECT_TRUE(host.checked[VideoController::kShowMyVideo]);
    EXPECT_TRUE(host.poll);
    // A second press only shows the same window.
    CMyVideoDlg* first = feature->myVideoWindow();
    feature->onCommand(VideoController::kShowMyVideo);
    EXPECT_EQ(feature->myVideoWindow(), first);

    // The camera stops by itself; the poll starts it again.
    capture.fail();
    feature->pollVideo();
    EXPECT_EQ(capture.state(), CaptureState::Running);

    QPointer<CMyVideoDlg> window = first;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(feature->myVideoWindow(), nullptr);
    EXPECT_EQ(capture.state(), CaptureState::Stopped);
    EXPECT_EQ(engine->MyVideoOn.load(), 0);
    EXPECT_FALSE(host.checked[VideoController::kShowMyVideo]);
    EXPECT_FALSE(host.poll);
}

TEST_F(VideoControllerTest, TheContactsWindowWatchesAndShowsDecodedFramesOnTheUiThread)
{
    EXPECT_TRUE(feature->onCommand(VideoController::kViewContactVideo));
    ASSERT_NE(feature->hisVideoWindow(), nullptr);
    EXPECT_EQ(video->videoState(), VideoState::WindowOpened);
    EXPECT_EQ(engine->VideoActive.load(), 1);
    EXPECT_TRUE(host.checked[VideoController::kViewContactVideo]);

    talkAsCaller();
    run(10);
    engine->RbThreadTick();
    ASSERT_EQ(video->videoState(), VideoState::Requesting);
    const auto jpeg = encodeJpeg(RenderTestPattern(21), VideoEngine::kQuality);
    ASSERT_TRUE(jpeg);
    deliverFrame(*jpeg, 1);
    engine->RbThreadTick();
    ASSERT_EQ(video->videoState(), VideoState::Arriving);
    deliverFrame(*jpeg, 100);
    // Decoded on a thread of its own, as the RB thread does; the window hears of it through
    // the UI thread's queue.
    std::thread rb([&] { EXPECT_EQ(video->ShowReceivedVideoFrame(), 1); });
    rb.join();
    CHisVideoDlg* his = feature->hisVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return his->picture()->picture() != nullptr; }, 5000));
    EXPECT_EQ(ReadTestPatternNumber(*his->picture()->picture()), 21u);

    QPointer<CHisVideoDlg> window = his;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(video->videoState(), VideoState::ClosedWhileArriving);
    EXPECT_FALSE(host.checked[VideoController::kViewContactVideo]);
}

} // namespace

} // namespace norvelo::test
