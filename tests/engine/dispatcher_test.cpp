// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/wire.h"

#include <thread>

#include "engine_fixture.h"

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// An engine with its UDP socket open on loopback, fed by a second socket playing the peer or
// the server. The reactor runs on its own thread as the interface thread.
class DispatcherTest : public EngineFixture {
protected:
    // The order matters: the base creates the engine, the reactor thread must run before invoke()
    // can use it, and the socket is opened on that thread. The receive cases registered last only
    // note the code they were given, so a test sees exactly what got through the dispatcher's
    // checks.
    void SetUp() override
    {
        EngineFixture::SetUp();
        reactor.start();
        int opened = 0;
        reactor.invoke([&] { opened = engine->OpenUdpSocket(); });
        ASSERT_EQ(opened, 1);
        {
            EngineLockGuard guard(engine->lock());
            me().UserNumber = kOwn;
        }
        addFriend("pal", kFriend);
        for (const MsgCode code : {MsgCode::PeerKeepAliveA, MsgCode::CallAccept, MsgCode::LanProbe,
                                   MsgCode::AddressEcho}) {
            // The case runs on the reactor thread while the test reads the list from its own,
            // hence the mutex. It is locked here with the engine lock already held.
            engine->registerReceiveCase(code, [this](const Received& r, EngineLockGuard&) {
                std::lock_guard lock(m_mutex);
                received.push_back(r.code);
            });
        }
        // CallHangUp serves as the fence, so it also sets the flag deliver() waits for. A test
        // cannot use this code as ordinary traffic, since it would end the wait too early.
        engine->registerReceiveCase(MsgCode::CallHangUp,
                                    [this](const Received& r, EngineLockGuard&) {
                                        std::lock_guard lock(m_mutex);
                                        received.push_back(r.code);
                                        fence = true;
                                    });
    }
    // The socket is closed on the reactor thread, so the reactor may be stopped only afterwards.
    void TearDown() override
    {
        reactor.invoke([&] { engine->CloseUdpSocket(); });
        reactor.stop();
    }

    // Sends the datagrams, then a fence datagram that every case accepts, and waits for it, so
    // everything before it has been dispatched.
    std::vector<std::uint32_t> deliver(const std::vector<Bytes>& datagrams, UdpSocket& from)
    {
        {
            // This lock is released before the engine lock is taken below. The receive cases take
            // the two the other way round, so holding both here could deadlock.
            std::lock_guard lock(m_mutex);
            received.clear();
            fence = false;
        }
        {
            EngineLockGuard guard(engine->lock());
            // Call traffic is accepted only with the partner's number, so without this the fence
            // itself would be dropped.
            engine->callPartner()->UserNumber = kFriend;
        }
        const sockaddr_in to = MakeAddress(htonl(INADDR_LOOPBACK), engine->boundUdpPort());
        for (const auto& d : datagrams)
            from.sendTo(d, to);
        // Sent from the same socket and last, so the wait relies on loopback keeping the datagrams
        // in order.
        from.sendTo(BuildPeerHeader(MsgCode::CallHangUp, {}, kFriend, kOwn), to);
        // Waits up to 1000 x 2 ms, about 2 s of real time, before giving up.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(m_mutex);
                if (fence) {
                    // The fence was the last datagram, so its code is at the end of the list and
                    // is taken off before the result is returned.
                    received.pop_back();
                    return received;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the fence datagram never arrived";
        return {};
    }
    static constexpr std::uint32_t kOwn = 1001;
    static constexpr std::uint32_t kFriend = 2002;
    std::mutex m_mutex;
    std::vector<std::uint32_t> received;
    bool fence = false;
};

} // namespace

