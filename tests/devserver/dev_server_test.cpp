// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/net_address.h"
#include "protocol/peer_datagrams.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <map>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devserver_harness.h"

namespace norvelo::devserver::testing {
namespace {

// Drives a development server through its TCP and UDP sockets: accounts and logins, paged
// searches, malformed or greedy clients, NAT tests, and linking two users directly or through a
// relay. Apart from the option parsing at the end, each test starts a server of its own. An
// account has to be created before it can log in, and the login yields the user number that later
// requests must carry as their sender. This login helper gives nothing when no reply comes or it
// does not parse; a refusal is still a reply, so callers check its result.
std::optional<LoginReply> loginOn(TestConnection& c, const std::string& id, const std::string& pw)
{
    c.send(Login(id, pw));
    auto f = c.waitFor(ServerCommand::CmdLoginReply);
    return f ? ParseLoginReply(f->body) : std::nullopt;
}

TEST(DevServerAccounts, CreationThenLoginGivesNumberAndRefusalsGiveTheirResults)
{
    ServerRunner server;
    TestConnection c(server.tcp());
    ASSERT_TRUE(c.connected());

    c.send(AccountRequest("alice", "0123456789abcdef"));
    auto created = c.waitFor(ServerCommand::CmdCreateAccountReply);
    ASSERT_TRUE(created);
    // The reply body is a single result byte: 0 for created, 1 for an id already in use, 2 for an
    // id with characters that are not allowed.
    EXPECT_EQ(created->body, Bytes{0});
    c.send(AccountRequest("alice", "other"));
    created = c.waitFor(ServerCommand::CmdCreateAccountReply);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->body, Bytes{1}) << "the id is taken";
    c.send(AccountRequest("Bad-Id", "pw"));
    created = c.waitFor(ServerCommand::CmdCreateAccountReply);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->body, Bytes{2}) << "ids are lower-case letters and digits";

    auto ok = loginOn(c, "alice", "0123456789abcdef"); // all 16 bytes, no terminator
    ASSERT_TRUE(ok);
    // Login results used throughout: 3 is success, 1 a wrong password and 0 an unknown id. A
    // refused login carries user number 0.
    EXPECT_EQ(ok->result, 3);
    EXPECT_NE(ok->userNumber, 0u);
    EXPECT_EQ(ok->newVersion, 0);

    // This is the stored password without its last character, so a comparison that stopped at the
    // end of the shorter text would wrongly let it in.
    auto wrong = loginOn(c, "alice", "0123456789abcde");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->result, 1);
    EXPECT_EQ(wrong->userNumber, 0u);
    auto unknown = loginOn(c, "nobody", "pw");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->result, 0);

    // A second account gets a number of its own; an old client is told to update.
    c.send(AccountRequest("bob", "pw"));
    ASSERT_TRUE(c.waitFor(ServerCommand::CmdCreateAccountReply));
    LoginRequest old = Login("bob", "pw");
    // An old client version does not block the login: the result is still 3, and only newVersion
    // changes from 0 to 1.
    old.clientVersion = 1009;
    c.send(old);
    auto bob = c.waitFor(ServerCommand::CmdLoginReply);
    ASSERT_TRUE(bob);
    auto parsed = ParseLoginReply(bob->body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->result, 3);
    EXPECT_NE(parsed->userNumber, ok->userNumber);
    EXPECT_EQ(parsed->newVersion, 1);
}

TEST(DevServerAccounts, PasswordChangeTakesEffectOnlyWithTheCurrentPassword)
{
    ServerRunner server;
    TestUser u = LogInUser(server, "carol");
    ASSERT_NE(u.number, 0u);

    // Sends one change request on the user's own link. An empty result means that no reply came
    // within the wait, which is how a request the server ignores shows up.
    auto change = [&](std::uint32_t number, const char* oldPw, const char* newPw,
                      std::chrono::milliseconds wait = 5000ms) {
        ChangePasswordRequest r;
        r.ownNumber = number;
        r.oldPassword = MakePasswordField(oldPw).value();
        r.newPassword = MakePasswordField(newPw).value();
        u.link->send(r);
        auto f = u.link->waitFor(ServerCommand::CmdChangePasswordReply, wait);
        return f ? ParseChangePasswordReply(f->body) : std::nullopt;
    };
    auto bad = change(u.number, "not-it", "new-pass");
    ASSERT_TRUE(bad);
    // Password changes have their own result codes: 1 is a wrong current password and 2, below, is
    // success, whereas a successful login gives 3.
    EXPECT_EQ(bad->result, 1);
    // The password is right but the number is not the one this link logged in with, so the request
    // gets no reply at all rather than a refusal. The short wait replaces the default of five
    // seconds, which would be spent in full here.
    EXPECT_FALSE(change(u.number + 1, "secret-carol", "new-pass", 200ms))
        << "another user's number";
    auto good = change(u.number, "secret-carol", "new-pass");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->userNumber, u.number);
    EXPECT_EQ(good->result, 2);

    // A separate connection shows that the change belongs to the account and not to the session
    // that made it. The user number stays the same.
    TestConnection again(server.tcp());
    EXPECT_EQ(loginOn(again, "carol", "secret-carol")->result, 1);
    auto fresh = loginOn(again, "carol", "new-pass");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->result, 3);
    EXPECT_EQ(fresh->userNumber, u.number);
}

