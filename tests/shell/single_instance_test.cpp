// SPDX-License-Identifier: GPL-3.0-or-later
// Two processes of the client in a private runtime folder: the second hands off to the first.

#include "shell/relay_channel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Each test gets its own root folder, so clients started by different tests do not meet each other
// or a client of the user's.
struct TwoClients : ::testing::Test {
    QTemporaryDir root;

    QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the client run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("NORVELO_HOME"), root.filePath(QStringLiteral("home")));
        // No server and no keyring: the client must still start and end in order.
        env.insert(QStringLiteral("NORVELO_SERVER1"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("NORVELO_SERVER2"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("NORVELO_UDP_PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent"));
        env.insert(QStringLiteral("NORVELO_AUDIO"), QStringLiteral("null"));
        return env;
    }
    // Must stay in step with XDG_RUNTIME_DIR above: the client makes its own folder below that
    // one.
    QString relayFolder() { return root.filePath(QStringLiteral("run/norvelo")); }

    void start(QProcess& p, const QStringList& args = {})
    {
        p.setProcessEnvironment(environment());
        // The client's error output goes straight to the test's own, where a failed run can be
        // read; it cannot be read from `p` afterwards.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(NORVELO_APP), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // True once a client answers a command, not merely once it has started. Each try that gets
    // through is a real SHOW command to that client.
    bool waitForRelay()
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            // The socket file alone is not enough: it can be there before the client runs its
            // events, or be left over from an earlier run. Only an answer shows that somebody
            // serves it.
            if (QFile::exists(relayFolder() + QStringLiteral("/relay.sock")) &&
                SendRelayCommand(relayFolder(), RelayCommand{RelayVerb::Show, 0}, 1000))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

TEST_F(TwoClients, ASecondStartHandsOffAndEndsAndExitEndsTheFirst)
{
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    // Open to the owner only, as a session's runtime folder is expected to be.
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QProcess kills a child that still runs when the object goes, so a failed check does not
    // leave a client behind.
    QProcess first;
    start(first);
    ASSERT_TRUE(waitForRelay());

    // The hand-off must work both without arguments and with a switch on the command line.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("/Regserver")}}) {
        QProcess second;
        start(second, args);
        // A second start that became a client of its own would keep running and fail here after 15
        // s.
        ASSERT_TRUE(second.waitForFinished(15000));
        // The exit code means something only after a normal exit, so both are checked.
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    // The hand-offs must leave the first client running, as it is the one that gets the Exit
    // command next.
    EXPECT_EQ(first.state(), QProcess::Running);

    // The answer to Exit comes before the process is gone, so the end is waited for separately.
    EXPECT_TRUE(SendRelayCommand(relayFolder(), RelayCommand{RelayVerb::Exit, 0}));
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    // The orderly end wrote the friend database.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("home/fdb.dat"))));
}

TEST_F(TwoClients, SigtermEndsTheRunInOrder)
{
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    QProcess first;
    start(first);
    ASSERT_TRUE(waitForRelay());
    // On Unix this sends SIGTERM. Unhandled, the signal would end the process as a crash in
    // QProcess's terms; a normal exit with code 0 and the written database show that the client
    // caught it and shut down in order.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("home/fdb.dat"))));
    // A start after the end is a first instance again.
    QProcess again;
    // Nothing from the ended run, such as its socket, may make this start believe that another
    // client is there. The relay's answer shows that it took the place itself.
    start(again);
    ASSERT_TRUE(waitForRelay());
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(20000));
}

// These switches must be answered before the client claims its place as the running instance. The
// run folder is not made beforehand, and no relay folder may appear.
TEST_F(TwoClients, HelpAndVersionAnswerOnTheTerminalAndEnd)
{
    struct Case {
        QString arg, expected;
    };
    for (const Case& c : {Case{QStringLiteral("--help"), QStringLiteral("Usage: norvelo")},
                          Case{QStringLiteral("--version"), QStringLiteral("norvelo 1.0.1.0")}}) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(NORVELO_APP), {c.arg});
        // A client that ignored the switch would run on, so the timeout is what reveals it.
        ASSERT_TRUE(p.waitForFinished(15000)) << c.arg.toStdString() << " started the client";
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(c.expected))
            << c.arg.toStdString();
        EXPECT_FALSE(QFile::exists(relayFolder())) << "no instance was taken";
    }
}

TEST_F(TwoClients, WithoutASoundCardOneLineSaysSoAndTheLibrariesStayQuiet)
{
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    // Started by hand and not through start(), which would forward the error output that this test
    // has to read.
    QProcess client;
    QProcessEnvironment env = environment();
    // Takes out the null device set by environment(), so the client really looks for sound
    // hardware.
    env.remove(QStringLiteral("NORVELO_AUDIO")); // the machine's own devices
    env.insert(QStringLiteral("NORVELO_LOG"), QStringLiteral("error"));
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(NORVELO_APP), {});
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(waitForRelay());
    EXPECT_TRUE(SendRelayCommand(relayFolder(), RelayCommand{RelayVerb::Exit, 0}));
    ASSERT_TRUE(client.waitForFinished(20000));
    // Read after the process has ended, so messages from the shutdown are included.
    const QString err = QString::fromUtf8(client.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("ALSA lib"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("jack"), Qt::CaseInsensitive)) << err.toStdString();
    // At most one and not exactly one: a machine with a sound device has nothing to report.
    EXPECT_LE(err.count(QStringLiteral("no sound device")), 1) << err.toStdString();
}

} // namespace
} // namespace norvelo
