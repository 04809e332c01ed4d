// SPDX-License-Identifier: GPL-3.0-or-later
// Two whole clients and a development server in this process, on loopback, their threads in
// real time: they link up, call, switch their test-pattern cameras on, watch each other, and
// see each other's frames although pieces are lost on the way.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "media/test_pattern_capture.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;
using enum CallState;

class Viewer {
public:
    Viewer(const ServerAddresses& servers, const std::string& dir, const std::string& id,
           std::uint32_t lossSeed)
        : m_client(setup(servers, dir, id))
        , video(m_client.client().video())
        , m_random(lossSeed)
    {
        Engine& engine = m_client.engine();
        // One piece in twenty is lost on the way in.
        engine.registerReceiveCase(MsgCode::VideoPiece,
                                   [this](const Received& r, EngineLockGuard& g) {
                                       ++piecesArrived;
                                       if (m_random() % 20 == 0)
                                           return;
                                       video.StoreVideoPiece(r, g);
                                   });
        // The RB thread tells of each decoded frame.
        video.setFrameListener([this] {
            const auto frame = video.decodedFrame();
            std::lock_guard lock(m_seenMutex);
            if (const auto n = ReadTestPatternNumber(*frame))
                m_seen.insert(*n);
            else
                ++m_unreadable;
        });
    }

    TestClient& client() { return m_client; }
    CallState callState()
    {
        EngineLockGuard guard(m_client.engine().lock());
        return m_client.engine().localUser()->CallState;
    }
    void setCallState(CallState s)
    {
        EngineLockGuard guard(m_client.engine().lock());
        m_client.engine().localUser()->CallState = s;
    }
    std::size_t framesSeen()
    {
        std::lock_guard lock(m_seenMutex);
        return m_seen.size();
    }
    int unreadable()
    {
        std::lock_guard lock(m_seenMutex);
        return m_unreadable;
    }

private:
    static TestClient::Setup setup(const ServerAddresses& servers, const std::string& dir,
                                   const std::string& id)
    {
        TestClient::Setup s;
        s.servers = servers;
        s.id = id;
        s.dataFolder = dir + "/" + id;
        std::filesystem::create_directories(s.dataFolder);
        s.capture = std::make_unique<TestPatternCapture>();
        return s;
    }

    TestClient m_client;

public:
    VideoEngine& video;
    std::atomic<int> piecesArrived{0};

private:
    std::minstd_rand m_random; // interface thread
    std::mutex m_seenMutex;
    std::set<std::uint32_t> m_seen;
    int m_unreadable = 0;
};

class VideoIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        ASSERT_TRUE(CreateAccounts(server, {"alice", "bob"}, "pw"));
        alice = std::make_unique<Viewer>(AddressesOf(server), dir, "alice", 11);
        bob = std::make_unique<Viewer>(AddressesOf(server), dir, "bob", 22);
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
    }

    ds::ServerRunner server;
    TempFolder folder{"video"};
    std::string dir;
    std::unique_ptr<Viewer> alice;
    std::unique_ptr<Viewer> bob;
};

TEST_F(VideoIntegrationTest, BothSidesSeeEachOthersTestPatternDespiteLoss)
{
    alice->client().befriend("bob");
    bob->client().befriend("alice");
    alice->client().logIn("pw");
    bob->client().logIn("pw");
    ASSERT_TRUE(waitUntil(
        [&] { return alice->client().linkedTo("bob") && bob->client().linkedTo("alice"); }, 60s));

    {
        Engine& e = alice->client().engine();
        EngineLockGuard guard(e.lock());
        e.g_DialledUserId = MakeUserId("bob");
        e.localUser()->CallState = CallDial;
    }
    ASSERT_TRUE(waitUntil([&] { return bob->callState() == CallRingIn; }, 20s));
    bob->setCallState(CallAnswer);
    ASSERT_TRUE(waitUntil(
        [&] { return alice->callState() == CallTalking && bob->callState() == CallTalking; }, 20s));

    // Each switches the camera on and opens the other's video, as the windows do.
    for (Viewer* v : {alice.get(), bob.get()}) {
        v->client().onLoop([v] {
            EXPECT_TRUE(v->video.StartMyVideo());
            v->video.WatchPartnerVideo();
        });
    }
    // A frame is about twenty pieces at one per 45 ms, so a few arrive whole in this time.
    ASSERT_TRUE(waitUntil([&] { return alice->framesSeen() >= 2 && bob->framesSeen() >= 2; }, 60s));
    for (Viewer* v : {alice.get(), bob.get()}) {
        EXPECT_EQ(v->unreadable(), 0);
        EXPECT_EQ(v->video.videoState(), VideoState::Arriving);
        EXPECT_EQ(v->video.badFrames(), 0u);
    }

    // Alice closes Bob's video: Bob is told to stop and acknowledges; his sender, which sends
    // only while the partner wants video, falls silent.
    alice->client().onLoop([&] { alice->video.PartnerVideoClosed(); });
    ASSERT_TRUE(waitUntil([&] { return alice->video.videoState() == VideoState::Finished; }, 10s));
    EXPECT_EQ(bob->client().engine().PartnerWantsVideo.load(), 0);
    EXPECT_EQ(alice->client().engine().PartnerWantsVideo.load(), 1);
}

} // namespace

} // namespace norvelo::test