TEST(DevServerAccounts, AccountsCreatedAtOnceByManyClientsAreStoredBeforeTheyAreConfirmed)
{
    char dir[] = "/tmp/norvelo-devserver-XXXXXX";
    // mkdtemp() writes the chosen name over the X characters, so this has to be a writable array,
    // and it holds the real path afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    DevServerConfig config = TestConfig();
    // The accounts go to a file because a second server has to open the same data later in the
    // test.
    config.database = std::string(dir) + "/accounts.sqlite";
    constexpr int kClients = 8;
    constexpr int kEach = 4;
    // Builds ids such as many3x1 for client 3 and its request 1. Only lower-case letters and
    // digits are allowed in ids, so a letter serves as the separator.
    auto id = [](int client, int k) {
        return "many" + std::to_string(client) + "x" + std::to_string(k);
    };
    ServerRunner server(config);
    std::vector<std::unique_ptr<TestConnection>> links;
    for (int c = 0; c < kClients; ++c)
        links.push_back(std::make_unique<TestConnection>(server.tcp()));
    // All in flight at once, so that they land in shared writes; every client also asks for
    // one id that only the first to be served may get.
    for (int c = 0; c < kClients; ++c) {
        for (int k = 0; k < kEach; ++k)
            links[c]->send(AccountRequest(id(c, k), "pw"));
        links[c]->send(AccountRequest("shared", "pw"));
    }
    std::map<int, int> results;
    // Each link is owed kEach + 1 = 5 replies, four for its own ids and one for the shared id.
    // Only the totals are counted, since it is not known which client wins the shared id.
    for (auto& link : links)
        for (int k = 0; k <= kEach; ++k) {
            auto reply = link->waitFor(ServerCommand::CmdCreateAccountReply);
            ASSERT_TRUE(reply);
            ++results[ParseCreateAccountReply(reply->body)->result];
        }
    // Result 0 is due 8 * 4 + 1 = 33 times, for every client's own ids and the one winner of the
    // shared id. Result 1 is due 7 times, for the clients that came too late.
    EXPECT_EQ(results, (std::map<int, int>{{0, kClients * kEach + 1}, {1, kClients - 1}}));

    // A reply is sent only once its account is stored: a second server on the same file,
    // which sees only what was committed, knows every one of them.
    ServerRunner second(config);
    TestConnection link(second.tcp());
    for (int c = 0; c < kClients; ++c)
        for (int k = 0; k < kEach; ++k) {
            auto reply = loginOn(link, id(c, k), "pw");
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->result, 3) << id(c, k);
        }
    EXPECT_EQ(loginOn(link, "shared", "pw")->result, 3);
    std::filesystem::remove_all(dir);
}

class DevServerSearch : public ::testing::Test {
protected:
    // Sends all 120 creation requests before it collects the 120 replies. The ids are padded with
    // zeros, user000 to user119, so text order and creation order agree, and the tests can name
    // the entry expected at a given position. The login as user000 provides the number that the
    // searches must carry.
    void SetUp() override
    {
        ASSERT_TRUE(link.connected());
        for (int i = 0; i < 120; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "user%03d", i);
            link.send(AccountRequest(id, "pw"));
        }
        for (int i = 0; i < 120; ++i)
            ASSERT_TRUE(link.waitFor(ServerCommand::CmdCreateAccountReply));
        auto me = loginOn(link, "user000", "pw");
        ASSERT_TRUE(me && me->result == 3);
        own = me->userNumber;
    }

    // The first-page and further-page replies of both kinds of search share one body layout, so
    // one parser serves all four commands.
    std::optional<SearchReply> page(ServerCommand reply)
    {
        auto f = link.waitFor(reply);
        return f ? ParseSearchReply(f->body) : std::nullopt;
    }

    ServerRunner server;
    // Declared after the server because its initializer needs the server's address; for the same
    // reason it is closed before the server is destroyed.
    TestConnection link{server.tcp()};
    std::uint32_t own = 0;
};

