// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One engine with its call machine in virtual time, logged in with the NAT test behind it, and
// a friend "pal" played by a plain socket on loopback: the engine reaches him over the LAN,
// and whatever it sends him is kept for the test to count.

#include "engine/call_machine.h"
#include "engine/engine.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace norvelo::test {

using Bytes = std::vector<std::uint8_t>;
using Sound = EngineHooks::SoundKind;

inline constexpr std::uint32_t kOwn = 101;
inline constexpr std::uint32_t kPal = 202;

inline UdpSocket openLoopback(const char* ip)
{
    auto s = UdpSocket::open(inet_addr(ip), 0);
    EXPECT_TRUE(s.ok()) << "cannot bind " << ip;
    return s.ok() ? std::move(s.value()) : UdpSocket{};
}

inline std::uint32_t portWord(const sockaddr_in& a)
{
    std::uint32_t w = 0;
    std::memcpy(&w, &a.sin_port, 2);
    return w;
}

struct Sent {
    std::uint32_t code;
    std::uint32_t at; // virtual ms since the test began
    Bytes data;
};

class CallFixture : public ::testing::Test {
protected:
    template <typename Fn> decltype(auto) locked(Fn fn)
    {
        EngineLockGuard guard(engine->lock());
        return fn();
    }

    void SetUp() override
    {
        ServerAddresses servers;
        servers.primaryUdp = MakeAddress(inet_addr("127.0.0.1"), secondary.localPort());
        servers.secondaryUdp = MakeAddress(inet_addr("127.0.0.2"), secondary.localPort());
        servers.commandLink = servers.primaryUdp;
        EngineConfig c;
        c.servers = servers;
        c.bindIp = inet_addr("127.0.0.1");
        c.nPort = 0;
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        calls = std::make_unique<CallMachine>(*engine);
        calls->install();
        installHooks();
        ASSERT_EQ(engine->StartNetwork(), 1);
        ASSERT_EQ(engine->OpenUdpSocket(), 1);
        engineAddress = MakeAddress(inet_addr("127.0.0.1"), engine->boundUdpPort());
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
        locked([&] {
            me().UserNumber = kOwn;
            me().UserId = MakeUserId("me");
            me().NatTestState = NatTestState::Finished;
            me().PresenceChoice = 1;
        });
        addLinkedFriend("pal", kPal, peer);
        // The machine starts in reset and settles to idle at its first step.
        ASSERT_TRUE(runUntil([&] { return callState() == CallState::CallIdle; }, 200));
        ui.clear();
        soundStops = 0;
        audioStops = 0;
    }
    void TearDown() override { engine->CloseUdpSocket(); }

    void installHooks()
    {
        EngineHooks& h = engine->hooks;
        h.PlaySound = [this](Sound s) { sounds.push_back(s); };
        h.StopSound = [this] { ++soundStops; };
        h.StartVoiceAudio = [this] {
            engine->lock().assertNotHeld();
            ++audioStarts;
            return 1;
        };
        h.StopVoiceAudio = [this] {
            engine->lock().assertNotHeld();
            ++audioStops;
            return 1;
        };
        h.AutoAnswerOn = [this] { return autoAnswer; };
        h.IsBlocked = [this](const UserIdBytes& id) { return blockList.count(UserIdText(id)) > 0; };
        h.ShowMainWindowInactive = [this] { ++windowShows; };
    }

    LocalUserRecord& me() { return *engine->localUser(); }
    CallPartnerRecord& partner() { return *engine->callPartner(); }
    CallState callState()
    {
        return locked([&] { return me().CallState; });
    }
    void setCallState(CallState s)
    {
        locked([&] { me().CallState = s; });
    }
    // What the main window does when the user calls someone.
    void dial(const char* id)
    {
        locked([&] {
            engine->g_DialledUserId = MakeUserId(id);
            me().CallState = CallState::CallDial;
        });
    }

