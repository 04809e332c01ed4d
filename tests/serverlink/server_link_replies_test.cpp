// SPDX-License-Identifier: GPL-3.0-or-later
// Replies and pushes fed straight into the command link, in virtual time.
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "serverlink/server_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace norvelo::test {

namespace {

// A stream that keeps what is written to it.
class RecordingTransport final : public StreamTransport {
public:
    // Reports success without opening anything, so the link can write as if it were connected.
    bool connect(const sockaddr_in&, Handler& handler) override
    {
        m_handler = &handler;
        return true;
    }
    // Turns the written bytes back into frames, so tests can check commands and bodies. The loop
    // is needed because one write may hold several frames, and an incomplete one waits in the
    // decoder for the rest.
    bool write(std::span<const std::uint8_t> data) override
    {
        m_decoder.feed(data);
        while (auto f = m_decoder.next())
            frames.push_back(std::move(*f));
        return true;
    }
    void close() override {}
    void pauseReading(bool paused) override { pauses.push_back(paused); }

    std::vector<Frame> frames;
    std::vector<bool> pauses;

private:
    Handler* m_handler = nullptr;
    FrameDecoder m_decoder;
};

UserRecordFields user(const char* id, std::uint32_t number)
{
    UserRecordFields u;
    u.userId = MakeUserId(id);
    u.userNumber = number;
    u.publicIp = htonl(0x0A000005);
    u.publicPort = htons(40000);
    u.lanIp = htonl(0xC0A80005);
    u.lanPort = htons(35353);
    u.name[0] = 'N';
    return u;
}

class ServerLinkRepliesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        auto t = std::make_unique<RecordingTransport>();
        // The link takes ownership in the next step. This plain pointer stays valid for as long as
        // the link lives.
        transport = t.get();
        link = std::make_unique<ServerLink>(*engine, std::move(t));
        link->install();
        // Has to come after install(), which fills in the hooks, and before StartNetwork(), which
        // would use this one.
        engine->hooks.ServerLinkStart = nullptr; // no connection in these tests
        ASSERT_EQ(engine->StartNetwork(), 1);
        EngineLockGuard guard(engine->lock());
        engine->localUser()->UserNumber = kOwn;
        engine->localUser()->UserId = MakeUserId("me");
    }
    // Hands the encoded body to the link on the test thread. The reactor is never started here, so
    // there is no loop to wait for and tests check the effects right after the call.
    template <typename T> void feed(ServerCommand command, const T& message)
    {
        link->OnServerReply(ToWord(command), Encode(message));
    }
    FriendRecord* find(const char* id) { return engine->friends().find(MakeUserId(id)); }
    // Looks the record up again after adding it and returns a reference into the friend table, so
    // tests see later replies change it.
    FriendRecord& addFriend(const char* id, std::uint32_t number)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId(id), {});
        find(id)->UserNumber = number;
        return *find(id);
    }

    // The own user number, which replies must carry to be accepted. Tests use kOwn + 1 for a
    // message meant for someone else.
    static constexpr std::uint32_t kOwn = 500;
    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    RecordingTransport* transport = nullptr;
    std::unique_ptr<ServerLink> link;
};

} // namespace