TEST_F(DevServerSearch, FirstPageThenMorePagesOfAtMostNineAfterTheKey)
{
    link.send(IdSearchRequest{own, IdField("user")});
    auto first = page(ServerCommand::CmdIdSearchReply);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->addressee, own);
    // All 120 ids match, but the first page stops at 100, so its last entry is user099.
    ASSERT_EQ(first->count, 100);
    EXPECT_EQ(wire::fieldText(first->entries[0].userId), "user000");
    EXPECT_EQ(wire::fieldText(first->entries[99].userId), "user099");

    // A further page starts after the entry whose key is sent. The key of the last entry received
    // is therefore the one to pass on, and the first entry of the next page must have a greater
    // key.
    std::uint32_t key = first->entries[99].continuationKey;
    std::vector<std::size_t> sizes;
    std::string lastId;
    for (int i = 0; i < 4; ++i) {
        link.send(IdSearchMoreRequest{key, own, IdField("user")});
        auto more = page(ServerCommand::CmdIdSearchMoreReply);
        ASSERT_TRUE(more);
        sizes.push_back(more->entries.size());
        if (more->entries.empty())
            break;
        EXPECT_GT(more->entries.front().continuationKey, key);
        key = more->entries.back().continuationKey;
        lastId = wire::fieldText(more->entries.back().userId);
    }
    // After the first 100, 20 matches are left: two pages of nine, one of two, and then an empty
    // page that marks the end.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{9, 9, 2, 0}));
    EXPECT_EQ(lastId, "user119");

    // The detailed search pages the same way, by its criteria.
    SearchCriteria c;
    c.userId = IdField("user11");
    c.sexCode = 2; // female, as every test account
    link.send(UserSearchRequest{own, c});
    auto detailed = page(ServerCommand::CmdUserSearchReply);
    ASSERT_TRUE(detailed);
    EXPECT_EQ(detailed->count, 10); // user110 .. user119
    // Entry 4 is user114, so the pages after it hold user115 to user119, five entries.
    link.send(UserSearchMoreRequest{detailed->entries[4].continuationKey, own, c});
    auto rest = page(ServerCommand::CmdUserSearchMoreReply);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->count, 5);
    // The id text still matches ten accounts, so an empty result shows that an entry has to meet
    // both criteria.
    c.sexCode = 3;
    link.send(UserSearchRequest{own, c});
    EXPECT_EQ(page(ServerCommand::CmdUserSearchReply)->count, 0);
}

TEST_F(DevServerSearch, SearchInAnotherUsersNameIsNotAnswered)
{
    // Both requests go out on one link, and the first reply to arrive must have 10 entries,
    // user050 to user059. Had the request with the other number been answered first, its reply
    // would show a full first page of 100 instead.
    link.send(IdSearchRequest{own + 1, IdField("user")});
    link.send(IdSearchRequest{own, IdField("user05")});
    auto reply = page(ServerCommand::CmdIdSearchReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->count, 10) << "only the request in the own name was answered";
}

TEST(DevServerSamples, SampleUsersAreFoundButNobodyCanLogInAsThem)
{
    DevServerConfig config = TestConfig();
    config.sampleAccounts = 12;
    ServerRunner server(config);
    TestConnection link(server.tcp());
    // Any result but 3 counts as a refusal here; the test does not depend on which one the server
    // picks.
    for (const char* password : {"", "!", "pw"}) {
        auto refused = loginOn(link, "sample0003", password);
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->result, 3) << password;
    }
    link.send(AccountRequest("sample0003", "pw"));
    auto taken = link.waitFor(ServerCommand::CmdCreateAccountReply);
    ASSERT_TRUE(taken);
    EXPECT_EQ(ParseCreateAccountReply(taken->body)->result, 1) << "the id is in use";

    link.send(AccountRequest("finder", "pw"));
    ASSERT_TRUE(link.waitFor(ServerCommand::CmdCreateAccountReply));
    auto me = loginOn(link, "finder", "pw");
    ASSERT_TRUE(me && me->result == 3);
    link.send(IdSearchRequest{me->userNumber, IdField("sample")});
    auto f = link.waitFor(ServerCommand::CmdIdSearchReply);
    ASSERT_TRUE(f);
    const auto page = ParseSearchReply(f->body);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->count, 12);
    // Sample ids are numbered from 1 and padded to four digits, so entry 11 is sample0012, while
    // the number in the display name is not padded. The account named finder does not match the
    // search text and so does not add to the count.
    EXPECT_EQ(wire::fieldText(page->entries[11].userId), "sample0012");
    EXPECT_EQ(wire::fieldWide(page->entries[0].name), u"Sample User 1");
    EXPECT_EQ(page->entries[0].sex, 2);
    EXPECT_EQ(page->entries[1].sex, 1);
}

