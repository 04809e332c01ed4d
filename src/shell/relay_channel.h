// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/relay_protocol.h"

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLocalSocket;

namespace norvelo {

// The relay through which a second start of the client, the print side and outside programs
// reach the running client: a local socket in a private folder of the user's runtime folder,
// one text line per connection, answered once the command has been handled.

enum class RelayVerb { Show, Exit, Pages };

struct RelayCommand {
    RelayVerb verb = RelayVerb::Show;
    std::uint32_t pages = 0; // Pages only
    bool operator==(const RelayCommand&) const = default;
};

// "SHOW", "EXIT" or "PAGES n" (1 <= n <= kMaxRelayPages), without the line end. Anything else,
// including a page count out of range, is nothing.
std::optional<RelayCommand> ParseRelayLine(const QByteArray& line);
QByteArray FormatRelayLine(const RelayCommand& command);

// $XDG_RUNTIME_DIR/norvelo (or /tmp/norvelo-<uid> without a runtime folder), created 0700.
// Nothing when it exists but belongs to someone else or is open to others.
std::optional<QString> PrivateRuntimeFolder(QString* error = nullptr);

// The running client's end. UI thread.
class RelayServer final : public QObject {
    Q_OBJECT
public:
    // Handles one command; the sender gets its answer when this returns.
    using Handler = std::function<void(const RelayCommand&)>;

    explicit RelayServer(Handler handler, QObject* parent = nullptr);
    ~RelayServer() override;

    // Listens on relay.sock in `folder`, replacing a socket file left by a crashed run (the
    // caller holds the instance lock, so no live client owns it).
    bool listen(const QString& folder);
    void close();
    bool isListening() const { return m_server.isListening(); }

private:
    void onNewConnection();
    void onReadable(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer m_server;
};

// A starting client's end: sends one command and waits for its answer, at most `timeoutMs`
// in all. False when nobody answered in time or the command was refused.
bool SendRelayCommand(const QString& folder, const RelayCommand& command,
                      int timeoutMs = kRelayTimeoutMs);

// The uid of the process at the other end of a local socket; nothing when it cannot be told.
std::optional<unsigned> PeerUid(int socketDescriptor);

} // namespace norvelo
