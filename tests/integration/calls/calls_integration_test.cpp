// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and a development server in this process, on loopback: each client a whole
// engine with its command link, NAT test, link machines, call machine and voice engine on
// WAV files, its threads running in real time. The two become friends, link up and call.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "media/file_audio_backend.h"
#include "media/signal_tools.h"
#include "media/wav_file.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;
using enum CallState;

constexpr double kAliceHz = 500.0;
constexpr double kBobHz = 1100.0;

// One client, as the application puts it together, with the windows played by the test: it
// speaks a tone from its input WAV and writes what it hears to its output WAV.
class Client {
public:
    Client(const ServerAddresses& servers, const std::string& dir, const std::string& id,
           double toneHz)
        : id(id)
        , m_inWav(dir + "/" + id + "_in.wav")
        , m_outWav(dir + "/" + id + "_out.wav")
        , m_client(setup(servers, dir, id, toneHz))
        , calls(m_client.client().calls())
        , voice(m_client.client().voice())
        , ui(m_client.ui)
    {
        engine = &m_client.engine();
        engine->hooks.AutoAnswerOn = [this] { return autoAnswer.load(); };
        // The main window: auto-answer answers, a hang-up request hangs up.
        ui.onSend = [this](UiMsg msg, std::uintptr_t, std::intptr_t) -> std::intptr_t {
            if (msg == UiMsg::WM_AUTO_ANSWER)
                setCallState(CallAnswer);
            if (msg == UiMsg::WM_HANG_UP)
                calls.HangUpCall();
            return 1;
        };
    }

    void logIn(const std::string& password)
    {
        ASSERT_NO_FATAL_FAILURE(m_client.logIn(password));
        EXPECT_TRUE(m_client.client().codec().isLoaded());
    }
    // Through the client's own block list, as the block-list window changes it.
    void block(std::u16string_view other)
    {
        EngineLockGuard guard(engine->lock());
        m_client.client().blockList().add(other);
    }
    void addFriend(const std::string& other, bool block = false)
    {
        m_client.befriend(other, block);
    }
    bool linkedTo(const std::string& other)
    {
        EngineLockGuard guard(engine->lock());
        return engine->localUser()->NatTestState == NatTestState::Finished &&
               m_client.linkedTo(other);
    }
    bool retryPending(RetryKind kind)
    {
        EngineLockGuard guard(engine->lock());
        return engine->retryTable() &&
               engine->retryTable()->find(static_cast<std::uint8_t>(kind), {}).has_value();
    }
    CallState callState()
    {
        EngineLockGuard guard(engine->lock());
        return engine->localUser()->CallState;
    }
    void setCallState(CallState s)
    {
        EngineLockGuard guard(engine->lock());
        engine->localUser()->CallState = s;
    }
    void dial(const std::string& other)
    {
        EngineLockGuard guard(engine->lock());
        engine->g_DialledUserId = MakeUserId(other);
        engine->localUser()->CallState = CallDial;
    }
    bool waitState(CallState s, std::chrono::milliseconds timeout = 20s)
    {
        return waitUntil([&] { return callState() == s; }, timeout);
    }
    std::vector<std::uintptr_t> logCalls() const
    {
        std::vector<std::uintptr_t> out;
        for (const auto& m : ui.of(UiMsg::WM_LOG_CALL))
            out.push_back(m.wParam);
        return out;
    }
    // What came out of this client's speaker so far.
    std::vector<std::int16_t> heard()
    {
        voice.StopVoiceAudio();
        auto samples = readVoiceWav(m_outWav);
        return samples ? samples.value() : std::vector<std::int16_t>{};
    }