TEST(DevServerRobustness, BadFramesAndShortBodiesLeaveOtherSessionsAlone)
{
    ServerRunner server;
    TestUser alice = LogInUser(server, "alice");
    ASSERT_NE(alice.number, 0u);

    TestConnection shortBodies(server.tcp());
    // These frames have well-formed headers, so the server can still tell where each one ends. It
    // can pass over a bad body and go on with the next frame, which is why the account request at
    // the end is served on the same link.
    shortBodies.sendFrame(21020, Bytes(33, 'a'));  // login one byte short
    shortBodies.sendFrame(21000, Bytes(10, 0));    // account creation far too short
    shortBodies.sendFrame(4242, Bytes(5, 0));      // no such command
    shortBodies.sendFrame(21610, Bytes{1, 2, 3});  // search without login, short
    shortBodies.send(AccountRequest("bob", "pw")); // still served afterwards
    auto created = shortBodies.waitFor(ServerCommand::CmdCreateAccountReply);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->body, Bytes{0});
    // The login that was one byte short must not have been answered, not even with a refusal.
    EXPECT_FALSE(shortBodies.waitFor(ServerCommand::CmdLoginReply, 100ms));

    Bytes reserved = *EncodeFrame(21100, Bytes(20, 0));
    // Bytes 2 and 3 of the header, between the command and the length, have to be zero.
    reserved[2] = 1;
    // Read as little-endian, the header has command 0x521C = 21020, two zero bytes and length
    // 0x4001 = 16385. No body follows, so the server has to drop the link on the announced length
    // alone.
    const Bytes oversize = {0x1C, 0x52, 0, 0, 0x01, 0x40, 0, 0}; // 16385 bytes announced
    for (const Bytes& bad : {reserved, oversize}) {
        // Each bad frame needs a link of its own, because the server closes the link that carried
        // it.
        TestConnection broken(server.tcp());
        broken.sendRaw(bad);
        EXPECT_TRUE(broken.waitClosed()) << "an unreadable stream is dropped";
    }

    // This session was logged in before the bad frames arrived, and it must still be able to
    // search.
    alice.link->send(IdSearchRequest{alice.number, IdField("alice")});
    auto found = alice.link->waitFor(ServerCommand::CmdIdSearchReply);
    ASSERT_TRUE(found);
    EXPECT_EQ(ParseSearchReply(found->body)->count, 1);
}

