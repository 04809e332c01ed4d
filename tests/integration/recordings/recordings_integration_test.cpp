// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and a development server in this process, on loopback, each a whole engine on
// WAV files: Alice says a tune, Bob records her during the call, and after it Bob plays the
// recording back through his player. What his speaker gives out must be Alice's tune.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "media/file_audio_backend.h"
#include "media/signal_tools.h"
#include "media/voice_message_player.h"
#include "media/voice_recording.h"
#include "media/wav_file.h"
#include "support/test_client.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using enum CallState;

// Half a second of silence, 2.4 s of a tune and half a second of silence, said in a loop.
constexpr std::size_t kLead = 4000;
std::vector<std::int16_t> speech()
{
    return melody(8000 * 24 / 10);
}
std::vector<std::int16_t> said()
{
    std::vector<std::int16_t> s(kLead + 8000 * 24 / 10 + 4000, 0);
    const auto tune = speech();
    std::copy(tune.begin(), tune.end(), s.begin() + kLead);
    return s;
}

class RecordingsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "recordings_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ds::TestConnection maker(server.tcp());
        for (const char* id : {"alice", "bob"}) {
            maker.send(ds::AccountRequest(id, "pw"));
            ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
        }
        ASSERT_TRUE(writeVoiceWav(dir + "/alice_in.wav", said()));
        ASSERT_TRUE(writeVoiceWav(dir + "/bob_in.wav", std::vector<std::int16_t>(960, 0)));
        alice = make("alice");
        bob = make("bob");
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
        fs::remove_all(dir);
    }

    std::unique_ptr<TestClient> make(const std::string& id)
    {
        TestClient::Setup s;
        s.servers.commandLink = server.tcp();
        s.servers.primaryUdp = server.udpFirst();
        s.servers.secondaryUdp = server.udpSecond();
        s.id = id;
        s.dataFolder = dir + "/" + id;
        fs::create_directories(s.dataFolder);
        s.audio = std::make_unique<FileAudioBackend>(dir + "/" + id + "_in.wav",
                                                     dir + "/" + id + "_out.wav");
        return std::make_unique<TestClient>(std::move(s));
    }
    CallState state(TestClient& c)
    {
        EngineLockGuard guard(c.engine().lock());
        return c.engine().localUser()->CallState;
    }
    void setState(TestClient& c, CallState s)
    {
        EngineLockGuard guard(c.engine().lock());
        c.engine().localUser()->CallState = s;
    }

    ds::ServerRunner server;
    std::string dir;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
};

TEST_F(RecordingsIntegrationTest, ARecordingOfThePartnerPlaysBackAsHeSpoke)
{
    alice->befriend("bob");
    bob->befriend("alice");
    alice->logIn("pw");
    bob->logIn("pw");
    ASSERT_TRUE(waitUntil([&] { return alice->linkedTo("bob") && bob->linkedTo("alice"); }, 60s));

    {
        EngineLockGuard guard(alice->engine().lock());
        alice->engine().g_DialledUserId = MakeUserId("bob");
        alice->engine().localUser()->CallState = CallDial;
    }
    ASSERT_TRUE(waitUntil([&] { return state(*bob) == CallRingIn; }, 20s));
    setState(*bob, CallAnswer);
    ASSERT_TRUE(waitUntil([&] { return state(*alice) == CallTalking; }, 20s));

    // Bob records Alice for long enough to hold one whole tune of her loop.
    Client& b = bob->client();
    std::optional<Result<fs::path>> path;
    bob->onLoop([&] { path = NextRecordingPath(b.recordingsFolder(), "alice"); });
    ASSERT_TRUE(path->ok()) << (*path).error().message;
    const fs::path file = (*path).value();
    bob->onLoop([&] {
        b.recorder().start(file, RecordingTime::Local(std::chrono::system_clock::now()),
                           VoiceRecorder::Clock::now());
    });
    const std::uint64_t frames = 4 * (said().size() + speech().size()) / kBlockSamples + 16;
    ASSERT_TRUE(waitUntil(
        [&] { return bob->onLoop([&] { return b.recorder().frameCount(); }) >= frames; }, 30s));
    std::optional<Result<bool>> written;
    bob->onLoop([&] { written = b.recorder().stop(VoiceRecorder::Clock::now()); });
    ASSERT_TRUE(written->ok()) << (*written).error().message;

    alice->client().calls().HangUpCall();
    ASSERT_TRUE(waitUntil([&] { return state(*bob) == CallIdle; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return b.voice().state() == VoiceAudioEngine::Stopped; }, 10s));

    auto recording = ReadVoiceRecording(file);
    ASSERT_TRUE(recording.ok()) << recording.error().message;
    EXPECT_GE(recording->frameCount(), frames);
    // Its length is the wall time of the recording, some 30 ms a frame.
    EXPECT_GT(recording->header.durationMs, frames * 30 / 2);

    // The player reopens the speaker's file: it then holds the playback alone.
    ASSERT_EQ(bob->onLoop([&] { return b.player().StartPlayback(file); }), 1);
    ASSERT_TRUE(waitUntil([&] { return !b.player().IsPlaybackActive(); }, 60s));
    EXPECT_GE(bob->ui.of(UiMsg::WM_PLAYER_CHANGED).size(), 2u);
    ASSERT_EQ(b.voice().state(), VoiceAudioEngine::Stopped);

    auto heard = readVoiceWav(dir + "/bob_out.wav");
    ASSERT_TRUE(heard);
    const LagScore found = findAnywhere(speech(), heard.value());
    RecordProperty("correlation_x1000", static_cast<int>(found.score * 1000));
    EXPECT_GT(found.score, 0.8) << "lag " << found.lag;
}

} // namespace
} // namespace norvelo::test
