// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/doc_datagrams.h"
#include "transfer/doc_fetch.h"
#include "transfer/doc_list_fixture.h"
#include "transfer/transfer_datagrams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// ---- Parsers of what a peer sends.

struct InfoCase {
    const char* what;
    std::uint32_t size;
    std::uint16_t titleField; // the title's length field
    std::size_t titleBytes;   // bytes present after it
    bool taken;
};

class DocInfoLimits : public ::testing::TestWithParam<InfoCase> {};

TEST_P(DocInfoLimits, SizeAndTitleAreBoundedBeforeAnythingIsMade)
{
    const InfoCase c = GetParam();
    Bytes d = BuildDocInfo(1, 2, c.size, std::u16string(c.titleBytes / 2 + 1, u'a'));
    d.resize(doc_fetch_layout::InfoTitle + 2 + c.titleBytes);
    wire::storeU16(d.data() + doc_fetch_layout::InfoTitle, c.titleField);
    EXPECT_EQ(ParseDocInfo(d).has_value(), c.taken) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Infos, DocInfoLimits,
    ::testing::Values(InfoCase{"plain", 5000, 4, 4, true},
                      InfoCase{"largest size", kMaxDocumentBytes, 4, 4, true},
                      InfoCase{"size 0", 0, 4, 4, false},
                      InfoCase{"size above the bound", kMaxDocumentBytes + 1, 4, 4, false},
                      InfoCase{"empty title", 5000, 0, 0, false},
                      InfoCase{"odd title length", 5000, 3, 4, false},
                      InfoCase{"longest title", 5000, 1022, 1022, true},
                      InfoCase{"title too long", 5000, 1024, 1024, false},
                      InfoCase{"title past the datagram", 5000, 40, 20, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DocDatagrams, PasswordAndTitleDatagramsRoundTrip)
{
    const auto d = BuildPasswordDatagram(1, 2, u"plan", u"abc");
    EXPECT_EQ(d.size(), 54u + 8u);
    const auto p = ParsePasswordDatagram(d);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, u"plan");
    EXPECT_EQ(p->password, u"abc");
    EXPECT_FALSE(ParsePasswordDatagram(std::span(d).first(d.size() - 1))) << "password cut short";
    const auto t = BuildTitleDatagram(MsgCode::WbDocRequest, 1, 2, u"ab");
    EXPECT_EQ(t, (Bytes{0x04, 0x24, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0,   1,
                        0,    0,    0, 2, 0, 0, 0, 4, 0, 'a', 0, 'b', 0}));
    EXPECT_EQ(ParseWireTitle(t, doc_fetch_layout::Body), u"ab");
}

// ---- The owner's side.

class FakeDocuments final : public SharedDocuments {
public:
    std::optional<Document> findSharedDocument(std::u16string_view title) override
    {
        const auto it = docs.find(std::u16string(title));
        if (it == docs.end())
            return std::nullopt;
        return it->second;
    }
    bool passwordMatches(const Document& d, std::u16string_view typed) override
    {
        ++checks;
        return d.passwordStamp == stampFor(typed);
    }
    std::optional<std::u16string> documentTitle(const fs::path&) override { return std::nullopt; }

    static std::array<std::uint8_t, 32> stampFor(std::u16string_view password)
    {
        std::array<std::uint8_t, 32> s{};
        for (std::size_t i = 0; i < password.size() && i < 32; ++i)
            s[i] = static_cast<std::uint8_t>(password[i]);
        return s;
    }

    std::map<std::u16string, Document> docs;
    int checks = 0;
};

class DocOwnerTest : public ::testing::Test {
protected:
    DocOwnerTest()
    {
        dir = fs::temp_directory_path() / ("norvelo_docfetch_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path file = dir / "doc.mwf";
        std::ofstream(file, std::ios::binary) << std::string(600, 'd');
        docs.docs[u"open"] = {file, 600, false, {}};
        docs.docs[u"locked"] = {file, 600, true, FakeDocuments::stampFor(u"abc")};
        fetch.setSend(owner.recorder());
        fetch.setDocuments(&docs);
        fetch.install();
        owner.befriend("req", 201);
        owner.befriend("other", 202);
    }
    ~DocOwnerTest() override { fs::remove_all(dir); }

    void from(const char* who, Bytes d)
    {
        owner.receive(who, std::move(d), [&](const Received& r) {
            EngineLockGuard inner(owner.engine->lock());
            switch (static_cast<MsgCode>(r.code)) {
            case MsgCode::WbShareOpen:
                fetch.onShareOpen(r);
                break;
            case MsgCode::WbPassword:
                fetch.onPassword(r, inner);
                break;
            case MsgCode::WbDocRequest:
                fetch.onDocRequest(r);
                break;
            case MsgCode::WbDocReady:
                fetch.onDocReady(r);
                break;
            case MsgCode::WbDocBlockAck:
                fetch.onDocBlockAck(r);
                break;
            case MsgCode::WbDocDone:
                fetch.onDocDone(r);
                break;
            default:
                break;
            }
        });
    }
    // The answers since the last call, as (code, yes) for the replies and (code, 1) otherwise.
    std::vector<std::pair<MsgCode, bool>> answers()
    {
        std::vector<std::pair<MsgCode, bool>> out;
        for (const auto& s : owner.take()) {
            const auto code = static_cast<MsgCode>(s.code());
            const bool reply =
                code == MsgCode::WbShareOpenReply || code == MsgCode::WbPasswordReply;
            out.emplace_back(code, reply ? *ParseReply(s.bytes) : true);
        }
        return out;
    }
    Bytes password(std::u16string_view title, std::u16string_view typed)
    {
        return BuildPasswordDatagram(201, 100, title, typed);
    }

    using A = std::vector<std::pair<MsgCode, bool>>;
    VirtualParty owner;
    FakeDocuments docs;
    fs::path dir;
    DocumentFetch fetch{*owner.engine, {}};
};

TEST_F(DocOwnerTest, ShareOpenIsAnsweredOnlyForAPublishedTitle)
{
    from("req", BuildTitleDatagram(MsgCode::WbShareOpen, 201, 100, u"open"));
    from("req", BuildTitleDatagram(MsgCode::WbShareOpen, 201, 100, u"locked"));
    from("req", BuildTitleDatagram(MsgCode::WbShareOpen, 201, 100, u"nothing"));
    EXPECT_EQ(answers(),
              (A{{MsgCode::WbShareOpenReply, false}, {MsgCode::WbShareOpenReply, true}}));
}

TEST_F(DocOwnerTest, AfterThreeRefusalsAFriendGetsOneTryPerWaitAndTheWaitDoubles)
{
    for (const auto* wrong : {u"zz1", u"zz2", u"zz3"})
        from("req", password(u"locked", wrong));
    EXPECT_EQ(answers(), (A(3, {MsgCode::WbPasswordReply, false})));
    from("req", password(u"locked", u"zz3"));
    EXPECT_EQ(answers(), (A{{MsgCode::WbPasswordReply, false}})) << "a repeat of the last try";
    from("req", password(u"locked", u"abc"));
    EXPECT_TRUE(answers().empty()) << "within the first 5 s";
    EXPECT_EQ(docs.checks, 3) << "neither a repeat nor an ignored try costs a check";
    owner.clock.advance(5000);
    from("req", password(u"locked", u"zzz"));
    EXPECT_EQ(answers(), (A{{MsgCode::WbPasswordReply, false}}));
    owner.clock.advance(9999);
    from("req", password(u"locked", u"abc"));
    EXPECT_TRUE(answers().empty()) << "the wait is 10 s now";
    from("other", BuildPasswordDatagram(202, 100, u"locked", u"abc"));
    EXPECT_EQ(answers(), (A{{MsgCode::WbPasswordReply, true}})) << "another friend is not held up";
    owner.clock.advance(1);
    from("req", password(u"locked", u"abc"));
    EXPECT_EQ(answers(), (A{{MsgCode::WbPasswordReply, true}}));
    for (const auto* wrong : {u"zz1", u"zz2", u"zz3"})
        from("req", password(u"locked", wrong));
    EXPECT_EQ(answers().size(), 3u) << "an accepted password starts the count again";
}

TEST_F(DocOwnerTest, APasswordForAnOpenOrUnknownDocumentGetsNoAnswer)
{
    from("req", password(u"open", u"abc"));
    from("req", password(u"nothing", u"abc"));
    EXPECT_TRUE(answers().empty());
}

TEST_F(DocOwnerTest, AProtectedDocumentIsServedOnlyUnderTheAcceptedPassword)
{
    const Bytes request = BuildTitleDatagram(MsgCode::WbDocRequest, 201, 100, u"locked");
    from("req", request);
    EXPECT_TRUE(answers().empty()) << "no password accepted yet";
    from("req", password(u"locked", u"abc"));
    from("req", request);
    const auto sent = owner.take();
    ASSERT_EQ(sent.size(), 2u);
    const auto info = ParseDocInfo(sent[1].bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 600u);
    EXPECT_EQ(info->title, u"locked");

    // The owner sets a new password: the acceptance of the old one is void.
    docs.docs[u"locked"].passwordStamp = FakeDocuments::stampFor(u"new");
    from("req", request);
    EXPECT_TRUE(answers().empty());
    from("other", BuildTitleDatagram(MsgCode::WbDocRequest, 202, 100, u"locked"));
    EXPECT_TRUE(answers().empty()) << "an acceptance is for the friend who gave the password";
}

TEST_F(DocOwnerTest, AReadyWithoutARequestLeavesTheSenderIdle)
{
    from("req", BuildTitleDatagram(MsgCode::WbDocReady, 201, 100, u"open"));
    EXPECT_EQ(owner.engine->DocSendBusy.load(), 0);
    EXPECT_EQ(fetch.sendState(u"req"), DocSendState::Idle);
}

TEST_F(DocOwnerTest, ARequestDuringARunningSendEndsThatSendCleanly)
{
    from("req", BuildTitleDatagram(MsgCode::WbDocRequest, 201, 100, u"open"));
    from("req", BuildTitleDatagram(MsgCode::WbDocReady, 201, 100, u"open"));
    EXPECT_EQ(owner.engine->DocSendBusy.load(), 1);
    fetch.StepDocSender();
    EXPECT_EQ(fetch.sendState(u"req"), DocSendState::NextWindow);
    // Another friend's ready waits while one document is sent.
    from("other", BuildTitleDatagram(MsgCode::WbDocRequest, 202, 100, u"open"));
    owner.take();
    from("other", BuildTitleDatagram(MsgCode::WbDocReady, 202, 100, u"open"));
    EXPECT_EQ(fetch.sendState(u"other"), DocSendState::Idle);

    from("req", BuildTitleDatagram(MsgCode::WbDocRequest, 201, 100, u"open"));
    EXPECT_EQ(fetch.sendState(u"req"), DocSendState::Idle);
    EXPECT_EQ(owner.engine->DocSendBusy.load(), 0);
    EXPECT_EQ(answers(), (A{{MsgCode::WbDocInfo, true}})) << "and the new request is answered";
    from("other", BuildTitleDatagram(MsgCode::WbDocReady, 202, 100, u"open"));
    EXPECT_EQ(fetch.sendState(u"other"), DocSendState::Open) << "the other friend's turn";
}

TEST_F(DocOwnerTest, ASentDocumentWhoseRequesterNeverSaysDoneEndsAfterFifteenSeconds)
{
    from("req", BuildTitleDatagram(MsgCode::WbDocRequest, 201, 100, u"open"));
    from("req", BuildTitleDatagram(MsgCode::WbDocReady, 201, 100, u"open"));
    for (int i = 0; i < 4; ++i) {
        owner.clock.advance(2);
        fetch.StepDocSender();
    }
    from("req", BuildBlockAck(MsgCode::WbDocBlockAck, 201, 100, 0, 0));
    owner.clock.advance(2);
    fetch.StepDocSender();
    fetch.StepDocSender();
    ASSERT_EQ(fetch.sendState(u"req"), DocSendState::Sent);
    owner.clock.advance(DocumentFetch::kSentTimeoutMs);
    fetch.StepDocSender();
    EXPECT_EQ(fetch.sendState(u"req"), DocSendState::Sent);
    owner.clock.advance(1);
    fetch.StepDocSender();
    fetch.StepDocSender();
    EXPECT_EQ(fetch.sendState(u"req"), DocSendState::Idle);
    EXPECT_EQ(owner.engine->DocSendBusy.load(), 0);
}

TEST_F(DocOwnerTest, AUserWhoIsNoFriendIsNotServed)
{
    {
        EngineLockGuard guard(owner.engine->lock());
        owner.friendOf("other").IsFriend = 0;
    }
    from("other", BuildTitleDatagram(MsgCode::WbShareOpen, 202, 100, u"open"));
    from("other", BuildTitleDatagram(MsgCode::WbDocRequest, 202, 100, u"open"));
    EXPECT_TRUE(answers().empty());
}

// ---- The requester's side.

class RecordingFetchView final : public DocFetchView {
public:
    void showFetchStatus(const UserIdBytes&, FetchStatus s) override { statuses.push_back(s); }
    void showFetchDocument(const UserIdBytes&, const std::u16string&, std::uint32_t) override {}
    void showFetchProgress(const UserIdBytes&, int) override {}
    void fetchEnded(const UserIdBytes&, bool complete) override { ended.push_back(complete); }
    std::vector<FetchStatus> statuses;
    std::vector<bool> ended;
};

TEST(DocRequester, PasswordIsAskedForTypedAndAskedAgainAfterARefusal)
{
    VirtualParty me;
    me.befriend("own", 301);
    DocumentFetch fetch{*me.engine, {}};
    RecordingFetchView view;
    fetch.setView(&view);
    fetch.setSend(me.recorder());
    fetch.install();
    auto reply = [&](MsgCode code, bool yes) {
        me.receive("own", BuildReplyDatagram(code, 301, 100, yes), [&](const Received& r) {
            code == MsgCode::WbShareOpenReply ? fetch.onShareOpenReply(r)
                                              : fetch.onPasswordReply(r);
        });
    };
    EXPECT_EQ(fetch.startFetch(u"../etc", u"plan"), DocumentFetch::StartResult::BadId);
    ASSERT_EQ(fetch.startFetch(u"own", u"plan"), DocumentFetch::StartResult::Started);
    EXPECT_EQ(fetch.startFetch(u"own", u"plan"), DocumentFetch::StartResult::Busy);
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitOpenReply);
    reply(MsgCode::WbShareOpenReply, true);
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitPasswordInput);
    EXPECT_FALSE(fetch.enterPassword(u"own", u"Abc"));
    EXPECT_FALSE(fetch.enterPassword(u"own", u"a b"));
    EXPECT_FALSE(fetch.enterPassword(u"own", u"0123456789abcdef"));
    ASSERT_TRUE(fetch.enterPassword(u"own", u"abc"));
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitPasswordReply);
    reply(MsgCode::WbPasswordReply, false);
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitPasswordInput);
    ASSERT_TRUE(fetch.enterPassword(u"own", u"abd"));
    fetch.StepDocFetch();
    reply(MsgCode::WbPasswordReply, true);
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitInfo);
    EXPECT_EQ(view.statuses,
              (std::vector<FetchStatus>{FetchStatus::Waiting, FetchStatus::PasswordWanted,
                                        FetchStatus::PasswordRefused}));
    // Without a folder for copies the fetch ends as soon as the size is known.
    me.receive("own", BuildDocInfo(301, 100, 10, u"other title"),
               [&](const Received& r) { fetch.onDocInfo(r); });
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitInfo) << "an info of another title";
    me.receive("own", BuildDocInfo(301, 100, 10, u"plan"),
               [&](const Received& r) { fetch.onDocInfo(r); });
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitDoneSent);
    EXPECT_EQ(view.statuses.back(), FetchStatus::Error);
    EXPECT_EQ(me.engine->DocRecvBusy.load(), 1);
}