// A plain socket to the server that never reads, for counting what it was sent.
int RawConnect(const sockaddr_in& to)
{
    // The caller owns the returned descriptor and has to close it. On failure the result is
    // negative and nothing is left open.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(DevServerAbuse, PipelinedLoginsDoNotHoldOtherConnectionsBack)
{
    ServerRunner server;
    TestConnection setup(server.tcp());
    setup.send(AccountRequest("alice", "right"));
    ASSERT_TRUE(setup.waitFor(ServerCommand::CmdCreateAccountReply));

    // Connected before the flood starts, so that the login below competes with the flood only for
    // service and not for being accepted.
    TestConnection other(server.tcp());
    ASSERT_TRUE(other.connected());
    const int flood = RawConnect(server.tcp());
    ASSERT_GE(flood, 0);
    // Hundreds of wrong-password logins in one write, each a password hash on the server.
    constexpr int kLogins = 600;
    // One frame is encoded and then copied 600 times, so the whole flood is ready before the first
    // byte is sent.
    const Bytes one = *EncodeFrame(ToWord(LoginRequest::kCommand), Encode(Login("alice", "no")));
    Bytes many;
    for (int i = 0; i < kLogins; ++i)
        many.insert(many.end(), one.begin(), one.end());
    // The whole buffer has to be taken by this one call, or fewer than 600 logins would be
    // waiting. MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that
    // would end the test program.
    ASSERT_EQ(::send(flood, many.data(), many.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(many.size()));

    auto reply = loginOn(other, "alice", "right");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 3);
    // Served among the flood, not after it: most of the flood's replies are still to come.
    int queued = 0;
    // FIONREAD gives the bytes waiting to be read. Nothing is read from this socket, so that is
    // everything the server has sent to it so far.
    ASSERT_EQ(ioctl(flood, FIONREAD, &queued), 0);
    const int replySize = static_cast<int>(kFrameHeaderSize + LoginReply::kSize);
    // Allows fewer than 300 of the 600 replies to have arrived by the time the other client has
    // its answer.
    EXPECT_LT(queued, kLogins / 2 * replySize);
    close(flood);
}

TEST(DevServerAbuse, ConnectionsAreCappedPerAddressAndSilentOnesTimeOut)
{
    DevServerConfig config = TestConfig();
    config.maxConnectionsPerAddress = 2;
    config.firstFrameTimeout = 300ms;
    ServerRunner server(config);

    // Its account request is a complete frame sent well within the 300 ms, so the timeout no
    // longer applies to this link, though it still takes one of the two places.
    TestConnection talker(server.tcp());
    talker.send(AccountRequest("alice", "pw"));
    ASSERT_TRUE(talker.waitFor(ServerCommand::CmdCreateAccountReply));
    {
        // With the talker, this fills the limit of two, so the next connection is the one turned
        // away. Both locals are closed at the end of the block, before the test connects again.
        TestConnection silent(server.tcp());
        TestConnection third(server.tcp());
        EXPECT_TRUE(third.waitClosed()) << "a third connection from one address is refused";
        EXPECT_TRUE(silent.waitClosed()) << "no complete frame in time";
    }
    // Room again once those are gone; the one that spoke was kept all along.
    TestConnection again(server.tcp());
    auto reply = loginOn(again, "alice", "pw");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 3);
    EXPECT_TRUE(loginOn(talker, "alice", "pw"));
}

TEST(DevServerAbuse, ASilentConnectionTimesOutAmongManyShortOnes)
{
    DevServerConfig config = TestConfig();
    config.firstFrameTimeout = 500ms;
    ServerRunner server(config);
    TestConnection silent(server.tcp());
    TestConnection talker(server.tcp());
    // A keep-alive is enough to count as the first complete frame; no login is needed.
    talker.send(KeepAlive{});
    // Far more short connections than open ones, each gone at once.
    for (int i = 0; i < 300; ++i) {
        // Destroyed at the end of each pass, so the 300 connections follow one another and are not
        // open together. The silent link's timeout must still take effect after all of them have
        // come and gone.
        TestConnection brief(server.tcp());
        brief.send(KeepAlive{});
    }
    EXPECT_TRUE(silent.waitClosed()) << "no complete frame in time";
    talker.send(AccountRequest("alice", "pw"));
    EXPECT_TRUE(talker.waitFor(ServerCommand::CmdCreateAccountReply)) << "the one that spoke stays";
}

TEST(DevServerAbuse, EchoSourcesAreBoundedOldestFirst)
{
    DevServerConfig config = TestConfig();
    config.maxEchoSources = 2;
    ServerRunner server(config);
    TestUdp first, second, third, asker;
    // Waiting for each reply before the next socket sends fixes the order in which the server
    // learns the sources. With room for two, the third pushes out the first.
    for (TestUdp* u : {&first, &second, &third}) {
        u->sendTo(server.udpFirst(), AddressEcho(0, "x", u->address()));
        ASSERT_TRUE(u->receive());
    }
    // The first source was forgotten to make room: a change-address test aimed at it goes back
    // to the asker; one aimed at a remembered source goes there.
    asker.sendTo(server.udpSecond(),
                 BuildNatTestChangeAddress(7, IpWord(first.address()), PortWord(first.address())));
    // Request 7 names the first socket, which the server no longer remembers, so the reply comes
    // back here.
    EXPECT_TRUE(asker.receive());
    asker.sendTo(server.udpSecond(),
                 BuildNatTestChangeAddress(8, IpWord(third.address()), PortWord(third.address())));
    auto atThird = third.receive();
    ASSERT_TRUE(atThird);
    // The word at offset 4 repeats the number from the request. Finding 8 shows that this answers
    // the second test, not the one sent with 7.
    EXPECT_EQ(wire::loadU32(atThird->data.data() + 4), 8u);
    // Its echo reply was read earlier, so anything arriving now would be a misdirected test reply.
    EXPECT_FALSE(first.receive(200ms));
}

