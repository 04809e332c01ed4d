// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_message.h"
#include "chat/chat_notices.h"
#include "engine/engine.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <thread>
#include <tuple>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The link states these cases need, short enough for a table.
constexpr auto AReset = PeerLinkStateA::Reset, ARelayed = PeerLinkStateA::LinkARelayed,
               ADirect = PeerLinkStateA::LinkADirect;
constexpr auto BReset = PeerLinkStateB::Reset, BDirect = PeerLinkStateB::LinkBDirect,
               BRelayed = PeerLinkStateB::LinkBRelayed;

// In the notices below this number travels low byte first: 1001 is 0x3E9, so it shows up as the
// bytes E9 03 00 00.
constexpr std::uint32_t kOwn = 1001;
constexpr std::uint32_t kPal = 2002;
constexpr std::uint32_t kMate = 3003;

// The relay address handed to RouteToFriend. It differs from the LAN and peer addresses used in
// the table, so a route that ends here can only be a relayed one.
sockaddr_in secondary()
{
    return MakeAddress(htonl(0x7F000002), 4800);
}

// Goes through a socket address so that the port lands in the byte order sin_port uses. Callers
// that need just such a port, as LanPort does, pass 0 for the ip and read the port word.
RelayWords relayTo(std::uint32_t ip, std::uint16_t port)
{
    const sockaddr_in a = MakeAddress(ip, port);
    RelayWords w;
    w.ip = a.sin_addr.s_addr;
    // Copies the two bytes as they lie in memory. An ordinary assignment would do the same job
    // only if both fields had the same layout.
    std::memcpy(&w.port, &a.sin_port, 2);
    return w;
}

} // namespace

