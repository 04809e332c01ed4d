// SPDX-License-Identifier: GPL-3.0-or-later
// Three engines with their threads running share whiteboard documents over loopback UDP: one
// publishes an open and a protected document, two friends see its list and fetch them, each
// through its own relay that loses, duplicates and reorders datagrams with a fixed seed.
#include "fakes/lossy_relay.h"
#include "fakes/transfer_party.h"
#include "support/wait.h"
#include "transfer/doc_fetch.h"
#include "transfer/doc_list_broadcast.h"
#include "whiteboard/own_documents.h"
#include "whiteboard/own_documents_source.h"
#include "whiteboard/shared_doc_list.h"
#include "whiteboard/whiteboard_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The view is called while the engines run and polled from the test's thread, so one mutex guards
// both vectors and readers get copies.
class RecordingFetchView final : public DocFetchView {
public:
    void showFetchStatus(const UserIdBytes&, FetchStatus s) override
    {
        std::lock_guard lock(m_mutex);
        m_statuses.push_back(s);
    }
    void showFetchDocument(const UserIdBytes&, const std::u16string&, std::uint32_t) override {}
    void showFetchProgress(const UserIdBytes&, int) override {}
    void fetchEnded(const UserIdBytes&, bool complete) override
    {
        std::lock_guard lock(m_mutex);
        // One entry for each call, so the size tells how many fetches have ended and the value
        // whether each was complete.
        m_ended.push_back(complete);
    }
    std::vector<FetchStatus> statuses() const
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    std::vector<bool> ended() const
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    bool saw(FetchStatus s) const
    {
        // Searches a copy, after statuses() has released the mutex. Nothing clears the record, so
        // a status once seen stays seen.
        const auto all = statuses();
        return std::find(all.begin(), all.end(), s) != all.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<FetchStatus> m_statuses;
    std::vector<bool> m_ended;
};

// A party with its own documents, its list broadcast and its fetches.
struct SharingParty {
    SharingParty(const char* bind, const char* id, std::uint32_t number, const fs::path& root)
        : party(ip(bind), id, number)
        , folders(WhiteboardFolders::In(root))
        , own(folders.myDocs)
        , source(own)
        , lists(*party.engine)
        , fetch(*party.engine, folders.friendDocs)
    {
        // The folder has to exist before documents are written to it or scanned. All three parties
        // are set up alike, so owner and friends differ only in what the test makes them do.
        fs::create_directories(folders.myDocs);
        own.install(*party.engine);
        lists.install();
        fetch.setDocuments(&source);
        fetch.setView(&view);
        fetch.install();
    }
    Engine& engine() { return *party.engine; }
    template <typename F> auto onLoop(F&& f)
    {
        // A void result cannot be held in a variable, hence the two branches. In the other one the
        // result is built empty first, so its type needs a default constructor, and it is read
        // once invoke has returned.
        if constexpr (std::is_void_v<decltype(f())>) {
            party.reactor.invoke([&] { f(); });
        } else {
            decltype(f()) result{};
            party.reactor.invoke([&] { result = f(); });
            return result;
        }
    }
    std::vector<SharedDocEntry> listOf(const SharingParty& owner)
    {
        // No list yet and a list without entries both come out as an empty vector; a test that
        // must tell them apart reads the raw bytes from friendList.
        const auto bytes = lists.friendList(owner.party.userId);
        return bytes ? ParseSharedDocList(*bytes) : std::vector<SharedDocEntry>{};
    }

    // Members are initialised in this order whatever the constructor's list says: the engine and
    // the folders first, then own, then the source made from it.
    TransferParty party;
    WhiteboardFolders folders;
    OwnDocuments own;
    OwnDocumentsSource source;
    DocListBroadcast lists;
    DocumentFetch fetch;
    RecordingFetchView view;
};

std::vector<std::uint8_t> fileBytes(const fs::path& p)
{
    // A file that cannot be opened gives an empty vector, so comparing a missing copy with a
    // written document fails instead of throwing.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path writeDocument(const fs::path& folder, const std::string& name, std::u16string title,
                       int pages)
{
    DocumentHeader header;
    header.title = std::move(title);
    std::vector<std::vector<std::uint8_t>> images;
    // The fixed start value gives the same bytes on every run, the first one being 220. x carries
    // on from page to page, so the pages differ, and its unsigned arithmetic may wrap.
    std::uint32_t x = 12345;
    for (int p = 0; p < pages; ++p) {
        std::vector<std::uint8_t> image(3000);
        for (auto& b : image) {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(x >> 16);
        }
        images.push_back(std::move(image));
    }
    const auto bytes = EncodeWhiteboardDocument(header, images);
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    return path;
}

std::vector<fs::path> copiesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code, a folder that does not exist gives no entries instead of an exception.
    for (const auto& e : fs::directory_iterator(folder, ec))
        out.push_back(e.path());
    return out;
}

