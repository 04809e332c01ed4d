// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two link machines every friend record carries. Machine A starts a link: it looks the
// friend up on the server, exchanges NAT types, probes his LAN address and then asks the server
// for a direct attempt or a relay. Machine B answers what the server tells it of the friend's
// attempts. Keep-alives hold each link open and carry presence both ways.

#include "engine/machine_states.h"
#include "protocol/peer_datagrams.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace norvelo {

class Engine;
class EngineLockGuard;
struct FriendRecord;
struct Received;

class PeerLinks {
public:
    // Direct attempts whose probing failed in a row before the link settles on the relay.
    static constexpr int kDirectFailuresBeforeRelay = 2;

    explicit PeerLinks(Engine& engine)
        : m_engine(engine)
    {}
    PeerLinks(const PeerLinks&) = delete;
    PeerLinks& operator=(const PeerLinks&) = delete;

    // Fills the F thread's two steps and registers the receive cases and the actions of the
    // machines' resends, keep-alives and time-outs. The object must outlive the engine's
    // threads and socket.
    void install();

    // F thread; each serves one friend record per run, in table order. Take EngineLock.
    void StepPeerLinkA();
    void StepPeerLinkB();

    // EngineLock held. Whether the link to this friend uses only the relay until the next
    // login, after direct probing failed although both NAT types allowed it.
    bool relayOnly(const UserIdBytes& id) const;

private:
    // What a step does once it has left the lock: a command to the server or a refresh of the
    // friend's document list.
    struct After {
        enum class What { Nothing, FriendInfo, NatTypeQuery, DirectConnect, RelayConnect, Refresh };
        What what = What::Nothing;
        UserIdBytes id{};
        std::uint32_t number = 0;
    };
    struct DirectAttempts {
        bool probing = false;
        int failures = 0;
    };

    void registerRetryActions();
    FriendRecord* visit(std::size_t& cursor);
    void stepA(FriendRecord& f, After& after);
    void stepB(FriendRecord& f, After& after);
    void runAfter(const After& after);

    void onProbe(const Received& r, EngineLockGuard& guard);
    void onProbeReply(const Received& r, EngineLockGuard& guard);
    void onLanProbe(const Received& r, EngineLockGuard& guard);
    void onLanProbeReply(const Received& r, EngineLockGuard& guard);
    void onRelaySetupReply(const Received& r, EngineLockGuard& guard);
    void onKeepAliveA(const Received& r, EngineLockGuard& guard);
    void onKeepAliveB(const Received& r, EngineLockGuard& guard);
    void onKeepAlive(const Received& r, bool fromHisMachineA);
    void takePresence(FriendRecord& f, std::uint32_t presence);
    bool fromExpectedSource(const FriendRecord& f, const Received& r) const;

    Engine& m_engine;
    // Both guarded by EngineLock.
    std::size_t LinkCursorA = 0;
    std::size_t LinkCursorB = 0;
    std::map<std::string, DirectAttempts> m_direct; // by user id
};

} // namespace norvelo