// Walks a table of flags and link states through RouteToFriend. Either flag rules out the relays:
// the third case has both links relayed, yet onLan is 1 and no link is direct, so no route comes
// back.
TEST(ChatNoticeRoute, FollowsTheLinkStateAndNeverFallsBackFromAPeerPath)
{
    const RelayWords targetA = relayTo(htonl(0x01020304), 1111);
    const RelayWords targetB = relayTo(htonl(0x05060708), 2222);
    // One friend state and the route it must give. None stands for an empty result, and
    // RelayNumber for a relayed route whose two words hold the friend's user number instead of an
    // address.
    struct Case {
        const char* name;
        std::uint32_t onLan, directAllowed;
        PeerLinkStateA stateA;
        PeerLinkStateB stateB;
        enum { None, Lan, Peer, RelayA, RelayB, RelayNumber } expect;
    };
    // The cases also fix which choice wins. With onLan and directAllowed both 1 the LAN address is
    // taken, and with both links relayed, link A's target is used before link B's.
    const Case cases[] = {
        {"lan, link A direct", 1, 0, ADirect, BReset, Case::Lan},
        {"lan, link B direct", 1, 1, AReset, BDirect, Case::Lan},
        {"lan without a direct link", 1, 0, ARelayed, BRelayed, Case::None},
        {"direct, link A direct", 0, 1, ADirect, BReset, Case::Peer},
        {"direct without a direct link", 0, 1, ARelayed, BReset, Case::None},
        {"relayed by link A", 0, 0, ARelayed, BRelayed, Case::RelayA},
        {"relayed by link B", 0, 0, AReset, BRelayed, Case::RelayB},
        {"no link at all", 0, 0, AReset, BReset, Case::RelayNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every address is filled in with its own value in each case, whether the case uses it or
        // not, so picking the wrong one cannot pass unnoticed.
        FriendRecord f;
        f.UserNumber = kPal;
        f.OnLan = c.onLan;
        f.DirectAllowed = c.directAllowed;
        f.LinkStateA = c.stateA;
        f.LinkStateB = c.stateB;
        f.LanIp = htonl(0x0A000005);
        f.LanPort = relayTo(0, 3333).port;
        f.PeerAddr = MakeAddress(htonl(0x0B000006), 4444);
        f.RelayTargetA = targetA;
        f.RelayTargetB = targetB;
        const auto route = RouteToFriend(f, FriendTraffic::Notice, secondary());
        // This has to come before the switch, because an empty route must not be dereferenced.
        if (c.expect == Case::None) {
            EXPECT_FALSE(route);
            continue;
        }
        ASSERT_TRUE(route);
        switch (c.expect) {
        case Case::Lan:
            EXPECT_TRUE(SameAddress(route->to, MakeAddress(htonl(0x0A000005), 3333)));
            // Empty relay words mean the datagram goes straight to the friend.
            EXPECT_EQ(route->relay, RelayWords{});
            break;
        case Case::Peer:
            EXPECT_TRUE(SameAddress(route->to, f.PeerAddr));
            EXPECT_EQ(route->relay, RelayWords{});
            break;
        case Case::RelayA:
        case Case::RelayB:
            EXPECT_TRUE(SameAddress(route->to, secondary()));
            EXPECT_EQ(route->relay, c.expect == Case::RelayA ? targetA : targetB);
            break;
        // Reached by RelayNumber alone, since None has already left the loop. No link has a relay
        // target here, so both words are the user number, {2002, 2002}.
        default:
            EXPECT_TRUE(SameAddress(route->to, secondary()));
            EXPECT_EQ(route->relay, (RelayWords{kPal, kPal}));
            break;
        }
    }
}

// An engine with its socket open on loopback and a friend "pal" on the LAN, played by a
// second socket.
class ChatNoticesTest : public ::testing::Test {
protected:
    // Brings the engine up in steps: network start, notices, reactor, then the socket. After that
    // two local sockets are entered as friends whose records match the "lan, link A direct" route,
    // so notices go straight to them.
    void SetUp() override
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        c.bindIp = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port. sendToEngine() asks the engine for the one it
        // got.
        c.nPort = 0;
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        ASSERT_EQ(engine->StartNetwork(), 1);
        notices = std::make_unique<ChatNotices>(*engine);
        // Done before the reactor starts, so no notice can be dispatched while the handlers are
        // still being put in.
        notices->install();
        reactor.start();
        int opened = 0;
        // The socket is opened on the reactor. The result is read right after, so this counts on
        // invoke() returning only when the lambda has run.
        reactor.invoke([&] { opened = engine->OpenUdpSocket(); });
        ASSERT_EQ(opened, 1);
        auto p = UdpSocket::open(htonl(INADDR_LOOPBACK), 0);
        ASSERT_TRUE(p.ok());
        pal = std::make_unique<UdpSocket>(std::move(p.value()));
        auto m = UdpSocket::open(htonl(INADDR_LOOPBACK), 0);
        ASSERT_TRUE(m.ok());
        mate = std::make_unique<UdpSocket>(std::move(m.value()));

        // The reactor is already running, so the friend table is changed under the engine's lock,
        // here and in the tests.
        EngineLockGuard guard(engine->lock());
        engine->localUser()->UserNumber = kOwn;
        for (auto [id, number, socket] :
             {std::tuple{"pal", kPal, pal.get()}, std::tuple{"mate", kMate, mate.get()}}) {
            // The record has to be added first: the result of find() is dereferenced without a
            // check on the next line.
            engine->friends().AddFriendRecord(MakeUserId(id), {});
            FriendRecord& f = *engine->friends().find(MakeUserId(id));
            f.UserNumber = number;
            f.OnLan = 1;
            f.LanIp = htonl(INADDR_LOOPBACK);
            f.LanPort = relayTo(0, socket->localPort()).port;
            f.LinkStateA = PeerLinkStateA::LinkADirect;
        }
    }
    // The socket is closed on the reactor while it still runs. After stop() there would be nothing
    // left to carry out the invoke().
    void TearDown() override
    {
        reactor.invoke([&] { engine->CloseUdpSocket(); });
        reactor.stop();
    }
    // Callers hold the engine's lock while they change the record, as the reactor may be reading
    // it.
    FriendRecord& friendRecord() { return *engine->friends().find(MakeUserId("pal")); }

    // Polls for about a second, 500 tries 2 ms apart. On a timeout the result is empty, which then
    // fails the comparison with the expected bytes.
    Bytes receiveAtPal()
    {
        std::array<std::uint8_t, 64> buffer{};
        for (int i = 0; i < 500; ++i) {
            sockaddr_in from{};
            if (const auto n = pal->receiveFrom(buffer, from))
                return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(*n));
            std::this_thread::sleep_for(2ms);
        }
        return {};
    }
    // The sending socket and the claimed user number are separate arguments, so a test can pair
    // pal's number with a foreign address, or pal's address with an unknown number.
    void sendToEngine(const UdpSocket& from, MsgCode code, std::uint32_t sender)
    {
        from.sendTo(BuildChatNotice(code, sender),
                    MakeAddress(htonl(INADDR_LOOPBACK), engine->boundUdpPort()));
    }
    // The kinds of pal's notices that reached the main window while `send` ran. A last notice
    // from "mate", always taken, fences them: what was sent before it has been dispatched.
    std::vector<std::uintptr_t> arrivedThenFence(const std::function<void()>& send)
    {
        // Forgets earlier notices, above all the previous fence, which would otherwise end the
        // wait at once.
        ui.clear();
        send();
        sendToEngine(*mate, MsgCode::UrgentNotice, kMate);
        for (int i = 0; i < 1000; ++i) {
            const auto got = ui.of(UiMsg::WM_CHAT_NOTICE_ARRIVED);
            if (!got.empty() && utf8(wideIdFromBuffer(got.back().payload)) == "mate") {
                std::vector<std::uintptr_t> kinds;
                // The last entry is the fence itself and is left out. The wParam kept for the
                // others is 1 for typing and 0 for urgent.
                for (std::size_t k = 0; k + 1 < got.size(); ++k) {
                    EXPECT_EQ(utf8(wideIdFromBuffer(got[k].payload)), "pal");
                    kinds.push_back(got[k].wParam);
                }
                return kinds;
            }
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "the fence notice never arrived";
        return {};
    }
    static std::string utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

    // Members are destroyed in reverse order, so the notices go before the engine, and the engine
    // before the reactor, sink and clock it was built with.
    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ChatNotices> notices;
    std::unique_ptr<UdpSocket> pal;
    std::unique_ptr<UdpSocket> mate;
};