// The owner is a friend of Ann and of Bob, who are not linked to each other; each pair has its own
// relay.
class DocShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(owner.folders.myDocs);
        // The files must be there before the scan below, which is expected to find both, with plan
        // in row 0 and secret in row 1.
        planPath = writeDocument(owner.folders.myDocs, "nvlwbd0.mwf", u"plan", 20);
        secretPath = writeDocument(owner.folders.myDocs, "nvlwbd1.mwf", u"secret", 3);
        toAnn = std::make_unique<LossyRelay>(4101, 0.05, 0.02, 3);
        toBob = std::make_unique<LossyRelay>(4102, 0.05, 0.02, 3);
        // Each side is given the relay's address as its friend's, so the datagrams pass through
        // the relay, which is then started with the two real addresses.
        owner.party.befriend(ann.party, toAnn->addressFacingA());
        ann.party.befriend(owner.party, toAnn->addressFacingB());
        owner.party.befriend(bob.party, toBob->addressFacingA());
        bob.party.befriend(owner.party, toBob->addressFacingB());
        toAnn->start(owner.party.at, ann.party.at);
        toBob->start(owner.party.at, bob.party.at);
        for (SharingParty* p : {&owner, &ann, &bob})
            p->engine().StartEngineThreads();
        // The ASSERTs leave only this lambda, not SetUp. The password goes on row 1, so the scan
        // has to come first.
        owner.onLoop([&] {
            owner.own.ScanMyDocuments();
            ASSERT_EQ(owner.own.rows().size(), 2u);
            ASSERT_TRUE(owner.own.SetPassword(1, u"s3cret"));
        });
    }
    void TearDown() override
    {
        // The engines stop before their relays disappear and before the folder they read and write
        // is removed.
        for (SharingParty* p : {&owner, &ann, &bob})
            p->engine().StopEngineThreads();
        toAnn.reset();
        toBob.reset();
        fs::remove_all(dir);
    }

    // Declared ahead of the parties, whose folders are built from it. The process id keeps test
    // processes running at the same time apart.
    const fs::path dir =
        fs::temp_directory_path() / ("norvelo_docshare_" + std::to_string(::getpid()));
    SharingParty owner{"127.0.0.41", "owner", 4001, dir / "owner"};
    SharingParty ann{"127.0.0.42", "ann", 4002, dir / "ann"};
    SharingParty bob{"127.0.0.43", "bob", 4003, dir / "bob"};
    std::unique_ptr<LossyRelay> toAnn;
    std::unique_ptr<LossyRelay> toBob;
    fs::path planPath;
    fs::path secretPath;
};