TEST(DevServerUdp, AnswersEchoAndNatTestsFromTheirAddresses)
{
    ServerRunner server;
    TestUdp client;
    const BoundPorts ports = server.ports();

    client.sendTo(server.udpFirst(), AddressEcho(0, "x", client.address()));
    auto echo = client.receive();
    ASSERT_TRUE(echo);
    EXPECT_EQ(HostPort(echo->from), ports.udpFirst);
    const AddressReply seen = ParseAddressReply(echo->data);
    ASSERT_EQ(echo->data.size(), 12u);
    EXPECT_EQ(wire::loadU32(echo->data.data()), 0x2001u);
    // The reply carries the address and port the server saw. With no NAT on loopback, they equal
    // the client's own.
    EXPECT_TRUE(SameEndpoint(FromWords(seen.ip, seen.port), client.address()));

    client.sendTo(server.udpSecond(), BuildCodeOnly(MsgCode::NatTestPort));
    auto port = client.receive();
    ASSERT_TRUE(port);
    EXPECT_TRUE(SameEndpoint(port->from, server.udpSecond()));
    const AddressReply seen2 = ParseAddressReply(port->data);
    EXPECT_EQ(FromWords(seen2.ip, seen2.port).sin_port, client.address().sin_port);

    client.sendTo(server.udpFirst(), BuildCodeOnly(MsgCode::NatTestChangePort));
    auto changePort = client.receive();
    ASSERT_TRUE(changePort);
    // The change-port test is answered from a different port on the same IP address, so both
    // halves of the sender are checked.
    EXPECT_EQ(HostPort(changePort->from), ports.udpChangePort);
    EXPECT_EQ(changePort->from.sin_addr.s_addr, server.udpFirst().sin_addr.s_addr);
    EXPECT_EQ(wire::loadU32(changePort->data.data()), 0x2503u);

    client.sendTo(server.udpSecond(), BuildNatTestChangeAddress(35352, IpWord(client.address()),
                                                                PortWord(client.address())));
    auto changeAddr = client.receive();
    ASSERT_TRUE(changeAddr);
    EXPECT_TRUE(SameEndpoint(changeAddr->from, Loopback("127.0.0.3", ports.udpChangeAddr)));
    ASSERT_EQ(changeAddr->data.size(), 8u);
    EXPECT_EQ(wire::loadU32(changeAddr->data.data() + 4), 35352u);
}

TEST(DevServerUdp, NatPersonalitiesChangeWhatOneClientPortSees)
{
    // Personalities are looked up by client port, so the sockets have to be bound before the
    // configuration is filled in and the server started.
    TestUdp symmetric, silent, blocked;
    DevServerConfig config = TestConfig();
    config.natPersonalities[symmetric.port()] = NatPersonality{.symmetric = true};
    config.natPersonalities[silent.port()] =
        NatPersonality{.falseEcho = true, .silentChangePort = true};
    config.natPersonalities[blocked.port()] = NatPersonality{.blocked = true};
    ServerRunner server(config);

    symmetric.sendTo(server.udpSecond(), BuildCodeOnly(MsgCode::NatTestPort));
    auto r = symmetric.receive();
    ASSERT_TRUE(r);
    const AddressReply seen = ParseAddressReply(r->data);
    // The symmetric personality reports a port one above the real one, as if a NAT had given this
    // destination a mapping of its own.
    EXPECT_EQ(HostPort(FromWords(seen.ip, seen.port)), symmetric.port() + 1);

    silent.sendTo(server.udpFirst(), AddressEcho(0, "x", silent.address()));
    auto echo = silent.receive();
    ASSERT_TRUE(echo);
    // With falseEcho a reply still arrives, but the IP address in it is not the client's.
    EXPECT_NE(ParseAddressReply(echo->data).ip, IpWord(silent.address()));
    silent.sendTo(server.udpFirst(), BuildCodeOnly(MsgCode::NatTestChangePort));
    blocked.sendTo(server.udpFirst(), AddressEcho(0, "x", blocked.address()));
    // The first socket got its echo but gets nothing for the change-port test; the blocked one
    // does not even get an echo. Both requests are already out, so the two waits cover them.
    EXPECT_FALSE(silent.receive(200ms));
    EXPECT_FALSE(blocked.receive(200ms));
}

