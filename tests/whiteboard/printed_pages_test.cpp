// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over of printed pages between the printer back end and the client, in folders of a
// temporary runtime root.

#include "whiteboard/pdf_pages.h"
#include "whiteboard/printed_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// The permissions are replaced and not added to, so bits for group and others that the umask
// allowed are dropped.
void makePrivate(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// Binding creates the socket's file, and closing the descriptor does not remove it. What stays is
// a socket in the file system with nobody listening.
void bindSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length must be strictly smaller than the array, since strcpy also writes the terminating
    // zero.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// The contents are not real bitmaps. These tests move and count page files and do not draw them.
void writePages(const fs::path& folder, int count)
{
    for (int i = 0; i < count; ++i)
        std::ofstream(PageBitmapPath(folder, i)) << "BM page " << i;
}

std::size_t entries(const fs::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Each test gets its own root with the runtime folder of the current user below it, as
// root/<uid>/norvelo, and the whole tree is removed afterwards.
class PrintedPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/norvelo-printed-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        runtime = root / std::to_string(::getuid()) / "norvelo";
        makePrivate(runtime);
    }
    void TearDown() override
    {
        ::unsetenv("NORVELO_USER_RUNTIME_ROOT");
        fs::remove_all(root);
    }

    // A job's pages as the back end leaves them for the client.
    void publish(int count)
    {
        // The job is prepared under a name of its own and gets its final name by publishing, so a
        // client does not find it half written.
        auto job = MakePrivateFolder(runtime, "printing-");
        ASSERT_TRUE(job.ok()) << job.error().message;
        writePages(*job, count);
        auto published = PublishPrintedPages(*job, runtime);
        ASSERT_TRUE(published.ok()) << published.error().message;
    }

    fs::path root;
    fs::path runtime;
};

} // namespace

// Follows a job of two pages all the way: published, taken, refused a second time and removed,
// after which the runtime folder must be empty.
TEST_F(PrintedPages, TheClientTakesTheNamedPagesIntoAFolderOfItsOwn)
{
    publish(2);
    auto taken = TakePrintedPages(runtime, 2);
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    EXPECT_TRUE(IsPrivateFolder(*taken));
    EXPECT_TRUE(fs::exists(PageBitmapPath(*taken, 1)));
    EXPECT_FALSE(fs::exists(PrintedPagesFolder(runtime)));
    // A second PAGES without a new job finds nothing.
    EXPECT_FALSE(TakePrintedPages(runtime, 2).ok());
    RemovePageFolder(*taken);
    EXPECT_EQ(entries(runtime), 0u);
}

TEST_F(PrintedPages, ACountThePagesDoNotBearOutKeepsNothing)
{
    struct Case {
        const char* what;
        // The pages really written, against the number the client is told. Two written and three
        // claimed, for example, leaves page index 2 missing.
        int written;
        int claimed;
    };
    const Case cases[] = {
        {"a page missing", 2, 3},
        {"no pages", 2, 0},
        {"more pages than a document takes", 2, kMaxPdfPages + 1},
    };
    for (const Case& c : cases) {
        publish(c.written);
        EXPECT_FALSE(TakePrintedPages(runtime, c.claimed).ok()) << c.what;
        // A refused job is removed and not left for another try, which also gives the next case an
        // empty folder to start from.
        EXPECT_EQ(entries(runtime), 0u) << c.what;
    }
}

TEST_F(PrintedPages, ALinkInPlaceOfAPageIsNotTaken)
{
    const fs::path victim = root / "victim";
    std::ofstream(victim) << "keep";
    auto job = MakePrivateFolder(runtime, "printing-");
    ASSERT_TRUE(job.ok());
    writePages(*job, 1);
    fs::create_symlink(victim, PageBitmapPath(*job, 1));
    // Publishing succeeds with the link in place; the refusal comes when the pages are taken.
    ASSERT_TRUE(PublishPrintedPages(*job, runtime).ok());

    EXPECT_FALSE(TakePrintedPages(runtime, 2).ok());
    EXPECT_EQ(entries(runtime), 0u);
    // The file still has the four bytes of "keep", so neither the refusal nor the removal reached
    // through the link.
    EXPECT_EQ(fs::file_size(victim), 4u);
}

// The first job has three pages and the second one. Exactly one entry in the taken folder shows
// that the old job was replaced and not merged with the new one.
TEST_F(PrintedPages, PagesNobodyTookMakeRoomForTheNextJob)
{
    publish(3);
    publish(1);
    auto taken = TakePrintedPages(runtime, 1);
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    EXPECT_EQ(entries(*taken), 1u);
}

// Changes one condition at a time: a private folder without a socket is refused, with the socket
// it is found, and with group access added it is refused again although the socket is still there.
TEST_F(PrintedPages, TheBackEndFindsOnlyAPrivateFolderWithARunningClient)
{
    ::setenv("NORVELO_USER_RUNTIME_ROOT", root.c_str(), 1);
    EXPECT_FALSE(ClientRuntimeFolder(::getuid())) << "no relay socket, no client";

    bindSocket(runtime / "relay.sock");
    const auto found = ClientRuntimeFolder(::getuid());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, runtime);

    fs::permissions(runtime, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    EXPECT_FALSE(ClientRuntimeFolder(::getuid())) << "a folder open to others";
}

} // namespace norvelo::test