// Ten datagrams go in and two come out: the complete keep-alive from a known friend and the LAN
// probe meant for us. Each of the others fails a single check, such as length, receiver, sender,
// code or source.
TEST_F(DispatcherTest, DropsWhatItsCasesMustNotSee)
{
    auto peer = UdpSocket::open(htonl(0x7F000063), 0); // 127.0.0.99: not a server address
    ASSERT_TRUE(peer.ok());

    Bytes keepAlive = BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, {}, kFriend, kOwn, 1);
    Bytes shortKeepAlive(keepAlive.begin(), keepAlive.begin() + 23);
    Bytes wrongReceiver = BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, {}, kFriend, kOwn + 1, 1);
    Bytes unknownSender = BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, {}, 999, kOwn, 1);
    Bytes unknownCode = BuildPeerHeader(static_cast<MsgCode>(0x2014), {}, kFriend, kOwn);
    // A valid code from a valid friend, but the fixture registers no case for it.
    Bytes noCase = BuildPeerKeepAlive(MsgCode::PeerKeepAliveB, {}, kFriend, kOwn, 1);
    // The first two bytes are the code in little-endian order, 0x2001. It has a case, but it is a
    // server reply and this socket is not at a server's address.
    Bytes echoFromPeer{0x01, 0x20, 0, 0, 1, 2, 3, 4, 0, 80, 0, 0};
    Bytes lanProbeForOther = BuildLanProbe(MsgCode::LanProbe, kFriend, kOwn + 5);
    // No friend has the number 31337, yet this one passes: a LAN probe is checked for its
    // receiver, not for a known sender.
    Bytes lanProbe = BuildLanProbe(MsgCode::LanProbe, 31337, kOwn);
    // A single byte cannot hold the two-byte code.
    Bytes tiny{0x11};

    const auto got = deliver({keepAlive, shortKeepAlive, wrongReceiver, unknownSender, unknownCode,
                              noCase, echoFromPeer, lanProbeForOther, lanProbe, tiny},
                             *peer);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0x2011, 0x2551}));
}

TEST_F(DispatcherTest, TakesServerRepliesOnlyFromTheServer)
{
    auto server = UdpSocket::open(htonl(0x7F000001), 0); // 127.0.0.1, the first server's address
    ASSERT_TRUE(server.ok());
    Bytes echo{0x01, 0x20, 0, 0, 1, 2, 3, 4, 0, 80, 0, 0};
    EXPECT_EQ(deliver({echo}, *server), (std::vector<std::uint32_t>{0x2001}));
}

// deliver() makes kFriend the call partner, so the first acceptance passes and the one numbered
// kFriend + 1 is dropped, although both come from the same socket.
TEST_F(DispatcherTest, PartnerTrafficNeedsThePartnersNumber)
{
    auto peer = UdpSocket::open(htonl(0x7F000063), 0);
    ASSERT_TRUE(peer.ok());
    const auto got = deliver({BuildPeerHeader(MsgCode::CallAccept, {}, kFriend, kOwn),
                              BuildPeerHeader(MsgCode::CallAccept, {}, kFriend + 1, kOwn)},
                             *peer);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0x2005}));
}

// The configured port is 0, so both values must come from the port the system gave the socket. For
// example, a bound port of 40001 gives a token of 40000.
TEST_F(DispatcherTest, WithAnyFreePortTakenTheEchoAndTheTokenUseTheBoundPort)
{
    const std::uint16_t bound = engine->boundUdpPort();
    ASSERT_NE(bound, 0);
    reactor.invoke([&] {
        engine->OnSocketMessage(static_cast<std::uintptr_t>(MsgCode::AddressEcho), FD_WRITE);
    });
    EngineLockGuard guard(engine->lock());
    // LocalPort is kept in network byte order, hence the conversion before comparing.
    EXPECT_EQ(ntohs(me().LocalPort), bound);
    EXPECT_EQ(engine->NatToken, bound - 1u);
}

// The second argument holds the event in its low 16 bits and an error code in the high ones. The
// builder must run only for its own code and only when the error part is zero.
TEST_F(EngineFixture, WriteRequestsForCodesWithoutABuilderSendNothing)
{
    bool built = false;
    engine->registerBuilder(MsgCode::CallKeepAlive, [&] { built = true; });
    engine->OnSocketMessage(0x2201, FD_WRITE);
    engine->OnSocketMessage(0x2007, FD_WRITE | (10054u << 16)); // carries an error
    EXPECT_FALSE(built);
    engine->OnSocketMessage(0x2007, FD_WRITE);
    EXPECT_TRUE(built);
}

} // namespace norvelo::test