TEST_F(ServerLinkRepliesTest, APushFromAStrangerMakesARecordThatIsNotAFriend)
{
    // Blocking does not stop a record from being made: pest still gets one, with Blocked set.
    engine->hooks.IsBlocked = [](const UserIdBytes& id) { return UserIdText(id) == "pest"; };
    feed(ServerCommand::CmdDirectConnectNotify, DirectConnectNotify{1, kOwn, user("stranger", 77)});
    feed(ServerCommand::CmdRelayConnect, RelayConnectNotify{kOwn, user("pest", 78)});
    feed(ServerCommand::CmdRelayConnect, RelayConnectNotify{kOwn + 1, user("other", 79)});
    feed(ServerCommand::CmdDirectConnectNotify, DirectConnectNotify{0, kOwn, user("me", 80)});
    auto badId = user("x", 81);
    badId.userId = MakeUserId("../etc");
    feed(ServerCommand::CmdDirectConnectNotify, DirectConnectNotify{0, kOwn, badId});

    // Five pushes leave two records, stranger and pest. The others are dropped: one is addressed
    // to kOwn + 1, one carries our own id, and one has an id with characters that are not allowed.
    ASSERT_EQ(engine->friends().FriendCount(), 2u);
    const FriendRecord& s = *find("stranger");
    EXPECT_EQ(s.IsFriend, 0u);
    EXPECT_EQ(s.ContactedMe, 0u);
    EXPECT_EQ(s.OnLan, 1u);
    EXPECT_EQ(s.LinkStateA, PeerLinkStateA::Reset);
    EXPECT_EQ(s.LinkStateB, PeerLinkStateB::StartProbing);
    EXPECT_EQ(s.UserNumber, 77u);
    // The peer address takes the public port 40000 and not the LAN port 35353, even though OnLan
    // is set.
    EXPECT_EQ(s.PeerAddr.sin_port, htons(40000));
    const FriendRecord& p = *find("pest");
    EXPECT_EQ(p.LinkStateB, PeerLinkStateB::RelayRequested);
    EXPECT_EQ(p.OnLan, 0u);
    EXPECT_EQ(p.Blocked, 1u);
}

TEST_F(ServerLinkRepliesTest, RepliesMoveOnlyTheLinkStateTheyAnswer)
{
    // The number is 0 at first and becomes 42 with the first reply. The later NAT and relay
    // replies carry no id, only numbers, so they find this record through that 42.
    FriendRecord& f = addFriend("pal", 0);
    f.LinkStateA = PeerLinkStateA::WaitFriendInfo;
    feed(ServerCommand::CmdGetFriendInfo, FriendInfo{kOwn, 7, user("pal", 42)});
    EXPECT_EQ(f.LinkStateA, PeerLinkStateA::AskNatType);
    EXPECT_EQ(f.UserNumber, 42u);
    EXPECT_EQ(f.Status, 7);

    // The state is now AskNatType, so the same kind of reply no longer matches and neither 43 nor
    // status 9 is taken over.
    feed(ServerCommand::CmdGetFriendInfo, FriendInfo{kOwn, 9, user("pal", 43)});
    EXPECT_EQ(f.UserNumber, 42u) << "not waiting for it any more";

    f.LinkStateA = PeerLinkStateA::WaitNatType;
    {
        // Held only for this write and released before the reply handler runs on the same thread.
        EngineLockGuard guard(engine->lock());
        engine->localUser()->NatType = 5;
    }
    feed(ServerCommand::CmdNatTypeAnswer, NatTypeAnswer{42, kOwn, 7});
    EXPECT_EQ(f.LinkStateA, PeerLinkStateA::ProbeLan);
    EXPECT_EQ(f.NatType, 7);
    EXPECT_EQ(f.DirectAllowed, 0u) << "both sides among 2, 5 and 7";

    // The waiting states are set by hand, which lets each reply be tested without playing through
    // the steps that lead up to it.
    f.LinkStateA = PeerLinkStateA::WaitRelayReady;
    feed(ServerCommand::CmdRelayReady, RelayReady{42, kOwn, {htonl(0x7F000002), htons(5555)}});
    EXPECT_EQ(f.LinkStateA, PeerLinkStateA::RelayReady);
    EXPECT_EQ(f.RelayTargetA.port, htons(5555));

    f.LinkStateA = PeerLinkStateA::WaitDirectConnect;
    feed(ServerCommand::CmdDirectConnectReply, FriendInfo{kOwn, 1, user("pal", 42)});
    EXPECT_EQ(f.LinkStateA, PeerLinkStateA::StartProbing);
}

