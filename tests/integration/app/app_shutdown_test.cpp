// SPDX-License-Identifier: GPL-3.0-or-later
// The client program ended from outside, as a desktop logout ends it: SIGTERM runs the orderly
// shut-down, so the friend database, the call log and the settings are all there, whole,
// afterwards, and a second run ended the same way leaves them exactly as the first did.
#include "devserver/devserver_harness.h"
#include "engine/friend_db.h"
#include "engine/friend_table.h"
#include "engine/user_id.h"
#include "platform/data_folder.h"
#include "shell/call_log.h"
#include "shell/env_settings.h"
#include "shell/relay_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

#include "integration/app/client_program.h"

namespace norvelo {
namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

std::vector<std::uint8_t> bytesOf(const QString& path)
{
    const FileContents c = ReadWholeFile(path.toStdString());
    return c.status == ReadStatus::Ok ? c.bytes : std::vector<std::uint8_t>{};
}

struct ClientProgramEnd : ::testing::Test {
    ds::ServerRunner server;
    QTemporaryDir root;
    QString home() { return root.filePath(QStringLiteral("home")); }
    QString file(const char* name) { return home() + QLatin1Char('/') + QLatin1String(name); }

    void SetUp() override
    {
        ds::TestConnection maker(server.tcp());
        for (const char* id : {"eve", "bob"}) {
            maker.send(ds::AccountRequest(id, "pw9"));
            ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
        }
        const QString run = root.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(home());
        // The login an older client left, so that the run logs in by itself.
        QSettings settings(root.filePath(QStringLiteral("config/QELTA_NORVELO/Norvelo.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("pw9"));
        settings.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("eve"));
        settings.setValue(QStringLiteral("UserInfo/Info3"), 1);
    }

    void start(QProcess& client)
    {
        const QProcessEnvironment env =
            test::ClientProgramEnvironment(root.filePath(QStringLiteral("run")),
                                           root.filePath(QStringLiteral("config")), home(), server);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(NORVELO_APP), {});
        ASSERT_TRUE(client.waitForStarted(10000));
    }
    // Reads the program's log until `line` shows up.
    bool waitForOutput(QProcess& client, QByteArray& output, const char* line,
                       std::chrono::milliseconds timeout)
    {
        QDeadlineTimer deadline(timeout);
        while (!output.contains(line) && !deadline.hasExpired()) {
            client.waitForReadyRead(100);
            output += client.readAll();
        }
        return output.contains(line);
    }
    void terminate(QProcess& client, QByteArray& output)
    {
        client.terminate();
        ASSERT_TRUE(client.waitForFinished(30000));
        output += client.readAll();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(client.exitCode(), 0);
    }
};

TEST_F(ClientProgramEnd, SigtermKeepsTheFriendsTheCallLogAndTheSettings)
{
    // What the user had before this run, with what a load leaves out, so that the files
    // afterwards show whether the run wrote them: a friend repeated, a call from before the
    // log's time window and a cut-off record, and settings of his own.
    {
        std::vector<FriendRecord> friends(3);
        friends[0].UserId = MakeUserId("bob");
        friends[1].UserId = MakeUserId("carol");
        friends[2].UserId = MakeUserId("bob");
        for (FriendRecord& f : friends)
            f.IsFriend = 1;
        ASSERT_EQ(FriendDb(file("fdb.dat").toStdString()).WriteFriendDb(friends), 1);
        std::vector<std::uint8_t> log = call_log_format::Serialize(
            {{u"carol", static_cast<std::uint32_t>(std::time(nullptr)) - 3600,
              CallLogKind::Outgoing},
             {u"dave", 788918400 /* 1995 */, CallLogKind::Missed}});
        log.insert(log.end(), 5, 0x41);
        ASSERT_TRUE(WriteFileAtomically(file("Norvello.log").toStdString(), log).ok());
        EnvSettings settings = DefaultEnvSettings(home().toStdString());
        settings.bPopupOnCall = false;
        settings.nAwayMinutes = 7;
        settings.on(EnvSound::Rtxt) = true;
        ASSERT_TRUE(SaveEnvSettings(file("EnvSet.dat").toStdString(), settings).ok());
    }
    const std::vector<std::uint8_t> settingsBefore = bytesOf(file("EnvSet.dat"));

    QProcess client;
    ASSERT_NO_FATAL_FAILURE(start(client));
    QByteArray output;
    ASSERT_TRUE(waitForOutput(client, output, "[accounts] logged in", 30s)) << output.toStdString();
    ASSERT_NO_FATAL_FAILURE(terminate(client, output));
    {
        EXPECT_EQ(bytesOf(file("fdb.dat")).size(), 2 * FriendRecord::kImageSize);
        FriendTable friends;
        ASSERT_EQ(FriendDb(file("fdb.dat").toStdString()).LoadFriendDb(friends), 1);
        ASSERT_EQ(friends.FriendCount(), 2u);
        EXPECT_NE(friends.find(MakeUserId("bob")), nullptr);
        EXPECT_NE(friends.find(MakeUserId("carol")), nullptr);
        EXPECT_EQ(bytesOf(file("Norvello.log")).size(), 40u) << "one whole record";
        const CallLogFile log(file("Norvello.log").toStdString());
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].name, u"carol");
        EXPECT_EQ(log.entries()[0].kind, CallLogKind::Outgoing);
        // Only the options dialog writes the settings.
        EXPECT_EQ(bytesOf(file("EnvSet.dat")), settingsBefore);
    }

    // A second run, ended the same way while it waits at its login (the keyring this test
    // runs without kept no password), reads them and leaves them as they were.
    const std::vector<std::uint8_t> friendsAfter = bytesOf(file("fdb.dat"));
    const std::vector<std::uint8_t> logAfter = bytesOf(file("Norvello.log"));
    QProcess again;
    ASSERT_NO_FATAL_FAILURE(start(again));
    QByteArray secondOutput;
    const QString relay = root.filePath(QStringLiteral("run/norvelo"));
    QDeadlineTimer deadline(20000);
    while (!SendRelayCommand(relay, RelayCommand{RelayVerb::Show, 0}, 1000) &&
           !deadline.hasExpired())
        again.waitForReadyRead(100);
    secondOutput += again.readAll();
    ASSERT_FALSE(deadline.hasExpired()) << secondOutput.toStdString();
    ASSERT_NO_FATAL_FAILURE(terminate(again, secondOutput));
    EXPECT_EQ(bytesOf(file("fdb.dat")), friendsAfter);
    EXPECT_EQ(bytesOf(file("Norvello.log")), logAfter);
    EXPECT_EQ(bytesOf(file("EnvSet.dat")), settingsBefore);
}

} // namespace
} // namespace norvelo