TEST(DevServerLinks, FriendLookUpNatExchangeAndDirectSetUpReachBothSides)
{
    ServerRunner server;
    TestUser a = LogInUser(server, "anna");
    TestUser b = LogInUser(server, "ben");
    ASSERT_NE(a.number, 0u);
    ASSERT_NE(b.number, 0u);

    a.link->send(GetFriendInfoRequest{a.number, 0, IdField("ben")});
    auto infoFrame = a.link->waitFor(ServerCommand::CmdGetFriendInfo);
    ASSERT_TRUE(infoFrame);
    ASSERT_EQ(infoFrame->body.size(), 159u);
    auto info = ParseFriendInfo(infoFrame->body);
    EXPECT_EQ(info->addressee, a.number);
    // The look-up went by id alone; the user number comes from the reply and is what the later
    // requests use to address the friend.
    EXPECT_EQ(info->user.userNumber, b.number);
    EXPECT_EQ(wire::fieldText(info->user.userId), "ben");
    EXPECT_TRUE(
        SameEndpoint(FromWords(info->user.publicIp, info->user.publicPort), b.udp->address()));
    EXPECT_EQ(info->user.lanPort, PortWord(b.udp->address())) << "the LAN pair of the echo";

    a.link->send(NatTypeQuery{a.number, b.number});
    auto query = b.link->waitFor(ServerCommand::CmdNatTypeQuery);
    ASSERT_TRUE(query);
    // The query is passed on with its body unchanged, so the receiver sees who asked. The answer
    // below goes back the same way, with the two numbers swapped.
    EXPECT_EQ(query->body, Encode(NatTypeQuery{a.number, b.number}));
    b.link->send(NatTypeAnswer{b.number, a.number, 3});
    auto answer = a.link->waitFor(ServerCommand::CmdNatTypeAnswer);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, Encode(NatTypeAnswer{b.number, a.number, 3}));

    // One request has two effects: the asker gets the friend's details as a reply, and the friend
    // gets the asker's details as a push. Each side then knows the other's public endpoint.
    a.link->send(DirectConnectRequest{a.number, b.number, IdField("ben"), 1});
    auto reply = a.link->waitFor(ServerCommand::CmdDirectConnectReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(ParseFriendInfo(reply->body)->user.userNumber, b.number);
    auto push = b.link->waitFor(ServerCommand::CmdDirectConnectNotify);
    ASSERT_TRUE(push);
    auto notify = ParseDirectConnectNotify(push->body);
    ASSERT_TRUE(notify);
    // The flag is the 1 given as the last field of the request, handed on to the friend.
    EXPECT_EQ(notify->lanFlag, 1);
    EXPECT_EQ(notify->addressee, b.number);
    EXPECT_EQ(notify->user.userNumber, a.number);
    EXPECT_TRUE(
        SameEndpoint(FromWords(notify->user.publicIp, notify->user.publicPort), a.udp->address()));

    // Requests in another user's name change nothing.
    b.link->send(NatTypeQuery{a.number, b.number});
    b.link->send(DirectConnectRequest{a.number, b.number, IdField("ben"), 0});
    EXPECT_FALSE(b.link->waitFor(ServerCommand::CmdNatTypeQuery, 200ms));
    EXPECT_FALSE(b.link->waitFor(ServerCommand::CmdDirectConnectNotify, 100ms));
}