TEST_F(DocShareTest, TwoFriendsSeeTheListAndFetchAnOpenAndAProtectedDocument)
{
    // Both friends get the whole list, the protected entry without its password.
    for (SharingParty* p : {&ann, &bob}) {
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto l = p->listOf(owner);
                // A list sent before the password was set can arrive first, with secret still
                // open, so the wait is for state 0 and not just for two entries. The size is
                // tested first so that l[1] exists.
                return l.size() == 2 && l[1].state == 0;
            },
            60s));
    }
    const auto list = ann.listOf(owner);
    EXPECT_EQ(list[0].title, u"plan");
    EXPECT_EQ(list[0].state, 1u);
    EXPECT_EQ(list[0].pages, 20u);
    EXPECT_EQ(list[1].title, u"secret");
    EXPECT_EQ(list[1].state, 0u);
    const auto raw = *ann.lists.friendList(owner.party.userId);
    // Two bytes open the list, then come 13 for plan, 8 of them matching its four UTF-16 letters,
    // so the second entry starts at byte 15.
    const std::size_t secretEntry = 2 + 1 + 2 + 2 + 8;
    ASSERT_GT(raw.size(), secretEntry + 3);
    EXPECT_EQ(raw[secretEntry], 0);
    EXPECT_EQ(raw[secretEntry + 1], 0) << "a protected entry lists no password";
    EXPECT_EQ(raw[secretEntry + 2], 0);

    ASSERT_EQ(ann.onLoop([&] { return ann.fetch.startFetch(u"owner", u"plan"); }),
              DocumentFetch::StartResult::Started);
    // Both fetches are under way at once, so the owner has two friends to serve.
    ASSERT_EQ(bob.onLoop([&] { return bob.fetch.startFetch(u"owner", u"secret"); }),
              DocumentFetch::StartResult::Started);

    // Bob types a wrong password first, then the right one (again, should a late refusal of
    // the wrong one arrive after he typed it, as a user would).
    ASSERT_TRUE(waitUntil([&] { return bob.view.saw(FetchStatus::PasswordWanted); }, 60s));
    // True says only that the password was taken, not that it is right: the wrong one gets it too,
    // and the refusal follows as a status.
    ASSERT_TRUE(bob.onLoop([&] { return bob.fetch.enterPassword(u"owner", u"nope"); }));
    ASSERT_TRUE(waitUntil([&] { return bob.view.saw(FetchStatus::PasswordRefused); }, 60s));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The end is checked first, so no password is typed into a finished fetch.
            if (!bob.view.ended().empty())
                return true;
            // Types only while the fetch is asking. The result is not needed, since the next poll
            // tries again if the fetch still wants a password.
            if (bob.fetch.fetchState(u"owner") == DocFetchState::WaitPasswordInput)
                bob.onLoop([&] { bob.fetch.enterPassword(u"owner", u"s3cret"); });
            return false;
        },
        120s));
    ASSERT_TRUE(waitUntil([&] { return !ann.view.ended().empty(); }, 120s));
    EXPECT_EQ(ann.view.ended(), (std::vector<bool>{true}));
    // A single entry: the refused password did not end the fetch, which went on to completion with
    // the right one.
    EXPECT_EQ(bob.view.ended(), (std::vector<bool>{true}));

    // Ann's copy is the owner's file byte for byte; Bob's lacks only the password field.
    const fs::path annCopy = ann.folders.friendDocs / "owner" / "wbfr0.ffr";
    EXPECT_EQ(fileBytes(annCopy), fileBytes(planPath));
    auto expected = fileBytes(secretPath);
    // Clears bytes 13 to 44, the 32 bytes of the password field; the end position 45 is not
    // included.
    std::fill(expected.begin() + 13, expected.begin() + 45, 0);
    EXPECT_EQ(fileBytes(bob.folders.friendDocs / "owner" / "wbfr0.ffr"), expected);

    // Every side comes to rest, and a second fetch of the same title leaves one copy.
    for (SharingParty* p : {&owner, &ann, &bob}) {
        // Both flags must be clear on all three engines, so the second fetch starts with no
        // transfer left over from the first.
        EXPECT_TRUE(waitUntil(
            [&] { return p->engine().DocRecvBusy == 0 && p->engine().DocSendBusy == 0; }, 30s));
    }
    ASSERT_EQ(ann.onLoop([&] { return ann.fetch.startFetch(u"owner", u"plan"); }),
              DocumentFetch::StartResult::Started);
    // The end of the first fetch is still recorded, so the second one is finished when there are
    // two entries.
    ASSERT_TRUE(waitUntil([&] { return ann.view.ended().size() == 2; }, 120s));
    const auto copies = copiesIn(ann.folders.friendDocs / "owner");
    ASSERT_EQ(copies.size(), 1u);
    // The new copy takes the next number and wbfr0.ffr is gone, so the file name of a document
    // changes when it is fetched again.
    EXPECT_EQ(copies[0].filename(), "wbfr1.ffr");
    EXPECT_EQ(fileBytes(copies[0]), fileBytes(planPath));
}

TEST_F(DocShareTest, DeletingTheLastDocumentPublishesTheEmptyList)
{
    // The full list has to arrive first, or the end of the test could not show that it was
    // replaced.
    ASSERT_TRUE(waitUntil([&] { return ann.listOf(owner).size() == 2; }, 60s));
    owner.onLoop([&] {
        // The higher row goes first, so that row 0 still means plan whether or not rows move up
        // after a deletion.
        owner.own.Delete(1);
        owner.own.Delete(0);
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto raw = ann.lists.friendList(owner.party.userId);
            // Two bytes are a list with no entries. Asking for the raw bytes tells it from having
            // no list at all, which listOf would also show as empty.
            return raw && raw->size() == 2;
        },
        60s));
    EXPECT_TRUE(ann.listOf(owner).empty());
}

} // namespace

} // namespace norvelo::test
