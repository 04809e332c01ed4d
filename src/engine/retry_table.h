// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/machine_states.h"
#include "protocol/peer_datagrams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace norvelo {

enum class RetryKind : std::uint8_t {
    RetryAccountTimeout = 2,
    RetryLoginTimeout = 4,
    RetryAddressEcho = 5,
    RetryCallAccept = 8,
    RetryCallHangUp = 9,
    RetryCallKeepAlive = 10,
    RetryVideoRequest = 12,
    RetryVideoStop = 13,
    RetryLinkATimeout = 14,
    RetryLinkBTimeout = 15,
    RetryProbeA = 16,
    RetryProbeB = 17,
    RetryKeepAliveA = 18,
    RetryKeepAliveB = 19,
    RetryLanTimeout = 20,
    RetryLanProbe = 21,
    RetryCallRequest = 22,
    RetryFileOffer = 25,
    RetryFileSendEnd = 26,
    RetryFileAccept = 27,
    RetryFileReceiveEnd = 28,
    RetryWbShareOpen = 29,
    RetryWbPassword = 30,
    RetryWbDocRequest = 31,
    RetryWbDocReady = 32,
    RetryWbDocDone = 33,
    RetryNatChangeAddress = 34,
    RetryNatTestTimeout = 35,
    RetryNatTestPort = 36,
    RetryNatChangePort = 37,
    RetryRelaySetup = 38,
    RetryPasswordTimeout = 39,
};

inline constexpr std::uint32_t kRetryUnlimited = 0xFFFF;

struct RetryEntry {
    std::uint8_t active = 0;
    std::uint8_t kind = 0;
    std::uint32_t interval = 0; // ms
    std::uint32_t lastSendTick = 0;
    std::uint32_t maximumSends = 0; // kRetryUnlimited: never counted
    std::uint32_t sends = 0;
    UserIdBytes key{}; // a user id, or empty
};

// Resend intervals by sends so far (1..17) for the kinds that back off; 10 s after that.
std::uint32_t BackOffInterval(std::uint32_t sends);
// Address-echo intervals by sends so far (1..11).
std::uint32_t EchoInterval(std::uint32_t sends);
bool KindBacksOff(std::uint8_t kind);

// Every timed resend and time-out of the client, with the server link's state beside them.
// Entries in use are packed at the front. Guarded by EngineLock, except ServerLinkState,
// which threads read on their own.
class RetryTable {
public:
    static constexpr std::size_t kCapacity = 500;

    std::atomic<ServerLinkState> State{ServerLinkState::ServerInit};

    // Adds or refreshes (add) or removes (!add) the first entry of that kind whose key matches;
    // an empty given key matches any key of the kind. False when an add finds the table full.
    bool schedule(std::uint8_t kind, std::uint32_t interval, std::uint32_t maximumSends,
                  const UserIdBytes& key, bool add, std::uint32_t now);
    void removeAt(std::size_t index);
    void clear();

    std::uint16_t count() const { return m_count; }
    RetryEntry& at(std::size_t index) { return m_entries[index]; }
    const RetryEntry& at(std::size_t index) const { return m_entries[index]; }
    std::optional<std::size_t> find(std::uint8_t kind, const UserIdBytes& key) const;

private:
    std::array<RetryEntry, kCapacity> m_entries{};
    std::uint16_t m_count = 0;
};

} // namespace norvelo
