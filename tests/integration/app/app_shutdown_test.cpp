// SPDX-License-Identifier: GPL-3.0-or-later
// The client program ended from outside, as a desktop logout ends it: SIGTERM runs the orderly
// shut-down, so the friend database, the call log with the call that came in during the run,
// and the settings are all there afterwards, and a second run ended the same way leaves them
// exactly as the first did.
#include "devserver/devserver_harness.h"
#include "engine/friend_db.h"
#include "engine/friend_table.h"
#include "engine/user_id.h"
#include "platform/data_folder.h"
#include "shell/call_log.h"
#include "shell/env_settings.h"
#include "shell/relay_channel.h"
#include "support/test_client.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ctime>

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

QString hostPort(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(ip)).arg(ntohs(a.sin_port));
}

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("NORVELO_HOME"), home());
        env.insert(QStringLiteral("NORVELO_SERVER1"), hostPort(server.tcp()));
        env.insert(QStringLiteral("NORVELO_SERVER2"), hostPort(server.udpSecond()));
        env.insert(QStringLiteral("NORVELO_UDP_PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("NORVELO_AUDIO"), QStringLiteral("null"));
        env.insert(QStringLiteral("NORVELO_LOG"), QStringLiteral("info"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent"));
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
    // What the user had before this run: a friend, one earlier call, settings of his own.
    {
        FriendTable friends;
        friends.AddFriendRecord(MakeUserId("bob"), {});
        ASSERT_EQ(FriendDb(file("fdb.dat").toStdString()).SaveFriendDb(friends), 1);
        CallLogFile log(file("Norvello.log").toStdString());
        log.add({u"carol", static_cast<std::uint32_t>(std::time(nullptr)) - 3600,
                 CallLogKind::Outgoing});
        ASSERT_TRUE(log.save());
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

    // During the run Bob calls and gives up before Eve answers: a missed call in her log.
    TestClient::Setup setup;
    setup.servers.commandLink = server.tcp();
    setup.servers.primaryUdp = server.udpFirst();
    setup.servers.secondaryUdp = server.udpSecond();
    setup.id = "bob";
    setup.dataFolder = root.filePath(QStringLiteral("bob")).toStdString();
    std::filesystem::create_directories(setup.dataFolder);
    TestClient bob(std::move(setup));
    bob.befriend("eve");
    ASSERT_NO_FATAL_FAILURE(bob.logIn("pw9"));
    ASSERT_TRUE(waitUntil([&] { return bob.linkedTo("eve"); }, 60s));
    {
        EngineLockGuard guard(bob.engine().lock());
        bob.engine().g_DialledUserId = MakeUserId("eve");
        bob.engine().localUser()->CallState = CallState::CallDial;
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            EngineLockGuard guard(bob.engine().lock());
            return bob.engine().localUser()->CallState == CallState::CallRingOut;
        },
        20s));
    bob.client().calls().HangUpCall();
    ASSERT_TRUE(waitForOutput(client, output, "[call log] call logged: kind 0 with bob", 20s))
        << output.toStdString();
    bob.stop();

    ASSERT_NO_FATAL_FAILURE(terminate(client, output));
    {
        FriendTable friends;
        ASSERT_EQ(FriendDb(file("fdb.dat").toStdString()).LoadFriendDb(friends), 1);
        const FriendRecord* record = friends.find(MakeUserId("bob"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->IsFriend, 1);
        const CallLogFile log(file("Norvello.log").toStdString());
        ASSERT_EQ(log.entries().size(), 2u);
        EXPECT_EQ(log.entries()[0].name, u"carol");
        EXPECT_EQ(log.entries()[1].name, u"bob");
        EXPECT_EQ(log.entries()[1].kind, CallLogKind::Missed);
        EXPECT_EQ(bytesOf(file("EnvSet.dat")), settingsBefore);
    }

    // A second run, ended the same way, reads them and leaves them as they were.
    const std::vector<std::uint8_t> friendsAfter = bytesOf(file("fdb.dat"));
    const std::vector<std::uint8_t> logAfter = bytesOf(file("Norvello.log"));
    ASSERT_FALSE(friendsAfter.empty());
    QProcess again;
    ASSERT_NO_FATAL_FAILURE(start(again));
    QByteArray secondOutput;
    // The keyring this test runs without kept no password: this run waits at its login.
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFile::exists(root.filePath(QStringLiteral("run/norvelo/relay.sock"))) &&
                   SendRelayCommand(root.filePath(QStringLiteral("run/norvelo")),
                                    RelayCommand{RelayVerb::Show, 0}, 1000);
        },
        20s));
    ASSERT_NO_FATAL_FAILURE(terminate(again, secondOutput));
    EXPECT_EQ(bytesOf(file("fdb.dat")), friendsAfter);
    EXPECT_EQ(bytesOf(file("Norvello.log")), logAfter);
    EXPECT_EQ(bytesOf(file("EnvSet.dat")), settingsBefore);
}

} // namespace
} // namespace norvelo::test
