// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "engine/engine.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "media/ui/recording_feature.h"
#include "media/voice_recording.h"
#include "platform/qt/qt_reactor.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// The main window over a real client whose server is a closed loopback port, with the
// recording registered on it and its errors collected.
struct RecordingWindow : ::testing::Test {
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<RecordingFeature> feature;
    std::vector<std::string> errors;

    void SetUp() override
    {
        EngineConfig config;
        config.servers = *LoadServerAddresses("127.0.0.1:1", "127.0.0.1:1");
        config.nPort = 0;
        ClientOptions options;
        options.config = config;
        options.dataFolder = data.path().toStdString();
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        feature = std::make_unique<RecordingFeature>(
            *dlg, *client, [this](const std::string& text) { errors.push_back(text); });
        ASSERT_TRUE(dlg->registerFeature(*feature));
        dlg->setTrayAvailable(true);
        dlg->OnInitDialog();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // The partner's record is made when the first paint starts the network.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                EngineLockGuard guard(client->engine().lock());
                return client->engine().callPartner() != nullptr;
            },
            10000));
    }
    void TearDown() override
    {
        dlg->ShutdownApplication();
        dlg->clearFeatures();
        dlg.reset();
        feature.reset();
        client.reset();
    }
    void setPartner(std::u16string_view id)
    {
        EngineLockGuard guard(client->engine().lock());
        WideToUserId(id, client->engine().callPartner()->UserId);
    }
    fs::path rdir() const { return fs::path(data.path().toStdString()) / "RDir"; }
    bool engineSeesRecording()
    {
        const auto& hook = client->engine().hooks.IsCallRecording;
        return hook && hook();
    }
};

TEST_F(RecordingWindow, RecordAndStopRequestsWriteThePartnersFramesOneFileEach)
{
    setPartner(u"bob");
    feature->recordingRequested(2);
    ASSERT_TRUE(client->recorder().active());
    EXPECT_TRUE(engineSeesRecording());
    std::array<std::uint8_t, kCodecFrameBytes> frame{};
    frame.fill(0x5a);
    for (int i = 0; i < 4; ++i)
        client->recorder().append(frame);
    feature->recordingRequested(3);
    EXPECT_FALSE(client->recorder().active());
    EXPECT_FALSE(engineSeesRecording());

    auto first = ReadVoiceRecording(rdir() / "bob" / "bob_0.nvr");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->frameCount(), 4u);
    EXPECT_EQ(first->frames.back(), 0x5a);

    // The call's end stops a running recording; the next one takes the next number.
    feature->recordingRequested(2);
    client->recorder().append(frame);
    UiMessage stop{};
    stop.msg = UiMsg::WM_STOP_CALL_RECORDING;
    feature->handleUiMessage(stop);
    EXPECT_FALSE(client->recorder().active());
    auto second = ReadVoiceRecording(rdir() / "bob" / "bob_1.nvr");
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(second->frameCount(), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordingWindow, AFolderThatCannotBeMadeIsShownAndNothingRecords)
{
    fs::create_directories(rdir());
    std::ofstream(rdir() / "carol") << "not a folder";
    setPartner(u"carol");
    feature->recordingRequested(2);
    EXPECT_FALSE(client->recorder().active());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kRecordingCreateError);

    // A stop with nothing recording shows nothing.
    feature->recordingRequested(3);
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
} // namespace norvelo::test