    const std::string id;

private:
    TestClient::Setup setup(const ServerAddresses& servers, const std::string& dir,
                            const std::string& who, double toneHz)
    {
        EXPECT_TRUE(writeVoiceWav(m_inWav, tone(toneHz, 8000 * 4, 6000.0)));
        TestClient::Setup s;
        s.servers = servers;
        s.id = who;
        s.dataFolder = dir + "/" + who;
        std::filesystem::create_directories(s.dataFolder);
        s.audio = std::make_unique<FileAudioBackend>(m_inWav, m_outWav);
        return s;
    }

    std::string m_inWav;
    std::string m_outWav;
    TestClient m_client;

public:
    Engine* engine = nullptr;
    CallMachine& calls;
    VoiceAudioEngine& voice;
    RecordingUiSink& ui;
    std::atomic<bool> autoAnswer{false};
};

class CallsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        ASSERT_TRUE(CreateAccounts(server, {"alice", "bob"}, "pw"));
        alice = std::make_unique<Client>(AddressesOf(server), dir, "alice", kAliceHz);
        bob = std::make_unique<Client>(AddressesOf(server), dir, "bob", kBobHz);
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
    }

    // Both log in; each has the other as a friend unless told otherwise; both links come up.
    void bringUp(bool aliceHasBob = true, bool bobHasAlice = true)
    {
        if (aliceHasBob)
            alice->addFriend("bob");
        if (bobHasAlice)
            bob->addFriend("alice");
        alice->logIn("pw");
        bob->logIn("pw");
        if (aliceHasBob) {
            ASSERT_TRUE(waitUntil([&] { return alice->linkedTo("bob"); }, 60s));
        }
        if (bobHasAlice) {
            ASSERT_TRUE(waitUntil([&] { return bob->linkedTo("alice"); }, 60s));
        }
    }
    // Alice calls Bob and Bob answers.
    void talk()
    {
        alice->dial("bob");
        ASSERT_TRUE(bob->ui.waitFor(UiMsg::WM_INCOMING_CALL, 10s));
        ASSERT_TRUE(bob->waitState(CallRingIn));
        EXPECT_EQ(alice->callState(), CallRingOut);
        bob->setCallState(CallAnswer);
        ASSERT_TRUE(bob->waitState(CallTalking));
        ASSERT_TRUE(alice->waitState(CallTalking));
    }

    ds::ServerRunner server;
    TempFolder folder{"calls"};
    std::string dir;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

TEST_F(CallsIntegrationTest, PlacedRungAcceptedAndHungUpByEitherSide)
{
    bringUp();
    talk();
    for (Client* c : {alice.get(), bob.get()}) {
        ASSERT_TRUE(waitUntil([&] { return c->voice.state() == VoiceAudioEngine::Running; }, 5s));
        EXPECT_EQ(c->engine->IsCallAudioActive(), 1);
        EXPECT_EQ(c->calls.speakerState(), 1);
    }
    ASSERT_TRUE(alice->ui.waitFor(UiMsg::WM_LOG_CALL, 5s));
    EXPECT_EQ(alice->logCalls(), std::vector<std::uintptr_t>{call_log::OutgoingAnswered});
    EXPECT_EQ(bob->logCalls(), std::vector<std::uintptr_t>{call_log::IncomingAnswered});

    // The caller hangs up.
    alice->calls.HangUpCall();
    ASSERT_TRUE(alice->waitState(CallIdle));
    ASSERT_TRUE(bob->waitState(CallIdle));
    for (Client* c : {alice.get(), bob.get()}) {
        ASSERT_TRUE(waitUntil([&] { return c->voice.state() == VoiceAudioEngine::Stopped; }, 5s));
        EXPECT_EQ(c->engine->IsCallAudioActive(), 0);
    }
    // A user who calls back at once could still be hung up on by the last call's hang-up
    // resends as they arrive; this one waits until they are over.
    ASSERT_TRUE(waitUntil([&] { return !alice->retryPending(RetryKind::RetryCallHangUp); }, 5s));

    // Bob calls back, Alice answers at once by herself, and Alice, the callee, hangs up.
    alice->autoAnswer = true;
    bob->dial("alice");
    ASSERT_TRUE(alice->waitState(CallTalking));
    ASSERT_TRUE(bob->waitState(CallTalking));
    EXPECT_EQ(alice->ui.of(UiMsg::WM_AUTO_ANSWER).size(), 1u);
    alice->calls.HangUpCall();
    ASSERT_TRUE(bob->waitState(CallIdle));
    ASSERT_TRUE(alice->waitState(CallIdle));
    EXPECT_EQ(bob->logCalls(), (std::vector<std::uintptr_t>{call_log::IncomingAnswered,
                                                            call_log::OutgoingAnswered}));
}

