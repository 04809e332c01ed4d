// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/relay_channel.h"

#include "platform/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

namespace {

// Carries one-line commands between processes of the same user over a local socket. The sender
// connects, writes a line and waits for the answer. The server checks the peer's user, reads one
// line, parses it, runs the handler and answers OK, or ERR for a line it cannot parse. Both sides
// must use the same folder, for which PrivateRuntimeFolder supplies a path that other users cannot
// enter.
constexpr const char* kTag = "relay";
const QString kSocketName = QString::fromLatin1(kRelaySocketFileName);

} // namespace

// Surrounding white space is trimmed, the rest must match exactly. "PAGES 12" gives 12, while
// "PAGES 0" and "PAGES" with two spaces before the number are refused.
std::optional<RelayCommand> ParseRelayLine(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (text == "SHOW")
        return RelayCommand{RelayVerb::Show, 0};
    if (text == "EXIT")
        return RelayCommand{RelayVerb::Exit, 0};
    if (text.startsWith("PAGES ")) {
        const QByteArray number = text.mid(6);
        // At most three digits, so the conversion below cannot overflow.
        if (number.isEmpty() || number.size() > 3)
            return std::nullopt;
        for (char c : number)
            if (c < '0' || c > '9')
                return std::nullopt;
        const auto n = static_cast<std::uint32_t>(number.toUInt());
        if (n < 1 || n > kMaxRelayPages)
            return std::nullopt;
        return RelayCommand{RelayVerb::Pages, n};
    }
    return std::nullopt;
}

// The line break is part of the command, because the server waits for a complete line.
QByteArray FormatRelayLine(const RelayCommand& command)
{
    switch (command.verb) {
    case RelayVerb::Show:
        return "SHOW\n";
    case RelayVerb::Exit:
        return "EXIT\n";
    case RelayVerb::Pages:
        return QByteArray::fromStdString(RelayPagesLine(command.pages));
    }
    return {};
}

std::optional<QString> PrivateRuntimeFolder(QString* error)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // For user 1000 this gives /tmp/norvelo-1000, or /run/user/1000/norvelo when the variable
    // holds /run/user/1000.
    QString folder = runtime.isEmpty()
                         ? QStringLiteral("/tmp/norvelo-%1").arg(::getuid())
                         : QString::fromLocal8Bit(runtime) + QStringLiteral("/norvelo");
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is accepted at this point because the check below examines it in either
    // case.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the folder test. The mask finds any
    // right of group or others: 0750 leaves 050 and is refused, 0700 leaves 0.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return std::nullopt;
    }
    return folder;
}

// The kernel supplies these credentials, so the peer cannot state another user in what it sends.
std::optional<unsigned> PeerUid(int socketDescriptor)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return static_cast<unsigned>(cred.uid);
}

RelayServer::RelayServer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    // Takes effect when the socket is created, so it must be set before listen.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &RelayServer::onNewConnection);
}

RelayServer::~RelayServer()
{
    close();
}

bool RelayServer::listen(const QString& folder)
{
    const QString path = folder + QLatin1Char('/') + kSocketName;
    // A socket file left by a process that crashed would make listen fail. The file of a running
    // server would be removed as well, so the caller must know that none is active.
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) {
        Log(LogLevel::Warning, kTag, "cannot listen: " + m_server.errorString().toStdString());
        return false;
    }
    return true;
}

void RelayServer::close()
{
    m_server.close();
}

void RelayServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto uid = PeerUid(static_cast<int>(socket->socketDescriptor()));
        if (!uid || *uid != ::getuid()) {
            Log(LogLevel::Warning, kTag, "refused a command from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that never finishes its line is dropped, so it cannot tie up the client.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kRelayTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void RelayServer::onReadable(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRelayLine)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRelayLine + 1);
    // One command per connection: further bytes no longer reach onReadable. The deleteLater
    // connection has the socket itself as receiver and stays.
    socket->disconnect(this);
    const auto command = ParseRelayLine(line);
    if (!command) {
        socket->write("ERR\n");
        socket->disconnectFromServer();
        return;
    }
    // The handler may let events run, in which the timer can abort the socket and deleteLater can
    // destroy it. Hence the pointer and the state are both checked before answering.
    QPointer<QLocalSocket> guard(socket);
    m_handler(*command);
    if (guard && socket->state() == QLocalSocket::ConnectedState) {
        socket->write("OK\n");
        socket->disconnectFromServer();
    }
}

// One deadline covers all the steps: of 1000 ms, a connect that takes 300 leaves 700 for the rest.
// True means that the server's handler has returned, since OK is written after it.
bool SendRelayCommand(const QString& folder, const RelayCommand& command, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(folder + QLatin1Char('/') + kSocketName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(FormatRelayLine(command));
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        const auto left = deadline.remainingTime();
        if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left)))
            return false;
    }
    return socket.readLine(kMaxRelayLine).trimmed() == "OK";
}

} // namespace norvelo
