// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devserver/devserver_harness.h"

#include <QProcessEnvironment>
#include <QString>

#include <arpa/inet.h>

namespace norvelo::test {

inline QString HostPort(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(ip)).arg(ntohs(a.sin_port));
}

// The environment the client program runs in here: offscreen, its runtime, settings and data
// folders the test's own, the development server in this process, no session bus (so no
// keyring), sound as `audio` says and its log at info.
inline QProcessEnvironment ClientProgramEnvironment(const QString& runtime, const QString& config,
                                                    const QString& home,
                                                    const devserver::testing::ServerRunner& server,
                                                    const QString& audio = QStringLiteral("null"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("NORVELO_HOME"), home);
    env.insert(QStringLiteral("NORVELO_SERVER1"), HostPort(server.tcp()));
    env.insert(QStringLiteral("NORVELO_SERVER2"), HostPort(server.udpSecond()));
    env.insert(QStringLiteral("NORVELO_UDP_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("NORVELO_AUDIO"), audio);
    env.insert(QStringLiteral("NORVELO_LOG"), QStringLiteral("info"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent"));
    return env;
}

} // namespace norvelo::test