// Checks the exact bytes that arrive at pal's socket, then two cases where nothing may be sent: an
// id that is no friend, and a LAN friend whose link is merely relayed.
TEST_F(ChatNoticesTest, SendsBothNoticesWithTheOwnNumber)
{
    ASSERT_TRUE(notices->SendTypingNotice(u"pal"));
    EXPECT_EQ(receiveAtPal(), (Bytes{0x19, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE9, 0x03, 0, 0}));
    ASSERT_TRUE(notices->SendUrgentNotice(u"pal"));
    EXPECT_EQ(receiveAtPal(), (Bytes{0x18, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE9, 0x03, 0, 0}));

    EXPECT_FALSE(notices->SendTypingNotice(u"stranger"));
    {
        EngineLockGuard guard(engine->lock());
        friendRecord().LinkStateA =
            PeerLinkStateA::LinkARelayed; // relayed: a friend on the LAN is then sent nothing
    }
    EXPECT_FALSE(notices->SendUrgentNotice(u"pal"));
}

// A notice must come from the friend's own address, carry a number that is in the friend table and
// not be blocked. Dropped notices leave no trace, so each step relies on the fence to know when to
// look.
TEST_F(ChatNoticesTest, TakesNoticesOnlyFromTheFriendsPathAndNotFromBlockedUsers)
{
    // Typing from pal's own address is taken, with pal's id.
    EXPECT_EQ(arrivedThenFence([&] { sendToEngine(*pal, MsgCode::TypingNotice, kPal); }),
              std::vector<std::uintptr_t>{1});

    // Someone else who knows pal's number, from another address, is not.
    auto other = UdpSocket::open(htonl(INADDR_LOOPBACK), 0);
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(arrivedThenFence([&] {
                    sendToEngine(*other, MsgCode::TypingNotice, kPal);
                    sendToEngine(*other, MsgCode::UrgentNotice, kPal);
                    sendToEngine(*pal, MsgCode::TypingNotice, 4242); // not in the table
                }).empty());

    // A blocked friend's notices are dropped, whether his record or the block list says so.
    const auto fromPal = [&] { sendToEngine(*pal, MsgCode::UrgentNotice, kPal); };
    {
        EngineLockGuard guard(engine->lock());
        friendRecord().Blocked = 1;
    }
    EXPECT_TRUE(arrivedThenFence(fromPal).empty());
    {
        EngineLockGuard guard(engine->lock());
        friendRecord().Blocked = 0;
    }
    // Atomic, because the hook can read it on the reactor while the test thread changes it.
    std::atomic<bool> listed{true};
    // Answers true for pal alone. The fence from mate passes through the same check and must still
    // get in.
    engine->hooks.IsBlocked = [&](const UserIdBytes& id) {
        return listed.load() && UserIdText(id) == "pal";
    };
    EXPECT_TRUE(arrivedThenFence(fromPal).empty());
    listed = false;
    // The same notice is taken once the listing ends, which shows that the block list was what
    // held it back.
    EXPECT_EQ(arrivedThenFence(fromPal), std::vector<std::uintptr_t>{0});
}

} // namespace norvelo::test