TEST_F(ServerLinkRepliesTest, NatTypeIsToldOnlyOnceTheOwnTestHasFinished)
{
    // The own test has not finished, so there is no type to tell yet and nothing is written.
    feed(ServerCommand::CmdNatTypeQuery, NatTypeQuery{42, kOwn});
    EXPECT_TRUE(transport->frames.empty());
    {
        EngineLockGuard guard(engine->lock());
        engine->localUser()->NatTestState = NatTestState::Finished;
        engine->localUser()->NatType = 4;
    }
    feed(ServerCommand::CmdNatTypeQuery, NatTypeQuery{42, kOwn + 1});
    EXPECT_TRUE(transport->frames.empty()) << "meant for someone else";
    feed(ServerCommand::CmdNatTypeQuery, NatTypeQuery{42, kOwn});
    // Exactly one frame after three queries proves that the first two were neither answered nor
    // kept for later.
    ASSERT_EQ(transport->frames.size(), 1u);
    EXPECT_EQ(transport->frames[0].command, ToWord(ServerCommand::CmdNatTypeAnswer));
    const auto answer = ParseNatTypeAnswer(transport->frames[0].body);
    EXPECT_EQ(answer->askerNumber, 42u);
    EXPECT_EQ(answer->natType, 4);
}

TEST_F(ServerLinkRepliesTest, SearchPagesFillTheRingAndBadPagesAreIgnored)
{
    // Makes n entries with consecutive keys, each id being "u" and its key, so entries(500, 2)
    // gives u500 and u501. A slot's id thus shows which page it came from.
    auto entries = [](std::uint32_t from, std::uint32_t n) {
        std::vector<SearchResultEntry> out;
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(
                SearchResultEntry{from + i, MakeUserId(("u" + std::to_string(from + i)).c_str())});
        return out;
    };
    auto results = [&] { return link->searchResults().snapshot(); };

    feed(ServerCommand::CmdIdSearchReply, SearchReply{kOwn, 0, {}});
    EXPECT_TRUE(ui.of(UiMsg::WM_SEARCH_RESULTS).empty()) << "count 0 posts nothing";

    SearchReply big{kOwn, 120, entries(1, 120)};
    feed(ServerCommand::CmdUserSearchReply, big);
    // Of keys 1 to 120 only 1 to 100 are kept. The count posted to the interface is the number
    // kept, not the 120 announced.
    EXPECT_EQ(results().received, 100u) << "the table holds 100";
    EXPECT_EQ(results().newestKey(), 100u) << "More continues after the last one kept";
    EXPECT_EQ(ui.of(UiMsg::WM_SEARCH_RESULTS).back().wParam, 100u);

    // Refused in turn for a count above 9, a count of 0 and a foreign user number. None of them
    // posts a message, so the one from the big page remains the only one.
    feed(ServerCommand::CmdUserSearchMoreReply, SearchReply{kOwn, 10, entries(200, 10)});
    feed(ServerCommand::CmdUserSearchMoreReply, SearchReply{kOwn, 0, {}});
    feed(ServerCommand::CmdUserSearchMoreReply, SearchReply{kOwn + 1, 2, entries(200, 2)});
    EXPECT_EQ(ui.of(UiMsg::WM_SEARCH_RESULTS).size(), 1u)
        << "a more-page holds 1 to 9 and is addressed to us";

    // Two pages before the window runs: each goes after the one stored before it.
    feed(ServerCommand::CmdIdSearchMoreReply, SearchReply{kOwn, 2, entries(500, 2)});
    feed(ServerCommand::CmdIdSearchMoreReply, SearchReply{kOwn, 3, entries(600, 3)});
    const SearchResults r = results();
    // The count goes on past the table size: 100 + 2 + 3 = 105. The new entries land in slots 0 to
    // 4, which is why slot 5 still holds u6.
    EXPECT_EQ(r.received, 105u);
    EXPECT_EQ(UserIdText(r.entries[0].userId), "u500");
    EXPECT_EQ(UserIdText(r.entries[1].userId), "u501");
    EXPECT_EQ(UserIdText(r.entries[2].userId), "u600");
    EXPECT_EQ(UserIdText(r.entries[5].userId), "u6") << "record 5 is still the first page's";
    EXPECT_EQ(r.newestKey(), 602u);

    // A body that announces more entries than it carries is refused whole, at any count.
    for (std::size_t carried : {std::size_t{3}, std::size_t{99}}) {
        auto truncated = Encode(big);
        // The body starts with 5 bytes, the user number and the count, and the entries follow. The
        // cut falls between entries, so each one left is whole and only the announced 120 is
        // wrong. 99 is just below the 100 the table could take.
        truncated.resize(5 + carried * SearchResultEntry::kSize);
        link->OnServerReply(ToWord(ServerCommand::CmdUserSearchReply), truncated);
        EXPECT_EQ(results().received, 105u) << carried;
    }
    auto lying = Encode(SearchReply{kOwn, 2, entries(700, 2)});
    // Byte 4 is the count, right after the four-byte user number. 5 is a valid count for a
    // more-page, so only the body length shows that three entries are absent.
    lying[4] = 5;
    link->OnServerReply(ToWord(ServerCommand::CmdIdSearchMoreReply), lying);
    EXPECT_EQ(results().received, 105u) << "a more-page shorter than its count";
}