TEST_F(CallsIntegrationTest, VoiceFlowsBothWays)
{
    bringUp();
    talk();
    // Enough speech for the reordering delay and a second of tone on each side.
    ASSERT_TRUE(waitUntil(
        [&] { return alice->voice.PlayedBlocks() >= 25 && bob->voice.PlayedBlocks() >= 25; }, 20s));
    const auto bobHeard = bob->heard();
    const auto aliceHeard = alice->heard();
    ASSERT_GT(bobHeard.size(), 8000u);
    ASSERT_GT(aliceHeard.size(), 8000u);
    EXPECT_GT(goertzelPower(bobHeard, kAliceHz), 20 * goertzelPower(bobHeard, kBobHz));
    EXPECT_GT(goertzelPower(aliceHeard, kBobHz), 20 * goertzelPower(aliceHeard, kAliceHz));
}

TEST_F(CallsIntegrationTest, ACalleeWhoIsNotAFriendIsAddedLinkedAndRung)
{
    // Neither knows the other: Alice's call alone puts Bob into her table and links them.
    bringUp(/*aliceHasBob=*/false, /*bobHasAlice=*/false);
    alice->dial("bob");
    ASSERT_TRUE(alice->waitState(CallWaitLink));
    {
        EngineLockGuard guard(alice->engine->lock());
        const FriendRecord* f = alice->engine->friends().find(MakeUserId("bob"));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->IsFriend, 0u);
        EXPECT_EQ(f->ContactedMe, 1u);
    }
    ASSERT_TRUE(bob->ui.waitFor(UiMsg::WM_INCOMING_CALL, 30s));
    ASSERT_TRUE(alice->waitState(CallRingOut));
    bob->setCallState(CallAnswer);
    ASSERT_TRUE(alice->waitState(CallTalking));
}

TEST_F(CallsIntegrationTest, ABlockedCallerIsRefused)
{
    bringUp();
    // Typed in another case than the id's: the list keeps ids as the id rule has them.
    bob->block(u"Alice");
    alice->dial("bob");
    ASSERT_TRUE(alice->waitState(CallRingOut));
    // Until every one of the ten call requests has gone out.
    ASSERT_TRUE(waitUntil([&] { return !alice->retryPending(RetryKind::RetryCallRequest); }, 10s));
    EXPECT_EQ(bob->callState(), CallIdle);
    EXPECT_TRUE(bob->ui.of(UiMsg::WM_INCOMING_CALL).empty());
    EXPECT_EQ(alice->callState(), CallRingOut);
}

TEST_F(CallsIntegrationTest, LostKeepAlivesEndTheCall)
{
    bringUp();
    talk();
    // Bob's threads stop: he sends nothing more, and Alice, who keeps alive every 3 s, gives
    // the call up after eight unanswered keep-alives.
    bob->engine->StopEngineThreads();
    ASSERT_TRUE(alice->waitState(CallIdle, 60s));
    // The hang-up stops the voice right after it leaves the call state.
    EXPECT_TRUE(waitUntil([&] { return alice->engine->IsCallAudioActive() == 0; }, 5s));
    EXPECT_FALSE(alice->ui.of(UiMsg::WM_HANG_UP).empty());
}

} // namespace

} // namespace norvelo::test
