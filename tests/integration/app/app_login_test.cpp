// SPDX-License-Identifier: GPL-3.0-or-later
// The client program offscreen: a login remembered by an older client logs in on its own, the
// password leaves the settings file, and an exit through the relay ends the run in order.
#include "devserver/devserver_harness.h"
#include "shell/relay_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "integration/app/client_program.h"

namespace norvelo {
namespace {

namespace ds = devserver::testing;

// An account is made over a bare connection, an ini file is seeded with that login, and the real
// program is run as a child process against the same server. The test follows it through its
// printed output, then through the files it leaves behind.
TEST(ClientProgram, LogsInWithTheRememberedLoginAndEndsInOrder)
{
    ds::ServerRunner server;
    {
        ds::TestConnection maker(server.tcp());
        maker.send(ds::AccountRequest("eve", "pw9"));
        // Waiting for the reply makes sure the server has handled the request before the program
        // tries to log in.
        ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
    }

    QTemporaryDir root;
    const QString run = root.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ini = root.filePath(QStringLiteral("config/QELTA_NORVELO/Norvelo.ini"));
    {
        // As an older client left it: the password in the file itself.
        QSettings settings(ini, QSettings::IniFormat);
        // These values reach the disk at the latest when the settings object is destroyed at the
        // end of this block, so the block must close before the program starts.
        settings.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("pw9"));
        settings.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("eve"));
        settings.setValue(QStringLiteral("UserInfo/Info3"), 1);
    }

    const QProcessEnvironment env =
        test::ClientProgramEnvironment(run, root.filePath(QStringLiteral("config")),
                                       root.filePath(QStringLiteral("home")), server);

    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(NORVELO_APP), {});
    ASSERT_TRUE(client.waitForStarted(10000));

    QByteArray output;
    QDeadlineTimer deadline(30000);
    // Output is gathered across reads because the marker may arrive in two parts; the 200 ms wait
    // lets the deadline be checked even when nothing is printed.
    while (!deadline.hasExpired() && !output.contains("[accounts] logged in")) {
        client.waitForReadyRead(200);
        output += client.readAll();
    }
    EXPECT_TRUE(output.contains("[accounts] logged in")) << output.toStdString();
    {
        // Reads the raw bytes while the program still runs, so the password is found under any key
        // and must be gone before exit.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("pw9")) << "the password left the settings file";
    }

    const QString relay = run + QStringLiteral("/norvelo");
    EXPECT_TRUE(SendRelayCommand(relay, RelayCommand{RelayVerb::Exit, 0}));
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("home/fdb.dat"))));
    // Removing the password must not cost the remembered user name.
    QSettings after(ini, QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("UserInfo/Info2")).toString(), QStringLiteral("eve"));
}

} // namespace
} // namespace norvelo