TEST(DocRequester, AFetchWhoseOwnerStopsSendingEndsAndLeavesNoPartOfTheCopy)
{
    const fs::path root =
        fs::temp_directory_path() / ("norvelo_fetchidle_" + std::to_string(::getpid()));
    fs::remove_all(root);
    VirtualParty me;
    me.befriend("own", 301);
    DocumentFetch fetch{*me.engine, root};
    RecordingFetchView view;
    fetch.setView(&view);
    fetch.setSend(me.recorder());
    fetch.install();
    auto from = [&](Bytes d, auto handle) {
        me.receive("own", std::move(d), [&](const Received& r) { (fetch.*handle)(r); });
    };
    ASSERT_EQ(fetch.startFetch(u"own", u"plan"), DocumentFetch::StartResult::Started);
    fetch.StepDocFetch();
    from(BuildReplyDatagram(MsgCode::WbShareOpenReply, 301, 100, false),
         &DocumentFetch::onShareOpenReply);
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    from(BuildDocInfo(301, 100, 3000, u"plan"), &DocumentFetch::onDocInfo);
    fetch.StepDocFetch();
    ASSERT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitFirstBlock);
    Bytes block(block_layout::Data + 1024, 0x5a);
    WriteBlockHeader(block, MsgCode::WbDocBlock, 301, 100, 0, 1, 1024);
    from(block, &DocumentFetch::onDocBlock);
    // A block past the document's end is not taken.
    Bytes beyond(block_layout::Data + 1024, 0x5a);
    WriteBlockHeader(beyond, MsgCode::WbDocBlock, 301, 100, 0, 3, 1024);
    from(beyond, &DocumentFetch::onDocBlock);
    fetch.StepDocFetch();
    ASSERT_EQ(fetch.fetchState(u"own"), DocFetchState::Receiving);
    ASSERT_EQ(std::distance(fs::directory_iterator(root / "own"), fs::directory_iterator{}), 1);

    me.clock.advance(DocumentFetch::kReceiveIdleMs);
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::Receiving);
    me.clock.advance(1);
    fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"own"), DocFetchState::SendDone);
    EXPECT_EQ(view.statuses.back(), FetchStatus::Error);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "own"), fs::directory_iterator{}), 0);
    fs::remove_all(root);
}