TEST(DevServerLinks, RelaySetUpThenRelayingRewritesTheRelayWords)
{
    ServerRunner server;
    TestUser a = LogInUser(server, "anna");
    TestUser b = LogInUser(server, "ben");
    ASSERT_NE(a.number, 0u);
    ASSERT_NE(b.number, 0u);

    a.link->send(RelayConnectRequest{a.number, b.number});
    auto pushFrame = b.link->waitFor(ServerCommand::CmdRelayConnect);
    ASSERT_TRUE(pushFrame);
    ASSERT_EQ(pushFrame->body.size(), 158u);
    auto push = ParseRelayConnectNotify(pushFrame->body);
    EXPECT_EQ(push->addressee, b.number);
    EXPECT_EQ(push->user.userNumber, a.number);
    EXPECT_EQ(wire::fieldText(push->user.userId), "anna");

    // B's setup datagram names B first and then A. It has two results: the same bytes come back to
    // B, and A is told over TCP that the relay is ready.
    const Bytes setup = BuildRelaySetup(b.number, a.number);
    b.udp->sendTo(server.udpSecond(), setup);
    auto echoed = b.udp->receive();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->data, setup);
    auto readyFrame = a.link->waitFor(ServerCommand::CmdRelayReady);
    ASSERT_TRUE(readyFrame);
    auto ready = ParseRelayReady(readyFrame->body);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->friendNumber, b.number);
    EXPECT_EQ(ready->addressee, a.number);
    // The relay words given to A are B's endpoint as the server sees it. A puts them in its
    // datagrams to tell the relay where to forward them.
    EXPECT_TRUE(SameEndpoint(FromWords(ready->relay.ip, ready->relay.port), b.udp->address()));

    // A's keep-alive through the relay reaches B with A's address in the relay words.
    a.udp->sendTo(server.udpSecond(),
                  BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, ready->relay, a.number, b.number, 1));
    auto atB = b.udp->receive();
    ASSERT_TRUE(atB);
    // B sees the server as the sender, not A, so the only trace of A's endpoint is in the relay
    // words.
    EXPECT_TRUE(SameEndpoint(atB->from, server.udpSecond()));
    const PeerHeader head = PeerHeader::decode(atB->data);
    EXPECT_EQ(head.code, 0x2011u);
    // On the way in these words named the destination, B; on the way out they name the source, A.
    // B can therefore copy them into its answer as they are.
    EXPECT_TRUE(SameEndpoint(FromWords(head.relay.ip, head.relay.port), a.udp->address()));
    EXPECT_EQ(head.senderNumber, a.number);

    // B answers through the words it got.
    b.udp->sendTo(server.udpSecond(),
                  BuildPeerKeepAlive(MsgCode::PeerKeepAliveB, head.relay, b.number, a.number, 1));
    auto atA = a.udp->receive();
    ASSERT_TRUE(atA);
    const PeerHeader back = PeerHeader::decode(atA->data);
    // The same exchange happens in the other direction: the words that named A on sending name B
    // on arrival.
    EXPECT_TRUE(SameEndpoint(FromWords(back.relay.ip, back.relay.port), b.udp->address()));

    // Never to an endpoint that has not talked to the second address.
    TestUdp stranger;
    a.udp->sendTo(server.udpSecond(), BuildPeerKeepAlive(MsgCode::PeerKeepAliveA,
                                                         RelayWords{IpWord(stranger.address()),
                                                                    PortWord(stranger.address())},
                                                         a.number, b.number, 1));
    // The stranger's socket is bound and reachable, but it has sent nothing to the server, so the
    // datagram must not be forwarded to it.
    EXPECT_FALSE(stranger.receive(200ms));
}

TEST(DevServerOptions, ParsesAddressesAndRefusesBadValues)
{
    const char* good[] = {"prog",
                          "--tcp",
                          "127.0.0.1:0",
                          "--db",
                          ":memory:",
                          "--light-hash",
                          "--nat",
                          "4000=silent-echo+symmetric",
                          "--first-page",
                          "154",
                          "--sample-accounts",
                          "250"};
    // The count of 12 includes the program name, and --light-hash takes no value of its own. Port
    // 0 in the address leaves the choice of port to the system.
    ParsedOptions p = ParseOptions(12, good);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.config.database, ":memory:");
    EXPECT_EQ(p.config.firstPageLimit, 154u);
    EXPECT_EQ(p.config.sampleAccounts, 250u);
    // The plus sign joins several traits for one client port, so both have to be set on the entry
    // for 4000.
    EXPECT_TRUE(p.config.natPersonalities.at(4000).silentEcho);
    EXPECT_TRUE(p.config.natPersonalities.at(4000).symmetric);
    EXPECT_EQ(HostPort(DevServerConfig::defaults("x").udpChangeAddr), 4800);

    // Each row has one fault: a host name in place of a numeric address, a port above 65535, a
    // first page of 155 where 154 is accepted above, a negative count, an unknown NAT trait, a
    // missing value and an unknown option.
    const std::vector<std::vector<const char*>> bad = {
        {"prog", "--tcp", "localhost:35000"}, {"prog", "--udp1", "127.0.0.1:70000"},
        {"prog", "--first-page", "155"},      {"prog", "--sample-accounts", "-1"},
        {"prog", "--nat", "4000=leaky"},      {"prog", "--db"},
        {"prog", "--frobnicate", "1"},
    };
    // A bad command line is reported through the error text, so an empty error here means that the
    // row was accepted.
    for (const auto& args : bad)
        EXPECT_FALSE(ParseOptions(static_cast<int>(args.size()), args.data()).error.empty())
            << args[1];
}

} // namespace
} // namespace norvelo::devserver::testing