TEST_F(ServerLinkRepliesTest, ASecondLoginReplyIsIgnoredAndTheVersionBoxComesFirst)
{
    std::vector<std::string> order;
    // Answers no to the version question, so the home page must not open. Each callback notes its
    // name, which makes the order of the steps visible.
    link->ui.AskNewVersion = [&] {
        order.push_back("box");
        return false;
    };
    link->ui.OpenHomePage = [&] { order.push_back("home"); };
    // Runs while the link is sending the message, so the result is noted at its true place after
    // the box.
    ui.onSend = [&](UiMsg msg, std::uintptr_t, std::intptr_t) {
        if (msg == UiMsg::WM_LOGIN_RESULT)
            order.push_back("result");
        return 1;
    };
    engine->SetDialogOpen(Engine::Dialog::Login, true);
    feed(ServerCommand::CmdLoginReply, LoginReply{3, 900, 1});
    EXPECT_EQ(order, (std::vector<std::string>{"box", "result"})) << "no OK, no home page";
    // The whole reply causes one pause in reading and one resume, in that order, so the link is
    // not left paused.
    EXPECT_EQ(transport->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(engine->localUser()->UserNumber, 900u);

    // Set by hand to stand for a finished login. From here another reply must not replace number
    // 900 with 901.
    engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    feed(ServerCommand::CmdLoginReply, LoginReply{3, 901, 0});
    EXPECT_EQ(engine->localUser()->UserNumber, 900u);
}

TEST_F(ServerLinkRepliesTest, ShortBodiesAreDropped)
{
    FriendRecord& f = addFriend("pal", 42);
    f.LinkStateA = PeerLinkStateA::WaitRelayReady;
    auto body = Encode(RelayReady{42, kOwn, {}});
    // One byte short. State, number and addressee all match, so the length is the only reason to
    // drop it.
    body.pop_back();
    link->OnServerReply(ToWord(ServerCommand::CmdRelayReady), body);
    // The first byte alone would read as a successful login, but the user number after it is cut
    // off, so nothing may be applied.
    link->OnServerReply(ToWord(ServerCommand::CmdLoginReply), std::vector<std::uint8_t>{3, 1});
    // A command the link does not know, with a body long enough that its length cannot be what
    // stops it.
    link->OnServerReply(12345, std::vector<std::uint8_t>(200, 0));
    EXPECT_EQ(f.LinkStateA, PeerLinkStateA::WaitRelayReady);
    EXPECT_EQ(engine->localUser()->UserNumber, kOwn);
}

} // namespace norvelo::test