TEST(DocRequester, ACopyThatFindsNoFreeNameEndsInErrorAndLeavesNoPart)
{
    const fs::path root =
        fs::temp_directory_path() / ("norvelo_fetchfull_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "own");
    for (int n = 0; n < DocumentFetch::kMaxReceivedFiles; ++n)
        std::ofstream(root / "own" / ("wbfr" + std::to_string(n) + ".ffr"));
    VirtualParty me;
    me.befriend("own", 301);
    DocumentFetch fetch{*me.engine, root};
    RecordingFetchView view;
    fetch.setView(&view);
    fetch.setSend(me.recorder());
    fetch.install();
    auto from = [&](Bytes d, auto handle) {
        me.receive("own", std::move(d), [&](const Received& r) { (fetch.*handle)(r); });
    };
    ASSERT_EQ(fetch.startFetch(u"own", u"plan"), DocumentFetch::StartResult::Started);
    fetch.StepDocFetch();
    from(BuildReplyDatagram(MsgCode::WbShareOpenReply, 301, 100, false),
         &DocumentFetch::onShareOpenReply);
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    from(BuildDocInfo(301, 100, 1024, u"plan"), &DocumentFetch::onDocInfo);
    fetch.StepDocFetch();
    ASSERT_EQ(fetch.fetchState(u"own"), DocFetchState::WaitFirstBlock);
    Bytes block(block_layout::Data + 1024, 0x5a);
    WriteBlockHeader(block, MsgCode::WbDocBlock, 301, 100, 0, 0, 1024);
    from(block, &DocumentFetch::onDocBlock);
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    EXPECT_EQ(view.statuses.back(), FetchStatus::Error);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "own"), fs::directory_iterator{}),
              DocumentFetch::kMaxReceivedFiles);
    fs::remove_all(root);
}

