// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/relay_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sys/stat.h>
#include <vector>

namespace norvelo {
namespace {

// A refused line gives no command at all, so a caller cannot mistake it for one with a zero count.
// The accepted page counts run from 1 to 999, and 0 and 1000 test both edges.
TEST(RelayLine, AcceptsTheThreeCommandsAndBoundsThePageCount)
{
    struct Case {
        const char* line;
        std::optional<RelayCommand> expected;
    };
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, a valid count, so it must be
    // refused and not wrapped. The lower-case "show" shows that case matters.
    const Case cases[] = {
        {"SHOW\n", RelayCommand{RelayVerb::Show, 0}},
        {"EXIT\n", RelayCommand{RelayVerb::Exit, 0}},
        {"PAGES 1\n", RelayCommand{RelayVerb::Pages, 1}},
        {"PAGES 999\n", RelayCommand{RelayVerb::Pages, 999}},
        {"PAGES 0\n", std::nullopt},
        {"PAGES 1000\n", std::nullopt},
        {"PAGES -3\n", std::nullopt},
        {"PAGES 4294967297\n", std::nullopt},
        {"PAGES \n", std::nullopt},
        {"show\n", std::nullopt},
        {"REBOOT\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRelayLine(QByteArray(c.line)), c.expected) << c.line;
    // Writes each command and reads it back, so the sender and the server cannot drift apart in
    // their format.
    for (const RelayCommand& c :
         {RelayCommand{RelayVerb::Show, 0}, RelayCommand{RelayVerb::Exit, 0},
          RelayCommand{RelayVerb::Pages, 42}})
        EXPECT_EQ(ParseRelayLine(FormatRelayLine(c)), c);
}

TEST(RelayFolder, IsMadePrivateAndRefusedWhenOpenToOthers)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The variable belongs to the whole process, so it is put back at the end for the tests that
    // follow.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto folder = PrivateRuntimeFolder();
    ASSERT_TRUE(folder.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &st), 0);
    // The first call makes the folder, and its mode must be exactly 0700. With 0755 others may
    // read and enter it, and the second call must refuse it with a message instead of using it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(QFile::encodeName(*folder).constData(), 0755);
    QString error;
    EXPECT_FALSE(PrivateRuntimeFolder(&error).has_value());
    EXPECT_FALSE(error.isEmpty());
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Runs the server's events while a client on another thread talks to it.
template <class T> T pumpWhile(std::future<T>& result)
{
    QDeadlineTimer deadline(10000);
    // A zero wait only asks whether the result is there. The server lives on this thread and
    // answers only while its events run, so a blocking wait would hold up both sides.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

TEST(RelayServer, HandlesACommandBeforeAnsweringAndRefusesGarbage)
{
    QTemporaryDir folder;
    std::vector<RelayCommand> handled;
    // The handler runs on the test's own thread, inside pumpWhile(), so the vector needs no lock.
    RelayServer server([&](const RelayCommand& c) { handled.push_back(c); });
    ASSERT_TRUE(server.listen(folder.path()));

    // launch::async forces a real thread. A deferred task would not begin until get(), and the
    // pumping loop would run out its time for nothing.
    auto ok = std::async(std::launch::async, [&] {
        return SendRelayCommand(folder.path(), RelayCommand{RelayVerb::Pages, 3});
    });
    EXPECT_TRUE(pumpWhile(ok));
    // The sender already has its answer here, so the command must have been handled by then.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], (RelayCommand{RelayVerb::Pages, 3}));

    // Speaks to the socket directly to send a line with a count of 100000, far above the limit of
    // 999.
    auto garbage = std::async(std::launch::async, [&] {
        QLocalSocket s;
        s.connectToServer(folder.path() + QStringLiteral("/relay.sock"));
        if (!s.waitForConnected(5000))
            return QByteArray("no connection");
        s.write("PAGES 100000\n");
        s.waitForBytesWritten(5000);
        // The answer may come in pieces, so it reads on until a whole line is there; a timeout or
        // a closed connection ends the loop too.
        while (!s.canReadLine() && s.waitForReadyRead(5000)) {
        }
        return s.readLine().trimmed();
    });
    EXPECT_EQ(pumpWhile(garbage), QByteArray("ERR"));
    EXPECT_EQ(handled.size(), 1u);
}

TEST(RelayServer, ASenderGivesUpWhenNobodyAnswersInTime)
{
    QTemporaryDir folder;
    RelayServer server([](const RelayCommand&) {});
    ASSERT_TRUE(server.listen(folder.path()));
    // The server's thread never runs its events: a frozen client.
    const bool answered = SendRelayCommand(folder.path(), RelayCommand{RelayVerb::Show, 0}, 300);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(SendRelayCommand(QStringLiteral("/nonexistent-norvelo"),
                                  RelayCommand{RelayVerb::Show, 0}, 300));
}

} // namespace
} // namespace norvelo