    // A friend reached over the LAN at `at`, with link machine A up.
    FriendRecord& addLinkedFriend(const char* id, std::uint32_t number, const UdpSocket& at)
    {
        return locked([&]() -> FriendRecord& {
            engine->friends().AddFriendRecord(MakeUserId(id), {});
            FriendRecord& f = *engine->friends().find(MakeUserId(id));
            f.UserNumber = number;
            f.OnLan = 1;
            f.LanIp = inet_addr("127.0.0.1");
            f.LanPort = portWord(MakeAddress(0, at.localPort()));
            f.LinkStateA = PeerLinkStateA::LinkADirect;
            return f;
        });
    }
    FriendRecord* friendRecord(const char* id)
    {
        return locked([&] { return engine->friends().find(MakeUserId(id)); });
    }

    // Virtual time in 10 ms steps: the F thread every 30 ms, then the interface thread's
    // queue and socket, then whatever reached the peer.
    void run(std::uint32_t ms)
    {
        for (std::uint32_t t = 0; t < ms; t += 10) {
            clock.advance(10);
            elapsed += 10;
            if (elapsed % 30 == 0)
                engine->FThreadTick();
            pump();
        }
    }
    bool runUntil(const std::function<bool()>& condition, std::uint32_t maxMs)
    {
        for (std::uint32_t t = 0; t < maxMs; t += 10) {
            if (condition())
                return true;
            run(10);
        }
        return condition();
    }
    void pump()
    {
        for (int i = 0; i < 8; ++i)
            reactor.runOnce(std::chrono::milliseconds(0));
        std::array<std::uint8_t, 2048> buffer{};
        sockaddr_in from{};
        while (const auto n = peer.receiveFrom(buffer, from)) {
            Bytes d(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
            atPeer.push_back({DatagramCode(d), elapsed, std::move(d)});
        }
    }
    // A datagram from `from` to the engine, dispatched at once.
    void deliver(const Bytes& d, const UdpSocket& from)
    {
        from.sendTo(d, engineAddress);
        pump();
    }
    void deliver(const Bytes& d) { deliver(d, peer); }

    std::vector<Sent> sentToPeer(MsgCode code) const
    {
        std::vector<Sent> out;
        for (const auto& s : atPeer)
            if (s.code == static_cast<std::uint32_t>(code))
                out.push_back(s);
        return out;
    }
    std::vector<std::uintptr_t> logCalls() const
    {
        std::vector<std::uintptr_t> out;
        for (const auto& m : ui.of(UiMsg::WM_LOG_CALL))
            out.push_back(m.wParam);
        return out;
    }

    // Brings a call to talking as the caller, with the pal's acceptance.
    void talkAsCaller()
    {
        dial("pal");
        ASSERT_TRUE(runUntil([&] { return callState() == CallState::CallRingOut; }, 1000));
        deliver(BuildPeerHeader(MsgCode::CallAccept, {}, kPal, kOwn));
        ASSERT_TRUE(runUntil([&] { return callState() == CallState::CallTalking; }, 1000));
    }
    // Brings a call from the pal to ringing.
    void ringAsCallee()
    {
        deliver(BuildCallRequest({}, MakeUserId("pal")));
        ASSERT_EQ(callState(), CallState::CallIncoming);
        ASSERT_TRUE(runUntil([&] { return callState() == CallState::CallRingIn; }, 1000));
    }

    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    UdpSocket peer = openLoopback("127.0.0.1");
    UdpSocket stranger = openLoopback("127.0.0.1");
    UdpSocket secondary = openLoopback("127.0.0.2");
    std::unique_ptr<Engine> engine;
    std::unique_ptr<CallMachine> calls;
    sockaddr_in engineAddress{};
    std::uint32_t elapsed = 0;
    std::vector<Sent> atPeer;

    std::vector<Sound> sounds;
    int soundStops = 0;
    int audioStarts = 0;
    int audioStops = 0;
    int windowShows = 0;
    bool autoAnswer = false;
    std::set<std::string> blockList;
};

} // namespace norvelo::test