TEST(DocRequester, AFriendRemovedDuringAFetchEndsIt)
{
    VirtualParty me;
    me.befriend("own", 301);
    me.befriend("two", 302);
    DocumentFetch fetch{*me.engine, {}};
    RecordingFetchView view;
    fetch.setView(&view);
    fetch.setSend(me.recorder());
    fetch.install();
    ASSERT_EQ(fetch.startFetch(u"own", u"plan"), DocumentFetch::StartResult::Started);
    ASSERT_EQ(fetch.startFetch(u"two", u"plan"), DocumentFetch::StartResult::Started);
    fetch.StepDocFetch();
    fetch.StepDocFetch();
    {
        EngineLockGuard guard(me.engine->lock());
        me.engine->friends().DeleteFriendRecord(MakeUserId("own"));
    }
    fetch.StepDocFetch();
    EXPECT_EQ(view.ended, (std::vector<bool>{false}));
    EXPECT_EQ(me.engine->DocRecvBusy.load(), 1) << "the other fetch goes on";
    fetch.cancelFetch(u"two");
    for (int i = 0; i < 3; ++i)
        fetch.StepDocFetch();
    EXPECT_EQ(fetch.fetchState(u"two"), DocFetchState::WaitDoneSent);
}

} // namespace

} // namespace norvelo::test
