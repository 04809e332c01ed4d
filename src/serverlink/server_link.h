// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/engine.h"
#include "protocol/frame_codec.h"
#include "protocol/server_commands.h"
#include "serverlink/search_results.h"
#include "serverlink/stream_transport.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvelo {

struct ServerLinkConfig {
    // Delays before the attempts after a loss or a failed connect; the last one repeats.
    std::vector<std::chrono::milliseconds> reconnectDelays{
        std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(20),
        std::chrono::seconds(40), std::chrono::seconds(60)};
};

// What the command link asks of the windows. Interface thread.
struct ServerLinkUi {
    // The new-version box; true when the user closed it with OK.
    std::function<bool()> AskNewVersion;
    std::function<void()> OpenHomePage;
    // The server refused an automatic login (result 0 or 1).
    std::function<void(std::uint8_t result)> AutomaticLoginRefused;
};

// The one command connection to the first server: connecting and reconnecting, framing,
// sending commands from any thread, and the replies and pushes.
class ServerLink final : private StreamTransport::Handler {
public:
    ServerLink(Engine& engine, std::unique_ptr<StreamTransport> transport,
               ServerLinkConfig config = {});
    ~ServerLink() override;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Fills the engine's command-link hooks.
    void install();

    ServerLinkUi ui;

    // Any thread: the search pages as they arrived.
    SearchResultStore& searchResults() { return m_search; }

    // ---- Any thread. 1 when the command went out (or was queued), 0 when it could not be.
    int SendServerCommand(ServerCommand command, std::span<const std::uint8_t> body);
    int SendCreateAccount(CreateAccountRequest request);
    int SendLogin(std::u16string_view userId, std::u16string_view password);
    int SendChangePassword(const PasswordBytes& oldPassword, const PasswordBytes& newPassword);
    int SendServerKeepAlive();
    int RequestFriendInfo(const UserIdBytes& friendId);
    int QueryFriendNatType(std::uint32_t friendNumber);
    int RequestDirectConnect(const UserIdBytes& friendId);
    int RequestRelayConnect(const UserIdBytes& friendId);
    int SendIdSearch(const UserIdBytes& userId);
    int SendUserSearch(const SearchCriteria& criteria);
    int SendIdSearchMore(std::uint32_t continuationKey, const UserIdBytes& userId);
    int SendUserSearchMore(std::uint32_t continuationKey, const SearchCriteria& criteria);

    // ---- Interface thread.
    bool Connect();               // the first attempt, from StartNetwork
    void CloseServerConnection(); // the user chose offline
    void Shutdown();              // for good, at the end of the run
    void StopReconnectTimer();
    // The user chose to be reachable again: a reconnect after the first delay, and the usual
    // series after that while it fails.
    void StartReconnectTimer();
    bool ReconnectServer();
    void SetLoginUserId(std::u16string id) { m_loginUserId = std::move(id); }
    const std::u16string& LoginUserId() const { return m_loginUserId; }

    // One command as the server sent it; public so tests can feed replies directly.
    void OnServerReply(std::uint16_t command, std::span<const std::uint8_t> body);

private:
    void onConnected() override;
    void onConnectFailed() override;
    void onData(std::span<const std::uint8_t> data) override;
    void onClosed() override;

    void linkLost();
    void scheduleReconnect();
    void advanceNatToken();
    int sendSecret(ServerCommand command, std::vector<std::uint8_t> body);
    int withOwn(const std::function<std::vector<std::uint8_t>(const LocalUserRecord&)>& build,
                ServerCommand command);
    int friendRequest(const UserIdBytes& friendId, ServerCommand command,
                      const std::function<std::vector<std::uint8_t>(const LocalUserRecord&,
                                                                    const FriendRecord&)>& build);

    void onLoginReply(const LoginReply& reply);
    void onSearchReply(std::span<const std::uint8_t> body, bool firstPage);
    void takeUserRecord(FriendRecord& f, const UserRecordFields& u);
    // 21090 and 21130: the server tells of a user who wants a link with us.
    void onConnectPush(std::uint32_t addressee, const UserRecordFields& u, std::uint8_t onLan,
                       PeerLinkStateB stateB);

    Engine& m_engine;
    std::unique_ptr<StreamTransport> m_transport;
    ServerLinkConfig m_config;
    std::mutex m_commandMutex; // one command at a time, from whatever thread
    FrameDecoder m_decoder;    // interface thread
    bool m_connected = false;
    bool m_shutDown = false;
    bool m_reconnectPending = false;
    Reactor::Id m_reconnectTimer = 0;
    std::size_t m_reconnectAttempt = 0;
    std::u16string m_loginUserId;
    SearchResultStore m_search;
};

} // namespace norvelo
