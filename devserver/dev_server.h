// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The development server: the command link on TCP and the server's UDP side, in one
// single-threaded epoll loop. A turn handles only the descriptors that are ready and the
// connections left with work by the turn before, so idle connections cost nothing per turn.
// Accounts live in the AccountStore; logged-in sessions and the UDP addresses learnt for them
// live in memory.

#include "devserver/account_store.h"
#include "devserver/options.h"
#include "devserver/output_queue.h"
#include "protocol/frame_codec.h"
#include "protocol/server_commands.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvelo::devserver {

struct BoundPorts {
    std::uint16_t tcp = 0, udpFirst = 0, udpSecond = 0, udpChangePort = 0, udpChangeAddr = 0;
};

class DevServer {
public:
    explicit DevServer(DevServerConfig config);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Opens the database and binds every socket; false with a message on failure.
    bool start(std::string& error);
    BoundPorts ports() const { return m_ports; }

    // Serves until stop() is called. Returns false when polling itself failed.
    bool run();
    // Any thread, and safe in a signal handler.
    void stop();
    // The descriptor stop() writes to, for a signal handler.
    int stopDescriptor() const { return m_stopPipe[1]; }

private:
    using Clock = std::chrono::steady_clock;

    struct Session {
        int fd = -1;
        std::uint64_t id = 0;
        sockaddr_in peer{};
        FrameDecoder decoder;
        // A frame decoded but left for a later turn (the turn's hashing budget was spent).
        std::optional<Frame> held;
        // More frames may wait in the decoder: served next turn without waiting for input.
        bool backlog = false;
        bool completedFrame = false;
        std::chrono::steady_clock::time_point opened;
        OutputQueue out;
        bool closing = false;
        // The events epoll watches for it, and what this turn's wait reported.
        std::uint32_t watched = 0;
        std::uint32_t ready = 0;
        // The turn whose work list holds it, and whether it hashed a password in that turn.
        std::size_t listedTurn = 0;
        bool hashed = false;
        // Output was queued this turn and goes out when the turn ends.
        bool flushDue = false;
        // Counted in m_loggedInHosts: its command link's and its first UDP address's hosts.
        bool hostsCounted = false;
        std::uint32_t countedHosts[2] = {0, 0};
        // Logged in when the number is not 0.
        std::uint32_t number = 0;
        AccountProfile profile;
        // UDP addresses: the echo's source at the first address, the LAN pair the echo
        // carries, and the source seen at the second address.
        std::optional<sockaddr_in> udpFirst;
        std::uint32_t lanIp = 0, lanPort = 0;
        std::optional<sockaddr_in> udpSecond;
    };

    // TCP side (command_handler.cpp).
    void onFrame(Session& s, const Frame& frame);
    void onCreateAccount(Session& s, Body body);
    void onLogin(Session& s, Body body);
    void onKeepAlive(Session& s, Body body);
    void onGetFriendInfo(Session& s, Body body);
    void onDirectConnect(Session& s, Body body);
    void onNatTypeQuery(Session& s, Body body);
    void onNatTypeAnswer(Session& s, Body body);
    void onRelayConnect(Session& s, Body body);
    void onSearch(Session& s, std::uint16_t command, Body body);
    void onChangePassword(Session& s, Body body);
    UserRecordFields userRecord(const Session& s) const;
    bool hasUdpAddress(const Session& s) const { return s.udpFirst.has_value(); }

    // UDP side (udp_side.cpp).
    void onFirstDatagram(std::span<const std::uint8_t> d, const sockaddr_in& from);
    void onSecondDatagram(std::span<const std::uint8_t> d, const sockaddr_in& from);
    void relay(std::span<const std::uint8_t> d, const sockaddr_in& from);
    void maybeRelayReady(std::uint32_t friendNumber, std::uint32_t askerNumber);
    bool fromSessionHost(const Session& s, const sockaddr_in& from) const;
    const NatPersonality* personality(const sockaddr_in& from) const;
    void sendDatagram(int fd, std::span<const std::uint8_t> d, const sockaddr_in& to);
    void expire();

    // Connections (dev_server.cpp).
    void accept();
    bool watch(int op, int fd, std::uint64_t tag, std::uint32_t events);
    void watchListener(bool on);
    void list(Session& s, std::uint32_t events);
    void updateInterest(Session& s);
    void readFrom(Session& s);
    void serve(Session& s);
    void endTurn();
    bool admit(const sockaddr_in& peer) const;
    void dropSilent();
    Session* find(std::uint64_t id);
    void enterHosts(Session& s);
    void leaveHosts(Session& s);
    void noteEchoSource(const sockaddr_in& from);
    void flush(Session& s);
    void drop(Session& s, const char* reason);
    void send(Session& s, ServerCommand command, const std::vector<std::uint8_t>& body);
    template <typename T> void send(Session& s, const T& message)
    {
        send(s, T::kCommand, Encode(message));
    }
    void reap();
    void receiveDatagrams(int fd);
    bool writePortFile(std::string& error) const;
    Session* online(std::uint32_t number);

    DevServerConfig m_config;
    BoundPorts m_ports;
    std::unique_ptr<AccountStore> m_accounts;
    int m_stopPipe[2] = {-1, -1};
    int m_listen = -1;
    int m_udpFirst = -1, m_udpSecond = -1, m_udpChangePort = -1, m_udpChangeAddr = -1;
    int m_epoll = -1;
    bool m_listenWatched = false;
    std::uint64_t m_nextSessionId = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::unordered_map<std::uint32_t, Session*> m_byNumber;
    // The friend look-up's index: the user number of each logged-in user id.
    std::unordered_map<std::string, std::uint32_t> m_numberById;
    // Logged-in users per host (IPv4, network order) of their command link or UDP address:
    // what the second address takes traffic from.
    std::unordered_map<std::uint32_t, std::size_t> m_loggedInHosts;
    // Open connections per peer host, for the per-address cap.
    std::unordered_map<std::uint32_t, std::size_t> m_perAddress;
    // This turn's connections with something to do; those left with work for the next turn,
    // the ones that hashed nothing this turn first; those to be closed at the turn's end.
    std::vector<Session*> m_work;
    std::vector<std::uint64_t> m_backlog;
    std::vector<std::uint64_t> m_backlogHashed;
    std::vector<std::uint64_t> m_closing;
    std::vector<Session*> m_flushDue;
    // Connections in the order they were opened, until their first frame is due.
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_silent;
    // Time spent hashing passwords in this turn.
    Clock::duration m_hashTime{};
    // Sessions told of an account write that the turn's commit has not made lasting yet.
    std::vector<std::uint64_t> m_writers;
    // Relay requests waiting for the friend's relay set-up: (asker, friend) → when asked.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Clock::time_point> m_pendingRelays;
    // Endpoints that have talked to the second address from a logged-in user's host; only
    // these receive relayed datagrams.
    std::unordered_map<std::uint64_t, Clock::time_point> m_secondPeers;
    // Sources of address echoes, the only targets of a change-address reply besides the
    // asking socket itself.
    std::unordered_map<std::uint64_t, Clock::time_point> m_echoSources;
    Clock::time_point m_lastExpiry{};
    // Out of descriptors: the listener is left alone until then, instead of spinning on it.
    Clock::time_point m_acceptPausedUntil{};
    std::size_t m_turn = 0;
};

} // namespace norvelo::devserver
