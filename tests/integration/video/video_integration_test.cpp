// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and a development server in this process, on loopback, their threads in real
// time: they link up, call, switch their test-pattern cameras on, watch each other, and see
// each other's frames although pieces are lost on the way.
#include "devserver/devserver_harness.h"
#include "engine/call_machine.h"
#include "engine/engine.h"
#include "engine/nat_test.h"
#include "engine/peer_links.h"
#include "engine/user_id.h"
#include "fakes/recording_ui_sink.h"
#include "media/test_pattern_capture.h"
#include "media/video_engine.h"
#include "platform/poll_reactor.h"
#include "serverlink/server_link.h"
#include "serverlink/tcp_transport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

std::uint16_t freePort()
{
    auto s = UdpSocket::open(inet_addr("127.0.0.1"), 0);
    return s.ok() ? s.value().localPort() : 0;
}

class Client {
public:
    Client(const ServerAddresses& servers, const std::string& id, std::uint32_t lossSeed)
        : id(id)
        , m_random(lossSeed)
    {
        EngineConfig c;
        c.servers = servers;
        c.bindIp = inet_addr("127.0.0.1");
        c.nPort = freePort();
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        link = std::make_unique<ServerLink>(*engine, std::make_unique<TcpTransport>(reactor));
        nat = std::make_unique<NatTest>(*engine);
        links = std::make_unique<PeerLinks>(*engine);
        calls = std::make_unique<CallMachine>(*engine);
        video = std::make_unique<VideoEngine>(*engine, *calls, camera);
        link->install();
        nat->install();
        links->install();
        calls->install();
        video->install();
        // One piece in twenty is lost on the way in.
        engine->registerReceiveCase(MsgCode::VideoPiece,
                                    [this](const Received& r, EngineLockGuard& g) {
                                        ++piecesArrived;
                                        if (m_random() % 20 == 0)
                                            return;
                                        video->StoreVideoPiece(r, g);
                                    });
        video->setFrameListener([this] {
            const auto frame = video->decodedFrame();
            std::lock_guard lock(m_seenMutex);
            if (const auto n = ReadTestPatternNumber(*frame))
                seen.insert(*n);
            else
                ++unreadable;
        });
        video->InitVideoSettings();
        video->AllocVideoBuffer();
        video->ResetVideoSendState();
        EXPECT_EQ(video->CreateCaptureObject(), 1);
        ui.onSend = [](UiMsg, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 1; };
        reactor.start();
    }
    ~Client()
    {
        engine->StopEngineThreads();
        reactor.invoke([&] {
            video->FreeVideoCapture();
            link.reset();
            engine->CloseUdpSocket();
        });
        reactor.stop();
    }

    template <typename F> auto onLoop(F&& f) { reactor.invoke(std::forward<F>(f)); }

    void logIn()
    {
        int started = 0;
        onLoop([&] { started = engine->StartNetwork(); });
        ASSERT_EQ(started, 1);
        ASSERT_TRUE(
            waitUntil([&] { return engine->serverLinkState() == ServerLinkState::ServerUp; }, 10s));
        const std::u16string wideId(id.begin(), id.end());
        onLoop([&] {
            link->SetLoginUserId(wideId);
            link->SendLogin(wideId, u"pw");
        });
        ASSERT_TRUE(waitUntil(
            [&] { return engine->serverLinkState() == ServerLinkState::ServerLoggedIn; }, 10s));
        engine->StartEngineThreads();
    }
    void addFriend(const std::string& other)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId(other), {});
    }
    bool linkedTo(const std::string& other)
    {
        EngineLockGuard guard(engine->lock());
        const FriendRecord* f = engine->friends().find(MakeUserId(other));
        return engine->localUser()->NatTestState == NatTestState::Finished && f &&
               (HasDirectPath(*f) || HasRelayPath(*f));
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
    std::size_t framesSeen()
    {
        std::lock_guard lock(m_seenMutex);
        return seen.size();
    }

    const std::string id;
    SystemClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    TestPatternCapture camera;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<NatTest> nat;
    std::unique_ptr<PeerLinks> links;
    std::unique_ptr<CallMachine> calls;
    std::unique_ptr<VideoEngine> video;
    std::atomic<int> piecesArrived{0};
    std::atomic<int> unreadable{0};
    // RB thread writes, the test reads.
    std::mutex m_seenMutex;
    std::set<std::uint32_t> seen;

private:
    std::minstd_rand m_random; // interface thread
};

class VideoIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds::TestConnection maker(server.tcp());
        for (const char* id : {"alice", "bob"}) {
            maker.send(ds::AccountRequest(id, "pw"));
            ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
        }
        ServerAddresses servers;
        servers.commandLink = server.tcp();
        servers.primaryUdp = server.udpFirst();
        servers.secondaryUdp = server.udpSecond();
        alice = std::make_unique<Client>(servers, "alice", 11);
        bob = std::make_unique<Client>(servers, "bob", 22);
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
    }

    ds::ServerRunner server;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

TEST_F(VideoIntegrationTest, BothSidesSeeEachOthersTestPatternDespiteLoss)
{
    alice->addFriend("bob");
    bob->addFriend("alice");
    alice->logIn();
    bob->logIn();
    ASSERT_TRUE(waitUntil([&] { return alice->linkedTo("bob") && bob->linkedTo("alice"); }, 60s));

    {
        EngineLockGuard guard(alice->engine->lock());
        alice->engine->g_DialledUserId = MakeUserId("bob");
        alice->engine->localUser()->CallState = CallState::CallDial;
    }
    ASSERT_TRUE(waitUntil([&] { return bob->callState() == CallState::CallRingIn; }, 20s));
    bob->setCallState(CallState::CallAnswer);
    ASSERT_TRUE(waitUntil(
        [&] {
            return alice->callState() == CallState::CallTalking &&
                   bob->callState() == CallState::CallTalking;
        },
        20s));

    // Each switches the camera on and opens the other's video, as the windows do.
    for (Client* c : {alice.get(), bob.get()}) {
        c->onLoop([c] {
            EXPECT_TRUE(c->video->StartMyVideo());
            c->video->WatchPartnerVideo();
        });
    }
    // A frame is about twenty pieces at one per 45 ms, so a few arrive whole in this time.
    ASSERT_TRUE(waitUntil([&] { return alice->framesSeen() >= 2 && bob->framesSeen() >= 2; }, 60s));
    EXPECT_EQ(alice->unreadable.load(), 0);
    EXPECT_EQ(bob->unreadable.load(), 0);
    for (Client* c : {alice.get(), bob.get()}) {
        EXPECT_EQ(c->video->videoState(), VideoState::Arriving);
        EXPECT_EQ(c->video->badFrames(), 0u);
    }

    // Alice closes Bob's video: Bob is told to stop and acknowledges; his sender, which sends
    // only while the partner wants video, falls silent.
    alice->onLoop([&] { alice->video->PartnerVideoClosed(); });
    ASSERT_TRUE(waitUntil([&] { return alice->video->videoState() == VideoState::Finished; }, 10s));
    EXPECT_EQ(bob->engine->PartnerWantsVideo.load(), 0);
    EXPECT_EQ(alice->engine->PartnerWantsVideo.load(), 1);
}

} // namespace

} // namespace norvelo::test
